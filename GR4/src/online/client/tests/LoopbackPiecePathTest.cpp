// The piece path over real game links on loopback: engine sockets, the
// transmission's relay and the reliable UDP transport together.
#include "online/client/tests/LoopbackPieceGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <numeric>
#include <random>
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


// Bytes no other stream of the game has at the same place.
std::string StreamOf(uint32_t player, size_t length) {
    std::mt19937 bytes(player);
    std::string stream(length, '\0');
    for (char& byte : stream)
        byte = static_cast<char>(bytes());
    return stream;
}

// Ten players, and more pieces in one host frame than a transport's send ring
// holds: each of the nine remote players sends two engine messages of 2,000
// bytes (eight pieces each), the second after the host's first frame, and the
// host sends 3,000 bytes of its own to each. The host's frame relays 64
// pieces to every remote player at once, against a ring of 31. Nothing is
// lost and nothing overtakes: the host reads each player's stream whole, and
// every remote player's link hands it the host's stream and every other
// player's relayed stream, each whole and in order.
TEST(LoopbackPiecePath, AtTenPlayersEveryStreamArrivesWholeAndInOrderBeyondTheRing) {
    constexpr uint32_t kPlayers = 10;
    constexpr size_t kHalf = 2000;
    LoopbackPieceGame game(kPlayers);
    ASSERT_TRUE(game.ok) << "the game and its loopback links open";
    const size_t remotes = game.remoteSockets.size();
    const uint32_t host = LoopbackPlayerEnd::kHost;
    auto idOf = [&](size_t remote) { return host + 1 + static_cast<uint32_t>(remote); };
    auto sendHalf = [&](size_t remote, size_t half) {
        const std::string stream = StreamOf(idOf(remote), 2 * kHalf);
        game.become(remote + 1);
        game.remoteSockets[remote].Send(stream.data() + half * kHalf, static_cast<int>(kHalf));
    };
    for (size_t remote = 0; remote < remotes; ++remote)
        sendHalf(remote, 0);
    // Every first half at the host's transports, so that one host frame relays them all.
    ASSERT_TRUE(tavvytest::RunUntil([] { LoopbackPieceGame::pump(); }, [&] {
        for (const auto& pair : game.pairs) {
            if (reinterpret_cast<CommTransportT*>(pair->near)->packetsReceived.load() < 8)
                return false;
        }
        return true;
    }));
    game.become(0);
    for (size_t remote = 0; remote < remotes; ++remote) {
        const std::string own = StreamOf(1000 + idOf(remote), 3000);
        game.hostSockets[remote].Send(own.data(), static_cast<int>(own.size()));
    }

    std::vector<std::string> atHost(remotes);
    // Per remote player, the bytes its link handed it, by sender.
    std::vector<std::map<int32_t, std::string>> atRemote(remotes);
    bool secondHalves = false;
    auto complete = [&] {
        for (size_t remote = 0; remote < remotes; ++remote) {
            if (atHost[remote].size() < 2 * kHalf || atRemote[remote][static_cast<int32_t>(host)].size() < 3000)
                return false;
            for (size_t other = 0; other < remotes; ++other) {
                if (other != remote && atRemote[remote][static_cast<int32_t>(idOf(other))].size() < 2 * kHalf)
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(tavvytest::RunUntil(
        [&] {
            LoopbackPieceGame::pump();
            game.frame(0);
            if (!secondHalves) {
                for (size_t remote = 0; remote < remotes; ++remote)
                    sendHalf(remote, 1);
                secondHalves = true;
            }
            for (size_t remote = 0; remote < remotes; ++remote) {
                char buffer[4096];
                const int length = game.hostSockets[remote].Receive(buffer, sizeof(buffer));
                if (length > 0)
                    atHost[remote].append(buffer, static_cast<size_t>(length));
                uint8_t records[4096];
                int32_t handed = 0;
                while ((handed = NetGameLinkRecv(game.pairs[remote]->farLink, records, sizeof(records), 0)) > 0) {
                    for (int32_t offset = 0; offset + 8 <= handed;) {
                        const auto* record = reinterpret_cast<const GamePacketRecord*>(records + offset);
                        const int32_t body = record->length;
                        if (body > Transmission::BODY_HEADER + CNetSocket_vexor::PIECE_HEADER) {
                            int32_t sender = 0;
                            std::memcpy(&sender, record->payload, sizeof(sender));
                            const int32_t skip = Transmission::BODY_HEADER + CNetSocket_vexor::PIECE_HEADER;
                            atRemote[remote][sender].append(reinterpret_cast<const char*>(record->payload) + skip,
                                                            static_cast<size_t>(body - skip));
                        }
                        offset += record->size > 0 ? record->size : handed;
                    }
                }
            }
        },
        complete))
        << "every stream completes";
    // Sizes first: the streams themselves are too long to print.
    auto expectStream = [](const std::string& got, const std::string& sent, const std::string& what) {
        EXPECT_EQ(got.size(), sent.size()) << what << ": every byte arrives";
        EXPECT_TRUE(got == sent.substr(0, got.size())) << what << ": the bytes arrive in order";
    };
    for (size_t remote = 0; remote < remotes; ++remote) {
        const std::string player = "player " + std::to_string(idOf(remote));
        expectStream(atHost[remote], StreamOf(idOf(remote), 2 * kHalf), "the host reads " + player + "'s stream");
        expectStream(atRemote[remote][static_cast<int32_t>(host)], StreamOf(1000 + idOf(remote), 3000),
                     player + " reads the host's stream");
        for (size_t other = 0; other < remotes; ++other) {
            if (other == remote)
                continue;
            expectStream(atRemote[remote][static_cast<int32_t>(idOf(other))], StreamOf(idOf(other), 2 * kHalf),
                         player + " reads player " + std::to_string(idOf(other)) + "'s relayed stream");
        }
    }
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
