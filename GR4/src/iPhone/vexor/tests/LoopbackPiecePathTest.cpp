// The piece path over real game links on loopback: engine sockets, the
// transmission's relay and the reliable UDP transport together.
#include "iPhone/vexor/tests/LoopbackPieceGame.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

// Player 2 sends three short engine messages and player 3 one of 600 bytes
// (pieces of 251, 251 and 98). The host reads each player's bytes whole and
// in order, and relays every piece to the other player in its frame: the
// three short pieces it relays to player 3 in one frame reach that player's
// transport bundled, in one datagram, not one each.
TEST(LoopbackPiecePath, PiecesArriveWholeAndARelayFramesShortPiecesShareADatagram) {
    LoopbackPieceGame game(3);
    ASSERT_TRUE(game.ok) << "the game and its loopback links open";
    std::vector<std::string> shortMessages = {std::string(40, 'a'), std::string(40, 'b'), std::string(40, 'c')};
    std::string longMessage(600, '\0');
    std::iota(longMessage.begin(), longMessage.end(), '\1');

    game.become(1);
    for (const std::string& message : shortMessages)
        game.remoteSockets[0].Send(message.data(), static_cast<int>(message.size()));
    game.become(2);
    game.remoteSockets[1].Send(longMessage.data(), static_cast<int>(longMessage.size()));

    // Every piece at the host's transports before the host's frame.
    auto* toPlayer3 = reinterpret_cast<CommTransportT*>(game.pairs[1]->far);
    const auto* fromPlayer2 = reinterpret_cast<CommTransportT*>(game.pairs[0]->near);
    const auto* fromPlayer3 = reinterpret_cast<CommTransportT*>(game.pairs[1]->near);
    ASSERT_TRUE(tavvytest::RunUntil([] { LoopbackPieceGame::pump(); }, [&] {
        return fromPlayer2->packetsReceived.load() >= 3 && fromPlayer3->packetsReceived.load() >= 3;
    }));
    const uint32_t datagramsBefore = toPlayer3->packetsReceived.load();

    std::string got[2];
    const size_t expected[2] = {120, longMessage.size()};
    // Player 3's link read directly: the records the host relayed to it.
    std::vector<std::string> relayed;
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            game.frame(0);
            for (size_t remote = 0; remote < 2; ++remote) {
                char buffer[2048];
                const int length = game.hostSockets[remote].Receive(buffer, sizeof(buffer));
                if (length > 0)
                    got[remote].append(buffer, static_cast<size_t>(length));
            }
            LoopbackPieceGame::pump();
            uint8_t records[4096];
            const int32_t handed = NetGameLinkRecv(game.pairs[1]->farLink, records, sizeof(records), 0);
            for (int32_t offset = 0; offset + 8 <= handed;) {
                const auto* record = reinterpret_cast<const GamePacketRecord*>(records + offset);
                // Body: sender id and receiver id (little-endian), then the piece.
                if (record->length > Transmission::BODY_HEADER && record->payload[0] == 2)
                    relayed.emplace_back(reinterpret_cast<const char*>(record->payload) + Transmission::BODY_HEADER,
                                         record->length - Transmission::BODY_HEADER);
                offset += record->size > 0 ? record->size : handed;
            }
        },
        [&] { return got[0].size() >= expected[0] && got[1].size() >= expected[1] && relayed.size() >= 3; }));
    EXPECT_EQ(got[0], shortMessages[0] + shortMessages[1] + shortMessages[2]) << "player 2's bytes, in order";
    EXPECT_EQ(got[1], longMessage) << "player 3's bytes, in order";
    ASSERT_EQ(relayed.size(), 3u) << "player 3 is given each of player 2's pieces once";
    for (size_t index = 0; index < relayed.size(); ++index)
        EXPECT_EQ(relayed[index].substr(CNetSocket_vexor::PIECE_HEADER), shortMessages[index]) << "piece " << index;
    EXPECT_LE(toPlayer3->packetsReceived.load() - datagramsBefore, 2u)
        << "the three relayed pieces share a datagram (a keep-alive may come beside it)";
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
