/*
 * Keeps a copy of one folder's description and gathers its child folders and child leaderboards on
 * request. Each list is built by a resumable walk over the child descriptors: cached children are
 * appended at once, the first missing one is fetched, and its reply continues the walk. A stored
 * callback marks a walk as running, so each list has one requester at a time. The finished list
 * stays in the folder and answers later requests.
 */
#include "VexorSDK/statsapi/lbfolder.h"

#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/vexorhub.h"
#include "stats.h"

namespace Vexor {
namespace Stats {

LeaderboardFolder::LeaderboardFolder(LeaderboardAPI* api, const LeaderboardFolderGroup* group, MemoryGroupId memGroupId)
    : mFolderGroup(new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(memGroupId),
                        "LeaderboardFolder::mFolderGroup", allocationFlags(memGroupId))
                       LeaderboardFolderGroup(memGroupId)),
      mLeaderboardAPI(api),
      mFolderList(memGroupId, "LeaderBoardFolder::mFolderList"),
      mLeaderboardList(memGroupId, "LeaderBoardFolder::mLeaderboardList"),
      mMemGroupId(memGroupId) {
    // With no description both child flags stay false, so the list requests answer with an empty
    // list and don't reach the walks, which use mFolderGroup without testing it.
    if (mFolderGroup == nullptr)
        return;
    if (group != nullptr)
        group->copyInto(*mFolderGroup, false);
    for (const FolderDescriptor* child : mFolderGroup->getFolderDescriptors()) {
        // One bit of the id separates the two kinds of children: 0x40000005 has it and is a
        // leaderboard, 5 does not and is a folder. The scan stops once both kinds have been seen.
        if (child->getFolderId() & LEADERBOARD_ID_FLAG)
            mHasChildLeaderboards = true;
        else
            mHasChildFolders = true;
        if (mHasChildLeaderboards && mHasChildFolders)
            break;
    }
}

LeaderboardFolder::~LeaderboardFolder() {
    // Scheduled deliveries may carry the address of a list inside this object, so they are removed
    // before it goes away.
    mLeaderboardAPI->getVexorHub()->getScheduler()->removeByAssociatedObject(this);
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mFolderGroup);
}

// Without a description the name is an empty string and not null, so it can still be compared or
// used as a table key.
const char* LeaderboardFolder::getName() const { return mFolderGroup ? mFolderGroup->getName() : ""; }
uint32_t LeaderboardFolder::getFolderId() const { return mFolderGroup ? mFolderGroup->getFolderId() : 0; }
uint32_t LeaderboardFolder::getParentId() const { return mFolderGroup ? mFolderGroup->getParentId() : 0; }

// Answers through the scheduler, tied to this folder and not to the API. The list goes by address,
// so the receiver sees its contents at delivery time and must not keep it beyond the folder's
// life.
template <typename List, typename Callback>
JobId LeaderboardFolder::deliver(const Callback& callback, VexorError error, const List* list) {
    JobScheduler* scheduler = mLeaderboardAPI->getVexorHub()->getScheduler();
    JobId id = scheduler->reserveJobId();
    scheduler->scheduleFunctor(callback, error, id, list, this, 0, id);
    return id;
}

// Uses the API's cache first. On a miss, a parent id of 0 goes out with neither id nor name and so
// asks for the top folder.
JobId LeaderboardFolder::requestParentLeaderboardFolder(const FolderCb& callback) {
    if (LeaderboardFolder* parent = mLeaderboardAPI->findLeaderboardFolder(static_cast<int32_t>(getParentId()))) {
        JobScheduler* scheduler = mLeaderboardAPI->getVexorHub()->getScheduler();
        JobId id = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, ERR_OK, id, parent, this, 0, id);
        return id;
    }
    return mLeaderboardAPI->retrieveLeaderboardFolder(callback, static_cast<int32_t>(getParentId()), nullptr);
}

JobId LeaderboardFolder::requestChildLeaderboardFolderList(const FolderListCb& callback) {
    // A held callback means a walk is under way, and this second requester is refused. The list
    // type is spelled out because it can't be deduced from nullptr.
    if (mFolderListCb.isValid())
        return deliver<vector<LeaderboardFolder*>>(callback, SDK_ERR_IN_PROGRESS, nullptr);
    if (!mHasChildFolders || !mFolderList.empty())
        return deliver(callback, ERR_OK, &mFolderList);
    mFolderListCb = callback;
    mFolderPosition = 0;
    JobId fetch = fillFolderListAtCurrentIt();
    if (fetch.get() != 0)
        return fetch;
    // The null id means that the walk reached the end with all child folders cached. The stored
    // callback is cleared first, or later requests would be refused as in progress.
    mFolderListCb.clear();
    return deliver(callback, ERR_OK, &mFolderList);
}

JobId LeaderboardFolder::requestChildLeaderboardList(const LeaderboardListCb& callback) {
    if (mLeaderboardListCb.isValid())
        return deliver<vector<Leaderboard*>>(callback, SDK_ERR_IN_PROGRESS, nullptr);
    if (!mHasChildLeaderboards || !mLeaderboardList.empty())
        return deliver(callback, ERR_OK, &mLeaderboardList);
    mLeaderboardListCb = callback;
    mLeaderboardPosition = 0;
    // The first fetch's id is kept because one list may take several fetches; getLeaderboardCb
    // reports this id at the end, so the requester sees the one it was given.
    mLeaderboardJobId = fillLeaderboardListAtCurrentIt();
    if (mLeaderboardJobId.get() != 0)
        return mLeaderboardJobId;
    mLeaderboardListCb.clear();
    return deliver(callback, ERR_OK, &mLeaderboardList);
}

JobId LeaderboardFolder::fillFolderListAtCurrentIt() {
    const auto& children = mFolderGroup->getFolderDescriptors();
    while (mFolderPosition < children.size()) {
        // The position moves on before the fetch, so a resumed walk starts after the child being
        // fetched. With folder 3 cached, then a leaderboard, then folder 7 not cached, the walk
        // adds 3, skips the leaderboard and fetches 7 with the position at 3; the reply adds 7 and
        // the walk ends.
        const FolderDescriptor* child = children[mFolderPosition++];
        if (child->getFolderId() & LEADERBOARD_ID_FLAG)
            continue;
        const int32_t id = static_cast<int32_t>(child->getFolderId());
        if (LeaderboardFolder* cached = mLeaderboardAPI->findLeaderboardFolder(id)) {
            mFolderList.push_back(cached);
            continue;
        }
        JobId fetch = mLeaderboardAPI->retrieveLeaderboardFolder(
            MakeFunctor(this, &LeaderboardFolder::getLeaderboardFolderCb), id, nullptr);
        // The fetch could not be started. The walk is ended here and the error scheduled;
        // returning the delivery's id makes the callers stop without answering a second time.
        if (fetch.get() == 0) {
            FolderListCb callback = mFolderListCb;
            mFolderListCb.clear();
            mFolderList.clear();
            return deliver<vector<LeaderboardFolder*>>(callback, SDK_ERR_NOT_CONNECTED, nullptr);
        }
        return fetch;
    }
    return JobId();
}

JobId LeaderboardFolder::fillLeaderboardListAtCurrentIt() {
    const auto& children = mFolderGroup->getFolderDescriptors();
    while (mLeaderboardPosition < children.size()) {
        const FolderDescriptor* child = children[mLeaderboardPosition++];
        if (!(child->getFolderId() & LEADERBOARD_ID_FLAG))
            continue;
        // The cache is searched by name but the fetch goes by id, with the flag bit left in it.
        if (Leaderboard* cached = mLeaderboardAPI->findLeaderboard(child->getName())) {
            mLeaderboardList.push_back(cached);
            continue;
        }
        JobId fetch = mLeaderboardAPI->retrieveLeaderboard(MakeFunctor(this, &LeaderboardFolder::getLeaderboardCb),
                                                           static_cast<int32_t>(child->getFolderId()), nullptr);
        if (fetch.get() == 0) {
            LeaderboardListCb callback = mLeaderboardListCb;
            mLeaderboardListCb.clear();
            mLeaderboardList.clear();
            return deliver<vector<Leaderboard*>>(callback, SDK_ERR_NOT_CONNECTED, nullptr);
        }
        return fetch;
    }
    return JobId();
}

void LeaderboardFolder::getLeaderboardFolderCb(VexorError error, JobId jobId, LeaderboardFolder* folder) {
    if (error == ERR_OK && folder != nullptr) {
        mFolderList.push_back(folder);
        // A non-null id means that another fetch, or an error delivery, now carries the answer, so
        // the requester is not called yet.
        if (fillFolderListAtCurrentIt().get() != 0)
            return;
    }
    if (error != ERR_OK)
        mFolderList.clear();  // a later request starts again
    // Copied and cleared before the call, so the callback can start a new request on this folder
    // without being refused. No member is touched after the call.
    FolderListCb callback = mFolderListCb;
    mFolderListCb.clear();
    callback(error, jobId, error == ERR_OK ? &mFolderList : nullptr);
}

// Works like the folder handler, but ignores the reply's own job id, which belongs to just the
// latest of possibly several fetches.
void LeaderboardFolder::getLeaderboardCb(VexorError error, JobId, Leaderboard* leaderboard) {
    if (error == ERR_OK && leaderboard != nullptr) {
        mLeaderboardList.push_back(leaderboard);
        if (fillLeaderboardListAtCurrentIt().get() != 0)
            return;
    }
    if (error != ERR_OK)
        mLeaderboardList.clear();  // a later request starts again
    LeaderboardListCb callback = mLeaderboardListCb;
    mLeaderboardListCb.clear();
    callback(error, mLeaderboardJobId, error == ERR_OK ? &mLeaderboardList : nullptr);
}

}  // namespace Stats
}  // namespace Vexor
