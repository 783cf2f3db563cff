// Platform events (focus changes, resolution changes) as a kind plus a
// property table. Double buffered: producers add to the pending table,
// readers see the active one, and FlushEvents empties the active table and
// swaps the two. Each table holds at most 256 events; further events added
// before a flush are dropped. Main thread only.
#pragma once

#include <cstdint>

#include "krt/ptable/CPropTable.h"

namespace vdl {
namespace sal {

enum EEvent : int32_t {
    EVENT_CHANGE_RESOLUTION = 1,  // int "resX", int "resY"
    EVENT_APP_FOCUS = 2,          // bool "AppHasFocus"
};

// Property names of the events.
constexpr const char* EVENT_PROP_RES_X = "resX";
constexpr const char* EVENT_PROP_RES_Y = "resY";
constexpr const char* EVENT_PROP_APP_HAS_FOCUS = "AppHasFocus";

constexpr int32_t kMaxEventsPerTable = 256;

struct TEvent {
    EEvent mKind;
    CPropTableConst mProperties;  // shares the producer's table
};

// Appends to the pending table; dropped when it already holds 256 events.
void AddEvent(EEvent kind, const CPropTable& properties);
// Points `events` at the active table and returns its count.
int32_t GetEvents(const TEvent*& events);
// True when the active table holds an event of that kind.
bool EventOccurred(EEvent kind);
// Empties the active table (both tables when `all`), releasing their
// properties, then swaps the tables.
void FlushEvents(bool all);
// Adds a resolution event with "resX" = width and "resY" = height.
void SendChangeResolutionSignal(int width, int height);
// Adds a focus event with "AppHasFocus" = hasFocus (the delegate's producer).
void SendAppFocusSignal(bool hasFocus);

}  // namespace sal
}  // namespace vdl
