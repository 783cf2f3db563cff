// The driver's random player and its way back (the input script's monkey and
// home lines): touches, drags, presses of several fingers, keys, focus changes
// and typed words drawn from a seed, aimed half the time at the controls the
// GUI shows; and a fixed way from any state back to the main menu, through the
// pause button, the pop-ups' buttons, the screens' back buttons (the back key
// on the briefings, which have none). Everything it decides reads the game as
// the frame left it, so a seed gives the same run on the same build and
// content; the input script's transcript holds what it played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InputScript.h"
#include "sal/app/CAppShell.h"

namespace vdl {
namespace driver {

class CMonkey : public host::IInputGenerator {
public:
    // Touches within the GUI screen of `width` x `height` units; the shell's
    // view holds the text field being edited.
    CMonkey(sal::app::CAppShell& shell, float width, float height);

    void StartMonkey(uint32_t seed, uint32_t inputs, const std::vector<std::string>& words) override;
    void StartHome() override;
    bool Step(std::vector<host::TScriptEvent>& events) override;
    std::string Describe() const override;
    bool Waiting() const override;

    // A rectangle of the screen, in its units.
    struct TRect {
        float mLeft, mTop, mRight, mBottom;
    };
    // The controls the GUI would take a press on (focusable or omni-focus,
    // of the layouts that take input), named; the running level's pause
    // button as "pause".
    struct TTarget {
        std::string mName;
        TRect mRect;
    };
    static std::vector<TTarget> Targets();
    // What the way back does in a state (the state machine's names, lower
    // case): tap the named target, tap anywhere, press a key, wait for the
    // state to pass, or nothing (the main menu). Null for a state it does not
    // know.
    struct TWayBack {
        const char* mState;
        enum EKind { TAP, ANYWHERE, KEY, WAIT, DONE } mKind;
        const char* mTarget;  // TAP: the target's name; KEY: the key's code as text
    };
    static const TWayBack* FindWayBack(const std::string& state);

private:
    // An event due after `frame` Step calls.
    struct TTimed {
        uint32_t mFrame;
        host::TScriptEvent mEvent;
    };
    uint64_t Draw();
    // A whole number from 0 to below `count` (0 for 0).
    uint32_t Below(uint32_t count);
    uint32_t Between(uint32_t least, uint32_t most) { return least + Below(most - least + 1); }
    bool Chance(uint32_t perMille) { return Below(1000) < perMille; }
    float Coordinate(float extent) { return float(Below(uint32_t(extent) * 8u + 1u)) / 8.0f; }

    void Schedule(uint32_t frame, host::TScriptEvent event);
    // A point of the screen: inside a target half the time, else anywhere.
    void PickPoint(const std::vector<TTarget>& targets, float& x, float& y);
    void PointIn(const TRect& rect, float& x, float& y);
    // A finger id no touch holds or will hold (0 when ten are taken).
    uint32_t FreeFinger();
    // Plans the next input from now; its last event's frame.
    uint32_t PlanInput();
    void Touch(host::TScriptEvent::EKind kind, uint32_t frame, float x, float y, uint32_t id);
    void Key(host::TScriptEvent::EKind kind, uint32_t frame, int32_t code);
    bool HomeStep();

    sal::app::CAppShell& mShell;
    float mWidth;
    float mHeight;
    uint64_t mState = 0;
    bool mHome = false;
    uint32_t mSeed = 0;
    uint32_t mInputs = 0;
    uint32_t mSent = 0;
    std::vector<std::string> mWords;
    uint32_t mFrame = 0;
    uint32_t mNextInput = 0;
    std::vector<TTimed> mQueue;
    // Fingers held or to be held until the frame their touch lifts.
    uint32_t mFingerFree[11] = {};
    uint32_t mFocusBack = 0;  // the frame the focus comes back (0: it was never lost)
    // The way back: frames to let the last tap settle, the taps so far, the
    // state last seen, why it waits.
    uint32_t mSettle = 0;
    uint32_t mSteps = 0;
    std::string mLastState;
    std::string mWaitReason;
};

}  // namespace driver
}  // namespace vdl
