// Counted base of GPU resources (textures, meshes, shaders). Each keeps the
// recipe that rebuilds it after the graphics context is lost: a reload
// function and its argument. Resources are made by the render manager's
// pools and go back there in DeleteMe.
#pragma once

#include "dtl/CRefCount.h"
#include "dtl/any.h"
#include "dtl/delegate.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gal {

class CRenderAPI;
class CResource;

using TResName = krt::HashString<krt::CHStrMgrNS>;
using TReloadFn = dtl::delegate<bool(CResource*, const dtl::any&)>;

class CResource : public dtl::CRefCount {
public:
    CResource(const TResName& name, CRenderAPI* api) : mRenderAPI(api), mName(name), mLoaded(false) {}
    ~CResource() override;

    // Frees the GPU objects; clears the loaded flag.
    virtual void End() { mLoaded = false; }
    // True when not loaded; false (still loaded) without a reload function;
    // else End and true.
    virtual bool Unload();
    virtual bool Init() {
        mLoaded = true;
        return true;
    }

    // Runs the reload function with the stored argument; false when empty.
    bool Reload() { return mReload.empty() ? false : mReload(this, mReloadArg); }

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    const TResName& GetName() const { return mName; }
    bool IsLoaded() const { return mLoaded; }

    CRenderAPI* mRenderAPI;
    TResName mName;
    TReloadFn mReload;
    dtl::any mReloadArg;
    bool mLoaded;
};

}  // namespace gal
}  // namespace vdl
