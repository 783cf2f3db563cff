// The animator driven tick by tick through an entity: modes and their smooth
// changes, still frames, gait tags, leave links before tags, forced and
// repeated animations, the physics windows of root motion, the end of a
// one-shot death, the frame actions fired, and the head's clamp.
#include "scene/puppeteers/CAnimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "entity/CEntity.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "core/CSingleton.h"
#include "scene/CHUD.h"
#include "scene/CWeapon.h"
#include "tests/TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::AnimationTablesTest;

// The gaps in this table are used by the tests. crouch_in has no links and no leave rule, walk has
// no leave rule, and aim_a and aim_b share one clip file. move has root motion for part of its
// length, and death has it throughout and no next entry.
const char* const kSoldier =
    "{ .idle stand .animations {"
    "  .stand { .file @\"stand.anm\" .loop true .marks [ aim ]"
    "    .enter { .mode_crouch crouch_in } .leave { .mode_aim aim_out }"
    "    .links { .walk walk .run run .stop still .death death .go_reload tp_reload .hop [ goto walk ] } }"
    "  .still { .file @\"stand.anm\" .loop true .links { .walk walk } }"
    "  .crouch_in { .file @\"crouch.anm\" .loop true }"
    "  .aim_out { .file @\"aim.anm\" .loop true }"
    "  .walk { .file @\"walk.anm\" .loop true .links { .run run .stop still } }"
    "  .run { .file @\"run.anm\" .loop true .links { .walk walk .stop still } }"
    "  .tp_reload { .file @\"reload.anm\" .frames 19 .next stand }"
    "  .move { .file @\"move.anm\" .frames 50 .physics [ 0.2 0.8 ] .next stand }"
    "  .death { .file @\"death.anm\" .frames 40 .physics true }"
    "  .aim_a { .file @\"aim.anm\" .loop true .frames 39 }"
    "  .aim_b { .file @\"aim.anm\" .loop true .frames 39 }"
    "} }";

// Holds one enemy with an animator and no character puppeteer, so nothing but mSpeed moves the
// body. Tests change mSpeed or queue requests, call Tick and then look at the entry that plays.
class AnimatorTest : public AnimationTablesTest {
protected:
    // The base set-up runs first, as Load needs its files and library. The physics mode is set to
    // 1 because the animator plays no frames for a body in mode 0, as the test of the death shows.
    void SetUp() override {
        AnimationTablesTest::SetUp();
        mTable = Load("soldier", kSoldier);
        mEntity = CEntity::New();
        mEntity.SetType(eEntityEnemy);
        mAnimator = new CAnimator();
        mAnimator->SetAnimationsTable(mTable, eAnimationsTableEntity);
        mEntity.AddPuppeteer(mAnimator.Get());
        mEntity.GetState().SetLife(100.0f);
        mEntity.GetState().SetPhysicsMode(1);
    }
    // Undoes SetUp in the opposite order: the test's reference to the animator, the entity, and
    // last the base fixture with its library.
    void TearDown() override {
        mAnimator.Reset();
        mEntity.Delete();
        AnimationTablesTest::TearDown();
    }
    // One tick: awareness, physics (the asked physics mode applies at its
    // start), the move of `mSpeed` along x, visuals.
    void Tick() {
        CEntityImpl& e = *mEntity.GetImpl();
        e.OnStartFrame();
        e.UpdateAwareness();
        e.UpdatePhysics();
        // The pose moves by mSpeed in each tick and is recorded before the visuals run. A speed
        // set before a call of Tick therefore already decides the gait of that same tick.
        mPosition += mSpeed;
        e.mState.RecordPhyPose(vdl::GPosQuat<float>(vdl::GVec3<float>(mPosition, 0.0f, 0.0f),
                                                        vdl::numeric::TQuaternion<float>(0, 0, 0, 1)));
        e.UpdateVisuals();
    }
    // Gives an empty string when no entry plays, which the reload test relies on.
    std::string Current() const { return mAnimator->GetCurrentAnimation().GetText(); }
    CEntityIntention& Intention() { return mEntity.GetIntention(); }
    // Only queues the request; the animator acts on it in the next tick. With smooth false the
    // mode changes at once, with smooth true it goes through the enter or leave links of the entry
    // that plays.
    void Mode(const char* mode, bool on, bool smooth) {
        TAnimationMode m;
        m.mMode = TEntityName(mode);
        m.mOn = on;
        m.mFlag = smooth;
        Intention().AddAction(eActionSetAnimationMode).mPayload = m;
    }

    CAnimationsTable* mTable = nullptr;
    CEntity mEntity;
    vdl::dtl::CRefPtr<CAnimator> mAnimator;
    // Distance along x per tick, not per second. The test below places 0.1 in the walking range,
    // between 0.025 and 0.24, and 0.3 above it.
    float mSpeed = 0.0f;
    float mPosition = 0.0f;
};

TEST_F(AnimatorTest, ModesAndTables) {
    const TEntityName crouch("mode_crouch");
    EXPECT_EQ(mAnimator->GetModeState(crouch), CAnimator::eModeUnset) << "the table's modes start unset";
    // Leaving a mode that is not set and entering one that is already set both change nothing. So
    // a mode can't get stuck in an in-between state by a request for what it already is.
    mAnimator->LeaveMode(crouch);
    EXPECT_EQ(mAnimator->GetModeState(crouch), CAnimator::eModeUnset) << "leaving an unset mode";
    mAnimator->SetMode(crouch, true);
    mAnimator->EnterMode(crouch);
    EXPECT_EQ(mAnimator->GetModeState(crouch), CAnimator::eModeSet) << "entering a set mode";
    EXPECT_FALSE(mAnimator->IsModeSet(TEntityName("mode_unknown")));
    CAnimationsTable* weapon = Load("rifle", "{ .idle rifle_idle .animations { .rifle_idle { .enter { .mode_x a } } } }");
    // mode_crouch was set just before. Giving the animator a second table clears it even though
    // the entity table still names that mode, and mode_x from the new table joins the list.
    mAnimator->SetAnimationsTable(weapon, eAnimationsTableWeapon);
    EXPECT_EQ(mAnimator->GetModeState(crouch), CAnimator::eModeUnset) << "a new table unsets every mode";
    EXPECT_EQ(mAnimator->GetModeState(TEntityName("mode_x")), CAnimator::eModeUnset);
    // The entity table's idle wins over the weapon table's rifle_idle while both are set.
    EXPECT_EQ(mAnimator->GetIdleAnimation(), TEntityName("stand"));
    // An animator without an entity can be given tables. Setting null in the entity slot leaves
    // that slot empty, and a slot number of 5 must not disturb what is already set.
    CAnimator bare;
    bare.SetAnimationsTable(weapon, eAnimationsTableWeapon);
    bare.SetAnimationsTable(nullptr, eAnimationsTableEntity);
    bare.SetAnimationsTable(weapon, 5);
    EXPECT_EQ(bare.GetIdleAnimation(), TEntityName("rifle_idle")) << "table 1's idle without table 0";
}

// "setfov weaponFOV_idle" and "weaponFOV_aim" give the current weapon's
// fields of view, read at each frame; without a weapon 0.6 and 0.3.
TEST_F(AnimatorTest, TheCurrentWeaponsFieldsOfViewAtEachFrame) {
    Tick();
    EXPECT_FLOAT_EQ(mAnimator->GetWeaponFovIdle(), 0.6f) << "no weapon";
    EXPECT_FLOAT_EQ(mAnimator->GetWeaponFovAim(), 0.3f) << "no weapon";
    vdl::dtl::CRefPtr<CWeapon> rifle(new CWeapon());
    rifle->mIdleFOV = 0.7f;
    rifle->mAimFOV = 0.25f;
    // SetWeapon puts the weapon in its slot and SelectWeapon makes it the current one. The
    // animator reads the fields of view in its frame, so the new values are checked only after
    // another Tick.
    mEntity.GetState().SetWeapon(eWeaponPrimary0, rifle.Get());
    mEntity.GetState().SelectWeapon(eWeaponPrimary0);
    Tick();
    EXPECT_FLOAT_EQ(mAnimator->GetWeaponFovIdle(), 0.7f);
    EXPECT_FLOAT_EQ(mAnimator->GetWeaponFovAim(), 0.25f);
    mEntity.GetState().RemoveWeapon(eWeaponPrimary0);
    Tick();
    EXPECT_FLOAT_EQ(mAnimator->GetWeaponFovAim(), 0.3f) << "the weapon gone";
}

TEST_F(AnimatorTest, StillFramesThenStopAndGaitTags) {
    std::vector<std::string> seen;
    // The speed is 0 from the start. Five ticks stay in stand, and the sixth brings the stop tag,
    // for which stand has a link to still.
    for (int i = 0; i < 6; ++i) {
        Tick();
        seen.push_back(Current());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"stand", "stand", "stand", "stand", "stand", "still"}))
        << "stop from the sixth still frame on";
    mSpeed = 0.1f;
    Tick();
    EXPECT_EQ(Current(), "walk") << "0.025 < 0.1 < 0.24";
    mSpeed = 0.3f;
    Tick();
    EXPECT_EQ(Current(), "run");
    // The movement started the count of still frames anew, so run holds for five more ticks and
    // gives way on the sixth.
    mSpeed = 0.0f;
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(Current(), "run") << "five still frames carry no movement tag";
    Tick();
    EXPECT_EQ(Current(), "still");
}

TEST_F(AnimatorTest, SmoothModeChanges) {
    const TEntityName crouch("mode_crouch");
    Tick();
    // Two requests for the same mode in one tick are both handled, in the order they were added.
    // The second cancels the first before a link is taken, so the entry stays stand.
    Mode("mode_crouch", true, true);
    Mode("mode_crouch", false, true);
    Tick();
    EXPECT_EQ(mAnimator->GetModeState(crouch), CAnimator::eModeUnset) << "on then off: the pending enter is cancelled";
    EXPECT_EQ(Current(), "stand");
    Mode("mode_crouch", true, true);
    Tick();
    EXPECT_EQ(mAnimator->GetModeState(crouch), CAnimator::eModeSet) << "the enter link was taken";
    EXPECT_EQ(Current(), "crouch_in");
    // The mode stays in its leaving state because crouch_in offers no link to leave by. The
    // request itself is finished all the same, as the animator now carries the state of the
    // change.
    Mode("mode_crouch", false, true);
    Tick();
    EXPECT_EQ(mAnimator->GetModeState(crouch), CAnimator::eModeLeaving) << "no leave link in crouch_in";
    EXPECT_FALSE(Intention().HasAction(eActionSetAnimationMode)) << "the requests are done";
}

TEST_F(AnimatorTest, LeaveLinksComeBeforeTags) {
    Tick();
    // Calling the animator directly puts the mode into its leaving state before the tick starts.
    // The speed then adds a walk tag, and stand has a link for each of the two, so the result
    // shows which is looked at first.
    mAnimator->SetMode(TEntityName("mode_aim"), true);
    mAnimator->LeaveMode(TEntityName("mode_aim"));
    mSpeed = 0.1f;
    Tick();
    EXPECT_EQ(Current(), "aim_out");
    EXPECT_EQ(mAnimator->GetModeState(TEntityName("mode_aim")), CAnimator::eModeUnset);
    // When a mode's link is taken, the name of the mode is kept as the current tag, not the walk
    // tag that was also there.
    EXPECT_EQ(CAnimatorProbe(*mAnimator).GetTag(), TEntityName("mode_aim"));
}

TEST_F(AnimatorTest, AModeStillLeavingIsLeftByTheLinkOfALaterEntry) {
    const TEntityName aim("mode_aim");
    Tick();
    mAnimator->SetMode(aim, true);
    mSpeed = 0.1f;
    Tick();
    ASSERT_EQ(Current(), "walk");
    // The walk has no leave link for the aim mode, so the mode waits in its leaving state for as
    // long as walk plays. It must not be unset just because time passes.
    mAnimator->LeaveMode(aim);
    Tick();
    Tick();
    EXPECT_EQ(Current(), "walk") << "walk has no leave link";
    EXPECT_EQ(mAnimator->GetModeState(aim), CAnimator::eModeLeaving);
    mSpeed = 0.0f;
    // Forcing stand brings in an entry that does have the leave link. One tick does both steps: it
    // goes to stand and then follows the link to aim_out, so stand is never seen from outside.
    Intention().AddAction(eActionPlayAnimation).mPayload = TEntityName("stand");
    Tick();
    EXPECT_EQ(Current(), "aim_out") << "stand's leave link, in the frame that forced stand";
    EXPECT_EQ(mAnimator->GetModeState(aim), CAnimator::eModeUnset);
}

TEST_F(AnimatorTest, RequestedTagsAndRules) {
    Tick();
    // hop is a tag whose link holds a bracketed rule, not a bare name. The speed is still 0, so
    // walk can only come from that rule.
    Intention().AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName("hop"), 0};
    Tick();
    EXPECT_EQ(Current(), "walk") << "the tag's rule ran";
    EXPECT_FALSE(Intention().HasAction(eActionSetAnimation)) << "done at the end of the frame";
    EXPECT_TRUE(mAnimator->GetCurrentAnimationHasMark(TEntityName("aim")) == false);
}

// The tags are written over whatever the list held (the frames share one
// list): the same tags as into an empty list, whatever names and length were
// there before.
TEST_F(AnimatorTest, TheTagsReplaceWhatTheListHeld) {
    mSpeed = 0.1f;
    Tick();
    Tick();
    const TEntityName hop("hop"), walk("walk"), other("other");
    // Builds the same three inputs for every call: a dead entity, a requested tag and the walking
    // gait. The request and the life are put back afterwards, so that the next call does not start
    // from what this one left.
    const auto fill = [&](std::vector<TEntityName>& tags) {
        Intention().AddAction(eActionSetAnimation).mPayload = TAnimationTag{hop, 0};
        mEntity.GetState().SetLife(0.0f);
        mAnimator->FillDestinationTagList(tags, Intention());
        Intention().Done(eActionSetAnimation);
        mEntity.GetState().SetLife(100.0f);
    };
    std::vector<TEntityName> fresh;
    fill(fresh);
    ASSERT_EQ(fresh, (std::vector<TEntityName>{TEntityName("death"), hop, walk}))
        << "death, the requested tag and the gait";
    // The old lists are empty, too short, the right start without the end, one name too long with
    // wrong names inside, and more than twice too long. Any name left standing or any length not
    // cut back shows as a difference.
    const std::vector<std::vector<TEntityName>> before = {
        {},
        {other},
        {TEntityName("death"), hop},
        {TEntityName("death"), other, other, walk},
        {other, other, other, other, other, other, other},
    };
    for (const std::vector<TEntityName>& held : before) {
        std::vector<TEntityName> tags = held;
        fill(tags);
        EXPECT_EQ(tags, fresh) << "over a list of " << held.size() << " names";
    }
}

TEST_F(AnimatorTest, ForcedRepeatRestartsOneFrameBeforeTheEnd) {
    Tick();
    // The second field asks for two repeats, so the clip plays three times in all.
    Intention().AddAction(eActionPlayAnimation).mPayload = TAnimationTag{TEntityName("tp_reload"), 2};
    std::vector<uint32_t> restarts;
    uint32_t previous = 0;
    int ticks = 0;
    // The first pass is let through because stand still plays before the request is read. The
    // bound of 200 ends the loop if the animator never comes back to stand.
    for (; ticks < 200 && (ticks == 0 || Current() != "stand"); ++ticks) {
        Tick();
        const uint32_t frame = mAnimator->GetFrame();
        // A frame lower than the one before, in the same entry, means that the clip started again.
        // The value kept is the last frame seen before that restart.
        if (Current() == "tp_reload" && frame < previous) restarts.push_back(previous);
        previous = frame;
    }
    EXPECT_EQ(restarts, (std::vector<uint32_t>{18, 18})) << "two restarts at frame 18 (last frame 19, minus 1)";
    EXPECT_EQ(Current(), "stand") << "then the next rule";
    EXPECT_EQ(ticks, 18 * 3 + 3) << "frames 0..17 three times, then 18, 19 and the next link";
}

TEST_F(AnimatorTest, RootMotionWindowsAndTheEndOfADeath) {
    Tick();
    Intention().AddAction(eActionPlayAnimation).mPayload = TAnimationTag{TEntityName("move"), 0};
    std::vector<std::pair<uint32_t, uint32_t>> asks;
    // The phases are called one by one here, since the physics request has to be read between
    // UpdatePhysics and UpdateVisuals.
    for (int i = 0; i < 80 && (i == 0 || Current() != "stand"); ++i) {
        // Read before the phases run, so it is the frame the physics step works with and not the
        // one reached at the end of the tick.
        const uint32_t frame = mAnimator->GetFrame();
        CEntityImpl& e = *mEntity.GetImpl();
        e.OnStartFrame();
        e.UpdateAwareness();
        e.UpdatePhysics();
        if (const uint32_t* mode = Intention().GetAction(eActionSetPhysicsMode).Get<uint32_t>()) {
            asks.emplace_back(frame, *mode);
        }
        e.UpdateVisuals();
    }
    ASSERT_GE(asks.size(), 2u);
    // The window of 0.2 to 0.8 over 50 frames spans frames 10 to 40. Frame 40 is still inside, so
    // the request for mode 1 comes at 41.
    EXPECT_EQ(asks[0], std::make_pair(10u, 2u)) << "mode 2 from 50 x 0.2";
    EXPECT_EQ(asks[1], std::make_pair(41u, 1u)) << "mode 1 past 50 x 0.8";

    // Death: the body loses its physics 60 frames after the end, then the
    // animator plays no more.
    mEntity.GetState().SetLife(0.0f);
    uint32_t lostAt = 0;
    // Stops when the body reaches physics mode 0 or after 200 ticks. lostAt then holds the frame
    // count from just before the tick in which the mode was applied.
    for (int i = 0; i < 200 && mEntity.GetState().GetPhysicsMode() != 0; ++i) {
        lostAt = mAnimator->GetFrame();
        Tick();
    }
    EXPECT_EQ(Current(), "death");
    EXPECT_EQ(mEntity.GetState().GetPhysicsMode(), 0u);
    // Past its last frame (40) the body goes back to mode 1, which asks for
    // mode 0 at the first frame above 40 + 60; the entity applies it at the
    // next tick.
    EXPECT_EQ(lostAt, 40u + 62u);
    const uint32_t frozen = mAnimator->GetFrame();
    Tick();
    EXPECT_EQ(mAnimator->GetFrame(), frozen) << "no frames without physics";
}

// A body the clip drove (mode 2) when the playing entry has no move physics,
// with nothing else changed since the last physics step: asked back to mode 1
// at every step until it is; a body in mode 1 is asked nothing.
TEST_F(AnimatorTest, ABodyLeftInModeTwoWithoutMovePhysicsIsAskedBackToModeOne) {
    Tick();
    Tick();
    ASSERT_EQ(Current(), "stand");
    CEntityState& state = mEntity.GetState();
    // Mode 2 comes twice in a row with nothing else changed, so a step that skips its work because
    // it looks like the last one would fail on the second. Mode 1 then has to bring no request.
    for (const uint32_t mode : {2u, 2u, 1u}) {
        state.SetPhysicsMode(mode);
        // Clears the request of the round before, so whatever is found after UpdatePhysics was
        // asked in this round.
        Intention().Done(eActionSetPhysicsMode);
        mAnimator->UpdatePhysics(Intention(), state);
        const uint32_t* asked = Intention().GetAction(eActionSetPhysicsMode).Get<uint32_t>();
        if (mode == 2u) {
            ASSERT_NE(asked, nullptr) << "an entry without move physics does not keep the body in mode 2";
            EXPECT_EQ(*asked, 1u);
        } else {
            EXPECT_EQ(asked, nullptr) << "mode 1 without move physics is kept";
        }
    }
}

// Physics given per mode follow the modes within one entry: set and unset
// at once (by a call or an intention) and smoothly through enter and leave
// links, each change asked of the body in the next physics step.
TEST_F(AnimatorTest, PhysicsGivenPerModeFollowTheModesWithinOneEntry) {
    // The enter and leave links of roll lead back to roll, so the modes change while the playing
    // entry does not. The window of 0 to 1 covers the whole clip, which leaves the mode alone to
    // decide whether there is root motion.
    CAnimationsTable* table = Load("roller",
                                   "{ .idle roll .animations {"
                                   "  .roll { .file @\"move.anm\" .frames 50 .loop true .physics { .mode_roll [ 0 1 ] }"
                                   "    .enter { .mode_roll roll } .leave { .mode_roll roll } } } }");
    mAnimator->SetAnimationsTable(table, eAnimationsTableEntity);
    const TEntityName roll("mode_roll");
    // What a step does just before its tick: call the animator, queue an immediate or a smooth
    // request, or do nothing.
    enum EBefore { eNothing, eSetCall, eOffAtOnce, eEnterSmoothly, eLeaveSmoothly };
    // A request made in the intention is read after the physics step of its tick, so its effect
    // shows one row later. Switching off at once gives -1 in its own row and 1 in the next. The
    // direct call of SetMode comes before the step and gives 2 in the same row.
    const struct {
        EBefore before;
        int asked;  // the physics mode asked in the tick, -1 none
        const char* why;
    } steps[] = {
        {eNothing, -1, "no entry yet"},
        {eNothing, -1, "the mode unset: the default gives no physics"},
        {eSetCall, 2, "set by a call: the mode's window holds the frame"},
        {eNothing, -1, "in mode 2 inside the window"},
        {eOffAtOnce, -1, "the intention is read after the physics step"},
        {eNothing, 1, "unset at once: back to mode 1"},
        {eEnterSmoothly, -1, "entering is not set yet"},
        {eNothing, 2, "the enter link set it"},
        {eLeaveSmoothly, -1, "leaving is still set"},
        {eNothing, 1, "the leave link unset it"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        switch (step.before) {
            case eSetCall: mAnimator->SetMode(roll, true); break;
            case eOffAtOnce: Mode("mode_roll", false, false); break;
            case eEnterSmoothly: Mode("mode_roll", true, true); break;
            case eLeaveSmoothly: Mode("mode_roll", false, true); break;
            case eNothing: break;
        }
        CEntityImpl& e = *mEntity.GetImpl();
        e.OnStartFrame();
        e.UpdateAwareness();
        e.UpdatePhysics();
        // Read before UpdateVisuals, so only the request of this tick's physics step is looked at.
        // A missing request is turned into -1 for the comparison.
        const uint32_t* mode = Intention().GetAction(eActionSetPhysicsMode).Get<uint32_t>();
        EXPECT_EQ(mode != nullptr ? int(*mode) : -1, step.asked);
        e.UpdateVisuals();
        EXPECT_EQ(Current(), "roll");
    }
}

TEST_F(AnimatorTest, SwitchingToTheSameClipKeepsTheFrameCounter) {
    Tick();
    mAnimator->GoToAnimation(TEntityName("aim_a"), false);
    // Thirty ticks stay below the entry's 39 frames, so the count has not wrapped when the entries
    // are switched.
    for (int i = 0; i < 30; ++i) Tick();
    ASSERT_EQ(mAnimator->GetFrame(), 30u);
    // aim_b names the same file as aim_a, so the switch changes the entry but leaves the clip
    // running at frame 30. walk has another file and starts from 0.
    mAnimator->GoToAnimation(TEntityName("aim_b"), true);
    EXPECT_EQ(Current(), "aim_b");
    EXPECT_EQ(mAnimator->GetFrame(), 30u) << "same clip: only the entry changes";
    mAnimator->GoToAnimation(TEntityName("walk"), true);
    EXPECT_EQ(mAnimator->GetFrame(), 0u) << "another clip starts its own count";
}

TEST_F(AnimatorTest, ALinkToThePlayingNameGoesToTheEntryOfANewTable) {
    // The same text serves both tables. Only the second is given .frames 7, so the last frame
    // tells which of the two walks is playing although name and clip are the same.
    const char* const kWalkBack = "{ .idle walk .animations { .walk { .file @\"walk.anm\" .loop true %s"
                                  " .links { .walk walk } } } }";
    char first[160], second[160];
    std::snprintf(first, sizeof first, kWalkBack, "");
    std::snprintf(second, sizeof second, kWalkBack, ".frames 7");
    CAnimationsTable* firstTable = Load("first", first);
    CAnimationsTable* secondTable = Load("second", second);
    mAnimator->SetAnimationsTable(firstTable, eAnimationsTableEntity);
    mSpeed = 0.1f;
    for (int i = 0; i < 3; ++i) Tick();
    ASSERT_EQ(Current(), "walk");
    EXPECT_EQ(mAnimator->GetFrame(), 3u) << "the walk links back to itself: the frames count on";
    // From here on the playing entry belongs to a table that is no longer set. Its link says
    // "walk", which now names another entry, so following it is a real change and the count starts
    // again.
    mAnimator->SetAnimationsTable(secondTable, eAnimationsTableEntity);
    Tick();
    EXPECT_EQ(CAnimatorProbe(*mAnimator).GetLastFrame(), 7u)
        << "the name now finds the new table's walk, and the link goes to it";
    EXPECT_EQ(mAnimator->GetFrame(), 0u) << "an entry just entered starts at frame 0";
    Tick();
    EXPECT_EQ(mAnimator->GetFrame(), 1u) << "then links back to itself again";
}

TEST_F(AnimatorTest, AReloadFindsThePlayingEntryAgainByItsName) {
    Tick();
    mAnimator->GoToAnimation(TEntityName("walk"), false);
    ASSERT_EQ(Current(), "walk");
    // The new walk has a cover mark which the old one lacked. An answer taken from the old entry
    // would therefore be seen.
    Save("soldier", "{ .idle stand .animations { .stand { .file @\"stand.anm\" .loop true }"
                    " .walk { .file @\"walk.anm\" .loop true .marks [ cover ] } } }");
    // No tick runs between the reload and the checks, so the entry has to be found again by the
    // reads themselves and not by the next frame.
    Library().ReloadAnimations();
    EXPECT_EQ(Current(), "walk") << "the freed entry is found again by its name";
    EXPECT_TRUE(mAnimator->GetCurrentAnimationHasMark(TEntityName("cover"))) << "the re-read entry answers";
    mSpeed = 0.1f;
    Tick();
    EXPECT_EQ(Current(), "walk");

    // With walk gone from the file there is nothing for the name to find. Reading the animation or
    // its marks in this state has to give empty answers and must not fail.
    Save("soldier", "{ .idle stand .animations { .stand { .file @\"stand.anm\" .loop true } } }");
    Library().ReloadAnimations();
    EXPECT_EQ(Current(), "") << "the re-read table lost the name: nothing plays";
    EXPECT_FALSE(mAnimator->GetCurrentAnimationHasMark(TEntityName("cover")));
    Tick();
    EXPECT_EQ(Current(), "stand") << "the next frame starts the idle";
}

// The playing entry held by the weapon table only, its link to itself taken
// while it was not found by its name since a table change: when the entity
// table alone is re-read and gains the name, the next frame's link goes to
// the entity table's entry, as a frame after a fresh search would.
TEST_F(AnimatorTest, ALinkToItselfGoesToTheNameAnotherTableGainedOnItsOwnReRead) {
    // The two entity tables are alike and lack wstep; their stand links to the name without having
    // the entry. Only the weapon table holds it, with the clip file w.
    CAnimationsTable* entity = Load("plain", "{ .idle stand .animations { .stand { .file @\"stand.anm\" .loop true"
                                             "  .links { .walk wstep } } } }");
    CAnimationsTable* other = Load("other", "{ .idle stand .animations { .stand { .file @\"stand.anm\" .loop true"
                                            "  .links { .walk wstep } } } }");
    CAnimationsTable* weapon = Load("wtable", "{ .animations { .wstep { .file @\"w.anm\" .loop true"
                                              "  .links { .walk wstep } } } }");
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(weapon, nullptr);
    mAnimator->SetAnimationsTable(entity, eAnimationsTableEntity);
    mAnimator->SetAnimationsTable(weapon, eAnimationsTableWeapon);
    mSpeed = 0.1f;
    for (int tick = 0; tick < 3; ++tick) Tick();
    ASSERT_EQ(Current(), "wstep");
    // After this change wstep is still found in the weapon table alone. The two ticks take its
    // link to itself, so the animator has settled on that entry before the other table changes.
    mAnimator->SetAnimationsTable(other, eAnimationsTableEntity);
    Tick();
    Tick();
    ASSERT_EQ(std::string(CAnimatorProbe(*mAnimator).GetClip().mFile.mName.GetText()), "w")
        << "the weapon table's entry plays on";
    // Now the entity table gains a wstep of its own with clip e. The clip's name tells later which
    // table's entry is playing, as the entry's name is the same in both.
    Save("other", "{ .idle stand .animations { .stand { .file @\"stand.anm\" .loop true .links { .walk wstep } }"
                  "  .wstep { .file @\"e.anm\" .loop true .links { .walk wstep } } } }");
    // Only this one table is ended and re-read, where ReloadAnimations would re-read the others
    // too. In between, the resources no longer in use are collected until a round frees none, for
    // at most 64 rounds.
    other->End();
    for (int rounds = 0; rounds < 64 && mFiles.Resources().Garbage(-1) > 0; ++rounds) {
    }
    other->Reload(Library());
    Tick();
    Tick();
    EXPECT_EQ(Current(), "wstep");
    EXPECT_EQ(std::string(CAnimatorProbe(*mAnimator).GetClip().mFile.mName.GetText()), "e")
        << "the name is looked for again: the entity table's entry comes first";
}

// The physics step is the first to read the playing entry after a reload:
// it finds it again, and the re-read entry's move physics ask for mode 2 at
// once, though nothing else changed since the last step.
TEST_F(AnimatorTest, ThePhysicsStepAfterAReloadReadsTheReReadEntry) {
    // Both cases rewrite the walk, but only the first gives it move physics. The second shows that
    // a reload alone does not lead to a request.
    const struct {
        const char* walk;  // the walk entry the reload reads
        int asked;         // the physics mode then asked, -1 none
    } cases[] = {
        {".walk { .file @\"walk.anm\" .loop true .frames 50 .physics true }", 2},
        {".walk { .file @\"walk.anm\" .loop true .frames 50 }", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.walk);
        // Each case starts from a walk without move physics, so the second does not depend on what
        // the first wrote.
        Save("soldier", "{ .idle stand .animations { .stand { .file @\"stand.anm\" .loop true }"
                        " .walk { .file @\"walk.anm\" .loop true .frames 50 } } }");
        Library().ReloadAnimations();
        mAnimator->GoToAnimation(TEntityName("walk"), false);
        // The ticks also bring back the body that the first case asked into mode 2: one tick
        // applies that mode and asks for 1, and the next applies 1. The check of the physics mode
        // below depends on it.
        for (int i = 0; i < 3; ++i) Tick();
        ASSERT_EQ(Current(), "walk");
        CEntityState& state = mEntity.GetState();
        ASSERT_EQ(state.GetPhysicsMode(), 1u);
        Intention().Done(eActionSetPhysicsMode);
        // A first step with nothing to ask for. It leaves the animator with a last step to compare
        // with, so that the step after the reload can't count as new for any other reason.
        mAnimator->UpdatePhysics(Intention(), state);
        ASSERT_EQ(Intention().GetAction(eActionSetPhysicsMode).Get<uint32_t>(), nullptr)
            << "a walk without move physics asks nothing";

        Save("soldier", std::string("{ .idle stand .animations { .stand { .file @\"stand.anm\" .loop true } ") +
                            c.walk + " } }");
        Library().ReloadAnimations();
        // Called directly, with no visuals since the reload, so the physics step itself has to
        // find the entry again.
        mAnimator->UpdatePhysics(Intention(), state);
        const uint32_t* mode = Intention().GetAction(eActionSetPhysicsMode).Get<uint32_t>();
        EXPECT_EQ(mode != nullptr ? int(*mode) : -1, c.asked) << "the step reads the entry the reload read";
        EXPECT_EQ(Current(), "walk");
    }
}

TEST_F(AnimatorTest, AnEntryOfATableGivenUpPlaysOnUntilItIsLeft) {
    // draw exists in this table only, so once the table is replaced the name can't be found again.
    // The entry plays on only if the animator holds on to it.
    CAnimationsTable* pistol = Load("pistol", "{ .animations { .draw { .file @\"draw.anm\" .loop true .marks [ aim ] } } }");
    mAnimator->SetAnimationsTable(pistol, eAnimationsTableWeapon);
    Tick();
    mAnimator->GoToAnimation(TEntityName("draw"), false);
    ASSERT_EQ(Current(), "draw");
    // The level ends and a new weapon table replaces the only other holder.
    Library().EndLevel();
    mAnimator->SetAnimationsTable(Load("rifle", "{ .animations { .shoulder { .loop true } } }"),
                                  eAnimationsTableWeapon);
    EXPECT_EQ(Current(), "draw") << "the playing entry keeps its table alive";
    EXPECT_TRUE(mAnimator->GetCurrentAnimationHasMark(TEntityName("aim")));
    // Leaving draw ends the last use of the old table, so the pistol pointer may no longer be
    // valid after this line.
    mAnimator->GoToAnimation(TEntityName("shoulder"), false);
    EXPECT_EQ(Current(), "shoulder");
}

TEST_F(AnimatorTest, TheLegsAnimatorIsMadeAtTheFirstFrame) {
    mAnimator->UseBipedLayer(vdl::res::CResRef(), nullptr);
    EXPECT_EQ(CAnimatorProbe(*mAnimator).GetLegs(), nullptr) << "before the first frame only the layer is kept";
    // The torso is loaded here before the legs file has been written. EndLevel clears both from
    // the cache, and the second lookup reads the torso again with the legs in place. The pointer
    // is taken anew because the first table may be gone by then.
    CAnimationsTable* torso = Load("torso", "{ .secondary @F(legs) .idle stand .animations { .stand { .loop true } } }");
    Save("legs", "{ .idle legs_idle .animations { .legs_idle { .loop true } } }");
    Library().EndLevel();
    torso = Library().GetAnimationsTable(File("torso"));
    mAnimator->SetAnimationsTable(torso, eAnimationsTableEntity);
    Tick();
    ASSERT_NE(CAnimatorProbe(*mAnimator).GetLegs(), nullptr);
    // The legs' animator uses the torso table's secondary as its own entity table, so its idle
    // comes from the legs file.
    EXPECT_EQ(CAnimatorProbe(*mAnimator).GetLegs()->GetAnimationsTable(eAnimationsTableEntity), torso->GetSecondary());
    EXPECT_EQ(CAnimatorProbe(*mAnimator).GetLegs()->GetCurrentAnimation(), TEntityName("legs_idle"))
        << "the legs play their table";
}

TEST_F(AnimatorTest, ThePlayersRunAlternateReplacesTheClipAtFullInput) {
    mEntity.SetType(eEntityPlayer);
    CAnimationsTable* weapon =
        Load("gun", "{ .run_alternates [ [ @\"walk.anm\" @\"sprint.anm\" ] ] .animations { .x { .loop true } } }");
    // The alternates are in the weapon table while walk.anm belongs to a walk in the entity table.
    // The pair is thus applied to clips from another table than its own.
    mAnimator->SetAnimationsTable(weapon, eAnimationsTableWeapon);
    mSpeed = 0.1f;
    Tick();
    Tick();
    ASSERT_EQ(Current(), "walk");
    EXPECT_EQ(std::string(CAnimatorProbe(*mAnimator).GetClip().mFile.mName.GetText()), "walk");
    // With full movement input the clip becomes the second of the pair. When the input drops the
    // clip goes back to the first, so the swap is decided anew in each frame.
    mAnimator->mMovementAtMax = true;
    Tick();
    EXPECT_EQ(std::string(CAnimatorProbe(*mAnimator).GetClip().mFile.mName.GetText()), "sprint");
    mAnimator->mMovementAtMax = false;
    Tick();
    EXPECT_EQ(std::string(CAnimatorProbe(*mAnimator).GetClip().mFile.mName.GetText()), "walk") << "and back";
}

// The frame actions fired tick by tick against each frame's due check of the
// playing entry's actions, while random ticks force other entries (other
// loop lengths), change the weapon's fire period and re-read the table.
TEST_F(AnimatorTest, FrameActionsFireAsEachFramesDueCheckSays) {
    // The entries mix all ways of timing: every few frames, one frame, a list of frames, and the
    // weapon's fire rate. In b the loop has 6 frames, 0 to 5, so frame 9 of its list lies past the
    // end. d has no actions and must fire none.
    CAnimationsTable* table =
        Load("timed", "{ .idle a .animations {"
                      "  .a { .loop true .frames 11 .actions { .reload { .each 3 } .swap_weapon { .frame 7 } } }"
                      "  .b { .loop true .frames 5 .actions { .alert_next_stage { .frames [ 2 4 9 ] }"
                      "    .reload { .each weaponfirerate } } }"
                      "  .c { .loop true .frames 8 .actions { .physics_radius { .each weaponfirerate }"
                      "    .setthirdperson { .frame 6 } } }"
                      "  .d { .loop true .frames 3 }"
                      "} }");
    ASSERT_NE(table, nullptr);
    const EActionType kTypes[] = {eActionReload, eActionSwapWeapon, eActionAlertNextStage, eActionPhysicsRadius,
                                  eActionSetThirdPerson};
    const char* const kEntries[] = {"a", "b", "c", "d"};
    // Six weapons with fire intervals from 1 to 6. A pick of 0 to 5 below selects one of them,
    // with interval pick + 1, and 6 takes the weapon away.
    std::vector<vdl::dtl::CRefPtr<CWeapon>> weapons;
    for (uint32_t period = 1; period <= 6; ++period) {
        weapons.emplace_back(new CWeapon());
        weapons.back()->mFireInterval = period;
    }
    CEntityState& state = mEntity.GetState();
    mAnimator->SetAnimationsTable(table, eAnimationsTableEntity);
    uint32_t fired = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        for (int tick = 0; tick < 500; ++tick) {
            if (random() % 8 == 0) {
                Intention().AddAction(eActionPlayAnimation).mPayload = TEntityName(kEntries[random() % 4]);
            }
            if (random() % 10 == 0) {
                const uint32_t pick = random() % 7;
                if (pick == 6) {
                    state.RemoveWeapon(eWeaponPrimary0);
                } else {
                    state.SetWeapon(eWeaponPrimary0, weapons[pick].Get());
                    state.SelectWeapon(eWeaponPrimary0);
                }
            }
            // A reload frees the entries, so the expected result below looks the playing entry up
            // by name in each tick and keeps no pointer from one tick to the next.
            if (random() % 60 == 0) {
                Library().ReloadAnimations();
            }
            // Only the visuals phase runs. The requests found afterwards therefore come from this
            // frame and not from the other phases of a tick.
            mAnimator->UpdateVisuals(Intention(), state);
            const CAnimationData* entry = mAnimator->GetAnimationsTable(eAnimationsTableEntity)
                                              ->FindAnimation(mAnimator->GetCurrentAnimation());
            ASSERT_NE(entry, nullptr) << "seed " << seed << " tick " << tick;
            // The counter has already moved on when UpdateVisuals returns, so the frame that was
            // just played is one less.
            const uint32_t frame = mAnimator->GetFrame() - 1u;
            // The last frame is part of the loop: .frames 11 makes 12 frames, 0 to 11.
            const uint32_t loop = CAnimatorProbe(*mAnimator).GetLastFrame() + 1u;
            const uint32_t period = mAnimator->GetWeaponFirePeriod();
            std::string expected, seen;
            // Builds one digit per action type for what should fire and for what did, such as
            // "10000" when only the reload is due. A type counts as due if any action of that type
            // in the entry is due.
            for (EActionType type : kTypes) {
                bool due = false;
                for (const CAnimationData::TAction& action : entry->mActions) {
                    due = due || (action.mType == type && action.IsDue(frame, loop, period));
                }
                expected += due ? '1' : '0';
                seen += Intention().HasAction(type) ? '1' : '0';
                // Done removes the request, so each tick starts without any of these types, and
                // its result tells whether there was one to count.
                fired += Intention().Done(type) ? 1u : 0u;
            }
            ASSERT_EQ(seen, expected) << "seed " << seed << " tick " << tick << " in " << entry->mName.GetText()
                                      << " at frame " << frame << " of " << loop << ", fire period " << period;
        }
    }
    EXPECT_GT(fired, 600u) << "actions fired on many ticks";
}

// A rule that is a bare name and one spelled "[ goto name ]" must play the
// same, also when the name is the entry playing (walk inherits "walk walk").
// Two soldiers, one on each spelling, get the same random ticks.
class AnimatorSpellingTest : public AnimationTablesTest {
protected:
    // Gives the same table in both spellings. Each rule goes through the helper, which returns
    // either walk or [ goto walk ], so the two texts can't drift apart in anything else.
    static std::string Table(bool spelled) {
        auto go = [spelled](const char* name) {
            return spelled ? std::string("[ goto ") + name + " ]" : std::string(name);
        };
        return "{ .idle stand .animations {"
               "  .stand { .file @\"stand.anm\" .loop true"
               "    .enter { .mode_crouch " + go("crouch_in") + " } .leave { .mode_aim " + go("aim_out") + " }"
               "    .if { .mode_aim " + go("aim") + " }"
               "    .links { .walk " + go("walk") + " .run " + go("run") + " .stop " + go("still") +
               "      .death " + go("death") + " .go_reload " + go("tp_reload") + " .hop " + go("stand") + " } }"
               "  .still { .inherits stand .file @\"still.anm\" }"
               "  .crouch_in { .inherits stand .file @\"crouch.anm\" .links { .stop " + go("crouch_in") + " } }"
               "  .aim { .file @\"aim.anm\" .loop true .ifnot { .mode_aim " + go("aim_out") + " }"
               "    .links { .death " + go("death") + " } }"
               "  .aim_out { .file @\"aim.anm\" .frames 6 .next " + go("stand") + " .links { .death " + go("death") +
               " } }"
               "  .walk { .inherits stand .file @\"walk.anm\" .actions { .sound_step { .name footstep .each 7 } } }"
               "  .run { .inherits stand .file @\"run.anm\" .links { .run " + go("run") + " } }"
               "  .tp_reload { .file @\"reload.anm\" .frames 19 .next " + go("stand") +
               "    .links { .death " + go("death") + " .hop " + go("tp_reload") + " } }"
               "  .death { .file @\"death.anm\" .frames 40 .physics true }"
               "} }";
    }
    // Each soldier has its own position, because two of them are driven with the same moves and
    // neither may add to the other's path.
    struct TSoldier {
        CEntity mEntity;
        vdl::dtl::CRefPtr<CAnimator> mAnimator;
        float mPosition = 0.0f;
    };
    void Make(TSoldier& s, CAnimationsTable* table) {
        s.mEntity = CEntity::New();
        s.mEntity.SetType(eEntityEnemy);
        s.mAnimator = new CAnimator();
        s.mAnimator->SetAnimationsTable(table, eAnimationsTableEntity);
        s.mEntity.AddPuppeteer(s.mAnimator.Get());
        s.mEntity.GetState().SetLife(100.0f);
        s.mEntity.GetState().SetPhysicsMode(1);
    }
    // The moves per tick the random ticks choose from: still, below the
    // stop speed, a walk and a run.
    static constexpr float kSpeeds[] = {0.0f, 0.01f, 0.1f, 0.3f};
    static void Drop(TSoldier& s) {
        s.mAnimator.Reset();
        s.mEntity.Delete();
    }
    // The tick's inputs, then one tick; what the soldier shows after it.
    static std::string Tick(TSoldier& s, float speed, int mode, int tag, bool forced, bool dead) {
        CEntityImpl& e = *s.mEntity.GetImpl();
        static const char* const kModes[] = {"mode_crouch", "mode_aim"};
        static const char* const kTags[] = {"go_reload", "hop", "run", "stop"};
        // The number packs a whole mode request: bit 0 picks the name, bit 1 is on or off, bit 2
        // is smooth. So 6 is mode_crouch, on, smooth, and -1 means no request.
        if (mode >= 0) {
            TAnimationMode m;
            m.mMode = TEntityName(kModes[mode % 2]);
            m.mOn = (mode & 2) != 0;
            m.mFlag = (mode & 4) != 0;
            e.mIntention.AddAction(eActionSetAnimationMode).mPayload = m;
        }
        // A value from 0 to 11 holds the name and the second field: 9 gives hop and 2. A negative
        // value means no request.
        if (tag >= 0) {
            e.mIntention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName(kTags[tag % 4]),
                                                                                uint32_t(tag / 4)};
        }
        if (forced) {
            e.mIntention.AddAction(eActionPlayAnimation).mPayload = TEntityName("tp_reload");
        }
        if (dead) {
            e.mState.SetLife(0.0f);
        }
        e.OnStartFrame();
        e.UpdateAwareness();
        e.UpdatePhysics();
        s.mPosition += speed;
        e.mState.RecordPhyPose(vdl::GPosQuat<float>(vdl::GVec3<float>(s.mPosition, 0.0f, 0.0f),
                                                    vdl::numeric::TQuaternion<float>(0, 0, 0, 1)));
        e.UpdateVisuals();
        const CAnimator& a = *s.mAnimator;
        // The line also holds the mask of pending requests, so two soldiers that look alike but
        // have different requests left over still count as different.
        return std::string(a.GetCurrentAnimation().GetText()) + " tag " + CAnimatorProbe(a).GetTag().GetText() +
               " frame " + std::to_string(a.GetFrame()) + "/" + std::to_string(CAnimatorProbe(a).GetLastFrame()) +
               " clip " + CAnimatorProbe(a).GetClip().mFile.mName.GetText() + " repeat " +
               std::to_string(a.GetRepeatCount()) + " physics " + std::to_string(e.mState.GetPhysicsMode()) +
               " pending " + std::to_string(e.mIntention.GetMask());
    }
};

TEST_F(AnimatorSpellingTest, BareNamesAndSpelledGotosPlayAlike) {
    CAnimationsTable* bare = Load("bare", Table(false));
    CAnimationsTable* spelled = Load("spelled", Table(true));
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(spelled, nullptr);
    uint32_t walking = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        TSoldier a, b;
        Make(a, bare);
        Make(b, spelled);
        // One generator serves both soldiers. The inputs are drawn once per tick, outside Tick,
        // and then handed to each of them, so a difference can only come from the spelling of the
        // rules.
        std::mt19937 random(seed);
        for (int tick = 0; tick < 400; ++tick) {
            const float speed = kSpeeds[random() % 4];
            const int mode = random() % 6 == 0 ? int(random() % 8) : -1;
            const int tag = random() % 10 == 0 ? int(random() % 12) : -1;
            const bool forced = random() % 50 == 0;
            // Death at tick 350 leaves 50 ticks, more than the 40 frames of the death clip, so its
            // end is compared as well.
            const bool dead = tick == 350;
            const std::string x = Tick(a, speed, mode, tag, forced, dead);
            const std::string y = Tick(b, speed, mode, tag, forced, dead);
            ASSERT_EQ(x, y) << "seed " << seed << " tick " << tick;
            walking += a.mAnimator->GetCurrentAnimation() == TEntityName("walk") ? 1u : 0u;
        }
        Drop(a);
        Drop(b);
    }
    EXPECT_GT(walking, 400u) << "ticks in walk, each taking the walk's own link";
}

// A frame whose one tag, entry and set modes are those of the last frame,
// whose link went to the playing entry, takes that link again without the
// search. A twin always entering a mode no link names always searches; both
// get the same random ticks, tables re-read and swapped, and the C library's
// random numbers, and must play alike and draw as many.
TEST_F(AnimatorSpellingTest, AFrameLikeTheLastPlaysAsAFullSearch) {
    // Every looping entry has a link of its own name or gait to itself.
    const std::string text =
        "{ .idle stand .animations {"
        "  .stand { .file @\"stand.anm\" .loop true .enter { .mode_crouch crouch_in } .leave { .mode_aim aim_out }"
        "    .if { .mode_aim aim } .links { .walk walk .run run .stop still .death death .go_reload tp_reload"
        "      .hop stand } }"
        "  .still { .inherits stand .file @\"still.anm\" .loop true }"
        "  .crouch_in { .inherits stand .file @\"crouch.anm\" .loop true .links { .stop crouch_in } }"
        "  .aim { .file @\"aim.anm\" .loop true .ifnot { .mode_aim aim_out } .links { .death death .walk aim } }"
        "  .aim_out { .file @\"aim.anm\" .frames 6 .next stand .links { .death death } }"
        "  .walk { .inherits stand .file @\"walk.anm\" .loop true"
        "    .actions { .sound_step { .name footstep .each 7 } } }"
        "  .run { .inherits stand .file @\"run.anm\" .loop true }"
        "  .tp_reload { .file @\"reload.anm\" .frames 19 .next stand .links { .death death .hop tp_reload } }"
        "  .death { .file @\"death.anm\" .frames 40 .physics true .links { .hop stand } }"
        "} }";
    // Two tables from the same text: changing from one to the other keeps every name but replaces
    // every entry. A link remembered from the old table would then point to an entry that is no
    // longer the right one.
    CAnimationsTable* bare = Load("bare", text);
    CAnimationsTable* again = Load("again", text);
    CAnimationsTable* weapon = Load("weapon", "{ .animations { .walk { .file @\"wwalk.anm\" .loop true"
                                              "  .links { .walk walk .stop stand } } } }");
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(weapon, nullptr);
    // No entry mentions this mode, so no link can ever complete it. Once entered it stays in the
    // entering state and keeps the twin on the full search.
    const TEntityName plain("mode_plain");
    uint32_t walking = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The one that may take the last frame's link again, and its twin.
        TSoldier twins[2];
        TSoldier& quick = twins[0];
        TSoldier& full = twins[1];
        for (TSoldier& s : twins) Make(s, bare);
        std::mt19937 random(seed);
        for (int tick = 0; tick < 400; ++tick) {
            // Mostly walking, where a frame is most often like the last.
            const float speed = kSpeeds[random() % 8 < 5 ? 2 : random() % 4];
            // Not the smooth ones that no entry's links end (entering aim,
            // leaving crouch): those keep a mode moving for good.
            const int modes[] = {0, 1, 2, 3, 5, 6};
            // The values are packed as in Tick. The two left out are 4, leaving crouch smoothly,
            // and 7, entering aim smoothly; no link in this table ends them, and the first soldier
            // would then be searching all the time too.
            const int mode = random() % 12 == 0 ? modes[random() % 6] : -1;
            const int tag = random() % 15 == 0 ? int(random() % 12) : -1;
            const bool forced = random() % 60 == 0;
            const bool dead = random() % 200 == 0;
            // Of 40 values, 0 reloads, 1 and 2 set an entity table, 3 sets the weapon table, 4
            // enters crouch and 5 leaves aim. The rest change nothing, and each change is made to
            // both soldiers before either of them ticks.
            const uint32_t change = random() % 40;
            if (change == 0) {
                Library().ReloadAnimations();
            } else if (change == 1 || change == 2) {
                CAnimationsTable* table = change == 1 ? bare : again;
                quick.mAnimator->SetAnimationsTable(table, eAnimationsTableEntity);
                full.mAnimator->SetAnimationsTable(table, eAnimationsTableEntity);
            } else if (change == 3) {
                quick.mAnimator->SetAnimationsTable(weapon, eAnimationsTableWeapon);
                full.mAnimator->SetAnimationsTable(weapon, eAnimationsTableWeapon);
            } else if (change == 4) {
                quick.mAnimator->EnterMode(TEntityName("mode_crouch"));
                full.mAnimator->EnterMode(TEntityName("mode_crouch"));
            } else if (change == 5) {
                quick.mAnimator->LeaveMode(TEntityName("mode_aim"));
                full.mAnimator->LeaveMode(TEntityName("mode_aim"));
            }
            if (dead) {
                quick.mEntity.GetState().SetLife(0.0f);
                // A dead soldier stays dead until the next tick that is a multiple of 100, when
                // both get their life back unless that tick kills them again.
                full.mEntity.GetState().SetLife(0.0f);
            } else if (tick % 100 == 0) {
                quick.mEntity.GetState().SetLife(100.0f);
                full.mEntity.GetState().SetLife(100.0f);
            }
            // Setting a table unsets every mode, so the twin has to enter this one again after
            // each change. It is first set to off because entering a mode that is already set does
            // nothing.
            if (full.mAnimator->GetModeState(plain) != CAnimator::eModeEntering) {
                full.mAnimator->SetMode(plain, false);
                full.mAnimator->EnterMode(plain);
            }
            vdl::numeric::CAdditiveRandom& logic = LogicRandom(nullptr);
            // The generator is shared, so it is seeded again before each of the two ticks. The
            // number drawn after the tick shows how many draws were made: one more or one less
            // would give another value.
            logic.Seed(seed * 1000u + uint32_t(tick));
            const std::string x = Tick(quick, speed, mode, tag, forced, false) + " next " + std::to_string(logic.Next31());
            logic.Seed(seed * 1000u + uint32_t(tick));
            const std::string y = Tick(full, speed, mode, tag, forced, false) + " next " + std::to_string(logic.Next31());
            ASSERT_EQ(x, y) << "seed " << seed << " tick " << tick;
            walking += quick.mAnimator->GetCurrentAnimation() == TEntityName("walk") ? 1u : 0u;
        }
        for (TSoldier& s : twins) Drop(s);
    }
    EXPECT_GT(walking, 1000u) << "many ticks walk, taking the walk's own link again";
}

// The sight and binocular actions show on the HUD the entity's state draws
// into (a level's own), not on another.
TEST_F(AnimatorTest, TheScopeAndBinocularsShowOnTheHudOfTheEntitysState) {
    CHUDResources resources;
    CHUD own(resources);
    CHUD other(resources);
    own.Reset();
    other.Reset();
    // Only one of the two HUDs is tied to the entity. The other is there to show that nothing
    // reaches a HUD which the state does not name.
    mEntity.GetState().SetHud(&own);
    Tick();
    // The other HUD's state is remembered and not assumed, so the check does not depend on the
    // value that Reset leaves.
    const int32_t otherScope = other.Icons().mScopeState;
    mAnimator->SetScopeView(true);
    EXPECT_EQ(own.Icons().mScopeState, 1) << "the entity's HUD slides the scope in";
    EXPECT_EQ(other.Icons().mScopeState, otherScope) << "another HUD's scope does not move";
    mAnimator->SetScopeView(false);
    EXPECT_EQ(own.Icons().mScopeState, 2) << "and out again";
    // The HUD is a local of this test while the entity lives on until TearDown, so the pointer has
    // to be cleared before the HUD goes out of scope.
    mEntity.GetState().SetHud(nullptr);
}

// A soldier draws into no HUD: the cover's look ("binoculars true scope
// false") leaves the player's HUD alone, its sight in and no air strike
// panel (the binoculars' icon) shown.
TEST_F(AnimatorTest, ASoldiersScopeAndBinocularsLeaveThePlayersHudAlone) {
    CHUDResources resources;
    CHUD player(resources);
    player.Reset();
    // The sight is slid in directly on the player's HUD. If the soldier's call to switch the scope
    // off reached it, the state would change from 1.
    player.ShowIcon(CHUDIcons::eIconTargetScope);
    ASSERT_EQ(player.Icons().mScopeState, 1);
    // An entity has no HUD until it is given one. The two calls below therefore also show that a
    // missing HUD is accepted.
    ASSERT_EQ(mEntity.GetState().GetHud(), nullptr);
    Tick();
    mAnimator->SetBinocularsIcon(true);
    mAnimator->SetScopeView(false);
    EXPECT_FALSE(CHUDIconsProbe(player.Icons()).IsAirStrikePanelShown()) << "no binoculars on the player's HUD";
    EXPECT_EQ(player.Icons().mScopeState, 1) << "the player's sight stays in";
    player.Reset();
}

TEST(AnimatorHead, TurnIsClampedToAQuarterPi) {
    const float pi = 3.14159265358979f;
    // A third of pi is about 1.047 and is cut to 0.785, to either side. In the last case the turn
    // of 0.1 is within the limit, and the result is the wanted angle 0.3 itself, not the
    // difference.
    EXPECT_NEAR(CAnimator::HeadTurn(0.0f, pi / 3), pi / 4, 1e-6f) << "60 degrees to the side: 45";
    EXPECT_NEAR(CAnimator::HeadTurn(0.0f, -pi / 3), -pi / 4, 1e-6f);
    EXPECT_NEAR(CAnimator::HeadTurn(0.2f, 0.3f), 0.3f, 1e-6f);
}

}  // namespace
