/*
 * Draws a scene's visible objects into a render target as one GUI element. Render asks the scene's
 * spatial index for visible frames, splits the objects by whether their user data carries a sort
 * key, and commits the unkeyed ones first, then the keyed ones from highest key to lowest, within
 * one draw block. The gfxGuiSceneDrawObj handle supplies the scene and cameras that Render needs
 * beforehand.
 */
#include "gfx/CGuiSceneDrawObj.h"

#include <algorithm>

#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/BoundingVolumes.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"

namespace vdl {
namespace gfx {

CGuiSceneDrawObj::CGuiSceneDrawObj(const TName& name) : CGuiObj(name) {}

CGuiSceneDrawObj::~CGuiSceneDrawObj() {
    mDebugMode = TName();
    mRenderCamera.Reset();
    mCullCamera.Reset();
    mScene.Reset();
    mParams = CPropTable();
}

bool CGuiSceneDrawObj::Render(gal::CRenderTargetBase*) { return false; }

// The 128 nulls just give the lists their first room: Render clears all three before filling them.
CFennickRenderService::CFennickRenderService(const TName& name)
    : CGuiSceneDrawObj(name), mFrames(128, nullptr), mObjects(128, nullptr), mSortedObjects(128, nullptr) {}

namespace {

// Visible objects only, tested against the frustum.
const CSpatialMgr::TQueryInfo kFennickQuery[CSpatialMgr::kNumTypes] = {
    {CScnFrame::kVisible, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
};

uint32_t FennickKey(const CScnObj* object) {
    // The unchecked cast relies on Render having put in mSortedObjects only objects that passed
    // the dynamic_cast.
    return static_cast<const gfxSortUserData*>(object->GetUserData())->mSortKey;
}

}  // namespace

bool CFennickRenderService::Render(gal::CRenderTargetBase* target) {
    // Cleared before the early returns, so a refused render leaves no object pointers from the
    // previous frame.
    mFrames.clear();
    mObjects.clear();
    mSortedObjects.clear();
    CScnCam* camera = mRenderCamera.Get();
    if (mScene.Get() == nullptr || camera == nullptr || target == nullptr) return false;
    GMat4x4<float> world2View;
    camera->GetWorld2View(world2View);
    // Without a spatial index the lists stay empty, yet the block below is still begun and ended.
    if (const CSpatialMgr* index = mScene->GetSpatialMgr()) index->Query(kFennickQuery, mFrames, TFrustum(world2View));
    for (const CScnFrame* frame : mFrames) {
        if (frame->mType != CScnFrame::eObject) continue;
        auto* object = static_cast<CScnObj*>(const_cast<CScnFrame*>(frame));
        if (dynamic_cast<const gfxSortUserData*>(object->GetUserData()) != nullptr) {
            mSortedObjects.push_back(object);
        } else {
            mObjects.push_back(object);
        }
    }
    if (mSortedObjects.size() >= 2) {
        // Heap sort on the key as unsigned; a min-heap leaves the largest first.
        const auto greater = [](const CScnObj* a, const CScnObj* b) { return FennickKey(a) > FennickKey(b); };
        // Keys 3, 9, 5 come out as 9, 5, 3. Heap sort isn't stable, so objects with equal keys
        // have no fixed order.
        std::make_heap(mSortedObjects.begin(), mSortedObjects.end(), greater);
        std::sort_heap(mSortedObjects.begin(), mSortedObjects.end(), greater);
    }
    gal::CRenderManager* manager = target->GetRenderManager();
    if (manager == nullptr) return false;
    const galPass pass = manager->FindPass(gid_Diffuse);
    // A refused block returns before EndBlock, which belongs to a successful BeginBlock.
    if (!target->BeginBlock(pass)) return false;
    // The whole world-to-view transform goes into the second matrix, so the first must be identity
    // or it would be applied twice.
    target->SetWorld2Cam(GMat3x4<float>::Identity());
    target->SetCam2View(world2View);
    CScnObj::Commit(mObjects.data(), mObjects.data() + mObjects.size(), pass, target, CScnObj::TBatchIdSource());
    CScnObj::Commit(mSortedObjects.data(), mSortedObjects.data() + mSortedObjects.size(), pass, target,
                    CScnObj::TBatchIdSource());
    target->EndBlock();
    return true;
}

}  // namespace gfx

// On an empty handle the setters do nothing and the getters return a handle made from null.
void gfxGuiSceneDrawObj::SetScene(const gfxScene& scene) { if (mObj) mObj->mScene = scene.Get(); }
gfxScene gfxGuiSceneDrawObj::GetScene() const { return gfxScene(mObj ? mObj->mScene.Get() : nullptr); }
void gfxGuiSceneDrawObj::SetCullCamera(const gfxScnCam& camera) { if (mObj) mObj->mCullCamera = camera.Get(); }
void gfxGuiSceneDrawObj::SetRenderCamera(const gfxScnCam& camera) { if (mObj) mObj->mRenderCamera = camera.Get(); }
void gfxGuiSceneDrawObj::SetCamera(const gfxScnCam& camera) {
    SetRenderCamera(camera);
    SetCullCamera(camera);
}
gfxScnCam gfxGuiSceneDrawObj::GetCullCamera() const { return gfxScnCam(mObj ? mObj->mCullCamera.Get() : nullptr); }
gfxScnCam gfxGuiSceneDrawObj::GetRenderCamera() const { return gfxScnCam(mObj ? mObj->mRenderCamera.Get() : nullptr); }

}  // namespace vdl
