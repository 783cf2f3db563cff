// The "Default" render service: per render, the cull phase over the scene's
// spatial index, the occlusion phase (objects, lights and reflectors), fog,
// the light phase and binder (when "LighintEnabled"), shadow maps (when
// "ShadowMapsEnabled"), planar reflections (when "PlannarReflectorsEnabled")
// and the simple render phase, optionally into a pooled off-screen texture
// stretched onto the target. Shadow maps and reflection images are pooled
// textures returned at the end of the render.
// Every setting is an entry of the object's parameter table; all but
// "DrawCall_Hint" are bound to the members, so writes reach the service at
// once. Phases, lists and statistic ids are kept and reused, so a steady
// frame allocates nothing. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gal/CStateManagerBase.h"
#include "gal/galPass.h"
#include "gfx/CCullPhase.h"
#include "gfx/CGuiSceneDrawObj.h"
#include "gfx/CLightPhase.h"
#include "gfx/CLightPhaseParamsBinder.h"
#include "gfx/COcclusionPhase.h"
#include "gfx/CPlannarReflectorsPhase.h"
#include "gfx/CShadowMapPhase.h"
#include "gfx/CSimpleRenderPhase.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace gal {
class CRenderManager;
class CShaderInstance;
class CTextureBase;
}  // namespace gal

namespace gfx {

class CDefaultRenderService : public CGuiSceneDrawObj {
public:
    // Defaults, phases and the filled parameter table; touches no GPU resource.
    explicit CDefaultRenderService(const TName& name);
    ~CDefaultRenderService() override;

    // Draws the scene; true. Nothing happens without a scene, both cameras
    // and a target.
    bool Render(gal::CRenderTargetBase* target) override;
    // First render: the render manager, the passes and the blit instance.
    void _Init(gal::CRenderTargetBase* target);

    // The off-screen rectangle of one render: `texture` false draws directly.
    struct TScaledView {
        bool mTexture = false;
        uint32_t mWidth = 0, mHeight = 0;  // the pooled texture's size
        GVec4<float> mViewport;            // (x, y, width, height); (0, 0, -1, -1) directly
        GMat3x4<float> mStretch;           // the blit's world-to-camera matrix
    };
    // For a viewport of w x h: powers of two not below w and h, the scaled
    // size truncated to even numbers and centred. Draws directly for a scale
    // within 0.000001 of 1, outside (0, 1], not finite, or a scaled size of 0.
    static TScaledView ScaledView(float scale, uint32_t width, uint32_t height);

    // The frames the render phase drew and the visible lights of the last
    // render (in cull order), and its light groups.
    const std::vector<const CScnFrame*>& GetVisibleObjects() const { return mOcclusion.GetObjects(); }
    const std::vector<const CScnFrame*>& GetVisibleLights() const { return mOcclusion.GetLights(); }
    const CLightPhase::CResult& GetLightResult() const { return mLightResult; }
    // The shadow-map phase (its table is the "Shadow" entry) and the
    // reflections of the last render.
    CShadowMapPhase& GetShadowMapPhase() { return mShadowMaps; }
    const CPlannarReflectorsPhase::CResult& GetReflectorsResult() const { return mReflectorsResult; }
    const CPlannarReflectorsPhaseParamsBinder& GetReflectorsBinder() const { return mReflectorsBinder; }

    bool mFogEnabled = false;
    bool mPlannarShadowsEnabled = false;
    bool mShadowMapsEnabled = false;
    bool mPlannarReflectorsEnabled = false;
    bool mLightingEnabled = false;
    uint32_t mLightsPerObject = 1;
    gal::TFogParams mFogParams;
    float mCullFarPlane = 0.0f;
    float mRenderScale = 1.0f;
    // Set for one render (the render clears it): first every visible object
    // of the scene is drawn, the frustum untested, and the target's depth
    // and stencil cleared, then the frame as usual. A driver meets every
    // pipeline state the scene's objects draw with in that render (and
    // compiles its variants then), not when each first comes into view. The
    // colour those draws leave is not cleared: meant for a frame that a
    // loading screen covers.
    bool mWarmUp = false;
    gal::CRenderManager* mRenderManager = nullptr;
    uint32_t mDrawCallHintEntry;

    galPass mOpaquePass, mBlendPass, mTestPass, mShadowPass;
    galPass mReflectionOpaquePass, mReflectionBlendPass, mReflectionTestPass;

private:
    bool mDrawEverything = false;  // inside a warm-up's first render
    CCullPhase mCull;
    COcclusionPhase mOcclusion;
    CSimpleRenderPhase mRenderPhase;
    CLightPhase mLightPhase;
    CLightPhase::CResult mLightResult;
    CLightPhaseParamsBinder mLightBinder;
    CShadowMapPhase mShadowMaps;
    CPlannarReflectorsPhase mReflectors;
    CPlannarReflectorsPhase::CResult mReflectorsResult;
    CPlannarReflectorsPhaseParamsBinder mReflectorsBinder;
    // Reflection views cull into their own phases, so the main view's
    // visible objects stay as they were.
    CCullPhase mReflectionCull;
    COcclusionPhase mReflectionOcclusion;
    std::vector<uint32_t> mHiddenFlags;  // visible bits of a reflector's objects

    void _RenderReflections(gal::CRenderTargetBase* target, const CScnCam* camera, const CScene* scene);
    dtl::CRefPtrConst<gal::CShaderInstance> mBlitInstance;
    uint32_t mBlitTextureParam = 0xFFFFFFFFu;
    uint32_t mStatApiDrawCalls, mStatServiceDrawCalls, mHintDrawCall;
};

}  // namespace gfx
}  // namespace vdl
