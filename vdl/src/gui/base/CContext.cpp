/*
 * Creates textures through the render manager that mRenderAPI leads to, passing callback and
 * argument on, and returns an empty galTexture when the render API or its manager is absent.
 */
#include "gui/CContext.h"

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"

namespace vdl {
namespace gui {

galTexture CContext::CreateTexture(const gal::TReloadFn& callback, const dtl::any& argument) const {
    gal::CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager == nullptr) return galTexture();
    gal::CTexture* texture = manager->CreateTexture(kTextureName, callback, argument, true);
    return galTexture(static_cast<gal::CTextureBase*>(texture));
}

}  // namespace gui
}  // namespace vdl
