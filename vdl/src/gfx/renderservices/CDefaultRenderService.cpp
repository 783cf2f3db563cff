/*
 * Draws a scene through a render camera, while a separate cull camera decides what is visible.
 * Each frame runs culling, occlusion, light grouping, shadow maps and reflections before the main
 * passes, because those steps prepare values and images the main passes use. The main passes draw
 * straight to the target, or into a smaller area of a pooled texture that is then stretched onto
 * it. Passes and the blit instance are created on the first complete call to Render. Settings live
 * in members that the parameter table points to, so the next frame picks up a change made through
 * the table.
 */
#include "gfx/CDefaultRenderService.h"

#include <cmath>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnFrame.h"
#include "gfx/gfxGID.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"

namespace vdl {


namespace gfx {

namespace {

using TName = CGuiObj::TName;

// The table entry stores the member's address, not a copy, so the member must outlive the entry;
// the destructor removes the entries for that reason.
template <class T>
void BindParam(CPropTable& table, const char* key, T* member) {
    table.Add(PropPointerDefOf<T>(TName(key)), member);
}

// Gives 2048 for 1280 and 1 for 0. The second loop condition stops at the top bit, since one more
// shift would turn p into zero and the loop would never end.
uint32_t PowerOfTwoAtLeast(uint32_t value) {
    uint32_t p = 1;
    while (p < value && p < 0x80000000u) p <<= 1;
    return p;
}

}  // namespace

CDefaultRenderService::CDefaultRenderService(const TName& name)
    : CGuiSceneDrawObj(name),
      mStatApiDrawCalls(krt::Stats_FindOrCreate<int>("RenderAPI", "PolyDCalls")),
      mStatServiceDrawCalls(krt::Stats_FindOrCreate<int>("RenderService", "PolyDCalls")),
      mHintDrawCall(krt::Stats_FindOrCreate<int>("gal_Hints", "DrawCall")) {
    mParams.EnsureTable();
    // A negative hint means none was given; Render publishes only values of zero or more.
    mDrawCallHintEntry = mParams.Add(PropDefOf<int>(TName("DrawCall_Hint")), -1);
    BindParam(mParams, "OpaquePass", &mOpaquePass);
    BindParam(mParams, "BlendPass", &mBlendPass);
    BindParam(mParams, "TestPass", &mTestPass);
    BindParam(mParams, "ShadowPass", &mShadowPass);
    BindParam(mParams, "ReflectionOpaquePass", &mReflectionOpaquePass);
    BindParam(mParams, "ReflectionBlendPass", &mReflectionBlendPass);
    BindParam(mParams, "ReflectionTestPass", &mReflectionTestPass);
    BindParam(mParams, "FogEnabled", &mFogEnabled);
    BindParam(mParams, "PlannarShadowsEnabled", &mPlannarShadowsEnabled);
    BindParam(mParams, "ShadowMapsEnabled", &mShadowMapsEnabled);
    BindParam(mParams, "PlannarReflectorsEnabled", &mPlannarReflectorsEnabled);
    BindParam(mParams, "LighintEnabled", &mLightingEnabled);
    BindParam(mParams, "FogParams", &mFogParams);
    // The shadow-map phase's own table: its settings are reached through it.
    mParams.Add(PropDefOf<CPropTable>(TName("Shadow")), mShadowMaps.GetParams());
    BindParam(mParams, "CullFarPlane", &mCullFarPlane);
    BindParam(mParams, "LightsPerObject", &mLightsPerObject);
    BindParam(mParams, "RenderScale", &mRenderScale);
    mHiddenFlags.reserve(16);
}

CDefaultRenderService::~CDefaultRenderService() {
    mBlitInstance.Reset();
    // The table's bound entries point at members: drop them before the
    // members go, in case a game handle keeps the table.
    mParams.Remove(0, mParams.GetSize());
}

void CDefaultRenderService::_Init(gal::CRenderTargetBase* target) {
    // The render API's manager is preferred, and the target's own is used when it has no API. If
    // neither exists, mRenderManager stays null and the next Render tries again.
    mRenderManager = target->GetRenderAPI() != nullptr ? target->GetRenderAPI()->GetRenderManager()
                                                       : target->GetRenderManager();
    if (mRenderManager == nullptr) return;
    mOpaquePass = mRenderManager->AddPass(gal::gid_DiffuseOpaque);
    mBlendPass = mRenderManager->AddPass(TName("DiffuseBlend"));
    mTestPass = mRenderManager->AddPass(TName("DiffuseTest"));
    mReflectionOpaquePass = mRenderManager->AddPass(TName("ReflectionOpaque"));
    mReflectionBlendPass = mRenderManager->AddPass(TName("ReflectionBlend"));
    mReflectionTestPass = mRenderManager->AddPass(TName("ReflectionTest"));
    mShadowPass = mRenderManager->AddPass(gal::gid_Shadow);
    mReflectorsBinder.SetRenderManager(mRenderManager);
    const dtl::CRefPtrConst<gal::CShader>& simple = mRenderManager->FindShader(gal::gid_Simple);
    if (simple) {
        const dtl::CRefPtrConst<gal::CShaderInstance> shared = simple->GetInstance(CPropTableConst());
        // The instance from GetInstance is shared, so a clone is taken: Render writes a texture
        // into it every time it blits.
        if (shared) mBlitInstance = shared->Clone();
    }
    if (mBlitInstance) {
        mBlitTextureParam =
            mBlitInstance->Find(CPropDef(gal::gid_Diffuse, CPropTypeBuilder<dtl::CRefPtrConst<gal::CTextureBase>>::Type()));
    }
    mShadowMaps.Init(mRenderManager);
}

// Draws one image per reflector group and hands it to the binder, so that the main passes can
// sample it. It has its own cull and occlusion phases because Render still holds a reference to
// the object list inside mOcclusion.
void CDefaultRenderService::_RenderReflections(gal::CRenderTargetBase* target, const CScnCam* camera,
                                               const CScene* scene) {
    mReflectors.Execute(camera, mOcclusion.GetReflectors(), mReflectorsResult);
    gal::CStateManagerBase* state = target->GetStateManager();
    for (auto entry = mReflectorsResult.Begin(); entry != mReflectorsResult.End(); ++entry) {
        gal::CTextureBase* image = mRenderManager->GetTarget(256, 256, gal::gid_R8G8B8A8, gal::FILTER_LINEAR,
                                                             gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        if (image == nullptr) continue;
        // The surface's own objects leave the mirrored view; each visible
        // bit is put back as it was, so objects the game hid stay hidden.
        mHiddenFlags.clear();
        for (const CScnFrame* object : entry->mObjects) {
            auto* frame = const_cast<CScnFrame*>(object);
            // The stored flags run parallel to entry->mObjects. An object listed twice stores its
            // real bit first and 0 second, and the OR below still restores it.
            mHiddenFlags.push_back(frame->mFlags & CScnFrame::kVisible);
            frame->mFlags &= ~CScnFrame::kVisible;
        }
        // Mirroring turns triangles inside out, so the winding order is switched for this image
        // and set back to 1 after it.
        if (state != nullptr) state->SetWindingOrder(0);
        mReflectionCull.Execute(scene->GetSpatialMgr(), entry->mViewProj);
        mReflectionOcclusion.Execute(entry->mEye, mReflectionCull.GetResult());
        const std::vector<const CScnFrame*>& visible = mReflectionOcclusion.GetObjects();
        // mViewProj already contains the view transform, hence the identity matrix in the camera's
        // place.
        mRenderPhase.Execute(entry->mEye, GMat3x4<float>::Identity(), entry->mViewProj,
                             dtl::TBaseStrideIterator::Of(const_cast<CScnFrame* const*>(visible.data()),
                                                          uint32_t(visible.size())),
                             mReflectionOpaquePass, mReflectionTestPass, mReflectionBlendPass, target, image, nullptr,
                             gal::TColor(0, 0, 0, 0), GVec4<float>(0.0f, 0.0f, -1.0f, -1.0f));
        if (state != nullptr) state->SetWindingOrder(1);
        for (size_t k = 0; k < entry->mObjects.size(); ++k)
            const_cast<CScnFrame*>(entry->mObjects[k])->mFlags |= mHiddenFlags[k];
        mReflectorsBinder.Update(*entry, image);
    }
}

// Works out where a reduced-size image lies in a power-of-two texture and how far to stretch it.
// For 1280x720 at 0.5 the image is 640x360 in a 2048x1024 texture, at offset (704, 332), with
// stretch 3.2 by about 2.84.
CDefaultRenderService::TScaledView CDefaultRenderService::ScaledView(float scale, uint32_t width, uint32_t height) {
    TScaledView view;
    view.mViewport = GVec4<float>(0.0f, 0.0f, -1.0f, -1.0f);
    view.mStretch = GMat3x4<float>::Identity();
    // The negated comparisons also catch NaN. A scale of about 1, of zero or less, or above 1
    // gives the unscaled view.
    if (!(std::fabs(double(scale) - 1.0) > 0.000001) || !(scale > 0.0f) || !(scale <= 1.0f)) return view;
    // Clearing the low bit keeps the size even, so the margins computed below split into equal
    // whole pixels. A size that drops to 0 falls back to the unscaled view.
    const uint32_t sw = uint32_t(double(width) * double(scale)) & ~1u;
    const uint32_t sh = uint32_t(double(height) * double(scale)) & ~1u;
    if (sw == 0 || sh == 0) return view;
    view.mTexture = true;
    view.mWidth = PowerOfTwoAtLeast(width);
    view.mHeight = PowerOfTwoAtLeast(height);
    // The image is centred so that a pure scale, without an offset, can bring it to full size.
    view.mViewport = GVec4<float>(float((view.mWidth - sw) / 2), float((view.mHeight - sh) / 2), float(sw), float(sh));
    view.mStretch(0, 0) = float(view.mWidth) / float(sw);
    view.mStretch(1, 1) = float(view.mHeight) / float(sh);
    return view;
}

bool CDefaultRenderService::Render(gal::CRenderTargetBase* target) {
    // The first call renders one extra frame with frustum culling off, then clears depth and
    // stencil so that its depths cannot hide the real frame. mWarmUp is reset before the nested
    // call, which would otherwise recurse without end.
    if (mWarmUp) {
        mWarmUp = false;
        mDrawEverything = true;
        Render(target);
        mDrawEverything = false;
        if (target != nullptr) {
            target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0,
                          gal::CRenderTargetBase::CLEAR_DEPTH | gal::CRenderTargetBase::CLEAR_STENCIL);
        }
    }
    CScnCam* renderCamera = mRenderCamera.Get();
    CScnCam* cullCamera = mCullCamera.Get();
    CScene* scene = mScene.Get();
    if (renderCamera == nullptr || cullCamera == nullptr || target == nullptr || scene == nullptr) return true;
    if (mRenderManager == nullptr) {
        _Init(target);
        if (mRenderManager == nullptr) return true;
    }

    // The counter is read after any warm-up frame, so the service's figure covers this frame
    // alone. The hint is an absolute counter value: with 100 calls so far and a hint of 40, it
    // becomes 140.
    const int start = krt::stat_get<int>(mStatApiDrawCalls);
    const int hint = mParams.GetValue<int>(mDrawCallHintEntry);
    if (hint >= 0) krt::stat_set<int>(mHintDrawCall, start + hint);

    GMat4x4<float> cullMatrix;
    // A non-zero value replaces the far distance for culling only. The camera's own range is put
    // back at once, because the same camera may also be the render camera, whose projection is
    // read further down.
    if (mCullFarPlane != 0.0f) {
        const bool vertical = cullCamera->IsVertical();
        const float fov = cullCamera->GetFOV(vertical), aspect = cullCamera->GetAspect();
        const float zNear = cullCamera->GetNear(), zFar = cullCamera->GetFar();
        cullCamera->SetProjectionFOV(fov, aspect, zNear, mCullFarPlane, vertical);
        cullCamera->GetWorld2View(cullMatrix);
        cullCamera->SetProjectionFOV(fov, aspect, zNear, zFar, vertical);
    } else {
        cullCamera->GetWorld2View(cullMatrix);
    }
    GVec3<float> eye;
    cullCamera->GetEye(eye);
    if (mDrawEverything) {
        mCull.ExecuteAll(scene->GetSpatialMgr());
    } else {
        mCull.Execute(scene->GetSpatialMgr(), cullMatrix);
    }
    mOcclusion.Execute(eye, mCull.GetResult());
    // This is a reference into mOcclusion, so that phase must not run again before the main passes
    // have drawn.
    const std::vector<const CScnFrame*>& objects = mOcclusion.GetObjects();

    gal::CStateManagerBase* state = target->GetStateManager();
    if (state != nullptr) {
        state->SetFogParams(mFogParams);
        state->SetFogEnabled(mFogEnabled);
    }

    if (mLightingEnabled) {
        const std::vector<const CScnFrame*>& lights = mOcclusion.GetLights();
        mLightPhase.Execute(mLightsPerObject, dtl::TBaseStrideIterator::Of(lights.data(), uint32_t(lights.size())),
                            dtl::TBaseStrideIterator::Of(objects.data(), uint32_t(objects.size())), mLightResult);
        // Each group's light values are written into its objects' materials here, ahead of the
        // reflection images and the main passes that draw them.
        for (auto group = mLightResult.Begin(); group != mLightResult.End(); ++group) mLightBinder.Update(*group);
    }

    if (mShadowMapsEnabled) {
        const std::vector<const CScnFrame*>& lights = mOcclusion.GetLights();
        mShadowMaps.GenerateShadowMap(renderCamera, dtl::TBaseStrideIterator::Of(lights.data(), uint32_t(lights.size())),
                                      dtl::TBaseStrideIterator::Of(objects.data(), uint32_t(objects.size())), target);
    }
    if (mPlannarReflectorsEnabled) _RenderReflections(target, renderCamera, scene);

    int x = 0, y = 0;
    unsigned int width = 0, height = 0;
    float depthMin = 0.0f, depthMax = 1.0f;
    target->GetViewport(x, y, width, height, depthMin, depthMax);
    TScaledView view = ScaledView(mRenderScale, width, height);
    gal::CTextureBase* texture = nullptr;
    if (view.mTexture) {
        texture = mRenderManager->GetTarget(view.mWidth, view.mHeight, gal::gid_R8G8B8A8, gal::FILTER_LINEAR,
                                            gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
        // When the pool has no texture, the view is recomputed at scale 1 so that viewport and
        // stretch match drawing straight to the target.
        if (texture == nullptr) view = ScaledView(1.0f, width, height);
    }

    GMat3x4<float> world2Cam;
    renderCamera->GetWorld2Cam(world2Cam);
    GVec3<float> renderEye;
    renderCamera->GetEye(renderEye);
    mRenderPhase.Execute(renderEye, world2Cam, renderCamera->GetProj(),
                         dtl::TBaseStrideIterator::Of(const_cast<CScnFrame**>(objects.data()), uint32_t(objects.size())),
                         mOpaquePass,
                         mTestPass, mBlendPass, target, texture, nullptr, gal::TColor(0, 0, 0, 0), view.mViewport);

    if (texture != nullptr) {
        auto* blit = const_cast<gal::CShaderInstance*>(mBlitInstance.Get());
        // The index test covers a shader without the texture parameter, as a failed look-up gives
        // an index beyond the table.
        if (blit != nullptr && mBlitTextureParam < blit->mParams.GetSize()) {
            blit->mParams.SetValue(mBlitTextureParam, dtl::CRefPtrConst<gal::CTextureBase>(texture));
            blit->mParams.SetModified(mBlitTextureParam, true);
            blit->mDirty = true;
            target->Blit(*blit, mOpaquePass, nullptr, false, view.mStretch);
            // The pooled texture goes back without a reference left in the instance.
            blit->mParams.SetValue(mBlitTextureParam, dtl::CRefPtrConst<gal::CTextureBase>());
            blit->mDirty = true;
        }
        mRenderManager->ReleaseTarget(texture);
    }

    // Fog is switched off so that it does not carry over to later drawing with the same state
    // manager.
    if (state != nullptr) state->SetFogEnabled(false);
    krt::stat_set<int>(mStatServiceDrawCalls, krt::stat_get<int>(mStatApiDrawCalls) - start);
    krt::stat_set<int>(mHintDrawCall, -1);
    // Shadow maps and reflection targets are cleared last, since the main passes above may still
    // read them.
    mShadowMaps.Clear();
    mReflectorsBinder.ClearTargets();
    return true;
}

}  // namespace gfx
}  // namespace vdl
