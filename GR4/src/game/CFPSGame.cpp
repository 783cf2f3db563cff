/*
 * Runs the game mode around one level at a time: the GUI's state manager calls it by trigger name,
 * and it answers with actions that move the states on. The load triggers meet in LoadLevel, which
 * ends the old level, picks the file from the campaign library and the stored settings, and
 * creates the new one. After that, Render advances the clock that pauses are timed with,
 * UpdateLogic runs the ticks, and ProcessInput shares touches between the pause button and the
 * level. Init binds the triggers to this object and End removes them, so the two belong in pairs.
 */
#include "game/CFPSGame.h"

#include <cmath>
#include <cstdio>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "core/CGameEngine.h"
#include "ids/GIDs.h"
#include "level/CLevelImpl.h"
#include "core/GameLog.h"
#include "multiplayer/CSystemErrorsDisplay.h"
#include "gui/CTranslate.h"
#include "progress/CCampaign.h"
#include "progress/CLevelLibrary.h"
#include "progress/CStatsProvider.h"
#include "scene/CCharacterLibrary.h"
#include "scene/CHUD.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "krt/stats/Stats.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

namespace {

using TStateName = gui::CStateManager::TStr;
using TSettingName = gui::CSettings::TStr;

// Pairs an action name of the state manager with the member function it calls.
struct TModeTrigger {
    const char* mName;
    void (CFPSGame::*mHandler)();
};

// Each name here needs its twin in kRemovalOrder, or End would leave a trigger bound to this
// object. An array shorter than kTriggerCount still compiles: its last entries would have a null
// name and a null handler, which BindTriggers would pass on.
const TModeTrigger kModeTriggers[CFPSGame::kTriggerCount] = {
    {"LoadNewGame", &CFPSGame::LoadNewGame},
    {"LoadContinue", &CFPSGame::LoadContinue},
    {"LoadSelectLevel", &CFPSGame::LoadSelectLevel},
    {"LoadNextLevel", &CFPSGame::LoadNextLevel},
    {"LoadNextSubLevel", &CFPSGame::LoadNextSubLevel},
    {"LoadGameOver", &CFPSGame::LoadGameOver},
    {"LoadJumpToCheckPoint", &CFPSGame::LoadJumpToCheckPoint},
    {"UnloadLevel", &CFPSGame::UnloadLevel},
    {"ForcedPause", &CFPSGame::ForcedPause},
    {"Pause", &CFPSGame::Pause},
    {"Unpause", &CFPSGame::Unpause},
    {"SkipCutscene", &CFPSGame::SkipCutscene},
    {"CheckRemainingSubLevels", &CFPSGame::CheckRemainingSubLevels},
    {"RestartLevel", &CFPSGame::RestartLevel},
    {"RestartFromCheckPoint", &CFPSGame::RestartFromCheckPoint},
    {"KillPlayer", &CFPSGame::KillPlayer},
    {"ForcedVictory", &CFPSGame::ForcedVictory},
};

// The order End removes them in.
const char* const kRemovalOrder[CFPSGame::kTriggerCount] = {
    "LoadJumpToCheckPoint", "LoadNewGame", "LoadContinue", "LoadSelectLevel", "LoadNextLevel", "LoadNextSubLevel",
    "LoadGameOver", "UnloadLevel", "ForcedPause", "Pause", "Unpause", "SkipCutscene", "CheckRemainingSubLevels",
    "RestartLevel", "RestartFromCheckPoint", "KillPlayer", "ForcedVictory",
};

// The pause button's rectangle before any HUD layout is read.
const GVec2<int> kPauseButtonMax(60, 60);

}  // namespace

// An index past the table gives null, so a caller can walk the names from 0 until it gets null.
const char* CFPSGame::GetTriggerName(uint32_t index) {
    return index < kTriggerCount ? kModeTriggers[index].mName : nullptr;
}

CFPSGame::CFPSGame(IGameManager& manager, CHUDResources& hud, CWeaponLibrary* weapons)
    : mManager(manager), mHud(hud), mWeapons(weapons) {
    mPauseButton.mStartMax = mPauseButton.mEndMax = kPauseButtonMax;
    UpdateFromSettings();
    // The libraries are singletons that outlive this object: a second game mode finds them and
    // skips the file. The one lock on the configuration serves both readers, the tuning parameters
    // under their own key and the level library from the root.
    if (CSingleton<CLevelLibrary>::GetPointer() == nullptr) {
        const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId(gLiteVersion ? "levels/config.lite.bin"
                                                                                     : "levels/config.bin"),
                                                              &Engine().mResManager)
                                     .Load();
        const res::CResLock config(ref);
        const res::CResLock params = config(Key(gid_game_params));
        if (params.IsOk()) CSingleton<TGameParams>::Get().Load(params);
        CSingleton<CLevelLibrary>::Get().Load(config);
    }
    if (CSingleton<CCharacterLibrary>::GetPointer() == nullptr) {
        // The match's players are made of these characters.
        const res::CResRef ref =
            res::CResIdQNT<res::CBinRes>(resFileId("data/multiplayer_characters.bin"), &Engine().mResManager).Load();
        CSingleton<CCharacterLibrary>::Get().Load(res::CResLock(ref));
    }
}

// Ends a level still running, but leaves the triggers bound; removing them is End's part.
CFPSGame::~CFPSGame() { EndLevel(); }

// Without a state manager the action is dropped, here as in Queue, and the caller is not told.
void CFPSGame::Raise(const char* action) {
    if (Engine().mStateManager != nullptr) Engine().mStateManager->RaiseAction(TStateName(action));
}

void CFPSGame::Queue(const char* action) {
    if (Engine().mStateManager != nullptr) Engine().mStateManager->QueueAction(TStateName(action));
}

// Binding and removing go by name, so both must see the same state manager. With none, neither
// does anything.
void CFPSGame::BindTriggers(bool bind) {
    gui::CStateManager* states = Engine().mStateManager;
    if (states == nullptr) return;
    if (!bind) {
        for (const char* name : kRemovalOrder) states->RemoveTrigger(TStateName(name));
        return;
    }
    for (const TModeTrigger& trigger : kModeTriggers) {
        states->AddTrigger(TStateName(trigger.mName), gui::CStateManager::TTrigger(this, trigger.mHandler));
    }
}

bool CFPSGame::Init() {
    mForcedPause = false;
    UpdateFromSettings();
    // The statics look the four ids up once; the defaults below are set again on each Init.
    static const TGID kGroup("RenderAPI_Hints");
    static const uint32_t delaySwap = krt::Stats_FindOrCreate<bool>(kGroup, krt::TStatName("DelaySwap"));
    static const uint32_t stateSort = krt::Stats_FindOrCreate<bool>(kGroup, krt::TStatName("StateSort"));
    static const uint32_t batches = krt::Stats_FindOrCreate<bool>(kGroup, krt::TStatName("EnableBatches"));
    static const uint32_t batchSize = krt::Stats_FindOrCreate<int>(kGroup, krt::TStatName("BatchMaxSize"));
    krt::Stats_SetDefault(delaySwap, false);
    krt::Stats_SetDefault(stateSort, true);
    krt::Stats_SetDefault(batches, true);
    krt::Stats_SetDefault(batchSize, 1500);
    BindTriggers(true);
    // The loading screen names the campaign's current level from its first frame.
    const size_t levels = CSingleton<CLevelLibrary>::Get().GetSingleLevels().size();
    // An empty library publishes index 0 without asking the engine, which would otherwise be given
    // a count of 0 levels.
    PublishLoadingLevel(levels != 0 ? Engine().GetCampaignLevelIndex(uint32_t(levels)) : 0u);
    if (!mCallbacksRegistered) {
        // The engine keeps its focus callbacks for its life; both do nothing
        // while no level is loaded.
        Engine().AddFocusCallbacks(CGameEngine::TFocusCallback(this, &CFPSGame::OnBackground),
                                   CGameEngine::TFocusCallback(this, &CFPSGame::OnForeground));
        // Stays set through End, so a later Init does not add the pair again and have each focus
        // change handled twice.
        mCallbacksRegistered = true;
    }
    return true;
}

void CFPSGame::End() {
    EndLevel();
    BindTriggers(false);
}

// Runs at construction, at Init and after a pause, so that a controls' layout or a god mode
// changed in between takes effect without a reload.
void CFPSGame::UpdateFromSettings() {
    {
        GVec2<int> min, max;
        // The place follows from the screen and the controls' layout the
        // settings choose, level or none.
        const res::CResLock pause = mHud.GetLayoutInfo(CHandedControls::ePause, Engine().mSettings);
        ReadControlRect(GetControlDictionary(pause, -1), min, max);
        // The button has one rectangle for where a press starts and where it ends. The reset drops
        // a press under way, which began on the old rectangle.
        mPauseButton.mStartMin = mPauseButton.mEndMin = min;
        mPauseButton.mStartMax = mPauseButton.mEndMax = max;
        mPauseButton.Reset();
    }
    gui::CSettings* settings = Engine().mSettings;
    if (settings != nullptr) {
        // The settings' switch: the game's tuning, which the next level
        // copies, and the running level's own (a match may have cleared it).
        const float value = settings->GetTReal(TSettingName("god_mode"));
        // Counts as on from a magnitude of 1: 1 and -1 switch it on, 0.5 does not, and a NaN or an
        // infinity reads as off.
        const bool god = std::isfinite(value) && std::fabs(value) >= 1.0f;
        CSingleton<TGameParams>::Get().mGodMode = god;
        if (!mLevel.IsNull()) mLevel->SetGodMode(god);
    }
}

// Does nothing without a level, so the load, unload, End and destructor paths can all call it
// freely. The counts and the ticks are read before mLevel.End(), while the level still exists.
// Both pause flags are cleared so that they cannot carry over to the next level.
void CFPSGame::EndLevel() {
    if (mLevel.IsNull()) return;
    const CEntityRegistry& entities = mLevel->GetEntities();
    std::printf("level %s: %u ticks, %u of %u enemies drawn\n", mLevel->GetFileName().c_str(), mLevel.GetElapsedTicks(),
                entities.CountDrawnEntities(eEntityEnemy), entities.CountEntities(eEntityEnemy));
    CSingleton<CStatsProvider>::Get().ProcessTrackingData(mLevel.GetElapsedTicks());
    mLevel.End();
    mForcedPause = false;
    mResumeOnForeground = false;
}

// Stores the title and a progress of 0 for the loading screen. The index counts from 0 and the
// keys from 1: index 0 gives LEVEL_01, index 9 gives LEVEL_10. Without a translator the key itself
// is stored.
void CFPSGame::PublishLoadingLevel(uint32_t index) {
    CGameEngine& engine = Engine();
    gui::CSettings* settings = engine.mSettings;
    if (settings == nullptr) return;
    char key[32];
    std::snprintf(key, sizeof key, gLiteVersion ? "LEVEL_LITE_%02u" : "LEVEL_%02u", index + 1);
    settings->SetString(TSettingName("loading_level"),
                        engine.mTranslate != nullptr ? engine.mTranslate->Translate(key) : key);
    settings->SetTReal(TSettingName("loading_progress"), 0.0f);
}

// The message is skipped when no error display is found, but the action is queued all the same, so
// the loading states do not wait for a level that will not come.
void CFPSGame::FailLoad(const char* reason) {
    std::printf("game: the level cannot be loaded: %s\n", reason);
    GameLog("level load failed: %s", reason);
    if (CSystemErrorsDisplay* errors = CSystemErrorsDisplay::Find(Engine().mStateManager)) {
        errors->ShowSystemError(CSystemErrorsDisplay::TStr("LEVEL_LOAD_FAILED"));
    }
    // The loading states go back to the main menu on it.
    Queue("LoadFailed");
}

// `type` is only handed on to the new level; which file loads depends on the campaign index and on
// "current_sublevel". Callers that want another place must therefore write the settings before
// calling. The old level ends first, so a failed load does not bring it back.
void CFPSGame::LoadLevel(ELevelLoadType type) {
    EndLevel();
    CGameEngine& engine = Engine();
    const CLevelLibrary::TLevels& levels = CSingleton<CLevelLibrary>::Get().GetSingleLevels();
    if (levels.empty()) {
        FailLoad("the campaign has no level");
        return;
    }
    uint32_t index = engine.GetCampaignLevelIndex(uint32_t(levels.size()));
    // An index outside the library falls back to the first level rather than reading past the end.
    if (index >= levels.size()) index = 0;
    gui::CSettings* settings = engine.mSettings;
    float sublevel = 0.0f;
    if (settings != nullptr) {
        // A level played is recorded even when it is the first: a store that
        // never held the key reads 0 for it.
        const float played = settings->GetTReal(TSettingName("max_level_played"));
        // The record only rises: at index 2 a stored 2.7 truncates to 2 and stays, while a stored
        // 1 becomes 2. A NaN or an infinity is replaced too.
        if (!settings->Has(TSettingName("max_level_played")) ||
            !(std::isfinite(played) && std::trunc(played) >= float(index))) {
            settings->SetTReal(TSettingName("max_level_played"), float(index));
        }
        sublevel = settings->GetTReal(TSettingName("current_sublevel"));
        // Cleared on each load because GameOver writes a reason only for a dead player; any other
        // loss would show the previous one.
        settings->SetTReal(TSettingName("gameover_reason"), kLossUnnamed);
    }
    const std::vector<resFileId>& files = levels[index];
    if (files.empty()) {
        FailLoad("the campaign's level has no file");
        return;
    }
    PublishLoadingLevel(index);
    const uint32_t position = gui::CSliderChooser::PositionToIndex(std::isfinite(sublevel) ? sublevel : 0.0f,
                                                              uint32_t(files.size()));
    // With three files and position 1, one sublevel remains and CheckRemainingSubLevels raises
    // "Some"; at position 2 it is 0 and raises "None".
    mRemainingSubLevels = int32_t(files.size()) - int32_t(position) - 1;
    const resFileId& file = files[position < files.size() ? position : 0];
    mLevel = CLevel::CreateLevel(engine, mHud, file, type, mWeapons);
    if (mLevel.IsNull()) {
        char reason[300];
        std::snprintf(reason, sizeof reason, "%s is missing or damaged", file.GetFullNameNoCopy());
        FailLoad(reason);
        return;
    }
    CSingleton<CStatsProvider>::Get().OnMissionStart(mLevel.GetLoadType(), mLevel.GetName());
    // Reached only with a level created; the failing paths above return after queuing "LoadFailed"
    // instead.
    Raise("Done");
    // While this is not 0, ProcessInput keeps touches from the level and the pause button. Render
    // takes one off per frame.
    mInputDelay = kInputDelayFrames;
}

// The settings are reset before LoadLevel, which reads the sublevel from them; in the other order
// the new game would open at the old sublevel.
void CFPSGame::LoadNewGame() {
    if (gui::CSettings* settings = Engine().mSettings) {
        settings->SetTReal(TSettingName("checkpoint"), -1.0f);
        settings->SetTReal(TSettingName("current_level"), 0.0f);
        settings->SetTReal(TSettingName("current_sublevel"), 0.0f);
    }
    LoadLevel(eLoadNewGame);
}

void CFPSGame::LoadContinue() { LoadLevel(eLoadContinue); }

// Starts at the level's first sublevel without a checkpoint, but unlike LoadNewGame leaves
// "current_level" as it is stored.
void CFPSGame::LoadSelectLevel() {
    if (gui::CSettings* settings = Engine().mSettings) {
        settings->SetTReal(TSettingName("checkpoint"), -1.0f);
        settings->SetTReal(TSettingName("current_sublevel"), 0.0f);
    }
    LoadLevel(eLoadSelectLevel);
}

void CFPSGame::LoadNextLevel() { LoadLevel(eLoadNextLevel); }
void CFPSGame::LoadNextSubLevel() { LoadLevel(eLoadNextSubLevel); }
void CFPSGame::LoadGameOver() { LoadLevel(eLoadGameOver); }
void CFPSGame::LoadJumpToCheckPoint() { LoadLevel(eLoadJumpToCheckPoint); }

// Drops the checkpoint but keeps "current_sublevel", so the sublevel being played restarts, not
// the whole level. RestartFromCheckPoint keeps both.
void CFPSGame::RestartLevel() {
    if (gui::CSettings* settings = Engine().mSettings) settings->SetTReal(TSettingName("checkpoint"), -1.0f);
    LoadLevel(eRestartLevel);
}

void CFPSGame::RestartFromCheckPoint() { LoadLevel(eRestartFromCheckPoint); }

void CFPSGame::UnloadLevel() {
    EndLevel();
    Raise("Done");
    Raise("UnloadLevel_Done");
    // Collects until a pass reports 0, and only after EndLevel, so that what the level was using
    // can go as well.
    while (Engine().mResManager.Garbage(-1) != 0) {
    }
}

bool CFPSGame::MayPause() const {
    if (mLevel.IsNull()) return false;
    // A match pauses once loaded, before its own player is in or while he is
    // dead (its states have a pop-up for both).
    if (mLevel.IsMultiplayer()) return !mLevel.Loading();
    // No pop-up would end the pause of a dead player's campaign level.
    return mLevel.Loading() || !mLevel->GetPause().HoldsDeadCampaignPlayer();
}

// The flag is set only once the pause is allowed. A forced one makes ProcessInput ignore the pause
// button, so the button cannot end it; Unpause can.
void CFPSGame::PauseLevel(bool forced) {
    if (!MayPause()) return;
    mForcedPause = forced;
    mLevel->GetPause().Pause(mClock);
    Raise("Paused");
}

void CFPSGame::Pause() { PauseLevel(false); }
void CFPSGame::ForcedPause() { PauseLevel(true); }

// Also cancels a resume that OnBackground left pending, since the pause it was meant for is over.
void CFPSGame::Unpause() {
    if (mLevel.IsNull()) return;
    mForcedPause = false;
    mResumeOnForeground = false;
    mLevel->GetPause().UnPause(mClock);
    UpdateFromSettings();
    Raise("Unpaused");
}

// A level still loading has no cutscene skipped, yet the states get "Unpaused" either way.
void CFPSGame::SkipCutscene() {
    if (mLevel.IsNull()) return;
    if (!mLevel.Loading()) mLevel->GetCutscenes().Skip(uint32_t(mLevel->GetGameClock()));
    Raise("Unpaused");
}

void CFPSGame::CheckRemainingSubLevels() { Raise(mRemainingSubLevels > 0 ? "Some" : "None"); }

// Only sets the life to 0; GameOver later reads that life to name the reason. The action is raised
// even if there is no player entity.
void CFPSGame::KillPlayer() {
    if (mLevel.IsNull()) return;
    if (CEntityImpl* player = mLevel->GetPlayerEntity()) player->mState.SetLife(0.0f);
    Raise("PlayerKilled");
}

// Reports the victory and queues the action, but the level goes on until something calls EndLevel.
void CFPSGame::ForcedVictory() {
    if (mLevel.IsNull()) return;
    CSingleton<CStatsProvider>::Get().OnMissionVictory(mLevel.GetElapsedTicks());
    Queue("victory");
}

void CFPSGame::GameOver() {
    const CEntityImpl* player = mLevel.IsNull() ? nullptr : mLevel->GetPlayerEntity();
    gui::CSettings* settings = Engine().mSettings;
    // Written as not greater than 0, so that a NaN life counts as dead too.
    if (settings != nullptr && player != nullptr && !(player->mState.GetLife() > 0.0f)) {
        settings->SetTReal(TSettingName("gameover_reason"), kLossKilled);
    }
    Queue("gameover");
    if (!mLevel.IsNull() && mLevel->GetHUD() != nullptr) mLevel->GetHUD()->HideIcon(CHUDIcons::eIconPause);
    mInputDelay = -1;
}

// A level already paused is left alone, so coming back does not resume a pause the player chose.
// Comparing the state's name before and after shows whether a pop-up took the pause: if the name
// changed, the player resumes from there; if not, OnForeground has to.
void CFPSGame::OnBackground() {
    if (mLevel.IsNull() || mLevel.IsPaused()) return;
    gui::CStateManager* states = Engine().mStateManager;
    const TStateName before = states != nullptr ? states->GetCurrentStateName() : TStateName();
    Pause();
    // No state took the pause: nothing on screen can resume it.
    mResumeOnForeground = mLevel.IsPaused() && (states == nullptr || states->GetCurrentStateName() == before);
}

// Acts once per flag. The level is looked at again because the pause may have ended in the
// meantime.
void CFPSGame::OnForeground() {
    if (!mResumeOnForeground) return;
    mResumeOnForeground = false;
    if (!mLevel.IsNull() && mLevel.IsPaused()) Unpause();
}

// Only the release of the very touch the button owns frees it; another finger lifted changes
// nothing.
void CFPSGame::LetGoOfPauseButton(const krt::input::TInputEvent& event) {
    if (event.mHeader.mType == krt::input::INPUT_EVENT_MOUSE && event.mMouse.mKind == krt::input::MOUSE_EVENT_UP &&
        mPauseButton.Owns(int32_t(event.mMouse.mTouchId))) {
        mPauseButton.Reset();
    }
}

// Passes the event through gates in order: no level, input held back, a pop-up over a running
// level, then the pause button, and last the level. The loading tests come before calls into the
// level that need it loaded.
void CFPSGame::ProcessInput(krt::input::TInputEvent& event) {
    if (mLevel.IsNull()) {
        LetGoOfPauseButton(event);
        return;
    }
    // Held back (a new level's first frames, the game over): a press let go
    // meanwhile still ends, so the player does not walk on under the pop-up
    // and the pause button takes the next press.
    if (mInputDelay != 0) {
        LetGoOfPauseButton(event);
        if (!mLevel.Loading()) mLevel->ReleaseInput(event);
        return;
    }
    // A pop-up over the level that goes on (the mission's question, the
    // victory, the level's error) takes the touches before the GUI sees
    // them here: none reaches the player's controls or the pause button.
    gui::CStateManager* states = Engine().mStateManager;
    if (!mLevel.IsPaused() && !mLevel.Loading() && states != nullptr &&
        states->IsPopupState(states->GetCurrentStateName())) {
        LetGoOfPauseButton(event);
        mLevel->ReleaseInput(event);
        return;
    }
    if (event.mHeader.mType != krt::input::INPUT_EVENT_MOUSE) {
        mLevel->ProcessInput(event);
        return;
    }
    const krt::input::TMouseEvent& touch = event.mMouse;
    const int32_t touchId = int32_t(touch.mTouchId);
    // The button sees each touch before the level does. One it owns never goes further, even while
    // the press is incomplete, so pressing pause does not also work the player's controls.
    mPauseButton.Touch(ETouchAction(touch.mKind), GVec2<int>(TruncateCoordinate(touch.mFX), TruncateCoordinate(touch.mFY)),
                       touchId);
    if (mPauseButton.Owns(touchId)) {
        if (!mPauseButton.mCompleted) return;
        mPauseButton.Reset();
        if (mForcedPause) return;
        // The button toggles the level's pause directly: no "Paused" or "Unpaused" is raised here
        // and mForcedPause is untouched, unlike in Pause and Unpause.
        if (mLevel.IsPaused()) {
            mLevel->GetPause().UnPause(mClock);
            UpdateFromSettings();
        } else if (MayPause()) {
            mLevel->GetPause().Pause(mClock);
        }
        return;
    }
    mLevel->ProcessInput(event);
}

// True in the same cases in which UpdateLogic drops its ticks at once. A paused level does not
// hold the clock.
bool CFPSGame::IsTickClockHeld() const { return mLevel.IsNull() || mLevel.Loading(); }

// A paused campaign level loses the ticks handed in, while a match keeps ticking through its
// pause. Three ticks due in one frame run OnTick three times.
void CFPSGame::UpdateLogic(double, unsigned ticks) {
    if (mLevel.IsNull() || mLevel.Loading()) return;
    if (!mLevel.IsMultiplayer() && mLevel.IsPaused()) return;
    for (unsigned i = 0; i < ticks; ++i) mLevel->OnTick();
}

void CFPSGame::Render(int elapsed, float tickFraction) {
    // The clock runs on without a level and during a pause. A negative step is skipped because the
    // unsigned cast would turn -1 into 4294967295.
    if (elapsed > 0) mClock += uint32_t(elapsed);
    if (!mLevel.IsNull() && !mLevel.Loading()) mLevel.OnFrame(elapsed, tickFraction);
    // A negative delay (the game is over) blocks input until the next load
    // and is left as it is, so it cannot run down past the int range.
    if (mInputDelay > 0) --mInputDelay;
}

// Refuses with an error text unless a level is loaded; otherwise the result and the text come from
// the level's own orders.
bool CFPSGame::RunOrder(const std::vector<std::string>& words, std::string& error) {
    if (mLevel.IsNull() || mLevel.Loading()) {
        error = "no level is running";
        return false;
    }
    return mLevel->GetOrders().Run(words, error);
}

}  // namespace GR4
}  // namespace vdl
