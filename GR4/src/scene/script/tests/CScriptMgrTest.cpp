// The script manager: loading, the tick's passes, relaunches and restores,
// checked tick by tick through setting tests the test drives, and random
// graphs against a plain model of the passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene/script/CScriptMgr.h"
#include "GuiResFixture.h"
#include "ScriptFakes.h"
#include "ScriptModel.h"
#include "TestProbes.h"

using vdl::GR4::CScriptAction;
using vdl::GR4::CScriptActionProbe;
using vdl::GR4::CScriptMgr;
using TStr = CScriptAction::TStr;

namespace {

// An action that completes once setting `name` is 1 and waits until then.
std::string Wait(const std::string& name, const std::string& extra = "") {
    // The action and the setting it tests share one name, so a test completes action "a" by
    // writing setting "a". The extra text goes in before the closing brace to add conditions or a
    // finish_cond, and the trailing space lets calls be joined with +.
    return "." + name + " { .type check_setting .setting " + name + " .value 1 .cancel_if_not 0 " + extra + " } ";
}

std::string Script(const std::string& actions) { return "{ .actions { " + actions + "} }"; }

// "name state@tick" of every action in load order; fails the test when an
// action is not in exactly the one list its state names.
std::string States(const CScriptMgr& mgr) {
    // Callers read "none" when the manager has no main script, so a failed load shows up as a text
    // mismatch instead of a null dereference.
    const CScriptMgr::TScript* s = mgr.GetScript(mgr.GetMainScript());
    if (s == nullptr) {
        return "none";
    }
    std::string out;
    for (const CScriptAction* a : s->all) {
        // The order matters: indexes 0 to 3 equal the state numbers for pending, active, completed
        // and cancelled. The relaunch queue has no state number of its own.
        const CScriptMgr::TList* lists[] = {&s->pending, &s->active, &s->completed, &s->cancelled, &s->relaunch};
        int in = 0, which = -1;
        for (int l = 0; l < 5; ++l) {
            // Counting occurrences, not just presence, also catches an action entered twice in the
            // same list.
            if (std::count(lists[l]->begin(), lists[l]->end(), a) != 0) {
                in += int(std::count(lists[l]->begin(), lists[l]->end(), a));
                which = l;
            }
        }
        EXPECT_EQ(in, 1) << a->GetName().GetText() << " is in " << in << " lists";
        // An action queued for relaunch still carries state 2, so index 4 maps to 2. An action in
        // no list leaves -1 here and fails this check as well.
        EXPECT_EQ(which == 4 ? 2 : which, int(a->GetState())) << a->GetName().GetText();
        // For example, "b 1@1" is an active action whose state last changed in tick 1, and entries
        // are separated by one space.
        out += std::string(out.empty() ? "" : " ") + a->GetName().GetText() + " " + std::to_string(a->GetState()) +
               "@" + std::to_string(CScriptActionProbe(*a).GetStateTick());
    }
    return out;
}

}  // namespace

// In the first case both settings are 1 before tick 1. Action a completes there, but b only moves
// from pending to active, giving "b 1@1", and completes in tick 2 although its setting was ready
// all along. The stamps prove this order, which the final states alone would hide.
TEST(ScriptMgr, PassesRelaunchesAndRestoresTickByTick) {
    struct Case {
        const char* what;
        std::string actions;
        // The checkpoint id to restore to, or -1 for a plain run without a restore request.
        int restore;
        // Settings written before tick t (t from 1).
        std::map<int, std::vector<std::string>> set;
        // States after each tick, from tick 1.
        std::vector<std::string> after;
        // The whole log of game calls, in order, joined by spaces. "checkpoint 5 1@1" is
        // SetCurrentCheckPoint with id 5 and notify true in tick 1. An empty string requires that
        // no logged call was made.
        std::string calls;
    } cases[] = {
        {"an action activated in tick t is first updated in t+1",
         Wait("a") + Wait("b", ".conditions [ a ]"),
         -1,
         {{1, {"a", "b"}}},
         {"a 2@1 b 1@1", "a 2@1 b 2@2"},
         ""},
        {"finish_cond completes in the same tick and its dependant activates",
         Wait("a") + Wait("c", ".finish_cond [ a ]") + Wait("d", ".conditions [ c ]"),
         -1,
         {{1, {"a"}}},
         {"a 2@1 c 2@1 d 1@1"},
         ""},
        {"a cancellation cascades in one pass",
         ".x { .type check_setting .setting x } " + Wait("y", ".conditions [ y0 x ]") + Wait("z", ".conditions [ y ]") +
             Wait("y0"),
         -1,
         {},
         {"x 3@1 y 3@1 z 3@1 y0 1@0"},
         ""},
        {"a relaunched action is updated in the tick it leaves the queue",
         Wait("a") + ".l { .type loop .actions [ a ] .delay 0 } ",
         -1,
         {{1, {"a"}}},
         {"a 2@1 l 1@0", "a 2@2 l 1@0"},
         ""},
        {"a restore to an id no action carries replays every action",
         ".a { .type change_setting .setting x .checkpoint 1 } "
         ".b { .type change_setting .setting y .conditions [ a ] .checkpoint 2 } ",
         99,
         {},
         {"a 2@1 b 2@1"},
         "set x@1 UpdateFromSettings@1 set y@1 UpdateFromSettings@1"},
        {"a restore to the first action's id replays none",
         ".a { .type change_setting .setting x .checkpoint 1 } "
         ".b { .type change_setting .setting y .conditions [ a ] .checkpoint 2 } ",
         1,
         {},
         {"a 2@1 b 1@1", "a 2@1 b 2@2"},
         "set x@1 UpdateFromSettings@1 set y@2 UpdateFromSettings@2"},
        {"skip_ff completes without the fast-forward",
         ".a { .type change_setting .setting x .skip_ff true } .b { .type checkpoint .checkpoint 5 } ",
         5,
         {},
         {"a 2@1 b 2@1"},
         "checkpoint 5 1@1"},
        {"a test still waiting after its fast-forward keeps running and its dependants follow",
         Wait("a") + ".c { .type checkpoint .checkpoint 3 } " + Wait("b", ".conditions [ a ]"),
         3,
         {{2, {"a", "b"}}},
         {"a 1@1 c 2@1 b 0@1", "a 2@2 c 2@1 b 1@2", "a 2@2 c 2@1 b 2@3"},
         "checkpoint 3 1@1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh level per case restarts the tick count at 0, which the stamps in the expected
        // texts depend on.
        scripttest::FakeScriptLevel level;
        guitest::TextRes text(Script(k.actions));
        ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
        // The request comes after a successful Init and before the first tick, so its effects are
        // expected from tick 1 on.
        if (k.restore != -1) {
            level.mScripts.RequestRestore(k.restore);
        }
        // The number of expected texts decides how many ticks run; tick t is compared with entry t
        // - 1.
        for (size_t t = 1; t <= k.after.size(); ++t) {
            // Settings are written before the tick so that this tick's updates see them. They are
            // never reset, so a relaunched test whose setting is 1 can complete again: a goes from
            // "2@1" to "2@2" in the loop case.
            const auto it = k.set.find(int(t));
            if (it != k.set.end()) {
                for (const std::string& key : it->second) {
                    level.mSettings[key] = 1.0f;
                }
            }
            level.Tick();
            EXPECT_EQ(States(level.mScripts), k.after[t - 1]) << "after tick " << t;
        }
        std::string calls;
        for (const std::string& c : level.mCalls) {
            calls += (calls.empty() ? "" : " ") + c;
        }
        EXPECT_EQ(calls, k.calls);
    }
}

TEST(ScriptMgr, InitLoadsOrRefusesTheWholeScript) {
    struct Case {
        std::string text;
        // Leaving out one refused action still counts as success, while an unknown, missing or
        // non-text type fails the whole load.
        bool ok;
        std::vector<std::string> loaded;
    } cases[] = {
        {Script(""), true, {}},
        {Script(Wait("a") + Wait("b")), true, {"a", "b"}},
        // A refused action is left out; the rest runs.
        {Script(Wait("a") + ".bad { .type loop } " + ".later { .type wait_player_trigger } " + Wait("b")), true, {"a", "b"}},
        {Script(Wait("a") + ".x { .type victroy } " + Wait("b")), false, {}},
        {Script(Wait("a") + ".x { .conditions [ a ] } "), false, {}},
        {Script(Wait("a") + ".x { .type 5 } "), false, {}},
        {"{ .actions [ 1 2 ] }", false, {}},
        {"{ .other 1 }", false, {}},
        {"[ 1 ]", false, {}},
        // Type names ignore case.
        {Script(".a { .type CHECK_SETTING } "), true, {"a"}},
    };
    for (const Case& k : cases) {
        scripttest::FakeScriptLevel level;
        guitest::TextRes text(k.text);
        EXPECT_EQ(level.mScripts.Init(&level, text.Root()), k.ok) << k.text;
        EXPECT_EQ(level.mScripts.IsInitialised(), k.ok) << k.text;
        std::vector<std::string> names;
        // A null script leaves the names empty, which is the expected result for a refused text.
        if (const CScriptMgr::TScript* s = level.mScripts.GetScript(level.mScripts.GetMainScript())) {
            EXPECT_TRUE(s->running);
            for (const CScriptAction* a : s->all) {
                names.push_back(a->GetName().GetText());
            }
        }
        EXPECT_EQ(names, k.loaded) << k.text;
    }
    // With a null level even a valid script is refused, and the main script index stays -1.
    scripttest::FakeScriptLevel level;
    guitest::TextRes text(Script(Wait("a")));
    EXPECT_FALSE(level.mScripts.Init(nullptr, text.Root()));
    EXPECT_EQ(level.mScripts.GetMainScript(), -1);
}

TEST(ScriptMgr, QueriesByName) {
    scripttest::FakeScriptLevel level;
    guitest::TextRes text(Script(Wait("a") + Wait("b") + Wait("c", ".conditions [ a ]")));
    ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
    CScriptMgr& mgr = level.mScripts;
    // The capital B checks that names are matched without regard to case, as does the "A" below.
    const std::vector<TStr> ab = {TStr("a"), TStr("B")};
    EXPECT_FALSE(mgr.CheckAllActionsCompleted(0, ab));
    level.mSettings["a"] = 1.0f;
    // This tick completes a, and c becomes active in the same tick because its condition is met.
    // Setting b is still 0, so b keeps waiting.
    level.Tick();
    EXPECT_TRUE(mgr.IsActionComplete(0, TStr("A")));
    // Script indexes outside the loaded range, above or below, answer false.
    EXPECT_FALSE(mgr.IsActionComplete(1, TStr("a")));
    EXPECT_FALSE(mgr.IsActionComplete(-1, TStr("a")));
    EXPECT_FALSE(mgr.CheckAllActionsCompleted(0, ab));
    // An empty list of names counts as not completed, not as trivially true.
    EXPECT_FALSE(mgr.CheckAllActionsCompleted(0, {}));
    EXPECT_TRUE(mgr.CheckAllActionsCompleted(0, {TStr("a")}));
    CScriptMgr::TList active;
    // Completed a has the same type but must be left out. The expected order is b, active since
    // loading, then c, activated in the tick.
    mgr.GetActiveActionsByType(0, CScriptAction::GetTypeFromName(TStr("check_setting")), &active);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_STREQ(active[0]->GetName().GetText(), "b");
    EXPECT_STREQ(active[1]->GetName().GetText(), "c");
    // Relaunching an action that is not completed does nothing.
    mgr.RelaunchAction(0, TStr("b"));
    mgr.RelaunchAction(3, TStr("a"));
    EXPECT_TRUE(mgr.GetScript(0)->relaunch.empty());
    // The relaunch only queues the action until a later tick. While it waits in the queue the
    // query must already deny that it is complete.
    mgr.RelaunchAction(0, TStr("a"));
    EXPECT_EQ(mgr.GetScript(0)->relaunch.size(), 1u);
    EXPECT_FALSE(mgr.IsActionComplete(0, TStr("a")));
}

namespace {

using scripttest::Model;
using scripttest::ModelAction;
using scripttest::ModelGroup;

// Both overloads write the same text for the same actions in the same order, so one string
// comparison checks membership and order and prints both lists on failure.
std::string Names(const CScriptMgr::TList& list) {
    std::string out;
    for (const CScriptAction* a : list) out += std::string(a->GetName().GetText()) + " ";
    return out;
}
std::string Names(const std::vector<int>& list) {
    std::string out;
    for (int i : list) out += "a" + std::to_string(i) + " ";
    return out;
}

}  // namespace

// The script text and the model are built from the same draws, then both are ticked with the same
// settings and compared after each tick.
TEST(ScriptMgr, RandomGraphsFollowThePlainModelListByListAndTickByTick) {
    constexpr int kActions = 200;
    const char* modes[] = {"ALL", "NONE", "ANY"};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // The engine's sequence is fixed by the standard and the remainder is plain arithmetic, so
        // a failing seed can be replayed on any platform.
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        Model model;
        std::vector<float> settings(kActions, 0.0f);
        std::string text;
        // Writes the condition groups as script text and appends the same groups to the model.
        // With no group it returns "[ ]".
        auto groups = [&](std::vector<ModelGroup>& out) {
            std::string g;
            const int count = pick(3);
            // A single group may be written as a bare list of names without a mode word, which the
            // model treats as mode 0, ALL.
            const bool plain = count == 1 && pick(2) == 0;
            for (int k = 0; k < count; ++k) {
                ModelGroup group{plain ? 0 : pick(3), {}};
                std::string names;
                const int n = pick(4);
                for (int j = 0; j < n; ++j) {
                    // Mostly earlier actions, some later, a few unknown.
                    const int r = pick(20);
                    // A group may name the same action twice, or name the action that owns it, and
                    // -1 stands for a name that no action has.
                    const int target = r == 0 ? -1 : pick(kActions);
                    group.names.push_back(target);
                    names += (target < 0 ? std::string("ghost") : "a" + std::to_string(target)) + " ";
                }
                // A plain group gives "a3 ghost ", and one with mode 2 gives "ANY [ a3 ghost ] ".
                g += plain ? names : std::string(modes[group.mode]) + " [ " + names + "] ";
                // An empty plain array holds no group at all.
                if (!plain || !group.names.empty()) {
                    out.push_back(group);
                }
            }
            return "[ " + g + "]";
        };
        for (int i = 0; i < kActions; ++i) {
            ModelAction a;
            // About four in five actions wait for their setting; the others settle on the value
            // they find at their first update.
            a.wait = pick(5) != 0;
            text += ".a" + std::to_string(i) + " { .type check_setting .setting a" + std::to_string(i) +
                    (a.wait ? " .cancel_if_not 0" : "");
            if (pick(4) != 0) text += " .conditions " + groups(a.conditions);
            if (pick(5) == 0) text += " .finish_cond " + groups(a.finish);
            text += " } ";
            // Only the non-waiting actions draw a starting value, 0 or 1. Waiting ones start at 0
            // and are released during the run.
            if (!a.wait) settings[size_t(i)] = float(pick(2));
            model.actions.push_back(a);
            model.pending.push_back(i);
        }
        scripttest::FakeScriptLevel level;
        for (int i = 0; i < kActions; ++i) {
            level.mSettings["a" + std::to_string(i)] = settings[size_t(i)];
        }
        guitest::TextRes res(Script(text));
        ASSERT_TRUE(level.mScripts.Init(&level, res.Root()));
        // Init already activates actions whose conditions hold, so the model needs the same pass
        // before the comparison at tick 0.
        model.Activate();
        const CScriptMgr::TScript& s = *level.mScripts.GetScript(0);
        // Round 0 compares the state straight after loading, without a tick.
        for (uint32_t t = 0; t <= 80; ++t) {
            if (t > 0) {
                for (int k = 0; k < 4; ++k) {
                    const int i = pick(kActions);
                    // Waiting actions get their setting raised to 1, while the others keep their
                    // starting value. Drawing one index twice does no harm.
                    settings[size_t(i)] = model.actions[size_t(i)].wait ? 1.0f : settings[size_t(i)];
                    level.mSettings["a" + std::to_string(i)] = settings[size_t(i)];
                }
                level.Tick();
                model.Tick(settings);
            }
            // The lists are compared in order, since the order decides which action the next pass
            // visits first. Stopping at the first mismatch keeps later ticks from burying its
            // cause.
            ASSERT_EQ(Names(s.pending), Names(model.pending)) << "tick " << t;
            ASSERT_EQ(Names(s.active), Names(model.active)) << "tick " << t;
            ASSERT_EQ(Names(s.completed), Names(model.completed)) << "tick " << t;
            ASSERT_EQ(Names(s.cancelled), Names(model.cancelled)) << "tick " << t;
            for (int i = 0; i < kActions; ++i) {
                // Loading order makes index i in the script the same action as index i in the
                // model.
                ASSERT_EQ(int(s.all[size_t(i)]->GetState()), model.actions[size_t(i)].state) << "a" << i;
                ASSERT_EQ(CScriptActionProbe(*s.all[size_t(i)]).GetStateTick(), model.actions[size_t(i)].tick)
                    << "a" << i;
            }
        }
        // The graph moved: actions completed and cancelled over the run.
        EXPECT_GT(s.completed.size(), 20u);
        EXPECT_GT(s.cancelled.size(), 5u);
    }
}
