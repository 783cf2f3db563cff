// The browser's work behind CNetZeroConfServiceBrowser: the announced
// services with their resolutions, and the found list made from them.
#pragma once

#include <vector>

#include "sal/net/CNetZeroConf.h"
#include "sal/net/NetZeroConfBackend.h"

namespace vdl {
namespace sal {

class CNetZeroConfServiceBrowserImp : public INetZeroConfBrowseSink {
public:
    CNetZeroConfServiceBrowserImp();
    ~CNetZeroConfServiceBrowserImp() override;

    bool BeginSearch(const char* domain, const char* type);
    void FinishSearch();
    bool IsSearching() const { return mBackend != nullptr; }
    const salNetZeroConfServiceBrowser::TServices& ServicesFound() const { return mFound; }
    // Asks for the resolutions that failed or waited for their turn (the
    // poll task's step); a few are asked at a time.
    void UpdateTask();

    void OnServiceAdded(const TZeroConfKey& key) override;
    void OnServiceRemoved(const TZeroConfKey& key) override;
    void OnServiceResolved(const TZeroConfKey& key, const std::vector<TZeroConfAddress>& addresses,
                           uint16_t port) override;
    void OnResolveFailed(const TZeroConfKey& key) override;

private:
    // One announcement: waiting for its resolution, or resolved into a found
    // entry (shared by the announcements that resolve to the same address
    // and port) or into nothing.
    struct TAnnounced {
        TZeroConfKey mKey;
        bool mResolved = false;
        bool mResolving = false;
        salNetZeroConfServiceBrowser::TServiceInfo* mEntry = nullptr;
    };

    void ClearFound();
    TAnnounced* Find(const TZeroConfKey& key);
    size_t Resolving() const;
    void DropEntryIfUnused(salNetZeroConfServiceBrowser::TServiceInfo* entry);

    salNetZeroConfServiceBrowser::TServices mFound;
    std::vector<TAnnounced> mAnnounced;
    INetZeroConfBackend* mBackend;  // the search's backend; null when not searching
    int32_t mBrowse;
};

// The poll task's users: the task "NetZeroConf" runs while one is attached.
void NetZeroConfAttach(INetZeroConfBackend* backend, CNetZeroConfServiceBrowserImp* browser);
void NetZeroConfDetach(INetZeroConfBackend* backend, CNetZeroConfServiceBrowserImp* browser);

}  // namespace sal
}  // namespace vdl
