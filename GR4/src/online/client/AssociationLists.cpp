/*
 * Keeps the signed-in user's friend list reachable for the game and sends changes to it. Signing
 * in brings onVexorStateChange(), which registers this object as a listener and asks for the list;
 * from then on the list is looked up in the SDK whenever it is needed. addFriend() and
 * removeFriend() both go through update(), whose answers return in the two callbacks and are
 * counted by answered(). The game can poll updateStatus() for the outcome of those requests, while
 * mFriendsChanged is raised when the friends may need to be read again.
 */
#include "online/client/AssociationLists.h"

#include "online/client/LoginAndAccountCreation.h"
#include "online/client/VexorCore.h"
#include "online/client/OnlineLog.h"
#include "VexorSDK/allocator.h"
#include "VexorSDK/associationlists/associationlistmember.h"
#include "VexorSDK/user.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorhub.h"
#include "associationlists.h"

#include <cinttypes>
#include <cstdio>

namespace vdl {
namespace GR4 {

namespace {

const char kNotFetched[] = "Call GetLists() BEFORE making doing anything with association lists.\n";

const Vexor::UserManager::User* UserOf(const Vexor::Association::AssociationListMember* member) {
    return member != nullptr ? member->getUser() : nullptr;
}

// Gives an empty string when the member, its user or the name is null, so the result can go
// straight to a %s. The text belongs to the SDK's user object and is not copied here.
const char* NameOf(const Vexor::Association::AssociationListMember* member) {
    const Vexor::UserManager::User* user = UserOf(member);
    return user != nullptr && user->getName() != nullptr ? user->getName() : "";
}

// Either source is enough: the list's own flag for the member or the state of the user object. The
// member itself must not be null, while its user may be.
bool OnlineOf(const Vexor::Association::AssociationListMember* member) {
    const Vexor::UserManager::User* user = UserOf(member);
    return member->isOnline() || (user != nullptr && user->isOnline());
}

const char* OnlineText(bool online) { return online ? "online" : "offline"; }

// The format must take a string, an int and a string, in that order: name, id, and online or
// offline. LogChanged() below passes only the name and the id.
void LogMembers(const Vexor::Association::AssociationList& list, const char* format) {
    for (const Vexor::Association::AssociationListMember* member : list.getMemberList())
        OnlineLog(format, NameOf(member), static_cast<int32_t>(member->getVexorId()),
                                   OnlineText(OnlineOf(member)));
}

void LogChanged(const Vexor::Association::AssociationList::MemberInfoVector* members, const char* format) {
    if (members == nullptr)
        return;
    for (const Vexor::Association::ListMemberInfo* info : *members) {
        const Vexor::UserIdentification& user = info->getUserData().getUserInfo();
        OnlineLog(format, user.getName(), static_cast<int32_t>(user.getVexorId()));
    }
}

SampleUser* FriendRecord(const Vexor::Association::AssociationListMember* member) {
    SampleUser* record = new SampleUser();
    // An id above 2147483647 turns negative here: 3000000000 is stored as -1294967296. update()
    // casts back to uint32_t, so passing this value to addFriend() or removeFriend() names the
    // same user again.
    record->mUserId = static_cast<int32_t>(member->getVexorId());
    SampleUser::SetText(record->mPersonaName, NameOf(member));
    record->mIsOnline = OnlineOf(member);
    const Vexor::UserManager::User* user = UserOf(member);
    uint64_t accountId = user != nullptr ? static_cast<uint64_t>(user->getAccountId()) : 0;
    // The first two lines print only the low 32 bits. An account id of 4294967301 shows as 5, 5
    // and then 4294967301.
    std::printf("%u \n", static_cast<unsigned>(accountId));
    std::printf("%d \n", static_cast<int>(accountId));
    std::printf("%lld \n", static_cast<long long>(accountId));
    record->mKernovaId = new char[128];
    // The id is written as decimal text, and the length leaves out the terminating zero. A 64-bit
    // number has at most 20 digits, so it fits in the 128 bytes. A member without a user gets "0"
    // with length 1.
    record->mKernovaIdLength = std::snprintf(record->mKernovaId, 128, "%" PRIu64, accountId);
    std::printf("%s \n", record->mKernovaId);
    return record;
}

}  // namespace

// Created on the first call and not deleted here, so the pointer handed to the SDK as listener and
// callback target stays valid until the process ends.
AssociationLists* AssociationLists::get() {
    static AssociationLists* instance = new AssociationLists();
    return instance;
}

// Looked up again on each use instead of being stored, because there may be no hub yet. Callers
// have to handle null.
Vexor::Association::AssociationListAPI* AssociationLists::api() const {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    return hub != nullptr ? hub->getAssociationListAPI() : nullptr;
}

void AssociationLists::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t,
                                          Vexor::VexorStateProvider::VexorState,
                                          Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError) {
    Vexor::Association::AssociationListAPI* lists = api();
    if (newState == Vexor::VexorStateProvider::AUTHENTICATED) {
        OnlineLog("AssociationLists is AUTHENTICATED!\n");
        if (lists == nullptr)
            return;
        // Registered before the lists are requested, so that no member notification is missed
        // between the request and its answer.
        lists->addListener(this);
        GetLists();
    } else if (lists != nullptr) {
        lists->removeListener(this);
    }
}

void AssociationLists::GetLists() {
    OnlineLog("AssociationLists::GetLists()\n");
    Vexor::Association::AssociationListAPI* lists = api();
    if (lists == nullptr)
        return;
    Vexor::TdfStructVector<Vexor::Association::ListSetting> settings(
        Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
        "AssociationLists::settings");
    // pull_back() appends a new element and returns it to be filled in. Only the friend list is
    // asked for.
    Vexor::Association::ListSetting* setting = settings.pull_back();
    setting->setListName(Vexor::Association::FRIEND_LIST);
    setting->setSettingFlag(0);
    lists->getLists(settings, Vexor::Association::AssociationListAPI::GetListsCb(this, &AssociationLists::GetListsCB));
}

// The answer is only logged, or reported when it failed. GetListForCurrentUser() does not use this
// map but asks the API for the list by type.
void AssociationLists::GetListsCB(Vexor::VexorError error, Vexor::JobId,
                                  Vexor::Association::AssociationListAPI::ListByNameMap* lists) {
    OnlineLog("AssociationLists::GetListsCB()\n");
    if (error != Vexor::ERR_OK) {
        OnlineLog("Error: %s\n", Vexor::ErrorHelp::getErrorDescription(error));
        VexorCore::reportVexorError(error);
        return;
    }
    if (lists == nullptr)
        return;
    for (const auto& entry : *lists) {
        const Vexor::Association::AssociationList* list = entry.second;
        if (list == nullptr)
            continue;
        OnlineLog("\nAssociation List Name (%s)\n", list->getName());
        OnlineLog("Association Max size (%d)\n", static_cast<int32_t>(list->getMaxSize()));
        OnlineLog("Association Rollover (%d)\n", list->getRollover() ? 1 : 0);
        OnlineLog("Association List Vexor Object Id (%u)\n", list->getVexorEntityId());
        OnlineLog("Association List Member:\n");
        if (list->getMemberList().empty())
            OnlineLog("Empty list\n");
        else
            LogMembers(*list, "Name: %s, VexorId: %d, it's %s\n");
    }
}

// Returns a new array that ends with a null pointer, so three friends take four slots. The array,
// its records and their mKernovaId buffers are allocated on each call and no pointer to them is
// kept here, so they are the caller's to release. A list that is not there and a list without
// members look the same: one slot holding null.
SampleUser** AssociationLists::GetListForCurrentUser() {
    OnlineLog("AssociationLists::GetListForCurrentUser()\n");
    Vexor::Association::AssociationListAPI* lists = api();
    Vexor::Association::AssociationList* list =
        lists != nullptr ? lists->getListByType(Vexor::Association::FRIEND_LIST_TYPE) : nullptr;
    if (list == nullptr) {
        SampleUser** empty = new SampleUser*[1];
        empty[0] = nullptr;
        return empty;
    }
    OnlineLog("Test getListByType\n");
    const Vexor::Association::AssociationList::MemberList& members = list->getMemberList();
    SampleUser** records = new SampleUser*[members.size() + 1];
    size_t count = 0;
    for (const Vexor::Association::AssociationListMember* member : members) {
        OnlineLog("Name: %s, VexorId: %d, it's %s\n", NameOf(member),
                                   static_cast<int32_t>(member->getVexorId()), OnlineText(OnlineOf(member)));
        records[count++] = FriendRecord(member);
    }
    records[count] = nullptr;
    return records;
}

void AssociationLists::update(int32_t userId, bool add) {
    Vexor::Association::AssociationListAPI* lists = api();
    Vexor::Association::AssociationList* list =
        lists != nullptr ? lists->getListByType(Vexor::Association::FRIEND_LIST_TYPE) : nullptr;
    // Counted even when nothing can be sent. With mUpdatesSent still at 0, updateStatus() would
    // return 0 and hide the list-not-found error recorded below.
    ++mUpdatesSent;
    if (list == nullptr) {
        OnlineLog(kNotFetched);
        if (mUpdateError == Vexor::ERR_OK)
            mUpdateError = Vexor::ASSOCIATIONLIST_ERR_LIST_NOT_FOUND;
        return;
    }
    // Raised only when a request really goes out, since only then will a callback lower it again.
    // It also has to come before the call: answered() ignores a count of 0, so an answer delivered
    // during the call would otherwise leave the count stuck at 1.
    ++mUpdatesPending;
    Vexor::TdfStructVector<Vexor::Association::ListMemberId> ids(
        Vexor::Allocator::getAllocator(Vexor::MEM_GROUP_FRAMEWORK_TEMP), Vexor::MEM_GROUP_FRAMEWORK_TEMP,
        "AssociationLists::ids");
    ids.pull_back()->setVexorId(static_cast<uint32_t>(userId));
    if (add)
        list->addUsersToList(ids, Vexor::Association::AssociationList::UpdateListCb(
                                      this, &AssociationLists::AddUsersToListCB));
    else
        list->removeUsersFromList(ids, Vexor::Association::AssociationList::UpdateListCb(
                                           this, &AssociationLists::RemoveUsersFromListCB));
}

// Returns 2 while an answer is outstanding, 0 when nothing was sent, 1 when an update failed and 3
// when they succeeded. Pending is tested first: with two updates sent and one already failed the
// result is still 2, and it becomes 1 once the second is answered. The result stays until
// clearUpdates() or another update.
int32_t AssociationLists::updateStatus() const {
    if (mUpdatesPending > 0)
        return 2;
    if (mUpdatesSent == 0)
        return 0;
    return mUpdateError != Vexor::ERR_OK ? 1 : 3;
}

void AssociationLists::clearUpdates() {
    mUpdatesSent = 0;
    mUpdatesPending = 0;
    mUpdateError = Vexor::ERR_OK;
}

void AssociationLists::answered(Vexor::VexorError error) {
    // The test keeps the count from dropping below 0 when an answer arrives after clearUpdates()
    // has reset it.
    if (mUpdatesPending > 0)
        --mUpdatesPending;
    // The first error is kept, so a later success or a different error does not replace it.
    if (error != Vexor::ERR_OK && mUpdateError == Vexor::ERR_OK)
        mUpdateError = error;
}

void AssociationLists::addFriend(int32_t userId) {
    OnlineLog("AssociationLists::addFriend()\n");
    update(userId, true);
}

void AssociationLists::removeFriend(int32_t userId) {
    OnlineLog("AssociationLists::removeFriend()\n");
    update(userId, false);
}

void AssociationLists::AddUsersToListCB(const Vexor::Association::AssociationList* list,
                                        const Vexor::Association::AssociationList::MemberInfoVector* added,
                                        Vexor::VexorError error, Vexor::JobId) {
    // Runs before the error check so that a failed request also stops counting as pending and its
    // error reaches updateStatus().
    answered(error);
    if (error != Vexor::ERR_OK) {
        OnlineLog("Add User Error: %s\n", Vexor::ErrorHelp::getErrorDescription(error));
        VexorCore::reportVexorError(error);
    } else {
        OnlineLog("Add user to list succeeded\n");
        if (list != nullptr) {
            OnlineLog("Below are all members in the list %s\n", list->getName());
            LogMembers(*list, "Member in the list: Name: %s, VexorId: %d, it's %s\n");
        }
        OnlineLog("\nBelow are new members added to the list\n");
        LogChanged(added, "New added member: Name: %s, VexorId: %d\n");
    }
    // Set on failure as well as on success, so the friends are read again either way.
    mFriendsChanged = true;
}

void AssociationLists::RemoveUsersFromListCB(const Vexor::Association::AssociationList* list,
                                             const Vexor::Association::AssociationList::MemberInfoVector* removed,
                                             Vexor::VexorError error, Vexor::JobId) {
    OnlineLog("AssociationLists::RemoveUsersFromListCB()\n");
    answered(error);
    if (error != Vexor::ERR_OK) {
        OnlineLog("Removed user from list failed because: %s",
                                   Vexor::ErrorHelp::getErrorDescription(error));
        // A failed removal leaves mFriendsChanged alone. After a successful one the flag is not
        // set here either, but in onMembersRemoved() when the SDK sends that notification.
        return;
    }
    OnlineLog("Removed user from list succeeded\n");
    if (list != nullptr) {
        OnlineLog("\nBelow are all members in the list %s\n", list->getName());
        LogMembers(*list, "Member in the list: Name: %s, VexorId: %d, it's %s\n");
    }
    OnlineLog("\nBelow are all members just got removed from the list\n");
    LogChanged(removed, "Members have been removed: Name: %s, VexorId: %d\n");
}

// Arrives through the listener registration and not as an answer to a request, so the update
// counters are left alone. Either pointer may be null; the log then shows an empty name.
void AssociationLists::onMemberUpdated(Vexor::Association::AssociationList* list,
                                       Vexor::Association::AssociationListMember* member) {
    OnlineLog("AssociationLists::onMemberUpdated()\n");
    OnlineLog("Association Lists - Member updated notification: %s in %s\n", NameOf(member),
                               list != nullptr ? list->getName() : "");
    mFriendsChanged = true;
}

void AssociationLists::onMembersRemoved(Vexor::Association::AssociationList* list) {
    OnlineLog("AssociationLists::onMembersRemoved()\n");
    if (list != nullptr) {
        OnlineLog("\nMembers removed notification\n");
        OnlineLog(
            "Some members has been removed from list: %s, blow are all members in ths list\n", list->getName());
        LogMembers(*list, "Name: %s, VexorId: %d, it's %s\n");
    }
    // Raised even without a list, since the notification alone means that the friends read earlier
    // may be out of date.
    mFriendsChanged = true;
}

}  // namespace GR4
}  // namespace vdl
