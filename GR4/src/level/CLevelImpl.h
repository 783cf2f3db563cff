// The level: scenes, cameras, the two physics universes and the level-wide
// settings of one loaded map, and the owner of its parts (the entity
// registry, the scenery's visibility, the stages, the hearing, the rays, the
// cameras, the collisions, the place-bound effects, the physics records, the
// log of firsts, the delayed vulnerabilities, the debug orders, the player
// host, the player's log, the script host, the match host, the entity
// phases, the loading, the fog, the cutscenes and the pause), each of its
// own files. Built by CLevel::CreateLevel, loaded over several frames by
// LoadStep, run by OnTick and OnFrame in a fixed order of phases, torn down
// by End. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/CChatterManager.h"
#include "entity/CEntity.h"
#include "entity/IEntityPuppeteer.h"
#include "entity/ILocalPlayerPhases.h"
#include "level/CLevel.h"
#include "level/CEntityRegistry.h"
#include "level/CLevelAnimationLog.h"
#include "level/CLevelAreaEffects.h"
#include "level/CLevelBlasts.h"
#include "level/CLevelCameras.h"
#include "level/CLevelCollisions.h"
#include "level/CLevelCutscenes.h"
#include "level/CLevelEntityPhases.h"
#include "level/CLevelFirsts.h"
#include "level/CLevelFog.h"
#include "level/CLevelHearing.h"
#include "level/CLevelLoading.h"
#include "level/CLevelMatchHost.h"
#include "level/CLevelOrders.h"
#include "level/CLevelPause.h"
#include "level/CLevelPhysicsRecords.h"
#include "level/CLevelPlayerHost.h"
#include "level/CLevelPlayerLog.h"
#include "level/CLevelRays.h"
#include "level/CLevelScriptHost.h"
#include "level/CLevelStages.h"
#include "level/CLevelVisibility.h"
#include "level/CLevelVulnerabilityDelays.h"
#include "core/ILoadingLevel.h"
#include "data/TGameParams.h"
#include "level/LevelTypes.h"
#include "logic/CLogicMap.h"
#include "scene/CFrameRotator.h"
#include "scene/CSpawn.h"
#include "scene/cutscenes/CCutScenesMgr.h"
#include "scene/cutscenes/ICutsceneLevel.h"
#include "sense/AreaDamage.h"
#include "scene/CWeapon.h"
#include "scene/CWorldServices.h"
#include "scene/ISceneLevel.h"
#include "gal/CStateManagerBase.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"
#include "gfx/gfxScnCam.h"
#include "numeric/CAdditiveRandom.h"
#include "numeric/CRandomStream.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "phy/CGeom.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {
class CAPI;
class CManager;
class CWorld;
}  // namespace gfx
namespace res {
class CResManager;
}
namespace krt {
namespace input {
union TInputEvent;
}
}  // namespace krt

namespace GR4 {

class CGameEngine;
class CEntityImpl;
class ICameraController;
class CWeaponLibrary;
class CEntityFactory;
class CFXLibrary;

class CLevelImpl : public ILoadingLevel, public ISceneLevel, public ICutsceneLevel, public ILevelSettingsReader {
public:
    using TStr = CLevel::TStr;

    explicit CLevelImpl(const TStr& name);
    // Ends a level that is still initialised.
    ~CLevelImpl() override;
    CLevelImpl(const CLevelImpl&) = delete;
    CLevelImpl& operator=(const CLevelImpl&) = delete;

    // Life cycle.
    // `hud`: the resources of the HUD the level makes and draws into from
    // here to End unless a test swaps in another; not owned, they outlive
    // the level.
    // `weapons`: the weapons table (the front end's; not owned, it outlives
    // the level), whose weapons are dropped at the level's start and end;
    // null: the level loads a table of its own.
    void Init(CGameEngine& engine, CHUDResources& hud, ELevelLoadType type, CWeaponLibrary* weapons = nullptr);
    // Reads the fog, applies it and starts loading with this level file.
    void Load(const res::CResLock& level);
    // One loading step a call (the loading's); true once loading is complete.
    bool LoadStep() override { return mLoad.Step(); }
    float GetLoadProgress() const override { return mLoad.GetProgress(); }
    // Tears the level down: no entity, geom or scene object is left.
    void End();

    // Tick and frame.
    void OnTick();
    void OnFrame(int32_t milliseconds, float fraction);
    // The pause (the game mode's pause and resume) and the cutscenes (the
    // level file's, their skip).
    CLevelPause& GetPause() { return mPause; }
    CLevelCutscenes& GetCutscenes() { return mCutscenes; }
    CCutScenesMgr& GetCutSceneManager() override { return mCutscenes.GetManager(); }
    // Offers the event to the player's controller once loading has finished
    // and while not paused (else ReleaseInput); always true (the event is
    // taken).
    bool ProcessInput(const krt::input::TInputEvent& event);
    // An event nothing listens to (the level paused or loading, the mode's
    // input held back): a touch's end or a key's release still lets go of
    // what it held in the player's controls.
    void ReleaseInput(const krt::input::TInputEvent& event) const;
    // The HUD and the game camera re-read their settings.
    void UpdateFromSettings() override;

    // The game camera, the active camera and the eye (the cameras').
    ICameraController* GetGameCamera() const override { return mCameras.GetGameCamera(); }
    const TWorldServices& GetWorldServices() const override { return mServices; }
    // From Init to End only: the level's own over the game's.
    CFXLibrary& GetEffectsLibrary() const override;
    CFXManager* GetFX() const override { return mServices.mFX; }
    numeric::CRandomStream& GetEffectsRandom() const override { return mEffectsRandom; }
    numeric::CAdditiveRandom& GetLogicRandom() const override { return mLogicRandom; }
    CFrameRotator* GetFrameRotator() const override { return mFrameRotator.get(); }
    // Both from the factory's bind to its unbind.
    CAnimationTableLibrary* GetAnimationTables() const override { return mAnimationTables.get(); }
    const IAnimationListener* GetAnimationListener() const override {
        return mFactory != nullptr ? &mAnimationLog : nullptr;
    }
    void AddBlinkingToObject(const gfxScnObj& object) { mServices.mFX->AddBlinkingToObject(object); }
    // The objectives manager takes the level file's "objectives"; false (and
    // an error logged) when it refuses them.
    bool InitObjectivesManager(const resFileId& file);
    // The mission script manager, initialised while loading from the level
    // file's "script"; the host is what its actions reach of the level.
    CScriptMgr& GetScriptMgr() override { return mScript.GetScriptMgr(); }
    void RequestScriptRestore(int32_t checkpoint) override;
    bool InitScriptManager(const resFileId& file) { return mScript.Init(file); }
    void SetLastCheckPoint(int32_t checkpoint) { mLastCheckPoint = checkpoint; }
    // The level file's root.
    const res::CResLock& GetLevelResource() const override { return mLoad.GetLevelResource(); }
    // The level's spawn manager when it is the level's own kind (not a
    // test's recording stand-in); null otherwise.
    CLevelSpawns* GetSpawnMgr() override { return mServices.mSpawns == &mOwnSpawns ? &mOwnSpawns : nullptr; }
    // Whether the spawn manager has been loaded (load step 2 to End).
    bool AreSpawnsLoaded() const override { return mSpawnsLoaded; }
    // Load step 2.
    void LoadSpawns() {
        mServices.mSpawns->Load();
        mSpawnsLoaded = true;
    }

    // Entities (the list is newest first and does not own them; the vector
    // of all entities does).
    void AddEntity(CEntityImpl* entity) override;
    // The entity a level file's node makes (through the level's maker) joins
    // the level; a node that makes none is left out.
    void AddEntityFromNode(const res::CResLock& node);
    void RemoveEntity(CEntityImpl* entity);
    void DestroyEntities();
    // The level's own tuning: the game's as Init found it; the god mode is
    // the level's (the game mode sets it from the settings' switch, a match
    // clears it), so no other level and not the game's tuning follow it.
    const TGameParams& GetGameParams() const override { return mGameParams; }
    void SetGodMode(bool on) { mGameParams.mGodMode = on; }
    const CDifficultySettings& GetDifficulty() const override;
    phy::CUniverse* GetPhyUniverse() const override;
    phyUniverse GetEntityPhyWorld() const override { return mPhysics; }
    phyUniverse GetEntityLogicWorld() const override { return mLogic; }
    bool AdoptEntity(CEntity entity) override;
    CEntity GetPlayer() const override { return CEntity(mPlayer); }
    void SetPlayer(CEntity entity) override { SetPlayerEntity(entity.GetImpl()); }
    void AddAlly(CEntity entity) override { mAlly = entity.GetImpl(); }
    gal::TColor GetEntityAmbientColor() const override {
        const GVec4<float>& c = mSettings.ambientColor;
        return gal::TColor(c.x, c.y, c.z, c.w);
    }
    uint32_t GetEntityCount() const { return mEntities.Count(); }
    const CEntityRegistry& GetEntities() const override { return mEntities; }
    CEntityRegistry& GetEntities() override { return mEntities; }
    // The player; its local player controller, if it has one, projects and
    // finds the camera through the level.
    void SetPlayerEntity(CEntityImpl* entity);
    CEntityImpl* GetPlayerEntity() const override { return mPlayer; }
    // A level loaded for a match holds the match its game mode installs
    // (ended by End); none in any other level.
    CLevelMatchHost& GetMatchHost() { return mMatch; }
    const CLevelMatchHost& GetMatchHost() const { return mMatch; }
    // What the entities tell and ask of the match: the match host's, which
    // does nothing without a match.
    IEntityMatch& GetMatch() override { return mMatch; }
    const IEntityMatch& GetMatch() const override { return mMatch; }
    CEntityImpl* GetAllyEntity() const override { return mAlly; }
    CEntity GetAlly() const override { return CEntity(mAlly); }
    CLevelVulnerabilityDelays& GetVulnerabilityDelays() override { return mVulnerabilityDelays; }

    // Stages: entities of a sleeping stage sleep; the player entering a stage
    // wakes it and the next; an alerted enemy alerts its stage.
    CLevelStages& GetStages() override { return mStages; }
    // Removes (life 0) one surplus enemy behind the camera and far from it
    // while more than "max_enemies_alive" count.
    void ControlEnemyNumber();

    // The place-bound effects (ambient areas and effect triggers at the
    // player), the occlusion groups, the effects manager's trace origins and
    // its frame.
    void UpdateFXManager();

    // Traces in the level's worlds.
    const CLevelRays& GetRays() const override { return mRays; }

    // Blasts and cone searches over the level's entities.
    CLevelBlasts& GetBlasts() override { return mBlasts; }

    // Counts the player's death and ends the running game mode.
    void GameOver() override;
    void RemoveGrenadeMarker(CEntity grenade) override;
    CLevelFirsts& GetFirsts() override { return mFirsts; }
    // The debug orders of the driver's input script.
    CLevelOrders& GetOrders() { return mOrders; }
    // Hearing: shots and impacts of a tick are heard at the start of the next
    // by the enemies of awake stages; the player's shot is kept until the
    // shot records are reset.
    CLevelHearing& GetHearing() override { return mHearing; }
    CWeaponLibrary* GetWeaponTable() const override { return mWeapons; }
    // The level's entity factory from Init to End (null otherwise), bound to
    // this level, its weapons table, the package's template tables and its
    // graphics; its maker is the same.
    CEntityFactory* GetEntityFactory() const { return mFactory.get(); }
    IEntityMaker* GetEntityMaker() const override;
    CEntity CreateProjectile(CEntity shooter, CWeapon& weapon, const GPosQuat<float>& pose,
                             const GVec3<float>& velocity) override;

    // Level of detail, occlusion, fog and scene visibility.
    CLevelVisibility& GetVisibility() override { return mVisibility; }
    // Hides every visible entity (recorded once) or shows the recorded ones.
    void SetEntitiesVisibility(bool visible);
    void SetSceneVisibility(bool visible);
    void SetMaximumViewDistance(float distance);
    void SetSkyDome(const gfxScnObj& object, float speed);
    // Contribution culling is off while the scope is up, else as the level
    // file says.
    void SetScopeRenderMode(bool on) override;
    void SetClearPlayerScene(bool on) override;

    // Members.
    CGameEngine& GetEngine() const override { return *mEngine; }
    const TStr& GetName() const override { return mName; }
    ELevelLoadType GetLoadType() const { return mLoadType; }
    uint32_t GetElapsedTicks() const override { return mElapsedTicks; }
    bool IsPaused() const override { return mPause.IsPaused(); }
    bool IsMultiplayer() const override { return mLoadType == eLoadMultiplayer; }
    bool Loading() const { return mLoad.IsLoading(); }
    void EnableInput() { mInputEnabled = true; }
    int32_t GetGameClock() const { return mGameClock; }
    res::CResManager* GetResManager() const override { return mResManager; }
    gfx::CManager* GetGfxManager() const override;
    gfx::CWorld* GetGfxWorld() const override;
    gfxScene GetGfxScene() const override { return mScene; }
    gfxScnGrp GetGfxObjsGrp() const override { return mObjectsGroup; }
    // The scenery's group, the parse's (load step 2) to End.
    gfxScnGrp GetLevelGroup() const { return mLevelGroup; }
    void SetLevelGroup(const gfxScnGrp& group) { mLevelGroup = group; }
    gfx::CAPI* GetGraphics() const { return mGraphics; }
    phyUniverse GetPhyWorld() const { return mPhysics; }
    phyUniverse GetLogicWorld() const { return mLogic; }

    // Level settings written by the level file parser.
    TLevelSettings& Settings() { return mSettings; }
    bool GetRemoveDroppedWeapons() const override { return mSettings.removeDroppedWeapons; }

    // The physics user records attached to geoms and the obstacle records.
    CLevelPhysicsRecords& GetPhysicsRecords() { return mPhysicsRecords; }
    // Geoms the level file made; destroyed with the level.
    void AddStaticGeom(const phyGeom& geom) { mStaticGeoms.push_back(geom); }

    // The logic map (areas, paths, covers); emptied by End.
    CLogicMap& GetLogicMap() override { return *mLogicMap; }
    CLogicMap* GetLevelLogicMap() const override { return mLogicMap.get(); }
    // The radio chatter, updated in its tick phase.
    CChatterManager* GetChatterManager() const override { return mChatter.get(); }
    IShotListener* GetShotListener() const override { return mShotListener; }
    // The match's world while its match runs (null: none); not owned.
    void SetShotListener(IShotListener* listener) { mShotListener = listener; }

    // Pick-ups, obstacles, stages and the HUD for the entities' events.
    ILevelPickups& GetPickups() override { return mEntities; }
    CLevelPhysicsRecords& GetObstacles() override { return mPhysicsRecords; }
    // Prints "level FILE: logic map A areas, P paths, C covers; stage 1
    // awake" (the stages as DescribeStages gives them).
    void LogLogicMap() const;

    // What the cutscenes use of the level.
    gfxScene GetCutsceneScene() const override { return mScene; }
    gfx::CManager* GetCutsceneGfxManager() const override { return GetGfxManager(); }
    bool GetLevelFog(gal::TFogParams& fog) const override { return mFog.Get(fog); }
    void SetCutsceneVisibility(bool scene, bool entities) override {
        SetSceneVisibility(scene);
        SetEntitiesVisibility(entities);
    }
    CEntityImpl* GetCutscenePlayer() const override { return mPlayer; }
    CHUD* GetCutsceneHud() const override { return mServices.mHud; }
    CHUD* GetHUD() const override { return mServices.mHud; }
    vdlEngine* GetCutsceneEngine() const override;

    // The level file's path as the log names it.
    void SetFileName(const char* path) { mLevelFileName = path; }
    const std::string& GetFileName() const { return mLevelFileName; }

    // A file the level file names (`what`: "collision", "mission script",
    // ...) is missing or was refused: logged as an error naming it. With
    // `needed` the level cannot be played without it (no ground to stand on,
    // no mission to win): the first such file is kept, and once loaded the
    // level shows the LevelError pop-up, whose Quit goes back to the menus.
    void ReportFileProblem(const char* what, const resFileId& file, bool needed);
    // The first needed file that was missing or refused ("" when none).
    const char* GetUnplayableFile() const override { return mUnplayableFile.c_str(); }

private:
    friend struct CLevelImplProbe;

    void RunPhase(ETickPhase phase) const;
    // What the tick and the frame run on the local player's controller;
    // null without one.
    ILocalPlayerPhases* LocalPlayerPhases() const;
    void DestroyAllEntities();
    // Binds the entity factory to this level and its tables (the weapons of
    // `weapons`, else of a table of its own); unbinds it.
    void BindFactory(CWeaponLibrary* weapons);
    void UnbindFactory();
    // Clears and draws the HUD over the scene, once per drawn frame.
    void RenderHud();
    // The frame's work while a cutscene holds the level.
    void CutsceneFrame();
    // The sound listener at the player.
    void UpdateListener() const;
    GVec3<float> PlayerPosition() const;

    TStr mName;
    std::string mLevelFileName;
    std::string mUnplayableFile;
    res::CResManager* mResManager = nullptr;
    ELevelLoadType mLoadType = eLoadNone;
    CGameEngine* mEngine = nullptr;
    gfx::CAPI* mGraphics = nullptr;
    gfxScene mScene;
    gfxScene mPlayerScene;
    gfxScnGrp mLevelGroup;
    gfxScnGrp mObjectsGroup;
    gfxScnGrp mPlayerObjectsGroup;
    gfxScnGrp mSkydomeGroup;
    gfxScnGrp mCameraGroup;
    gfxScnGrp mPlayerCameraGroup;
    gfxScnCam mCamera;
    gfxScnCam mRenderCamera;
    gfxScnCam mDebugCamera;
    gfxScnCam mPlayerRenderCamera;
    CLevelPlayerHost mPlayerHost{*this, mMatch, mCameras, mCamera};
    int32_t mGameClock = 0;
    CEntityRegistry mEntities;
    CEntityImpl* mPlayer = nullptr;
    CEntityImpl* mAlly = nullptr;
    uint32_t mElapsedTicks = 0;
    gfxScnObj mSkydome;
    float mSkydomeSpeed = 0.0f;
    phyUniverse mPhysics;
    CLevelPhysicsRecords mPhysicsRecords;
    std::vector<phyGeom> mStaticGeoms;
    phyUniverse mLogic;
    // Declared after the worlds: its areas hold geoms of the logic world.
    std::unique_ptr<CLogicMap> mLogicMap{new CLogicMap()};
    std::unique_ptr<CChatterManager> mChatter;
    std::vector<CEntityImpl*> mHiddenEntities;
    CLevelFirsts mFirsts{mElapsedTicks};
    CLevelVulnerabilityDelays mVulnerabilityDelays{mEntities};
    CLevelVisibility mVisibility;
    TLevelSettings mSettings;
    CLevelStages mStages{mEntities, mServices};
    CLevelRays mRays{mPhysics, mLogic, mEntities};
    CLevelAreaEffects mAreaEffects{mServices, mEntities};
    CLevelHearing mHearing;
    CLevelFog mFog{mEngine};
    // Input reaches the player from load step 4 to End.
    bool mInputEnabled = false;
    // The match's world while its match runs; before mMatch, so that the
    // world, going with the match, still finds it to clear.
    IShotListener* mShotListener = nullptr;
    CLevelMatchHost mMatch;
    CLevelEntityPhases mEntityPhases{mEntities, mMatch, mPlayer, mElapsedTicks};
    CLevelPlayerLog mPlayerLog{mElapsedTicks, mPlayer, mEntities};
    CLevelAnimationLog mAnimationLog{mElapsedTicks};
    CLevelLoading mLoad{*this};
    bool mInitialised = false;
    // Called before each phase of the tick; null for none.
    ITickPhaseObserver* mPhaseObserver = nullptr;
    // The weapons table: the one Init was handed (not owned), else mOwnWeapons.
    CWeaponLibrary* mWeapons = nullptr;
    // The level's effect templates over the game's, from Init to End.
    std::unique_ptr<CFXLibrary> mEffectsLibrary;
    std::unique_ptr<CWeaponLibrary> mOwnWeapons;
    std::unique_ptr<CEntityFactory> mFactory;
    // The animation tables read through mResManager, from the factory's
    // bind to its unbind.
    std::unique_ptr<CAnimationTableLibrary> mAnimationTables;
    CLevelCollisions mCollisions{mPhysics, mLogic, mEntities, mRays, *this};
    CLevelBlasts mBlasts{mEntities, mRays, *this};
    // Registered after the main scene's update from Init to End.
    std::unique_ptr<CFrameRotator> mFrameRotator;
    CLevelCameras mCameras{*this, {mCamera, mRenderCamera, mDebugCamera, mPlayerRenderCamera}};
    CLevelOrders mOrders{*this, mCameras};
    // The effects' draws (GetEffectsRandom), seeded by Init from the level's
    // name; declared before the effects manager, whose pools it outlives.
    mutable numeric::CRandomStream mEffectsRandom;
    // The logic's draws (GetLogicRandom), seeded by Init from the run's seed.
    mutable numeric::CAdditiveRandom mLogicRandom;
    // GetGameParams: copied by Init.
    TGameParams mGameParams;
    // The level's effects manager, from Init to End.
    std::unique_ptr<CFXManager> mOwnFX;
    CLevelSpawns mOwnSpawns{this};
    CCheckPointMgr mOwnCheckpoints;
    CObjectivesMgr mOwnObjectives;
    CLevelScriptHost mScript{*this, *this, mAreaEffects, mLastCheckPoint};
    // The checkpoint recorded last (or restored while loading); -1 before any.
    int32_t mLastCheckPoint = -1;
    // The effects manager and the HUD (the level's own) are set by Init.
    TWorldServices mServices{nullptr, &mOwnSpawns, &mOwnCheckpoints, &mOwnObjectives, nullptr};
    // The HUD Init makes over the resources it is given; End destroys it.
    std::unique_ptr<CHUD> mOwnHud;
    // Loaded at load step 3 from the level file's "cutscenes".
    CLevelCutscenes mCutscenes{*this, mName, mLevelFileName,
                               {mEngine, mServices, mFog, mPause, mVisibility,
                                {mCamera, mRenderCamera, mDebugCamera, mPlayerRenderCamera}}};
    // After the cutscenes, whose manager it pauses.
    CLevelPause mPause{mServices, mCutscenes.GetManager(), mEngine, mLoadType, mPlayer, *this};
    // The spawn manager is loaded at load step 2.
    bool mSpawnsLoaded = false;
};

}  // namespace GR4
}  // namespace vdl
