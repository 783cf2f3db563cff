#include "VexorSDK/statsapi/lb.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/lbview.h"
#include "VexorSDK/vexorhub.h"
#include "statscomponent.h"

namespace Vexor {
namespace Stats {

Leaderboard::Leaderboard(LeaderboardAPI* api, const LeaderboardGroupResponse* response, MemoryGroupId memGroupId)
    : mLeaderboardAPI(api),
      mResponse(new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(memGroupId),
                     "Leaderboard::mResponse", allocationFlags(memGroupId)) LeaderboardGroupResponse(memGroupId)),
      mViewList(memGroupId, "Leaderboard:mViewList"),
      mMemGroupId(memGroupId) {
    if (mResponse != nullptr && response != nullptr)
        response->copyInto(*mResponse, false);
}

Leaderboard::~Leaderboard() {
    releaseViews();
    mViewList.clear();
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mResponse);
}

const char* Leaderboard::getName() const { return mResponse != nullptr ? mResponse->getBoardName() : ""; }

template <typename View>
View* Leaderboard::newView(const ScopeNameValueMap* scopeMap, void* dataPtr, GroupViewNode& node) {
    View* view =
        new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_LEADERBOARD), "LeaderboardView",
             allocationFlags(MEM_GROUP_LEADERBOARD)) View(mLeaderboardAPI, this, MEM_GROUP_LEADERBOARD);
    if (view == nullptr)
        return nullptr;
    node.view = view;
    if (!mViewList.push_back(node)) {
        view->release();
        return nullptr;
    }
    view->setScopeUnitMap(scopeMap);
    view->setDataPtr(dataPtr);
    return view;
}

JobId Leaderboard::createGlobalLeaderboardView(const GlobalViewCb& callback, int32_t firstRank, int32_t lastRank,
                                               const ScopeNameValueMap* scopeMap, int32_t periodOffset,
                                               uint32_t contextId, void* dataPtr, int32_t time) {
    GlobalLeaderboardView* view = newGlobalView(callback, scopeMap, dataPtr);
    return view ? view->refresh(firstRefreshCb(), firstRank, lastRank, periodOffset, contextId, time) : JobId();
}

JobId Leaderboard::createGlobalLeaderboardViewCentered(const GlobalViewCb& callback, uint32_t centerEntity,
                                                       uint32_t count, const ScopeNameValueMap* scopeMap,
                                                       int32_t periodOffset, uint32_t contextId, void* dataPtr,
                                                       int32_t time) {
    GlobalLeaderboardView* view = newGlobalView(callback, scopeMap, dataPtr);
    return view ? view->refresh(firstRefreshCb(), centerEntity, static_cast<unsigned long>(count), periodOffset,
                                contextId, time)
                : JobId();
}

GlobalLeaderboardView* Leaderboard::newGlobalView(const GlobalViewCb& callback, const ScopeNameValueMap* scopeMap,
                                                  void* dataPtr) {
    GroupViewNode node;
    node.globalCallback = callback;
    return newView<GlobalLeaderboardView>(scopeMap, dataPtr, node);
}

JobId Leaderboard::createFilteredLeaderboardView(const FilteredViewCb& callback, const uint32_t* entityIds,
                                                 uint32_t idCount, const ScopeNameValueMap* scopeMap,
                                                 int32_t periodOffset, uint32_t contextId, void* dataPtr, int32_t time,
                                                 const char* listName) {
    GroupViewNode node;
    node.filteredCallback = callback;
    FilteredLeaderboardView* view = newView<FilteredLeaderboardView>(scopeMap, dataPtr, node);
    if (view == nullptr)
        return JobId();
    return view->refresh(firstRefreshCb(), entityIds, static_cast<unsigned long>(idCount), periodOffset, contextId,
                         time, listName);
}

void Leaderboard::initialViewRefreshCb(VexorError error, JobId jobId, LeaderboardView* view) {
    uint32_t index = 0;
    while (index < mViewList.size() && mViewList[index].view != view)
        ++index;
    if (index == mViewList.size())
        return;
    // A copy: the callback may create or release views.
    GroupViewNode node = mViewList[index];
    if (node.globalCallback.isValid())
        deliverFirstRefresh(node.globalCallback, error, jobId, static_cast<GlobalLeaderboardView*>(view));
    else if (node.filteredCallback.isValid())
        deliverFirstRefresh(node.filteredCallback, error, jobId, static_cast<FilteredLeaderboardView*>(view));
}

template <typename View>
void Leaderboard::deliverFirstRefresh(const Functor3<VexorError, JobId, View*>& callback, VexorError error, JobId jobId,
                                      View* view) {
    if (error == ERR_OK) {
        callback(ERR_OK, jobId, view);
        return;
    }
    // Released first: the callback may release this board with its views.
    view->release();
    callback(error, jobId, nullptr);
}

JobId Leaderboard::getEntityCount(const EntityCountCb& callback, const ScopeNameValueMap* scopeMap,
                                  int32_t periodOffset, uint32_t contextId) {
    ComponentManager* manager = mLeaderboardAPI->getVexorHub()->getComponentManager(0);
    StatsComponent* stats = manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr;
    if (stats == nullptr)
        return JobId();
    LeaderboardEntityCountRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setBoardName(getName());
    request.setBoardId(0);
    request.setContextId(contextId);
    request.setPeriodOffset(periodOffset);
    LeaderboardView::copyScopeMap(scopeMap, &request.getScopeValueMap());
    return stats->getLeaderboardEntityCount<EntityCountCb>(
        request, RpcJob1<EntityCount, void, EntityCountCb>::FunctorType(&Leaderboard::getEntityCountResultCb), callback,
        JobId(), 10000);
}

void Leaderboard::getEntityCountResultCb(const EntityCount* count, VexorError error, JobId jobId,
                                         EntityCountCb callback) {
    callback(error, jobId, error == ERR_OK && count != nullptr ? static_cast<int>(count->getCount()) : 0);
}

void Leaderboard::unregisterView(LeaderboardView* view) {
    for (uint32_t i = 0; i < mViewList.size(); ++i) {
        if (mViewList[i].view == view) {
            mViewList.erase(mViewList.begin() + i);
            return;
        }
    }
}

void Leaderboard::releaseViews() {
    while (!mViewList.empty())
        mViewList[0].view->release();
}

}  // namespace Stats
}  // namespace Vexor
