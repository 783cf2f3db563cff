// A horizontal carousel of options (pictures or texts); the option under the
// centre is the choice. Positions are reals: option k spans k to k + 1 and
// rests at k + 0.5. Dragged with a finger or tapped on its thirds; a release
// settles on an option (250 ms), moving off a locked option to the nearest
// unlocked one. Options come from the layout ("options", "options_x2") or a
// named list provider; "text_overlays" adds texts or pictures on options.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "gui/CControl.h"
#include "gui/CText.h"
#include "gui/CanvasTarget.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

class IListProvider;

class CSliderChooser : public CControl {
public:
    enum ESliderChooserProperty : uint32_t {
        PROP_SELECTEDOPTION = PROP_BASE_COUNT,
        PROP_ONSELECT,
        PROP_FONT,
        PROP_BORDER,
        PROP_TOPBORDER,
        PROP_COLOR,
        PROP_BGCOLOR,
        PROP_CYCLING,
        PROP_OPTIONWIDTH,
        PROP_SELECTEDGRAPHIC,
        PROP_ARROWLEFT,
        PROP_ARROWRIGHT,
        PROP_ARROWMARGINX,
        PROP_ARROWMARGINY,
        PROP_LOCKICON,
        PROP_ONCHANGE,
        PROP_INTERACTIVE,
        PROP_PROVIDER,
        PROP_TEXTONLY,
        PROP_SELECTEDINDEX,
        PROP_SELECTEDVERSION,
    };

    struct TOption {
        krt::HashString<krt::CHStrMgrCS> text;
        resFileId icon;
        std::map<uint32_t, resFileId> versions;
        TSpriteDesc sprite;
        bool locked = false;
        bool doubleResolution = false;
    };
    struct TOverlay {
        krt::HashString<krt::CHStrMgrCS> text;
        TSpriteDesc sprite;
        uint32_t option = 0;
        float x = 0.0f;
        float y = 0.0f;
        float version = 0.0f;
        ETextAlignment align = eTextAlignLeft;
    };

    const char* GetClassName() const override { return "CSliderChooser"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(EKeyCode) override { return false; }
    bool OnKeyRelease(EKeyCode) override { return false; }
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;
    bool OnMouseDrag(int32_t x, int32_t y) override;

    // The index of `position` among `count` options: the position truncated
    // toward zero, less 1 when negative, taken modulo `count` (so -1.0 gives
    // count - 2). 0 when `count` is 0 or the position is not finite.
    static uint32_t PositionToIndex(float position, uint32_t count);
    // The same among this chooser's options.
    float PositionToIndex(float position) const;
    // The nearest position whose option is unlocked; the position itself when
    // its option is unlocked or there are no options. Without cycling the
    // result stays among the options while any of them is unlocked.
    float UndoLockedSelection(float position) const;
    void UpdateOptions();
    void GenerateSprites();

    const std::vector<TOption>& GetOptions() const { return mOptions; }
    const std::vector<TOverlay>& GetOverlays() const { return mOverlays; }
    bool IsDragging() const { return mDragging; }

private:
    std::vector<TOption> mOptions;
    std::vector<TOverlay> mOverlays;
    float mDragAnchor = 0.0f;
    TSpriteDesc mRightArrow;
    TSpriteDesc mLeftArrow;
    TSpriteDesc mSelectedGraphic;
    TSpriteDesc mLockIcon;
    float mRightArrowWidth = 0.0f;
    float mLeftArrowWidth = 0.0f;
    float mArrowHeight = 0.0f;
    bool mDragging = false;
    int32_t mPressX = 0;
    float mDragDistance = 0.0f;
    float mLastX = 0.0f;
    bool mDirty = true;
    uint32_t mIdleTicks = 0;
    uint32_t mSpritesVersion = 0;
    IListProvider* mProvider = nullptr;
    uint32_t mProviderStamp = 0;
};

CControl* CreateSliderChooser();

}  // namespace gui
}  // namespace vdl
