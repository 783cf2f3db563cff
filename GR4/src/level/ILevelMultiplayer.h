// The multiplayer part of a level as the multiplayer game mode reaches it:
// respawning the local player and ending the match. The match layer fills it
// in; a level without one is played without a match.
#pragma once

namespace vdl {
namespace GR4 {

class ILevelMultiplayer {
public:
    virtual ~ILevelMultiplayer() = default;
    virtual void RespawnPlayer() = 0;
    // `forced`: the UI ends the match before its own end.
    virtual void EndOfMatch(bool forced) = 0;
};

}  // namespace GR4
}  // namespace vdl
