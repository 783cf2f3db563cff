// A paged list of statistic rows (an optional icon, a text and an optional
// right-aligned value, or a title row), cut into pages of as many rows as fit
// the control's height. Pages form a ring turned by swiping or by tapping the
// left or right quarter. Rows come from the layout's "stats" entry or from
// the stats provider named by "statsprovider" (reloaded when its stamp grows).
#pragma once

#include <string>
#include <vector>

#include "VdlExt/gui/IStatsProvider.h"
#include "gal/TColor.h"
#include "gui/CControl.h"
#include "gui/CanvasTarget.h"
#include "gui/IGameDataProvider.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

class CStatsView : public CControl {
public:
    enum EStatsProperty : uint32_t {
        PROP_SELECTEDPAGE = PROP_BASE_COUNT,
        PROP_FONT,
        PROP_ARROWSFONT,
        PROP_MODE,
        PROP_BORDER,
        PROP_PAGEBORDER,
        PROP_BGCOLOR,
        PROP_ICONBGCOLOR,
        PROP_TEXTCOLOR,
        PROP_TITLEFONT,
        PROP_TITLEBGCOLOR,
        PROP_TITLETEXTCOLOR,
        PROP_STATSPROVIDER,
        PROP_ICONMARGINX,
        PROP_ICONMARGINY,
        PROP_ICONPADDING,
        PROP_PAGECOUNT,
        PROP_TEXTOFFSETY,
        PROP_TRANSLATE,
        PROP_ARROWLEFT,
        PROP_ARROWRIGHT,
        PROP_DRAWARROW,
    };
    // Ticks a drag may stay still before it ends as a release at (0, 0).
    static constexpr uint32_t kIdleTicks = 30;

    struct TStat {
        TSpriteDesc mIcon;
        TSpriteDesc mTextSprite;
        TSpriteDesc mValueSprite;
        std::string mText;
        std::string mValue;
        resFileId mIconFile;
        CGameDataQuery mQuery;
        bool mIsTitle = false;
        gal::TColor mColor = gal::TColor(0.0f, 0.0f, 0.0f, 0.0f);
        gal::TColor mIconColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
        float mTextHeight = 0.0f;
    };

    const char* GetClassName() const override { return "CStatsView"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnKeyPress(EKeyCode) override { return false; }
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;
    bool OnMouseDrag(int32_t x, int32_t y) override;

    static void RegisterProvider(const IStatsProvider::TStr& name, IStatsProvider* provider) {
        RegisterStatsProvider(name, provider);
    }
    static IStatsProvider* UnregisterProvider(const IStatsProvider::TStr& name) {
        return UnregisterStatsProvider(name);
    }

    const std::vector<TStat>& GetStats() const { return mStats; }
    uint32_t GetRowsPerPage() const { return mRowsPerPage; }
    float GetRowHeight() const { return mRowHeight; }
    float GetIconColumnWidth() const { return mIconColumnWidth; }
    bool IsDragging() const { return mDragging; }
    IStatsProvider* GetProvider() const { return mProvider; }

private:
    // The visible sizes both generation and drawing read.
    struct TMetrics {
        float width, height, border, pageBorder, padding, marginX, marginY;
    };
    TMetrics Metrics() const;
    void LoadStatsFromProvider();
    void GenerateSprites();
    uint32_t PageCount() const;

    std::vector<TStat> mStats;
    uint32_t mRowsPerPage = 0;
    float mRowHeight = 0.0f;
    float mIconColumnWidth = 0.0f;
    float mIconHeight = 0.0f;
    bool mDirty = true;
    bool mDragging = false;
    float mDragAnchor = 0.0f;
    float mPressPage = 0.0f;
    int32_t mPressX = 0;
    float mTextWidth = 0.0f;
    TSpriteDesc mLeftArrow;
    TSpriteDesc mRightArrow;
    float mRightArrowWidth = 0.0f;
    int32_t mTranslationStamp = 0;
    int32_t mProviderStamp = 0;
    IStatsProvider* mProvider = nullptr;
    uint32_t mIdleTicks = 0;
};

CControl* CreateStatsView();

}  // namespace gui
}  // namespace vdl
