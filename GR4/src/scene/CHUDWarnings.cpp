// The HUD's death zone warning and countdown.
#include "scene/CHUDWarnings.h"

#include <algorithm>

#include "entity/TPlayerHudState.h"
#include "scene/CHUDTextSprites.h"
#include "scene/HUDDraw.h"
#include "scene/THUDLayout.h"
#include "VdlExt/game/GameGlobals.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

// The value in the font's digits with `decimals` places (at most 9) after
// the decimal point, the whole part led by zeros to `digits`; nothing for a
// negative or non-finite value.
void PrintRealNumber(IHUDPainter& painter, int32_t font, const GVec2<float>& position, float value,
                     const GVec4<float>& colour, THUDDrawKinds::EAlign align, int32_t digits, int32_t decimals) {
    // Written as a negated comparison so that NaN, which fails every comparison, returns here too.
    // The upper limit is the largest float below 2^31, so the cast to int32_t can't overflow.
    if (!(value >= 0.0f) || value > 2147483520.0f) {
        return;
    }
    const int32_t whole = int32_t(value);
    float x = position.x + painter.PrintNumber(font, position, whole, colour, align, digits);
    const gfxGuiSpriteDesc& point = painter.DecimalPoint();
    if (align == THUDDrawKinds::eAlignRight) {
        x -= point.mWidth;
    }
    painter.AddSprite(GVec2<float>(x, position.y + painter.Layout().decimalPointDy), point, 0.0f, colour,
                      GVec2<float>(1.0f, painter.SpriteScaleY()));
    // Nine places at most keep the scaled fraction below 10^9, which fits an int32_t.
    const int32_t places = std::min(std::max(decimals, 0), 9);
    float power = 1.0f;
    for (int32_t i = 0; i < places; ++i) {
        power *= 10.0f;
    }
    // Cuts off rather than rounds: 12.75 with two places gives whole 12 and fraction 75. `places`
    // is also passed as the digit count, so that a fraction of 6 keeps its leading zero, as in
    // 3.06.
    const int32_t fraction = int32_t((value - float(whole)) * power);
    painter.PrintNumber(font, GVec2<float>(x + painter.Layout().fractionDx, position.y), fraction, colour,
                        THUDDrawKinds::eAlignLeft, places);
}

}  // namespace

void CHUDWarnings::RenderDeathZone(IHUDPainter& painter, const TPlayerHudState& player,
                                   const CHUDTextSprites& texts) {
    const THUDTextSprite* text = nullptr;
    float alpha = 0.0f;
    // Exactly -1 means outside a zone. The level then falls by 0.1 a call, and the call that
    // reaches zero draws nothing.
    if (player.mDeathZoneValue == -1.0f) {
        if (mDeathZoneLevel <= 0.0f) {
            return;
        }
        mDeathZoneLevel -= 0.1f;
        if (mDeathZoneLevel <= 0.0f) {
            mDeathZoneLevel = 0.0f;
            return;
        }
    } else {
        // The warning text takes the level from before this step, so it trails the darkening by a
        // frame: on the first frame the darkening is at 0.1 and the text still at 0.
        const float before = mDeathZoneLevel;
        mDeathZoneLevel = std::min(mDeathZoneLevel + 0.1f, 1.0f);
        // Below 0.4 the danger text replaces the warning, with the blink's alpha in place of the
        // eased one. Start() is called on each such frame, not just on the first.
        if (player.mDeathZoneValue < 0.4f) {
            mDeathZoneBlink.Start();
            text = &texts.mDeathZoneDanger;
            alpha = mDeathZoneBlink.mAlpha;
        } else {
            text = &texts.mDeathZoneWarning;
            alpha = before;
        }
    }
    painter.NoteDrawn(eDisplayDeathZone);
    painter.Drawing(eElementDeathZone);
    painter.DrawStretched(GVec2<float>(0.0f, 0.0f), 40, painter.ScreenWidth(),
                          painter.ScreenHeight() / painter.SpriteScaleY(), eAlignLeft,
                          GVec4<float>(0.0f, 0.0f, 0.0f, mDeathZoneLevel), 0.0f);
    // `text` is null while the darkening fades out, so the text vanishes at once on leaving the
    // zone.
    if (text != nullptr && text->mDesc.mTexture) {
        painter.Drawing(eElementDeathZoneText);
        painter.AddSprite(GVec2<float>(painter.ScreenCenter().x - text->mDesc.mWidth / 2.0f,
                                       painter.Layout().deathZoneTextY - text->mDesc.mHeight / 2.0f),
                          text->mDesc, 0.0f, GVec4<float>(1.0f, 1.0f, 1.0f, alpha),
                          GVec2<float>(1.0f, painter.SpriteScaleY()));
    }
}

void CHUDWarnings::RenderCountdown(IHUDPainter& painter) const {
    if (mCountdownTicks < 0) return;
    painter.NoteDrawn(eDisplayCountdown);
    painter.Drawing(eElementCountdown);
    // Scales the layout's position by the reference height over 320: at a height of 480, a
    // countdownY of 40 lands at 60.
    const int32_t y = ReferenceHeight() * painter.Layout().countdownY / 320;
    // Both operands are made floats first, as an integer division would lose the decimals. A count
    // of 0 ticks still prints, as 00.00.
    PrintRealNumber(painter, 0, GVec2<float>(painter.Layout().countdownX, float(y)),
                    float(mCountdownTicks) / float(TICKS_PER_SECOND), kWhite, eAlignLeft, 2, 2);
}

}  // namespace GR4
}  // namespace vdl
