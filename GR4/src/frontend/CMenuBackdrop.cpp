#include "frontend/CMenuBackdrop.h"

#include <cmath>
#include <cstdio>

#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CStateManagerBase.h"
#include "gfx/CAPI.h"
#include "gfx/CGuiObj.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "krt/ptable/CPropTable.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

// Vertical field of view of the backdrop's camera, radians.
constexpr float kFov = 0.75f;
constexpr float kTwoPi = 6.28318531f;

// The bottom layer's object: clears colour and depth to the backdrop's
// sky colour of the frame.
class CSkyClear : public gfx::CGuiObj {
public:
    explicit CSkyClear(const CMenuBackdrop* backdrop)
        : gfx::CGuiObj(TName("MenuBackdropSky")), mBackdrop(backdrop) {}
    bool Render(gal::CRenderTargetBase* target) override {
        if (target == nullptr) return false;
        target->Clear(mBackdrop->GetSkyColour(), 1.0f, 0,
                      gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        return true;
    }

private:
    const CMenuBackdrop* mBackdrop;
};

GVec3<float> ReadVec3(const res::CResLock& value, const GVec3<float>& fallback) {
    const GVec4<float> read = value.AsVec4(GVec4<float>(fallback.x, fallback.y, fallback.z, 0.0f));
    if (!std::isfinite(read.x) || !std::isfinite(read.y) || !std::isfinite(read.z)) return fallback;
    return GVec3<float>(read.x, read.y, read.z);
}

float ReadPositive(const res::CResLock& value, float fallback) {
    const float read = value.AsFloat(fallback);
    return std::isfinite(read) && read > 0.0f ? read : fallback;
}

template <class T>
void SetDrawerParam(CPropTable& params, const char* key, const T& value) {
    const uint32_t index = params.Find(TName(key), CPropTypeBuilder<T>::Type());
    if (index != CPropTable::INVALID_PROPERTY) params.SetValue(index, value);
}

}  // namespace

GVec3<float> CMenuBackdrop::EyeAt(const TOrbit& orbit, double seconds) {
    const double turns = orbit.mPeriod > 0.0f ? seconds / double(orbit.mPeriod) : 0.0;
    const float angle = float(std::fmod(turns, 1.0)) * kTwoPi;
    return GVec3<float>(orbit.mCentre.x + orbit.mRadius * std::cos(angle),
                        orbit.mCentre.y + orbit.mRadius * std::sin(angle), orbit.mCentre.z + orbit.mHeight);
}

bool CMenuBackdrop::Start(vdlEngine& engine, const char* description) {
    End();
    mEngine = &engine;
    gfx::CAPI* library = engine.mGraphics.Get();
    if (library == nullptr) return false;
    const res::CResRef desc = library->GetManager()->GetDesc(resFileId(description));
    const res::CResLock root(desc);
    mSky = gal::TColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (root.IsOk()) {
        const GVec4<float> sky = root(TName("sky")).AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 255.0f));
        mSky = gal::TColor(sky.x / 255.0f, sky.y / 255.0f, sky.z / 255.0f, 1.0f);
        const res::CResLock orbit = root(TName("orbit"));
        mOrbit.mCentre = ReadVec3(orbit(TName("centre")), mOrbit.mCentre);
        mOrbit.mTarget = ReadVec3(orbit(TName("target")), mOrbit.mCentre);
        mOrbit.mRadius = ReadPositive(orbit(TName("radius")), mOrbit.mRadius);
        mOrbit.mHeight = orbit(TName("height")).AsFloat(mOrbit.mHeight);
        mOrbit.mPeriod = ReadPositive(orbit(TName("period")), mOrbit.mPeriod);
    }
    gfxGui gui(library->GetGui());
    mClear = gfxGuiObj(new CSkyClear(this));
    mLayer = gui.CreateLayer(gfxGui::TName("MenuBackdrop"), false);
    mLayer.AddObj(mClear);
    gui.SendToBack(mLayer);
    const res::CResLock scene = root(TName("scene"));
    const res::CResRef sceneDesc =
        scene.Type() == res::eFile ? library->GetManager()->GetDesc(scene.AsFile(resFileId())) : res::CResRef();
    if (!root.IsOk() || sceneDesc.IsNull()) {
        std::printf("GR4: %s or its scene cannot be read: the menus stand on the sky colour alone\n", description);
        return false;
    }
    gfx::CWorld* world = library->GetWorld();
    mScene = gfxScene(world->CreateScene());
    mScenery = gfxScnGrp(world->CreateGroup(TName("MenuScenery"), res::CResLock(sceneDesc), nullptr, false));
    if (mScenery.IsEmpty()) {
        std::printf("GR4: %s: its scene cannot be built\n", description);
        mScene = gfxScene();
        return false;
    }
    mScene.AddGroup(mScenery);
    mCameraGroup = mScene.CreateGroup(TName("MenuCamera"), res::CResRef(), true);
    mCamera = mCameraGroup.CreateCamera(TName("MenuCamera"));
    mDesc = sceneDesc;
    // A drawer of its own: a level's settings on the engine's drawer (fog,
    // lights) and the backdrop's never meet.
    mDrawer = gui.CreateSceneDrawObj(gfxGui::TName("MenuBackdropDrawer"), gfx::gid_Default);
    mDrawer.SetScene(mScene);
    mDrawer.SetCamera(mCamera);
    CPropTable params = mDrawer.GetParams();
    SetDrawerParam(params, "LighintEnabled", true);
    mLayer.AddObj(mDrawer);
    mShown = true;
    std::printf("GR4: the menus stand on %s\n", scene.AsFile(resFileId()).GetFullNameNoCopy());
    return true;
}

gal::TColor CMenuBackdrop::GetSkyColour() const {
    if (!mUnderLevel || mEngine == nullptr) return mSky;
    // In game the sky is the fog's colour the level's drawer fades to (the
    // level's, or a cutscene shot's), so that far surfaces meet it.
    const CPropTable params = mEngine->mSceneDrawer.GetParams();
    const uint32_t enabled = params.Find(TName("FogEnabled"), CPropTypeBuilder<bool>::Type());
    const uint32_t fog = params.Find(TName("FogParams"), CPropTypeBuilder<gal::TFogParams>::Type());
    if (enabled == CPropTable::INVALID_PROPERTY || fog == CPropTable::INVALID_PROPERTY ||
        !params.GetValue<bool>(enabled)) {
        return mSky;
    }
    const gal::TFogParams value = params.GetValue<gal::TFogParams>(fog);
    return gal::TColor(value.mColor[0], value.mColor[1], value.mColor[2], 1.0f);
}

void CMenuBackdrop::FollowLevel() {
    // The sky's layer exists whether or not the scenery could be built: it
    // must go back under a level's layers in either case, or its clear would
    // cover them.
    if (mLayer.IsEmpty()) return;
    const bool levelHolds = mEngine->mSceneDrawer.GetScene().Get() != nullptr;
    gfx::CAPI* library = mEngine->mGraphics.Get();
    // A level sends its layers to the back when it starts. One started in
    // the frame the last one ended (a restart) leaves no frame without a
    // scene in the drawer: the sky's place at the bottom tells it.
    const bool skyAtBack = library == nullptr || gfxGui(library->GetGui()).GetLayerByIdx(0).Get() == mLayer.Get();
    if (levelHolds && (!mUnderLevel || !skyAtBack)) {
        // A level's layer holds the engine's drawer, sent to the back: the
        // sky's clear goes back under it.
        if (library != nullptr) gfxGui(library->GetGui()).SendToBack(mLayer);
        mUnderLevel = true;
        std::printf("GR4: a level holds the scene drawer, the menu backdrop is hidden\n");
    } else if (mUnderLevel && !levelHolds) {
        mUnderLevel = false;
        if (!mDrawer.IsEmpty()) std::printf("GR4: the level gave the scene drawer back, the menu backdrop is shown\n");
    }
    mShown = !mUnderLevel && !mDrawer.IsEmpty();
    if (!mDrawer.IsEmpty()) gfxGuiObj(mDrawer).Enable(mShown);
}

void CMenuBackdrop::Update(double seconds) {
    if (mEngine == nullptr) return;
    FollowLevel();
    if (!mShown || mCamera.Get() == nullptr) return;
    // The orbit runs from the first update: a clock's origin does not move
    // the camera.
    if (!mSceneStarted) mFirstSeconds = seconds;
    gfx::CScnCam* camera = mCamera.Get();
    const float ratio = sal::ReferenceResolution::GetDisplayRatio();
    camera->SetProjectionFOV(kFov, ratio > 0.0f ? ratio : 1.5f, 0.1f, 200.0f, true);
    camera->SetView(EyeAt(mOrbit, seconds - mFirstSeconds), mOrbit.mTarget, GVec3<float>(0.0f, 0.0f, 1.0f));
    const float step = mSceneStarted && seconds > mLastSeconds ? float(seconds - mLastSeconds) : 0.0f;
    mScene.Update(step);
    mSceneStarted = true;
    mLastSeconds = seconds;
}

void CMenuBackdrop::End() {
    if (mEngine == nullptr) return;
    if (gfx::CAPI* library = mEngine->mGraphics.Get()) {
        if (!mLayer.IsEmpty()) gfxGui(library->GetGui()).RemoveLayer(mLayer);
    }
    mLayer = gfxGuiLayer();
    mClear = gfxGuiObj();
    mDrawer = gfxGuiSceneDrawObj();
    mCamera = gfxScnCam();
    mCameraGroup = gfxScnGrp();
    mScenery = gfxScnGrp();
    if (mScene.Get() != nullptr) mScene.Get()->End();
    mScene = gfxScene();
    mDesc = res::CResRef();
    mShown = false;
    mUnderLevel = false;
    mSceneStarted = false;
    mFirstSeconds = 0.0;
    mLastSeconds = -1.0;
    mEngine = nullptr;
}

}  // namespace GR4
}  // namespace vdl
