// Feeds arbitrary server bytes to the HTTP client as the response to a GET
// over a loopback connection that the server side then closes: the client
// must end in a state and never read or write outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TavvySDK/proto/protohttp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"

namespace {

int fuzzListener = -1;
std::string fuzzUrl;

bool FuzzHttpSetUp() {
    if (SocketCreate(0) != 0)
        return false;
    std::atexit([] { SocketDestroy(0); });
    fuzzListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fuzzListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fuzzListener, 16) != 0 ||
        getsockname(fuzzListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    fuzzUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/fuzz";
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHttpSetUp();
    if (!ready || size > 65536)
        return 0;
    ProtoHttpRefT* ref = ProtoHttpCreate(4096);
    if (ref == nullptr)
        abort();
    // The first byte picks the request: keep-alive, HEAD, a small minimum read.
    const uint8_t mode = size > 0 ? data[0] : 0;
    ProtoHttpControl(ref, TavvyFourCC("keep"), mode & 1, 0, nullptr);
    ProtoHttpGet(ref, fuzzUrl.c_str(), (mode & 2) != 0);
    int server = -1;
    for (int round = 0; round < 1000 && server < 0; ++round) {
        ProtoHttpUpdate(ref);
        pollfd entry{fuzzListener, POLLIN, 0};
        if (poll(&entry, 1, 10) > 0)
            server = accept(fuzzListener, nullptr, nullptr);
    }
    if (server < 0)
        abort();
    size_t written = 0;
    while (written < size) {
        ssize_t sent = send(server, data + written, size - written, MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        written += static_cast<size_t>(sent);
    }
    shutdown(server, SHUT_WR);
    char body[8192];
    for (int round = 0; round < 256; ++round) {
        ProtoHttpUpdate(ref);
        int32_t result = (mode & 4) != 0 ? ProtoHttpRecv(ref, body, 1, 7) : ProtoHttpRecvAll(ref, body, sizeof(body));
        if ((result < 0 && result != PROTOHTTP_RECVWAIT) || ProtoHttpStatus(ref, TavvyFourCC("done"), nullptr, 0) != 0)
            break;
    }
    char location[256];
    ProtoHttpStatus(ref, TavvyFourCC("locn"), location, sizeof(location));
    ProtoHttpStatus(ref, TavvyFourCC("htxt"), body, sizeof(body));
    ProtoHttpDestroy(ref);
    close(server);
    return 0;
}
