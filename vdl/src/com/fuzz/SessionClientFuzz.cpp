// Session messages from an arbitrary server into a session client: answers,
// player records, pings, starts and kicks with short, oversized or unended
// data, from its own connection and from another, flagged or not.
#include <cstring>

#include "SessionFuzzSupport.h"
#include "com/comGameSession.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sessionfuzz::InitKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        vdl::comServerAddr address;
        address.Set("127.0.0.1", 1, vdl::krtNetConnectionIdInvalid);
        vdl::comGameSession client;
        if (!vdl::comGameSession_CreateLocalClient(&client, &address, vdl::krtNetServiceIdInvalid, "Fuzz",
                                                   vdl::comGameSession::TResultListener())) {
            return 0;
        }
        vdl::krtNetConnection stranger;
        vdl::krtNetConnection_CreateLocalTalker(stranger, "127.0.0.1", 1, vdl::krtNetConnection::TResultListener());
        const std::vector<vdl::krtNetConnection> senders = {client.Get()->Connection(), stranger};
        sessionfuzz::Dispatch(data, size, client.Get()->Connection().Registry(), senders, [] {});
        for (const vdl::comPlayerInfo& player : client.Players()) {
            if (std::memchr(player.mName, 0, sizeof player.mName) == nullptr) __builtin_trap();  // names end in their field
        }
        uint8_t buffer[16];
        int length = -1;
        client.GetStartGameData(buffer, int(sizeof buffer), &length);
        if (length < 0 || size_t(length) > size) __builtin_trap();  // never more than arrived
    }
    sessionfuzz::Settle();
    return 0;
}
