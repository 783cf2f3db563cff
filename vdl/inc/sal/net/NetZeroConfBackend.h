// The seam behind zero-configuration publishing and browsing. Three backends
// fill it: the system's DNS-SD daemon over D-Bus (the default), a folder of
// files shared by the processes of one machine (one file per published
// service; chosen by the host setting "ZeroConfFolder"), and an in-process
// network for unit tests (CNetZeroConfMemory, installed by the test).
//
// A backend never blocks: Poll handles what arrived and returns, and every
// event, including a resolution, reaches its sink from Poll. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdl {
namespace sal {

// One announced service as the backend's browse events name it: the same
// service seen on two interfaces gives two keys.
struct TZeroConfKey {
    int32_t mInterface = 0;
    std::string mName;
    std::string mType;
    std::string mDomain;

    // Names exactly, type and domain ignoring letter case, equal interfaces.
    bool operator==(const TZeroConfKey& other) const;
};

// One address of a resolved service.
struct TZeroConfAddress {
    bool mIPv4 = true;
    std::string mText;  // dotted quad for IPv4
};

class INetZeroConfBrowseSink {
public:
    virtual ~INetZeroConfBrowseSink() = default;
    virtual void OnServiceAdded(const TZeroConfKey& key) = 0;
    virtual void OnServiceRemoved(const TZeroConfKey& key) = 0;
    // The answer to Resolve: the service's addresses, its port in host order.
    virtual void OnServiceResolved(const TZeroConfKey& key, const std::vector<TZeroConfAddress>& addresses,
                                   uint16_t port) = 0;
    // Resolve gave up (time-out, service gone); it may be asked again.
    virtual void OnResolveFailed(const TZeroConfKey& key) = 0;
};

class INetZeroConfBackend {
public:
    virtual ~INetZeroConfBackend() = default;

    // Starts publishing; the id names the publication. A name collision makes
    // the backend register the next alternative name by itself. False when
    // the backend is unavailable or refuses; nothing is published then.
    virtual bool Publish(int32_t& id, uint16_t port, const char* domain, const char* type, const char* name) = 0;
    virtual void Unpublish(int32_t id) = 0;
    // The name currently registered (or being registered) for the id.
    virtual std::string PublishedName(int32_t id) const = 0;

    // Starts browsing; events reach the sink until StopBrowse. False when the
    // backend is unavailable or refuses.
    virtual bool Browse(int32_t& id, const char* domain, const char* type, INetZeroConfBrowseSink* sink) = 0;
    virtual void StopBrowse(int32_t id) = 0;
    // Asks for the addresses of an announced service; the answer (or the
    // failure) reaches the browse's sink from a later Poll.
    virtual bool Resolve(int32_t browseId, const TZeroConfKey& key) = 0;
    virtual void CancelResolve(int32_t browseId, const TZeroConfKey& key) = 0;

    virtual void Poll() = 0;
};

// Installs a backend (not owned; null returns to the default). Publications
// and searches begun before keep the backend they began on until they end.
void SetNetZeroConfBackend(INetZeroConfBackend* backend);
// The installed backend, or the default: the folder backend when the host
// setting "ZeroConfFolder" names a folder, the daemon's otherwise.
INetZeroConfBackend& GetNetZeroConfBackend();

// Runs the poll now (the task "NetZeroConf" calls it every kernel update
// while a publication or search is active); for tests and tools.
void PollNetZeroConf();

}  // namespace sal
}  // namespace vdl
