/*
 * Queues events in two tables so that those added during a frame are not seen until the next
 * flush. AddEvent fills the inactive table, GetEvents and EventOccurred read the active one, and
 * FlushEvents empties the active table and swaps the two.
 */
#include "sal/event/events.h"

#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace sal {

static TEvent sEvents[2][kMaxEventsPerTable] = {};
static int32_t sEventsCount[2] = {0, 0};
static int32_t sActiveTable = 0;

void AddEvent(EEvent kind, const CPropTable& properties) {
    const int32_t pending = (sActiveTable + 1) % 2;
    int32_t& count = sEventsCount[pending];
    // An event that finds the table full is dropped without a report.
    if (count >= kMaxEventsPerTable) {
        return;
    }
    TEvent& event = sEvents[pending][count];
    event.mKind = kind;
    event.mProperties = properties;
    ++count;
}

// The pointer leads into the active table itself, so its entries must be used before the next
// FlushEvents clears them.
int32_t GetEvents(const TEvent*& events) {
    events = sEvents[sActiveTable];
    return sEventsCount[sActiveTable];
}

bool EventOccurred(EEvent kind) {
    const TEvent* events = sEvents[sActiveTable];
    for (int32_t i = 0; i < sEventsCount[sActiveTable]; ++i) {
        if (events[i].mKind == kind) {
            return true;
        }
    }
    return false;
}

static void EventsEmpty(int32_t table) {
    while (sEventsCount[table] != 0) {
        --sEventsCount[table];
        // Assigning an empty table lets go of the event's properties now, not when the slot is
        // next reused.
        sEvents[table][sEventsCount[table]].mProperties = CPropTableConst();
    }
}

// With table 0 active, a plain flush empties 0 and makes 1, with its waiting events, active. With
// `all` those waiting events are lost too.
void FlushEvents(bool all) {
    if (all) {
        EventsEmpty(0);
        EventsEmpty(1);
    } else {
        EventsEmpty(sActiveTable);
    }
    sActiveTable = (sActiveTable + 1) % 2;
}

void SendChangeResolutionSignal(int width, int height) {
    CPropTable properties;
    properties.Add(PropDefOf<int>(EVENT_PROP_RES_X), width);
    properties.Add(PropDefOf<int>(EVENT_PROP_RES_Y), height);
    AddEvent(EVENT_CHANGE_RESOLUTION, properties);
}

void SendAppFocusSignal(bool hasFocus) {
    CPropTable properties;
    properties.Add(PropDefOf<bool>(EVENT_PROP_APP_HAS_FOCUS), hasFocus);
    AddEvent(EVENT_APP_FOCUS, properties);
}

}  // namespace sal
}  // namespace vdl
