/*
 * Reads the character dictionary into one vector and keeps, for each of the two teams, indexes
 * into that vector. Load rebuilds both together, so a team position leads to a character index and
 * that index to the character. The GUI list holds no data of its own: each query goes to the
 * library singleton, and answers as an empty list while there is none. The constructor registers
 * that list under its name and the destructor takes it back.
 */
#include "scene/CCharacterLibrary.h"

#include <cmath>

#include "core/CSingleton.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

using TStr = krt::HashString<krt::CHStrMgrNS>;

}  // namespace

int32_t TeamFromReal(float value) {
    if (!std::isfinite(value)) return -1;
    // 2147483647 is no exact float and rounds up to 2^31, so a float below it fits the cast, which
    // is undefined outside the range.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

CCharacterLibrary::CCharacterLibrary() {
    mList = new CCharactersList();
    gui::IListProvider::Register(TStr(kListName), mList);
}

CCharacterLibrary::~CCharacterLibrary() {
    // Only take back what is still ours: another list may have replaced the name.
    if (gui::IListProvider::GetProvider(TStr(kListName)) == mList) {
        delete gui::IListProvider::Unregister(TStr(kListName));
    }
}

void CCharacterLibrary::Load(const res::CResLock& root) {
    const res::CResLock characters = root(TStr("characters"));
    if (characters.Type() != res::eDict) return;
    mCharacters.clear();
    // The teams are emptied with the characters, since their indexes would otherwise point into
    // the old vector.
    for (std::vector<uint32_t>& team : mTeams) team.clear();
    const uint32_t count = characters.Size();
    mCharacters.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock entry = characters.DictVal(i);
        TCharacter character;
        character.mName = characters.DictKey(i).AsStrId(TStr());
        character.mIcon = ReadResFileId(entry(TStr(gIpadVersion ? "ipad" : "icon")), resFileId());
        character.mMesh = ReadResFileId(entry(TStr("mesh")), resFileId());
        character.mMeshLow = ReadResFileId(entry(TStr("mesh_low")), resFileId());
        character.mMeshFirstPerson = ReadResFileId(entry(TStr("mesh_fp")), resFileId(kDefaultFirstPersonMesh));
        mCharacters.push_back(character);
        const int32_t team = TeamFromReal(ReadReal(entry(TStr("team")), -1.0f));
        // Each pass pushes exactly one character, so i is its index too. A team of 1.9 truncates
        // to 1; a missing one reads as -1 and leaves the character in the list but in neither
        // team.
        if (team == 0 || team == 1) mTeams[team].push_back(i);
    }
}

int32_t CCharacterLibrary::GetCharacterIdxByPosInTeam(uint32_t team, uint32_t position) const {
    if (team >= kTeamCount || position >= mTeams[team].size()) return -1;
    return static_cast<int32_t>(mTeams[team][position]);
}

uint32_t CCharactersList::GetCount() {
    const CCharacterLibrary* library = CSingleton<CCharacterLibrary>::GetPointer();
    return library != nullptr ? static_cast<uint32_t>(library->GetCharacters().size()) : 0u;
}

const char* CCharactersList::GetText(uint32_t row) {
    const CCharacterLibrary* library = CSingleton<CCharacterLibrary>::GetPointer();
    if (library == nullptr || row >= library->GetCharacters().size()) return "";
    return library->GetCharacters()[row].mName.GetText();
}

resFileId CCharactersList::GetIcon(uint32_t row) {
    const CCharacterLibrary* library = CSingleton<CCharacterLibrary>::GetPointer();
    if (library == nullptr || row >= library->GetCharacters().size()) return resFileId();
    return library->GetCharacters()[row].mIcon;
}

}  // namespace GR4
}  // namespace vdl
