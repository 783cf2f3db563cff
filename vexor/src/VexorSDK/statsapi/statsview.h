// The stat values of one stats group for a list of entities, one period and
// a choice of key-scope values. A refresh sends getStatsByGroupAsync (16); the
// values stream in as notification 50 under the view's id and the record
// marked last completes the refresh. A refresh while one is pending is
// refused with SDK_ERR_IN_PROGRESS; a stream that has not ended 10000 ms after
// the request's reply completes with SDK_ERR_RPC_TIMEOUT. Values stay valid
// until the next refresh or the view's release.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/statsapi/scope.h"
#include "VexorSDK/vexorerrors.h"

namespace Vexor {
namespace Stats {

class AggregateCalcFlags;
class KeyScopedStatValues;
class StatValues;
class StatsAPI;
class StatsGroup;

class StatsView {
public:
    enum : uint32_t { STREAM_TIMEOUT_MS = 10000 };
    typedef Functor3<VexorError, JobId, StatsView*> ViewCb;

    StatsView(StatsAPI* api, StatsGroup* group, MemoryGroupId memGroupId);
    virtual ~StatsView();
    StatsView(const StatsView&) = delete;
    StatsView& operator=(const StatsView&) = delete;

    // Stores the parameters (null flags: none set) and sends them.
    JobId refresh(const ViewCb& callback, const uint32_t* entityIds, uint32_t count, int32_t periodType,
                  int32_t periodOffset, const ScopeNameValueList* scopes, uint32_t contextId,
                  const AggregateCalcFlags* aggregateFlags, int32_t time, int32_t periodCtr);
    virtual JobId refresh(const ViewCb& callback, const ScopeNameValueList* scopes);
    // Destroys the view (its jobs go silently) and frees it to its group.
    void release();

    // The values under the key of the list (null: none retrieved), or under
    // "No_Scope_Defined" without arguments.
    StatValues* getStatValues() const;
    StatValues* getStatValues(const ScopeNameValueList* scopes) const;
    // Under the key of two units, in that order.
    StatValues* getStatValues(const char* name1, const char* value1, const char* name2, const char* value2) const;
    // Under the key of one unit: the group's first scope name and `value`
    // (null when the group has no scope units).
    StatValues* getStatValues(const char* value) const;

    // From the Stats API's handler of notification 50.
    void copyStatValues(const KeyScopedStatValues* values);
    // The record marked last: completes the refresh once.
    void completeStream();

    void setViewId();
    uint32_t getViewId() const { return mViewId; }
    void setCreateCbId(uint32_t id) { mCreateCbId = id; }
    uint32_t getCreateCbId() const { return mCreateCbId; }
    void setDataPtr(void* data) { mDataPtr = data; }
    bool isDoneFlag() const { return mDoneFlag; }
    JobId getJobId() const { return mJobId; }
    StatsGroup* getStatsGroup() const { return mStatsGroup; }
    uint32_t getResultCbId() const { return mResultCbId; }
    uint32_t getContextID() const { return mContextId; }
    int32_t getPeriodType() const { return mPeriodType; }
    int32_t getPeriodOffset() const { return mPeriodOffset; }
    // The entity ids in order; their number goes to *count.
    const uint32_t* getEntityIDs(uint32_t* count) const {
        if (count != nullptr)
            *count = mEntityIDList.size();
        return mEntityIDList.data();
    }

private:
    bool checkScopes(const ScopeNameValueList* scopes, ScopeNameValueMap& units) const;
    void getStatsByGroupAsyncCb(VexorError error, JobId jobId, ViewCb callback);
    void onStreamTimeout();
    void finish(VexorError error);
    StatValues* find(const char* key) const;
    void clearValues();

    StatsGroup* mStatsGroup;
    StatsAPI* mStatsAPI;
    void* mDataPtr = nullptr;
    int32_t mPeriodType = 0;
    int32_t mPeriodOffset = 0;
    int32_t mTime = 0;
    int32_t mPeriodCtr = 0;
    // Key (compared without regard to case) to owned values.
    vector_map<TdfString<1025>, StatValues*, TdfStringCompareIgnoreCase> mKeyScopeStatsValueMap;
    uint32_t mContextId = 0;
    vector<uint32_t> mEntityIDList;
    uint32_t mResultCbId = 0;
    uint32_t mCreateCbId = 0;
    bool mDoneFlag = true;
    uint32_t mViewId = 0;
    uint32_t mAggregateCalcFlags = 0;
    JobId mJobId;
    JobId mTimeoutJob;
    MemoryGroupId mMemGroupId;
};

}  // namespace Stats
}  // namespace Vexor
