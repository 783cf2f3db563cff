// The friend-request notice that slides in over any screen while an
// invitation is pending: an icon and a box with the translated "You have a
// friend request". Hidden -> sliding in (1 s) -> shown (4 s) -> folded, the
// box gone and the icon kept (15 s) -> sliding out (1 s) -> hidden; the end
// of the folded time drops the pending invitation. A touch released on it
// raises "InvitationAccepted", unless CIdleInvitationDisplay is active.
// Drawn from sprites in a batch of its own on the top GUI layer
// "GR4_Invitations". sInstance is the live pop-up. Main thread only.
#pragma once

#include <cstdint>

#include "multiplayer/COverlayBatch.h"
#include "gui/IGameModule.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {
struct CContext;
}
namespace GR4 {

class CInvitationDisplay : public gui::IGameModule {
public:
    enum EState : int32_t { eHidden = -1, eSlidingIn = 0, eSlidingOut = 1, eShown = 2, eFolded = 3 };

    // GUI reference units.
    static const float BOX_OFFSET;
    static const float BOX_HEIGHT;
    static const float ICON_WIDTH;
    // The reference width when the reference resolution is on, else the
    // display width; set by the constructor.
    static float SCREEN_BORDER;

    // Null context: the front end's.
    explicit CInvitationDisplay(gui::CContext* context = nullptr);
    ~CInvitationDisplay() override;

    void SetContext(gui::CContext* context);
    // Starts the sequence, only when hidden.
    void OnShowInvitation();
    // Hidden at once.
    void OnHideInvitation();
    // Re-reads "left_handed" and re-makes the text sprite when the
    // translation changed other than in letter case.
    void UpdateFromSettings();
    // The level is running: the notice enters from the left unless the
    // controls are left-handed.
    void SetInLevel(bool inLevel) { mInLevel = inLevel; }

    void Render() override;
    // `milliseconds` is the engine clock; the first update after showing
    // counts no time.
    void Update(uint32_t milliseconds) override;
    void OnMouseEvent(const krt::input::TMouseEvent& event) override;
    void OnLeave() override;
    // Detaches, then destroys and frees the pop-up (engine allocator).
    void End() override;
    const TStr& GetModuleName() override;

    EState GetState() const { return EState(mState); }
    const gfxGuiSpriteBatchObj& GetBatch() const { return mBatch.Get(); }

    static CInvitationDisplay* sInstance;

private:
    // Its tests read the state's time, the touch area and the sprites
    // through CInvitationDisplayProbe.
    friend struct CInvitationDisplayProbe;

    void DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, float width, float height,
                    const GVec4<float>& colour, float angle);
    void Hide();

    int32_t mState = eHidden;
    uint32_t mLastTime = 0;
    uint32_t mStateTime = 0;
    gfxGuiSpriteDesc mIcon;
    gfxGuiSpriteDesc mBox;
    gfxGuiSpriteDesc mTextSprite;
    krt::HashString<krt::CHStrMgrCS> mText;
    gui::CContext* mContext = nullptr;
    COverlayBatch mBatch;
    float mTouchRect[4] = {};
    bool mInLevel = false;
    bool mLeftHanded = false;
};

// While entered, touches on the invitation pop-up do nothing; a state that
// lists it runs the pop-up too.
class CIdleInvitationDisplay : public gui::IGameModule {
public:
    void OnEnter() override { mActive = true; }
    void OnLeave() override { mActive = false; }
    // Destroys and frees the module (engine allocator).
    void End() override;
    uint32_t GetDependencyCount() override { return 1; }
    TStr GetDependency(uint32_t index) override;
    const TStr& GetModuleName() override;

    static bool mActive;
};

}  // namespace GR4
}  // namespace vdl
