// The content's states around a lost or won game, on the real state machine
// and the frame clock: the first level loaded as a new game, InGame, the
// GameOver pop-up, Restarting from the checkpoint and back in the game; Quit
// from the pop-up goes to the main menu. A victory opens the Victory pop-up
// over the level; leaving it moves the campaign on and ends the level. A new
// campaign shows the Briefing screen before its first level: its Start
// button ("play") or OK goes on to the loading, ESC back to the main menu.
// ESC in the game pauses it, a cutscene's included.
// A match level whose match stands aside (a quiet stand-in installed as it
// loads: its world plays on its own) opens the match's pause pop-up over
// the running match, also before the own player is in and while it is
// dead, by the pause button as well; the pop-up's ways out. Loaded without
// a session, the match level reports its game lost and ends.
// The lobby's start goes through the match's configuration.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "game/CGameManager.h"
#include "game/CFPSGame.h"
#include "game/CMultiplayer.h"
#include "GameModeFixture.h"
#include "krt/input/TInputEvent.h"
#include "level/CLevelImpl.h"
#include "level/ILevelMatch.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "frontend/tests/FrontEndFixture.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "TestProbes.h"

namespace {

using TName = vdl::gui::CStateManager::TStr;

class ContentStates : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        Start();
        Frame();  // loads the states and enters "Start"
    }
    std::string State() const {
        std::string name = mEngine->mStateManager->GetCurrentStateName().GetText();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    void Frame() {
        mNow += 33;
        AdvanceTo(mNow);
        mEngine->Update(mNow / 1000.0);
    }
    // Frames on the frame clock until the state is entered, at most 600 (20 s).
    bool FramesUntil(const char* state) {
        for (int frame = 0; frame < 600; ++frame) {
            if (State() == state) return true;
            Frame();
        }
        return State() == state;
    }
    vdl::GR4::CFPSGame& Mode() {
        return *static_cast<vdl::GR4::CFPSGame*>(vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().FindGameMode(
            vdl::GR4::CGameManager::TName("CFPSGame")));
    }
    uint32_t mNow = 0;
};

class GameOverStates : public ContentStates {
protected:
    void SetUp() override {
        ContentStates::SetUp();
        mEngine->mStateManager->SetState(TName("Loading"));
        ASSERT_TRUE(FramesUntil("ingame")) << "the campaign's level loads";
    }
};

TEST_F(GameOverStates, RetryRestartsTheLevelFromItsCheckpoint) {
    Mode().GameOver();
    ASSERT_TRUE(FramesUntil("gameover")) << "a lost game opens the game-over pop-up";
    mEngine->mStateManager->RaiseAction(TName("retry"));
    EXPECT_EQ(State(), "restarting");
    ASSERT_TRUE(FramesUntil("ingame")) << "the restarted level loads and the game goes on";
    ASSERT_FALSE(Mode().GetLevel().IsNull());
    EXPECT_EQ(Mode().GetLevel().GetLoadType(), vdl::GR4::eRestartFromCheckPoint) << "a new level in place of the lost one";
}

TEST_F(GameOverStates, QuitEndsTheLevelAndReturnsToTheMainMenu) {
    Mode().GameOver();
    ASSERT_TRUE(FramesUntil("gameover"));
    mEngine->mStateManager->RaiseAction(TName("quit"));
    EXPECT_EQ(State(), "mainmenu");
    EXPECT_TRUE(Mode().GetLevel().IsNull());
}

using VictoryStates = GameOverStates;

TEST_F(VictoryStates, TheFirstLevelLoadsAsANewGameAndRecordsItsIndex) {
    ASSERT_FALSE(Mode().GetLevel().IsNull());
    EXPECT_EQ(Mode().GetLevel().GetLoadType(), vdl::GR4::eLoadNewGame);
    EXPECT_TRUE(Settings().Has(TName("max_level_played"))) << "level 0 is recorded as played";
    EXPECT_EQ(Settings().GetTReal(TName("max_level_played")), 0.0f);
}

// Leaving the Victory pop-up moves the campaign on and ends the level: after
// the first level the main menu comes back with the second unlocked; after
// the last (the fourth) the end credits roll, with the victory's music, and
// lead back to the main menu with the campaign begun anew at its first
// level, from its start, every level played staying open.
TEST_F(VictoryStates, LeavingTheVictoryPopupUnlocksTheNextLevelOrAfterTheLastRollsTheEndCredits) {
    struct TCase {
        float mLevel;
        const char* mAfter;
        float mCurrent, mMaxPlayed;
    };
    for (const TCase& row : {TCase{0.0f, "mainmenu", 1.0f, 1.0f}, TCase{3.0f, "endcredits", 3.0f, 3.0f}}) {
        for (const char* action : {"continue", "OK", "ESC"}) {
            SCOPED_TRACE(std::string(action) + " after level " + std::to_string(int(row.mLevel)));
            Settings().SetTReal(TName("current_level"), row.mLevel);
            Settings().SetTReal(TName("max_level_played"), row.mLevel);
            // As the Levels screen's "play" starts the selected level.
            mEngine->mStateManager->SetState(TName("LevelLoading"));
            ASSERT_TRUE(FramesUntil("ingame"));
            Mode().ForcedVictory();
            ASSERT_TRUE(FramesUntil("victory")) << "a won mission opens the victory pop-up";
            Frame();
            EXPECT_EQ(State(), "victory");
            ASSERT_FALSE(Mode().GetLevel().IsNull()) << "the level stays under the pop-up";
            mEngine->mStateManager->RaiseAction(TName(action));
            EXPECT_EQ(State(), row.mAfter);
            EXPECT_TRUE(Mode().GetLevel().IsNull());
            EXPECT_EQ(Settings().GetTReal(TName("current_level")), row.mCurrent);
            EXPECT_EQ(Settings().GetTReal(TName("max_level_played")), row.mMaxPlayed);
            EXPECT_EQ(Settings().GetTReal(TName("last_level")), row.mLevel);
            if (State() == "endcredits") {
                EXPECT_TRUE(mEngine->mStateManager->IsModuleActive(TName("VictoryMusic")));
                Settings().SetTReal(TName("checkpoint"), 3.0f);
                mEngine->mStateManager->RaiseAction(TName("END"));
                EXPECT_EQ(Settings().GetTReal(TName("current_level")), 0.0f) << "the campaign begun anew";
                EXPECT_EQ(Settings().GetTReal(TName("checkpoint")), -1.0f) << "from the first level's start";
                EXPECT_EQ(Settings().GetTReal(TName("max_level_played")), row.mMaxPlayed);
            }
            EXPECT_EQ(State(), "mainmenu");
        }
    }
}

using EscapeStates = GameOverStates;

// The back key pauses the game as the pause button does: during the level's
// intro cutscene it pauses the cutscene under its own pop-up, whose ESC skips
// the cutscene; afterwards it opens the pause pop-up, whose ESC ends the level.
TEST_F(EscapeStates, TheBackKeyPausesTheCutsceneAndTheGameBeforeItEndsTheLevel) {
    // The mode's logic step, as the game manager runs it each frame, until
    // the script launches the intro.
    for (int frame = 0; frame < 10 && !Mode().GetLevel()->GetCutscenes().IsHolding(); ++frame) {
        Mode().UpdateLogic(0.0, 1);
        Frame();
    }
    ASSERT_TRUE(Mode().GetLevel()->GetCutscenes().IsHolding()) << "the arena opens with its intro cutscene";
    const struct {
        const char* state;
        bool levelLeft;
        bool cutscene;
    } steps[] = {{"cutscenepaused", false, true}, {"ingame", false, false}, {"paused", false, false},
                 {"mainmenu", true, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.state);
        mEngine->mStateManager->RaiseAction(TName("ESC"));
        ASSERT_TRUE(FramesUntil(step.state));
        ASSERT_EQ(Mode().GetLevel().IsNull(), step.levelLeft);
        if (step.levelLeft) continue;
        EXPECT_EQ(Mode().GetLevel()->GetCutscenes().IsHolding(), step.cutscene);
        EXPECT_EQ(Mode().GetLevel().IsPaused(), std::string(step.state) != "ingame");
    }
}

using BriefingStates = ContentStates;

TEST_F(BriefingStates, ANewCampaignShowsTheBriefingBeforeItsLevel) {
    const struct {
        const char* action;
        const char* state;
    } cases[] = {{"play", "loading"}, {"OK", "loading"}, {"ESC", "mainmenu"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        mEngine->mStateManager->SetState(TName("MainMenu"));
        mEngine->mStateManager->RaiseAction(TName("OK"));
        ASSERT_EQ(State(), "briefing") << "a campaign not yet begun starts with its briefing";
        Frame();
        EXPECT_EQ(State(), "briefing") << "the briefing waits for the player";
        EXPECT_TRUE(Mode().GetLevel().IsNull()) << "no level while the briefing shows";
        mEngine->mStateManager->RaiseAction(TName(c.action));
        EXPECT_EQ(State(), c.state);
        if (std::string(c.state) != "loading") continue;
        ASSERT_TRUE(FramesUntil("ingame")) << "the first level loads after the briefing";
        ASSERT_FALSE(Mode().GetLevel().IsNull());
        EXPECT_EQ(Mode().GetLevel().GetLoadType(), vdl::GR4::eLoadNewGame);
        mEngine->mStateManager->RaiseAction(TName("ESC"));
        ASSERT_EQ(State(), "paused") << "ESC in the game pauses it";
        mEngine->mStateManager->RaiseAction(TName("ESC"));
        ASSERT_TRUE(FramesUntil("mainmenu")) << "ESC in the pause pop-up ends the level";
        SetReal("checkpoint", -1.0f);  // the campaign is not begun for the next case
    }
}

// A match that does nothing and answers as no match would.
class QuietMatch final : public vdl::GR4::ILevelMatch {
public:
    void RespawnPlayer() override {}
    void EndOfMatch(bool) override {}
    bool IsRunning() const override { return false; }
    void OnLevelLoaded() override {}
    void OnTick() override {}
    void End() override {}
    void OnEntityRemoved(const vdl::GR4::CEntityImpl*) override {}
    void RequestPickup(const vdl::GR4::CEntityImpl*, uint32_t, bool) override {}
    void RequestGrenadeReturn(uint32_t) override {}
    void NotifyCrouch() override {}
    void NotifyStand() override {}
    void NotifyAimMode(bool) override {}
    void NotifyReload() override {}
    void NotifySwapWeapon(uint32_t, uint32_t) override {}
    void NotifyGrenadeLaunch() override {}
    void DropWeapon() override {}
    void NotifyProjectileCollision(uint32_t, const vdl::GPosQuat<float>&, const vdl::GVec3<float>&) override {}
    void NotifyWeaponPickedUp(bool, uint32_t, uint32_t, vdl::GR4::CEntityImpl*) override {}
    void NotifyDamage(uint32_t, uint32_t, float, const vdl::GVec3<float>&, const vdl::GVec3<float>&, int32_t, bool,
                      float) override {}
    int32_t GetPlayerRespawnCount(const vdl::krtNetInt64&) const override { return -1; }
    bool IsFriendlyFire(uint32_t, uint32_t, int32_t) const override { return false; }
    bool IsOver() const override { return false; }
    bool IsPlayerConnected(const vdl::krtNetInt64&) const override { return false; }
};

// The match's states with its level loaded; "LoadingMP_Done" stands in for
// the device's own player joining the match.
class MatchPauseStates : public ContentStates {
protected:
    void SetUp() override {
        ContentStates::SetUp();
        EnterTheMatch();
    }
    void EnterTheMatch() {
        LoadTheMatch();
        mEngine->mStateManager->RaiseAction(TName("LoadingMP_Done"));
        ASSERT_EQ(State(), "multiplayeringame");
    }
    // The match's map loaded with the quiet match in place of the mode's,
    // which, without a session, would report the game lost.
    void LoadTheMatch() {
        mEngine->mStateManager->SetState(TName("MultiplayerLoading"));
        for (int frame = 0; frame < 600 && Match().GetLevel().IsNull(); ++frame) Frame();
        ASSERT_FALSE(Match().GetLevel().IsNull()) << "the match's map loads";
        Match().GetLevel()->GetMatchHost().Set(std::unique_ptr<vdl::GR4::ILevelMatch>(new QuietMatch()));
        ASSERT_TRUE(FramesUntil("multiplayerstarting")) << "the match's map loads";
    }
    void TapPause() { gamemodetest::TapPauseButton(Match()); }
    vdl::GR4::CMultiplayer& Match() {
        return *static_cast<vdl::GR4::CMultiplayer*>(
            vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().FindGameMode(
                vdl::GR4::CGameManager::TName("CMultiplayer")));
    }
    // Pauses as the pause button does and checks the pop-up and the paused level.
    void PauseFromTheGame() {
        ASSERT_EQ(State(), "multiplayeringame");
        Match().Pause();
        ASSERT_EQ(State(), "multiplayerpaused") << "the pause opens the match's pop-up";
        ASSERT_TRUE(Match().GetLevel().IsPaused());
    }
};

TEST_F(MatchPauseStates, TheMatchGoesOnUnderThePopupAndResumeGoesBackIntoIt) {
    for (const char* action : {"resume", "OK"}) {
        SCOPED_TRACE(action);
        PauseFromTheGame();
        for (int frame = 0; frame < 10; ++frame) Frame();
        EXPECT_EQ(State(), "multiplayerpaused") << "the pop-up waits for the player";
        // The mode's logic step, as the game manager runs it each frame.
        const uint32_t ticks = Match().GetLevel().GetElapsedTicks();
        Match().UpdateLogic(0.0, 2);
        EXPECT_EQ(Match().GetLevel().GetElapsedTicks(), ticks + 2) << "the match's level keeps ticking under the pop-up";
        mEngine->mStateManager->RaiseAction(TName(action));
        EXPECT_EQ(State(), "multiplayeringame");
        EXPECT_FALSE(Match().GetLevel().IsPaused());
    }
}

TEST_F(MatchPauseStates, LeavingFromThePopupEndsTheLevelAndTheGame) {
    for (const char* action : {"quit", "ESC"}) {
        SCOPED_TRACE(action);
        if (State() != "multiplayeringame") EnterTheMatch();
        PauseFromTheGame();
        mEngine->mStateManager->RaiseAction(TName(action));
        EXPECT_EQ(State(), "multiplayergame") << "the level and the game end: back to the game screen";
        EXPECT_TRUE(Match().GetLevel().IsNull());
    }
}

// A death under the pop-up resumes the level and waits for the respawn; the
// match's end and a lost connection close the pop-up as they end the game.
TEST_F(MatchPauseStates, TheMatchsEventsCloseThePopup) {
    PauseFromTheGame();
    Match().GameOver();  // queued, as the corpse's controller does it
    ASSERT_TRUE(FramesUntil("multiplayerdead")) << "a death ends the pause";
    EXPECT_FALSE(Match().GetLevel().IsNull());
    EXPECT_FALSE(Match().GetLevel().IsPaused()) << "the level runs again for the respawn";
    mEngine->mStateManager->RaiseAction(TName("done"));
    ASSERT_EQ(State(), "multiplayeringame");
    PauseFromTheGame();
    mEngine->mStateManager->RaiseAction(TName("EndOfMatch"));
    EXPECT_EQ(State(), "multiplayerendofmatch");
    mEngine->mStateManager->RaiseAction(TName("continue"));
    EXPECT_EQ(State(), "multiplayergame");
    EnterTheMatch();
    PauseFromTheGame();
    mEngine->mStateManager->RaiseAction(TName("ConnectivityLost"));
    EXPECT_EQ(State(), "multiplayermatchlost");
    ASSERT_TRUE(FramesUntil("multiplayererror")) << "the level ends and the error pop-up shows";
    EXPECT_TRUE(Match().GetLevel().IsNull());
}

// A pause while the device waits for its own player (the application sent
// to the background) shows the pop-up too; Resume goes back to the wait,
// and the own player's arrival under the pop-up keeps the match paused.
TEST_F(MatchPauseStates, APauseBeforeTheOwnPlayerJoinsShowsThePopup) {
    mEngine->mStateManager->RaiseAction(TName("ESC"));
    ASSERT_EQ(State(), "multiplayergame");
    const struct {
        const char* action;
        const char* state;
        bool paused;
    } cases[] = {{"resume", "multiplayerstarting", false},
                 {"OK", "multiplayerstarting", false},
                 {"LoadingMP_Done", "multiplayerpaused", true},
                 {"quit", "multiplayergame", false},
                 {"ESC", "multiplayergame", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        if (State() != "multiplayerstarting") LoadTheMatch();
        Match().OnBackground();
        ASSERT_EQ(State(), "multiplayerstartingpaused") << "the paused wait shows the match's pop-up";
        ASSERT_TRUE(Match().GetLevel().IsPaused());
        mEngine->mStateManager->RaiseAction(TName(c.action));
        EXPECT_EQ(State(), c.state);
        if (std::string(c.state) == "multiplayergame") {
            EXPECT_TRUE(Match().GetLevel().IsNull());
            continue;
        }
        EXPECT_EQ(Match().GetLevel().IsPaused(), c.paused);
        if (!c.paused) continue;
        mEngine->mStateManager->RaiseAction(TName("resume"));
        EXPECT_EQ(State(), "multiplayeringame") << "the pop-up now resumes into the match";
        mEngine->mStateManager->RaiseAction(TName("ESC"));
        ASSERT_EQ(State(), "multiplayergame");
    }
}

// The pause button works wherever the match's states have its pop-up: in
// the wait for the own player (who has no entity yet) and while he is dead;
// the button again resumes.
TEST_F(MatchPauseStates, ThePauseButtonPausesBeforeTheOwnPlayerIsInAndWhileDead) {
    mEngine->mStateManager->RaiseAction(TName("ESC"));
    ASSERT_EQ(State(), "multiplayergame");
    LoadTheMatch();
    ASSERT_EQ(Match().GetLevel()->GetPlayerEntity(), nullptr) << "the own player is not in the match yet";
    for (int frame = 0; frame < 5; ++frame) Frame();  // past the new level's input delay
    const struct {
        const char* waiting;
        const char* paused;
    } cases[] = {{"multiplayerstarting", "multiplayerstartingpaused"}, {"multiplayerdead", "multiplayerdeadpaused"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        if (std::string(c.waiting) == "multiplayerdead") {
            mEngine->mStateManager->RaiseAction(TName("LoadingMP_Done"));
            Match().GameOver();
            ASSERT_TRUE(FramesUntil("multiplayerdead"));
        }
        ASSERT_EQ(State(), c.waiting);
        TapPause();
        EXPECT_EQ(State(), c.paused) << "the pause button opens the match's pop-up";
        EXPECT_TRUE(Match().GetLevel().IsPaused());
        TapPause();
        EXPECT_EQ(State(), c.waiting) << "the button again resumes";
        EXPECT_FALSE(Match().GetLevel().IsPaused());
    }
}

// A match level loaded without a session is lost once its map is in: the
// game's end by its host as the front end's session reports it, the level
// ended, the error pop-up.
TEST_F(ContentStates, AMatchLevelWithoutASessionReportsTheGameLost) {
    mEngine->mStateManager->SetState(TName("MultiplayerLoading"));
    ASSERT_TRUE(FramesUntil("multiplayermatchlost")) << "lost as the map is loaded";
    ASSERT_TRUE(FramesUntil("multiplayererror")) << "the level ends and the error pop-up shows";
    vdl::GR4::CFPSGame& match = *static_cast<vdl::GR4::CFPSGame*>(
        vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().FindGameMode(vdl::GR4::CGameManager::TName("CMultiplayer")));
    EXPECT_TRUE(match.GetLevel().IsNull());
    EXPECT_STREQ(mEngine->mSettings->GetString(vdl::gui::CSettings::TStr("error_message")), "SDK_ERR_SERVER_DISCONNECT");
}

// A match lost as it starts to load, before its mode is current (a
// session's loss heard before the loading state's first step): the mode is
// made current, so the level's end is answered and the error pop-up shows.
TEST_F(ContentStates, AMatchLostBeforeItsModeIsCurrentShowsTheError) {
    for (const char* loss : {"GameSession_ConnectionError", "GameSession_GameEnded", "ConnectivityLost",
                             "JoinLocalGame_error"}) {
        SCOPED_TRACE(loss);
        vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().SetGameMode(static_cast<vdl::GR4::CGameMode*>(nullptr));
        mEngine->mStateManager->SetState(TName("MultiplayerLoading"));
        mEngine->mStateManager->RaiseAction(TName(loss));
        EXPECT_EQ(State(), "multiplayerloadinglost");
        EXPECT_TRUE(FramesUntil("multiplayererror")) << "the level's end answered, the error pop-up";
    }
}

// The background while the player is dead pauses the match under the pop-up;
// the respawn waits for Resume, which goes back to the death screen. A
// respawn answered under the pop-up (a client's request in flight) keeps the
// match paused, now alive.
TEST_F(MatchPauseStates, TheBackgroundWhileDeadShowsThePopup) {
    for (const char* way : {"resume", "done"}) {
        SCOPED_TRACE(way);
        Match().GameOver();
        ASSERT_TRUE(FramesUntil("multiplayerdead"));
        Match().OnBackground();
        ASSERT_EQ(State(), "multiplayerdeadpaused") << "a paused death shows the match's pop-up";
        ASSERT_TRUE(Match().GetLevel().IsPaused());
        for (int frame = 0; frame < 150; ++frame) Frame();  // 5 s: past the death screen's respawn
        ASSERT_EQ(State(), "multiplayerdeadpaused") << "the pop-up waits for the player";
        mEngine->mStateManager->RaiseAction(TName(way));
        if (std::string(way) == "done") {
            EXPECT_EQ(State(), "multiplayerpaused");
            EXPECT_TRUE(Match().GetLevel().IsPaused());
            mEngine->mStateManager->RaiseAction(TName("resume"));
            EXPECT_EQ(State(), "multiplayeringame");
            continue;
        }
        EXPECT_EQ(State(), "multiplayerdead") << "back to the wait for the respawn";
        EXPECT_FALSE(Match().GetLevel().IsPaused());
        mEngine->mStateManager->RaiseAction(TName("done"));
        ASSERT_EQ(State(), "multiplayeringame");
    }
    Match().GameOver();
    ASSERT_TRUE(FramesUntil("multiplayerdead"));
    Match().OnBackground();
    ASSERT_EQ(State(), "multiplayerdeadpaused");
    mEngine->mStateManager->RaiseAction(TName("quit"));
    EXPECT_EQ(State(), "multiplayergame");
    EXPECT_TRUE(Match().GetLevel().IsNull());
}

// The lobby without a live session: "begin" records the start in the
// match's configuration, whose answer starts the game; the game's start
// (StartGameReady) loads the match, from the lobby as from its screens.
using LobbyStates = ContentStates;

TEST_F(LobbyStates, TheBeginRecordsTheStartInTheMatchConfigurationThenStartsTheGame) {
    mEngine->mStateManager->SetState(TName("MultiplayerLobby"));
    mEngine->mStateManager->SetState(TName("InitMatchConfig"));
    vdl::GR4::CMatchConfig* config = vdl::GR4::CEngineProbe(*mEngine).GetLobby().mConfig;
    ASSERT_NE(config, nullptr) << "the lobby's configuration";
    ASSERT_EQ(State(), "multiplayerlobby");
    const struct {
        const char* action;
        const char* state;
    } screens[] = {{"weapon", "multiplayerweapon"}, {"team", "multiplayerteams"}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.action);
        mEngine->mStateManager->RaiseAction(TName(screen.action));
        ASSERT_EQ(State(), screen.state);
        mEngine->mStateManager->RaiseAction(TName("done"));
        ASSERT_EQ(State(), "multiplayerlobby");
    }
    EXPECT_FALSE(config->IsMatchStarted());
    mEngine->mStateManager->RaiseAction(TName("begin"));
    EXPECT_TRUE(config->IsMatchStarted())
        << "the start is recorded: the lobby's re-broadcasts end and the players present are the match's";
    EXPECT_EQ(State(), "multiplayerlobby") << "the game's start, not the record, loads the match";
    mEngine->mStateManager->RaiseAction(TName("StartGameReady"));
    EXPECT_EQ(State(), "multiplayerloading");
}

}  // namespace
