// The HUD's icons and small displays.
#include "scene/CHUDIcons.h"

#include <algorithm>

#include "scene/THUDLayout.h"
#include "VdlExt/game/GameGlobals.h"

namespace vdl {
namespace GR4 {

int32_t CHECKPOINT_TICKS = 30 * 3;

CHUDIcons::CHUDIcons(const THUDLayout& device) : CHUDIcons(device.scopeScale) {}

CHUDIcons::CHUDIcons(float scopeScale) : mScopeScale(scopeScale) {
    for (int32_t i = 0; i < eIconCount; ++i) {
        mIconAlpha[i] = 1.0f;
        mIconColor[i] = GVec3<float>(1.0f, 1.0f, 1.0f);
    }
}

// Everything as a new part has it, so nothing a level or a life left (the
// tank's icon, the designator's blink, the scope's offset, the health
// figure a new one would blink against) outlives the reset.
void CHUDIcons::Reset() {
    const TIconAnimation crouch = mCrouchAnim, aim = mAimAnim;
    *this = CHUDIcons(mScopeScale);
    mCrouchAnim = crouch;
    mAimAnim = aim;
}

void CHUDIcons::OnTick() {
    // Scope slide.
    if (mScopeState == 1 || mScopeState == 2) {
        if (--mScopeTicks < 0) {
            mScopeState = mScopeState == 1 ? 3 : 0;
        }
    }
    // Air-strike panel and target.
    if (mAirStrikePanel) {
        mAirStrikeAlpha += (1.0f - mAirStrikeAlpha) * 0.25f;
    } else {
        mAirStrikeAlpha *= 0.75f;
        if (mAirStrikeAlpha < 0.01f) {
            mAirStrikeAlpha = 0.0f;
        }
    }
    if (mAirStrikeTarget >= 0) {
        ++mAirStrikeTarget;
        if (mAirStrikeLocked ? mAirStrikeTarget % 2 == 0 : mAirStrikeTarget % 5 == 0) {
            mAirStrikeTargetShown = !mAirStrikeTargetShown;
        }
    }
    UpdateHighlights();
    const uint32_t tick = uint32_t(1000 / (TICKS_PER_SECOND > 0 ? TICKS_PER_SECOND : 30));
    mHealthBlink.Update(tick);
    mAllyBlink.Update(tick);
    mAmmoBlink.Update(tick);
    if (mCheckPointTicks > 0) {
        --mCheckPointTicks;
    }
}

void CHUDIcons::Animate(EIcon icon) {
    if (icon == eIconCrouch) {
        mCrouchAnim.Play();
    } else if (icon == eIconAim) {
        mAimAnim.Play();
    }
}

void CHUDIcons::CheckPointReached() {
    if (mCheckPointTicks == 0) {
        mCheckPointAngle = 0.0f;
        mCheckPointAlpha = 0.0f;
    }
    mCheckPointTicks = CHECKPOINT_TICKS;
}

void CHUDIcons::Show(EIcon icon) {
    switch (icon) {
        case eIconCrouch: mCrouchButton = 1; break;
        case eIconPickupItem: mPickupIcon = 3; break;
        case eIconTargetScope:
            if (mScopeState == 0 || mScopeState == 2) {
                mScopeState = 1;
                mScopeTicks = int32_t(mScopeTicksIn);
            }
            break;
        case eIconAirStrike: mAirStrikePanel = true; break;
        case eIconLeaveVehicle: mLeaveVehicleIcon = 6; break;
        case eIconPause: mPauseVisible = true; break;
        case eIconLeaveSpecialWeapon: mLeaveSpecialWeaponIcon = 12; break;
        case eIconFireSpecialWeapon: mFireSpecialWeaponIcon = 13; break;
        case eIconKnife:
            if (mKnifeState == 0) {
                mKnifeState = 1;
                mKnifeTimer = 0.0f;
            }
            break;
        case eIconTankPosition: mTankIconVisible = true; break;
        case eIconVehicleHealth: mVehicleHealthVisible = true; break;
        default: break;
    }
}

void CHUDIcons::Hide(EIcon icon) {
    switch (icon) {
        case eIconCrouch: mCrouchButton = 2; break;
        case eIconStandUp: mCrouchButton = 0; break;
        case eIconPickupItem: mPickupIcon = 0; break;
        case eIconTargetScope:
            if (mScopeState == 3 || mScopeState == 1) {
                mScopeState = 2;
                mScopeTicks = int32_t(mScopeTicksOut);
            }
            break;
        case eIconAirStrike: mAirStrikePanel = false; break;
        case eIconLeaveVehicle: mLeaveVehicleIcon = 0; break;
        case eIconPause: mPauseVisible = false; break;
        case eIconLeaveSpecialWeapon: mLeaveSpecialWeaponIcon = 0; break;
        case eIconFireSpecialWeapon: mFireSpecialWeaponIcon = 0; break;
        case eIconKnife:
            if (mKnifeState == 3) {
                mKnifeState = 2;
                mKnifeTimer = 0.0f;
            }
            break;
        case eIconTankPosition: mTankIconVisible = false; break;
        case eIconVehicleHealth: mVehicleHealthVisible = false; break;
        default: break;
    }
}

void CHUDIcons::SetIconAlpha(EIcon icon, float alpha) {
    if (icon >= 0 && icon < eIconCount) {
        mIconAlpha[icon] = alpha;
    }
}

void CHUDIcons::SetIconColor(EIcon icon, const GVec3<float>& colour) {
    if (icon >= 0 && icon < eIconCount) {
        mIconColor[icon] = colour;
    }
}

void CHUDIcons::SetAllyLife(float life) {
    if (life < mAllyLife && mAllyIcon.mTexture) {
        mAllyBlink.Start();
    }
    mAllyLife = life;
}

void CHUDIcons::SetHealthNumber(uint32_t health) {
    if (health < mHealthNumber) {
        mHealthBlink.Start();
    }
    mHealthNumber = health;
}

void CHUDIcons::ShowPrimarySlot(int32_t slot) {
    if (slot != mLastPrimarySlot) {
        mAmmoDrawOffset = 0.0f;
        mAmmoDrawOffsetShown = 0.0f;
    }
    mLastPrimarySlot = slot;
}

void CHUDIcons::SetAmmoInfoDrawOffset(int32_t offset) {
    if (float(offset) != mAmmoDrawOffset) {
        mAmmoDrawOffset = float(offset);
    }
}

void CHUDIcons::SetScopeFrame(int32_t sprite, const GVec2<float>& offset, bool flag, uint32_t ticksIn,
                              uint32_t ticksOut) {
    mScopeSprite = sprite;
    mScopeFlag = flag;
    mScopeTicksIn = ticksIn;
    mScopeTicksOut = ticksOut;
    mScopeOffset = GVec2<float>(offset.x * mScopeScale, offset.y * mScopeScale);
}

void CHUDIcons::SetAirStrikeTarget(bool show, bool locked) {
    if (!show) {
        mAirStrikeTarget = -1;
        return;
    }
    if (!locked) {
        mAirStrikeTarget = 0;
    }
    mAirStrikeLocked = locked;
    mAirStrikeTargetShown = true;
}

int32_t CHUDIcons::HighlightArea(const GVec2<float>& position, const GVec2<float>& size, EHighlightMode mode,
                            uint32_t ticks, float a, float b) {
    const int32_t id = AddHighlight(eIconNone, mode, ticks, a, b);
    mHighlights.back().mPosition = position;
    mHighlights.back().mSize = size;
    return id;
}

int32_t CHUDIcons::HighlightIcon(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b,
                            const GVec3<float>& colour) {
    if (icon < 0 || icon > eIconAllySkarn) {
        return -1;
    }
    const int32_t id = AddHighlight(icon, mode, ticks, a, b);
    mHighlights.back().mColor = colour;
    return id;
}

int32_t CHUDIcons::AddHighlight(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b) {
    // A highlight of 0 ticks runs as one of 1 tick.
    const uint32_t period = ticks != 0 ? ticks : 1u;
    THighlight highlight;
    highlight.mId = mNextHighlightId++;
    highlight.mIcon = icon;
    highlight.mPeriod = highlight.mCounter = period;
    highlight.mAlpha = highlight.mAlphaA = a;
    highlight.mAlphaB = b;
    highlight.mStep = (b - a) / float(period);
    highlight.mMode = mode;
    mHighlights.push_back(highlight);
    return highlight.mId;
}

void CHUDIcons::StopHighlight(int32_t id) {
    for (const THighlight& highlight : mHighlights) {
        if ((id == -1 || highlight.mId == id) && highlight.mIcon != eIconNone &&
            highlight.mMode == eHighlightBlink) {
            mIconAlpha[highlight.mIcon] = 1.0f;
            mIconColor[highlight.mIcon] = GVec3<float>(1.0f, 1.0f, 1.0f);
        }
    }
    mHighlights.erase(std::remove_if(mHighlights.begin(), mHighlights.end(),
                                     [id](const THighlight& h) { return id == -1 || h.mId == id; }),
                      mHighlights.end());
}

void CHUDIcons::UpdateHighlights() {
    for (THighlight& highlight : mHighlights) {
        if (highlight.mMode == eHighlightBlink) {
            if (highlight.mCounter == 0 || --highlight.mCounter == 0) {
                highlight.mCounter = highlight.mPeriod;
                highlight.mAlpha = highlight.mAlpha == highlight.mAlphaB ? highlight.mAlphaA : highlight.mAlphaB;
                if (highlight.mIcon != eIconNone) {
                    mIconAlpha[highlight.mIcon] = highlight.mAlpha;
                    mIconColor[highlight.mIcon] = highlight.mColor;
                }
            }
        } else {
            highlight.mAlpha += highlight.mStep;
            if (highlight.mStep < 0.0f && highlight.mAlpha <= highlight.mAlphaA) {
                highlight.mAlpha = highlight.mAlphaA;
                highlight.mStep = -highlight.mStep;
            } else if (highlight.mStep > 0.0f && highlight.mAlpha >= highlight.mAlphaB) {
                highlight.mAlpha = highlight.mAlphaB;
                highlight.mStep = -highlight.mStep;
            }
        }
    }
}

}  // namespace GR4
}  // namespace vdl
