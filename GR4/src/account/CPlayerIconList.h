// The icons that stand for the multiplayer characters, one per character
// name, read from "data/player_icons.bin" ("data/player_icons_ipad.bin" in the
// iPad edition). The GUI list "player_icons"; the match set-up asks it for a
// character's icon index, which the players history keeps. The front end
// owns it and hands it to the profile provider, whose history's icon indexes
// it names (CPlayerProfileProvider::SetIconList). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/IListProvider.h"
#include "krt/io/CFileId.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace res {
class CResManager;
class CResLock;
}  // namespace res
namespace GR4 {

class CPlayerIconList : public gui::IListProvider {
public:
    static constexpr const char* kListName = "player_icons";
    static constexpr const char* kFile = "data/player_icons.bin";
    static constexpr const char* kIpadFile = "data/player_icons_ipad.bin";

    struct TEntry {
        krt::HashString<krt::CHStrMgrNS> mName;
        krt::io::CFileId mIconFile;
    };

    // Loads the edition's file through `resources` (not owned; may be null).
    explicit CPlayerIconList(res::CResManager* resources);
    ~CPlayerIconList() override;
    CPlayerIconList(const CPlayerIconList&) = delete;
    CPlayerIconList& operator=(const CPlayerIconList&) = delete;

    // Re-reads the data file; a missing file leaves the list empty.
    void LoadData();
    // The entries of a root dictionary: character name -> { .file @"..." }.
    // An entry without a "file" reference is skipped.
    void LoadData(const res::CResLock& root);

    uint32_t GetCount() override { return uint32_t(mEntries.size()); }
    int32_t GetTimeStamp() override { return 0; }
    const char* GetText(uint32_t row) override;
    resFileId GetIcon(uint32_t row) override;
    // The first entry named as that character of the character library; -1
    // when none has the name or the character index is not the library's.
    int32_t GetIconForCharacter(uint32_t character) const;

private:
    res::CResManager* mResources;
    std::vector<TEntry> mEntries;
};

}  // namespace GR4
}  // namespace vdl
