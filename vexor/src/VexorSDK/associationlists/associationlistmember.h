// One user of a local association list: holds one reference on the user
// manager's cached user for its whole life. The online flag is the member's
// own copy of the last member-updated notification (false when made).
#pragma once

#include <cstdint>

namespace Vexor {
namespace UserManager {
class User;
}
namespace Association {

class AssociationList;
class ListMemberInfo;

class AssociationListMember {
public:
    AssociationListMember(const AssociationList& list, const ListMemberInfo& info);
    virtual ~AssociationListMember();
    AssociationListMember(const AssociationListMember&) = delete;
    AssociationListMember& operator=(const AssociationListMember&) = delete;

    const UserManager::User* getUser() const { return mUser; }
    // The user's id, 0 without a user.
    uint32_t getVexorId() const;
    const AssociationList& getList() const { return mList; }
    int64_t getTimeAdded() const { return mTimeAdded; }
    bool isOnline() const { return mOnline; }
    void setOnline(bool online) { mOnline = online; }

private:
    const AssociationList& mList;
    UserManager::User* mUser;
    int64_t mTimeAdded;
    bool mOnline = false;
};

}  // namespace Association
}  // namespace Vexor
