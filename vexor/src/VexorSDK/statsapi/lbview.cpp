#include "VexorSDK/statsapi/lbview.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/vexorhub.h"
#include "statscomponent.h"

#include <cstdint>

namespace Vexor {
namespace Stats {

namespace {
const uint32_t kViewRequestTimeoutMs = 10000;

// A row count the request's int32 can carry and that asks for at least one row.
bool rowCountFits(int64_t count) { return count >= 1 && count <= INT32_MAX; }
}  // namespace

LeaderboardView::LeaderboardView(LeaderboardAPI* api, Leaderboard* leaderboard, MemoryGroupId memGroupId)
    : mLeaderboardAPI(api),
      mLeaderboard(leaderboard),
      mStatValues(memGroupId),
      mScopeUnitMap(Allocator::getAllocator(memGroupId), memGroupId, "LeaderboardView::mScopeUnitMap"),
      mMemGroupId(memGroupId) {}

LeaderboardView::~LeaderboardView() {
    if (mLeaderboard != nullptr)
        mLeaderboard->unregisterView(this);
    if (mLeaderboardAPI != nullptr)
        mLeaderboardAPI->getVexorHub()->getScheduler()->removeByAssociatedObject(this);
}

void LeaderboardView::release() { QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), this); }

void LeaderboardView::copyScopeMap(const ScopeNameValueMap* source, ScopeNameValueMap* destination) {
    if (source == nullptr || destination == nullptr)
        return;
    for (const auto& entry : *source)
        destination->insert(entry);
}

void LeaderboardView::setStatValues(const LeaderboardStatValues* values) {
    if (values == nullptr)
        mStatValues.getRows().release();
    else
        values->copyInto(mStatValues, false);
}

StatsComponent* LeaderboardView::statsComponent() const {
    ComponentManager* manager = mLeaderboardAPI->getVexorHub()->getComponentManager(0);
    return manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr;
}

JobId LeaderboardView::refuse(const ViewCb& callback, VexorError error) {
    mStatValues.getRows().release();
    JobScheduler* scheduler = mLeaderboardAPI->getVexorHub()->getScheduler();
    JobId id = scheduler->reserveJobId();
    scheduler->scheduleFunctor(callback, error, id, this, this, 0, id);
    return id;
}

void LeaderboardView::getStatsByGroupCb(const LeaderboardStatValues*, VexorError error, JobId jobId, ViewCb callback) {
    if (error != ERR_OK)
        setStatValues(nullptr);
    callback(error, jobId, this);
}

JobId GlobalLeaderboardView::refresh(const ViewCb& callback, int32_t rankStart, int32_t rankEnd, int32_t periodOffset,
                                     uint32_t contextId, int32_t time) {
    const int64_t count = int64_t(rankEnd) - int64_t(rankStart) + 1;
    mBadCount = !rowCountFits(count);
    mStartRank = rankStart;
    mEndRank = rankEnd;
    mCenterEntityId = 0;
    mCount = mBadCount ? 0 : static_cast<int32_t>(count);
    setContextId(contextId);
    setPeriodOffset(periodOffset);
    mIsCentered = false;
    mTime = time;
    return refresh(callback);
}

JobId GlobalLeaderboardView::refresh(const ViewCb& callback, uint32_t centerEntityId, unsigned long count,
                                     int32_t periodOffset, uint32_t contextId, int32_t time) {
    mBadCount = count < 1 || count > static_cast<unsigned long>(INT32_MAX);
    mStartRank = 0;
    mEndRank = 0;
    mCenterEntityId = centerEntityId;
    mCount = mBadCount ? 0 : static_cast<int32_t>(count);
    setContextId(contextId);
    setPeriodOffset(periodOffset);
    mIsCentered = true;
    mTime = time;
    return refresh(callback);
}

JobId GlobalLeaderboardView::refresh(const ViewCb& callback) {
    if (mBadCount)
        return refuse(callback, STATS_ERR_RANK_OUT_OF_RANGE);
    StatsComponent* stats = statsComponent();
    mStatValues.getRows().release();
    if (stats == nullptr)
        return refuse(callback, SDK_ERR_NOT_CONNECTED);
    JobId result;
    if (mIsCentered) {
        CenteredLeaderboardStatsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        request.setBoardName(getName());
        request.setContextId(mContextId);
        request.setPeriodOffset(mPeriodOffset);
        request.setTime(mTime);
        request.setCenter(mCenterEntityId);
        request.setCount(mCount);
        copyScopeMap(&request.getScopeValueMap());
        result = stats->getCenteredLeaderboard<ViewCb>(request, viewReply(), callback, JobId(), kViewRequestTimeoutMs,
                                                       &mStatValues);
    } else {
        LeaderboardStatsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        request.setBoardName(getName());
        request.setContextId(mContextId);
        request.setPeriodOffset(mPeriodOffset);
        request.setTime(mTime);
        request.setRankStart(mStartRank);
        request.setCount(mCount);
        copyScopeMap(&request.getScopeValueMap());
        result =
            stats->getLeaderboard<ViewCb>(request, viewReply(), callback, JobId(), kViewRequestTimeoutMs, &mStatValues);
    }
    return result;
}

FilteredLeaderboardView::FilteredLeaderboardView(LeaderboardAPI* api, Leaderboard* leaderboard,
                                                 MemoryGroupId memGroupId)
    : LeaderboardView(api, leaderboard, memGroupId),
      mEntityIdList(memGroupId, "FilteredLeaderboardView::mEntityIdList") {}

FilteredLeaderboardView::~FilteredLeaderboardView() { mEntityIdList.clear(); }

JobId FilteredLeaderboardView::refresh(const ViewCb& callback, const uint32_t* entityIds, unsigned long count,
                                       int32_t periodOffset, uint32_t contextId, int32_t time, const char* listName) {
    mEntityIdList.clear();
    if (entityIds != nullptr && count > 0 && mEntityIdList.reserve(static_cast<uint32_t>(count))) {
        for (unsigned long i = 0; i < count; ++i)
            mEntityIdList.push_back(entityIds[i]);
    }
    setContextId(contextId);
    setPeriodOffset(periodOffset);
    mTime = time;
    if (listName != nullptr)
        vexor_strnzcpy(mListName, listName, sizeof(mListName));
    else
        mListName[0] = 0;
    return refresh(callback);
}

JobId FilteredLeaderboardView::refresh(const ViewCb& callback) {
    StatsComponent* stats = statsComponent();
    mStatValues.getRows().release();
    if (stats == nullptr)
        return refuse(callback, SDK_ERR_NOT_CONNECTED);
    FilteredLeaderboardStatsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.getListOfIds().clear();
    for (uint32_t id : mEntityIdList)
        request.getListOfIds().push_back(id);
    request.setTime(mTime);
    request.setListName(mListName);
    request.setContextId(mContextId);
    request.setPeriodOffset(mPeriodOffset);
    request.setBoardName(getName());
    copyScopeMap(&request.getScopeValueMap());
    return stats->getFilteredLeaderboard<ViewCb>(request, viewReply(), callback, JobId(), kViewRequestTimeoutMs,
                                                 &mStatValues);
}

const uint32_t* FilteredLeaderboardView::getEntityIDs(unsigned long* count) const {
    if (count != nullptr)
        *count = mEntityIdList.size();
    return mEntityIdList.data();
}

}  // namespace Stats
}  // namespace Vexor
