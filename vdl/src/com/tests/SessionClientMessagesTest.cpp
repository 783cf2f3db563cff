// What a session client makes of each server message, handed to its
// handlers as the receive path would (the connection never comes online):
// answers, records, kicks, and copies it must refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "SessionTestSupport.h"
#include "com/fuzz/SessionFuzzSupport.h"

namespace {

using namespace vdl;
using sessiontest::SessionLog;

using SessionClientMessages = nettest::NetKernel;

// A client whose host never answers: its connection stays offline.
bool OfflineClient(comGameSession& client, SessionLog& log) {
    comServerAddr address;
    // Nothing is expected to answer at this port. Creating the client is enough to give it a
    // connection and a registry with its handlers, which is all the tests feed.
    address.Set("127.0.0.1", 1, krtNetConnectionIdInvalid);
    return comGameSession_CreateLocalClient(&client, &address, krtNetServiceIdInvalid, "Ben", log.Listener());
}

template <class T>
std::vector<uint8_t> Wire(const T& record) {
    return nettest::Bytes(record);
}

TEST_F(SessionClientMessages, EachMessageHasItsEffectOnlyFromTheServer) {
    // One message and what the client should report for it. mFlags is 1 for a relayed copy,
    // mFromStranger delivers the message on a second connection that is not the client's, and an
    // empty mExpected means the message must have no effect.
    struct TCase {
        const char* mWhat;
        const com::TStaticName* mName;
        std::vector<uint8_t> mPayload;
        uint8_t mFlags;
        bool mFromStranger;
        std::vector<comGameSession::EResult> mExpected;
    };
    const comPlayerGameInfo ana = [] {
        comPlayerGameInfo info;
        info.mPlayerId = krtNetInt64(int64_t(5));
        info.SetName("Ana");
        return info;
    }();
    // The answers to a join show the mapping: 1 connects, 3 means full, while 0 and 2 end in a
    // plain failure. A kick reports for 0 and 1 and is ignored for 2. The short answer has 11
    // bytes, the four of the answer 1 and seven of the id's eight, so it is dropped although its
    // first field reads as accepted.
    const TCase cases[] = {
        {"accepted", &com::gid_ResJoinGame, Wire(com::TJoinGameResult{1, krtNetInt64(int64_t(9))}), 0, false,
         {comGameSession::eConnected}},
        {"answer 0", &com::gid_ResJoinGame, Wire(com::TJoinGameResult{0, krtNetInt64(int64_t(9))}), 0, false,
         {comGameSession::eConnectionFailed}},
        {"answer 2", &com::gid_ResJoinGame, Wire(com::TJoinGameResult{2, krtNetInt64(int64_t(9))}), 0, false,
         {comGameSession::eConnectionFailed}},
        {"full", &com::gid_ResJoinGame, Wire(com::TJoinGameResult{3, comGameIdInvalid}), 0, false,
         {comGameSession::eJoinRefusedFull}},
        {"kick 0", &com::gid_KickPlayer, Wire(int32_t(0)), 0, false, {comGameSession::eKicked}},
        {"kick 1", &com::gid_KickPlayer, Wire(int32_t(1)), 0, false, {comGameSession::eKickedOther}},
        {"kick 2", &com::gid_KickPlayer, Wire(int32_t(2)), 0, false, {}},
        {"relayed kick", &com::gid_KickPlayer, Wire(int32_t(0)), 1, false, {}},
        {"kick from another connection", &com::gid_KickPlayer, Wire(int32_t(0)), 0, true, {}},
        {"relayed answer", &com::gid_ResJoinGame, Wire(com::TJoinGameResult{1, krtNetInt64(int64_t(9))}), 1, false,
         {}},
        {"short answer", &com::gid_ResJoinGame, {1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0}, 0, false, {}},
        {"player added", &com::gid_InfPlayerAdded, Wire(ana), 0, false, {comGameSession::ePlayerAdded}},
        {"start", &com::gid_AskStartGame, {1, 2, 3}, 0, false, {comGameSession::eGameStarted}},
    };
    for (const TCase& entry : cases) {
        // Each entry gets a fresh client and log, so a state reached by one message, such as
        // connected or kicked, cannot change what the next one does.
        comGameSession client;
        SessionLog log;
        ASSERT_TRUE(OfflineClient(client, log));
        krtNetConnection stranger;
        ASSERT_TRUE(krtNetConnection_CreateLocalTalker(stranger, "127.0.0.1", 1, krtNetConnection::TResultListener()));
        // The input starts with five bytes: the message's index, the connection's index, the
        // flags, and the payload's length with the low byte first. The entry \"start\" gives its
        // index, then 0, 0, 3, 0 and the payload 1, 2, 3.
        std::vector<uint8_t> input = {0, uint8_t(entry.mFromStranger ? 1 : 0), entry.mFlags,
                                      uint8_t(entry.mPayload.size()), uint8_t(entry.mPayload.size() >> 8)};
        size_t namesCount = 0;
        // The loop below turns the message into its index by comparing addresses and has no end
        // check, so each name used in the table must be one of those MessageNames lists.
        const com::TStaticName* const* names = sessionfuzz::MessageNames(namesCount);
        while (names[input[0]] != entry.mName) ++input[0];
        input.insert(input.end(), entry.mPayload.begin(), entry.mPayload.end());
        // The order of the connections matters: the second input byte picks from this list, 0 for
        // the client's own connection and 1 for the stranger.
        sessionfuzz::Dispatch(input.data(), input.size(), client.Get()->Connection().Registry(),
                              {client.Get()->Connection(), stranger}, [] {});
        std::vector<comGameSession::EResult> results;
        for (const SessionLog::TEntry& reported : log.mEntries) results.push_back(reported.mResult);
        // Compares the full list in order, so an extra or repeated report fails as well as a
        // missing one.
        EXPECT_EQ(results, entry.mExpected) << entry.mWhat;
        if (std::string(entry.mWhat) == "accepted") {
            EXPECT_EQ(client.MyPlayerId(), krtNetInt64(int64_t(9)));
        }
        if (std::string(entry.mWhat) == "start") {
            int length = 0;
            // A null buffer of size 0 asks for the length alone.
            client.GetStartGameData(nullptr, 0, &length);
            EXPECT_EQ(length, 3) << "the start data is what arrived";
        }
    }
}

TEST_F(SessionClientMessages, ARepeatedRecordLeavesOneEntry) {
    comGameSession client;
    SessionLog log;
    ASSERT_TRUE(OfflineClient(client, log));
    comPlayerGameInfo ana;
    ana.mPlayerId = krtNetInt64(int64_t(5));
    std::vector<uint8_t> record = Wire(ana);
    std::vector<uint8_t> input;
    for (int copy = 0; copy < 2; ++copy) {
        // The 2 is the index of the message that adds a player, so it has to follow any change in
        // the order of MessageNames. The high byte of the length is fixed at 0, which holds for
        // records of up to 255 bytes.
        input.insert(input.end(), {2, 0, 0, uint8_t(record.size()), 0});
        input.insert(input.end(), record.begin(), record.end());
    }
    sessionfuzz::Dispatch(input.data(), input.size(), client.Get()->Connection().Registry(),
                          {client.Get()->Connection()}, [] {});
    // The entry is found by player id, so the second copy with id 5 does not add another one,
    // though the listener still hears of it.
    EXPECT_EQ(client.Players().size(), 1u);
    EXPECT_EQ(log.Count(comGameSession::ePlayerAdded), 2) << "reported twice, the second time with the existing entry";
}

}  // namespace
