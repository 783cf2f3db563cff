#include "VexorSDK/statsapi/lbapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/statsapi/lb.h"
#include "VexorSDK/user.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/vexorhub.h"
#include "statscomponent.h"

#include <cstring>

namespace Vexor {
namespace Stats {

bool NameLess::operator()(const char* first, const char* second) const { return std::strcmp(first, second) < 0; }

void LeaderboardAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (prepareCreate(hub, API_ID, MEM_GROUP_LEADERBOARD, allocator,
                      "[LeaderboardAPI] Warning: Ignoring attempt to recreate API\n", &StatsComponent::createComponent))
        createInGroup<LeaderboardAPI>(hub, API_ID, MEM_GROUP_LEADERBOARD, "LeaderboardAPI");
}

LeaderboardAPI::LeaderboardAPI(VexorHub* hub, MemoryGroupId memGroupId)
    : API(hub), mLeaderboardTable(memGroupId, "LeaderboardAPI::mLBFolderTable"), mMemGroupId(memGroupId) {}

LeaderboardAPI::~LeaderboardAPI() { releaseLeaderboardHierarchy(); }

JobId LeaderboardAPI::requestLeaderboard(const GetLeaderboardCb& callback, const char* name) {
    if (Leaderboard* cached = findLeaderboard(name)) {
        JobScheduler* scheduler = getVexorHub()->getScheduler();
        JobId id = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, ERR_OK, id, cached, this, 0, id);
        return id;
    }
    return retrieveLeaderboard(callback, -1, name);
}

JobId LeaderboardAPI::retrieveLeaderboard(const GetLeaderboardCb& callback, int32_t boardId, const char* name) {
    ComponentManager* manager = getVexorHub()->getComponentManager(0);
    StatsComponent* stats = manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr;
    if (stats == nullptr)
        return JobId();
    LeaderboardGroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setBoardId(boardId);
    if (name != nullptr)
        request.setBoardName(name);
    return stats->getLeaderboardGroup<GetLeaderboardCb>(
        request, MakeFunctor(this, &LeaderboardAPI::getLeaderboardGroupCb), callback, JobId(), 10000);
}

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
        leaderboard = findLeaderboard(response->getBoardName());
        if (leaderboard == nullptr) {
            leaderboard = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                               "Leaderboard", allocationFlags(mMemGroupId)) Leaderboard(this, response, mMemGroupId);
            if (leaderboard != nullptr && !mLeaderboardTable.insert({leaderboard->getName(), leaderboard}).second) {
                destroyLeaderboard(leaderboard);
                leaderboard = nullptr;
            }
            if (leaderboard == nullptr)
                error = SDK_ERR_NO_MEM;
        }
    }
    callback(error, jobId, error == ERR_OK ? leaderboard : nullptr);
}

void LeaderboardAPI::destroyLeaderboard(Leaderboard* leaderboard) {
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), leaderboard);
}

void LeaderboardAPI::releaseLeaderboardHierarchy() {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    scheduler->cancelByAssociatedObject(this);
    scheduler->clearFunctorsFromDirectoryByObject(this);
    // Taken out first: a view's release inside a callback must not see a
    // half-emptied table.
    while (!mLeaderboardTable.empty()) {
        Leaderboard* leaderboard = mLeaderboardTable.back().second;
        mLeaderboardTable.pop_back();
        destroyLeaderboard(leaderboard);
    }
}

const UserManager::User* LeaderboardAPI::localUser(uint32_t userIndex) const {
    UserManager::UserManager* users = getVexorHub()->getUserManager();
    const UserManager::LocalUser* local = users ? users->getLocalUser(userIndex) : nullptr;
    return local ? local->getUser() : nullptr;
}

bool LeaderboardAPI::hasRanks(const UserManager::User* user) { return user != nullptr && user->hasExtendedData(); }

bool LeaderboardAPI::hasLocalRanks(uint32_t userIndex) const { return hasRanks(localUser(userIndex)); }

bool LeaderboardAPI::getUserRank(const UserManager::User* user, uint16_t key, int32_t& rank) {
    return user != nullptr && user->getDataValue(StatsComponent::COMPONENT_ID, key, rank);
}

bool LeaderboardAPI::getLocalUserRank(uint16_t key, int32_t& rank, uint32_t userIndex) const {
    return getUserRank(localUser(userIndex), key, rank);
}

void LeaderboardAPI::deactivate() {
    releaseLeaderboardHierarchy();
    API::deactivate();
}

void LeaderboardAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                        VexorState newState, VexorError error) {
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    if (oldState > AUTHENTICATE_TRANSITION && newState <= AUTHENTICATE_TRANSITION)
        releaseLeaderboardHierarchy();
}

}  // namespace Stats

Stats::LeaderboardAPI* VexorHub::getLeaderboardAPI() const {
    return static_cast<Stats::LeaderboardAPI*>(getAPI(Stats::LeaderboardAPI::API_ID));
}

}  // namespace Vexor
