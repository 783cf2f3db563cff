// A paged grid of icons, with optional labels under them, filled from a
// named list provider. One page shows at a time; a swipe drags the pages and
// snaps to one on release (500 ms), a flick steps one page, and taps on the
// left or right sixth step back or forward. With "useselection" a tap selects
// a cell (or toggles it with "multipleselection"): the selection is written
// to "selectedicon", "selectedfile" and "selectioncount" and told to the
// provider. Positions are reals: page k spans k to k + 1 and rests at k + 0.5.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/svector.h"
#include "gui/CControl.h"
#include "gui/CanvasTarget.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

class IListProvider;

class CIconGridView : public CControl {
public:
    enum EIconGridProperty : uint32_t {
        PROP_SHOWLABELS = PROP_BASE_COUNT,
        PROP_SELECTEDCOLOR,
        PROP_ITEMCOLOR,
        PROP_LABELCOLOR,
        PROP_LABELFONT,
        PROP_LABELEFFECT,
        PROP_PROVIDER,
        PROP_CELLWIDTH,
        PROP_CELLHEIGHT,
        PROP_SELECTEDPAGE,
        PROP_PAGES,
        PROP_ICONMARGINX,
        PROP_ICONMARGINY,
        PROP_ARROWMARGIN,
        PROP_USESELECTION,
        PROP_SELECTEDICON,
        PROP_ONSELECT,
        PROP_SELECTEDOVERLAY,
        PROP_TRANSLATE,
        PROP_CYCLING,
        PROP_INTERACTIVE,
        PROP_SELECTEDFILE,
        PROP_MULTIPLESELECTION,
        PROP_SELECTIONCOUNT,
        PROP_ITEMCOUNT,
    };
    // Pixels of travel below which a touch is a tap and the page stays put.
    static constexpr float kDragThreshold = 6.0f;
    // The most cells a grid holds, whatever its provider's count says.
    static constexpr uint32_t kMaxCells = 1024;

    struct TCell {
        resFileId mIcon;
        TStrId mText;
        TSpriteDesc mIconSprite;
        TSpriteDesc mTextSprite;
        int32_t mTextHeight = 0;
    };

    const char* GetClassName() const override { return "CIconGridView"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(EKeyCode) override { return false; }
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;

    // Flips one cell's selection flag as a multiple-selection tap does.
    void ToggleSelected(uint32_t cell);
    // Binds the provider named by "provider" and reloads the cells from it.
    void UpdateProvider();
    void LoadCellsFromProvider();
    // Lays out the page grid and builds every sprite.
    void GenerateSprites();

    const std::vector<TCell>& GetCells() const { return mCells; }
    const dtl::svector<bool>& GetSelection() const { return mSelection; }
    uint32_t GetColumns() const { return mColumns; }
    uint32_t GetRows() const { return mRows; }
    uint32_t GetCellsPerPage() const { return mCellsPerPage; }
    int32_t GetMarginX() const { return mMarginX; }
    int32_t GetMarginY() const { return mMarginY; }
    bool IsDragging() const { return mDragging; }
    float GetVelocity() const { return mVelocity; }
    IListProvider* GetProvider() const { return mProvider; }

private:
    // The cell under a touch in control coordinates; false when none.
    bool CellAt(int32_t x, int32_t y, uint32_t& cell) const;
    // Brings the flags to the cell count (new flags false).
    void FitSelection();
    uint32_t SelectedCount() const;
    void TellProvider();

    std::vector<TCell> mCells;
    dtl::svector<bool> mSelection;
    bool mDirty = true;
    int32_t mTranslationStamp = 0;
    int32_t mProviderStamp = 0;
    IListProvider* mProvider = nullptr;
    bool mDragging = false;
    float mPressPage = 0.0f;
    int32_t mPressX = 0;
    float mDragDistance = 0.0f;
    float mVelocity = 0.0f;
    int32_t mLastX = 0;
    uint32_t mColumns = 0;
    uint32_t mRows = 0;
    uint32_t mCellsPerPage = 0;
    int32_t mMarginX = 0;
    int32_t mMarginY = 0;
    TSpriteDesc mOverlay;
    TSpriteDesc mLeftArrow;
    TSpriteDesc mRightArrow;
};

CControl* CreateIconGridView();

}  // namespace gui
}  // namespace vdl
