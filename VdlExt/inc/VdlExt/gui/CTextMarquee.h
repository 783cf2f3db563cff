// A one-line ticker: the text scrolls from the control's right edge to the
// left over a translucent background and starts again once it has left the
// control, raising "finishedaction". A finger drags the text sideways; a
// release after less than 8 px of travel is a tap and raises "action". The
// text is cut into chunks of at most 256 px, one sprite each, laid side by
// side one space apart.
#pragma once

#include <cstdint>
#include <vector>

#include "gal/TColor.h"
#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CTextMarquee : public CControl {
public:
    enum ETextMarqueeProperty : uint32_t {
        PROP_FONT = PROP_BASE_COUNT,
        PROP_TEXT,
        PROP_SPEED,
        PROP_BGCOLOR,
        PROP_VOFFSET,
        PROP_ACTION,
        PROP_FINISHEDACTION,
    };

    struct TChunk {
        uint32_t mX = 0;
        std::vector<char> mString;
        TSpriteDesc mSprite;
        gal::TColor mColor;
    };

    const char* GetClassName() const override { return "CTextMarquee"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;

    const std::vector<TChunk>& GetChunks() const { return mChunks; }
    int32_t GetOffset() const { return mOffset; }
    uint32_t GetTotalWidth() const { return mTotalWidth; }
    uint32_t GetLineHeight() const { return mLineHeight; }
    bool IsFinished() const { return mFinished; }
    bool IsDragging() const { return mDragging; }

private:
    void GenerateSprites();
    int32_t StartOffset() const;
    // Whether the text property still is the text the sprites show.
    bool ShowsCurrentText() const;

    std::vector<TChunk> mChunks;
    bool mDirty = true;
    TTextId mCurrentText;
    int32_t mOffset = 0;
    int32_t mSpeedCarry = 0;
    uint32_t mTotalWidth = 0;
    uint32_t mLineHeight = 0;
    bool mFinished = false;
    bool mDragging = false;
    float mDragAnchor = 0.0f;
    float mDragDistance = 0.0f;
    int32_t mLastX = 0;
};

CControl* CreateTextMarquee();

}  // namespace gui
}  // namespace vdl
