// The local multiplayer game mode: the single-player mode's triggers, pause
// button, ticks and rendering, plus the match level's load, the player's
// respawn and the forced end of the match. Pausing waits for the level to
// load; a game over leaves the player in control.
#pragma once

#include "game/CFPSGame.h"

namespace vdl {
namespace GR4 {

struct TLobby;

class CMultiplayer : public CFPSGame {
public:
    // `lobby`: the front end's, whose match configuration the match reads;
    // not owned, outlives the mode (null: none).
    CMultiplayer(IGameManager& manager, const TLobby* lobby, CHUDResources& hud, CWeaponLibrary* weapons = nullptr)
        : CFPSGame(manager, hud, weapons), mLobby(lobby) {}
    ~CMultiplayer() override;
    const char* GetName() override { return "CMultiplayer"; }
    // Ends a mode initialised before, then binds the 17 triggers and the
    // three of the match.
    bool Init() override;
    // Only once initialised: removes the match's triggers, then ends as the
    // single-player mode does.
    void End() override;
    // Queues "gameover" only.
    void GameOver() override;

    // Triggers "LoadMultiplayerLevel", "Respawn" and "ForceEndOfMatch".
    // The level of "current_multiplayer_level" among the library's
    // multiplayer levels (its first file), load type 9, with its match on
    // the front end's game session installed; raises nothing.
    void OnLoadMultiplayerLevel();
    void OnRespawn();
    void OnForceEndOfMatch();

private:
    friend struct CMultiplayerProbe;
    bool mInitialised = false;

private:
    const TLobby* mLobby;
};

}  // namespace GR4
}  // namespace vdl
