// The player's friends as the online service reports them, shown as an icon
// grid ("player_friends") with each friend's name under the picture. Names
// compare ignoring letter case. The online community module owns the live
// list and registers it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "VdlExt/gui/IListProvider.h"

namespace vdl {
namespace GR4 {

class CPlayerFriendsList : public gui::IListProvider {
public:
    struct TFriend {
        TStr name;
        resFileId icon;
        // User id on the online service.
        int32_t id;
        // Id on the publisher's identity service.
        TStr kernovaId;
    };

    CPlayerFriendsList();
    ~CPlayerFriendsList() override;

    // Appends the friend (duplicates too), marks the name as a friend in the
    // player history and takes its picture from there: the history's icon,
    // or the default profile picture for a player the history lacks.
    void Add(const TStr& name, int32_t userId, const TStr& kernovaId);
    // Removes every friend of that name; the time stamp renews either way.
    void RemoveByName(const TStr& name);
    bool FriendExists(const TStr& name) const;
    void Clear();
    // Every friend's identity id in list order; valid until the next call.
    const std::vector<TStr>& GetAllKernovaIds();
    // The identity ids of the friends selected in the grid.
    const std::vector<TStr>& GetSelectedKernovaIds() const { return mSelectedKernovaIds; }

    uint32_t GetCount() override { return uint32_t(mFriends.size()); }
    int32_t GetTimeStamp() override { return mTimeStamp; }
    // Past the last friend: "", no icon, 0, "".
    const char* GetText(uint32_t row) override;
    resFileId GetIcon(uint32_t row) override;
    // A selection of another length than the list (taken before a refill)
    // selects nobody.
    void OnIconGridViewSelectionChange(const dtl::svector<bool>& selection) override;
    virtual int32_t GetUserId(uint32_t row);
    virtual const char* GetUserKernovaId(uint32_t row);


private:
    void Touch();

    std::vector<TFriend> mFriends;
    std::vector<TStr> mSelectedKernovaIds;
    std::vector<TStr> mAllKernovaIds;
    int32_t mTimeStamp = 0;
};

}  // namespace GR4
}  // namespace vdl
