// Draws one frame of a scene through a "Default" scene-draw object in a GUI
// layer of the library, seen from (0, 0, 10) looking down -z, on the main
// render target; the layer is removed again afterwards.
#pragma once

#include "gal/CRenderAPI.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/CAPI.h"
#include "gfx/CScnCam.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxScnCam.h"
#include "res/CResLock.h"

namespace gfxfuzz {

inline void DrawDefault(vdl::gfxAPI& library, vdl::gal::CRenderAPI& render, const vdl::gfxScene& scene) {
    vdl::gfxGui gui(library.Get()->GetGui());
    vdl::gfxGuiLayer layer = gui.CreateLayer("FuzzScene", false);
    vdl::gfxGuiSceneDrawObj view = gui.CreateSceneDrawObj("view", vdl::gfx::gid_Default);
    vdl::gfxScnCam camera(static_cast<vdl::gfx::CScnCam*>(
        library.Get()->GetWorld()->CreateCamera("cam", vdl::res::CResLock(), nullptr, false)));
    if (layer.IsEmpty() || view.IsEmpty() || camera.IsEmpty()) return;
    camera.Get()->SetProjectionFOV(1.0f, 1.5f, 0.5f, 100.0f, true);
    camera.Get()->SetView(vdl::GVec3<float>(0, 0, 10), vdl::GVec3<float>(0, 0, 0), vdl::GVec3<float>(0, 1, 0));
    view.SetScene(scene);
    view.SetCamera(camera);
    layer.AddObj(view);
    vdl::gal::CRenderTargetBase* target = render.GetMainTarget();
    if (target != nullptr && target->BeginRender()) {
        gui.Render();
        target->EndRender(nullptr);
    }
    gui.RemoveLayer(layer);
}

}  // namespace gfxfuzz
