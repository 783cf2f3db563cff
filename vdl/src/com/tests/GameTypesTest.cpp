// The session records against an independent encoder of their layouts
// (record_oracle.py, Python's struct), their equality and their text fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "TestPaths.h"
#include "com/comGameSession.h"
#include "com/comGameTypes.h"

namespace {

using namespace vdl;

// Runs the Python encoder and collects its output, one case per line, as a name, a space and the
// expected bytes in hex. A pipe that cannot be opened gives an empty map, which the caller has to
// check, or its loop over the cases would pass without comparing anything.
std::map<std::string, std::string> OracleCases() {
    std::map<std::string, std::string> cases;
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR + "/tests/record_oracle.py";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return cases;
    // A whole line must fit, with its newline and terminator. A longer one would be read in
    // pieces, and its case would hold only the first piece.
    char line[8192];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.find(' ');
        // Lines without a space are skipped, so they do not become cases.
        if (space != std::string::npos) cases[text.substr(0, space)] = text.substr(space + 1);
    }
    // The exit status is not used. A script that stops halfway shows up as missing cases in the
    // final size comparison.
    pclose(pipe);
    return cases;
}

// The bytes of the record as its data block carries them.
template <class T>
std::string BlockHex(const T& record) {
    // Goes through krtNetData_Create instead of reading the object directly, so that the block's
    // size is tested along with its bytes.
    const krtNetData data = krtNetData_Create(record);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int index = 0; index < data.DataSize(); ++index) {
        // The high half of the byte comes first, so 0x4b becomes "4b".
        text += kDigits[data.DataPtr()[index] >> 4];
        text += kDigits[data.DataPtr()[index] & 15];
    }
    return text;
}

// Builds one record per encoder case under the same name, then compares the two maps in both
// directions. Padding, field order and defaults all take part, because whole blocks are compared.
TEST(GameTypes, RecordsMatchTheStructEncoder) {
    const std::map<std::string, std::string> oracle = OracleCases();
    ASSERT_FALSE(oracle.empty()) << "record_oracle.py printed nothing";
    std::map<std::string, std::string> built;

    // The default player comes from the overload that builds it inside the data block, so this
    // case covers that function and the constructor together.
    krtNetData request;
    ASSERT_NE(krtNetData_Create(&request), nullptr);
    built["player_default"] = BlockHex(*reinterpret_cast<const comPlayerGameInfo*>(request.DataPtr()));

    comPlayerGameInfo full;
    // Every byte of the id is different, so a wrong byte order or a shifted field changes the
    // text. The match and server ids below follow the same idea.
    full.mPlayerId = krtNetInt64(int64_t(0x1122334455667788));
    full.SetName("Ana");
    full.mHost = true;
    full.mMatchId = krtNetInt64(int64_t(0x0102030405060708));
    full.mServerId = krtNetInt64(int64_t(0x1112131415161718));
    full.mSlot = 7;
    built["player_full"] = BlockHex(full);

    comPlayerGameInfo longName;
    // The longest name that fits, leaving the last of the 64 bytes for the terminator.
    longName.SetName(std::string(63, 'n').c_str());
    built["player_63"] = BlockHex(longName);

    comServerAddr address;
    address.Set("10.0.0.7", 4711, krtNetInt64(int64_t(0x0A0B0C0D0E0F1011)));
    built["server_addr"] = BlockHex(address);

    comGameInfo game;
    game.Set("Harbour", "ALL_VS_ALL");
    built["game_info"] = BlockHex(game);

    comFactionsInfo factions;
    factions.mCounts[0] = 10;
    factions.mCounts[1] = factions.mCounts[2] = 1;
    built["factions"] = BlockHex(factions);

    comMatchInServer inServer;
    inServer.SetName("Harbour");
    // Reuses the counts set above, which also exercises the pointer setter for a non-null source.
    inServer.mFactions.Set(&factions);
    inServer.mMatchId = krtNetInt64(int64_t(0x21));
    inServer.mPlayersCount = 3;
    built["match_in_server"] = BlockHex(inServer);

    comMsgMatch match;
    match.SetName("M");
    match.SetText("T");
    match.mFactions.mCounts[0] = 2;
    match.mServerId = krtNetInt64(int64_t(5));
    match.mMatchId = krtNetInt64(int64_t(6));
    match.mRequestId = krtNetInt64(int64_t(9));
    built["msg_match"] = BlockHex(match);

    comServerInfo server;
    server.mAddress.Set("h", 1, krtNetConnectionIdInvalid);
    server.mGame.Set("TIDEBREAKER", "ALL_VS_ALL");
    server.mCount = 1;
    server.mServerId = krtNetInt64(int64_t(0x33));
    built["server_info"] = BlockHex(server);

    comMsgServerInfo message;
    // Embeds the server record built just before, so a difference here but not in server_info
    // points to the request id or its position.
    message.Set(&server, krtNetInt64(int64_t(0x44)));
    built["msg_server_info"] = BlockHex(message);

    built["join_result"] = BlockHex(com::TJoinGameResult{3, comGameIdInvalid});
    built["player_ping"] = BlockHex(com::TPlayerPing{krtNetInt64(int64_t(0x55)), 120});
    built["kick"] = BlockHex(com::CGameSession::TTypeKickPlayer{0});

    for (const auto& entry : oracle) {
        // Checked before the lookup below, because operator[] would insert an empty entry for an
        // unknown name and so distort the size comparison at the end.
        ASSERT_TRUE(built.count(entry.first)) << "no engine record for case " << entry.first;
        EXPECT_EQ(built[entry.first], entry.second) << "record " << entry.first << " differs from the encoder";
    }
    EXPECT_EQ(built.size(), oracle.size()) << "every record built has an encoder case";
}

// Get returns a signed value, so all bits set reads as -1.
TEST(GameTypes, InvalidIdsAreAllBitsSet) {
    for (const krtNetInt64* id : {&comGameIdInvalid, &comPlayerIdInvalid, &comMatchIdInvalid, &comServerIdInvalid,
                                  &comTransactionIdInvalid}) {
        EXPECT_EQ(*id, krtNetUnicIdInvalid);
        EXPECT_EQ(id->Get(), -1);
    }
}

// Each pair starts equal or differs in ignored fields only, and then one field that counts is
// changed, so a failure names the field responsible.
TEST(GameTypes, EqualityLooksAtTheRightFields) {
    comServerAddr upper, lower;
    upper.Set("Host", 80, krtNetInt64(int64_t(1)));
    lower.Set("host", 80, krtNetInt64(int64_t(1)));
    EXPECT_FALSE(upper == lower) << "addresses compare hosts with letter case";
    lower.Set("Host", 80, krtNetInt64(int64_t(1)));
    EXPECT_TRUE(upper == lower);
    lower.mConnectionId = krtNetInt64(int64_t(2));
    EXPECT_FALSE(upper == lower) << "the connection ids take part";

    comGameInfo a, b;
    a.Set("Harbour", "ALL_VS_ALL");
    b.Set("HARBOUR", "all_vs_all");
    EXPECT_TRUE(a == b) << "game infos ignore letter case";
    b.Set("Harbor", "all_vs_all");
    EXPECT_FALSE(a == b);

    // Both keep their default ids, so they are equal despite different names, texts and factions.
    comMatchInfo m1, m2;
    m1.SetName("one");
    m1.mFactions.mCounts[0] = 4;
    m2.SetName("two");
    m2.SetText("other");
    EXPECT_TRUE(m1 == m2) << "match infos compare only ids";
    m2.mMatchId = krtNetInt64(int64_t(3));
    EXPECT_FALSE(m1 == m2);

    // Here the match ids differ and the request ids are both still at their default. Under the
    // comparison of comMatchInfo the two would be unequal, so this shows that the message type
    // uses its own.
    comMsgMatch r1, r2;
    r1.mMatchId = krtNetInt64(int64_t(1));
    r2.mMatchId = krtNetInt64(int64_t(2));
    EXPECT_TRUE(r1 == r2) << "match messages compare only request ids";
    r2.mRequestId = krtNetInt64(int64_t(5));
    EXPECT_FALSE(r1 == r2);

    comMatchInServer s1, s2;
    s2.mPlayersCount = 9;
    EXPECT_TRUE(s1 == s2);
    // Changing the port is enough, since the address is compared through its own operator.
    s2.mAddress.mPort = 1;
    EXPECT_FALSE(s1 == s2) << "the addresses take part";
}

TEST(GameTypes, TextsFitWithTheirTerminatorOrStayAsTheyWere) {
    struct TCase {
        size_t mLength;
        bool mFits;
    };
    // 63 and 64 sit on either side of the limit of a 64-byte field: 63 characters and a terminator
    // fill it exactly, 64 leave no room. The empty text counts as fitting, so it must clear a
    // field.
    for (const TCase& entry : {TCase{0, true}, TCase{63, true}, TCase{64, false}, TCase{200, false}}) {
        const std::string name(entry.mLength, 'x');
        comPlayerGameInfo player;
        player.SetName(name.c_str());
        EXPECT_EQ(std::string(player.mName), entry.mFits ? name : std::string()) << entry.mLength << " characters";
        // Puts a known text in first, because on a fresh record a field left alone and a field
        // cleared would look the same.
        player.SetName("kept");
        player.SetName(name.c_str());
        EXPECT_EQ(std::string(player.mName), entry.mFits ? name : std::string("kept"))
            << "a text that does not fit leaves the field as it was";

        comServerAddr address;
        address.Set(name.c_str(), 1, krtNetConnectionIdInvalid);
        EXPECT_EQ(std::string(address.mHost), entry.mFits ? name : std::string());
    }
    comGameInfo game;
    // One text fits and the other does not within a single call, which shows that the two fields
    // are set independently.
    game.Set(std::string(127, 'g').c_str(), std::string(128, 't').c_str());
    EXPECT_EQ(std::strlen(game.mName), 127u) << "127 characters fit a 128-character field";
    EXPECT_EQ(std::strlen(game.mText), 0u) << "128 characters do not";
}

TEST(GameTypes, RecordsFromAPeerEndTheirTextsWithinTheField) {
    uint8_t wire[96];
    // Since all bytes are equal, the slot reads as 0x4141 whatever the byte order.
    std::memset(wire, 'A', sizeof wire);  // no terminator anywhere
    wire[72] = 7;                          // a host flag that is neither 0 nor 1
    const comPlayerGameInfo record = comPlayerGameInfo::FromWire(wire);
    EXPECT_EQ(std::strlen(record.mName), 63u) << "the name ends within its 64-byte field";
    EXPECT_TRUE(record.mHost);
    uint8_t flag;
    // Copies the stored byte out, because reading the bool itself would not show whether it really
    // holds 1.
    std::memcpy(&flag, &record.mHost, 1);
    EXPECT_EQ(flag, 1) << "the flag is read as 0 or 1";
    EXPECT_EQ(record.mSlot, int16_t(0x4141));
}

TEST(GameTypes, ServerInfoSetKeepsFieldsForNull) {
    comServerInfo server;
    server.mCount = 4;
    comMsgServerInfo message;
    message.Set(&server, krtNetInt64(int64_t(1)));
    // Set to a value other than the server's 4, so that both a reset and a repeated copy would be
    // noticed.
    message.mCount = 9;
    message.Set(nullptr, krtNetInt64(int64_t(2)));
    EXPECT_EQ(message.mCount, 9) << "a null server keeps the server fields";
    EXPECT_EQ(message.mRequestId, krtNetInt64(int64_t(2))) << "and still stores the request id";
}

}  // namespace
