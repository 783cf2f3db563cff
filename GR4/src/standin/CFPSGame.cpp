/*
 * Holds one level at a time and connects it to the GUI triggers, the input and the frame loop. The
 * constructor fills the shared libraries from the config resource, Init binds the triggers and End
 * unbinds them. Loading, unloading and ending all pass through EndLevel, which reports the ticks
 * to the stats provider before it gives the level up. A level may be held while it is still
 * loading, so most work on it tests both IsNull and Loading.
 */
#include "CFPSGame.h"

#include "VdlExt/game/GameGlobals.h"

#include <cstdio>

#include "GR4/app/CSingleton.h"
#include "GR4/data/TGameParams.h"
#include "GR4/frontend/CEngine.h"
#include "GR4/ids/GIDs.h"
#include "GR4/level/CLevelImpl.h"
#include "GR4/progress/CLevelLibrary.h"
#include "GR4/scene/CCharacterLibrary.h"
#include "GR4/progress/CStatsProvider.h"
#include "StandInServices.h"
#include "frontend/GameSingletons.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

namespace {
const char* const kLoadNewGame = "LoadNewGame";
const char* const kUnloadLevel = "UnloadLevel";
const char* const kSkipCutscene = "SkipCutscene";
}

CFPSGame::CFPSGame(IGameManager& manager) : mManager(manager) {
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId(gLiteVersion ? "levels/config.lite.bin"
                                                                                 : "levels/config.bin"),
                                                          &mManager.GetEngine().mResManager)
                                 .Load();
    const res::CResLock config(ref);
    // The libraries are shared between game modes, so GetPointer is tested first and a second mode
    // does not load them again.
    if (CSingleton<CLevelLibrary>::GetPointer() == nullptr) {
        CSingleton<CLevelLibrary>::Get().Load(config);
    }
    CSingleton<CCharacterLibrary>::Create();
    if (CSingleton<TGameParams>::GetPointer() == nullptr) {
        CSingleton<TGameParams>::Get().Load(config(Key(gid_game_params)));
    }
}

// Covers destruction while a level is still held; EndLevel returns at once when there is none.
CFPSGame::~CFPSGame() { EndLevel(); }

bool CFPSGame::Init() {
    gui::CStateManager* states = mManager.GetEngine().mStateManager;
    if (states != nullptr) {
        // The triggers are bound to this object, so End has to remove them before it goes away.
        states->AddTrigger(gui::CStateManager::TStr(kLoadNewGame),
                           gui::CStateManager::TTrigger(this, &CFPSGame::LoadNewGame));
        states->AddTrigger(gui::CStateManager::TStr(kUnloadLevel),
                           gui::CStateManager::TTrigger(this, &CFPSGame::UnloadLevel));
        states->AddTrigger(gui::CStateManager::TStr(kSkipCutscene),
                           gui::CStateManager::TTrigger(this, &CFPSGame::SkipCutscene));
    }
    return true;
}

void CFPSGame::End() {
    gui::CStateManager* states = mManager.GetEngine().mStateManager;
    if (states != nullptr) {
        states->RemoveTrigger(gui::CStateManager::TStr(kLoadNewGame));
        states->RemoveTrigger(gui::CStateManager::TStr(kUnloadLevel));
        states->RemoveTrigger(gui::CStateManager::TStr(kSkipCutscene));
    }
    EndLevel();
}

void CFPSGame::UnloadLevel() {
    EndLevel();
    CEngine& engine = mManager.GetEngine();
    if (engine.mStateManager != nullptr) {
        engine.mStateManager->RaiseAction(gui::CStateManager::TStr("Done"));
        engine.mStateManager->RaiseAction(gui::CStateManager::TStr("UnloadLevel_Done"));
    }
    // Comes after EndLevel, since resources the level still held could not be collected, and
    // repeats until a call returns 0.
    while (engine.mResManager.Garbage(-1) != 0) {
    }
}

void CFPSGame::SkipCutscene() {
    if (mLevel.IsNull() || mLevel.Loading()) {
        return;
    }
    // The cutscene is skipped at the level's own game clock, cut to 32 bits, and not at the
    // engine's time.
    mLevel->SkipCutscene(uint32_t(mLevel->GetGameClock()));
    gui::CStateManager* states = mManager.GetEngine().mStateManager;
    if (states != nullptr) {
        states->RaiseAction(gui::CStateManager::TStr("Unpaused"));
    }
}

void CFPSGame::EndLevel() {
    if (mLevel.IsNull()) {
        return;
    }
    // The name, ticks and enemy counts are read from the level, so the log line and the tracking
    // data must come before mLevel.End().
    std::printf("level %s: %u ticks, %u of %u enemies drawn\n", mLevel->GetFileName().c_str(), mLevel.GetElapsedTicks(),
                mLevel->CountDrawnEntities(eEntityEnemy), mLevel->CountEntities(eEntityEnemy));
    CSingleton<CStatsProvider>::Get().ProcessTrackingData(mLevel.GetElapsedTicks());
    mLevel.End();
}

void CFPSGame::LoadNewGame() {
    // The old level goes first, so its tracking data is processed before OnMissionStart is called
    // for the new one.
    EndLevel();
    CEngine& engine = mManager.GetEngine();
    uint32_t current = 0;
    if (engine.mSettings != nullptr) {
        const float value = engine.mSettings->GetTReal(gui::CSettings::TStr("current_level"));
        // The setting is a float: 2.9 picks level 2. Zero, negative values, NaN and anything from
        // 1e6 up pick level 0, which also keeps the cast in range.
        current = value > 0.0f && value < 1e6f ? uint32_t(value) : 0u;
    }
    const resFileId file = CSingleton<CLevelLibrary>::Get().GetSubLevelFile(current);
    mLevel = CLevel::CreateLevel(engine, file, eLoadNewGame);
    // After a failed load mLevel stays null, so input, ticks and frames pass by without effect
    // until the next LoadNewGame.
    if (mLevel.IsNull()) {
        std::printf("level %s: does not load\n", file.GetFullNameNoCopy());
        return;
    }
    CSingleton<CStatsProvider>::Get().OnMissionStart(mLevel);
}

void CFPSGame::GameOver() {
    gui::CStateManager* states = mManager.GetEngine().mStateManager;
    if (states != nullptr) {
        states->QueueAction(gui::CStateManager::TStr("gameover"));
    }
}

bool CFPSGame::RunOrder(const std::vector<std::string>& words, std::string& error) {
    if (mLevel.IsNull() || mLevel.Loading()) {
        error = "no level is running";
        return false;
    }
    return mLevel->RunOrder(words, error);
}

void CFPSGame::ProcessInput(krt::input::TInputEvent& event) {
    // Unlike ticks and orders, input is also passed on while the level is loading.
    if (!mLevel.IsNull()) {
        mLevel->ProcessInput(event);
    }
}

void CFPSGame::UpdateLogic(double, unsigned ticks) {
    // Ticks that arrive while the level is loading or paused are dropped, not saved up for later.
    if (mLevel.IsNull() || mLevel.Loading() || mLevel.IsPaused()) {
        return;
    }
    // One call can carry several ticks: with ticks = 3 the level advances three times before the
    // next frame.
    for (unsigned i = 0; i < ticks; ++i) {
        mLevel->OnTick();
    }
}

void CFPSGame::Render(int elapsed, float tickFraction) {
    // Pausing is not tested here, so a paused level is still drawn.
    if (!mLevel.IsNull() && !mLevel.Loading()) {
        mLevel.OnFrame(elapsed, tickFraction);
    }
}

}  // namespace GR4
}  // namespace vdl
