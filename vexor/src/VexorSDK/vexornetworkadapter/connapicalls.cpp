/*
 * Fills the call table with the network library's own functions; the initializers are positional,
 * so their order must match the members of ConnApiCalls, and every caller gets the same static
 * table.
 */
#include "VexorSDK/vexornetworkadapter/connapicalls.h"

#include <TavvySDK/tavvysock/netconn.h>

namespace Vexor {
namespace VexorNetworkAdapter {

const ConnApiCalls& ConnApiCalls::Library() {
    static const ConnApiCalls calls = {
        &ConnApiCreate2,     &ConnApiDestroy, &ConnApiOnline,        &ConnApiHost,          &ConnApiConnect,
        &ConnApiMigrate,     &ConnApiAddClient2, &ConnApiRemoveClient2, &ConnApiStart,      &ConnApiStop,
        &ConnApiRematch,     &ConnApiDisconnect, &ConnApiGetClientList, &ConnApiStatus,     &ConnApiControl,
        &NetConnControl,     &NetConnStatus,
    };
    return calls;
}

}  // namespace VexorNetworkAdapter
}  // namespace Vexor
