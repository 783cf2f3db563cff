/*
 * Runs the friend-request notice as a small timed state machine and draws it as three sprites.
 * Update adds up the time in the current state and moves to the next one; Render turns that state
 * and time into positions, refills the batch and records the rectangle that OnMouseEvent tests.
 * Touches are therefore judged against the last drawn position. Hide is the common way out for a
 * touch, a withdrawn invitation and leaving.
 */
#include "multiplayer/CInvitationDisplay.h"
#include "ids/GIDs.h"

#include <algorithm>
#include <cmath>

#include "core/CGameEngine.h"
#include "multiplayer/Invitations.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CAssetManager.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "krt/mem/Mem.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

const float CInvitationDisplay::BOX_OFFSET = 30.0f;
const float CInvitationDisplay::BOX_HEIGHT = 40.0f;
const float CInvitationDisplay::ICON_WIDTH = 40.0f;
float CInvitationDisplay::SCREEN_BORDER = 480.0f;
CInvitationDisplay* CInvitationDisplay::sInstance = nullptr;
bool CIdleInvitationDisplay::mActive = false;

namespace {

// Render divides the state time by 1000 to get the curve parameter, so a different slide length
// needs the same change there.
constexpr uint32_t kSlideMilliseconds = 1000;
constexpr uint32_t kShownMilliseconds = 4000;
constexpr uint32_t kFoldedMilliseconds = 15000;

// The quadratic Bezier curve through p0, p1, p2 at t.
float Bezier(float p0, float p1, float p2, float t) {
    // The callers pass p1 equal to p2, which starts fast and slows towards the end: from -40 to 0,
    // t = 0.5 gives -10, three quarters of the way in half the time.
    const float u = 1.0f - t;
    return u * u * p0 + 2.0f * t * u * p1 + t * t * p2;
}

const GVec4<float> kWhite(1.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

// The context is set before UpdateFromSettings runs, because making the text sprite needs its text
// provider.
CInvitationDisplay::CInvitationDisplay(gui::CContext* context) {
    sInstance = this;
    if (context == nullptr && CGameEngine::Existing() != nullptr) {
        context = CGameEngine::Existing()->mGuiContext;
    }
    SetContext(context);
    const bool doubleSprites = sal::ReferenceResolution::mDoubleResolutionSprites;
    gui::CAssetManager* assets =
        context != nullptr && context->mGuiSystem != nullptr ? context->mGuiSystem->GetAssetManager() : nullptr;
    if (assets != nullptr) {
        mIcon = assets->GetSprite(resFileId(doubleSprites ? "sprites/Friend_request_icon_x2.tex"
                                                          : "sprites/Friend_request_icon.tex"));
        mBox = assets->GetSprite(resFileId(doubleSprites ? "sprites/Friend_request_background_x2.tex"
                                                         : "sprites/Friend_request_background.tex"));
    }
    // The double-resolution sprites have twice the size in each direction; halving it keeps the
    // notice equally large on screen.
    if (doubleSprites) {
        for (gfxGuiSpriteDesc* sprite : {&mIcon, &mBox}) {
            sprite->mWidth *= 0.5f;
            sprite->mHeight *= 0.5f;
        }
    }
    // Stretches the box beyond its sprite's own height; Render centres the text and sizes the
    // touch area with this taller value.
    mBox.mHeight *= gIpadVersion ? 2.0f : 1.5f;
    SCREEN_BORDER = float(GuiScreenWidth());
    UpdateFromSettings();
}

CInvitationDisplay::~CInvitationDisplay() {
    // A newer pop-up may already have taken the pointer, and its entry must survive the end of the
    // older one.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CInvitationDisplay::SetContext(gui::CContext* context) {
    mContext = context;
    mBatch.Attach(context, "Invitations", "GR4_Invitations");
}

void CInvitationDisplay::OnShowInvitation() {
    // A second request during the sequence does not restart it or lengthen the time shown.
    if (mState != eHidden) {
        return;
    }
    mState = eSlidingIn;
    mStateTime = 0;
    mLastTime = 0;
}

void CInvitationDisplay::Hide() {
    // Emptied here and not left to the next Render, so no sprites of the notice stay behind if no
    // Render follows.
    mBatch.Clear();
    mState = eHidden;
    mStateTime = 0;
}

void CInvitationDisplay::OnHideInvitation() { Hide(); }

void CInvitationDisplay::OnLeave() { Hide(); }

void CInvitationDisplay::UpdateFromSettings() {
    CGameEngine* engine = CGameEngine::Existing();
    gui::CSettings* settings = engine != nullptr ? engine->mSettings : nullptr;
    // The setting is a number used as a flag; the threshold of 0.5 also counts -1 as set.
    mLeftHanded = settings != nullptr && std::fabs(settings->GetTReal(gui::CSettings::TStr("left_handed"))) > 0.5f;
    gui::CTranslate* translate = engine != nullptr ? engine->mTranslate : nullptr;
    if (translate == nullptr) {
        return;
    }
    const char* text = translate->Translate("You have a friend request");
    // Update calls this on every tick while the notice is visible, so this early return is what
    // avoids making a new text sprite each time.
    if (sal::StrCaseCompare(text, mText.GetText(), -1) == 0 && !mText.IsEmpty()) {
        return;
    }
    mText = krt::HashString<krt::CHStrMgrCS>(text);
    if (mContext == nullptr || mContext->mTextProvider == nullptr) {
        return;
    }
    gui::CTextProvider& provider = *mContext->mTextProvider;
    // The font and colours are set on the context's text provider, not on the sprite, so they must
    // be in place before CreateTextGen.
    provider.SetFont(gIpadVersion ? 7u : 6u);
    provider.mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    provider.SetStrokeColor(gal::TColor(0.0f, 0.0f, 0.0f, 1.0f));
    mTextSprite = provider.CreateTextGen(text, GVec2<int>(128, int(BOX_HEIGHT)), gui::eTextAlignLeft,
                                         gui::eTextEffectStroke, nullptr)
                      .CreateSprite(mContext, false);
    provider.mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void CInvitationDisplay::Update(uint32_t milliseconds) {
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // gives 32. A last time of 0 means no earlier update to measure from.
    const uint32_t elapsed = mLastTime != 0 ? milliseconds - mLastTime : 0u;
    mLastTime = milliseconds;
    if (mState == eHidden) {
        return;
    }
    mStateTime += elapsed;
    // Each change starts the new state at 0 and drops any excess, so one update advances at most
    // one state, however long the gap.
    switch (mState) {
        case eSlidingIn:
            if (mStateTime >= kSlideMilliseconds) {
                mState = eShown;
                mStateTime = 0;
            }
            break;
        case eShown:
            if (mStateTime >= kShownMilliseconds) {
                mState = eFolded;
                mStateTime = 0;
            }
            break;
        case eFolded:
            if (mStateTime >= kFoldedMilliseconds) {
                mState = eSlidingOut;
                mStateTime = 0;
                // Runs once, as the slide out begins. A touch that accepts the notice hides it
                // first, so that path never gets here.
                g_invitationReceived(-1, "Test user");
            }
            break;
        case eSlidingOut:
            if (mStateTime >= kSlideMilliseconds) {
                mState = eHidden;
                mStateTime = 0;
            }
            break;
        default:
            break;
    }
    UpdateFromSettings();
}

void CInvitationDisplay::Render() {
    mBatch.Clear();
    if (mState == eHidden) {
        return;
    }
    // Outside a level the notice always comes from the right; in a level, only with left-handed
    // controls.
    const bool left = mInLevel && !mLeftHanded;
    const float t = float(mStateTime) / 1000.0f;
    const float W = ICON_WIDTH;
    const float O = BOX_OFFSET;
    const float S = SCREEN_BORDER;
    const float w = mBox.mWidth;
    float iconX = 0.0f;
    float boxX = 0.0f;
    switch (mState) {
        case eSlidingIn:
            // With a border of 480 and an icon width of 40, the icon moves from 480, just off the
            // screen, to 440. The curve ends exactly where the shown state puts it, so the change
            // of state causes no jump.
            iconX = left ? Bezier(-W, 0.0f, 0.0f, t) : Bezier(S, S - W, S - W, t);
            boxX = left ? Bezier(-w, O, O, t) : Bezier(S, S - w - O, S - w - O, t);
            break;
        case eShown:
            iconX = left ? 0.0f : S - W;
            boxX = left ? O : S - w - O;
            break;
        case eFolded:
            iconX = left ? 0.0f : S - W;
            // Only the first second of this state moves the box out; after that it must be parked,
            // since t grows past 1 and the curve would run on.
            if (mStateTime < kSlideMilliseconds) {
                boxX = left ? Bezier(O, -w, -w, t) : Bezier(S - w - O, S, S, t);
            } else {
                boxX = left ? -w : S;
            }
            break;
        default:  // sliding out
            iconX = left ? Bezier(0.0f, -W, -W, t) : Bezier(S - W, S, S, t);
            boxX = left ? -w : S;
            break;
    }
    const GVec2<float> icon(iconX, 50.0f);
    const GVec2<float> box(boxX, gIpadVersion ? 35.0f : 50.0f);
    // The touch area is the rectangle around the icon, taken as a square of ICON_WIDTH, and the
    // box. Once folded, the box lies off the screen, so across the screen only the icon's width
    // still reacts.
    const float x0 = std::min(icon.x, box.x);
    const float y0 = std::min(icon.y, box.y);
    const float x1 = std::max(icon.x + W, box.x + mBox.mWidth);
    const float y1 = std::max(icon.y + W, box.y + mBox.mHeight);
    mTouchRect[0] = x0;
    mTouchRect[1] = y0;
    mTouchRect[2] = x1 - x0;
    mTouchRect[3] = y1 - y0;

    // The order matters: the text lies on the box, and the icon comes last because at rest the box
    // reaches 10 units under it.
    DrawSprite(box, mBox, mBox.mWidth, mBox.mHeight, kWhite, 0.0f);
    const GVec2<float> text(box.x + (mBox.mWidth - mTextSprite.mWidth) * 0.5f,
                            box.y + (mBox.mHeight - mTextSprite.mHeight) * 0.5f);
    DrawSprite(text, mTextSprite, mTextSprite.mWidth, mTextSprite.mHeight, kWhite, 0.0f);
    DrawSprite(icon, mIcon, mIcon.mWidth, mIcon.mHeight, kWhite, 0.0f);
}

void CInvitationDisplay::DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, float width,
                                    float height, const GVec4<float>& colour, float angle) {
    // A sprite that was not loaded or made may have no size; skipping it avoids dividing by zero
    // in the scale.
    if (sprite.mWidth > 0.0f && sprite.mHeight > 0.0f) {
        mBatch.Add(position, sprite, GVec2<float>(width / sprite.mWidth, height / sprite.mHeight), colour, angle);
    }
}

void CInvitationDisplay::OnMouseEvent(const krt::input::TMouseEvent& event) {
    // Only a release counts, so a press or a drag across the notice does nothing.
    if (mState == eHidden || CIdleInvitationDisplay::mActive || event.mKind != krt::input::MOUSE_EVENT_UP) {
        return;
    }
    const float x = event.mFX;
    const float y = event.mFY;
    if (x < mTouchRect[0] || y < mTouchRect[1] || x > mTouchRect[0] + mTouchRect[2] ||
        y > mTouchRect[1] + mTouchRect[3]) {
        return;
    }
    if (CGameEngine::Existing() != nullptr && CGameEngine::Existing()->mStateManager != nullptr) {
        CGameEngine::Existing()->mStateManager->RaiseAction(gui::CStateManager::TStr("InvitationAccepted"));
    }
    // Hides even when there is no state machine to take the action.
    Hide();
}

void CInvitationDisplay::End() {
    // The batch is detached while the object is still whole. After the free below, nothing may
    // touch this object, so End must be the last call.
    SetContext(nullptr);
    this->~CInvitationDisplay();
    krt::mem::Free(this);
}

const gui::IGameModule::TStr& CInvitationDisplay::GetModuleName() {
    static const TGID name("InvitationDisplay");
    return name;
}

void CIdleInvitationDisplay::End() {
    // An End without an OnLeave before it would otherwise leave the pop-up deaf to touches, since
    // the flag is static.
    mActive = false;
    this->~CIdleInvitationDisplay();
    krt::mem::Free(this);
}

gui::IGameModule::TStr CIdleInvitationDisplay::GetDependency(uint32_t index) {
    return index == 0 ? TStr("InvitationDisplay") : TStr();
}

const gui::IGameModule::TStr& CIdleInvitationDisplay::GetModuleName() {
    static const TGID name("IdleInvitationDisplay");
    return name;
}

}  // namespace GR4
}  // namespace vdl
