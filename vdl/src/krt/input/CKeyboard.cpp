/*
 * Turns key press and release events into a state per key: whether it is down, and what fraction
 * of the last frame interval it was held. Stamping a pending event applies it to sBackState at
 * once, where held time accumulates. Update then publishes the events and converts that time into
 * sKeyState. The queries therefore read two moments: sBackState follows gathering, while sKeyState
 * changes only on Init or a publishing Update.
 */
#include "krt/input/CKeyboard.h"

#include "krt/dbg/Notify.h"
#include "krt/input/InputDeviceQueue.h"
#include "sal/input/KeyCodes.h"

namespace vdl {
namespace krt {
namespace input {

namespace {

struct TDefaultKeyboardEvents {
    TDefaultKeyboardEvents() {
        TKeyboardEvent record = MakeKeyboardEvent(KEYBOARD_EVENT_PRESSED, KEY_NONE);
        record.mKind = 0;
        for (uint32_t i = 0; i < Keyboard::kMaxEvents; ++i) {
            Keyboard::sPendingEvents[i] = record;
            Keyboard::sEvents[i] = record;
        }
    }
};

// Set by a publishing Update that left every key up, unheld and published as
// up for the whole interval; cleared by every applied event and by Init. While
// set, a publishing Update would write the same key states again.
bool sKeysQuiet = false;

// Answer of the key queries for codes without a key state.
const Keyboard::TKeyState kKeyUp = {0.0f, false};

// Index of a key state, or -1 (with a report) for a code outside the table.
int KeyIndex(int32_t keyCode) {
    if (IsKeyCodeInRange(keyCode)) return keyCode;
    VDL_NOTIFY(dbg::LIB_KRT, "key code %d has no key state (0 to %d)", keyCode, KEY_COUNT - 1);
    return -1;
}

void ApplyKeyEvent(const TKeyboardEvent& event) {
    if (event.mKind != KEYBOARD_EVENT_PRESSED && event.mKind != KEYBOARD_EVENT_RELEASED) return;
    const int index = KeyIndex(event.mKeyCode);
    if (index < 0) return;
    sKeysQuiet = false;
    Keyboard::TBackState& back = Keyboard::sBackState[index];
    // A key already down banks the time since its last event, whether this event is a release or
    // another press.
    if (back.mDown) {
        const float held = static_cast<float>(static_cast<uint32_t>(event.mTime - back.mLastTime));
        // The floor keeps a tap visible when press and release carry the same stamp. With both at
        // 1016 the held time is 0, so 0.001 is banked, and over a 16 ms interval the fraction is
        // 0.0000625, still above zero for IsKeyPressed.
        back.mHeldTime += held > 0.001f ? held : 0.001f;
    }
    back.mLastTime = event.mTime;
    back.mDown = event.mKind == KEYBOARD_EVENT_PRESSED;
}

}  // namespace

TKeyboardEvent Keyboard::sPendingEvents[Keyboard::kMaxEvents];
TKeyboardEvent Keyboard::sEvents[Keyboard::kMaxEvents];
uint32_t Keyboard::sPendingEventsCount = 0;
uint32_t Keyboard::sTimedEventsCount = 0;
uint32_t Keyboard::sEventsCount = 0;
uint32_t Keyboard::sLastUpdateTime = 0;
Keyboard::TBackState Keyboard::sBackState[KEY_COUNT];
Keyboard::TKeyState Keyboard::sKeyState[KEY_COUNT];

static const TDefaultKeyboardEvents sDefaultKeyboardEvents;

// Resets key states only; queued events and the last update time are kept.
void Keyboard::Init() {
    sKeysQuiet = false;
    for (int k = 0; k < KEY_COUNT; ++k) {
        sBackState[k] = TBackState{0.0f, false, 0};
        sKeyState[k] = TKeyState{0.0f, false};
    }
}

void Keyboard::AddPendingEvent(const TKeyboardEvent& event) {
    device::AppendPending(sPendingEvents, sPendingEventsCount, event);
}

void Keyboard::SetPendingEventsTime(uint32_t time) {
    device::StampPending(sPendingEvents, sPendingEventsCount, sTimedEventsCount, time,
                         [](TKeyboardEvent& event) { ApplyKeyEvent(event); });
}

void Keyboard::Update(uint32_t time) {
    SetPendingEventsTime(time);
    // Refusing an equal time also keeps the interval below from being zero, which the fraction
    // divides by.
    if (!device::IsLater(time, sLastUpdateTime)) return;
    device::Publish(sPendingEvents, sPendingEventsCount, sTimedEventsCount, sEvents, sEventsCount);
    const float interval = static_cast<float>(static_cast<uint32_t>(time - sLastUpdateTime));
    sLastUpdateTime = time;
    // An up key's last time is read only once it is pressed, which sets it.
    if (sKeysQuiet) return;
    bool active = false;
    for (int k = 0; k < KEY_COUNT; ++k) {
        TBackState& back = sBackState[k];
        sKeyState[k].mDown = back.mDown;
        // A key still down adds the time since its last event. With the last update at 1000, a
        // press stamped 1004 and an update at 1016, this gives 12, and 12 / 16 is a fraction of
        // 0.75.
        const float downSince =
            back.mDown ? static_cast<float>(static_cast<uint32_t>(time - back.mLastTime)) : 0.0f;
        float fraction = (back.mHeldTime + downSince) / interval;
        if (fraction < 0.0f) fraction = 0.0f;
        // The 0.001 floor can push the sum past the interval: a key held for all 16 ms that gets
        // two more presses stamped at the end totals 16.001.
        if (fraction > 1.0f) fraction = 1.0f;
        sKeyState[k].mFraction = fraction;
        back.mLastTime = time;
        back.mHeldTime = 0.0f;
        // A key released during this interval still counts as active, so the next publishing
        // Update runs the loop again and brings its fraction back to 0.
        active |= back.mDown || fraction != 0.0f;
    }
    sKeysQuiet = !active;
}

uint32_t Keyboard::GetEvents(const TKeyboardEvent** events) {
    if (events != nullptr) *events = sEvents;
    return sEventsCount;
}

// Never returns null, but the result points into the live table, so a later Update changes what
// the caller sees.
const Keyboard::TKeyState* Keyboard::GetKeyState(int32_t keyCode) {
    const int index = KeyIndex(keyCode);
    return index < 0 ? &kKeyUp : &sKeyState[index];
}

bool Keyboard::IsKeyPressed(int32_t keyCode) { return GetKeyState(keyCode)->mFraction > 0.0f; }

// Reads the gathered state, which can be ahead of GetKeyState until the next publishing Update.
bool Keyboard::IsKeyPressedNow(int32_t keyCode) {
    const int index = KeyIndex(keyCode);
    return index >= 0 && sBackState[index].mDown;
}

// True for a key held during the last published interval and up by now.
bool Keyboard::IsKeyReleased(int32_t keyCode) {
    const int index = KeyIndex(keyCode);
    return index >= 0 && sKeyState[index].mFraction > 0.0f && !sBackState[index].mDown;
}

bool Keyboard::IsValidKey(int32_t keyCode) {
    const EKeyCode* keys = nullptr;
    const int count = sal::input::EnumValidKeys(&keys);
    for (int i = 0; i < count; ++i) {
        if (keys[i] == keyCode) return true;
    }
    return false;
}

void EventHandlerKeyboardCallback(const TInputEvent& event) {
    if (event.GetType() == INPUT_EVENT_KEYBOARD) Keyboard::AddPendingEvent(event.mKeyboard);
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
