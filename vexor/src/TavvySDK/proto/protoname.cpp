#include "TavvySDK/proto/protoname.h"

#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvynet.h"

HostentT* ProtoNameAsync(const char* name, int32_t timeoutMs) {
    if (timeoutMs < 0)
        return nullptr;
    return SocketLookup(name, timeoutMs);
}

uint32_t ProtoNameSync(const char* name, int32_t timeoutMs) {
    HostentT* host = ProtoNameAsync(name, timeoutMs);
    if (host == nullptr)
        return 0;
    while (host->Done(host) == 0)
        NetConnSleep(10);
    const uint32_t address = host->Done(host) > 0 ? host->uAddr.load() : 0;
    host->Free(host);
    return address;
}
