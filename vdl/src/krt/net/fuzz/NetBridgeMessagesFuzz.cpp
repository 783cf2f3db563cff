// Bridge and balancer messages from a hostile bridge into the remote talker's
// and the remote listener's handlers, and wrapped bodies into the listener's
// accepted connections. Selector bits 0-3 pick the message; bit 6 puts the
// id of the listener's first client over a body's first 8 bytes, so that
// bodies reach an accepted connection; bit 7 sets the broadcast flag.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NetFuzzMessages.h"
#include "krt/net/connection/CNetConnectionRemoteListener.h"
#include "krt/net/connection/CNetConnectionRemoteTalker.h"

namespace {

using namespace vdl::krt;

struct TKind {
    const StaticHashString<CHStrMgrNS>* mName;
    bool mToListener;
};
const TKind kKinds[] = {
    {&gid_ResConnectRemoteListener, false}, {&gid_InfListenerLost, false}, {&gid_BehalfRemoteConn, false},
    {&gid_InfBridgeInfo, true},             {&gid_AskRemoteConnId, true},  {&gid_AskAcceptNewClient, true},
    {&gid_InfClientLost, true},             {&gid_BehalfRemoteConn, true}, {nullptr, true},
    {nullptr, false}};

vdl::krtNetMsgDesc Find(const vdl::krtNetConnection& connection, const HashString<CHStrMgrNS>& name) {
    CNetMsgRegImp* registry = connection.Registry().Get();
    if (registry == nullptr) return vdl::krtNetMsgDesc();
    const vdl::krtNetMsgDesc online = registry->FindOnline(name);
    if (online.IsOk()) return online;
    const int offline = registry->FindOffline(name);
    return offline >= 0 ? registry->mOffline[size_t(offline)] : vdl::krtNetMsgDesc();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return netfuzz::InitNetwork(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) size = 1 << 16;
    {
        vdl::krtNetConnection empty;
        auto* talker = new CNetConnectionRemoteTalker();
        const vdl::krtNetConnection talkerHandle(talker);
        auto* listener = new CNetConnectionRemoteListener();
        const vdl::krtNetConnection listenerHandle(listener);
        // Nothing listens on the discard port: no real peer ever answers.
        if (!talker->Init("127.0.0.1", 9, vdl::krtNetInt64(int64_t(5)), CNetConnection::TResultListener()) ||
            !listener->Init("127.0.0.1", 9, CNetConnection::TResultListener()) ||
            !listener->CreateBridgeConnection("127.0.0.1", 9)) {
            return 0;
        }
        // A game message on both sides, as a wrapped body may carry.
        for (const vdl::krtNetConnection* side : {&talkerHandle, &listenerHandle}) {
            side->AddMsg(HashString<CHStrMgrNS>("Seq"), vdl::dtl::TypeId<int>(), 4, &vdl::krtNetDataRW_Raw);
        }
        vdl::krtNetConnection talkerBridge = talker->Bridge();
        vdl::krtNetConnection listenerBridge = listener->Bridge();
        talker->BridgeConnResults(talkerBridge, empty, vdl::krtNetConnection::eResult_Online);
        listener->BridgeResults(listenerBridge, empty, vdl::krtNetConnection::eResult_Online);
        const uint8_t* at = data;
        netfuzz::TMessage message;
        for (int count = 0; count < 256 && netfuzz::NextMessage(at, data + size, message); ++count) {
            const TKind& kind = kKinds[(message.mSelector & 15) % (sizeof kKinds / sizeof kKinds[0])];
            std::vector<uint8_t> payload(message.mPayload, message.mPayload + message.mLength);
            if ((message.mSelector & 0x40) != 0 && payload.size() >= 8 && !listener->Clients().empty()) {
                const vdl::krtNetInt64 id = listener->Clients()[0].Id();
                std::memcpy(payload.data(), &id, 8);
            }
            message.mPayload = payload.data();
            const uint32_t flags = (message.mSelector & 0x80) != 0 ? uint32_t(vdl::krtNetMsgFlag_Broadcast) : 0u;
            if (kind.mName == nullptr) {
                // The bridge is lost under the listener or the talker.
                if (kind.mToListener) {
                    listener->BridgeResults(listenerBridge, empty, vdl::krtNetConnection::eResult_Error);
                } else {
                    talker->BridgeConnResults(talkerBridge, empty, vdl::krtNetConnection::eResult_Error);
                }
                continue;
            }
            const vdl::krtNetConnection& bridge = kind.mToListener ? listenerBridge : talkerBridge;
            netfuzz::Deliver(bridge, Find(bridge, *kind.mName), message, flags);
            // A table that arrived wrapped may give the talker new ids; the
            // server side sends through whatever accepted connection exists.
            for (const vdl::krtNetConnection& client : std::vector<vdl::krtNetConnection>(listener->Clients())) {
                static_cast<CNetConnectionRemoteAccepted*>(client.Get())->SendNewRegisteredMessages();
            }
        }
        talker->End();
        listener->End();
    }
    netfuzz::ReleaseSockets();
    return 0;
}
