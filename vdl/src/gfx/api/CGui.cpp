/*
 * Keeps the GUI's layers in one draw-ordered list: index 0 is drawn first and the last entry ends
 * up on top. CreateLayer() adds a layer at the top under a name not yet in the list, and the Send
 * and Move methods reorder by taking the layer out with RemoveLayer() and putting it back
 * elsewhere. Render() walks the list from back to front.
 */
#include "gfx/CGui.h"

#include "krt/dbg/Notify.h"

namespace vdl {
namespace gfx {

CGui::~CGui() { RemoveAllLayers(); }

bool CGui::Init(CAPI* api) {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, api != nullptr, "aAPI");
    mAPI = api;
    mLayers.reserve(8);
    return api != nullptr;
}

int CGui::Find(const CGuiLayer* layer) const {
    for (size_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i].Get() == layer) return static_cast<int>(i);
    return -1;
}

CGui::TLayerPtr CGui::CreateLayer(const TName& name, bool existing) {
    TLayerPtr found = FindLayer(name);
    // A taken name yields the present layer only if the caller allows it through `existing`;
    // otherwise the null result reports the clash.
    if (found) return existing ? found : TLayerPtr();
    TLayerPtr layer(new CGuiLayer());
    if (!layer || !layer->Init(this, name)) return TLayerPtr();
    mLayers.push_back(layer);
    return layer;
}

CGui::TLayerPtr CGui::FindLayer(const TName& name) const {
    for (const TLayerPtr& layer : mLayers)
        if (layer->GetName() == name) return layer;
    return TLayerPtr();
}

CGui::TLayerPtr CGui::GetLayerByIdx(uint32_t index) const {
    return index < mLayers.size() ? mLayers[index] : TLayerPtr();
}

bool CGui::IsLayerNamed(uint32_t index, const TName& name) const {
    return index < mLayers.size() && mLayers[index] && mLayers[index]->GetName() == name;
}

bool CGui::RemoveLayer(const TLayerPtr& layer) {
    if (!layer) return false;
    // Hold the layer while its entries go: the list may own the last reference.
    TLayerPtr keep(layer);
    // Compacts in place: entries that stay slide down over removed ones, and an unchanged count
    // means the layer was not in the list.
    size_t kept = 0;
    for (size_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i] != keep) mLayers[kept++] = mLayers[i];
    const bool removed = kept != mLayers.size();
    mLayers.resize(kept);
    return removed;
}

bool CGui::SendToTop(const TLayerPtr& layer) {
    TLayerPtr keep(layer);
    // A layer that is not in this list fails here, so reordering can't add a foreign one.
    if (!RemoveLayer(keep)) return false;
    mLayers.push_back(keep);
    return true;
}

bool CGui::SendToBack(const TLayerPtr& layer) {
    TLayerPtr keep(layer);
    if (!RemoveLayer(keep)) return false;
    mLayers.insert(mLayers.begin(), keep);
    return true;
}

bool CGui::MoveUp(const TLayerPtr& layer) {
    if (mLayers.empty() || !layer) return false;
    if (mLayers.back() == layer) return true;
    const int index = Find(layer.Get());
    if (index < 0) return false;
    TLayerPtr keep(layer);
    RemoveLayer(keep);
    // The index is from before the removal: moving A up in [A, B, C] leaves [B, C] and inserts at
    // 1, giving [B, A, C].
    mLayers.insert(mLayers.begin() + (index + 1), keep);
    return true;
}

bool CGui::MoveDown(const TLayerPtr& layer) {
    if (mLayers.empty() || !layer) return false;
    if (mLayers.front() == layer) return true;
    const int index = Find(layer.Get());
    if (index < 0) return false;
    TLayerPtr keep(layer);
    RemoveLayer(keep);
    // The front layer returned earlier, so index is at least 1 and index - 1 stays in range.
    mLayers.insert(mLayers.begin() + (index - 1), keep);
    return true;
}

bool CGui::Render() {
    bool all = true;
    // Index walk: a layer's objects may change the list while drawing.
    for (size_t i = 0; i < mLayers.size(); ++i) {
        // The copied reference keeps the layer alive if drawing takes it out of the list.
        TLayerPtr layer = mLayers[i];
        if (!layer->Render()) all = false;
    }
    return all;
}

bool CGui::RenderLayerByIdx(uint32_t index) {
    if (index >= mLayers.size()) return true;
    TLayerPtr layer = mLayers[index];
    return layer->Render();
}

void CGui::RemoveAllLayers() {
    std::vector<TLayerPtr> layers;
    // The list is already empty when the local vector releases the layers.
    layers.swap(mLayers);
}

}  // namespace gfx
}  // namespace vdl
