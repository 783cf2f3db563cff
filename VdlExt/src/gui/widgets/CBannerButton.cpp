/*
 * Shows a banner that slides in at the right edge of the screen, stays for some seconds and slides
 * out again, and raises an action when it is pressed. OnTick moves the clock mTime and bumps
 * mValueCounter when the picture has to change; ShowAlpha turns that clock into visibility and
 * opacity for both OnTick and Redraw. Redraw stores the banner's left edge in mLeft, which
 * OnMousePress tests afterwards. The picture comes from the global gBannerSprite and is copied
 * into the control once it has a texture.
 */
#include "VdlExt/gui/CBannerButton.h"

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CLayout.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/GuiConvert.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace gui {

namespace {

// Interned again whenever the shared-string manager starts.
const krt::StaticHashString<krt::CHStrMgrNS> sBannerPressed("BannerPressed");

}  // namespace

gfxGuiSpriteDesc gBannerSprite;
std::string gBannerURL;
// Starts true so that the first tick puts the clock at 0. The flag is shared by the banner
// buttons, and the first one to tick clears it.
bool gBannerReset = true;

CControl* CreateBannerButton() { return new CBannerButton(); }

bool CBannerButton::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mRefresh = true;
    return result;
}

void CBannerButton::RegisterProperties() {
    CControl::RegisterProperties();
    RegisterProperty<TStrId>(PROP_FILE, Key(gid_file), TStrId());
    RegisterProperty<gal::TColor>(PROP_COLOR, Key(gid_color), gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
    RegisterProperty(PROP_SPEED, Key(gid_speed), 1.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_DISPLACEMENT_X, Key(gid_displacement_x), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_DISPLACEMENT_Y, Key(gid_displacement_y), 0.0f, false, CURVE_NONE, 0);
}

// mRefresh stays set until a texture exists, so the copy is tried again on later redraws. After
// the copy, a change to gBannerSprite is not picked up until mRefresh is set again, as Init does.
void CBannerButton::GenerateSprites() {
    if (gBannerSprite.mTexture) {
        mSprite = gBannerSprite;
        mRefresh = false;
    }
}

void CBannerButton::OnTick() {
    float alphaBefore = 0.0f;
    // Sampled before the clock moves, so the step from shown to hidden counts as a change and gets
    // one last redraw, which clears the canvas.
    const bool shownBefore = ShowAlpha(mTime, alphaBefore);
    if (gBannerReset) {
        gBannerReset = false;
        mTime = 0.0f;
    } else {
        mTime += kTickSeconds;
    }
    // A tick asks for a redraw only when the picture can move: the show
    // alpha, a banner sprite still to copy while shown, or the screen size.
    // While hidden or fully in, the canvas keeps the last redraw.
    float alpha = 0.0f;
    const bool shown = ShowAlpha(mTime, alpha);
    const GVec2<float> screen = gamewidget::ScreenSize();
    if (shown != shownBefore || alpha != alphaBefore || (shown && mRefresh && gBannerSprite.mTexture) ||
        screen.x != mTickScreen.x || screen.y != mTickScreen.y) {
        mTickScreen = screen;
        ++mValueCounter;
    }
}

void CBannerButton::SetTime(float seconds) {
    mTime = seconds;
    // Counted unconditionally: the next OnTick samples its "before" state from the new time and
    // would not notice the jump.
    ++mValueCounter;
}

bool CBannerButton::OnMousePress(int32_t x, int32_t) {
    // The hit area is everything from the left edge of the last drawn banner rightwards, at any
    // height, since y is ignored.
    if (x < SaturateToInt(mLeft) || !mSprite.mTexture || mTime < 3.0f || mTime > 14.0f) {
        return false;
    }
    if (mLayout != nullptr) {
        mLayout->RaiseAction(sBannerPressed);
    }
    return true;
}

bool CBannerButton::ShowAlpha(float t, float& alpha) {
    alpha = 0.0f;
    if (!(t > 3.0f) || t > 14.0f) return false;
    if (t <= 3.5f) {
        alpha = (t - 3.0f < 0.5f ? t - 3.0f : 0.5f) * 2.0f;
    } else if (t <= 13.5f) {
        alpha = 1.0f;
    } else {
        alpha = 1.0f - (t - 13.5f < 0.5f ? t - 13.5f : 0.5f) * 2.0f;
    }
    return true;
}

void CBannerButton::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    canvas->Clear();
    float alpha = 0.0f;
    if (!ShowAlpha(mTime, alpha)) return;
    if (mRefresh && gBannerSprite.mTexture) GenerateSprites();
    if (!mSprite.mTexture) return;
    gal::TColor colour = GetVisiblePropertyTColor(PROP_COLOR);
    // The fade replaces the alpha of PROP_COLOR, so only the property's red, green and blue have
    // an effect.
    colour.a = alpha;
    colour = gamewidget::Clamped(colour);
    const GVec2<float> screen = gamewidget::ScreenSize();
    const float screenWidth = screen.x, screenHeight = screen.y;
    canvas->EnterSection(GVec2<float>(0.0f, 0.0f), GVec2<float>(0.0f, 0.0f), GVec2<float>(screenWidth, screenHeight));
    // The drawn size is the sprite size scaled by mU1 and mV1: a width of 512 with mU1 at 0.5
    // draws 256 wide.
    const float width = mSprite.mWidth * mSprite.mU1;
    const float height = mSprite.mHeight * mSprite.mV1;
    const float hidden = 1.0f - alpha;
    // The slide eases out with the square of the hidden part. On a 480 wide screen with a 200 wide
    // banner, alpha 0.5 shows 0.75 of it, so the left edge is at 330; alpha 1 puts it at 280.
    mLeft = screenWidth - width * (1.0f - hidden * hidden);
    const float y = GetVisiblePropertyTReal(PROP_Y) + GetVisiblePropertyTReal(PROP_DISPLACEMENT_Y);
    canvas->DrawSprite(mLeft, y, FromGfxSpriteDesc(mSprite), width, height, colour, 0.0f);
    canvas->LeaveSection();
}

}  // namespace gui
}  // namespace vdl
