/*
 * Gathers key events from remote callers and gamepad buttons in one ring and hands them out oldest
 * first. Update makes events by comparing each pad's buttons with the state it saved before, and
 * GetKey takes them out again.
 */
#include "VexorOS/VirtualKeyboard.h"

namespace VexorOS {

// One slot stays empty to tell a full ring from an empty one, so a ring of fewer than 2 could hold
// nothing.
VirtualKeyboard::KeyQueue::KeyQueue(int32_t capacity)
    : mEvents(new KeyEvent[capacity > 1 ? capacity : 2]), mCapacity(capacity > 1 ? capacity : 2) {}

VirtualKeyboard::KeyQueue::~KeyQueue() { delete[] mEvents; }

bool VirtualKeyboard::KeyQueue::Push(const KeyEvent& event) {
    int32_t next = (mWrite + 1) % mCapacity;
    // With 4 slots, read at 0 and write at 3, next is 0: the ring holds 3 events and refuses a
    // fourth.
    if (next == mRead)
        return false;
    mEvents[mWrite] = event;
    mWrite = next;
    return true;
}

bool VirtualKeyboard::KeyQueue::Pop(KeyEvent* event) {
    if (IsEmpty())
        return false;
    *event = mEvents[mRead];
    mRead = (mRead + 1) % mCapacity;
    return true;
}

VirtualKeyboard::VirtualKeyboard() : VirtualKeyboard(GamepadService::Create()) {}

VirtualKeyboard::VirtualKeyboard(GamepadService* service) : mGamepadService(service), mQueue(QUEUE_CAPACITY) {
    if (mGamepadService != nullptr) {
        int pads = mGamepadService->GetNumPads();
        if (pads >= 1) {
            mPadCount = pads;
            mPreviousStates = new GamepadService::State[pads];
        }
    }
}

VirtualKeyboard::~VirtualKeyboard() {
    delete[] mPreviousStates;
    delete mGamepadService;
}

void VirtualKeyboard::Update() {
    if (mGamepadService == nullptr)
        return;
    mGamepadService->Poll();
    // Buttons in priority order with their key codes.
    static const struct {
        int button;
        int32_t keyCode;
    } kButtons[] = {{4, KEY_UP},    {5, KEY_DOWN},   {6, KEY_LEFT}, {7, KEY_RIGHT},
                    {0, KEY_ENTER}, {1, KEY_ESCAPE}, {2, KEY_TAB},  {31, KEY_F12}};
    int pads = mGamepadService->GetNumPads();
    if (pads > mPadCount)
        pads = mPadCount;  // states are kept only for the pads known at construction
    for (int pad = 0; pad < pads; ++pad) {
        GamepadService::State state;
        // A pad that does not report keeps its old state, so a button held throughout is not new
        // when the pad returns.
        if (!mGamepadService->GetState(pad, &state))
            continue;
        int32_t keyCode = 0;
        for (const auto& entry : kButtons) {
            if (state.IsBtnPressed(entry.button) && !mPreviousStates[pad].IsBtnPressed(entry.button)) {
                keyCode = entry.keyCode;
                break;
            }
        }
        // Saved whole although at most one key is sent: if Up and Enter go down together, Enter is
        // passed over and must be released before it can count as new.
        mPreviousStates[pad] = state;
        if (keyCode != 0) {
            KeyEvent event;
            event.keyCode = keyCode;
            event.sourceIndex = pad;
            event.down = 1;
            mQueue.Push(event);
        }
    }
}

bool VirtualKeyboard::GetKey(KeyEvent* event) {
    KeyEvent taken;
    // An empty queue leaves the last event as it was. With a null event the key is still taken and
    // can be read through GetLastEvent.
    if (!mQueue.Pop(&taken))
        return false;
    mLastEvent = taken;
    if (event != nullptr)
        *event = taken;
    return true;
}

bool VirtualKeyboard::ReceiveRemoteEvent(const KeyEvent& event) { return mQueue.Push(event); }

void CheckControlC(VirtualKeyboard*) {}

}  // namespace VexorOS
