// The HUD's laid-out texts.
#include "scene/CHUDTextSprites.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

namespace {

// Bytes taken by the character at `p`: a lead byte and the continuation bytes
// it announces that are present; anything else is one byte.
size_t CharacterBytes(const unsigned char* p) {
    // A two-byte "é" (0xC3 0xA9) gives 2. A stray continuation byte (0x80 to 0xBF) or a byte from
    // 0xF8 up fits none of the ranges, so `expected` stays 0 and it counts as one byte.
    const unsigned char lead = p[0];
    size_t expected = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        expected = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 2;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        expected = 3;
    }
    size_t bytes = 1;
    // Stops at the first byte that is no continuation byte, the terminating zero included, so a
    // sequence cut off by the end of the text never carries the caller past it: 0xE2 0x82 0x00
    // gives 2, not 3.
    while (expected-- > 0 && (p[bytes] & 0xC0) == 0x80) {
        ++bytes;
    }
    return bytes;
}

// A format of one "%s" and no other conversion ("%%" allowed); else "%s".
const char* SafeFormat(const char* format) {
    if (format == nullptr) {
        return "%s";
    }
    int strings = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        // Skips both characters of "%%", so the second '%' isn't taken for the start of a
        // conversion: "%%s" holds no "%s" and falls back. A width such as "%5s" or a lone '%' at
        // the end goes to the last branch.
        if (p[1] == '%') {
            ++p;
        } else if (p[1] == 's') {
            ++strings;
            ++p;
        } else {
            return "%s";
        }
    }
    // The caller passes snprintf one string argument, so a second "%s" would read an argument that
    // isn't there.
    return strings == 1 ? format : "%s";
}

uint32_t LineCount(const gui::CTextGen& generator) {
    gui::CText text;
    generator.GenerateText(text);
    return text.GetLines().size();
}

}  // namespace

// Walks with the same CharacterBytes steps as StripTextPrefix, so a count from here can serve
// there as a number of characters. Null counts 0.
uint32_t StripTextLength(const char* text) {
    uint32_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : ""); *p != '\0';
         p += CharacterBytes(p)) {
        ++count;
    }
    return count;
}

std::string StripTextPrefix(const char* text, uint32_t characters) {
    const unsigned char* start = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    size_t bytes = 0;
    for (uint32_t c = 0; c < characters && start[bytes] != '\0'; ++c) {
        const size_t next = CharacterBytes(start + bytes);
        // Tested before the character is added, so that none is split: with 30 bytes taken and a
        // two-byte character next, the prefix ends at 30 bytes.
        if (bytes + next > 31) {
            break;
        }
        bytes += next;
    }
    return std::string(reinterpret_cast<const char*>(start), bytes);
}

// Tries the whole text in the fit format first, then ever shorter prefixes in the cut format until
// the layout has at most two line entries or no characters are left. The text found is then laid
// out once more in the full box, which gives the sprite and the size.
gfxGuiSpriteDesc StripText(gui::CContext* context, const char* text, GVec2<int> box, GVec2<int>* size,
                           const char* fitFormat, const char* cutFormat) {
    if (context == nullptr || context->mTextProvider == nullptr) {
        return gfxGuiSpriteDesc();
    }
    gui::CTextProvider& provider = *context->mTextProvider;
    // The trials use a box 5 narrower than the final one: 200 is tried at 195. Widths under 6 are
    // kept, as the subtraction would leave zero or less.
    const int32_t width = box.x >= 6 ? box.x - 5 : box.x;
    provider.SetFont(5);
    const char* format = SafeFormat(fitFormat);
    const char* cut = SafeFormat(cutFormat);
    uint32_t n = StripTextLength(text);
    // Every prefix past the 31-byte limit is the same text, so the count
    // drops to the limit's after the first try.
    const uint32_t longest = StripTextLength(StripTextPrefix(text, n).c_str());
    char formatted[64];
    GVec2<int> laidOut(0, 0);
    for (;;) {
        // The prefix takes at most 31 of the 63 usable bytes; a format whose own text needs more
        // than the rest is cut by snprintf.
        std::snprintf(formatted, sizeof(formatted), format, StripTextPrefix(text, n).c_str());
        const gui::CTextGen generator =
            provider.CreateTextGen(formatted, GVec2<int>(width, box.y), gui::eTextAlignLeft, gui::eTextEffectStroke,
                                   &laidOut);
        // The test of `n` ends the loop when the format's own text alone has too many entries, and
        // keeps `n - 1` from wrapping around.
        if (LineCount(generator) > 2 && n > 0) {
            // For 100 ASCII characters `longest` is 31: the first try shows 31 in the fit format,
            // the second the same 31 in the cut format, the third 30. A text of 20 goes from 20
            // straight to 19.
            n = std::min(n - 1, longest);
            format = cut;
            continue;
        }
        break;
    }
    const gui::CTextGen whole =
        provider.CreateTextGen(formatted, box, gui::eTextAlignLeft, gui::eTextEffectStroke, &laidOut);
    if (size != nullptr) {
        *size = laidOut;
    }
    const gfxGuiSpriteDesc sprite = whole.CreateSprite(context, false);
    // Leaves the provider on font 0, whichever font was set before the call.
    provider.SetFont(0);
    return sprite;
}

void CHUDTextSprites::Create(THUDTextSprite* out, int32_t font, const char* text, GVec2<int> box) const {
    if (mContext == nullptr || mContext->mTextProvider == nullptr || out == nullptr) {
        return;
    }
    gui::CTextProvider& provider = *mContext->mTextProvider;
    // The provider stays on this font after the call; the line height stored below is read from
    // it.
    provider.SetFont(uint32_t(font));
    const GVec2<int> num = mDevice->textBoxNum, den = mDevice->textBoxDen;
    // Multiplies before dividing, as these are integers: 420 at 3/2 gives 630, while 3/2 taken
    // first would be 1. Both denominators must be non-zero.
    box = GVec2<int>(box.x * num.x / den.x, box.y * num.y / den.y);
    GVec2<int> size(0, 0);
    const gui::CTextGen generator =
        provider.CreateTextGen(text != nullptr ? text : "", box, gui::eTextAlignLeft, gui::eTextEffectStroke, &size);
    const galTexture texture = generator.CreateTexture(mContext, false);
    gui::CText lines;
    generator.GenerateText(lines);
    // The width is divided by this factor below, so zero or a negative setting counts as 1.
    const float correction = sal::ReferenceResolution::mTextAspectRationCorrection > 0.0f
                                 ? sal::ReferenceResolution::mTextAspectRationCorrection
                                 : 1.0f;
    const auto& entries = lines.GetLines();
    const float top = entries.size() > 0 ? float(entries[0].mY + 1) : 1.0f;
    gfxGuiSpriteDesc desc(texture, 0.0f, top, float(size.x) / correction, float(size.y));
    out->mLineHeight = provider.GetFont() ? provider.GetFont()->mLineHeight : 0;
    // Three entries give 2. The test keeps an empty layout at 0 instead of -1.
    out->mExtraLines = entries.size() > 0 ? int32_t(entries.size()) - 1 : 0;
    if (sal::ReferenceResolution::mDoubleResolutionSprites) {
        desc.mU0 *= 2.0f;
        desc.mV0 *= 2.0f;
        desc.mU1 *= 2.0f;
        desc.mV1 *= 2.0f;
    }
    // Applied to the width alone and after the doubling, so the four texture coordinates stay as
    // built from the divided width.
    desc.mWidth *= correction;
    out->mDesc = desc;
}

bool CHUDTextSprites::CanLayOut() const { return mContext != nullptr && mContext->mTextProvider != nullptr; }

gfxGuiSpriteDesc CHUDTextSprites::Strip(const char* text, GVec2<int> box, GVec2<int>* size, const char* fitFormat,
                                        const char* cutFormat) const {
    return StripText(mContext, text, box, size, fitFormat, cutFormat);
}

// All three boxes are in reference pixels, since Create does the scaling. When nothing can be laid
// out, the sprites keep what they held.
void CHUDTextSprites::CreateLevelTexts(const char* accomplished, const char* warning, const char* danger) {
    Create(&mObjectiveAccomplished, 5, accomplished, mDevice->objectiveTextBox);
    Create(&mDeathZoneWarning, 5, warning, GVec2<int>(420, 64));
    Create(&mDeathZoneDanger, 5, danger, GVec2<int>(420, 64));
}

// Default sprites have no texture, which is what RenderDeathZone tests before it draws a text.
void CHUDTextSprites::ClearLevelTexts() {
    mObjectiveAccomplished = THUDTextSprite();
    mDeathZoneWarning = THUDTextSprite();
    mDeathZoneDanger = THUDTextSprite();
}

}  // namespace GR4
}  // namespace vdl
