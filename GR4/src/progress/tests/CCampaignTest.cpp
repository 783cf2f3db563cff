// Campaign operations on a real settings store: moving to the next level in
// the lite and the full edition, sub-levels, pulling the level choice back,
// the campaign status and the unlock toggle.
#include "progress/CCampaign.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "ids/GIDs.h"
#include "gui/CSettings.h"
#include "gui/guiGID.h"

namespace {

using vdl::GR4::CCampaign;
using Strings = std::vector<std::string>;

// The store is declared before the campaign that refers to it, so it is built first and destroyed
// last. Both callbacks capture this and write to mActions and mSaves, which are built after
// mCampaign, so they may run only once the fixture is complete.
class CampaignTest : public testing::Test {
protected:
    CampaignTest()
        : mSettings(vdl::gui::gid_option),
          mCampaign(
              mSettings, [this](const CCampaign::TStr& action) { mActions.push_back(action.GetText()); },
              [this] { ++mSaves; }) {}

    // Keys that a call leaves out keep the value of the case before, so a test that loops over
    // cases on the shared store has to name the keys its result depends on.
    void Set(const std::map<std::string, float>& values) {
        for (const auto& entry : values) mSettings.SetTReal(CCampaign::TStr(entry.first.c_str()), entry.second);
    }
    float Get(const char* key) const { return mSettings.GetTReal(CCampaign::TStr(key)); }
    // The front end's start-up defaults.
    void FreshStore() { Set({{"current_level", 0.5f}, {"checkpoint", -1.0f}}); }
    // Swapping empties the record, so a call returns just the actions raised since the one before
    // it. The texts are lowered so that a comparison does not hang on the case GetText returns.
    // The cast to unsigned char is needed because tolower is undefined for a negative char.
    Strings TakeActions() {
        Strings actions;
        actions.swap(mActions);
        for (std::string& action : actions) {
            for (char& c : action) c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        return actions;
    }

    vdl::gui::CSettings mSettings;
    CCampaign mCampaign;
    Strings mActions;
    int mSaves = 0;
};

}  // namespace

TEST_F(CampaignTest, NextLevelOpensTheNextOneAndSaves) {
    struct TCase {
        float maxPlayed = 0.0f;
        float expectedMax = 0.0f;
    };
    // The move from level 2 opens level 3, and the highest level played becomes the larger of the
    // two: 2 rises to 3, 7 stays 7, and 2.9 becomes 3 with its fraction gone.
    for (const TCase& c : {TCase{2, 3}, TCase{7, 7}, TCase{2.9f, 3}}) {
        // The checkpoint and the sub-level start away from their reset values of -1 and 0, so the
        // expectations below can tell a reset from a key that was left alone.
        Set({{"current_level", 2.0f}, {"max_level_played", c.maxPlayed}, {"checkpoint", 4.0f},
             {"current_sublevel", 2.0f}});
        mCampaign.SetNextLevel(10, false);
        EXPECT_EQ(Get("current_level"), 3.0f);
        EXPECT_EQ(Get("last_level"), 2.0f);
        EXPECT_EQ(Get("current_sublevel"), 0.0f);
        EXPECT_EQ(Get("checkpoint"), -1.0f);
        EXPECT_EQ(Get("max_level_played"), c.expectedMax) << "from " << c.maxPlayed;
        EXPECT_EQ(TakeActions(), Strings{"setnextlevel_done"});
    }
    // One save for each of the three moves.
    EXPECT_EQ(mSaves, 3);
}

TEST_F(CampaignTest, AfterTheLastLevelTheEditionsEndDifferently) {
    struct TCase {
        bool lite = false;
        float level = 0.0f;
        Strings actions;
    };
    // The lite edition raises its own ending alone, while the full edition first reports the move
    // as done and then the end of the game. The last level is recognised by its index: 9.5 loses
    // its fraction and 19 wraps by the 10 levels, and both give 9.
    const TCase cases[] = {
        {false, 9.0f, {"setnextlevel_done", "endofgame"}},
        {true, 9.0f, {"endoflite"}},
        {false, 9.5f, {"setnextlevel_done", "endofgame"}},
        {false, 19.0f, {"setnextlevel_done", "endofgame"}},  // index 9 after wrapping
    };
    for (const TCase& c : cases) {
        Set({{"current_level", c.level}, {"max_level_played", 9.0f}, {"checkpoint", 3.0f}});
        // The counter runs on through the cases, so each one compares against the count taken just
        // before its call.
        const int saves = mSaves;
        mCampaign.SetNextLevel(10, c.lite);
        EXPECT_EQ(TakeActions(), c.actions) << c.level << (c.lite ? " lite" : " full");
        // The raw stored value survives, not the index worked out from it: 9.5 stays 9.5 and 19
        // stays 19.
        EXPECT_EQ(Get("current_level"), c.level) << "the current level stays the last one";
        EXPECT_EQ(Get("last_level"), c.level);
        EXPECT_EQ(Get("checkpoint"), 3.0f) << "nothing else changes";
        EXPECT_EQ(mSaves, saves + 1) << "saved in every case";
    }
}

TEST_F(CampaignTest, FirstLevelAndNextSubLevel) {
    Set({{"current_level", 4.5f}, {"current_sublevel", 2.0f}, {"checkpoint", 7.0f}});
    mCampaign.SetNextSubLevel();
    EXPECT_EQ(Get("current_sublevel"), 3.0f);
    EXPECT_EQ(Get("checkpoint"), -1.0f);
    EXPECT_EQ(TakeActions(), Strings{"setnextsublevel_done"});
    // This call works on what the sub-level step left, with sub-level 3 and level 4.5 to bring
    // back to 0. The checkpoint is already -1 by now and has to remain so.
    mCampaign.SetFirstLevel();
    EXPECT_EQ(Get("current_level"), 0.0f);
    EXPECT_EQ(Get("current_sublevel"), 0.0f);
    EXPECT_EQ(Get("checkpoint"), -1.0f);
    EXPECT_EQ(TakeActions(), Strings{"setfirstlevel_done"});
    // Neither of these two calls runs the save callback, unlike SetNextLevel.
    EXPECT_EQ(mSaves, 0);
}

TEST_F(CampaignTest, SelectValidLevelPullsBackToTheHighestPlayed) {
    struct TCase {
        float level = 0.0f;
        float maxPlayed = 0.0f;
        float expected = 0.0f;
    };
    // Only the whole part of the level is limited, to the whole part of the highest level played,
    // and the fraction is carried over. So 4.5 with 2 gives 2.5, and 9.25 with 3.7 gives 3 + 0.25
    // = 3.25. A level within the limit, such as 1.5 with 2, is left as it is.
    const TCase cases[] = {{4.5f, 2, 2.5f}, {1.5f, 2, 1.5f}, {4.0f, 0, 0.0f}, {9.25f, 3.7f, 3.25f}};
    for (const TCase& c : cases) {
        Set({{"current_level", c.level}, {"max_level_played", c.maxPlayed}});
        mCampaign.SelectValidLevel(10);
        EXPECT_FLOAT_EQ(Get("current_level"), c.expected) << c.level << " with " << c.maxPlayed;
        // The action comes even when the level was valid already, as in the second case.
        EXPECT_EQ(TakeActions(), Strings{"done"});
    }
}

TEST_F(CampaignTest, CampaignStatus) {
    struct TCase {
        const char* what = "";
        std::map<std::string, float> changes;
        const char* expected = "";
    };
    // The changes go on top of level 0.5 and checkpoint -1. A key that is not set reads 0, so the
    // bare checkpoint 0 belongs to level 0 and counts as ongoing, while checkpoint 1 on level 1.5
    // without a checkpoint_level belongs to level 0 and does not. A sub-level above 0 is enough
    // for an ongoing mission even with checkpoint -1.
    const TCase cases[] = {
        {"fresh store", {}, "first_time"},
        {"checkpoint 0", {{"checkpoint", 0.0f}}, "ongoing"},
        {"a recorded shot", {{"stat_sp_shoots", 1.0f}}, "new_mission"},
        {"a level completed", {{"max_level_completed", 1.0f}}, "new_mission"},
        {"second level", {{"current_level", 1.5f}}, "new_mission"},
        {"second level at its checkpoint", {{"current_level", 1.5f}, {"checkpoint", 1.0f}, {"checkpoint_level", 1.0f}},
         "ongoing"},
        {"second level, the first level's checkpoint", {{"current_level", 1.5f}, {"checkpoint", 1.0f}},
         "new_mission"},
        {"second sub-level", {{"current_sublevel", 1.0f}}, "ongoing"},
        {"checkpoint 2", {{"checkpoint", 2.0f}}, "ongoing"},
        {"level 10 wraps to 0", {{"current_level", 10.5f}}, "first_time"},
    };
    for (const TCase& c : cases) {
        // A new store for each case keeps the keys set by one case from deciding the status of the
        // next. The campaign gets no save callback here, so the status check has to manage without
        // one.
        vdl::gui::CSettings store(vdl::gui::gid_option);
        Strings actions;
        CCampaign campaign(
            store, [&actions](const CCampaign::TStr& action) { actions.push_back(action.GetText()); }, nullptr);
        store.SetTReal(CCampaign::TStr("current_level"), 0.5f);
        store.SetTReal(CCampaign::TStr("checkpoint"), -1.0f);
        for (const auto& entry : c.changes) store.SetTReal(CCampaign::TStr(entry.first.c_str()), entry.second);
        campaign.CheckCampaignStatus(10);
        ASSERT_EQ(actions.size(), 1u) << c.what;
        // Both texts are turned into keys first, so the ids are compared and not the characters.
        EXPECT_EQ(vdl::GR4::TGIDKey(actions[0].c_str()), vdl::GR4::TGIDKey(c.expected)) << c.what;
    }
}

// The main menu's Play reads Continue while a mission is under way: a
// checkpoint stored for the current level and sub-level, which the level's
// load restores (0 included: the mission begun); a fresh campaign, a level
// moved on to (checkpoint -1) and a checkpoint of another level or
// sub-level read Play. The option follows the rule.
TEST_F(CampaignTest, PlayReadsContinueWhileAMissionIsUnderWay) {
    const struct {
        std::map<std::string, float> values;
        const char* caption;
    } cases[] = {
        {{{"current_level", 0.5f}, {"checkpoint", -1.0f}}, "menu.play"},
        {{{"current_level", 0.5f}, {"checkpoint", 0.0f}, {"checkpoint_level", 0.0f}}, "menu.continue"},
        {{{"current_level", 2.0f}, {"checkpoint", 3.0f}, {"checkpoint_level", 2.0f}}, "menu.continue"},
        {{{"current_level", 2.0f}, {"checkpoint", -1.0f}, {"checkpoint_level", 1.0f}}, "menu.play"},
        {{{"current_level", 2.0f}, {"checkpoint", 3.0f}, {"checkpoint_level", 1.0f}}, "menu.play"},
        {{{"current_level", 2.0f}, {"current_sublevel", 1.0f}, {"checkpoint", 2.0f}, {"checkpoint_level", 2.0f},
          {"checkpoint_sublevel", 0.0f}},
         "menu.play"},
    };
    for (const auto& c : cases) {
        // The cases share one store, so the keys that some of them leave out are put back first.
        // The checkpoint level of -1 matches no level, which keeps a case that names none from
        // picking up the one before it.
        Set({{"current_sublevel", 0.0f}, {"checkpoint_sublevel", 0.0f}, {"checkpoint_level", -1.0f}});
        Set(c.values);
        // PlayCaption works the caption out from the keys, and UpdatePlayCaption puts the same
        // result in the store under play_caption. Both are checked so that the two cannot drift
        // apart.
        EXPECT_STREQ(mCampaign.PlayCaption(), c.caption);
        mCampaign.UpdatePlayCaption();
        EXPECT_STREQ(mSettings.GetString(CCampaign::TStr("play_caption")), c.caption);
    }
    // Written only on a change.
    const uint32_t revision = mSettings.GetRevision();
    mCampaign.UpdatePlayCaption();
    EXPECT_EQ(mSettings.GetRevision(), revision) << "the same caption again leaves the store as it was";
}

TEST_F(CampaignTest, UnlockLevelsToggles) {
    // The toggle knows two states, zero and not zero: 0 goes to 99 and a value above 0 goes to 0.
    // Real progress is not remembered, so 5 becomes 0 on the first call and 99 on the second, not
    // 5 again.
    const std::vector<std::pair<float, std::vector<float>>> cases = {
        {0.0f, {99.0f, 0.0f}}, {99.0f, {0.0f, 99.0f}}, {5.0f, {0.0f, 99.0f}}};
    for (const auto& c : cases) {
        Set({{"max_level_played", c.first}});
        for (float expected : c.second) {
            mCampaign.UnlockLevels();
            EXPECT_EQ(Get("max_level_played"), expected) << "from " << c.first;
        }
    }
    EXPECT_TRUE(TakeActions().empty()) << "raises nothing";
}

TEST_F(CampaignTest, CurrentLevelIndexFollowsTheSliderRule) {
    // The fraction is dropped and the rest wraps by the level count, so 12 of 10 gives 2. Negative
    // values are no plain floor, which would give 9 for both: -0.5 gives 9, but -1 gives 8.
    // Cutting to a whole number and then taking one off fits both, as 0 - 1 wraps to 9 and -1 - 1
    // wraps to 8.
    const std::pair<float, uint32_t> cases[] = {{3.0f, 3}, {3.7f, 3}, {12.0f, 2}, {-0.5f, 9}, {-1.0f, 8}};
    for (const auto& c : cases) {
        Set({{"current_level", c.first}});
        EXPECT_EQ(mCampaign.GetCurrentLevelIndex(10), c.second) << c.first;
    }
    // A count of 0 needs its own answer, since there is nothing to wrap by.
    EXPECT_EQ(mCampaign.GetCurrentLevelIndex(0), 0u) << "no levels";
}
