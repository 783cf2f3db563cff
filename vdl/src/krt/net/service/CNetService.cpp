#include "krt/net/krtNetService.h"

#include <cstring>

#include "krt/mem/Mem.h"
#include "krt/net/service/CNetServiceLocal.h"
#include "sal/libc/libc.h"

namespace vdl {

// --- handle ---

krtNetService::krtNetService(krt::CNetService* service) : mService(service) {}

bool krtNetService::BeginPublish() { return mService && mService->BeginPublish(); }

void krtNetService::FinishPublish() {
    if (mService) mService->FinishPublish();
}

void krtNetService::SetUserData(const void* bytes, unsigned short length) {
    if (mService) mService->SetUserData(bytes, length);
}

krtNetConnection* krtNetService::GetPublishConn() const { return mService ? mService->GetPublishConn() : nullptr; }

krtNetInt64 krtNetService::ServiceId() const { return mService ? mService->ServiceId() : krtNetServiceIdInvalid; }

void krtNetService::AddResultDelegate(const TResultListener& listener) {
    if (mService) mService->AddResultDelegate(listener);
}

void krtNetService::RemoveResultDelegate(const TResultListener& listener) {
    if (mService) mService->RemoveResultDelegate(listener);
}

bool krtNetService_CreateLocal(krtNetService* service, unsigned short port, const char* domain, const char* type,
                               const char* name, const krtNetService::TResultListener& listener) {
    if (service == nullptr) return false;
    *service = krtNetService();
    auto* local = new krt::CNetServiceLocal();
    if (local == nullptr) return false;
    const krtNetService handle(local);
    if (local->Init(port, domain, type, name, listener)) *service = handle;
    return service->IsOk();
}

// --- found-service description ---

krtNetServiceDesc::krtNetServiceDesc()
    : mPort(0),
      mUserBytes(nullptr),
      mUserBytesLength(0),
      mConnectionId(krtNetConnectionIdInvalid),
      mServiceId(krtNetServiceIdInvalid) {
    std::memset(mAddress, 0, sizeof mAddress);
}

krtNetServiceDesc::krtNetServiceDesc(const krtNetServiceDesc& other) : krtNetServiceDesc() { *this = other; }

krtNetServiceDesc& krtNetServiceDesc::operator=(const krtNetServiceDesc& other) {
    if (this == &other) return *this;
    std::memcpy(mAddress, other.mAddress, sizeof mAddress);
    mPort = other.mPort;
    mName = other.mName;
    mFullName = other.mFullName;
    mServiceId = other.mServiceId;
    SetUserBytes(other.mUserBytes, other.mUserBytesLength);
    return *this;
}

krtNetServiceDesc::~krtNetServiceDesc() { krt::mem::Free(mUserBytes); }

bool krtNetServiceDesc::operator==(const krtNetServiceDesc& other) const {
    return mPort == other.mPort && sal::StrCaseCompare(mAddress, other.mAddress, -1) == 0;
}

void krtNetServiceDesc::SetUserBytes(const void* bytes, int length) {
    uint8_t* copy = nullptr;
    if (bytes != nullptr && length > 0) {
        copy = static_cast<uint8_t*>(krt::mem::Alloc(static_cast<uint32_t>(length), 2));
        if (copy != nullptr) std::memcpy(copy, bytes, static_cast<size_t>(length));
    }
    krt::mem::Free(mUserBytes);
    mUserBytes = copy;
    mUserBytesLength = copy != nullptr ? length : 0;
}

char* dtl::TToStr<krtNetServiceDesc>::Do(char* buffer, int size, const krtNetServiceDesc& desc) {
    char serviceId[128];
    char connectionId[128];
    desc.mServiceId.ToStr(serviceId, sizeof serviceId);
    desc.mConnectionId.ToStr(connectionId, sizeof connectionId);
    sal::SPrintf(buffer, size, "[ FullName:'%s' Address:'%s:%d' NetServiceId:'%s' ConnId:'%s' ]",
                 desc.mFullName.GetText(), desc.mAddress, int(desc.mPort), serviceId, connectionId);
    return buffer;
}

namespace krt {

// --- base ---

CNetService::CNetService() : mActive(false), mServiceId(krtNetServiceIdInvalid) {}

CNetService::~CNetService() {
    // The derived End has run in the derived destructor; this is the base's.
    CNetService::End();
}

bool CNetService::Init(const krtNetService::TResultListener& listener) {
    End();
    mActive = true;
    mServiceId = krtNetServiceIdInvalid;
    mInitialListener = listener;
    AddResultDelegate(listener);
    return true;
}

void CNetService::End() {
    if (!mActive) return;
    RemoveResultDelegate(mInitialListener);
    mListeners = dtl::svector<krtNetService::TResultListener>();
    mActive = false;
}

bool CNetService::BeginPublish() { return false; }

void CNetService::FinishPublish() {}

void CNetService::SetUserData(const void* bytes, unsigned short length) {
    mUserData = krtNetMakeData(static_cast<const unsigned char*>(bytes), int(length));
}

krtNetConnection* CNetService::GetPublishConn() const { return nullptr; }

void CNetService::Clear() { mServiceId = krtNetServiceIdInvalid; }

void CNetService::AddResultDelegate(const krtNetService::TResultListener& listener) {
    if (!listener.empty()) mListeners.push_back(listener);
}

void CNetService::RemoveResultDelegate(const krtNetService::TResultListener& listener) {
    for (uint32_t index = 0; index < mListeners.size();) {
        if (mListeners[index] == listener) {
            mListeners.erase(mListeners.begin() + index);
        } else {
            ++index;
        }
    }
}

void CNetService::NotifyResult(krtNetService::EResult result) {
    krtNetService self(this);
    for (uint32_t index = 0; index < mListeners.size(); ++index) {
        const krtNetService::TResultListener listener = mListeners[index];
        listener(self, result);
    }
}

// --- local service ---

CNetServiceLocal::CNetServiceLocal() : mPort(0), mPublishing(false) {}

CNetServiceLocal::~CNetServiceLocal() { End(); }

bool CNetServiceLocal::Init(unsigned short port, const char* domain, const char* type, const char* name,
                            const krtNetService::TResultListener& listener) {
    End();
    mPort = 0;
    mPublishing = false;
    CNetService::Init(listener);
    mPort = port;
    mDomain = HashString<CHStrMgrNS>(domain != nullptr ? domain : "");
    mType = HashString<CHStrMgrNS>(type != nullptr ? type : "");
    mName = HashString<CHStrMgrCS>(name != nullptr ? name : "");
    return true;
}

void CNetServiceLocal::End() {
    if (!mActive) return;
    mPublishing = false;
    // Releasing the platform service ends its publication.
    mZeroConfService = salNetZeroConfService();
    CNetService::End();
}

bool CNetServiceLocal::BeginPublish() {
    mPublishing = true;
    return mZeroConfService.BeginPublish(mPort, mDomain.GetText(), mType.GetText(), mName.GetText());
}

void CNetServiceLocal::FinishPublish() {
    mPublishing = false;
    mZeroConfService.FinishPublish();
}

void CNetServiceLocal::Clear() {
    mPort = 0;
    mPublishing = false;
}

}  // namespace krt
}  // namespace vdl
