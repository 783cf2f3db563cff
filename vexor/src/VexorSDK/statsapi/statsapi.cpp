#include "VexorSDK/statsapi/statsapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/statsapi/statsgroup.h"
#include "VexorSDK/statsapi/statsview.h"
#include "VexorSDK/user.h"
#include "VexorSDK/vexorhub.h"
#include "statscomponent.h"

#include <type_traits>

namespace Vexor {
namespace Stats {

void StatsAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (prepareCreate(hub, API_ID, MEM_GROUP_STATS, allocator, "[StatsAPI] Warning: Ignoring attempt to recreate API\n",
                      &StatsComponent::createComponent))
        createInGroup<StatsAPI>(hub, API_ID, MEM_GROUP_STATS, "StatsAPI");
}

StatsAPI::StatsAPI(VexorHub* hub, MemoryGroupId memGroupId)
    : GroupAPI(hub, memGroupId),
      mStatGroupList(memGroupId),
      mKeyScopes(memGroupId),
      mStatsGroupTable(memGroupId, "StatsAPI::mStatsGroupTable") {
    ComponentManager* manager = hub->getComponentManager(0);
    if (auto* stats = manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr)
        stats->setGetStatsAsyncNotificationHandler(MakeFunctor(this, &StatsAPI::onGetStatsAsyncNotification));
}

StatsAPI::~StatsAPI() {
    releaseStatsGroupList();
    releaseKeyScope();
    ComponentManager* manager = getVexorHub()->getComponentManager(0);
    if (auto* stats = manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr)
        stats->clearGetStatsAsyncNotificationHandler();
}

JobId StatsAPI::requestStatsGroup(const GetStatsGroupCb& callback, const char* name) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    if (StatsGroup* group = findStatsGroup(name)) {
        JobId id = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, ERR_OK, id, group, this, 0, id);
        return id;
    }
    ComponentManager* manager = getVexorHub()->getComponentManager(0);
    auto* stats = manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr;
    if (stats == nullptr || name == nullptr)
        return JobId();
    GetStatGroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setName(name);
    return stats->getStatGroup<GetStatsGroupCb>(request, MakeFunctor(this, &StatsAPI::getStatGroupCb), callback,
                                                JobId(), 10000);
}

const StatsAPI::KeyScopesMap* StatsAPI::getKeyScopesMap() const {
    return mKeyScopes.record != nullptr ? &mKeyScopes.record->getKeyScopesMap() : nullptr;
}

StatsGroup* StatsAPI::findStatsGroup(const char* name) const {
    if (name == nullptr)
        return nullptr;
    auto found = mStatsGroupTable.find(name);
    return found != mStatsGroupTable.end() ? found->second : nullptr;
}

void StatsAPI::getStatGroupCb(const StatGroupResponse* response, VexorError error, JobId jobId,
                              GetStatsGroupCb callback) {
    StatsGroup* group = nullptr;
    if (error == ERR_OK && response != nullptr) {
        group = findStatsGroup(response->getName());
        if (group == nullptr) {
            group = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(getMemGroupId()), "StatsGroup",
                         allocationFlags(getMemGroupId())) StatsGroup(this, response, getMemGroupId());
            if (group != nullptr && !mStatsGroupTable.insert({group->getName(), group}).second) {
                QX::Allocator::detail::DeleteObject(Allocator::getAllocator(getMemGroupId()), group);
                group = nullptr;
            }
            if (group == nullptr)
                error = SDK_ERR_NO_MEM;
        }
    }
    callback(error, jobId, error == ERR_OK ? group : nullptr);
}

void StatsAPI::onGetStatsAsyncNotification(const KeyScopedStatValues* values) {
    if (values == nullptr)
        return;
    StatsGroup* group = findStatsGroup(values->getGroupName());
    StatsView* view = group ? group->getViewById(values->getViewId()) : nullptr;
    if (view == nullptr)
        return;
    if (values->getKeyString()[0] != 0)
        view->copyStatValues(values);
    if (values->getLast() != 0)
        view->completeStream();
}

void StatsAPI::destroyGroups() {
    while (!mStatsGroupTable.empty()) {
        StatsGroup* group = mStatsGroupTable.back().second;
        mStatsGroupTable.pop_back();
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(getMemGroupId()), group);
    }
}

template <typename Record>
JobId StatsAPI::request(Cached<Record>& cached, const typename Cached<Record>::Callback& callback) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    JobId id = scheduler->reserveJobId();
    if (cached.pending) {
        // The record is still empty and its request may yet fail: wait for it.
        cached.parked.push_back({callback, id});
        return id;
    }
    if (cached.record != nullptr) {
        scheduler->scheduleFunctor(callback, ERR_OK, id, cached.record, this, 0, id);
        return id;
    }
    ComponentManager* manager = getVexorHub()->getComponentManager(0);
    auto* stats = manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr;
    if (stats == nullptr) {
        scheduler->scheduleFunctor(callback, SDK_ERR_NOT_CONNECTED, id, nullptr, this, 0, id);
        return id;
    }
    cached.record = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(getMemGroupId()),
                         "StatsAPI::record", allocationFlags(getMemGroupId())) Record(getMemGroupId());
    if (cached.record == nullptr) {
        scheduler->scheduleFunctor(callback, SDK_ERR_NO_MEM, id, nullptr, this, 0, id);
        return id;
    }
    cached.pending = true;
    if constexpr (std::is_same<Record, StatGroupList>::value) {
        cached.requestId = stats->getStatGroupList<GetStatsGroupListCb>(
            MakeFunctor(this, &StatsAPI::getStatGroupListCb), callback, id, 10000, cached.record);
    } else {
        cached.requestId = stats->getKeyScopesMap<GetKeyScopesCb>(MakeFunctor(this, &StatsAPI::getStatKeyScopeCb),
                                                                  callback, id, 10000, cached.record);
    }
    return cached.requestId;
}

JobId StatsAPI::requestStatsGroupList(const GetStatsGroupListCb& callback) { return request(mStatGroupList, callback); }

JobId StatsAPI::requestKeyScopes(const GetKeyScopesCb& callback) { return request(mKeyScopes, callback); }

template <typename Record>
void StatsAPI::complete(Cached<Record>& cached, VexorError error, JobId jobId,
                        const typename Cached<Record>::Callback& callback) {
    cached.pending = false;
    if (error != ERR_OK)
        drop(cached);
    // Taken out first: a callback may request again.
    vector<typename Cached<Record>::Parked> parked(getMemGroupId(), "StatsAPI::parked");
    for (const auto& waiting : cached.parked)
        parked.push_back(waiting);
    cached.parked.clear();
    Record* delivered = cached.record;
    callback(error, jobId, delivered);
    for (const auto& waiting : parked) {
        // A callback may have released the record, or asked again for a new
        // one still empty: the waiting callers hear of the cancellation.
        if (error == ERR_OK && (cached.record != delivered || cached.pending))
            waiting.callback(SDK_ERR_RPC_CANCELED, waiting.jobId, nullptr);
        else
            waiting.callback(error, waiting.jobId, error == ERR_OK ? delivered : nullptr);
    }
}

template <typename Record>
void StatsAPI::drop(Cached<Record>& cached) {
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(getMemGroupId()), cached.record);
    cached.record = nullptr;
}

void StatsAPI::getStatGroupListCb(const StatGroupList*, VexorError error, JobId jobId, GetStatsGroupListCb callback) {
    complete(mStatGroupList, error, jobId, callback);
}

void StatsAPI::getStatKeyScopeCb(const KeyScopes*, VexorError error, JobId jobId, GetKeyScopesCb callback) {
    complete(mKeyScopes, error, jobId, callback);
}

template <typename Record>
void StatsAPI::abandon(Cached<Record>& cached) {
    // A request gone without an answer (its connection closed): its parked
    // callers hear of the cancellation.
    if (cached.pending)
        complete(cached, SDK_ERR_RPC_CANCELED, JobId(), typename Cached<Record>::Callback());
    drop(cached);
}

void StatsAPI::releaseStatsGroupList() {
    getVexorHub()->getScheduler()->cancelByAssociatedObject(this);
    getVexorHub()->getScheduler()->clearFunctorsFromDirectoryByObject(this);
    destroyGroups();
    abandon(mStatGroupList);
}

void StatsAPI::releaseKeyScope() {
    // The reply must not decode into a destroyed record.
    if (mKeyScopes.pending)
        getVexorHub()->getScheduler()->cancelJob(mKeyScopes.requestId);
    abandon(mKeyScopes);
}

bool StatsAPI::hasStats(const UserManager::User* user) { return user != nullptr && user->hasExtendedData(); }

bool StatsAPI::getUserStat(const UserManager::User* user, uint16_t key, int32_t& value) {
    return user != nullptr && user->getDataValue(StatsComponent::COMPONENT_ID, key, value);
}

void StatsAPI::deactivate() {
    releaseStatsGroupList();
    releaseKeyScope();
    API::deactivate();
}

void StatsAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                  VexorState newState, VexorError error) {
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    if (oldState > AUTHENTICATE_TRANSITION && newState <= AUTHENTICATE_TRANSITION)
        releaseStatsGroupList();
}

}  // namespace Stats

Stats::StatsAPI* VexorHub::getStatsAPI() const {
    return static_cast<Stats::StatsAPI*>(getAPI(Stats::StatsAPI::API_ID));
}

}  // namespace Vexor
