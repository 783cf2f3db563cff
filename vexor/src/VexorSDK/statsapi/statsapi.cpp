#include "VexorSDK/statsapi/statsapi.h"

#include "VexorSDK/componentmanager.h"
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
    : GroupAPI(hub, memGroupId), mStatGroupList(memGroupId), mKeyScopes(memGroupId) {}

StatsAPI::~StatsAPI() {
    releaseStatsGroupList();
    releaseKeyScope();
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
    callback(error, jobId, cached.record);
    for (const auto& waiting : parked)
        waiting.callback(error, waiting.jobId, error == ERR_OK ? cached.record : nullptr);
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
