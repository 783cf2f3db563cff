// The objectives manager over objectives files written as resource text, on
// a level of the running front end whose player is put into logic areas by
// hand: loading, activation by conditions, completion per tick, the HUD's
// messages and markers, checkpoint roll-back and the GUI's list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CObjectivesMgr.h"
#include "GuiResFixture.h"
#include "HUDFixture.h"
#include "VdlExt/gui/CStatsView.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using hudtest::HUDFixture;
using TName = TObjective::TName;

// Shared by the tests of this file and never reset, so time keeps rising from one case to the
// next. The first value handed out is 1, which leaves 0 free as a time earlier than any tick.
uint32_t gClock = 0;
// Each call moves the clock on, so two ticks never carry the same time. How far one Update moves
// it depends on how often it reads the clock, so tests compare stamps with the manager's own time
// and not with fixed numbers.
uint32_t TestClock() { return ++gClock; }

// Puts a level, its player and a HUD under an objectives manager and turns the outcome into text
// that a case can compare whole. PlayerLevel comes first, because loading objectives already posts
// messages and markers to the HUD. Enter then changes where the player counts as standing, an
// Update of the manager reacts to it, and Describe reads the result from both the manager and the
// HUD. A test that loops over cases ends the level itself before it asks for the next one.
class ObjectivesTest : public HUDFixture {
protected:
    // The level uses the fixture's HUD: it ends first.
    void TearDown() override {
        EndLevel();
        HUDFixture::TearDown();
    }
    // A level with a player and the trigger areas a1 .. a4 and far.
    CLevelImpl& PlayerLevel() {
        CLevelImpl& level = Loaded("{ .entities [ { .name player .type player } ] }");
        const char* const areas[] = {"a1", "a2", "a3", "a4", "far"};
        // The areas stand 10 apart along x: a1 at 0, a2 at 10, a3 at 20, a4 at 30 and far at 40.
        // The marker positions expected further down, such as "t@10,0,0" for a2, come from this
        // spacing.
        float x = 0.0f;
        for (const char* name : areas) {
            level.GetLogicMap().AddArea(AREA_TRIGGER, TLogicStr(name),
                                        GPosQuat<float>(GVec3<float>(x, 0.0f, 0.0f), numeric::TQuaternion<float>()),
                                        GVec3<float>(1.0f, 1.0f, 1.0f));
            x += 10.0f;
        }
        // The HUD has to be in the level's services before a manager is initialised on it, since
        // the first objectives announce themselves during that call.
        TWorldServices services;
        services.mHud = &NewHud();
        CLevelImplProbe(level).SetWorldServices(services);
        return level;
    }
    // The player stands in that area alone ("" for none).
    void Enter(CLevelImpl& level, const std::string& area) {
        // The player's list of current areas is written directly and the player is not moved, so a
        // marker that follows the player keeps its place whatever area is entered. The list holds
        // pointers to the level's own areas, so the name must be one the level was given.
        std::vector<TArea*>& current = level.GetPlayerEntity()->mAwareness.GetCurrentAreas();
        current.clear();
        if (!area.empty()) current.push_back(level.GetLogicMap().FindArea(TLogicStr(area.c_str())));
    }
    // "name=state" of each top-level objective (idle, active, done), the
    // completion order, the HUD's markers and objective messages.
    static std::string Describe(const CObjectivesMgr& manager, const CHUD& hud) {
        // A finished string reads "first=done second=active third=idle | order first | markers
        // second | msgs obj_first! obj_second". "+" marks a marker with a diamond and "!" a
        // completion message. A section without entries keeps its heading, so an empty manager
        // gives "| order | markers | msgs".
        std::ostringstream out;
        for (const std::unique_ptr<TObjective>& objective : CObjectivesMgrProbe(manager).Objectives()) {
            out << objective->mName.GetText() << "="
                << (objective->mCompleted ? "done" : objective->mActive ? "active" : "idle") << " ";
        }
        out << "| order";
        for (const TObjective* done : CObjectivesMgrProbe(manager).CompletedObjectives()) {
            out << " " << done->mName.GetText();
        }
        out << " | markers";
        for (const CHUDMarkers::TObjectiveMarker& marker : hud.mMarkers.mObjectiveMarkers) {
            out << " " << marker.mId.GetText() << (marker.mShowDiamond ? "+" : "");
        }
        out << " | msgs";
        for (const CHUDMessages::TMessage& message : hud.Messages().mList) {
            // Messages of other kinds are skipped, so they cannot disturb the comparison.
            if (message.mKind == CHUDMessages::eMessageObjective || message.mKind == CHUDMessages::eMessageObjectiveCompleted) {
                out << " " << message.mTextId.GetText() << (message.mKind == CHUDMessages::eMessageObjectiveCompleted ? "!" : "");
            }
        }
        return out.str();
    }
};

// Each case: the file, the steps ("enter AREA" then one Update, "restore N"
// then one Update, "tick" one Update), Init's result, the last Update's
// result and the state at the end.
TEST_F(ObjectivesTest, LoadActivateCompleteAndRestore) {
    // A chain: first needs a1, second needs a2 and then a3, third needs a4, and each waits for the
    // one before it. First and second carry checkpoints 0 and 1. Third has no checkpoint, no
    // message and no diamond, which is why it never shows up under "msgs" in the cases.
    const std::string three =
        "{ .objectives { .first { .type trigger .trigger a1 .msg obj_first .checkpoint 0 }"
        " .second { .type trigger .trigger [ a2 a3 ] .msg obj_second .conditions [ first ] .checkpoint 1 }"
        " .third { .type trigger .trigger a4 .conditions [ second ] .hide_diamond true } } }";
    struct TCase {
        const char* name;
        std::string text;
        std::vector<std::string> steps;
        bool init;
        bool updated;
        std::string state;
    };
    // In the case "areas in file order" a1 completes first, a3 is ignored while a2 is awaited, and
    // a2 then counts. That leaves a3 as the last area, so second's marker gains its diamond. The
    // last Update still gives false, because progress inside an objective is not a completion.
    // Restores give false too, although "restore 1" marks first as done: it completes what comes
    // before the objective carrying that index and activates that one. When no objective carries
    // the index, as with 7, all of them end up done.
    const TCase cases[] = {
        {"root without objectives", "{ .other { } }", {"tick"}, false, false, "| order | markers | msgs"},
        {"objectives not a dictionary", "{ .objectives [ 1 2 ] }", {"tick"}, false, false, "| order | markers | msgs"},
        {"root not a dictionary", "[ 1 ]", {"tick"}, false, false, "| order | markers | msgs"},
        {"empty list", "{ .objectives { } }", {"tick", "tick"}, true, false, "| order | markers | msgs"},
        {"first activates with its message and marker", three, {}, true, false,
         "first=active second=idle third=idle | order | markers first+ | msgs obj_first"},
        {"a trigger area ahead of the next one does nothing", three, {"enter a4"}, true, false,
         "first=active second=idle third=idle | order | markers first+ | msgs obj_first"},
        {"completion activates the next", three, {"enter a1"}, true, true,
         "first=done second=active third=idle | order first | markers second | msgs obj_first! obj_second"},
        {"areas in file order, diamond on the last", three, {"enter a1", "enter a3", "enter a2"}, true, false,
         "first=done second=active third=idle | order first | markers second+ | msgs obj_first! obj_second"},
        {"all done, hidden diamond", three, {"enter a1", "enter a2", "enter a3", "enter a4"}, true, true,
         "first=done second=done third=done | order first second third | markers | msgs obj_first! obj_second!"},
        {"two completions in one tick, activation after the pass",
         "{ .objectives { .x { .type trigger .trigger a1 } .y { .type trigger .trigger a1 }"
         " .z { .type trigger .trigger far .conditions [ x y ] } } }",
         {"enter a1"}, true, true, "x=done y=done z=active | order x y | markers z+ | msgs"},
        {"unknown condition never activates",
         "{ .objectives { .x { .type trigger .trigger a1 .conditions [ nobody ] } } }", {"enter a1", "tick"}, true,
         false, "x=idle | order | markers | msgs"},
        {"a cycle of conditions never activates",
         "{ .objectives { .x { .type trigger .trigger a1 .conditions [ y ] }"
         " .y { .type trigger .trigger a1 .conditions [ x ] } .s { .type trigger .trigger a1 .conditions [ s ] } } }",
         {"enter a1", "tick"}, true, false, "x=idle y=idle s=idle | order | markers | msgs"},
        {"restore to an index none carries completes all", three, {"restore 7"}, true, false,
         "first=done second=done third=done | order first second third | markers | msgs"},
        {"restore to a later index", three, {"restore 1"}, true, false,
         "first=done second=active third=idle | order first | markers second | msgs obj_second"},
        {"restore to the first index starts again", three, {"enter a1", "enter", "restore 0"}, true, false,
         "first=active second=idle third=idle | order | markers first+ | msgs obj_first"},
        {"unknown type stops loading there",
         "{ .objectives { .x { .type trigger .trigger a1 } .y { .type dance } .z { .type trigger .trigger a2 } } }",
         {"tick"}, false, false, "x=idle | order | markers | msgs"},
        {"trigger without areas fails", "{ .objectives { .x { .type trigger } } }", {}, false, false,
         "| order | markers | msgs"},
        {"script objective waits for the script manager",
         "{ .objectives { .k { .type script .actions [ kill ] .area far .msg obj_kill } } }", {"enter far", "tick"},
         true, false, "k=active | order | markers k+ | msgs obj_kill"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new level and HUD for each case keep messages, markers and areas of the previous one
        // out of the comparison.
        CLevelImpl& level = PlayerLevel();
        CHUD& hud = Hud();
        guitest::TextRes file(test.text);
        CObjectivesMgr manager;
        CObjectivesMgrProbe::SetClock(manager, &TestClock);
        // A load that fails may still leave objectives behind. With the unknown type "dance" in
        // second place, x has been read and stays listed as idle, while z after it is missing.
        EXPECT_EQ(manager.InitFromRoot(&level, file.Root()), test.init);
        EXPECT_EQ(CObjectivesMgrProbe(manager).IsInitialised(), test.init);
        // Stays false for a case without steps, where the state right after loading is what
        // counts.
        bool updated = false;
        for (const std::string& step : test.steps) {
            if (step.compare(0, 5, "enter") == 0) {
                // The area name starts after "enter ", at index 6. A bare "enter" has five
                // characters and takes the player out of all areas. The restart case uses it so
                // that the player no longer stands in a1 when first becomes active again.
                Enter(level, step.size() > 6 ? step.substr(6) : "");
            } else if (step.compare(0, 7, "restore") == 0) {
                // This sets the index as pending, and the Update below carries out the roll-back.
                // The number starts after "restore ", at index 8.
                manager.SetPendingCheckPoint(std::stoi(step.substr(8)));
            }
            // Runs once per step, also for "tick", which matches neither word above. The result is
            // overwritten each time, so a case states what its last step returned.
            updated = manager.Update();
        }
        EXPECT_EQ(updated, test.updated);
        EXPECT_EQ(Describe(manager, hud), test.state);
        EndLevel();
    }
}

// Each kind on its own, active, over a running mission script whose
// actions complete when their setting is 1 ("lost" is cancelled at its
// first update): the steps (the player standing in an area, then one script
// tick), whether the objective loads, its completion, whether it reported a
// change, and the markers after its HUD update. A patrol area "p1" stands
// at (50, 0, 0); the player at the origin.
TEST_F(ObjectivesTest, KindsCompleteAndMarkTheirTargets) {
    // When "loads" is false the remaining expectations are not looked at, as there is no objective
    // to ask.
    struct TCase {
        const char* name;
        const char* definition;
        const char* area;          // the player stands there first ("" none)
        const char* completeActions;  // settings set to 1 before the script tick
        bool loads;
        bool completed;
        bool changed;
        std::string markers;  // "id+@x,y,z" (+ with diamond) after UpdateHUD
    };
    // Completion and change are separate answers. For the trigger list [ a2 a1 ] with the player
    // in a2, the first area is ticked off: changed, not completed, and the marker moves on to a1
    // at 0,0,0 with the diamond of a last area. An empty list of actions is the reverse, completed
    // with no change to report. A trigger objective accepts trigger areas alone, so the patrol
    // area p1 gives it no marker, while a script objective takes an area of another type and marks
    // p1 at 50,0,0.
    const TCase cases[] = {
        {"trigger: one area, diamond", "{ .type trigger .trigger a1 }", "", "", true, false, false,
         "pre@9,9,9 t+@0,0,0"},
        {"trigger: the next area counts", "{ .type trigger .trigger [ a2 a1 ] }", "a2", "", true, false, true,
         "pre@9,9,9 t+@0,0,0"},
        {"trigger: an area out of order does nothing", "{ .type trigger .trigger [ a2 a1 ] }", "a1", "", true, false,
         false, "pre@9,9,9 t@10,0,0"},
        {"trigger: the last area completes", "{ .type trigger .trigger a3 }", "a3", "", true, true, true, "pre@9,9,9"},
        {"trigger: hidden diamond", "{ .type trigger .trigger a4 .hide_diamond true }", "", "", true, false, false,
         "pre@9,9,9 t@30,0,0"},
        {"trigger: an area of another type neither counts nor marks", "{ .type trigger .trigger p1 }", "p1", "", true,
         false, false, "pre@9,9,9"},
        {"trigger: empty array refused", "{ .type trigger .trigger [ ] }", "", "", false, false, false, ""},
        {"trigger: a non-identifier element refused", "{ .type trigger .trigger [ a1 3 ] }", "", "", false, false,
         false, ""},
        {"trigger: a number refused", "{ .type trigger .trigger 3 }", "", "", false, false, false, ""},
        {"script: waits for its actions", "{ .type script .actions [ kill talk ] .area a2 }", "", "kill", true,
         false, true, "pre@9,9,9 t+@10,0,0"},
        {"script: all actions complete", "{ .type script .actions [ kill talk ] .area a2 }", "", "kill talk", true,
         true, true, "pre@9,9,9 t+@10,0,0"},
        {"script: a name given twice is needed once", "{ .type script .actions [ kill kill ] }", "", "kill", true,
         true, true, "pre@9,9,9"},
        {"script: a cancelled action does not count", "{ .type script .actions [ lost ] }", "", "", true, false,
         false, "pre@9,9,9"},
        {"script: area of any type before entity", "{ .type script .actions [ kill ] .area p1 .entity p }", "", "",
         true, false, false, "pre@9,9,9 t+@50,0,0"},
        {"script: entity marker raised", "{ .type script .actions [ kill ] .entity player .hide_diamond true }", "",
         "", true, false, false, "pre@9,9,9 t@PLAYER+0.8"},
        {"script: an unknown entity leaves the marker", "{ .type script .actions [ kill ] .entity nobody }", "", "",
         true, false, false, "pre@9,9,9"},
        {"script: an unknown area leaves the marker", "{ .type script .actions [ kill ] .area nowhere }", "", "",
         true, false, false, "pre@9,9,9"},
        {"script: no actions key refused", "{ .type script .area a1 }", "", "", false, false, false, ""},
        {"script: actions not an array refused", "{ .type script .actions kill }", "", "", false, false, false, ""},
        {"script: an empty actions array is done at once", "{ .type script .actions [ ] }", "", "", true, true,
         false, "pre@9,9,9"},
        {"multiple: an empty group is done at once", "{ .type multiple .objectives { } }", "", "", true, true, false,
         "pre@9,9,9"},
        {"multiple: a sub-objective completing is no change of the group",
         "{ .type multiple .objectives { .e { .type multiple .objectives { } } .s { .type trigger .trigger a4 } } }",
         "", "", true, false, false, "pre@9,9,9 s+@30,0,0"},
        {"multiple: sub-objectives in order, completing together",
         "{ .type multiple .objectives { .k { .type script .actions [ kill ] } .s { .type trigger .trigger a1 } } }",
         "a1", "kill", true, true, true, "pre@9,9,9"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        CLevelImpl& level = PlayerLevel();
        level.GetLogicMap().AddArea(AREA_PATROL, TLogicStr("p1"),
                                    GPosQuat<float>(GVec3<float>(50.0f, 0.0f, 0.0f), numeric::TQuaternion<float>()),
                                    GVec3<float>(1.0f, 1.0f, 1.0f));
        // The settings go back to 0 for each case, so a 1 set by an earlier case cannot complete
        // an action in this one.
        for (const char* key : {"obj_kill", "obj_talk", "obj_lost"}) SetReal(key, 0.0f);
        // The actions kill and talk switch off cancelling, so they wait as long as their setting
        // is 0. The action lost leaves the key out and is cancelled when it finds 0.
        guitest::TextRes script(
            "{ .actions { .kill { .type check_setting .setting obj_kill .cancel_if_not false }"
            " .talk { .type check_setting .setting obj_talk .cancel_if_not false }"
            " .lost { .type check_setting .setting obj_lost } } }");
        // Script objectives ask the level's script manager about their actions, so it must be
        // running before the objective is checked.
        ASSERT_TRUE(level.GetScriptMgr().Init(&CLevelImplProbe(level).GetScriptHost(), script.Root()));
        guitest::TextRes file(test.definition);
        // The definition is the root itself and carries no name, so the objective is called "t"
        // here. That is the id its marker appears under.
        std::unique_ptr<TObjective> objective = TObjective::Create(TName("t"), file.Root(), 0);
        ASSERT_EQ(objective != nullptr, test.loads);
        if (objective == nullptr) {
            // The continue skips the EndLevel at the foot of the loop, so the level has to be
            // ended here as well.
            EndLevel();
            continue;
        }
        CHUD& hud = Hud();
        // "t" is added and taken away again, so the list holds "pre" alone before the objective
        // acts. An expected "pre@9,9,9" without a "t" therefore means that UpdateHUD placed no
        // marker, and the untouched "pre" shows that other ids are left as they were.
        hud.Markers().AddObjectiveMarker(TName("pre"), GVec3<float>(9.0f, 9.0f, 9.0f), false);
        hud.Markers().AddObjectiveMarker(TName("t"), GVec3<float>(9.0f, 9.0f, 9.0f), false);
        hud.Markers().RemoveObjectiveMarker(TName("t"));
        Enter(level, test.area);
        std::istringstream actions(test.completeActions);
        // Settings come before the script tick, because an action notices its setting during
        // Update. "kill talk" sets obj_kill and obj_talk to 1; an empty string sets none.
        for (std::string action; actions >> action;) SetReal(("obj_" + action).c_str(), 1.0f);
        level.GetScriptMgr().Update();
        // There is no manager in this test to activate the objective, so it is done by hand.
        objective->SetActive(true);
        // CheckCompleted reports progress through this reference. It starts as false, so a check
        // without progress has to leave it that way.
        bool changed = false;
        EXPECT_EQ(objective->CheckCompleted(&level, changed), test.completed);
        EXPECT_EQ(changed, test.changed);
        // Called for completed objectives too. A script objective with an area still marks it
        // after its actions are done, as in "t+@10,0,0", whereas a trigger objective that has
        // passed its last area has nothing left to mark.
        objective->UpdateHUD(&level, hud, 0);
        std::ostringstream markers;
        for (const CHUDMarkers::TObjectiveMarker& marker : hud.Markers().mObjectiveMarkers) {
            // tellp is 0 before the first marker, which keeps a leading space out of the text.
            markers << (markers.tellp() > 0 ? " " : "") << marker.mId.GetText() << (marker.mShowDiamond ? "+" : "")
                    << "@" << marker.mPosition.x << "," << marker.mPosition.y << "," << marker.mPosition.z;
        }
        // The player's controller may settle it while loading: the marker is
        // 0.8 above wherever it stands.
        std::string expected = test.markers;
        if (const size_t at = expected.find("PLAYER+0.8"); at != std::string::npos) {
            const GVec3<float> p = level.GetPlayerEntity()->mState.GetPhyPosQuat().mPos;
            std::ostringstream place;
            // The position goes through the same kind of stream as the markers above, so both
            // sides round their floats alike and can be compared as text.
            place << p.x << "," << p.y << "," << p.z + 0.8f;
            expected.replace(at, std::strlen("PLAYER+0.8"), place.str());
        }
        EXPECT_EQ(markers.str(), expected);
        EndLevel();
    }
}

// The multiple kind: sub-objectives in order, activated and deactivated
// with it, their messages one level deeper; nesting beyond eight levels
// fails the load.
TEST_F(ObjectivesTest, MultipleObjectivesCompleteInOrderAndNestAtMostEightDeep) {
    CLevelImpl& level = PlayerLevel();
    guitest::TextRes file(
        "{ .objectives { .m { .type multiple .msg obj_m .objectives {"
        " .m1 { .type trigger .trigger a1 .msg obj_m1 } .m2 { .type trigger .trigger a2 .msg obj_m2 } } } } }");
    CObjectivesMgr manager;
    ASSERT_TRUE(manager.InitFromRoot(&level, file.Root()));
    // The cast is sound because the file's one objective has the type multiple.
    const auto& multiple = static_cast<const TObjectiveMultiple&>(*CObjectivesMgrProbe(manager).Objectives()[0]);
    ASSERT_EQ(multiple.mObjectives.size(), 2u);
    EXPECT_TRUE(multiple.mObjectives[1]->mActive) << "activation reaches every sub-objective";
    // Three messages arrive at once, for the group, m1 and m2, because activating the group
    // activates both members. Index 1 is therefore m1's message.
    ASSERT_EQ(Hud().Messages().mList.size(), 3u);
    EXPECT_EQ(Hud().Messages().mList[1].mValue, 1u) << "a sub-objective's message carries depth 1";
    Enter(level, "a2");
    EXPECT_FALSE(manager.Update()) << "m2 is not checked before m1 is done";
    EXPECT_FALSE(multiple.mObjectives[1]->mCompleted);
    Enter(level, "a1");
    // m1 completes in this tick, but the result speaks for the top-level objective. The group
    // still waits for m2, so the answer is false until a2 is entered after a1.
    EXPECT_FALSE(manager.Update());
    EXPECT_TRUE(multiple.mObjectives[0]->mCompleted);
    EXPECT_FALSE(multiple.mObjectives[0]->mActive) << "a completed sub-objective goes inactive";
    Enter(level, "a2");
    EXPECT_TRUE(manager.Update());
    EXPECT_TRUE(multiple.mCompleted);
    EXPECT_FALSE(multiple.mObjectives[1]->mActive);

    // Depth n: n - 1 multiples around one trigger.
    auto nested = [](int depth) {
        std::string text = "{ .objectives { .t { .type trigger .trigger a1 } } }";
        for (int level = 1; level < depth; ++level) {
            // The text starts with "{ .objectives ", which is 14 characters, and ends with " }",
            // which is 2. Skipping the first 14 and taking size - 16 leaves the inner dictionary,
            // which is then wrapped in one more multiple. The new text has the same start and end,
            // so the step can be repeated: depth 3 runs it twice and puts two multiples around the
            // trigger. A change to the spacing of either literal has to be matched in these
            // numbers.
            text = "{ .objectives { .m { .type multiple .objectives " + text.substr(14, text.size() - 16) + " } } }";
        }
        return text;
    };
    // 8 is the deepest file that loads and 9 the first that fails; 40 is far beyond the limit and
    // has to be refused in the same way.
    for (int depth : {7, 8, 9, 40}) {
        guitest::TextRes deep(nested(depth));
        CObjectivesMgr other;
        EXPECT_EQ(other.InitFromRoot(&level, deep.Root()), depth <= 8) << depth << " levels";
    }
}

// The GUI's list: active objectives in file order, then completed ones
// newest first, none without a message; icons and colours by completion;
// rebuilt only when the manager has ticked since.
TEST_F(ObjectivesTest, StatsProviderListsActiveThenCompletedNewestFirst) {
    CLevelImpl& level = PlayerLevel();
    // Objective d waits for both a and b, so it joins the list during the test. The one called
    // silent becomes active without a message and must not appear as a row.
    guitest::TextRes file(
        "{ .objectives { .a { .type trigger .trigger a1 .msg obj_a } .b { .type trigger .trigger a2 .msg obj_b }"
        " .silent { .type trigger .trigger a3 } .c { .type trigger .trigger a4 .msg obj_c }"
        " .d { .type trigger .trigger far .msg obj_d .conditions [ a b ] } } }");
    CObjectivesMgr manager;
    CObjectivesMgrProbe::SetClock(manager, &TestClock);
    ASSERT_TRUE(manager.InitFromRoot(&level, file.Root()));
    // The list is looked up by name, as the GUI would do it, and must turn out to be the one that
    // belongs to this manager.
    gui::IStatsProvider* provider = gui::FindStatsProvider(gui::IStatsProvider::TStr("objectives"));
    ASSERT_EQ(provider, CObjectivesMgrProbe(manager).GetProvider()) << "the newest manager's provider is registered";
    EXPECT_EQ(provider->GetStatCount(), 0u) << "nothing before the manager's first tick";
    // Entering a2 before a1 completes b before a. Completion order thus differs from file order,
    // and the rows can show which of the two the list follows.
    Enter(level, "a2");
    manager.Update();
    Enter(level, "a1");
    manager.Update();
    // Joins the rows into one string in which "!" follows a completed objective, so order and
    // completion are checked together.
    auto rows = [&]() {
        std::string text;
        for (uint32_t i = 0; i < provider->GetStatCount(); ++i) {
            const CObjectivesStatsProvider::TItem& item =
                CObjectivesStatsProviderProbe(*CObjectivesMgrProbe(manager).GetProvider()).Items()[i];
            text += std::string(item.first.GetText()) + (item.second ? "! " : " ");
        }
        return text;
    };
    // The active rows c and d come first in file order, d having been activated once a and b were
    // done. Then follow a, completed last, and b. Rows 0 and 1 are therefore active and rows 2 and
    // 3 completed, which the icon and colour checks below rely on.
    EXPECT_EQ(rows(), "obj_c obj_d obj_a! obj_b! ");
    const char* white = "gui/tex/gr4_objectives_ingame_white_minibox.tex";
    const char* yellow = "gui/tex/gr4_objectives_ingame_yellow_minibox.tex";
    EXPECT_STREQ(provider->GetStatIcon(0).GetFullNameNoCopy(), yellow);
    EXPECT_STREQ(provider->GetStatIcon(2).GetFullNameNoCopy(), white);
    const gal::TColor active = provider->GetStatColor(1);
    const gal::TColor done = provider->GetStatColor(3);
    EXPECT_EQ(active, gal::TColor(0.95f, 0.8f, 0.2f, 1.0f));
    EXPECT_EQ(done, gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    const int32_t stamp = provider->GetTimeStamp();
    EXPECT_EQ(stamp, manager.GetLastUpdateTime());
    Enter(level, "a4");
    // A clock that returns 0 is behind every time TestClock has given. The player now stands in
    // a4, the one area c needs, yet the rows must stay as they were, because the list goes by the
    // manager's time and not by its objectives.
    CObjectivesMgrProbe::SetClock(manager, []() -> uint32_t { return 0u; });
    manager.Update();
    EXPECT_EQ(rows(), "obj_c obj_d obj_a! obj_b! ") << "a tick that moved the clock back rebuilds nothing";
    // TestClock continues from where it stopped, so the next tick is later than the list's stamp
    // and the rows are built again. c is now the newest completed objective and moves ahead of a
    // and b, leaving d as the one active row.
    CObjectivesMgrProbe::SetClock(manager, &TestClock);
    manager.Update();
    EXPECT_EQ(rows(), "obj_d obj_c! obj_a! obj_b! ");
    EXPECT_NE(std::string(provider->GetStatText(0)), "") << "a row's text is its translation";
}

}  // namespace
