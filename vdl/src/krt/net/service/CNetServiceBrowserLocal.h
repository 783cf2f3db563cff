// The local browser: searches the local network through zero-configuration
// browsing; its task "Update Trapi" turns the differences between the
// platform's resolved services and its own list into found and lost results.
#pragma once

#include "krt/net/krtNetServiceBrowser.h"
#include "krt/time/CTask.h"
#include "sal/net/CNetZeroConf.h"

namespace vdl {
namespace krt {

class CNetServiceBrowserLocal : public CNetServiceBrowser {
public:
    CNetServiceBrowserLocal();
    ~CNetServiceBrowserLocal() override;

    bool Init(const char* domain, const char* type, const krtNetServiceBrowser::TResultListener& listener);
    void End() override;
    bool BeginSearch() override;
    void FinishSearch() override;
    void Clear() { mSearching = false; }

    bool IsSearching() const { return mSearching; }
    const salNetZeroConfServiceBrowser& ZeroConfBrowser() const { return mZeroConfBrowser; }
    krtTask::EState UpdateTrapi(int calls, krtTask task, dtl::any_ptr& data);

private:
    HashString<CHStrMgrNS> mDomain;
    HashString<CHStrMgrNS> mType;
    salNetZeroConfServiceBrowser mZeroConfBrowser;
    bool mSearching;
    krtTask mUpdateTask;
};

}  // namespace krt
}  // namespace vdl
