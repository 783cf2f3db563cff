// A desktop keyboard and mouse as a player's fingers on a level's touch
// controls. The game stays touch-driven: the host asks the game where its
// controls stand (TTouchControls, through a TControlSource the driver
// installs) and presses, drags and lifts fingers there, as a player's thumbs
// would.
//
//   W A S D or the arrows   the movement stick, pushed to its full radius
//   mouse, a button held    the look drag (the fingers follow the mouse)
//   left button, Space      fire while held (method A: a double press held
//                           on the look area; B and C: the fire button); a
//                           left click on one of the HUD's buttons presses
//                           that button instead
//   R reload, G hand grenade (held: aimed, let go: thrown), T throw back the
//   grenade at the player's feet, C or Ctrl crouch or stand, Shift aim (held),
//   E the context button (pick up, board), F leave the vehicle or the gun,
//   Q or the wheel swap weapons, Tab the message area, P pause
//
// Every position is in the GUI screen's units (480 x 320, 1024 x 768 on the
// iPad), as the input script's. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vdl {
namespace host {

// A rectangle of the screen; empty (no size) where the control is absent or
// not offered.
struct TScreenBox {
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    bool Empty() const { return !(mWidth > 0.0f && mHeight > 0.0f); }
    bool Contains(float x, float y) const {
        return !Empty() && x >= mX && y >= mY && x <= mX + mWidth && y <= mY + mHeight;
    }
    float CentreX() const { return mX + mWidth * 0.5f; }
    float CentreY() const { return mY + mHeight * 0.5f; }
};

// Where a level's touch controls stand now, as the game lays them out (its
// hand, its control method, the tablet's place of the controls).
struct TTouchControls {
    // The screen, which every finger stays on.
    float mScreenWidth = 480.0f;
    float mScreenHeight = 320.0f;
    // 0: the look area fires by taps (a double press held fires on); 1 and
    // 2: the fire button fires while pressed.
    int32_t mMethod = 0;
    // The movement stick: a press at its centre takes hold, a drag of its
    // radius is full speed.
    float mStickX = 0.0f;
    float mStickY = 0.0f;
    float mStickRadius = 0.0f;
    TScreenBox mLook;
    // Methods 1 and 2.
    TScreenBox mFire;
    TScreenBox mReload, mGrenade, mCrouch, mAim, mPause;
    // While the game offers them: the context button (a pick-up, a vehicle
    // or gun to take), leaving the vehicle or the gun, a grenade's
    // throw-back button.
    TScreenBox mContext, mLeave, mThrowBack;
    // A horizontal drag across it swaps weapons.
    TScreenBox mSwap;
    // The message area (a message that asks for a tap).
    TScreenBox mMessage;
};

// Fills the controls of the level being played; false when none takes the
// player's touches now (menus, a pop-up, the pause, loading).
using TControlSource = std::function<bool(TTouchControls&)>;

enum class EDeskInput : int32_t {
    eForward,
    eBack,
    eLeft,
    eRight,
    eLook,
    eFire,
    eReload,
    eGrenade,
    eThrowBack,
    eCrouch,
    eAim,
    eContext,
    eLeave,
    eSwap,
    eMessage,
    ePause,
    eCount
};

class CDesktopControls {
public:
    // A touch: 0 began, 1 moved, 2 ended, at a screen point, with its id.
    enum EPhase : int32_t { eBegan = 0, eMoved = 1, eEnded = 2 };
    using TTouchSink = std::function<void(int32_t phase, float x, float y, uintptr_t id)>;
    // The fingers' ids: kFirstId and up (fewer than 30), apart from the
    // mouse's finger (1) and the touch screen's (0x100 and up), and within
    // an input script's ids.
    static constexpr uintptr_t kFirstId = 2;
    // A look finger lifted before this many milliseconds after its press,
    // having moved less than kTapDistance, would be a tap, which fires in
    // method A: it is lifted later.
    static constexpr double kTapMilliseconds = 200.0;
    static constexpr float kTapDistance = 24.0f;

    // The input goes down or up; taken in order at the next Update.
    void Press(EDeskInput input);
    void Release(EDeskInput input);
    bool Held(EDeskInput input) const { return mHeld[size_t(input)]; }
    // Mouse travel in screen units, for the look drag while a look is held.
    void Move(float dx, float dy);
    // The HUD button a left click at the point presses (a button of the
    // layout, or one offered), or none: the click fires.
    static bool OnButton(const TTouchControls& controls, float x, float y);

    // Once a frame, before it is drawn: the touches that bring the fingers
    // to what is held, on the controls as they stand, at the frame clock's
    // `milliseconds`.
    void Update(const TTouchControls& controls, double milliseconds, const TTouchSink& sink);
    // Lifts every finger (the level stopped taking touches); what is held
    // stays held and presses again at the next Update with controls.
    void LiftAll(const TTouchSink& sink);

private:
    struct TFinger {
        bool mDown = false;
        float mX = 0.0f, mY = 0.0f;
        float mPressX = 0.0f, mPressY = 0.0f;
        double mPressTime = 0.0;
    };
    enum EFinger : size_t {
        eStickFinger,
        eLookFinger,
        eFireFinger,
        eButtonFinger,  // one per button input, from eReload
    };
    struct TEvent {
        EDeskInput mInput;
        bool mDown;
    };
    static size_t ButtonFinger(EDeskInput input) { return eButtonFinger + size_t(input) - size_t(EDeskInput::eReload); }
    static uintptr_t IdOf(size_t finger) { return kFirstId + finger; }
    static const TScreenBox* ButtonBox(const TTouchControls& controls, EDeskInput input);

    void Down(size_t finger, float x, float y, const TTouchSink& sink);
    void To(size_t finger, float x, float y, const TTouchSink& sink);
    void Up(size_t finger, const TTouchSink& sink);
    void Button(const TTouchControls& controls, EDeskInput input, bool down, const TTouchSink& sink);
    void Swap(const TTouchControls& controls, const TTouchSink& sink);
    void UpdateStick(const TTouchControls& controls, const TTouchSink& sink);
    void UpdateLook(const TTouchControls& controls, const TTouchSink& sink);
    // The look finger down at the next anchor; `fire`: as the double press
    // that fires on in method A.
    void PressLook(const TTouchControls& controls, bool fire, const TTouchSink& sink);
    // Two points of the look area off every button, far enough apart that a
    // press at one after a release at the other is no double press.
    void Anchors(const TTouchControls& controls, float (&x)[2], float (&y)[2]) const;

    bool mHeld[size_t(EDeskInput::eCount)] = {};
    std::vector<TEvent> mEvents;
    float mMoveX = 0.0f, mMoveY = 0.0f;
    TFinger mFingers[eButtonFinger + size_t(EDeskInput::eCount) - size_t(EDeskInput::eReload)];
    double mNow = 0.0;
    // The look finger fires (method A's double press, or the fire button's
    // finger is down with it).
    bool mFiring = false;
    unsigned mAnchor = 0;
    // The look finger reached its area's edge with travel left over: it
    // starts again at an anchor next frame.
    bool mReanchor = false;
    // The stick finger's push (screen units from the centre).
    float mStickDx = 0.0f, mStickDy = 0.0f;
    float mStickCentreX = 0.0f, mStickCentreY = 0.0f;
};

}  // namespace host
}  // namespace vdl
