// The game's front-end controller: starts the engine for the game (through
// the engine object it derives from), registers what the menus name (widgets,
// modules, triggers, game modes, data tables, settings defaults), keeps the
// settings and progress file "settings.dat" of the write folder, and offers
// the operations the menus trigger. One instance, owned by the application
// object; Init once, Update every frame, End at exit. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/CGameEngine.h"
#include "data/CFonts.h"
#include "frontend/CAppStateMgr.h"
#include "frontend/CFrontEndNews.h"
#include "frontend/CFrontEndOnline.h"
#include "frontend/CFrontEndScreens.h"
#include "frontend/CMenuBackdrop.h"
#include "frontend/CSettingsFile.h"
#include "krt/io/CFileId.h"
#include "krt/strings/HashString.h"
#include "res/CResLock.h"

namespace vdl {
class comGameSession;
namespace krt {
namespace io {
class IFileSystem;
}
}  // namespace krt
namespace gui {
class ITableProvider;
}
namespace GR4 {

class CBestResultsTable;
class CCampaign;
class CCampaignProgressList;
class CPlayerStatsList;
class CGR4MultiplayerGameModule;
class CGR4MultiplayerSelectorModule;
class CLanguagesList;
class CPlayerIconList;
class CHUD;
class CHUDResources;
class CWeaponLibrary;
class CSystemErrorsDisplay;
class IPasswordKeyring;
struct TLobby;

class CEngine : public CGameEngine {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TText = krt::HashString<krt::CHStrMgrCS>;
    // Server event of the start: first start, start after an update, launch
    // with options, plain launch.
    enum EStartEvent : int32_t {
        eStartPlain = 10000,
        eStartWithOptions = 10001,
        eStartFirst = 10002,
        eStartUpdated = 10003,
    };
    // Where the device's display language code comes from (a BCP 47 style code
    // such as "fr-CA" or "zh-Hans").
    using TLanguageSource = const char* (*)();

    CEngine();
    // Releases the members; does not call End.
    ~CEngine() override;
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The start-up; always true (single steps report through the log).
    bool Init(const GVec2<int>& screenSize) override;
    // One frame at `seconds` of the engine clock.
    void Update(double seconds) override;
    // Providers, debug commands and the engine, in that order; the game
    // session goes last.
    void End() override;
    // The front end's end as the application ends it: the GUI's screens
    // first (their queries name the singleton providers), then every
    // singleton, then End.
    void EndWithSingletons();

    // Writes every game-data provider to the settings file; false when there
    // is nothing to write to or the write failed (the pop-up then shows
    // "SDK_ERR_NO_MEM"). The save stamp is left to the callers.
    bool SaveGameData();
    // Focus lost: sound settings, an immediate save, the multiplayer module.
    void OnBackground();
    void OnForeground();

    // Operations the menus trigger (CFrontEndScreens binds them; the
    // multiplayer screens' are Online()'s, the news' presses News()'s).
    // Those whose subsystem has not landed do nothing yet.
    void SetFpsGameMode();
    void SetMultiplayerMode();
    void EnterMoreGames();
    void CheckCampaignStatus();
    // The news' request of its tickers (CFrontEndNews).
    void GetTickers() override;
    void UpdateUsageSharing();
    void SendLanguageNotification();
    void UnlockLevels();
    void LogMainMenuProgression();
    void LogSubMenuProgression();
    void LogPauseMenuProgression();
    void PrevAchievementsPage();
    void NextAchievementsPage();
    void SelectValidLevel();
    void SetFirstLevel();
    void SetNextLevel();
    void SetNextSubLevel();
    void ClearAllStats();
    void LockLanguageTranslations();
    void SetBirthdaySettings();
    void GetBirthdaySettings();
    void SetCountrySettings();
    void GetCountrySettings();

    // Tickers, the banner and outside pages from the news module.
    CFrontEndNews& News() { return mNews; }
    const CFrontEndNews& News() const { return mNews; }
    // The multiplayer screens' operations.
    CFrontEndOnline& Online() { return mOnline; }
    // The UI state machine's driving: triggers, console words, actions.
    CFrontEndScreens& Screens() { return mScreens; }

    void AddFocusCallbacks(TFocusCallback onBackground, TFocusCallback onForeground) override {
        mAppStateMgr.AddCallbackOnBackground(onBackground);
        mAppStateMgr.AddCallbackOnForeground(onForeground);
    }
    // Binds the fonts of the current language's font class when it changed.
    void LoadFonts();
    // What stands behind the menus (started by Init from "gui/backdrop.bin").
    CMenuBackdrop& GetMenuBackdrop() { return mBackdrop; }
    // The HUD of the level the current game mode runs; null when none runs.
    CHUD* GetHud() const;
    CLanguagesList* GetLanguages() const override { return mLanguages; }
    // The player's place in the campaign (null before Init).
    uint32_t GetCampaignLevelIndex(uint32_t levelCount) const override;
    // The game session of local multiplayer, made and dropped by the
    // multiplayer module; read by the lobby's tables.
    comGameSession& GetGameSession() override { return *mGameSession; }
    // Modules the front end made for its state machine, which owns them;
    // null before AddModules and once the state machine has gone (it keeps
    // its system errors display the same way).
    CGR4MultiplayerGameModule* GetMultiplayerModule() const { return mMultiplayerModule; }
    CGR4MultiplayerSelectorModule* GetMultiplayerSelector() const { return mMultiplayerSelector; }
    // To the loading module, the invitation display and the game manager.
    void OnLevelLoading(ILoadingLevel& level) override;
    void OnLevelDestroyed(ILoadingLevel& level) override;
    void OnLevelRunning(bool running) override;
    void OnLevelSettingsRead() override;
    void OnLevelGameOver(bool multiplayer) override;
    void SetRenderTimeClamped(bool clamped) override;
    void HoldSetting(const char* name, float value) override { mSettingsFile.Hold(name, value); }
    void ReleaseSetting(const char* name) override { mSettingsFile.Release(name); }

    // Replaces the device-language source (null: the platform's).
    static void SetLanguageSource(TLanguageSource source);
    // The keyring the community module keeps a remembered password in (null,
    // the default: none, only the e-mail is kept); the host's, handed in
    // before the start; read when the modules are added, not owned.
    static void SetPasswordKeyring(IPasswordKeyring* keyring);

    // The content package when it lies in the write folder: mounted, it would
    // take "settings.dat" too, so the settings are read and written with it
    // unmounted. Null otherwise; not owned.
    krt::io::IFileSystem* mWriteFolderPackage = nullptr;

    // The front end, set by the constructor (CGameEngine::Existing reads it).
    static CEngine* gExistingInstance;

private:
    friend struct CEngineProbe;

    // Creates and registers the nine table providers (players, About
    // buttons, birthday lists, countries); End releases them.
    void RegisterTables();
    void ReleaseTables();
    // Logs the move from the previous UI state to the current one.
    void LogStateProgression(int32_t event);
    void AddModules();
    // The progress screens' providers over the settings and the level
    // library (made by the single-player mode); End takes them back.
    void RegisterProgressScreens();
    void ReleaseProgressScreens();
    void LoadDataTables();
    // Opens the sound device and its media library; silent when none opens.
    void StartSound();
    void ChooseStartEvent();
    void ChooseDeviceLanguage();
    void SetSettingDefaults();
    // Campaign levels of the level list (created when missing).
    static uint32_t CampaignLevelCount();

    CSettingsFile mSettingsFile;
    CFrontEndNews mNews{*this};
    CFrontEndOnline mOnline{*this};
    CFrontEndScreens mScreens{*this};
    CAppStateMgr mAppStateMgr;
    sndAPI mSoundApi;
    sndDevice mSoundDevice;
    sndMediaLibrary mSounds;
    int32_t mStartEvent = 0;
    CFonts mFonts;
    std::unique_ptr<CCampaign> mCampaign;
    CMenuBackdrop mBackdrop;
    std::unique_ptr<CPlayerStatsList> mPlayerStats;
    std::unique_ptr<CCampaignProgressList> mCampaignProgress;
    std::unique_ptr<CBestResultsTable> mBestResults;
    std::unique_ptr<comGameSession> mGameSession;
    std::unique_ptr<TLobby> mLobby;
    CGR4MultiplayerGameModule* mMultiplayerModule = nullptr;
    CGR4MultiplayerSelectorModule* mMultiplayerSelector = nullptr;
    CSystemErrorsDisplay* mSystemErrors = nullptr;
    // Registered as the list "languages"; owned.
    CLanguagesList* mLanguages = nullptr;
    // The GUI list "player_icons", made at start.
    CPlayerIconList* mPlayerIcons = nullptr;
    // What the levels' HUDs share: made by Init, before the data tables
    // register their weapons' icons into its registry, handed to the game
    // modes and their levels, and ended by End; null before Init and after
    // End.
    std::unique_ptr<CHUDResources> mHudResources;
    // The weapons table of "data/weapons_table.bin": the menus' and the
    // statistics', handed to every level the game modes make. Made by
    // LoadDataTables, it goes in End after the modes and before the HUD's
    // resources.
    std::unique_ptr<CWeaponLibrary> mWeapons;
    // The data tables' locks, held while Init runs.
    std::vector<res::CResLock> mDataTables;
    // The table providers in registration order (null where one could not
    // be made); owned.
    std::vector<gui::ITableProvider*> mTables;
};

}  // namespace GR4
}  // namespace vdl
