#include "game/CAchievementsDisplay.h"

#include <algorithm>

#include "core/CSingleton.h"
#include "core/CGameEngine.h"
#include "utils/FramedBox.h"
#include "gui/CAssetManager.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "krt/mem/Mem.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

namespace {

const GVec4<float> kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const GVec4<float> kBoxBorder(1.0f, 1.0f, 1.0f, 0.5f);
const GVec4<float> kBoxFill(0.0f, 0.0f, 0.0f, 0.5f);

gui::CAssetManager* Assets(gui::CContext* context) {
    return context != nullptr && context->mGuiSystem != nullptr ? context->mGuiSystem->GetAssetManager() : nullptr;
}

}  // namespace

void CAchievementsDisplay::TAchievement::Reset() {
    mIcon = gfxGuiSpriteDesc();
    mWhite = gfxGuiSpriteDesc();
    mText = gfxGuiSpriteDesc();
    mCounter = 0;
    mState = eIdle;
}

CAchievementsDisplay::CAchievementsDisplay(gui::CContext* context, gui::CTranslate* translate)
    : mName("AchievementsDisplay"), mTranslate(translate) {
    SetContext(context);
    CSingleton<CAchievementsProvider>::Get().AddAchievementUnlockedDelegate(Listener());
    mSpeed = float(ScreenSize().y) / 64.0f;
}

CAchievementsDisplay::~CAchievementsDisplay() {
    if (CAchievementsProvider* provider = CSingleton<CAchievementsProvider>::GetPointer()) {
        provider->RemoveAchievementUnlockedDelegate(Listener());
    }
    mQueue.clear();
    mCurrent.Reset();
    mWhiteTexture = galTexture();
    mBatch = gfxGuiSpriteBatchObj();
}

CAchievementsProvider::TListener CAchievementsDisplay::Listener() {
    return CAchievementsProvider::TListener(this, &CAchievementsDisplay::AchievementReached);
}

GVec2<int> CAchievementsDisplay::ScreenSize() {
    if (sal::ReferenceResolution::mEnabled) {
        return GVec2<int>(sal::ReferenceResolution::mReferenceWidth, sal::ReferenceResolution::mReferenceHeight);
    }
    const float width = sal::ReferenceResolution::GetDisplayWidth();
    const float height = sal::ReferenceResolution::GetDisplayHeight();
    return GVec2<int>(width > 0.0f && width < 1e6f ? int(width) : 0, height > 0.0f && height < 1e6f ? int(height) : 0);
}

void CAchievementsDisplay::SetContext(gui::CContext* context) {
    mContext = context;
    if (context == nullptr) {
        mBatch.Clear();
        return;
    }
    if (CGameEngine::Existing() != nullptr) {
        mWhiteTexture = CGameEngine::Existing()->mWhiteTexture;
    } else if (gui::CAssetManager* assets = Assets(context)) {
        mWhiteTexture = assets->GetPixelTexture(context);
    }
    gfxGui gui = context->mGfxGui != nullptr ? *context->mGfxGui : gfxGui();
    if (mBatch.IsEmpty() && !gui.IsEmpty()) {
        mBatch = gui.CreateSpriteBatchObj(gfxGui::TName("Achievements"));
        mLayer = gui.CreateLayer(gfxGui::TName("GR4_Achievements"), false);
        // A display made after another draws into the layer already there.
        if (mLayer.IsEmpty()) mLayer = gui.CreateLayer(gfxGui::TName("GR4_Achievements"), true);
        mLayer.AddObj(mBatch);
        gui.SendToTop(mLayer);
    }
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

void CAchievementsDisplay::AchievementReached(EAchievement achievement) {
    if (IsUp()) {
        mQueue.push_back(achievement);
        return;
    }
    Show(achievement);
}

gfxGuiSpriteDesc CAchievementsDisplay::LayOutTitle(const char* title) {
    mBoxSize = GVec2<int>(kBoxStartWidth, kBoxHeight);
    gui::CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider == nullptr) return gfxGuiSpriteDesc();
    const GVec2<int> screen = ScreenSize();
    provider->SetFont(screen.x > 480 ? 7u : 5u);
    for (;;) {
        const gui::CTextGen text =
            provider->CreateTextGen(title, mBoxSize, gui::eTextAlignCenter, gui::eTextEffectStroke, nullptr);
        gui::CText lines;
        text.GenerateText(lines);
        const bool fits = lines.GetLines().size() < 3;
        // A title that needs three lines at every width is laid out across
        // the screen instead of widening the box for ever.
        if (!fits && mBoxSize.x + kBoxWidening <= screen.x) {
            mBoxSize.x += kBoxWidening;
            continue;
        }
        if (fits) {
            mBoxSize.x += kBoxWidening;
        } else if (mBoxSize.x < screen.x) {
            mBoxSize.x = screen.x;
            continue;
        }
        return text.CreateSprite(mContext, false);
    }
}

void CAchievementsDisplay::Show(EAchievement achievement) {
    mCurrent.Reset();
    mCurrent.mState = eEntering;
    if (gui::CAssetManager* assets = Assets(mContext)) {
        mCurrent.mIcon = assets->GetSprite(CAchievementsProvider::GetAchievementIconBig(uint32_t(achievement)));
        mCurrent.mWhite = assets->GetSprite(CAchievementsProvider::GetAchievementIconWhite(uint32_t(achievement)));
    }
    const char* key = CAchievementsProvider::GetAchievementName(uint32_t(achievement));
    const char* title = mTranslate != nullptr ? mTranslate->Translate(key) : key;
    mCurrent.mText = LayOutTitle(title != nullptr ? title : "");
    const GVec2<int> screen = ScreenSize();
    mBoxPosition = GVec2<int>(screen.x / 2 - mBoxSize.x / 2, screen.y * 120 / 320);
}

void CAchievementsDisplay::Update(uint32_t) {
    if (!IsUp()) return;
    ++mCurrent.mCounter;
    switch (mCurrent.mState) {
        case eEntering:
            if (float(mCurrent.mCounter) >= mSpeed) {
                mCurrent.mCounter = 0;
                mCurrent.mState = eShowing;
            }
            break;
        case eShowing:
            if (mCurrent.mCounter >= kDisplayTicks) {
                mCurrent.mState = eLeaving;
                mCurrent.mCounter = 0;
            }
            break;
        case eLeaving:
            if (float(mCurrent.mCounter) >= mSpeed) {
                mCurrent.Reset();
                if (!mQueue.empty()) {
                    const EAchievement next = mQueue.front();
                    mQueue.erase(mQueue.begin());
                    Show(next);
                }
            }
            break;
        default:
            break;
    }
}

float CAchievementsDisplay::Slide(float from, float to) const {
    const float t = mSpeed > 0.0f ? float(mCurrent.mCounter) / mSpeed : 1.0f;
    const float eased = t * (2.0f - t);
    switch (mCurrent.mState) {
        case eEntering: return (1.0f - t) * (1.0f - t) * from + eased * to;
        case eLeaving: return (1.0f - t) * (1.0f - t) * to + eased * from;
        default: return to;
    }
}

GVec2<float> CAchievementsDisplay::BoxPositionNow() const {
    const float hidden = float(ScreenSize().y);
    return GVec2<float>(float(mBoxPosition.x), Slide(hidden, float(mBoxPosition.y)));
}

GVec2<float> CAchievementsDisplay::IconPositionNow() const {
    const GVec2<int> screen = ScreenSize();
    const float restY = float(screen.y) * 100.0f * 0.003125f - mCurrent.mIcon.mHeight / 2.0f;
    return GVec2<float>(float(screen.x / 2) - mCurrent.mIcon.mWidth / 2.0f, Slide(-mCurrent.mIcon.mHeight, restY));
}

float CAchievementsDisplay::WhiteAlphaNow() const {
    if (mCurrent.mState != eShowing) return 0.0f;
    return std::min(1.0f, std::max(0.0f, 1.0f - 0.2f * float(mCurrent.mCounter)));
}

void CAchievementsDisplay::Render() {
    mBatch.Clear();
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
    if (!IsUp()) return;
    const GVec2<float> box = BoxPositionNow();
    DrawBox(box, GVec2<float>(float(mBoxSize.x), float(mBoxSize.y)), kBoxBorder, kBoxFill);
    const TAchievement& shown = mCurrent;
    DrawSprite(GVec2<float>(box.x + 2.0f, box.y + 4.0f + float(mBoxSize.y) / 2.0f - shown.mText.mHeight / 2.0f),
               shown.mText, shown.mText.mWidth, shown.mText.mHeight, kWhite, 0.0f);
    const GVec2<float> icon = IconPositionNow();
    DrawSprite(icon, shown.mIcon, shown.mIcon.mWidth, shown.mIcon.mHeight, kWhite, 0.0f);
    if (shown.mState == eShowing) {
        mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAdditive, true);
        DrawSprite(icon, shown.mWhite, shown.mWhite.mWidth, shown.mWhite.mHeight,
                   GVec4<float>(1.0f, 1.0f, 1.0f, WhiteAlphaNow()), 0.0f);
    }
}

void CAchievementsDisplay::End() {
    SetContext(nullptr);
    this->~CAchievementsDisplay();
    krt::mem::Free(this);
}

void CAchievementsDisplay::DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, float width,
                                      float height, const GVec4<float>& colour, float angle) {
    if (!sprite.mTexture || !(sprite.mWidth > 0.0f) || !(sprite.mHeight > 0.0f) || mBatch.IsEmpty()) return;
    gfxGuiSprite drawn = mBatch.CreateSprite();
    if (drawn.Init(position, sprite, angle, colour, GVec2<float>(width / sprite.mWidth, height / sprite.mHeight))) {
        mBatch.Add(drawn, false);
    }
}

void CAchievementsDisplay::DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) {
    DrawSprite(GVec2<float>(x, y), gfxGuiSpriteDesc(mWhiteTexture), width, height, colour, 0.0f);
}

void CAchievementsDisplay::DrawBox(const GVec2<float>& p, const GVec2<float>& s, const GVec4<float>& border,
                                   const GVec4<float>& fill) {
    DrawFramedBox([this](float x, float y, float w, float h, const GVec4<float>& c) { DrawRect(x, y, w, h, c); },
                  p, s, border, fill);
}

}  // namespace GR4
}  // namespace vdl
