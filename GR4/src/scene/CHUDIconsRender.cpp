// The icons' drawing: the buttons, their fly-outs and the curve they follow,
// the knife button's fade, the checkpoint display and the highlights.
#include <algorithm>

#include "entity/TPlayerHudState.h"
#include "scene/CHUDIcons.h"
#include "scene/HUDDraw.h"
#include "scene/IHUDPainter.h"
#include "scene/IHudControls.h"

namespace vdl {
namespace GR4 {

using namespace huddraw;

namespace {

using TKinds = THUDDrawKinds;

// a x ka + b x kb + c x kc, component by component.
GVec2<float> Blend(const GVec2<float>& a, float ka, const GVec2<float>& b, float kb, const GVec2<float>& c, float kc) {
    return GVec2<float>(a.x * ka + b.x * kb + c.x * kc, a.y * ka + b.y * kb + c.y * kc);
}

}  // namespace

GVec2<float> BezierInterpolator(float t, const GVec2<float>& a, const GVec2<float>& b) {
    const float u = 1.0f - t;
    // The weights add up to 1, so with both control points at b the result is b less u * u of the
    // way back to a: fast at first, then settling. At t = 0.5 it is 0.25 a + 0.75 b.
    return Blend(a, u * u, b, 2.0f * t * u, b, t * t);
}

// ---------------------------------------------------------------- fly-outs

void CHUDIcons::TIconAnimation::Init(const GVec2<float>& from, const GVec2<float>& to, int32_t sprite,
                                     float outTime, float holdTime, float backTime) {
    // The phase and its current length stay untouched: a fly-out under way takes the new end
    // points at its next Update, but a new time only when it enters a later phase.
    mFrom = from;
    mTo = to;
    mSprite = sprite;
    mOutTime = outTime;
    mHoldTime = holdTime;
    mBackTime = backTime;
}

// Starts over even when a fly-out is running. Init must come first, since the phase length is
// copied from the out time here.
void CHUDIcons::TIconAnimation::Play() {
    mPhase = 1;
    mElapsed = 0.0f;
    mPhaseLength = mOutTime;
}

void CHUDIcons::TIconAnimation::Update(float seconds, GVec2<float>& position, float& scale) {
    mElapsed += seconds;
    float t = mPhaseLength > 0.0f ? mElapsed / mPhaseLength : 1.0f;
    // At most one phase ends per call and the time left over is dropped, so a long frame cannot
    // skip a phase. The new phase begins at t = 0, the point the last one was heading for. A phase
    // of length 0 ends at the next call, even if seconds is 0.
    if (mElapsed >= mPhaseLength) {
        mElapsed = 0.0f;
        t = 0.0f;
        if (mPhase == 1) {
            mPhase = 2;
            mPhaseLength = mHoldTime;
        } else if (mPhase == 2) {
            mPhase = 3;
            mPhaseLength = mBackTime;
        } else {
            // These are the values the way back reaches at t = 1. Draw still shows this frame, and
            // the resting button returns with the next.
            mPhase = 0;
            position = mFrom;
            scale = 0.5f;
            return;
        }
    }
    const float u = 1.0f - t;
    if (mPhase == 1) {
        position = BezierInterpolator(t, mFrom, mTo);
        // The scale follows the position's curve, from 0.5 to 1 with the middle weight on 1: at t
        // = 0.5 it is 0.125 + 0.5 + 0.25 = 0.875. The way back swaps the ends and gives 0.625
        // there.
        scale = 0.5f * u * u + 2.0f * t * u + t * t;
    } else if (mPhase == 2) {
        position = mTo;
        scale = 1.0f;
    } else {
        position = BezierInterpolator(t, mTo, mFrom);
        scale = u * u + t * u + 0.5f * t * t;
    }
}

bool CHUDIcons::TIconAnimation::Draw(IHUDPainter& painter, float seconds, const GVec4<float>& colour) {
    // False tells RenderCrouch and RenderAim to draw the button at rest instead.
    if (mPhase < 1) {
        return false;
    }
    GVec2<float> at(0.0f, 0.0f);
    float scale = 1.0f;
    painter.Drawing(TKinds::eElementIconAnimation);
    Update(seconds, at, scale);
    painter.DrawSprite(at, mSprite, TKinds::eAlignLeft, colour, 0.0f, scale);
    return true;
}

// ---------------------------------------------------------------- buttons

void CHUDIcons::RenderPickup(IHUDPainter& painter, const TPlayerHudState& player, const IHudControls* input) const {
    if (mPickupIcon != eIconPickupItem || player.mPickupSprite == -1 || input == nullptr ||
        !input->IsPickupEnabled()) {
        return;
    }
    painter.NoteDrawn(TKinds::eDisplayPickupButton);
    painter.Drawing(TKinds::eElementPickupButton);
    painter.DrawSprite(painter.ControlPoint(12), player.mPickupSprite, TKinds::eAlignLeft,
                       Rgba(mIconColor[eIconPickupItem], mIconAlpha[eIconPickupItem]), 0.0f, painter.ControlScale(12));
}

void CHUDIcons::RenderCrouch(IHUDPainter& painter, float seconds) {
    const GVec4<float> colour = Rgba(mIconColor[eIconCrouch], mIconAlpha[eIconCrouch]);
    painter.Drawing(TKinds::eElementCrouchButton);
    // Tested before Draw, which may set the phase to 0 in a frame it still draws. A running
    // fly-out counts as drawn even when the button itself is hidden.
    if (mCrouchAnim.mPhase >= 1 || mCrouchButton == 1 || mCrouchButton == 2) {
        painter.NoteDrawn(TKinds::eDisplayCrouchButton);
    }
    // Draw stands first so that the fly-out's clock runs in every button state; behind the state
    // test it would stand still while the button is hidden.
    if (!mCrouchAnim.Draw(painter, seconds, colour) && (mCrouchButton == 1 || mCrouchButton == 2)) {
        painter.DrawSprite(painter.ControlPoint(1), mCrouchButton == 1 ? 3 : 4, TKinds::eAlignLeft, colour, 0.0f,
                           1.0f);
    }
}

void CHUDIcons::RenderVehicleButtons(IHUDPainter& painter) const {
    // The special weapon's leave button is the vehicle's, in its alpha.
    const GVec4<float> leave(1.0f, 1.0f, 1.0f, mIconAlpha[eIconLeaveVehicle]);
    if (mLeaveVehicleIcon == eIconLeaveVehicle) {
        painter.NoteDrawn(TKinds::eDisplayLeaveVehicle);
        painter.Drawing(TKinds::eElementLeaveVehicle);
        painter.DrawSprite(painter.ControlPoint(15), 2, TKinds::eAlignLeft, leave, 0.0f, 1.0f);
    }
    if (mLeaveSpecialWeaponIcon == eIconLeaveSpecialWeapon) {
        painter.NoteDrawn(TKinds::eDisplayLeaveSpecialWeapon);
        painter.Drawing(TKinds::eElementLeaveSpecialWeapon);
        painter.DrawSprite(painter.ControlPoint(15), 2, TKinds::eAlignLeft, leave, 0.0f, 1.0f);
    }
    if (mFireSpecialWeaponIcon == eIconFireSpecialWeapon) {
        painter.NoteDrawn(TKinds::eDisplayFireSpecialWeapon);
        painter.Drawing(TKinds::eElementFireSpecialWeapon);
        painter.DrawSprite(painter.ControlPoint(12), 21, TKinds::eAlignLeft,
                           Rgba(mIconColor[eIconFireSpecialWeapon], mIconAlpha[eIconFireSpecialWeapon]), 0.0f,
                           painter.ControlScale(12));
    }
}

void CHUDIcons::RenderKnife(IHUDPainter& painter, float seconds) {
    mKnifeTimer += seconds;
    mKnifeAlpha = 0.0f;
    // A fade lasts half a second. The timer is only added to here, so a fade runs its full course
    // only if the timer is 0 when the state becomes 1 or 2.
    const float x = std::min(2.0f * mKnifeTimer, 1.0f);
    float alpha = 0.0f;
    switch (mKnifeState) {
        case 1:
            // Equal to 1 - (1 - x) * (1 - x), so 0.75 at x = 0.5. The state changes only once the
            // alpha is 1, so the steady state follows without a step; fading out likewise ends at
            // 0.
            alpha = x * (2.0f - x);
            if (x >= 1.0f) {
                mKnifeState = 3;
            }
            break;
        case 2:
            alpha = (1.0f - x) * (1.0f - x);
            if (x >= 1.0f) {
                mKnifeState = 0;
            }
            break;
        case 3:
            alpha = 1.0f;
            break;
        default:
            break;
    }
    mKnifeAlpha = alpha;
    if (alpha > 0.0f) {
        painter.NoteDrawn(TKinds::eDisplayKnifeButton);
        painter.DrawSprite(painter.ControlPoint(24), 44, TKinds::eAlignLeft, GVec4<float>(1.0f, 1.0f, 1.0f, alpha),
                           0.0f, painter.ControlScale(24));
    }
}

void CHUDIcons::RenderAim(IHUDPainter& painter, float seconds) {
    painter.NoteDrawn(TKinds::eDisplayAimButton);
    painter.Drawing(TKinds::eElementAimButton);
    const GVec4<float> colour = Rgba(mIconColor[eIconAim], mIconAlpha[eIconAim]);
    if (!mAimAnim.Draw(painter, seconds, colour)) {
        painter.DrawSprite(painter.ControlPoint(8), 0, TKinds::eAlignLeft, colour, 0.0f, 1.0f);
    }
}

void CHUDIcons::RenderPause(IHUDPainter& painter) const {
    if (!IsPauseVisible()) {
        return;
    }
    painter.NoteDrawn(TKinds::eDisplayPauseButton);
    painter.Drawing(TKinds::eElementPauseButton);
    painter.DrawSprite(painter.ControlPoint(0), 13, TKinds::eAlignLeft,
                       Rgba(mIconColor[eIconPause], mIconAlpha[eIconPause]), 0.0f, 1.0f);
}

// ---------------------------------------------------------------- checkpoint and highlights

void CHUDIcons::RenderCheckPoint(IHUDPainter& painter) {
    const int32_t t = mCheckPointTicks, T = CHECKPOINT_TICKS;
    float alpha = 1.0f;
    // Fades in over the first 15 ticks and out over the last 15. With T = 90, t = 84 gives 6 / 15
    // = 0.4 and t = 3 gives 3 / 15 = 0.2. At t = T the alpha is still 0.
    if (t >= T - 15) {
        alpha = float(T - t) / 15.0f;
    } else if (t <= 15) {
        alpha = float(t) / 15.0f;
    }
    mCheckPointAlpha = alpha;
    painter.DrawUnsqueezed(painter.ControlPoint(22), 50, GVec4<float>(1.0f, 1.0f, 1.0f, alpha), mCheckPointAngle,
                           painter.ControlScale(22));
    mCheckPointAngle += 0.05f;
}

void CHUDIcons::THighlight::Draw(IHUDPainter& painter) const {
    // Icon highlights work through the icon's own alpha and colour, so they have nothing to draw
    // here. The negated comparison also turns away a NaN alpha.
    if (mIcon != eIconNone || !(mAlpha > 0.0f)) {
        return;
    }
    painter.DrawStretched(mPosition, 20, mSize.x, mSize.y, TKinds::eAlignLeft, GVec4<float>(1.0f, 0.86f, 0.0f, mAlpha),
                          0.0f);
}

void CHUDIcons::RenderHighlights(IHUDPainter& painter) const {
    painter.Drawing(TKinds::eElementHighlights);
    for (const THighlight& highlight : mHighlights) {
        painter.NoteDrawn(TKinds::eDisplayHighlights);
        highlight.Draw(painter);
    }
}

}  // namespace GR4
}  // namespace vdl
