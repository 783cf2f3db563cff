// What a control needs of its surroundings. Nothing here is owned.
#pragma once

namespace vdl {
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
    CGuiSystem* mGuiSystem = nullptr;
    CTextProvider* mTextProvider = nullptr;
    res::CResManager* mResManager = nullptr;
    ISpriteSource* mSprites = nullptr;
};

}  // namespace gui
}  // namespace vdl
