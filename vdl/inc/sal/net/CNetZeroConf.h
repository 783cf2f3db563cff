// Zero-configuration services: publishing one service (name, type, domain,
// port) on the local network, and browsing for the services of one type in
// one domain, each found service resolved to its IPv4 address text and port.
// The work is done by the backend installed behind the seam of
// sal/net/NetZeroConfBackend.h; its events are polled, never waited for, by
// the task "NetZeroConf" of the default asynchronous queue, which runs while
// a publication or a search is active. Main thread only.
//
// Texts are ASCII: a domain, type or name holding another byte is refused,
// and so is an instance name longer than 63 bytes. A second BeginPublish on
// a handle ends the first publication, a second BeginSearch the first search.
#pragma once

#include <cstdint>
#include <string>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/svector.h"
#include "krt/strings/HashString.h"

namespace vdl {

namespace sal {
class CNetZeroConfService;
class CNetZeroConfServiceBrowser;
}  // namespace sal

// The longest instance name that DNS service discovery carries.
constexpr int kZeroConfMaxNameBytes = 63;

class salNetZeroConfService {
public:
    salNetZeroConfService() = default;

    // Makes the service object at the first call, then publishes. False when
    // a text is refused or the backend refuses (no daemon among the reasons).
    bool BeginPublish(uint16_t port, const char* domain, const char* type, const char* name);
    // Nothing on an empty handle.
    void FinishPublish();
    bool IsOk() const { return static_cast<bool>(mService); }
    // The name the backend registered (another than asked after a name
    // collision); empty while nothing is published or on an empty handle.
    const char* RegisteredName() const;

    sal::CNetZeroConfService* Get() const { return mService.Get(); }

private:
    dtl::CRefPtr<sal::CNetZeroConfService> mService;
};

class salNetZeroConfServiceBrowser {
public:
    // One found service.
    struct TServiceInfo {
        TServiceInfo();
        TServiceInfo(const TServiceInfo& other);
        TServiceInfo& operator=(const TServiceInfo& other);
        ~TServiceInfo();

        // Equal ports and address texts equal ignoring letter case.
        bool operator==(const TServiceInfo& other) const;

        char mAddress[512];  // dotted IPv4 address, NUL-terminated
        uint16_t mPort;      // host order
        krt::HashString<krt::CHStrMgrCS> mName;
        krt::HashString<krt::CHStrMgrCS> mFullName;
        // A block with a 32-bit length word in front, pool 2; the resolver
        // leaves it empty.
        uint8_t* mUserBytes;
        int32_t mUserBytesSize;
    };
    using TServices = dtl::svector<TServiceInfo*>;

    salNetZeroConfServiceBrowser() = default;

    // Makes the browser object at the first call, then searches. False when a
    // text is refused or the backend refuses the search.
    bool BeginSearch(const char* domain, const char* type);
    // Nothing on an empty handle. The found list stays readable.
    void FinishSearch();
    // The resolved services in the order found; only valid on a live handle.
    const TServices& ServicesFound() const;
    bool IsOk() const { return static_cast<bool>(mBrowser); }

    sal::CNetZeroConfServiceBrowser* Get() const { return mBrowser.Get(); }

private:
    dtl::CRefPtr<sal::CNetZeroConfServiceBrowser> mBrowser;
};

namespace sal {

// Whether the text is ASCII and, for names, short enough to publish.
bool ZeroConfTextIsValid(const char* text);
bool ZeroConfNameIsValid(const char* name);
// The name a publisher tries after a collision: "Name" → "Name #2",
// "Name #2" → "Name #3"; cut at the end so that it stays within 63 bytes.
void ZeroConfAlternativeName(const char* name, char* buffer, int size);

class CNetZeroConfServiceBrowserImp;
class INetZeroConfBackend;

class CNetZeroConfService : public dtl::CRefCount {
public:
    CNetZeroConfService();
    ~CNetZeroConfService() override;

    // The two last texts are not used (the handle passes null). Ends a
    // running publication first.
    bool BeginPublish(uint16_t port, const char* domain, const char* type, const char* name,
                      const char* unused1 = nullptr, const char* unused2 = nullptr);
    void FinishPublish();
    bool IsPublishing() const { return mPublication >= 0; }
    const char* RegisteredName() const;

private:
    int32_t mPublication;           // the backend's publication id; -1 when none
    INetZeroConfBackend* mBackend;  // the publication's backend; null when none
    mutable std::string mRegisteredName;
};

class CNetZeroConfServiceBrowser : public dtl::CRefCount {
public:
    CNetZeroConfServiceBrowser();
    ~CNetZeroConfServiceBrowser() override;

    // Empties the found list, ends a running search, then searches.
    bool BeginSearch(const char* domain, const char* type);
    void FinishSearch();
    const salNetZeroConfServiceBrowser::TServices& ServicesFound() const;
    bool IsSearching() const;

    CNetZeroConfServiceBrowserImp* Imp() const { return mImp; }

private:
    CNetZeroConfServiceBrowserImp* mImp;
};

}  // namespace sal
}  // namespace vdl
