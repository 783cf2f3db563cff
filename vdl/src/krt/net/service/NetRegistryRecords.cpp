#include "krt/net/service/NetRegistryRecords.h"

#include <cstring>

#include "krt/net/krtNetConnection.h"

namespace vdl {
namespace krt {

TServiceServerMsg NetEmptyServiceServerMsg() {
    TServiceServerMsg record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.mConnectionId = krtNetConnectionIdInvalid;
    record.mServiceId = krtNetServiceIdInvalid;
    return record;
}

TServiceServerMsg NetMakeServiceServerMsg(const krtNetConnection& connection, const krtNetInt64& serviceId,
                                          const char* name, const char* type) {
    TServiceServerMsg record = NetEmptyServiceServerMsg();
    char address[kNetRecordTextSize] = {};
    if (connection.Address(address, sizeof address)) NetSetRecordText(record.mAddress, address);
    record.mPort = connection.Port();
    record.mConnectionId = connection.Id();
    record.mServiceId = serviceId;
    NetSetRecordText(record.mName, name);
    NetSetRecordText(record.mFullName, name);
    NetSetRecordText(record.mType, type);
    return record;
}

StaticHashString<CHStrMgrNS> gid_AskConnectService("AskConnectService");
StaticHashString<CHStrMgrNS> gid_ResConnectService("ResConnectService");
StaticHashString<CHStrMgrNS> gid_InfServiceDesc("InfServiceDesc");
StaticHashString<CHStrMgrNS> gid_InfRemoveService("InfRemoveService");
StaticHashString<CHStrMgrNS> gid_InfServiceUserData("InfServiceUserData");
StaticHashString<CHStrMgrNS> gid_InfAddNewBrowser("InfAddNewBrowser");
StaticHashString<CHStrMgrNS> gid_InfRemoveBrowser("InfRemoveBrowser");
StaticHashString<CHStrMgrNS> gid_InfServerList("InfServerList");
StaticHashString<CHStrMgrNS> gid_InfServiceAdded("InfServiceAdded");
StaticHashString<CHStrMgrNS> gid_InfServiceRemoved("InfServiceRemoved");
StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep0("InfUserDataChangedStep0");
StaticHashString<CHStrMgrNS> gid_InfUserDataChangedStep1("InfUserDataChangedStep1");

}  // namespace krt
}  // namespace vdl
