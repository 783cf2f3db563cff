// The input dispatcher stores every event the platform sends and, once per
// frame, hands the stored events in order of arrival to every registered
// handler in order of registration. Pointer positions are converted on the
// way from device pixels on the screen's natural axes to reference
// coordinates of the current orientation. Main thread only; handlers must not
// send events or (un)register handlers while a gathering runs.
#pragma once

#include "dtl/delegate.h"
#include "krt/input/TInputEvent.h"

namespace vdl {
namespace dtl {
template <class T>
class svector;
}  // namespace dtl

namespace krt {
namespace input {

using TEventHandler = dtl::delegate<void(const TInputEvent&)>;

class InputDispatcher {
public:
    // Creates the lists on first use (room for 16 of each); appends the
    // handler unless an equal one is registered.
    static void RegisterEventHandler(const TEventHandler& handler);
    // Removes the first equal handler; nothing when none or without lists.
    static void UnregisterEventHandler(const TEventHandler& handler);
    // Destroys both lists; the dispatcher is back to its start state.
    static void FreeEventHandlers();
    // Queues a copy of the event as the record of its type (an all-zero holder
    // for any other type). Without lists (before the first registration or
    // after FreeEventHandlers) the event is dropped.
    static void SendEvent(const TInputEvent& event);
    // Converts the pointer events, delivers every queued event to every
    // handler and empties the queue (its storage stays).
    static void GatherPendingEvents();

    // Queued events; 0 without lists.
    static uint32_t GetPendingEventCount();
    static uint32_t GetEventHandlerCount();
    static bool HasLists();

    InputDispatcher() = delete;
};

// The dispatcher's lists: null until the first registration.
extern dtl::svector<TEventHandler>* mEventHandlers;
extern dtl::svector<TMyEventHolder>* mPendingEvents;

// Converts a pointer event in place: through the main display's orientation
// (when there is one; negative results become 0), then to reference
// coordinates into fx, fy and, truncated, into x, y.
void ApplyDisplayOrientation(TMouseEvent& event);

}  // namespace input
}  // namespace krt
}  // namespace vdl
