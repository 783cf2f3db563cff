// The invite-friends hint, once per installation: the open screens'
// controls "arrow" and "arrowlabel" swing in and out for about a hundred
// module updates, then settle and fade, and the setting
// "invite_friends_arrow_shown" keeps them still from then on. Counted in
// updates, not time. Main thread only.
#pragma once

#include <cstdint>

#include "gui/IGameModule.h"

namespace vdl {
namespace gui {
class CGuiSystem;
class CSettings;
}  // namespace gui
namespace GR4 {

class CInviteFriendsAnimations : public gui::IGameModule {
public:
    // Null GUI system and settings: the front end's.
    explicit CInviteFriendsAnimations(gui::CGuiSystem* guiSystem = nullptr, gui::CSettings* settings = nullptr)
        : mGuiSystem(guiSystem), mSettings(settings) {}

    virtual void Begin() { mFrame = 0; }
    // A missing control is skipped; the other still moves.
    void Update(uint32_t milliseconds) override;
    // Destroys and frees the module (engine allocator).
    void End() override;
    const TStr& GetModuleName() override;

    // One property change of update n: the control ("arrow" or
    // "arrowlabel"), the property (x, y or alpha) and its value.
    struct TMove {
        const char* control;
        uint32_t property;
        float value;
    };
    static constexpr uint32_t kMaxMoves = 6;
    // The changes of update n (1-based) into `moves`; their count.
    static uint32_t GetMoves(uint32_t n, TMove (&moves)[kMaxMoves]);

private:
    friend struct CInviteFriendsAnimationsProbe;
    uint32_t mFrame = 0;
    gui::CGuiSystem* mGuiSystem;
    gui::CSettings* mSettings;
};

}  // namespace GR4
}  // namespace vdl
