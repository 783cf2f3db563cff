/*
 * Turns the icon dictionary into a vector of rows and answers the list view and the match set-up
 * from it. The constructor loads at once, and both load paths empty the vector first, so an index
 * is good only until the next load. Names join it to the character library: a character index
 * gives a name there, and that name gives a row here.
 */
#include "account/CPlayerIconList.h"

#include "core/CSingleton.h"
#include "scene/CCharacterLibrary.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "res/CRes.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

CPlayerIconList::CPlayerIconList(res::CResManager* resources) : mResources(resources) { LoadData(); }

CPlayerIconList::~CPlayerIconList() { mEntries.clear(); }

void CPlayerIconList::LoadData() {
    mEntries.clear();
    if (mResources == nullptr) return;
    const resFileId file(gIpadVersion ? kIpadFile : kFile);
    LoadData(res::CResLock(res::CResIdQNT<res::CBinRes>(file, mResources).Load()));
}

void CPlayerIconList::LoadData(const res::CResLock& root) {
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    mEntries.clear();
    if (root.Type() != res::eDict) return;
    const uint32_t count = root.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = root.DictKey(i);
        const resFileId icon = ReadResFileId(root.DictVal(i)(TStr("file")), resFileId());
        // Rows count kept entries only: when the second of three entries is dropped, the third
        // becomes row 1, so a row need not equal the dictionary index.
        if (key.Type() != res::eId || icon.GetFullNameNoCopy()[0] == 0) continue;
        TEntry entry;
        entry.mName = key.AsStrId(TStr());
        entry.mIconFile = krt::io::CFileId(icon);
        mEntries.push_back(entry);
    }
}

const char* CPlayerIconList::GetText(uint32_t row) {
    return row < mEntries.size() ? mEntries[row].mName.GetText() : "";
}

resFileId CPlayerIconList::GetIcon(uint32_t row) {
    return row < mEntries.size() ? resFileId(mEntries[row].mIconFile) : resFileId();
}

int32_t CPlayerIconList::GetIconForCharacter(uint32_t character) const {
    const std::vector<CCharacterLibrary::TCharacter>& characters = CSingleton<CCharacterLibrary>::Get().GetCharacters();
    if (character >= characters.size()) return -1;
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].mName == characters[character].mName) return int32_t(i);
    }
    return -1;
}

}  // namespace GR4
}  // namespace vdl
