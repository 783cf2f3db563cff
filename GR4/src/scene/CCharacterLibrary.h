// The soldiers a multiplayer player can appear as, read from
// "data/multiplayer_characters.bin": each character's name, meshes and icon,
// and the characters of each of the two teams. The list of characters is
// offered to the GUI as "multiplayer_characters"; the match set-up picks a
// character by team position and sets the current one before a player's
// entity is built.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/IListProvider.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace GR4 {

class CCharacterLibrary {
public:
    static constexpr const char* kSingletonName = "CCharacterLibrary";
    static constexpr const char* kListName = "multiplayer_characters";
    static constexpr const char* kDefaultFirstPersonMesh = "characters/GR4_FP_arms.obj";
    static constexpr uint32_t kTeamCount = 2;

    struct TCharacter {
        krt::HashString<krt::CHStrMgrNS> mName;
        resFileId mMesh;
        resFileId mMeshLow;
        resFileId mMeshFirstPerson;
        resFileId mIcon;
    };

    CCharacterLibrary();
    ~CCharacterLibrary();
    CCharacterLibrary(const CCharacterLibrary&) = delete;
    CCharacterLibrary& operator=(const CCharacterLibrary&) = delete;

    // Replaces the characters by those of the root's "characters"
    // dictionary; without one nothing changes.
    void Load(const res::CResLock& root);
    // The character at that place of the team's list; -1 when there is none.
    int32_t GetCharacterIdxByPosInTeam(uint32_t team, uint32_t position) const;
    const std::vector<TCharacter>& GetCharacters() const { return mCharacters; }
    const std::vector<uint32_t>& GetTeam(uint32_t team) const { return mTeams[team < kTeamCount ? team : 0]; }

    // The character of the player entity about to be built; -1: none.
    int32_t mCurrentCharacter = -1;

private:
    std::vector<TCharacter> mCharacters;
    std::vector<uint32_t> mTeams[kTeamCount];
    gui::IListProvider* mList = nullptr;
};

// The GUI list of the characters of the library singleton.
class CCharactersList : public gui::IListProvider {
public:
    uint32_t GetCount() override;
    int32_t GetTimeStamp() override { return 1; }
    const char* GetText(uint32_t row) override;
    resFileId GetIcon(uint32_t row) override;
};

// A "team" value as a team number: truncated, saturated to 32 bits, -1 for
// a value that is not finite.
int32_t TeamFromReal(float value);

}  // namespace GR4
}  // namespace vdl
