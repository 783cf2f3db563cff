// Wire records and message names of bridged connections: a remote talker asks
// a bridge for a listener by id; a remote listener gets a bridge from a
// balancer, learns its client port from the bridge and accepts the clients
// that the bridge announces. Every record is little-endian and packed as it
// travels; received texts are read only up to their field's end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {
class krtNetConnection;
class krtNetMsgDesc;
class krtNetMsgReg;

namespace krt {

enum : int { kNetRecordTextSize = 64 };

#pragma pack(push, 1)
struct TResConnectRemoteListenerMsg {
    krtNetInt64 mConnectionId;
    uint32_t mResult;  // 1 accepted, anything else refused
};
struct TAskBroadcastingEnabled {
    uint8_t mEnabled;
};
struct TResNextBridgeInfoMsg {
    char mAddress[kNetRecordTextSize];
    uint16_t mPort;
};
struct TInfBridgeInfoMsg {
    uint16_t mPort;
    char mAddress[kNetRecordTextSize];
};
struct TAskAcceptNewClientMsg {
    krtNetInt64 mClientId;
};
struct TResAcceptNewClientMsg {
    krtNetInt64 mClientId;
    krtNetInt64 mConnectionId;
};
struct TInfClientLostMsg {
    krtNetInt64 mConnectionId;
};
#pragma pack(pop)
static_assert(sizeof(TResConnectRemoteListenerMsg) == 12, "12 bytes on the wire");
static_assert(sizeof(TAskBroadcastingEnabled) == 1, "1 byte on the wire");
static_assert(sizeof(TResNextBridgeInfoMsg) == 66 && sizeof(TInfBridgeInfoMsg) == 66, "66 bytes on the wire");
static_assert(sizeof(TAskAcceptNewClientMsg) == 8 && sizeof(TInfClientLostMsg) == 8, "8 bytes on the wire");
static_assert(sizeof(TResAcceptNewClientMsg) == 16, "16 bytes on the wire");

// The text of a received fixed field: up to its terminator or its end.
std::string NetRecordText(const char (&field)[kNetRecordTextSize]);
// Copies the whole text with its terminator, or nothing (false, the field as
// it was) when it does not fit.
bool NetSetRecordText(char (&field)[kNetRecordTextSize], const char* text);

// The first record of a received block when it holds one of type T (false,
// `record` untouched, otherwise).
template <class T>
bool NetReadRecord(const krtNetData& data, T& record) {
    if (!data.Holds<T>() || data.ItemsCount() < 1 || data.DataSize() < int(sizeof(T))) return false;
    std::memcpy(&record, data.DataPtr(), sizeof(T));
    return true;
}

// Sends one message on behalf of `owner` (wrapped with its connection id) as
// `behalf` on the bridge connection at once; false when the wrapping or the
// bridge's send fails.
bool NetSendBehalf(const krtNetConnection& bridge, const krtNetMsgDesc& behalf, const krtNetMsgDesc& desc,
                   const krtNetData& data, uint32_t flags, const krtNetConnection& owner);

// Unwraps a received body with `registry` and hands the inner message to its
// handlers as arrived on `connection`; false when it cannot be unwrapped.
bool NetProcessBehalf(const krtNetData& behalf, const krtNetMsgReg& registry, const krtNetConnection& connection);

extern StaticHashString<CHStrMgrNS> gid_AskConnectRemoteListener;
extern StaticHashString<CHStrMgrNS> gid_ResConnectRemoteListener;
extern StaticHashString<CHStrMgrNS> gid_InfListenerLost;
extern StaticHashString<CHStrMgrNS> gid_AskBroadcastingEnabled;
extern StaticHashString<CHStrMgrNS> gid_AskNextBridgeInfo;
extern StaticHashString<CHStrMgrNS> gid_ResNextBridgeInfo;
extern StaticHashString<CHStrMgrNS> gid_InfBridgeInfo;
extern StaticHashString<CHStrMgrNS> gid_AskRemoteConnId;
extern StaticHashString<CHStrMgrNS> gid_ResRemoteConnId;
extern StaticHashString<CHStrMgrNS> gid_AskAcceptNewClient;
extern StaticHashString<CHStrMgrNS> gid_ResAcceptNewClient;
extern StaticHashString<CHStrMgrNS> gid_InfClientLost;
extern StaticHashString<CHStrMgrNS> gid_BroadcastMessage;

}  // namespace krt
}  // namespace vdl
