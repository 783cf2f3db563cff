/*
 * Maps pointer events onto up to kButtonCount rectangular on-screen buttons and sends a keyboard
 * event when one is pressed or released. Mouse events are queued by AddEvent and replayed in order
 * by Update, which picks the button under the point and changes its state. With multitouch,
 * several buttons can be held at once and moves are matched to the closest held button. With a
 * single pointer, a new touch lets go of the other buttons. The keyboard events go into the
 * dispatcher's queue, not straight to the handlers.
 */
#include "krt/input/CTouchScreen.h"

#include <cstring>

#include "krt/dbg/Notify.h"
#include "krt/input/InputDispatcher.h"
#include "sal/input/input.h"

namespace vdl {
namespace krt {
namespace input {

CTouchScreen::CTouchScreen()
    : mCurrentButton(-1), mEventCount(0), mMultitouchQuery(&sal::input::IsMultitouchScreenEnabled) {
    // Must come before RemoveAllButtons, which reads the enabled flags; with them cleared,
    // construction sends no key events.
    std::memset(mButtons, 0, sizeof mButtons);
    const TMouseEvent record = MakeMouseEvent(MOUSE_EVENT_DOWN, 0, 0, 0, 0, 0);
    for (uint32_t i = 0; i < kMaxEvents; ++i) {
        mEvents[i] = record;
        mEvents[i].mKind = 0;
    }
    RemoveAllButtons();
}

void CTouchScreen::SetMultitouchQuery(TMultitouchQuery query) {
    // Null restores the platform query, so the stored pointer can be called without a check.
    mMultitouchQuery = query != nullptr ? query : &sal::input::IsMultitouchScreenEnabled;
}

bool CTouchScreen::IsMultitouch() const { return mMultitouchQuery(); }

void CTouchScreen::AddEvent(const TMouseEvent& event) {
    // One record less than the array size is held; further events are dropped until Update empties
    // the queue.
    if (mEventCount >= kMaxEvents - 1) return;
    mEvents[mEventCount++] = event;
}

bool CTouchScreen::AddButton(uint32_t slot, int32_t x, int32_t y, uint32_t width,
                             uint32_t height, uint32_t keyCode) {
    if (slot >= kButtonCount) {
        VDL_NOTIFY(dbg::LIB_KRT, "virtual button slot %u refused (0 to 15)", slot);
        return false;
    }
    TVirtualButton& button = mButtons[slot];
    button.mEnabled = true;
    button.mId = slot;
    button.mLeft = x;
    button.mTop = y;
    button.mWidth = width;
    // Added as unsigned so that a large sum wraps instead of overflowing a signed integer. GetArea
    // counts this edge as inside: x 10 with width 20 gives 30, and a touch at 30 still hits.
    button.mRight = static_cast<int32_t>(static_cast<uint32_t>(x) + width);
    button.mHeight = height;
    button.mBottom = static_cast<int32_t>(static_cast<uint32_t>(y) + height);
    button.mState = 0;
    button.mKeyCode = keyCode;
    return true;
}

bool CTouchScreen::RemoveButton(uint32_t slot) {
    if (slot >= kButtonCount) {
        VDL_NOTIFY(dbg::LIB_KRT, "virtual button slot %u refused (0 to 15)", slot);
        return false;
    }
    TVirtualButton& button = mButtons[slot];
    if (!button.mEnabled) return false;
    // A held button sends its release here, otherwise its key would stay down after the button is
    // gone.
    if (button.mState != 0) Release(button);
    button.mEnabled = false;
    return true;
}

void CTouchScreen::RemoveAllButtons() {
    // Release before disabling: ReleaseOthers skips disabled buttons, so the reverse order would
    // leave their keys down.
    ReleaseOthers(-1);
    mCurrentButton = -1;
    for (TVirtualButton& button : mButtons) button.mEnabled = false;
}

// Lets go of the held buttons but leaves them enabled for the next touch.
void CTouchScreen::ClearStatus() {
    ReleaseOthers(-1);
    mCurrentButton = -1;
}

// Where buttons overlap, the lowest slot wins.
int32_t CTouchScreen::GetArea(int32_t x, int32_t y) const {
    for (uint32_t slot = 0; slot < kButtonCount; ++slot) {
        const TVirtualButton& button = mButtons[slot];
        if (button.mEnabled && button.mLeft <= x && x <= button.mRight && button.mTop <= y &&
            y <= button.mBottom) {
            return static_cast<int32_t>(slot);
        }
    }
    return -1;
}

// Picks the held button whose last touch point is closest, by squared distance. An offset of 300
// by 400 gives 250000 and qualifies; 600 by 800 gives 1000000, which is not below the starting
// limit, so it yields -1 if nothing nearer is held. On a tie the lower slot is kept.
int32_t CTouchScreen::NearestTap(int32_t x, int32_t y) const {
    float best = 1000000.0f;
    int32_t result = -1;
    for (uint32_t slot = 0; slot < kButtonCount; ++slot) {
        const TVirtualButton& button = mButtons[slot];
        if (!button.mEnabled || button.mState == 0) continue;
        // 32-bit arithmetic that wraps instead of overflowing.
        const uint32_t dx = static_cast<uint32_t>(x) - static_cast<uint32_t>(button.mTapX);
        const uint32_t dy = static_cast<uint32_t>(y) - static_cast<uint32_t>(button.mTapY);
        const int32_t d = static_cast<int32_t>(dx * dx + dy * dy);
        if (static_cast<float>(d) < best) {
            best = static_cast<float>(d);
            result = static_cast<int32_t>(slot);
        }
    }
    return result;
}

void CTouchScreen::GenerateKeyEvent(uint32_t keyCode, EKeyboardEventType kind) {
    InputDispatcher::SendEvent(TInputEvent(MakeKeyboardEvent(kind, static_cast<int32_t>(keyCode))));
}

void CTouchScreen::Press(TVirtualButton& button, const TMouseEvent& event) {
    button.mState = 1;
    // The touch point is what NearestTap later uses to tell which button a moving finger came
    // from.
    button.mTapX = event.mX;
    button.mTapY = event.mY;
    GenerateKeyEvent(button.mKeyCode, KEYBOARD_EVENT_PRESSED);
}

void CTouchScreen::Release(TVirtualButton& button) {
    button.mState = 0;
    GenerateKeyEvent(button.mKeyCode, KEYBOARD_EVENT_RELEASED);
}

void CTouchScreen::ReleaseOthers(int32_t except) {
    for (uint32_t slot = 0; slot < kButtonCount; ++slot) {
        TVirtualButton& button = mButtons[slot];
        if (button.mEnabled && button.mState != 0 && static_cast<int32_t>(slot) != except) {
            Release(button);
        }
    }
}

void CTouchScreen::OnMouseDown(const TMouseEvent& event) {
    const int32_t hit = GetArea(event.mX, event.mY);
    if (IsMultitouch()) {
        if (hit != -1 && mButtons[hit].mState == 0) Press(mButtons[hit], event);
        mCurrentButton = hit;
        return;
    }
    mCurrentButton = hit;
    // The old button's release is queued ahead of the new button's press. The button just hit is
    // exempt, so touching it again while held sends nothing.
    ReleaseOthers(hit);
    if (hit != -1 && mButtons[hit].mState == 0) Press(mButtons[hit], event);
}

void CTouchScreen::OnMouseMove(const TMouseEvent& event) {
    const int32_t hit = GetArea(event.mX, event.mY);
    if (IsMultitouch()) {
        if (hit == -1) return;
        TVirtualButton& button = mButtons[hit];
        if (button.mState != 0) {
            button.mTapX = event.mX;
            button.mTapY = event.mY;
            return;
        }
        // The finger has slid onto a button that is not held, so the closest held one is taken as
        // the button it left. With touch points at (100,100) and (400,100), a move to (180,100)
        // compares 6400 with 48400 and releases the first. The button slid onto is not pressed;
        // that takes a down event.
        const int32_t nearest = NearestTap(event.mX, event.mY);
        if (nearest != -1) Release(mButtons[nearest]);
        return;
    }
    // Sliding off the button releases it, and sliding back does not press it again.
    ReleaseOthers(hit);
}

void CTouchScreen::OnMouseUp(const TMouseEvent& event) {
    if (IsMultitouch()) {
        const int32_t hit = GetArea(event.mX, event.mY);
        // Only a finger lifted over a held button releases it here; a key whose finger lifted
        // elsewhere stays down until another event or ClearStatus lets go of it.
        if (hit != -1 && mButtons[hit].mState != 0) Release(mButtons[hit]);
        return;
    }
    // One pointer: everything it held is let go, enabled or not.
    for (TVirtualButton& button : mButtons) {
        if (button.mState != 0) Release(button);
    }
}

void CTouchScreen::Update() {
    for (uint32_t i = 0; i < mEventCount; ++i) {
        const TMouseEvent& event = mEvents[i];
        switch (event.mKind) {
            case MOUSE_EVENT_DOWN:
                OnMouseDown(event);
                break;
            case MOUSE_EVENT_UP:
                OnMouseUp(event);
                break;
            case MOUSE_EVENT_MOVE:
                OnMouseMove(event);
                break;
            default:
                break;
        }
    }
    // Emptying after the loop loses nothing, since pressing and releasing append to the
    // dispatcher's queue and not to mEvents.
    mEventCount = 0;
}

}  // namespace input
}  // namespace krt
}  // namespace vdl
