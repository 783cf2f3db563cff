// The HUD's small displays: blink states, the icon fly-out animations, icons,
// highlights, the full-screen fade, the letterbox bars and the per-tick
// displays; messages, objective and grenade markers and damage marks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "core/CGameEngine.h"
#include "scene/CHUD.h"
#include "entity/TraceRay.h"
#include "scene/CWeapon.h"
#include "scene/ISceneLevel.h"
#include "scene/IHudControls.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameGlobals.h"
#include "gfx/CScnCam.h"
#include "gui/CContext.h"
#include "gui/CTranslate.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CHUD::TName;
constexpr float kPi = 3.14159265358979f;
// How far short of a grenade the ray that tests its sight stops: more than a
// grenade's size, so that it neither meets the grenade nor the ground under it.
constexpr float kGrenadeSightMargin = 0.2f;

// a x ka + b x kb + c x kc, component by component.
GVec2<float> Blend(const GVec2<float>& a, float ka, const GVec2<float>& b, float kb, const GVec2<float>& c, float kc) {
    return GVec2<float>(a.x * ka + b.x * kb + c.x * kc, a.y * ka + b.y * kb + c.y * kc);
}

// The ally portraits: 14 to 19 and 25.
bool IsAllyIcon(CHUD::EIcon icon) {
    return (icon >= CHUD::eIconAllyHealth && icon <= CHUD::eIconAllyTalbrook) || icon == CHUD::eIconAllySkarn;
}

}  // namespace

GVec2<float> BezierInterpolator(float t, const GVec2<float>& a, const GVec2<float>& b) {
    const float u = 1.0f - t;
    return Blend(a, u * u, b, 2.0f * t * u, b, t * t);
}

// ---------------------------------------------------------------- blink states

void CHUD::TBlinkState::Start() {
    if (mActive) {
        mRemaining = int32_t(uint32_t(mRemaining) % (mPeriod != 0 ? mPeriod : 1u) + mDuration);
    } else {
        mActive = true;
        mRemaining = int32_t(mDuration);
    }
}

void CHUD::TBlinkState::Update(uint32_t milliseconds) {
    if (!mActive) {
        return;
    }
    const uint32_t r = uint32_t(mRemaining) % (mPeriod != 0 ? mPeriod : 1u);
    mAlpha = r > mHalf ? 1.0f : 0.0f;
    mRemaining -= int32_t(milliseconds);
    if (mRemaining < 0) {
        mActive = false;
        mAlpha = 1.0f;
    }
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

void CHUD::ShowIcon(EIcon icon) {
    if (IsAllyIcon(icon)) {
        SetAllyIcon(icon);
        return;
    }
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
        case eIconAim: mOwnPlayer.mAimVisible = true; break;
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

void CHUD::HideIcon(EIcon icon) {
    if (IsAllyIcon(icon)) {
        mAllyIcon = gfxGuiSpriteDesc();
        return;
    }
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
        case eIconAim: mOwnPlayer.mAimVisible = false; break;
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

void CHUD::SetIconAlpha(EIcon icon, float alpha) {
    if (icon >= 0 && icon < eIconCount) {
        mIconAlpha[icon] = alpha;
    }
}

void CHUD::SetIconColor(EIcon icon, const GVec3<float>& colour) {
    if (icon >= 0 && icon < eIconCount) {
        mIconColor[icon] = colour;
    }
}

void CHUD::SetAllyIcon(EIcon icon) {
    const char* ally = "brannock";
    switch (icon) {
        case eIconAllyCorvin: ally = "corvin"; break;
        case eIconAllyQuillfen: ally = "quillfen"; break;
        case eIconAllyMontaro: ally = "montaro"; break;
        case eIconAllyTalbrook: ally = "talbrook"; break;
        case eIconAllySkarn: ally = "skarn"; break;
        default: break;
    }
    mAllyIcon = GetAllyIcon(TName(ally));
}

void CHUD::SetAllyLife(float life) {
    if (life < mAllyLife && mAllyIcon.mTexture) {
        mAllyBlink.Start();
    }
    mAllyLife = life;
}

void CHUD::SetHealthNumber(uint32_t health) {
    if (health < mHealthNumber) {
        mHealthBlink.Start();
    }
    mHealthNumber = health;
}

void CHUD::AnimateIcon(EIcon icon) {
    if (icon == eIconCrouch) {
        mCrouchAnim.Play();
    } else if (icon == eIconAim) {
        mAimAnim.Play();
    }
}

void CHUD::ShowPrimarySlot(int32_t slot) {
    if (slot != mLastPrimarySlot) {
        mAmmoDrawOffset = 0.0f;
        mAmmoDrawOffsetShown = 0.0f;
    }
    mLastPrimarySlot = slot;
}

void CHUD::SetAmmoInfoDrawOffset(int32_t offset) {
    if (float(offset) != mAmmoDrawOffset) {
        mAmmoDrawOffset = float(offset);
    }
}

void CHUD::SetScopeFrame(int32_t sprite, const GVec2<float>& offset, bool flag, uint32_t ticksIn,
                         uint32_t ticksOut) {
    mScopeSprite = sprite;
    mScopeFlag = flag;
    mScopeTicksIn = ticksIn;
    mScopeTicksOut = ticksOut;
    const float scale = Layout().scopeScale;
    mScopeOffset = GVec2<float>(offset.x * scale, offset.y * scale);
}

void CHUD::SetAirStrikeTarget(bool show, bool locked) {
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

void CHUD::CheckPointReached() {
    if (mCheckPointTicks == 0) {
        mCheckPointAngle = 0.0f;
        mCheckPointAlpha = 0.0f;
    }
    mCheckPointTicks = CHECKPOINT_TICKS;
}

// ---------------------------------------------------------------- highlights

int32_t CHUD::HighlightArea(const GVec2<float>& position, const GVec2<float>& size, EHighlightMode mode,
                            uint32_t ticks, float a, float b) {
    const int32_t id = AddHighlight(eIconNone, mode, ticks, a, b);
    mHighlights.back().mPosition = position;
    mHighlights.back().mSize = size;
    return id;
}

int32_t CHUD::HighlightIcon(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b,
                            const GVec3<float>& colour) {
    if (icon < 0 || icon > eIconAllySkarn) {
        return -1;
    }
    const int32_t id = AddHighlight(icon, mode, ticks, a, b);
    mHighlights.back().mColor = colour;
    return id;
}

int32_t CHUD::AddHighlight(EIcon icon, EHighlightMode mode, uint32_t ticks, float a, float b) {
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

void CHUD::StopHighlight(int32_t id) {
    for (const THighlight& highlight : mHighlights) {
        if ((id == -1 || highlight.mId == id) && highlight.mIcon != eIconNone && highlight.mMode == eHighlightBlink) {
            mIconAlpha[highlight.mIcon] = 1.0f;
            mIconColor[highlight.mIcon] = GVec3<float>(1.0f, 1.0f, 1.0f);
        }
    }
    mHighlights.erase(std::remove_if(mHighlights.begin(), mHighlights.end(),
                                     [id](const THighlight& h) { return id == -1 || h.mId == id; }),
                      mHighlights.end());
}

void CHUD::UpdateHighlights() {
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

// ---------------------------------------------------------------- fades and bars

void CHUD::Fade(const GVec3<float>& colour, float fromAlpha, float toAlpha, float seconds, float holdMs) {
    mFadeColor = colour;
    mFadeHold = std::isfinite(holdMs) && holdMs > 0.0f ? holdMs : 0.0f;
    mFadeActive = true;
    mFadeDelay = 5;
    if (!(std::isfinite(seconds) && seconds > 0.0f)) {
        // Over no time the end alpha holds at once; there is no rate.
        mFadeRate = 0.0f;
        mFadeAlpha = toAlpha;
        mFadeRemaining = 0.0f;
        return;
    }
    mFadeRate = (toAlpha - fromAlpha) / seconds;
    mFadeAlpha = fromAlpha;
    mFadeRemaining = seconds * 1000.0f;
}

void CHUD::FadeScreen(float milliseconds) {
    if (mFadeDelay > 0) {
        --mFadeDelay;
        return;
    }
    mFadeAlpha = std::min(1.0f, std::max(0.0f, mFadeAlpha + mFadeRate * 0.001f * milliseconds));
    if (mFadeHold > 0.0f) {
        mFadeHold -= milliseconds;
    } else {
        mFadeRemaining -= milliseconds;
    }
    if (mFadeRemaining < 0.0f) {
        mFadeActive = false;
    }
}

void CHUD::CutsceneBars(bool on) {
    mBarsAnimating = true;
    mBarsFull = Layout().barsHeight;
    mBarsTarget = on ? mBarsFull : 0.0f;
}

void CHUD::UpdateCutsceneBars() {
    if (!mBarsAnimating) {
        return;
    }
    mBarsHeight = 0.85f * mBarsHeight + 0.15f * mBarsTarget;
    if (std::abs(int32_t(mBarsHeight) - int32_t(mBarsTarget)) < 2) {
        mBarsHeight = mBarsTarget;
        mBarsAnimating = false;
    }
}

// ---------------------------------------------------------------- messages

int32_t CHUD::AddMessage(bool tapToClose, const TName& textId, int32_t ticks, EMessage kind, uint32_t value) {
    TMessage* message = nullptr;
    for (TMessage& listed : mMessages) {
        if (listed.mTextId == textId) {
            message = &listed;
            break;
        }
    }
    if (message == nullptr) {
        if (mContext == nullptr || mContext->mTextProvider == nullptr) {
            return 0;
        }
        mMessages.emplace_back();
        message = &mMessages.back();
        message->mTextId = textId;
        message->mKind = kind;
        CGameEngine* engine = CGameEngine::Existing();
        if (engine != nullptr && engine->mTranslate != nullptr) {
            const char* text = engine->mTranslate->Translate(textId);
            GVec2<int> box(0, 0);
            switch (kind) {
                case eMessageAlly:
                    message->mIcon = GetAllyIcon(textId);
                    box = Layout().radioTextBox;
                    break;
                case eMessageInfo:
                    message->mIcon = mRegistry.Desc(38);
                    box = Layout().radioTextBox;
                    break;
                case eMessageObjective:
                case eMessageObjectiveCompleted:
                    message->mIcon = gfxGuiSpriteDesc();
                    box = Layout().objectiveTextBox;
                    break;
                default: break;
            }
            CreateTextSprite(&message->mText, 5, text, box);
            if (ticks == 0) {
                const size_t bytes = std::strlen(text);
                ticks = bytes > 0x7FFFFFFFu / 3u ? 0x7FFFFFFF : int32_t(bytes * 3u);
            }
        }
    }
    int32_t total = ticks != 0 ? ticks : 90;
    message->mKind = kind;
    message->mValue = value;
    message->mTapToClose = tapToClose;
    if (kind == eMessageObjective || kind == eMessageObjectiveCompleted) {
        const TGameParams* params = CSingleton<TGameParams>::GetPointer();
        const int32_t extra = params != nullptr ? params->mObjectiveMessageTime : 60;
        total = total > 0x7FFFFFFF - extra ? 0x7FFFFFFF : total + extra;
    }
    message->mTicks = total;
    if (tapToClose) {
        mMessageTapped = false;
        if (mPlayerInput != nullptr) {
            mPlayerInput->MessageAreaTapped();
        }
    }
    return total;
}

bool CHUD::ListsObjectives() const {
    return std::any_of(mMessages.begin(), mMessages.end(), [](const TMessage& m) {
        return m.mKind == eMessageObjective || m.mKind == eMessageObjectiveCompleted;
    });
}

void CHUD::ClearObjectiveMsgs() {
    mMessages.erase(std::remove_if(mMessages.begin(), mMessages.end(),
                                   [](const TMessage& m) {
                                       return m.mKind == eMessageObjective || m.mKind == eMessageObjectiveCompleted;
                                   }),
                    mMessages.end());
}

void CHUD::UpdateMessages() {
    mObjectiveMessageShown = std::any_of(mMessages.begin(), mMessages.end(), [](const TMessage& m) {
        return m.mTicks >= 1 && m.mKind == eMessageObjectiveCompleted;
    });
    for (size_t i = 0; i < mMessages.size();) {
        TMessage& message = mMessages[i];
        if (message.mTapToClose && mPlayerInput != nullptr && mPlayerInput->MessageAreaTapped()) {
            message.mTicks = 1;
            mMessageTapped = true;
        }
        if (message.mTicks < 1) {
            ++i;
            continue;
        }
        message.mBlink.Update(33);
        if (!(message.mKind == eMessageObjective && mObjectiveMessageShown)) {
            --message.mTicks;
        }
        if (message.mTicks == 0) {
            mMessages.erase(mMessages.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// ---------------------------------------------------------------- markers

void CHUD::AddObjectiveMarker(const TName& id, const GVec3<float>& position, bool showDiamond) {
    for (TObjectiveMarker& marker : mObjectiveMarkers) {
        if (marker.mId == id) {
            marker.mPosition = position;
            marker.mShowDiamond = showDiamond;
            return;
        }
    }
    TObjectiveMarker marker;
    marker.mId = id;
    marker.mPosition = position;
    marker.mShowDiamond = showDiamond;
    mObjectiveMarkers.push_back(marker);
}

void CHUD::RemoveObjectiveMarker(const TName& id) {
    const auto at = std::find_if(mObjectiveMarkers.begin(), mObjectiveMarkers.end(),
                                 [&](const TObjectiveMarker& m) { return m.mId == id; });
    if (at != mObjectiveMarkers.end()) {
        mObjectiveMarkers.erase(at);
    }
}

void CHUD::UpdateObjectiveMarkers(const GVec3<float>& player) {
    for (TObjectiveMarker& marker : mObjectiveMarkers) {
        const float distance = Length(marker.mPosition - player);
        marker.mDistance = std::isfinite(distance) && distance > 0.0f
                               ? (distance >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(distance))
                               : 0u;
    }
}

void CHUD::AddGrenadeMarker(CEntity grenade, float dangerRadius, bool thrownByPlayer) {
    TGrenadeMarker marker;
    marker.mGrenade = grenade;
    marker.mDangerRadiusSq = dangerRadius * dangerRadius;
    marker.mThrownByPlayer = thrownByPlayer;
    marker.mBlink.Start();
    mGrenadeMarkers.push_back(marker);
}

void CHUD::RemoveGrenadeMarker(CEntity grenade) {
    const auto at = std::find_if(mGrenadeMarkers.begin(), mGrenadeMarkers.end(),
                                 [&](const TGrenadeMarker& m) { return m.mGrenade.GetImpl() == grenade.GetImpl(); });
    if (at == mGrenadeMarkers.end()) {
        return;
    }
    if (mPlayerInput != nullptr && grenade) {
        mPlayerInput->InvalidateGrenadeButton(grenade.GetImpl()->mId);
    }
    mGrenadeMarkers.erase(at);
}

void CHUD::OnEntityDeath(CEntity entity) { RemoveGrenadeMarker(entity); }

void CHUD::UpdateGrenadeMarkers(CEntity player, const ISceneLevel* level) {
    if (!player) {
        return;
    }
    const GVec3<float> position = player.GetState().GetPhyPosQuat().mPos;
    for (TGrenadeMarker& marker : mGrenadeMarkers) {
        if (!marker.mGrenade) {
            continue;
        }
        ++marker.mCheckCounter;
        const GVec3<float> grenade = marker.mGrenade.GetState().GetPhyPosQuat().mPos;
        const GVec3<float> offset = grenade - position;
        marker.mDistanceSq = Dot(offset, offset);
        if (marker.mCheckCounter > 9 && level != nullptr) {
            marker.mCheckCounter = 0;
            const GVec3<float> eye = player.GetState().GetEye();
            const GVec3<float> towards = grenade - eye;
            const float distance = Length(towards);
            // In sight when nothing lies between the eye and the grenade: the
            // ray stops short of it, so that neither its own body nor the
            // floor it lies on hides it.
            TTraceRayParameters ray;
            ray.origin = eye;
            ray.ray = Normalize(towards) * std::max(distance - kGrenadeSightMargin, 0.0f);
            ray.ignoredEntity = player.GetImpl();
            marker.mVisible = !(distance > kGrenadeSightMargin) || !level->GetRays().TraceRay(ray).hit;
        }
    }
}

void CHUD::ShowDamageMark(const GVec3<float>& source) {
    for (TDamageMark& mark : mDamageMarks) {
        if (Length(mark.mSource - source) < 0.5f) {
            mark.mTicks = MAX_HUD_DAMAGE_VALUE;
            return;
        }
    }
    TDamageMark mark;
    mark.mSource = source;
    mark.mAngle = 666.0f;
    mark.mTicks = MAX_HUD_DAMAGE_VALUE;
    mDamageMarks.push_back(mark);
}

void CHUD::DamageReceived(float amount, bool inVehicle) {
    mDamageLevel = amount > 0.0f ? std::max(mDamageLevel + amount, 3.0f) : 0.0f;
    mHitInVehicle = inVehicle;
}

void CHUD::UpdateDamageMarks(const GVec3<float>& player) {
    gfx::CScnCam* camera = mCamera.Get();
    if (camera == nullptr) {
        return;
    }
    GVec3<float> look;
    camera->GetLookAt(look);
    const float limit = camera->GetFOV(true) - 0.1746f;
    const float lookYaw = Direction2Yaw(look);
    for (size_t i = 0; i < mDamageMarks.size();) {
        TDamageMark& mark = mDamageMarks[i];
        if (mark.mTicks == 0) {
            mDamageMarks.erase(mDamageMarks.begin() + std::ptrdiff_t(i));
            continue;
        }
        const float a = DiffAngles(Direction2Yaw(mark.mSource - player), lookYaw);
        float s;
        if (std::fabs(a) <= limit) {
            s = a * (kPi / 2.0f) / limit;
        } else if (std::fabs(a) >= kPi / 2.0f) {
            s = a;
        } else {
            s = a < 0.0f ? -kPi / 2.0f : kPi / 2.0f;
        }
        mark.mAngle = s - kPi / 2.0f;
        --mark.mTicks;
        ++i;
    }
}

}  // namespace GR4
}  // namespace vdl
