// The action base: condition groups, the common keys, the type table and
// the factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "scene/script/CScriptAction.h"
#include "scene/script/CScriptActionsArea.h"
#include "scene/script/CScriptActionsGameFlow.h"
#include "scene/script/CScriptActionsWait.h"
#include "GuiResFixture.h"
#include "ScriptFakes.h"
#include "TestProbes.h"

using vdl::GR4::CScriptAction;
using vdl::GR4::CScriptActionProbe;
using TStr = CScriptAction::TStr;
using TGroup = CScriptAction::TConditionsGroup;

namespace {

// A base action of that name loaded from `dict` text.
struct Loaded {
    // Load's result goes into ok instead of being asserted, so a test can also expect a refusal,
    // as with a list in place of a dictionary.
    Loaded(const std::string& name, const std::string& dict) : text(dict) {
        ok = action.Load(TStr(name.c_str()), 0, text.Root(), level);
    }
    // The level and the text come before the action, so they are built first and destroyed last.
    // The action still needs the level after loading: SetState reads its tick count.
    scripttest::FakeScriptLevel level;
    guitest::TextRes text;
    CScriptAction action;
    bool ok = false;
};

}  // namespace

TEST(ScriptConditions, GroupTestsForEveryModeAsOneTable) {
    Loaded a("a", "{}"), b("b", "{}"), c("c", "{}");
    // a is completed, c is cancelled, and b is in neither list, so b stands for an action that may
    // still complete.
    const CScriptAction::TList completed = {&a.action};
    const CScriptAction::TList cancelled = {&c.action};
    struct Case {
        int mode;
        std::vector<const char*> names;
        // Both false means the group is still open. ALL over a and b waits for b, while ALL over a
        // and c can never hold because c was cancelled. ANY over c and b stays open through b; ANY
        // over c alone is impossible. NONE over c holds, since a cancelled action has not
        // completed.
        bool holds, impossible;
    } cases[] = {
        {TGroup::eAll, {"a"}, true, false},
        {TGroup::eAll, {"a", "b"}, false, false},
        {TGroup::eAll, {"a", "c"}, false, true},
        {TGroup::eAll, {}, true, false},
        {TGroup::eNone, {"b"}, true, false},
        {TGroup::eNone, {"a", "b"}, false, true},
        {TGroup::eNone, {"c"}, true, false},
        {TGroup::eNone, {}, true, false},
        {TGroup::eAny, {"b", "a"}, true, false},
        {TGroup::eAny, {"b"}, false, false},
        {TGroup::eAny, {"c", "b"}, false, false},
        {TGroup::eAny, {"c"}, false, true},
        {TGroup::eAny, {}, true, false},
        // Names compare without regard to case.
        {TGroup::eAll, {"A"}, true, false},
    };
    for (const Case& k : cases) {
        TGroup group;
        group.mode = k.mode;
        for (const char* n : k.names) {
            group.names.push_back(TStr(n));
        }
        const std::string what = "mode " + std::to_string(k.mode) + " over " + std::to_string(k.names.size());
        // CheckConditions sees the completed actions alone; CheckCancellation needs the cancelled
        // ones too, to tell "not yet" from "never".
        EXPECT_EQ(group.CheckConditions(completed), k.holds) << what;
        EXPECT_EQ(group.CheckCancellation(completed, cancelled), k.impossible) << what;
    }
}

TEST(ScriptConditions, ArraysReadIntoGroups) {
    struct Case {
        const char* conditions;
        // The expected groups in reading order, each a mode with its names. An empty outer list
        // means that no group was made, which differs from one group without names: "[ ANY [ ] ]"
        // gives a group, "[ ]" does not.
        std::vector<std::pair<int, std::vector<std::string>>> groups;
    } cases[] = {
        {"a", {}},
        {"[ a b c ]", {{TGroup::eAll, {"a", "b", "c"}}}},
        {"[ NONE [ x ] ]", {{TGroup::eNone, {"x"}}}},
        {"[ ANY [ a b ] NONE [ c ] ]", {{TGroup::eAny, {"a", "b"}}, {TGroup::eNone, {"c"}}}},
        {"[ ANY [ ] ]", {{TGroup::eAny, {}}}},
        {"[ ]", {}},
        // The first unreadable group keeps what it read and ends the array.
        {"[ ANY [ a 5 b ] NONE [ c ] ]", {{TGroup::eAny, {"a"}}}},
        {"[ ALL [ a ] ANY 7 NONE [ c ] ]", {{TGroup::eAll, {"a"}}, {TGroup::eAny, {}}}},
        // Keywords compare without regard to case; a name list in plain
        // form takes the whole array.
        {"[ any [ a ] ]", {{TGroup::eAny, {"a"}}}},
    };
    for (const Case& k : cases) {
        // The same text goes under both keys, so one table covers the activation groups and the
        // finish groups.
        Loaded l("x", std::string("{ .conditions ") + k.conditions + " .finish_cond " + k.conditions + " }");
        // An unreadable group does not make Load fail. In "[ ANY [ a 5 b ] NONE [ c ] ]" the 5
        // ends the reading: the first group keeps a, b and the NONE group are lost, and the action
        // still loads.
        ASSERT_TRUE(l.ok) << k.conditions;
        for (const auto* groups :
             {&CScriptActionProbe(l.action).GetActivationGroups(), &CScriptActionProbe(l.action).GetFinishGroups()}) {
            // The sizes must agree before the loop below indexes into the parsed groups.
            ASSERT_EQ(groups->size(), k.groups.size()) << k.conditions;
            for (size_t g = 0; g < k.groups.size(); ++g) {
                EXPECT_EQ((*groups)[g].mode, k.groups[g].first) << k.conditions;
                std::vector<std::string> names;
                for (const TStr& n : (*groups)[g].names) {
                    names.push_back(n.GetText());
                }
                EXPECT_EQ(names, k.groups[g].second) << k.conditions;
            }
        }
    }
}

TEST(ScriptConditions, PlainArrayWithAKeywordInsideIsStillReadElementByElement) {
    // "[ a ANY [ b ] ]": element 0 is a name, so the whole array is one ALL
    // group whose third element is not a name: the group holds "a" and
    // "ANY" and reading stops.
    Loaded l("x", "{ .conditions [ a ANY [ b ] ] }");
    ASSERT_TRUE(l.ok);
    // The group count is asserted first, because the next line reads element 0.
    ASSERT_EQ(CScriptActionProbe(l.action).GetActivationGroups().size(), 1u);
    EXPECT_EQ(CScriptActionProbe(l.action).GetActivationGroups()[0].names.size(), 2u);
}

TEST(ScriptActionBase, CommonKeysAndRefusedDictionaries) {
    struct Case {
        const char* dict;
        int checkpoint;
        // .skip_ff takes a boolean or a number, where 0 means false. A missing .checkpoint gives
        // -1, and a real number is cut toward zero: -2.7 becomes -2, not -3.
        bool skip;
    } cases[] = {
        {"{}", -1, false},
        {"{ .checkpoint 2.7 }", 2, false},
        {"{ .checkpoint -2.7 }", -2, false},
        {"{ .checkpoint 4 .skip_ff true }", 4, true},
        {"{ .skip_ff 1 }", -1, true},
        {"{ .skip_ff 0 }", -1, false},
    };
    for (const Case& k : cases) {
        Loaded l("x", k.dict);
        ASSERT_TRUE(l.ok) << k.dict;
        EXPECT_EQ(l.action.GetCheckpoint(), k.checkpoint) << k.dict;
        EXPECT_EQ(l.action.GetSkipFastForward(), k.skip) << k.dict;
        // Loading does not start an action: it stays pending, with no state tick stamped yet.
        EXPECT_EQ(l.action.GetState(), CScriptAction::ePending);
        EXPECT_EQ(CScriptActionProbe(l.action).GetStateTick(), 0u);
    }
    // The keys must come in a dictionary, so a plain list is refused. The next line shows that an
    // empty name is refused even with a valid dictionary.
    EXPECT_FALSE(Loaded("x", "[ 1 2 ]").ok);
    EXPECT_FALSE(Loaded("", "{}").ok);
}

TEST(ScriptActionBase, SetStateStampsTheLevelTick) {
    Loaded l("x", "{}");
    // The tick is changed after loading, so the 41 expected below can only have been read at the
    // moment of SetState.
    l.level.mTicks = 41;
    l.action.SetState(CScriptAction::eActive);
    EXPECT_EQ(l.action.GetState(), CScriptAction::eActive);
    EXPECT_EQ(CScriptActionProbe(l.action).GetStateTick(), 41u);
}

TEST(ScriptActionBase, UnknownConditionNamesAreFoundOnce) {
    Loaded a("a", "{}");
    Loaded l("x", "{ .conditions [ ANY [ a ghost ] NONE [ ghost other ] ] }");
    std::vector<TStr> missing;
    // The list passed in holds the known actions. "ghost" stands in both groups but is reported
    // once, and the names come out in the order of their first appearance. That "a" could satisfy
    // the ANY group alone does not excuse the unknown name beside it.
    l.action.CheckConditionsExist({&a.action}, &missing);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_STREQ(missing[0].GetText(), "ghost");
    EXPECT_STREQ(missing[1].GetText(), "other");
}

TEST(ScriptActionTypes, SeventyNamesInTableOrder) {
    // The position in this list is the type number, so a name moved or inserted in the middle
    // shifts the numbers after it and fails the loop below.
    const char* names[] = {"ally_follow_path", "ally_change_behaviour", "change_behaviour", "ally_set_animation",
                           "set_animation", "wait_player_trigger", "wait_stage_alerted", "wait_entities_killed",
                           "wait_no_stage_alerted", "wait_player_in_vehicle", "wait_spawn_finished",
                           "wait_player_weapon_fired", "spawn", "ally_combat", "launch_cutscene", "victory",
                           "game_over", "leave_vehicle", "set_control_enabled", "show_msg", "set_icon_alpha",
                           "set_icon_color", "wait_control_used", "highlight_control", "loop",
                           "set_stage_alertness", "bullseye_active", "launch_effect", "launch_effect_box",
                           "give_weapon", "wait_timer", "wait_c4_area_state", "kill_entities", "player_lookat",
                           "teleport", "ally_enabled", "ally_disabled", "follow_rails", "checkpoint",
                           "set_pickup_enabled", "set_aim_mode", "wait_near_entity", "set_weapon_filter",
                           "wait_player_in_cover", "wait_enemy_in_area", "set_damage_multiplier",
                           "focus_on_target", "set_icon_visible", "set_collision_active", "set_deathzone_active",
                           "fade_screen", "ingame_cutscene", "set_crouch", "pickup_collected", "set_camera_zoom",
                           "set_vehicle_speed", "set_c4_area_enabled", "set_detonator_area_enabled",
                           "enter_vehicle", "change_setting", "check_setting", "player_choice", "countdown",
                           "shake_camera", "set_objective_visibility_distance", "set_arrow_visible", "achievement",
                           "set_ambient_sound", "enable_fx_trigger", "log_qx_event"};
    // Asserted before the loop, which runs to kScriptActionTypeCount and would read past a shorter
    // list.
    ASSERT_EQ(sizeof(names) / sizeof(names[0]), size_t(vdl::GR4::kScriptActionTypeCount));
    for (int i = 0; i < vdl::GR4::kScriptActionTypeCount; ++i) {
        EXPECT_EQ(CScriptAction::GetTypeFromName(TStr(names[i])), i) << names[i];
        EXPECT_STREQ(CScriptAction::GetNameFromType(i).GetText(), names[i]);
    }
    // Lookup ignores case, and victory is number 15 when counting from 0. A misspelt or empty name
    // gives -1.
    EXPECT_EQ(CScriptAction::GetTypeFromName(TStr("VICTORY")), 15);
    EXPECT_EQ(CScriptAction::GetTypeFromName(TStr("victroy")), -1);
    EXPECT_EQ(CScriptAction::GetTypeFromName(TStr()), -1);
    // Valid types run from 0 to 69, so 70 is the first one past the end. It gives an empty name,
    // as does the -1 of a failed lookup.
    EXPECT_STREQ(CScriptAction::GetNameFromType(70).GetText(), "");
    EXPECT_STREQ(CScriptAction::GetNameFromType(-1).GetText(), "");
}

TEST(ScriptActionTypes, FactoryMakesEachBuiltClassAndRefusesTheRest) {
    scripttest::FakeScriptLevel level;
    // The same dictionary is handed to all the cases, so a class must load even when it holds keys
    // meant for another.
    guitest::TextRes plain("{ .checkpoint 3 .actions [ a ] }");
    struct Case {
        const char* type;
        const std::type_info* cls;  // null: nothing is created yet
    } cases[] = {
        {"victory", &typeid(vdl::GR4::CScriptAction_EndGame)},
        {"game_over", &typeid(vdl::GR4::CScriptAction_EndGame)},
        {"checkpoint", &typeid(vdl::GR4::CScriptAction_Checkpoint)},
        {"loop", &typeid(vdl::GR4::CScriptAction_Loop)},
        {"change_setting", &typeid(vdl::GR4::CScriptAction_ChangeSetting)},
        {"check_setting", &typeid(vdl::GR4::CScriptAction_CheckSetting)},
        {"log_qx_event", &typeid(vdl::GR4::CScriptAction_LogQXEvent)},
        {"wait_timer", &typeid(vdl::GR4::CScriptAction_Wait)},
        {"set_collision_active", &typeid(vdl::GR4::CScriptAction_SetAreaActive)},
        // A spawn needs the level's spawn manager, which this level lacks.
        {"spawn", nullptr},
    };
    for (const Case& k : cases) {
        const int type = CScriptAction::GetTypeFromName(TStr(k.type));
        // CreateAction hands back a raw pointer that the caller owns, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<CScriptAction> made(CScriptAction::CreateAction(4, TStr("n"), type, plain.Root(), level));
        if (k.cls == nullptr) {
            EXPECT_EQ(made, nullptr) << k.type;
            continue;
        }
        ASSERT_NE(made, nullptr) << k.type;
        // typeid on the dereferenced pointer gives the class really built, not the declared base.
        // victory and game_over share a class, so the type number checked next is what tells them
        // apart.
        EXPECT_EQ(typeid(*made), *k.cls) << k.type;
        EXPECT_EQ(made->GetType(), type);
        EXPECT_EQ(made->GetScriptIndex(), 4);
        EXPECT_STREQ(made->GetName().GetText(), "n");
    }
    const int victory = CScriptAction::GetTypeFromName(TStr("victory"));
    // victory was built above from this same dictionary, so each null from here on comes from the
    // one argument that is changed: the empty name, a type just outside the range at either end,
    // or an empty resource.
    EXPECT_EQ(CScriptAction::CreateAction(0, TStr(), victory, plain.Root(), level), nullptr);
    EXPECT_EQ(CScriptAction::CreateAction(0, TStr("n"), -1, plain.Root(), level), nullptr);
    EXPECT_EQ(CScriptAction::CreateAction(0, TStr("n"), 70, plain.Root(), level), nullptr);
    EXPECT_EQ(CScriptAction::CreateAction(0, TStr("n"), victory, vdl::res::CResLock(), level), nullptr);
}
