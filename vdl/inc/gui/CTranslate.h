// Translations: one table resource per language ("data", "keys", "offsets"),
// one loaded at a time; the game-data provider "translate". Main thread only.
#pragma once

#include <cstdint>

#include "gui/IGameDataProvider.h"
#include "krt/io/CFileId.h"

namespace vdl {
namespace gui {

class CGameDataManager;

class CTranslate : public IGameDataProvider {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    static constexpr uint32_t kNoLanguage = 0xFFFFFFFFu;

    // Query kinds.
    enum EKind : uint32_t {
        KIND_KEY = 0,
        KIND_LANGUAGE = 1,
        KIND_LANGUAGE_COUNT = 2,
        KIND_NESTED = 3,
        KIND_ONE_OF = 4,
    };

    explicit CTranslate(CGameDataManager* manager);
    CTranslate(const CTranslate& other);
    CTranslate& operator=(const CTranslate& other);
    ~CTranslate() override;

    // Appends a table; its number is its position. The first one is loaded at once.
    void AddLanguageTable(uint32_t language, krt::io::CFileId file);
    void SetLanguage(uint32_t language);
    uint32_t GetCurrentLanguage() const;
    void SetCurrentLanguage(float value);
    // The text of the key in the loaded table, else the key's own text (for
    // the text form, `key` itself, as spelt); never null. A table text stays
    // valid until the language changes.
    const char* Translate(const TStr& key);
    const char* Translate(const char* key);
    CGameDataManager* GetDataManager() const;

    // Inspection.
    uint32_t GetLanguageCount() const;
    uint32_t GetKeyCount() const;
    uint32_t GetMissingKeyCount() const;
    TStr GetMissingKey(uint32_t index) const;
    float GetLanguageValue() const;
    // False when the loaded table was refused (or none is loaded).
    bool HasTable() const;

    TStr GetId() const override;
    void CreateQuery(CGameDataQuery* query, res::CResLock description) override;
    void DestroyQuery(CGameDataQuery* query) override;
    float QueryTReal(const CGameDataQuery* query) const override;
    const char* QueryString(const CGameDataQuery* query) const override;
    void UpdateTReal(CGameDataQuery* query, float value) override;
    bool UnSerialize(const res::CResLock& dictionary, float version) override;
    void Serialize(res::EditResRef& dictionary) override;
    int32_t GetTimeStamp(const CGameDataQuery* query) const override;

    class Impl;

private:
    Impl* mImpl;
};

}  // namespace gui
}  // namespace vdl
