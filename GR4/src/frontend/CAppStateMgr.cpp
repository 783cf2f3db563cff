/*
 * Walks the frame's platform events and keeps a running count of focus losses, calling one switch
 * sequence when the count leaves 0 and the other when it returns there. The callbacks run inside
 * that walk, before the queue is flushed.
 */
#include "frontend/CAppStateMgr.h"

#include "krt/ptable/CPropTypeBuilder.h"
#include "sal/event/events.h"

namespace vdl {
namespace GR4 {

void CAppStateMgr::OnBackground() {
    for (TCallback& callback : mBackground) {
        callback();
    }
    if (!mSoundDevice.IsEmpty()) {
        mSoundDevice.PausePlatform();
    }
}

void CAppStateMgr::OnForeground() {
    if (!mSoundDevice.IsEmpty()) {
        mSoundDevice.ResumePlatform();
    }
    for (TCallback& callback : mForeground) {
        callback();
    }
}

void CAppStateMgr::Update() {
    const sal::TEvent* events = nullptr;
    const int32_t count = sal::GetEvents(events);
    // The property's id is looked up only for a frame that has a focus event.
    CPropDef focus;
    bool focusKnown = false;
    for (int32_t i = 0; i < count; ++i) {
        if (events[i].mKind != sal::EVENT_APP_FOCUS) {
            continue;
        }
        if (!focusKnown) {
            focus = PropDefOf<bool>(krt::HashString<krt::CHStrMgrNS>(sal::EVENT_PROP_APP_HAS_FOCUS));
            focusKnown = true;
        }
        const uint32_t index = events[i].mProperties.Find(focus);
        if (index == CPropTableConst::INVALID_PROPERTY) {
            continue;
        }
        if (events[i].mProperties.GetValue<bool>(index)) {
            --mBackgroundCount;
            if (mBackgroundCount == 0) {
                OnForeground();
            }
        } else {
            if (mBackgroundCount == 0) {
                OnBackground();
            }
            // Raised only after the test above, which has to see the value from before this loss.
            // Loss, loss, gain, gain takes the count through 1, 2, 1, 0: one OnBackground, then
            // one OnForeground.
            ++mBackgroundCount;
        }
    }
    sal::FlushEvents(false);
}

}  // namespace GR4
}  // namespace vdl
