/*
 * Plays a short hint on the invite screen, once: an arrow and its label jump between two places
 * and then vanish. Time is counted in updates, not milliseconds; Update advances the frame,
 * GetMoves says which properties change at that frame, and the setting
 * "invite_friends_arrow_shown" keeps the hint from playing again.
 */
#include "multiplayer/CInviteFriendsAnimations.h"
#include "ids/GIDs.h"

#include "core/CGameEngine.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/CSettings.h"
#include "krt/mem/Mem.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr uint32_t kLastFrame = 100;

}  // namespace

// Most frames give no moves and the controls stay where they are. Frames 5, 10, 30, 50, 70 and 90
// put the pair at the outer place, 20, 40, 60 and 80 at the inner one.
uint32_t CInviteFriendsAnimations::GetMoves(uint32_t n, TMove (&moves)[kMaxMoves]) {
    const float J = gIpadVersion ? 2.1333334f : 1.0f;
    const float M = gIpadVersion ? 2.4f : 1.0f;
    // Added to the label's height after scaling, so it is not scaled itself: on an iPad frame 1
    // gives 8 + 284 * 2.4 = 689.6.
    const float L = gIpadVersion ? 8.0f : sal::ReferenceResolution::mDoubleResolutionSprites ? 1.0f : -1.0f;
    uint32_t count = 0;
    auto move = [&](const char* control, uint32_t property, float value) {
        moves[count++] = {control, property, value};
    };
    if (n == 1) {
        move("arrowlabel", gui::PROP_Y, L + 284.0f * M);
    } else if (n == 5 || (n >= 10 && n <= 99 && n % 20 == 10)) {
        move("arrow", gui::PROP_X, 160.0f * J);
        move("arrowlabel", gui::PROP_X, 178.0f * J);
    } else if (n >= 10 && n <= 99 && n % 20 == 0) {
        const float in = gIpadVersion ? 0.8f * J : J;
        move("arrow", gui::PROP_X, 130.0f * in);
        move("arrowlabel", gui::PROP_X, 148.0f * in);
    } else if (n == kLastFrame) {
        // The longest case with six moves; `moves` has no bounds check, so kMaxMoves must cover
        // any move added here.
        move("arrow", gui::PROP_X, 100.0f * J);
        move("arrow", gui::PROP_Y, 320.0f * M);
        move("arrow", gui::PROP_ALPHA, 0.0f);
        move("arrowlabel", gui::PROP_X, 128.0f * J);
        move("arrowlabel", gui::PROP_Y, L + 326.0f * M);
        move("arrowlabel", gui::PROP_ALPHA, 0.0f);
    }
    return count;
}

void CInviteFriendsAnimations::Update(uint32_t) {
    CGameEngine* engine = CGameEngine::Existing();
    gui::CSettings* settings = mSettings != nullptr ? mSettings : engine != nullptr ? engine->mSettings : nullptr;
    gui::CGuiSystem* guiSystem = mGuiSystem != nullptr ? mGuiSystem : engine != nullptr ? engine->mGuiSystem : nullptr;
    const gui::CSettings::TStr shownKey("invite_friends_arrow_shown");
    if (settings != nullptr && settings->GetTReal(shownKey) > 0.0f) {
        // The increment below then makes this frame 101, which has no moves, so an already shown
        // hint leaves both controls untouched.
        mFrame = kLastFrame;
    }
    const uint32_t n = ++mFrame;
    TMove moves[kMaxMoves];
    const uint32_t count = GetMoves(n, moves);
    // Without a GUI system the frames still count, and a control that is not found is skipped
    // without stopping the others.
    for (uint32_t i = 0; i < count && guiSystem != nullptr; ++i) {
        if (gui::CControl* control = guiSystem->FindControl(gui::CGuiSystem::TStr(moves[i].control))) {
            control->SetPropertyTReal(moves[i].property, moves[i].value, true);
        }
    }
    // Stored only at the last frame, so a hint cut short does not count as shown.
    if (n == kLastFrame && settings != nullptr) {
        settings->SetTReal(shownKey, 1.0f);
    }
}

void CInviteFriendsAnimations::End() {
    this->~CInviteFriendsAnimations();
    krt::mem::Free(this);
}

const gui::IGameModule::TStr& CInviteFriendsAnimations::GetModuleName() {
    static const TGID name("InviteFriendsAnimations");
    return name;
}

}  // namespace GR4
}  // namespace vdl
