// The friend-request notice on the running front end (null GL table): its
// timed states, where it slides on each side, touches, and the
// invite-friends arrow.
#include "multiplayer/CInvitationDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FrontEndRecorders.h"
#include "multiplayer/CInviteFriendsAnimations.h"
#include "multiplayer/Invitations.h"
#include "VdlExt/game/GameGlobals.h"
#include "online/community/VexorController.h"
#include "tests/TestProbes.h"
#include "level/tests/LevelFixture.h"
#include "vdltest/RecordingSpriteBatch.h"

namespace {

using vdl::GR4::CIdleInvitationDisplay;
using vdl::GR4::CInvitationDisplay;
using vdl::GR4::CInvitationDisplayProbe;

// Uses the pop-up that the front end made, reached through sInstance, so its state is shared by
// whatever runs on the same front end.
class InvitationDisplay : public leveltest::LevelFixture {
protected:
    // The idle flag, the in-level flag and the startup game id are static or belong to the shared
    // pop-up, so they are put back by hand. This comes before the base class takes its level and
    // engine down.
    void TearDown() override {
        mCapture.Detach();
        CIdleInvitationDisplay::mActive = false;
        if (CInvitationDisplay::sInstance != nullptr) CInvitationDisplay::sInstance->SetInLevel(false);
        vdl::GR4::VexorController::joinGameIdOnStartup = -1;
        LevelFixture::TearDown();
    }
    CInvitationDisplay& Popup() { return *CInvitationDisplay::sInstance; }
    // Icon and box x of one render (the box, the text, then the icon).
    std::pair<float, float> IconAndBoxX() {
        // The draws are told apart by their order alone: 0 is the box, 1 the text and 2 the icon.
        // EXPECT does not end the function, so a wrong count returns a pair of -1 instead of
        // indexing past the end.
        Popup().Render();
        const std::vector<vdltest::TSpriteDraw> draws = vdltest::CRecordingSpriteBatch(Popup().GetBatch()).Draws();
        EXPECT_EQ(draws.size(), 3u) << "box, text and icon";
        if (draws.size() != 3) return {-1.0f, -1.0f};
        return {draws[2].mPosition.x, draws[0].mPosition.x};
    }
    // Shows the notice and runs it to `ms` into the sequence.
    void ShowAndRun(uint32_t ms) {
        // Expects the notice to be hidden, since showing it again while it is up would not restart
        // the sequence.
        Popup().OnShowInvitation();
        Popup().Update(1000);  // the first update counts no time
        // Steps of at most 500 ms land exactly on the state changes at 1000, 5000 and 20000 ms, so
        // each state starts with a time of 0. Running to 5500 thus ends 500 ms into the folded
        // state.
        for (uint32_t at = 0; at < ms;) {
            const uint32_t step = std::min<uint32_t>(ms - at, 500);
            at += step;
            Popup().Update(1000 + at);
        }
    }
    // Fills both the float and the whole-number coordinates; the latter are cut toward zero.
    static vdl::krt::input::TMouseEvent Touch(uint32_t kind, float x, float y) {
        vdl::krt::input::TMouseEvent event{};
        event.mKind = kind;
        event.mFX = x;
        event.mFY = y;
        event.mX = int32_t(x);
        event.mY = int32_t(y);
        return event;
    }

    gr4test::ActionCapture mCapture;
};

// Walks one showing from start to end and checks the state and the time within it on both sides of
// the changes.
TEST_F(InvitationDisplay, TheSequenceRunsItsTimesAndItsEndDropsTheInvitation) {
    ASSERT_NE(CInvitationDisplay::sInstance, nullptr) << "the front end made the pop-up";
    // The sizes come from the packaged resources, so this fails early if the box could not be
    // loaded.
    ASSERT_GT(CInvitationDisplayProbe(Popup()).GetBoxSprite().mWidth, 0.0f) << "the packaged notice box";
    EXPECT_FLOAT_EQ(CInvitationDisplayProbe(Popup()).GetBoxSprite().mHeight, 28.0f * 1.5f)
        << "the box stretched for the text";
    ASSERT_GT(CInvitationDisplayProbe(Popup()).GetTextSprite().mWidth, 0.0f) << "the translated text became a sprite";
    // Receiving an invitation only makes it pending here; the notice stays hidden until
    // OnShowInvitation.
    vdl::GR4::g_invitationReceived(77, "Ada");
    EXPECT_FALSE(CInvitationDisplayProbe(Popup()).IsShown());

    // The clock goes from 5000 to 90000 around the showing. If that gap counted, the sequence
    // would be over at its first update.
    Popup().Update(5000);  // hidden: times pass unseen
    Popup().OnShowInvitation();
    Popup().Update(90000);
    EXPECT_EQ(CInvitationDisplayProbe(Popup()).GetStateTime(), 0u) << "the first update after showing adds nothing";
    struct TCase {
        uint32_t at;  // ms since the first update
        CInvitationDisplay::EState state;
        uint32_t stateTime;
    };
    // The states last 1000, 4000, 15000 and 1000 ms. A limit belongs to the next state: at 999 the
    // notice still slides in with 999 ms spent, at 1000 it is shown with 0.
    const TCase cases[] = {
        {999, CInvitationDisplay::eSlidingIn, 999}, {1000, CInvitationDisplay::eShown, 0},
        {4999, CInvitationDisplay::eShown, 3999},   {5000, CInvitationDisplay::eFolded, 0},
        {19999, CInvitationDisplay::eFolded, 14999}, {20000, CInvitationDisplay::eSlidingOut, 0},
        {21000, CInvitationDisplay::eHidden, 0},
    };
    for (const TCase& test : cases) {
        // Checked before the update to 20000, while the last time seen is 19999.
        if (test.at == 20000) {
            EXPECT_TRUE(vdl::GR4::g_invitationPending()) << "pending until the fold ends";
        }
        Popup().Update(90000 + test.at);
        EXPECT_EQ(Popup().GetState(), test.state) << test.at;
        EXPECT_EQ(CInvitationDisplayProbe(Popup()).GetStateTime(), test.stateTime) << test.at;
    }
    EXPECT_FALSE(vdl::GR4::g_invitationPending()) << "the end of the fold drops the invitation";
    // With the invitation dropped, the name text no longer holds the inviter's "Ada".
    EXPECT_EQ(Text("inviterName"), "Test user");
}

// At 2500 ms the notice has been shown for 2500 - 1000 = 1500 ms. A restart would put it back to
// sliding in with a time of 0.
TEST_F(InvitationDisplay, ShowingAgainWhileShowingChangesNothing) {
    ShowAndRun(2500);
    ASSERT_EQ(Popup().GetState(), CInvitationDisplay::eShown);
    Popup().OnShowInvitation();
    EXPECT_EQ(Popup().GetState(), CInvitationDisplay::eShown);
    EXPECT_EQ(CInvitationDisplayProbe(Popup()).GetStateTime(), 1500u);
    // Hiding takes effect at once, with no slide out.
    Popup().OnHideInvitation();
    EXPECT_FALSE(CInvitationDisplayProbe(Popup()).IsShown());
    Popup().Render();
    EXPECT_TRUE(vdltest::CRecordingSpriteBatch(Popup().GetBatch()).Draws().empty()) << "hidden: nothing drawn";
}

// Checks positions for both screen sides. The icon hugs the edge and the box stands 30 beyond it;
// folding moves the box off the screen and leaves the icon in place.
TEST_F(InvitationDisplay, InALevelItEntersFromTheLeftElseFromTheRightEdge) {
    const float S = CInvitationDisplay::SCREEN_BORDER;
    ASSERT_EQ(S, 480.0f);
    // The box width is taken from the loaded sprite, so the expected positions follow the picture.
    // W is the icon's width and O the gap between the edge and the box.
    const float w = CInvitationDisplayProbe(Popup()).GetBoxSprite().mWidth;
    const float W = 40.0f, O = 30.0f;
    struct TCase {
        const char* name;
        bool inLevel;
        float leftHanded;
        uint32_t at;
        float iconX, boxX;
    };
    // Halfway through a slide the curve B(p0, p1, p1) stands at p1 - (p1 - p0) / 4.
    const TCase cases[] = {
        {"level, sliding in", true, 0, 500, -W / 4, O - (O + w) / 4},
        {"level, shown", true, 0, 1000, 0, O},
        {"level, folding", true, 0, 5500, 0, -w + (w + O) / 4},
        {"level, folded", true, 0, 7000, 0, -w},
        {"level, sliding out", true, 0, 20500, -W + W / 4, -w},
        {"menu, sliding in", false, 0, 500, S - W + W / 4, S - w - O + (w + O) / 4},
        {"menu, shown", false, 0, 1000, S - W, S - w - O},
        {"menu, folded", false, 0, 7000, S - W, S},
        {"left-handed level, shown", true, 1, 1000, S - W, S - w - O},
    };
    for (const TCase& test : cases) {
        // Needed before each case: while the notice is up, OnShowInvitation does nothing and the
        // sequence would run on from the last case.
        Popup().OnHideInvitation();
        Popup().SetInLevel(test.inLevel);
        SetReal("left_handed", test.leftHanded);
        ShowAndRun(test.at);
        const std::pair<float, float> x = IconAndBoxX();
        EXPECT_NEAR(x.first, test.iconX, 1e-3f) << test.name << ": icon";
        EXPECT_NEAR(x.second, test.boxX, 1e-3f) << test.name << ": box";
    }
}

// Here the flag comes from a real level instead of SetInLevel, and the side changes while the
// notice is already up.
TEST_F(InvitationDisplay, ARunningLevelMovesTheNoticeToTheLeft) {
    NewLevel("{ }");
    ShowAndRun(1000);
    EXPECT_EQ(IconAndBoxX(), std::make_pair(0.0f, 30.0f)) << "the level set the in-level flag";
    SetReal("left_handed", 1.0f);
    // The new setting reaches the notice through the level; 440 is the right edge at 480 less the
    // icon's width of 40.
    mLevel->UpdateFromSettings();
    EXPECT_EQ(IconAndBoxX().first, 440.0f) << "left-handed controls, read when the level's settings change";
    SetReal("left_handed", 0.0f);
    mLevel->UpdateFromSettings();
    // The controls are right-handed again at this point, which alone would put the icon at 0. The
    // 440 below can therefore only come from the level's end.
    EndLevel();
    EXPECT_EQ(IconAndBoxX().first, 440.0f) << "its end cleared it";
}

// Three touches that must not accept come first, then one that must, all on the same showing.
TEST_F(InvitationDisplay, AReleaseOnTheNoticeAcceptsUnlessTheIdleDisplayIsActive) {
    mCapture.Attach(*mEngine);
    ShowAndRun(1000);
    Popup().Render();
    // The rectangle holds x, y, width and height, so the far corner is found by adding.
    const float* rect = CInvitationDisplayProbe(Popup()).GetTouchRect();
    const float right = rect[0] + rect[2];
    const float bottom = rect[1] + rect[3];
    EXPECT_EQ(right, 480.0f) << "the icon reaches the right edge";
    EXPECT_EQ(rect[1], 50.0f);

    Popup().OnMouseEvent(Touch(vdl::krt::input::MOUSE_EVENT_DOWN, right - 5, rect[1] + 5));
    // One unit left of the rectangle, so just outside it.
    Popup().OnMouseEvent(Touch(vdl::krt::input::MOUSE_EVENT_UP, rect[0] - 1, rect[1] + 5));
    // With the idle display active, even a release inside the rectangle is ignored by the pop-up.
    CIdleInvitationDisplay::mActive = true;
    Popup().OnMouseEvent(Touch(vdl::krt::input::MOUSE_EVENT_UP, right - 5, rect[1] + 5));
    EXPECT_TRUE(mCapture.Actions().empty()) << "a press, a release outside, an idle release";
    EXPECT_TRUE(CInvitationDisplayProbe(Popup()).IsShown());
    // This is 1500 ms after the first update at 1000, hence 500 ms into the shown state.
    Popup().Update(1000 + 1000 + 500);
    EXPECT_EQ(CInvitationDisplayProbe(Popup()).GetStateTime(), 500u) << "the idle display leaves the animation running";

    CIdleInvitationDisplay::mActive = false;
    // The right and bottom edges count as inside, so the exact corner is the farthest point that
    // accepts.
    Popup().OnMouseEvent(Touch(vdl::krt::input::MOUSE_EVENT_UP, right, bottom));
    // The expected name goes through Lower because the captured actions are compared in lower
    // case.
    EXPECT_EQ(mCapture.Actions(), gr4test::Lower(std::vector<std::string>{"InvitationAccepted"}))
        << "a release on the corner accepts";
    EXPECT_FALSE(CInvitationDisplayProbe(Popup()).IsShown());
}

TEST_F(InvitationDisplay, TheIdleDisplayBringsThePopupAlong) {
    CIdleInvitationDisplay module;
    // Calls go through the module interface, the way a holder of a plain IGameModule would make
    // them.
    vdl::gui::IGameModule* idle = &module;
    // The dependency is given by name, so a renamed pop-up module would break the link without a
    // build error.
    ASSERT_EQ(idle->GetDependencyCount(), 1u);
    EXPECT_STREQ(idle->GetDependency(0).GetText(), "InvitationDisplay");
    idle->OnEnter();
    EXPECT_TRUE(CIdleInvitationDisplay::mActive);
    idle->OnLeave();
    EXPECT_FALSE(CIdleInvitationDisplay::mActive);
}

// GetMoves is static and depends on the update number and the iPad flag alone, so this needs no
// front end and can ask for updates in any order.
TEST(InviteFriendsAnimations, TheArrowSwingsEveryTenUpdatesThenSettlesAndFades) {
    using vdl::GR4::CInviteFriendsAnimations;
    vdl::gIpadVersion = false;
    struct TCase {
        uint32_t n;
        std::vector<std::string> moves;  // "control property value"
    };
    // An empty list means that the controls stay where they are. The label keeps 18 above the
    // arrow's value during the swing, as in 160 and 178, and 28 above it once settled, 100 and
    // 128. After update 100 nothing moves again.
    const TCase cases[] = {
        {1, {"arrowlabel 3 283"}},  // L = -1 with single-resolution sprites
        {2, {}},
        {5, {"arrow 2 160", "arrowlabel 2 178"}},
        {10, {"arrow 2 160", "arrowlabel 2 178"}},
        {15, {}},
        {20, {"arrow 2 130", "arrowlabel 2 148"}},
        {90, {"arrow 2 160", "arrowlabel 2 178"}},
        {99, {}},
        {100, {"arrow 2 100", "arrow 3 320", "arrow 8 0", "arrowlabel 2 128", "arrowlabel 3 325", "arrowlabel 8 0"}},
        {101, {}},
    };
    for (const TCase& test : cases) {
        CInviteFriendsAnimations::TMove moves[CInviteFriendsAnimations::kMaxMoves];
        // The caller owns the array and must give it room for kMaxMoves entries. Only the first
        // `count` of them are filled, so the loop below stops there.
        const uint32_t count = CInviteFriendsAnimations::GetMoves(test.n, moves);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < count; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "%s %u %g", moves[i].control, moves[i].property, double(moves[i].value));
            texts.push_back(text);
        }
        EXPECT_EQ(texts, test.moves) << "update " << test.n;
    }
    vdl::gIpadVersion = true;
    CInviteFriendsAnimations::TMove moves[CInviteFriendsAnimations::kMaxMoves];
    ASSERT_EQ(CInviteFriendsAnimations::GetMoves(20, moves), 2u);
    // The swing is shortened to 0.8 and then scaled: 130 * 0.8 * 2.1333334 is about 221.87.
    EXPECT_NEAR(moves[0].value, 130.0f * 0.8f * 2.1333334f, 1e-3f) << "the iPad swings in less far";
    ASSERT_EQ(CInviteFriendsAnimations::GetMoves(1, moves), 1u);
    // The label's start has its own scale and offset: 8 + 284 * 2.4 = 689.6.
    EXPECT_NEAR(moves[0].value, 8.0f + 284.0f * 2.4f, 1e-3f);
    vdl::gIpadVersion = false;
}

// The setting is what remembers that the arrow has run, so it must be written when the arrow
// settles and not before.
TEST_F(InvitationDisplay, TheArrowRunsOncePerInstallation) {
    vdl::GR4::CInviteFriendsAnimations animation;
    SetReal("invite_friends_arrow_shown", 0.0f);
    // Progress counts calls, not time: the argument is 0 throughout and the arrow still settles.
    for (int i = 0; i < 99; ++i) animation.Update(0);
    EXPECT_EQ(Real("invite_friends_arrow_shown"), 0.0f) << "not yet settled";
    animation.Update(0);
    EXPECT_EQ(Real("invite_friends_arrow_shown"), 1.0f) << "settled at update 100";
    // With the setting at 1, Begin followed by one update lands on frame 101, for which GetMoves
    // returns no moves.
    animation.Begin();
    animation.Update(0);
    EXPECT_EQ(vdl::GR4::CInviteFriendsAnimationsProbe(animation).GetFrame(), 101u)
        << "once shown, every update restarts past the last move";
}

}  // namespace
