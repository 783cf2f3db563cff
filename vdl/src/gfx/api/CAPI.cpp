#include "gfx/CAPI.h"

#include "anm/CAPI.h"
#include "anm/CPropRegistry.h"
#include "gfx/CGui.h"
#include "gal/galGID.h"
#include "gfx/gfxColorAnim.h"
#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gfx/CManager.h"
#include "gfx/CWorld.h"
#include "krt/dbg/Notify.h"
#include "krt/stats/Stats.h"

namespace vdl {
namespace gfx {

CAPI* CAPI::Create(gal::CRenderAPI* render, res::CResManager* resManager) {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, render != nullptr, "CAPI::Create - need an initialized gal::CRenderAPI!!!");
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, resManager != nullptr,
                   "CAPI::Create - need an initialized res::CResManager!!!");
    // Later resource fetches go through the render API: without one the
    // library cannot start.
    if (render == nullptr) return nullptr;
    krt::Stats_SetGroupHold(krt::Stats_AddGroup("RenderService_Hints"), true);
    CAPI* api = new CAPI();
    if (api == nullptr) return nullptr;
    api->AddRef();
    api->mRender = render;
    dtl::CRefPtr<CManager> manager(new CManager());
    if (manager.Get() != nullptr && manager->Init(api, resManager)) api->mManager = manager;
    dtl::CRefPtr<CWorld> world(new CWorld());
    if (world.Get() != nullptr && world->Init(api)) api->mWorld = world;
    dtl::CRefPtr<CGui> gui(new CGui());
    if (gui.Get() != nullptr && gui->Init(api)) api->mGui = gui;
    // The root that starts the animation library stops it again: the library
    // keeps the resource manager, which may not outlive this root.
    if (!anmAPI::IsOk() && resManager != nullptr) {
        anmAPI::Create(resManager);
        api->mOwnsAnm = anmAPI::IsOk();
    }
    RegisterColorAnimation();
    const bool complete = api->mManager.Get() && api->mWorld.Get() && api->mGui.Get();
    if (!complete) {
        api->Release();
        return nullptr;
    }
    // The caller's handle takes the first reference.
    --api->mRefCount;
    return api;
}

CAPI::CAPI() : mRender(nullptr), mOwnsAnm(false) {}

CAPI::~CAPI() {
    mGui.Reset();
    if (mWorld.Get() != nullptr) mWorld->End();
    mWorld.Reset();
    if (mManager.Get() != nullptr) mManager->Done();
    mManager.Reset();
    mRender = nullptr;
    if (mOwnsAnm) anmAPI::Destroy();
}

void RegisterColorAnimation() {
    anm::CAPI* anm = anm::CAPI::sInstance;
    if (anm == nullptr || anm->mPropRegistry == nullptr) return;
    anm::CPropRegistry& registry = *anm->mPropRegistry;
    registry.AddType<gal::TColor>();
    registry.AddPropType(gal::gid_Color, CPropTypeBuilder<gal::TColor>::Type());
}

}  // namespace gfx
}  // namespace vdl
