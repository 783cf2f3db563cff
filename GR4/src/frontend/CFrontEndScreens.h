// The front end's screen driving: the UI state machine loaded on the first
// frame and started at "Start", the menus' triggers bound to the operations
// of the engine and its parts, the remote console's words, the actions the
// operations raise, and a pending invitation announced every frame. Lives in the front end and drives its
// engine's state machine (nothing while it has none). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CEngine;

class CFrontEndScreens {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    // The trigger names in binding order and the count the menus rely on.
    static constexpr uint32_t kTriggerCount = 41;
    static const char* GetTriggerName(uint32_t index);
    // The UI state machine the first frame loads: "gui/game.states.bin", or
    // "gui/game.states.lite.bin" in the lite edition. Without it nothing can
    // be shown: the first frame logs an error.
    static const char* StateMachineFile();

    explicit CFrontEndScreens(CEngine& engine) : mEngine(engine) {}
    CFrontEndScreens(const CFrontEndScreens&) = delete;
    CFrontEndScreens& operator=(const CFrontEndScreens&) = delete;

    void BindTriggers();
    // The first frame: the state machine is loaded and enters "Start".
    void OnFrame();
    // Every frame: a pending invitation is shown and announced until it is
    // joined or dropped.
    void AnnounceInvitation();
    // The remote console's words, command first: "RaiseAction <action>" or
    // "SetState <state or trigger>"; anything else, or a missing second word,
    // does nothing.
    void OnCommand(const std::vector<TName>& words);
    // Raises the action in the UI state machine.
    void RaiseAction(const TName& action);

private:
    CEngine& mEngine;
    bool mFirstFrame = true;
};

}  // namespace GR4
}  // namespace vdl
