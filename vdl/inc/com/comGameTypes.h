// Records of the game-session and match-making layers. The records that
// travel are the single item of a krtNetData block and go on the wire as laid
// out here, little-endian, padding bytes zero (the explicit mPad fields keep
// them zero through every copy). Texts are fixed character arrays holding a
// zero-terminated string; writers copy with sal::StrCopy, which leaves the
// field unchanged when the text does not fit with its terminator. Records read
// from a peer go through FromWire, which ends every text within its field and
// reads flags as 0 or 1.
#pragma once

#include <cstdint>

#include "dtl/TTypeInfo.h"
#include "dtl/any_ptr.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {

extern const krtNetInt64 comGameIdInvalid;
extern const krtNetInt64 comPlayerIdInvalid;
extern const krtNetInt64 comMatchIdInvalid;
extern const krtNetInt64 comServerIdInvalid;
extern const krtNetInt64 comTransactionIdInvalid;

// Where a session server or a match server can be reached (76 bytes).
struct comServerAddr {
    enum : int32_t { kHostSize = 64 };

    comServerAddr();
    void Set(const char* host, uint16_t port, const krtNetInt64& connectionId);
    void Set(const comServerAddr* other);
    bool operator==(const comServerAddr& other) const;

    char mHost[kHostSize];
    uint16_t mPort;
    uint8_t mPad[2];
    krtNetInt64 mConnectionId;  // krtNetConnectionIdInvalid for a direct address
};
static_assert(sizeof(comServerAddr) == 76, "comServerAddr is 76 bytes on the wire");

// The identity of a game for match making (256 bytes).
struct comGameInfo {
    enum : int32_t { kTextSize = 128 };

    comGameInfo();
    void Set(const char* name, const char* text);
    // Both texts equal ignoring letter case.
    bool operator==(const comGameInfo& other) const;

    char mName[kTextSize];
    char mText[kTextSize];
};
static_assert(sizeof(comGameInfo) == 256, "comGameInfo is 256 bytes on the wire");

// Player capacity and two further counts (12 bytes).
struct comFactionsInfo {
    comFactionsInfo() : mCounts{0, 0, 0} {}
    void Set(const comFactionsInfo* other);

    uint32_t mCounts[3];
};
static_assert(sizeof(comFactionsInfo) == 12, "comFactionsInfo is 12 bytes on the wire");

// A player as the session messages carry it (96 bytes).
struct comPlayerGameInfo {
    enum : int32_t { kNameSize = 64 };

    // A join request: no ids, empty name, not the host, slot -1.
    comPlayerGameInfo();
    void SetName(const char* name);
    // The record in the first 96 bytes of `bytes`, the name ended within its
    // field and the host flag read as 0 or 1.
    static comPlayerGameInfo FromWire(const uint8_t* bytes);

    krtNetInt64 mPlayerId;
    char mName[kNameSize];
    bool mHost;
    uint8_t mPad0[3];
    krtNetInt64 mMatchId;
    krtNetInt64 mServerId;
    int16_t mSlot;
    uint8_t mPad1[2];
};
static_assert(sizeof(comPlayerGameInfo) == 96, "comPlayerGameInfo is 96 bytes on the wire");

// A player as a session keeps it; never sent.
struct comPlayerInfo : comPlayerGameInfo {
    comPlayerInfo() : mStarted(false), mPing(0) {}

    krtNetConnection mConnection;  // empty for the server's own player and on clients
    bool mStarted;                 // acknowledged the start (the server's own player starts true)
    int32_t mPing;                 // milliseconds, 0 until measured
    dtl::any_ptr mUserData;
};

// A match offered by a server (156 bytes).
struct comMatchInfo {
    enum : int32_t { kTextSize = 64 };

    comMatchInfo();
    void Set(const comMatchInfo* other);
    void SetName(const char* name);
    void SetText(const char* text);
    // The server ids and the match ids equal; names, texts and counts play no part.
    bool operator==(const comMatchInfo& other) const;

    char mName[kTextSize];
    comFactionsInfo mFactions;
    char mText[kTextSize];
    krtNetInt64 mServerId;
    krtNetInt64 mMatchId;
};
static_assert(sizeof(comMatchInfo) == 156, "comMatchInfo is 156 bytes on the wire");

// A match with its server's address and player count (240 bytes).
struct comMatchInServer : comMatchInfo {
    comMatchInServer();
    void Set(const comMatchInServer* other);
    // Match ids, server ids and addresses equal.
    bool operator==(const comMatchInServer& other) const;

    uint32_t mPlayersCount;
    comServerAddr mAddress;
    uint8_t mFlag;  // 0 in every record this engine builds
    uint8_t mPad[3];
};
static_assert(sizeof(comMatchInServer) == 240, "comMatchInServer is 240 bytes on the wire");

// A match with the request id its answer is matched by (164 bytes).
struct comMsgMatch : comMatchInfo {
    comMsgMatch() : mRequestId(comTransactionIdInvalid) {}
    // The request ids only.
    bool operator==(const comMsgMatch& other) const { return mRequestId == other.mRequestId; }

    krtNetInt64 mRequestId;
};
static_assert(sizeof(comMsgMatch) == 164, "comMsgMatch is 164 bytes on the wire");

// A server as the match maker knows it (344 bytes).
struct comServerInfo {
    comServerInfo();
    comServerInfo(const comServerInfo& other) = default;
    comServerInfo& operator=(const comServerInfo& other) = default;
    // Copies every field; nothing for null.
    void Set(const comServerInfo* other);

    comServerAddr mAddress;
    comGameInfo mGame;
    int16_t mCount;
    uint8_t mPad[2];
    krtNetInt64 mServerId;
};
static_assert(sizeof(comServerInfo) == 344, "comServerInfo is 344 bytes on the wire");

// A server record with a request id (352 bytes).
struct comMsgServerInfo : comServerInfo {
    comMsgServerInfo() : mRequestId(comTransactionIdInvalid) {}
    // The server fields when `server` is not null; the request id always.
    void Set(const comServerInfo* server, const krtNetInt64& requestId);

    krtNetInt64 mRequestId;
};
static_assert(sizeof(comMsgServerInfo) == 352, "comMsgServerInfo is 352 bytes on the wire");

// Types that only the match maker's operations name; nothing defines them.
struct comSession;
struct comDirectory;
class comMatchBrowser;

namespace com {

// Answer to a join request (12 bytes).
struct TJoinGameResult {
    enum : int32_t { eAccepted = 1, eRefusedFull = 3, eRefusedBlocked = 4 };

    int32_t mAnswer;
    krtNetInt64 mPlayerId;  // comGameIdInvalid in a refusal
};
static_assert(sizeof(TJoinGameResult) == 12, "TJoinGameResult is 12 bytes on the wire");

// A measured ping (12 bytes).
struct TPlayerPing {
    krtNetInt64 mPlayerId;
    int32_t mPing;  // milliseconds
};
static_assert(sizeof(TPlayerPing) == 12, "TPlayerPing is 12 bytes on the wire");

using TStaticName = krt::StaticHashString<krt::CHStrMgrNS>;

// Session messages.
extern TStaticName gid_AskJoinGame;
extern TStaticName gid_ResJoinGame;
extern TStaticName gid_InfPlayerAdded;
extern TStaticName gid_InfPlayerRemoved;
extern TStaticName gid_AskStartGame;
extern TStaticName gid_ResStartGame;
extern TStaticName gid_InfPlayerPing;
extern TStaticName gid_KickPlayer;
extern TStaticName gid_NumPlayersUpdated;

// The multiplayer game module, its triggers and its actions.
extern TStaticName gid_Multiplayer;
extern TStaticName gid_CreateLocalGame;
extern TStaticName gid_JoinLocalGame;
extern TStaticName gid_StartGame;
extern TStaticName gid_BeginHostsSearch;
extern TStaticName gid_StopHostsSearch;
extern TStaticName gid_CreateLocalGame_begin;
extern TStaticName gid_CreateLocalGame_end;
extern TStaticName gid_CreateLocalGame_error;
extern TStaticName gid_CreateLocalGame_timeout;
extern TStaticName gid_JoinLocalGame_begin;
extern TStaticName gid_JoinLocalGame_end;
extern TStaticName gid_JoinLocalGame_error;
extern TStaticName gid_JoinLocalGame_timeout;
extern TStaticName gid_NewPlayerAdded;
extern TStaticName gid_StartGameReady;
extern TStaticName gid_HostsSearchStopped;
extern TStaticName gid_AutoJoinLocalGame;

}  // namespace com

// A block of one item holding a copy of `record` (its type id and size).
template <class TRecord>
krtNetData krtNetData_Create(const TRecord& record) {
    return krtNetMakeData(&record, 1);
}

// Fills `data` with one default join-request record and returns the item for
// the caller to complete (null when the block could not be made).
comPlayerGameInfo* krtNetData_Create(krtNetData* data);

}  // namespace vdl
