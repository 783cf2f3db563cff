// The credits: a column of centred lines that scrolls up by itself at
// "speed" hundredths of a unit per tick, follows a dragging finger, may show
// pictures in place of lines that name them, and raises "END" once every
// line has scrolled out (or starts again from below with "repeat"). The
// content is one translated text cut into lines by the text layout, or the
// numbered keys "prefix" + "%03d" from "first_number" to "last_number". Only
// lines near the window keep a text sprite.
#pragma once

#include <string>
#include <vector>

#include "gal/TColor.h"
#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CCreditsView : public CControl {
public:
    enum ECreditsProperty : uint32_t {
        PROP_FONT = PROP_BASE_COUNT,
        PROP_PREFIX,
        PROP_FIRST_NUMBER,
        PROP_LAST_NUMBER,
        PROP_TEXT,
        PROP_REPEAT,
        PROP_SPEED,
        PROP_LIMIT,
        PROP_SCROLLARROWS,
        PROP_ARROW_UP,
        PROP_ARROW_DOWN,
    };
    // Numbered mode makes at most this many lines, whatever the numbers say.
    static constexpr uint32_t kMaxNumberedLines = 4096;

    struct TLine {
        std::string mText;
        TSpriteDesc mSprite;
        int32_t mTop = 0;
        int32_t mHeight = 0;
        gal::TColor mColor;
        bool mImage = false;
    };
    struct TImage {
        TStrId mName;
        int32_t mNameLength = 0;
        TSpriteDesc mSprite;
    };

    const char* GetClassName() const override { return "CCreditsView"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnMousePress(int32_t x, int32_t y) override;
    bool OnMouseRelease(int32_t x, int32_t y) override;
    bool OnMouseMove(int32_t x, int32_t y) override;
    // Rebuilds the lines.
    void GenerateSprites();

    // Whether `line` names `name` (its first bytes equal it ignoring case and
    // only blanks, bytes of 0x80 and above, or inline commands follow).
    static bool LineMatchesImage(const char* line, const char* name, int32_t nameLength);

    const std::vector<TLine>& GetLines() const { return mLines; }
    const std::vector<TImage>& GetImages() const { return mImages; }
    int32_t GetScrollPosition() const { return mScroll; }
    int32_t GetContentHeight() const { return mContentHeight; }
    bool IsDragging() const { return mDragging; }

private:
    std::vector<TImage> mImages;
    std::vector<TLine> mLines;
    bool mRegenerate = true;
    int32_t mScroll = 0;
    int32_t mRemainder = 0;
    int32_t mContentHeight = 0;
    int32_t mTranslationStamp = 0;
    bool mDragging = false;
    float mDragAnchor = 0.0f;
    TTextId mShownText;
    TSpriteDesc mUpArrow;
    TSpriteDesc mDownArrow;
};

CControl* CreateCreditsView();

}  // namespace gui
}  // namespace vdl
