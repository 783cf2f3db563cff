/*
 * Shows a provider's items as pages of icon cells that can be dragged, flicked, tapped and
 * selected. Redraw refills the cells from the provider, lets GenerateSprites compute the grid and
 * the sprites, and draws the current page with its two neighbours. The mouse handlers work on the
 * page position, where page i is centred at i + 0.5, and CellAt reverses the layout to find the
 * tapped cell. Columns, rows, margins and cells per page come from GenerateSprites, so hit tests
 * rely on an earlier Redraw. mSelection holds one flag per cell, is fitted to the cell count by
 * FitSelection, and is reported to the provider after changes.
 */
#include "VdlExt/gui/CIconGridView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "VdlExt/gui/GIDs.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/CTextLabel.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/GuiConvert.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

namespace {

const char kDefaultOverlay[] = "gui/tex/gr4_multiplayer_yellow_checker.tex";
const char kRightArrow[] = "gui/tex/gr4_main_menu_little_arrow.tex";
const char kLeftArrow[] = "gui/tex/gr4_main_menu_little_arrow_left.tex";

// Written with the comparisons this way round, a NaN ends up as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

TSpriteDesc FilePicture(const CContext* context, const resFileId& file) {
    if (file.IsEmpty()) return TSpriteDesc();
    const char* name = file.GetFullNameNoCopy();
    return gamewidget::LoadPicture(context, gamewidget::TStrId(name != nullptr ? name : ""));
}

// Lines of a laid-out text, without the closing entry.
uint32_t LineCount(const CText& layout) {
    uint32_t lines = 0;
    // An entry without a start pointer closes the list and must not count, since the label height
    // is the line count times the line height.
    for (const CText::TLineInfo& line : layout.GetLines()) lines += line.mStart != nullptr;
    return lines;
}

}  // namespace

CControl* CreateIconGridView() { return new CIconGridView(); }

void CIconGridView::RegisterProperties() {
    CControl::RegisterProperties();
    const gal::TColor white(1.0f, 1.0f, 1.0f, 1.0f);
    RegisterProperty<bool>(PROP_SHOWLABELS, Key(gid_showlabels), false);
    RegisterProperty<gal::TColor>(PROP_SELECTEDCOLOR, Key(gid_selectedcolor), white);
    RegisterProperty<gal::TColor>(PROP_ITEMCOLOR, Key(gid_itemcolor), white);
    RegisterProperty<gal::TColor>(PROP_LABELCOLOR, Key(gid_labelcolor), white);
    RegisterProperty(PROP_LABELFONT, Key(gid_labelfont), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_LABELEFFECT, Key(gid_labeleffect), Key(gid_stroke));
    RegisterProperty<TStrId>(PROP_PROVIDER, Key(gid_provider), TStrId());
    RegisterProperty(PROP_CELLWIDTH, Key(gid_cellwidth), 88.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_CELLHEIGHT, Key(gid_cellheight), 88.0f, false, CURVE_NONE, 0);
    // The first page is at 0.5, not 0: the position names the centre of the page in view.
    RegisterProperty(PROP_SELECTEDPAGE, Key(gid_selectedpage), 0.5f, true, CURVE_BEZIER, 500);
    // The control writes this value itself in GenerateSprites, like "selectioncount" and
    // "itemcount" elsewhere, so a value set from outside is overwritten.
    RegisterProperty(PROP_PAGES, Key(gid_pages), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ICONMARGINX, Key(gid_iconmarginx), 15.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ICONMARGINY, Key(gid_iconmarginy), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ARROWMARGIN, Key(gid_arrowmargin), 35.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_USESELECTION, Key(gid_useselection), false);
    RegisterProperty(PROP_SELECTEDICON, Key(gid_selectedicon), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ONSELECT, Key(gid_onselect), TStrId());
    RegisterProperty<TStrId>(PROP_SELECTEDOVERLAY, Key(gid_selectedoverlay), TStrId(kDefaultOverlay));
    RegisterProperty<bool>(PROP_TRANSLATE, Key(gid_translate), true);
    RegisterProperty<bool>(PROP_CYCLING, Key(gid_cycling), true);
    RegisterProperty<bool>(PROP_INTERACTIVE, Key(gid_interactive), true);
    RegisterProperty<TStrId>(PROP_SELECTEDFILE, Key(gid_selectedfile), TStrId());
    RegisterProperty<bool>(PROP_MULTIPLESELECTION, Key(gid_multipleselection), false);
    RegisterProperty(PROP_SELECTIONCOUNT, Key(gid_selectioncount), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ITEMCOUNT, Key(gid_itemcount), 0.0f, false, CURVE_NONE, 0);
}

bool CIconGridView::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mCells.clear();
    mDirty = true;
    UpdateProvider();
    // The position is moved to the centre of its page: 2.0 becomes 2.5, and 0.5 stays as it is.
    SetPropertyTReal(PROP_SELECTEDPAGE, std::floor(GetPropertyTReal(PROP_SELECTEDPAGE)) + 0.5f, false);
    return result;
}

void CIconGridView::FitSelection() {
    const uint32_t count = uint32_t(mCells.size());
    while (mSelection.size() < count) {
        // Growing can fail and leave fewer flags than cells. For that reason callers compare an
        // index with mSelection.size() before they use it.
        if (mSelection.push_back(false) == nullptr) return;
    }
    // Surplus flags go from the end, so the remaining cells keep their selection.
    if (mSelection.size() > count) mSelection.erase(mSelection.begin() + count, mSelection.end());
}

uint32_t CIconGridView::SelectedCount() const {
    uint32_t count = 0;
    for (bool flag : mSelection) count += flag ? 1u : 0u;
    return count;
}

void CIconGridView::TellProvider() {
    if (mProvider != nullptr) mProvider->OnIconGridViewSelectionChange(mSelection);
}

void CIconGridView::UpdateProvider() {
    // The pointer is dropped and looked up by name on each call. If there is no name or no such
    // provider, it stays null and the cells loaded before remain.
    mProvider = nullptr;
    const TStrId name = GetPropertyStrId(PROP_PROVIDER);
    if (name.IsEmpty()) return;
    mProvider = IListProvider::GetProvider(name);
    if (mProvider == nullptr) return;
    LoadCellsFromProvider();
    // With multiple selection the flags are the only record of what was chosen, so they must not
    // be rebuilt from the single "selectedicon" below.
    if (GetPropertyBool(PROP_MULTIPLESELECTION)) return;
    FitSelection();
    for (bool& flag : mSelection) flag = false;
    const float selected = GetPropertyTReal(PROP_SELECTEDICON);
    // Values below 0 mean no selection. The comparisons also turn away a NaN before it is
    // converted to an index.
    if (selected >= 0.0f && selected < float(mSelection.size())) {
        const uint32_t index = SaturateToUnsigned(selected);
        if (index < mSelection.size()) mSelection[index] = true;
    }
    // Since Redraw comes through here, a provider hears about a single selection again and again,
    // and must cope with calls that bring no change.
    TellProvider();
}

void CIconGridView::LoadCellsFromProvider() {
    // The cells are built anew and lose their sprites, which is why mDirty is set at the end.
    // GenerateSprites must run before they can show anything.
    mCells.clear();
    const uint32_t count = std::min(mProvider->GetCount(), kMaxCells);
    mCells.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TCell cell;
        cell.mIcon = mProvider->GetIcon(i);
        const char* text = mProvider->GetText(i);
        cell.mText = TStrId(text != nullptr ? text : "");
        mCells.push_back(cell);
    }
    mProviderStamp = mProvider->GetTimeStamp();
    mDirty = true;
}

void CIconGridView::GenerateSprites() {
    CTranslate* translations = gamewidget::Translations(mContext);
    if (mCells.empty()) return;
    CTextProvider* text = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (text != nullptr) text->mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    const float W = GetPropertyTReal(PROP_WIDTH);
    const float H = GetPropertyTReal(PROP_HEIGHT);
    const float cw = GetPropertyTReal(PROP_CELLWIDTH);
    const float ch = GetPropertyTReal(PROP_CELLHEIGHT);
    const float am = GetPropertyTReal(PROP_ARROWMARGIN);
    // At least one column and one row are kept, so the division by mCellsPerPage further down
    // cannot be by zero. A width of 600, arrow margins of 35 and cells of 88 give 530 / 88, so 6
    // columns; a height of 300 gives 3 rows.
    mColumns = std::max(1u, SaturateToUnsigned((W - 2.0f * am) / cw));
    mRows = std::max(1u, SaturateToUnsigned(H / ch));
    // Saturated: a product past 32 bits must not wrap to a small page.
    mCellsPerPage = uint32_t(std::min<uint64_t>(uint64_t(mColumns) * mRows, UINT32_MAX));
    // The space left over is split evenly: 600 - 6 * 88 = 72 gives a margin of 36 on the left, and
    // 300 - 3 * 88 = 36 gives 18 at the top.
    mMarginX = SaturateToInt(W - cw * float(mColumns)) / 2;
    mMarginY = SaturateToInt(H - ch * float(mRows)) / 2;
    // Rounds up, so a partly filled last page counts: 20 cells at 18 per page give (18 + 19) / 18
    // = 2 pages.
    const uint64_t pages = (uint64_t(mCellsPerPage) + mCells.size() - 1) / mCellsPerPage;
    SetPropertyTReal(PROP_PAGES, float(pages), false);

    const uint32_t font = gamewidget::FontId(GetPropertyTReal(PROP_LABELFONT));
    const ETextEffect effect = StrIdToTextEffect(GetPropertyStrId(PROP_LABELEFFECT));
    const bool labels = GetPropertyBool(PROP_SHOWLABELS);
    const bool translate = GetPropertyBool(PROP_TRANSLATE);
    const GVec2<int> box(SaturateToInt(cw), SaturateToInt(ch));
    for (TCell& cell : mCells) {
        if (!cell.mIcon.IsEmpty()) cell.mIconSprite = FilePicture(mContext, cell.mIcon);
        if (!labels || cell.mText.IsEmpty() || text == nullptr) continue;
        const char* shown = cell.mText.GetText();
        if (translate && translations != nullptr) shown = gamewidget::TranslatedOrSelf(mContext, shown);
        text->SetFont(font);
        const CTextGen generator = text->CreateTextGen(shown, box, eTextAlignCenter, effect, nullptr);
        CText layout;
        if (!generator.GenerateText(layout)) continue;  // keeps the previous label
        const CFont* face = text->GetFont().Get();
        // Redraw uses this height to set the label against the lower edge of the cell, so a label
        // of two lines starts one line higher.
        cell.mTextHeight = int32_t(LineCount(layout)) * (face != nullptr ? face->mLineHeight : 0);
        const TSpriteDesc sprite = FromGfxSpriteDesc(generator.CreateSprite(mContext, false));
        // A label of no size, drawn, would be scaled by 0 / 0.
        cell.mTextSprite = sprite.mWidth > 0.0f && sprite.mHeight > 0.0f ? sprite : TSpriteDesc();
    }
    const TStrId overlay = GetPropertyStrId(PROP_SELECTEDOVERLAY);
    if (!overlay.IsEmpty()) mOverlay = FilePicture(mContext, resFileId(overlay.GetText()));
    mRightArrow = FilePicture(mContext, resFileId(kRightArrow));
    mLeftArrow = FilePicture(mContext, resFileId(kLeftArrow));
    // The text provider is shared through the context, so the label font is not left set in it.
    if (text != nullptr) text->SetFont(0);
    mDirty = false;
    if (translations != nullptr) mTranslationStamp = translations->GetTimeStamp(nullptr);
}

void CIconGridView::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    if (mProvider != nullptr) {
        // This can leave mProvider null, so the pointer is tested again before each use below.
        UpdateProvider();
        if (mProvider != nullptr && mProvider->GetTimeStamp() > mProviderStamp) LoadCellsFromProvider();
        if (mProvider != nullptr && mDirty) GenerateSprites();
    }
    canvas->Clear();
    canvas->SetBlendMode(BLEND_ALPHA);
    const uint32_t count = uint32_t(mCells.size());
    // Published before the early return, so an empty grid reports 0 rather than its former count.
    SetPropertyTReal(PROP_ITEMCOUNT, float(count), false);
    if (count == 0) return;
    if (mSelection.size() != count) {
        FitSelection();
        SetPropertyTReal(PROP_SELECTIONCOUNT, float(SelectedCount()), false);
    }
    const float W = GetVisiblePropertyTReal(PROP_WIDTH);
    const float H = GetVisiblePropertyTReal(PROP_HEIGHT);
    const gal::TColor Cl = GetVisiblePropertyTColor(PROP_LABELCOLOR);
    const gal::TColor Ci = gamewidget::Clamped(GetVisiblePropertyTColor(PROP_ITEMCOLOR));
    const gal::TColor Cs = gamewidget::Clamped(GetVisiblePropertyTColor(PROP_SELECTEDCOLOR));
    const float p = GetVisiblePropertyTReal(PROP_SELECTEDPAGE);
    const float mx = GetVisiblePropertyTReal(PROP_ICONMARGINX);
    const float my = GetVisiblePropertyTReal(PROP_ICONMARGINY);
    const float cw = GetPropertyTReal(PROP_CELLWIDTH);
    const float ch = GetPropertyTReal(PROP_CELLHEIGHT);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    const float am = GetPropertyTReal(PROP_ARROWMARGIN);
    const float P = GetVisiblePropertyTReal(PROP_PAGES);
    const bool cycling = GetPropertyBool(PROP_CYCLING);
    const bool useSelection = GetPropertyBool(PROP_USESELECTION);
    const float s = GetPropertyTReal(PROP_SELECTEDICON);
    const bool multiple = GetPropertyBool(PROP_MULTIPLESELECTION);

    // Highlighted cell: the single selection, or while drawing a multiple
    // selection the last selected cell passed.
    int64_t h = -1;
    if (!multiple) {
        h = SaturateToInt(s);
        SetPropertyTReal(PROP_SELECTIONCOUNT, s >= 0.0f && s < float(count) ? 1.0f : 0.0f, false);
    }
    // Written as a negated test so that a NaN page count is refused too. From here on n is at
    // least 1, which the remainder operations below need.
    if (!(P >= 1.0f) || !std::isfinite(p)) return;
    const uint32_t n = SaturateToUnsigned(P);
    // Drawing starts one page to the left of the current one, because a drag can bring either
    // neighbour into view.
    int64_t k = int64_t(CSliderChooser::PositionToIndex(p, n)) - 1;
    // Left edge of the first of the three pages. At p = 1.5 it is -W, so the current page sits at
    // 0; at p = 1.75 it is -1.25 W, and the current page has moved a quarter to the left.
    float x0 = W * (0.5f - (p - std::floor(p))) - W;
    const gal::TColor labelTint = gamewidget::Clamped(Cl);
    const gal::TColor overlayTint = gamewidget::Clamped(gal::TColor(1.0f, 1.0f, 1.0f, alpha));
    // Cells past both the cells and the flags draw nothing: the loops stop there.
    const uint64_t end = std::max<uint64_t>(count, mSelection.size());
    for (int page = 0; page < 3; ++page) {
        // The remainder of a negative number is negative in C++, hence the added n: with 3 pages,
        // -1 becomes 2 and the last page shows left of the first.
        if (cycling) k = ((k % int64_t(n)) + int64_t(n)) % int64_t(n);
        if (k >= 0 && k < int64_t(n)) {
            float y = float(mMarginY);
            // The index is 64 bits wide because mCellsPerPage may be as large as UINT32_MAX.
            uint64_t j = uint64_t(k) * mCellsPerPage;
            for (uint32_t row = 0; row < mRows && j < end; ++row) {
                float x = float(mMarginX) + x0;
                for (uint32_t column = 0; column < mColumns && j < end; ++column) {
                    // With multiple selection h moves to each flagged cell as it is reached, so
                    // the test against j below holds for all flagged cells in turn.
                    if (j < mSelection.size() && mSelection[uint32_t(j)]) h = int64_t(j);
                    if (j < count) {
                        const TCell& cell = mCells[size_t(j)];
                        const bool lit = useSelection && h == int64_t(j) && bool(mOverlay.mTexture);
                        if (cell.mIconSprite.mTexture) {
                            canvas->DrawSprite(x + mx, y + my, cell.mIconSprite, lit ? Cs : Ci, 0.0f);
                        }
                        if (cell.mTextSprite.mTexture) {
                            canvas->DrawSprite(x, y + ch - float(cell.mTextHeight) + 10.0f, cell.mTextSprite,
                                               labelTint, 0.0f);
                        }
                        if (lit) {
                            canvas->DrawSprite(x + cw - mx - mOverlay.mWidth, y + my, mOverlay, overlayTint, 0.0f);
                        }
                    }
                    x += cw;
                    ++j;
                }
                y += ch;
            }
        }
        ++k;
        // Past the last page, cycling goes on with page 0. Without cycling k stays at n, which the
        // range test above skips.
        if (k >= int64_t(n)) k = cycling ? 0 : int64_t(n);
        x0 += W;
    }
    if (!GetPropertyBool(PROP_INTERACTIVE) || !(am > 0.0f)) return;
    auto tint = [&](float f) { return gamewidget::Clamped(gal::TColor(Cl.r, Cl.g, Cl.b, f * alpha)); };
    if (mLeftArrow.mTexture && (cycling || p > 0.0f)) {
        // Without cycling the arrow fades with the distance from the first page: invisible at p =
        // 0.5, half visible at 1.0, full from 1.5 on. The right arrow mirrors this, so with 3
        // pages it is gone at p = 2.5.
        const float f = cycling ? 1.0f : Clamp01(p - 0.5f);
        canvas->DrawSprite(0.0f, (H - mLeftArrow.mHeight) * 0.5f, mLeftArrow, tint(f), 0.0f);
    }
    if (mRightArrow.mTexture && (cycling || p < float(n) - 1.0f)) {
        const float f = cycling ? 1.0f : Clamp01(P - 0.5f - p);
        canvas->DrawSprite(W - mRightArrow.mWidth, (H - mRightArrow.mHeight) * 0.5f, mRightArrow, tint(f), 0.0f);
    }
}

void CIconGridView::OnTick() {
    // The speed also decays while the pointer rests, when no move events arrive. A speed of 10
    // falls below the flick limit of 1 after 9 ticks, so a pause before the release does not turn
    // the page.
    if (mDragging) mVelocity *= 0.75f;
    const CTranslate* translations = gamewidget::Translations(mContext);
    if (translations != nullptr && translations->GetTimeStamp(nullptr) != mTranslationStamp) {
        // The labels hold translated text, so they must be rendered again. The work itself is left
        // to Redraw.
        mDirty = true;
        mRedrawAlways = true;
    }
    if (mProvider != nullptr && mProvider->GetTimeStamp() > mProviderStamp) mRedrawAlways = true;
}

bool CIconGridView::OnMousePress(int32_t x, int32_t) {
    if (!GetPropertyBool(PROP_INTERACTIVE)) return false;
    mPressX = x;
    mDragging = true;
    mPressPage = GetVisiblePropertyTReal(PROP_SELECTEDPAGE);
    mDragDistance = 0.0f;
    mVelocity = 0.0f;
    mLastX = x;
    // Makes the visible position the target as well, which stops a page that is still gliding
    // under the finger.
    SetPropertyTReal(PROP_SELECTEDPAGE, mPressPage, false);
    return true;
}

bool CIconGridView::OnMouseMove(int32_t x, int32_t) {
    if (!mDragging) return false;
    // The difference is taken in 64 bits, because two 32-bit positions far apart could overflow.
    const float d = float(int64_t(x) - int64_t(mLastX));
    mLastX = x;
    // Adds up the path, not the displacement, so moving back and forth to the starting point still
    // counts as a drag and not as a tap.
    mDragDistance += std::fabs(d);
    mVelocity = mVelocity * 0.75f + d * 0.25f;
    const float W = GetVisiblePropertyTReal(PROP_WIDTH);
    // Dragging left goes forward: with a width of 400, a move from 300 to 200 adds 0.25 of a page.
    // Measuring from the press point keeps rounding errors from adding up.
    float v = mPressPage + float(int64_t(mPressX) - int64_t(x)) / W;
    if (!GetPropertyBool(PROP_CYCLING)) {
        const float pages = GetVisiblePropertyTReal(PROP_PAGES);
        // Without cycling a drag may pull a quarter page beyond the centre of the first or last
        // page, and the release then brings it back.
        if (v < 0.25f) v = 0.25f;
        if (pages - 0.25f <= v) v = pages - 0.25f;
    }
    // A control of no width has no pages to drag through.
    if (mDragDistance >= kDragThreshold && std::isfinite(v)) {
        // Both values are set so that the page follows the pointer directly and no glide starts.
        SetVisiblePropertyTReal(PROP_SELECTEDPAGE, v);
        SetPropertyTReal(PROP_SELECTEDPAGE, v, false);
    }
    return true;
}

// Finds the cell under a point. On failure the cell argument is left untouched, so it may be read
// only after a true result.
bool CIconGridView::CellAt(int32_t x, int32_t y, uint32_t& cell) const {
    const float W = GetVisiblePropertyTReal(PROP_WIDTH);
    const float p = GetVisiblePropertyTReal(PROP_SELECTEDPAGE);
    const float cw = GetPropertyTReal(PROP_CELLWIDTH);
    const float ch = GetPropertyTReal(PROP_CELLHEIGHT);
    // Page position under the point: with W = 600, p = 1.5 and x = 100, q is about 1.17. Its
    // fraction times W gives back 100 as the place within page 1.
    const float q = (W * p + (float(x) - W * 0.5f)) / W;
    if (!std::isfinite(q)) return false;
    const int64_t xi = int64_t(SaturateToInt(W * (q - std::floor(q)))) - mMarginX;
    const int64_t yi = int64_t(y) - mMarginY;
    if (xi < 0 || yi < 0) return false;
    // Points in the right and lower margins are refused. A cell size of 0 is refused here too,
    // before the divisions below.
    if (xi >= SaturateToInt(float(mColumns) * cw) || yi >= SaturateToInt(float(mRows) * ch)) return false;
    const uint32_t n = SaturateToUnsigned(GetVisiblePropertyTReal(PROP_PAGES));
    // Computed in double, so large products do not wrap before the range test. With 6 columns, 18
    // cells per page and margins of 36 and 18, the point (100, 30) on page 1 gives row 0, column 0
    // and index 18.
    const double index = double(mColumns) * std::trunc(double(yi) / double(ch)) + std::trunc(double(xi) / double(cw)) +
                         double(mCellsPerPage) * double(CSliderChooser::PositionToIndex(q, n));
    if (!(index >= 0.0) || !(index < double(mCells.size()))) return false;
    cell = uint32_t(index);
    return true;
}

bool CIconGridView::OnMouseRelease(int32_t x, int32_t y) {
    if (!mDragging) return false;
    mDragging = false;
    const float p = GetVisiblePropertyTReal(PROP_SELECTEDPAGE);
    const float n = float(SaturateToUnsigned(GetVisiblePropertyTReal(PROP_PAGES)));
    const bool cycling = GetPropertyBool(PROP_CYCLING);
    float t = std::floor(p) + 0.5f;
    // A flick turns the page just when the drag ended on the page where it began. Otherwise a
    // quick drag past the border would move two pages.
    if (std::floor(mPressPage) + 0.5f == t) {
        // Negative speed means a move to the left, which leads to the next page.
        if (mVelocity < -1.0f) {
            t += 1.0f;
        } else if (mVelocity > 1.0f) {
            t -= 1.0f;
        }
    }
    bool edgeTap = mDragDistance < kDragThreshold;
    uint32_t cell = 0;
    if (edgeTap && GetPropertyBool(PROP_USESELECTION) && CellAt(x, y, cell)) {
        if (GetPropertyBool(PROP_MULTIPLESELECTION)) {
            FitSelection();
            if (cell < mSelection.size()) mSelection[cell] = !mSelection[cell];
            SetPropertyTReal(PROP_SELECTIONCOUNT, float(SelectedCount()), false);
            TellProvider();
        } else {
            SetPropertyTReal(PROP_SELECTEDICON, float(cell), false);
            SetPropertyTReal(PROP_SELECTIONCOUNT, 1.0f, false);
            const resFileId& icon = mCells[cell].mIcon;
            char name[1024];
            const char* ext = icon.mExt.GetText();
            // The dot is written only for a non-empty extension. A name longer than the buffer is
            // cut, and it is still terminated.
            std::snprintf(name, sizeof(name), "%s%s%s%s", icon.mPath.GetText(), icon.mName.GetText(),
                          ext[0] != 0 ? "." : "", ext);
            SetPropertyStrId(PROP_SELECTEDFILE, TStrId(name));
            if (mProvider != nullptr) {
                FitSelection();
                for (bool& flag : mSelection) flag = false;
                if (cell < mSelection.size()) mSelection[cell] = true;
                TellProvider();
            }
            // In single selection a tap that picks a cell is used up and does not turn the page as
            // well.
            edgeTap = false;
        }
    }
    if (edgeTap) {
        const float W = GetVisiblePropertyTReal(PROP_WIDTH);
        const float fx = float(x);
        // The outer sixths of the width act as page buttons: for W = 600, these are x below 100
        // and above 500. Without cycling the tests on t keep the first and last page in place, so
        // with 3 pages t = 2.5 does not advance.
        if (fx < W * 0.5f + W / -3.0f) {
            if (cycling || t >= 1.0f) t -= 1.0f;
        } else if (fx > W * 0.5f + W / 3.0f) {
            if (cycling || t <= n - 1.0f) t += 1.0f;
        }
    }
    if (!cycling) {
        // Brings a flick past the end back onto a page: with 3 pages, -0.5 becomes 0.5 and 3.5
        // becomes 2.5. With cycling t may leave the range, and Redraw wraps the page number.
        if (t < 0.0f) t = 0.0f;
        if (t >= n) t = n - 1.0f;
        t = std::floor(t) + 0.5f;
    }
    // Sets just the target, so the visible page glides from where the finger left it.
    SetPropertyTReal(PROP_SELECTEDPAGE, t, false);
    return true;
}

void CIconGridView::ToggleSelected(uint32_t cell) {
    FitSelection();
    // An index beyond the cells or flags is ignored, and the provider is not called.
    if (cell >= mCells.size() || cell >= mSelection.size()) return;
    // The flag lasts in multiple selection. In single selection UpdateProvider rebuilds the flags
    // from "selectedicon" at the next redraw with a provider.
    mSelection[cell] = !mSelection[cell];
    SetPropertyTReal(PROP_SELECTIONCOUNT, float(SelectedCount()), false);
    TellProvider();
}

}  // namespace gui
}  // namespace vdl
