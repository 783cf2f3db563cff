// The HUD's corners, sight, hit marker and damage overlays.
#include "scene/CHUDOverlays.h"

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/TPlayerHudState.h"
#include "scene/CHUDMarkers.h"
#include "scene/HUDDraw.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

const float kPi = 3.14159265f;

// The four corners of the view (the right ones a pixel out) and the turn of
// the corner sprites drawn at them.
struct TCorners {
    // Entries run top left, top right, bottom left, bottom right, and the angles below follow the
    // same order, since one index picks both the place and the turn.
    explicit TCorners(const IHUDPainter& painter)
        : at{GVec2<float>(0.0f, 0.0f), GVec2<float>(painter.ScreenWidth() + 1.0f, 0.0f),
             GVec2<float>(0.0f, painter.ScreenHeight()),
             GVec2<float>(painter.ScreenWidth() + 1.0f, painter.ScreenHeight())} {}
    GVec2<float> at[4];
    const float angles[4] = {0.0f, kPi / 2.0f, 3.0f * kPi / 2.0f, kPi};
};

}  // namespace

void CHUDOverlays::RenderCorners(IHUDPainter& painter) {
    painter.Drawing(eElementCorners);
    const TCorners corners(painter);
    for (int i = 0; i < 4; ++i) {
        painter.DrawSprite(corners.at[i], 12, eAlignLeft, kWhite, corners.angles[i], 1.0f);
    }
}

void CHUDOverlays::RenderSight(IHUDPainter& painter, const TPlayerHudState& player) {
    if (player.mAimOverlaySprite < 0) return;
    painter.NoteDrawn(eDisplayAimOverlay);
    painter.Drawing(eElementAimOverlay);
    painter.DrawStretched(GVec2<float>(0.0f, 0.0f), player.mAimOverlaySprite, painter.ScreenWidth(),
                          painter.ScreenHeight() / painter.SpriteScaleY(), eAlignLeft, kWhite, 0.0f);
}

void CHUDOverlays::RenderHitMarker(IHUDPainter& painter, CHUDMarkers& markers, float seconds) {
    // The negated test also turns away a time that is not a number.
    if (!(markers.mHitMarkerTime > 0.0f)) return;
    // The time is taken off before drawing, so 0.01 s left in a 0.016 s frame still shows the
    // marker once, and the next call returns early.
    markers.mHitMarkerTime -= seconds;
    painter.NoteDrawn(eDisplayHitMarker);
    painter.Drawing(eElementHitMarker);
    painter.DrawSprite(painter.ScreenCenter(), 39, eAlignLeft, kWhite, 0.0f, 1.0f);
}

void CHUDOverlays::RenderDamage(IHUDPainter& painter, const TPlayerHudState& player, CHUDMarkers& markers,
                                int32_t milliseconds) {
    const TCorners corners(painter);
    if (markers.mDamageLevel > 0.0f) {
        painter.NoteDrawn(eDisplayDamageFlash);
        painter.Drawing(eElementDamageFlash);
        // The level is clamped for drawing alone; a level above 1 keeps full strength until it has
        // decayed below 1. The tint is white, so the colour comes from the sprite.
        const GVec4<float> red(1.0f, 1.0f, 1.0f, Clamp01(markers.mDamageLevel));
        for (int i = 0; i < 4; ++i) {
            painter.DrawSprite(corners.at[i], 35, eAlignLeft, red, corners.angles[i], 1.0f);
        }
        // The decay is proportional to the level: a 16 ms frame takes 6.4% off, so 1.0 becomes
        // 0.936. A frame of 250 ms or more brings the level to zero or below, which the next test
        // settles at 0.
        markers.mDamageLevel += markers.mDamageLevel * -0.004f * float(milliseconds);
        // Shrinking by a share would leave a tiny remainder for a long time, so it is cut to 0 to
        // end the flash.
        if (markers.mDamageLevel <= 0.000001f) {
            markers.mDamageLevel = 0.0f;
        }
    }
    const float k = CSingleton<TGameParams>::Get().mShowBloodFraction;
    if (player.mPlayerDamage > k && !markers.mHitInVehicle) {
        // The blood reaches full strength halfway between the threshold and 1: with a threshold of
        // 0.4, damage of 0.55 gives 0.5 and 0.7 gives 1. A threshold of 1 or more skips the
        // division, whose divisor would be zero or negative.
        const float a = k < 1.0f ? Clamp01(2.0f * (player.mPlayerDamage - k) / (1.0f - k)) : 1.0f;
        painter.NoteDrawn(eDisplayBlood);
        painter.Drawing(eElementBlood);
        for (int i = 0; i < 4; ++i) {
            painter.DrawSprite(corners.at[i], 36, eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, a), corners.angles[i],
                               painter.Layout().bloodScale);
        }
    }
}

}  // namespace GR4
}  // namespace vdl
