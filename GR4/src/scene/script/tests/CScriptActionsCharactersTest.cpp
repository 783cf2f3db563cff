// The ally, AI behaviour, entity and vehicle actions of a mission script on
// a level of the running front end: what each posts into the characters'
// intentions, and the effect once the level's tick has carried it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/CAIController.h"
#include "ai/CAILibrary.h"
#include "ai/CBehaviour.h"
#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CVehicle.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/puppeteers/CCharacterPuppeteer.h"
#include "scene/script/CScriptActionsAlly.h"
#include "scene/script/CScriptActionsEntity.h"
#include "scene/script/CScriptActionsVehicle.h"
#include "scene/script/CScriptMgr.h"
#include "GuiResFixture.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TStr = CScriptAction::TStr;
using V3 = GVec3<float>;

// A player, the ally "ally", enemies e0 and e1 of stage 1 and e2 of stage 2,
// the vehicle "car" standing at (40, 0, 0) and the rails path
// "line_rails_1" from (0, 0, 0) to (30, 0, 0).
const char* const kLevel =
    "{ .entities [ { .name player .type player } { .name ally .type ally }"
    " { .name e0 .type enemy .position <5. 5. 0.> } { .name e1 .type enemy .position <6. 5. 0.> }"
    " { .name e2 .type enemy .position <7. 5. 0.> } { .template barrel .name car .position <40. 0. 0.> } ] }";

class ScriptCharacters : public leveltest::LevelFixture {
protected:
    CLevelImpl& Level() {
        CLevelImpl& level = Loaded(kLevel);
        CLevelImplProbe(level).SetAllyEntity(level.GetEntities().Find(TStr("ally")).GetImpl());
        for (const auto& e : {std::make_pair("e0", 1), std::make_pair("e1", 1), std::make_pair("e2", 2)}) {
            CEntityImpl* enemy = level.GetEntities().Find(TStr(e.first)).GetImpl();
            enemy->mStage = e.second;
            // Awake and walking (as their controllers would make them), so
            // that their bodies move.
            enemy->mState.SetAlertness(eAlertnessAwake, eAlertCauseNone, -1);
            enemy->mState.SetPhysicsMode(1);
            if (phy::CGeom* body = enemy->mState.GetPhyGeom()) body->SetEnabled(true);
        }
        CEntity car = level.GetEntities().Find(TStr("car"));
        car.SetType(eEntityPickupItem);
        mVehicle = dtl::CRefPtr<CVehicle>(new CVehicle());
        mVehicle->mMaxSpeed = 0.3f;
        car.GetState().SetVehicle(mVehicle.Get());
        EXPECT_TRUE(level.GetLogicMap().AddPath(TLogicStr("line_rails_1"), {V3(0, 0, 0), V3(30, 0, 0)}));
        return level;
    }
    // Starts the script (one activation pass); false when it does not load.
    bool Run(CLevelImpl& level, const std::string& actions) {
        mScript.reset(new guitest::TextRes("{ .actions { " + actions + " } }"));
        return level.GetScriptMgr().Init(&CLevelImplProbe(level).GetScriptHost(), mScript->Root());
    }
    // One script update alone: what the actions posted is still pending.
    static void UpdateScript(CLevelImpl& level) { level.GetScriptMgr().Update(); }
    static CScriptAction* Action(CLevelImpl& level, const char* name) {
        const CScriptMgr::TScript* script = level.GetScriptMgr().GetScript(level.GetScriptMgr().GetMainScript());
        for (CScriptAction* action : script != nullptr ? script->all : CScriptAction::TList()) {
            if (action->GetName() == TStr(name)) return action;
        }
        return nullptr;
    }
    static int State(CLevelImpl& level, const char* name) {
        const CScriptAction* action = Action(level, name);
        return action != nullptr ? int(action->GetState()) : -9;
    }
    // One action made by the factory from its dictionary text.
    std::unique_ptr<CScriptAction> Make(CLevelImpl& level, const char* type, const std::string& dict) {
        guitest::TextRes text(dict);
        return std::unique_ptr<CScriptAction>(CScriptAction::CreateAction(0, TStr("a"),
                                                                          CScriptAction::GetTypeFromName(TStr(type)),
                                                                          text.Root(), CLevelImplProbe(level).GetScriptHost()));
    }
    static CEntityIntention& Intention(CLevelImpl& level, const char* name) {
        return level.GetEntities().Find(TStr(name)).GetIntention();
    }
    static V3 Position(CLevelImpl& level, const char* name) {
        return level.GetEntities().Find(TStr(name)).GetState().GetPhyPosQuat().mPos;
    }

    std::unique_ptr<guitest::TextRes> mScript;
    dtl::CRefPtr<CVehicle> mVehicle;
};

// What a posted action holds, as text, for one table of expectations.
std::string Describe(const TAction& action) {
    const std::string type = std::to_string(int(action.mType)) + ":";
    if (const auto* a = action.Get<TAlertnessChange>()) {
        return type + std::to_string(a->mAlertness) + "," + std::to_string(a->mCause) + "," + std::to_string(a->mDelay);
    }
    if (const auto* b = action.Get<TBehaviourChange>()) {
        return type + b->mBehaviour.GetText() + "," + std::to_string(b->mValue) + "," + std::to_string(int(b->mFlag));
    }
    if (const auto* m = action.Get<TAnimationMode>()) {
        return type + m->mMode.GetText() + "," + std::to_string(int(m->mOn)) + "," + std::to_string(int(m->mFlag));
    }
    if (const auto* n = action.Get<TEntityName>()) return type + n->GetText();
    if (const auto* f = action.Get<float>()) return type + std::to_string(*f);
    if (const auto* v = action.Get<V3>()) {
        return type + std::to_string(v->x) + "," + std::to_string(v->y) + "," + std::to_string(v->z);
    }
    if (const auto* f = action.Get<TFocusOnTarget>()) {
        return type + f->mTarget.GetText() + "," + std::to_string(f->mValue) + "," + std::to_string(f->mTime);
    }
    return type + (action.Get<std::monostate>() != nullptr ? "-" : "?");
}

std::vector<std::string> Posted(const CEntityIntention& intention) {
    std::vector<std::string> out;
    for (const TAction& action : intention.GetActions()) out.push_back(Describe(action));
    return out;
}

std::string F(float value) { return std::to_string(value); }

// Each ally and behaviour action posts its intention actions with their
// payloads into its character, in the script's update, and ends as it says.
TEST_F(ScriptCharacters, AllyAndBehaviourActionsPostTheirIntentions) {
    const float tick = 30.0f;
    const struct {
        const char* name;
        const char* action;
        const char* character;
        std::vector<std::string> posted;
        int state;
    } cases[] = {
        {"ally_enabled", ".type ally_enabled", "ally", {"3:2,10,-1"}, 2},
        {"ally_disabled", ".type ally_disabled", "ally", {"3:1,10,-1"}, 2},
        {"change_behaviour by name", ".type change_behaviour .entity e0 .behaviour lookout .wait_state_finish true",
         "e0", {"27:lookout,0,1"}, 2},
        {"ally_change_behaviour ignores entity", ".type ally_change_behaviour .entity e0 .behaviour grunt", "ally",
         {"27:grunt,0,0"}, 2},
        {"set_animation with a mode", ".type set_animation .entity e0 .mode mode_crouch .enabled false", "e0",
         {"40:mode_crouch,0,1"}, 1},
        {"ally_set_animation with a name", ".type ally_set_animation .name tp_wave", "ally", {"42:tp_wave"}, 1},
        {"ally_follow_path running", ".type ally_follow_path .dest line_ally_a .mode follow", "ally",
         {"27:ally_follow,0,0", "40:mode_crouch,0,1", "43:line_ally_a", "41:" + F(5.1f / tick) + "," +
          F(0.75f / tick) + ",0.000000", "4:" + F(5.4f / tick)}, 1},
        {"ally_follow_path walking crouched", ".type ally_follow_path .dest p .mode move .run false .crouch true",
         "ally",
         {"27:ally_move,0,0", "40:mode_crouch,1,1", "43:p",
          "41:" + F(DEFAULT_RUN_SPEED) + "," + F(DEFAULT_STOP_SPEED) + ",0.000000", "4:" + F(DEFAULT_SPEED)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level();
        level.GetEntities().Find(TStr(c.character)).GetIntention().AllDone();
        ASSERT_TRUE(Run(level, std::string(".a { ") + c.action + " }"));
        UpdateScript(level);
        EXPECT_EQ(Posted(Intention(level, c.character)), c.posted);
        EXPECT_EQ(State(level, "a"), c.state);
    }
    EXPECT_EQ(DEFAULT_RUN_SPEED, 7.2f / 30.0f);
    EXPECT_EQ(DEFAULT_SPEED, 1.5f / 30.0f);
}

// The character carries them out in the same tick: the disabled ally, even
// one at life 0, comes back to full life and vanishes; enabled, it shows.
TEST_F(ScriptCharacters, TheAllySwitchedOffVanishesAndComesBack) {
    CLevelImpl& level = Level();
    CEntity ally = level.GetEntities().Find(TStr("ally"));
    ally.GetState().SetAlertness(eAlertnessAwake, eAlertCauseNone, -1);
    ally.GetState().SetVisible(true);
    ally.GetState().SetLife(0.0f);
    ASSERT_TRUE(Run(level, ".off { .type ally_disabled } .on { .type ally_enabled .conditions [ off ] }"));
    level.OnTick();
    EXPECT_EQ(ally.GetState().GetLife(), ally.GetState().GetMaxLife());
    EXPECT_EQ(ally.GetState().GetAlertness(), int(eAlertnessSleeping));
    EXPECT_FALSE(ally.GetState().IsVisible());
    level.OnTick();
    EXPECT_EQ(ally.GetState().GetAlertness(), int(eAlertnessAwake));
    EXPECT_TRUE(ally.GetState().IsVisible());

    // Without an ally both cancel.
    CLevelImplProbe(level).SetAllyEntity(nullptr);
    ASSERT_TRUE(Run(level, ".off { .type ally_disabled } .on { .type ally_enabled }"));
    UpdateScript(level);
    EXPECT_EQ(State(level, "off"), 3);
    EXPECT_EQ(State(level, "on"), 3);
}

// Of two posts of one value within a tick the later wins; animation modes
// (value 40) all stay.
TEST_F(ScriptCharacters, TheLaterPostOfATickWinsExceptAnimationModes) {
    CLevelImpl& level = Level();
    Intention(level, "e0").AllDone();
    ASSERT_TRUE(Run(level,
                    ".a { .type change_behaviour .entity e0 .behaviour grunt }"
                    " .b { .type change_behaviour .entity e0 .behaviour lookout }"
                    " .c { .type set_animation .entity e0 .mode mode_aim }"
                    " .d { .type set_animation .entity e0 .mode mode_crouch .enabled false }"));
    UpdateScript(level);
    EXPECT_EQ(Posted(Intention(level, "e0")),
              (std::vector<std::string>{"27:lookout,0,0", "40:mode_aim,1,1", "40:mode_crouch,0,1"}));
}

// The area wins over the name: without a living, awake enemy standing in it
// the change is cancelled though the named character exists; set_animation
// completes without effect instead.
TEST_F(ScriptCharacters, AnEnemyInAreaIsSearchedBeforeTheName) {
    CLevelImpl& level = Level();
    level.GetLogicMap().AddArea(AREA_TRIGGER, TLogicStr("yard"),
                                GPosQuat<float>(V3(5, 5, 0), numeric::TQuaternion<float>()), V3(2, 2, 2));
    CEntity e0 = level.GetEntities().Find(TStr("e0"));
    ASSERT_TRUE(Run(level,
                    ".a { .type change_behaviour .entity e1 .enemy_in_area yard .behaviour grunt }"
                    " .b { .type set_animation .entity e1 .enemy_in_area yard .name tp_wave }"));
    Intention(level, "e1").AllDone();
    UpdateScript(level);
    EXPECT_EQ(State(level, "a"), 3);
    EXPECT_EQ(State(level, "b"), 2);
    EXPECT_TRUE(Posted(Intention(level, "e1")).empty());

    e0.GetState().SetAlertness(eAlertnessAwake, eAlertCauseNone, -1);
    e0.GetAwareness().GetCurrentAreas().push_back(level.GetLogicMap().FindArea(TLogicStr("yard")));
    e0.GetIntention().AllDone();
    ASSERT_TRUE(Run(level, ".a { .type change_behaviour .entity e1 .enemy_in_area yard .behaviour grunt }"));
    UpdateScript(level);
    EXPECT_EQ(State(level, "a"), 2);
    EXPECT_EQ(Posted(e0.GetIntention()), std::vector<std::string>{"27:grunt,0,0"});
}

// A started animation: the action waits until the animator has left it,
// clears the flag and completes; a target gone meanwhile completes it.
TEST_F(ScriptCharacters, SetAnimationWaitsUntilTheAnimationIsLeft) {
    CLevelImpl& level = Level();
    CEntity e0 = level.GetEntities().Find(TStr("e0"));
    ASSERT_TRUE(Run(level, ".a { .type set_animation .entity e0 .name tp_wave }"));
    UpdateScript(level);
    UpdateScript(level);
    UpdateScript(level);
    EXPECT_EQ(State(level, "a"), 1);
    e0.GetAwareness().SetAnimationChanged(true);
    UpdateScript(level);
    EXPECT_EQ(State(level, "a"), 2);
    EXPECT_FALSE(e0.GetAwareness().HasAnimationChanged());

    ASSERT_TRUE(Run(level, ".a { .type set_animation .entity e0 .name tp_wave }"));
    UpdateScript(level);
    e0.SetName(TStr("gone"));
    UpdateScript(level);
    EXPECT_EQ(State(level, "a"), 2);
}

// The follow-path action ends on the AI's report of its own path: arrived
// completes, given up cancels; either way the ally rests ("ally_idle"). A
// report of another path stays for its owner.
TEST_F(ScriptCharacters, FollowPathEndsOnTheReportOfItsPath) {
    const struct {
        const char* name;
        std::vector<std::pair<EActionType, const char*>> reports;
        int state;
        std::vector<std::string> left;  // reports still pending afterwards
    } cases[] = {
        {"arrived", {{eActionAllyArrived, "line_ally_a"}}, 2, {}},
        {"blocked, given up", {{eActionAllyMissed, "line_ally_a"}}, 3, {}},
        {"another path's arrival", {{eActionAllyArrived, "line_ally_old"}}, 1, {"44:line_ally_old"}},
        {"both, ours arrived", {{eActionAllyArrived, "line_ally_a"}, {eActionAllyMissed, "line_ally_a"}}, 2,
         {"45:line_ally_a"}},
        {"arrival of another hides our miss",
         {{eActionAllyArrived, "line_ally_old"}, {eActionAllyMissed, "line_ally_a"}}, 1,
         {"44:line_ally_old", "45:line_ally_a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level();
        CEntityIntention& ally = Intention(level, "ally");
        ASSERT_TRUE(Run(level, ".walk { .type ally_follow_path .dest line_ally_a .mode follow }"));
        UpdateScript(level);
        ally.AllDone();
        for (const auto& report : c.reports) ally.AddAction(report.first).mPayload = TEntityName(report.second);
        UpdateScript(level);
        EXPECT_EQ(State(level, "walk"), c.state);
        std::vector<std::string> left;
        std::string behaviour;
        for (const TAction& action : ally.GetActions()) {
            if (action.mType == eActionAllyArrived || action.mType == eActionAllyMissed) left.push_back(Describe(action));
            if (action.mType == eActionChangeBehaviour) behaviour = Describe(action);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(behaviour, c.state == 1 ? "" : "27:ally_idle,0,0");
    }
}

// A newer follow-path action ends the older one in the tick it starts, as
// its "previous_actions" says (cancelled by default); the older one is not
// updated again and sits in the list of its state.
TEST_F(ScriptCharacters, ANewerFollowPathEndsTheOlder) {
    const struct {
        const char* previous;
        int state;
    } cases[] = {{"", 3}, {".previous_actions completed", 2}, {".previous_actions cancel", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        CLevelImpl& level = Level();
        ASSERT_TRUE(Run(level, std::string(".old { .type ally_follow_path .dest line_ally_old .mode move .run false }"
                                           " .go { .type check_setting .setting follow_go .cancel_if_not false }"
                                           " .new { .type ally_follow_path .dest line_ally_new .mode follow "
                                           ".conditions [ go ] ") + c.previous + " }"));
        SetReal("follow_go", 0.0f);
        UpdateScript(level);
        EXPECT_EQ(State(level, "old"), 1);
        SetReal("follow_go", 1.0f);
        UpdateScript(level);  // go completes, new activates
        Intention(level, "ally").AllDone();
        UpdateScript(level);  // new starts and ends old
        EXPECT_EQ(State(level, "old"), c.state);
        EXPECT_EQ(State(level, "new"), 1);
        const CScriptMgr::TScript* script = level.GetScriptMgr().GetScript(0);
        const CScriptAction* old = Action(level, "old");
        const auto& list = c.state == 2 ? script->completed : script->cancelled;
        EXPECT_NE(std::find(list.begin(), list.end(), old), list.end());
        EXPECT_EQ(std::find(script->active.begin(), script->active.end(), old), script->active.end());
        // Only the newer one's orders and running speeds are pending.
        EXPECT_EQ(Describe(Intention(level, "ally").GetAction(eActionAllyOrder)), "43:line_ally_new");
        EXPECT_EQ(Describe(Intention(level, "ally").GetAction(eActionSetSpeed)), "4:" + F(5.4f / 30.0f));
    }
}

// The real walk: the ally under its AI controller, ordered along the ally
// covers cover_ally_00 to cover_ally_02, walks there at the scripted pace
// (5.4 units a second), the AI reports the arrival, the action completes
// and the ally rests in "ally_idle".
TEST_F(ScriptCharacters, AnAllyOrderedAlongAPathArrivesAndRests) {
    guitest::TextRes follow(
        "{ .states { .go { .type follow_path .params { .type ally } .links [ go { .finished [ ] } ] } }"
        " .initial_state go }");
    guitest::TextRes idle("{ .states { .wait { .type idle .params { .time [ 100. 0. ] } } } .initial_state wait }");
    CAILibrary& library = CSingleton<CAILibrary>::Get();
    library.AddBehaviour(TEntityName("ally_follow"), follow.Root());
    library.AddBehaviour(TEntityName("ally_idle"), idle.Root());
    CLevelImpl& level = Loaded(
        "{ .entities [ { .name player .type player .position <25. 10. 0.> }"
        " { .name ally .type ally .behaviour ally_idle .position <0. 0. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }");
    CLogicMap& map = level.GetLogicMap();
    for (int i = 0; i < 3; ++i) {
        map.AddArea(AREA_COVER, TLogicStr(("cover_ally_0" + std::to_string(i)).c_str()),
                    GPosQuat<float>(V3(10.0f * float(i), 0.0f, 0.5f), numeric::TQuaternion<float>()),
                    V3(0.5f, 1.5f, 0.5f));
    }
    ASSERT_TRUE(map.AddPath(TLogicStr("line_ally_01"), {V3(0, 0, 0), V3(10, 0, 0)}));
    ASSERT_TRUE(map.AddPath(TLogicStr("line_ally_12"), {V3(10, 0, 0), V3(20, 0, 0)}));
    map.NotifyParsingFinished();
    CEntityImpl* ally = level.GetAllyEntity();
    ASSERT_NE(ally, nullptr);
    ASSERT_TRUE(Run(level, ".walk { .type ally_follow_path .dest cover_ally_02 .mode follow }"));
    uint32_t ticks = 0;
    while (State(level, "walk") == 1 && ticks < 600) {
        level.OnTick();
        ++ticks;
    }
    EXPECT_EQ(State(level, "walk"), 2) << "after " << ticks << " ticks at " << ally->mState.GetPhyPosQuat().mPos.x;
    EXPECT_NEAR(ally->mState.GetPhyPosQuat().mPos.x, 20.0f, 1.0f);
    // 20 units at 5.4 units a second take about 111 ticks.
    EXPECT_GT(ticks, 100u);
    EXPECT_LT(ticks, 160u);
    level.OnTick();
    auto* controller = dynamic_cast<CAIController*>(ally->mController);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetBehaviour(0), nullptr);
    EXPECT_EQ(CBehaviourProbe(*controller->GetBehaviour(0)).GetName(), TEntityName("ally_idle"));
    // The behaviours read the texts above: the level goes first. The next
    // front end loads the packaged table again.
    EndLevel();
    CAILibraryProbe::Clear(library);
}

TEST_F(ScriptCharacters, ActionsWithUnusableKeysAreDropped) {
    CLevelImpl& level = Level();
    const struct {
        const char* type;
        const char* dict;
        bool loads;
    } cases[] = {
        {"ally_follow_path", "{ .dest p .mode follow }", true},
        {"ally_follow_path", "{ .mode follow }", false},
        {"ally_follow_path", "{ .dest p .mode run }", false},
        {"ally_follow_path", "{ .dest p .mode follow .previous_actions keep }", false},
        {"change_behaviour", "{ .entity e0 }", false},
        {"change_behaviour", "{ .behaviour grunt }", false},
        {"ally_change_behaviour", "{ .behaviour grunt }", true},
        {"set_animation", "{ .entity e0 }", false},
        {"set_animation", "{ .enemy_in_area yard .mode mode_aim }", true},
        {"ally_combat", "{ }", false},
        {"teleport", "{ .position <1. 1. 1.> }", false},
        {"focus_on_target", "{ .target player }", false},
        {"focus_on_target", "{ .entities [ e0 ] }", false},
        {"focus_on_target", "{ .target player .spawns [ s ] }", true},
        {"set_vehicle_speed", "{ .factor 2 }", false},
        {"follow_rails", "{ .name line_rails_none }", false},
        {"follow_rails", "{ .name line_rails_1 }", true},
        {"kill_entities", "{ }", true},
        {"leave_vehicle", "{ }", true},
        {"enter_vehicle", "{ }", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Make(level, c.type, c.dict) != nullptr, c.loads) << c.type << " " << c.dict;
    }
}

// Teleport of the player and of an enemy, kills and removals by name and by
// stage, focus and crouch, each carried out by the level's tick.
TEST_F(ScriptCharacters, EntityActionsTakeEffectInTheLevel) {
    const struct {
        const char* name;
        const char* action;
        std::function<void(CLevelImpl&)> check;
    } cases[] = {
        {"teleport the player", ".type teleport .name player .position <3. 4. 0.>",
         [](CLevelImpl& level) { EXPECT_EQ(Position(level, "player"), V3(3, 4, 0)); }},
        {"teleport an enemy", ".type teleport .name e2 .position <-2. 1. 0.>",
         [](CLevelImpl& level) { EXPECT_EQ(Position(level, "e2"), V3(-2, 1, 0)); }},
        {"teleport without position", ".type teleport .name e2",
         [](CLevelImpl& level) { EXPECT_EQ(Position(level, "e2"), V3(0, 0, 0)); }},
        {"kill by name and stage", ".type kill_entities .entities [ e2 nobody ] .stages [ 1 ]",
         [](CLevelImpl& level) {
             for (const char* e : {"e0", "e1", "e2"}) EXPECT_EQ(level.GetEntities().Find(TStr(e)).GetState().GetLife(), 0.0f) << e;
             EXPECT_GT(level.GetEntities().Find(TStr("ally")).GetState().GetLife(), 0.0f);
         }},
        {"remove", ".type kill_entities .entities [ e0 ] .stages [ 2 ] .disappear true",
         [](CLevelImpl& level) {
             EXPECT_FALSE(level.GetEntities().Find(TStr("e0")));
             EXPECT_FALSE(level.GetEntities().Find(TStr("e2")));
             EXPECT_GT(level.GetEntities().Find(TStr("e1")).GetState().GetLife(), 0.0f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level();
        ASSERT_TRUE(Run(level, std::string(".a { ") + c.action + " }"));
        level.OnTick();
        EXPECT_EQ(State(level, "a"), 2);
        c.check(level);
    }
}

// kill_entities naming a stage's enemy too: with "disappear" it is marked
// twice, which leaves one removal pending.
TEST_F(ScriptCharacters, AnEnemyNamedAndInAListedStageIsRemovedOnce) {
    CLevelImpl& level = Level();
    Intention(level, "e0").AllDone();
    ASSERT_TRUE(Run(level, ".a { .type kill_entities .entities [ e0 ] .stages [ 1 ] .disappear true }"));
    UpdateScript(level);
    EXPECT_EQ(Intention(level, "e0").GetActionCount(eActionDestroy), 1u);
    EXPECT_TRUE(Intention(level, "e1").HasAction(eActionDestroy));
}

// A teleport waits for its character: it moves it in the tick it first
// exists.
TEST_F(ScriptCharacters, TeleportWaitsForItsCharacter) {
    CLevelImpl& level = Level();
    CEntity e1 = level.GetEntities().Find(TStr("e1"));
    e1.SetName(TStr("later"));
    ASSERT_TRUE(Run(level, ".a { .type teleport .name e1 .position <9. 9. 0.> }"));
    for (int i = 0; i < 3; ++i) level.OnTick();
    EXPECT_EQ(State(level, "a"), 1);
    e1.SetName(TStr("e1"));
    level.OnTick();
    EXPECT_EQ(State(level, "a"), 2);
    EXPECT_EQ(Position(level, "e1"), V3(9, 9, 0));
}

// The focus record: "time" in ticks (none: -1), the player distance
// squared; posted to the named characters, missing ones skipped.
TEST_F(ScriptCharacters, FocusOnTargetPostsItsRecord) {
    const struct {
        const char* keys;
        std::string posted;
    } cases[] = {
        {".time 2.5 .target_player_dist 10", "34:player,75," + F(100.0f)},
        {"", "34:player,-1," + F(-1.0f)},
    };
    for (const auto& c : cases) {
        CLevelImpl& level = Level();
        Intention(level, "e0").AllDone();
        ASSERT_TRUE(Run(level, std::string(".a { .type focus_on_target .target player .entities [ nobody e0 ] ") +
                                   c.keys + " }"));
        UpdateScript(level);
        EXPECT_EQ(Posted(Intention(level, "e0")), std::vector<std::string>{c.posted}) << c.keys;
        EXPECT_EQ(State(level, "a"), 2);
    }
}

// set_crouch goes to the local player controller: crouched by default,
// standing with "crouch" false; fast-forwarded it changes nothing.
TEST_F(ScriptCharacters, SetCrouchCrouchesAndStandsThePlayer) {
    CLevelImpl& level = Level();
    auto* controller = dynamic_cast<CPlayerController*>(level.GetPlayerEntity()->mController);
    ASSERT_NE(controller, nullptr) << "the player has the local player controller";
    ASSERT_FALSE(controller->mCrouched);
    ASSERT_TRUE(Run(level, ".down { .type set_crouch } .up { .type set_crouch .crouch false .conditions [ down ] }"));
    UpdateScript(level);
    EXPECT_TRUE(controller->mCrouched);
    EXPECT_EQ(State(level, "up"), 1);
    UpdateScript(level);
    EXPECT_FALSE(controller->mCrouched);
    EXPECT_EQ(State(level, "up"), 2);
    std::unique_ptr<CScriptAction> skipped = Make(level, "set_crouch", "{ }");
    ASSERT_NE(skipped, nullptr);
    skipped->FastForward();
    EXPECT_FALSE(controller->mCrouched);
}

// Boarding, the speed factor and leaving, carried out by the level's tick.
TEST_F(ScriptCharacters, ThePlayerEntersAndLeavesAVehicle) {
    CLevelImpl& level = Level();
    CEntity player = level.GetEntities().Find(TStr("player"));
    player.GetState().SetLife(20.0f);
    ASSERT_TRUE(Run(level, ".in { .type enter_vehicle .pickup_vehicle_name car .heal true .startup_sound true }"));
    UpdateScript(level);
    const TPickupVehicleInfo* boarding = player.GetIntention().GetAction(eActionPickupVehicle).Get<TPickupVehicleInfo>();
    ASSERT_NE(boarding, nullptr);
    EXPECT_EQ(boarding->mVehicleObject.Get(), mVehicle.Get());
    EXPECT_EQ(boarding->mDistance, 16.0f);
    EXPECT_TRUE(boarding->mStart);
    EXPECT_EQ(mVehicle->mOwner, level.GetEntities().Find(TStr("car")));
    EXPECT_EQ(player.GetState().GetLife(), player.GetState().GetMaxLife()) << "healed at once";
    level.OnTick();
    EXPECT_EQ(player.GetState().GetVehicle(), mVehicle.Get());

    ASSERT_TRUE(Run(level, ".fast { .type set_vehicle_speed .name player .factor 0.5 }"
                           " .stop { .type set_vehicle_speed .name player .factor 0 .conditions [ fast ] }"));
    // The driver's controller runs the vehicle's intention update, which
    // takes the new top speed.
    UpdateScript(level);
    mVehicle->UpdateIntention(player.GetIntention());
    EXPECT_FLOAT_EQ(mVehicle->mMaxSpeed, 0.15f);
    UpdateScript(level);
    EXPECT_EQ(Describe(player.GetIntention().GetAction(eActionSetVehicleSpeed)), "49:" + F(0.0f))
        << "factor 0 asks for speed 0";
    mVehicle->UpdateIntention(player.GetIntention());
    EXPECT_EQ(mVehicle->mMaxSpeed, 0.0f);
    EXPECT_EQ(State(level, "stop"), 2);

    ASSERT_TRUE(Run(level, ".out { .type leave_vehicle }"));
    level.OnTick();
    EXPECT_EQ(State(level, "out"), 2);
    EXPECT_EQ(player.GetState().GetVehicle(), nullptr);
}

// enter_vehicle on a character that is no vehicle cancels, posts nothing
// and heals nobody; set_vehicle_speed without a vehicle cancels;
// leave_vehicle of nobody completes.
TEST_F(ScriptCharacters, VehicleActionsWithoutTheirVehicle) {
    CLevelImpl& level = Level();
    CEntity player = level.GetEntities().Find(TStr("player"));
    player.GetState().SetLife(20.0f);
    player.GetIntention().AllDone();
    ASSERT_TRUE(Run(level, ".in { .type enter_vehicle .pickup_vehicle_name e0 .heal true }"
                           " .speed { .type set_vehicle_speed .name e0 .factor 2 }"
                           " .out { .type leave_vehicle .name nobody }"));
    UpdateScript(level);
    EXPECT_EQ(State(level, "in"), 3);
    EXPECT_EQ(State(level, "speed"), 3);
    EXPECT_EQ(State(level, "out"), 2);
    EXPECT_FALSE(player.GetIntention().HasAction(eActionPickupVehicle));
    EXPECT_EQ(player.GetState().GetLife(), 20.0f);
}

// follow_rails along "line_rails_1": the end nearer the character is the
// start (ties go to the first node), the rails flag is set while it drives
// and cleared when the last node is within 5; one node a tick is passed
// when the character stands beside each in turn.
TEST_F(ScriptCharacters, FollowRailsDrivesAlongLineRails1) {
    const struct {
        const char* name;
        const char* path;
        V3 at;
        int direction;
    } cases[] = {
        {"near the first node", "line_rails_1", V3(2, 1, 0), CScriptAction_FollowRails::eForward},
        {"near the last node", "line_rails_1", V3(29, 0, 0), CScriptAction_FollowRails::eBackward},
        {"as far from both", "line_rails_1", V3(15, 3, 0), CScriptAction_FollowRails::eForward},
        {"a path of one node", "line_rails_dot", V3(9, 0, 0), CScriptAction_FollowRails::eForward},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level();
        ASSERT_TRUE(level.GetLogicMap().AddPath(TLogicStr("line_rails_dot"), {V3(3, 0, 0)}));
        CEntity player = level.GetEntities().Find(TStr("player"));
        player.GetState().SetVehicle(mVehicle.Get());
        player.GetIntention().AddAction(eActionTeleport).mPayload = c.at;
        level.OnTick();
        ASSERT_EQ(player.GetState().GetPhyPosQuat().mPos, c.at);
        ASSERT_TRUE(Run(level, std::string(".ride { .type follow_rails .name ") + c.path + " }"));
        auto* ride = static_cast<CScriptAction_FollowRails*>(Action(level, "ride"));
        ASSERT_NE(ride, nullptr);
        const int last = int(CScriptAction_FollowRailsProbe(*ride).GetPath()->points.size()) - 1;
        UpdateScript(level);
        EXPECT_EQ(CScriptAction_FollowRailsProbe(*ride).GetPhase(), 1);
        EXPECT_EQ(CScriptAction_FollowRailsProbe(*ride).GetDirection(), c.direction);
        EXPECT_EQ(CScriptAction_FollowRailsProbe(*ride).GetNodeIndex(),
                  c.direction == CScriptAction_FollowRails::eForward ? 0 : last);
        EXPECT_TRUE(mVehicle->mOnRails);
        // Driving: put the character beside each node in turn, as the
        // vehicle would carry it.
        int ticks = 0;
        while (State(level, "ride") == 1 && ticks < 200) {
            const size_t at = size_t(CScriptAction_FollowRailsProbe(*ride).GetNodeIndex());
            const V3 node = CScriptAction_FollowRailsProbe(*ride).GetPath()->points[at];
            player.GetState().TeleportPhyPosition(node + V3(0.0f, 1.0f, 0.0f));
            UpdateScript(level);
            ++ticks;
        }
        EXPECT_EQ(State(level, "ride"), 2);
        EXPECT_EQ(ticks, last + 1) << "one node a tick";
        EXPECT_FALSE(mVehicle->mOnRails);
        EXPECT_EQ(CScriptAction_FollowRailsProbe(*ride).GetNodeIndex(),
                  c.direction == CScriptAction_FollowRails::eForward ? last : 0);
    }
}

// The character leaving its vehicle, or dying, ends the drive; the rails
// flag stays on the vehicle it left.
TEST_F(ScriptCharacters, FollowRailsEndsWhenItsDriverIsGone) {
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "dies" : "leaves");
        CLevelImpl& level = Level();
        CEntity player = level.GetEntities().Find(TStr("player"));
        player.GetState().SetVehicle(mVehicle.Get());
        ASSERT_TRUE(Run(level, ".ride { .type follow_rails .name line_rails_1 .entity player }"));
        UpdateScript(level);
        UpdateScript(level);
        ASSERT_EQ(State(level, "ride"), 1);
        if (dies) {
            level.GetScriptMgr().OnEntityDeath(player);
        } else {
            player.GetState().SetVehicle(nullptr);
            UpdateScript(level);
        }
        EXPECT_EQ(State(level, "ride"), 2);
        EXPECT_TRUE(mVehicle->mOnRails);
    }
    // Without a vehicle to drive the action completes at its first update.
    CLevelImpl& level = Level();
    ASSERT_TRUE(Run(level, ".ride { .type follow_rails .name line_rails_1 .entity e0 }"));
    UpdateScript(level);
    EXPECT_EQ(State(level, "ride"), 2);
}

// Fast-forward during a checkpoint restore: lasting effects are applied
// again, events only complete.
TEST_F(ScriptCharacters, FastForwardReappliesOnlyLastingEffects) {
    const struct {
        const char* type;
        const char* dict;
        const char* character;
        std::vector<std::string> posted;
    } cases[] = {
        {"ally_enabled", "{ }", "ally", {"3:2,10,-1"}},
        {"change_behaviour", "{ .entity e0 .behaviour grunt }", "e0", {"27:grunt,0,0"}},
        {"set_animation", "{ .entity e0 .name tp_wave }", "e0", {}},
        {"ally_follow_path", "{ .dest p .mode follow }", "ally", {}},
        {"teleport", "{ .name player .position <1. 1. 0.> }", "player", {}},
        {"teleport", "{ .name e0 .position <1. 1. 0.> }", "e0", {"28:1.000000,1.000000,0.000000"}},
        {"kill_entities", "{ .entities [ e0 ] .disappear true }", "e0", {"16:-"}},
        {"focus_on_target", "{ .target player .entities [ e0 ] }", "e0", {}},
        {"set_vehicle_speed", "{ .name car .factor 2 }", "car", {}},
        {"leave_vehicle", "{ .name e0 }", "e0", {"25:-"}},
        {"follow_rails", "{ .name line_rails_1 }", "player", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.dict);
        CLevelImpl& level = Level();
        std::unique_ptr<CScriptAction> action = Make(level, c.type, c.dict);
        ASSERT_NE(action, nullptr);
        Intention(level, c.character).AllDone();
        action->FastForward();
        EXPECT_EQ(action->GetState(), CScriptAction::eCompleted);
        EXPECT_EQ(Posted(Intention(level, c.character)), c.posted);
    }
    // A fast-forwarded boarding still seats the player.
    CLevelImpl& level = Level();
    std::unique_ptr<CScriptAction> board = Make(level, "enter_vehicle", "{ .pickup_vehicle_name car }");
    ASSERT_NE(board, nullptr);
    board->FastForward();
    level.OnTick();
    EXPECT_EQ(level.GetEntities().Find(TStr("player")).GetState().GetVehicle(), mVehicle.Get());
}

// ally_combat runs its four steps (their wait class comes with the wait
// actions): the finish condition jumps to the resting step at once.
TEST_F(ScriptCharacters, AllyCombatFinishJumpsToTheRestingStep) {
    CLevelImpl& level = Level();
    if (Make(level, "wait_stage_alerted", "{ .stages [ 1 ] }") == nullptr) {
        GTEST_SKIP() << "the wait actions are not built";
    }
    ASSERT_TRUE(Run(level, ".go { .type check_setting .setting combat_end .cancel_if_not false }"
                           " .fight { .type ally_combat .stages [ 1 ] .finish_cond [ go ] }"));
    SetReal("combat_end", 0.0f);
    UpdateScript(level);
    auto* fight = static_cast<CScriptAction_AllyCombat*>(Action(level, "fight"));
    ASSERT_NE(fight, nullptr);
    EXPECT_EQ(CScriptAction_AllyCombatProbe(*fight).GetSteps()[0]->GetName(), TStr("fight_WaitStageAlerted"));
    EXPECT_EQ(CScriptAction_AllyCombatProbe(*fight).GetSteps()[0]->GetState(), CScriptAction::eActive);
    SetReal("combat_end", 1.0f);
    Intention(level, "ally").AllDone();
    UpdateScript(level);
    UpdateScript(level);
    EXPECT_TRUE(CScriptAction_AllyCombatProbe(*fight).IsFinishRequested());
    EXPECT_EQ(State(level, "fight"), 2);
    EXPECT_EQ(Describe(Intention(level, "ally").GetAction(eActionChangeBehaviour)), "27:ally_idle,0,1");
}

}  // namespace
