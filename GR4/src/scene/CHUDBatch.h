// The HUD's one sprite batch and the painter over it: the GUI layer and
// batch the HUD draws into, the glyphs it prints numbers in (two fonts of
// ten digits, their points and the decimal point) and the white texel of
// its flat rects, all of them the canvas's (CHUDCanvas, made once and
// shared by the HUDs of the levels), the record of the element each batch
// sprite draws and of the displays a level met, and the screen of the
// device layout (reference pixels, origin top left, y down). Owned by the
// HUD, which hands it to its parts as their painter; the sprites come from
// the HUD's registry, the touch controls' places from its controls' layout.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gal/galHandles.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"
#include "scene/IHUDPainter.h"

namespace vdl {
namespace gui {
struct CContext;
}
namespace GR4 {

class CHUDControls;
class CHUDSprites;
struct THUDLayout;

// What the batch draws into and with: the layer and its batch, the glyphs'
// textures and the white texel. Made for a GUI context where the HUD's
// resources are made, so that a level's start makes no texture.
struct CHUDCanvas {
    // Makes the glyphs of the context's text provider, takes the engine's
    // white texel and makes the layer and batch when there are none (none:
    // the batch is emptied).
    void SetContext(gui::CContext* context, const THUDLayout& device);

    gfxGuiSpriteBatchObj mSpriteBatch;
    gfxGuiLayer mLayer;
    galTexture mWhiteTexture;
    gfxGuiSpriteDesc mDigits[2][10];
    gfxGuiSpriteDesc mFontPoints[2];
    gfxGuiSpriteDesc mDecimalPoint;
};

class CHUDBatch final : public IHUDPainter, private CHUDCanvas {
public:
    // The registry and the controls are the HUD's and outlive the batch;
    // the screen is the device layout's.
    CHUDBatch(CHUDSprites& sprites, const CHUDControls& controls, const THUDLayout& device);
    CHUDBatch(const CHUDBatch&) = delete;
    CHUDBatch& operator=(const CHUDBatch&) = delete;

    // Draws into the canvas's batch with its glyphs (none: the batch is
    // emptied and keeps what it had).
    void SetCanvas(const CHUDCanvas* canvas);
    // Empties the batch and its element record.
    void Clear();
    // A loading frame's warm-up: every registered sprite (its texture read
    // when it was not) put into the batch at the view's centre, white and
    // tinted, and a flat rect, so that the frame draws each look under the
    // loading screen; Clear ends it.
    void WarmUp();
    // The width PrintNumber draws the value in (0 for a negative one).
    int32_t NumberWidth(int32_t font, int32_t value, int32_t digits);

    // The displays a frame draws (EDisplay, and the elements of the batch's
    // sprites EElement). The log names each display the first time a level
    // draws it ("hud: first NAME drawn"), so that a run shows which of them
    // a player met; ForgetDisplays starts the record afresh.
    static const char* GetDisplayName(EDisplay display);
    static const char* GetElementName(EElement element);
    // Whether the first drawing of each display is logged; on by default.
    static bool sLogDisplays;
    bool WasDrawn(EDisplay display) const { return (mDisplaysDrawn >> display & 1u) != 0; }
    void ForgetDisplays() { mDisplaysDrawn = 0; }
    // The element of each sprite the batch holds, in the batch's drawing
    // order: entry i is the part sprite i of the draw list draws. Cleared
    // with the batch.
    const std::vector<uint8_t>& SpriteElements() const { return mSpriteElements; }
    // The box of each element the batch holds (reference pixels: left, top,
    // right, bottom): the union of the quads of its sprites that show (a
    // corner not fully transparent), in the order the elements were first
    // drawn. False, giving none, when the element record and the batch's
    // sprites differ in number.
    struct TElementBox {
        EElement mElement;
        GVec4<float> mBox;
    };
    bool DrawnBoxes(std::vector<TElementBox>& boxes) const;

    // The primitives (IHUDPainter's): each adds one sprite of the batch
    // (none when the description has no texture; the stretched ones and
    // DrawRect answer whether they added it).
    void Drawing(EElement element) override { mDrawingElement = element; }
    void NoteDrawn(EDisplay display) override {
        if (!WasDrawn(display)) NoteFirstDrawn(display);
    }
    bool AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                   const GVec4<float>& colour, const GVec2<float>& scale) override {
        return AddBatchSprite(position, desc, angle, colour, scale, false);
    }
    void DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour, float angle,
                    float scale) override;
    bool DrawStretched(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width, float height,
                       EAlign align, const GVec4<float>& colour, float angle) override;
    void DrawStretched(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                       const GVec4<float>& colour, float angle) override;
    bool DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) override;
    void DrawMessageBox(const GVec2<float>& position, const GVec2<float>& size, const GVec4<float>& border,
                        const GVec4<float>& fill) override;
    float PrintNumber(int32_t font, const GVec2<float>& position, int32_t value, const GVec4<float>& colour,
                      EAlign align, int32_t digits) override;
    const gfxGuiSpriteDesc* ReadySprite(int32_t id) override;
    const gfxGuiSpriteDesc& FontPoint(int32_t font) const override { return mFontPoints[font]; }
    const gfxGuiSpriteDesc& DecimalPoint() const override { return mDecimalPoint; }
    gfxGuiSpriteDesc White() const override { return gfxGuiSpriteDesc(mWhiteTexture); }
    GVec2<float> ScreenPoint(float x, float y) const override {
        return GVec2<float>(mScreenCenter.x + mScreenCenter.x * x, mScreenCenter.y - mScreenCenter.y * y);
    }
    const GVec2<float>& ScreenCenter() const override { return mScreenCenter; }
    float ScreenWidth() const override { return mScreenWidth; }
    float ScreenHeight() const override { return mScreenHeight; }
    float SpriteScaleY() const override { return mSpriteScaleY; }
    const THUDLayout& Layout() const override { return mDevice; }
    GVec2<float> ControlPoint(int32_t entry) const override;
    float ControlScale(int32_t entry) const override;
    bool LeftHanded() const override;

    // The canvas's batch in its GUI layer, glyphs and white texel (a copy of
    // its handles).
    using CHUDCanvas::mDecimalPoint;
    using CHUDCanvas::mDigits;
    using CHUDCanvas::mFontPoints;
    using CHUDCanvas::mLayer;
    using CHUDCanvas::mSpriteBatch;
    using CHUDCanvas::mWhiteTexture;
    float mSpriteScaleY = 1.0f;

private:
    CHUDSprites& mSprites;
    const CHUDControls& mControls;
    const THUDLayout& mDevice;
    float mScreenWidth;
    float mScreenHeight;
    GVec2<float> mScreenCenter;
    // The element the sprites being added draw (SpriteElements).
    EElement mDrawingElement = eElementCorners;
    std::vector<uint8_t> mSpriteElements;
    // The displays drawn since the level loaded (a bit per EDisplay).
    uint64_t mDisplaysDrawn = 0;
    // The number-printing buffers of the primitives.
    char mNumberText[80] = {0};
    char mNumberWidthText[80] = {0};

    void NoteFirstDrawn(EDisplay display);
    // Creates, sets up and adds one batch sprite (`untextured`: in its colour
    // alone); false when none was added.
    bool AddBatchSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                        const GVec4<float>& colour, const GVec2<float>& scale, bool untextured);
};

}  // namespace GR4
}  // namespace vdl
