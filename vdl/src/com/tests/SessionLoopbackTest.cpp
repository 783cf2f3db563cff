// A session server and three session clients in one process over loopback,
// on the hand clock: joins, pings, the start, kicks, departures, refusals and
// what a client may not make the host do.
#include <gtest/gtest.h>

#include <cstring>

#include "SessionTestSupport.h"
#include "com/game_session/CGameSessionServer.h"
#include "krt/net/krtNetMsg.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace {

using namespace vdl;
using nettest::Pump;
using nettest::PumpUntil;
using sessiontest::Ids;
using sessiontest::RogueClient;
using sessiontest::SessionFixture;

using SessionLoopback = SessionFixture;

TEST_F(SessionLoopback, NewcomersLearnEveryOtherPlayerThenThemselves) {
    // The limit of 10 is well above the four players, so no join here can be refused for lack of
    // room.
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(JoinAll());
    const std::vector<krtNetInt64> hostOrder = Ids(mServer);
    ASSERT_EQ(hostOrder.size(), 4u);
    EXPECT_EQ(hostOrder[0], mServer.MyPlayerId()) << "the host's own player comes first";
    for (int index = 0; index < kClients; ++index) {
        const krtNetInt64 self = mClients[index].MyPlayerId();
        EXPECT_EQ(self, hostOrder[size_t(index) + 1]) << "ResJoinGame gave client " << index << " its own id";
        // What the newcomer was told on joining: the players before it, then itself.
        std::vector<krtNetInt64> expected(hostOrder.begin(), hostOrder.begin() + index + 1);
        // The last client, index 2, should have heard of the host, client 0, client 1 and then
        // itself.
        expected.push_back(self);
        std::vector<krtNetInt64> added = mClientLogs[index].Players(comGameSession::ePlayerAdded);
        // Client 0 goes on to hear of the clients that join after it. Cutting the list to the
        // expected length leaves the part told on its own join.
        added.resize(std::min(added.size(), expected.size()));
        EXPECT_EQ(added, expected) << "client " << index << " learns every other player, then its own record";
        EXPECT_EQ(Ids(mClients[index]), hostOrder) << "every client lists the players in the host's order";
        EXPECT_EQ(mClientLogs[index].Count(comGameSession::eConnected), 1);
    }
    for (size_t slot = 0; slot < hostOrder.size(); ++slot) {
        const comPlayerInfo& player = mServer.Players()[slot];
        EXPECT_EQ(player.mHost, slot == 0) << "only the server's own player hosts";
        EXPECT_EQ(player.mSlot, slot == 0 ? 0 : -1) << "slots are carried unchanged from the join request";
        // The host reaches its own player without a connection, so slot 0 has none, while each
        // client's entry holds the one it joined through.
        EXPECT_EQ(player.mConnection.IsOk(), slot != 0);
        EXPECT_EQ(std::string(mClients[0].Players()[slot].mName), std::string(player.mName));
    }
    // The expected list starts at the second player: the host's log has the three joins but no
    // report for its own player.
    EXPECT_EQ(mServerLog.Players(comGameSession::ePlayerAdded),
              std::vector<krtNetInt64>(hostOrder.begin() + 1, hostOrder.end()));
}

TEST_F(SessionLoopback, MeasuredPingsReachEveryClient) {
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(JoinAll());
    // Pings go out every 2 s; with 10 ms frames an answer is measured in whole frames.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const comGameSession& client : mClients) {
                // Starts at 1 because the host's own entry keeps a ping of 0; including it would
                // make the wait run out.
                for (size_t index = 1; index < client.Players().size(); ++index) {
                    if (client.Players()[index].mPing == 0) return false;
                }
            }
            return true;
        },
        3000, 10))
        << "every client learned a ping for every other player";
    Pump(5);  // shorter than the ping period: nothing new is measured
    for (int index = 0; index < kClients; ++index) {
        for (size_t slot = 1; slot < mServer.Players().size(); ++slot) {
            // Clients do not measure one another. They take the host's value, so every copy must
            // equal the host's, even for the client's own entry.
            EXPECT_EQ(mClients[index].Players()[slot].mPing, mServer.Players()[slot].mPing)
                << "client " << index << " holds the host's measurement of player " << slot;
        }
        EXPECT_EQ(mClients[index].Players()[0].mPing, 0) << "the host's own player is never measured";
        EXPECT_GT(mClientLogs[index].Count(comGameSession::ePlayerPingChanged), 0);
    }
    // At least one change for each of the three clients, as each went from 0 to a measured value.
    EXPECT_GE(mServerLog.Count(comGameSession::ePlayerPingChanged), 3);
}

TEST_F(SessionLoopback, TheGameStartsOnceEveryClientAcknowledged) {
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(JoinAll());
    const uint8_t start[4] = {9, 8, 7, 6};
    ASSERT_TRUE(mServer.StartGame(start, 4));
    // Checked before anything is pumped, when the start message cannot have been answered yet.
    EXPECT_EQ(mServerLog.Count(comGameSession::eGameStarted), 0) << "nobody acknowledged yet";
    ASSERT_TRUE(PumpUntil([&] { return mServerLog.Count(comGameSession::eGameStarted) > 0; }));
    // More frames after the first report, so that a second one caused by another acknowledgement
    // would be counted.
    Pump(20);
    EXPECT_EQ(mServerLog.Count(comGameSession::eGameStarted), 1)
        << "only the acknowledgement that finds every player started reports";
    for (int index = 0; index < kClients; ++index) {
        EXPECT_EQ(mClientLogs[index].Count(comGameSession::eGameStarted), 1);
        uint8_t buffer[8] = {};
        int length = 0;
        // The given size is 2, so only 9 and 8 are copied and buffer[2] keeps its 0, while the
        // length still comes back as 4. A caller can compare the length with its buffer to see
        // that data was left out.
        ASSERT_TRUE(mClients[index].GetStartGameData(buffer, 2, &length));
        EXPECT_EQ(length, 4) << "the kept length is the full start data";
        EXPECT_EQ(std::memcmp(buffer, start, 2), 0);
        EXPECT_EQ(buffer[2], 0) << "no more than the buffer's size is copied";
        ASSERT_TRUE(mClients[index].GetStartGameData(buffer, 8, &length));
        EXPECT_EQ(std::memcmp(buffer, start, 4), 0);
    }
    for (const comPlayerInfo& player : mServer.Players()) EXPECT_TRUE(player.mStarted);

    EXPECT_FALSE(mServer.EndGame());
    // The players are gone as soon as EndGame returns, whereas the report waits for the next
    // update. A listener that hears of the end therefore finds an empty list.
    EXPECT_TRUE(mServer.Players().empty());
    EXPECT_EQ(mServerLog.Count(comGameSession::eGameEnded), 0) << "the end is reported at the next update";
    Pump(1);
    EXPECT_EQ(mServerLog.Count(comGameSession::eGameEnded), 1);
}

TEST_F(SessionLoopback, AKickedClientLeavesAndTheOthersHearOfIt) {
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(JoinAll());
    // Kept now, because the client's handle is emptied further down and could no longer give the
    // id.
    const krtNetInt64 kicked = mClients[1].MyPlayerId();
    // The call succeeds although no player has this id, so its result does not tell whether a kick
    // was sent.
    EXPECT_TRUE(mServer.KickPlayer(krtNetInt64(int64_t(12345)))) << "an unknown id sends nothing";
    ASSERT_TRUE(mServer.KickPlayer(kicked));
    ASSERT_TRUE(PumpUntil([&] { return mClientLogs[1].Count(comGameSession::eKicked) == 1; }));
    Pump(10);
    // The kick goes to the one client, and the sum of 0 shows that neither of the others took it
    // for itself.
    EXPECT_EQ(mClientLogs[0].Count(comGameSession::eKicked) + mClientLogs[2].Count(comGameSession::eKicked), 0);
    EXPECT_EQ(mServer.Players().size(), 4u) << "a kicked player stays until its connection closes";

    // Emptying the handle closes the connection, and it is this close that makes the host remove
    // the player and tell the others. The kick message alone removes nobody.
    mClients[1] = comGameSession();  // the kicked client's owner ends its session
    ASSERT_TRUE(PumpUntil([&] { return mServer.Players().size() == 3u; }));
    EXPECT_EQ(mServerLog.Players(comGameSession::ePlayerRemoved), std::vector<krtNetInt64>{kicked});
    // Client 1 is left out since its handle is now empty.
    for (int index : {0, 2}) {
        ASSERT_TRUE(PumpUntil([&] { return mClients[index].Players().size() == 3u; }));
        EXPECT_EQ(mClientLogs[index].Players(comGameSession::ePlayerRemoved), std::vector<krtNetInt64>{kicked})
            << "client " << index << " is told of the departure";
        EXPECT_EQ(mClients[index].Get()->FindPlayer(kicked), nullptr);
    }
}

TEST_F(SessionLoopback, AFullOrBlockedSessionRefusesJoins) {
    // The host's own player counts toward the limit, so 2 leaves room for one client.
    ASSERT_TRUE(Host(2));
    ASSERT_TRUE(Join(0));
    EXPECT_EQ(mClients[0].State(), comGameSession::eStateConnected) << "the host admits exactly one client";
    // Join returning true means that the client got its answer, not that it was let in: here the
    // answer is a refusal and the session ends closed.
    ASSERT_TRUE(Join(1));
    EXPECT_EQ(mClientLogs[1].Count(comGameSession::eJoinRefusedFull), 1);
    EXPECT_EQ(mClients[1].State(), comGameSession::eStateClosed);
    EXPECT_EQ(mClients[1].MyPlayerId(), comPlayerIdInvalid);

    // The session is still full at this point, with 2 of 2 players, and now blocked as well. The
    // next client hears of the block and not of the full session, so the block is looked at first.
    static_cast<com::CGameSessionServer*>(mServer.Get())->SetBlockNewUsers(true);
    ASSERT_TRUE(Join(2));
    EXPECT_EQ(mClientLogs[2].Count(comGameSession::eJoinRefusedBlocked), 1) << "a blocked session answers 4";
    EXPECT_EQ(mClientLogs[2].Count(comGameSession::eJoinRefusedFull), 0);
    EXPECT_EQ(mServer.Players().size(), 2u);
}

TEST_F(SessionLoopback, ARepeatedJoinAnswersTheConnectionsOwnPlayer) {
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(JoinAll());
    // Client 0 is used because it is not the last player listed. With the last client, an answer
    // that named the last entry would look right too.
    const krtNetInt64 own = mClients[0].MyPlayerId();
    RogueClient rogue;
    rogue.Attach(mClients[0]);
    // The request is sent a second time over the connection that client 0 already joined with,
    // past the session's own interface, which would not repeat it by itself.
    ASSERT_TRUE(rogue.mConnection.Send(rogue.mContainer[com::gid_AskJoinGame], krtNetData_Create(comPlayerGameInfo()),
                                       0));
    ASSERT_TRUE(PumpUntil([&] { return rogue.mLog.Count("ResJoinGame") == 1; }));
    Pump(10);
    com::TJoinGameResult answer;
    // The size is checked first, so the copy below reads no further than the bytes that arrived.
    ASSERT_EQ(rogue.mLog.mEntries[0].mBytes.size(), sizeof answer);
    std::memcpy(&answer, rogue.mLog.mEntries[0].mBytes.data(), sizeof answer);
    EXPECT_EQ(answer.mAnswer, 1);
    EXPECT_EQ(answer.mPlayerId, own) << "the answer names the connection's own player, not the last one listed";
    EXPECT_EQ(mClients[0].MyPlayerId(), own);
    EXPECT_EQ(mServer.Players().size(), 4u) << "nobody was added";
    for (int index = 0; index < kClients; ++index) EXPECT_EQ(mClients[index].Players().size(), 4u);
}

TEST_F(SessionLoopback, AClientsFlaggedSessionControlReachesNobody) {
    ASSERT_TRUE(Host(10));
    ASSERT_TRUE(JoinAll());
    RogueClient rogue, listening;
    rogue.Attach(mClients[0]);
    listening.Attach(mClients[1]);
    listening.ListenForKicks();
    // The game's own messages, to show the relay runs.
    sessiontest::ChatChannel<kClients> chat;
    ASSERT_TRUE(chat.Open(mServer, mClients)) << "the host's registration gives the clients the message's id";

    ASSERT_TRUE(rogue.SendFlaggedKick());
    // Sent after the kick on the same connection, so when the chat has arrived, a relayed kick
    // would have arrived before it. This gives the zero counts below their meaning.
    ASSERT_TRUE(chat.Broadcast(mClients[0], chat.mGames[0], 42));
    ASSERT_TRUE(PumpUntil([&] { return chat.mAt[1].Count("Chat") == 1 && chat.mAt[2].Count("Chat") == 1; }))
        << "the host relays the game's broadcast to the other clients";
    Pump(10);
    EXPECT_EQ(chat.mAt[0].Count("Chat"), 0) << "never back to its sender";
    EXPECT_EQ(listening.mLog.Count("KickPlayer"), 0) << "a KickPlayer a client flagged as broadcast is never relayed";
    for (int index = 1; index < kClients; ++index) EXPECT_EQ(mClientLogs[index].Count(comGameSession::eKicked), 0);
    EXPECT_EQ(mServer.Players().size(), 4u);

    // A flagged copy is a relayed one: a client takes session control only as
    // its server sends it, to it alone.
    chat.mHost.AddMsg(com::gid_KickPlayer, dtl::TypeId<com::CGameSession::TTypeKickPlayer>(), 4);
    const com::CGameSession::TTypeKickPlayer kick = {0};
    krtNetData flagged = krtNetData_Create(kick);
    ASSERT_TRUE(mServer.Broadcast(chat.mHost[com::gid_KickPlayer], flagged));
    // The kick does reach client 1's connection this time. The zero counts that follow thus show a
    // session that ignored a flagged copy, not a message that got lost.
    ASSERT_TRUE(PumpUntil([&] { return listening.mLog.Count("KickPlayer") == 1; }));
    Pump(10);
    for (int index = 0; index < kClients; ++index) EXPECT_EQ(mClientLogs[index].Count(comGameSession::eKicked), 0);
}

TEST_F(SessionLoopback, TheHostAloneStartsAtOnce) {
    ASSERT_TRUE(Host(10));
    const uint8_t start[4] = {1, 2, 3, 4};
    ASSERT_TRUE(mServer.StartGame(start, 4));
    // With no client there is no acknowledgement to wait for, so the start is reported inside
    // StartGame, without a single frame pumped.
    EXPECT_EQ(mServerLog.Count(comGameSession::eGameStarted), 1);
    EXPECT_FALSE(comGameSession().StartGame(start, 4)) << "an empty handle starts nothing";
    EXPECT_EQ(comGameSession().MyPlayerId(), comPlayerIdInvalid);
    EXPECT_EQ(comGameSession().State(), comGameSession::eStateIdle);
}

TEST_F(SessionLoopback, TheHostsBroadcastsReachItsPlayersOnly) {
    // Room for the host and one client, so the second client below is connected but refused.
    ASSERT_TRUE(Host(2));
    ASSERT_TRUE(Join(0));
    // Two connections that are no player: one the game was full for, and one
    // that only asked for broadcasts (as a games list learning the player
    // count does).
    ASSERT_TRUE(Join(1));
    ASSERT_EQ(mClientLogs[1].Count(comGameSession::eJoinRefusedFull), 1);
    nettest::ResultLog outsiderLog;
    krtNetConnection outsider;
    ASSERT_TRUE(krtNetConnection_CreateLocalTalker(outsider, "127.0.0.1", mServer.Get()->Connection().Port(),
                                                   outsiderLog.Listener()));
    // Asking for broadcasts is the one thing that sets this connection apart from the refused
    // client's. It has not sent a join request, so the host has no player for it.
    outsider.SetBroadcastEnbled(true);
    krtNetMsgDescContainer outsiderGame;
    nettest::MessageLog outsiderHeard;
    outsiderGame.Init(outsider);
    outsiderGame.BindResponse(nettest::TName("Chat"), dtl::TypeId<int>(), 4, outsiderHeard.Response());
    krtNetMsgDescContainer refusedGame;
    nettest::MessageLog refusedHeard;
    ASSERT_TRUE(mClients[1].Get() != nullptr);
    refusedGame.Init(mClients[1].Get()->Connection());
    // Listens on the refused session's own connection, so the handle mClients[1] must still hold
    // its session although that session is closed.
    refusedGame.BindResponse(nettest::TName("Chat"), dtl::TypeId<int>(), 4, refusedHeard.Response());
    ASSERT_TRUE(PumpUntil([&] { return outsiderLog.Count(krtNetConnection::eResult_Online) == 1; }));

    // The chat channel takes an array with one session per client. This one-element copy of the
    // handle leaves the refused client out of it.
    comGameSession player[1] = {mClients[0]};
    sessiontest::ChatChannel<1> chat;
    ASSERT_TRUE(chat.Open(mServer, player));
    // Without the message's id the outsider could not recognise a chat message at all, and the
    // count of 0 below would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return outsiderGame["Chat"].MsgId() != krtNetMsgIdNone; }));
    ASSERT_TRUE(chat.Broadcast(mServer, chat.mHost, 7));
    ASSERT_TRUE(PumpUntil([&] { return chat.mAt[0].Count("Chat") == 1; })) << "the player hears the host";
    // The player has its copy by now; the extra frames give a copy to either of the other two
    // connections time to arrive.
    Pump(20);
    EXPECT_EQ(outsiderHeard.Count("Chat"), 0) << "a connection that asked for broadcasts is no player";
    EXPECT_EQ(refusedHeard.Count("Chat"), 0) << "nor is one the full game refused";
    // The containers are ended while the logs their responses point to still exist. The copied
    // session handle and the chat channel are then emptied before the fixture takes down the
    // sessions.
    outsiderGame.End();
    refusedGame.End();
    player[0] = comGameSession();
    chat = sessiontest::ChatChannel<1>();
}

}  // namespace
