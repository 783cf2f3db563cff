// Feeds arbitrary server bytes to the SSL client's record and handshake
// layer over a socket pair: the client must end in a state, never read or
// write outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

#include "TavvySDK/proto/protossl.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "proto/protosslpriv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool layer = [] {
        if (SocketCreate(0) != 0)
            return false;
        std::atexit([] { SocketDestroy(0); });  // stop the layer's threads before statics go
        return true;
    }();
    if (!layer || size > 65536)
        return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        ssize_t sent = send(pair[1], data + written, size - written, MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        written += static_cast<size_t>(sent);
    }
    shutdown(pair[1], SHUT_WR);
    SocketT* socket = SocketImport(pair[0]);
    ProtoSSLRefT* ref = ProtoSSLCreate();
    if (socket == nullptr || ref == nullptr)
        abort();
    _ProtoSSLAttachSocket(ref, socket, "game.example.test");
    char buffer[256];
    for (int round = 0; round < 64; ++round) {
        ProtoSSLUpdate(ref);
        ProtoSSLRecv(ref, buffer, sizeof(buffer));
        if ((_ProtoSSLState(ref) & 0x1000) != 0)
            break;
    }
    ProtoSSLDestroy(ref);  // closes the imported socket and its descriptor
    close(pair[1]);
    return 0;
}
