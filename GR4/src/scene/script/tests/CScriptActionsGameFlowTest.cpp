// The game-flow and setting actions inside a running script, on the
// recording level: end of mission, checkpoints, loops, setting writes and
// tests, and what a checkpoint restore replays of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scene/script/CScriptMgr.h"
#include "GuiResFixture.h"
#include "QXMTX_Controller.h"
#include "QXMTX_Globals.h"
#include "telemetry/tests/RealModuleFixture.h"
#include "ScriptFakes.h"
#include "TestPaths.h"
#include "tests/ProgressRecorders.h"
#include "TestProbes.h"

using vdl::GR4::CScriptAction;
using vdl::GR4::CScriptActionProbe;
using TStr = CScriptAction::TStr;

namespace {

// The closing braces follow the actions directly, with no separator, so the action texts passed in
// end with their own space.
std::string Script(const std::string& actions) { return "{ .actions { " + actions + "} }"; }

// Flattens the level's recorded calls, in the order they came, into one string that a case can
// compare whole. No calls give "", which is what a case expects when nothing may happen. A call
// can hold spaces itself ("checkpoint 2 1@1"), so the result is for comparing and not for
// splitting.
std::string Joined(const std::vector<std::string>& calls) {
    std::string out;
    for (const std::string& c : calls) {
        out += (out.empty() ? "" : " ") + c;
    }
    return out;
}

// Searches the first script for an action by name. Null means loading refused the action, which
// some tests check for; the others dereference the result at once and so rely on the action having
// loaded. The script itself is not checked, so Init must have succeeded before.
const CScriptAction* Find(const vdl::GR4::CScriptMgr& mgr, const char* name) {
    for (const CScriptAction* a : mgr.GetScript(0)->all) {
        if (a->GetName() == TStr(name)) {
            return a;
        }
    }
    return nullptr;
}

}  // namespace

TEST(ScriptGameFlow, EndOfMissionAtAFixedTick) {
    // The number after "@" is the tick of the call. Action "a" completes on tick 5, when its
    // setting turns 1, and "end" waits for it and runs one tick later, hence 6.
    struct Case {
        const char* type;
        const char* calls;
    } cases[] = {
        {"victory", "OnMissionVictory@6 victory@6"},
        {"game_over", "OnMissionFailed@6"},
    };
    for (const Case& k : cases) {
        scripttest::FakeScriptLevel level;
        guitest::TextRes text(Script(".a { .type check_setting .setting a .cancel_if_not 0 } .end { .type " +
                                     std::string(k.type) + " .conditions [ a ] } "));
        ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
        // Counts from 1 to match the recorded ticks. Ticks 7 and 8 lie past the end of the mission
        // and would add calls to the list if the action fired again.
        for (int t = 1; t <= 8; ++t) {
            // The check names no value and so waits for 1; with .cancel_if_not 0 the four ticks at
            // 0 leave it active instead of cancelling it.
            level.mSettings["a"] = t >= 5 ? 1.0f : 0.0f;
            level.Tick();
        }
        EXPECT_EQ(Joined(level.mCalls), k.calls) << k.type;
        EXPECT_TRUE(level.mScripts.IsActionComplete(0, TStr("end")));
    }
}

TEST(ScriptGameFlow, CheckpointsRecordTheirNumber) {
    // A fractional number is cut, not rounded: 2.9 records checkpoint 2. A missing or negative
    // number refuses the action, while 0 is a valid checkpoint.
    struct Case {
        const char* keys;
        bool loads;
        const char* calls;
    } cases[] = {
        {"", false, ""},
        {".checkpoint 0", true, "checkpoint 0 0@1"},
        {".checkpoint 2.9", true, "checkpoint 2 1@1"},
        {".checkpoint -1", false, ""},
    };
    for (const Case& k : cases) {
        scripttest::FakeScriptLevel level;
        level.mCheckpointsReady = false;  // completes all the same
        guitest::TextRes text(Script(".c { .type checkpoint " + std::string(k.keys) + " } "));
        ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
        // A refused action is left out of the list while Init still succeeds, so a bad action does
        // not stop its script from loading.
        EXPECT_EQ(level.mScripts.GetScript(0)->all.size(), k.loads ? 1u : 0u) << k.keys;
        level.Tick();
        EXPECT_EQ(Joined(level.mCalls), k.calls) << k.keys;
        // Asking about a name the script does not hold answers false, so the refused cases need no
        // branch of their own.
        EXPECT_EQ(level.mScripts.IsActionComplete(0, TStr("c")), k.loads);
    }
}

TEST(ScriptGameFlow, LoopsRelaunchAfterTheirDelay) {
    // A tick is 1/30 s. "a" completes on tick 1, so 0.5 s is 15 ticks and the rerun falls on 1 +
    // 15 = 16; without a delay it is 1 + 150 = 151. Zero and negative delays both relaunch on the
    // next tick. In the last row "b" completes on tick 10, and 0.1 s adds 3 ticks: 13.
    struct Case {
        const char* loop;
        int bDoneAt;        // tick before which b's setting turns 1; 0: b not listed
        uint32_t rerunAt;   // the tick a runs again
    } cases[] = {
        {".delay 0.5", 0, 16},  // 15 ticks
        {"", 0, 151},           // 5 s
        {".delay 0", 0, 2},
        {".delay -2", 0, 2},
        // Counting starts only when the last listed action is completed.
        {".delay 0.1", 10, 13},
    };
    for (const Case& k : cases) {
        scripttest::FakeScriptLevel level;
        // "b" is in the script either way. When it is not listed its setting stays 0 and it
        // remains active, which must not hold the loop back.
        const std::string listed = k.bDoneAt != 0 ? "[ a b ]" : "[ a ]";
        guitest::TextRes text(Script(".a { .type check_setting .setting a .cancel_if_not 0 } "
                                     ".b { .type check_setting .setting b .cancel_if_not 0 } "
                                     ".l { .type loop .actions " + listed + " " + k.loop + " } "));
        ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
        level.mSettings["a"] = 1.0f;
        uint32_t rerun = 0;
        // Stops at the first rerun. The limit of 200 leaves room for the longest case, 151; a loop
        // that never relaunched would leave rerun at 0 and fail the comparison below.
        for (uint32_t t = 1; t <= 200 && rerun == 0; ++t) {
            if (k.bDoneAt != 0 && int(t) >= k.bDoneAt) {
                level.mSettings["b"] = 1.0f;
            }
            level.Tick();
            const CScriptAction* a = Find(level.mScripts, "a");
            // The state tick tells when the action last changed state. The first completion gives
            // 1, so a larger value means that the loop has started "a" again.
            if (CScriptActionProbe(*a).GetStateTick() > 1) {
                rerun = CScriptActionProbe(*a).GetStateTick();
            }
        }
        EXPECT_EQ(rerun, k.rerunAt) << k.loop;
        EXPECT_EQ(Find(level.mScripts, "l")->GetState(), CScriptAction::eActive) << "a loop never ends by itself";
    }
    // With a delay of 0 a listed action would run again on tick 2, as in the table above, so five
    // ticks are enough to show that the empty list leaves "a" at its first completion.
    scripttest::FakeScriptLevel level;
    guitest::TextRes text(Script(".a { .type check_setting .setting a } .l { .type loop .actions [ ] .delay 0 } "));
    ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
    level.mSettings["a"] = 1.0f;
    for (int t = 0; t < 5; ++t) {
        level.Tick();
    }
    EXPECT_EQ(CScriptActionProbe(*Find(level.mScripts, "a")).GetStateTick(), 1u) << "an empty list relaunches nothing";
}

TEST(ScriptGameFlow, SettingTests) {
    // A test that fails cancels its action unless .cancel_if_not is 0, which leaves it active to
    // test again. A missing .value compares with 1, and a missing .condition tests for equality.
    // An unknown condition word fails even where the two values are equal, so it does not fall
    // back to equality.
    struct Case {
        const char* keys;
        float current;
        int state;  // after the first update
    } cases[] = {
        {".setting bullets .value 37", 0, CScriptAction::eCompleted},
        {".setting bullets .value 36", 0, CScriptAction::eCancelled},
        {".setting s .value 2 .condition greater", 2, CScriptAction::eCancelled},
        {".setting s .value 2 .condition greater .cancel_if_not 0", 2, CScriptAction::eActive},
        {".setting s .value 2 .condition greater_or_equal", 2, CScriptAction::eCompleted},
        {".setting s .value 2 .condition less", 1.5f, CScriptAction::eCompleted},
        {".setting s .value 2 .condition less_or_equal", 2.5f, CScriptAction::eCancelled},
        {".setting s .value 2 .condition distinct", 2, CScriptAction::eCancelled},
        {".setting s .condition equal", 1, CScriptAction::eCompleted},
        {".setting s .value 2 .condition sometimes", 2, CScriptAction::eCancelled},
        {".setting s .value 0", 0, CScriptAction::eCompleted},  // a missing setting reads 0
    };
    for (const Case& k : cases) {
        scripttest::FakeScriptLevel level;
        // "bullets" is not a stored setting here but the magazine and the spare rounds together: 7
        // + 30 = 37, which is why 37 passes and 36 does not.
        level.mMagazine = 7;
        level.mSpare = 30;
        // A current value of 0 leaves "s" out of the table altogether, so the last case tests a
        // setting that does not exist and not one stored as 0.
        if (k.current != 0) {
            level.mSettings["s"] = k.current;
        }
        guitest::TextRes text(Script(".c { .type check_setting " + std::string(k.keys) + " } "));
        ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
        level.Tick();
        EXPECT_EQ(int(Find(level.mScripts, "c")->GetState()), k.state) << k.keys;
    }
}

TEST(ScriptGameFlow, SettingsSurviveARestoreAndEventsDoNot) {
    // The actions before checkpoint 7 are all replayed within the tick that performs the restore,
    // even those that wait for one another. "after" waits for the checkpoint itself and so runs
    // normally on tick 2.
    scripttest::FakeScriptLevel level;
    guitest::TextRes text(Script(
        ".win { .type victory } "
        ".set { .type change_setting .setting difficulty .value 2 } "
        ".test { .type check_setting .setting difficulty .value 2 .conditions [ set ] } "
        ".here { .type checkpoint .checkpoint 7 .conditions [ test ] } "
        ".after { .type change_setting .setting later .conditions [ here ] } "));
    ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
    // The request is carried out by the next tick; until then nothing has been replayed.
    level.mScripts.RequestRestore(7);
    level.Tick();
    EXPECT_EQ(level.mSettings["difficulty"], 2.0f);
    // The victory counts as complete though it was skipped, so actions that wait for it would not
    // hang after a restore.
    EXPECT_TRUE(level.mScripts.IsActionComplete(0, TStr("win")));
    EXPECT_TRUE(level.mScripts.IsActionComplete(0, TStr("test")));
    level.Tick();
    // Each setting write is followed by its own UpdateFromSettings. The check between them records
    // nothing, and the absence of "victory" shows that the event was left out.
    EXPECT_EQ(Joined(level.mCalls), "set difficulty@1 UpdateFromSettings@1 checkpoint 7 1@1 set later@2 UpdateFromSettings@2")
        << "the skipped victory queues nothing";
}

// A temporary change holds the setting at its value and keeps the player's
// own; a restore gives that back, and a restore of a setting not held
// changes nothing. A checkpoint restore past both runs both, so the own
// value stands after it as after the hold played through.
TEST(ScriptGameFlow, TemporarySettingsComeBackToThePlayersOwn) {
    // The three chained actions take one tick each when played: hold on tick 1, checkpoint on tick
    // 2, restore on tick 3. After a restore the first two share tick 1 and the third runs on tick
    // 2.
    const std::string actions = ".on { .type change_setting .setting control_method .value 2 .temporary true } "
                                ".here { .type checkpoint .checkpoint 4 .conditions [ on ] } "
                                ".off { .type change_setting .setting control_method .restore true "
                                "       .conditions [ here ] } "
                                ".stray { .type change_setting .setting difficulty .restore true } ";
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "restored from the checkpoint" : "played through");
        scripttest::FakeScriptLevel level;
        // The player's own value differs both from the held 2 and from the 0 that a missing
        // setting reads, so getting 1 back shows a true restore and not a reset.
        level.mSettings["control_method"] = 1.0f;
        level.mSettings["difficulty"] = 2.0f;
        guitest::TextRes text(Script(actions));
        ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
        if (restored) level.mScripts.RequestRestore(4);
        level.Tick();
        // Between hold and restore the replaced value must be kept aside. Only the run that is
        // played through can look at this, and it needs one tick more to reach the end.
        if (!restored) {
            EXPECT_EQ(level.mSettings["control_method"], 2.0f) << "held on the gun";
            EXPECT_EQ(level.mOwn["control_method"], 1.0f) << "the player's own kept";
            level.Tick();
        }
        level.Tick();
        EXPECT_EQ(level.mSettings["control_method"], 1.0f) << "the player's own method, not method A";
        // Giving the value back also drops the kept copy, and the stray restore of a setting that
        // was not held must not leave one behind.
        EXPECT_TRUE(level.mOwn.empty());
        EXPECT_EQ(level.mSettings["difficulty"], 2.0f);
        EXPECT_TRUE(level.mScripts.IsActionComplete(0, TStr("off")));
    }
}

// "achievement" names its achievement by title key, in any case (a key that
// begins with a digit is quoted); an unknown or missing name refuses the
// action, and one skipped by a restore unlocks nothing.
TEST(ScriptGameFlow, AchievementsByTitleKey) {
    // The expected list is compared whole, so an achievement unlocked twice during the three ticks
    // would fail as well as a missing one.
    struct Case {
        const char* keys;
        bool loads;
        std::vector<int> unlocked;
    } cases[] = {
        {".name rain_gold_bere", true, {vdl::GR4::SP_Rainbow}},
        {".name '15xx_Bron_Camp'", true, {vdl::GR4::MP_15MinOfFame}},
        {".name Good_Bron_Camp .conditions [ wait ]", true, {vdl::GR4::SP_GoodMemory}},
        {".name DescGood_Bron_Camp", false, {}},
        {"", false, {}},
        {".name Good_Bron_Camp .skip_ff true", true, {}},
    };
    for (const Case& k : cases) {
        // Declared before the level, so it is in place before the script starts and is destroyed
        // after it.
        progresstest::AchievementRecorder achievements;
        scripttest::FakeScriptLevel level;
        guitest::TextRes text(Script(".wait { .type check_setting .setting go .value 1 .cancel_if_not 0 } "
                                     ".a { .type achievement " + std::string(k.keys) + " } "));
        ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
        EXPECT_EQ(Find(level.mScripts, "a") != nullptr, k.loads) << k.keys;
        // Only the row with .skip_ff asks for a restore; the others run the action normally. The
        // script has no checkpoint, yet the skipped action must still end up complete.
        if (std::string(k.keys).find("skip_ff") != std::string::npos) level.mScripts.RequestRestore(0);
        level.mSettings["go"] = 1.0f;
        // "wait" completes on the first tick and an action that depends on it on the second; the
        // third is spare.
        for (int t = 0; t < 3; ++t) level.Tick();
        EXPECT_EQ(achievements.mUnlocked, k.unlocked) << k.keys;
        if (k.loads) {
            EXPECT_TRUE(level.mScripts.IsActionComplete(0, TStr("a"))) << k.keys;
        }
    }
}

// "log_qx_event" over the news module itself: the event reaches its store
// with each text cut to 19 characters, as Python's sqlite3 reads it back.
using ScriptQXEvent = gr4test::RealModuleFixture;

TEST_F(ScriptQXEvent, TextsAreCutToNineteenCharactersInTheStore) {
    Start();
    scripttest::FakeScriptLevel level;
    // Both texts are longer than 19 characters, so "objective_bridge_destroyed" is kept as
    // "objective_bridge_de". The bare action has no keys and is stored with event type 0 and empty
    // texts. Its .skip_ff has no effect here because no restore is requested.
    guitest::TextRes text(Script(
        ".log { .type log_qx_event .EventID 50013 .param1 objective_bridge_destroyed .param2 second_param_longer_than_19 } "
        ".bare { .type log_qx_event .skip_ff true } "));
    ASSERT_TRUE(level.mScripts.Init(&level, text.Root()));
    level.Tick();
    ASSERT_TRUE(level.mScripts.IsActionComplete(0, TStr("log")));
    ASSERT_NE(qxmtx::gMtx.controller, nullptr);
    // Events wait in a buffer, and the Python process can read only what has been written to the
    // store, so the flush must come before the query.
    qxmtx::gMtx.controller->FlushEventBuffer();
    const std::string path = qxmtx::gMtx.controller->store.Path();
    ASSERT_FALSE(path.empty());
    // The script goes to the shell inside single quotes, so it must hold none itself; its strings
    // use double quotes. Sorting by type in descending order prints event 50013 before event 0.
    const std::string script = "import sqlite3\n"
                               "c = sqlite3.connect(\"" + path + "\")\n"
                               "for r in c.execute(\"select eventKeyType01, eventValue01, eventKeyType02, eventValue02 "
                               "from trackingdb where eventType in (50013, 0) order by eventType desc\"): print(r)\n";
    FILE* pipe = popen((std::string(VDL_PYTHON3) + " -c '" + script + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // Read into an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        output.push_back(char(c));
    }
    // A non-zero status means that Python failed, for example on a missing table; its error text
    // goes to stderr and would not show in the output.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output,
              "(15, 'objective_bridge_de', 15, 'second_param_longer')\n"
              "(15, '', 15, '')\n");
}
