// The daemon backend: the system's DNS-SD daemon reached over D-Bus through
// its client library, whose simple poll is iterated without blocking from
// Poll. The client is made at the first Publish or Browse; when no daemon
// answers, Publish and Browse answer false (reported once per run) and the
// next call tries again. Resolutions are asynchronous. A name collision
// registers the next alternative name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "sal/net/NetZeroConfBackend.h"

namespace vdl {
namespace sal {

class CNetZeroConfAvahi : public INetZeroConfBackend {
public:
    CNetZeroConfAvahi();
    ~CNetZeroConfAvahi() override;

    bool Publish(int32_t& id, uint16_t port, const char* domain, const char* type, const char* name) override;
    void Unpublish(int32_t id) override;
    std::string PublishedName(int32_t id) const override;
    bool Browse(int32_t& id, const char* domain, const char* type, INetZeroConfBrowseSink* sink) override;
    void StopBrowse(int32_t id) override;
    bool Resolve(int32_t browseId, const TZeroConfKey& key) override;
    void CancelResolve(int32_t browseId, const TZeroConfKey& key) override;
    void Poll() override;

    struct TState;  // the client library's objects

private:
    bool EnsureClient();

    std::unique_ptr<TState> mState;
};

}  // namespace sal
}  // namespace vdl
