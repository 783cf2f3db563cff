/*
 * Queues input events and later delivers them to the registered handlers. SendEvent only stores a
 * copy; GatherPendingEvents converts mouse positions to reference coordinates and calls each
 * handler in list order. Both lists are created by the first registration and freed together, and
 * events sent while they do not exist are dropped. Handlers may send events, unregister or free
 * the lists during delivery, and the gathering loop is built around that.
 */
#include "krt/input/InputDispatcher.h"

#include <new>

#include "dtl/svector.h"
#include "krt/mem/Mem.h"
#include "sal/display/CDisplayBase.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace krt {
namespace input {

dtl::svector<TEventHandler>* mEventHandlers = nullptr;
dtl::svector<TMyEventHolder>* mPendingEvents = nullptr;

namespace {

const uint32_t kInitialListCapacity = 16;

template <class T>
dtl::svector<T>* NewDispatcherList() {
    void* block = mem::Alloc(sizeof(dtl::svector<T>));
    if (block == nullptr) return nullptr;
    dtl::svector<T>* list = new (block) dtl::svector<T>();
    list->reserve(kInitialListCapacity);
    return list;
}

template <class T>
void DeleteDispatcherList(dtl::svector<T>*& list) {
    if (list == nullptr) return;
    // The list was built by placement new in a mem::Alloc block, so it is destroyed by hand and
    // the block returned to mem::Free.
    list->~svector<T>();
    mem::Free(list);
    // Clearing the caller's pointer is what lets GatherPendingEvents notice that a handler freed
    // the lists.
    list = nullptr;
}

// Truncation toward zero of a converted display coordinate: negative values
// and NaN become 0, values past the range saturate.
uint32_t DisplayCoordinate(float value) {
    if (!(value > 0.0f)) return 0;
    // The literal rounds to 4294967296 as a float, so every float that passes this test fits the
    // cast below.
    if (value >= 4294967295.0f) return 4294967295u;
    return static_cast<uint32_t>(value);
}

int32_t ReferenceCoordinate(float value) {
    // NaN is the only value that differs from itself; casting it or an out-of-range float to an
    // integer is undefined, hence the three tests.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

}  // namespace

// Rewrites the position in place, so it must run only once per event. Without a main display, the
// raw position goes straight to the reference conversion. The float fields keep the exact result
// while the integer fields are truncated toward zero: 12.7 is stored as 12.7 and 12.
void ApplyDisplayOrientation(TMouseEvent& event) {
    if (const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay()) {
        const GVec2<float> oriented = display->ConvertInputPoint(
            GVec2<float>(static_cast<float>(event.mX), static_cast<float>(event.mY)));
        // Stored as unsigned and read back as signed: values above INT32_MAX
        // cannot come from a screen, so the saturation never shows.
        event.mX = static_cast<int32_t>(DisplayCoordinate(oriented.x));
        event.mY = static_cast<int32_t>(DisplayCoordinate(oriented.y));
    }
    const GVec2<float> reference = sal::ReferenceResolution::ConvertToReference(
        GVec2<float>(static_cast<float>(event.mX), static_cast<float>(event.mY)));
    event.mFX = reference.x;
    event.mFY = reference.y;
    event.mX = ReferenceCoordinate(reference.x);
    event.mY = ReferenceCoordinate(reference.y);
}

void InputDispatcher::RegisterEventHandler(const TEventHandler& handler) {
    if (mEventHandlers == nullptr) {
        mEventHandlers = NewDispatcherList<TEventHandler>();
        mPendingEvents = NewDispatcherList<TMyEventHolder>();
        if (mEventHandlers == nullptr || mPendingEvents == nullptr) {
            VDL_NOTIFY(dbg::LIB_KRT, "input dispatcher: no memory for its lists");
            // Frees whichever list was created, so that a non-null handler list implies a pending
            // list too.
            FreeEventHandlers();
            return;
        }
    }
    for (const TEventHandler& registered : *mEventHandlers) {
        if (registered == handler) return;
    }
    mEventHandlers->push_back(handler);
}

void InputDispatcher::UnregisterEventHandler(const TEventHandler& handler) {
    if (mEventHandlers == nullptr) return;
    for (TEventHandler* it = mEventHandlers->begin(); it != mEventHandlers->end(); ++it) {
        if (*it == handler) {
            // Erasing invalidates the iterator, so the loop ends here; registration refuses
            // duplicates, so there is no second match.
            mEventHandlers->erase(it);
            return;
        }
    }
}

// Events still queued are discarded undelivered.
void InputDispatcher::FreeEventHandlers() {
    DeleteDispatcherList(mEventHandlers);
    DeleteDispatcherList(mPendingEvents);
}

void InputDispatcher::SendEvent(const TInputEvent& event) {
    if (mPendingEvents == nullptr) return;
    // The record is appended blank and then filled in place, copying just the member that matches
    // the event's type.
    TMyEventHolder* holder = mPendingEvents->push_back(TMyEventHolder());
    if (holder == nullptr) return;
    switch (event.GetType()) {
        case INPUT_EVENT_KEYBOARD:
            holder->mEvent.mKeyboard = event.mKeyboard;
            break;
        case INPUT_EVENT_MOUSE:
            holder->mEvent.mMouse = event.mMouse;
            break;
        case INPUT_EVENT_ACCELEROMETER:
            holder->mEvent.mAccelerometer = event.mAccelerometer;
            break;
        default:
            break;
    }
}

void InputDispatcher::GatherPendingEvents() {
    if (mPendingEvents == nullptr) return;
    // Only the events queued before the gathering began are delivered; each is
    // delivered from a copy, so a handler that queues or frees cannot move the
    // record it is reading.
    const uint32_t eventCount = mPendingEvents->size();
    for (uint32_t i = 0; i < eventCount; ++i) {
        // Looked up anew on each pass, because a handler that sent an event may have made the list
        // reallocate.
        TMyEventHolder& stored = (*mPendingEvents)[i];
        if (stored.mEvent.GetType() == INPUT_EVENT_MOUSE) ApplyDisplayOrientation(stored.mEvent.mMouse);
        const TMyEventHolder holder = stored;
        // Fixed before the calls, so a handler registered during delivery first sees the next
        // event.
        const uint32_t handlerCount = mEventHandlers->size();
        for (uint32_t h = 0; h < handlerCount; ++h) {
            // Checked before each call, as the previous handler may have unregistered one or freed
            // the lists.
            if (mEventHandlers == nullptr || h >= mEventHandlers->size()) break;
            const TEventHandler handler = (*mEventHandlers)[h];
            handler(holder.mEvent);
        }
        if (mPendingEvents == nullptr) return;
    }
    // Removes only the delivered events. If three were queued and a handler sent one more, the
    // first three go and the fourth waits for the next gathering.
    if (eventCount != 0) mPendingEvents->erase(mPendingEvents->begin(), mPendingEvents->begin() + eventCount);
}

// During a gathering this still includes the events already delivered, which are removed at the
// end.
uint32_t InputDispatcher::GetPendingEventCount() {
    return mPendingEvents == nullptr ? 0 : mPendingEvents->size();
}

uint32_t InputDispatcher::GetEventHandlerCount() {
    return mEventHandlers == nullptr ? 0 : mEventHandlers->size();
}

bool InputDispatcher::HasLists() { return mEventHandlers != nullptr; }

}  // namespace input
}  // namespace krt
}  // namespace vdl
