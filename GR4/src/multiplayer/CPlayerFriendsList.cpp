/*
 * Keeps the friends in a vector whose order is the grid's row order, so a row number is simply an
 * index. Add joins the reported name and ids with a picture looked up through the player profile.
 * Add, RemoveByName and Clear renew the time stamp the grid reads. The selection is kept as
 * identity ids rather than rows, so it does not shift when the list changes.
 */
#include "multiplayer/CPlayerFriendsList.h"

#include "core/CSingleton.h"
#include "account/CPlayerIconList.h"
#include "account/CPlayerProfileProvider.h"
#include "VdlExt/game/GameGlobals.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

CPlayerFriendsList::CPlayerFriendsList() = default;

CPlayerFriendsList::~CPlayerFriendsList() = default;

void CPlayerFriendsList::Touch() { mTimeStamp = int32_t(krt::time::GetCurrentMili()); }

void CPlayerFriendsList::Add(const TStr& name, int32_t userId, const TStr& kernovaId) {
    CPlayerProfileProvider& profile = CSingleton<CPlayerProfileProvider>::Get();
    // Marking moves the record to the friends history, so its icon is read
    // first.
    const int32_t iconIndex = profile.GetPlayerHistoryIcon(name.GetText());
    profile.SetPlayerHistoryFriendFlag(name.GetText(), true);
    resFileId icon;
    // Three outcomes: -1 gives the default picture, an index from 0 up is looked up in the icon
    // list, and a missing list or another negative index leaves the icon empty.
    if (iconIndex == -1) {
        icon = resFileId(gIpadVersion ? "gui/tex/GR4_Multi_Profile_icon_Corvin_ipad.tex"
                                      : "gui/tex/GR4_Multi_Profile_icon_Corvin.tex");
    } else if (CPlayerIconList* icons = profile.GetIconList(); icons != nullptr && iconIndex >= 0) {
        icon = icons->GetIcon(uint32_t(iconIndex));
    }
    mFriends.push_back({name, icon, userId, kernovaId});
    Touch();
}

void CPlayerFriendsList::RemoveByName(const TStr& name) {
    // The index advances only when nothing was erased, because erasing moves the next friend into
    // the same place. Removing "Ann" from Ann, Ann, Bob erases twice at index 0, then steps past
    // Bob.
    for (size_t index = 0; index < mFriends.size();) {
        if (mFriends[index].name == name) {
            mFriends.erase(mFriends.begin() + std::ptrdiff_t(index));
        } else {
            ++index;
        }
    }
    Touch();
}

bool CPlayerFriendsList::FriendExists(const TStr& name) const {
    for (const TFriend& entry : mFriends) {
        if (entry.name == name) {
            return true;
        }
    }
    return false;
}

void CPlayerFriendsList::Clear() {
    mFriends.clear();
    Touch();
}

const std::vector<CPlayerFriendsList::TStr>& CPlayerFriendsList::GetAllKernovaIds() {
    // Rebuilt on each call into a member, which lets the method return a reference; the next call
    // overwrites what an earlier caller still holds.
    mAllKernovaIds.clear();
    mAllKernovaIds.reserve(mFriends.size());
    for (const TFriend& entry : mFriends) {
        mAllKernovaIds.push_back(entry.kernovaId);
    }
    return mAllKernovaIds;
}

const char* CPlayerFriendsList::GetText(uint32_t row) {
    return row < mFriends.size() ? mFriends[row].name.GetText() : "";
}

resFileId CPlayerFriendsList::GetIcon(uint32_t row) { return row < mFriends.size() ? mFriends[row].icon : resFileId(); }

int32_t CPlayerFriendsList::GetUserId(uint32_t row) { return row < mFriends.size() ? mFriends[row].id : 0; }

const char* CPlayerFriendsList::GetUserKernovaId(uint32_t row) {
    return row < mFriends.size() ? mFriends[row].kernovaId.GetText() : "";
}

// Flags match friends by position, so both lengths must agree. The old selection is dropped first,
// which is why a mismatch ends with nobody selected. Add, RemoveByName and Clear leave the
// selected ids as they are until the grid reports again.
void CPlayerFriendsList::OnIconGridViewSelectionChange(const dtl::svector<bool>& selection) {
    mSelectedKernovaIds.clear();
    if (selection.size() != mFriends.size()) {
        return;
    }
    for (size_t index = 0; index < mFriends.size(); ++index) {
        if (selection[uint32_t(index)]) {
            mSelectedKernovaIds.push_back(mFriends[index].kernovaId);
        }
    }
}

}  // namespace GR4
}  // namespace vdl
