/*
 * Reads the player history from the profile singleton afresh on each call and holds no copy, so a
 * row is simply an index into that history. Selecting rows writes the matching user ids back into
 * the profile.
 */
#include "game/ProfileProviders.h"

#include "GR4/core/CSingleton.h"
#include "game/CPlayerIconList.h"
#include "game/CPlayerProfileProvider.h"

namespace vdl {
namespace GR4 {

namespace {

// Null while the profile singleton does not exist: the list then shows
// nothing rather than create it.
CPlayerProfileProvider* Profile() { return CSingleton<CPlayerProfileProvider>::GetPointer(); }

}  // namespace

uint32_t CPlayerHistoryList::GetCount() {
    const CPlayerProfileProvider* profile = Profile();
    return profile != nullptr ? profile->GetPlayerHistorySize() : 0u;
}

const char* CPlayerHistoryList::GetText(uint32_t row) {
    const CPlayerProfileProvider* profile = Profile();
    const CPlayerProfileProvider::TPlayerHistory* record =
        profile != nullptr ? profile->GetPlayerHistory(row) : nullptr;
    // A row without a record gives an empty text, never null.
    return record != nullptr ? record->mName.GetText() : "";
}

resFileId CPlayerHistoryList::GetIcon(uint32_t row) {
    const CPlayerProfileProvider* profile = Profile();
    const CPlayerProfileProvider::TPlayerHistory* record =
        profile != nullptr ? profile->GetPlayerHistory(row) : nullptr;
    // A negative icon must be caught before the cast below, which would turn -1 into 4294967295.
    if (record == nullptr || record->mIcon < 0 || CPlayerIconList::gInstance == nullptr) return resFileId();
    return CPlayerIconList::gInstance->GetIcon(uint32_t(record->mIcon));
}

void CPlayerHistoryList::OnIconGridViewSelectionChange(const dtl::svector<bool>& selection) {
    CPlayerProfileProvider* profile = Profile();
    if (profile == nullptr) return;
    std::vector<uint32_t>& selected = profile->GetSelectedUserIds();
    // Each change replaces the whole selection. With rows 0 and 2 selected and row 2 lacking a
    // user id, only row 0's id is stored; selected rows without a record are skipped too.
    selected.clear();
    for (uint32_t i = 0; i < selection.size(); ++i) {
        const CPlayerProfileProvider::TPlayerHistory* record = selection[i] ? profile->GetPlayerHistory(i) : nullptr;
        if (record != nullptr && record->mUserId != CPlayerProfileProvider::kNoUserId) {
            selected.push_back(record->mUserId);
        }
    }
}

}  // namespace GR4
}  // namespace vdl
