// The AI table and the behaviour files: every state kind the factory makes,
// the load failures of the schema (each reported), the common parameters and
// their defaults, the conversion of seconds, the table's references, and how
// a behaviour follows its links.
#include <gtest/gtest.h>

#include <string>

#include "AIHarness.h"
#include "ai/AIData.h"
#include "ai/CAILibrary.h"
#include "core/CSingleton.h"
#include "PackageResources.h"
#include "TestProbes.h"

namespace {

using namespace aitest;

// A behaviour of one state "s" of the given dictionary text, plus a blank "other".
std::string OneState(const std::string& state, const std::string& extra = "") {
    // The state text must bring its own braces, while the extra text lands beside .states as
    // top-level keys. OneState("{ .type blank }", ".targeting { }") thus gives a behaviour with a
    // .targeting dictionary, not a state with one.
    return "{ .states { .s " + state + " .other { .type blank } } .initial_state s " + extra + " }";
}

// Only the result of the load matters here, so the behaviour is deleted whether it loaded or not,
// and before the targeting and navigation it was given go out of scope.
bool Loads(const std::string& text, CEntity entity = CEntity()) {
    guitest::TextRes res(text);
    CTargetingSystem targeting;
    TNavInfo navigation;
    CBehaviour* behaviour = CBehaviour::New(TEntityName("test"));
    const bool loaded = behaviour->Load(res.Root(), entity, eBehaviourMain, &targeting, &navigation);
    CBehaviour::Delete(behaviour);
    return loaded;
}

// Looks for the part anywhere in any report gathered so far, so a test that wants the report of
// one certain load has to call ClearAIReports before it.
bool Reported(const char* part) {
    for (const std::string& line : GetAIReports()) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Each row is loaded as state "s" of a fresh behaviour. The last row repeats a kind in capitals to
// show that the case of the type key does not matter.
TEST(AIStateFactory, MakesEveryKindByItsTypeKey) {
    const struct {
        const char* state;
        CAIState::EType type;
    } kinds[] = {
        {"{ .type idle }", CAIState::eAIStateIdle},
        {"{ .type change_behaviour .params { .dest other_behaviour } }", CAIState::eAIStateChangeBehaviour},
        {"{ .type corpse }", CAIState::eAIStateCorpse},
        {"{ .type hit }", CAIState::eAIStateHit},
        {"{ .type follow_path .params { .type patrol } }", CAIState::eAIStateFollowPath},
        {"{ .type shoot }", CAIState::eAIStateShoot},
        {"{ .type blank }", CAIState::eAIStateBlank},
        {"{ .type vehicle_shoot }", CAIState::eAIStateVehicleShoot},
        {"{ .type alerted }", CAIState::eAIStateAlerted},
        {"{ .type change_weapon }", CAIState::eAIStateChangeWeapon},
        {"{ .type reload }", CAIState::eAIStateReload},
        {"{ .type search }", CAIState::eAIStateSearch},
        {"{ .type SHOOT }", CAIState::eAIStateShoot},  // keys ignore case
    };
    for (const auto& kind : kinds) {
        guitest::TextRes res(OneState(kind.state));
        CTargetingSystem targeting;
        TNavInfo navigation;
        CBehaviour* behaviour = CBehaviour::New(TEntityName("test"));
        // Has to stop the test on failure, since the checks below read the state that only a
        // loaded behaviour holds.
        ASSERT_TRUE(behaviour->Load(res.Root(), CEntity(), eBehaviourMain, &targeting, &navigation)) << kind.state;
        const CAIState* state = behaviour->FindState(TEntityName("s"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->mType, kind.type) << kind.state;
        EXPECT_STREQ(CAIState::GetTypeKey(state->mType), CAIState::GetTypeKey(kind.type));
        // The state keeps the very pointers handed to Load, not copies of the objects, so both
        // objects must live as long as the behaviour does.
        EXPECT_EQ(state->mTargeting, &targeting);
        EXPECT_EQ(state->mNavInfo, &navigation);
        EXPECT_EQ(state->mBehaviour, behaviour);
        // No tick has run yet: Load by itself makes the initial state current.
        EXPECT_EQ(CBehaviourProbe(*behaviour).GetCurrentState(), state) << "the initial state is current";
        CBehaviour::Delete(behaviour);
    }
}

// Each row: a behaviour that must not load and the report that says why.
TEST(AIStateFactory, SchemaErrorsFailTheBehaviourWithAReport) {
    // The text is a std::string because most rows are built by OneState, whose temporary result
    // would be gone by the time the loop reads a bare pointer. The report is only a part of the
    // message, so the words around it are free to change.
    const struct {
        std::string text;
        const char* report;
    } failures[] = {
        {OneState("{ .params { } }"), "has no \"type\""},
        {OneState("{ .type dance }"), "unknown type \"dance\""},
        {OneState("{ .type blank .params [ 1 ] }"), "\"params\" is no dictionary"},
        {OneState("{ .type blank .params { .alertness dazed } }"), "\"alertness\" \"dazed\""},
        {OneState("{ .type blank .links { } }"), "\"links\" is no array"},
        {OneState("{ .type blank .links [ other { } s ] }"), "a target without conditions"},
        {OneState("{ .type blank .links [ other [ ] ] }"), "are no dictionary"},
        {OneState("{ .type blank .links [ other { .see_ghosts [ ] } ] }"), "\"see_ghosts\" is unknown"},
        {OneState("{ .type blank .links [ other { .check_alertness [ awake ] } ] }"), "takes only \"alerted\""},
        {OneState("{ .type blank .links [ other { .missed_shots [ 0 ] } ] }"), "\"missed_shots\" needs a count"},
        {OneState("{ .type blank .links [ other { .missed_shots [ ] } ] }"), "\"missed_shots\" needs a count"},
        {OneState("{ .type blank .links [ other { .missed_shots [ -2 ] } ] }"), "\"missed_shots\" needs a count"},
        {OneState("{ .type blank .links [ other { .check_near_player [ ] } ] }"), "needs a distance"},
        {OneState("{ .type blank .links [ other { .check_far_from_player [ ] } ] }"), "needs a distance"},
        {OneState("{ .type blank .links [ other { .sound_heard [ bark ] } ] }"), "\"bark\", no AI sound"},
        {OneState("{ .type blank .links [ other { .inside_cover [ low wall ] } ] }"), "is no cover type"},
        {OneState("{ .type follow_path .params { .type swim } }"), "\"swim\" is none of"},
        {OneState("{ .type follow_path .params { .type cover .eval_dst { .lucky [ ] } } }"), "\"lucky\" is unknown"},
        {OneState("{ .type change_behaviour }"), "\"dest\" names no behaviour"},
        {OneState("{ .type idle .params { .anim [ ] } }"), "\"anim\" names no animation"},
        {"{ .states { .s { .type blank } } }", "no \"initial_state\""},
        {"{ .states { .s { .type blank } } .initial_state t }", "\"t\" names no state"},
        {OneState("{ .type blank }", ".alert_sounds [ player_shoot bark ]"), "\"bark\" is no AI sound"},
        {OneState("{ .type blank }", ".targeting { }"), "no \"aim_dispersion\""},
        {OneState("{ .type blank }", ".targeting { .aim_dispersion [ { .name d .type spray } ] }"), "\"spray\""},
        {OneState("{ .type blank }", ".targeting { .aim_dispersion [ { .name d .type progressive } ] }"),
         "needs \"num_shoots\" or \"time\""},
        {"[ 1 2 ]", "the file is no dictionary"},
    };
    // Without clearing for each row, a report left by an earlier row could satisfy a later one:
    // three rows in succession expect the same "missed_shots" message.
    for (const auto& failure : failures) {
        ClearAIReports();
        EXPECT_FALSE(Loads(failure.text)) << failure.text;
        // A load that fails silently, or for another reason than the row means, is caught here and
        // not by the check above.
        EXPECT_TRUE(Reported(failure.report)) << failure.text << " should report " << failure.report;
    }
    // What the same conditions accept.
    for (const char* link : {"check_alertness [ alerted ]", "missed_shots [ 3 ]", "sound_heard [ player_step ]",
                             "check_near_player [ 4. ]", "combat_engaged [ ]", "prob [ 0.25 ]", "finished [ ]",
                             "time_from_last_activation [ 2. ]", "has_anim_mark [ aim cover ]",
                             "inside_cover [ low middle ]", "empty_weapon [ ]", "check_dead [ ]", "check_hit [ ]",
                             "check_player_ahead_of_ally [ ]", "check_player_behind_ally [ ]",
                             "player_on_previous_ally_area [ ]", "no_combat_engaged [ 5 ]", "check_far_from_player [ 2 ]"}) {
        // The leading dot and the dictionary braces are added here, so "prob [ 0.25 ]" becomes the
        // link "other { .prob [ 0.25 ] }". Only the result is checked, hence no clearing of
        // reports in this loop.
        EXPECT_TRUE(Loads(OneState("{ .type blank .links [ other { ." + std::string(link) + " } ] }"))) << link;
    }
    // Compare the row ".targeting { }" above, which fails: the "aim_dispersion" key must be there
    // once .targeting is, but its list may be empty.
    EXPECT_TRUE(Loads(OneState("{ .type blank }", ".targeting { .aim_dispersion [ ] }")))
        << "an empty dispersion list takes the default burst";
}

TEST(AIStateFactory, CommonParamsAndTheirDefaults) {
    // State "plain" has no .params at all and shows the defaults; "seen" sets each of the same
    // values to something other than its default, so a value that was not read would show.
    guitest::TextRes res(
        "{ .states { .plain { .type blank }"
        " .seen { .type blank .params { .visibility { .min_distance 4. .max_distance 50 .view_cone true }"
        " .alertness ALERTED } } } .initial_state plain }");
    CBehaviour* behaviour = CBehaviour::New(TEntityName("test"));
    // Blank states load without a targeting system or navigation, so both may be null here.
    ASSERT_TRUE(behaviour->Load(res.Root(), CEntity(), eBehaviourMain, nullptr, nullptr));
    const CAIState* plain = behaviour->FindState(TEntityName("plain"));
    EXPECT_FLOAT_EQ(plain->mVisibilityCheck.nearDistance, 2.5f);
    EXPECT_FLOAT_EQ(plain->mVisibilityCheck.maxDistance, 30.0f);
    EXPECT_FALSE(plain->mVisibilityCheck.checkFieldOfView);
    // Zero is also what GetAlertnessByName gives for a name it does not know, so it can never
    // stand for a real demand.
    EXPECT_EQ(plain->mAlertness, 0) << "no demand";
    const CAIState* seen = behaviour->FindState(TEntityName("seen"));
    EXPECT_FLOAT_EQ(seen->mVisibilityCheck.nearDistance, 4.0f);
    // The file writes 50 without a point and 4. with one; both forms are read as a float.
    EXPECT_FLOAT_EQ(seen->mVisibilityCheck.maxDistance, 50.0f);
    EXPECT_TRUE(seen->mVisibilityCheck.checkFieldOfView);
    // Written in capitals in the text, so alertness names ignore case just as type keys do.
    EXPECT_EQ(seen->mAlertness, eAlertnessAlerted);
    // The three names a state may demand; "dazed" in the failure table shows that another name
    // fails the load.
    for (const char* name : {"sleeping", "awake", "alerted"}) {
        EXPECT_TRUE(Loads(OneState(std::string("{ .type blank .params { .alertness ") + name + " } }"))) << name;
    }
    CBehaviour::Delete(behaviour);
}

// Seconds become ticks (x 30, truncated); what lies outside saturates with a report.
TEST(AIStateFactory, SecondsBecomeTicksAndOutOfRangeValuesSaturate) {
    // Each pair is a base and a variation. The values cover a fraction of a tick, a negative time,
    // a time far too long, and a count that must not be multiplied by 30.
    guitest::TextRes res(
        "{ .states { .s { .type shoot .params { .aim_time [ 1.25 0.5 ] .cover_time [ -3. 0. ]"
        " .sniping_time [ 1000000000. 0. ] .misses_to_change [ 4 -1 ] .mode { .shoot [ 5 1 ] } } } }"
        " .initial_state s }");
    CTargetingSystem targeting;
    CBehaviour* behaviour = CBehaviour::New(TEntityName("test"));
    // Cleared so that the two range reports looked for below can only come from this load.
    ClearAIReports();
    // Two of the times are out of range and the load still succeeds: a bad time is reported and
    // limited, whereas the schema errors above fail the whole behaviour.
    ASSERT_TRUE(behaviour->Load(res.Root(), CEntity(), eBehaviourMain, &targeting, nullptr));
    // The cast gives null both when the state is not found and when it is of another kind, so the
    // one check after it covers both.
    const auto* shoot = dynamic_cast<const CAIShootState*>(behaviour->FindState(TEntityName("s")));
    ASSERT_NE(shoot, nullptr);
    // 1.25 x 30 = 37.5, and the fraction is dropped, not rounded up to 38.
    EXPECT_EQ(shoot->mAimTime.mBase, 37) << "1.25 s, truncated";
    // 0.5 x 30 = 15: the variation is converted to ticks like the base.
    EXPECT_EQ(shoot->mAimTime.mVariation, 15);
    EXPECT_EQ(shoot->mCoverTime.mBase, 0) << "a negative time saturates at 0";
    // Unlimited, this would be 1000000000 x 30 = 30000000000 ticks, more than a 32-bit integer can
    // hold.
    EXPECT_EQ(shoot->mSnipingTime.mBase, kMaxAITicks) << "a huge one at a day of ticks";
    EXPECT_TRUE(Reported("\"cover_time\" out of range"));
    EXPECT_TRUE(Reported("\"sniping_time\" out of range"));
    EXPECT_EQ(shoot->mMissesToChange.mBase, 4) << "counts are not converted";
    // A negative count variation has a meaning of its own and must stay as written, unlike the
    // negative time above, which becomes 0.
    EXPECT_EQ(shoot->mMissesToChange.mVariation, -1) << "a count's -1 is 30 % of the base";
    // The number of misses is already drawn when the load returns, and it is at least 1 before any
    // tick has run.
    EXPECT_GE(shoot->mRemainingMisses, 1u);
    EXPECT_EQ(shoot->mMode.mName, TEntityName("shoot"));
    EXPECT_EQ(shoot->mMode.mRange.mBase, 5);
    // The text gives no alternate mode and no aim module, so the checks from here on show
    // defaults.
    EXPECT_EQ(shoot->mAltMode.mName, TEntityName("shoot")) << "the alternate default: one round";
    EXPECT_EQ(shoot->mAltMode.mRange.mBase, 1);
    EXPECT_EQ(shoot->mAimModule, TEntityName("default"));
    CBehaviour::Delete(behaviour);
}

TEST(AILibrary, PackagedTableMakesTheGrunt) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    CAILibrary library;
    // Both refused loads are made on the same library that then loads the real table, so a failed
    // load must leave it usable.
    EXPECT_FALSE(library.Load(package.Root("data/ai_table.bin"), nullptr)) << "no resource manager";
    EXPECT_FALSE(library.Load(vdl::res::CResLock(), package.Resources())) << "no table";
    ASSERT_TRUE(library.Load(package.Root("data/ai_table.bin"), package.Resources()));
    // The arena's three and the campaign's missions' seventeen.
    EXPECT_EQ(CAILibraryProbe(library).GetCount(), 20u);
    CTargetingSystem targeting;
    TNavInfo navigation;
    // Asked for in capitals although the checks below use "grunt": the lookup ignores case. The
    // caller owns the behaviour and has to give it back through CBehaviour::Delete.
    CBehaviour* grunt = library.CreateBehaviour(TEntityName("GRUNT"), CEntity(), eBehaviourMain, &targeting,
                                                &navigation);
    ASSERT_NE(grunt, nullptr);
    EXPECT_EQ(CBehaviourProbe(*grunt).GetStates().size(), 5u);
    EXPECT_EQ(CBehaviourProbe(*grunt).GetCurrentState()->mName, TEntityName("idle"));
    EXPECT_EQ(CBehaviourProbe(*grunt).GetCurrentState()->mAlertness, eAlertnessAwake);
    // Stops the test if the size is wrong, because the next line reads element 0.
    ASSERT_EQ(CBehaviourProbe(*grunt).GetAlertSounds().size(), 1u);
    EXPECT_EQ(CBehaviourProbe(*grunt).GetAlertSounds()[0], eAISoundPlayerShoot);
    const auto* follow = dynamic_cast<const CAIFollowPathState*>(grunt->FindState(TEntityName("follow_path")));
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->mFollowType, eFollowPathCover);
    EXPECT_EQ(follow->mEvaluators.size(), 9u) << "one evaluator of each kind";
    EXPECT_EQ(grunt->FindState(TEntityName("shoot"))->mLinks.size(), 3u);
    // The dispersions of the behaviour file end up in the targeting system passed to
    // CreateBehaviour, so they are looked up there and not in the behaviour.
    const TAimDispersion* settle = targeting.FindDispersion(TEntityName("settle"));
    ASSERT_NE(settle, nullptr);
    EXPECT_EQ(settle->GetType(), eAimDispersionProgressive);
    CBehaviour::Delete(grunt);
    // Every other behaviour of the table parses and is made.
    for (const char* other : {"ally", "lookout", "tank_crew", "gunner", "rocketeer", "driver", "sentry", "sniper",
                              "guard", "ally_idle", "ally_follow", "ally_move", "ally_combat", "watchman"}) {
        // Made in the second slot, while the grunt took the main one, and with the same targeting
        // system used again for one behaviour after another.
        CBehaviour* made = library.CreateBehaviour(TEntityName(other), CEntity(), eBehaviourSecond, &targeting,
                                                   &navigation);
        EXPECT_NE(made, nullptr) << other;
        CBehaviour::Delete(made);
    }
    ClearAIReports();
    // An unknown name gives null and a report, so a caller has to check the result before using
    // it.
    EXPECT_EQ(library.CreateBehaviour(TEntityName("paratrooper"), CEntity(), eBehaviourMain, &targeting,
                                      &navigation),
              nullptr);
    EXPECT_TRUE(Reported("no behaviour \"paratrooper\""));
    // The name is one that was made above, so only the type can be what makes this fail.
    EXPECT_EQ(library.CreateBehaviour(TEntityName("grunt"), CEntity(), eBehaviourNone, &targeting, &navigation),
              nullptr)
        << "type -1 fails";
}

// The table may come from the user's folder: only references inside the
// content are followed; the later entry of a name wins.
TEST(AILibrary, TableReferencesStayInsideTheContent) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    // One entry for each case: a path climbing out with "..", a path from the root, a file that
    // does not exist, a number in place of a reference, and two names for the same good file.
    guitest::TextRes table(
        "{ .outside @\"../data/ai/grunt.bin\" .rooted @\"/data/ai/grunt.bin\" .missing @\"data/ai/none.bin\""
        " .empty 3 .twice @\"data/ai/grunt.bin\" .grunt @\"data/ai/grunt.bin\" }");
    CAILibrary library;
    ClearAIReports();
    // Four of the six entries are refused, yet the table loads: a bad entry is left out and does
    // not take the others with it.
    ASSERT_TRUE(library.Load(table.Root(), package.Resources()));
    EXPECT_EQ(CAILibraryProbe(library).FindBehaviour(TEntityName("outside")), nullptr);
    EXPECT_EQ(CAILibraryProbe(library).FindBehaviour(TEntityName("rooted")), nullptr);
    EXPECT_EQ(CAILibraryProbe(library).FindBehaviour(TEntityName("missing")), nullptr);
    EXPECT_EQ(CAILibraryProbe(library).FindBehaviour(TEntityName("empty")), nullptr);
    EXPECT_TRUE(Reported("\"outside\" names a file outside the content"));
    EXPECT_TRUE(Reported("\"missing\" file does not load"));
    // Shows that the name was there before it is replaced; without this, the null expected below
    // would prove nothing.
    ASSERT_NE(CAILibraryProbe(library).FindBehaviour(TEntityName("twice")), nullptr);
    // A later entry of the same name (which text resources cannot write, but
    // binary ones can) replaces the earlier one.
    library.AddBehaviour(TEntityName("TWICE"), package.Root("data/enemy_table.bin"));
    CTargetingSystem targeting;
    // There is no falling back to the earlier entry when the later one cannot make a behaviour.
    EXPECT_EQ(library.CreateBehaviour(TEntityName("twice"), CEntity(), eBehaviourMain, &targeting, nullptr), nullptr)
        << "the later file (no behaviour) replaced the grunt";
    // The same file under its other name still works, so replacing an entry touches that name
    // alone.
    CBehaviour* grunt = library.CreateBehaviour(TEntityName("grunt"), CEntity(), eBehaviourMain, &targeting, nullptr);
    EXPECT_NE(grunt, nullptr);
    CBehaviour::Delete(grunt);
}

// Links: tried in file order, all conditions in order, the first that fires
// and whose target is ready switches; at most one switch a tick.
TEST(AIBehaviour, LinksFireInOrderOncePerTick) {
    AIRun run;
    run.Soldier(At(0, 0));
    // State "a" tries four links: "missing" is no state, "nowhere" is not ready, "b" has a
    // probability of 1, and "c" has no conditions. Empty conditions hold at once, so "c" would be
    // entered if "b" were passed over or tried after it.
    run.Load(
        "{ .states {"
        " .a { .type blank .links [ missing { } nowhere { } b { .prob [ 1 ] } c { } ] }"
        " .nowhere { .type follow_path .params { .type patrol } }"
        " .b { .type blank .links [ b { .time_from_last_activation [ 0.1 ] } ] }"
        " .c { .type blank } } .initial_state a }");
    // The pointer stays good over all the ticks below, because switching states does not make new
    // ones.
    CAIState* b = run.mBehaviour->FindState(TEntityName("b"));
    run.Tick();
    EXPECT_EQ(run.Current(), b) << "no state and a state not ready are passed; the first that holds wins";
    EXPECT_EQ(b->mLastActivationTick, 1u);
    // 0.1 s is 3 ticks. Entered on tick 1, the state is only 1 and 2 ticks old on ticks 2 and 3;
    // on tick 4 it is 4 - 1 = 3 ticks old and its link fires.
    run.Run(2);
    EXPECT_EQ(b->mLastActivationTick, 1u) << "3 ticks of 0.1 s have not passed";
    run.Tick();
    EXPECT_EQ(run.Current(), b) << "a link to itself restarts the state";
    EXPECT_EQ(b->mLastActivationTick, 4u);
    // 0 means a state that was never entered, which also proves the links stopped at "b". A name
    // without a state gives a different value, so the two cases can be told apart.
    EXPECT_EQ(run.mBehaviour->GetStateLastActivationTick(TEntityName("c")), 0u);
    EXPECT_EQ(run.mBehaviour->GetStateLastActivationTick(TEntityName("z")), 0xFFFFFFFFu) << "no such state";
}

// An alertness demand is posted every tick it differs; an alerted soldier hit
// every tick reacts on the first hit tick and again after ten more.
TEST(AIBehaviour, AlertnessDemandAndImpactCooldown) {
    AIRun run;
    // Set before the behaviour loads, so that the soldier already differs from what state "calm"
    // demands on the first tick.
    run.Soldier(At(0, 0)).GetState().SetAlertness(eAlertnessAlerted, eAlertCauseStage, -1);
    run.Load(
        "{ .states { .calm { .type blank .params { .alertness awake } .links [ alert { .check_hit [ ] } ] }"
        " .alert { .type alerted } } .initial_state calm }");
    // Run before mBefore is set, so tick 1 has no hit and the soldier is still in "calm" when the
    // damage begins on tick 2.
    run.Tick();
    // The numbers are the alertness and its cause: 2 is "awake" and 9 is "AI_param", in the order
    // of the name tables.
    EXPECT_EQ(run.Count("SetAlertness(2/9)"), 1u);
    // Called ahead of each tick, so the damage is already there when that tick checks its links.
    run.mBefore = [&](uint32_t) {
        run.mSoldier.GetState().AddDamage(0, eEntityPlayer, 1.0f, GVec3<float>(5, 0, 0), GVec3<float>(0, 0, 0),
                                          nullptr, false, true);
        run.mSoldier.GetIntention().AddAction(eActionFocusOnTarget).mPayload = TFocusOnTarget{TEntityName("player")};
    };
    // The mark is set from the start and never taken away in this test.
    run.mAnimator->At(0, {"alerted"});
    // Fourteen more ticks end the run at tick 15.
    run.Run(14);
    run.ExpectTrace("alerted_hit_every_tick");
    EXPECT_EQ(run.FirstTick("alert:1"), 2u) << "hit on tick 2: the link fires";
    EXPECT_EQ(run.Count("SetAnimation(receive_impact)"), 1u) << "the tick after the tag, and again after ten";
}

}  // namespace
