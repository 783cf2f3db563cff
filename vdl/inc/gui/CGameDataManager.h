// Registry of game-data providers by id, query creation, and the settings
// file that holds every provider's state.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "gui/IGameDataProvider.h"
#include "krt/io/CFileId.h"

namespace vdl {
namespace res {
class CResManager;
class EditResRef;
}  // namespace res
namespace gui {

class CGameDataManager {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    CGameDataManager() = default;
    CGameDataManager(const CGameDataManager&) = delete;
    CGameDataManager& operator=(const CGameDataManager&) = delete;

    // Providers are not owned and never told of removal; a later provider
    // with the same id replaces the earlier one.
    void AddProvider(IGameDataProvider* provider);
    // Removes whatever provider is registered under this provider's id.
    void RemoveProvider(IGameDataProvider* provider);
    IGameDataProvider* FindProvider(TStr id) const;
    void End() { mProviders.clear(); }

    // The provider named by element 0 of the description fills the query;
    // without one the query keeps a null provider.
    void CreateQuery(CGameDataQuery* query, const res::CResLock& description);

    // Writes every provider's dictionary and "version" into the file, as a
    // temporary beside it renamed over it, so a failed write keeps the old
    // file. A relative folder is taken below the file system's working folder.
    bool Save(krt::io::CFileId file);
    void Save(res::EditResRef root);
    // Why the last Save(file) failed: the system's error (ENOSPC for a full
    // disk), EIO when none was given, 0 after a save that succeeded.
    int GetSaveError() const { return mSaveError; }
    // False for a missing or unreadable file, or when a provider refuses its
    // entry (later providers are then not called).
    bool Load(krt::io::CFileId file);
    bool Load(res::CResLock root);

    void SetResManager(res::CResManager* manager) { mResManager = manager; }
    res::CResManager* GetResManager() const { return mResManager; }
    float GetVersion() const { return mVersion; }
    uint32_t GetProviderCount() const { return static_cast<uint32_t>(mProviders.size()); }

private:
    using TEntry = std::pair<TStr, IGameDataProvider*>;
    res::CResManager* mResManager = nullptr;
    std::vector<TEntry> mProviders;  // ascending id identity
    float mVersion = 0.0f;
    int mSaveError = 0;
};

}  // namespace gui
}  // namespace vdl
