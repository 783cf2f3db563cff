/*
 * Shows unlocked achievements one at a time, as an icon and a framed title that slide in, rest and
 * slide out. The achievements provider calls AchievementReached, which shows the achievement at
 * once or queues it; Update then steps the current one through entering, showing and leaving, and
 * takes the next from the queue. Both they and Render ask PlaceTaken whether the HUD's objective
 * panel or a gui control needs the same area, and a notice that must give way goes back to the
 * front of the queue. Render derives positions from the state and its tick counter, using the rest
 * positions that Show has laid out.
 */
#include "game/CAchievementsDisplay.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/CSingleton.h"
#include "core/CGameEngine.h"
#include "scene/CHUD.h"
#include "utils/FramedBox.h"
#include "gui/CAssetManager.h"
#include "gui/CContext.h"
#include "gui/CControl.h"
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

// Null when the context or its gui system is missing; callers then go on without icons or the
// pixel texture.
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

// SetContext runs before the listener is registered, so the batch is set up by the time an unlock
// can arrive. mSpeed is the length of a slide in Update calls, fixed here: a screen 320 high gives
// 5, one 768 high gives 12.
CAchievementsDisplay::CAchievementsDisplay(gui::CContext* context, gui::CTranslate* translate, THudSource hud)
    : mName("AchievementsDisplay"), mTranslate(translate), mHud(std::move(hud)) {
    SetContext(context);
    CSingleton<CAchievementsProvider>::Get().AddAchievementUnlockedDelegate(Listener());
    mSpeed = float(ScreenSize().y) / 64.0f;
}

CAchievementsDisplay::~CAchievementsDisplay() {
    // The provider may already be gone at shutdown, so it is looked up by pointer, not by
    // reference.
    if (CAchievementsProvider* provider = CSingleton<CAchievementsProvider>::GetPointer()) {
        provider->RemoveAchievementUnlockedDelegate(Listener());
    }
    mQueue.clear();
    mCurrent.Reset();
    mWhiteTexture = galTexture();
    mBatch = gfxGuiSpriteBatchObj();
}

// Built afresh on each call; registering and removing both go through here so that the two
// delegates name the same object and method.
CAchievementsProvider::TListener CAchievementsDisplay::Listener() {
    return CAchievementsProvider::TListener(this, &CAchievementsDisplay::AchievementReached);
}

GVec2<int> CAchievementsDisplay::ScreenSize() {
    if (sal::ReferenceResolution::mEnabled) {
        return GVec2<int>(sal::ReferenceResolution::mReferenceWidth, sal::ReferenceResolution::mReferenceHeight);
    }
    const float width = sal::ReferenceResolution::GetDisplayWidth();
    const float height = sal::ReferenceResolution::GetDisplayHeight();
    // The range test comes before the cast because converting an out-of-range float to int is
    // undefined. NaN fails both comparisons and also gives 0.
    return GVec2<int>(width > 0.0f && width < 1e6f ? int(width) : 0, height > 0.0f && height < 1e6f ? int(height) : 0);
}

// May be called again with another context: the white texture is fetched anew, while the batch and
// layer are made once and kept. A null context just empties the batch.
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
    GVec4<float> icon, box;
    RestBoxes(icon, box);
    // A non-empty queue also forces queuing, even with nothing up, so that a new unlock can't
    // overtake those still waiting for the place.
    if (IsUp() || !mQueue.empty() || PlaceTaken(icon, box)) {
        mQueue.push_back(achievement);
        return;
    }
    Show(achievement);
}

// Gives both rectangles as left, top, right, bottom. While a notice is up they are its real rest
// boxes, not its sliding position; otherwise they are an estimate for the next one, since its icon
// and title width are not known until Show.
void CAchievementsDisplay::RestBoxes(GVec4<float>& icon, GVec4<float>& box) const {
    GVec2<float> iconAt = mIconRest, iconSize(mCurrent.mIcon.mWidth, mCurrent.mIcon.mHeight);
    GVec2<float> boxAt(float(mBoxPosition.x), float(mBoxPosition.y)), boxSize(float(mBoxSize.x), float(mBoxSize.y));
    if (!IsUp()) {
        const GVec2<int> screen = ScreenSize();
        // Gaps and tops are in units of a 480 by 320 screen and scale with the real one: at 960
        // wide the gap doubles.
        const float gap = float(screen.x * kRestGap / 480);
        iconSize = GVec2<float>(64.0f, 64.0f);
        boxSize = GVec2<float>(float(kBoxStartWidth + kBoxWidening), float(kBoxHeight));
        iconAt = GVec2<float>(float(screen.x / 2) - (iconSize.x + gap + boxSize.x) / 2.0f,
                              float(screen.y * kRestTop / 320));
        boxAt = GVec2<float>(iconAt.x + iconSize.x + gap, iconAt.y + iconSize.y / 2.0f - boxSize.y / 2.0f);
    }
    icon = GVec4<float>(iconAt.x, iconAt.y, iconAt.x + iconSize.x, iconAt.y + iconSize.y);
    box = GVec4<float>(boxAt.x, boxAt.y, boxAt.x + boxSize.x, boxAt.y + boxSize.y);
}

bool CAchievementsDisplay::PlaceTaken(const GVec4<float>& icon, const GVec4<float>& box) const {
    const auto meets = [&icon, &box](const GVec4<float>& b) {
        // The comparisons are strict, so boxes that merely share an edge don't overlap.
        const auto overlaps = [&b](const GVec4<float>& a) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; };
        return overlaps(icon) || overlaps(box);
    };
    if (const CHUD* hud = mHud ? mHud() : nullptr) {
        std::vector<CHUDBatch::TElementBox> drawn;
        hud->Batch().DrawnBoxes(drawn);
        for (const CHUDBatch::TElementBox& element : drawn) {
            if (element.mElement == CHUD::eElementObjectivePanel && meets(element.mBox)) return true;
        }
        // The panel that the HUD's next frame draws: it lists objectives and
        // its game layers show.
        if (!hud->WasHiddenLastFrame() && hud->Messages().ListsObjectives()) return true;
    }
    if (mContext != nullptr && mContext->mGuiSystem != nullptr) {
        std::vector<gui::CGuiSystem::TShownControl> shown;
        mContext->mGuiSystem->GetShownControls(shown);
        for (const gui::CGuiSystem::TShownControl& item : shown) {
            // Controls that are neither focusable nor text labels, such as plain backgrounds,
            // don't hold the notice back.
            const bool pressed = item.mControl->IsFocusable();
            const bool text = std::strcmp(item.mControl->GetClassName(), "CTextLabel") == 0;
            if ((pressed || text) && meets(GVec4<float>(item.mMin.x, item.mMin.y, item.mMax.x, item.mMax.y))) {
                return true;
            }
        }
    }
    return false;
}

// Finds a box width at which the title takes at most two lines, and leaves it in mBoxSize, which
// Show needs for centring. Each retry makes the box wider, up to the screen's width, so the loop
// ends.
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
            // The sprite is still made from the narrower layout; this extra step leaves room
            // between the text and the frame.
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
    // Must come before the positions below, as it sets mBoxSize.
    mCurrent.mText = LayOutTitle(title != nullptr ? title : "");
    mCurrent.mAchievement = achievement;
    const GVec2<int> screen = ScreenSize();
    const int32_t gap = screen.x * kRestGap / 480;
    const int32_t iconWidth = int32_t(mCurrent.mIcon.mWidth), iconHeight = int32_t(mCurrent.mIcon.mHeight);
    // Icon, gap and box are centred as one group. With a 64 wide icon, a gap of 8 and a box of 200
    // on a 480 wide screen, left is 240 - 272 / 2 = 104 and the box starts at 176.
    const int32_t left = screen.x / 2 - (iconWidth + gap + mBoxSize.x) / 2, top = screen.y * kRestTop / 320;
    mIconRest = GVec2<float>(float(left), float(top));
    mBoxPosition = GVec2<int>(left + iconWidth + gap, top + iconHeight / 2 - mBoxSize.y / 2);
}

// The argument is ignored: durations count calls, not elapsed time.
void CAchievementsDisplay::Update(uint32_t) {
    GVec4<float> icon, box;
    if (!IsUp()) {
        if (mQueue.empty()) return;
        RestBoxes(icon, box);
        if (PlaceTaken(icon, box)) return;
        const EAchievement next = mQueue.front();
        mQueue.erase(mQueue.begin());
        Show(next);
        return;
    }
    if (GiveWayIfPlaceTaken()) return;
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
                // After the reset this yields the estimated boxes for the next notice, no longer
                // those of the one that left.
                RestBoxes(icon, box);
                if (!mQueue.empty() && !PlaceTaken(icon, box)) {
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

bool CAchievementsDisplay::GiveWayIfPlaceTaken() {
    // A leaving notice is excluded: it is already clearing the place, and one that gave way would
    // otherwise be queued a second time.
    if (!IsUp() || (mCurrent.mState != eEntering && mCurrent.mState != eShowing)) return false;
    GVec4<float> icon, box;
    RestBoxes(icon, box);
    if (!PlaceTaken(icon, box)) return false;
    // Out from where it is; shown whole once its place is free.
    mQueue.insert(mQueue.begin(), mCurrent.mAchievement);
    // An interrupted entry leaves in as many ticks as it has been entering: with mSpeed 5 and
    // counter 2, leaving starts at 3 and has 2 ticks to go. A resting notice starts at 0 and takes
    // the full slide.
    const float counter = mCurrent.mState == eEntering ? mSpeed - float(mCurrent.mCounter) : 0.0f;
    mCurrent.mState = eLeaving;
    mCurrent.mCounter = counter > 0.0f ? uint32_t(counter) : 0u;
    return true;
}

float CAchievementsDisplay::Slide(float from, float to) const {
    // A zero mSpeed, from an unknown screen height, would divide by zero; the slide then counts as
    // finished.
    const float t = mSpeed > 0.0f ? float(mCurrent.mCounter) / mSpeed : 1.0f;
    // The two weights add up to 1 and slow the motion towards its end: halfway in time, at t =
    // 0.5, three quarters of the way is done.
    const float eased = t * (2.0f - t);
    switch (mCurrent.mState) {
        case eEntering: return (1.0f - t) * (1.0f - t) * from + eased * to;
        case eLeaving: return (1.0f - t) * (1.0f - t) * to + eased * from;
        default: return to;
    }
}

GVec2<float> CAchievementsDisplay::BoxPositionNow() const {
    // The box comes up from below the screen's bottom edge, while the icon comes down from above
    // the top.
    const float hidden = float(ScreenSize().y);
    return GVec2<float>(float(mBoxPosition.x), Slide(hidden, float(mBoxPosition.y)));
}

GVec2<float> CAchievementsDisplay::IconPositionNow() const {
    return GVec2<float>(mIconRest.x, Slide(-mCurrent.mIcon.mHeight, mIconRest.y));
}

float CAchievementsDisplay::WhiteAlphaNow() const {
    if (mCurrent.mState != eShowing) return 0.0f;
    // The white flash fades over five ticks of the showing state: 1.0 at counter 0, 0.4 at 3, and
    // 0 from 5 on.
    return std::min(1.0f, std::max(0.0f, 1.0f - 0.2f * float(mCurrent.mCounter)));
}

void CAchievementsDisplay::Render() {
    mBatch.Clear();
    // The previous frame may have ended in additive mode, which the flash sets below.
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
    if (!IsUp()) return;
    // The modules updated after this one (the level's, completing an
    // objective) may have taken the place since: it is never drawn at rest
    // over what came this frame.
    GiveWayIfPlaceTaken();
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

// Destroys the object and frees its own memory, so it must have been allocated from krt::mem, and
// the pointer is dead after the call.
void CAchievementsDisplay::End() {
    SetContext(nullptr);
    this->~CAchievementsDisplay();
    krt::mem::Free(this);
}

void CAchievementsDisplay::DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, float width,
                                      float height, const GVec4<float>& colour, float angle) {
    // Written as !(x > 0) so that NaN is refused too; the scale below divides by these sizes.
    if (!sprite.mTexture || !(sprite.mWidth > 0.0f) || !(sprite.mHeight > 0.0f) || mBatch.IsEmpty()) return;
    gfxGuiSprite drawn = mBatch.CreateSprite();
    if (drawn.Init(position, sprite, angle, colour, GVec2<float>(width / sprite.mWidth, height / sprite.mHeight))) {
        mBatch.Add(drawn, false);
    }
}

void CAchievementsDisplay::DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) {
    // The white texture is stretched to the wanted size and tinted: a sprite 1 pixel wide drawn
    // 200 wide gets a scale of 200.
    DrawSprite(GVec2<float>(x, y), gfxGuiSpriteDesc(mWhiteTexture), width, height, colour, 0.0f);
}

void CAchievementsDisplay::DrawBox(const GVec2<float>& p, const GVec2<float>& s, const GVec4<float>& border,
                                   const GVec4<float>& fill) {
    DrawFramedBox([this](float x, float y, float w, float h, const GVec4<float>& c) { DrawRect(x, y, w, h, c); },
                  p, s, border, fill);
}

}  // namespace GR4
}  // namespace vdl
