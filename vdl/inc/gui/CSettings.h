// The settings store: one flat table from names to reals, texts, flags and
// default names, read and written by game code and, as the game-data provider
// of its id ("option"), by data-bound controls. Saved as {"data" -> table} in
// the settings file.
//
// Secret keys (a password typed into a masked box) live in memory only: the
// saved table leaves them out, and a loaded file's value for one is dropped.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/IGameDataProvider.h"

namespace vdl {
namespace gui {

class CSettings : public IGameDataProvider {
public:
    explicit CSettings(const TStr& id);

    TStr GetId() const override { return mId; }

    // Missing keys read as 0, "" and false. A returned text points into the
    // store and stays valid until the next change.
    float GetTReal(const TStr& key) const;
    void SetTReal(const TStr& key, float value);
    // Adds the key only when it is missing.
    void SetDefaultTReal(const TStr& key, float value);
    const char* GetString(const TStr& key) const;
    void SetString(const TStr& key, const char* text);
    void SetDefaultString(const TStr& key, const char* text);
    // Whether the store holds the key, of whatever kind.
    bool Has(const TStr& key) const { return Find(key) != nullptr; }
    void Compact();

    // Marks the key as held in memory only; its value stays.
    void MarkSecret(const TStr& key);
    bool IsSecret(const TStr& key) const;

    void CreateQuery(CGameDataQuery* query, res::CResLock description) override;
    bool QueryBool(const CGameDataQuery* query) const override;
    float QueryTReal(const CGameDataQuery* query) const override;
    const char* QueryString(const CGameDataQuery* query) const override;
    void UpdateBool(CGameDataQuery* query, bool value) override;
    void UpdateTReal(CGameDataQuery* query, float value) override;
    void UpdateString(CGameDataQuery* query, const char* text) override;
    void MarkQuerySecret(const CGameDataQuery* query) override;
    bool UnSerialize(const res::CResLock& dictionary, float version) override;
    void Serialize(res::EditResRef& dictionary) override;

    uint32_t GetCount() const { return uint32_t(mEntries.size()); }
    int32_t GetTimeStampValue() const { return mTimeStamp; }
    // Taken anew at every change of a value or of the entries, from one
    // counter that all settings stores share: the same store at the same
    // revision holds the same values (0: never changed, so empty).
    uint32_t GetRevision() const { return mRevision; }

private:
    enum EKind : uint32_t { eReal, eText, eFlag, eName, eOther };
    struct TEntry {
        TStr mKey;
        EKind mKind = eOther;
        float mReal = 0.0f;
        uint32_t mFlag = 0;
        std::string mText;
        TStr mName;
    };
    const TEntry* Find(const TStr& key) const;
    TEntry& FindOrAdd(const TStr& key);
    // Appends an entry of a key the store lacks, and indexes it.
    TEntry& Append(const TEntry& entry);
    // Index slots: entry number + 1, 0 empty; the size a power of two at
    // least twice the entry count. Rebuilt whenever entries are dropped.
    void IndexEntry(uint32_t number);
    void Reindex();
    static uint32_t SlotOf(const TStr& key, uint32_t mask);
    void Touch();

    TStr mId;
    uint32_t mRevision = 0;
    // Every key once, in the order added (the order saved).
    std::vector<TEntry> mEntries;
    // Open addressing over the keys' string items: a key's entry is found
    // by identity, as the entries compare their keys.
    std::vector<uint32_t> mIndex;
    std::vector<TStr> mSecrets;
};

}  // namespace gui
}  // namespace vdl
