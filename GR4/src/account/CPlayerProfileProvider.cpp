/*
 * Keeps three sets of records keyed by player name: dog-tag counts in a vector, a history of
 * pooled records linked newest first, and friends as plain copies in another vector. Names given
 * as text go through MakePlayerName before any lookup, so the same long name is cut the same way
 * each time and finds its record. Gameplay calls change the sets and raise the time stamp through
 * Touch. The GUI reads and sets the selection through queries that CreateQuery resolves once to a
 * kind. Serialize and UnSerialize carry the three sets, but not the selections, to and from the
 * settings dictionary.
 */
#include "account/CPlayerProfileProvider.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "account/ProfileProviders.h"
#include "utils/Utf8Text.h"
#include "VdlExt/gui/CTableView.h"
#include "VdlExt/gui/IListProvider.h"
#include "krt/time/Clock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace vdl {
namespace GR4 {

namespace {

using TStr = CPlayerProfileProvider::TStr;

// The position in this array becomes the query's mKind, so the order must match EQuery:
// "DogTagPlayerSelected" at index 2 is eQueryDogTagPlayerSelected.
const char* const kQueryNames[4] = {"TotalDogTags", "UniqueDogTags", "DogTagPlayerSelected", "DogTagSelected"};
const char* const kDogTagsKey = "dogtags";
const char* const kHistoryKey = "players_history";
const char* const kFriendsKey = "friends_history";
const char* const kPoolName = "Players History Pool";

// Any other type reads as kNoUserId. StoredPair uses this for icons too, where the same bits cast
// to int32_t give -1, the value for no icon.
uint32_t StoredUnsigned(const res::CResLock& element) {
    return element.Type() == res::eUInt ? element.AsUnsigned(CPlayerProfileProvider::kNoUserId)
                                        : CPlayerProfileProvider::kNoUserId;
}

// The entry's name, when it is a name that may be kept.
bool StoredName(const res::CResLock& key, TStr& name) {
    // Both key forms are accepted, and the text is checked and cut again, so a stored name obeys
    // the same limits as one that arrives during play.
    if (key.Type() != res::eId && key.Type() != res::eString) return false;
    const char* text = key.Type() == res::eId ? key.AsStrId(TStr()).GetText() : key.AsChar(nullptr);
    return CPlayerProfileProvider::MakePlayerName(text, name);
}

// A stored [user id, icon] pair.
bool StoredPair(const res::CResLock& value, uint32_t& userId, int32_t& icon) {
    // Only the shape refuses a pair. A cell of the wrong type becomes "no id" or "no icon", and
    // the player is still kept.
    if (value.Type() != res::eArray || value.Size() != 2 || value[0u].GetCell() == nullptr) return false;
    userId = StoredUnsigned(value[0u]);
    icon = int32_t(StoredUnsigned(value[1u]));
    return true;
}

// Both values are written unsigned, the type StoredUnsigned expects. An icon of -1 is stored as
// 0xFFFFFFFF and comes back as -1.
void AddPair(res::EditResRef& dictionary, const TStr& name, uint32_t first, uint32_t second) {
    res::EditResRef pair = dictionary.AddPair(name, res::Array()).mVal;
    if (pair.IsNull()) return;
    pair.Add(static_cast<unsigned int>(first));
    pair.Add(static_cast<unsigned int>(second));
}

template <class T>
void DeleteProvider(T* provider) {
    if (provider == nullptr) return;
    provider->OnUnregister();
}

}  // namespace

uint32_t CPlayerProfileProvider::TPlayerDogTag::GetTotalDogTags() const {
    // Saturated as each count is: counts loaded near the top must not wrap
    // to a small total.
    const uint64_t total = uint64_t(mCounts[0]) + mCounts[1] + mCounts[2];
    // Counts of 0xFFFFFFFF, 1 and 0 add up to 0x100000000, which is returned as 0xFFFFFFFF.
    return total < 0xFFFFFFFFu ? uint32_t(total) : 0xFFFFFFFFu;
}

int32_t CPlayerProfileProvider::TPlayerDogTag::GetDogTagType(uint32_t index) const {
    // The running limit is the end of each type's range. Counts 2, 0, 3 give limits 2, 2, 5: index
    // 1 is type 0, index 2 is type 2, as the empty type 1 is passed over, and index 5 gives -1. In
    // 64 bits the sum of three counts cannot wrap.
    uint64_t limit = 0;
    for (int32_t type = 0; type < eDogTagTypeCount; ++type) {
        limit += mCounts[type];
        if (index < limit) return type;
    }
    return -1;
}

CPlayerProfileProvider::CPlayerProfileProvider() {
    // The size is in bytes, for 32 records, the same number as kMaxHistory; change the two
    // together.
    mHistoryPool.Init(uint32_t(32 * sizeof(TPlayerHistory)), kPoolName, 0);
    mDogTagsTable = new CDogTagsTableProvider();
    mDogTagsList = new CDogTagsListProvider();
    mHistoryList = new CPlayerHistoryList();
    // Tables and lists are registered separately, so "dogtags" can name one of each.
    gui::CTableView::RegisterProvider(gui::CTableView::TName(kDogTagsKey), mDogTagsTable);
    gui::IListProvider::Register(gui::IListProvider::TStr(kDogTagsKey), mDogTagsList);
    gui::IListProvider::Register(gui::IListProvider::TStr(kHistoryKey), mHistoryList);
}

CPlayerProfileProvider::~CPlayerProfileProvider() {
    gui::CTableView::UnregisterProvider(gui::CTableView::TName(kDogTagsKey), mDogTagsTable);
    delete mDogTagsTable;
    const gui::IListProvider::TStr lists[2] = {gui::IListProvider::TStr(kDogTagsKey),
                                               gui::IListProvider::TStr(kHistoryKey)};
    // Paired with the names above by index, so both arrays must keep the same order.
    gui::IListProvider* const mine[2] = {mDogTagsList, mHistoryList};
    for (int i = 0; i < 2; ++i) {
        // A list registered later under the name is someone else's.
        if (gui::IListProvider::GetProvider(lists[i]) == mine[i]) gui::IListProvider::Unregister(lists[i]);
        DeleteProvider(mine[i]);
    }
    // History records live in pool memory and need their destructors run by hand, which must
    // happen here while the list and the pool still exist.
    Clear();
}

// The loop ends because ReleaseHistoryRecord unlinks the front record before freeing it, so
// front() moves on to the next one.
void CPlayerProfileProvider::Clear() {
    while (TPlayerHistory* record = mHistory.front()) ReleaseHistoryRecord(record);
    mHistorySize = 0;
    mDogTags.clear();
    mFriends.clear();
    mSelectedUserIds.clear();
    mSelectedDogTagPlayer = -1;
    mDogTagSelection = 0.5f;
}

bool CPlayerProfileProvider::MakePlayerName(const char* text, TStr& name) {
    if (text == nullptr || *text == 0) return false;
    const size_t length = std::strlen(text);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    // Holds the end of the last whole character that fits. With 63 one-byte characters and then a
    // two-byte one, it stays at 63. The loop still runs to the end of the text, so invalid bytes
    // beyond the cut refuse the name too.
    size_t kept = 0;
    for (size_t at = 0; at < length;) {
        const size_t character = Utf8CharLength(bytes + at, length - at);
        if (character == 0) return false;
        if (at + character <= kMaxNameBytes) kept = at + character;
        at += character;
    }
    // Written only on success; a refused name leaves the caller's value as it was.
    name = TStr(text, uint32_t(kept));
    return true;
}

TStr CPlayerProfileProvider::GetId() const { return TStr("PlayerProfile"); }

// Each change is newer than the one before, even within a millisecond or
// at the clock's start (a stamp of 0 reads as never changed).
void CPlayerProfileProvider::Touch() {
    // With a stamp of 5000 and a clock reading of 4990 the new stamp is 5001.
    mTimeStamp = std::max(mTimeStamp + 1, int32_t(krt::time::GetCurrentMili()));
}

void CPlayerProfileProvider::CreateQuery(gui::CGameDataQuery* query, res::CResLock description) {
    if (query == nullptr) return;
    // Set before the checks, so a malformed or unknown description leaves a query that reads as -1
    // and ignores updates.
    query->mKind = eQueryUnknown;
    if (description.Type() != res::eArray || description.Size() < 2) return;
    const res::CResLock key = description[1u];
    if (key.Type() != res::eId) return;
    query->mKey = key.AsStrId(TStr());
    for (uint32_t i = 0; i < 4; ++i) {
        if (query->mKey == TStr(kQueryNames[i])) query->mKind = i;
    }
}

float CPlayerProfileProvider::QueryTReal(const gui::CGameDataQuery* query) const {
    if (query == nullptr) return -1.0f;
    switch (query->mKind) {
        case eQueryTotalDogTags: {
            // Summed in 64 bits, because two players with saturated totals would already wrap a
            // 32-bit sum.
            uint64_t total = 0;
            for (const TPlayerDogTag& tag : mDogTags) total += tag.GetTotalDogTags();
            return float(total);
        }
        case eQueryUniqueDogTags: {
            uint32_t unique = 0;
            for (const TPlayerDogTag& tag : mDogTags) {
                // Counts pairs of player and type, not players: counts of 2, 0, 3 add two.
                for (uint32_t count : tag.mCounts) unique += count > 0 ? 1u : 0u;
            }
            return float(unique);
        }
        case eQueryDogTagPlayerSelected:
            // The GUI's value is one-based: no selection (-1) reads as 0 and the first player as
            // 1. UpdateTReal takes the same form back.
            return float(mSelectedDogTagPlayer + 1);
        case eQueryDogTagSelected:
            return mDogTagSelection;
        default:
            return -1.0f;
    }
}

void CPlayerProfileProvider::UpdateTReal(gui::CGameDataQuery* query, float value) {
    if (query == nullptr) return;
    if (query->mKind == eQueryDogTagPlayerSelected) {
        // Indexes past the records select nothing a screen could show.
        int32_t index = -1;
        // With three records, 3.0 and 3.7 both select index 2, while 4.0 gives -1. A fraction such
        // as 0.5 truncates to 0 and also gives -1.
        if (value > 0.0f && value < float(mDogTags.size()) + 1.0f) index = int32_t(value) - 1;
        // Choosing the same player again keeps the tag selection and the stamp. Only a real change
        // puts the tag selection back to its initial value.
        if (index == mSelectedDogTagPlayer) return;
        mSelectedDogTagPlayer = index;
        mDogTagSelection = 0.5f;
        Touch();
    } else if (query->mKind == eQueryDogTagSelected) {
        if (value != mDogTagSelection) {
            mDogTagSelection = value;
            Touch();
        }
    }
}

void CPlayerProfileProvider::Serialize(res::EditResRef& dictionary) {
    if (!mDogTags.empty()) {
        res::EditResRef tags = dictionary.AddPair(TStr(kDogTagsKey), res::Dict()).mVal;
        for (const TPlayerDogTag& tag : mDogTags) {
            if (tags.IsNull()) break;
            res::EditResRef counts = tags.AddPair(tag.mName, res::Array()).mVal;
            if (counts.IsNull()) continue;
            for (uint32_t count : tag.mCounts) counts.Add(static_cast<unsigned int>(count));
        }
    }
    if (mHistorySize > 0) {
        res::EditResRef history = dictionary.AddPair(TStr(kHistoryKey), res::Dict()).mVal;
        // Written from the front, newest first; UnSerialize appends at the back, so the order
        // survives a save and a load.
        for (const TPlayerHistory& record : mHistory) {
            if (history.IsNull()) break;
            AddPair(history, record.mName, record.mUserId, uint32_t(record.mIcon));
        }
    }
    if (!mFriends.empty()) {
        res::EditResRef friends = dictionary.AddPair(TStr(kFriendsKey), res::Dict()).mVal;
        for (const TPlayerHistory& record : mFriends) {
            if (friends.IsNull()) break;
            AddPair(friends, record.mName, record.mUserId, uint32_t(record.mIcon));
        }
    }
}

bool CPlayerProfileProvider::UnSerialize(const res::CResLock& dictionary, float) {
    const res::CResLock tags = dictionary(TStr(kDogTagsKey));
    if (tags.Type() == res::eDict) {
        for (uint32_t i = 0; i < tags.Size(); ++i) {
            const res::CResLock value = tags.DictVal(i);
            TStr name;
            if (!StoredName(tags.DictKey(i), name) || value.Type() != res::eArray || value.Size() != 3) continue;
            // All three counts are read and checked before the record is looked up, so a bad entry
            // neither creates a player nor overwrites part of one.
            uint32_t counts[eDogTagTypeCount];
            bool typed = true;
            for (uint32_t type = 0; type < eDogTagTypeCount; ++type) {
                const res::CResLock count = value[type];
                typed = typed && count.Type() == res::eUInt;
                counts[type] = count.AsUnsigned(0);
            }
            if (!typed) continue;
            TPlayerDogTag* tag = FindOrCreatePlayerDogTag(name.GetText());
            // Stored counts replace the held ones and are not added to them, so reading the same
            // dictionary twice does not double the tags.
            if (tag != nullptr) std::memcpy(tag->mCounts, counts, sizeof counts);
        }
    }
    const res::CResLock history = dictionary(TStr(kHistoryKey));
    if (history.Type() == res::eDict) {
        for (uint32_t i = 0; i < history.Size(); ++i) {
            TStr name;
            uint32_t userId = kNoUserId;
            int32_t icon = -1;
            if (!StoredName(history.DictKey(i), name) || !StoredPair(history.DictVal(i), userId, icon)) continue;
            TPlayerHistory* record = FindOrCreatePlayerHistory(name);
            if (record == nullptr) continue;
            record->mUserId = userId;
            record->mIcon = icon;
            // Also moves a record that was already held to the back, so the loaded names follow
            // the dictionary's order.
            Link(record, false);
        }
    }
    const res::CResLock friends = dictionary(TStr(kFriendsKey));
    if (friends.Type() == res::eDict) {
        for (uint32_t i = 0; i < friends.Size(); ++i) {
            TStr name;
            uint32_t userId = kNoUserId;
            int32_t icon = -1;
            if (!StoredName(friends.DictKey(i), name) || !StoredPair(friends.DictVal(i), userId, icon)) continue;
            // A friend already held is updated in place, so a repeated name gives no second
            // record; a new one goes to the end.
            TPlayerHistory* record = nullptr;
            for (TPlayerHistory& stored : mFriends) {
                if (stored.mName == name) {
                    record = &stored;
                    break;
                }
            }
            if (record == nullptr) {
                mFriends.emplace_back();
                record = &mFriends.back();
            }
            record->mName = name;
            record->mUserId = userId;
            record->mIcon = icon;
        }
    }
    Touch();
    return true;
}

CPlayerProfileProvider::TPlayerDogTag* CPlayerProfileProvider::FindOrCreatePlayerDogTag(const char* text) {
    TStr name;
    if (!MakePlayerName(text, name)) return nullptr;
    for (TPlayerDogTag& tag : mDogTags) {
        if (tag.mName == name) return &tag;
    }
    // The returned pointer leads into the vector, and a later append may move its elements. Use it
    // before another player is added.
    mDogTags.emplace_back();
    mDogTags.back().mName = name;
    return &mDogTags.back();
}

void CPlayerProfileProvider::DogTagRetrieved(const char* name, EDogTagType type) {
    // Checked before the lookup, so a bad type does not leave behind a new player without tags.
    if (type < 0 || type >= eDogTagTypeCount) return;
    TPlayerDogTag* tag = FindOrCreatePlayerDogTag(name);
    if (tag == nullptr) return;
    if (tag->mCounts[type] != 0xFFFFFFFFu) ++tag->mCounts[type];
    Touch();
}

const CPlayerProfileProvider::TPlayerHistory* CPlayerProfileProvider::FindHistory(const TStr& name) const {
    for (const TPlayerHistory& record : mHistory) {
        if (record.mName == name) return &record;
    }
    return nullptr;
}

CPlayerProfileProvider::TPlayerHistory* CPlayerProfileProvider::NewHistoryRecord(const TStr& name) {
    void* memory = mHistoryPool.Alloc();
    if (memory == nullptr) return nullptr;
    // Built in raw pool memory and not yet linked. It must be given back through
    // ReleaseHistoryRecord, not with delete.
    TPlayerHistory* record = new (memory) TPlayerHistory();
    record->mName = name;
    return record;
}

void CPlayerProfileProvider::ReleaseHistoryRecord(TPlayerHistory* record) {
    // A record that was never linked is not in mHistorySize, so only a linked one lowers it.
    if (record->is_linked()) {
        record->unlink();
        --mHistorySize;
    }
    record->~TPlayerHistory();
    mHistoryPool.Free(record);
}

void CPlayerProfileProvider::Link(TPlayerHistory* record, bool front) {
    // A linked record is taken out and uncounted first, so moving it within a history of 5 takes
    // the size to 4 and back to 5.
    if (record->is_linked()) {
        record->unlink();
        --mHistorySize;
    }
    if (front) {
        mHistory.push_front(record);
    } else {
        mHistory.push_back(record);
    }
    ++mHistorySize;
}

// The caller must Link a new record: until then it is in neither mHistory nor mHistorySize, and
// Clear would not find it. A known name returns before any record is dropped, so meeting a player
// again costs nobody a place. For a new name, a full history of 32 goes down to 31 and Link makes
// it 32 again.
CPlayerProfileProvider::TPlayerHistory* CPlayerProfileProvider::FindOrCreatePlayerHistory(const TStr& name) {
    if (name.IsEmpty()) return nullptr;
    if (const TPlayerHistory* found = FindHistory(name)) return const_cast<TPlayerHistory*>(found);
    while (mHistorySize >= kMaxHistory) ReleaseHistoryRecord(mHistory.back());
    return NewHistoryRecord(name);
}

void CPlayerProfileProvider::AddPlayerToHistory(const char* text, uint32_t userId, uint32_t icon) {
    TStr name;
    if (!MakePlayerName(text, name)) return;
    TPlayerHistory* record = FindOrCreatePlayerHistory(name);
    if (record == nullptr) return;
    record->mIcon = int32_t(icon);
    record->mUserId = userId;
    // Linking comes for known players too, which is what keeps the front the most recent and the
    // back the next to be dropped.
    Link(record, true);
    Touch();
}

void CPlayerProfileProvider::RemovePlayerFromHistory(const char* text) {
    TStr name;
    if (!MakePlayerName(text, name)) return;
    const TPlayerHistory* record = FindHistory(name);
    if (record == nullptr) return;
    ReleaseHistoryRecord(const_cast<TPlayerHistory*>(record));
    Touch();
}

void CPlayerProfileProvider::SetPlayerHistoryFriendFlag(const char* text, bool isFriend) {
    TStr name;
    if (!MakePlayerName(text, name)) return;
    if (isFriend) {
        const TPlayerHistory* record = FindHistory(name);
        if (record == nullptr) return;
        mFriends.emplace_back();
        TPlayerHistory& copy = mFriends.back();
        // The fields are copied out before ReleaseHistoryRecord destroys the source. The friend's
        // copy is a vector element and never joins mHistory.
        copy.mName = record->mName;
        copy.mIcon = record->mIcon;
        copy.mUserId = record->mUserId;
        ReleaseHistoryRecord(const_cast<TPlayerHistory*>(record));
    } else {
        size_t index = 0;
        while (index < mFriends.size() && !(mFriends[index].mName == name)) ++index;
        if (index == mFriends.size()) return;
        const TPlayerHistory friendRecord = mFriends[index];
        // If the history already holds the name, that record takes over the friend's icon and id.
        // Otherwise a full history loses its oldest record to make room.
        TPlayerHistory* record = FindOrCreatePlayerHistory(name);
        if (record != nullptr) {
            record->mName = friendRecord.mName;
            record->mIcon = friendRecord.mIcon;
            record->mUserId = friendRecord.mUserId;
            Link(record, true);
        }
        mFriends.erase(mFriends.begin() + std::ptrdiff_t(index));
    }
    Touch();
}

// The result points into mFriends, so it is good only until a friend is added or removed.
const CPlayerProfileProvider::TPlayerHistory* CPlayerProfileProvider::FindFriendHistory(const char* text) const {
    TStr name;
    if (!MakePlayerName(text, name)) return nullptr;
    for (const TPlayerHistory& record : mFriends) {
        if (record.mName == name) return &record;
    }
    return nullptr;
}

const CPlayerProfileProvider::TPlayerHistory* CPlayerProfileProvider::GetPlayerHistory(uint32_t index) const {
    uint32_t at = 0;
    // Walks the links from the front, so an index names a different player once the order changes.
    for (const TPlayerHistory& record : mHistory) {
        if (at++ == index) return &record;
    }
    return nullptr;
}

CPlayerProfileProvider::TStr CPlayerProfileProvider::GetPlayerHistoryName(uint32_t index) const {
    const TPlayerHistory* record = GetPlayerHistory(index);
    return record != nullptr ? record->mName : TStr();
}

uint32_t CPlayerProfileProvider::GetPlayerHistoryUserId(uint32_t index) const {
    const TPlayerHistory* record = GetPlayerHistory(index);
    return record != nullptr ? record->mUserId : kNoUserId;
}

int32_t CPlayerProfileProvider::GetPlayerHistoryIcon(const char* text) const {
    TStr name;
    if (!MakePlayerName(text, name)) return -1;
    const TPlayerHistory* record = FindHistory(name);
    // -1 can mean a refused name, a player not in the history, or a record without an icon.
    return record != nullptr ? record->mIcon : -1;
}

}  // namespace GR4
}  // namespace vdl
