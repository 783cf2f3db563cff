// A one-line system error at the bottom of the screen, over every other GUI
// layer: the translated message rises from below the bottom edge during
// ERROR_ANIMATION_TICKS updates, stays, and sinks back during the last
// ERROR_ANIMATION_TICKS of ERROR_DISPLAY_TICKS. Counted in module updates
// (one per frame). Created by the front end and owned by its state machine,
// active for the whole run; Find reaches it there. Main thread only.
#pragma once

#include <cstdint>

#include "multiplayer/COverlayBatch.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "gui/IGameModule.h"

namespace vdl {
namespace gui {
struct CContext;
class CStateManager;
}
namespace GR4 {

// The match configurations of the front end's multiplayer modules show their
// refusals here (IMatchErrors).
class CSystemErrorsDisplay : public gui::IGameModule, public IMatchErrors {
public:
    static const uint32_t ERROR_DISPLAY_TICKS;
    static const uint32_t ERROR_ANIMATION_TICKS;

    // Null context: the front end's.
    explicit CSystemErrorsDisplay(gui::CContext* context = nullptr);
    ~CSystemErrorsDisplay() override;

    // Creates the batch and its top layer "GR4_SystemErrors" on the first
    // context with a GUI; null clears the batch.
    void SetContext(gui::CContext* context);
    // Shows the translation of the key, replacing a message still showing
    // and restarting its timing. Without a text provider the timing starts
    // with the previous text.
    void ShowSystemError(const TStr& key);
    void ShowMatchError(const char* key) override;

    void Render() override;
    void Update(uint32_t milliseconds) override;
    // Detaches, then destroys and frees the display (made with the engine
    // allocator).
    void End() override;
    const TStr& GetModuleName() override;

    // The display among the modules of `states` (null without states or
    // without one), which the state machine ends when it goes.
    static CSystemErrorsDisplay* Find(const gui::CStateManager* states);

private:
    // Its tests read the message's state, place, text and batch through
    // CSystemErrorsDisplayProbe.
    friend struct CSystemErrorsDisplayProbe;

    gui::CContext* mContext = nullptr;
    COverlayBatch mBatch;
    gfxGuiSpriteDesc mTextSprite;
    bool mVisible = false;
    uint32_t mCounter = 0;
    float mY = 0.0f;
};

}  // namespace GR4
}  // namespace vdl
