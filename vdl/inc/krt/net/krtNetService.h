// Network services: something a program offers on the network under a name.
// A local service is published through zero-configuration networking
// (sal/net/CNetZeroConf.h); a remote service is announced to a service
// registry over an engine connection. Both are reached through the counted
// handle krtNetService over the base krt::CNetService. krtNetServiceDesc
// describes a service that a browser found (krt/net/krtNetServiceBrowser.h).
// Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/TTypeInfo.h"
#include "dtl/delegate.h"
#include "dtl/svector.h"
#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"
#include "krt/strings/HashString.h"

namespace vdl {

class krtNetConnection;

namespace krt {
class CNetService;
}

class krtNetService {
public:
    enum EResult : int32_t {
        ePublished = 0,    // the service is published (the remote service: the registry accepted it)
        eUnpublished = 1,  // publishing failed or the published service went away
    };
    using TResultListener = dtl::delegate<void(krtNetService&, EResult)>;

    krtNetService() = default;
    krtNetService(krt::CNetService* service);

    bool IsOk() const { return static_cast<bool>(mService); }
    bool operator==(const krtNetService& other) const { return mService == other.mService; }
    bool operator!=(const krtNetService& other) const { return mService != other.mService; }

    // False on an empty handle.
    bool BeginPublish();
    void FinishPublish();
    void SetUserData(const void* bytes, unsigned short length);
    // The connection the service publishes through (the remote service's), or
    // null; the local service returns null.
    krtNetConnection* GetPublishConn() const;
    // krtNetServiceIdInvalid on an empty handle.
    krtNetInt64 ServiceId() const;
    void AddResultDelegate(const TResultListener& listener);
    void RemoveResultDelegate(const TResultListener& listener);

    krt::CNetService* Get() const { return mService.Get(); }

private:
    dtl::CRefPtr<krt::CNetService> mService;
};

// Makes a local service (not yet published: the caller calls BeginPublish)
// and puts it into the handle, releasing the handle's previous object.
// Returns IsOk of the handle. The listener is kept but never called: a local
// service reports no result.
bool krtNetService_CreateLocal(krtNetService* service, unsigned short port, const char* domain, const char* type,
                               const char* name, const krtNetService::TResultListener& listener);

// Makes a remote service for a publishing connection (a remote listener) and
// a local talker to the registry at address and port; not yet published: the
// caller calls BeginPublish. Empty (false) when the publishing connection is
// empty or the registry's talker cannot be made.
bool krtNetService_CreateRemote(krtNetService* service, const char* registryAddress, unsigned short registryPort,
                                const krtNetConnection& publishing, const char* type, const char* name,
                                const krtNetService::TResultListener& listener);

// The description of a found service.
class krtNetServiceDesc {
public:
    krtNetServiceDesc();
    // A default description assigned from the other.
    krtNetServiceDesc(const krtNetServiceDesc& other);
    // Copies address, port, both names, service id and a fresh copy of the
    // user bytes; the connection id and the data block are not copied.
    krtNetServiceDesc& operator=(const krtNetServiceDesc& other);
    ~krtNetServiceDesc();

    // Equal ports and addresses equal ignoring letter case; names take no part.
    bool operator==(const krtNetServiceDesc& other) const;
    bool operator==(const krtNetInt64& serviceId) const { return mServiceId == serviceId; }

    // Replaces the user bytes by a copy (pool 2); none for length 0.
    void SetUserBytes(const void* bytes, int length);

    char mAddress[512];
    unsigned short mPort;
    krt::HashString<krt::CHStrMgrCS> mName;
    krt::HashString<krt::CHStrMgrCS> mFullName;
    uint8_t* mUserBytes;
    int mUserBytesLength;
    // The engine connection the service is reached through;
    // krtNetConnectionIdInvalid for services of the local network.
    krtNetInt64 mConnectionId;
    // Names the found service while it stays in its browser's list.
    krtNetInt64 mServiceId;
    // Travels with the description; empty for services of the local network.
    krtNetData mData;
};

namespace krt {

class CNetService : public dtl::CRefCount {
public:
    CNetService();
    ~CNetService() override;

    // Ends a running service first; always true.
    bool Init(const krtNetService::TResultListener& listener);
    // Removes the initial listener and every other one; the service id and
    // the user data stay.
    virtual void End();
    // False in the base.
    virtual bool BeginPublish();
    virtual void FinishPublish();
    // Keeps a copy of the bytes as byte items (length 0: an empty block).
    virtual void SetUserData(const void* bytes, unsigned short length);
    virtual krtNetConnection* GetPublishConn() const;
    void Clear();

    // Appends unless empty; the same listener may be added twice.
    void AddResultDelegate(const krtNetService::TResultListener& listener);
    // Removes every equal listener.
    void RemoveResultDelegate(const krtNetService::TResultListener& listener);
    // Calls the listeners in order, holding a reference to the service; the
    // count is read anew before each call, so a listener may change the list
    // or release the service.
    void NotifyResult(krtNetService::EResult result);

    bool IsActive() const { return mActive; }
    const krtNetData& UserData() const { return mUserData; }
    krtNetInt64 ServiceId() const { return mServiceId; }
    void SetServiceId(const krtNetInt64& id) { mServiceId = id; }
    const dtl::svector<krtNetService::TResultListener>& Listeners() const { return mListeners; }

protected:
    krtNetData mUserData;
    bool mActive;
    krtNetInt64 mServiceId;
    krtNetService::TResultListener mInitialListener;
    dtl::svector<krtNetService::TResultListener> mListeners;
};

}  // namespace krt

namespace dtl {
// "[ FullName:'%s' Address:'%s:%d' NetServiceId:'%s' ConnId:'%s' ]".
template <>
struct TToStr<krtNetServiceDesc> {
    static char* Do(char* buffer, int size, const krtNetServiceDesc& desc);
};
}  // namespace dtl

}  // namespace vdl
