// The text console's keyboard: a ring of key events fed by remote events
// and by a gamepad service (one event per pad and update, for the first
// newly pressed button in priority order).
#pragma once

#include <cstdint>

namespace VexorOS {

class GamepadService {
public:
    struct State {
        uint32_t buttons = 0;  // bit n: button n is down
        // Buttons 32 and above do not exist.
        bool IsBtnPressed(int button) const {
            uint8_t number = static_cast<uint8_t>(button);
            return number < 32 && (buttons & (1u << number)) != 0;
        }
    };
    virtual ~GamepadService() = default;
    virtual void Poll() = 0;
    virtual int GetNumPads() = 0;
    // False when the pad has no state to report.
    virtual bool GetState(int pad, State* state) = 0;

    // This build has no gamepad service: null.
    static GamepadService* Create();
};

class VirtualKeyboard {
public:
    enum KeyCode {
        KEY_BACKSPACE = 8,
        KEY_TAB = 9,
        KEY_ENTER = 13,
        KEY_ESCAPE = 27,
        KEY_LEFT = 37,
        KEY_UP = 38,
        KEY_RIGHT = 39,
        KEY_DOWN = 40,
        KEY_F12 = 123,
    };
    struct KeyEvent {
        int32_t keyCode = 0;
        int32_t character = 0;  // 0 when the event has none
        int32_t sourceIndex = 0;
        uint8_t down = 0;
    };
    // A ring that holds at most capacity - 1 events.
    class KeyQueue {
    public:
        explicit KeyQueue(int32_t capacity);
        ~KeyQueue();
        KeyQueue(const KeyQueue&) = delete;
        KeyQueue& operator=(const KeyQueue&) = delete;
        bool Push(const KeyEvent& event);
        bool Pop(KeyEvent* event);
        bool IsEmpty() const { return mRead == mWrite; }

    private:
        KeyEvent* mEvents;
        int32_t mRead = 0;
        int32_t mWrite = 0;
        int32_t mCapacity;
    };
    enum { QUEUE_CAPACITY = 96 };

    // Takes ownership of the service (null: none, as GamepadService::Create gives).
    explicit VirtualKeyboard(GamepadService* service);
    VirtualKeyboard();
    virtual ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void Update();
    // Takes the oldest event; false when there is none.
    virtual bool GetKey(KeyEvent* event);
    // Queues a copy; false (dropped) when the queue is full.
    virtual bool ReceiveRemoteEvent(const KeyEvent& event);

    const KeyEvent& GetLastEvent() const { return mLastEvent; }

    // This build's platform keyboard.
    static VirtualKeyboard* Create();

private:
    GamepadService* mGamepadService;
    GamepadService::State* mPreviousStates = nullptr;
    int mPadCount = 0;
    KeyQueue mQueue;
    KeyEvent mLastEvent;
};

// Does nothing in this build.
void CheckControlC(VirtualKeyboard* keyboard);

}  // namespace VexorOS
