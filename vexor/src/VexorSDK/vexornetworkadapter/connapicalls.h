// The network library calls through which a game network drives its
// connection manager: one table, the library's own by default, so that tests
// can install a recording stand-in. A table outlives every network that uses
// it; the adapter hands its table to each network it creates.
#pragma once

#include <TavvySDK/game/connapi.h>

#include <cstdint>

namespace Vexor {
namespace VexorNetworkAdapter {

struct ConnApiCalls {
    ConnApiRefT* (*create)(int32_t gamePort, int32_t maxClients, ConnApiCallbackT callback, void* userData,
                           CommConstructT construct);
    void (*destroy)(ConnApiRefT* ref);
    void (*online)(ConnApiRefT* ref, const char* gameName, const char* userName, const TavvyAddrT* machineAddr);
    void (*host)(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t sessionId);
    void (*connect)(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t sessionId);
    void (*migrate)(ConnApiRefT* ref);
    int32_t (*addClient2)(ConnApiRefT* ref, const ConnApiUserInfoT* user, int32_t index);
    int32_t (*removeClient2)(ConnApiRefT* ref, const char* name, int32_t index);
    void (*start)(ConnApiRefT* ref);
    void (*stop)(ConnApiRefT* ref);
    void (*rematch)(ConnApiRefT* ref);
    void (*disconnect)(ConnApiRefT* ref);
    const ConnApiClientListT* (*getClientList)(ConnApiRefT* ref);
    int32_t (*status)(ConnApiRefT* ref, int32_t selector, void* buffer, int32_t size);
    int32_t (*control)(ConnApiRefT* ref, int32_t selector, int32_t value, int32_t value2, void* pointer);
    // The socket layer's controls ('vadd') and status ('addr').
    int32_t (*netConnControl)(int32_t selector, int32_t value, int32_t value2, void* pointer, void* pointer2);
    int32_t (*netConnStatus)(int32_t selector, int32_t value, void* buffer, int32_t size);

    // The network library's own calls.
    static const ConnApiCalls& Library();
};


}  // namespace VexorNetworkAdapter
}  // namespace Vexor
