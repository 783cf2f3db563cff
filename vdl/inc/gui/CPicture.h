// The picture widget: one image, optionally a sub-rectangle of it, tinted,
// rotated and fitted to the control, with images for double-resolution
// screens and the disabled state, and an action raised on a press.
#pragma once

#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CPicture : public CControl {
public:
    enum EPictureProperty : uint32_t {
        PROP_FILE = 13,
        PROP_ALPHABLEND,
        PROP_COLOR_R,
        PROP_COLOR_G,
        PROP_COLOR_B,
        PROP_SCALE,
        PROP_SUBRECT_X,
        PROP_SUBRECT_Y,
        PROP_SUBRECT_WIDTH,
        PROP_SUBRECT_HEIGHT,
        PROP_ANGLE,
        PROP_MANTAINASPECTRATIO,
        PROP_FILE_X2,
        PROP_ONCLICK,
        PROP_INTERACTIVE,
        PROP_DISABLED_FILE,
        PROP_DISABLED_FILE_X2,
    };

    // Where an image of `image` size goes inside a control of `box` size: the
    // draw size and its offset from the control's corner.
    struct TPlacement {
        GVec2<float> mSize;
        GVec2<float> mOffset;
    };

    const char* GetClassName() const override { return "CPicture"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    bool OnMousePress(int32_t x, int32_t y) override;

    // Makes `name` the current image, its sprite asked of the context's
    // sprite source (none: an image without texture and size).
    void Load(const TStrId& name);
    // The sprite to draw: the image chosen for the state, cut to the
    // sub-rectangle when one is set.
    TSpriteDesc GetSpriteDesc();
    void DrawSprite(CCanvas* canvas);
    const TStrId& GetCurrentFile() const { return mCurrentFile; }
    bool IsDoubleResolution() const { return mDoubleResolution; }
    int GetWidth() const { return static_cast<int>(mSpriteSize.x); }
    int GetHeight() const { return static_cast<int>(mSpriteSize.y); }
    gal::TColor GetColor() const;
    TPlacement Place(const GVec2<float>& image, const GVec2<float>& box) const;

    // A picture child of `owner`: no canvas, the owner's layout, context and
    // manager; null without a usable description or fallback file.
    static CPicture* CreateChild(CControl* owner, const res::CResLock& description, const resFileId& fallback);

private:
    TStrId mCurrentFile;
    TSpriteDesc mSprite;
    GVec2<float> mSpriteSize;
    bool mDoubleResolution = false;
};

CControl* CreatePicture();

}  // namespace gui
}  // namespace vdl
