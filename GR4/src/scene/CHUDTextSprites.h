// The HUD's laid-out texts: each a sprite of its own, laid out by the GUI
// context's text provider (none: nothing is laid out, the sprites stay
// empty), boxes in reference pixels scaled to the device's text boxes. The
// level's fixed texts (the objective completed, the death zone's two
// warnings) last from its load to its end.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {
struct CContext;
}
namespace GR4 {

struct THUDLayout;

// A text laid out in a box, as one sprite.
struct THUDTextSprite {
    gfxGuiSpriteDesc mDesc;
    // The laid-out text's line entries but one: the entries end with a
    // closing one, so this is the number of lines the text takes.
    int32_t mExtraLines = 0;
    int32_t mLineHeight = 0;
};

// A text laid out in a box and fitted by cutting: the sprite of the text
// formatted with `fitFormat` when it lays out in two lines or fewer, else of
// the longest prefix (whole UTF-8 characters, at most 31 bytes) formatted
// with `cutFormat`. Each format holds one "%s" and no other conversion (any
// other format is taken as "%s"). The laid-out size goes to `size`. Empty
// without a context or text provider.
gfxGuiSpriteDesc StripText(gui::CContext* context, const char* text, GVec2<int> box, GVec2<int>* size,
                           const char* fitFormat, const char* cutFormat);
// The prefix StripText tries with `characters` UTF-8 characters: at most 31
// bytes, cut on a character boundary (a stray continuation byte counts as a
// character of its own).
std::string StripTextPrefix(const char* text, uint32_t characters);
// The number of UTF-8 characters StripText counts in the text.
uint32_t StripTextLength(const char* text);

class CHUDTextSprites {
public:
    explicit CHUDTextSprites(const THUDLayout& device) : mDevice(&device) {}

    // Not owned; null for none.
    void SetContext(gui::CContext* context) { mContext = context; }
    gui::CContext* Context() const { return mContext; }
    // Whether texts are laid out: a context with a text provider.
    bool CanLayOut() const;
    // The text (null: empty) in the font, laid out left-aligned and stroked
    // in the box; `out` is left as it was when nothing can be laid out.
    void Create(THUDTextSprite* out, int32_t font, const char* text, GVec2<int> box) const;
    // StripText in this context.
    gfxGuiSpriteDesc Strip(const char* text, GVec2<int> box, GVec2<int>* size, const char* fitFormat,
                           const char* cutFormat) const;
    // The level's fixed texts, from their translations; cleared at its end.
    void CreateLevelTexts(const char* accomplished, const char* warning, const char* danger);
    void ClearLevelTexts();

    THUDTextSprite mObjectiveAccomplished;
    THUDTextSprite mDeathZoneWarning;
    THUDTextSprite mDeathZoneDanger;

private:
    const THUDLayout* mDevice;
    gui::CContext* mContext = nullptr;
};

}  // namespace GR4
}  // namespace vdl
