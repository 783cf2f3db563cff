// Public handles of the GUI, its layers and GUI objects. Each holds one
// counted reference; every operation on an empty handle (or given an empty
// object handle) changes nothing and returns false, 0, an empty handle or
// the null name.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "gfx/CGui.h"
#include "gfx/CGuiLayer.h"
#include "gfx/CGuiObj.h"
#include "gfx/gfxGuiDebugObj.h"

namespace vdl {

class gfxAPI;
class gfxGui;
class gfxGuiLayer;
class gfxGuiSceneDrawObj;
class gfxGuiSpriteBatchObj;

class gfxGuiObj {
public:
    using TName = gfx::CGuiObj::TName;
    gfxGuiObj() = default;
    explicit gfxGuiObj(gfx::CGuiObj* object) : mObj(object) {}
    gfx::CGuiObj* Get() const { return mObj.Get(); }
    const dtl::CRefPtr<gfx::CGuiObj>& GetPtr() const { return mObj; }
    bool IsEmpty() const { return mObj.Get() == nullptr; }

    bool IsEnabled() const { return mObj && mObj->IsEnabled(); }
    void Enable(bool enabled) { if (mObj) mObj->Enable(enabled); }
    TName GetName() const { return mObj ? mObj->GetName() : TName(); }
    gfxGuiLayer GetLayer() const;
    // Empty also when the object is in no layer.
    gfxGui GetGui() const;

private:
    dtl::CRefPtr<gfx::CGuiObj> mObj;
};

class gfxGuiLayer {
public:
    using TName = gfx::CGuiLayer::TName;
    gfxGuiLayer() = default;
    explicit gfxGuiLayer(gfx::CGuiLayer* layer) : mLayer(layer) {}
    gfx::CGuiLayer* Get() const { return mLayer.Get(); }
    const dtl::CRefPtr<gfx::CGuiLayer>& GetPtr() const { return mLayer; }
    bool IsEmpty() const { return mLayer.Get() == nullptr; }

    gfxGui GetGui() const;
    TName GetName() const { return mLayer ? mLayer->GetName() : TName(); }
    bool AddObj(const gfxGuiObj& object) { return mLayer && object.Get() && mLayer->AddObj(object.GetPtr()); }
    bool RemoveObj(const gfxGuiObj& object) { return mLayer && object.Get() && mLayer->RemoveObj(object.GetPtr()); }
    bool SendToTop(const gfxGuiObj& object) { return mLayer && object.Get() && mLayer->SendToTop(object.GetPtr()); }
    bool SendToBack(const gfxGuiObj& object) { return mLayer && object.Get() && mLayer->SendToBack(object.GetPtr()); }
    bool MoveUp(const gfxGuiObj& object) { return mLayer && object.Get() && mLayer->MoveUp(object.GetPtr()); }
    bool MoveDown(const gfxGuiObj& object) { return mLayer && object.Get() && mLayer->MoveDown(object.GetPtr()); }
    void RemoveAllObjs() { if (mLayer) mLayer->RemoveAllObjs(); }
    uint32_t GetNumObject() const { return mLayer ? mLayer->GetNumObject() : 0u; }
    gfxGuiObj GetObjectByIdx(uint32_t index) const {
        return gfxGuiObj(mLayer ? mLayer->GetObjectByIdx(index).Get() : nullptr);
    }
    gfxGuiObj FindObject(const TName& name) const {
        return gfxGuiObj(mLayer ? mLayer->FindObject(name).Get() : nullptr);
    }
    // The GUI's reordering applied to this layer.
    bool SendThisToTop();
    bool SendThisToBack();
    bool MoveThisUp();
    bool MoveThisDown();

private:
    dtl::CRefPtr<gfx::CGuiLayer> mLayer;
};

class gfxGui {
public:
    using TName = gfx::CGui::TName;
    gfxGui() = default;
    explicit gfxGui(gfx::CGui* gui) : mGui(gui) {}
    gfx::CGui* Get() const { return mGui.Get(); }
    bool IsEmpty() const { return mGui.Get() == nullptr; }

    uint32_t GetNumLayers() const { return mGui ? mGui->GetNumLayers() : 0u; }
    gfxGuiLayer GetLayerByIdx(uint32_t index) const {
        return gfxGuiLayer(mGui ? mGui->GetLayerByIdx(index).Get() : nullptr);
    }
    bool IsLayerNamed(uint32_t index, const TName& name) const { return mGui && mGui->IsLayerNamed(index, name); }
    gfxGuiLayer FindLayer(const TName& name) const { return gfxGuiLayer(mGui ? mGui->FindLayer(name).Get() : nullptr); }
    gfxGuiLayer CreateLayer(const TName& name, bool existing) {
        return gfxGuiLayer(mGui ? mGui->CreateLayer(name, existing).Get() : nullptr);
    }
    bool RemoveLayer(const gfxGuiLayer& layer) { return mGui && mGui->RemoveLayer(layer.GetPtr()); }
    bool SendToTop(const gfxGuiLayer& layer) { return mGui && mGui->SendToTop(layer.GetPtr()); }
    bool SendToBack(const gfxGuiLayer& layer) { return mGui && mGui->SendToBack(layer.GetPtr()); }
    bool MoveUp(const gfxGuiLayer& layer) { return mGui && mGui->MoveUp(layer.GetPtr()); }
    bool MoveDown(const gfxGuiLayer& layer) { return mGui && mGui->MoveDown(layer.GetPtr()); }
    void RemoveAllLayers() { if (mGui) mGui->RemoveAllLayers(); }
    bool Render() { return mGui && mGui->Render(); }
    bool RenderLayerByIdx(uint32_t index) { return mGui && mGui->RenderLayerByIdx(index); }
    // A new debug drawing object in no layer.
    gfxGuiDebugObj CreateDebugObj(const TName& name);
    // "Default" and "FennickRender" pick the built-in services; any other
    // service name gives an empty handle.
    gfxGuiSceneDrawObj CreateSceneDrawObj(const TName& name, const TName& service);
    // A new sprite batch in no layer.
    gfxGuiSpriteBatchObj CreateSpriteBatchObj(const TName& name);
    gfxAPI GetAPI() const;

private:
    dtl::CRefPtr<gfx::CGui> mGui;
};

}  // namespace vdl
