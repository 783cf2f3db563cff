// The seats of a session against churn from one address, over loopback on
// the hand clock: every talker here comes from 127.0.0.1. Raw talkers (the
// networking tests' raw peer) join with records of their own choosing; real
// session clients play a running game beside them.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SessionTestSupport.h"
#include "com/game_session/CGameSessionServer.h"
#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/net/core/CNetSocket.h"
#include "sal/net/posix/CSocketImp_Posix.h"

namespace {

using namespace vdl;
using nettest::Bytes;
using nettest::Pump;
using nettest::PumpUntil;
using nettest::WireMessage;

constexpr int32_t kAccepted = 1, kBlocked = 4;

// A join request as a talker may write it: any id, name and host flag.
std::vector<uint8_t> JoinRecord(const char* name, const krtNetInt64& id = comPlayerIdInvalid, bool host = false) {
    std::vector<uint8_t> record(96, 0);
    std::memcpy(record.data(), &id, 8);
    std::strncpy(reinterpret_cast<char*>(record.data() + 8), name, 63);
    record[72] = host ? 1 : 0;
    const krtNetInt64 none = comPlayerIdInvalid;
    std::memcpy(record.data() + 76, &none, 8);
    std::memcpy(record.data() + 84, &none, 8);
    const int16_t slot = -1;
    std::memcpy(record.data() + 92, &slot, 2);
    return record;
}

int DescriptorOf(const krtNetSocket& socket) {
    auto* engine = static_cast<krt::CNetSocket*>(socket.Get());
    auto* platform = engine != nullptr ? static_cast<sal::CSocket*>(engine->Platform()) : nullptr;
    return platform != nullptr ? static_cast<sal::CSocketImp_Posix*>(platform->Imp())->Descriptor() : -1;
}

class SessionSeats : public sessiontest::SessionFixture {
protected:
    // A raw talker's handshake and join; the answer and the id it gave.
    int RawJoin(nettest::RawPeer& peer, const std::vector<uint8_t>& record, krtNetInt64* given = nullptr) {
        if (!peer.Connect(mServer.Get()->Connection().Port()) || !peer.Handshake()) return -1;
        const int ask = peer.IdOf("AskJoinGame"), answer = peer.IdOf("ResJoinGame");
        if (ask < 0 || answer < 0 || !peer.Send(WireMessage(uint16_t(ask), 1, record))) return -1;
        nettest::RawPeer::TMessage reply;
        if (!peer.Await(uint16_t(answer), reply) || reply.mPayload.size() != 12) return -1;
        int32_t code = 0;
        std::memcpy(&code, reply.mPayload.data(), 4);
        if (given != nullptr) std::memcpy(given, reply.mPayload.data() + 4, 8);
        return code;
    }
    krt::CNetConnectionListener* Listener() {
        return static_cast<krt::CNetConnectionListener*>(mServer.Get()->Connection().Get());
    }
    // Both ends of a raw talker's link hung up in one frame, as a dropped
    // network leaves them: the host keeps the seat for the talker's return.
    void CutLink(nettest::RawPeer& peer) {
        for (const krt::CNetConnectionListener::TInfoClient& client : Listener()->Clients()) {
            const int descriptor = DescriptorOf(client.mSocket);
            sockaddr_storage local, remote;
            socklen_t localLength = sizeof local, remoteLength = sizeof remote;
            getsockname(peer.Descriptor(), reinterpret_cast<sockaddr*>(&local), &localLength);
            if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&remote), &remoteLength) == 0 &&
                remoteLength == localLength && std::memcmp(&local, &remote, localLength) == 0) {
                shutdown(descriptor, SHUT_RDWR);
            }
        }
        shutdown(peer.Descriptor(), SHUT_RDWR);
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const comPlayerInfo& player : mServer.Players()) names.insert(player.mName);
        return names;
    }
};

// Names are unique in a session: a taken name (in any letter case) takes the
// first free suffix. A claimed id and host flag are the host's to give.
TEST_F(SessionSeats, JoinersAskingForTakenNamesGetNamesOfTheirOwnAndNoClaimedIdOrHostFlag) {
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(Join(0));
    nettest::RawPeer guest, again, hostName, impostor;
    krtNetInt64 ids[4];
    ASSERT_EQ(RawJoin(guest, JoinRecord("Guest"), &ids[0]), kAccepted);
    ASSERT_EQ(RawJoin(again, JoinRecord("guest"), &ids[1]), kAccepted);
    ASSERT_EQ(RawJoin(hostName, JoinRecord("Host"), &ids[2]), kAccepted);
    // The host's own id and host flag, and a taken id, claimed.
    ASSERT_EQ(RawJoin(impostor, JoinRecord("Host", mServer.MyPlayerId(), true), &ids[3]), kAccepted);
    Pump(5);
    EXPECT_EQ(Names(), (std::set<std::string>{"Host", "Client0", "Guest", "guest 2", "Host 2", "Host 3"}));
    std::set<krtNetInt64> distinct;
    for (const comPlayerInfo& player : mServer.Players()) {
        distinct.insert(player.mPlayerId);
        EXPECT_EQ(player.mHost, player.mPlayerId == mServer.MyPlayerId()) << player.mName << ": one host";
    }
    EXPECT_EQ(distinct.size(), mServer.Players().size()) << "every id the host's own";
    EXPECT_NE(ids[3], mServer.MyPlayerId()) << "the claimed host id was not given";
    ASSERT_TRUE(PumpUntil([&] { return mClients[0].Players().size() == 6; }));
    std::set<std::string> seen;
    for (const comPlayerInfo& player : mClients[0].Players()) seen.insert(player.mName);
    EXPECT_EQ(seen, Names()) << "the others learn the names the host gave";
}

// Joins from one address: as many at once as the game has players, then one
// every two seconds; a blocked join is answered and adds nobody. The game's
// players stay.
TEST_F(SessionSeats, JoinsFromOneAddressAreLimitedAndTheRunningGameKeepsItsPlayers) {
    ASSERT_TRUE(Host(6));
    ASSERT_TRUE(Join(0));
    ASSERT_TRUE(Join(1));
    const krtNetInt64 playing[2] = {mClients[0].MyPlayerId(), mClients[1].MyPlayerId()};
    // Four more joins of six allowed at once: each churner joins and leaves.
    std::vector<int> answers;
    for (int churn = 0; churn < 7; ++churn) {
        nettest::RawPeer peer;
        answers.push_back(RawJoin(peer, JoinRecord("Churn")));
        peer.Close();
        ASSERT_TRUE(PumpUntil([&] { return mServer.Players().size() == 3; }));
    }
    EXPECT_EQ(answers, (std::vector<int>{kAccepted, kAccepted, kAccepted, kAccepted, kBlocked, kBlocked, kBlocked}));
    // Two seconds on, one more.
    Pump(200, 10);
    nettest::RawPeer later;
    EXPECT_EQ(RawJoin(later, JoinRecord("Later")), kAccepted);
    nettest::RawPeer refused;
    EXPECT_EQ(RawJoin(refused, JoinRecord("Refused")), kBlocked);
    Pump(5);
    EXPECT_EQ(Names(), (std::set<std::string>{"Host", "Client0", "Client1", "Later"}));
    for (const krtNetInt64& id : playing) {
        bool listed = false;
        for (const comPlayerInfo& player : mServer.Players()) listed = listed || player.mPlayerId == id;
        EXPECT_TRUE(listed) << "a player of the running game stays";
    }
    EXPECT_EQ(mClientLogs[0].Count(comGameSession::eConnectionFailed), 0);
}

// A link its talker resets is gone at once (nothing will come back to it);
// one cut under both ends waits for its talker, but an address keeps at most
// two seats waiting: a third cut frees the oldest.
TEST_F(SessionSeats, ResetLinksFreeTheirSeatsAtOnceAndCutOnesHoldAtMostTwoPerAddress) {
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(Join(0));
    nettest::RawPeer reset;
    krtNetInt64 resetId;
    ASSERT_EQ(RawJoin(reset, JoinRecord("Reset"), &resetId), kAccepted);
    const linger abort = {1, 0};
    ASSERT_EQ(setsockopt(reset.Descriptor(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
    reset.Close();
    ASSERT_TRUE(PumpUntil([&] { return mServer.Players().size() == 2; }, 20)) << "gone within a few frames";
    EXPECT_TRUE(Listener()->ReconnectingClients().empty()) << "no seat waits for a reset talker";

    std::unique_ptr<nettest::RawPeer> cut[3];
    krtNetInt64 cutIds[3];
    for (int index = 0; index < 3; ++index) {
        cut[index].reset(new nettest::RawPeer());
        ASSERT_EQ(RawJoin(*cut[index], JoinRecord("Cut"), &cutIds[index]), kAccepted);
    }
    ASSERT_EQ(mServer.Players().size(), 5u);
    for (int index = 0; index < 3; ++index) {
        CutLink(*cut[index]);
        Pump(3);
    }
    Pump(20);
    EXPECT_EQ(Listener()->ReconnectingClients().size(), 2u) << "two seats of the address wait";
    std::vector<krtNetInt64> listed = sessiontest::Ids(mServer);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), cutIds[0]), 0) << "the oldest waiting seat went";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), cutIds[1]), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), cutIds[2]), 1);
    EXPECT_EQ(mServer.Players().size(), 4u);
    EXPECT_EQ(mClientLogs[0].Count(comGameSession::eConnectionFailed), 0) << "the game's player plays on";
}

}  // namespace
