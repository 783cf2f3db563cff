/*
 * Draws a centred row of equal marks and blends a highlight picture into the one at the selected
 * position. Redraw takes count, position and margin afresh from the properties, while the two
 * pictures are loaded only when mDirty is set.
 */
#include "VdlExt/gui/CStepsCounter.h"

#include <cmath>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/GuiConvert.h"

namespace vdl {
namespace gui {

namespace {
// A count beyond any screen's width of marks is drawn as this many, so that a
// wild description cannot stall a frame.
constexpr uint32_t kMaxMarks = 1024;
}  // namespace

CControl* CreateStepsCounter() { return new CStepsCounter(); }

bool CStepsCounter::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    return CControl::Init(description, context, manager);
}

void CStepsCounter::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_SELECTEDOPTION, Key(gid_selectedoption), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_OPTIONSCOUNT, Key(gid_optionscount), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_FILE, Key(gid_file), TStrId());
    RegisterProperty<TStrId>(PROP_HIGHLIGHTFILE, Key(gid_highlightfile), TStrId());
    RegisterProperty(PROP_MARGIN, Key(gid_margin), 4.0f, false, CURVE_NONE, 0);
}

void CStepsCounter::GenerateSprites() {
    mDirty = false;
    mStepSprite = gamewidget::LoadPicture(mContext, GetPropertyStrId(PROP_FILE));
    mHighlightSprite = gamewidget::LoadPicture(mContext, GetPropertyStrId(PROP_HIGHLIGHTFILE));
}

void CStepsCounter::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    if (mDirty) GenerateSprites();
    uint32_t n = SaturateToUnsigned(GetVisiblePropertyTReal(PROP_OPTIONSCOUNT));
    if (n > kMaxMarks) n = kMaxMarks;
    // Nothing to show: the canvas is cleared rather than left with the last
    // frame's marks.
    if (!mStepSprite.mTexture || n == 0) {
        canvas->Clear();
        return;
    }
    const float a = GetVisiblePropertyTReal(PROP_ALPHA);
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float m = GetVisiblePropertyTReal(PROP_MARGIN);
    const float s = GetVisiblePropertyTReal(PROP_SELECTEDOPTION);
    const float sw = mStepSprite.mWidth;
    const float count = float(n);
    // The position wraps around the row. std::fmod keeps the sign of its first argument, so with
    // five marks a position of -1 stays -1 and the next line lifts it to 4.
    float f = std::fmod(s, count);
    if (f < 0.0f) f += count;
    canvas->Clear();
    // Margins lie between marks, not outside them. Three marks 10 wide with a margin of 4 span 38,
    // so in a width of 100 the row starts at 50 - 19 = 31.
    const float x0 = w / 2.0f - (count * sw + m * (count - 1.0f)) / 2.0f;
    const uint32_t current = SaturateToUnsigned(f);
    const bool lit = static_cast<bool>(mHighlightSprite.mTexture);
    for (uint32_t i = 0; i < n; ++i) {
        const float x = x0 + float(i) * (sw + m);
        if (i == current && lit) {
            // The weight is a triangle over the fractional part of f: zero at a whole number,
            // highest halfway. With a = 1 and f = 2.25 it is 1 - 2 * 0.25 = 0.5, so mark 2 shows
            // both pictures at half strength.
            const float t = a * (1.0f - 2.0f * std::fabs(0.5f - (f - std::floor(f))));
            canvas->DrawSprite(x, 0.0f, mStepSprite, gal::TColor(1.0f, 1.0f, 1.0f, a * (1.0f - t)), 0.0f);
            canvas->DrawSprite(x, 0.0f, mHighlightSprite, gal::TColor(1.0f, 1.0f, 1.0f, a * t), 0.0f);
        } else {
            canvas->DrawSprite(x, 0.0f, mStepSprite, gal::TColor(1.0f, 1.0f, 1.0f, a), 0.0f);
        }
    }
}

}  // namespace gui
}  // namespace vdl
