// The keyboard and mouse as fingers on a level's touch controls: what each
// input presses, drags and lifts, frame by frame, on a layout like the
// phone's right-handed one (method A) and with a fire button (method B).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DesktopControls.h"

using vdl::host::CDesktopControls;
using vdl::host::EDeskInput;
using vdl::host::TScreenBox;
using vdl::host::TTouchControls;

namespace {

TScreenBox Box(float x, float y, float w, float h) {
    TScreenBox box;
    box.mX = x;
    box.mY = y;
    box.mWidth = w;
    box.mHeight = h;
    return box;
}

// The phone's right-handed layout (content/iphone/data/hud.txt).
TTouchControls Phone(int32_t method) {
    // Boxes are x, y, width and height on a 480 x 320 screen whose y grows downwards. The boxes
    // not set here, such as the leave button's, keep their default, which stands for a button that
    // is not offered.
    TTouchControls c;
    c.mMethod = method;
    c.mStickX = 64;
    c.mStickY = 256;
    c.mStickRadius = 56;
    c.mLook = Box(240, 0, 240, 320);
    // Method 0 is the tests' method A and has no fire box; any other value gets one, from 408 to
    // 480 across and 248 to 320 down, with its centre at 444, 284.
    if (method != 0) c.mFire = Box(408, 248, 72, 72);
    c.mReload = Box(300, 270, 36, 48);
    c.mGrenade = Box(300, 216, 36, 48);
    c.mCrouch = Box(416, 176, 56, 56);
    c.mAim = Box(340, 212, 56, 56);
    c.mPause = Box(0, 0, 48, 48);
    c.mSwap = Box(0, 0, 160, 60);
    return c;
}

// One call of the touch callback, kept in the order sent, since the tests check order as much as
// position.
struct TTouch {
    int32_t mPhase;
    float mX, mY;
    uintptr_t mId;
};

std::string Text(const std::vector<TTouch>& touches) {
    // The phase is the index here, so the words must stand in the order of the phase values.
    static const char* const kPhases[] = {"down", "move", "up"};
    std::string out;
    for (const TTouch& t : touches) {
        char line[80];
        std::snprintf(line, sizeof line, "%s %g %g #%lu; ", kPhases[t.mPhase], double(t.mX), double(t.mY),
                      static_cast<unsigned long>(t.mId));
        out += line;
    }
    return out;
}

class DesktopControls : public testing::Test {
protected:
    // One frame at `ms`: the touches it sends.
    std::vector<TTouch> Frame(const TTouchControls& controls, double ms) {
        // Update has made its callbacks by the time it returns, so the list holds just this
        // frame's touches. Time is whatever the test passes in, which lets it cross a delay
        // without waiting.
        std::vector<TTouch> touches;
        mControls.Update(controls, ms, [&](int32_t phase, float x, float y, uintptr_t id) {
            touches.push_back({phase, x, y, id});
        });
        return touches;
    }
    CDesktopControls mControls;
};

TEST_F(DesktopControls, DirectionKeysPushTheStickToItsRadiusAndLetItGo) {
    const TTouchControls phone = Phone(0);
    struct TCase {
        const char* mName;
        std::vector<EDeskInput> mKeys;
        float mX, mY;
    };
    // Two keys together must not push further than one: 56 / sqrt(2) is about 39.6 on each axis,
    // so forward and right end near 103.6, 216.4, still 56 from the centre.
    const float diagonal = 56.0f / std::sqrt(2.0f);
    // The last two numbers are where the push must end: forward is 256 - 56 = 200 because up the
    // screen is a smaller y, and left is 64 - 56 = 8.
    const TCase cases[] = {
        {"forward", {EDeskInput::eForward}, 64, 200},
        {"back", {EDeskInput::eBack}, 64, 312},
        {"left", {EDeskInput::eLeft}, 8, 256},
        {"forward and right", {EDeskInput::eForward, EDeskInput::eRight}, 64 + diagonal, 256 - diagonal},
        {"left and right cancel, forward stays", {EDeskInput::eForward, EDeskInput::eLeft, EDeskInput::eRight}, 64,
         200},
    };
    for (const TCase& c : cases) {
        // Fresh controls for each case, so that no finger or key of the case before is still down.
        CDesktopControls controls;
        for (EDeskInput key : c.mKeys) controls.Press(key);
        std::vector<TTouch> touches;
        controls.Update(phone, 0.0, [&](int32_t phase, float x, float y, uintptr_t id) {
            touches.push_back({phase, x, y, id});
        });
        // Both touches come in one frame: the finger goes down at the stick's centre and only then
        // moves out to the radius.
        ASSERT_EQ(touches.size(), 2u) << c.mName << ": " << Text(touches);
        EXPECT_EQ(touches[0].mPhase, CDesktopControls::eBegan) << c.mName;
        EXPECT_EQ(touches[0].mX, 64.0f) << c.mName << ": the press at the stick's centre";
        EXPECT_EQ(touches[0].mY, 256.0f) << c.mName;
        EXPECT_EQ(touches[1].mPhase, CDesktopControls::eMoved) << c.mName;
        EXPECT_NEAR(touches[1].mX, c.mX, 1e-4) << c.mName << ": pushed to the radius";
        EXPECT_NEAR(touches[1].mY, c.mY, 1e-4) << c.mName;
        for (EDeskInput key : c.mKeys) controls.Release(key);
        touches.clear();
        controls.Update(phone, 16.0, [&](int32_t phase, float x, float y, uintptr_t id) {
            touches.push_back({phase, x, y, id});
        });
        ASSERT_EQ(touches.size(), 1u) << c.mName << ": " << Text(touches);
        EXPECT_EQ(touches[0].mPhase, CDesktopControls::eEnded) << c.mName << ": let go where it was";
    }
    // A key held while the push does not change sends nothing more.
    mControls.Press(EDeskInput::eForward);
    Frame(phone, 0);
    // The press and the push went out in the frame before; a finger that stays where it is needs
    // no further touch.
    EXPECT_TRUE(Frame(phone, 16).empty());
}

TEST_F(DesktopControls, MethodAFiresByTheLookAreasDoublePressAndLooksWithTheSameFinger) {
    const TTouchControls phone = Phone(0);
    mControls.Press(EDeskInput::eFire);
    const std::vector<TTouch> fire = Frame(phone, 0);
    // In method A a shot is a double press on the look area, so one key press becomes down, up and
    // down again within a single frame. The fourth touch is a move that goes nowhere and starts
    // the drag.
    ASSERT_EQ(fire.size(), 4u) << Text(fire);
    const int32_t phases[] = {CDesktopControls::eBegan, CDesktopControls::eEnded, CDesktopControls::eBegan,
                              CDesktopControls::eMoved};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fire[i].mPhase, phases[i]) << "a tap, a press and the drag's hold: " << Text(fire);
        EXPECT_EQ(fire[i].mX, fire[0].mX) << "all at one point";
        EXPECT_EQ(fire[i].mY, fire[0].mY);
        EXPECT_EQ(fire[i].mId, fire[0].mId) << "one finger";
    }
    EXPECT_TRUE(phone.mLook.Contains(fire[0].mX, fire[0].mY)) << "on the look area";
    // These four boxes lie inside the look area, which covers the right half of the screen, so
    // being on the area is not enough: a finger landing on one of them would press that button
    // instead of firing.
    for (const TScreenBox* button : {&phone.mCrouch, &phone.mAim, &phone.mReload, &phone.mGrenade}) {
        EXPECT_FALSE(button->Contains(fire[0].mX, fire[0].mY)) << "off every button";
    }
    mControls.Move(30, -10);
    const std::vector<TTouch> look = Frame(phone, 16);
    ASSERT_EQ(look.size(), 1u) << Text(look);
    EXPECT_EQ(look[0].mPhase, CDesktopControls::eMoved);
    // Mouse travel is carried over one to one, and the finger that fires is also the one that
    // looks, so the same id serves both.
    EXPECT_EQ(look[0].mX, fire[0].mX + 30) << "the firing finger drags the look";
    EXPECT_EQ(look[0].mY, fire[0].mY - 10);
    mControls.Release(EDeskInput::eFire);
    const std::vector<TTouch> stop = Frame(phone, 500);
    ASSERT_EQ(stop.size(), 1u) << Text(stop);
    EXPECT_EQ(stop[0].mPhase, CDesktopControls::eEnded) << "the fire stops with the finger";
}

TEST_F(DesktopControls, MethodALookPressesAreNeverTapsNorDoublePresses) {
    const TTouchControls phone = Phone(0);
    mControls.Press(EDeskInput::eLook);
    const std::vector<TTouch> first = Frame(phone, 0);
    // Two touches, against the four of a shot: looking must not begin with a tap.
    ASSERT_EQ(first.size(), 2u) << "a press and the drag's hold: " << Text(first);
    mControls.Release(EDeskInput::eLook);
    // Let go at once, unmoved, it would be a tap, a shot: the finger stays
    // until the tap's time has run out.
    EXPECT_TRUE(Frame(phone, 100).empty());
    // The press was at 0 ms: at 100 ms the finger is still held down although its button is up,
    // and by 250 ms it has been let go.
    const std::vector<TTouch> lifted = Frame(phone, 250);
    ASSERT_EQ(lifted.size(), 1u) << Text(lifted);
    EXPECT_EQ(lifted[0].mPhase, CDesktopControls::eEnded);
    // The next press, soon after, lands far enough from the last that it is
    // no double press.
    mControls.Press(EDeskInput::eLook);
    const std::vector<TTouch> second = Frame(phone, 260);
    ASSERT_FALSE(second.empty());
    // Only 10 ms lie between the lift and this press, so distance alone has to keep the two from
    // counting as a double press.
    EXPECT_GE(std::hypot(second[0].mX - first[0].mX, second[0].mY - first[0].mY), 40.0f) << Text(second);
    EXPECT_TRUE(phone.mLook.Contains(second[0].mX, second[0].mY));
}

TEST_F(DesktopControls, MethodBPutsTheLookFingerDownBeforeTheFireButtonsFinger) {
    const TTouchControls phone = Phone(1);
    mControls.Press(EDeskInput::eFire);
    const std::vector<TTouch> fire = Frame(phone, 0);
    // The look finger sends its press and its hold first, which puts the fire button's finger at
    // index 2.
    ASSERT_EQ(fire.size(), 3u) << Text(fire);
    EXPECT_EQ(fire[0].mPhase, CDesktopControls::eBegan) << "the look finger first: " << Text(fire);
    EXPECT_FALSE(phone.mFire.Contains(fire[0].mX, fire[0].mY)) << "off the fire button";
    EXPECT_EQ(fire[2].mPhase, CDesktopControls::eBegan);
    // The fire box starts at 408, 248 and is 72 on each side, so its centre is 408 + 36 = 444 and
    // 248 + 36 = 284.
    EXPECT_EQ(fire[2].mX, 444.0f) << "then the fire button's centre";
    EXPECT_EQ(fire[2].mY, 284.0f);
    EXPECT_NE(fire[2].mId, fire[0].mId);
    mControls.Release(EDeskInput::eFire);
    const std::vector<TTouch> stop = Frame(phone, 300);
    ASSERT_EQ(stop.size(), 2u) << Text(stop);
    // The lifts come in the reverse order of the presses: the fire button's finger first, then the
    // look's.
    EXPECT_EQ(stop[0].mId, fire[2].mId) << "the fire button let go";
    EXPECT_EQ(stop[1].mId, fire[0].mId) << "and the look with it";
}

TEST_F(DesktopControls, ButtonKeysHoldTheirButtonAndAQuickPressStillLastsAFrame) {
    const TTouchControls phone = Phone(0);
    struct TCase {
        EDeskInput mInput;
        const TScreenBox* mBox;
    };
    const TCase cases[] = {{EDeskInput::eReload, &phone.mReload}, {EDeskInput::eGrenade, &phone.mGrenade},
                           {EDeskInput::eCrouch, &phone.mCrouch}, {EDeskInput::eAim, &phone.mAim},
                           {EDeskInput::ePause, &phone.mPause}};
    double ms = 0;
    for (const TCase& c : cases) {
        // The key goes down and up again before any frame has run. The press must be remembered,
        // or a quick tap on the keyboard would never reach the game.
        mControls.Press(c.mInput);
        mControls.Release(c.mInput);
        // The clock moves on by 16 ms with each call, through all five buttons, so the lift falls
        // in the frame after the press.
        const std::vector<TTouch> down = Frame(phone, ms += 16);
        ASSERT_EQ(down.size(), 1u) << Text(down);
        EXPECT_EQ(down[0].mPhase, CDesktopControls::eBegan);
        EXPECT_EQ(down[0].mX, c.mBox->CentreX()) << "at the button's centre";
        EXPECT_EQ(down[0].mY, c.mBox->CentreY());
        const std::vector<TTouch> up = Frame(phone, ms += 16);
        ASSERT_EQ(up.size(), 1u) << "the release a frame later: " << Text(up);
        EXPECT_EQ(up[0].mPhase, CDesktopControls::eEnded);
    }
}

TEST_F(DesktopControls, OfferedButtonsPressOnlyWhileOffered) {
    TTouchControls phone = Phone(0);
    mControls.Press(EDeskInput::eContext);
    // The layout leaves the context box at its default, so the key has nowhere to put a finger.
    EXPECT_TRUE(Frame(phone, 0).empty()) << "no context button offered: no finger";
    mControls.Release(EDeskInput::eContext);
    // Runs a frame with the key up again, so that nothing of it is left when the leave button is
    // tried.
    Frame(phone, 16);
    phone.mLeave = Box(408, 40, 56, 40);
    mControls.Press(EDeskInput::eLeave);
    const std::vector<TTouch> down = Frame(phone, 32);
    ASSERT_EQ(down.size(), 1u) << Text(down);
    // Putting the default box back withdraws the offer while the key is still held, so the lift
    // comes from the layout and not from a release.
    phone.mLeave = TScreenBox();
    const std::vector<TTouch> gone = Frame(phone, 48);
    ASSERT_EQ(gone.size(), 1u) << "the offer withdrawn lets the finger go: " << Text(gone);
    EXPECT_EQ(gone[0].mPhase, CDesktopControls::eEnded);
}

// The look's turn is the finger's travel; a lift drops the turn of its own
// frame, so a finger at the area's edge starts again in the next frame,
// before that frame's travel, and no travel is lost.
TEST_F(DesktopControls, TheLookFingerStartsAgainAtTheAreasEdgeWithoutLosingTravel) {
    const TTouchControls phone = Phone(1);
    mControls.Press(EDeskInput::eLook);
    const std::vector<TTouch> press = Frame(phone, 0);
    ASSERT_EQ(press.size(), 2u);
    mControls.Move(400, 0);
    const std::vector<TTouch> edge = Frame(phone, 16);
    ASSERT_EQ(edge.size(), 1u) << "dragged to the edge: " << Text(edge);
    EXPECT_EQ(edge[0].mPhase, CDesktopControls::eMoved);
    // The area runs from 240 to 480 and its right edge is not part of it, so the finger stops at
    // 479 and the rest of the 400 has to wait.
    EXPECT_EQ(edge[0].mX, 479.0f) << "kept on the look area";
    // Counted from the hold, the point the drag starts at. With a press at 360, say, this first
    // drag would cover 119 of the 400 and leave 281 for later frames.
    float travelled = edge[0].mX - press[1].mX;
    float last = 0.0f;
    // Each round must lift, press, hold and drag once more until a frame sends nothing. There are
    // six rounds at most; travel still waiting after them would make the sum fall short.
    for (int frame = 2; frame < 8; ++frame) {
        const std::vector<TTouch> next = Frame(phone, 16.0 * frame);
        if (next.empty()) break;
        ASSERT_EQ(next[0].mPhase, CDesktopControls::eEnded) << "lifted first: " << Text(next);
        ASSERT_EQ(next.size(), 4u) << "lifted, pressed again, held, dragged: " << Text(next);
        EXPECT_EQ(next[1].mPhase, CDesktopControls::eBegan);
        EXPECT_EQ(next[3].mPhase, CDesktopControls::eMoved);
        EXPECT_TRUE(phone.mLook.Contains(next[3].mX, next[3].mY));
        // Only the way from the new hold to the drag's end turns the look. The jump back from the
        // edge to the new press is left out.
        travelled += next[3].mX - next[2].mX;
        last = next[3].mX;
    }
    EXPECT_NEAR(travelled, 400.0f, 1e-3) << "the whole travel, last at " << last;
}

// The mouse's last moves and its button's release come in one frame: the
// moves still drag the look finger, which lifts only at the next frame (a
// lift in the frame of a move would take that move's turn away).
TEST_F(DesktopControls, TheTravelBeforeAReleaseInItsFrameStillDragsTheLook) {
    // Both cases send the last move and the release between the same two frames; they differ only
    // in whether that move fits on the area.
    for (const bool edge : {false, true}) {
        SCOPED_TRACE(edge ? "the last travel runs past the area's edge" : "the last travel stays on the area");
        CDesktopControls controls;
        std::vector<TTouch> touches;
        const auto frame = [&](double ms) {
            touches.clear();
            controls.Update(Phone(1), ms, [&](int32_t phase, float x, float y, uintptr_t id) {
                touches.push_back({phase, x, y, id});
            });
        };
        controls.Press(EDeskInput::eLook);
        frame(0);
        ASSERT_EQ(touches.size(), 2u) << Text(touches);
        const float anchor = touches[1].mX;
        controls.Move(30, 10);
        frame(16);
        ASSERT_EQ(touches.size(), 1u) << Text(touches);
        controls.Move(edge ? 400.0f : 50.0f, -20);
        controls.Release(EDeskInput::eLook);
        frame(32);
        ASSERT_EQ(touches.size(), 1u) << "the last travel, no lift yet: " << Text(touches);
        EXPECT_EQ(touches[0].mPhase, CDesktopControls::eMoved);
        // On the area the two moves add up, 30 + 50 = 80 from the hold. Past the edge they come to
        // 430, more than the area's width of 240, so the finger ends at 479 wherever it began.
        EXPECT_EQ(touches[0].mX, edge ? 479.0f : anchor + 80.0f);
        frame(48);
        ASSERT_EQ(touches.size(), 1u) << Text(touches);
        EXPECT_EQ(touches[0].mPhase, CDesktopControls::eEnded) << "lifted a frame later";
        frame(64);
        // Travel that did not fit before the edge is dropped once the button is up: no new finger
        // goes down to finish it.
        EXPECT_TRUE(touches.empty()) << "nothing is left over: " << Text(touches);
    }
}

TEST_F(DesktopControls, LiftAllLetsEveryFingerGoAndHeldKeysPressAgain) {
    const TTouchControls phone = Phone(1);
    mControls.Press(EDeskInput::eForward);
    mControls.Press(EDeskInput::eFire);
    mControls.Press(EDeskInput::eAim);
    const std::vector<TTouch> held = Frame(phone, 0);
    std::vector<TTouch> lifted;
    // The lifts go out through the callback at once, without a frame, while the three keys still
    // count as held.
    mControls.LiftAll([&](int32_t phase, float x, float y, uintptr_t id) { lifted.push_back({phase, x, y, id}); });
    ASSERT_EQ(lifted.size(), 4u) << "the stick, the look, the fire and the aim: " << Text(lifted);
    for (const TTouch& t : lifted) EXPECT_EQ(t.mPhase, CDesktopControls::eEnded);
    const std::vector<TTouch> again = Frame(phone, 16);
    // The stick and the look send two touches each and the fire button one, which makes five. The
    // aim's finger is not put down again, although its key is still held.
    EXPECT_EQ(again.size(), 5u) << "the stick (press, push), the look (press, hold) and the fire again: "
                                << Text(again);
}

TEST_F(DesktopControls, SwapDragsAcrossTheSwapAreaAndALeftClickOnAButtonIsAButton) {
    const TTouchControls phone = Phone(0);
    mControls.Press(EDeskInput::eSwap);
    mControls.Release(EDeskInput::eSwap);
    const std::vector<TTouch> swap = Frame(phone, 0);
    // The whole swipe of down, move and up fits in one frame, even with the key already released.
    // It has to cover at least 150 of the swap area's 160.
    ASSERT_EQ(swap.size(), 3u) << Text(swap);
    EXPECT_GE(swap[1].mX - swap[0].mX, 150.0f) << "across the area";
    EXPECT_EQ(swap[2].mPhase, CDesktopControls::eEnded);
    EXPECT_TRUE(CDesktopControls::OnButton(phone, 24, 24)) << "the pause button";
    EXPECT_TRUE(CDesktopControls::OnButton(phone, 440, 200)) << "the crouch button";
    EXPECT_FALSE(CDesktopControls::OnButton(phone, 360, 120)) << "the look area fires";
    // The same point gives the opposite answer two lines apart, because method A's layout leaves
    // the fire box unset.
    EXPECT_FALSE(CDesktopControls::OnButton(phone, 440, 280)) << "no fire button in method A";
    EXPECT_TRUE(CDesktopControls::OnButton(Phone(1), 440, 280)) << "method B's fire button";
}

}  // namespace
