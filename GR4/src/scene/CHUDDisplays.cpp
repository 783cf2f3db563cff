// The icon operations that are the HUD's own before they reach the icons'
// part: the aim button in its own player state, an ally's portrait found by
// name.
#include "scene/CHUD.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CHUD::TName;

}  // namespace

// ---------------------------------------------------------------- icons

void CHUD::ShowIcon(CHUDIcons::EIcon icon) {
    if (CHUDIcons::IsAllyIcon(icon)) {
        SetAllyIcon(icon);
    } else if (icon == CHUDIcons::eIconAim) {
        mOwnPlayer.mAimVisible = true;
    } else {
        mIcons.Show(icon);
    }
}

void CHUD::HideIcon(CHUDIcons::EIcon icon) {
    if (CHUDIcons::IsAllyIcon(icon)) {
        mIcons.SetAlly(gfxGuiSpriteDesc());
    } else if (icon == CHUDIcons::eIconAim) {
        mOwnPlayer.mAimVisible = false;
    } else {
        mIcons.Hide(icon);
    }
}

void CHUD::SetAllyIcon(CHUDIcons::EIcon icon) {
    const char* ally = "brannock";
    switch (icon) {
        case CHUDIcons::eIconAllyCorvin: ally = "corvin"; break;
        case CHUDIcons::eIconAllyQuillfen: ally = "quillfen"; break;
        case CHUDIcons::eIconAllyMontaro: ally = "montaro"; break;
        case CHUDIcons::eIconAllyTalbrook: ally = "talbrook"; break;
        case CHUDIcons::eIconAllySkarn: ally = "skarn"; break;
        default: break;
    }
    mIcons.SetAlly(GetAllyIcon(TName(ally)));
}

}  // namespace GR4
}  // namespace vdl
