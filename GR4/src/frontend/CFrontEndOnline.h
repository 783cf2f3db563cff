// The front end's online hooks, the operations the multiplayer screens
// trigger: the session type and the texts those screens read, the
// selector's mode, the player's name for a match, the player's copy of the
// match settings, and the pending invitation (ignored, dropped, accepted).
// Lives in the front end; reads and writes its engine's settings, raises its
// UI actions and reaches the multiplayer modules the engine made. Main
// thread only.
#pragma once

namespace vdl {
namespace GR4 {

class CEngine;

class CFrontEndOnline {
public:
    explicit CFrontEndOnline(CEngine& engine) : mEngine(engine) {}
    CFrontEndOnline(const CFrontEndOnline&) = delete;
    CFrontEndOnline& operator=(const CFrontEndOnline&) = delete;

    // The session type chosen on the multiplayer screen.
    void SetupBluetoothMode();
    void SetupOnlineMode();
    void SetupLocalWifiMode();
    // Raises "AVAILABLE" or "NOT_AVAILABLE" (with its error message).
    void CheckOnlineAvailable();
    // Raises "Online" or "Local" by the chosen session type.
    void CheckMultiplayerMode();
    // The typed name, cleaned, becomes the multiplayer module's player name.
    void SetupMultiplayerName();
    // The match settings copied to and back from the player's copies.
    void OnSaveMPConfig();
    void OnRestoreMPConfig();
    void IgnoreInvitation();
    void OnRemovePendingInvitation();
    // The notice's touch: marks the pending invitation accepted and raises
    // "AcceptInvitation_done"; nothing when none is pending.
    void AcceptInvitation();
    // The signed-in screen: raises "AcceptedInvitationPending" while the
    // accepted invitation is still the pending one, so that it is joined.
    void CheckAcceptedInvitation();

private:
    // Raises the action in the UI state machine (nothing without one).
    void RaiseAction(const char* action);
    // Writes a text setting (nothing without settings).
    void SetText(const char* key, const char* text);

    CEngine& mEngine;
};

}  // namespace GR4
}  // namespace vdl
