/*
 * Gives the fixed-size session records their defaults, setters and comparisons, and turns player
 * records into and out of raw bytes. The constructors set ids to the invalid value and texts and
 * padding to zero, so a fresh record does not carry stray memory into a data block. The pointer
 * setters treat null as "keep what is there", so a caller can update one part of a record.
 * Equality means something different per type: some records compare by content, others by their
 * ids alone.
 */
#include "com/comGameTypes.h"

#include <cstring>

#include "sal/libc/libc.h"

namespace vdl {

// All bits set, like krtNetUnicIdInvalid, from constant initialisation.
const krtNetInt64 comGameIdInvalid;
const krtNetInt64 comPlayerIdInvalid;
const krtNetInt64 comMatchIdInvalid;
const krtNetInt64 comServerIdInvalid;
const krtNetInt64 comTransactionIdInvalid;

// mPad is cleared along with the real fields because whole objects are copied into data blocks,
// padding included. Uncleared padding would make the bytes of two equal addresses differ.
comServerAddr::comServerAddr() : mHost{}, mPort(0), mPad{}, mConnectionId(krtNetConnectionIdInvalid) {}

void comServerAddr::Set(const char* host, uint16_t port, const krtNetInt64& connectionId) {
    // A host that does not fit in kHostSize with its terminator leaves the old host in place,
    // while the port and connection id below are still replaced.
    if (host != nullptr) sal::StrCopy(mHost, kHostSize, host, -1);
    mPort = port;
    mConnectionId = connectionId;
}

void comServerAddr::Set(const comServerAddr* other) {
    if (other != nullptr) *this = *other;
}

// The host comparison respects letter case, so "Host" and "host" on the same port are different
// addresses.
bool comServerAddr::operator==(const comServerAddr& other) const {
    return mPort == other.mPort && sal::StrCompare(mHost, other.mHost, kHostSize) == 0 &&
           mConnectionId == other.mConnectionId;
}

comGameInfo::comGameInfo() : mName{}, mText{} {}

void comGameInfo::Set(const char* name, const char* text) {
    if (name != nullptr) sal::StrCopy(mName, kTextSize, name, -1);
    if (text != nullptr) sal::StrCopy(mText, kTextSize, text, -1);
}

// Both texts must match, without regard to letter case: "Harbour" equals "HARBOUR".
bool comGameInfo::operator==(const comGameInfo& other) const {
    // Bounded by the fields: a text read from a peer may fill its field.
    char name[kTextSize + 1] = {}, otherName[kTextSize + 1] = {}, text[kTextSize + 1] = {},
         otherText[kTextSize + 1] = {};
    // Each local array is one byte longer than the field and starts as zeros, so the copy ends in
    // a terminator even when all kTextSize bytes are used. Comparing the fields directly could run
    // past their end.
    std::memcpy(name, mName, kTextSize);
    std::memcpy(otherName, other.mName, kTextSize);
    std::memcpy(text, mText, kTextSize);
    std::memcpy(otherText, other.mText, kTextSize);
    return sal::StrCaseCompare(name, otherName, -1) == 0 && sal::StrCaseCompare(text, otherText, -1) == 0;
}

void comFactionsInfo::Set(const comFactionsInfo* other) {
    if (other != nullptr) *this = *other;
}

comPlayerGameInfo::comPlayerGameInfo()
    : mPlayerId(comPlayerIdInvalid),
      mName{},
      mHost(false),
      mPad0{},
      mMatchId(comMatchIdInvalid),
      mServerId(comServerIdInvalid),
      mSlot(-1),
      mPad1{} {}

void comPlayerGameInfo::SetName(const char* name) {
    if (name != nullptr) sal::StrCopy(mName, kNameSize, name, -1);
}

// Reads the fields at fixed offsets: id at 0, name at 8 to 71, host flag at 72, match id at 76,
// server id at 84 and slot at 92. The caller must supply at least 94 readable bytes, as no length
// is passed. memcpy is used because the source need not be aligned, and multi-byte values keep the
// byte order they arrive in.
comPlayerGameInfo comPlayerGameInfo::FromWire(const uint8_t* bytes) {
    comPlayerGameInfo record;
    std::memcpy(&record.mPlayerId, bytes + 0, 8);
    std::memcpy(record.mName, bytes + 8, kNameSize);
    // The sender may have filled the whole field, so the last byte is overwritten to guarantee
    // that the name ends inside it.
    record.mName[kNameSize - 1] = '\0';
    // Converted by comparison rather than copied, because a bool holding a byte such as 7 would be
    // undefined behaviour.
    record.mHost = bytes[72] != 0;
    std::memcpy(&record.mMatchId, bytes + 76, 8);
    std::memcpy(&record.mServerId, bytes + 84, 8);
    std::memcpy(&record.mSlot, bytes + 92, 2);
    return record;
}

comMatchInfo::comMatchInfo() : mName{}, mText{}, mServerId(comServerIdInvalid), mMatchId(comMatchIdInvalid) {}

void comMatchInfo::Set(const comMatchInfo* other) {
    if (other != nullptr) *this = *other;
}

void comMatchInfo::SetName(const char* name) {
    if (name != nullptr) sal::StrCopy(mName, kTextSize, name, -1);
}

void comMatchInfo::SetText(const char* text) {
    if (text != nullptr) sal::StrCopy(mText, kTextSize, text, -1);
}

// Only the two ids count. Two infos with different names, texts or factions are equal as long as
// their ids agree, which includes two fresh ones.
bool comMatchInfo::operator==(const comMatchInfo& other) const {
    return mServerId == other.mServerId && mMatchId == other.mMatchId;
}

comMatchInServer::comMatchInServer() : mPlayersCount(0), mFlag(0), mPad{} {}

void comMatchInServer::Set(const comMatchInServer* other) {
    if (other != nullptr) *this = *other;
}

// The address takes part besides the ids, but the player count and the texts do not, so an entry
// whose count changed still equals its earlier self.
bool comMatchInServer::operator==(const comMatchInServer& other) const {
    return mMatchId == other.mMatchId && mServerId == other.mServerId && mAddress == other.mAddress;
}

comServerInfo::comServerInfo() : mCount(0), mPad{}, mServerId(comServerIdInvalid) {}

void comServerInfo::Set(const comServerInfo* other) {
    if (other != nullptr) *this = *other;
}

void comMsgServerInfo::Set(const comServerInfo* server, const krtNetInt64& requestId) {
    // The qualified call assigns only the base part, leaving mRequestId to the next line. That
    // line runs for a null server too, so a request id can be renewed over kept server fields.
    if (server != nullptr) comServerInfo::operator=(*server);
    mRequestId = requestId;
}

// Replaces the contents of data with one default player record and returns a pointer to the record
// inside that block, so the caller can fill it in place. The pointer does not own anything. Null
// comes back for a null argument or when the block does not hold exactly one item.
comPlayerGameInfo* krtNetData_Create(krtNetData* data) {
    if (data == nullptr) return nullptr;
    const comPlayerGameInfo request;
    *data = krtNetData_Create(request);
    return data->ItemsCount() == 1 ? reinterpret_cast<comPlayerGameInfo*>(data->DataPtr()) : nullptr;
}

namespace com {

TStaticName gid_AskJoinGame("AskJoinGame");
TStaticName gid_ResJoinGame("ResJoinGame");
TStaticName gid_InfPlayerAdded("InfPlayerAdded");
TStaticName gid_InfPlayerRemoved("InfPlayerRemoved");
TStaticName gid_AskStartGame("AskStartGame");
TStaticName gid_ResStartGame("ResStartGame");
TStaticName gid_InfPlayerPing("InfPlayerPing");
TStaticName gid_KickPlayer("KickPlayer");
TStaticName gid_NumPlayersUpdated("NumPlayersUpdated");

TStaticName gid_Multiplayer("Multiplayer");
TStaticName gid_CreateLocalGame("CreateLocalGame");
TStaticName gid_JoinLocalGame("JoinLocalGame");
TStaticName gid_StartGame("StartGame");
TStaticName gid_BeginHostsSearch("BeginHostsSearch");
TStaticName gid_StopHostsSearch("StopHostsSearch");
TStaticName gid_CreateLocalGame_begin("CreateLocalGame_begin");
TStaticName gid_CreateLocalGame_end("CreateLocalGame_end");
TStaticName gid_CreateLocalGame_error("CreateLocalGame_error");
TStaticName gid_CreateLocalGame_timeout("CreateLocalGame_timeout");
TStaticName gid_JoinLocalGame_begin("JoinLocalGame_begin");
TStaticName gid_JoinLocalGame_end("JoinLocalGame_end");
TStaticName gid_JoinLocalGame_error("JoinLocalGame_error");
TStaticName gid_JoinLocalGame_timeout("JoinLocalGame_timeout");
TStaticName gid_NewPlayerAdded("NewPlayerAdded");
TStaticName gid_StartGameReady("StartGameReady");
TStaticName gid_HostsSearchStopped("HostsSearchStopped");
TStaticName gid_AutoJoinLocalGame("AutoJoinLocalGame");

}  // namespace com
}  // namespace vdl
