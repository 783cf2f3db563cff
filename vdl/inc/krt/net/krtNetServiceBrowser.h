// Service browsers: the list of the services of one type that can be found
// now, and "found" / "lost" results to listeners as services show up and go
// away. The local browser searches the local network through
// zero-configuration networking; its task "Update Trapi" compares the
// platform's resolved services with its own list every kernel update and
// gives each found service a fresh service id. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "dtl/svector.h"
#include "krt/net/krtNetService.h"

namespace vdl {

namespace krt {
class CNetServiceBrowser;
}

class krtNetServiceBrowser {
public:
    enum EResult : int32_t {
        eServiceFound = 0,  // the description is already in the list
        eServiceLost = 1,   // the description leaves the list right after the listeners return
    };
    using TResultListener = dtl::delegate<void(krtNetServiceBrowser&, krtNetServiceDesc*, EResult)>;
    using TServices = dtl::svector<krtNetServiceDesc>;

    krtNetServiceBrowser() = default;
    krtNetServiceBrowser(krt::CNetServiceBrowser* browser);

    bool IsOk() const { return static_cast<bool>(mBrowser); }
    bool operator==(const krtNetServiceBrowser& other) const { return mBrowser == other.mBrowser; }
    bool operator!=(const krtNetServiceBrowser& other) const { return mBrowser != other.mBrowser; }

    // False on an empty handle.
    bool BeginSearch();
    void FinishSearch();
    // Only valid on a live handle.
    const TServices& ServicesFound() const;
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);

    krt::CNetServiceBrowser* Get() const { return mBrowser.Get(); }

private:
    dtl::CRefPtr<krt::CNetServiceBrowser> mBrowser;
};

// Makes a local browser (not yet searching) for the type in the domain and
// puts it into the handle, releasing the previous object; IsOk of the handle.
bool krtNetServiceBrowser_CreateLocal(krtNetServiceBrowser* browser, const char* domain, const char* type,
                                      const krtNetServiceBrowser::TResultListener& listener);

namespace krt {

class CNetServiceBrowser : public dtl::CRefCount {
public:
    CNetServiceBrowser();
    ~CNetServiceBrowser() override;

    // Ends a running browser first; always true.
    bool Init(const krtNetServiceBrowser::TResultListener& listener);
    // Removes the listeners and destroys every found description.
    virtual void End();
    // False in the base.
    virtual bool BeginSearch();
    virtual void FinishSearch();
    void Clear() {}

    void AddResultDelegate(const krtNetServiceBrowser::TResultListener& listener);
    void RemoveResultDelegate(const krtNetServiceBrowser::TResultListener& listener);
    // Calls the listeners in order, holding a reference to the browser; the
    // count is read anew before each call.
    void NotifyResult(krtNetServiceBrowser::EResult result, krtNetServiceDesc* desc = nullptr);

    bool IsActive() const { return mActive; }
    krtNetServiceBrowser::TServices& Services() { return mServices; }
    const krtNetServiceBrowser::TServices& Services() const { return mServices; }

protected:
    krtNetServiceBrowser::TServices mServices;
    bool mActive;
    krtNetServiceBrowser::TResultListener mInitialListener;
    dtl::svector<krtNetServiceBrowser::TResultListener> mListeners;
};

}  // namespace krt
}  // namespace vdl
