// One stats group of the server: a copy of its description and the owner of
// the stats views made from it. Owned by the StatsAPI; destroying it releases
// its views.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/statsapi/scope.h"
#include "VexorSDK/statsapi/statsview.h"

namespace Vexor {
namespace Stats {

class StatGroupResponse;
class StatsAPI;

class StatsGroup {
public:
    StatsGroup(StatsAPI* api, const StatGroupResponse* response, MemoryGroupId memGroupId);
    virtual ~StatsGroup();
    StatsGroup(const StatsGroup&) = delete;
    StatsGroup& operator=(const StatsGroup&) = delete;

    const char* getName() const;
    const ScopeNameValueMap* getScopeUnitMap() const;
    StatsView* getViewById(uint32_t viewId) const;
    // The view, on success, once its first refresh's stream has ended; on
    // error null, the view destroyed.
    JobId createStatsView(const StatsView::ViewCb& callback, const uint32_t* entityIds, uint32_t count,
                          int32_t periodType, int32_t periodOffset, const ScopeNameValueList* scopes,
                          uint32_t contextId, const AggregateCalcFlags* aggregateFlags, void* dataPtr,
                          int32_t time, int32_t periodCtr);
    virtual void unregisterView(StatsView* view);
    virtual void releaseViews();
    uint32_t getViewCount() const { return mViewList.size(); }
    StatsAPI* getStatsAPI() const { return mStatsAPI; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }

private:
    void initialViewRefreshCb(VexorError error, JobId jobId, StatsView* view);

    StatsAPI* mStatsAPI;
    StatGroupResponse* mStatGroupResponse;
    vector<StatsView*> mViewList;
    MemoryGroupId mMemGroupId;
};

}  // namespace Stats
}  // namespace Vexor
