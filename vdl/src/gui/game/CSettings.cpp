#include "gui/CSettings.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "krt/time/Clock.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace vdl {
namespace gui {

namespace {

// Shared by every store, so that a store made where another was freed does
// not take up its revisions; 0 is left to stores never changed.
uint32_t NextSettingsRevision() {
    static std::atomic<uint32_t> sLast{0};
    uint32_t revision = sLast.fetch_add(1, std::memory_order_relaxed) + 1;
    while (revision == 0) revision = sLast.fetch_add(1, std::memory_order_relaxed) + 1;
    return revision;
}

}  // namespace

CSettings::CSettings(const TStr& id) : mId(id) {}

uint32_t CSettings::SlotOf(const TStr& key, uint32_t mask) {
    const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(key.GetItem()));
    return uint32_t((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

const CSettings::TEntry* CSettings::Find(const TStr& key) const {
    if (mIndex.empty()) return nullptr;
    const uint32_t mask = uint32_t(mIndex.size()) - 1u;
    for (uint32_t slot = SlotOf(key, mask);; slot = (slot + 1u) & mask) {
        const uint32_t number = mIndex[slot];
        if (number == 0) return nullptr;
        const TEntry& entry = mEntries[number - 1u];
        if (entry.mKey == key) return &entry;
    }
}

void CSettings::IndexEntry(uint32_t number) {
    const uint32_t mask = uint32_t(mIndex.size()) - 1u;
    uint32_t slot = SlotOf(mEntries[number].mKey, mask);
    while (mIndex[slot] != 0) slot = (slot + 1u) & mask;
    mIndex[slot] = number + 1u;
}

void CSettings::Reindex() {
    size_t size = 16;
    while (size < 2 * mEntries.size()) size *= 2;
    mIndex.assign(size, 0u);
    for (uint32_t i = 0; i < uint32_t(mEntries.size()); ++i) IndexEntry(i);
}

CSettings::TEntry& CSettings::Append(const TEntry& entry) {
    mEntries.push_back(entry);
    if (mIndex.size() < 2 * mEntries.size()) {
        Reindex();
    } else {
        IndexEntry(uint32_t(mEntries.size() - 1));
    }
    return mEntries.back();
}

CSettings::TEntry& CSettings::FindOrAdd(const TStr& key) {
    if (const TEntry* found = Find(key)) return const_cast<TEntry&>(*found);
    TEntry entry;
    entry.mKey = key;
    return Append(entry);
}

void CSettings::Touch() {
    mTimeStamp = int32_t(krt::time::GetCurrentMili());
    mRevision = NextSettingsRevision();
}

float CSettings::GetTReal(const TStr& key) const {
    const TEntry* entry = Find(key);
    return entry != nullptr && entry->mKind == eReal ? entry->mReal : 0.0f;
}

void CSettings::SetTReal(const TStr& key, float value) {
    const TEntry* found = Find(key);
    if (found != nullptr && found->mKind == eReal && found->mReal == value) return;
    TEntry& entry = FindOrAdd(key);
    entry.mKind = eReal;
    entry.mReal = value;
    entry.mText.clear();
    Touch();
}

void CSettings::SetDefaultTReal(const TStr& key, float value) {
    if (Find(key) != nullptr) return;
    TEntry& entry = FindOrAdd(key);
    entry.mKind = eReal;
    entry.mReal = value;
    Touch();
}

const char* CSettings::GetString(const TStr& key) const {
    const TEntry* entry = Find(key);
    if (entry == nullptr) return "";
    if (entry->mKind == eText) return entry->mText.c_str();
    if (entry->mKind == eName) return entry->mName.GetText();
    return "";
}

void CSettings::SetString(const TStr& key, const char* text) {
    TEntry& entry = FindOrAdd(key);
    entry.mKind = eText;
    entry.mText = text != nullptr ? text : "";
    Touch();
}

void CSettings::SetDefaultString(const TStr& key, const char* text) {
    if (Find(key) != nullptr) return;
    TEntry& entry = FindOrAdd(key);
    entry.mKind = eName;
    entry.mName = TStr(text != nullptr ? text : "");
    Touch();
}

void CSettings::Compact() { mEntries.shrink_to_fit(); }

void CSettings::MarkSecret(const TStr& key) {
    if (!IsSecret(key)) mSecrets.push_back(key);
}

void CSettings::MarkQuerySecret(const CGameDataQuery* query) {
    if (query != nullptr && !query->mKey.IsEmpty()) MarkSecret(query->mKey);
}

bool CSettings::IsSecret(const TStr& key) const {
    return std::find(mSecrets.begin(), mSecrets.end(), key) != mSecrets.end();
}

void CSettings::CreateQuery(CGameDataQuery* query, res::CResLock description) {
    if (query == nullptr) return;
    const res::CResLock key = description[1];
    if (key.Type() != res::eId) return;
    query->mKind = 0;
    query->mKey = key.AsStrId(TStr());
}

bool CSettings::QueryBool(const CGameDataQuery* query) const {
    const TEntry* entry = Find(query->mKey);
    if (entry == nullptr) return false;
    // A real counts as true from 1.0 up: its value truncated to an unsigned
    // integer is non-zero. NaN and negative values are false.
    if (entry->mKind == eReal) return entry->mReal >= 1.0f;
    return entry->mKind == eFlag && entry->mFlag != 0;
}

float CSettings::QueryTReal(const CGameDataQuery* query) const { return GetTReal(query->mKey); }

const char* CSettings::QueryString(const CGameDataQuery* query) const { return GetString(query->mKey); }

void CSettings::UpdateBool(CGameDataQuery* query, bool value) {
    TEntry& entry = FindOrAdd(query->mKey);
    entry.mKind = eFlag;
    entry.mFlag = value ? 1u : 0u;
    entry.mText.clear();
    Touch();
}

void CSettings::UpdateTReal(CGameDataQuery* query, float value) { SetTReal(query->mKey, value); }

void CSettings::UpdateString(CGameDataQuery* query, const char* text) { SetString(query->mKey, text); }

bool CSettings::UnSerialize(const res::CResLock& dictionary, float /*version*/) {
    const res::CResLock data = dictionary.DictFind(TStr("data"));
    if (data.IsOk()) {
        std::vector<TEntry> kept;
        for (const TEntry& entry : mEntries) {
            if (IsSecret(entry.mKey)) kept.push_back(entry);
        }
        mEntries.swap(kept);
        Reindex();
        if (data.Type() == res::eDict) {
            for (uint32_t i = 0; i < data.Size(); ++i) {
                const res::CResLock keyCell = data.DictKey(i);
                if (keyCell.Type() != res::eId) continue;
                const TStr key = keyCell.AsStrId(TStr());
                // The first entry of a key counts; secret keys never come from a file.
                if (Find(key) != nullptr || IsSecret(key)) continue;
                const res::CResLock value = data.DictVal(i);
                TEntry entry;
                entry.mKey = key;
                switch (value.Type()) {
                    case res::eFloat:
                        entry.mKind = eReal;
                        entry.mReal = value.AsFloat(0.0f);
                        break;
                    case res::eString:
                        entry.mKind = eText;
                        entry.mText = value.AsChar("");
                        break;
                    case res::eUInt:
                        entry.mKind = eFlag;
                        entry.mFlag = value.AsUnsigned(0);
                        break;
                    case res::eId:
                        entry.mKind = eName;
                        entry.mName = value.AsStrId(TStr());
                        break;
                    default:
                        entry.mKind = eOther;
                        break;
                }
                Append(entry);
            }
        }
    }
    Touch();
    return true;
}

void CSettings::Serialize(res::EditResRef& dictionary) {
    res::EditResRef data = dictionary.AddPair(TStr("data"), res::Dict()).mVal;
    if (data.IsNull()) return;
    for (const TEntry& entry : mEntries) {
        if (IsSecret(entry.mKey)) continue;
        switch (entry.mKind) {
            case eReal: data.AddPair(entry.mKey, entry.mReal); break;
            case eText:
                data.AddPair(entry.mKey, res::StrData{entry.mText.c_str(), uint32_t(entry.mText.size() + 1)});
                break;
            case eFlag: data.AddPair(entry.mKey, static_cast<unsigned int>(entry.mFlag)); break;
            case eName: data.AddPair(entry.mKey, entry.mName); break;
            case eOther: break;
        }
    }
}

}  // namespace gui
}  // namespace vdl
