/*
 * Takes a counted reference on a cached user when a member is made and gives it back when the
 * member is destroyed. Both ends reach the user manager through the list, its API and the hub, so
 * these must outlive the member.
 */
#include "VexorSDK/associationlists/associationlistmember.h"

#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"
#include "associationlists.h"

namespace Vexor {
namespace Association {

namespace {
UserManager::UserManager* usersOf(const AssociationList& list) {
    return list.getAssociationListAPI()->getVexorHub()->getUserManager();
}
}  // namespace

AssociationListMember::AssociationListMember(const AssociationList& list, const ListMemberInfo& info)
    : mList(list), mUser(nullptr), mTimeAdded(info.getTimeAdded()) {
    if (UserManager::UserManager* users = usersOf(list))
        mUser = users->acquireUser(&info.getUserData(), UserManager::User::HOLD_REFERENCE);
}

AssociationListMember::~AssociationListMember() {
    // Calls scheduled for this member are removed first, so that none can run on it once
    // destroyed.
    mList.getAssociationListAPI()->getVexorHub()->getScheduler()->removeByAssociatedObject(this);
    UserManager::UserManager* users = usersOf(mList);
    if (mUser != nullptr && users != nullptr)
        users->releaseUser(mUser);
}

uint32_t AssociationListMember::getVexorId() const { return mUser != nullptr ? mUser->getId() : 0; }

}  // namespace Association
}  // namespace Vexor
