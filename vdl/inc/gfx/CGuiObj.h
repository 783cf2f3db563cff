// Base of everything a GUI layer draws. The layer pointer is a plain back
// pointer (no reference): the layer's list holds the counted reference.
#pragma once

#include "dtl/CRefCount.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gal {
class CRenderTargetBase;
}
namespace gfx {

class CGuiLayer;
class CGuiSpriteBatchObj;

class CGuiObj : public dtl::CRefCount {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    // Enabled, in no layer.
    explicit CGuiObj(const TName& name) : mLayer(nullptr), mName(name), mEnabled(true) {}
    ~CGuiObj() override = default;

    // Draws the object into the target once per frame; false on failure.
    virtual bool Render(gal::CRenderTargetBase* target) = 0;
    // True for an object that draws through draw blocks alone (no clear, no
    // GL of its own): the layer keeps the pixel mode across a run of such
    // objects (CRenderTargetBase::HoldPixelMode).
    virtual bool DrawsInBlocksOnly() const { return false; }
    // Non-null for a sprite batch: a layer draws a run of them in one block.
    virtual CGuiSpriteBatchObj* AsSpriteBatch() { return nullptr; }

    CGuiLayer* GetLayer() const { return mLayer; }
    const TName& GetName() const { return mName; }
    bool IsEnabled() const { return mEnabled; }
    void Enable(bool enabled) { mEnabled = enabled; }

private:
    friend class CGuiLayer;
    CGuiLayer* mLayer;
    TName mName;
    bool mEnabled;
};

}  // namespace gfx
}  // namespace vdl
