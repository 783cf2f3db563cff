// Touch screen with up to 16 rectangular virtual buttons bound to key codes.
// Pointer events (reference coordinates) are stored as the dispatcher delivers
// them and handled by Update; every press and release of a button is sent to
// the dispatcher as a keyboard event. Main thread only.
#pragma once

#include <cstdint>

#include "krt/input/TInputEvent.h"

namespace vdl {
namespace krt {
namespace input {

class CTouchScreen {
public:
    static const uint32_t kButtonCount = 16;
    static const uint32_t kMaxEvents = 512;  // of which 511 are used

    struct TVirtualButton {
        bool mEnabled;
        uint32_t mId;  // slot number
        int32_t mLeft;
        int32_t mTop;
        uint32_t mWidth;
        int32_t mRight;  // left + width
        uint32_t mHeight;
        int32_t mBottom;  // top + height
        uint32_t mState;  // 0 released, 1 pressed
        int32_t mTapX;    // where the finger holding the button was last seen
        int32_t mTapY;
        uint32_t mKeyCode;
    };

    // Whether the screen takes several fingers; asked at every down, move, up.
    using TMultitouchQuery = bool (*)();

    CTouchScreen();
    CTouchScreen(const CTouchScreen&) = delete;
    CTouchScreen& operator=(const CTouchScreen&) = delete;

    // Appends a copy unless 511 events are stored.
    void AddEvent(const TMouseEvent& event);
    // Fills a slot (0 to 15) with a released button; the tap point is kept.
    // A slot past 15 is reported and refused with false.
    bool AddButton(uint32_t slot, int32_t x, int32_t y, uint32_t width, uint32_t height,
                   uint32_t keyCode);
    // False for a slot past 15 (reported) or an empty slot; otherwise releases
    // the button when pressed and empties the slot.
    bool RemoveButton(uint32_t slot);
    // Releases every pressed button in slot order and empties every slot.
    void RemoveAllButtons();
    // Releases every pressed button in slot order; the buttons stay.
    void ClearStatus();
    // Lowest enabled slot whose rectangle (edges included) holds the point, or -1.
    int32_t GetArea(int32_t x, int32_t y) const;
    // Pressed button whose tap point is nearest (and less than 1000 away), or -1.
    int32_t NearestTap(int32_t x, int32_t y) const;
    void GenerateKeyEvent(uint32_t keyCode, EKeyboardEventType kind);
    void OnMouseDown(const TMouseEvent& event);
    void OnMouseMove(const TMouseEvent& event);
    void OnMouseUp(const TMouseEvent& event);
    // Handles the stored events in order, then empties the store.
    void Update();
    void DrawButtonsStatus() {}

    const TVirtualButton& GetButton(uint32_t slot) const { return mButtons[slot % kButtonCount]; }
    int32_t GetCurrentButton() const { return mCurrentButton; }
    uint32_t GetEventCount() const { return mEventCount; }
    // Replaces the multi-touch query (the platform's by default); null restores it.
    void SetMultitouchQuery(TMultitouchQuery query);

private:
    void Press(TVirtualButton& button, const TMouseEvent& event);
    void Release(TVirtualButton& button);
    // Releases the enabled pressed buttons other than `except` (-1: all).
    void ReleaseOthers(int32_t except);
    bool IsMultitouch() const;

    TVirtualButton mButtons[kButtonCount];
    int32_t mCurrentButton;
    TMouseEvent mEvents[kMaxEvents];
    uint32_t mEventCount;
    TMultitouchQuery mMultitouchQuery;
};

}  // namespace input
}  // namespace krt
}  // namespace vdl
