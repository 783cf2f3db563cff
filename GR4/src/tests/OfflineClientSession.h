// A client session of the process's own (its host never answers) whose
// connection stands for the host's link, and a stranger's connection: the
// senders that the remote-player controllers' fuzz target and benchmark hand
// their messages with. Made once, with the kernel queues and network core.
#pragma once

#include "com/comGameSession.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/KernelQueueManager.h"

namespace gr4test {

struct TOfflineClient {
    vdl::comGameSession session;
    vdl::krtNetConnection stranger;
};

inline TOfflineClient& OfflineClient() {
    static TOfflineClient* sClient = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::QueueManagerInit();
        vdl::krt::NetCoreInit();
        auto* client = new TOfflineClient();
        vdl::comServerAddr address;
        address.Set("127.0.0.1", 1, vdl::krtNetConnectionIdInvalid);
        vdl::comGameSession_CreateLocalClient(&client->session, &address, vdl::krtNetServiceIdInvalid, "Fuzz",
                                              vdl::comGameSession::TResultListener());
        vdl::krtNetConnection_CreateLocalTalker(client->stranger, "127.0.0.1", 1,
                                                vdl::krtNetConnection::TResultListener());
        return client;
    }();
    return *sClient;
}

}  // namespace gr4test
