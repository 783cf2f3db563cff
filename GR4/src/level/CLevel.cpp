/*
 * Builds a level from its file, connects it to the engine's drawers, HUD, resources and physics,
 * and takes that down again. CreateLevel locks the file, then runs Init, which makes the scenes,
 * cameras, effects and physics universes, and Load, which starts on the contents; the other handle
 * methods forward to the level. End releases things in an order that follows who still uses them:
 * entities are destroyed before effects and universes, and the engine's drawers let go before the
 * level drops its cameras and scenes. The mInitialised flag tells the destructor whether End is
 * still due.
 */
#include "level/CLevelImpl.h"

#include <cstdio>
#include <new>
#include <strings.h>

#include "core/CSingleton.h"
#include "core/GameLog.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "core/CGameEngine.h"
#include "level/CSceneParser.h"
#include "progress/CStatsProvider.h"
#include "scene/CAnimationsTable.h"
#include "scene/CFXLibrary.h"
#include "scene/CGameCamera.h"
#include "scene/CMaterialLibrary.h"
#include "scene/CWeaponLibrary.h"
#include "krt/strings/CRC32.h"
#include "gfx/CAPI.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/CStaticBatches.h"
#include "gal/CRenderAPI.h"
#include "krt/stats/Stats.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGui.h"
#include "krt/dbg/Notify.h"
#include "phy/phyAPI.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "sal/display/ReferenceResolution.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CLevel::TStr;

// Shared by the cameras that MakeCamera makes; they differ in their near and far planes, eye and
// up vector.
constexpr float kFov = 0.6f;

// The sequence number of a level's effects' stream: its name's CRC.
uint64_t EffectsSequence(const char* name) {
    uint32_t length = 0;
    return krt::ComputeCRC32Lower(name, length);
}

// The physics and the logic universe are both created from these values, so a change here reaches
// both.
phyUniverse::TParams UniverseParams() {
    phyUniverse::TParams params;
    params.proxyCapacity = 2048;
    params.extraProxyCapacity = 10;
    params.pairCapacity = 100;
    params.broadPhaseType = 1;
    params.extents = GVec3<float>(256.0f, 256.0f, 48.0f);
    params.cellSize = GVec3<float>(15.0f, 15.0f, 48.0f);
    params.cellScale = GVec3<float>(1.0f, 1.0f, 0.0f);
    return params;
}

// A ratio of zero or less falls back to 1.5, so the projection is not built on an unusable value.
float DisplayRatio() {
    const float ratio = sal::ReferenceResolution::GetDisplayRatio();
    return ratio > 0.0f ? ratio : 1.5f;
}

gfxScnCam MakeCamera(gfxScnGrp& group, const char* name, float zNear, float zFar, const GVec3<float>& eye,
                     const GVec3<float>& up) {
    gfxScnCam camera = group.CreateCamera(TName(name));
    // If the group gives no camera, the empty handle is returned as it is, without projection or
    // view.
    if (gfx::CScnCam* cam = camera.Get()) {
        cam->SetProjectionFOV(kFov, DisplayRatio(), zNear, zFar, true);
        cam->SetView(eye, GVec3<float>(0.0f, 0.0f, 0.0f), up);
    }
    return camera;
}

// The layer of that name, made when missing, at the back with the drawer in it.
void AttachDrawer(gfxGui& gui, const char* layerName, gfxGuiSceneDrawObj& drawer) {
    gfxGuiLayer layer = gui.FindLayer(TName(layerName));
    if (layer.IsEmpty()) {
        layer = gui.CreateLayer(TName(layerName), false);
    }
    // Done for a found layer as well as a new one, so the order of the AttachDrawer calls sets the
    // order of the layers: the last one attached ends up furthest back.
    gui.SendToBack(layer);
    layer.AddObj(drawer);
}

// The drawers belong to the engine and outlive the level, so they are handed empty scene and
// camera handles in place of the level's. The layer itself stays in the GUI, where the next
// AttachDrawer finds it.
void DetachDrawer(gfxGui& gui, const char* layerName, gfxGuiSceneDrawObj& drawer) {
    // A level that ends under its fade leaves the drawer resting.
    gfxGuiObj(drawer).Enable(true);
    drawer.SetScene(gfxScene());
    drawer.SetCamera(gfxScnCam());
    drawer.SetRenderCamera(gfxScnCam());
    gfxGuiLayer layer = gui.FindLayer(TName(layerName));
    layer.RemoveObj(drawer);
}

}  // namespace

// ---------------------------------------------------------------- handle

CLevel CLevel::CreateLevel(CGameEngine& engine, CHUDResources& hud, const resFileId& file, ELevelLoadType type,
                           CWeaponLibrary* weapons) {
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, &engine.mResManager).Load();
    const res::CResLock lock(ref);
    // A file that does not load is turned away before a level exists, so there is nothing to undo.
    if (!lock.IsOk()) {
        return CLevel();
    }
    CLevelImpl* level = new CLevelImpl(file.mName);
    level->SetFileName(file.GetFullNameNoCopy());
    // Init has to come before Load, which uses the engine pointer set there. The lock is held
    // until this function returns, so the file's data stays available to both steps.
    level->Init(engine, hud, type, weapons);
    level->Load(lock);
    return CLevel(level);
}

void CLevel::End() {
    if (mLevel == nullptr) {
        return;
    }
    // CLevelImpl::End clears mInitialised, so the delete that follows does not end the level a
    // second time.
    mLevel->End();
    delete mLevel;
    mLevel = nullptr;
}

bool CLevel::IsPaused() const { return mLevel->IsPaused(); }
bool CLevel::IsMultiplayer() const { return mLevel->IsMultiplayer(); }
CLevel::TStr CLevel::GetName() const { return mLevel->GetName(); }
ELevelLoadType CLevel::GetLoadType() const { return mLevel->GetLoadType(); }
uint32_t CLevel::GetElapsedTicks() const { return mLevel->GetElapsedTicks(); }
bool CLevel::Loading() const { return mLevel->Loading(); }
void CLevel::OnTick() const { mLevel->OnTick(); }
void CLevel::OnFrame(int32_t milliseconds, float fraction) const { mLevel->OnFrame(milliseconds, fraction); }

// ---------------------------------------------------------------- level

CLevelImpl::CLevelImpl(const TStr& name) : mName(name), mChatter(new CChatterManager()) {
    // End replaces the logic map and has to repeat this call for the new one.
    mLogicMap->SetLevel(this);
}

CLevelImpl::~CLevelImpl() {
    if (mInitialised) {
        End();
    }
    // End leaves mEngine set, so the engine hears of the destruction whether or not End ran first.
    // A level that Init never reached has no engine to tell.
    if (mEngine != nullptr) {
        mEngine->OnLevelDestroyed(*this);
    }
}

CFXLibrary& CLevelImpl::GetEffectsLibrary() const {
    // Valid from the point in Init where the library is made until End frees it; outside that span
    // there is nothing to dereference.
    return *mEffectsLibrary;
}

gfx::CManager* CLevelImpl::GetGfxManager() const { return mGraphics != nullptr ? mGraphics->GetManager() : nullptr; }
gfx::CWorld* CLevelImpl::GetGfxWorld() const { return mGraphics != nullptr ? mGraphics->GetWorld() : nullptr; }

bool CLevelImpl::InitObjectivesManager(const resFileId& file) {
    // The objectives file is reported as not needed, so a level without it can still be played;
    // the caller gets false.
    const bool loaded = mServices.mObjectives->Init(this, file);
    if (!loaded) ReportFileProblem("objectives", file, false);
    return loaded;
}

void CLevelImpl::ReportFileProblem(const char* what, const resFileId& file, bool needed) {
    std::printf("level %s: error: the %s file %s is missing or damaged%s\n", mLevelFileName.c_str(), what,
                file.GetFullNameNoCopy(), needed ? "; the level cannot be played" : "");
    // Keeps the first needed file that failed. Later ones are printed but do not replace it.
    if (needed && mUnplayableFile.empty()) mUnplayableFile = file.GetFullNameNoCopy();
}

void CLevelImpl::Init(CGameEngine& engine, CHUDResources& hud, ELevelLoadType type, CWeaponLibrary* weapons) {
    engine.mClearPlayerScene = true;
    // The level's start fixes its effects' draws: a level played again
    // replays them, and each level draws a sequence of its own.
    mEffectsRandom.Seed(numeric::CRandomStream::kDefaultSeed, EffectsSequence(mName.GetText()));
    // Its logic's draws start from the run's seed, however many levels, tries
    // and menus ran before it.
    mLogicRandom.Seed(engine.GetRunSeed());
    // Its tuning is the game's at its start; what it changes stays its own.
    mGameParams = CSingleton<TGameParams>::Get();
    mVisibility.SetSceneVisible(true);
    mLoadType = type;
    mEngine = &engine;
    // Nothing of another level's HUD reaches this one's.
    mOwnHud.reset(new CHUD(hud));
    // A HUD put into mServices before Init is kept, and the level's own is then made but not used.
    // End compares the two pointers to tell these cases apart.
    if (mServices.mHud == nullptr) mServices.mHud = mOwnHud.get();
    mServices.mHud->SetMultiplayer(IsMultiplayer());
    engine.OnLevelRunning(true);
    mServices.mHud->Reset();
    mResManager = &engine.mResManager;
    mGraphics = engine.mGraphics.Get();
    // Without a graphics world the scenes, cameras and drawers stay empty, while effects, physics,
    // the factory and the cutscenes are still set up below.
    if (gfx::CWorld* world = GetGfxWorld()) {
        mScene = gfxScene(world->CreateScene());
        mPlayerScene = gfxScene(world->CreateScene());
        mObjectsGroup = gfxScnGrp(world->CreateGroup(TName("objects group"), res::CResLock(), nullptr, false));
        mPlayerObjectsGroup =
            gfxScnGrp(world->CreateGroup(TName("player objects group"), res::CResLock(), nullptr, false));
        mScene.AddGroup(mObjectsGroup);
        mPlayerScene.AddGroup(mPlayerObjectsGroup);
        mFrameRotator.reset(new CFrameRotator());
        // The scene now refers to a listener of the rotator, so End must unregister it before it
        // frees the rotator.
        mScene.RegisterPostUpdate(mFrameRotator->GetPostUpdateListener());
        mSkydomeGroup = gfxScnGrp(world->CreateGroup(TName("skydome group"), res::CResLock(), nullptr, false));
        mScene.AddGroup(mSkydomeGroup);
        mCameraGroup = mScene.CreateGroup(TName("camera group"), res::CResRef(), true);
        mPlayerCameraGroup = mPlayerScene.CreateGroup(TName("player camera group"), res::CResRef(), true);
        const GVec3<float> zUp(0.0f, 0.0f, 1.0f);
        const GVec3<float> yUp(0.0f, 1.0f, 0.0f);
        const GVec3<float> away(0.0f, 10.0f, 30.0f);
        // The main drawer gets this camera, with planes at 0.05 and 110, as its camera, and the
        // next one, with planes at 0.075 and 1024, as its render camera.
        mCamera = MakeCamera(mCameraGroup, "Camera", 0.05f, 110.0f, GVec3<float>(50.0f, -60.0f, 40.0f), zUp);
        mRenderCamera = MakeCamera(mCameraGroup, "RenderCamera", 0.075f, 1024.0f, away, yUp);
        mPlayerRenderCamera = MakeCamera(mPlayerCameraGroup, "PlayerRenderCamera", 0.075f, 1024.0f, away, yUp);
        mDebugCamera = MakeCamera(mCameraGroup, "DebugCamera", 0.075f, 1024.0f, away, yUp);
        // The HUD projects its world markers and name tags through it.
        mServices.mHud->Markers().SetCamera(mCamera);
        // The drawers draw through the render camera: it rides on the camera
        // without an offset of its own.
        gfxScnFrame(mCamera.Get()).Link(gfxScnFrame(mRenderCamera.Get()));
        // MakeCamera gave the render camera a view from (0, 10, 30), so the local position and
        // rotation are cleared once it is linked.
        gfxScnFrame(mRenderCamera.Get()).SetLocalPosRot(GVec3<float>(0.0f, 0.0f, 0.0f), gfxScnFrame::TQuat::Identity());

        engine.mDebugText.SetCamera(mRenderCamera);
        gfxGui gui(mGraphics->GetGui());
        // Inside this block `hud` is a GUI layer and hides the CHUDResources parameter of the same
        // name. It is sent to the back before the two drawer layers are, so from back to front the
        // order becomes GfxScene, PlayerGfxScene, GR4_HUD.
        const gfxGuiLayer hud = gui.FindLayer(TName("GR4_HUD"));
        if (!hud.IsEmpty()) {
            gui.SendToBack(hud);
        }
        // The player's scene uses one camera in both roles, unlike the main scene below.
        engine.mSceneDrawer2.SetCamera(mPlayerRenderCamera);
        engine.mSceneDrawer2.SetRenderCamera(mPlayerRenderCamera);
        engine.mSceneDrawer2.SetScene(mPlayerScene);
        AttachDrawer(gui, "PlayerGfxScene", engine.mSceneDrawer2);
        engine.mSceneDrawer.SetCamera(mCamera);
        engine.mSceneDrawer.SetRenderCamera(mRenderCamera);
        engine.mSceneDrawer.SetScene(mScene);
        AttachDrawer(gui, "GfxScene", engine.mSceneDrawer);
    }
    // The level works on a library of its own, built from the shared one. It is made before the
    // effects manager and freed after it.
    mEffectsLibrary.reset(new CFXLibrary(CSingleton<CFXLibrary>::Get()));
    mOwnFX.reset(new CFXManager(*this));
    // As with the HUD, an effects manager already set in mServices is kept.
    if (mServices.mFX == nullptr) {
        mServices.mFX = mOwnFX.get();
    }
    // The chatter plays through the level's effects manager, known from here.
    mChatter->Init(mServices.mFX);
    mPhysics = phyAPI::CreateUniverse(UniverseParams());
    mLogic = phyAPI::CreateUniverse(UniverseParams());
    // The floor names of the surface materials become physics materials, so
    // that ground and ray reports name their surface.
    const phyMaterialManager physicsMaterials = phyAPI::GetMaterialManager();
    if (!physicsMaterials.IsNull()) {
        physicsMaterials.GetMaterial(0).SetDebugColor(GVec4<float>(0.0f, 1.0f, 0.0f, 1.0f));
        CSingleton<CMaterialLibrary>::Get().CreatePhysicsMaterials(physicsMaterials);
    }
    BindFactory(weapons);
    if (mGraphics != nullptr) {
        gfxGui gui(mGraphics->GetGui());
        const gfxGuiLayer debug = gui.FindLayer(TName("Debug"));
        if (!debug.IsEmpty()) {
            gui.MoveUp(debug);
        }
    }
    mGameClock = 0;
    mCutscenes.Begin();
    // Needs mWeapons, so it has to stay after BindFactory.
    mCollisions.SetTouchWeapon(mWeapons->CreateWeapon(TName("touch")));
    // Set last: if Init does not get this far, the destructor will not call End.
    mInitialised = true;
}

void CLevelImpl::Load(const res::CResLock& level) {
    mLoad.Start(level);
    mFog.Read(level);
    mFog.Apply();
    // The engine is told once loading has started and the fog from the file is applied.
    if (mEngine != nullptr) {
        mEngine->OnLevelLoading(*this);
    }
}

void CLevelImpl::LogLogicMap() const {
    uint32_t covers = 0;
    for (const TArea& area : mLogicMap->Areas()) {
        covers += area.type == AREA_COVER ? 1u : 0u;
    }
    // The sizes are cast to uint32_t because %u expects an unsigned int and size_t can be wider.
    std::printf("level %s: logic map %u areas, %u paths, %u covers; %s\n", mLevelFileName.c_str(),
                uint32_t(mLogicMap->Areas().size()), uint32_t(mLogicMap->Paths().size()), covers,
                mStages.Describe().c_str());
}

vdlEngine* CLevelImpl::GetCutsceneEngine() const { return mEngine; }

void CLevelImpl::End() {
    mLoad.DropBatches();
    mMatch.End();
    mLoadType = eLoadNone;
    if (mEngine != nullptr) {
        mEngine->OnLevelRunning(false);
    }
    mServices.mObjectives->End();
    mScript.GetScriptMgr().End();
    mCutscenes.End();
    // The spawns are ended only if they were loaded, and the flag is cleared so that another End
    // skips them.
    if (mSpawnsLoaded) {
        mServices.mSpawns->End();
        mSpawnsLoaded = false;
    }
    mStages.Map().Clear();
    // The registry's list must be empty before its entities are deleted. The player and ally
    // pointers are cleared here too, so that neither is left pointing at a destroyed entity.
    mEntities.ClearList();
    mPlayer = nullptr;
    mAlly = nullptr;
    // The game camera may hold a vehicle's camera node.
    mCameras.ReleaseActive();
    mOrders.End();
    mCameras.End();
    // Runs while the effects manager, the static geometry and both universes still exist; they are
    // released further down.
    DestroyAllEntities();
    // Entities may still stop their effects while they go.
    if (mServices.mFX == mOwnFX.get()) {
        mServices.mFX = nullptr;
    }
    mOwnFX.reset();
    mEffectsLibrary.reset();
    mHiddenEntities.clear();
    mFirsts.Clear();
    mVulnerabilityDelays.Clear();
    // The geometry is destroyed before the universes are.
    for (phyGeom& geom : mStaticGeoms) {
        geom.Destroy();
    }
    mStaticGeoms.clear();
    // Replaced, not just freed, because other code such as LogLogicMap uses the map without a null
    // check.
    mLogicMap.reset(new CLogicMap());
    mLogicMap->SetLevel(this);
    mPhysicsRecords.Clear();
    mAreaEffects.Clear();
    // The check covers a level whose universes were not created or are already gone.
    if (mLogic.IsOk()) {
        mLogic.Destroy();
    }
    if (mPhysics.IsOk()) {
        mPhysics.Destroy();
    }
    mSkydome = gfxScnObj();
    mSkydomeSpeed = 0.0f;
    mVisibility.Clear();
    mLoad.DropParser();
    // The touch weapon is given up before the factory is unbound, the reverse of the order in
    // Init.
    mCollisions.SetTouchWeapon(dtl::CRefPtr<CWeapon>());
    UnbindFactory();
    if (mEngine != nullptr && mGraphics != nullptr) {
        gfxGui gui(mGraphics->GetGui());
        // The debug text and both drawers are the engine's and would otherwise keep this level's
        // cameras and scenes after the handles below are emptied.
        mEngine->mDebugText.SetCamera(gfxScnCam());
        DetachDrawer(gui, "GfxScene", mEngine->mSceneDrawer);
        DetachDrawer(gui, "PlayerGfxScene", mEngine->mSceneDrawer2);
    }
    mCameraGroup = gfxScnGrp();
    mLevelGroup = gfxScnGrp();
    mObjectsGroup = gfxScnGrp();
    mSkydomeGroup = gfxScnGrp();
    mPlayerObjectsGroup = gfxScnGrp();
    mPlayerCameraGroup = gfxScnGrp();
    mCamera = gfxScnCam();
    mRenderCamera = gfxScnCam();
    mPlayerRenderCamera = gfxScnCam();
    mDebugCamera = gfxScnCam();
    if (mFrameRotator != nullptr) {
        // Must come before the reset below and while mScene still refers to the scene the listener
        // was registered with.
        mScene.UnRegisterPostUpdate(mFrameRotator->GetPostUpdateListener());
        mFrameRotator.reset();
    }
    // Both scenes are null when Init found no graphics world. Otherwise they are ended first,
    // since emptying the handles loses the way to reach them.
    if (mScene.Get() != nullptr) {
        mScene.Get()->End();
    }
    if (mPlayerScene.Get() != nullptr) {
        mPlayerScene.Get()->End();
    }
    mScene = gfxScene();
    mPlayerScene = gfxScene();
    // The HUD is told while the pointer is still set; the level's own HUD is freed at the very
    // end.
    if (mServices.mHud != nullptr) mServices.mHud->EndLevel();
    mChatter->End();
    mLoad.Finish();
    mInputEnabled = false;
    mInitialised = false;
    // Its HUD goes with it; one a test swapped in stays the test's.
    if (mServices.mHud == mOwnHud.get()) mServices.mHud = nullptr;
    mOwnHud.reset();
}

}  // namespace GR4
}  // namespace vdl
