// The GUI module that announces an unlocked achievement, in the menus and in
// the game: the big icon drops in from the top edge while a box with the
// translated title rises from the bottom, both rest for two seconds of
// updates side by side under the top of the screen (the icon's white
// silhouette flashing over it), then slide out. Unlocks wait in a queue
// while a pop-up is up, and while its place is taken: by the HUD's
// objectives panel, or by a button or a text of the screens shown (the main
// menu's Play); they follow one after the other. A pop-up whose place is
// taken while it comes in or rests slides out and waits at the queue's head
// to be shown whole. Always active; it listens to the achievements provider.
// Durations count updates (frames). Positions are pixels of the screen (the
// reference resolution when enabled, else the display), y down. Allocated
// with krt::mem::Alloc; End destroys and frees it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "progress/CAchievementsProvider.h"
#include "gal/galHandles.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/IGameModule.h"
#include "numeric/GVec4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {
struct CContext;
class CTranslate;
}  // namespace gui
namespace GR4 {

class CHUD;

class CAchievementsDisplay : public gui::IGameModule {
public:
    static constexpr uint32_t kDisplayTicks = 60;
    static constexpr int32_t kBoxStartWidth = 220;
    static constexpr int32_t kBoxHeight = 30;
    static constexpr int32_t kBoxWidening = 10;
    // The rest: the icon's top in rows of a 320-row screen (where the HUD's
    // objectives panel begins, under its countdown), the box right of the
    // icon by the gap in columns of a 480-column screen, centred on it.
    static constexpr int32_t kRestTop = 95;
    static constexpr int32_t kRestGap = 8;

    enum EState : int32_t { eIdle = -1, eEntering = 0, eLeaving = 1, eShowing = 2 };

    struct TAchievement {
        gfxGuiSpriteDesc mIcon;
        gfxGuiSpriteDesc mWhite;
        gfxGuiSpriteDesc mText;
        uint32_t mCounter = 0;
        int32_t mState = eIdle;
        EAchievement mAchievement = EAchievement(0);

        // Releases the three textures; counter 0, idle.
        void Reset();
    };

    // `context` and `translate` are the front end's, not owned (either may be
    // null). Listens to the achievements provider, which it creates when it
    // does not exist yet.
    // `hud`: gives the HUD of the level running now, whose objectives panel
    // a notice makes way for (null, or giving null: none).
    using THudSource = std::function<const CHUD*()>;
    CAchievementsDisplay(gui::CContext* context, gui::CTranslate* translate, THudSource hud);
    // Removes the listener too, so a display destroyed without End leaves
    // none behind.
    ~CAchievementsDisplay() override;
    CAchievementsDisplay(const CAchievementsDisplay&) = delete;
    CAchievementsDisplay& operator=(const CAchievementsDisplay&) = delete;

    // Null empties the batch and keeps the pop-up and the queue.
    void SetContext(gui::CContext* context);
    // Shows the achievement, or queues it behind the one up (or while its
    // place is taken).
    void AchievementReached(EAchievement achievement);

    // One step of the pop-up per call; the clock is not read.
    void Update(uint32_t milliseconds) override;
    void Render() override;
    void End() override;
    const TStr& GetModuleName() override { return mName; }

    bool IsUp() const { return static_cast<bool>(mCurrent.mIcon.mTexture); }
    const TAchievement& GetCurrent() const { return mCurrent; }
    const GVec2<int>& GetBoxSize() const { return mBoxSize; }
    // Where Render puts the box and the icon at the current step, and the
    // silhouette's alpha (0 outside the showing state).
    GVec2<float> BoxPositionNow() const;
    GVec2<float> IconPositionNow() const;
    float WhiteAlphaNow() const;

    // The screen the pop-up lays itself out on.
    static GVec2<int> ScreenSize();

    // Lays the title out in a box of 220 x 30 widened by 10 until the title
    // fits in two lines, plus 10; a title that does not fit in two lines at
    // the screen's width is laid out at that width (at 220 on a narrower
    // screen). The rendered text.
    gfxGuiSpriteDesc LayOutTitle(const char* title);

    // Its tests read the fields no caller needs through CAchievementsDisplayProbe.
    friend struct CAchievementsDisplayProbe;

    // Whether something the pop-up must not cover lies in the boxes (x0,
    // y0, x1, y1) of its icon and title at rest: the HUD's objectives panel
    // as its last frame drew it, a button or a text of the screens shown.
    bool PlaceTaken(const GVec4<float>& icon, const GVec4<float>& box) const;

private:
    void Show(EAchievement achievement);
    // A pop-up coming in or at rest whose place is taken slides out from
    // where it is and goes back to the queue's head; true when it did.
    bool GiveWayIfPlaceTaken();
    // The rest boxes of the pop-up up, or of one with the starting box and
    // a 64-pixel icon.
    void RestBoxes(GVec4<float>& icon, GVec4<float>& box) const;
    void DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, float width, float height,
                    const GVec4<float>& colour, float angle);
    void DrawRect(float x, float y, float width, float height, const GVec4<float>& colour);
    void DrawBox(const GVec2<float>& position, const GVec2<float>& size, const GVec4<float>& border,
                 const GVec4<float>& fill);
    // The curve from `from` to `to` at the current step.
    float Slide(float from, float to) const;
    CAchievementsProvider::TListener Listener();

    TStr mName;
    gui::CContext* mContext = nullptr;
    gui::CTranslate* mTranslate = nullptr;
    THudSource mHud;
    gfxGuiSpriteBatchObj mBatch;
    gfxGuiLayer mLayer;
    galTexture mWhiteTexture;
    TAchievement mCurrent;
    std::vector<EAchievement> mQueue;
    GVec2<int> mBoxSize{kBoxStartWidth, kBoxHeight};
    GVec2<int> mBoxPosition{0, 0};
    GVec2<float> mIconRest{0.0f, 0.0f};
    float mSpeed = 5.0f;
};

}  // namespace GR4
}  // namespace vdl
