// Wire records and message names of the service registry protocol, spoken
// between remote services (publishers), the registry and browsing clients.
// Records are little-endian and packed; texts are fixed 64-byte fields copied
// whole or not at all, and read only up to their field's end.
#pragma once

#include <cstdint>

#include "krt/net/connection/NetBridgeRecords.h"
#include "krt/net/krtNetInt64.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {
class krtNetConnection;

namespace krt {

#pragma pack(push, 1)
struct TServiceServerMsg {
    char mAddress[kNetRecordTextSize];
    uint16_t mPort;
    uint16_t mReserved;
    krtNetInt64 mConnectionId;
    krtNetInt64 mServiceId;
    char mName[kNetRecordTextSize];
    char mFullName[kNetRecordTextSize];
    char mType[kNetRecordTextSize];
};
struct TResConnectServiceMsg {
    krtNetInt64 mServiceId;
};
#pragma pack(pop)
static_assert(sizeof(TServiceServerMsg) == 276, "276 bytes on the wire");
static_assert(sizeof(TResConnectServiceMsg) == 8, "8 bytes on the wire");

// A record with empty texts, zero port and padding, and invalid ids.
TServiceServerMsg NetEmptyServiceServerMsg();
// The record of a service published through `connection` (its address, port
// and id); a text that does not fit leaves its field empty.
TServiceServerMsg NetMakeServiceServerMsg(const krtNetConnection& connection, const krtNetInt64& serviceId,
                                          const char* name, const char* type);

extern StaticHashString<CHStrMgrNS> gid_AskConnectService;
extern StaticHashString<CHStrMgrNS> gid_ResConnectService;
extern StaticHashString<CHStrMgrNS> gid_InfServiceDesc;
extern StaticHashString<CHStrMgrNS> gid_InfRemoveService;
extern StaticHashString<CHStrMgrNS> gid_InfServiceUserData;
extern StaticHashString<CHStrMgrNS> gid_InfAddNewBrowser;
extern StaticHashString<CHStrMgrNS> gid_InfRemoveBrowser;
extern StaticHashString<CHStrMgrNS> gid_InfServerList;
extern StaticHashString<CHStrMgrNS> gid_InfServiceAdded;
extern StaticHashString<CHStrMgrNS> gid_InfServiceRemoved;
extern StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep0;
extern StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep1;

}  // namespace krt
}  // namespace vdl
