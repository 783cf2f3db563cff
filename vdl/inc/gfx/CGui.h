// The GUI of the scene library: an ordered list of named layers, index 0
// drawn first (bottom), the last entry on top. The API pointer is a plain
// back pointer; the list holds counted references.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "gfx/CGuiLayer.h"

namespace vdl {
namespace gfx {

class CAPI;

class CGui : public dtl::CRefCount {
public:
    using TName = CGuiLayer::TName;
    using TLayerPtr = dtl::CRefPtr<CGuiLayer>;

    CGui() : mAPI(nullptr) {}
    ~CGui() override;

    // Stores the library root and reserves room for 8 layers; true when the
    // root is not null (a null one is reported).
    bool Init(CAPI* api);
    CAPI* GetAPI() const { return mAPI; }

    // The first layer of that name when `existing` is true, empty when it is
    // false; otherwise a new layer appended on top.
    TLayerPtr CreateLayer(const TName& name, bool existing);
    TLayerPtr FindLayer(const TName& name) const;
    // Empty at or past the count.
    TLayerPtr GetLayerByIdx(uint32_t index) const;
    // Whether the layer at `index` has that name (false at or past the
    // count); no reference is taken on the layer or its name.
    bool IsLayerNamed(uint32_t index, const TName& name) const;
    uint32_t GetNumLayers() const { return static_cast<uint32_t>(mLayers.size()); }
    // Removes every entry of the layer; true when one was removed. The layer
    // keeps its GUI pointer and its objects.
    bool RemoveLayer(const TLayerPtr& layer);
    bool SendToTop(const TLayerPtr& layer);
    bool SendToBack(const TLayerPtr& layer);
    bool MoveUp(const TLayerPtr& layer);
    bool MoveDown(const TLayerPtr& layer);
    // Renders every layer in order; true when all succeeded (or none exist).
    bool Render();
    // True and nothing drawn at or past the count.
    bool RenderLayerByIdx(uint32_t index);
    void RemoveAllLayers();
    void Done() { RemoveAllLayers(); }

private:
    int Find(const CGuiLayer* layer) const;

    CAPI* mAPI;
    std::vector<TLayerPtr> mLayers;
};

}  // namespace gfx
}  // namespace vdl
