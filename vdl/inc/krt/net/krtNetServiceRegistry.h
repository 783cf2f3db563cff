// The service registry: a server on a local listener that keeps the services
// remote publishers announce to it, tells browsing clients of the services
// there are, added and removed, forwards each service's user data to them,
// and every ten seconds tests the least recently tested service through its
// bridge, dropping it when that fails. Reached through the counted handle
// krtNetServiceRegistry. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"

namespace vdl {

namespace krt {
class CNetServiceRegistry;
}

class krtNetServiceRegistry {
public:
    enum EResult : int32_t {
        eRegistryReady = 0,   // the listener is online and accepts clients
        eRegistryClosed = 1,  // the listener failed or was closed
    };
    using TResultListener = dtl::delegate<void(krtNetServiceRegistry&, EResult)>;

    krtNetServiceRegistry();
    krtNetServiceRegistry(krt::CNetServiceRegistry* registry);
    krtNetServiceRegistry(const krtNetServiceRegistry& other);
    krtNetServiceRegistry& operator=(const krtNetServiceRegistry& other);
    ~krtNetServiceRegistry();
    bool operator==(const krtNetServiceRegistry& other) const { return mRegistry == other.mRegistry; }
    bool IsOk() const { return static_cast<bool>(mRegistry); }

    // Makes the registry on first use (the handle keeps it also when the
    // start fails), then starts it on the port (0: the system chooses).
    bool Init(unsigned short port, const TResultListener& listener);

    krt::CNetServiceRegistry* Get() const { return mRegistry.Get(); }

private:
    dtl::CRefPtr<krt::CNetServiceRegistry> mRegistry;
};

}  // namespace vdl
