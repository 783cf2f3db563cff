// The multiplayer mode on the packaged content (its level list names one
// multiplayer map) and a recording match part on the level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestProbes.h"
#include "game/CMultiplayer.h"
#include "level/ILevelMultiplayer.h"
#include "GameModeFixture.h"

namespace {

using vdl::GR4::CMultiplayer;
using vdl::GR4::CMultiplayerProbe;
using vdl::GR4::CFPSGameProbe;

// Each forwarded call is kept as a word in the order it came, so one comparison checks which calls
// arrived, in what order and that there were no others.
class CRecordingMatch : public vdl::GR4::ILevelMultiplayer {
public:
    void RespawnPlayer() override { mCalls.push_back("respawn"); }
    // The flag is part of the record, so a forced end that arrived as an ordinary one would read
    // "end" and fail the comparison.
    void EndOfMatch(bool forced) override { mCalls.push_back(forced ? "forced end" : "end"); }
    std::vector<std::string> mCalls;
};

class MultiplayerMode : public gamemodetest::GameModeFixture {
protected:
    const char* ModeName() const override { return "CMultiplayer"; }
    // The cast is unchecked and holds because ModeName() makes the fixture look up "CMultiplayer";
    // the two must change together.
    CMultiplayer& Mode() { return *static_cast<CMultiplayer*>(mMode); }
};

TEST_F(MultiplayerMode, LoadsTheMatchLevelQuietlyAndForwardsRespawnAndEndOfMatch) {
    ASSERT_TRUE(CMultiplayerProbe(Mode()).IsInitialised());
    EXPECT_TRUE(Trigger("Respawn").empty()) << "no level: nothing";
    EXPECT_TRUE(Trigger("ForceEndOfMatch").empty());

    // A campaign value other than the match's own index, so that a match load writing its progress
    // would show in the check below.
    SetSetting("max_level_played", 2);
    SetSetting("current_multiplayer_level", 3);  // wraps onto the one entry
    EXPECT_TRUE(Trigger("LoadMultiplayerLevel").empty()) << "the match load raises nothing";
    ASSERT_FALSE(mMode->GetLevel().IsNull()) << "the packaged map";
    EXPECT_EQ(mMode->GetLevel().GetLoadType(), vdl::GR4::eLoadMultiplayer);
    EXPECT_EQ(CFPSGameProbe(*mMode).GetInputDelay(), 0) << "no input delay for a match";
    EXPECT_EQ(Setting("max_level_played"), 2.0f) << "the campaign's progress is untouched";

    // The level object exists from the trigger on, but its loading steps have not run yet;
    // FinishLoading() below runs them, and the same trigger then pauses.
    EXPECT_TRUE(Trigger("Pause").empty()) << "a match still loading does not pause";
    EXPECT_FALSE(mMode->GetLevel().IsPaused());

    CRecordingMatch match;
    vdl::GR4::CLevelMatchHostProbe::SetMultiplayer(mMode->GetLevel()->GetMatchHost(), &match);
    Trigger("Respawn");
    Trigger("ForceEndOfMatch");
    EXPECT_EQ(match.mCalls, (std::vector<std::string>{"respawn", "forced end"}));
    // The host was given the address of a local, so it is cleared before the loading goes on and
    // before the test returns, as the level lives until TearDown. The check above is an EXPECT,
    // which lets this line run even when it fails.
    vdl::GR4::CLevelMatchHostProbe::SetMultiplayer(mMode->GetLevel()->GetMatchHost(), nullptr);

    FinishLoading();
    EXPECT_EQ(Trigger("Pause"), (std::vector<std::string>{"paused", "paused"})) << "the level's and the mode's";
}

TEST_F(MultiplayerMode, InitTwiceRebindsAndEndWithoutInitChangesNothing) {
    Trigger("LoadMultiplayerLevel");
    ASSERT_FALSE(mMode->GetLevel().IsNull());
    // SetUp has already called Init, so this is the second call, made with a level loaded.
    ASSERT_TRUE(mMode->Init());
    EXPECT_TRUE(mMode->GetLevel().IsNull()) << "a second Init ends the mode first";
    EXPECT_TRUE(Trigger("LoadMultiplayerLevel").empty());
    EXPECT_FALSE(mMode->GetLevel().IsNull()) << "the triggers are bound again";

    mMode->End();
    EXPECT_FALSE(CMultiplayerProbe(Mode()).IsInitialised());
    EXPECT_TRUE(mMode->GetLevel().IsNull());
    // This is a campaign trigger, not a match one: the mode answers to both sets, and a binding
    // left behind would load a level into an ended mode.
    Trigger("LoadNewGame");
    EXPECT_TRUE(mMode->GetLevel().IsNull()) << "End removed the single-player triggers too";
    mMode->End();  // not initialised: nothing
    EXPECT_TRUE(mMode->Init());
}

TEST_F(MultiplayerMode, GameOverLeavesThePlayerInControl) {
    Trigger("LoadMultiplayerLevel");
    FinishLoading();
    // GameOver comes after the loading is finished, so the level is a running one; a delay above 0
    // here would hold back the player's input.
    mMode->GameOver();
    EXPECT_EQ(CFPSGameProbe(*mMode).GetInputDelay(), 0) << "input keeps reaching the level";
}

}  // namespace
