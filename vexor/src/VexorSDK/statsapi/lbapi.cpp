/*
 * Serves leaderboards, leaderboard folders and leaderboard trees by name or id, answering from its
 * own tables when it can and asking the Stats component when it can't. On a miss the caller's
 * functor travels with the request and comes back to a reply handler, which creates and stores the
 * object before calling it. Trees differ: their functor waits in the scheduler's directory, and
 * their nodes arrive through a separate notification. The name-keyed tables use pointers into the
 * stored objects' own names, so an entry must leave its table before its object is freed. Losing
 * authentication, deactivation and destruction all go through the same release.
 */
#include "VexorSDK/statsapi/lbapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/statsapi/lb.h"
#include "VexorSDK/statsapi/lbfolder.h"
#include "VexorSDK/statsapi/leaderboardtree.h"
#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"
#include "statscomponent.h"

#include <cstring>

namespace Vexor {
namespace Stats {

namespace {
// Goes through the component manager at index 0, whichever user index a caller works with. A null
// result means the hub, the manager or the component is absent, and the callers turn that into a
// null job id or skip their handler registration.
StatsComponent* statsProxy(VexorHub* hub) {
    ComponentManager* manager = hub ? hub->getComponentManager(0) : nullptr;
    return manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr;
}
}  // namespace

// Orders keys by their text, as the tables hold bare pointers whose addresses would otherwise be
// compared. Two copies of "kills" at different addresses give strcmp 0, so neither is less and
// they count as one key. Both pointers must be non-null, which is why the find methods test the
// name first.
bool NameLess::operator()(const char* first, const char* second) const { return std::strcmp(first, second) < 0; }

// Builds the instance only when prepareCreate agrees. That call also receives the Stats
// component's factory, since the constructor looks the component up straight away.
void LeaderboardAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (prepareCreate(hub, API_ID, MEM_GROUP_LEADERBOARD, allocator,
                      "[LeaderboardAPI] Warning: Ignoring attempt to recreate API\n", &StatsComponent::createComponent))
        createInGroup<LeaderboardAPI>(hub, API_ID, MEM_GROUP_LEADERBOARD, "LeaderboardAPI");
}

LeaderboardAPI::LeaderboardAPI(VexorHub* hub, MemoryGroupId memGroupId)
    : API(hub),
      mLeaderboardTable(memGroupId, "LeaderboardAPI::mLBFolderTable"),
      mLBFolderTable(memGroupId, "LeaderboardAPI::mLBFolderTable"),
      mLBFolderNameTable(memGroupId, "LeaderboardAPI::mLBFolderNameTable"),
      mLeaderboardTreeMap(memGroupId, "LeaderboardAPI::mLeaderboardTreeMap"),
      mMemGroupId(memGroupId) {
    // Tree nodes arrive as notifications and not as part of the request's reply, so the handler is
    // hooked up once here for all trees. Without a component there is nothing to hook and the
    // constructor just finishes.
    if (StatsComponent* stats = statsProxy(hub))
        stats->setGetLeaderboardTreeNotificationHandler(
            MakeFunctor(this, &LeaderboardAPI::onGetLeaderboardTreeNotification));
}

LeaderboardAPI::~LeaderboardAPI() {
    // The release comes first because it still needs the hub's scheduler and this object's tables.
    // The handler is then cleared so that the component keeps no functor pointing at a destroyed
    // API.
    releaseLeaderboardHierarchy();
    if (StatsComponent* stats = statsProxy(getVexorHub()))
        stats->clearGetLeaderboardTreeNotificationHandler();
}

// Answers from the table when the name is known, otherwise sends a request by name, with -1 in
// place of a board id.
JobId LeaderboardAPI::requestLeaderboard(const GetLeaderboardCb& callback, const char* name) {
    if (Leaderboard* cached = findLeaderboard(name)) {
        JobScheduler* scheduler = getVexorHub()->getScheduler();
        // The id is reserved before scheduling so that the caller gets the same id here and later
        // in the callback. Passing this as the associated object ties the delivery to the API, so
        // a release can drop it before the cached pointer goes stale.
        JobId id = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, ERR_OK, id, cached, this, 0, id);
        return id;
    }
    return retrieveLeaderboard(callback, -1, name);
}

// Sends a request without looking in the table, so a board already held is asked for again. The
// caller's callback is passed along as payload and returns as the last argument of
// getLeaderboardGroupCb. With no component the null id is the whole answer: the callback is not
// called.
JobId LeaderboardAPI::retrieveLeaderboard(const GetLeaderboardCb& callback, int32_t boardId, const char* name) {
    StatsComponent* stats = statsProxy(getVexorHub());
    if (stats == nullptr)
        return JobId();
    LeaderboardGroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setBoardId(boardId);
    if (name != nullptr)
        request.setBoardName(name);
    return stats->getLeaderboardGroup<GetLeaderboardCb>(
        request, MakeFunctor(this, &LeaderboardAPI::getLeaderboardGroupCb), callback, JobId(), 10000);
}

// Null for an unknown or null name. The pointer is borrowed and the table keeps ownership.
Leaderboard* LeaderboardAPI::findLeaderboard(const char* name) const {
    if (name == nullptr)
        return nullptr;
    auto found = mLeaderboardTable.find(name);
    return found != mLeaderboardTable.end() ? found->second : nullptr;
}

void LeaderboardAPI::getLeaderboardGroupCb(const LeaderboardGroupResponse* response, VexorError error, JobId jobId,
                                           GetLeaderboardCb callback) {
    Leaderboard* leaderboard = nullptr;
    if (error == ERR_OK && response != nullptr) {
        // Looked up again because the board may have been stored while this request was under way.
        // If two requests for "kills" both miss, the first reply creates the board and the second
        // finds it, so both callers get the same pointer and the table holds one entry.
        leaderboard = findLeaderboard(response->getBoardName());
        if (leaderboard == nullptr) {
            leaderboard = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                               "Leaderboard", allocationFlags(mMemGroupId)) Leaderboard(this, response, mMemGroupId);
            // The key is the new object's own name, which lives as long as the entry, unlike the
            // response's string. If the insert is refused no table would own the object, so it is
            // destroyed and reported with the same error as a failed allocation.
            if (leaderboard != nullptr && !mLeaderboardTable.insert({leaderboard->getName(), leaderboard}).second) {
                destroyLeaderboard(leaderboard);
                leaderboard = nullptr;
            }
            if (leaderboard == nullptr)
                error = SDK_ERR_NO_MEM;
        }
    }
    // The error passes through unchanged when the request failed. ERR_OK with a null response
    // reaches the caller as ERR_OK with a null pointer, so a caller has to test the pointer as
    // well.
    callback(error, jobId, error == ERR_OK ? leaderboard : nullptr);
}

// Leaves the table alone: the entry must already be gone, or never have been made, because its key
// points into the object freed here. The allocator has to be the one the board was created from.
void LeaderboardAPI::destroyLeaderboard(Leaderboard* leaderboard) {
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), leaderboard);
}

void LeaderboardAPI::releaseLeaderboardHierarchy() {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    // Cancelling comes before anything is freed. It runs the waiting handlers inside this call,
    // and some belong to cached folders that are gathering their children, so those folders must
    // still exist.
    scheduler->cancelByAssociatedObject(this);
    scheduler->clearFunctorsFromDirectoryByObject(this);
    // These keys point into the folders' names, so the table is emptied before the folders go. It
    // owns nothing; the id table below does the freeing.
    mLBFolderNameTable.clear();
    while (!mLBFolderTable.empty()) {
        LeaderboardFolder* folder = mLBFolderTable.back().second;
        mLBFolderTable.pop_back();
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), folder);
    }
    // Taken out first: a view's release inside a callback must not see a
    // half-emptied table.
    while (!mLeaderboardTable.empty()) {
        Leaderboard* leaderboard = mLeaderboardTable.back().second;
        mLeaderboardTable.pop_back();
        destroyLeaderboard(leaderboard);
    }
    // Trees whose request is gone without an answer (a closed connection)
    // still hold their requester's functor: it hears of the cancellation.
    while (!mLeaderboardTreeMap.empty())
        destroyTree(mLeaderboardTreeMap.back().second, SDK_ERR_RPC_CANCELED);
}

// Hands over a cached folder through the scheduler, under an id reserved first so that the
// returned id and the delivered one match.
JobId LeaderboardAPI::deliverFolder(const GetLeaderboardFolderCb& callback, LeaderboardFolder* folder) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    JobId id = scheduler->reserveJobId();
    scheduler->scheduleFunctor(callback, ERR_OK, id, folder, this, 0, id);
    return id;
}

JobId LeaderboardAPI::requestLeaderboardFolder(const GetLeaderboardFolderCb& callback, const char* name) {
    if (LeaderboardFolder* cached = findLeaderboardFolderByName(name))
        return deliverFolder(callback, cached);
    return retrieveLeaderboardFolder(callback, -1, name);
}

// The top folder is looked up under id 0. On a miss, id 0 with a null name sets neither field of
// the request, which is how the top folder is asked for.
JobId LeaderboardAPI::requestTopLeaderboardFolder(const GetLeaderboardFolderCb& callback) {
    if (LeaderboardFolder* cached = findLeaderboardFolder(0))
        return deliverFolder(callback, cached);
    return retrieveLeaderboardFolder(callback, 0, nullptr);
}

JobId LeaderboardAPI::retrieveLeaderboardFolder(const GetLeaderboardFolderCb& callback, int32_t folderId,
                                                const char* name) {
    StatsComponent* stats = statsProxy(getVexorHub());
    if (stats == nullptr)
        return JobId();
    LeaderboardFolderGroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    // Id and name are alternatives, with the id winning. Id 7 with any name sends just the id; -1
    // with "weekly" sends the name; 0 with null sends neither.
    if (folderId > 0)
        request.setFolderId(static_cast<uint32_t>(folderId));
    else if (name != nullptr)
        request.setFolderName(name);
    return stats->getLeaderboardFolderGroup<GetLeaderboardFolderCb>(
        request, MakeFunctor(this, &LeaderboardAPI::getLeaderboardFolderGroupCb), callback, JobId(), 10000);
}

LeaderboardFolder* LeaderboardAPI::findLeaderboardFolder(int32_t folderId) const {
    auto found = mLBFolderTable.find(folderId);
    return found != mLBFolderTable.end() ? found->second : nullptr;
}

LeaderboardFolder* LeaderboardAPI::findLeaderboardFolderByName(const char* name) const {
    if (name == nullptr)
        return nullptr;
    auto found = mLBFolderNameTable.find(name);
    return found != mLBFolderNameTable.end() ? found->second : nullptr;
}

void LeaderboardAPI::getLeaderboardFolderGroupCb(const LeaderboardFolderGroup* group, VexorError error, JobId jobId,
                                                 GetLeaderboardFolderCb callback) {
    LeaderboardFolder* folder = nullptr;
    if (error == ERR_OK && group != nullptr) {
        const int32_t id = static_cast<int32_t>(group->getFolderId());
        // A folder already cached under this id is kept as it is, and the new description is not
        // copied into it, so pointers handed out earlier stay valid.
        folder = findLeaderboardFolder(id);
        if (folder == nullptr) {
            folder =
                new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId), "LeaderboardFolder",
                     allocationFlags(mMemGroupId)) LeaderboardFolder(this, group, mMemGroupId);
            if (folder != nullptr && !mLBFolderTable.insert({id, folder}).second) {
                QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), folder);
                folder = nullptr;
            }
            if (folder == nullptr)
                error = SDK_ERR_NO_MEM;
        }
        if (folder != nullptr) {
            // The name now maps to the folder whose reply came last.
            auto named = mLBFolderNameTable.find(folder->getName());
            // Erased and inserted anew, because insert would leave an existing entry alone. The
            // fresh key also points into the name of the folder it maps to; the old key could
            // belong to a different folder with the same name.
            if (named != mLBFolderNameTable.end())
                mLBFolderNameTable.erase(named);
            mLBFolderNameTable.insert({folder->getName(), folder});
        }
    }
    callback(error, jobId, error == ERR_OK ? folder : nullptr);
}

// Has three outcomes: a scheduled answer for a tree already in the map, a new request, or a null
// id without any callback when the name is null, the component is absent or the tree can't be
// stored. A second caller during a running request is not queued; it gets the in-progress error
// and has to ask again.
JobId LeaderboardAPI::requestLeaderboardTree(const GetLeaderboardTreeCb& callback, const char* rootName) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    if (LeaderboardTree* tree = findLeaderboardTree(rootName)) {
        JobId id = scheduler->reserveJobId();
        if (tree->isInProgress())
            scheduler->scheduleFunctor(callback, STATS_ERR_OPERATION_IN_PROGRESS, id, nullptr, this, 0, id);
        else
            scheduler->scheduleFunctor(callback, ERR_OK, id, tree, this, 0, id);
        return id;
    }
    StatsComponent* stats = statsProxy(getVexorHub());
    if (stats == nullptr || rootName == nullptr)
        return JobId();
    LeaderboardTree* tree =
        new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId), "LeaderboardTree",
             allocationFlags(mMemGroupId)) LeaderboardTree(rootName, this, mMemGroupId);
    if (tree == nullptr)
        return JobId();
    if (tree->getName() == nullptr || !mLeaderboardTreeMap.insert({tree->getName(), tree}).second) {
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), tree);
        return JobId();
    }
    // The tree must be in the map, with its callback id and progress mark set, before the request
    // goes out. The reply handler recognises a tree by its map entry, the callback id is sent
    // along as payload, and destroyTree tells the requester only if the mark is set.
    tree->setCbId(scheduler->addFunctorToDirectory(callback));
    tree->setInProgress(1);
    GetLeaderboardTreeRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setFolderName(rootName);
    JobId id = stats->getLeaderboardTreeAsync<uint32_t, LeaderboardTree*>(
        request, MakeFunctor(this, &LeaderboardAPI::getLeaderboardTreeAsyncCb), tree->getCbId(), tree, JobId(), 10000);
    tree->setJobId(id);
    return id;
}

LeaderboardTree* LeaderboardAPI::findLeaderboardTree(const char* rootName) const {
    if (rootName == nullptr)
        return nullptr;
    auto found = mLeaderboardTreeMap.find(rootName);
    return found != mLeaderboardTreeMap.end() ? found->second : nullptr;
}

// False means that no tree has this root name. A finished tree is simply destroyed, without a
// callback.
bool LeaderboardAPI::removeLeaderboardTree(const char* rootName) {
    LeaderboardTree* tree = findLeaderboardTree(rootName);
    if (tree == nullptr)
        return false;
    // Cancelling runs the reply handler now, which destroys the tree.
    if (tree->isInProgress() && getVexorHub()->getScheduler()->cancelJob(tree->getJobId()) &&
        findLeaderboardTree(rootName) != tree)
        return true;
    // Reached when the tree was not in progress, when the job could not be cancelled, or when the
    // tree is still in the map after cancelling.
    destroyTree(tree, SDK_ERR_RPC_CANCELED);
    return true;
}

void LeaderboardAPI::destroyTree(LeaderboardTree* tree, VexorError error) {
    // Searches by pointer and not by name. The loop stops right after the erase, which invalidates
    // the iterator.
    for (auto entry = mLeaderboardTreeMap.begin(); entry != mLeaderboardTreeMap.end(); ++entry) {
        if (entry->second == tree) {
            mLeaderboardTreeMap.erase(entry);
            break;
        }
    }
    // Read out before the delete, since the callback below needs them. By the time it runs, the
    // tree is out of the map and freed, so the callback may request the same root again.
    JobId jobId = tree->getJobId();
    uint32_t callbackId = tree->getCbId();
    bool waiting = tree->isInProgress();
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), tree);
    GetLeaderboardTreeCb callback;
    if (waiting && getVexorHub()->getScheduler()->getFunctorFromDirectory(callbackId, callback, true))
        callback(error, jobId, nullptr);
}

void LeaderboardAPI::getLeaderboardTreeAsyncCb(VexorError error, JobId jobId, uint32_t callbackId,
                                               LeaderboardTree* tree) {
    // The tree pointer may be stale, so it is followed only after it matches a map entry. The job
    // id then tells apart a new tree that happens to sit at a freed tree's address: the pointers
    // match, but job 12's reply is not taken for the tree of job 15.
    bool held = false;
    for (const auto& entry : mLeaderboardTreeMap)
        held = held || (entry.second == tree && tree->getJobId() == jobId);
    if (!held) {
        // No handler reaches a destroyed tree; its functor was answered then.
        getVexorHub()->getScheduler()->removeFunctorFromDirectory(callbackId);
        return;
    }
    if (error != ERR_OK) {
        destroyTree(tree, error);
        return;
    }
    // Success does not call the requester from here; the tree is told that its request has been
    // answered, and its nodes come in by notification.
    tree->completeHalf();
}

// Routes each node to its tree by root name. Nodes whose root has no tree in the map, such as one
// removed meanwhile, are dropped.
void LeaderboardAPI::onGetLeaderboardTreeNotification(const LeaderboardTreeNode* node) {
    if (node == nullptr)
        return;
    if (LeaderboardTree* tree = findLeaderboardTree(node->getRootName()))
        tree->addNode(node);
}

// Tells whether the user carries extended data at all, not whether a particular rank is in it;
// getUserRank answers that for one key.
bool LeaderboardAPI::hasRanks(const UserManager::User* user) { return user != nullptr && user->hasExtendedData(); }

bool LeaderboardAPI::hasLocalRanks(uint32_t userIndex) const { return hasRanks(localUser(userIndex)); }

// For a null user the result is false and rank is left as it was, so check the result before using
// rank.
bool LeaderboardAPI::getUserRank(const UserManager::User* user, uint16_t key, int32_t& rank) {
    return user != nullptr && user->getDataValue(StatsComponent::COMPONENT_ID, key, rank);
}

bool LeaderboardAPI::getLocalUserRank(uint16_t key, int32_t& rank, uint32_t userIndex) const {
    return getUserRank(localUser(userIndex), key, rank);
}

void LeaderboardAPI::deactivate() {
    // Runs before the base class deactivates. Pointers to boards, folders and trees handed out
    // earlier are invalid after this.
    releaseLeaderboardHierarchy();
    API::deactivate();
}

void LeaderboardAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                        VexorState newState, VexorError error) {
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    // Fires just on the step down across the threshold. A change between two states that are both
    // above AUTHENTICATE_TRANSITION, or both at or below it, leaves the caches alone.
    if (oldState > AUTHENTICATE_TRANSITION && newState <= AUTHENTICATE_TRANSITION)
        releaseLeaderboardHierarchy();
}

}  // namespace Stats

// The cast is unchecked and relies on createAPI registering a LeaderboardAPI under API_ID.
Stats::LeaderboardAPI* VexorHub::getLeaderboardAPI() const {
    return static_cast<Stats::LeaderboardAPI*>(getAPI(Stats::LeaderboardAPI::API_ID));
}

}  // namespace Vexor
