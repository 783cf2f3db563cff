// The in-process zero-configuration network of unit tests: services that
// this process publishes, plus services that the test announces as if other
// hosts had (several addresses, several interfaces, services that do not
// resolve). Every browse sees every announcement and withdrawal from the
// next Poll on; resolutions answer from the Poll after they were asked.
#pragma once

#include <string>
#include <vector>

#include "sal/net/NetZeroConfBackend.h"

namespace vdl {
namespace sal {

class CNetZeroConfMemory : public INetZeroConfBackend {
public:
    CNetZeroConfMemory();
    ~CNetZeroConfMemory() override;

    bool Publish(int32_t& id, uint16_t port, const char* domain, const char* type, const char* name) override;
    void Unpublish(int32_t id) override;
    std::string PublishedName(int32_t id) const override;
    bool Browse(int32_t& id, const char* domain, const char* type, INetZeroConfBrowseSink* sink) override;
    void StopBrowse(int32_t id) override;
    bool Resolve(int32_t browseId, const TZeroConfKey& key) override;
    void CancelResolve(int32_t browseId, const TZeroConfKey& key) override;
    void Poll() override;

    // Announces a service of another host (the key names name, type, domain
    // and interface); its own publications resolve to "127.0.0.1".
    void Announce(const TZeroConfKey& key, const std::vector<TZeroConfAddress>& addresses, uint16_t port);
    void Withdraw(const TZeroConfKey& key);
    // An unresolvable service fails every resolution until made resolvable.
    void SetResolvable(const TZeroConfKey& key, bool resolvable);
    // Without the daemon every Publish and Browse answers false.
    void SetAvailable(bool available) { mAvailable = available; }

    // What is published on this network now (own and announced).
    struct TRecord {
        TZeroConfKey mKey;
        std::vector<TZeroConfAddress> mAddresses;
        uint16_t mPort = 0;
        int32_t mPublication = -1;  // own publication id, -1 for announced ones
        bool mResolvable = true;
    };
    const std::vector<TRecord>& Records() const { return mRecords; }
    // Resolutions asked and not yet answered.
    int PendingResolves() const { return static_cast<int>(mResolves.size()); }
    // Browses running now.
    int Browses() const { return static_cast<int>(mBrowses.size()); }

private:
    struct TBrowse {
        int32_t mId;
        std::string mDomain;
        std::string mType;
        INetZeroConfBrowseSink* mSink;
        std::vector<TZeroConfKey> mSeen;  // announcements reported as added
    };
    struct TResolve {
        int32_t mBrowse;
        TZeroConfKey mKey;
    };
    TRecord* FindRecord(const TZeroConfKey& key);
    TBrowse* FindBrowse(int32_t id);

    std::vector<TRecord> mRecords;
    std::vector<TBrowse> mBrowses;
    std::vector<TResolve> mResolves;
    int32_t mNextId;
    bool mAvailable;
};

}  // namespace sal
}  // namespace vdl
