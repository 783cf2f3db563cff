// The HUD's small displays: the icon fly-out animations, icons,
// highlights, the full-screen fade, the letterbox bars and the per-tick
// displays; messages.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "core/CGameEngine.h"
#include "scene/CHUD.h"
#include "scene/CWeapon.h"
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

void CHUD::ShowIcon(EIcon icon) {
    if (CHUDIcons::IsAllyIcon(icon)) {
        SetAllyIcon(icon);
    } else if (icon == CHUDIcons::eIconAim) {
        mOwnPlayer.mAimVisible = true;
    } else {
        mIcons.Show(icon);
    }
}

void CHUD::HideIcon(EIcon icon) {
    if (CHUDIcons::IsAllyIcon(icon)) {
        mIcons.SetAlly(gfxGuiSpriteDesc());
    } else if (icon == CHUDIcons::eIconAim) {
        mOwnPlayer.mAimVisible = false;
    } else {
        mIcons.Hide(icon);
    }
}

void CHUD::SetAllyIcon(EIcon icon) {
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

void CHUD::AnimateIcon(EIcon icon) {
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

}  // namespace GR4
}  // namespace vdl
