// A scrolling table of cells from a named table provider: rows in a vertical
// band under an optional fixed title row, dragged with an inertial glide and
// a spring-back 64 units past either end; a press selects a row or presses a
// button cell. Also the process-wide registry of table providers and
// TruncateText, which shortens a text with "..." until it takes two lines.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/ITableProvider.h"
#include "gui/CControl.h"
#include "gui/CTextGen.h"
#include "gui/CanvasTarget.h"
#include "krt/strings/HashString.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

struct CContext;

class CTableView : public CControl {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    enum ETableViewProperty : uint32_t {
        PROP_FONT = PROP_BASE_COUNT,
        PROP_TITLEFONT,
        PROP_OUTERBORDER,
        PROP_INNERBORDER,
        PROP_BGCOLOR,
        PROP_BORDERCOLOR,
        PROP_TEXTCOLOR,
        PROP_TITLEBGCOLOR,
        PROP_TITLETEXTCOLOR,
        PROP_TABLEPROVIDER,
        PROP_INNERMARGIN,
        PROP_VIRTUALHEIGHT,
        PROP_OFFSET,
        PROP_ICONMARGINX,
        PROP_ICONMARGINY,
        PROP_SELECTEDOPTION,
        PROP_ONSELECT,
        PROP_BGIMAGE,
        PROP_TRANSLATE,
        PROP_USESELECTION,
        PROP_SELECTEDBGCOLOR,
        PROP_SELECTEDCOLOR,
        PROP_VALIGN,
        PROP_TEXTOFFSETY,
        PROP_FILE_ON,
        PROP_FILE_OFF,
        PROP_SCROLLARROWS,
        PROP_ARROW_UP,
        PROP_ARROW_DOWN,
        PROP_ARROW_UP_OFFSET,
        PROP_ARROW_DOWN_OFFSET,
        PROP_SINGLELINE,
        PROP_ROWBORDER,
    };

    CTableView();
    ~CTableView() override;

    const char* GetClassName() const override { return "CTableView"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(EKeyCode) override { return false; }
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;

    struct TCell {
        TSpriteDesc mSprite;
        krt::HashString<krt::CHStrMgrCS> mText;
        resFileId mIconFile;
        gal::TColor mColor;
    };

    // Appends (name, provider); a name may be registered twice, and lookups
    // then find the first. The registry does not own providers.
    static void RegisterProvider(const TName& name, ITableProvider* provider);
    // The provider of the first entry with the name (null when none); every
    // entry with the name is removed and every live view is told.
    static ITableProvider* UnregisterProvider(const TName& name);
    // Removes the entries of (name, provider) only, so that an owner leaves
    // other owners' entries of the name registered; the views that provider
    // served are told. False when it had no entry of the name.
    static bool UnregisterProvider(const TName& name, const ITableProvider* provider);
    // The first provider registered under the name; null when none.
    static ITableProvider* FindProvider(const TName& name);

    // Drops the provider when the view names it; cells and sprites stay.
    void OnProviderDestroyed(const TName& name);
    ITableProvider* GetProvider() const { return mProvider; }
    // Looks "tableprovider" up; loads the cells when a provider is found.
    void UpdateProvider();
    void LoadCellsFromProvider();
    void GenerateSprites();
    // "top" 0, "middle" 1, "bottom" 2, anything else 0.
    static uint32_t ParseVAlign(const TName& value);

    const std::vector<uint32_t>& GetColumnWidths() const { return mColumnWidths; }
    const std::vector<uint32_t>& GetRowHeights() const { return mRowHeights; }
    const std::vector<TCell>& GetCells() const { return mCells; }
    int32_t GetSelected() const { return mSelected; }
    int32_t GetPressedRow() const { return mPressedRow; }

private:
    // The single-line pitch, its half, the height reduction and the shift.
    static float Pitch();
    float ScrollHeight() const;
    float OuterBorder() const;
    uint32_t TitleFont() const;

    std::vector<TCell> mCells;
    std::vector<EColumnType> mColumnTypes;
    std::vector<int32_t> mColumnYOffsets;
    std::vector<uint32_t> mRowHeights;
    std::vector<uint32_t> mColumnWidths;
    std::vector<TSpriteDesc> mRowSprites;
    TSpriteDesc mBackground;
    uint32_t mRowCount = 0;
    uint32_t mColumnCount = 0;
    uint32_t mTitleRows = 0;
    uint32_t mTitleCells = 0;
    bool mDirty = true;
    bool mDragging = false;
    int32_t mPressY = 0;
    int32_t mLastY = 0;
    float mOffsetAtPress = 0.0f;
    float mDragDistance = 0.0f;
    float mVelocity = 0.0f;
    int32_t mTranslationStamp = 0;
    int32_t mProviderStamp = 0;
    ITableProvider* mProvider = nullptr;
    int32_t mSelected = -1;
    TSpriteDesc mOnSprite;
    TSpriteDesc mOffSprite;
    TSpriteDesc mArrowUp;
    TSpriteDesc mArrowDown;
    int32_t mPressedRow = -1;
    bool mHasButtonColumn = false;
    int32_t mPressTicks = 0;
};

CControl* CreateTableView();

// Lays `text` out in `box`; while it takes three or more lines, drops one
// UTF-8 character at a time from its end and appends "...". The text is
// taken as at most its first 63 bytes, cut on a character boundary. The
// measured size of the final text goes to `size` when not null. An empty
// generator without a context or text provider.
CTextGen TruncateText(const CContext* context, const char* text, GVec2<int> box, ETextAlignment alignment,
                      ETextEffect effect, GVec2<int>* size);

// The length of the longest prefix of `text` (of `length` bytes) that is no
// longer than `limit` bytes and ends on a UTF-8 character boundary.
size_t Utf8PrefixLength(const char* text, size_t length, size_t limit);

}  // namespace gui
}  // namespace vdl
