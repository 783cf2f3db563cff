// Probes: what the tests read of classes whose callers in the game do not
// need it. Each class befriends its probe; the probe holds a reference to
// the object it reads and lives no longer than the expression it is in.
// The online layer's probes are in OnlineProbes.h, so that this header
// stays clear of the online SDK's.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "account/CPlayerProfileProvider.h"
#include "ai/CAIController.h"
#include "ai/CAILibrary.h"
#include "ai/CBehaviour.h"
#include "ai/CChatterManager.h"
#include "ai/CTargetingSystem.h"
#include "data/CDifficultySettings.h"
#include "data/CFonts.h"
#include "debug/CDebugDrawer.h"
#include "debug/CGR4Logger.h"
#include "entity/EntityIds.h"
#include "GR4/Game.h"
#include "game/CFPSGame.h"
#include "game/CMultiplayer.h"
#include "game/CGameManager.h"
#include "scene/CAnimationsTable.h"
#include "scene/CFXLibrary.h"
#include "scene/CFPSCamera.h"
#include "scene/CFXManager.h"
#include "scene/CFrameRotator.h"
#include "scene/CFreeCamera.h"
#include "scene/CHUD.h"
#include "scene/CWeaponLibrary.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "frontend/CAppStateMgr.h"
#include "frontend/CEngine.h"
#include "frontend/CFrontEndModules.h"
#include "frontend/CFrontEndNews.h"
#include "frontend/CSettingsFile.h"
#include "game/CAchievementsDisplay.h"
#include "factory/CEntityFactory.h"
#include "level/CLevelImpl.h"
#include "level/CSceneParser.h"
#include "multiplayer/CGR4MultiplayerGameModule.h"
#include "multiplayer/CInvitationDisplay.h"
#include "multiplayer/CInviteFriendsAnimations.h"
#include "multiplayer/CLeaderBoard.h"
#include "multiplayer/CSystemErrorsDisplay.h"
#include "progress/CStatsProvider.h"
#include "scene/CCheckPointMgr.h"
#include "scene/CObjectivesMgr.h"
#include "scene/CGameCamera.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/puppeteers/CCollisionPuppeteer.h"
#include "scene/puppeteers/CModeAnimator.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "scene/cutscenes/CSequence.h"
#include "scene/script/CScriptAction.h"
#include "scene/script/CScriptActionsAlly.h"
#include "scene/script/CScriptActionsArea.h"
#include "scene/script/CScriptActionsHUD.h"
#include "scene/script/CScriptActionsMessage.h"
#include "scene/script/CScriptActionsVehicle.h"
#include "scene/script/CScriptActionsWait.h"
#include "scene/multiplayer/CLevelMatch.h"
#include "scene/multiplayer/CLevelMatchWorld.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CMatchPickups.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "sound/CSoundManager.h"

namespace vdl {
namespace GR4 {

// Whether the controller draws its behaviours' debug lines, as its tests
// read it.
struct CAIControllerProbe {
    explicit CAIControllerProbe(const CAIController& object) : mObject(object) {}
    bool IsShowingDebug() const { return mObject.mShowDebug; }

    const CAIController& mObject;
};

// The loggers the application made, as its tests read them.
struct CApplicationProbe {
    explicit CApplicationProbe(const CApplication& object) : mObject(object) {}
    // Those AddLoggers made and registered; owned, freed by RemoveLoggers.
    const std::vector<krt::dbg::CLogger*>& GetLoggers() const { return mObject.mLoggers; }

    const CApplication& mObject;
};

// A link's rule cell, as the table's tests read it.
struct CAnimationLinkProbe {
    explicit CAnimationLinkProbe(const CAnimationLink& object) : mObject(object) {}
    const res::CResLock& GetRule() const { return mObject.mRule; }

    const CAnimationLink& mObject;
};

// The focus losses the app state manager counts, as its tests read them.
struct CAppStateMgrProbe {
    explicit CAppStateMgrProbe(const CAppStateMgr& object) : mObject(object) {}
    // Focus losses not yet matched by a gain; 0 or below means active.
    int32_t GetBackgroundCount() const { return mObject.mBackgroundCount; }

    const CAppStateMgr& mObject;
};

// The checkpoints a manager read, as its tests and fuzz target walk them.
struct CCheckPointMgrProbe {
    explicit CCheckPointMgrProbe(const CCheckPointMgr& object) : mObject(object) {}
    const std::vector<CCheckPointMgr::TCheckPoint>& CheckPoints() const { return mObject.mCheckPoints; }

    const CCheckPointMgr& mObject;
};

// The contacts a collision puppeteer keeps until it handles them, as its
// tests read them.
struct CCollisionPuppeteerProbe {
    explicit CCollisionPuppeteerProbe(const CCollisionPuppeteer& object) : mObject(object) {}
    const std::vector<TCollisionInfo>& GetCollisions() const { return mObject.mCollisions; }

    const CCollisionPuppeteer& mObject;
};

// The difficulty's spawn tables, as its tests read them.
struct CDifficultySettingsProbe {
    explicit CDifficultySettingsProbe(const CDifficultySettings& object) : mObject(object) {}
    const std::vector<CDifficultySettings::TSpawnModifier>& GetMaxEnemiesTable() const { return mObject.mMaxEnemies; }
    const std::vector<CDifficultySettings::TSpawnModifier>& GetNumberSpawnedTable() const {
        return mObject.mNumberSpawned;
    }

    const CDifficultySettings& mObject;
};

// The pick-up offered to the entity, as its tests read it.
struct CEntityAwarenessProbe {
    explicit CEntityAwarenessProbe(const CEntityAwareness& object) : mObject(object) {}
    const TPickupCollectibleInfo& GetPickupCollectible() const { return mObject.mPickupCollectible; }

    const CEntityAwareness& mObject;
};

// The base rotation a first-person camera turns from (the identity unless
// a test sets it).
struct CFPSCameraProbe {
    explicit CFPSCameraProbe(const CFPSCamera& object) : mObject(object) {}
    const numeric::TQuaternion<float>& GetBase() const { return mObject.mBase; }
    // Kept as given: expected to be a unit quaternion, not normalised.
    static void SetBase(CFPSCamera& camera, const numeric::TQuaternion<float>& base) {
        camera.mBase = base;
        camera.mViewValid = false;
    }

    const CFPSCamera& mObject;
};

// How many templates an effects library holds, as its tests and fuzz target
// count them.
struct CFXLibraryProbe {
    explicit CFXLibraryProbe(const CFXLibrary& object) : mObject(object) {}
    // The global templates, and a level library's own (0 in the game's).
    uint32_t GetGlobalCount() const { return uint32_t(mObject.Global().size()); }
    uint32_t GetLevelCount() const { return uint32_t(mObject.mLevel.size()); }

    const CFXLibrary& mObject;
};

// The rotations queued for the next scene update, as the rotator's tests
// read them.
struct CFrameRotatorProbe {
    explicit CFrameRotatorProbe(const CFrameRotator& object) : mObject(object) {}
    const std::vector<CFrameRotator::TRotation>& GetRotations() const { return mObject.mRotations; }

    const CFrameRotator& mObject;
};

// The free camera's eye, which its tests read and place.
struct CFreeCameraProbe {
    explicit CFreeCameraProbe(CFreeCamera& object) : mObject(object) {}
    CFPSCamera& GetCamera() const { return mObject.mCamera; }

    CFreeCamera& mObject;
};

// The game manager's logic clock, as its tests read it.
struct CGameManagerProbe {
    explicit CGameManagerProbe(const CGameManager& object) : mObject(object) {}
    // The clock's milliseconds: CGameManager::kStartLead at its start.
    uint32_t GetTickClock() const { return mObject.mTickClock; }
    float GetTickFraction() const { return mObject.mTickFraction; }

    const CGameManager& mObject;
};

// The game logger's indentation, as its tests read it.
struct CGR4LoggerProbe {
    explicit CGR4LoggerProbe(const CGR4Logger& object) : mObject(object) {}
    const char* GetIndent() const { return mObject.mIndent; }

    const CGR4Logger& mObject;
};

// The multiplayer module's match configuration and hosts table, as its
// tests read them.
struct CGR4MultiplayerGameModuleProbe {
    explicit CGR4MultiplayerGameModuleProbe(CGR4MultiplayerGameModule& object) : mObject(object) {}
    CMatchConfig* GetMatchConfig() const { return mObject.mMatchConfig; }
    CHostsList& GetHostsList() const { return mObject.mHostsList; }

    CGR4MultiplayerGameModule& mObject;
};

// The settings file's save stamp and file, as the engine's saving tests read them.
struct CSettingsFileProbe {
    explicit CSettingsFileProbe(const CSettingsFile& object) : mObject(object) {}
    int32_t GetSaveStamp() const { return mObject.mSaveStamp; }
    const krt::io::CFileId& GetFile() const { return mObject.mFile; }

    const CSettingsFile& mObject;
};

// The CAchievementsDisplay fields that only its tests read.
struct CAchievementsDisplayProbe {
    explicit CAchievementsDisplayProbe(const CAchievementsDisplay& object) : mObject(object) {}
    const std::vector<EAchievement>& GetQueue() const { return mObject.mQueue; }
    const GVec2<int>& GetBoxPosition() const { return mObject.mBoxPosition; }
    const GVec2<int>& GetBoxSize() const { return mObject.mBoxSize; }
    const GVec2<float>& GetIconRest() const { return mObject.mIconRest; }
    float GetSpeed() const { return mObject.mSpeed; }

    const CAchievementsDisplay& mObject;
};

// The animations table's file, entries and alternates, as its tests,
// benchmark and fuzz target read them.
struct CAnimationsTableProbe {
    explicit CAnimationsTableProbe(const CAnimationsTable& object) : mObject(object) {}
    const resFileId& GetFileId() const { return mObject.mFileId; }
    const std::map<TEntityName, CAnimationData*>& GetAnimations() const { return mObject.mAnimations; }
    const std::vector<CAnimationsTable::TAlternate>& GetAlternates() const { return mObject.mAlternates; }

    const CAnimationsTable& mObject;
};

// The CAnimator fields that only its tests and benchmarks read.
struct CAnimatorProbe {
    explicit CAnimatorProbe(const CAnimator& object) : mObject(object) {}
    uint32_t GetLastFrame() const { return mObject.mLastFrame; }
    const TEntityName& GetTag() const { return mObject.mTag; }
    const TAnimClip& GetClip() const { return mObject.mClip; }
    CAnimator* GetLegs() const { return mObject.mLegs.get(); }

    const CAnimator& mObject;
};

// The AI library's lookup, size and reset that only its tests and fuzz
// target make.
struct CAILibraryProbe {
    explicit CAILibraryProbe(const CAILibrary& object) : mObject(object) {}
    // The behaviour file of the name; null when the table holds none.
    const res::CResLock* FindBehaviour(const TEntityName& name) const {
        const CAILibrary::TEntry* entry = mObject.Find(name);
        return entry != nullptr ? &entry->file : nullptr;
    }
    uint32_t GetCount() const { return uint32_t(mObject.mBehaviours.size()); }
    // Empties the table (the singleton's, between tests).
    static void Clear(CAILibrary& library) { library.mBehaviours.clear(); }

    const CAILibrary& mObject;
};

// The CBehaviour fields that only its tests and benchmarks read.
struct CBehaviourProbe {
    explicit CBehaviourProbe(const CBehaviour& object) : mObject(object) {}
    const TEntityName& GetName() const { return mObject.mName; }
    CAIState* GetCurrentState() const { return mObject.mCurrent; }
    const std::vector<std::pair<TEntityName, CAIState*>>& GetStates() const { return mObject.mStates; }
    const std::vector<int32_t>& GetAlertSounds() const { return mObject.mAlertSounds; }
    bool IsChanging() const { return mObject.mChanging; }

    const CBehaviour& mObject;
};

// The chatter manager's lines, as its tests read them.
struct CChatterManagerProbe {
    explicit CChatterManagerProbe(const CChatterManager& object) : mObject(object) {}
    const dtl::dlList<CChatterManager::TChatter>& GetPlaying() const { return mObject.mPlaying; }
    const dtl::dlList<CChatterManager::TChatter>& GetPending() const { return mObject.mPending; }
    // The tick the type last played at; 0 for none and for a type out of range.
    uint32_t GetLastTick(int32_t type) const {
        return type >= 0 && type < eCommCount ? mObject.mLastTick[type] : 0;
    }

    const CChatterManager& mObject;
};

// The CCutScenesMgr fields that only its tests, benchmark and fuzz target
// read.
struct CCutScenesMgrProbe {
    explicit CCutScenesMgrProbe(const CCutScenesMgr& object) : mObject(object) {}
    int32_t GetCurrent() const { return mObject.mCurrent; }
    const std::vector<CSequence*>& GetSequences() const { return mObject.mSequences; }
    const gfxGuiSpriteBatchObj& GetTextBatch() const { return mObject.mTextBatch; }

    const CCutScenesMgr& mObject;
};

// The debug drawer's shapes still to draw, as its tests read them.
struct CDebugDrawerProbe {
    explicit CDebugDrawerProbe(const CDebugDrawer& object) : mObject(object) {}
    const std::vector<CDebugDrawer::TLine>& GetLines() const { return mObject.mLines; }
    const std::vector<CDebugDrawer::TSphere>& GetSpheres() const { return mObject.mSpheres; }

    const CDebugDrawer& mObject;
};

// The CEngine fields that only its tests read.
struct CEngineProbe {
    explicit CEngineProbe(CEngine& engine) : mEngine(engine) {}
    // The start event Init chose (0 before Init).
    int32_t GetStartEvent() const { return mEngine.mStartEvent; }
    const krt::io::CFileId& GetSettingsFile() const { return CSettingsFileProbe(mEngine.mSettingsFile).GetFile(); }
    CAppStateMgr& GetAppStateMgr() const { return mEngine.mAppStateMgr; }
    // The sound device the sound manager plays on, updated every frame and
    // paused with the focus (empty when no device opened, and after End).
    const sndDevice& GetSoundDevice() const { return mEngine.mSoundDevice; }
    // The lobby the multiplayer modules name their match configuration in.
    TLobby& GetLobby() const { return *mEngine.mLobby; }
    // The settings' time stamp when they last counted as saved: at the start
    // and at each save that wrote the file.
    int32_t GetSaveStamp() const { return CSettingsFileProbe(mEngine.mSettingsFile).GetSaveStamp(); }
    // The weapons table the menus and the levels made with the front end
    // build their weapons in.
    CWeaponLibrary* GetWeaponTable() const { return mEngine.mWeapons.get(); }
    // What the levels' HUDs share, which the tests' levels and HUDs are made
    // over as the game modes make theirs.
    CHUDResources& GetHudResources() const { return *mEngine.mHudResources; }

    CEngine& mEngine;
};

// The CEntityFactory fields that only its tests read, and the reports they
// clear.
struct CEntityFactoryProbe {
    explicit CEntityFactoryProbe(const CEntityFactory& object) : mObject(object) {}
    IEntityLevel* GetLevel() const { return mObject.mLevel; }
    // Reports of the last creations ("entity <name>: ..."), oldest first.
    const std::vector<std::string>& GetReports() const { return mObject.mReports; }
    // Names of the vehicle templates each entity's vehicle was read from,
    // farthest ancestor first (the vehicle itself comes with the vehicles).
    const std::vector<TEntityName>& GetLastVehicleChain() const { return mObject.mLastVehicleChain; }
    static void ClearReports(CEntityFactory& factory) { factory.mReports.clear(); }

    const CEntityFactory& mObject;
};

// The CEntityImpl fields that only its tests read.
struct CEntityImplProbe {
    explicit CEntityImplProbe(const CEntityImpl& object) : mObject(object) {}
    uint32_t GetPuppeteerCount() const { return mObject.mPuppeteerCount; }
    static uint32_t GetEntityCounter() { return CEntityImpl::sEntityCounter; }
    // The id the next entity takes (as the first of a process: 0).
    static void SetEntityCounter(uint32_t next) { CEntityImpl::sEntityCounter = next; }

    const CEntityImpl& mObject;
};

// The CEntityState fields that only its tests read, and the shapes they
// wire in by hand.
struct CEntityStateProbe {
    explicit CEntityStateProbe(const CEntityState& state) : mState(state) {}
    // Ticks since the last damage the player (an ally) dealt; -1: none yet.
    int32_t GetTicksFromLastPlayerDamage() const { return mState.Since(mState.mLastPlayerDamageTick); }
    int32_t GetTicksFromLastAllyDamage() const { return mState.Since(mState.mLastAllyDamageTick); }
    bool IsInvulnerable() const { return mState.mInvulnerable; }
    const std::vector<TSoundHeard>& GetSoundsHeard() const { return mState.mSounds; }
    float GetDamageMultiplier() const { return mState.mDamageMultiplier; }
    float GetShapeHeight() const { return mState.mShapeHeight; }
    bool IsVehicleFirstPerson() const { return mState.mFirstPersonVehicle; }
    bool IsLowDetail() const { return mState.mLowDetail; }
    const gal::TColor& GetAmbientColor() const { return mState.mAmbientColor; }
    float GetMuzzleScale() const { return mState.mMuzzleScale; }
    bool IsFlashActive() const { return mState.mFlashActive; }
    int32_t GetFlashIndex() const { return mState.mFlashIndex; }
    const std::vector<TMuzzle>& GetMuzzles(uint32_t muzzleClass) const { return mState.mMuzzles[muzzleClass]; }
    int32_t GetVehicleSeatMode() const { return mState.mVehicleSeatMode; }
    int32_t GetVehicleSeatFlag() const { return mState.mVehicleSeatFlag; }
    float GetVehicleYaw() const { return mState.mVehicleYaw; }
    const TPhyUserData& GetPhyUserData() const { return mState.mUserData; }
    static void SetPhyGeom(CEntityState& state, phy::CGeom* geom) { state.mGeom = geom; }
    static void SetLogicVolumes(CEntityState& state, phy::CGeom* logicSphere, phy::CGeom* targetVolume) {
        state.mLogicSphere = logicSphere;
        state.mTargetVolume = targetVolume;
    }

    const CEntityState& mState;
};

// The CFXManager fields that only its tests, benchmarks and fuzz target read.
struct CFXManagerProbe {
    explicit CFXManagerProbe(const CFXManager& object) : mObject(object) {}
    // The live effect of the id; null when none is.
    const CFXManager::TActiveEffect* GetEffect(uint32_t id) const { return mObject.Find(id); }
    uint32_t GetLiveCount() const { return uint32_t(mObject.mEffects.size()); }
    // What the last frame's particles covered, in views (the sum over the
    // systems of CParticleSystem::GetDrawnFill).
    float GetFrameFill() const { return mObject.mFrameFill; }
    uint32_t GetNextId() const { return mObject.mNextId; }
    uint32_t GetAmbientSound() const { return mObject.mAmbientSound; }
    float GetAmbientVolume() const { return mObject.mAmbientVolume; }
    uint32_t GetRenderScaleTimer() const { return mObject.mRenderScaleTimer; }
    const std::vector<CFXManager::TBlinkingObj>& GetBlinkingObjects() const { return mObject.mBlinking; }
    const std::vector<gfxScnObj>& GetC4Objects() const { return mObject.mC4Objects; }

    const CFXManager& mObject;
};

// The front end's news tickers and banner flag, as its tests and the
// banner's fuzz target read them.
struct CFrontEndNewsProbe {
    explicit CFrontEndNewsProbe(const CFrontEndNews& object) : mObject(object) {}
    const std::vector<CFrontEndNews::TTicker>& GetTickerList() const { return mObject.mTickers; }
    bool IsBannerReady() const { return mObject.mBannerReady; }

    const CFrontEndNews& mObject;
};

// The CFPSGame fields that only its tests read.
struct CFPSGameProbe {
    explicit CFPSGameProbe(const CFPSGame& object) : mObject(object) {}
    int32_t GetRemainingSubLevels() const { return mObject.mRemainingSubLevels; }
    bool IsForcedPause() const { return mObject.mForcedPause; }
    int32_t GetInputDelay() const { return mObject.mInputDelay; }

    const CFPSGame& mObject;
};

// The CFonts fields that only its tests read.
struct CFontsProbe {
    explicit CFontsProbe(const CFonts& object) : mObject(object) {}
    int32_t GetLoadedClass() const { return mObject.mLoadedClass; }

    const CFonts& mObject;
};

// The CHUD fields that only its tests read, and its batch, which they set
// up (glyphs, white texel, sprite scale).
struct CHUDProbe {
    explicit CHUDProbe(const CHUD& hud) : mHud(hud) {}
    bool IsMultiplayer() const { return mHud.mMultiplayer; }
    bool IsArrowVisible() const { return mHud.mCompass.mVisible; }
    // The countdown shown in ticks, -1 for none.
    int32_t GetCountdown() const { return mHud.mWarnings.mCountdownTicks; }
    bool InGameCutscene() const { return mHud.mInGameCutscene; }
    // The screen in reference pixels (the device layout's).
    float ScreenWidth() const { return mHud.Batch().ScreenWidth(); }
    float ScreenHeight() const { return mHud.Batch().ScreenHeight(); }
    const GVec2<float>& ScreenCenter() const { return mHud.Batch().ScreenCenter(); }
    static CHUDBatch& Batch(CHUD& hud) { return hud.mBatch; }
    // The painter the parts draw through and the laid-out texts.
    static IHUDPainter& Painter(CHUD& hud) { return hud.mBatch; }
    static CHUDTextSprites& Texts(CHUD& hud) { return hud.mTexts; }
    // The GUI context its texts are laid out in and its batch draws with
    // (none: nothing is laid out, the batch is emptied).
    static void SetContext(CHUD& hud, gui::CContext* context) {
        hud.mTexts.SetContext(context);
        hud.mBatch.SetCanvas(context != nullptr ? &hud.mResources.Canvas() : nullptr);
    }

    const CHUD& mHud;
};

// The fade's rate and hold, as its tests read them.
struct CHUDFadeProbe {
    explicit CHUDFadeProbe(const CHUDFade& object) : mObject(object) {}
    float FadeRate() const { return mObject.mFadeRate; }
    float FadeHold() const { return mObject.mFadeHold; }

    const CHUDFade& mObject;
};

// The icons' health figure and the air strike's panel (Show of
// eIconAirStrike, the binoculars'), as their tests read them.
struct CHUDIconsProbe {
    explicit CHUDIconsProbe(const CHUDIcons& object) : mObject(object) {}
    uint32_t HealthNumber() const { return mObject.mHealthNumber; }
    bool IsAirStrikePanelShown() const { return mObject.mAirStrikePanel; }

    const CHUDIcons& mObject;
};

// The CInvitationDisplay fields that only its tests read.
struct CInvitationDisplayProbe {
    explicit CInvitationDisplayProbe(const CInvitationDisplay& object) : mObject(object) {}
    bool IsShown() const { return mObject.mState != CInvitationDisplay::eHidden; }
    uint32_t GetStateTime() const { return mObject.mStateTime; }
    // x, y, width, height of the area that accepts a touch, as of the last
    // Render.
    const float* GetTouchRect() const { return mObject.mTouchRect; }
    const gfxGuiSpriteDesc& GetIconSprite() const { return mObject.mIcon; }
    const gfxGuiSpriteDesc& GetBoxSprite() const { return mObject.mBox; }
    const gfxGuiSpriteDesc& GetTextSprite() const { return mObject.mTextSprite; }

    const CInvitationDisplay& mObject;
};

// The player controller's eye, host and pick-up button, as its tests read
// them.
struct CPlayerControllerProbe {
    explicit CPlayerControllerProbe(const CPlayerController& object) : mObject(object) {}
    GVec3<float> GetPosition() const { return mObject.mCamera.GetPosition(); }
    IPlayerHost* GetHost() const { return mObject.mServices.mHost; }
    bool IsPickUpIconEnabled() const { return mObject.mPickupIconInUse; }

    const CPlayerController& mObject;
};

// What the level's tests reach of it beyond its callers: its parts and
// records, and the seams they swap their fakes into.
struct CLevelImplProbe {
    explicit CLevelImplProbe(CLevelImpl& level) : mLevel(level) {}
    // The world services the level calls (effects, spawns, checkpoints,
    // objectives, HUD); entries left null keep the level's own (its effects
    // manager, spawns, checkpoints and objectives, the HUD it was made with).
    void SetWorldServices(const TWorldServices& services) const {
        CLevelImpl& level = mLevel;
        level.mServices.mFX = services.mFX != nullptr ? services.mFX : level.mOwnFX.get();
        level.mServices.mSpawns = services.mSpawns != nullptr ? services.mSpawns : &level.mOwnSpawns;
        level.mServices.mCheckpoints =
            services.mCheckpoints != nullptr ? services.mCheckpoints : &level.mOwnCheckpoints;
        level.mServices.mObjectives = services.mObjectives != nullptr ? services.mObjectives : &level.mOwnObjectives;
        level.mServices.mHud = services.mHud != nullptr ? services.mHud : level.mOwnHud.get();
        if (level.mFactory != nullptr) level.mFactory->SetHud(level.mServices.mHud);
        // An initialised chatter follows the level to its new effects manager.
        if (level.mChatter->GetFXManager() != nullptr && level.mServices.mFX != nullptr) {
            level.mChatter->Init(level.mServices.mFX);
        }
    }
    // Called before each phase of the tick; null for none.
    void SetPhaseObserver(ITickPhaseObserver* observer) const { mLevel.mPhaseObserver = observer; }
    // The level's own tuning, for a level tuned apart from the game's.
    TGameParams& GetGameParams() const { return mLevel.mGameParams; }
    void SetAllyEntity(CEntityImpl* entity) const { mLevel.mAlly = entity; }
    CLevelCollisions& GetCollisions() const { return mLevel.mCollisions; }
    CLevelEntityPhases& GetEntityPhases() const { return mLevel.mEntityPhases; }
    CLevelAreaEffects& GetAreaEffects() const { return mLevel.mAreaEffects; }
    // What the mission script's actions reach of the level.
    CLevelScriptHost& GetScriptHost() const { return mLevel.mScript; }
    const IPlayerHost& GetPlayerHost() const { return mLevel.mPlayerHost; }
    // The checkpoint recorded last (or restored while loading); -1 before any.
    int32_t GetLastCheckPoint() const { return mLevel.mLastCheckPoint; }
    // Input reaches the player from load step 4 to End.
    bool IsInputEnabled() const { return mLevel.mInputEnabled; }
    gfxScene GetPlayerGfxScene() const { return mLevel.mPlayerScene; }
    gfxScnCam GetRenderCamera() const { return mLevel.mRenderCamera; }
    // Geoms the level file made; destroyed with the level.
    uint32_t GetStaticGeomCount() const { return uint32_t(mLevel.mStaticGeoms.size()); }
    const std::vector<phyGeom>& GetStaticGeoms() const { return mLevel.mStaticGeoms; }
    // The cameras (the game camera, the active camera and the eye), the
    // scene camera the level renders through and the fog.
    CLevelCameras& GetCameras() const { return mLevel.mCameras; }
    gfxScnCam GetCamera() const { return mLevel.mCamera; }
    const CLevelFog& GetFog() const { return mLevel.mFog; }

    CLevelImpl& mLevel;
};

// The parts of the match a level holds, as the tests reach them.
struct CLevelMatchProbe {
    explicit CLevelMatchProbe(const CLevelMatch& object) : mObject(object) {}
    CLevelMultiplayer& GetMultiplayer() const { return *mObject.mMatch; }
    CLevelMatchWorld& GetWorld() const { return *mObject.mWorld; }
    CScoreBoard& GetScoreBoard() const { return *mObject.mBoard; }

    const CLevelMatch& mObject;
};

// The CLevelMultiplayer fields that only its tests read.
struct CLevelMultiplayerProbe {
    explicit CLevelMultiplayerProbe(CLevelMultiplayer& match) : mMatch(match) {}
    const std::vector<TMatchPlayer>& GetPlayers() const { return mMatch.mRoster.Players(); }
    const std::vector<TMatchProjectile>& GetActiveProjectiles() const { return mMatch.mActiveProjectiles; }
    // The life the host holds of a player (its own player's: its entity's);
    // -1 for no such player.
    float GetAuthorityLife(uint8_t gamePlayerId) const { return mMatch.mAuthority.Life(gamePlayerId); }
    // The match's message container (the session's bindings of the table).
    const krtNetMsgDescContainer& GetMessageContainer() const { return mMatch.mLink.mMsgDescs; }
    // Records dropped for their sender or their contents.
    uint32_t GetRefusedCount() const { return mMatch.mLink.mRefused; }
    bool IsRespawnRequested() const { return mMatch.mRespawnRequested; }
    bool IsWaitingForOwnPlayer() const { return mMatch.mWaitingForOwnPlayer; }
    // The session id of the player whose entity (or a thing he owns) has
    // this id; invalid for none.
    krtNetInt64 GetPlayerIdFromEntity(uint32_t entityId) const {
        const TMatchPlayer* row = mMatch.mRoster.FindByEntityId(ParentEntityId(entityId));
        return row != nullptr && ParentEntityId(entityId) != 0 ? row->id : comPlayerIdInvalid;
    }
    // The match entity of the player of that game player id; 0 for none.
    TMatchEntity GetEntityOfGamePlayer(uint8_t gamePlayerId) const {
        const TMatchPlayer* row = mMatch.mRoster.FindByGamePlayerId(gamePlayerId);
        return row != nullptr ? row->entity : 0;
    }

    CLevelMultiplayer& mMatch;
};

// The lobby's fields that only its tests and fuzz target read.
struct CMatchConfigProbe {
    explicit CMatchConfigProbe(const CMatchConfig& object) : mObject(object) {}
    bool IsMatchSetup() const { return mObject.mMatchSetup; }
    uint32_t GetPlayerConfigCount() const { return uint32_t(mObject.mPlayerConfigs.size()); }
    const std::vector<krtNetInt64>& GetInitialPlayers() const { return mObject.mInitialPlayers; }

    const CMatchConfig& mObject;
};

// The match pick-ups' grants, exchanges and drops, as their tests read them.
struct CMatchPickupsProbe {
    explicit CMatchPickupsProbe(const CMatchPickups& object) : mObject(object) {}
    const std::vector<CMatchPickups::TDisabledPickup>& GetDisabledPickups() const { return mObject.mDisabledPickups; }
    const std::map<uint32_t, uint32_t>& GetPendingRemotePickups() const { return mObject.mPendingRemotePickups; }
    const std::map<uint32_t, CMatchPickups::TWeaponDrop>& GetWeaponDrops() const { return mObject.mWeaponDrops; }

    const CMatchPickups& mObject;
};

// The marks a mode animator carries, as its tests read and set them.
struct CModeAnimatorProbe {
    explicit CModeAnimatorProbe(const CModeAnimator& object) : mObject(object) {}
    const std::vector<TEntityName>& GetMarks() const { return mObject.mMarks; }
    static void SetMarks(CModeAnimator& animator, const std::vector<TEntityName>& marks) { animator.mMarks = marks; }

    const CModeAnimator& mObject;
};

// The CSceneParser fields that only its tests read.
struct CSceneParserProbe {
    explicit CSceneParserProbe(const CSceneParser& object) : mObject(object) {}
    int32_t GetStep() const { return mObject.mStep; }

    const CSceneParser& mObject;
};

// The CObjectivesMgr fields that only its tests read, and the clock they
// set.
struct CObjectivesMgrProbe {
    explicit CObjectivesMgrProbe(const CObjectivesMgr& object) : mObject(object) {}
    bool IsInitialised() const { return mObject.mInitialised; }
    const TObjective::TList& Objectives() const { return mObject.mObjectives; }
    // Completion order, oldest first.
    const std::vector<const TObjective*>& CompletedObjectives() const { return mObject.mCompletedObjectives; }
    CObjectivesStatsProvider* GetProvider() const { return mObject.mProvider; }
    // The clock of the last update time (the engine's milliseconds by
    // default).
    static void SetClock(CObjectivesMgr& manager, CObjectivesMgr::TClock clock) { manager.mClock = clock; }

    const CObjectivesMgr& mObject;
};

// The CObjectivesStatsProvider field that only its tests read.
struct CObjectivesStatsProviderProbe {
    explicit CObjectivesStatsProviderProbe(const CObjectivesStatsProvider& object) : mObject(object) {}
    // The rows as last rebuilt.
    const std::vector<CObjectivesStatsProvider::TItem>& Items() const { return mObject.mItems; }

    const CObjectivesStatsProvider& mObject;
};

// The CScriptAction fields that only its tests read.
struct CScriptActionProbe {
    explicit CScriptActionProbe(const CScriptAction& object) : mObject(object) {}
    // The tick the action entered its state on.
    uint32_t GetStateTick() const { return mObject.mStateTick; }
    const std::vector<CScriptAction::TConditionsGroup>& GetActivationGroups() const { return mObject.mConditions; }
    const std::vector<CScriptAction::TConditionsGroup>& GetFinishGroups() const { return mObject.mFinish; }

    const CScriptAction& mObject;
};

// The CScriptAction_AllyCombat fields that only its tests read.
struct CScriptAction_AllyCombatProbe {
    explicit CScriptAction_AllyCombatProbe(const CScriptAction_AllyCombat& object) : mObject(object) {}
    const std::vector<std::unique_ptr<CScriptAction>>& GetSteps() const { return mObject.mSteps; }
    bool IsFinishRequested() const { return mObject.mFinishRequested; }

    const CScriptAction_AllyCombat& mObject;
};

// The CScriptAction_BullseyeActive fields that only its tests read.
struct CScriptAction_BullseyeActiveProbe {
    explicit CScriptAction_BullseyeActiveProbe(const CScriptAction_BullseyeActive& object) : mObject(object) {}
    int32_t GetTimeTicks() const { return mObject.mTimeTicks; }
    const std::vector<EWeaponClass>& GetWeaponClasses() const { return mObject.mWeaponClasses; }

    const CScriptAction_BullseyeActive& mObject;
};

// The CScriptAction_FollowRails fields that only its tests read.
struct CScriptAction_FollowRailsProbe {
    explicit CScriptAction_FollowRailsProbe(const CScriptAction_FollowRails& object) : mObject(object) {}
    int32_t GetPhase() const { return mObject.mPhase; }
    int32_t GetDirection() const { return mObject.mDirection; }
    int32_t GetNodeIndex() const { return mObject.mNode; }
    const TPath* GetPath() const { return mObject.mPath; }

    const CScriptAction_FollowRails& mObject;
};

// The CScriptAction_HighlightControl field that only its tests read.
struct CScriptAction_HighlightControlProbe {
    explicit CScriptAction_HighlightControlProbe(const CScriptAction_HighlightControl& object) : mObject(object) {}
    int32_t GetHighlightId() const { return mObject.mHighlightId; }

    const CScriptAction_HighlightControl& mObject;
};

// The CScriptAction_SetStageAlertness field that only its tests read.
struct CScriptAction_SetStageAlertnessProbe {
    explicit CScriptAction_SetStageAlertnessProbe(const CScriptAction_SetStageAlertness& object) : mObject(object) {}
    const std::vector<int32_t>& GetStages() const { return mObject.mStages; }

    const CScriptAction_SetStageAlertness& mObject;
};

// The CScriptAction_ShowMsg field that only its tests read.
struct CScriptAction_ShowMsgProbe {
    explicit CScriptAction_ShowMsgProbe(const CScriptAction_ShowMsg& object) : mObject(object) {}
    const std::vector<CScriptAction_ShowMsg::TMessage>& GetMessages() const { return mObject.mMessages; }

    const CScriptAction_ShowMsg& mObject;
};

// The CScriptAction_Spawn field that only its tests read.
struct CScriptAction_SpawnProbe {
    explicit CScriptAction_SpawnProbe(const CScriptAction_Spawn& object) : mObject(object) {}
    // The spawn's index in the level's spawn manager; -1 before Load.
    int32_t GetSpawnIndex() const { return mObject.mSpawn; }

    const CScriptAction_Spawn& mObject;
};

// The CScriptAction_Wait field that only its tests read.
struct CScriptAction_WaitProbe {
    explicit CScriptAction_WaitProbe(const CScriptAction_Wait& object) : mObject(object) {}
    const CScriptAction_Wait::TEntitiesKilled& GetKilled() const { return mObject.mKilled; }

    const CScriptAction_Wait& mObject;
};

// The score board's lines and tables, as its tests read them.
struct CScoreBoardProbe {
    explicit CScoreBoardProbe(const CScoreBoard& object) : mObject(object) {}
    const std::vector<CScoreBoard::TScore>& GetScores() const { return mObject.mScores; }
    const CScoreProvider& GetProvider(uint32_t index) const { return mObject.mProviders[index]; }

    const CScoreBoard& mObject;
};

// The CSequence fields that only its tests read.
struct CSequenceProbe {
    explicit CSequenceProbe(const CSequence& object) : mObject(object) {}
    int32_t GetCurrentShot() const { return mObject.mCurrentShot; }
    const std::vector<CSequence::TShot>& GetShots() const { return mObject.mShots; }
    int32_t GetCurrentSubtitle() const { return mObject.mCurrentSubtitle; }
    const std::vector<CSequence::TSubtitle>& GetSubtitles() const { return mObject.mSubtitles; }
    uint32_t GetSoundTrack() const { return mObject.mSoundTrack; }
    uint32_t GetPlayingSound() const { return mObject.mPlayingSound; }
    float GetTimeDelay() const { return mObject.mTimeDelay; }

    const CSequence& mObject;
};

// The last mission started, as the stats provider's end report reads it.
struct CStatsProviderProbe {
    explicit CStatsProviderProbe(const CStatsProvider& stats) : mStats(stats) {}
    uint32_t GetResult() const { return mStats.mResult; }
    float GetDamageTaken() const { return mStats.mDamage; }
    uint32_t GetKillStreak() const { return mStats.mKillStreak; }
    uint32_t GetAllyKillRun() const { return mStats.mAllyKillRun; }
    const CStatsProvider::TStr& GetSessionKindName() const { return mStats.mSessionKind; }
    const uint32_t* GetSpawnsByClass() const { return mStats.mSpawns; }
    const uint32_t* GetDeathsByClass() const { return mStats.mDeaths; }
    const uint32_t* GetKillsByClass() const { return mStats.mKills; }

    const CStatsProvider& mStats;
};

// What the sound manager's tests ask of it beyond its callers: whether an
// id is registered and loaded, its instances, volumes and noted calls, and
// the fades stepped without a frame.
struct CSoundManagerProbe {
    explicit CSoundManagerProbe(CSoundManager& manager) : mManager(manager) {}
    // The configuration Init reads instead of "data/sound_config.bin" (an
    // empty lock: the file again).
    void SetConfig(const res::CResLock& config) { mManager.mConfig = config; }
    bool IsRegistered(uint32_t sound) const {
        return sound != CSoundManager::kNone && mManager.FindSound(sound) != nullptr;
    }
    bool IsLoaded(uint32_t sound) const {
        const CSoundManager::TSound* record = mManager.FindSound(sound);
        return record != nullptr && !record->mSound.IsEmpty();
    }
    // Runs the fade step `steps` times.
    void AdvanceFades(uint32_t steps) {
        for (uint32_t i = 0; i < steps && !mManager.mFades.empty(); ++i) mManager.FadeStep();
    }
    bool IsInstance(uint32_t instance) const { return mManager.mInstances.count(instance) != 0; }
    bool IsPaused() const { return mManager.mPaused; }
    uint32_t GetInstanceCount() const { return uint32_t(mManager.mInstances.size()); }
    double GetLoadedDuration() const { return mManager.mLoadedDuration; }
    uint32_t GetFadeCount() const { return uint32_t(mManager.mFades.size()); }
    float GetMusicVolume() const { return mManager.mMusicVolume; }
    float GetFXVolume() const { return mManager.mFXVolume; }
    bool IsMuted() const { return mManager.mMute; }
    // The last calls the manager noted, oldest first.
    const std::deque<std::string>& GetCalls() const { return mManager.mCalls; }
    void ClearCalls() { mManager.mCalls.clear(); }

    CSoundManager& mManager;
};

// The CSystemErrorsDisplay fields that only its tests read.
struct CSystemErrorsDisplayProbe {
    explicit CSystemErrorsDisplayProbe(const CSystemErrorsDisplay& object) : mObject(object) {}
    bool IsVisible() const { return mObject.mVisible; }
    uint32_t GetCounter() const { return mObject.mCounter; }
    float GetY() const { return mObject.mY; }
    const gfxGuiSpriteDesc& GetTextSprite() const { return mObject.mTextSprite; }
    const gfxGuiSpriteBatchObj& GetBatch() const { return mObject.mBatch.Get(); }

    const CSystemErrorsDisplay& mObject;
};

// The CTargetingSystem fields that only its tests read.
struct CTargetingSystemProbe {
    explicit CTargetingSystemProbe(const CTargetingSystem& object) : mObject(object) {}
    int32_t GetCheckReason() const { return mObject.mCheckReason; }
    // Still to examine, the last first.
    const std::vector<CTargetingSystem::TTarget>& GetCandidates() const { return mObject.mTargets; }
    const TFocusOnTarget& GetFocus() const { return mObject.mFocus; }
    const GVec3<float>& GetLastPlayerPosition() const { return mObject.mLastPlayerPos; }

    const CTargetingSystem& mObject;
};

// The game camera's fields as its tests read them.
struct CGameCameraProbe {
    explicit CGameCameraProbe(const CGameCamera& camera) : mCamera(camera) {}
    const TCameraParameters& GetCurrent() const { return mCamera.mCurrent; }
    const GMat3x4<float>& GetCurrentView() const { return mCamera.mCurrentView; }
    const GMat3x4<float>& GetCurrentModel() const { return mCamera.mCurrentModel; }
    float GetPitch() const { return mCamera.mPitch; }
    float GetYaw() const { return mCamera.mYaw; }
    float GetRoll() const { return mCamera.mRoll; }
    float GetInertia() const { return mCamera.mInertia; }
    float GetFov() const { return mCamera.mFov; }
    float GetZoom() const { return mCamera.mZoom; }
    float GetThirdPersonDistance() const { return mCamera.mThirdPersonDistance; }
    float GetThirdPersonFraction() const { return mCamera.mThirdPersonFraction; }
    float GetShakeAmplitude() const { return mCamera.mShakeAmplitude; }
    uint32_t GetShakeTicks() const { return mCamera.mShakeTicks; }
    const GVec3<float>& GetShake() const { return mCamera.mShake; }
    uint32_t GetDeathTicks() const { return mCamera.mDeathTicks; }
    float GetCrouchOffset() const { return mCamera.mCrouchOffset; }
    float GetHeight() const { return mCamera.mHeight; }
    uint32_t GetTickCount() const { return mCamera.mTickCount; }

    const CGameCamera& mCamera;
};

// The markers' objective distance, as their tests read it.
struct CHUDMarkersProbe {
    explicit CHUDMarkersProbe(const CHUDMarkers& object) : mObject(object) {}
    float ObjectiveVisibilityDistance() const { return mObject.mObjectiveVisibilityDistance; }

    const CHUDMarkers& mObject;
};

// Whether a tap closed a message since the last TakeTap, left as it is.
struct CHUDMessagesProbe {
    explicit CHUDMessagesProbe(const CHUDMessages& object) : mObject(object) {}
    bool Tapped() const { return mObject.mTapped; }

    const CHUDMessages& mObject;
};

// The hint's update counter, as its tests read it.
struct CInviteFriendsAnimationsProbe {
    explicit CInviteFriendsAnimationsProbe(const CInviteFriendsAnimations& object) : mObject(object) {}
    uint32_t GetFrame() const { return mObject.mFrame; }

    const CInviteFriendsAnimations& mObject;
};

// The title sequence's frame counter, as its tests read it.
struct CSplashScreenAnimationsProbe {
    explicit CSplashScreenAnimationsProbe(const CSplashScreenAnimations& object) : mObject(object) {}
    uint32_t GetFrame() const { return mObject.mFrame; }

    const CSplashScreenAnimations& mObject;
};

// The leader board's table, as its tests read it.
struct CLeaderBoardProbe {
    explicit CLeaderBoardProbe(const CLeaderBoard& object) : mObject(object) {}
    CLeaderBoardProvider* GetProvider() const { return mObject.mProvider; }

    const CLeaderBoard& mObject;
};

// How many ids the online scores hold, as their tests read it.
struct CNetUserScoresProbe {
    explicit CNetUserScoresProbe(const CNetUserScores& object) : mObject(object) {}
    uint32_t GetCount() const { return mObject.mScores.size(); }

    const CNetUserScores& mObject;
};

// The friends' records, as the profile's tests read them.
struct CPlayerProfileProviderProbe {
    explicit CPlayerProfileProviderProbe(const CPlayerProfileProvider& object) : mObject(object) {}
    const std::vector<CPlayerProfileProvider::TPlayerHistory>& GetFriendsHistory() const { return mObject.mFriends; }

    const CPlayerProfileProvider& mObject;
};

// The ambient effects playing, as the level's tests read them.
struct CLevelAreaEffectsProbe {
    explicit CLevelAreaEffectsProbe(const CLevelAreaEffects& object) : mObject(object) {}
    const std::vector<TAmbientEffect>& GetAmbientEffects() const { return mObject.mAmbientEffects; }

    const CLevelAreaEffects& mObject;
};

// The game camera a test puts in the own one's place (null: the own one
// again); not owned, removed before it goes.
struct CLevelCamerasProbe {
    static void SetGameCamera(CLevelCameras& cameras, ICameraController* camera) { cameras.mGameCameraHook = camera; }
};

// The weapon contact damage is dealt with, as the level's tests read it.
struct CLevelCollisionsProbe {
    explicit CLevelCollisionsProbe(const CLevelCollisions& object) : mObject(object) {}
    CWeapon* GetTouchWeapon() const { return mObject.mTouchWeapon.Get(); }

    const CLevelCollisions& mObject;
};

// The impacts not yet listened to, as the level's tests read them.
struct CLevelHearingProbe {
    explicit CLevelHearingProbe(const CLevelHearing& object) : mObject(object) {}
    const std::vector<TProjectileSound>& GetProjectileSounds() const { return mObject.mProjectileSounds; }

    const CLevelHearing& mObject;
};

// A multiplayer part a test sets apart from the match; not owned: the test
// clears it before it goes.
struct CLevelMatchHostProbe {
    static void SetMultiplayer(CLevelMatchHost& host, ILevelMultiplayer* multiplayer) {
        host.mMultiplayer = multiplayer;
    }
};

// How many spawns the level holds, as the tests read it.
struct CLevelSpawnsProbe {
    explicit CLevelSpawnsProbe(const CLevelSpawns& object) : mObject(object) {}
    uint32_t GetSpawnCount() const { return uint32_t(mObject.mSpawnList.size()); }

    const CLevelSpawns& mObject;
};

// The level-of-detail sets and the occlusion groups, as the scene parser's
// tests read them.
struct CLevelVisibilityProbe {
    explicit CLevelVisibilityProbe(const CLevelVisibility& object) : mObject(object) {}
    const std::vector<TLOD>& GetLODs() const { return mObject.mLODs; }
    const std::vector<TOcclusionGroup>& GetOcclusionGroups() const { return mObject.mOcclusionGroups; }

    const CLevelVisibility& mObject;
};

// The match's clock, as its tests read it.
struct CMatchOutcomeProbe {
    explicit CMatchOutcomeProbe(const CMatchOutcome& object) : mObject(object) {}
    uint32_t ElapsedTicks() const { return mObject.mElapsedTicks; }

    const CMatchOutcome& mObject;
};

// Whether the multiplayer mode is initialised, as its tests read it.
struct CMultiplayerProbe {
    explicit CMultiplayerProbe(const CMultiplayer& object) : mObject(object) {}
    bool IsInitialised() const { return mObject.mInitialised; }

    const CMultiplayer& mObject;
};

// The ticks the air strike's designator has locked, as its tests read them.
struct CPlayerAirStrikeProbe {
    explicit CPlayerAirStrikeProbe(const CPlayerAirStrike& object) : mObject(object) {}
    uint32_t GetLockTicks() const { return mObject.mLockTicks; }

    const CPlayerAirStrike& mObject;
};

// The checkpoint a restore waits for (-1: none), as the tests read it.
struct CScriptMgrProbe {
    explicit CScriptMgrProbe(const CScriptMgr& object) : mObject(object) {}
    int32_t GetPendingRestore() const { return mObject.mPendingRestore; }

    const CScriptMgr& mObject;
};

// How many singletons are registered, as the tests read it.
struct CSingletonRepositoryProbe {
    explicit CSingletonRepositoryProbe(const CSingletonRepository& object) : mObject(object) {}
    int32_t GetCount() const { return mObject.mCount; }

    const CSingletonRepository& mObject;
};

// The HUD the weapons library's new weapons register with, as the tests
// read it.
struct CWeaponLibraryProbe {
    explicit CWeaponLibraryProbe(const CWeaponLibrary& object) : mObject(object) {}
    CHUDSprites* GetSprites() const { return mObject.mSprites; }

    const CWeaponLibrary& mObject;
};

}  // namespace GR4
}  // namespace vdl
