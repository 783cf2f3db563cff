/*
 * Chooses a font set for the display and binds each of its numbers to a font file through an
 * IFontTarget. The form that takes the GUI gathers the display facts, wraps the font manager in an
 * adapter and passes both to the other form, which decides and binds and so works with any target.
 * Both forms return early when the class equals mLoadedClass, which the binding form updates.
 */
#include "data/CFonts.h"

#include <cstdio>
#include <vector>

#include "gui/CFontManager.h"
#include "gui/CGuiSystem.h"
#include "res/resFileId.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

namespace {

// Per family: the standard set (numbers 0 to 6), then the large set (0 to 9).
struct TFamily {
    const char* standard[CFonts::kStandardCount];
    const char* large[CFonts::kLargeCount];
};

// Indexed by EFontClass, so the order of the rows must follow that enum. In the first two rows,
// large numbers 0 to 6 name twice the size of their standard counterparts (euro14 and euro28); the
// other two use names ending in "d" there. Numbers 7 to 9 exist only in the large set.
const TFamily kFamilies[4] = {
    {{"euro14", "euro14bold", "euro20", "euro24bold", "euro32bold", "euro12", "euro10"},
     {"euro28", "euro28bold", "euro40", "euro48bold", "euro64bold", "euro24", "euro20", "euro14", "euro24bold",
      "euro10"}},
    {{"chin14", "chin14", "chin20", "chin24", "chin32", "chin12", "chin10"},
     {"chin28", "chin28", "chin40", "chin48", "chin64", "chin24", "chin20", "chin14", "chin24", "chin10"}},
    {{"kore14", "kore14", "kore20", "kore24", "kore32", "kore12", "kore10"},
     {"kore14d", "kore14d", "kore20d", "kore24d", "kore32d", "kore12d", "kore10d", "kore14", "kore12d", "kore10"}},
    {{"japa14", "japa14", "japa20", "japa24", "japa32", "japa12", "japa10"},
     {"japa14d", "japa14d", "japa20d", "japa24d", "japa32d", "japa12d", "japa10d", "japa14", "japa12d",
      "japa10"}},
};

class CFontManagerTarget : public IFontTarget {
public:
    explicit CFontManagerTarget(gui::CFontManager* fonts) : mFonts(fonts) {}
    void AddFont(uint32_t number, const resFileId& file) override {
        // Without a font manager the bindings are dropped, yet the class still counts as loaded.
        if (mFonts != nullptr) mFonts->AddFont(number, file);
    }

private:
    gui::CFontManager* mFonts;
};

}  // namespace

// The result points into one static buffer that the next successful call overwrites, so use it
// before calling again. The longest name in the table, "fonts/euro14bold.font", takes 22 of the 32
// bytes with its terminator; longer names would be cut by snprintf.
const char* CFonts::FileName(int32_t fontClass, bool largeSet, uint32_t number) {
    static char name[32];
    const TFamily& family = kFamilies[fontClass >= 0 && fontClass < 4 ? fontClass : FONT_EUROPEAN];
    const char* base = nullptr;
    if (largeSet && number < kLargeCount) {
        base = family.large[number];
    } else if (!largeSet && number < kStandardCount) {
        base = family.standard[number];
    }
    if (base == nullptr) return nullptr;
    std::snprintf(name, sizeof name, "fonts/%s.font", base);
    return name;
}

bool CFonts::Load(int32_t fontClass, const TFontDisplay& display, bool& doubleResolutionSprites, IFontTarget& target) {
    if (fontClass == mLoadedClass) return false;
    // Only the class is remembered, so a later call with the same class binds nothing even if the
    // display has changed.
    mLoadedClass = fontClass;
    // Without a reference resolution the width is compared with itself, so the first branch below
    // cannot be taken and the ipad flag alone picks the set.
    const float referenceWidth = display.referenceEnabled ? display.referenceWidth : display.displayWidth;
    bool large = true;
    // A display 2048 wide against a reference of 1024 gets the large set, with double sprites
    // unless it is the tablet. At 1024 or below, the tablet still gets the large set but single
    // sprites, and other devices get the standard set.
    if (display.displayWidth > referenceWidth) {
        doubleResolutionSprites = !display.ipad;
    } else if (!display.ipad) {
        large = false;
    } else {
        doubleResolutionSprites = false;
    }
    const uint32_t count = large ? kLargeCount : kStandardCount;
    for (uint32_t number = 0; number < count; ++number) {
        target.AddFont(number, resFileId(FileName(fontClass, large, number)));
    }
    return true;
}

bool CFonts::Load(int32_t fontClass, bool ipad, gui::CGuiSystem& gui) {
    if (ipad) gui.Reconfigure(1024, 768, {});
    // The class bound already: nothing to bind, and no display to read.
    if (fontClass == mLoadedClass) return false;
    TFontDisplay display;
    display.displayWidth = sal::ReferenceResolution::GetDisplayWidth();
    display.referenceEnabled = sal::ReferenceResolution::mEnabled;
    display.referenceWidth = float(sal::ReferenceResolution::mReferenceWidth);
    display.ipad = ipad;
    CFontManagerTarget target(gui.GetFontManager());
    // The sprite flag is passed by reference, so the decision is written straight into the shared
    // ReferenceResolution state.
    return Load(fontClass, display, sal::ReferenceResolution::mDoubleResolutionSprites, target);
}

}  // namespace GR4
}  // namespace vdl
