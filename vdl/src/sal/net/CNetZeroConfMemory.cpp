/*
 * Keeps a whole service network in memory as three lists: records that exist, browses that are
 * open and resolves that wait for an answer. Publish and Announce both add to the same records, so
 * a browse sees published and announced services alike. The calls that change the lists do not
 * notify anyone; Poll alone calls the sinks, after comparing the records with what each browse has
 * already seen. A service or a request therefore shows its effect only at the next Poll.
 */
#include "sal/net/CNetZeroConfMemory.h"

#include <algorithm>
#include <cstring>

#include "sal/libc/libc.h"
#include "sal/net/CNetZeroConf.h"

namespace vdl {
namespace sal {

namespace {

// Used for the collision test and the browse filter; a lookup by key goes through the == of
// TZeroConfKey instead.
bool SameText(const std::string& a, const char* b) { return StrCaseCompare(a.c_str(), b, -1) == 0; }

// All three parts must match: the same name under another type or domain is free. Announced
// records count as well as published ones.
bool NameTaken(const std::vector<CNetZeroConfMemory::TRecord>& records, const char* name, const char* type,
               const char* domain) {
    return std::any_of(records.begin(), records.end(), [&](const CNetZeroConfMemory::TRecord& record) {
        return SameText(record.mKey.mName, name) && SameText(record.mKey.mType, type) &&
               SameText(record.mKey.mDomain, domain);
    });
}

}  // namespace

// Publish and Browse draw on one counter: a publish, a browse and a publish get the ids 1, 2 and
// 3.
CNetZeroConfMemory::CNetZeroConfMemory() : mNextId(1), mAvailable(true) {}

CNetZeroConfMemory::~CNetZeroConfMemory() = default;

bool CNetZeroConfMemory::Publish(int32_t& id, uint16_t port, const char* domain, const char* type, const char* name) {
    // On failure id is left unwritten, so the caller must look at the result first.
    if (!mAvailable) return false;
    // A collision registers the next alternative name, as the daemon does.
    std::string registered = name;
    char alternative[kZeroConfMaxNameBytes + 1];
    // Each round starts from the last alternative, not from the name asked for, so the search
    // moves on when the first alternative is taken too.
    while (NameTaken(mRecords, registered.c_str(), type, domain)) {
        ZeroConfAlternativeName(registered.c_str(), alternative, sizeof alternative);
        // An empty alternative ends the search; no record has been added by then.
        if (alternative[0] == 0) return false;
        registered = alternative;
    }
    TRecord record;
    record.mKey.mName = registered;
    record.mKey.mType = type;
    record.mKey.mDomain = domain;
    record.mAddresses.push_back({true, "127.0.0.1"});
    record.mPort = port;
    record.mPublication = mNextId++;
    id = record.mPublication;
    mRecords.push_back(record);
    return true;
}

// Browsers hear of it at the next Poll, which finds the key among the seen ones but no longer
// among the records. An unknown id removes nothing.
void CNetZeroConfMemory::Unpublish(int32_t id) {
    mRecords.erase(std::remove_if(mRecords.begin(), mRecords.end(),
                                  [&](const TRecord& record) { return record.mPublication == id; }),
                   mRecords.end());
}

// May differ from the name asked for, after a collision. Empty for an id that is unknown or no
// longer published.
std::string CNetZeroConfMemory::PublishedName(int32_t id) const {
    for (const TRecord& record : mRecords) {
        if (record.mPublication == id) return record.mKey.mName;
    }
    return std::string();
}

// Services that already exist are reported at the next Poll, since the new browse has seen nothing
// yet. The sink is kept as a bare pointer and must live until StopBrowse.
bool CNetZeroConfMemory::Browse(int32_t& id, const char* domain, const char* type, INetZeroConfBrowseSink* sink) {
    if (!mAvailable || sink == nullptr) return false;
    TBrowse browse;
    browse.mId = mNextId++;
    browse.mDomain = domain;
    browse.mType = type;
    browse.mSink = sink;
    id = browse.mId;
    mBrowses.push_back(browse);
    return true;
}

// The sink gets no OnServiceRemoved for the services it knew. Stopping from inside a sink call is
// allowed, as Poll looks the browse up again before it goes on.
void CNetZeroConfMemory::StopBrowse(int32_t id) {
    mBrowses.erase(
        std::remove_if(mBrowses.begin(), mBrowses.end(), [&](const TBrowse& browse) { return browse.mId == id; }),
        mBrowses.end());
    mResolves.erase(std::remove_if(mResolves.begin(), mResolves.end(),
                                   [&](const TResolve& resolve) { return resolve.mBrowse == id; }),
                    mResolves.end());
}

// Only queues the request. The key is not checked here: one without a record is answered with
// OnResolveFailed, and a key asked for twice is answered twice.
bool CNetZeroConfMemory::Resolve(int32_t browseId, const TZeroConfKey& key) {
    if (FindBrowse(browseId) == nullptr) return false;
    mResolves.push_back({browseId, key});
    return true;
}

void CNetZeroConfMemory::CancelResolve(int32_t browseId, const TZeroConfKey& key) {
    mResolves.erase(
        std::remove_if(mResolves.begin(), mResolves.end(),
                       [&](const TResolve& resolve) { return resolve.mBrowse == browseId && resolve.mKey == key; }),
        mResolves.end());
}

// A known key is updated in place and not announced again; browsers get the new address and port
// only by resolving once more.
void CNetZeroConfMemory::Announce(const TZeroConfKey& key, const std::vector<TZeroConfAddress>& addresses,
                                  uint16_t port) {
    TRecord* existing = FindRecord(key);
    if (existing != nullptr) {
        existing->mAddresses = addresses;
        existing->mPort = port;
        return;
    }
    TRecord record;
    record.mKey = key;
    record.mAddresses = addresses;
    record.mPort = port;
    mRecords.push_back(record);
}

void CNetZeroConfMemory::Withdraw(const TZeroConfKey& key) {
    mRecords.erase(
        std::remove_if(mRecords.begin(), mRecords.end(), [&](const TRecord& record) { return record.mKey == key; }),
        mRecords.end());
}

// Lets a service stay visible to browses while its resolves fail. A key without a record is
// ignored.
void CNetZeroConfMemory::SetResolvable(const TZeroConfKey& key, bool resolvable) {
    TRecord* record = FindRecord(key);
    if (record != nullptr) record->mResolvable = resolvable;
}

CNetZeroConfMemory::TRecord* CNetZeroConfMemory::FindRecord(const TZeroConfKey& key) {
    for (TRecord& record : mRecords) {
        if (record.mKey == key) return &record;
    }
    return nullptr;
}

// The pointer leads into mBrowses, so it is stale once a browse is added or removed.
CNetZeroConfMemory::TBrowse* CNetZeroConfMemory::FindBrowse(int32_t id) {
    for (TBrowse& browse : mBrowses) {
        if (browse.mId == id) return &browse;
    }
    return nullptr;
}

void CNetZeroConfMemory::Poll() {
    // Answers first, to what was asked before this poll; then the changes of
    // the network. A sink may stop its browse or ask again from inside: every
    // step looks its browse up anew.
    std::vector<TResolve> answering;
    // Emptying the queue first lets a sink call Resolve during the loop: the request goes into
    // mResolves, not into the list being walked, and waits for the next Poll.
    answering.swap(mResolves);
    for (const TResolve& resolve : answering) {
        TBrowse* browse = FindBrowse(resolve.mBrowse);
        if (browse == nullptr) continue;
        INetZeroConfBrowseSink* sink = browse->mSink;
        const TRecord* record = FindRecord(resolve.mKey);
        if (record == nullptr || !record->mResolvable) {
            sink->OnResolveFailed(resolve.mKey);
        } else {
            // A copy, because the sink may withdraw or change the record while it still reads the
            // addresses.
            const std::vector<TZeroConfAddress> addresses = record->mAddresses;
            sink->OnServiceResolved(resolve.mKey, addresses, record->mPort);
        }
    }
    std::vector<int32_t> ids;
    // Ids rather than pointers, as sinks may change mBrowses. A browse opened from inside a sink
    // waits for the next Poll.
    for (const TBrowse& browse : mBrowses) ids.push_back(browse.mId);
    for (int32_t id : ids) {
        TBrowse* browse = FindBrowse(id);
        if (browse == nullptr) continue;
        // Withdrawn.
        for (size_t index = 0; index < browse->mSeen.size();) {
            const TZeroConfKey key = browse->mSeen[index];
            if (FindRecord(key) != nullptr) {
                ++index;
                continue;
            }
            // The index stays put after an erase: with A, B and C seen and B withdrawn, C moves to
            // index 1 and is checked next.
            browse->mSeen.erase(browse->mSeen.begin() + long(index));
            INetZeroConfBrowseSink* sink = browse->mSink;
            sink->OnServiceRemoved(key);
            browse = FindBrowse(id);
            if (browse == nullptr) break;
        }
        if (browse == nullptr) continue;
        // Announced.
        const std::vector<TRecord> records = mRecords;
        // Walks a copy, since a sink may publish or withdraw meanwhile. A record withdrawn during
        // the walk can still be announced here; the next Poll then reports it removed.
        for (const TRecord& record : records) {
            browse = FindBrowse(id);
            if (browse == nullptr) break;
            if (!SameText(record.mKey.mType, browse->mType.c_str()) ||
                !SameText(record.mKey.mDomain, browse->mDomain.c_str()) ||
                std::find(browse->mSeen.begin(), browse->mSeen.end(), record.mKey) != browse->mSeen.end()) {
                continue;
            }
            // Noted before the call, because the browse pointer may be stale once the sink
            // returns.
            browse->mSeen.push_back(record.mKey);
            browse->mSink->OnServiceAdded(record.mKey);
        }
    }
}

}  // namespace sal
}  // namespace vdl
