/*
 * Puts a one-byte type in front of a writer's bytes and hands the packet to Transmission, for one
 * player, for the session's host or for everybody in the game. The host variant only looks up the
 * host's id and goes through the single-player one.
 */
#include "online/client/tests/support/TypedPackets.h"

#include "online/client/GamePlay.h"
#include "online/client/Transmission.h"
#include "tests/OnlineProbes.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/player.h"

namespace vdl {
namespace GR4 {

namespace {

// The type takes one byte ahead of the payload, so a writer of 3 bytes gives a packet of 4.
PacketWriter TypedPacket(uint8_t type, const PacketWriter& writer) {
    PacketWriter packet;
    packet.writeByte(type);
    packet.writeBytes(writer.getData(), static_cast<unsigned long>(writer.getLength()));
    return packet;
}

}  // namespace

void SendTypedTo(int32_t playerId, uint8_t type, const PacketWriter& writer) {
    Vexor::GameManager::Game* game = GamePlay::get()->getGame();
    if (game == nullptr)
        return;
    Vexor::GameManager::Player* target = Transmission::getPlayerFromId(game, playerId);
    if (target == nullptr)
        return;
    // Built only once the target is known, and held in a local so that getData() stays valid
    // during the send.
    const PacketWriter packet = TypedPacket(type, writer);
    Transmission::SendTo(game->getLocalPlayer(), target, Transmission::getNetGameLinkForPlayer(target),
                         packet.getData(), packet.getLength(), true);
}

void SendTypedToHost(const NetworkSession& session, uint8_t type, const PacketWriter& writer) {
    SendTypedTo(NetworkSessionProbe(session).GetHostId(), type, writer);
}

void BroadcastTyped(uint8_t type, const PacketWriter& writer) {
    Vexor::GameManager::Game* game = GamePlay::get()->getGame();
    if (game == nullptr)
        return;
    const PacketWriter packet = TypedPacket(type, writer);
    Transmission::SendToAll(game, packet.getData(), packet.getLength());
}

}  // namespace GR4
}  // namespace vdl
