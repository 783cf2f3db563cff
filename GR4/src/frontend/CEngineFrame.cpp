// The front end's frame, saving, focus changes and shut-down.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "krt/dbg/CDebugMgr.h"
#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "gui/CGuiSystem.h"
#include "data/CLanguagesList.h"
#include "account/CPlayerProfileProvider.h"
#include "frontend/CEngine.h"
#include "frontend/News.h"
#include "com/comGameSession.h"
#include "sound/CSoundManager.h"
#include "ids/GIDs.h"
#include "multiplayer/Invitations.h"
#include "progress/CCampaign.h"
#include "progress/CLevelLibrary.h"
#include "progress/CAchievementsProvider.h"
#include "progress/CStatsProvider.h"
#include "scene/CHUD.h"
#include "scene/CWeaponLibrary.h"
#include "account/CPlayerIconList.h"
#include "VdlExt/gui/IListProvider.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CBannerButton.h"
#include "frontend/CUnmountedFileSystem.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "krt/input/CKeyboard.h"
#include "krt/io/CFileId.h"
#include "krt/time/Clock.h"
#include "sal/init.h"
#include "sal/libc/libc.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "multiplayer/CInvitationDisplay.h"
#include "multiplayer/CSystemErrorsDisplay.h"
#include "telemetry/Telemetry.h"

namespace vdl {
namespace GR4 {

namespace {

// Developer key that opens every level, or closes them again.
constexpr int32_t kUnlockLevelsKey = 36;
// Usage event of a language chosen in the menu, with its code.
constexpr int32_t kEventLanguageChosen = 50012;

}  // namespace

void CEngine::GetTickers() { GR4::GetTickers(mTranslate != nullptr ? mTranslate->GetCurrentLanguage() : 0u); }

void CEngine::EnterMoreGames() {
    GR4::EnterMoreGames(mLanguages, mTranslate != nullptr ? mTranslate->GetCurrentLanguage() : 0u);
}

void CEngine::Update(double seconds) {
    mAppStateMgr.Update();
    LoadFonts();
    // The sound manager runs on the front end's device and updates it itself;
    // the device is updated here only when the manager did not.
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    if (!sounds.Update() || sounds.GetDevice().Get() != mSoundDevice.Get()) {
        mSoundDevice.Update();
    }
    mScreens.OnFrame();
    mSettingsFile.Autosave(mWriteFolderPackage);
    // The backdrop follows what the GUI's update did this frame (a level
    // that took or gave back the scene drawer) before the frame is drawn.
    UpdateGui();
    mBackdrop.Update(seconds);
    Render();
    CSingleton<CLevelLibrary>::Get().CheckSettings(mSettings);
    if (mCampaign != nullptr) mCampaign->UpdatePlayCaption();
    if (krt::input::Keyboard::IsKeyReleased(kUnlockLevelsKey)) {
        UnlockLevels();
    }
    mScreens.AnnounceInvitation();
}

bool CEngine::SaveGameData() { return mSettingsFile.Save(mWriteFolderPackage); }

void CEngine::OnBackground() {
    if (CSoundManager* sound = CSingleton<CSoundManager>::GetPointer()) {
        sound->UpdateFromSettings();
    }
    mSettingsFile.SaveNow(mWriteFolderPackage);
    // The search for local games stops in the background.
    if (mMultiplayerModule != nullptr) mMultiplayerModule->OnBackground();
}

void CEngine::OnForeground() {
    if (CSoundManager* sound = CSingleton<CSoundManager>::GetPointer()) {
        sound->UpdateFromSettings();
    }
    if (mMultiplayerModule != nullptr) mMultiplayerModule->OnForeground();
}

void CEngine::SetFpsGameMode() { CSingleton<CGameManager>::Get().SetGameMode(TName("CFPSGame")); }

void CEngine::SetMultiplayerMode() { CSingleton<CGameManager>::Get().SetGameMode(TName("CMultiplayer")); }

uint32_t CEngine::CampaignLevelCount() { return uint32_t(CSingleton<CLevelLibrary>::Get().GetSingleLevels().size()); }

void CEngine::UnlockLevels() {
    if (mCampaign != nullptr) {
        mCampaign->UnlockLevels();
    }
}

void CEngine::SetFirstLevel() {
    if (mCampaign != nullptr) {
        mCampaign->SetFirstLevel();
    }
}

void CEngine::SetNextLevel() {
    if (mCampaign != nullptr) {
        mCampaign->SetNextLevel(CampaignLevelCount(), gLiteVersion);
    }
}

void CEngine::SetNextSubLevel() {
    if (mCampaign != nullptr) {
        mCampaign->SetNextSubLevel();
    }
}

void CEngine::SelectValidLevel() {
    if (mCampaign != nullptr) {
        mCampaign->SelectValidLevel(CampaignLevelCount());
    }
}

void CEngine::CheckCampaignStatus() {
    if (mCampaign != nullptr) {
        mCampaign->CheckCampaignStatus(CampaignLevelCount());
    }
}

void CEngine::LockLanguageTranslations() {
    if (mLanguages != nullptr && mSettings != nullptr) {
        mLanguages->LockLanguageSetting(*mSettings);
    }
}

void CEngine::SendLanguageNotification() {
    const char* code = mLanguages != nullptr && mSettings != nullptr ? mLanguages->ApplyLanguageSetting(*mSettings)
                                                                     : nullptr;
    if (code != nullptr) {
        LoadFonts();
        std::printf("GR4: language %s chosen\n", code);
        LogQXServer(kEventLanguageChosen, eQXKeyName, code, eQXKeyNone, nullptr);
        SaveGameData();
    }
    mScreens.RaiseAction(TName("NotificationSent"));
}

void CEngine::EndWithSingletons() {
    if (mGuiSystem != nullptr) mGuiSystem->DestroyScreens();
    CSingletonRepository::GetInstance().DestroyAll();
    End();
}

void CEngine::End() {
    krtDebugCommand_Remove(krtDebugCommandDelegate(&mScreens, &CFrontEndScreens::OnCommand));
    gui::gBannerSprite = gfxGuiSpriteDesc();
    ReleaseTables();
    ReleaseProgressScreens();
    if (mLanguages != nullptr && gui::IListProvider::GetProvider(Key(gid_languages)) == mLanguages) {
        gui::IListProvider::Unregister(Key(gid_languages));
    }
    delete mLanguages;
    mLanguages = nullptr;
    if (mPlayerIcons != nullptr && gui::IListProvider::GetProvider(TName(CPlayerIconList::kListName)) == mPlayerIcons) {
        gui::IListProvider::Unregister(TName(CPlayerIconList::kListName));
    }
    if (CPlayerProfileProvider* profile = CSingleton<CPlayerProfileProvider>::GetPointer();
        profile != nullptr && profile->GetIconList() == mPlayerIcons) {
        profile->SetIconList(nullptr);
    }
    delete mPlayerIcons;
    mPlayerIcons = nullptr;
    mCampaign.reset();
    // After the game modes and their levels, which draw into it.
    if (mWeapons != nullptr) {
        InstallStatsTables(nullptr);
        mWeapons.reset();
    }
    mHudResources.reset();
    // Both keep the settings and the state machine, which go with the engine.
    if (CAchievementsProvider* achievements = CSingleton<CAchievementsProvider>::GetPointer()) {
        achievements->Attach(nullptr, nullptr, nullptr);
    }
    if (CStatsProvider* stats = CSingleton<CStatsProvider>::GetPointer()) stats->Init(nullptr);
    // The game-data manager goes with the engine; lists registered later must
    // not reach it.
    if (gui::IListProvider::GetGameDataManager() == mGameDataManager) {
        gui::IListProvider::SetGameDataManager(nullptr);
    }
    mBackdrop.End();
    // The state machine ends its modules.
    mMultiplayerModule = nullptr;
    mMultiplayerSelector = nullptr;
    mSystemErrors = nullptr;
    vdlEngine::End();
    // The multiplayer module ended with the state machine; its session goes too.
    *mGameSession = comGameSession();
    // The music modules ended with the state machine.
    mAppStateMgr.ManageSound(sndDevice());
    mSounds = sndMediaLibrary();
    mSoundDevice = sndDevice();
    mSoundApi = sndAPI();
}

}  // namespace GR4
}  // namespace vdl
