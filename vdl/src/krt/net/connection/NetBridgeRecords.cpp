/*
 * Helpers for bridged connections: fixed text fields in records, and the two directions of wrapped
 * messages. NetSendBehalf wraps a message under its owner's id and sends it on the bridge;
 * NetProcessBehalf reverses that and hands the inner message to its handlers. The message names
 * used with bridges are defined at the end.
 */
#include "krt/net/connection/NetBridgeRecords.h"

#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace krt {

// A field filled to the last byte has no terminator and yields all 64 characters; the length is
// tested before the byte is read.
std::string NetRecordText(const char (&field)[kNetRecordTextSize]) {
    size_t length = 0;
    while (length < size_t(kNetRecordTextSize) && field[length] != '\0') ++length;
    return std::string(field, length);
}

bool NetSetRecordText(char (&field)[kNetRecordTextSize], const char* text) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    // The terminator needs a place too: 63 characters fit, 64 are refused.
    if (length >= size_t(kNetRecordTextSize)) return false;
    std::memcpy(field, text, length + 1);
    return true;
}

bool NetSendBehalf(const krtNetConnection& bridge, const krtNetMsgDesc& behalf, const krtNetMsgDesc& desc,
                   const krtNetData& data, uint32_t flags, const krtNetConnection& owner) {
    krtNetData wrapped;
    // The checks run left to right, so the bridge is used only once its handle is known to be
    // valid. Send__ bypasses the ordering done by Send, so the caller must have settled the order
    // already.
    if (!bridge.IsOk() || !owner.IsOk() || !WrapBehalfMessage(wrapped, desc, data, owner.Id(), flags) ||
        !bridge.Get()->Send__(behalf, wrapped, flags)) {
        return false;
    }
    LogBehalfMessage(wrapped, owner);
    return true;
}

bool NetProcessBehalf(const krtNetData& behalf, const krtNetMsgReg& registry, const krtNetConnection& connection) {
    // header is only a pointer, so the storage behind it, this buffer or the received body, must
    // last until ProcessMessage returns.
    CRecvBuffer buffer;
    krtNetMsgDesc inner;
    const krtNetMsgHeader* header = nullptr;
    krtNetData data;
    krtNetInt64 connectionId;
    if (!UnwrapBehalfMessage(buffer, inner, &header, data, connectionId, behalf, registry)) {
        return false;
    }
    LogBehalfMessage(behalf, connection);
    ProcessMessage(connection, header, inner, data);
    return true;
}

// These names identify the messages in AddMsg, so their spelling is part of the protocol shared
// with the peer.
StaticHashString<CHStrMgrNS> gid_AskConnectRemoteListener("AskConnectRemoteListener");
StaticHashString<CHStrMgrNS> gid_ResConnectRemoteListener("ResConnectRemoteListener");
StaticHashString<CHStrMgrNS> gid_InfListenerLost("InfListenerLost");
StaticHashString<CHStrMgrNS> gid_AskBroadcastingEnabled("AskBroadcastingEnabled");
StaticHashString<CHStrMgrNS> gid_AskNextBridgeInfo("AskNextBridgeInfo");
StaticHashString<CHStrMgrNS> gid_ResNextBridgeInfo("ResNextBridgeInfo");
StaticHashString<CHStrMgrNS> gid_InfBridgeInfo("InfBridgeInfo");
StaticHashString<CHStrMgrNS> gid_AskRemoteConnId("AskRemoteConnId");
StaticHashString<CHStrMgrNS> gid_ResRemoteConnId("ResRemoteConnId");
StaticHashString<CHStrMgrNS> gid_AskAcceptNewClient("AskAcceptNewClient");
StaticHashString<CHStrMgrNS> gid_ResAcceptNewClient("ResAcceptNewClient");
StaticHashString<CHStrMgrNS> gid_InfClientLost("InfClientLost");
StaticHashString<CHStrMgrNS> gid_BroadcastMessage("BroadcastMessage");

}  // namespace krt
}  // namespace vdl
