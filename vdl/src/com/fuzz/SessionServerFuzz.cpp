// Session messages from arbitrary clients into a session server: joins,
// repeated joins, start acknowledgements and messages a client never sends,
// with short or oversized data, from two connections.
#include "SessionFuzzSupport.h"
#include "com/comGameSession.h"
#include "com/comMatchMaking.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sessionfuzz::InitKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        vdl::comMatchMaking none;
        vdl::comGameSession server;
        if (!vdl::comGameSession_CreateLocalServer(&server, none, "Fuzz", 3, 0, "Host",
                                                   vdl::comGameSession::TResultListener())) {
            return 0;
        }
        // Two client connections that never come online: what the server
        // answers them is kept, bounded, and never sent.
        std::vector<vdl::krtNetConnection> clients(2);
        for (vdl::krtNetConnection& client : clients) {
            vdl::krtNetConnection_CreateLocalTalker(client, "127.0.0.1", 1, vdl::krtNetConnection::TResultListener());
        }
        int step = 0;
        sessionfuzz::Dispatch(data, size, server.Get()->Connection().Registry(), clients, [&] {
            if (++step % 8 == 0) {
                const uint8_t start[4] = {1, 2, 3, 4};
                server.StartGame(start, 4);
            }
            if (server.Players().size() > 1) server.KickPlayer(server.Players().back().mPlayerId);
        });
        const size_t players = server.Players().size();
        if (players < 1 || players > 3) __builtin_trap();  // the host, then at most the maximum
        for (size_t index = 1; index < players; ++index) {
            if (server.Players()[index].mHost) __builtin_trap();  // only the host hosts
        }
        server.EndGame();
    }
    sessionfuzz::Settle();
    return 0;
}
