#include "GR4/frontend/CMenuBackdrop.h"

#include <cmath>
#include <cstdio>

#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CGuiObj.h"
#include "gfx/CManager.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CWorld.h"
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

// The bottom layer's object: clears colour and depth to the sky colour.
class CSkyClear : public gfx::CGuiObj {
public:
    explicit CSkyClear(const gal::TColor* sky) : gfx::CGuiObj(TName("MenuBackdropSky")), mSky(sky) {}
    bool Render(gal::CRenderTargetBase* target) override {
        if (target == nullptr) return false;
        target->Clear(*mSky, 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH);
        return true;
    }

private:
    const gal::TColor* mSky;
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
    mClear = gfxGuiObj(new CSkyClear(&mSky));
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
    TakeDrawer();
    Update(0.0);
    std::printf("GR4: the menus stand on %s\n", scene.AsFile(resFileId()).GetFullNameNoCopy());
    return true;
}

void CMenuBackdrop::TakeDrawer() {
    gfxGuiSceneDrawObj& drawer = mEngine->mSceneDrawer;
    mLayer.AddObj(drawer);
    drawer.SetScene(mScene);
    drawer.SetCamera(mCamera);
    drawer.SetRenderCamera(mCamera);
    CPropTable params = drawer.GetParams();
    SetDrawerParam(params, "LighintEnabled", true);
    mShown = true;
}

void CMenuBackdrop::FollowLevel() {
    if (mScenery.IsEmpty()) return;
    gfx::CScene* shown = mEngine->mSceneDrawer.GetScene().Get();
    if (mShown && shown != nullptr && shown != mScene.Get()) {
        // A level took the drawer into its own layer.
        mLayer.RemoveObj(mEngine->mSceneDrawer);
        mShown = false;
    } else if (!mShown && shown == nullptr) {
        TakeDrawer();
    }
}

void CMenuBackdrop::Update(double seconds) {
    if (mEngine == nullptr) return;
    FollowLevel();
    if (!mShown || mCamera.Get() == nullptr) return;
    gfx::CScnCam* camera = mCamera.Get();
    const float ratio = sal::ReferenceResolution::GetDisplayRatio();
    camera->SetProjectionFOV(kFov, ratio > 0.0f ? ratio : 1.5f, 0.1f, 200.0f, true);
    camera->SetView(EyeAt(mOrbit, seconds), mOrbit.mTarget, GVec3<float>(0.0f, 0.0f, 1.0f));
    const float step = mSceneStarted && seconds > mLastSeconds ? float(seconds - mLastSeconds) : 0.0f;
    mScene.Update(step);
    mSceneStarted = true;
    mLastSeconds = seconds;
}

void CMenuBackdrop::End() {
    if (mEngine == nullptr) return;
    if (mShown) {
        mLayer.RemoveObj(mEngine->mSceneDrawer);
        mEngine->mSceneDrawer.SetScene(gfxScene());
        mEngine->mSceneDrawer.SetCamera(gfxScnCam());
        mEngine->mSceneDrawer.SetRenderCamera(gfxScnCam());
    }
    if (gfx::CAPI* library = mEngine->mGraphics.Get()) {
        if (!mLayer.IsEmpty()) gfxGui(library->GetGui()).RemoveLayer(mLayer);
    }
    mLayer = gfxGuiLayer();
    mClear = gfxGuiObj();
    mCamera = gfxScnCam();
    mCameraGroup = gfxScnGrp();
    mScenery = gfxScnGrp();
    if (mScene.Get() != nullptr) mScene.Get()->End();
    mScene = gfxScene();
    mDesc = res::CResRef();
    mShown = false;
    mSceneStarted = false;
    mLastSeconds = -1.0;
    mEngine = nullptr;
}

}  // namespace GR4
}  // namespace vdl
