// The match server against a test back end over engine connections, and the
// interface's answers without a back end.
#include <gtest/gtest.h>

#include <cstring>

#include "TestMatchMaking.h"

namespace {

using namespace vdl;
using nettest::PumpUntil;
using sessiontest::TestMatchMaking;

// Records each result with its id in order of arrival. The listener keeps the log's address, so
// the log must stay alive for as long as a server can report to it.
struct ServerLog {
    void OnResult(comMatchServer&, int32_t result, krtNetInt64 id) { mEntries.push_back({result, id}); }
    comMatchServer::TResultListener Listener() { return comMatchServer::TResultListener(this, &ServerLog::OnResult); }
    std::vector<std::pair<int32_t, krtNetInt64>> mEntries;
};

// Turns received bytes back into a record. The size check does not stop the test, so the copy is
// limited to the shorter of the two sizes and a short message cannot cause a read past its end.
template <class T>
T Record(const nettest::MessageLog::TEntry& entry) {
    T record;
    EXPECT_EQ(entry.mBytes.size(), sizeof record) << entry.mName << " carries one whole record";
    std::memcpy(&record, entry.mBytes.data(), std::min(entry.mBytes.size(), sizeof record));
    return record;
}

using MatchMaking = nettest::NetKernel;

// Follows one server through its whole life: announcement, acknowledgement, a match, a player and
// the sign-off. The back end's answers are given by calling NotifyResult directly.
TEST_F(MatchMaking, AMatchServerRegistersItselfItsMatchesAndPlayers) {
    auto* backEnd = new TestMatchMaking();
    // The handle owns the back end. The plain pointer stays usable because this handle lives until
    // the end of the test.
    comMatchMaking matchMaking(backEnd);
    ASSERT_TRUE(backEnd->Start());
    comServerInfo info;
    info.mAddress.Set("10.1.2.3", 4000, krtNetConnectionIdInvalid);
    info.mGame.Set("TIDEBREAKER", "ALL_VS_ALL");
    info.mCount = 1;
    ServerLog log;
    comMatchServer server;
    ASSERT_TRUE(matchMaking.CreateServer(&server, info, log.Listener()));
    // Messages cross real engine connections, so the network has to be pumped until they arrive.
    ASSERT_TRUE(PumpUntil([&] { return backEnd->mArrived.Count("NewServer") == 1; }));
    const comMsgServerInfo announced = Record<comMsgServerInfo>(backEnd->mArrived.mEntries[0]);
    EXPECT_EQ(announced.mRequestId, server.Get()->ServerId()) << "the server id is the registration's request id";
    EXPECT_EQ(std::string(announced.mAddress.mHost), "10.1.2.3");
    EXPECT_EQ(announced.mAddress.mPort, 4000);

    const krtNetInt64 wrong = krtNetCreateUnicId();
    backEnd->NotifyResult(comMatchMaking::eServerAcknowledged, &wrong);
    EXPECT_TRUE(log.mEntries.empty()) << "an answer to another request is ignored";
    const krtNetInt64 serverId = server.Get()->ServerId();
    // The id is passed by address, because the datum of an acknowledgement is read as a pointer to
    // an id.
    backEnd->NotifyResult(comMatchMaking::eServerAcknowledged, &serverId);
    ASSERT_EQ(log.mEntries.size(), 1u);
    EXPECT_EQ(log.mEntries[0].first, comMatchServer::eServerRegistered);

    comMatchInfo match;
    match.SetName("Harbour");
    const krtNetInt64 matchId = server.CreateMatch(match);
    ASSERT_TRUE(PumpUntil([&] { return backEnd->mArrived.Count("ServerCreatesMatch") == 1; }));
    const comMsgMatch created = Record<comMsgMatch>(backEnd->mArrived.mEntries.back());
    EXPECT_EQ(created.mMatchId, matchId);
    EXPECT_EQ(std::string(created.mName), "Harbour");
    ASSERT_EQ(server.Get()->PendingMatches().size(), 1u);
    // Answers with the request id from the received record, as the match id would not be
    // recognised.
    backEnd->NotifyResult(comMatchMaking::eMatchAcknowledged, &created.mRequestId);
    ASSERT_EQ(log.mEntries.size(), 2u);
    EXPECT_EQ(log.mEntries[1].first, comMatchServer::eMatchRegistered);
    EXPECT_EQ(log.mEntries[1].second, matchId);
    EXPECT_TRUE(server.Get()->PendingMatches().empty()) << "an acknowledged match is no longer pending";

    comPlayerInfo player;
    player.SetName("Ana");
    server.NewPlayer(&player);
    server.PlayerLost(&player);
    server.RemoveMatch(matchId);
    server.End();  // the last handle: the server unregisters
    ASSERT_TRUE(PumpUntil([&] { return backEnd->mArrived.Count("ServerLost") == 1; }));
    EXPECT_EQ(backEnd->mArrived.Count("NewPlayer"), 1);
    EXPECT_EQ(backEnd->mArrived.Count("PlayerLost"), 1);
    // ServerLost is the last message, so MatchLost, sent just before it, is the second from the
    // end. This and the counts above rely on messages arriving in the order they were sent.
    EXPECT_EQ(Record<comMatchInServer>(backEnd->mArrived.mEntries[backEnd->mArrived.mEntries.size() - 2]).mMatchId,
              matchId)
        << "MatchLost names the removed match";
    EXPECT_EQ(backEnd->ResultListenersCount(), 0u) << "the server took its handler off the back end";
    backEnd->Stop();
}

TEST_F(MatchMaking, WithoutABackEndNothingIsSentAndNothingReported) {
    comMatchMaking empty;
    EXPECT_EQ(empty.GetState(), 2);
    // The null server is not touched, because an empty handle answers before it forwards anything.
    EXPECT_FALSE(empty.CreateServer(nullptr, comServerInfo(), comMatchServer::TResultListener()));
    ServerLog log;
    comMatchServer server;
    EXPECT_EQ(server.CreateMatch(comMatchInfo()), comMatchIdInvalid) << "an empty match-server handle";
    // Unlike the empty handle above, this creates a real server whose match maker is empty. It
    // hands out match ids although its records go nowhere.
    ASSERT_TRUE(server.Init(empty, comServerInfo(), log.Listener()));
    EXPECT_NE(server.CreateMatch(comMatchInfo()), comMatchIdInvalid) << "match ids are given all the same";
    EXPECT_TRUE(log.mEntries.empty());

    comMatchMaking base;
    // Init fails but still leaves an implementation in the handle, which is why IsOk is true
    // afterwards and the state is 0 instead of the 2 of an empty handle.
    EXPECT_FALSE(base.Init(nullptr, nullptr, comMatchMaking::TResultListener()))
        << "the engine's own match maker answers false";
    EXPECT_TRUE(base.IsOk());
    EXPECT_EQ(base.GetState(), 0);
}

TEST_F(MatchMaking, AnAcknowledgementRemovesTheLaterOfTwoEqualRequests) {
    auto* backEnd = new TestMatchMaking();
    comMatchMaking matchMaking(backEnd);
    ServerLog log;
    comMatchServer server;
    ASSERT_TRUE(server.Init(matchMaking, comServerInfo(), log.Listener()));
    const krtNetInt64 first = server.CreateMatch(comMatchInfo());
    const krtNetInt64 second = server.CreateMatch(comMatchInfo());
    // CreateMatch makes a new request id each time, so two equal ones can only be had by writing
    // into the pending list, which is otherwise read-only from outside.
    auto& pending = const_cast<std::vector<comMsgMatch>&>(server.Get()->PendingMatches());
    pending[1].mRequestId = pending[0].mRequestId;
    // Copied to a local, so that the id being answered does not sit in the list that the report
    // changes.
    const krtNetInt64 request = pending[0].mRequestId;
    backEnd->NotifyResult(comMatchMaking::eMatchAcknowledged, &request);
    ASSERT_EQ(log.mEntries.size(), 1u);
    EXPECT_EQ(log.mEntries[0].second, second) << "the later pending match is reported";
    ASSERT_EQ(server.Get()->PendingMatches().size(), 1u);
    // The earlier match has to survive, which shows that one acknowledgement removes one entry and
    // not all with that request id.
    EXPECT_EQ(server.Get()->PendingMatches()[0].mMatchId, first);
}

}  // namespace
