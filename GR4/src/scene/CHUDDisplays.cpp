// The HUD's icon fly-out animations and their curve, the icon operations
// that are the HUD's own before they reach the icons' part (the aim button
// in its own player state, an ally's portrait found by name), and the
// checkpoint display.
#include "scene/CHUD.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CHUD::TName;

// a x ka + b x kb + c x kc, component by component.
GVec2<float> Blend(const GVec2<float>& a, float ka, const GVec2<float>& b, float kb, const GVec2<float>& c, float kc) {
    return GVec2<float>(a.x * ka + b.x * kb + c.x * kc, a.y * ka + b.y * kb + c.y * kc);
}

}  // namespace

GVec2<float> BezierInterpolator(float t, const GVec2<float>& a, const GVec2<float>& b) {
    const float u = 1.0f - t;
    return Blend(a, u * u, b, 2.0f * t * u, b, t * t);
}

// ---------------------------------------------------------------- icon animation

void CHUD::TIconAnimation::Init(const GVec2<float>& from, const GVec2<float>& to, int32_t sprite, float outTime,
                                float holdTime, float backTime) {
    mFrom = from;
    mTo = to;
    mSprite = sprite;
    mOutTime = outTime;
    mHoldTime = holdTime;
    mBackTime = backTime;
}

void CHUD::TIconAnimation::Play() {
    mPhase = 1;
    mElapsed = 0.0f;
    mPhaseLength = mOutTime;
}

void CHUD::TIconAnimation::Update(float seconds, GVec2<float>& position, float& scale) {
    mElapsed += seconds;
    float t = mPhaseLength > 0.0f ? mElapsed / mPhaseLength : 1.0f;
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
            mPhase = 0;
            position = mFrom;
            scale = 0.5f;
            return;
        }
    }
    const float u = 1.0f - t;
    if (mPhase == 1) {
        position = BezierInterpolator(t, mFrom, mTo);
        scale = 0.5f * u * u + 2.0f * t * u + t * t;
    } else if (mPhase == 2) {
        position = mTo;
        scale = 1.0f;
    } else {
        position = BezierInterpolator(t, mTo, mFrom);
        scale = u * u + t * u + 0.5f * t * t;
    }
}

// ---------------------------------------------------------------- icons

void CHUD::ShowIcon(CHUDIcons::EIcon icon) {
    if (CHUDIcons::IsAllyIcon(icon)) {
        SetAllyIcon(icon);
    } else if (icon == CHUDIcons::eIconAim) {
        mOwnPlayer.mAimVisible = true;
    } else {
        mIcons.Show(icon);
    }
}

void CHUD::HideIcon(CHUDIcons::EIcon icon) {
    if (CHUDIcons::IsAllyIcon(icon)) {
        mIcons.SetAlly(gfxGuiSpriteDesc());
    } else if (icon == CHUDIcons::eIconAim) {
        mOwnPlayer.mAimVisible = false;
    } else {
        mIcons.Hide(icon);
    }
}

void CHUD::SetAllyIcon(CHUDIcons::EIcon icon) {
    const char* ally = "brannock";
    switch (icon) {
        case CHUDIcons::eIconAllyCorvin: ally = "corvin"; break;
        case CHUDIcons::eIconAllyQuillfen: ally = "quillfen"; break;
        case CHUDIcons::eIconAllyMontaro: ally = "montaro"; break;
        case CHUDIcons::eIconAllyTalbrook: ally = "talbrook"; break;
        case CHUDIcons::eIconAllySkarn: ally = "skarn"; break;
        default: break;
    }
    mIcons.SetAlly(GetAllyIcon(TName(ally)));
}

void CHUD::AnimateIcon(CHUDIcons::EIcon icon) {
    if (icon == CHUDIcons::eIconCrouch) {
        mCrouchAnim.Play();
    } else if (icon == CHUDIcons::eIconAim) {
        mAimAnim.Play();
    }
}

void CHUD::CheckPointReached() {
    if (mCheckPointTicks == 0) {
        mCheckPointAngle = 0.0f;
        mCheckPointAlpha = 0.0f;
    }
    mCheckPointTicks = CHECKPOINT_TICKS;
}

}  // namespace GR4
}  // namespace vdl
