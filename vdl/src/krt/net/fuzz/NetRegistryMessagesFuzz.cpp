// Registry protocol messages from hostile clients into the service registry's
// handler: each message comes from one of three client connections (sender:
// selector bits 4-5; 3 reports that client lost instead), its kind from
// selector bits 0-3. Afterwards every listed service must have come from a
// description, its texts readable within their fields.
#include <cstddef>
#include <cstdint>

#include "NetFuzzMessages.h"
#include "krt/net/krtNetServiceRegistry.h"
#include "krt/net/service/CNetServiceRegistry.h"

namespace {

using namespace vdl::krt;

const StaticHashString<CHStrMgrNS>* const kKinds[] = {
    &gid_AskConnectService, &gid_InfServiceDesc,  &gid_InfRemoveService,  &gid_InfServiceUserData,
    &gid_InfAddNewBrowser,  &gid_InfRemoveBrowser, &gid_ResConnectService, &gid_InfServerList};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return netfuzz::InitNetwork(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) size = 1 << 16;
    {
        vdl::krtNetServiceRegistry registry;
        if (!registry.Init(0, vdl::krtNetServiceRegistry::TResultListener())) return 0;
        CNetServiceRegistry* imp = registry.Get();
        // Senders without sockets: what the registry answers them goes nowhere.
        vdl::krtNetConnection clients[3];
        for (vdl::krtNetConnection& client : clients) {
            vdl::krtNetConnection_CreateEmptyListener(client, 0, vdl::krtNetConnection::TResultListener());
            imp->ListenerResults(const_cast<vdl::krtNetConnection&>(imp->Listener()), client,
                                 vdl::krtNetConnection::eResult_NewClient);
        }
        const uint8_t* at = data;
        netfuzz::TMessage message;
        for (int count = 0; count < 256 && netfuzz::NextMessage(at, data + size, message); ++count) {
            const int sender = (message.mSelector >> 4) & 3;
            if (sender == 3) {
                vdl::krtNetConnection lost = clients[message.mSelector & 1];
                imp->ListenerResults(const_cast<vdl::krtNetConnection&>(imp->Listener()), lost,
                                     vdl::krtNetConnection::eResult_ClientDisconnected);
                continue;
            }
            const auto& name = *kKinds[message.mSelector & 7];
            netfuzz::Deliver(clients[sender], imp->Listener().Registry().Get()->FindOnline(name), message);
        }
        for (const CNetServiceRegistry::TServiceDesc& service : imp->Services()) {
            if (service.mServiceId == vdl::krtNetServiceIdInvalid) __builtin_trap();
            NetRecordText(service.mDescription.mName);
            NetRecordText(service.mDescription.mAddress);
        }
    }
    netfuzz::ReleaseSockets();
    return 0;
}
