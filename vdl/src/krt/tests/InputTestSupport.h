// Shared pieces of the input tests: a handler that records what the dispatcher
// delivers and a reset of every piece of global input state. Tests that need a
// display use vdltest::CFixedSizeDisplay.
#pragma once

#include <vector>

#include "krt/input/CAccelerometer.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/input/CVirtualKeyButton.h"
#include "krt/input/InputDispatcher.h"
#include "krt/input/input.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ReferenceResolution.h"

namespace vdltest {

// Records every delivered event with the recorder's tag into a shared log.
class CEventRecorder {
public:
    struct TEntry {
        int tag;
        vdl::krt::input::TInputEvent event;
    };

    CEventRecorder(std::vector<TEntry>* log, int tag) : mLog(log), mTag(tag) {}
    void OnEvent(const vdl::krt::input::TInputEvent& event) { mLog->push_back(TEntry{mTag, event}); }
    vdl::krt::input::TEventHandler Handler() {
        return vdl::krt::input::TEventHandler(this, &CEventRecorder::OnEvent);
    }

private:
    std::vector<TEntry>* mLog;
    int mTag;
};

// Back to the state of a fresh process: no handlers or lists, empty devices,
// no buttons, shake detector off, no main display, reference disabled.
inline void ResetInputState() {
    using namespace vdl::krt::input;
    InputDispatcher::FreeEventHandlers();  // releases below go nowhere
    VirtualKeyButton::RemoveAllButtons();
    VirtualKeyButton::Update();
    VirtualKeyButton::DisableShakeButton();
    VirtualKeyButton::mShakeMode = false;
    Keyboard::Init();
    ResetDevices();
    vdl::sal::IDisplay::SetMainDisplay(nullptr);
    vdl::sal::ReferenceResolution::mEnabled = false;
    vdl::sal::ReferenceResolution::mReferenceWidth = 1;
    vdl::sal::ReferenceResolution::mReferenceHeight = 1;
}

}  // namespace vdltest
