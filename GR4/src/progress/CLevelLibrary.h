// Which level files exist: the single-player campaign as an ordered list of
// levels, each a list of sub-level files played in order, and the multiplayer
// maps. Read from the level list file ("levels/config.bin"); publishes both
// lists to the menus as list providers "levels" and "multiplayer_levels",
// registered while the library lives. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VdlExt/gui/IListProvider.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace gui {
class CSettings;
}
namespace GR4 {

class CLevelLibrary;

// Reads the library it was made for; owns no data. Texts and icon names are
// formatted into static buffers that the next call of the same operation
// overwrites. The edition flags gLiteVersion and gIpadVersion are read at
// each call.
class CLevelsList : public gui::IListProvider {
public:
    explicit CLevelsList(const CLevelLibrary& library) : mLibrary(library) {}
    // The settings stamp seen by the library's last CheckSettings.
    int32_t GetTimeStamp() override;
    // "LEVEL_%02d" (lite: "LEVEL_LITE_%02d") of index + 1.
    const char* GetText(uint32_t index) override;
    // "DESC-LVL%d" (lite: "DESC-LVL_LITE%d") of index + 1.
    const char* GetDescription(uint32_t index) override;
    // The registry's unregister hands the list back; the library destroys it.
    void OnUnregister() override {}

protected:
    const CLevelLibrary& mLibrary;
};

class CLevelsSingleList : public CLevelsList {
public:
    using CLevelsList::CLevelsList;
    uint32_t GetCount() override;
    resFileId GetIcon(uint32_t index) override;
    // Levels past the highest level played are locked (level 0 never is).
    bool GetLocked(uint32_t index) override;
};

class CLevelsMultiplayerList : public CLevelsList {
public:
    using CLevelsList::CLevelsList;
    uint32_t GetCount() override;
    resFileId GetIcon(uint32_t index) override;
};

class CLevelLibrary {
public:
    static constexpr const char* kSingletonName = "CLevelLibrary";
    using TLevels = std::vector<std::vector<resFileId>>;

    // Empty lists; registers the providers "levels" and "multiplayer_levels".
    CLevelLibrary();
    // Unregisters both providers and destroys them.
    ~CLevelLibrary();
    CLevelLibrary(const CLevelLibrary&) = delete;
    CLevelLibrary& operator=(const CLevelLibrary&) = delete;

    // Appends "levels_single" and "levels_multi" of the level list's root
    // dictionary; a missing key or a value that is no array adds nothing.
    void Load(const res::CResLock& root);
    // Appends one entry per element: a file reference is a level of one part,
    // an array of file references a level of those parts in order.
    static void LoadLevels(const res::CResLock& array, TLevels* out);
    // Takes "max_level_played" and the store's stamp, and writes the index of
    // "current_level" to "current_level_index" when it differs. Nothing for
    // a null store.
    void CheckSettings(gui::CSettings* settings);

    // Sub-level files over all campaign levels.
    uint32_t GetNumSubLevels() const;
    // The name (no folder, no extension) of the n-th sub-level file counted
    // through the campaign in order; empty when there is none.
    resFileId::TStr GetSubLevelName(uint32_t n) const;
    // The n-th sub-level file; an empty id when there is none.
    resFileId GetSubLevelFile(uint32_t n) const;

    const TLevels& GetSingleLevels() const { return mSingleLevels; }
    const TLevels& GetMultiplayerLevels() const { return mMultiplayerLevels; }
    uint32_t GetMaxLevelPlayed() const { return mMaxLevelPlayed; }
    int32_t GetSettingsTimeStamp() const { return mSettingsTimeStamp; }

private:
    const resFileId* FindSubLevel(uint32_t n) const;

    TLevels mSingleLevels;
    TLevels mMultiplayerLevels;
    uint32_t mMaxLevelPlayed = 0;
    int32_t mSettingsTimeStamp = 0;
    // What the last check read: the same store at the same revision with as
    // many levels gives the same result.
    const gui::CSettings* mCheckedSettings = nullptr;
    uint32_t mCheckedRevision = 0;
    size_t mCheckedLevelCount = 0;
    CLevelsSingleList* mSingleList = nullptr;
    CLevelsMultiplayerList* mMultiplayerList = nullptr;
};

}  // namespace GR4
}  // namespace vdl
