// The promotional banner: one picture, copied from the process-wide banner
// sprite, that slides in at the screen's right edge 3 s after the first
// banner button ticks, stays until 13.5 s, leaves by 14 s and raises
// "BannerPressed" when pressed while shown. Only the first banner button to
// tick after start-up shows it.
#pragma once

#include <string>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CControl.h"

namespace vdl {
namespace gui {

// The banner picture, filled by the front end; empty (no texture) at start.
// Its width and height are those of the texture; the texture coordinates end
// at the covered fraction (mU1, mV1), which also scales the drawn size.
extern gfxGuiSpriteDesc gBannerSprite;
// The banner's link, set with the sprite by the front end; empty at start.
extern std::string gBannerURL;
// True at start; the first banner button that ticks clears it and starts its show.
extern bool gBannerReset;

class CBannerButton : public CControl {
public:
    enum EBannerProperty : uint32_t {
        PROP_FILE = PROP_BASE_COUNT,
        PROP_COLOR,
        PROP_SPEED,
        PROP_DISPLACEMENT_X,
        PROP_DISPLACEMENT_Y,
    };
    // Seconds a tick adds to the show time (one tick of 1/30 s).
    static constexpr float kTickSeconds = 0.033333335f;

    CBannerButton() = default;
    ~CBannerButton() override = default;

    const char* GetClassName() const override { return "CBannerButton"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    bool OnMousePress(int32_t x, int32_t y) override;
    // Copies the banner sprite when it has a texture.
    void GenerateSprites();

    // The banner's alpha at show time `seconds`; false while hidden.
    static bool ShowAlpha(float seconds, float& alpha);

    float GetTime() const { return mTime; }
    // Sets the show time and asks for a redraw.
    void SetTime(float seconds);
    float GetLeft() const { return mLeft; }
    const gfxGuiSpriteDesc& GetSprite() const { return mSprite; }

private:
    gfxGuiSpriteDesc mSprite;
    bool mRefresh = true;
    float mLeft = -32.0f;
    float mTime = 30.0f;
    // The screen size at the last tick that asked for a redraw; the first
    // tick always asks.
    GVec2<float> mTickScreen = GVec2<float>(-1.0f, -1.0f);
};

CControl* CreateBannerButton();

}  // namespace gui
}  // namespace vdl
