#include "tcp/RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexortest {

RefusingPort::RefusingPort() : mSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (mSocket >= 0 && ::bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        mPort = ntohs(local.sin_port);
    }
}

RefusingPort::~RefusingPort() {
    if (mSocket >= 0)
        ::close(mSocket);
}

}  // namespace vexortest
