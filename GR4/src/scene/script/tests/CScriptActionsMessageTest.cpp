// The question of "player_choice" through the GUI: the box's texts and a
// cleared result, raised again every tick until the state machine takes it
// and until an answer of 0 or more arrives, which goes into the named
// setting; a skipped question asks nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "ScriptFakes.h"

namespace {

using scripttest::FakeScriptLevel;

// Matches by prefix, so a recorded call may carry more text after `call`: "raise" counts "raise
// msgbox" too. An entry shorter than `call` never matches.
int Count(const std::vector<std::string>& calls, const std::string& call) {
    int n = 0;
    for (const std::string& c : calls) n += c.compare(0, call.size(), call) == 0 ? 1 : 0;
    return n;
}

TEST(PlayerChoice, RaisesTheBoxUntilAnsweredAndStoresTheAnswer) {
    const struct {
        const char* name;
        const char* setting;
        float answer;
        bool stored;
    } cases[] = {{"yes", "script_choice", 1.0f, true}, {"no counts", "script_choice", 0.0f, true},
                 {"nowhere to store", "", 1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh level for each case, so no calls, settings or answer carry over from the one
        // before.
        FakeScriptLevel level;
        level.mTakeGuiActions = false;
        // -7 is neither an answer used here nor the cleared result of -1, so a setting left alone
        // can be told from one written with 0 or 1.
        level.mSettings["script_choice"] = -7.0f;
        guitest::TextRes script(std::string("{ .actions { .ask { .type player_choice .message CHOICE_TEXT") +
                                " .title CHOICE_TITLE .setting '" + c.setting + "' } } }");
        ASSERT_TRUE(level.mScripts.Init(&level, script.Root()));
        level.Tick();
        level.Tick();
        EXPECT_EQ(Count(level.mCalls, "raise msgbox"), 2) << "not taken: asked again";
        EXPECT_EQ(level.mStrings["msgbox_text"], "CHOICE_TEXT");
        EXPECT_EQ(level.mStrings["msgbox_title"], "CHOICE_TITLE");
        // The cleared value has to be negative, since 0 already counts as an answer.
        EXPECT_EQ(level.mSettings["msgbox_result"], -1.0f);
        level.mTakeGuiActions = true;
        level.Tick();
        // Dropping the calls so far, the tick that was taken included, makes the counts below
        // cover a single tick.
        level.mCalls.clear();
        level.Tick();
        EXPECT_EQ(Count(level.mCalls, "raise msgbox"), 1) << "still no answer: the box is raised again";
        // Clearing with each raise could wipe out an answer that arrived between two ticks.
        EXPECT_EQ(Count(level.mCalls, "set msgbox_result"), 0) << "the result is cleared only once";
        EXPECT_FALSE(level.mScripts.IsActionComplete(0, vdl::GR4::CScriptAction::TStr("ask")));
        level.mSettings["msgbox_result"] = c.answer;
        level.Tick();
        EXPECT_TRUE(level.mScripts.IsActionComplete(0, vdl::GR4::CScriptAction::TStr("ask")));
        // With `stored` false the question still completes, but -7 stays.
        EXPECT_EQ(level.mSettings["script_choice"], c.stored ? c.answer : -7.0f);
    }
}

TEST(PlayerChoice, ASkippedQuestionAsksNothing) {
    FakeScriptLevel level;
    guitest::TextRes script(
        "{ .actions { .ask { .type player_choice .message M .setting script_choice }"
        " .mark { .type checkpoint .checkpoint 1 .conditions [ ask ] } } }");
    ASSERT_TRUE(level.mScripts.Init(&level, script.Root()));
    // Requested before the first tick, so "ask", which the checkpoint's condition depends on, is
    // passed over before it can raise its box.
    level.mScripts.RequestRestore(1);
    level.Tick();
    EXPECT_TRUE(level.mScripts.IsActionComplete(0, vdl::GR4::CScriptAction::TStr("ask")));
    EXPECT_EQ(Count(level.mCalls, "raise"), 0);
    // Looks the key up with count(), because operator[] would insert it.
    EXPECT_EQ(level.mSettings.count("script_choice"), 0u);
}

}  // namespace
