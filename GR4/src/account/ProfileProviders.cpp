/*
 * Feeds the profile screens from the one player profile, looking it up anew on every call and
 * answering with empty values when it is missing. The dog-tag table reads the records directly.
 * The dog-tag grid works in two steps: its time stamp call takes over the profile's selected
 * player, and the count and icon calls then answer for that player. The history grid also writes
 * back: a changed selection refills the profile's list of selected user ids.
 */
#include "account/ProfileProviders.h"

#include <algorithm>
#include <cstdio>

#include "core/CSingleton.h"
#include "account/CPlayerIconList.h"
#include "account/CPlayerProfileProvider.h"
#include "VdlExt/gui/CIconGridView.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

namespace {

// Indexed by the type GetDogTagType returns, so the order must follow the enum: silver is type 1
// and stands second.
const char* const kDogTagIcons[eDogTagTypeCount] = {
    "gui\\tex\\GR4_Dogtag_Bronze.tex",
    "gui\\tex\\GR4_Dogtag_Silver.tex",
    "gui\\tex\\GR4_Dogtag_Gold.tex",
};

// Null while the profile singleton does not exist: the providers then show
// nothing rather than create it.
CPlayerProfileProvider* Profile() { return CSingleton<CPlayerProfileProvider>::GetPointer(); }

char sNumberText[32];

}  // namespace

uint32_t CDogTagsTableProvider::GetRowCount() {
    // Without a profile the title row is still counted, so the table has one row.
    const CPlayerProfileProvider* profile = Profile();
    return (profile != nullptr ? uint32_t(profile->GetDogTags().size()) : 0u) + 1u;
}

gui::ETextAlignment CDogTagsTableProvider::GetColumnAlignment(uint32_t column) {
    return column == 0 ? gui::eTextAlignLeft : gui::eTextAlignRight;
}

const char* CDogTagsTableProvider::GetCellText(uint32_t row, uint32_t column) {
    if (row == 0) return column == 0 ? "USER_NAME" : "DOGTAGS";
    const CPlayerProfileProvider* profile = Profile();
    // Record rows start at 1 because of the title, hence > and not >=: with three records, rows 1
    // to 3 read records 0 to 2 and row 4 is empty.
    if (profile == nullptr || row > profile->GetDogTags().size()) return "";
    const CPlayerProfileProvider::TPlayerDogTag& tag = profile->GetDogTags()[row - 1];
    if (column == 0) return tag.mName.GetText();
    std::snprintf(sNumberText, sizeof sNumberText, "%u", unsigned(tag.GetTotalDogTags()));
    return sNumberText;
}

CDogTagsListProvider::CDogTagsListProvider() : mTimeStamp(int32_t(krt::time::GetCurrentMili())) {}

int32_t CDogTagsListProvider::GetTimeStamp() {
    const CPlayerProfileProvider* profile = Profile();
    const int32_t selected = profile != nullptr ? profile->GetSelectedDogTagPlayer() : -1;
    // Only this call changes mShownPlayer. Until the next stamp, the count and icons go on
    // answering for the earlier player.
    if (selected != mShownPlayer) {
        mShownPlayer = selected;
        mTimeStamp = int32_t(krt::time::GetCurrentMili());
    }
    return mTimeStamp;
}

uint32_t CDogTagsListProvider::GetCount() {
    const CPlayerProfileProvider* profile = Profile();
    // The index is checked again here because the records may have been cleared since the stamp
    // took it.
    if (profile == nullptr || mShownPlayer < 0 || size_t(mShownPlayer) >= profile->GetDogTags().size()) return 0;
    // A stored record may claim any count: the grid shows at most its bound.
    return std::min(profile->GetDogTags()[size_t(mShownPlayer)].GetTotalDogTags(), gui::CIconGridView::kMaxCells);
}

resFileId CDogTagsListProvider::GetIcon(uint32_t row) {
    const CPlayerProfileProvider* profile = Profile();
    if (profile == nullptr || mShownPlayer < 0 || size_t(mShownPlayer) >= profile->GetDogTags().size() ||
        row >= gui::CIconGridView::kMaxCells) {
        return resFileId();
    }
    // Rows number the tags in type order: with one bronze and two gold, row 0 gives type 0, rows 1
    // and 2 give type 2, and row 3 gives -1, which must not reach the icon array.
    const int32_t type = profile->GetDogTags()[size_t(mShownPlayer)].GetDogTagType(row);
    return type >= 0 ? resFileId(kDogTagIcons[type]) : resFileId();
}

uint32_t CPlayerHistoryList::GetCount() {
    const CPlayerProfileProvider* profile = Profile();
    return profile != nullptr ? profile->GetPlayerHistorySize() : 0u;
}

const char* CPlayerHistoryList::GetText(uint32_t row) {
    const CPlayerProfileProvider* profile = Profile();
    const CPlayerProfileProvider::TPlayerHistory* record =
        profile != nullptr ? profile->GetPlayerHistory(row) : nullptr;
    return record != nullptr ? record->mName.GetText() : "";
}

resFileId CPlayerHistoryList::GetIcon(uint32_t row) {
    const CPlayerProfileProvider* profile = Profile();
    const CPlayerProfileProvider::TPlayerHistory* record =
        profile != nullptr ? profile->GetPlayerHistory(row) : nullptr;
    CPlayerIconList* icons = profile != nullptr ? profile->GetIconList() : nullptr;
    // A record without an icon holds -1, which the cast below would turn into 4294967295.
    if (record == nullptr || record->mIcon < 0 || icons == nullptr) return resFileId();
    return icons->GetIcon(uint32_t(record->mIcon));
}

void CPlayerHistoryList::OnIconGridViewSelectionChange(const dtl::svector<bool>& selection) {
    CPlayerProfileProvider* profile = Profile();
    if (profile == nullptr) return;
    std::vector<uint32_t>& selected = profile->GetSelectedUserIds();
    // The list is rebuilt from the whole selection, so players no longer selected drop out.
    selected.clear();
    for (uint32_t i = 0; i < selection.size(); ++i) {
        // The grid may pass more cells than there are records; a cell without a record gives null
        // and is skipped, as is a record without a user id.
        const CPlayerProfileProvider::TPlayerHistory* record = selection[i] ? profile->GetPlayerHistory(i) : nullptr;
        if (record != nullptr && record->mUserId != CPlayerProfileProvider::kNoUserId) {
            selected.push_back(record->mUserId);
        }
    }
}

}  // namespace GR4
}  // namespace vdl
