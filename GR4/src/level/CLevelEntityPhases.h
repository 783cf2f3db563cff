// The entities' phases of the level's tick and frame, each one pass over the
// entity list, newest first: the tick's start, awareness, intention,
// physics, visuals (where the local player's controller gathers its aim
// candidates), the damage clear and the requests and events (pick-up and
// throw-back queries answered, by the running match when there is one);
// the frame's level of detail and shadows by the distance to the player,
// the entities' frame and their weapon lasers. The level runs them in its
// fixed order. Main thread only.
#pragma once

#include "level/LevelTypes.h"

namespace vdl {
namespace GR4 {

class CEntityImpl;
class CEntityRegistry;
class CLevelMatchHost;

class CLevelEntityPhases {
public:
    // The level's entities, its match host, its player (null without one)
    // and its elapsed ticks; they outlive the phases.
    CLevelEntityPhases(CEntityRegistry& entities, CLevelMatchHost& match, CEntityImpl* const& player,
                       const uint32_t& ticks)
        : mEntities(entities), mMatch(match), mPlayer(player), mTicks(ticks) {}

    // One of the tick's entity phases; any other phase does nothing.
    void Tick(ETickPhase phase);
    // The entity's pick-up and throw-back queries: asked of a running match,
    // else granted at once (a throw-back logged with the grenade's place).
    void ProcessRequests(CEntityImpl& entity);

    // The frame's: level of detail and shadows (nothing without a player),
    // the entities' frame at the frame's fraction of a tick, the weapon
    // lasers.
    void FrameLevelOfDetail();
    void Frame(float fraction);
    void FrameLasers();

private:
    CEntityRegistry& mEntities;
    CLevelMatchHost& mMatch;
    CEntityImpl* const& mPlayer;
    const uint32_t& mTicks;
};

}  // namespace GR4
}  // namespace vdl
