// The HUD's crosshair and target scope.
#include "scene/CHUDCrosshair.h"

#include <cmath>

#include "entity/TPlayerHudState.h"
#include "scene/CHUDIcons.h"
#include "scene/HUDDraw.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

void CHUDCrosshair::Ease(const TPlayerHudState& player, float seconds) {
    if (std::fabs(player.mCrosshairScaleTarget - mScale) < 0.1f) {
        mScale = player.mCrosshairScaleTarget;
    } else {
        mScale += seconds * 6.0f * (player.mCrosshairScaleTarget - mScale);
    }
    mNoise += seconds * (-6.0f * mNoise);
    if (mNoise < 0.01f) {
        mNoise = 0.0f;
    }
}

void CHUDCrosshair::Follow(const TPlayerHudState& player, int32_t milliseconds) {
    const GVec2<float> d(player.mCrosshairOffsetTarget.x - mOffset.x, player.mCrosshairOffsetTarget.y - mOffset.y);
    const GVec2<float> step(float(milliseconds) * 0.012f * d.x, float(milliseconds) * 0.012f * d.y);
    if (d.x * d.x + d.y * d.y < step.x * step.x + step.y * step.y) {
        mOffset = player.mCrosshairOffsetTarget;
    } else {
        mOffset = GVec2<float>(mOffset.x + step.x, mOffset.y + step.y);
    }
}

void CHUDCrosshair::Render(IHUDPainter& painter, const TPlayerHudState& player) const {
    if (!player.mCrosshairVisible) {
        return;
    }
    painter.NoteDrawn(eDisplayCrosshair);
    const GVec4<float> colour(player.mCrosshairColor.x, player.mCrosshairColor.y, player.mCrosshairColor.z,
                              player.mCrosshairColor.w * player.mCrosshairFade);
    const GVec2<float>& centre = painter.ScreenCenter();
    const float cx = centre.x, cy = centre.y;
    if (player.mTargetHit) {
        painter.DrawSprite(centre, 39, eAlignLeft, colour, 0.0f, 1.0f);
        return;
    }
    const THUDLayout& layout = painter.Layout();
    switch (player.mCrosshairKind) {
        case 1: {
            const float k = mScale + mNoise, half = layout.crosshairHalf;
            painter.DrawSprite(GVec2<float>(cx + mOffset.x - half * k, cy + mOffset.y - half * k), 6, eAlignLeft,
                               colour, 0.0f, k);
            break;
        }
        case 2:
            painter.DrawSprite(GVec2<float>(cx - layout.wideCrosshairHalf, cy - layout.wideCrosshairHalf), 7,
                               eAlignLeft, colour, 0.0f, 1.0f);
            break;
        case 3:
            painter.DrawSprite(centre, 8, eAlignLeft, colour, 0.0f, 1.0f);
            break;
        case 4:
            painter.DrawSprite(centre, 9, eAlignLeft, colour, 0.0f, 1.0f);
            break;
        default:
            break;
    }
}

void CHUDCrosshair::RenderScope(IHUDPainter& painter, const CHUDIcons& icons) {
    float P = 0.0f;
    if (icons.mScopeState == 1) {
        const float t = icons.mScopeTicksIn > 0 ? float(icons.mScopeTicks) / float(icons.mScopeTicksIn) : 0.0f;
        P = (1.0f - t) * (1.0f - t);
    } else if (icons.mScopeState == 2) {
        const float t = icons.mScopeTicksOut > 0 ? float(icons.mScopeTicks) / float(icons.mScopeTicksOut) : 0.0f;
        P = t * (2.0f - t);
    } else if (icons.mScopeState == 3) {
        P = 1.0f;
    }
    const float Q = 1.0f - P;
    const float R = float(ReferenceWidth()) * 4.0f / 3.0f;
    const float w = icons.mScopeOffset.x, h = icons.mScopeOffset.y;
    const float W = painter.ScreenWidth(), H = painter.ScreenHeight(), f = painter.SpriteScaleY();
    const float x = 0.5f * (Q * (R - w) + P * (W - w));
    const float a = P > 0.5f ? 1.0f : 2.0f * P;
    const float top = Q * R + P * (H - f * h) / 2.0f;
    if (icons.mScopeFlag) {
        const GVec4<float> black(0.0f, 0.0f, 0.0f, a);
        painter.DrawRect(0.0f, 0.0f, W + 2.0f, top + 1.0f, black);
        painter.DrawRect(0.0f, top, x + 1.0f, f * h, black);
        painter.DrawRect(x + w - 1.0f, top, W + 2.0f - w - x, f * h, black);
        painter.DrawRect(0.0f, top + f * h - 1.0f, W + 2.0f, W, black);
    }
    if (P > 0.5f && icons.mScopeSprite != -1) {
        if (icons.mScopeFlag || f >= 1.0f) {
            painter.DrawStretched(GVec2<float>(x, top), icons.mScopeSprite, w, h, eAlignLeft, kWhite, 0.0f);
        } else {
            painter.DrawStretched(GVec2<float>(x - (w / f - w) / 2.0f, top - f * (h / f - h) / 2.0f),
                                  icons.mScopeSprite, w / f, h / f, eAlignLeft, kWhite, 0.0f);
        }
    }
    if (icons.mScopeFlag && P < 1.0f) {
        const float y = Q * R + P * (H - h) / 2.0f;
        painter.DrawRect(x, y, w, h, GVec4<float>(0.0f, 0.0f, 0.0f, P <= 0.5f ? 1.0f : 2.0f - 2.0f * P));
    }
}

}  // namespace GR4
}  // namespace vdl
