// The front end's start-up: the engine, then everything the menus name, the
// settings file with its defaults, and the game manager's modes.
#include "frontend/CEngine.h"

#include <algorithm>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ai/CAILibrary.h"
#include "game/CGameManager.h"
#include "online/community/CCommunityGameModule_vexor.h"
#include "core/CSingleton.h"
#include "data/CDifficultySettings.h"
#include "data/CLanguagesList.h"
#include "frontend/CFrontEndModules.h"
#include "sound/CSoundManager.h"
#include "ids/GIDs.h"
#include "frontend/News.h"
#include "multiplayer/CInvitationDisplay.h"
#include "multiplayer/CInviteFriendsAnimations.h"
#include "multiplayer/CSystemErrorsDisplay.h"
#include "multiplayer/Invitations.h"
#include "progress/CCampaign.h"
#include "progress/CLevelLibrary.h"
#include "progress/CProgressScreens.h"
#include "VdlExt/gui/CTableView.h"
#include "scene/CWeaponLibrary.h"
#include "telemetry/Telemetry.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/GameWidgets.h"
#include "VdlExt/gui/IListProvider.h"
#include "core/GameBundle.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "krt/dbg/CDebugMgr.h"
#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/libc/libc.h"
#include "sal/platform/InputFile.h"
#include "sal/platform/info.h"
#include "game/CBackgroundMusic.h"
#include "game/CFPSGame.h"
#include "level/CLevelImpl.h"
#include "game/CMultiplayer.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "com/comGameSession.h"
#include "scene/CFXLibrary.h"
#include "scene/CHUD.h"
#include "scene/CMaterialLibrary.h"
#include "progress/CStatsProvider.h"
#include "game/CAchievementsDisplay.h"
#include "account/CPlayerIconList.h"
#include "account/CPlayerProfileProvider.h"
#include "progress/CAchievementsProvider.h"

namespace vdl {
namespace GR4 {

CEngine* CEngine::gExistingInstance = nullptr;


namespace {

// Both sources are file-level, so a host can set them before an engine exists;
// ChooseDeviceLanguage and AddModules read them during Init.
CEngine::TLanguageSource sLanguageSource = nullptr;
IPasswordKeyring* sPasswordKeyring = nullptr;

// Allocates a module with the engine allocator; its End frees it.
template <class T, class... Args>
T* NewModule(Args&&... args) {
    void* memory = krt::mem::Alloc(sizeof(T));
    // A failed allocation comes back as null without running the constructor. AddNewModule skips
    // null, so the two calls can be nested without a check between them.
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// The module is added before it is activated because activation goes by the module's name, not by
// its pointer.
template <class T>
void AddNewModule(gui::CStateManager& states, T* module, bool activate = false) {
    if (module == nullptr) {
        return;
    }
    states.AddModule(module);
    if (activate) {
        states.ActivateModule(module->GetModuleName());
    }
}

bool EqualsIgnoringCase(const char* a, const char* b) { return sal::StrCaseCompare(a, b, -1) == 0; }

}  // namespace

// mSettingsFile is constructed before mSystemErrors gets its null, so the callback reads that
// member when it is called, not here. Until AddModules has made the display, a failure shows no
// pop-up.
CEngine::CEngine()
    : mSettingsFile(*this,
                    [this]() {
                        if (mSystemErrors != nullptr) mSystemErrors->ShowSystemError("SDK_ERR_NO_MEM");
                    }),
      mGameSession(std::make_unique<comGameSession>()),
      mLobby(std::make_unique<TLobby>()) {
    gExistingInstance = this;
    SetExisting(this);
    InstallEntityProgress();
    // The statistics start without a weapons table; LoadDataTables installs the real one.
    InstallStatsTables(nullptr);
}

CEngine::~CEngine() {
    ReleaseTables();
    ReleaseProgressScreens();
    delete mLanguages;
    delete mPlayerIcons;
    // Only the engine that is still the published one clears the pointers, so destroying an older
    // instance leaves a newer one in place.
    if (gExistingInstance == this) {
        gExistingInstance = nullptr;
        SetExisting(nullptr);
    }
}

void CEngine::SetLanguageSource(TLanguageSource source) { sLanguageSource = source; }

void CEngine::SetPasswordKeyring(IPasswordKeyring* keyring) { sPasswordKeyring = keyring; }

// The order of the steps carries dependencies: lists before fonts, HUD resources before the data
// tables, the tables before the modules, the modules before the settings file, and the game modes
// before the progress screens. Subsystems that may be absent are tested for null and their steps
// skipped, so the start-up goes on without them.
bool CEngine::Init(const GVec2<int>& screenSize) {
    mNews.Start();
    // Every device this runs on is newer than the oldest generation: textures
    // keep their full size.
    vdlEngine::Init(screenSize);
    // The remote console's commands (nothing while no console runs).
    krtDebugCommand_Add(TName("RaiseAction"), krtDebugCommandDelegate(&mScreens, &CFrontEndScreens::OnCommand));
    krtDebugCommand_Add(TName("SetState"), krtDebugCommandDelegate(&mScreens, &CFrontEndScreens::OnCommand));
    if (gIpadVersion) {
        sal::ReferenceResolution::SetResolution(1024, 768);
    } else {
        sal::ReferenceResolution::SetResolution(480, 320);
    }
    // Compares the screen's shape with 3:2 and narrows only for wider screens. 480x320 gives 1.5 /
    // 480 * 320 = 1.0, 1136x640 gives about 0.845, and 1024x768 gives 1.125, which is cut to 1.0.
    float correction = (1.5f / float(screenSize.x)) * float(screenSize.y);
    if (correction > 1.0f) {
        correction = 1.0f;
    }
    sal::ReferenceResolution::mTextAspectRationCorrection = correction;
    if (mGuiSystem != nullptr) {
        gui::RegisterGameWidgets(*mGuiSystem);
    }
    if (!mGraphics.IsEmpty()) mBackdrop.Start(*this, "gui/backdrop.bin");
    RegisterTables();
    gui::IListProvider::SetGameDataManager(mGameDataManager);
    mLanguages = new CLanguagesList(&mResManager, mTranslate, &GetURLFromBundle);
    gui::IListProvider::Register(Key(gid_languages), mLanguages);
    mPlayerIcons = new CPlayerIconList(&mResManager);
    gui::IListProvider::Register(TName(CPlayerIconList::kListName), mPlayerIcons);
    // Has to follow the creation of mLanguages, which supplies the font class; without the list
    // LoadFonts falls back to the European class.
    LoadFonts();
    mHudResources = std::make_unique<CHUDResources>();
    CSingleton<CSoundManager>::Create();
    RegisterNewsHandler();
    // The assignment drops every callback and the device held so far, so a focus callback lasts
    // only if it is added after this point. The engine's own pair goes in first and therefore runs
    // first.
    mAppStateMgr = CAppStateMgr();
    mAppStateMgr.AddCallbackOnBackground(CAppStateMgr::TCallback(this, &CEngine::OnBackground));
    mAppStateMgr.AddCallbackOnForeground(CAppStateMgr::TCallback(this, &CEngine::OnForeground));
    // Comes after the fresh mAppStateMgr, because it hands the opened device to that object; the
    // other way round the assignment would lose it.
    StartSound();
    CSingleton<CSoundManager>::Get().Init(mSoundDevice, mSounds);
    LoadDataTables();
    // The modules receive mWeapons, mLobby and mLanguages as plain pointers, so all three must
    // exist by now. AddModules dereferences the state manager, hence the test.
    if (mStateManager != nullptr) {
        AddModules();
    }

    char settingsPath[1100];
    // No separator is put between folder and name, so the write path has to end with one.
    sal::SPrintf(settingsPath, sizeof settingsPath, "%ssettings.dat", sal::GetAppWritePath());
    // With a state manager present, AddModules has already set mSystemErrors, so a failure
    // reported from here on can reach the player.
    mSettingsFile.Open(settingsPath);
    // Before anything reads them: a loaded file replaces the store, and the
    // sound manager sets its volumes' defaults only when a device opened.
    SetSettingDefaults();
    // Must read the version the previous start stored before the lines below overwrite it;
    // otherwise neither a first start nor an update could be told from a plain one.
    ChooseStartEvent();
    ChooseDeviceLanguage();
    if (mSettings != nullptr) {
        mSettings->SetString(TName("version"), VersionNumber());
        mSettings->SetString(TName("subversion"), SubVersionNumber());
    }
    CSingleton<CSoundManager>::Get().UpdateFromSettings();
    MovePendingInviterName();

    CGameManager& manager = CSingleton<CGameManager>::Get();
    manager.Init(*this);
    void* memory = krt::mem::Alloc(sizeof(CFPSGame));
    CGameMode* single = memory != nullptr ? new (memory) CFPSGame(manager, *mHudResources, mWeapons.get()) : nullptr;
    // A mode that is refused still belongs to this function. It was built in memory from
    // krt::mem::Alloc, so it is destroyed by hand and given back to that allocator; a plain delete
    // would use the wrong one.
    if (single != nullptr && !manager.RegisterGameMode(single)) {
        single->~CGameMode();
        krt::mem::Free(single);
    }
    memory = krt::mem::Alloc(sizeof(CMultiplayer));
    // Gets the same lobby object as the multiplayer modules, so the mode and the menus work on
    // shared state.
    CGameMode* multi =
        memory != nullptr ? new (memory) CMultiplayer(manager, mLobby.get(), *mHudResources, mWeapons.get()) : nullptr;
    if (multi != nullptr && !manager.RegisterGameMode(multi)) {
        multi->~CGameMode();
        krt::mem::Free(multi);
    }

    // The campaign holds a reference to the settings and so is made only when they exist. Without
    // it the level index is reported as 0 everywhere in this class.
    if (mSettings != nullptr) {
        mCampaign = std::make_unique<CCampaign>(
            *mSettings,
            [this](const TName& action) { mScreens.RaiseAction(action); },
            [this]() { SaveGameData(); });
    }
    mScreens.BindTriggers();
    // The level library is looked up once and its pointer handed to the providers, so the
    // single-player mode that makes it has to be constructed first.
    RegisterProgressScreens();
    // Placed after the start-up's own writes of defaults, version and language, so that the mark
    // covers them too.
    mSettingsFile.MarkSaved();
    // The function looks at mCampaign on each call, so it answers 0 once the campaign is gone
    // instead of using a stale pointer.
    CSingleton<CStatsProvider>::Get().Init(mSettings, [this]() {
        return mCampaign != nullptr ? mCampaign->GetCurrentLevelIndex(CampaignLevelCount()) : 0u;
    });
    // The debug commands "RaiseAction" and "SetState" have no console to
    // register with yet; CFrontEndScreens::OnCommand is their entry point.
    UpdateUsageSharing();
    mDataTables.clear();
    return true;
}

namespace {
// Registration and release both go by these names, so each pair of calls has to use the same
// constant.
const char kPlayerStatsName[] = "player_stats";
const char kCampaignProgressName[] = "campaign_progress";
const char kBestResultsName[] = "best_results";
}  // namespace

uint32_t CEngine::GetCampaignLevelIndex(uint32_t levelCount) const {
    return mCampaign != nullptr ? mCampaign->GetCurrentLevelIndex(levelCount) : 0u;
}

// Releasing first makes a repeated call replace the providers. The registries get plain pointers
// while the unique_ptr members keep the ownership, so a provider must be unregistered before it is
// reset.
void CEngine::RegisterProgressScreens() {
    ReleaseProgressScreens();
    const CLevelLibrary* library = CSingleton<CLevelLibrary>::GetPointer();
    mPlayerStats = std::make_unique<CPlayerStatsList>(mSettings, library);
    mCampaignProgress = std::make_unique<CCampaignProgressList>(mSettings, library, mTranslate);
    mBestResults = std::make_unique<CBestResultsTable>(mSettings, library);
    gui::RegisterStatsProvider(gui::IStatsProvider::TStr(kPlayerStatsName), mPlayerStats.get());
    gui::RegisterStatsProvider(gui::IStatsProvider::TStr(kCampaignProgressName), mCampaignProgress.get());
    gui::CTableView::RegisterProvider(gui::CTableView::TName(kBestResultsName), mBestResults.get());
}

// A statistics name is unregistered only while it still leads to this engine's provider, so one
// that someone else has put under the same name stays. The table view is given the provider's
// pointer along with the name. Calling this before registration, or twice, does nothing.
void CEngine::ReleaseProgressScreens() {
    const gui::IStatsProvider::TStr stats(kPlayerStatsName), progress(kCampaignProgressName);
    if (mPlayerStats != nullptr && gui::FindStatsProvider(stats) == mPlayerStats.get()) {
        gui::UnregisterStatsProvider(stats);
    }
    if (mCampaignProgress != nullptr && gui::FindStatsProvider(progress) == mCampaignProgress.get()) {
        gui::UnregisterStatsProvider(progress);
    }
    if (mBestResults != nullptr) gui::CTableView::UnregisterProvider(gui::CTableView::TName(kBestResultsName), mBestResults.get());
    mPlayerStats.reset();
    mCampaignProgress.reset();
    mBestResults.reset();
}

void CEngine::LoadDataTables() {
    gfx::CManager* graphics = mGraphics.Get() != nullptr ? mGraphics.Get()->GetManager() : nullptr;
    // Loads a table and keeps one lock on it in mDataTables, so the data stays locked after the
    // parser returns, until Init clears the list. The caller gets its own copy of the lock, which
    // a later growth of the vector can't invalidate.
    auto lock = [this](const char* file) {
        const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId(file), &mResManager).Load();
        mDataTables.emplace_back(ref);
        return mDataTables.back();
    };
    // The weapons come first because the statistics and the effects table take a pointer to them.
    // The sprite registry is set before Load, which registers the weapons' icons there.
    mWeapons = std::make_unique<CWeaponLibrary>();
    mWeapons->SetSprites(&mHudResources->Sprites());
    mWeapons->Load(lock("data/weapons_table.bin"), graphics, &mResManager);
    InstallStatsTables(mWeapons.get());
    CSingleton<CMaterialLibrary>::Get().Load(lock("data/materials_table.bin"));
    CSingleton<CFXLibrary>::Get().ParseEffectsTable(lock("data/effects_table.bin"), graphics, mWeapons.get());
    CSingleton<CAILibrary>::Get().Load(lock("data/ai_table.bin"), &mResManager);
    CSingleton<CDifficultySettings>::Get().Load(lock("data/difficulty_settings.bin"));
}

void CEngine::StartSound() {
    mSoundApi.Create();
    mSoundDevice = mSoundApi.GetDevice(0);
    if (!mSoundDevice.IsOk()) {
        std::printf("GR4: no sound device, running silent\n");
        // Replaces the failed handle with an empty one, the state that the rest of the code tests
        // for. ManageSound is not reached, so focus changes leave sound alone, and mSounds stays
        // as it was.
        mSoundDevice = sndDevice();
        return;
    }
    mSounds = mSoundApi.GetMediaLibrary(mSoundDevice);
    mAppStateMgr.ManageSound(mSoundDevice);
}

void CEngine::AddModules() {
    gui::CStateManager& states = *mStateManager;
    AddNewModule(states, NewModule<CTouchDetectionModule>(mStateManager));
    AddNewModule(states, NewModule<CSplashScreenAnimations>(mGuiSystem, mStateManager, mSettings));
    AddNewModule(states, NewModule<CInviteFriendsAnimations>());
    AddNewModule(states, NewModule<CBackgroundMusic>("BackgroundMusic", "sounds/ui/Snowy_Mountains__11kHz_LONGER.wav"));
    AddNewModule(states, NewModule<CBackgroundMusic>("VictoryMusic", "sounds/music/End_Credits_16kHz.wav"));
    AddNewModule(states, NewModule<CBackgroundMusic>("StatsMusic", "sounds/music/Stats_16kHz.wav"));
    AddNewModule(states, CLoadingModule::GetInstance(mStateManager, mSettings));
    // The pop-up makes way for the objectives panel of the level running.
    const auto runningHud = [this]() -> const CHUD* { return GetHud(); };
    AddNewModule(states, NewModule<CAchievementsDisplay>(mGuiContext, mTranslate, runningHud), true);
    AddNewModule(states, NewModule<CInvitationDisplay>());
    AddNewModule(states, NewModule<CIdleInvitationDisplay>());
    // The multiplayer modules' match configurations show their refusals on it.
    CSystemErrorsDisplay* errors = NewModule<CSystemErrorsDisplay>();
    // May be null after a failed allocation; the settings file's callback tests for that before
    // showing anything.
    mSystemErrors = errors;
    AddNewModule(states, errors, true);
    // Both modules delete themselves at End.
    const com::game::CMultiplayerGameModule::TCreateInfo multiplayer = {mStateManager, mGameSession.get(), 10,
                                                                         "Player Name", 0, "_gr4game._tcp"};
    // Made with plain new instead of NewModule, to match the delete it performs on itself; the
    // selector module below is made the same way. The pointer kept here does not own it.
    mMultiplayerModule = new CGR4MultiplayerGameModule(this, multiplayer, errors, mLobby.get(), mWeapons.get());
    AddNewModule(states, mMultiplayerModule);
    if (mGameDataManager != nullptr) {
        CAchievementsProvider& achievements = CSingleton<CAchievementsProvider>::Get();
        achievements.Attach(mStateManager, mSettings, mTranslate, mLanguages);
        mGameDataManager->AddProvider(&achievements);
        mGameDataManager->AddProvider(&CSingleton<CPlayerProfileProvider>::Get());
    }
    // The history's icon indexes name the front end's icons.
    CSingleton<CPlayerProfileProvider>::Get().SetIconList(mPlayerIcons);
    // The community module shares the session, the lobby, the weapons and the error display with
    // the local multiplayer module instead of getting its own.
    CCommunityGameModule_vexor::TCreateInfo community;
    community.stateManager = mStateManager;
    community.settings = mSettings;
    community.gameSession = mGameSession.get();
    community.maxPlayers = 10;
    community.keyring = sPasswordKeyring;
    community.matchErrors = errors;
    community.lobby = mLobby.get();
    community.weapons = mWeapons.get();
    community.languages = mLanguages;
    AddNewModule(states, CCommunityGameModule_vexor::Create(community));
    mMultiplayerSelector = new CGR4MultiplayerSelectorModule();
    AddNewModule(states, mMultiplayerSelector);
}

// The stored version decides before the launch options do. Nothing stored, or no settings at all,
// gives 10002; a stored version that differs from the running one gives 10003, even when launch
// options are present; an equal one gives 10001 with options and 10000 without.
void CEngine::ChooseStartEvent() {
    const char* stored = mSettings != nullptr ? mSettings->GetString(TName("version")) : "";
    if (stored == nullptr || *stored == 0) {
        mStartEvent = eStartFirst;
    } else if (!EqualsIgnoringCase(stored, VersionNumber())) {
        mStartEvent = eStartUpdated;
    } else {
        mStartEvent = sal::app::iPhone::HasLaunchOptions() ? eStartWithOptions : eStartPlain;
    }
    std::printf("GR4: start event %d\n", int(mStartEvent));
    LogQXServer(mStartEvent, eQXKeyNone, nullptr, eQXKeyNone, nullptr);
}

void CEngine::ChooseDeviceLanguage() {
    if (mSettings == nullptr) {
        return;
    }
    const TName key("user_language_selected");
    const char* stored = mSettings->GetString(key);
    // A language stored earlier wins, so the device is asked only while the key is empty. Storing
    // the result at the end makes later starts that load it leave here.
    if (stored != nullptr && *stored != 0) {
        return;
    }
    const char* device = sLanguageSource != nullptr ? sLanguageSource()
                                                    : sal::app::iPhone::GetDefaultDisplayLanguage();
    const uint32_t index = mLanguages != nullptr ? mLanguages->FindStartLanguage(device) : 0u;
    if (mTranslate != nullptr) {
        mTranslate->SetCurrentLanguage(float(index));
    }
    // The list's code; its first language for a device language it lacks.
    mSettings->SetString(key, GetLanguage(mLanguages, index, false));
}

void CEngine::SetSettingDefaults() {
    if (mSettings == nullptr) {
        return;
    }
    struct TDefault {
        const char* mKey;
        float mValue;
    };
    // Every default is a float, whole numbers included, because the loop passes them all through
    // the one call for reals.
    static const TDefault kDefaults[] = {
        {"turning_speed", 50.0f},
        {"music_volume", 100.0f},
        {"fx_volume", 100.0f},
        {"camera_inertia", 90.0f},
        {"target_assist", 1.0f},
        {"difficulty", 1.0f},
        {"current_level", 0.5f},
        {"checkpoint", -1.0f},
        {"checkpoint_level", -1.0f},
        {"checkpoint_sublevel", -1.0f},
        {"docked_weapon_icons", 1.5f},
        {"controls_at_bottom", 1.5f},
        {"time_limit", 3.0f},
        {"player_time_limit", 3.0f},
        {"kills_limit", 0.0f},
        {"player_kills_limit", 0.0f},
        {"multiplayer_auto_target", 0.0f},
        {"player_multiplayer_auto_target", 0.0f},
        {"private_match", 0.0f},
        {"private_team_match", 0.0f},
    };
    for (const TDefault& entry : kDefaults) {
        mSettings->SetDefaultTReal(TName(entry.mKey), entry.mValue);
    }
}

// Degrades step by step: without a GUI nothing is loaded, without a translator language 0 is used,
// and without a language list the European class is taken.
void CEngine::LoadFonts() {
    if (mGuiSystem == nullptr) {
        return;
    }
    const uint32_t language = mTranslate != nullptr ? mTranslate->GetCurrentLanguage() : 0u;
    const int32_t fontClass = mLanguages != nullptr ? mLanguages->GetFontClass(language) : int32_t(FONT_EUROPEAN);
    mFonts.Load(fontClass, gIpadVersion, *mGuiSystem);
}

// ---------------------------------------------------------------- level hooks

void CEngine::OnLevelLoading(ILoadingLevel& level) {
    if (CLoadingModule* loading = CLoadingModule::GetExistingInstance()) loading->SetLevel(&level);
}

void CEngine::OnLevelDestroyed(ILoadingLevel& level) {
    CLoadingModule* loading = CLoadingModule::GetExistingInstance();
    // Clears the pointer only if it still names this level. If level B starts loading before level
    // A is destroyed, the module already holds B, and A's end must not take it away.
    if (loading != nullptr && loading->GetLevel() == &level) loading->SetLevel(nullptr);
    // Runs for whichever level ends, so settings held through HoldSetting do not outlast it even
    // if they were not released one by one.
    mSettingsFile.ReleaseAll();
}

void CEngine::OnLevelRunning(bool running) {
    if (CInvitationDisplay::sInstance != nullptr) CInvitationDisplay::sInstance->SetInLevel(running);
}

void CEngine::OnLevelSettingsRead() {
    if (CInvitationDisplay::sInstance != nullptr) CInvitationDisplay::sInstance->UpdateFromSettings();
}

void CEngine::OnLevelGameOver(bool multiplayer) {
    CGameManager* manager = CSingleton<CGameManager>::GetPointer();
    if (manager == nullptr) return;
    // The mode is found by name, not taken from the currently running one, so these strings have
    // to match the names the modes are registered under.
    if (CGameMode* mode = manager->FindGameMode(CGameManager::TName(multiplayer ? "CMultiplayer" : "CFPSGame"))) {
        mode->GameOver();
    }
}

CHUD* CEngine::GetHud() const {
    const CGameManager* manager = CSingleton<CGameManager>::GetPointer();
    // The cast gives null for a missing manager, for no current mode and for a mode that is not a
    // CFPSGame, so the one test below covers all three before the level is looked at.
    const auto* mode = dynamic_cast<const CFPSGame*>(manager != nullptr ? manager->GetGameMode() : nullptr);
    return mode != nullptr && !mode->GetLevel().IsNull() ? mode->GetLevel()->GetHUD() : nullptr;
}

void CEngine::SetRenderTimeClamped(bool clamped) {
    // Without a game manager the request is dropped, not remembered for later.
    if (CGameManager* manager = CSingleton<CGameManager>::GetPointer()) manager->mClampRenderElapsed = clamped;
}

}  // namespace GR4
}  // namespace vdl
