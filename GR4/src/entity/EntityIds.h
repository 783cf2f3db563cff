// The bits of an entity id in a match. The top 4 bits are the owning game
// player id (1 to 15): a player entity's id is game player id << 28, the
// entities a device makes (projectiles, dropped weapons) take that id | the
// device's sequence (never 0), level entities have 0 there.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

// The id of the player entity that owns `id` (its top 4 bits alone).
constexpr uint32_t ParentEntityId(uint32_t id) { return id & 0xF0000000u; }
// The game player id that owns `id`; 0 for a level entity.
constexpr uint8_t GamePlayerIdOf(uint32_t id) { return uint8_t(id >> 28); }
// The device's sequence in `id`; 0 for a player entity itself.
constexpr uint32_t EntitySequenceOf(uint32_t id) { return id & 0x0FFFFFFFu; }
// The player entity's id of a game player id (1 to 15).
constexpr uint32_t PlayerEntityId(uint32_t gamePlayerId) { return gamePlayerId << 28; }

}  // namespace GR4
}  // namespace vdl
