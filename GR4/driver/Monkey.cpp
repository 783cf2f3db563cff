/*
 * Generates random touches, keys, text and focus changes from a seed, and can also steer the game
 * back to its main menu by tapping or pressing its way out of each known state. The caller picks
 * one of the two jobs with StartMonkey or StartHome and then calls Step once a frame. Step plans
 * at most one new action, which lands in a queue sorted by frame, and hands over the events now
 * due. Both jobs read the live state and the controls on screen from the running engine, so the
 * same seed repeats a run just as far as the game shows the same screens at the same frames.
 */
#include "Monkey.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "CGameDriverApplication.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/CStateManager.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/Overlays.h"

namespace vdl {
namespace driver {

namespace {

// Keys the game and its menus answer (the GUI's named keys, the player's
// fire, swap, walk, reload and aim); any key code now and then as well.
const int32_t kGameKeys[] = {12, 13, 14, 15, 16, 19, 20, 23, 42, 43, 45, 52, 53, 54, 62};
// Bound for the keys drawn at random: Below(kKeyCount) gives codes 0 to 67.
constexpr int32_t kKeyCount = 68;
// Frames a tap of the way back is given to take effect.
constexpr uint32_t kSettleFrames = 20;
// Finger ids run from 1 to 10 and index mFingerFree directly, so that array needs an entry at
// index 10. Id 0 is kept to mean that no finger is free.
constexpr uint32_t kFingers = 10;

// State names must be in lower case, since FindWayBack lowers the name it is given and compares
// exactly. A TAP target is a control's name, also in lower case, as Targets returns it. A KEY
// target is a key code in decimal digits, read with atoi. Both kinds need a target that is not
// null, because HomeStep uses it without a check.
const CMonkey::TWayBack kWaysBack[] = {
    {"start", CMonkey::TWayBack::ANYWHERE, nullptr},
    {"mainmenu", CMonkey::TWayBack::DONE, nullptr},
    // The briefings have no button back: the back key.
    {"briefing", CMonkey::TWayBack::KEY, "23"},
    {"levelbriefing", CMonkey::TWayBack::KEY, "23"},
    {"missionbriefing", CMonkey::TWayBack::KEY, "23"},
    {"loading", CMonkey::TWayBack::WAIT, nullptr},
    {"continuing", CMonkey::TWayBack::WAIT, nullptr},
    {"levelloading", CMonkey::TWayBack::WAIT, nullptr},
    {"restarting", CMonkey::TWayBack::WAIT, nullptr},
    {"ingame", CMonkey::TWayBack::TAP, "pause"},
    {"levelerror", CMonkey::TWayBack::TAP, "quit"},
    {"victory", CMonkey::TWayBack::TAP, "continue"},
    {"gameover", CMonkey::TWayBack::TAP, "quit"},
    {"paused", CMonkey::TWayBack::TAP, "quit"},
    {"cutscenepaused", CMonkey::TWayBack::TAP, "skip"},
    {"msgbox", CMonkey::TWayBack::TAP, "no"},
    {"optionspopup", CMonkey::TWayBack::TAP, "back"},
    {"credits", CMonkey::TWayBack::ANYWHERE, nullptr},
    {"endcredits", CMonkey::TWayBack::ANYWHERE, nullptr},
    {"aboutcredits", CMonkey::TWayBack::ANYWHERE, nullptr},
    {"scores", CMonkey::TWayBack::TAP, "back"},
    {"stats", CMonkey::TWayBack::TAP, "back"},
    {"statsreset", CMonkey::TWayBack::TAP, "no"},
    {"levels", CMonkey::TWayBack::TAP, "back"},
    {"about", CMonkey::TWayBack::TAP, "back"},
    {"aboutgame", CMonkey::TWayBack::TAP, "back"},
    {"help", CMonkey::TWayBack::TAP, "back"},
    {"sharing", CMonkey::TWayBack::TAP, "back"},
    {"onlineconnecting", CMonkey::TWayBack::TAP, "back"},
    {"onlineconnectionerror", CMonkey::TWayBack::TAP, "ok"},
    {"onlineservermessage", CMonkey::TWayBack::TAP, "done"},
    {"onlinelogin", CMonkey::TWayBack::TAP, "back"},
    {"onlineloggingin", CMonkey::TWayBack::WAIT, nullptr},
    {"onlineloginerror", CMonkey::TWayBack::TAP, "ok"},
    {"onlinereminder", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinepersona", CMonkey::TWayBack::TAP, "back"},
    {"onlinecreatingpersona", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinepersonaerror", CMonkey::TWayBack::TAP, "ok"},
    {"onlinecreateaccount", CMonkey::TWayBack::TAP, "back"},
    {"onlinecountry", CMonkey::TWayBack::TAP, "back"},
    {"onlinebirthday", CMonkey::TWayBack::TAP, "back"},
    {"onlinecreatingaccount", CMonkey::TWayBack::WAIT, nullptr},
    {"onlineterms", CMonkey::TWayBack::TAP, "reject"},
    {"onlineaccounterror", CMonkey::TWayBack::TAP, "ok"},
    {"onlinemenu", CMonkey::TWayBack::TAP, "back"},
    {"onlinedogtags", CMonkey::TWayBack::TAP, "back"},
    {"onlineleaderboardloading", CMonkey::TWayBack::WAIT, nullptr},
    {"onlineleaderboard", CMonkey::TWayBack::TAP, "back"},
    {"onlineleaderboarderror", CMonkey::TWayBack::TAP, "ok"},
    {"onlineinvitation", CMonkey::TWayBack::TAP, "decline"},
    {"onlinefriends", CMonkey::TWayBack::TAP, "back"},
    {"onlinehistory", CMonkey::TWayBack::TAP, "back"},
    {"onlinehistoryadding", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinefriendsearching", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinefriendfound", CMonkey::TWayBack::TAP, "back"},
    {"onlinefriendadding", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinefriendremoving", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinefriendserror", CMonkey::TWayBack::TAP, "ok"},
    {"onlinegames", CMonkey::TWayBack::TAP, "back"},
    {"onlinecreate", CMonkey::TWayBack::TAP, "back"},
    {"onlinecreating", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinecreateerror", CMonkey::TWayBack::TAP, "ok"},
    {"onlinejoining", CMonkey::TWayBack::WAIT, nullptr},
    {"onlinejoinerror", CMonkey::TWayBack::TAP, "ok"},
    {"onlinelobby", CMonkey::TWayBack::TAP, "back"},
    {"onlineinvite", CMonkey::TWayBack::TAP, "back"},
    {"onlineinviting", CMonkey::TWayBack::WAIT, nullptr},
    {"onlineinvitingall", CMonkey::TWayBack::WAIT, nullptr},
    {"onlineinviteerror", CMonkey::TWayBack::TAP, "ok"},
    {"onlinegameerror", CMonkey::TWayBack::TAP, "ok"},
    {"multiplayermode", CMonkey::TWayBack::TAP, "back"},
    {"multiplayerunavailable", CMonkey::TWayBack::TAP, "ok"},
    {"multiplayername", CMonkey::TWayBack::TAP, "back"},
    {"multiplayergame", CMonkey::TWayBack::TAP, "back"},
    {"multiplayersettings", CMonkey::TWayBack::TAP, "back"},
    {"multiplayerhosts", CMonkey::TWayBack::TAP, "back"},
    {"multiplayerlobby", CMonkey::TWayBack::TAP, "back"},
    {"multiplayerweapon", CMonkey::TWayBack::TAP, "done"},
    {"multiplayerteams", CMonkey::TWayBack::TAP, "done"},
    {"multiplayerloading", CMonkey::TWayBack::WAIT, nullptr},
    {"multiplayerloadinglost", CMonkey::TWayBack::WAIT, nullptr},
    {"multiplayerstarting", CMonkey::TWayBack::TAP, "pause"},
    {"multiplayerstartingpaused", CMonkey::TWayBack::TAP, "quit"},
    {"multiplayeringame", CMonkey::TWayBack::TAP, "pause"},
    {"multiplayerpaused", CMonkey::TWayBack::TAP, "quit"},
    {"multiplayerpauseddead", CMonkey::TWayBack::WAIT, nullptr},
    {"multiplayerdead", CMonkey::TWayBack::TAP, "pause"},
    {"multiplayerdeadpaused", CMonkey::TWayBack::TAP, "quit"},
    {"multiplayerendofmatch", CMonkey::TWayBack::TAP, "continue"},
    {"multiplayermatchlost", CMonkey::TWayBack::WAIT, nullptr},
    {"multiplayererror", CMonkey::TWayBack::TAP, "ok"},
};

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Null when no application is between its Init and its End, so callers check it before use.
GR4::vdlEngine* Engine() { return CGameDriverApplication::GetRunningEngine(); }

// Asks the state manager directly instead of using the copy the driver keeps from its last frame.
// The result is in lower case, as the table and the comparisons in PlanInput expect, and empty
// when there is no engine, no state manager or no current state.
std::string CurrentState() {
    GR4::vdlEngine* engine = Engine();
    if (engine == nullptr || engine->mStateManager == nullptr) return std::string();
    const gui::CStateManager::TStr state = engine->mStateManager->GetCurrentStateName();
    return state.IsEmpty() ? std::string() : Lower(state.GetText());
}

// The text field being edited, or null.
const sal::app::iPhone::CTextField* EditedField(sal::app::CAppShell& shell) {
    const sal::app::iPhone::EAGLView* view = shell.View();
    if (view == nullptr || !view->mTextField || !view->mTextField->mFirstResponder) return nullptr;
    // The view keeps ownership; the pointer is meant for use within the current step.
    return view->mTextField.get();
}

}  // namespace

// The shell is held by reference and must outlive this object. Width and height are the limits
// Touch clamps to, in the same units as the rectangles from Targets.
CMonkey::CMonkey(sal::app::CAppShell& shell, float width, float height)
    : mShell(shell), mWidth(width), mHeight(height) {}

// Accepts the name in any case. The result points into the static table, so it stays valid; null
// means the state is not listed, which HomeStep treats as something to wait out.
const CMonkey::TWayBack* CMonkey::FindWayBack(const std::string& state) {
    const std::string name = Lower(state);
    for (const TWayBack& way : kWaysBack) {
        if (name == way.mState) return &way;
    }
    return nullptr;
}

// Built afresh at each call, because layouts and controls can change from one frame to the next.
// The order counts: HomeStep takes the first target with a matching name, so a GUI control called
// "pause" wins over the game's own pause rectangle added at the end.
std::vector<CMonkey::TTarget> CMonkey::Targets() {
    std::vector<TTarget> targets;
    GR4::vdlEngine* engine = Engine();
    const gui::CGuiSystem* gui = engine != nullptr ? engine->mGuiSystem : nullptr;
    // The null test sits in the loop condition, so without a GUI the loop is skipped and the pause
    // button below is still considered.
    for (uint32_t i = 0; gui != nullptr && i < gui->GetLayoutCount(); ++i) {
        const gui::CLayout* layout = gui->GetLayout(i);
        if (layout == nullptr || layout->GetBackgroundMarks() > 0) continue;
        for (uint32_t n = 0; n < layout->GetControlCount(); ++n) {
            const gui::CControl* control = layout->GetControl(n);
            if (control == nullptr || !(control->IsFocusable() || control->HasOmniFocus())) continue;
            const GVec2<float> at = control->GetVisiblePosition();
            const GVec2<float> size = control->GetVisibleSize();
            // Written as a negated comparison so that a size that is not a number is rejected too,
            // along with anything under one unit wide or high.
            if (!(size.x >= 1.0f && size.y >= 1.0f)) continue;
            const gui::CControl::TStrId name = control->GetName();
            // Controls without a name are kept with an empty one: random input can still hit them,
            // though no way back can ask for them.
            targets.push_back({name.IsEmpty() ? std::string() : Lower(name.GetText()),
                               {at.x, at.y, at.x + size.x, at.y + size.y}});
        }
    }
    // The running single-player or match mode's pause button, with a level
    // past its loading.
    CApplication::TTouchLayout game;
    if (CApplication::GetTouchLayout(game)) {
        const CApplication::TScreenRect& pause = game.mPause;
        if (pause.mWidth > 0.0f && pause.mHeight > 0.0f) {
            targets.push_back({"pause", {pause.mX, pause.mY, pause.mX + pause.mWidth, pause.mY + pause.mHeight}});
        }
    }
    return targets;
}

// Each call moves mState on by one step, so the order and number of draws are part of what a seed
// means. Adding, dropping or reordering a draw anywhere changes every input that follows it.
uint64_t CMonkey::Draw() {
    // splitmix64: the same numbers from a seed on every platform.
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Scales the upper 32 bits of a draw to 0 up to count - 1 by multiplying and shifting, without a
// division. If those bits are 0x80000000 and count is 1000, the result is 500. A count of 0 gives
// 0, yet still uses up a draw.
uint32_t CMonkey::Below(uint32_t count) { return uint32_t(((Draw() >> 32) * uint64_t(count)) >> 32); }

void CMonkey::StartMonkey(uint32_t seed, uint32_t inputs, const std::vector<std::string>& words) {
    mHome = false;
    mState = seed;
    mSeed = seed;
    mInputs = inputs;
    mSent = 0;
    mWords = words;
    mFrame = 0;
    // Step raises mFrame before it looks, so the first input is planned in the very first Step, at
    // frame 1. The zeros in mFingerFree and mFocusBack lie before that frame, which leaves all
    // fingers and the focus available.
    mNextInput = 1;
    mQueue.clear();
    std::fill(std::begin(mFingerFree), std::end(mFingerFree), 0u);
    mFocusBack = 0;
    std::printf("monkey: %u inputs from seed %u in state %s\n", inputs, seed, CurrentState().c_str());
}

void CMonkey::StartHome() {
    mHome = true;
    mFrame = 0;
    mQueue.clear();
    mSettle = 0;
    mSteps = 0;
    // Taken now so that HomeStep logs a state line when the state changes, not for the state it
    // starts in.
    mLastState = CurrentState();
    mWaitReason.clear();
    std::printf("home: from state %s\n", mLastState.c_str());
}

// Keeps the queue sorted by frame, which Step relies on when it stops at the first event not yet
// due. With events at frames 5, 8, 8 and 12, a new one for frame 8 goes in just before the 12.
void CMonkey::Schedule(uint32_t frame, host::TScriptEvent event) {
    // After every event due by the same frame, so that a finger's up and a
    // later down keep their order.
    auto at = std::upper_bound(mQueue.begin(), mQueue.end(), frame,
                               [](uint32_t f, const TTimed& timed) { return f < timed.mFrame; });
    mQueue.insert(at, TTimed{frame, std::move(event)});
}

void CMonkey::Touch(host::TScriptEvent::EKind kind, uint32_t frame, float x, float y, uint32_t id) {
    host::TScriptEvent event;
    event.mKind = kind;
    // Drags and trembling fingers may compute points beyond the screen. They are clamped here and
    // not in the callers, so a path can run along the edge and still return by its true offsets.
    event.mX = std::min(std::max(x, 0.0f), mWidth);
    event.mY = std::min(std::max(y, 0.0f), mHeight);
    event.mId = id;
    Schedule(frame, event);
    // Replaces the "taken" mark with the frame of the release. A double tap passes here twice and
    // the later release stays, with no other finger picked in between.
    if (kind == host::TScriptEvent::TOUCH_UP) mFingerFree[id] = frame;
}

void CMonkey::Key(host::TScriptEvent::EKind kind, uint32_t frame, int32_t code) {
    host::TScriptEvent event;
    event.mKind = kind;
    event.mKey = code;
    Schedule(frame, event);
}

// Starts at a random id and walks once round the ring, so the ids get used evenly instead of
// favouring 1. Starting from 9 it tries 9, 10, 1, 2 and so on. Whoever receives an id must
// schedule its TOUCH_UP, or the id stays taken until the next StartMonkey.
uint32_t CMonkey::FreeFinger() {
    const uint32_t first = Between(1, kFingers);
    for (uint32_t i = 0; i < kFingers; ++i) {
        const uint32_t id = (first - 1 + i) % kFingers + 1;
        // Strictly less: a finger lifted at frame 30 can be taken again from frame 31, so its new
        // press cannot share a frame with the old release.
        if (mFingerFree[id] < mFrame) {
            mFingerFree[id] = ~0u;  // taken until its up is scheduled
            return id;
        }
    }
    return 0;
}

void CMonkey::PointIn(const TRect& rect, float& x, float& y) {
    // Within the inner four fifths, on eighths of a unit.
    const float width = rect.mRight - rect.mLeft, height = rect.mBottom - rect.mTop;
    // The tenth left out at each side keeps the touch off the control's border: a rectangle from
    // 20 to 120 gives x between 30 and 110.
    x = rect.mLeft + width * 0.1f + Coordinate(width * 0.8f);
    y = rect.mTop + height * 0.1f + Coordinate(height * 0.8f);
}

void CMonkey::PickPoint(const std::vector<TTarget>& targets, float& x, float& y) {
    // Each target is equally likely whatever its size. Without targets no chance is drawn, and the
    // point falls anywhere on the screen.
    if (!targets.empty() && Chance(550)) {
        PointIn(targets[Below(uint32_t(targets.size()))].mRect, x, y);
        return;
    }
    x = Coordinate(mWidth);
    y = Coordinate(mHeight);
}

// Schedules one whole input, releases included, and returns the frame of its last event, from
// which Step times the next input. An edited text field is served first; otherwise a kind is drawn
// by its share, with fallbacks when the focus is still away or no finger is free.
uint32_t CMonkey::PlanInput() {
    const std::string state = CurrentState();
    // The search matches both "ingame" and "multiplayeringame"; the other two states where touches
    // reach the level are named in full.
    const bool playing = state.find("ingame") != std::string::npos || state == "multiplayerstarting" ||
                         state == "multiplayerdead";
    const std::vector<TTarget> targets = Targets();
    const uint32_t now = mFrame;
    // Used just for an edited field, but drawn in any case. Below 200 deletes, 200 to 749 types,
    // and 750 to 999 falls through to the ordinary inputs, so that a field does not hold the
    // monkey on its screen.
    const uint32_t roll = Below(1000);
    if (const sal::app::iPhone::CTextField* field = EditedField(mShell)) {
        if (roll < 200) {
            // Some of what the field holds taken back.
            host::TScriptEvent event;
            event.mKind = host::TScriptEvent::DELETE;
            event.mFrames = Between(1, 40);
            Schedule(now, event);
            return now;
        }
        if (roll < 750) {
            // A word it was given, most of the time, or letters of its own.
            host::TScriptEvent event;
            event.mKind = host::TScriptEvent::TEXT;
            if (!mWords.empty() && Chance(750)) {
                // A TEXT event carries the characters to type in mFile.
                event.mFile = mWords[Below(uint32_t(mWords.size()))];
            } else {
                static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789@._-";
                const uint32_t length = Between(1, field->mSecure ? 16 : 12);
                // One less than sizeof leaves out the string's terminating zero.
                for (uint32_t i = 0; i < length; ++i) event.mFile += kLetters[Below(sizeof kLetters - 1)];
            }
            Schedule(now, event);
            return now;
        }
    }
    // The kinds' shares in thousandths: while playing more drags, holds and
    // presses of several fingers, in the menus more taps.
    struct TShares {
        uint32_t mTap, mDoubleTap, mHold, mDrag, mFingers, mKey, mFocus;
    };
    // Each row adds up to 1000. The draw below uses the actual sum, so a changed share still
    // leaves every kind reachable.
    const TShares shares = playing ? TShares{220, 60, 170, 260, 150, 110, 30} : TShares{480, 70, 80, 100, 80, 160, 30};
    uint32_t pick = Below(shares.mTap + shares.mDoubleTap + shares.mHold + shares.mDrag + shares.mFingers +
                          shares.mKey + shares.mFocus);
    // Walks the shares in order, taking each one missed off the pick. While playing, a pick of 300
    // misses the tap (220, leaving 80) and the double tap (60, leaving 20), then falls within the
    // hold's 170.
    const auto take = [&pick](uint32_t share) {
        if (pick < share) return true;
        pick -= share;
        return false;
    };
    // Once a kind has matched, the tests before each take must stop further calls: pick is then no
    // longer reduced, and a later kind could match as well.
    const bool tap = take(shares.mTap), doubleTap = !tap && take(shares.mDoubleTap);
    const bool hold = !tap && !doubleTap && take(shares.mHold);
    const bool drag = !tap && !doubleTap && !hold && take(shares.mDrag);
    const bool fingers = !tap && !doubleTap && !hold && !drag && take(shares.mFingers);
    const bool key = !tap && !doubleTap && !hold && !drag && !fingers && take(shares.mKey);
    // What remains of the pick is the focus share. While an earlier loss is still to be undone the
    // branch is skipped, so losses do not overlap; as no other kind is set either, the input then
    // ends up as the press of several fingers at the bottom.
    if (!tap && !doubleTap && !hold && !drag && !fingers && !key && mFocusBack < now) {
        // The application loses the focus and gets it back.
        host::TScriptEvent off;
        off.mKind = host::TScriptEvent::FOCUS_OFF;
        Schedule(now, off);
        host::TScriptEvent on;
        on.mKind = host::TScriptEvent::FOCUS_ON;
        mFocusBack = now + Between(5, 150);
        Schedule(mFocusBack, on);
        return mFocusBack;
    }
    // A finger is reserved only here, past the branches that need none, since each path below with
    // a finger schedules its release. When all ten are busy the 0 turns whatever was picked into a
    // key press.
    const uint32_t finger = key ? 0 : FreeFinger();
    if (finger == 0) {
        // A key pressed and let go, sometimes held a while.
        const int32_t code = Chance(700) ? kGameKeys[Below(sizeof kGameKeys / sizeof kGameKeys[0])]
                                         : int32_t(Below(kKeyCount));
        const uint32_t up = now + (Chance(250) ? Between(20, 180) : Between(1, 8));
        Key(host::TScriptEvent::KEY_DOWN, now, code);
        Key(host::TScriptEvent::KEY_UP, up, code);
        return up;
    }
    float x = 0.0f, y = 0.0f;
    PickPoint(targets, x, y);
    if (tap || doubleTap) {
        uint32_t at = now;
        for (int times = doubleTap ? 2 : 1; times-- > 0;) {
            const uint32_t up = at + Between(1, 8);
            Touch(host::TScriptEvent::TOUCH_DOWN, at, x, y, finger);
            Touch(host::TScriptEvent::TOUCH_UP, up, x, y, finger);
            at = up + Between(2, 10);
        }
        // The frame of the last release, as Touch recorded it; the local variable already includes
        // the gap to a next tap.
        return mFingerFree[finger];
    }
    if (hold) {
        const uint32_t up = now + Between(20, 150);
        Touch(host::TScriptEvent::TOUCH_DOWN, now, x, y, finger);
        // A held finger trembles now and then.
        for (uint32_t at = now + Between(5, 40); at < up; at += Between(5, 40)) {
            // Moves by -3 to 3 units from the previous point, so the tremble adds up. The cast to
            // a signed type comes before the subtraction, which would wrap around otherwise.
            x += float(int32_t(Below(7)) - 3);
            y += float(int32_t(Below(7)) - 3);
            Touch(host::TScriptEvent::TOUCH_MOVE, at, x, y, finger);
        }
        Touch(host::TScriptEvent::TOUCH_UP, up, x, y, finger);
        return up;
    }
    if (drag) {
        // Often from the stick's corner while playing.
        if (playing && Chance(450)) {
            x = Coordinate(mWidth * 0.35f);
            y = mHeight * 0.55f + Coordinate(mHeight * 0.45f);
        }
        // The end lies up to 120 units away on each axis and may be off the screen; Touch clamps
        // every point on the way.
        const float toX = x + float(int32_t(Below(241)) - 120), toY = y + float(int32_t(Below(241)) - 120);
        const uint32_t steps = Between(3, 40);
        uint32_t at = now;
        Touch(host::TScriptEvent::TOUCH_DOWN, at, x, y, finger);
        for (uint32_t i = 1; i <= steps; ++i) {
            at += Between(1, 3);
            // Reaches exactly 1 at the last step, so the final move arrives at the point where the
            // finger is lifted. With 4 steps the parts are 0.25, 0.5, 0.75 and 1.
            const float part = float(i) / float(steps);
            Touch(host::TScriptEvent::TOUCH_MOVE, at, x + (toX - x) * part, y + (toY - y) * part, finger);
        }
        const uint32_t up = at + (Chance(300) ? Between(20, 120) : Between(1, 4));
        Touch(host::TScriptEvent::TOUCH_UP, up, toX, toY, finger);
        return up;
    }
    // Two to four fingers down one after another, some moving, lifted in
    // any order.
    uint32_t last = now;
    std::vector<uint32_t> ids{finger};
    for (uint32_t more = Between(1, 3); more-- > 0;) {
        const uint32_t id = FreeFinger();
        // Fingers that are not free are left out, so with the others busy this can shrink to a
        // single finger.
        if (id != 0) ids.push_back(id);
    }
    for (uint32_t id : ids) {
        float fx = 0.0f, fy = 0.0f;
        if (id == finger) {
            fx = x;
            fy = y;
        } else {
            PickPoint(targets, fx, fy);
        }
        // Each finger gets its own start within 10 frames and its own length. The events are made
        // finger by finger, and Schedule weaves them into frame order.
        const uint32_t down = now + Between(0, 10);
        const uint32_t up = down + Between(5, 120);
        Touch(host::TScriptEvent::TOUCH_DOWN, down, fx, fy, id);
        if (Chance(500)) {
            for (uint32_t at = down + Between(1, 5); at < up; at += Between(1, 6)) {
                fx += float(int32_t(Below(21)) - 10);
                fy += float(int32_t(Below(21)) - 10);
                Touch(host::TScriptEvent::TOUCH_MOVE, at, fx, fy, id);
            }
        }
        Touch(host::TScriptEvent::TOUCH_UP, up, fx, fy, id);
        // The fingers lift in any order, so the input ends with the latest release, not with that
        // of the last finger in the list.
        last = std::max(last, up);
    }
    return last;
}

// Takes one action at a time and then judges the state afresh, so it needs no planned route
// through the menus. It returns true once a state marked DONE is reached; everything else, unknown
// states included, means trying again next frame.
bool CMonkey::HomeStep() {
    const std::string state = CurrentState();
    if (state != mLastState) {
        std::printf("home: state %s after %u frames\n", state.c_str(), mFrame);
        mLastState = state;
    }
    // The last press has not been fully sent yet. For an action at frame 100 the release goes out
    // at 102, the settling counts down over frames 103 to 122, and the next action can come at
    // 123.
    if (!mQueue.empty()) return false;
    if (mSettle > 0) {
        --mSettle;
        return false;
    }
    const TWayBack* way = FindWayBack(state);
    if (way == nullptr) {
        // Not an end: the state may still change by itself. The reason is kept for Describe, in
        // case the caller stops waiting.
        mWaitReason = "no way back is known from state " + (state.empty() ? std::string("(none)") : state);
        return false;
    }
    mWaitReason.clear();
    switch (way->mKind) {
        case TWayBack::DONE:
            std::printf("home: main menu after %u frames and %u steps\n", mFrame, mSteps);
            return true;
        case TWayBack::WAIT:
            mWaitReason = "waited for state " + state + " to pass";
            return false;
        case TWayBack::KEY: {
            const int32_t code = std::atoi(way->mTarget);
            std::printf("home: %s: key %d\n", state.c_str(), code);
            Key(host::TScriptEvent::KEY_DOWN, mFrame, code);
            Key(host::TScriptEvent::KEY_UP, mFrame + 2, code);
            break;
        }
        case TWayBack::ANYWHERE:
        case TWayBack::TAP: {
            // The whole screen serves for ANYWHERE, so the tap lands in its middle: (240, 160) on
            // a 480 x 320 screen.
            TRect rect{0.0f, 0.0f, mWidth, mHeight};
            if (way->mKind == TWayBack::TAP) {
                const std::vector<TTarget> targets = Targets();
                const auto found = std::find_if(targets.begin(), targets.end(),
                                                [way](const TTarget& target) { return target.mName == way->mTarget; });
                if (found == targets.end()) {
                    // Leaves without counting a step or settling, so the button is looked for
                    // again in the next frame.
                    mWaitReason = std::string("state ") + state + " shows no " + way->mTarget;
                    return false;
                }
                rect = found->mRect;
            }
            const float x = (rect.mLeft + rect.mRight) * 0.5f, y = (rect.mTop + rect.mBottom) * 0.5f;
            std::printf("home: %s: tap %s at (%.1f, %.1f)\n", state.c_str(),
                        way->mTarget != nullptr ? way->mTarget : "the screen", double(x), double(y));
            // Finger 1 can be used without asking FreeFinger, as the queue is empty here and the
            // way back makes one touch at a time.
            Touch(host::TScriptEvent::TOUCH_DOWN, mFrame, x, y, 1);
            Touch(host::TScriptEvent::TOUCH_UP, mFrame + 2, x, y, 1);
            break;
        }
    }
    // Reached by key presses and taps alone; the other outcomes have returned above.
    ++mSteps;
    mSettle = kSettleFrames;
    return false;
}

// To be called once per frame: mFrame counts the calls, and all scheduled times are measured by
// it. Due events are appended to the caller's list, which is not cleared here.
bool CMonkey::Step(std::vector<host::TScriptEvent>& events) {
    ++mFrame;
    bool done = false;
    if (mHome) {
        done = HomeStep();
    } else if (mSent < mInputs && mFrame >= mNextInput) {
        // Planning comes before the queue is emptied, so an event set for this frame goes out in
        // this same call. If at frame 40 the input ends at 50, the next one starts at 41 to 50
        // when overlapping, else at 51 to 62. Text ends in its own frame, which leaves no room to
        // overlap, hence the test of last against mFrame.
        const uint32_t last = PlanInput();
        ++mSent;
        // Now and then the next input starts while this one still holds.
        mNextInput = Chance(300) && last > mFrame ? Between(mFrame + 1, last) : last + Between(1, 12);
    }
    while (!mQueue.empty() && mQueue.front().mFrame <= mFrame) {
        events.push_back(std::move(mQueue.front().mEvent));
        mQueue.erase(mQueue.begin());
    }
    if (mHome) return done;
    // The run ends after the last release and the return of the focus have gone out, so no finger,
    // key or lost focus is left behind. With zero inputs this holds in the first Step.
    if (mSent == mInputs && mQueue.empty() && mFocusBack <= mFrame) {
        std::printf("monkey: %u inputs from seed %u done after %u frames in state %s\n", mInputs, mSeed, mFrame,
                    CurrentState().c_str());
        return true;
    }
    return false;
}

// Every frame of the way back lets time pass: what it waits for (a state
// passing, a button not shown yet, the answer to a tap) may come from a
// service in another process.
bool CMonkey::Waiting() const { return mHome; }

// On the way back this gives the state HomeStep last saw and what it was waiting for; for random
// input it reads the state at the time of the call, next to the seed needed to repeat the run.
std::string CMonkey::Describe() const {
    if (mHome) {
        return "state " + (mLastState.empty() ? std::string("(none)") : mLastState) + " after " +
               std::to_string(mSteps) + " steps" + (mWaitReason.empty() ? std::string() : ": " + mWaitReason);
    }
    return std::to_string(mSent) + " of " + std::to_string(mInputs) + " inputs sent from seed " +
           std::to_string(mSeed) + ", state " + CurrentState();
}

}  // namespace driver
}  // namespace vdl
