/*
 * Publishes a service on the local network and searches for those of others, through a replaceable
 * backend. The sal...-named handles create their reference-counted objects on first use and
 * forward to them. In a search the backend announces keys, a limited number of which are resolved
 * at once, and each usable answer becomes an entry in the found list, shared by announcements with
 * the same address and port. UpdateTask hands free resolving places to those still waiting.
 * Backend attach and detach calls are paired with each successful begin and its finish.
 */
#include "sal/net/CNetZeroConf.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "krt/mem/Mem.h"
#include "sal/libc/libc.h"
#include "sal/net/CNetZeroConfServiceBrowserImp.h"

namespace vdl {

namespace {

// The longest service name the browser keeps; longer or non-ASCII names
// read as the empty text.
constexpr size_t kMaxReadName = 511;
// Announcements kept per search: a flood from the network beyond it is
// ignored (as many as the daemon's own cache holds by default).
constexpr size_t kMaxAnnounced = 4096;
// Resolutions asked at once; the others wait for their turn in order.
constexpr size_t kMaxResolving = 32;
// Announcements one address may hold: hundreds from one address (a broken or
// hostile device) leave room for the games of every other address.
constexpr size_t kMaxAnnouncedPerAddress = 16;

// Takes a length because a std::string can hold zero bytes; one inside the text makes it invalid,
// as later use as a C string would cut it there. Empty text is valid.
bool IsAsciiText(const char* text, size_t length) {
    for (size_t index = 0; index < length; ++index) {
        const unsigned char byte = static_cast<unsigned char>(text[index]);
        if (byte == 0 || byte > 0x7F) return false;
    }
    return true;
}

// Pool-2 block: a 32-bit length word, then the bytes.
uint8_t* CopyUserBlock(const uint8_t* source, int32_t size) {
    // The size counts the payload alone, so 10 bytes of user data need a block of 14. No data
    // gives null.
    if (source == nullptr || size <= 0) return nullptr;
    auto* block = static_cast<uint8_t*>(krt::mem::Alloc(static_cast<uint32_t>(size) + 4u, 2));
    if (block == nullptr) return nullptr;
    std::memcpy(block, source, static_cast<size_t>(size) + 4u);
    return block;
}

}  // namespace

// --- handles ---

bool salNetZeroConfService::BeginPublish(uint16_t port, const char* domain, const char* type, const char* name) {
    // The object is made once and kept, so later publications through this handle, or through
    // copies sharing it, use the same one.
    if (!mService) {
        auto* service = new sal::CNetZeroConfService();
        if (service == nullptr) return false;
        mService = dtl::CRefPtr<sal::CNetZeroConfService>(service);
    }
    return mService->BeginPublish(port, domain, type, name, nullptr, nullptr);
}

void salNetZeroConfService::FinishPublish() {
    if (mService) mService->FinishPublish();
}

const char* salNetZeroConfService::RegisteredName() const { return mService ? mService->RegisteredName() : ""; }

bool salNetZeroConfServiceBrowser::BeginSearch(const char* domain, const char* type) {
    if (!mBrowser) {
        auto* browser = new sal::CNetZeroConfServiceBrowser();
        if (browser == nullptr) return false;
        mBrowser = dtl::CRefPtr<sal::CNetZeroConfServiceBrowser>(browser);
    }
    return mBrowser->BeginSearch(domain, type);
}

void salNetZeroConfServiceBrowser::FinishSearch() {
    if (mBrowser) mBrowser->FinishSearch();
}

// Needs the browser object, which the first BeginSearch creates even when the search itself does
// not start. The reference is to the live list, which changes as services come and go.
const salNetZeroConfServiceBrowser::TServices& salNetZeroConfServiceBrowser::ServicesFound() const {
    return mBrowser->ServicesFound();
}

// --- one found service ---

salNetZeroConfServiceBrowser::TServiceInfo::TServiceInfo() : mPort(0), mUserBytes(nullptr), mUserBytesSize(0) {
    std::memset(mAddress, 0, sizeof mAddress);
}

// The default constructor runs first so that mUserBytes is null when the assignment frees it.
salNetZeroConfServiceBrowser::TServiceInfo::TServiceInfo(const TServiceInfo& other) : TServiceInfo() { *this = other; }

salNetZeroConfServiceBrowser::TServiceInfo& salNetZeroConfServiceBrowser::TServiceInfo::operator=(
    const TServiceInfo& other) {
    // Without this test a self-assignment would free the user bytes before copying them.
    if (this == &other) return *this;
    std::memcpy(mAddress, other.mAddress, sizeof mAddress);
    mPort = other.mPort;
    mName = other.mName;
    mFullName = other.mFullName;
    krt::mem::Free(mUserBytes);
    mUserBytes = CopyUserBlock(other.mUserBytes, other.mUserBytesSize);
    // If the copy could not be allocated, the size is 0 as well, so size and pointer always agree.
    mUserBytesSize = mUserBytes != nullptr ? other.mUserBytesSize : 0;
    return *this;
}

salNetZeroConfServiceBrowser::TServiceInfo::~TServiceInfo() { krt::mem::Free(mUserBytes); }

// Identity is the address and port; the names and user bytes are not compared.
bool salNetZeroConfServiceBrowser::TServiceInfo::operator==(const TServiceInfo& other) const {
    return mPort == other.mPort && sal::StrCaseCompare(mAddress, other.mAddress, -1) == 0;
}

namespace sal {

// --- texts ---

bool ZeroConfTextIsValid(const char* text) { return text != nullptr && IsAsciiText(text, std::strlen(text)); }

// Stricter than ZeroConfTextIsValid: a name must also be non-empty and within the length limit.
bool ZeroConfNameIsValid(const char* name) {
    return ZeroConfTextIsValid(name) && *name != 0 && std::strlen(name) <= size_t(kZeroConfMaxNameBytes);
}

// Makes the next name to try when one is taken: "Game" gives "Game #2", and "Game #2" gives "Game
// #3". A name ending in " #" without digits is kept whole and gets a fresh suffix.
void ZeroConfAlternativeName(const char* name, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    std::string base = name != nullptr ? name : "";
    long number = 2;
    const size_t mark = base.rfind(" #");
    // At most nine digits are read as a number, so adding 1 stays within 32 bits; a longer run
    // counts as part of the name.
    if (mark != std::string::npos && mark + 2 < base.size() &&
        std::all_of(base.begin() + long(mark) + 2, base.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        base.size() - mark - 2 <= 9) {
        number = std::strtol(base.c_str() + mark + 2, nullptr, 10) + 1;
        base.resize(mark);
    }
    const std::string suffix = " #" + std::to_string(number);
    const size_t limit = std::min<size_t>(size_t(kZeroConfMaxNameBytes), size_t(size) - 1);
    // No room for even one character of the name before the suffix: the result is empty text.
    if (suffix.size() >= limit) {
        buffer[0] = 0;
        return;
    }
    // The name is shortened, never the number. "Chess night" with a buffer of 8 has 7 usable
    // characters, 3 of them for " #2", and gives "Ches #2".
    if (base.size() + suffix.size() > limit) base.resize(limit - suffix.size());
    const std::string result = base + suffix;
    std::memcpy(buffer, result.c_str(), result.size() + 1);
}

// --- service ---

CNetZeroConfService::CNetZeroConfService() : mPublication(-1), mBackend(nullptr) {}

CNetZeroConfService::~CNetZeroConfService() { FinishPublish(); }

bool CNetZeroConfService::BeginPublish(uint16_t port, const char* domain, const char* type, const char* name,
                                       const char*, const char*) {
    // One publication per object: the former one is withdrawn even if the new arguments then prove
    // invalid.
    FinishPublish();
    if (!ZeroConfTextIsValid(domain) || !ZeroConfTextIsValid(type) || !ZeroConfNameIsValid(name)) return false;
    INetZeroConfBackend& backend = GetNetZeroConfBackend();
    int32_t id = -1;
    if (!backend.Publish(id, port, domain, type, name)) return false;
    // Stored only after success, so a publication number of 0 or more also means that mBackend is
    // set.
    mPublication = id;
    mBackend = &backend;
    NetZeroConfAttach(mBackend, nullptr);
    return true;
}

void CNetZeroConfService::FinishPublish() {
    if (mPublication < 0) return;
    // The backend is needed for both calls, so the members are cleared last. A second call returns
    // at the top, which lets the destructor and BeginPublish call this freely.
    mBackend->Unpublish(mPublication);
    NetZeroConfDetach(mBackend, nullptr);
    mPublication = -1;
    mBackend = nullptr;
    mRegisteredName.clear();
}

const char* CNetZeroConfService::RegisteredName() const {
    if (mPublication < 0) return "";
    // Asked anew each time and held in the member, so the returned text is good until the next
    // call or the end of the publication.
    mRegisteredName = mBackend->PublishedName(mPublication);
    return mRegisteredName.c_str();
}

// --- browser ---

CNetZeroConfServiceBrowser::CNetZeroConfServiceBrowser() : mImp(new CNetZeroConfServiceBrowserImp()) {}

// The search ends before mImp is deleted, because the backend was given mImp as the receiver of
// its callbacks.
CNetZeroConfServiceBrowser::~CNetZeroConfServiceBrowser() {
    FinishSearch();
    delete mImp;
}

bool CNetZeroConfServiceBrowser::BeginSearch(const char* domain, const char* type) {
    return mImp->BeginSearch(domain, type);
}

void CNetZeroConfServiceBrowser::FinishSearch() { mImp->FinishSearch(); }

const salNetZeroConfServiceBrowser::TServices& CNetZeroConfServiceBrowser::ServicesFound() const {
    return mImp->ServicesFound();
}

bool CNetZeroConfServiceBrowser::IsSearching() const { return mImp->IsSearching(); }

// --- browser's work ---

CNetZeroConfServiceBrowserImp::CNetZeroConfServiceBrowserImp() : mBackend(nullptr), mBrowse(-1) {}

CNetZeroConfServiceBrowserImp::~CNetZeroConfServiceBrowserImp() {
    FinishSearch();
    ClearFound();
}

// Deletes the entries themselves, so pointers taken from ServicesFound() end here.
void CNetZeroConfServiceBrowserImp::ClearFound() {
    for (salNetZeroConfServiceBrowser::TServiceInfo* entry : mFound) delete entry;
    mFound = salNetZeroConfServiceBrowser::TServices();
}

// Starts from nothing: the results of an earlier search are deleted even if this one fails.
bool CNetZeroConfServiceBrowserImp::BeginSearch(const char* domain, const char* type) {
    FinishSearch();
    ClearFound();
    mAnnounced.clear();
    if (!ZeroConfTextIsValid(domain) || !ZeroConfTextIsValid(type)) return false;
    INetZeroConfBackend& backend = GetNetZeroConfBackend();
    int32_t id = -1;
    if (!backend.Browse(id, domain, type, this)) return false;
    // A set mBackend marks a running search; the callbacks and UpdateTask return at once without
    // it.
    mBackend = &backend;
    mBrowse = id;
    NetZeroConfAttach(mBackend, this);
    return true;
}

void CNetZeroConfServiceBrowserImp::FinishSearch() {
    if (mBackend == nullptr) return;
    for (const TAnnounced& announced : mAnnounced) {
        // Open resolutions are cancelled while the browse number is still valid, before the browse
        // itself stops.
        if (announced.mResolving) mBackend->CancelResolve(mBrowse, announced.mKey);
    }
    mBackend->StopBrowse(mBrowse);
    NetZeroConfDetach(mBackend, this);
    mBackend = nullptr;
    mBrowse = -1;
    // Only the announcements go. The found entries stay readable after the search, until the next
    // BeginSearch or the destructor.
    mAnnounced.clear();
}

// The pointer leads into mAnnounced, so it must not be kept across an insertion or removal there.
CNetZeroConfServiceBrowserImp::TAnnounced* CNetZeroConfServiceBrowserImp::Find(const TZeroConfKey& key) {
    for (TAnnounced& announced : mAnnounced) {
        if (announced.mKey == key) return &announced;
    }
    return nullptr;
}

size_t CNetZeroConfServiceBrowserImp::Resolving() const {
    size_t count = 0;
    for (const TAnnounced& announced : mAnnounced) count += announced.mResolving ? 1 : 0;
    return count;
}

void CNetZeroConfServiceBrowserImp::OnServiceAdded(const TZeroConfKey& key) {
    // A key announced twice is kept once, so one removal is enough to forget it.
    if (mBackend == nullptr || Find(key) != nullptr || mAnnounced.size() >= kMaxAnnounced) return;
    TAnnounced announced;
    announced.mKey = key;
    // With 40 announcements in a row and no answer yet, 32 are asked here and the other 8 wait for
    // UpdateTask.
    if (Resolving() < kMaxResolving) announced.mResolving = mBackend->Resolve(mBrowse, key);
    mAnnounced.push_back(announced);
}

// An entry may serve several announcements; it is deleted only when none points to it any more.
// The caller must first erase or clear its own reference, or the entry would still count as used.
void CNetZeroConfServiceBrowserImp::DropEntryIfUnused(salNetZeroConfServiceBrowser::TServiceInfo* entry) {
    if (entry == nullptr) return;
    for (const TAnnounced& announced : mAnnounced) {
        if (announced.mEntry == entry) return;
    }
    for (salNetZeroConfServiceBrowser::TServiceInfo** found = mFound.begin(); found != mFound.end(); ++found) {
        if (*found == entry) {
            mFound.erase(found);
            delete entry;
            return;
        }
    }
}

void CNetZeroConfServiceBrowserImp::OnServiceRemoved(const TZeroConfKey& key) {
    if (mBackend == nullptr) return;
    for (auto announced = mAnnounced.begin(); announced != mAnnounced.end(); ++announced) {
        if (!(announced->mKey == key)) continue;
        if (announced->mResolving) mBackend->CancelResolve(mBrowse, key);
        // Read before the erase, which destroys the record, while the drop comes after it so that
        // this record no longer counts as a user.
        salNetZeroConfServiceBrowser::TServiceInfo* entry = announced->mEntry;
        mAnnounced.erase(announced);
        DropEntryIfUnused(entry);
        return;
    }
}

void CNetZeroConfServiceBrowserImp::OnServiceResolved(const TZeroConfKey& key,
                                                      const std::vector<TZeroConfAddress>& addresses, uint16_t port) {
    TAnnounced* announced = mBackend != nullptr ? Find(key) : nullptr;
    // Only the first answer for an announcement counts; later ones, and answers for keys already
    // removed, are ignored.
    if (announced == nullptr || announced->mResolved) return;
    announced->mResolving = false;
    // Set before the address is checked, so an announcement with no usable address is finished too
    // and UpdateTask does not ask for it again.
    announced->mResolved = true;
    if (addresses.empty()) return;
    // Only the first address is used; one that is not a well-formed IPv4
    // address records nothing.
    const TZeroConfAddress& first = addresses.front();
    in_addr parsed;
    if (!first.mIPv4 || first.mText.size() >= sizeof salNetZeroConfServiceBrowser::TServiceInfo().mAddress ||
        inet_pton(AF_INET, first.mText.c_str(), &parsed) != 1) {
        return;
    }
    char address[INET_ADDRSTRLEN];
    // Writing the parsed address back gives one spelling per address, so the text comparisons
    // below can find equal ones.
    inet_ntop(AF_INET, &parsed, address, sizeof address);
    size_t sameAddress = 0;
    for (const TAnnounced& other : mAnnounced) {
        // Counts announcements, not entries: several that share one entry each count. The present
        // one has no entry yet, so the 17th from an address is the first refused.
        sameAddress += other.mEntry != nullptr && StrCaseCompare(other.mEntry->mAddress, address, -1) == 0 ? 1 : 0;
    }
    if (sameAddress >= kMaxAnnouncedPerAddress) {
        // Forgotten: the room goes to the announcements still waiting.
        for (auto dropped = mAnnounced.begin(); dropped != mAnnounced.end(); ++dropped) {
            if (&*dropped == announced) {
                // The pointer to the announcement is invalid after this, hence the return that
                // follows. The same key, if announced again, is treated as new.
                mAnnounced.erase(dropped);
                break;
            }
        }
        return;
    }
    for (salNetZeroConfServiceBrowser::TServiceInfo* entry : mFound) {
        if (entry->mPort == port && StrCaseCompare(entry->mAddress, address, -1) == 0) {
            // Two names at the same address and port show as one service, under the name that was
            // resolved first. It disappears only when both announcements are gone.
            announced->mEntry = entry;
            return;
        }
    }
    auto* entry = new salNetZeroConfServiceBrowser::TServiceInfo();
    if (entry == nullptr) return;
    std::snprintf(entry->mAddress, sizeof entry->mAddress, "%s", address);
    entry->mPort = port;
    const std::string& name = key.mName;
    const bool readable = name.size() <= kMaxReadName && IsAsciiText(name.data(), name.size());
    // An unreadable name does not hide the service: it is still listed with its address and port.
    entry->mName = krt::HashString<krt::CHStrMgrCS>(readable ? name.c_str() : "");
    entry->mFullName = entry->mName;
    if (mFound.push_back(entry) == nullptr) {
        delete entry;
        return;
    }
    // Linked only once the list has taken the entry, so no announcement points to a deleted one.
    announced->mEntry = entry;
}

// The announcement stays unresolved, so a later UpdateTask asks for it again.
void CNetZeroConfServiceBrowserImp::OnResolveFailed(const TZeroConfKey& key) {
    TAnnounced* announced = mBackend != nullptr ? Find(key) : nullptr;
    if (announced != nullptr) announced->mResolving = false;
}

// Fills free resolving places in the order of announcement. If 5 of 32 have been answered, the
// next 5 waiting are asked. A request the backend refuses takes no place and is tried again on the
// next run.
void CNetZeroConfServiceBrowserImp::UpdateTask() {
    if (mBackend == nullptr) return;
    size_t resolving = Resolving();
    for (TAnnounced& announced : mAnnounced) {
        if (resolving >= kMaxResolving) break;
        if (!announced.mResolved && !announced.mResolving) {
            announced.mResolving = mBackend->Resolve(mBrowse, announced.mKey);
            resolving += announced.mResolving ? 1 : 0;
        }
    }
}

}  // namespace sal
}  // namespace vdl
