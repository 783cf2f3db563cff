/*
 * Shows a scrollable table whose cells come from a provider looked up by name in a registry shared
 * by all views. Redraw pulls the data: it looks for a provider if none is held, reloads the cells
 * when the provider's time stamp has grown, and rebuilds sizes and sprites when mDirty is set,
 * then paints. The mouse handlers turn presses and drags into a scroll offset, a selected row and
 * a pressed row, and raise layout actions on release. OnTick mirrors the selection into its
 * property and counts down the button press. The registry holds plain pointers, so unregistering a
 * provider also makes the views concerned let go of it.
 */
#include "VdlExt/gui/CTableView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameWidgetSupport.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/GIDs.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CLayout.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/GuiConvert.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CText.h"
#include "gui/CTextProvider.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

namespace {

using TEntry = std::pair<CTableView::TName, ITableProvider*>;

// Created by the first registration, freed when the last entry goes.
std::vector<TEntry>* sProviders = nullptr;
// Every live view, in construction order.
std::vector<CTableView*>* sTableViewList = nullptr;

// Longest string, in bytes and without its terminator, that TruncateText lays out.
constexpr size_t kTextBytes = 63;
const char kEllipsis[] = "...";

// UTF-8 continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool IsContinuation(unsigned char c) { return (c & 0xC0u) == 0x80u; }

// Lines of a laid-out text, without the closing entry.
size_t LineCount(const CText& layout) {
    size_t lines = 0;
    // The closing entry is told by its null mStart; the comparison adds 1 for the other entries.
    for (const CText::TLineInfo& line : layout.GetLines()) lines += line.mStart != nullptr;
    return lines;
}

}  // namespace

namespace {

// True when a cut before byte `p` would split a character: a lead byte at
// most three bytes back starts a sequence that reaches past `p` over
// continuation bytes. Stray continuation bytes are no character to split.
bool SplitsCharacter(const char* text, size_t length, size_t p) {
    // A cut at either end, or before a byte that starts a character, splits nothing.
    if (p == 0 || p >= length || !IsContinuation(static_cast<unsigned char>(text[p]))) return false;
    for (size_t k = 1; k <= 3 && k <= p; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[p - k]);
        if (IsContinuation(c)) continue;
        // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4,
        // and other bytes stand alone. For the bytes E2 82 AC and a cut before AC, the lead is
        // found at k = 2, and 3 > 2 means the cut would split it.
        const size_t sequence = (c & 0xE0u) == 0xC0u ? 2 : (c & 0xF0u) == 0xE0u ? 3 : (c & 0xF8u) == 0xF0u ? 4 : 1;
        return sequence > k;
    }
    return false;
}

}  // namespace

// Moves the cut back until it falls between characters, so the result can be up to three bytes
// under the limit. For "a" followed by a three-byte character, length 4 and limit 3 give 1.
size_t Utf8PrefixLength(const char* text, size_t length, size_t limit) {
    if (text == nullptr) return 0;
    size_t cut = std::min(length, limit);
    while (cut > 0 && SplitsCharacter(text, length, cut)) --cut;
    return cut;
}

// Lays the text out repeatedly, one character shorter each time, until it takes at most two lines.
// It sets no font, so the caller must have chosen one on the text provider. Without a context or
// text provider the result is an empty generator and a zero size.
CTextGen TruncateText(const CContext* context, const char* text, GVec2<int> box, ETextAlignment alignment,
                      ETextEffect effect, GVec2<int>* size) {
    if (size != nullptr) *size = GVec2<int>(0, 0);
    if (context == nullptr || context->mTextProvider == nullptr) return CTextGen();
    const CTextProvider& provider = *context->mTextProvider;
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    size_t n = Utf8PrefixLength(text, length, kTextBytes);
    std::string shown(text, n);
    for (;;) {
        CTextGen generator = provider.CreateTextGen(shown.c_str(), box, alignment, effect, size);
        CText layout;
        generator.GenerateText(layout);
        if (LineCount(layout) <= 2) return generator;
        // One character less: back over its continuation bytes to its lead.
        if (n > 0) --n;
        while (n > 0 && SplitsCharacter(text, length, n)) --n;
        // Ends the loop when no text is left to drop: the last layout is returned even if it has
        // more than two lines.
        if (n == 0) return generator;
        // The dots count towards the 63 bytes, so at most 60 bytes of text stay in front of them.
        // The bytes are taken from the original text, not from shown, so dots never pile up from
        // round to round.
        const size_t kept = Utf8PrefixLength(text, n, kTextBytes - (sizeof(kEllipsis) - 1));
        shown.assign(text, kept);
        shown += kEllipsis;
    }
}

CControl* CreateTableView() { return new CTableView(); }

// Joining the live list is what lets UnregisterProvider reach this view. It happens here, before
// the properties exist, which OnProviderDestroyed has to allow for.
CTableView::CTableView() {
    if (sTableViewList == nullptr) sTableViewList = new std::vector<CTableView*>();
    sTableViewList->push_back(this);
}

// The view must leave the list before its memory goes, since UnregisterProvider calls through
// these pointers. The last view out frees the list, and the next constructor makes a new one.
CTableView::~CTableView() {
    if (sTableViewList == nullptr) return;
    sTableViewList->erase(std::remove(sTableViewList->begin(), sTableViewList->end(), this), sTableViewList->end());
    if (sTableViewList->empty()) {
        delete sTableViewList;
        sTableViewList = nullptr;
    }
}

// Adds the pair without looking for an earlier one of the same name. The registry never deletes a
// provider, so the caller must unregister it before destroying it.
void CTableView::RegisterProvider(const TName& name, ITableProvider* provider) {
    if (sProviders == nullptr) sProviders = new std::vector<TEntry>();
    sProviders->emplace_back(name, provider);
}

// Removes all entries with this name but returns just the provider registered first, or null if
// none matched. Provided the registry exists, the views are told even when no entry matched; each
// one checks the name for itself.
ITableProvider* CTableView::UnregisterProvider(const TName& name) {
    if (sProviders == nullptr) return nullptr;
    ITableProvider* first = nullptr;
    // A null provider can be registered, so first alone cannot tell whether an entry matched.
    bool found = false;
    for (const TEntry& entry : *sProviders) {
        if (entry.first == name) {
            first = entry.second;
            found = true;
            break;
        }
    }
    if (found) {
        sProviders->erase(std::remove_if(sProviders->begin(), sProviders->end(),
                                         [&](const TEntry& entry) { return entry.first == name; }),
                          sProviders->end());
    }
    if (sProviders->empty()) {
        delete sProviders;
        sProviders = nullptr;
    }
    if (sTableViewList != nullptr) {
        // A view may be told while the list changes under it; walk a copy.
        const std::vector<CTableView*> views = *sTableViewList;
        for (CTableView* view : views) view->OnProviderDestroyed(name);
    }
    return first;
}

// Removes entries only where both name and pointer match, so another provider under the same name
// stays registered. Returns whether an entry went.
bool CTableView::UnregisterProvider(const TName& name, const ITableProvider* provider) {
    if (sProviders == nullptr) return false;
    const size_t before = sProviders->size();
    sProviders->erase(std::remove_if(sProviders->begin(), sProviders->end(),
                                     [&](const TEntry& entry) { return entry.first == name && entry.second == provider; }),
                      sProviders->end());
    const bool removed = sProviders->size() != before;
    if (sProviders->empty()) {
        delete sProviders;
        sProviders = nullptr;
    }
    if (removed && sTableViewList != nullptr) {
        const std::vector<CTableView*> views = *sTableViewList;
        for (CTableView* view : views) {
            // Views showing a different provider of the same name are left alone; without this
            // test they would lose theirs too.
            if (view->mProvider == provider) view->OnProviderDestroyed(name);
        }
    }
    return removed;
}

// Returns the earliest registration, so a second provider under the same name stays hidden until
// the first is removed. An empty name finds nothing, which is how a view without a provider name
// stays unbound.
ITableProvider* CTableView::FindProvider(const TName& name) {
    if (sProviders == nullptr || name.IsEmpty()) return nullptr;
    for (const TEntry& entry : *sProviders) {
        if (entry.first == name) return entry.second;
    }
    return nullptr;
}

void CTableView::OnProviderDestroyed(const TName& name) {
    // A live view may not have its properties registered yet, and reading the name would then
    // reach past the registered ones.
    if (GetPropertyCount() <= PROP_TABLEPROVIDER) return;
    if (GetPropertyStrId(PROP_TABLEPROVIDER) != name) return;
    mProvider = nullptr;
    // With the name cleared, later lookups from Redraw find nothing. The loaded cells are kept, so
    // the view goes on drawing its last table.
    SetPropertyStrId(PROP_TABLEPROVIDER, TStrId());
}

}  // namespace gui
}  // namespace vdl

namespace vdl {
namespace gui {

bool CTableView::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    if (GetPropertyBool(PROP_SINGLELINE)) {
        const float selected = GetPropertyTReal(PROP_SELECTEDOPTION);
        mSelected = SaturateToInt(selected);
        // Scrolls the selected row to its stop: with a pitch of 28, row 3 starts at offset 84.
        SetPropertyTReal(PROP_OFFSET, selected * Pitch(), false);
    } else {
        SetPropertyTReal(PROP_OFFSET, 0.0f, true);
    }
    mCells.clear();
    mDirty = true;
    // The provider may not be registered yet. The view then starts without cells, and Redraw
    // repeats the lookup until one is found.
    UpdateProvider();
    return result;
}

// Distance between two resting offsets in single-line mode. Init multiplies by it and
// OnMouseRelease divides by it, so both must use the same value for an offset to map back to its
// row.
float CTableView::Pitch() { return gIpadVersion ? 46.0f : 28.0f; }

// Height that limits scrolling: the largest resting offset is the virtual height minus this.
// Single-line mode takes a fixed part off so that the last rows can move further up. With a height
// of 102 the result is 28, so a virtual height of 280 scrolls to 252, nine pitches of 28.
float CTableView::ScrollHeight() const {
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    if (!GetPropertyBool(PROP_SINGLELINE)) return h;
    return h - (gIpadVersion ? 134.0f : 74.0f);
}

// A fully transparent border takes up no room either. Layout, drawing and hit testing all ask
// here, so that they agree on where the rows begin.
float CTableView::OuterBorder() const {
    return GetVisiblePropertyTColor(PROP_BORDERCOLOR).a == 0.0f ? 0.0f : GetVisiblePropertyTReal(PROP_OUTERBORDER);
}

// A title font of -1, the registered default, means that titles use the body font.
uint32_t CTableView::TitleFont() const {
    const float title = GetPropertyTReal(PROP_TITLEFONT);
    return gamewidget::FontId(title == -1.0f ? GetPropertyTReal(PROP_FONT) : title);
}

// Redraw tests these codes: 1 is middle, 2 is bottom, and 0 covers top as well as unknown names.
uint32_t CTableView::ParseVAlign(const TName& value) {
    if (value == Key(gid_middle)) return 1;
    if (value == Key(gid_bottom)) return 2;
    return 0;
}

// When the lookup fails mProvider becomes null, but cells loaded earlier are left as they are.
void CTableView::UpdateProvider() {
    mProvider = FindProvider(GetPropertyStrId(PROP_TABLEPROVIDER));
    if (mProvider != nullptr) LoadCellsFromProvider();
}

// Copies the provider's table into mCells row by row, so that cell (r, c) sits at r * mColumnCount
// + c. Title rows come first, which is why an index below mTitleCells identifies a title cell.
void CTableView::LoadCellsFromProvider() {
    if (mProvider == nullptr) return;
    mRowCount = mProvider->GetRowCount();
    mColumnCount = mProvider->GetColumnCount();
    mTitleRows = mProvider->GetTitleRows();
    mTitleCells = mTitleRows * mColumnCount;
    mColumnTypes.clear();
    mColumnYOffsets.clear();
    for (uint32_t c = 0; c < mColumnCount; ++c) {
        mColumnTypes.push_back(mProvider->GetColumnType(c));
        mColumnYOffsets.push_back(mProvider->GetColumnYOffset(c));
    }
    mCells.clear();
    for (uint32_t r = 0; r < mRowCount; ++r) {
        for (uint32_t c = 0; c < mColumnCount; ++c) {
            TCell cell;
            const char* text = mProvider->GetCellText(r, c);
            cell.mText = krt::HashString<krt::CHStrMgrCS>(text != nullptr ? text : "");
            cell.mColor = mProvider->GetCellColor(r, c);
            cell.mIconFile = mProvider->GetCellIcon(r, c);
            mCells.push_back(cell);
        }
    }
    // The new cells have no sprites, and the old widths and heights may not fit them, so
    // GenerateSprites has to run before the next painting.
    mDirty = true;
    // Redraw reloads only when the provider's stamp is greater than this one, so a provider must
    // raise its stamp for a change to appear.
    mProviderStamp = mProvider->GetTimeStamp();
}

// Works in two passes because text wraps: the first settles the column widths, the second lays
// each text out in its final width and takes the row height from the result. The total height then
// goes into PROP_VIRTUALHEIGHT for scrolling.
void CTableView::GenerateSprites() {
    const float W = GetVisiblePropertyTReal(PROP_WIDTH);
    const float H = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float b = OuterBorder();
    const float m = GetVisiblePropertyTReal(PROP_INNERMARGIN);
    const float ib = GetVisiblePropertyTReal(PROP_INNERBORDER);
    const TStrId bgimage = GetPropertyStrId(PROP_BGIMAGE);
    mBackground = bgimage.IsEmpty() ? TSpriteDesc() : gamewidget::LoadPicture(mContext, bgimage);
    // These early returns leave mDirty set, so the build is tried again at the next Redraw that
    // has a provider.
    if (mColumnCount == 0 || mRowCount == 0 || mProvider == nullptr) return;
    if (mCells.size() != size_t(mRowCount) * mColumnCount) return;
    CTextProvider* text = mContext != nullptr ? mContext->mTextProvider : nullptr;
    // Text is rendered in white, and the cell's own colour is applied as a tint when Redraw draws
    // the sprite. A colour change through a property therefore needs no new sprites.
    if (text != nullptr) text->mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    const uint32_t bodyFont = gamewidget::FontId(GetPropertyTReal(PROP_FONT));
    const uint32_t titleFont = TitleFont();
    const bool translate = GetPropertyBool(PROP_TRANSLATE);
    const bool haveTranslations = gamewidget::Translations(mContext) != nullptr;
    // Column widths: fixed ones from the provider, the others measured.
    mColumnWidths.assign(mColumnCount, 0);
    std::vector<bool> fixed(mColumnCount, false);
    uint32_t F = 0;
    for (uint32_t c = 0; c < mColumnCount; ++c) {
        // A provider width of 0 asks for the column to be measured. F sums the fixed widths.
        mColumnWidths[c] = mProvider->GetColumnWidth(c);
        fixed[c] = mColumnWidths[c] != 0;
        F += mColumnWidths[c];
    }
    // A is the width left for cell contents after the outer borders, both margins of each column
    // and the borders between columns. A width of 300 with three columns, borders 2 and 1 and
    // margin 2 leaves 300 - 4 - 12 - 2 = 282.
    uint32_t A = SaturateToUnsigned(double(W) - 2.0 * b - 2.0 * double(m) * mColumnCount);
    if (mColumnCount > 1) {
        const uint32_t gaps = SaturateToUnsigned(double(mColumnCount - 1) * ib);
        // The values are unsigned, so a plain subtraction would wrap to a huge width in a very
        // narrow view.
        A = A > gaps ? A - gaps : 0;
    }
    auto alignmentOf = [&](uint32_t c) {
        if (mColumnTypes[c] == COLUMN_BUTTON) return eTextAlignCenter;
        return mProvider->GetColumnAlignment(c);
    };
    // The column widths are not known yet, so texts are measured in a box the size of the whole
    // view.
    const GVec2<int> screenBox(SaturateToInt(W), SaturateToInt(H));
    for (size_t i = 0; i < mCells.size(); ++i) {
        TCell& cell = mCells[i];
        const uint32_t c = uint32_t(i % mColumnCount);
        if (!cell.mIconFile.IsEmpty()) {
            const char* name = cell.mIconFile.GetFullNameNoCopy();
            cell.mSprite = gamewidget::LoadPicture(mContext, TStrId(name != nullptr ? name : ""));
        }
        // A button column takes presses whether its width is fixed or measured.
        if (mColumnTypes[c] == COLUMN_BUTTON && cell.mIconFile.IsEmpty()) mHasButtonColumn = true;
        // The test comes after the icon is loaded, because a column of fixed width still draws its
        // icons.
        if (fixed[c]) continue;
        if (!cell.mIconFile.IsEmpty()) {
            const uint32_t width = SaturateToUnsigned(cell.mSprite.mWidth) -
                                   2u * SaturateToUnsigned(GetPropertyTReal(PROP_ICONMARGINX));
            mColumnWidths[c] = std::max(mColumnWidths[c], width);
            continue;
        }
        const bool title = i < mTitleCells;
        const char* shown = cell.mText.GetText();
        if (haveTranslations && shown[0] != '\0' && (translate || title)) {
            shown = gamewidget::TranslatedOrSelf(mContext, shown);
        }
        if (text == nullptr) continue;
        text->SetFont(title ? titleFont : bodyFont);
        GVec2<int> size(0, 0);
        text->CreateTextGen(shown, screenBox, alignmentOf(c), eTextEffectNone, &size);
        mColumnWidths[c] = std::max(mColumnWidths[c], uint32_t(std::max(size.x, 0)));
    }
    uint64_t T = 0;
    for (uint32_t width : mColumnWidths) T += width;
    // Too little room: fixed columns keep their width and the measured ones share the rest. With A
    // = 200 and columns of 100, 60 and a fixed 80, the factor is (200 - 80) / (240 - 80) = 0.75,
    // giving 75, 45 and 80.
    if (uint64_t(A) < T && F > 0) {
        // T > F here unless every column is fixed; then nothing scales.
        for (uint32_t c = 0; c + 1 < mColumnCount; ++c) {
            if (fixed[c] || T == F) continue;
            // Taking the smaller of A and F keeps the difference from wrapping when the fixed
            // columns alone exceed the room; the factor is then zero.
            mColumnWidths[c] = SaturateToUnsigned(double(A - std::min(A, F)) / double(T - F) * mColumnWidths[c] + 0.5);
        }
    } else {
        // Here all columns, fixed ones included, are scaled by A / T to fill the view.
        uint64_t sum = 0;
        for (uint32_t c = 0; c + 1 < mColumnCount; ++c) {
            mColumnWidths[c] = T == 0 ? 0 : SaturateToUnsigned(double(A) / double(T) * mColumnWidths[c] + 0.5);
            sum += mColumnWidths[c];
        }
        // The last column takes what rounding left over. With A = 100 and three columns of 10, the
        // first two become 33 and this one 34.
        mColumnWidths[mColumnCount - 1] = sum < A ? uint32_t(A - sum) : 0;
    }
    // Rows and text sprites.
    mRowHeights.assign(mRowCount, 0);
    // V adds up the outer borders, then height and margins per row, with an inner border before
    // each row but the first. Two rows of 20 with borders 2 and 1 and margin 2 give 4 + 24 + 25 =
    // 53. Redraw and OnMousePress walk back up from this total, so the three must change together.
    double V = double(SaturateToUnsigned(2.0 * b));
    const uint32_t marginHeight = SaturateToUnsigned(2.0 * m);
    const uint32_t gap = SaturateToUnsigned(ib);
    for (uint32_t r = 0; r < mRowCount; ++r) {
        const uint32_t fixedHeight = mProvider->GetRowHeight(r);
        for (uint32_t c = 0; c < mColumnCount; ++c) {
            TCell& cell = mCells[size_t(r) * mColumnCount + c];
            if (!cell.mIconFile.IsEmpty()) {
                const uint32_t height = SaturateToUnsigned(cell.mSprite.mHeight) -
                                        2u * SaturateToUnsigned(GetPropertyTReal(PROP_ICONMARGINY));
                mRowHeights[r] = std::max(mRowHeights[r], height);
                continue;
            }
            const char* shown = cell.mText.GetText();
            if (shown[0] == '\0' || text == nullptr) continue;
            if (translate && haveTranslations) shown = gamewidget::TranslatedOrSelf(mContext, shown);
            const bool title = size_t(r) * mColumnCount + c < mTitleCells;
            text->SetFont(title ? titleFont : bodyFont);
            const GVec2<int> box(int(std::min<uint32_t>(mColumnWidths[c], 0x7FFFFFFF)), SaturateToInt(H));
            GVec2<int> size(0, 0);
            CTextGen generator = text->CreateTextGen(shown, box, alignmentOf(c), eTextEffectNone, &size);
            // Text is shortened only where it is taller than a row height set by the provider; in
            // rows without one, the row grows instead.
            if (fixedHeight != 0 && int64_t(fixedHeight) < size.y) {
                generator = TruncateText(mContext, shown, box, alignmentOf(c), eTextEffectNone, &size);
            }
            cell.mSprite = FromGfxSpriteDesc(generator.CreateSprite(mContext, false));
            mRowHeights[r] = std::max(mRowHeights[r], uint32_t(std::max(size.y, 0)));
        }
        // A provider height other than 0 replaces the measured one, even when the contents are
        // taller.
        if (fixedHeight != 0) mRowHeights[r] = fixedHeight;
        V += double(marginHeight) + mRowHeights[r] + (r > 0 ? gap : 0);
    }
    mRowSprites.assign(mRowCount, TSpriteDesc());
    for (uint32_t r = 0; r < mRowCount; ++r) {
        const resFileId background = mProvider->GetRowBackground(r);
        if (background.IsEmpty()) continue;
        const char* name = background.GetFullNameNoCopy();
        mRowSprites[r] = gamewidget::LoadPicture(mContext, TStrId(name != nullptr ? name : ""));
    }
    // The text provider belongs to the context and not to this view, so font and colour are set to
    // plain values once the table is done.
    if (text != nullptr) {
        text->SetFont(0);
        text->mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    mDirty = false;
    // OnTick compares with this stamp to notice that the translations have changed since the
    // sprites were made.
    mTranslationStamp = gamewidget::TranslationStamp(mContext);
    // Until this is set the content height is 0, and OnMousePress starts no drag for content that
    // is no taller than the view.
    SetPropertyTReal(PROP_VIRTUALHEIGHT, float(V), true);
    const TStrId on = GetPropertyStrId(PROP_FILE_ON);
    if (!on.IsEmpty()) mOnSprite = gamewidget::LoadPicture(mContext, on);
    const TStrId off = GetPropertyStrId(PROP_FILE_OFF);
    if (!off.IsEmpty()) mOffSprite = gamewidget::LoadPicture(mContext, off);
    if (GetPropertyBool(PROP_SCROLLARROWS)) {
        mArrowUp = gamewidget::LoadPicture(mContext, GetPropertyStrId(PROP_ARROW_UP));
        mArrowDown = gamewidget::LoadPicture(mContext, GetPropertyStrId(PROP_ARROW_DOWN));
    }
}

void CTableView::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_TITLEFONT, Key(gid_titlefont), -1.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_OUTERBORDER, Key(gid_outerborder), 2.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_INNERBORDER, Key(gid_innerborder), 1.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_BGCOLOR, Key(gid_bgcolor), gal::TColor(1.0f, 1.0f, 1.0f, 0.6f));
    RegisterProperty<gal::TColor>(PROP_BORDERCOLOR, Key(gid_bordercolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TEXTCOLOR, Key(gid_textcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TITLEBGCOLOR, Key(gid_titlebgcolor), gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_TITLETEXTCOLOR, Key(gid_titletextcolor),
                                  gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<TStrId>(PROP_TABLEPROVIDER, Key(gid_tableprovider), TStrId());
    RegisterProperty(PROP_INNERMARGIN, Key(gid_innermargin), 2.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_VIRTUALHEIGHT, Key(gid_virtualheight), 0.0f, false, CURVE_NONE, 0);
    // Of the properties registered here, the offset alone has a curve. OnMouseRelease sets its
    // duration again for each scroll.
    RegisterProperty(PROP_OFFSET, Key(gid_offset), 0.0f, true, CURVE_BEZIER, 250);
    RegisterProperty(PROP_ICONMARGINX, Key(gid_iconmarginx), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ICONMARGINY, Key(gid_iconmarginy), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_SELECTEDOPTION, Key(gid_selectedoption), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ONSELECT, Key(gid_onselect), TStrId());
    RegisterProperty<TStrId>(PROP_BGIMAGE, Key(gid_bgimage), TStrId());
    RegisterProperty<bool>(PROP_TRANSLATE, Key(gid_translate), true);
    RegisterProperty<bool>(PROP_USESELECTION, Key(gid_useselection), false);
    RegisterProperty<gal::TColor>(PROP_SELECTEDBGCOLOR, Key(gid_selectedbgcolor),
                                  gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    RegisterProperty<gal::TColor>(PROP_SELECTEDCOLOR, Key(gid_selectedcolor), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty<TStrId>(PROP_VALIGN, Key(gid_valign), Key(gid_top));
    RegisterProperty(PROP_TEXTOFFSETY, Key(gid_textoffsety), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_FILE_ON, Key(gid_file_on), TStrId());
    RegisterProperty<TStrId>(PROP_FILE_OFF, Key(gid_file_off), TStrId());
    RegisterProperty<bool>(PROP_SCROLLARROWS, Key(gid_scrollarrows), true);
    RegisterProperty<TStrId>(PROP_ARROW_UP, Key(gid_arrow_up), TStrId("gui/tex/gr4_main_menu_little_arrow_up.tex"));
    RegisterProperty<TStrId>(PROP_ARROW_DOWN, Key(gid_arrow_down),
                             TStrId("gui/tex/gr4_main_menu_little_arrow_down.tex"));
    RegisterProperty(PROP_ARROW_UP_OFFSET, Key(gid_arrow_up_offset), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ARROW_DOWN_OFFSET, Key(gid_arrow_down_offset), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<bool>(PROP_SINGLELINE, Key(gid_singleline), false);
    RegisterProperty(PROP_ROWBORDER, Key(gid_rowborder), 0.0f, false, CURVE_NONE, 0);
}

// Refreshes provider, cells and sprites in that order, since each step builds on the one before.
// Rows are then painted from the last to the first, so that the title rows, which stay at the top,
// cover body rows scrolled beneath them.
void CTableView::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    if (mProvider == nullptr) UpdateProvider();
    if (mProvider != nullptr) {
        if (mProvider->GetTimeStamp() > mProviderStamp) LoadCellsFromProvider();
        if (mDirty) GenerateSprites();
    }
    canvas->Clear();
    canvas->SetBlendMode(BLEND_ALPHA);
    // The loops below index these arrays by row and column, so their sizes must agree. A table
    // without rows leaves the canvas cleared.
    if (mCells.empty() || mCells.size() != size_t(mRowCount) * mColumnCount ||
        mColumnWidths.size() != mColumnCount || mRowHeights.size() != mRowCount) {
        return;
    }
    const float W = GetVisiblePropertyTReal(PROP_WIDTH);
    const float H = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float b = OuterBorder();
    const float m = GetVisiblePropertyTReal(PROP_INNERMARGIN);
    const float ib = GetVisiblePropertyTReal(PROP_INNERBORDER);
    const float o = GetVisiblePropertyTReal(PROP_OFFSET);
    const float V = GetVisiblePropertyTReal(PROP_VIRTUALHEIGHT);
    const float rb = GetVisiblePropertyTReal(PROP_ROWBORDER);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    const gal::TColor border = gamewidget::Clamped(GetVisiblePropertyTColor(PROP_BORDERCOLOR));
    const gal::TColor titleBg = gamewidget::Clamped(GetVisiblePropertyTColor(PROP_TITLEBGCOLOR));
    const gal::TColor white(1.0f, 1.0f, 1.0f, gamewidget::Clamped(gal::TColor(0, 0, 0, alpha)).a);
    float HT = 0.0f;
    for (uint32_t r = 0; r < mTitleRows && r < mRowCount; ++r) HT += float(mRowHeights[r]) + 2.0f * m;
    if (mTitleRows > 0) HT += float(mTitleRows - 1) * ib;
    canvas->DrawRect(0.0f, HT - o, W, b, border);
    canvas->DrawRect(0.0f, V - o - b, W, b, border);
    // With selection off, -1 matches no row; the comparison in int64_t keeps it from turning into
    // a large unsigned row number.
    const int32_t selected = GetPropertyBool(PROP_USESELECTION) ? mSelected : -1;
    const uint32_t valign = ParseVAlign(GetPropertyStrId(PROP_VALIGN));
    const float shift = GetPropertyBool(PROP_SINGLELINE) ? (gIpadVersion ? 68.0f : 38.0f) : 0.0f;
    const bool buttons = mOnSprite.mTexture && mOffSprite.mTexture;
    // Starts at the inner edge of the bottom border and moves up. With the total of 53 worked out
    // in GenerateSprites and no scrolling, y runs 51, 27, 26, 2, so row 0 begins just below the
    // outer border of 2.
    float y = V - o - b;
    for (uint32_t r = mRowCount; r-- > 0;) {
        const float h = float(mRowHeights[r]);
        y -= h + 2.0f * m;
        float P = y;
        // Title rows ignore the scroll offset and are placed by the heights of the title rows
        // above them.
        if (r < mTitleRows) {
            P = 0.0f;
            for (uint32_t t = 0; t < r; ++t) P += float(mRowHeights[t]) + 2.0f * m;
        }
        P += shift;
        // Rows outside the view are not drawn, but y still moves past them below.
        if (P + h + 2.0f * m >= 0.0f && P < H) {
            if (mRowSprites[r].mTexture) canvas->DrawSprite(0.0f, P, mRowSprites[r], white, 0.0f);
            if (mBackground.mTexture) canvas->DrawSprite(0.0f, P, mBackground, white, 0.0f);
            canvas->DrawRect(0.0f, P, W, h + 2.0f * m, border);
            if (r > 0) canvas->DrawRect(0.0f, P - ib, W, ib, border);
            const bool title = r < mTitleRows;
            const bool isSelected = int64_t(r) == selected;
            const gal::TColor cellBg = gamewidget::Clamped(
                title ? titleBg
                      : GetVisiblePropertyTColor(isSelected ? PROP_SELECTEDBGCOLOR : PROP_BGCOLOR));
            float x = b;
            for (uint32_t c = 0; c < mColumnCount; ++c) {
                const float w = float(mColumnWidths[c]);
                const TCell& cell = mCells[size_t(r) * mColumnCount + c];
                canvas->DrawRect(x, P, w + 2.0f * m, h + 2.0f * m - rb, cellBg);
                // The row border frames the row as a whole: the upright lines are drawn at the
                // first and last column only, the level ones along each cell.
                if (rb > 0.0f) {
                    if (c == 0) canvas->DrawRect(x, P, 1.0f, h + 2.0f * m - rb, titleBg);
                    if (c + 1 == mColumnCount) canvas->DrawRect(x + w + 2.0f * m - 1.0f, P, 1.0f, h + 2.0f * m - rb, titleBg);
                    canvas->DrawRect(x, P, w + 2.0f * m, 1.0f, titleBg);
                    canvas->DrawRect(x, P + h + 2.0f * m - rb, w + 2.0f * m, 1.0f, titleBg);
                }
                const float Q = P + float(mColumnYOffsets[c]);
                gal::TColor tint = cell.mColor;
                tint.a *= alpha;
                // An all-zero colour stands for no colour given, and the property for the row's
                // state is used instead. Black with some alpha left still counts as a colour.
                if (tint.r == 0.0f && tint.g == 0.0f && tint.b == 0.0f && tint.a == 0.0f) {
                    tint = GetVisiblePropertyTColor(title ? PROP_TITLETEXTCOLOR
                                                          : (isSelected ? PROP_SELECTEDCOLOR : PROP_TEXTCOLOR));
                }
                tint = gamewidget::Clamped(tint);
                float s = 0.0f;
                if (mColumnTypes[c] == COLUMN_BUTTON && buttons) {
                    // The pressed look waits until OnTick has counted mPressTicks down from 5. A
                    // drag that begins in that time clears mPressedRow, so scrolling from a button
                    // does not make it flash.
                    const bool pressed = mPressTicks == 0 && mPressedRow == int32_t(r);
                    canvas->SetBlendMode(BLEND_ALPHA);
                    // The button picture is drawn at its own size, so it is clipped to the
                    // column's width and kept from rising above the view.
                    canvas->EnterSection(canvas->GetOrigin(), GVec2<float>(x, std::max(Q, 0.0f)),
                                         GVec2<float>(x + w, canvas->GetClipMax().y));
                    if (pressed) {
                        canvas->DrawSprite(x, Q, mOnSprite,
                                           gamewidget::Clamped(gal::TColor(1.0f, 0.9f, 0.2f, alpha * 0.9f)), 0.0f);
                        // Moves the label 4 right and 4 down together with the pressed button.
                        s = 4.0f;
                    } else {
                        canvas->DrawSprite(x, Q, mOffSprite, white, 0.0f);
                    }
                    canvas->LeaveSection();
                }
                if (cell.mSprite.mTexture) {
                    const float sh = cell.mSprite.mHeight;
                    if (!cell.mIconFile.IsEmpty()) {
                        float Y = Q + m;
                        if (valign != 0 && sh < h) Y += 2.0f;
                        // GenerateSprites took the icon margins off both sides of the picture, so
                        // it is drawn that much further left and up. A 40 wide icon with a margin
                        // of 5 counts as 30 and starts 5 before the content edge.
                        canvas->DrawSprite(x + m + s - GetVisiblePropertyTReal(PROP_ICONMARGINX),
                                           Y + s - GetVisiblePropertyTReal(PROP_ICONMARGINY), cell.mSprite, tint, 0.0f);
                    } else {
                        float Y = Q + m;
                        if (valign == 1) Y = Q + float(mRowHeights[r] / 2u) - sh / 2.0f - rb;
                        if (valign == 2) Y = Q + h - sh - m;
                        Y += rb / 2.0f;
                        if (!title) Y += GetVisiblePropertyTReal(PROP_TEXTOFFSETY);
                        // Text taller than its row is raised by half the excess plus 2: a 30 high
                        // text in a 20 high row moves up by 7.
                        if (h < sh) Y -= (sh - h) / 2.0f + 2.0f;
                        canvas->DrawSprite(x + m + s, Y + s, cell.mSprite, tint, 0.0f);
                    }
                }
                x += w + 2.0f * m + ib;
            }
        }
        y -= ib;
    }
    if (mTitleRows > 0) canvas->DrawRect(0.0f, 0.0f, W, b, border);
    if (GetPropertyBool(PROP_SCROLLARROWS)) {
        const GVec2<float> screen = gamewidget::ScreenSize();
        const GVec2<float> origin = canvas->GetOrigin();
        // The arrows lie above and below the view, so the clip is widened to the screen, given
        // relative to the view's origin. For a 320 by 480 screen and an origin of (20, 100) it
        // runs from (-20, -100) to (300, 380).
        canvas->EnterSection(origin, GVec2<float>(-origin.x, -origin.y),
                             GVec2<float>(screen.x - origin.x, screen.y - origin.y));
        const gal::TColor plain(1.0f, 1.0f, 1.0f, 1.0f);
        const float stored = GetPropertyTReal(PROP_OFFSET);
        if (mArrowUp.mTexture && stored > 1.0f) {
            canvas->DrawSprite(W / 2.0f - mArrowUp.mWidth / 2.0f,
                               -mArrowUp.mHeight - GetPropertyTReal(PROP_ARROW_UP_OFFSET), mArrowUp, plain, 0.0f);
        }
        // The down arrow shows while content is left below the bottom edge.
        if (mArrowDown.mTexture && GetPropertyTReal(PROP_VIRTUALHEIGHT) - stored > H) {
            canvas->DrawSprite(W / 2.0f - mArrowDown.mWidth / 2.0f, H + GetPropertyTReal(PROP_ARROW_DOWN_OFFSET),
                               mArrowDown, plain, 0.0f);
        }
        canvas->LeaveSection();
    }
}

// Prepares a drag and marks the row under the pointer; what the press meant is settled in
// OnMouseMove and OnMouseRelease. Content that fits the view starts no drag.
bool CTableView::OnMousePress(int32_t, int32_t y) {
    const float H = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float V = GetVisiblePropertyTReal(PROP_VIRTUALHEIGHT);
    if (H < V) {
        mVelocity = 0.0f;
        mDragDistance = 0.0f;
        mDragging = true;
        mPressY = mLastY = y;
        // The drag starts from the offset on screen, which is also written back as the property's
        // value.
        mOffsetAtPress = GetVisiblePropertyTReal(PROP_OFFSET);
        SetPropertyTReal(PROP_OFFSET, mOffsetAtPress, true);
    }
    const bool useSelection = GetPropertyBool(PROP_USESELECTION);
    // The row matters only for selection and for buttons, so a plain table stops here.
    if (!useSelection && !mHasButtonColumn) return true;
    if (mRowHeights.size() != mRowCount) return true;
    const float m = GetVisiblePropertyTReal(PROP_INNERMARGIN);
    const float ib = GetVisiblePropertyTReal(PROP_INNERBORDER);
    const float o = GetVisiblePropertyTReal(PROP_OFFSET);
    // Follows the same path up the rows as Redraw. The loop does not stop at a match: where a
    // title row covers a scrolled body row both match, and the title row, visited later, wins as
    // it does on screen.
    float t = V - o - OuterBorder();
    for (uint32_t r = mRowCount; r-- > 0;) {
        const float rowHeight = float(mRowHeights[r]) + 2.0f * m;
        t -= rowHeight;
        // Title rows do not scroll, so the offset taken off in t is added back for them.
        const float top = r < mTitleRows ? t + o : t;
        if (top <= float(y) && float(y) < top + rowHeight) {
            ++mValueCounter;
            mPressedRow = int32_t(r);
            mPressTicks = 5;
            if (useSelection) mSelected = int32_t(r);
        }
        t -= ib;
    }
    return true;
}

bool CTableView::OnMouseMove(int32_t, int32_t y) {
    if (!mDragging) return false;
    const float V = GetVisiblePropertyTReal(PROP_VIRTUALHEIGHT);
    // Measured from the press and not from the last move, so clamping at the ends loses no
    // distance. A press at 200 with offset 50, moved to 170, gives 80. The limits allow 64 beyond
    // either end.
    float offset = mOffsetAtPress + float(mPressY - y);
    offset = std::max(offset, -64.0f);
    offset = std::min(offset, V - ScrollHeight() + 64.0f);
    SetPropertyTReal(PROP_OFFSET, offset, true);
    const float step = float(mLastY - y);
    // Steps add up here while OnTick shrinks the sum, so it reflects the latest movement, not the
    // whole drag.
    mVelocity += step;
    mDragDistance += std::fabs(step);
    mLastY = y;
    // A move during a drag drops the selection, so that scrolling does not end in a select action.
    mSelected = -1;
    // The button press survives up to 5 units of movement, so a slightly unsteady press still
    // works. Steps count by size, so moving back and forth adds up.
    if (mDragDistance > 5.0f) mPressedRow = -1;
    return true;
}

bool CTableView::OnMouseRelease(int32_t, int32_t) {
    bool handled = false;
    if (mDragging) {
        const float L = GetVisiblePropertyTReal(PROP_VIRTUALHEIGHT) - ScrollHeight();
        const float o = GetVisiblePropertyTReal(PROP_OFFSET);
        double target = o;
        // A velocity above 2 carries the table on by 30 times its value: 4 at offset 100 aims for
        // 220. A slower release stays where it is.
        if (std::fabs(mVelocity) > 2.0f) target = double(o) + double(mVelocity) * 30.0;
        // Beyond either end the table returns quickly; within the range it gets the longer glide.
        const int32_t duration = (o < 0.0f || o > L) ? 250 : 1500;
        SetAnimatedPropertyParameters(PROP_OFFSET, CURVE_BEZIER, duration);
        if (GetPropertyBool(PROP_SINGLELINE)) {
            const double pitch = Pitch();
            // Adding half a pitch and dropping the remainder rounds to the nearest stop. With a
            // pitch of 28, 100 becomes 128 with the half pitch of 14 counted twice over no stop,
            // so the working value is 114, which drops to 112, row 4.
            target = target + pitch / 2.0;
            target -= std::fmod(target, pitch);
            if (target < 0.0) {
                target = 0.0;
                mSelected = 0;
            } else {
                target = std::min(target, double(L) + 2.0);
                mSelected = SaturateToInt(double(SaturateToInt(target) / SaturateToInt(pitch)));
            }
        } else if (target < 0.0) {
            target = 0.0;
        } else if (target > L) {
            target = L;
        }
        SetPropertyTReal(PROP_OFFSET, float(target), false);
        handled = true;
    }
    // Selection takes effect on release. After a drag mSelected is -1 and nothing is raised,
    // unless single-line mode has just snapped to a row.
    if (mSelected != -1) {
        const TStrId action = GetPropertyStrId(PROP_ONSELECT);
        if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
        handled = true;
    }
    // The provider may have changed since the cells were loaded, so the row is checked against its
    // current count and the columns against both the provider and mColumnTypes.
    if (mPressedRow != -1 && mProvider != nullptr && uint32_t(mPressedRow) < mProvider->GetRowCount()) {
        const uint32_t columns = std::min<uint32_t>(mProvider->GetColumnCount(), uint32_t(mColumnTypes.size()));
        for (uint32_t c = 0; c < columns; ++c) {
            if (mColumnTypes[c] != COLUMN_BUTTON) continue;
            // The text of a button cell is also the name of its action. The x position of the
            // press is not used: the first button column with text in that row decides.
            const char* text = mProvider->GetCellText(uint32_t(mPressedRow), c);
            if (text == nullptr || text[0] == '\0') continue;
            if (mLayout != nullptr) mLayout->RaiseAction(TStrId(text));
            break;
        }
    }
    mPressedRow = -1;
    return handled;
}

void CTableView::OnTick() {
    // The stored stamp is renewed only by GenerateSprites, so this branch repeats on each tick
    // until the sprites have been rebuilt.
    if (gamewidget::TranslationStamp(mContext) != mTranslationStamp) {
        mDirty = true;
        ++mValueCounter;
    }
    // The data is not reloaded here; Redraw does that when it sees the newer stamp.
    if (mProvider != nullptr && mProvider->GetTimeStamp() > mProviderStamp) ++mValueCounter;
    // Old movement fades fast: 20 becomes 3 after one tick and 0.45 after two, so holding still
    // briefly before release prevents a glide.
    mVelocity *= 0.15f;
    // The provider's request is taken once and then reset; otherwise it would override the user's
    // choice on each tick.
    if (mProvider != nullptr && mProvider->IsForcedSelectedOption()) {
        mSelected = mProvider->GetForcedSelectedOption();
        mProvider->ResetForcedSelectedOption();
    }
    // mSelected is the master and the property its copy, so a value written to the property after
    // Init is overwritten here.
    if (GetPropertyTReal(PROP_SELECTEDOPTION) != float(mSelected)) {
        SetPropertyTReal(PROP_SELECTEDOPTION, float(mSelected), true);
    }
    if (mPressTicks > 0) --mPressTicks;
}

}  // namespace gui
}  // namespace vdl
