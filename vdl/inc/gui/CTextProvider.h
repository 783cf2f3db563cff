// Where the GUI and the game make text generators: holds the font manager,
// the selected font and the colours, and stamps them into each generator.
// Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "gal/TColor.h"
#include "gui/CTextGen.h"

namespace vdl {
namespace gui {

class CFont;
class CFontManager;

class CTextProvider {
public:
    CTextProvider();
    ~CTextProvider();
    CTextProvider(const CTextProvider&) = delete;
    CTextProvider& operator=(const CTextProvider&) = delete;

    void SetFontManager(CFontManager* manager) { mFontManager = manager; }
    // Forgets the font manager; the font reference stays until destruction.
    void Done() { mFontManager = nullptr; }
    // Selects font `id`. An id the font manager does not hold keeps the
    // previous font and id.
    void SetFont(uint32_t id);
    // Effect colour packed 0x00BBGGRR from the components times 255
    // (truncated, clamped to 0..255); alpha ignored.
    void SetStrokeColor(const gal::TColor& color);
    CTextGen CreateTextGen(const char* text, GVec2<int> box, ETextAlignment alignment, ETextEffect effect,
                           GVec2<int>* size) const;

    CFontManager* GetFontManager() const { return mFontManager; }
    uint32_t GetFontId() const { return mFontId; }
    const dtl::CRefPtr<CFont>& GetFont() const { return mFont; }
    uint32_t GetStrokeColor() const { return mEffectColor; }

    // Text colour of new generators; callers that change it set it back to
    // white when done.
    gal::TColor mTextColor;

private:
    CFontManager* mFontManager;
    uint32_t mFontId;
    dtl::CRefPtr<CFont> mFont;
    uint32_t mEffectColor;
};

}  // namespace gui
}  // namespace vdl
