// The keyboard device: keyboard events gathered per frame and, per key code
// 0 to KEY_COUNT - 1, whether the key is down and which share of the last
// frame interval it was held. Static storage only; main thread only.
#pragma once

#include <cstdint>

#include "krt/input/EKeyCode.h"
#include "krt/input/TInputEvent.h"

namespace vdl {
namespace krt {
namespace input {

class Keyboard {
public:
    static const uint32_t kMaxEvents = 512;  // of which 511 are used

    // Published state of one key for the last frame.
    struct TKeyState {
        float mFraction;  // 0 to 1: share of the last interval the key was down
        bool mDown;       // down at the end of that interval
    };

    // Live state, changed as events are stamped.
    struct TBackState {
        float mHeldTime;     // ms held since the last publishing Update
        bool mDown;
        uint32_t mLastTime;  // ms of the last change
    };

    // Clears every key state; events and counters stay.
    static void Init();

    // Appends a copy unless 511 events are pending.
    static void AddPendingEvent(const TKeyboardEvent& event);
    // Stamps the pending events not yet stamped with `time` and applies their
    // presses and releases to the live key states.
    static void SetPendingEventsTime(uint32_t time);
    // Stamps, then, when `time` is later than the last publishing (wrap-safe on
    // the 32-bit millisecond counter), publishes the pending events and the key
    // states of the interval.
    static void Update(uint32_t time);
    // Points `events` at the published array; returns the published count.
    static uint32_t GetEvents(const TKeyboardEvent** events);

    // Key queries take codes 0 to KEY_COUNT - 1; other codes are reported and
    // answer as a key that is up (GetKeyState: an entry that is never down).
    static const TKeyState* GetKeyState(int32_t keyCode);
    static bool IsKeyPressed(int32_t keyCode);
    static bool IsKeyPressedNow(int32_t keyCode);
    static bool IsKeyReleased(int32_t keyCode);
    // Whether the platform lists the code as a valid key.
    static bool IsValidKey(int32_t keyCode);

    static TKeyboardEvent sPendingEvents[kMaxEvents];
    static TKeyboardEvent sEvents[kMaxEvents];
    static uint32_t sPendingEventsCount;
    static uint32_t sTimedEventsCount;
    static uint32_t sEventsCount;
    static uint32_t sLastUpdateTime;
    static TBackState sBackState[KEY_COUNT];
    static TKeyState sKeyState[KEY_COUNT];

    Keyboard() = delete;
};

// The keyboard's dispatcher handler: appends keyboard events.
void EventHandlerKeyboardCallback(const TInputEvent& event);

}  // namespace input
}  // namespace krt
}  // namespace vdl
