// Feeds arbitrary datagrams to a listening QoS prober with a direct request
// under way: replies, peers' probes and stray datagrams are all handled
// within their bytes; answers go to the loopback discard port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TavvySDK/misc/qosapi.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "misc/qosapipriv.h"

namespace {

QosApiRefT* fuzzProber = nullptr;
uint32_t fuzzRequest = 0;

bool FuzzQosSetUp() {
    if (SocketCreate(0) != 0)
        return false;
    fuzzProber = QosApiCreate(nullptr, nullptr, 0);
    QosApiControl(fuzzProber, TavvyFourCC("lprt"), 9, nullptr);
    TavvyAddrT peer;
    const uint32_t loopback = 0x7F000001u;
    TavvyAddrFromHostAddr(&peer, &loopback);
    fuzzRequest = QosApiRequest(fuzzProber, &peer, 64, 0, 0);
    QosApiListen(fuzzProber, reinterpret_cast<const uint8_t*>("data"), 4, 0, 0);
    std::atexit([] {
        QosApiDestroy(fuzzProber);
        SocketDestroy(0);
    });
    return fuzzRequest != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzQosSetUp();
    if (!ready || size > 2048)
        return 0;
    uint8_t datagram[2048];
    std::memcpy(datagram, data, size);
    // Most inputs speak to the live request; a zero first byte keeps the id as given.
    if (size >= 4 && data[0] != 0) {
        datagram[0] = static_cast<uint8_t>(fuzzRequest >> 24);
        datagram[1] = static_cast<uint8_t>(fuzzRequest >> 16);
        datagram[2] = static_cast<uint8_t>(fuzzRequest >> 8);
        datagram[3] = static_cast<uint8_t>(fuzzRequest);
    }
    TavvySockaddrT from;
    SockaddrInit(&from, TAVVY_AF_INET);
    SockaddrInSetAddr(&from, 0x7F000001u);
    SockaddrInSetPort(&from, 9);
    _QosApiHandleDatagram(fuzzProber, datagram, static_cast<int32_t>(size), &from, NetTick());
    QosApiRequestInfoT info;
    QosApiStatus(fuzzProber, TavvyFourCC("requ"), static_cast<int32_t>(fuzzRequest), &info, sizeof(info));
    if (info.uDataLen > QOSAPI_MAXDATA)
        abort();
    return 0;
}
