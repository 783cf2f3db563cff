// What a control needs of its surroundings. Nothing here is owned.
#pragma once

#include "gal/CResource.h"
#include "gal/galHandles.h"

namespace vdl {
class gfxGui;
namespace gal {
class CRenderAPI;
}
namespace res {
class CResManager;
}
namespace gui {

class CGuiSystem;
class CTextProvider;
struct TSpriteDesc;

// Where pictures come from: the asset manager (skin aliases, atlases,
// texture files). Fills `out` and returns true when the name names a picture.
class ISpriteSource {
public:
    virtual ~ISpriteSource() = default;
    virtual bool GetSprite(const char* name, TSpriteDesc& out) = 0;
};

struct CContext {
    // Name of every texture made through CreateTexture.
    static constexpr const char* kTextureName = "gui::CContext::Callback";

    // A texture of the render API's render manager, generated at once by
    // `callback` with `argument` and kept with both for reloads after a
    // context loss. Empty without a render API or when the callback fails.
    galTexture CreateTexture(const gal::TReloadFn& callback, const dtl::any& argument) const;

    CGuiSystem* mGuiSystem = nullptr;
    CTextProvider* mTextProvider = nullptr;
    res::CResManager* mResManager = nullptr;
    ISpriteSource* mSprites = nullptr;
    gal::CRenderAPI* mRenderAPI = nullptr;
    gfxGui* mGfxGui = nullptr;
};

}  // namespace gui
}  // namespace vdl
