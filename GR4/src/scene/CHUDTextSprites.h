// The HUD's laid-out texts.
#pragma once

#include <cstdint>

#include "gfx/gfxGuiSpriteBatchObj.h"

namespace vdl {
namespace GR4 {

// A text laid out in a box, as one sprite.
struct THUDTextSprite {
    gfxGuiSpriteDesc mDesc;
    // The laid-out text's line entries but one: the entries end with a
    // closing one, so this is the number of lines the text takes.
    int32_t mExtraLines = 0;
    int32_t mLineHeight = 0;
};

}  // namespace GR4
}  // namespace vdl
