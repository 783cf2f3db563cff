// Root of the scene library: owns the scene resource manager, the world and
// the GUI layers, over a render API and a resource manager it does not own.
#pragma once

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"

namespace vdl {
namespace gal {
class CRenderAPI;
}
namespace res {
class CResManager;
}
namespace gfx {

class CManager;
class CWorld;
class CGui;

class CAPI : public dtl::CRefCount {
public:
    // Builds the library; null (nothing left alive) when the render API or
    // the resource manager is missing or a part fails to start. Null
    // arguments are reported.
    static CAPI* Create(gal::CRenderAPI* render, res::CResManager* resManager);
    ~CAPI() override;

    gal::CRenderAPI* GetRenderAPI() const { return mRender; }
    CManager* GetManager() const { return mManager.Get(); }
    CWorld* GetWorld() const { return mWorld.Get(); }
    CGui* GetGui() const { return mGui.Get(); }

private:
    CAPI();

    gal::CRenderAPI* mRender;
    dtl::CRefPtr<CManager> mManager;
    dtl::CRefPtr<CWorld> mWorld;
    dtl::CRefPtr<CGui> mGui;
    bool mOwnsAnm;  // this root started the animation library
};

}  // namespace gfx

// Counted handle of the library root; empty when the library did not start.
class gfxAPI {
public:
    gfxAPI() = default;
    explicit gfxAPI(gfx::CAPI* api) : mAPI(api) {}
    static gfxAPI Create(gal::CRenderAPI* render, res::CResManager* resManager) {
        return gfxAPI(gfx::CAPI::Create(render, resManager));
    }
    gfx::CAPI* Get() const { return mAPI.Get(); }
    bool IsEmpty() const { return mAPI.Get() == nullptr; }

private:
    dtl::CRefPtr<gfx::CAPI> mAPI;
};

}  // namespace vdl
