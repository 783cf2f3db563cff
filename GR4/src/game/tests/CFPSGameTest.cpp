// The single-player mode's triggers, pause, input delay and background pause
// on the packaged level list; the multiplayer mode's match level on a real
// session over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestProbes.h"
#include "entity/CEntityImpl.h"
#include "core/MpLog.h"
#include "progress/CLevelLibrary.h"
#include "scene/CCharacterLibrary.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "gal/CGeometry.h"
#include "gfx/CManager.h"
#include "gfx/CScnObj.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CHUD.h"
#include "scene/multiplayer/CLevelMatch.h"
#include "scene/multiplayer/CLevelMatchWorld.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "VdlExt/gui/CTableView.h"
#include "scene/controllers/CNetPlayerController.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/CAnimationsTable.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/CWeapon.h"
#include "GameModeFixture.h"
#include "GuiResFixture.h"
#include "SessionTestSupport.h"
#include "scene/multiplayer/tests/MatchFixture.h"
#include "scene/multiplayer/tests/RecordingMatchWorld.h"
#include "vdltest/GLSeam.h"
#include "vdltest/RecordingSpriteBatch.h"

namespace {

using vdl::GR4::CFPSGame;
using vdl::GR4::CFPSGameProbe;
using vdl::GR4::CEngineProbe;
using vdl::GR4::CLevelMultiplayerProbe;

using GameModes = gamemodetest::GameModeFixture;

// The match logic and world the multiplayer mode installed on its level.
vdl::GR4::CLevelMultiplayer* MatchOf(const vdl::GR4::CLevel& level) {
    vdl::GR4::CLevelMatch* match = vdl::GR4::CLevelMatch::Of(*level.Get());
    return match != nullptr ? &vdl::GR4::CLevelMatchProbe(*match).GetMultiplayer() : nullptr;
}
vdl::GR4::CLevelMatchWorld* WorldOf(const vdl::GR4::CLevel& level) {
    vdl::GR4::CLevelMatch* match = vdl::GR4::CLevelMatch::Of(*level.Get());
    return match != nullptr ? &vdl::GR4::CLevelMatchProbe(*match).GetWorld() : nullptr;
}
// The level's entity of that game player, as the match's roster and world
// name it; null for none.
vdl::GR4::CEntityImpl* EntityOfGamePlayer(const vdl::GR4::CLevel& level, uint8_t gamePlayerId) {
    vdl::GR4::CLevelMultiplayer* match = MatchOf(level);
    return match != nullptr ? WorldOf(level)->EntityOf(CLevelMultiplayerProbe(*match).GetEntityOfGamePlayer(gamePlayerId))
                            : nullptr;
}

std::vector<std::string>& MpLines() {
    static std::vector<std::string> sLines;
    return sLines;
}
void KeepMpLine(const char* line) { MpLines().push_back(line); }
std::string AllMpLines() {
    std::string all;
    for (const std::string& line : MpLines()) all += line + "\n";
    return all;
}
int CountMpLines(const std::string& prefix) {
    int count = 0;
    for (const std::string& line : MpLines()) count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

// The multiplayer mode in place of the single-player one, with the packaged
// multiplayer map as multiplayer level 0, the task queues and network core
// on the hand clock, the multiplayer log kept, and two engine sessions on
// loopback: a host and a guest that joins it. The device that is not the level's runs its match
// (`mOther`) over a recording world.
// The front end's lobby names `config` as its module would, while it lives.
struct LobbyNames {
    LobbyNames(vdl::GR4::TLobby& lobby, vdl::GR4::CMatchConfig& config) : mLobby(lobby) { lobby.mConfig = &config; }
    ~LobbyNames() { mLobby.mConfig = nullptr; }
    vdl::GR4::TLobby& mLobby;
};

class MatchLevel {
public:
    MatchLevel(vdl::GR4::CEngine& engine, vdl::GR4::CFPSGame*& mode) : mEngine(engine) {
        mode->End();
        mode = static_cast<vdl::GR4::CFPSGame*>(vdl::GR4::CSingleton<vdl::GR4::CGameManager>::Get().FindGameMode(
            vdl::GR4::CGameManager::TName("CMultiplayer")));
        mMode = mode;
        mLevels.reset(new guitest::TextRes("{ .levels_multi [ @\"levels/mp_arena/mp_arena.bin\" ] }"));
        vdl::GR4::CSingleton<vdl::GR4::CLevelLibrary>::Get().Load(mLevels->Root());
        mKernel = vdl::krt::QueueManagerInit() && vdl::krt::NetCoreInit();
        mStarted = mMode != nullptr && mMode->Init();
        MpLines().clear();
        vdl::GR4::SetMpLogSink(&KeepMpLine);
    }
    ~MatchLevel() {
        Release();
        vdl::GR4::SetMpLogSink(nullptr);
        if (mKernel) {
            vdl::krt::NetCoreEnd();
            vdl::krt::QueueManagerEnd();
        }
    }
    bool Ready() const { return mKernel && mStarted; }

    // The host on a port the system chose and the guest joined, each
    // listing both.
    bool Connect() {
        vdl::comMatchMaking none;
        if (!vdl::comGameSession_CreateLocalServer(&mHost, none, "Harbour", 4, 0, "Host", mHostLog.Listener()) ||
            !nettest::PumpUntil([&] { return mHost.State() == vdl::comGameSession::eStateConnected; })) {
            return false;
        }
        vdl::comServerAddr address;
        address.Set("127.0.0.1", mHost.Get()->Connection().Port(), vdl::krtNetConnectionIdInvalid);
        return vdl::comGameSession_CreateLocalClient(&mGuest, &address, mHost.ServiceId(), "Guest",
                                                     mGuestLog.Listener()) &&
               Run([&] { return mHost.Players().size() == 2 && mGuest.Players().size() == 2; });
    }
    // Each step a network frame, a tick of the loaded level and one of the
    // other device's match, paced by a real millisecond: at most 20000 steps
    // (20 s) for any condition.
    template <class TDone>
    bool Run(TDone done) {
        for (int step = 0; step < 20000; ++step) {
            if (done()) return true;
            nettest::Frame(1);
            if (!mMode->GetLevel().IsNull() && !mMode->GetLevel().Loading()) mMode->UpdateLogic(0.0, 1);
            if (mOther != nullptr) {
                ++mOtherTicks;
                mOther->OnTick();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Every handle on the sessions goes, then the sockets still closing get
    // their time-outs, all before the network core ends.
    void Release() {
        mOther.reset();
        mEngine.GetGameSession() = vdl::comGameSession();
        mGuest = vdl::comGameSession();
        mHost = vdl::comGameSession();
        vdl::sal::CNetSocketManager* sockets = vdl::sal::CNetSocketManager::sNetSocketManagerDefault;
        nettest::PumpUntil([&] { return sockets == nullptr || (sockets->ManagedCount() == 0 && sockets->NewCount() == 0 &&
                                                               sockets->PendingDestroyCount() == 0); },
                           400, 100);
    }

    vdl::GR4::CEngine& mEngine;
    vdl::GR4::CFPSGame* mMode = nullptr;
    std::unique_ptr<guitest::TextRes> mLevels;
    nettest::HandClock mClock;
    bool mKernel = false;
    bool mStarted = false;
    sessiontest::SessionLog mHostLog;
    sessiontest::SessionLog mGuestLog;
    vdl::comGameSession mHost;
    vdl::comGameSession mGuest;
    std::unique_ptr<vdl::GR4::CLevelMultiplayer> mOther;
    uint32_t mOtherTicks = 0;
};

TEST(GameModeTriggers, SeventeenInBindingOrder) {
    const char* const expected[] = {"LoadNewGame", "LoadContinue", "LoadSelectLevel", "LoadNextLevel",
                                    "LoadNextSubLevel", "LoadGameOver", "LoadJumpToCheckPoint", "UnloadLevel",
                                    "ForcedPause", "Pause", "Unpause", "SkipCutscene", "CheckRemainingSubLevels",
                                    "RestartLevel", "RestartFromCheckPoint", "KillPlayer", "ForcedVictory"};
    for (uint32_t i = 0; i < CFPSGame::kTriggerCount; ++i) EXPECT_STREQ(CFPSGame::GetTriggerName(i), expected[i]);
    EXPECT_EQ(CFPSGame::GetTriggerName(CFPSGame::kTriggerCount), nullptr);
}

TEST_F(GameModes, LoadTriggersWriteTheirSettingsAndRaiseDoneForTheLoadType) {
    const struct {
        const char* trigger;
        vdl::GR4::ELevelLoadType type;
        float checkpoint;  // after the trigger; 5 where it is left alone
        float level;
        float sublevel;
    } cases[] = {
        {"LoadNewGame", vdl::GR4::eLoadNewGame, -1, 0, 0},
        {"LoadContinue", vdl::GR4::eLoadContinue, 5, 3, 2},
        {"LoadSelectLevel", vdl::GR4::eLoadSelectLevel, -1, 3, 0},
        {"LoadNextLevel", vdl::GR4::eLoadNextLevel, 5, 3, 2},
        {"LoadNextSubLevel", vdl::GR4::eLoadNextSubLevel, 5, 3, 2},
        {"LoadGameOver", vdl::GR4::eLoadGameOver, 5, 3, 2},
        {"LoadJumpToCheckPoint", vdl::GR4::eLoadJumpToCheckPoint, 5, 3, 2},
        {"RestartLevel", vdl::GR4::eRestartLevel, -1, 3, 2},
        {"RestartFromCheckPoint", vdl::GR4::eRestartFromCheckPoint, 5, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        SetSetting("checkpoint", 5);
        SetSetting("current_level", 3);  // wraps onto the one packaged level
        SetSetting("current_sublevel", 2);
        EXPECT_EQ(Trigger(c.trigger), std::vector<std::string>{"done"}) << "a level was created";
        ASSERT_FALSE(mMode->GetLevel().IsNull());
        EXPECT_EQ(mMode->GetLevel().GetLoadType(), c.type);
        EXPECT_EQ(Setting("checkpoint"), c.checkpoint);
        EXPECT_EQ(Setting("current_level"), c.level);
        EXPECT_EQ(Setting("current_sublevel"), c.sublevel);
        EXPECT_EQ(CFPSGameProbe(*mMode).GetInputDelay(), CFPSGame::kInputDelayFrames);
        EXPECT_EQ(CFPSGameProbe(*mMode).GetRemainingSubLevels(), 0) << "the arena has one file";
        EXPECT_EQ(Trigger("CheckRemainingSubLevels"), std::vector<std::string>{"none"});
    }
    EXPECT_EQ(Trigger("UnloadLevel"), (std::vector<std::string>{"done", "unloadlevel_done"}));
    EXPECT_TRUE(mMode->GetLevel().IsNull());
}

TEST_F(GameModes, PauseTriggersActOnALoadedLevelOnly) {
    const char* const noLevel[] = {"ForcedPause", "Pause", "Unpause", "SkipCutscene", "KillPlayer", "ForcedVictory"};
    for (const char* trigger : noLevel) EXPECT_TRUE(Trigger(trigger).empty()) << trigger << " without a level";

    Trigger("LoadNewGame");
    FinishLoading();
    EXPECT_EQ(Trigger("ForcedPause"), (std::vector<std::string>{"paused", "paused"}));
    EXPECT_TRUE(mMode->GetLevel().IsPaused());
    EXPECT_TRUE(CFPSGameProbe(*mMode).IsForcedPause());
    EXPECT_EQ(Trigger("Pause"), (std::vector<std::string>{"paused", "paused"}));
    EXPECT_FALSE(CFPSGameProbe(*mMode).IsForcedPause()) << "Pause clears the forced pause";
    EXPECT_EQ(Trigger("Unpause"), (std::vector<std::string>{"unpaused", "unpaused"}));
    EXPECT_FALSE(mMode->GetLevel().IsPaused());
    EXPECT_EQ(Trigger("SkipCutscene"), (std::vector<std::string>{"unpaused", "unpaused"}))
        << "the level skips (and unpauses), then the mode raises Unpaused";

    // The arena's script launches its intro within its first ticks; once it
    // is skipped the level ticks on.
    for (int tick = 0; tick < 10 && !mMode->GetLevel()->GetCutscenes().IsHolding(); ++tick) mMode->UpdateLogic(0.0, 1);
    ASSERT_TRUE(mMode->GetLevel()->GetCutscenes().IsHolding()) << "the intro holds the level";
    mMode->GetLevel()->GetCutscenes().Skip(0);
    const uint32_t ticks = mMode->GetLevel().GetElapsedTicks();
    mMode->UpdateLogic(0.0, 2);
    EXPECT_EQ(mMode->GetLevel().GetElapsedTicks(), ticks + 2) << "two due ticks run two level ticks";
    Trigger("Pause");
    mMode->UpdateLogic(0.0, 2);
    EXPECT_EQ(mMode->GetLevel().GetElapsedTicks(), ticks + 2) << "a paused single-player level does not tick";
    Trigger("Unpause");

    EXPECT_EQ(Trigger("KillPlayer"), std::vector<std::string>{"playerkilled"});
    ASSERT_NE(mMode->GetLevel()->GetPlayerEntity(), nullptr);
    EXPECT_EQ(mMode->GetLevel()->GetPlayerEntity()->mState.GetLife(), 0.0f);
    EXPECT_TRUE(Trigger("ForcedVictory").empty()) << "victory is queued, not raised";
}

// The pause rule's paths on the real modes: the Pause and ForcedPause
// triggers and a tap on the HUD's pause button, each from a freshly loaded
// level in the case's state.
class PauseRule : public GameModes {
protected:
    // In the cases' column order.
    enum EPath { ePauseTrigger, eForcedPauseTrigger, eButton };
    enum ESetup { eNoLevel, eCampaign, eCampaignDead, eCampaignNoPlayer, eCampaignNoPlayerButtonPaused,
                  eCampaignPaused, eCampaignPausedDead, eCampaignForced, eCampaignAfterForcedLevel };

    // The level left in that state with its input delay run out.
    void Prepare(ESetup setup) {
        if (setup == eNoLevel) return;
        if (setup == eCampaignNoPlayer || setup == eCampaignNoPlayerButtonPaused) {
            // The match's map as the campaign's level: nothing in it is the player.
            vdl::GR4::CLevelLibrary& library = vdl::GR4::CSingleton<vdl::GR4::CLevelLibrary>::Get();
            if (mLevels == nullptr) {
                mLevels.reset(new guitest::TextRes("{ .levels_single [ [ @\"levels/mp_arena/mp_arena.bin\" ] ] }"));
                mNoPlayerLevel = library.GetSingleLevels().size();
                library.Load(mLevels->Root());
            }
            SetSetting("current_level", float(mNoPlayerLevel));
            Trigger("LoadSelectLevel");
        } else {
            if (setup == eCampaignAfterForcedLevel) {
                Trigger("LoadNewGame");
                Trigger("ForcedPause");
                Trigger("UnloadLevel");
            }
            Trigger("LoadNewGame");
        }
        FinishLoading();
        for (int frame = 0; frame < CFPSGame::kInputDelayFrames; ++frame) mMode->Render(33, 0.0f);
        ASSERT_EQ(mMode->GetLevel()->GetPlayerEntity() == nullptr,
                  setup == eCampaignNoPlayer || setup == eCampaignNoPlayerButtonPaused);
        if (setup == eCampaignDead) Trigger("KillPlayer");
        if (setup == eCampaignNoPlayerButtonPaused) TapPauseButton();
        if (setup == eCampaignPaused || setup == eCampaignPausedDead) Trigger("Pause");
        if (setup == eCampaignPausedDead) Trigger("KillPlayer");
        if (setup == eCampaignForced) Trigger("ForcedPause");
    }
    void TapPauseButton() { gamemodetest::TapPauseButton(*mMode); }
    // The level's state after the path, then what was raised meanwhile.
    std::string Run(EPath path) {
        mStates.Take();
        if (path == ePauseTrigger) mStates.SetState(gamemodetest::TName("Pause"));
        if (path == eForcedPauseTrigger) mStates.SetState(gamemodetest::TName("ForcedPause"));
        if (path == eButton) TapPauseButton();
        std::string outcome = mMode->GetLevel().IsNull()        ? "no level"
                              : !mMode->GetLevel().IsPaused()   ? "running"
                              : CFPSGameProbe(*mMode).IsForcedPause() ? "forced"
                                                                : "paused";
        for (const std::string& action : mStates.Take()) outcome += " " + action;
        return outcome;
    }

    std::unique_ptr<guitest::TextRes> mLevels;
    size_t mNoPlayerLevel = 0;
};

TEST_F(PauseRule, ALevelPausesUnlessItIsACampaignLevelWhosePlayerIsDead) {
    const struct {
        const char* name;
        ESetup setup;
        const char* pause;   // the Pause trigger
        const char* forced;  // the ForcedPause trigger
        const char* button;
    } cases[] = {
        {"no level", eNoLevel, "no level", "no level", "no level"},
        {"player alive", eCampaign, "paused paused paused", "forced paused paused", "paused paused"},
        {"player dead", eCampaignDead, "running", "running", "running"},
        // Nothing refuses to resume it: the button and Unpause take it back.
        {"no player entity", eCampaignNoPlayer, "paused paused paused", "forced paused paused", "paused paused"},
        {"no player entity, paused by the button", eCampaignNoPlayerButtonPaused, "paused paused paused",
         "forced paused paused", "running unpaused"},
        {"already paused", eCampaignPaused, "paused paused paused", "forced paused paused", "running unpaused"},
        // Killed while paused: neither pauses again nor the button's resume
        // takes it.
        {"player dead while paused", eCampaignPausedDead, "paused", "paused", "paused"},
        {"forced pause", eCampaignForced, "paused paused paused", "forced paused paused", "forced"},
        // The forced pause went with its level.
        {"after a force-paused level", eCampaignAfterForcedLevel, "paused paused paused", "forced paused paused",
         "paused paused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* const expected[] = {c.pause, c.forced, c.button};
        for (EPath path : {eButton, ePauseTrigger, eForcedPauseTrigger}) {
            Prepare(c.setup);
            EXPECT_EQ(Run(path), expected[path]) << "path " << path;
            Trigger("UnloadLevel");
        }
    }
    // What the button paused, the pop-up's Unpause resumes.
    Prepare(eCampaignNoPlayerButtonPaused);
    ASSERT_TRUE(mMode->GetLevel().IsPaused());
    Trigger("Unpause");
    EXPECT_FALSE(mMode->GetLevel().IsPaused());
}

TEST_F(PauseRule, AMatchPausesOnceLoadedWhateverItsPlayer) {
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    ASSERT_TRUE(setup.Connect());
    vdl::GR4::CMatchConfig hostConfig(nullptr, setup.mHost, mEngine->mSettings);
    const LobbyNames lobbyNames(CEngineProbe(*mEngine).GetLobby(), hostConfig);
    const char* const expected[] = {"paused paused paused", "forced paused paused", "paused paused"};
    // Without a live session the match never gives the level its own player;
    // with the host's, he is in at the end of loading.
    const struct {
        const char* name;
        bool session;
        bool alive;
    } cases[] = {{"before its player joined", false, false}, {"player alive", true, true}, {"player dead", true, false}};
    for (EPath path : {eButton, ePauseTrigger, eForcedPauseTrigger}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            mEngine->GetGameSession() = c.session ? setup.mHost : vdl::comGameSession();
            Trigger("LoadMultiplayerLevel");
            ASSERT_FALSE(mMode->GetLevel().IsNull());
            for (EPath early : {ePauseTrigger, eForcedPauseTrigger}) {
                EXPECT_EQ(Run(early), "running") << "not while it loads, path " << early;
            }
            FinishLoading();
            for (int frame = 0; frame < CFPSGame::kInputDelayFrames; ++frame) mMode->Render(33, 0.0f);
            vdl::GR4::CEntityImpl* own = mMode->GetLevel()->GetPlayerEntity();
            ASSERT_EQ(own != nullptr, c.session);
            if (own != nullptr && !c.alive) own->mState.SetLife(0.0f);
            EXPECT_EQ(Run(path), expected[path]) << "path " << path;
            Trigger("UnloadLevel");
        }
    }
    mEngine->GetGameSession() = vdl::comGameSession();
    hostConfig.End();
    setup.Release();
}

TEST_F(GameModes, WithoutAPauseScreenTheForegroundResumesTheBackgroundsPause) {
    Trigger("LoadNewGame");
    FinishLoading();
    CEngineProbe(*mEngine).GetAppStateMgr().OnBackground();
    EXPECT_TRUE(mMode->GetLevel().IsPaused()) << "the background pauses the level";
    EXPECT_EQ(mStates.Take(), (std::vector<std::string>{"paused", "paused"}));
    CEngineProbe(*mEngine).GetAppStateMgr().OnForeground();
    EXPECT_FALSE(mMode->GetLevel().IsPaused()) << "no state showed a pause screen, so the foreground resumes";

    Trigger("Pause");
    CEngineProbe(*mEngine).GetAppStateMgr().OnBackground();
    CEngineProbe(*mEngine).GetAppStateMgr().OnForeground();
    EXPECT_TRUE(mMode->GetLevel().IsPaused()) << "a pause the background did not make stays";
}

TEST_F(GameModes, InputWaitsFiveFramesAfterALoadAndStopsAtGameOver) {
    Trigger("LoadNewGame");
    FinishLoading();
    for (int frame = 1; frame <= CFPSGame::kInputDelayFrames; ++frame) {
        EXPECT_NE(CFPSGameProbe(*mMode).GetInputDelay(), 0) << "frame " << frame;
        mMode->Render(33, 0.0f);
    }
    EXPECT_EQ(CFPSGameProbe(*mMode).GetInputDelay(), 0) << "input is taken from the sixth frame on";
    mStates.Take();
    mMode->GameOver();
    EXPECT_TRUE(mStates.Take().empty()) << "the game over is queued, not raised";
    for (int frame = 0; frame < 20; ++frame) mMode->Render(33, 0.0f);
    EXPECT_LT(CFPSGameProbe(*mMode).GetInputDelay(), 0) << "after the game is over input stays blocked";
    Trigger("RestartFromCheckPoint");
    EXPECT_EQ(CFPSGameProbe(*mMode).GetInputDelay(), CFPSGame::kInputDelayFrames) << "until the next load";
}

// The GameOver pop-up's reason: what the mission script wrote stays while
// the player lives, a death is named a death, and each load starts unnamed.
TEST_F(GameModes, TheGameOverNamesADeathAndKeepsTheScriptsReason) {
    Trigger("LoadNewGame");
    FinishLoading();
    EXPECT_EQ(Setting("gameover_reason"), CFPSGame::kLossUnnamed) << "a load names no loss";
    SetSetting("gameover_reason", 3);
    mMode->GameOver();
    EXPECT_EQ(Setting("gameover_reason"), 3.0f) << "the script's reason, the player alive";
    Trigger("KillPlayer");
    mMode->GameOver();
    EXPECT_EQ(Setting("gameover_reason"), CFPSGame::kLossKilled) << "the player died";
    Trigger("RestartFromCheckPoint");
    EXPECT_EQ(Setting("gameover_reason"), CFPSGame::kLossUnnamed) << "the retry starts unnamed";
}

TEST_F(GameModes, MaxLevelPlayedOnlyGrows) {
    SetSetting("max_level_played", 3);
    Trigger("LoadNewGame");
    EXPECT_EQ(Setting("max_level_played"), 3.0f) << "index 0 is below the level played";
    SetSetting("max_level_played", -1);
    Trigger("LoadNewGame");
    EXPECT_EQ(Setting("max_level_played"), 0.0f);
}

TEST_F(GameModes, MultiplayerLoadsTheChosenMapRespawnsAndEndsTheMatchOnce) {
    using vdl::GR4::CLevelMultiplayer;
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    {
        // The host is the front end's session; the guest's match runs over
        // a recording world.
        ASSERT_TRUE(setup.Connect());
        vdl::comGameSession& host = setup.mHost;
        vdl::comGameSession& guest = setup.mGuest;
        std::unique_ptr<CLevelMultiplayer>& guestMatch = setup.mOther;
        vdl::GR4::CMatchConfig guestConfig(nullptr, guest, nullptr);
        vdl::GR4::CMatchConfig hostConfig(nullptr, host, mEngine->mSettings);
        const LobbyNames lobbyNames(CEngineProbe(*mEngine).GetLobby(), hostConfig);
        gr4test::RecordingMatchWorld guestWorld(&guestConfig, &setup.mOtherTicks);
        guestWorld.mAreas = {vdl::GPosQuat<float>()};
        mEngine->GetGameSession() = host;

        // Entity names are case-blind shared strings: with another case of the
        // host's name interned first, its entity's name reads in that case.
        const vdl::GR4::TEntityName otherCase("HOST");
        SetSetting("current_multiplayer_level", 3);  // wraps onto the one entry
        Trigger("LoadMultiplayerLevel");
        ASSERT_FALSE(mMode->GetLevel().IsNull());
        CLevelMultiplayer* match = MatchOf(mMode->GetLevel());
        ASSERT_NE(match, nullptr) << "a match level owns its match";
        EXPECT_TRUE(match->IsInitialised());
        EXPECT_TRUE(match->IsServer());
        FinishLoading();
        ASSERT_NE(match->GetMyPlayerInfo(), nullptr) << "the host's own player at the end of loading";
        const vdl::krtNetInt64 hostId = host.MyPlayerId();
        const vdl::krtNetInt64 guestId = guest.MyPlayerId();
        vdl::GR4::CEntityImpl* own = mMode->GetLevel()->GetPlayerEntity();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->mTemplateName, vdl::GR4::TEntityName("player_mp"));
        EXPECT_EQ(own->mId, 0x10000000u) << "the host is game player 1";
        vdl::GR4::TMatchEntityInfo ownInfo;
        ASSERT_TRUE(WorldOf(mMode->GetLevel())->GetEntity(match->GetMyPlayerInfo()->entity, ownInfo));
        EXPECT_EQ(ownInfo.name, "Host") << "the match reads the player's name as typed, not the shared entity name";

        guestMatch.reset(new CLevelMultiplayer());
        ASSERT_TRUE(guestMatch->Init(guest, &guestWorld));
        guestMatch->NotifyLevelLoaded();
        auto remotePlayers = [&] {
            int count = 0;
            for (vdl::GR4::CEntityImpl* entity = mMode->GetLevel()->GetEntities().First(); entity != nullptr;
                 entity = entity->mNext) {
                count += entity->mType == vdl::GR4::eEntityNetworkPlayer &&
                                 !entity->mIntention.HasAction(vdl::GR4::eActionDestroy)
                             ? 1
                             : 0;
            }
            return count;
        };
        ASSERT_TRUE(setup.Run([&] {
            return CLevelMultiplayerProbe(*match).GetPlayers().size() == 2 &&
                   CLevelMultiplayerProbe(*guestMatch).GetPlayers().size() == 2 &&
                   guestMatch->GetMyPlayerInfo() != nullptr && remotePlayers() == 1;
        })) << "the host's level holds the guest as a remote player";
        vdl::GR4::CEntity remote(EntityOfGamePlayer(mMode->GetLevel(), 2));
        ASSERT_TRUE(remote);
        EXPECT_EQ(remote.GetImpl()->mTemplateName, vdl::GR4::TEntityName("remote_player"));
        EXPECT_EQ(remote.GetImpl()->mId, 0x20000000u);
        {
            // The remote player wears the body of the guest's character, and
            // the selection served that entity only.
            const auto* characters = vdl::GR4::CSingleton<vdl::GR4::CCharacterLibrary>::GetPointer();
            ASSERT_NE(characters, nullptr);
            EXPECT_EQ(characters->mCurrentCharacter, -1);
            // The guest chose none: a player without a character of the
            // library takes the first.
            EXPECT_EQ(hostConfig.GetPlayerCharacter(guestId), -1);
            const int32_t character = 0;
            ASSERT_FALSE(characters->GetCharacters().empty());
            const std::string body =
                std::string("characters/") + characters->GetCharacters()[size_t(character)].mName.GetText() + "_body.bin";
            vdl::gfx::CManager* manager = mMode->GetLevel()->GetGfxManager();
            ASSERT_NE(manager, nullptr);
            const vdl::dtl::CRefPtr<vdl::gal::CGeometry> expected = manager->GetMesh(vdl::resFileId(body.c_str()));
            ASSERT_TRUE(expected) << body;
            const vdl::gfxScnObj object = remote.GetState().GetCharacterObject();
            ASSERT_FALSE(object.IsEmpty());
            const vdl::gfx::CScnObj* holder = static_cast<const vdl::gfx::CScnObj*>(object.GetFrame().Get());
            ASSERT_GT(holder->GetNumVisuals(), 0u);
            EXPECT_EQ(holder->GetVisual(0)->GetGeometry(), expected.Get()) << "the remote player shows " << body;
        }
        for (uint8_t wire : {0, 16, 255}) {
            EXPECT_EQ(EntityOfGamePlayer(mMode->GetLevel(), wire), nullptr) << "game player id " << int(wire);
        }
        EXPECT_EQ(mMode->GetLevel()->GetMatch().GetPlayerRespawnCount(guestId), 0);
        EXPECT_TRUE(mMode->GetLevel()->GetMatch().IsPlayerConnected(guestId));

        // The player's pick-up request goes to the match, which grants the
        // rifle once: taken, it is refused to the next request.
        vdl::GR4::CEntityImpl* rifle = mMode->GetLevel()->GetEntities().Find(vdl::GR4::TEntityName("rifle_pickup_east")).GetImpl();
        ASSERT_NE(rifle, nullptr);
        EXPECT_FALSE(rifle->mState.GetGfxScnObj(vdl::GR4::eMeshCharacter).IsEmpty())
            << "the corridor's rifle lies there to be seen";
        auto askForRifle = [&] {
            vdl::GR4::TPickupWeaponQuery query;
            query.mPickupId = int32_t(rifle->mId);
            own->mIntention.AddAction(vdl::GR4::eActionPickupWeaponQuery).mPayload = query;
            own->mAwareness.SetPickupSourceId(-1);
            mMode->UpdateLogic(0.0, 1);
        };
        askForRifle();
        EXPECT_EQ(own->mAwareness.GetPickupSourceId(), int32_t(rifle->mId)) << "granted";
        vdl::GR4::TMatchPickup pickup;
        ASSERT_TRUE(WorldOf(mMode->GetLevel())->GetPickup(rifle->mId, pickup));
        EXPECT_FALSE(pickup.active);
        askForRifle();
        EXPECT_EQ(own->mAwareness.GetPickupSourceId(), -1) << "already granted: refused";

        // A hit the host's device applies to the guest's soldier goes to the
        // match: the guest's device applies it to its own player. A hit that
        // came over the network is not sent back.
        gr4test::Listener heard;
        heard.Attach(guest);
        vdl::GR4::CEntityImpl* soldier = remote.GetImpl();
        const vdl::GR4::TMatchEntity guestOwn = guestMatch->GetMyPlayerInfo()->entity;
        auto hit = [&](float damage, bool fromNetwork) {
            return soldier->mState.AddDamage(own->mId, vdl::GR4::eEntityPlayer, damage, own->mState.GetPhyPosQuat().mPos,
                                             soldier->mState.GetPhyPosQuat().mPos, own->mState.GetCurrentWeapon(),
                                             false, fromNetwork);
        };
        // The hit follows a shot at the soldier, as the pistol's does; the
        // soldier's life here is the guest's device's to tell.
        match->NotifyShoot(own->mId, soldier->mState.GetPhyPosQuat().mPos);
        EXPECT_FALSE(hit(30.0f, false));
        EXPECT_EQ(soldier->mState.GetLife(), 100.0f) << "the guest's copy keeps the life its device reports";
        ASSERT_TRUE(setup.Run([&] { return guestWorld.mEntities[guestOwn].info.life == 70.0f; }))
            << "the guest's device sets its player's life after the hit";
        vdl::GR4::TMatchEntity hostOnGuest = 0;
        for (const auto& row : CLevelMultiplayerProbe(*guestMatch).GetPlayers()) {
            if (row.id == hostId) hostOnGuest = row.entity;
        }
        EXPECT_EQ(guestWorld.mEntities[guestOwn].actions,
                  (std::vector<std::string>{"damage " + std::to_string(hostOnGuest) + " 30"}));
        EXPECT_FALSE(hit(10.0f, true));

        // A hit from the network names its weapon by index; the damage
        // record keeps a weapon that outlives the hit.
        vdl::GR4::TMatchEntity ownKey = 0, soldierKey = 0;
        for (const auto& row : CLevelMultiplayerProbe(*match).GetPlayers()) {
            (row.id == hostId ? ownKey : soldierKey) = row.entity;
        }
        vdl::GR4::TDamageInfo fromGuest;
        fromGuest.weapon = uint8_t(own->mState.GetCurrentWeapon()->mTemplateIndex);
        fromGuest.amount = 20.0f;
        WorldOf(mMode->GetLevel())->ApplyDamage(ownKey, soldierKey, fromGuest);
        const vdl::GR4::CWeapon* named = SceneWeapon(own->mState.GetDamageReceived().mWeapon.Get());
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->mTemplateIndex, int32_t(fromGuest.weapon));
        EXPECT_LT(own->mState.GetLife(), 100.0f) << "applied to the host's player";

        // The player's shot goes to the match, which sends it to the guest; the
        // pistol's hit kills, and the host scores it once. One link keeps the
        // order: once the kill is heard, every hit sent before it was too.
        std::string error;
        ASSERT_TRUE(mMode->GetLevel()->GetOrders().Run({own->mName.GetText(), "fire", "Guest"}, error)) << error;
        EXPECT_TRUE(setup.Run([&] { return heard.mLog.Count(vdl::GR4::kMsgPlayerShoot) == 1; }))
            << "one shot heard by the guest";
        ASSERT_TRUE(setup.Run([&] { return heard.mLog.Count(vdl::GR4::kMsgPlayerKilled) == 1; }));
        EXPECT_EQ(heard.mLog.Count(vdl::GR4::kMsgPlayerDamage), 2) << "the hit from the network stayed local";
        ASSERT_TRUE(setup.Run([&] { return guestWorld.CountPrefix("kill Host > Guest ") == 1; }));
        EXPECT_EQ(guestWorld.mEntities[guestOwn].info.life, 0.0f);
        EXPECT_EQ(CountMpLines("kill \"Host\" > \"Guest\""), 1) << AllMpLines();
        EXPECT_FALSE(hit(100.0f, false)) << "a dead soldier takes no more hits";
        heard.Release();

        // "Respawn" gives the host a new life, seen on both devices.
        Trigger("Respawn");
        ASSERT_TRUE(setup.Run([&] {
            return match->GetPlayerRespawnCount(hostId) == 1 && guestMatch->GetPlayerRespawnCount(hostId) == 1;
        }));
        ASSERT_NE(mMode->GetLevel()->GetPlayerEntity(), nullptr);
        EXPECT_EQ(mMode->GetLevel()->GetPlayerEntity()->mId, 0x10000000u) << "the new life keeps the id";

        // "ForceEndOfMatch" ends it once on both; a second one does nothing.
        Trigger("ForceEndOfMatch");
        EXPECT_TRUE(match->IsEndOfMatch());
        ASSERT_TRUE(setup.Run([&] { return guestMatch->IsEndOfMatch(); }));
        Trigger("ForceEndOfMatch");
        ASSERT_TRUE(setup.Run([&] { return guestWorld.Count("queue EndOfMatch") >= 1; }));
        EXPECT_EQ(guestWorld.Count("queue EndOfMatch"), 1);
        EXPECT_EQ(guestWorld.Count("stats level end 0"), 1) << "a forced end";
        EXPECT_EQ(CountMpLines("end of match: winner "), 1);
        EXPECT_EQ(CountMpLines("end of match: winner \"Host\" (forced)"), 1) << AllMpLines();
        EXPECT_EQ(CountMpLines("score "), 2) << "one line per player";
        EXPECT_EQ(CountMpLines("score \"Host\" 1/0"), 1);
        EXPECT_EQ(CountMpLines("score \"Guest\" 0/1"), 1);
        // The end-of-match board reads the match's own score board, which
        // goes with the level.
        const vdl::gui::CTableView::TName scoreboard("scoreboard");
        vdl::gui::ITableProvider* table = vdl::gui::CTableView::FindProvider(scoreboard);
        ASSERT_NE(table, nullptr);
        const vdl::GR4::CLevelMatch* levelMatch = vdl::GR4::CLevelMatch::Of(*mMode->GetLevel().Get());
        const vdl::GR4::CScoreBoard& board = vdl::GR4::CLevelMatchProbe(*levelMatch).GetScoreBoard();
        EXPECT_EQ(table, &vdl::GR4::CScoreBoardProbe(board).GetProvider(0));
        EXPECT_EQ(table->GetRowCount(), 3u) << "the title and both players";

        Trigger("UnloadLevel");
        EXPECT_TRUE(mMode->GetLevel().IsNull());
        EXPECT_NE(vdl::gui::CTableView::FindProvider(scoreboard), table)
            << "the board went with its match (the guest's own stays registered)";
        hostConfig.End();
        guestConfig.End();
        setup.Release();
    }
}

// The host's own match player plays the first-person arms with the pistol
// the match gives it: the pistol's mode is on from the first tick, a tap on
// fire plays the pistol's fire entry and fires one round, and a reload plays
// the pistol's reload, whose mark (frame 20) fills the magazine from the
// reserve; held past its last round, it reloads by itself and fires on.
TEST_F(GameModes, TheMatchPlayersPistolFiresAndReloadsThroughTheArms) {
    using namespace vdl::GR4;
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    {
        ASSERT_TRUE(setup.Connect());
        CMatchConfig hostConfig(nullptr, setup.mHost, mEngine->mSettings);
        mEngine->GetGameSession() = setup.mHost;
        Trigger("LoadMultiplayerLevel");
        ASSERT_FALSE(mMode->GetLevel().IsNull());
        FinishLoading();
        CEntityImpl* own = mMode->GetLevel()->GetPlayerEntity();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->mTemplateName, TEntityName("player_mp"));
        auto* controller = dynamic_cast<CPlayerController*>(own->mController);
        ASSERT_NE(controller, nullptr);
        auto* animator = dynamic_cast<CAnimator*>(CEntity(own).GetAnimator());
        ASSERT_NE(animator, nullptr) << "the match player plays an animation table";
        EXPECT_EQ(animator->GetAnimationsTable(eAnimationsTableEntity),
                  mMode->GetLevel()->GetAnimationTables()->GetAnimationsTable(vdl::resFileId("data/anim/fp_arms.bin")));
        CWeapon* pistol = SceneWeapon(own->mState.GetCurrentWeapon());
        ASSERT_NE(pistol, nullptr);
        ASSERT_EQ(pistol->mName, TEntityName("pistol"));
        EXPECT_TRUE(animator->IsModeSet(TEntityName("mode_weapon2"))) << "set when the match makes the player";
        auto tick = [&] { mMode->UpdateLogic(0.0, 1); };
        for (int i = 0; i < 3; ++i) tick();
        ASSERT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle"));
        const uint32_t full = pistol->mLoadedBullets;
        const uint32_t spare = pistol->mSpareBullets;
        ASSERT_EQ(full, pistol->mCartridgeCapacity);
        ASSERT_GT(spare, 0u);

        controller->mInput.mCommand.fire = CPlayerInput::eFireTapped;
        controller->mInput.mCommand.fireChanged = true;
        bool fired = false;
        for (int i = 0; i < 4; ++i) {
            tick();
            fired = fired || animator->GetCurrentAnimation() == TEntityName("fp_pistol_fire");
        }
        EXPECT_TRUE(fired) << "the tap plays the pistol's fire entry";
        EXPECT_EQ(pistol->mLoadedBullets + 1, full) << "one round fired";
        for (int i = 0; i < 20 && animator->GetCurrentAnimation() != TEntityName("fp_idle"); ++i) tick();
        ASSERT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle"));

        controller->mInput.GenerateReloadWeaponEvent();
        tick();
        ASSERT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_pistol_reload"));
        int filledAt = -1;
        for (int i = 0; i < 60 && animator->GetCurrentAnimation() == TEntityName("fp_pistol_reload"); ++i) {
            const uint32_t frame = animator->GetFrame();
            tick();
            if (filledAt < 0 && pistol->mLoadedBullets == full) filledAt = int(frame);
        }
        EXPECT_EQ(filledAt, 20) << "the magazine fills on the reload's mark";
        EXPECT_EQ(pistol->mLoadedBullets, full);
        EXPECT_EQ(pistol->mSpareBullets, spare - 1) << "the round fired comes from the reserve";
        EXPECT_EQ(animator->GetCurrentAnimation(), TEntityName("fp_idle"));

        // A trigger held past the last round: the pistol reloads by itself,
        // from the reserve, and fires on while the trigger stays down.
        pistol->mLoadedBullets = 2;
        const uint32_t reserve = pistol->mSpareBullets;
        bool reloaded = false, filled = false;
        int ticks = 0;
        for (; ticks < 240 && !(filled && pistol->mLoadedBullets + 2 <= full); ++ticks) {
            controller->mInput.mCommand.fire = CPlayerInput::eFireHeld;
            controller->mInput.mCommand.fireChanged = ticks == 0;
            tick();
            reloaded = reloaded || animator->GetCurrentAnimation() == TEntityName("fp_pistol_reload");
            filled = filled || pistol->mLoadedBullets == full;
            if (!filled) {
                EXPECT_EQ(pistol->mSpareBullets, reserve) << "not reloaded before the reload's mark";
            }
        }
        EXPECT_TRUE(reloaded) << "the empty pistol plays its reload";
        EXPECT_TRUE(filled) << "the reload fills the magazine";
        EXPECT_EQ(pistol->mLoadedBullets, full - 2) << "two rounds fired after the reload, within " << ticks;
        EXPECT_EQ(pistol->mSpareBullets, reserve - full);
        controller->mInput.mCommand.fire = CPlayerInput::eFireReleased;
        controller->mInput.mCommand.fireChanged = true;

        Trigger("UnloadLevel");
        hostConfig.End();
        setup.Release();
    }
}

// What the host's player does reaches the other device: the controller's
// crouch, stand and aim changes, a reload, a swap and a grenade throw go
// through the level's player host to the match, which sends each once.
TEST_F(GameModes, TheLocalPlayersActionsReachTheOtherDevice) {
    using namespace vdl::GR4;
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    {
        ASSERT_TRUE(setup.Connect());
        CMatchConfig guestConfig(nullptr, setup.mGuest, nullptr);
        CMatchConfig hostConfig(nullptr, setup.mHost, mEngine->mSettings);
        gr4test::RecordingMatchWorld guestWorld(&guestConfig, &setup.mOtherTicks);
        guestWorld.mAreas = {vdl::GPosQuat<float>()};
        mEngine->GetGameSession() = setup.mHost;
        Trigger("LoadMultiplayerLevel");
        ASSERT_FALSE(mMode->GetLevel().IsNull());
        CLevelMultiplayer* match = MatchOf(mMode->GetLevel());
        ASSERT_NE(match, nullptr);
        FinishLoading();
        setup.mOther.reset(new CLevelMultiplayer());
        ASSERT_TRUE(setup.mOther->Init(setup.mGuest, &guestWorld));
        setup.mOther->NotifyLevelLoaded();
        ASSERT_TRUE(setup.Run([&] {
            return CLevelMultiplayerProbe(*match).GetPlayers().size() == 2 &&
                   CLevelMultiplayerProbe(*setup.mOther).GetPlayers().size() == 2 &&
                   setup.mOther->GetMyPlayerInfo() != nullptr;
        }));
        CEntityImpl* own = mMode->GetLevel()->GetPlayerEntity();
        ASSERT_NE(own, nullptr);
        auto* controller = dynamic_cast<CPlayerController*>(own->mController);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(CPlayerControllerProbe(*controller).GetHost(), nullptr);
        gr4test::Listener heard;
        heard.Attach(setup.mGuest);
        auto heardOnce = [&](const char* message) {
            return setup.Run([&] { return heard.mLog.Count(message) >= 1; }) && heard.mLog.Count(message) == 1;
        };

        // Through the controller's input.
        controller->mInput.mCommand.crouch = true;
        controller->mInput.mCommand.crouchChanged = true;
        mMode->UpdateLogic(0.0, 1);
        EXPECT_TRUE(heardOnce(kMsgPlayerCrouch));
        controller->mInput.mCommand.crouch = false;
        controller->mInput.mCommand.crouchChanged = true;
        mMode->UpdateLogic(0.0, 1);
        EXPECT_TRUE(heardOnce(kMsgPlayerStand));
        controller->mInput.SetAim(true);
        mMode->UpdateLogic(0.0, 1);
        EXPECT_TRUE(heardOnce(kMsgPlayerAimModeOn));
        controller->mInput.SetAim(false);
        mMode->UpdateLogic(0.0, 1);
        EXPECT_TRUE(heardOnce(kMsgPlayerAimModeOff));

        // Through the player host itself, as the controller calls it.
        IPlayerHost& host = *CPlayerControllerProbe(*controller).GetHost();
        host.NotifyReload();
        EXPECT_TRUE(heardOnce(kMsgPlayerReload));
        host.NotifySwapWeapon(1);
        EXPECT_TRUE(heardOnce(kMsgPlayerSwapWeapon));
        host.NotifyGrenadeLaunch();
        EXPECT_TRUE(heardOnce(kMsgPlayerLaunchGrenade));

        // A step between two ticks goes out as a move that starts the other
        // device's extrapolation (bits 0 and 1 of its mask, bit 2 for x),
        // however often the match reads the player in that tick.
        CLevelMatchWorld* world = WorldOf(mMode->GetLevel());
        const TMatchEntity key = match->GetMyPlayerInfo()->entity;
        int frames = 0;
        setup.Run([&] { return ++frames > 60; });  // the player lands after its spawn
        heard.mLog.mEntries.clear();
        TMatchEntityInfo before;
        ASSERT_TRUE(world->GetEntity(key, before));
        world->Teleport(key, before.pose.mPos + vdl::GVec3<float>(1.0f, 0.0f, 0.0f));
        auto stepMask = [&]() -> int {
            for (const nettest::MessageLog::TEntry& entry : heard.mLog.mEntries) {
                if (entry.mName == kMsgPOWMove && entry.mBytes.size() >= 2 && (entry.mBytes[1] & 4) != 0) {
                    return entry.mBytes[1];
                }
            }
            return -1;
        };
        ASSERT_TRUE(setup.Run([&] { return stepMask() >= 0; })) << "the step is sent";
        EXPECT_EQ(stepMask() & 3, 3) << "the step's record says the player started moving";
        heard.Release();

        Trigger("UnloadLevel");
        hostConfig.End();
        guestConfig.End();
        setup.Release();
    }
}

TEST_F(GameModes, AMatchLevelJoinsAsAClientRespawnsThroughTheServerAndPassesPostureFlags) {
    using vdl::GR4::CLevelMultiplayer;
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    {
        // The server runs over a recording world on the host session; the
        // front end's session is the guest and its level the client.
        ASSERT_TRUE(setup.Connect());
        vdl::comGameSession& host = setup.mHost;
        vdl::comGameSession& guest = setup.mGuest;
        std::unique_ptr<CLevelMultiplayer>& server = setup.mOther;
        vdl::gui::CSettings serverSettings{vdl::gui::CSettings::TStr("option")};
        vdl::GR4::CMatchConfig serverConfig(nullptr, host, &serverSettings);
        vdl::GR4::CMatchConfig levelConfig(nullptr, guest, mEngine->mSettings);
        const LobbyNames lobbyNames(CEngineProbe(*mEngine).GetLobby(), levelConfig);
        gr4test::RecordingMatchWorld serverWorld(&serverConfig, &setup.mOtherTicks);
        serverWorld.mAreas = {vdl::GPosQuat<float>()};
        server.reset(new CLevelMultiplayer());
        ASSERT_TRUE(server->Init(host, &serverWorld));
        server->NotifyLevelLoaded();
        ASSERT_NE(server->GetMyPlayerInfo(), nullptr);
        // The server's player crouches and aims before the client joins.
        serverWorld.mEntities[server->GetMyPlayerInfo()->entity].info.flags = 3;

        mEngine->GetGameSession() = guest;
        Trigger("LoadMultiplayerLevel");
        ASSERT_FALSE(mMode->GetLevel().IsNull());
        CLevelMultiplayer* match = MatchOf(mMode->GetLevel());
        ASSERT_NE(match, nullptr);
        EXPECT_TRUE(match->IsInitialised());
        EXPECT_FALSE(match->IsServer());
        FinishLoading();
        const vdl::krtNetInt64 guestId = guest.MyPlayerId();
        ASSERT_TRUE(setup.Run([&] {
            return match->GetMyPlayerInfo() != nullptr && !CLevelMultiplayerProbe(*match).IsWaitingForOwnPlayer() &&
                   EntityOfGamePlayer(mMode->GetLevel(), 1) != nullptr &&
                   CLevelMultiplayerProbe(*server).GetPlayers().size() == 2;
        })) << "the server gives the client its player and shows it the server's: own "
            << (match->GetMyPlayerInfo() != nullptr) << " waiting "
            << CLevelMultiplayerProbe(*match).IsWaitingForOwnPlayer() << " remote "
            << (EntityOfGamePlayer(mMode->GetLevel(), 1) != nullptr) << " server rows "
            << CLevelMultiplayerProbe(*server).GetPlayers().size() << " rows "
            << CLevelMultiplayerProbe(*match).GetPlayers().size() << " refused "
            << CLevelMultiplayerProbe(*match).GetRefusedCount() << "/"
            << CLevelMultiplayerProbe(*server).GetRefusedCount();
        vdl::GR4::CEntityImpl* own = mMode->GetLevel()->GetPlayerEntity();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->mTemplateName, vdl::GR4::TEntityName("player_mp"));
        EXPECT_EQ(own->mId, 0x20000000u) << "the client is game player 2";
        vdl::GR4::CEntityImpl* remote = EntityOfGamePlayer(mMode->GetLevel(), 1);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->mTemplateName, vdl::GR4::TEntityName("remote_player"));
        EXPECT_EQ(remote->mId, 0x10000000u);
        ASSERT_NE(remote->mController, nullptr);
        ASSERT_EQ(remote->mController->GetType(), vdl::GR4::eControllerNetPlayer);
        const auto* controller = static_cast<const vdl::GR4::CNetPlayerController*>(remote->mController);
        EXPECT_TRUE(controller->mCrouch) << "the created player's posture flags reach its controller";
        EXPECT_TRUE(controller->mAim);
        EXPECT_EQ(controller->mPlayerId, host.MyPlayerId());

        // A client's respawn is the server's to grant, once his player died.
        mMode->GetLevel()->GetPlayerEntity()->mState.SetLife(0.0f);
        ASSERT_TRUE(setup.Run([&] { return CLevelMultiplayerProbe(*server).GetAuthorityLife(2) == 0.0f; }))
            << "the server learns of the death";
        Trigger("Respawn");
        EXPECT_TRUE(CLevelMultiplayerProbe(*match).IsRespawnRequested());
        EXPECT_EQ(match->GetPlayerRespawnCount(guestId), 0) << "nothing before the server answers";
        ASSERT_TRUE(setup.Run([&] {
            return match->GetPlayerRespawnCount(guestId) == 1 && server->GetPlayerRespawnCount(guestId) == 1 &&
                   !CLevelMultiplayerProbe(*match).IsRespawnRequested();
        }));
        ASSERT_NE(mMode->GetLevel()->GetPlayerEntity(), nullptr);
        EXPECT_EQ(mMode->GetLevel()->GetPlayerEntity()->mId, 0x20000000u);

        Trigger("UnloadLevel");
        EXPECT_TRUE(mMode->GetLevel().IsNull());
        levelConfig.End();
        serverConfig.End();
        setup.Release();
    }
}

TEST_F(GameModes, AMatchLevelWithoutASessionEndsNoMatch) {
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    Trigger("LoadMultiplayerLevel");
    ASSERT_FALSE(mMode->GetLevel().IsNull());
    vdl::GR4::CLevelMultiplayer* match = MatchOf(mMode->GetLevel());
    ASSERT_NE(match, nullptr);
    EXPECT_FALSE(match->IsInitialised()) << "the front end's session is not live";
    FinishLoading();
    mStates.Take();
    Trigger("ForceEndOfMatch");
    EXPECT_FALSE(match->IsEndOfMatch());
    EXPECT_EQ(CountMpLines("end of match"), 0);
    Trigger("Respawn");
    EXPECT_EQ(mMode->GetLevel()->GetMatch().GetPlayerRespawnCount(vdl::krtNetInt64()), -1);
    mMode->UpdateLogic(0.0, 2);
    EXPECT_TRUE(mStates.Take().empty()) << "no EndOfMatch queued or raised";
}

// The process's tuning as a test found it, put back when it ends.
struct TKeptGameParams {
    TKeptGameParams() : mParams(vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get()) {}
    ~TKeptGameParams() { vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get() = mParams; }
    const vdl::GR4::TGameParams mParams;
};

// The settings' switch sets the god mode of the game's tuning when the mode
// starts and of the running level when it resumes, both ways.
TEST_F(GameModes, TheGodModeSwitchReachesTheRunningLevelOnResume) {
    const TKeptGameParams kept;
    Trigger("LoadNewGame");
    FinishLoading();
    EXPECT_FALSE(mMode->GetLevel()->GetGameParams().mGodMode);
    for (const bool god : {true, false}) {
        SCOPED_TRACE(god ? "switched on" : "switched off");
        Trigger("Pause");
        SetSetting("god_mode", god ? 1.0f : 0.0f);
        EXPECT_EQ(mMode->GetLevel()->GetGameParams().mGodMode, !god) << "paused: not yet";
        Trigger("Unpause");
        EXPECT_EQ(mMode->GetLevel()->GetGameParams().mGodMode, god);
        EXPECT_EQ(vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get().mGodMode, god);
    }
}

// The god mode a match clears is its own level's: the settings' switch goes
// off as before, but the game's tuning and a campaign level made before the
// match keep theirs.
TEST_F(GameModes, AMatchClearsTheGodModeOfItsOwnLevelOnly) {
    const TKeptGameParams kept;
    SetSetting("god_mode", 1.0f);
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    ASSERT_TRUE(setup.Connect());
    vdl::GR4::CMatchConfig hostConfig(nullptr, setup.mHost, mEngine->mSettings);
    const LobbyNames lobbyNames(CEngineProbe(*mEngine).GetLobby(), hostConfig);
    mEngine->GetGameSession() = setup.mHost;
    const vdl::GR4::TGameParams& game = vdl::GR4::CSingleton<vdl::GR4::TGameParams>::Get();
    ASSERT_TRUE(game.mGodMode) << "the mode's start reads the switch";

    vdl::GR4::CLevel campaign = vdl::GR4::CLevel::CreateLevel(
        *mEngine, vdl::GR4::CEngineProbe(*mEngine).GetHudResources(), vdl::resFileId("levels/arena/arena.bin"),
        vdl::GR4::eLoadNewGame);
    ASSERT_FALSE(campaign.IsNull());
    EXPECT_TRUE(campaign->GetGameParams().mGodMode);
    Trigger("LoadMultiplayerLevel");
    ASSERT_FALSE(mMode->GetLevel().IsNull());
    const vdl::GR4::CLevelImpl& match = *mMode->GetLevel().Get();
    FinishLoading();
    ASSERT_NE(MatchOf(mMode->GetLevel())->GetMyPlayerInfo(), nullptr) << "the host's own player is in";
    mMode->UpdateLogic(0.0, 1);
    EXPECT_FALSE(match.GetGameParams().mGodMode) << "the match's level plays without it";
    EXPECT_EQ(Setting("god_mode"), 0.0f) << "the saved switch goes off";
    EXPECT_TRUE(game.mGodMode) << "the game's tuning keeps it";
    EXPECT_TRUE(campaign->GetGameParams().mGodMode) << "another level keeps it";

    Trigger("UnloadLevel");
    campaign.End();
    setup.Release();
}

TEST_F(GameModes, AMatchLevelsWeaponsGiveTheKillFeedItsSpritesAndTheDeathScreenItsPictures) {
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    Trigger("LoadMultiplayerLevel");
    ASSERT_FALSE(mMode->GetLevel().IsNull());
    FinishLoading();
    vdl::GR4::CWeaponLibrary* weapons = mMode->GetLevel()->GetWeaponTable();
    ASSERT_NE(weapons, nullptr);
    const int32_t pistol = weapons->GetWeaponTemplateIndex(vdl::GR4::TEntityName("pistol"));
    ASSERT_GE(pistol, 0);
    vdl::GR4::TMatchWeapon weapon;
    ASSERT_TRUE(WorldOf(mMode->GetLevel())->GetWeapon(pistol, weapon));
    EXPECT_EQ(weapon.pictures[0], "gui/tex/gr4_multiplayer_WP_pistol_Small.tex");
    EXPECT_EQ(weapon.pictures[1], "gui/tex/gr4_multiplayer_WP_pistol_Small_iPad.tex");
    EXPECT_EQ(weapon.pictures[2], "gui/tex/gr4_multiplayer_WP_headshot_Small.tex") << "the default headshot picture";
    // The kill feed shows the HUD's sprite of each picture (none where the HUD
    // cannot load it), never a fixed icon.
    vdl::GR4::CHUD* hud = mMode->GetLevel()->GetWorldServices().mHud;
    ASSERT_NE(hud, nullptr);
    for (int look = 0; look < 3; ++look) {
        EXPECT_EQ(weapon.icons[look], hud->Sprites().Register(vdl::resFileId(weapon.pictures[look].c_str()), true, false))
            << "the sprite of picture " << look;
    }
    vdl::GR4::TMatchWeapon again;
    ASSERT_TRUE(WorldOf(mMode->GetLevel())->GetWeapon(pistol, again));
    EXPECT_EQ(std::vector<int32_t>(again.icons, again.icons + 3), std::vector<int32_t>(weapon.icons, weapon.icons + 3))
        << "registered once";
    // A weapon without kill pictures of its own shows only the headshot one.
    const int32_t rifle = weapons->GetWeaponTemplateIndex(vdl::GR4::TEntityName("rifle"));
    ASSERT_TRUE(WorldOf(mMode->GetLevel())->GetWeapon(rifle, weapon));
    EXPECT_EQ(weapon.pictures[0], "");
    EXPECT_EQ(weapon.icons[0], -1);
    EXPECT_EQ(weapon.pictures[2], "gui/tex/gr4_multiplayer_WP_headshot_Small.tex");
}

// The game modes over the null GL table: textures are made, so the HUD's
// sprites load from the package.
class GameModesOnGL : public GameModes {
protected:
    void SetUp() override {
        vdltest::gl::SetNullRenderbufferSize(320, 480);
        mLayer = std::make_unique<vdltest::gl::CTableLayer>(nullptr, &vdltest::gl::NullTable());
        vdl::sal::gAEGLLayer = mLayer.get();
        GameModes::SetUp();
    }
    void TearDown() override {
        GameModes::TearDown();
        vdl::sal::gAEGLLayer = nullptr;
    }
    std::unique_ptr<vdltest::gl::CTableLayer> mLayer;
};

TEST_F(GameModesOnGL, TheKillFeedIconsOfTheMatchWeaponsArePackagedTexturesAndDraw) {
    MatchLevel setup(*mEngine, mMode);
    ASSERT_TRUE(setup.Ready());
    Trigger("LoadMultiplayerLevel");
    FinishLoading();
    vdl::GR4::CWeaponLibrary* weapons = mMode->GetLevel()->GetWeaponTable();
    vdl::GR4::CHUD* hud = mMode->GetLevel()->GetWorldServices().mHud;
    vdl::GR4::IMatchWorld* world = WorldOf(mMode->GetLevel());
    ASSERT_NE(weapons, nullptr);
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(world, nullptr);
    ASSERT_GT(weapons->GetMultiplayerCount(), 0u);
    int pictures = 0;
    for (uint32_t i = 0; i < weapons->GetMultiplayerCount(); ++i) {
        const int32_t index = weapons->GetMultiplayerWeaponIndex(int32_t(i));
        vdl::GR4::TMatchWeapon weapon;
        ASSERT_TRUE(world->GetWeapon(index, weapon)) << "multiplayer weapon " << i;
        for (int look = 0; look < 3; ++look) {
            SCOPED_TRACE("weapon " + std::to_string(index) + ", picture " + std::to_string(look) + " \"" +
                         weapon.pictures[look] + "\"");
            if (weapon.pictures[look].empty()) {
                EXPECT_EQ(weapon.icons[look], -1);
                continue;
            }
            ++pictures;
            // A sprite of a packaged texture...
            ASSERT_GE(weapon.icons[look], 0);
            const vdl::gfxGuiSpriteDesc desc = hud->Sprites().Desc(weapon.icons[look]);
            ASSERT_TRUE(desc.mTexture);
            EXPECT_GT(desc.mWidth, 0.0f);
            EXPECT_GT(desc.mHeight, 0.0f);
            // ...that the kill feed draws.
            hud->ClearBatches();
            world->AddHUDKill("Host", "Guest", weapon.icons[look]);
            hud->RenderMessages();
            int drawn = 0;
            for (const vdltest::TSpriteDraw& draw : vdltest::CRecordingSpriteBatch(hud->Batch().mSpriteBatch).Draws()) {
                drawn += draw.mTexture == desc.mTexture.GetConst() ? 1 : 0;
            }
            EXPECT_GE(drawn, 1) << "the kill feed draws the icon";
        }
    }
    EXPECT_GE(pictures, 3) << "the pistol's two pictures and the headshot's at least";
}

}  // namespace
