#include "gfx/gfxGui.h"

#include "gfx/CAPI.h"
#include "gfx/CDefaultRenderService.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "gfx/gfxGuiSpriteBatchObj.h"

namespace vdl {

gfxGuiLayer gfxGuiObj::GetLayer() const { return gfxGuiLayer(mObj ? mObj->GetLayer() : nullptr); }

gfxGui gfxGuiObj::GetGui() const {
    return gfxGui(mObj && mObj->GetLayer() != nullptr ? mObj->GetLayer()->GetGui() : nullptr);
}

gfxGui gfxGuiLayer::GetGui() const { return gfxGui(mLayer ? mLayer->GetGui() : nullptr); }

bool gfxGuiLayer::SendThisToTop() { return mLayer && mLayer->GetGui() != nullptr && mLayer->GetGui()->SendToTop(mLayer); }
bool gfxGuiLayer::SendThisToBack() {
    return mLayer && mLayer->GetGui() != nullptr && mLayer->GetGui()->SendToBack(mLayer);
}
bool gfxGuiLayer::MoveThisUp() { return mLayer && mLayer->GetGui() != nullptr && mLayer->GetGui()->MoveUp(mLayer); }
bool gfxGuiLayer::MoveThisDown() { return mLayer && mLayer->GetGui() != nullptr && mLayer->GetGui()->MoveDown(mLayer); }

gfxGuiDebugObj gfxGui::CreateDebugObj(const TName& name) {
    return gfxGuiDebugObj(mGui ? new gfx::CGuiDebugObj(mGui.Get(), name) : nullptr);
}

gfxGuiSceneDrawObj gfxGui::CreateSceneDrawObj(const TName& name, const TName& service) {
    if (!mGui) return gfxGuiSceneDrawObj();
    if (service == gfx::gid_Default) return gfxGuiSceneDrawObj(new gfx::CDefaultRenderService(name));
    if (service == gfx::gid_FennickRender) return gfxGuiSceneDrawObj(new gfx::CFennickRenderService(name));
    return gfxGuiSceneDrawObj();
}

gfxGuiSpriteBatchObj gfxGui::CreateSpriteBatchObj(const TName& name) {
    return gfxGuiSpriteBatchObj(mGui ? new gfx::CGuiSpriteBatchObj(mGui.Get(), name) : nullptr);
}

gfxAPI gfxGui::GetAPI() const { return gfxAPI(mGui ? mGui->GetAPI() : nullptr); }

}  // namespace vdl
