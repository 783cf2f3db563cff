#include "DesktopControls.h"

#include <algorithm>
#include <cmath>

namespace vdl {
namespace host {

namespace {

bool IsButton(EDeskInput input) { return input >= EDeskInput::eReload && input != EDeskInput::eSwap; }

// The margin kept between a look anchor and any button.
constexpr float kAnchorMargin = 8.0f;
// A press within this of the last press is the look area's double press.
constexpr float kAnchorSpacing = 40.0f;

}  // namespace

void CDesktopControls::Press(EDeskInput input) { mEvents.push_back({input, true}); }

void CDesktopControls::Release(EDeskInput input) { mEvents.push_back({input, false}); }

void CDesktopControls::Move(float dx, float dy) {
    if (std::isfinite(dx) && std::isfinite(dy)) {
        mMoveX += dx;
        mMoveY += dy;
    }
}

const TScreenBox* CDesktopControls::ButtonBox(const TTouchControls& controls, EDeskInput input) {
    switch (input) {
        case EDeskInput::eReload: return &controls.mReload;
        case EDeskInput::eGrenade: return &controls.mGrenade;
        case EDeskInput::eThrowBack: return &controls.mThrowBack;
        case EDeskInput::eCrouch: return &controls.mCrouch;
        case EDeskInput::eAim: return &controls.mAim;
        case EDeskInput::eContext: return &controls.mContext;
        case EDeskInput::eLeave: return &controls.mLeave;
        case EDeskInput::eSwap: return &controls.mSwap;
        case EDeskInput::eMessage: return &controls.mMessage;
        case EDeskInput::ePause: return &controls.mPause;
        default: return nullptr;
    }
}

bool CDesktopControls::OnButton(const TTouchControls& controls, float x, float y) {
    for (int32_t i = int32_t(EDeskInput::eReload); i < int32_t(EDeskInput::eCount); ++i) {
        const EDeskInput input = EDeskInput(i);
        if (input != EDeskInput::eSwap && input != EDeskInput::eMessage && ButtonBox(controls, input)->Contains(x, y)) {
            return true;
        }
    }
    return controls.mMethod != 0 && controls.mFire.Contains(x, y);
}

void CDesktopControls::Down(size_t finger, float x, float y, const TTouchSink& sink) {
    TFinger& f = mFingers[finger];
    f.mDown = true;
    f.mX = f.mPressX = x;
    f.mY = f.mPressY = y;
    f.mPressTime = mNow;
    sink(eBegan, x, y, IdOf(finger));
}

void CDesktopControls::To(size_t finger, float x, float y, const TTouchSink& sink) {
    TFinger& f = mFingers[finger];
    f.mX = x;
    f.mY = y;
    sink(eMoved, x, y, IdOf(finger));
}

void CDesktopControls::Up(size_t finger, const TTouchSink& sink) {
    TFinger& f = mFingers[finger];
    if (!f.mDown) return;
    f.mDown = false;
    sink(eEnded, f.mX, f.mY, IdOf(finger));
}

void CDesktopControls::Button(const TTouchControls& controls, EDeskInput input, bool down, const TTouchSink& sink) {
    const size_t finger = ButtonFinger(input);
    if (!down) {
        Up(finger, sink);
        return;
    }
    const TScreenBox* box = ButtonBox(controls, input);
    if (box != nullptr && !box->Empty() && !mFingers[finger].mDown) Down(finger, box->CentreX(), box->CentreY(), sink);
}

void CDesktopControls::Swap(const TTouchControls& controls, const TTouchSink& sink) {
    const TScreenBox& box = controls.mSwap;
    const size_t finger = ButtonFinger(EDeskInput::eSwap);
    if (box.Empty() || mFingers[finger].mDown) return;
    Down(finger, box.mX + 1.0f, box.CentreY(), sink);
    To(finger, box.mX + box.mWidth - 1.0f, box.CentreY(), sink);
    Up(finger, sink);
}

void CDesktopControls::Anchors(const TTouchControls& controls, float (&x)[2], float (&y)[2]) const {
    const TScreenBox& look = controls.mLook;
    const TScreenBox* buttons[] = {&controls.mReload, &controls.mGrenade, &controls.mThrowBack, &controls.mCrouch,
                                   &controls.mAim,    &controls.mPause,   &controls.mContext,   &controls.mLeave,
                                   &controls.mSwap,   &controls.mMessage, &controls.mFire};
    const auto clear = [&](float px, float py) {
        for (const TScreenBox* box : buttons) {
            if (box->Empty()) continue;
            if (px >= box->mX - kAnchorMargin && py >= box->mY - kAnchorMargin &&
                px <= box->mX + box->mWidth + kAnchorMargin && py <= box->mY + box->mHeight + kAnchorMargin) {
                return false;
            }
        }
        const float dx = px - controls.mStickX, dy = py - controls.mStickY;
        const float reach = controls.mStickRadius + kAnchorMargin;
        return dx * dx + dy * dy > reach * reach;
    };
    static const float kRows[] = {0.45f, 0.3f, 0.6f, 0.2f, 0.7f, 0.1f, 0.8f};
    static const float kColumns[] = {0.5f, 0.35f, 0.65f, 0.25f, 0.75f};
    unsigned found = 0;
    for (float row : kRows) {
        for (float column : kColumns) {
            const float px = look.mX + look.mWidth * column, py = look.mY + look.mHeight * row;
            if (!clear(px, py)) continue;
            if (found == 1 && std::hypot(px - x[0], py - y[0]) < kAnchorSpacing) continue;
            x[found] = px;
            y[found] = py;
            if (++found == 2) return;
        }
    }
    // A look area full of buttons: its middle and a point below it.
    if (found == 0) {
        x[0] = look.CentreX();
        y[0] = look.CentreY();
    }
    x[1] = x[0];
    y[1] = y[0] + (y[0] + kAnchorSpacing <= look.mY + look.mHeight ? kAnchorSpacing : -kAnchorSpacing);
}

void CDesktopControls::PressLook(const TTouchControls& controls, bool fire, const TTouchSink& sink) {
    Up(eLookFinger, sink);
    float x[2] = {}, y[2] = {};
    Anchors(controls, x, y);
    mAnchor ^= 1u;
    const float px = x[mAnchor], py = y[mAnchor];
    Down(eLookFinger, px, py, sink);
    if (fire) {
        // A tap and a second press at the same point: the look area's
        // double press, which fires for as long as it is held.
        Up(eLookFinger, sink);
        Down(eLookFinger, px, py, sink);
    }
    // A drag's first move only takes hold.
    To(eLookFinger, px, py, sink);
}

void CDesktopControls::UpdateStick(const TTouchControls& controls, const TTouchSink& sink) {
    const float dx = float(Held(EDeskInput::eRight)) - float(Held(EDeskInput::eLeft));
    const float dy = float(Held(EDeskInput::eBack)) - float(Held(EDeskInput::eForward));
    TFinger& finger = mFingers[eStickFinger];
    const bool moved = finger.mDown && (controls.mStickX != mStickCentreX || controls.mStickY != mStickCentreY);
    if ((dx == 0.0f && dy == 0.0f) || !(controls.mStickRadius > 0.0f) || moved) {
        Up(eStickFinger, sink);
        if (dx == 0.0f && dy == 0.0f) return;
        if (!(controls.mStickRadius > 0.0f)) return;
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    const float px = dx / length * controls.mStickRadius, py = dy / length * controls.mStickRadius;
    if (!finger.mDown) {
        mStickCentreX = controls.mStickX;
        mStickCentreY = controls.mStickY;
        Down(eStickFinger, mStickCentreX, mStickCentreY, sink);
        mStickDx = mStickDy = 0.0f;
    }
    if (px != mStickDx || py != mStickDy) {
        mStickDx = px;
        mStickDy = py;
        const float x = std::min(std::max(mStickCentreX + px, 0.0f), controls.mScreenWidth);
        const float y = std::min(std::max(mStickCentreY + py, 0.0f), controls.mScreenHeight);
        To(eStickFinger, x, y, sink);
    }
}

void CDesktopControls::UpdateLook(const TTouchControls& controls, const TTouchSink& sink) {
    const bool wantFire = Held(EDeskInput::eFire);
    const bool wantLook = wantFire || Held(EDeskInput::eLook);
    TFinger& look = mFingers[eLookFinger];
    TFinger& fire = mFingers[eFireFinger];
    const bool tapFire = controls.mMethod == 0;
    // Another method, or a fire button gone, starts the fingers afresh.
    if ((tapFire && fire.mDown) || (!tapFire && mFiring) || (fire.mDown && !controls.mFire.Contains(fire.mX, fire.mY))) {
        Up(eFireFinger, sink);
        Up(eLookFinger, sink);
        mFiring = false;
    }
    if (tapFire) {
        if (wantFire && !mFiring) {
            PressLook(controls, true, sink);
            mFiring = true;
        } else if (!wantFire && mFiring) {
            Up(eLookFinger, sink);
            mFiring = false;
        }
    }
    if (wantLook && !look.mDown) PressLook(controls, false, sink);
    if (!tapFire) {
        if (wantFire && !fire.mDown && !controls.mFire.Empty()) {
            Down(eFireFinger, controls.mFire.CentreX(), controls.mFire.CentreY(), sink);
        } else if (!wantFire) {
            Up(eFireFinger, sink);
        }
    }
    // The mouse's travel before a release in this frame still turns the
    // view: the finger makes it now and lifts at the next frame, since a
    // lift takes the look's turn of its frame away.
    const bool lastTravel = !wantLook && look.mDown && (mMoveX != 0.0f || mMoveY != 0.0f);
    if (!wantLook && look.mDown && !lastTravel) {
        // A quick press that barely moved would be a tap, a shot in method A.
        const bool tap = mNow - look.mPressTime < kTapMilliseconds &&
                         std::hypot(look.mX - look.mPressX, look.mY - look.mPressY) < kTapDistance;
        if (!tap) Up(eLookFinger, sink);
    }
    if (!(look.mDown && (wantLook || lastTravel))) {
        mMoveX = mMoveY = 0.0f;
        mReanchor = false;
        return;
    }
    // A finger that reached the area's edge last frame starts again at an
    // anchor first: a lift takes the look's turn of its frame away, so it
    // comes before this frame's travel.
    if (mReanchor) {
        PressLook(controls, tapFire && mFiring, sink);
        mReanchor = false;
    }
    if (mMoveX == 0.0f && mMoveY == 0.0f) return;
    const TScreenBox& box = controls.mLook;
    const float left = box.mX + 1.0f, top = box.mY + 1.0f;
    const float right = box.mX + box.mWidth - 1.0f, bottom = box.mY + box.mHeight - 1.0f;
    // The share of the travel that stays on the area; the rest waits for
    // the next frame.
    float share = 1.0f;
    const auto limit = [&share](float from, float travel, float low, float high) {
        if (travel > 0.0f && from + travel > high) share = std::min(share, std::max(0.0f, (high - from) / travel));
        if (travel < 0.0f && from + travel < low) share = std::min(share, std::max(0.0f, (low - from) / travel));
    };
    limit(look.mX, mMoveX, left, right);
    limit(look.mY, mMoveY, top, bottom);
    if (share > 0.0f) To(eLookFinger, look.mX + mMoveX * share, look.mY + mMoveY * share, sink);
    mMoveX *= 1.0f - share;
    mMoveY *= 1.0f - share;
    mReanchor = share < 1.0f;
    if (lastTravel) {
        // What lies past the area's edge is dropped with the release.
        mMoveX = mMoveY = 0.0f;
        mReanchor = false;
    }
}

void CDesktopControls::Update(const TTouchControls& controls, double milliseconds, const TTouchSink& sink) {
    mNow = milliseconds;
    // A press and its release within one frame: the release waits for the
    // next, so that the game sees the press held for a frame.
    std::vector<TEvent> events;
    events.swap(mEvents);
    bool pressed[size_t(EDeskInput::eCount)] = {};
    for (const TEvent& event : events) {
        const size_t index = size_t(event.mInput);
        if (!event.mDown && pressed[index]) {
            mEvents.push_back(event);
            continue;
        }
        if (event.mDown) pressed[index] = true;
        mHeld[index] = event.mDown;
        if (event.mInput == EDeskInput::eSwap) {
            if (event.mDown) Swap(controls, sink);
        } else if (IsButton(event.mInput)) {
            Button(controls, event.mInput, event.mDown, sink);
        }
    }
    // A button no longer offered lets its finger go.
    for (int32_t i = int32_t(EDeskInput::eReload); i < int32_t(EDeskInput::eCount); ++i) {
        const EDeskInput input = EDeskInput(i);
        if (input == EDeskInput::eSwap) continue;
        const TFinger& finger = mFingers[ButtonFinger(input)];
        if (finger.mDown && !ButtonBox(controls, input)->Contains(finger.mX, finger.mY)) {
            Up(ButtonFinger(input), sink);
        }
    }
    UpdateStick(controls, sink);
    UpdateLook(controls, sink);
}

void CDesktopControls::LiftAll(const TTouchSink& sink) {
    for (size_t finger = 0; finger < sizeof mFingers / sizeof mFingers[0]; ++finger) Up(finger, sink);
    mFiring = false;
    mReanchor = false;
    mMoveX = mMoveY = 0.0f;
}

}  // namespace host
}  // namespace vdl
