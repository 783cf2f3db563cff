// Typed packets (type byte, then the writer's bytes) over the game-play
// keeper's current game, as a peer of the packet session sends them: to the
// session's host player, to one player, or to every other player. Nothing
// without a current game or the target player. Test support: the game itself
// sends no typed packets.
#pragma once

#include "online/client/NetworkSession.h"

#include <cstdint>

namespace vdl {
namespace GR4 {

void SendTypedToHost(const NetworkSession& session, uint8_t type, const PacketWriter& writer);
void SendTypedTo(int32_t playerId, uint8_t type, const PacketWriter& writer);
void BroadcastTyped(uint8_t type, const PacketWriter& writer);

}  // namespace GR4
}  // namespace vdl
