// What a control needs of its surroundings. Nothing here is owned.
#pragma once

namespace vdl {
namespace res {
class CResManager;
}
namespace gui {

class CGuiSystem;
class CTextProvider;

struct CContext {
    CGuiSystem* mGuiSystem = nullptr;
    CTextProvider* mTextProvider = nullptr;
    res::CResManager* mResManager = nullptr;
};

}  // namespace gui
}  // namespace vdl
