// Views onto the ranked rows of one Leaderboard: a global view reads a range
// of ranks (command 12) or rows centred on an entity (13), a filtered view the
// rows of given entities (14). Replies decode straight into the view's own
// rows. Each refresh empties the rows and reports to its own callback on a
// later idle, with the view even on error. Releasing a view drops its pending
// requests without calling them.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/rpcjob.h"
#include "VexorSDK/statsapi/lb.h"
#include "stats.h"

namespace Vexor {
namespace Stats {

class StatsComponent;

class LeaderboardView {
public:
    typedef Functor3<VexorError, JobId, LeaderboardView*> ViewCb;

    LeaderboardView(LeaderboardAPI* api, Leaderboard* leaderboard, MemoryGroupId memGroupId);
    virtual ~LeaderboardView();
    LeaderboardView(const LeaderboardView&) = delete;
    LeaderboardView& operator=(const LeaderboardView&) = delete;

    // Sends the stored query again.
    virtual JobId refresh(const ViewCb& callback) = 0;

    // Destroys the view and frees it to its memory group (its pending
    // requests are dropped without their callbacks). Callers holding a null
    // view use the static form, which does nothing then.
    void release();
    static void release(LeaderboardView* view) {
        if (view != nullptr)
            view->release();
    }

    void setScopeUnitMap(const ScopeNameValueMap* map) { copyScopeMap(map, &mScopeUnitMap); }
    void copyScopeMap(ScopeNameValueMap* destination) const { copyScopeMap(&mScopeUnitMap, destination); }
    // Adds the source's entries; a key already present in any letter case keeps
    // its value.
    static void copyScopeMap(const ScopeNameValueMap* source, ScopeNameValueMap* destination);

    const LeaderboardStatValues& getStatValues() const { return mStatValues; }
    // Null empties the rows; otherwise a deep copy.
    void setStatValues(const LeaderboardStatValues* values);

    Leaderboard* getLeaderboard() const { return mLeaderboard; }
    const char* getName() const { return mLeaderboard->getName(); }
    uint32_t getContextID() const { return mContextId; }
    int32_t getPeriodOffset() const { return mPeriodOffset; }
    void setContextId(uint32_t contextId) { mContextId = contextId; }
    void setPeriodOffset(int32_t periodOffset) { mPeriodOffset = periodOffset; }
    void setDataPtr(void* data) { mDataPtr = data; }
    void* getDataPtr() const { return mDataPtr; }

protected:
    StatsComponent* statsComponent() const;
    // Schedules `callback` with `error` and this view for the next idle, as a
    // job of this view (released with it).
    JobId refuse(const ViewCb& callback, VexorError error);
    // The reply handler of every request of this view; the request job is
    // associated with the view, so releasing the view removes it.
    RpcJob1<LeaderboardStatValues, void, ViewCb>::FunctorType viewReply() {
        return MakeFunctor(this, &LeaderboardView::getStatsByGroupCb);
    }
    void getStatsByGroupCb(const LeaderboardStatValues* values, VexorError error, JobId jobId, ViewCb callback);

    LeaderboardAPI* mLeaderboardAPI;
    Leaderboard* mLeaderboard;
    int32_t mTime = 0;
    LeaderboardStatValues mStatValues;
    void* mDataPtr = nullptr;
    uint32_t mContextId = 0;
    int32_t mPeriodOffset = 0;
    ScopeNameValueMap mScopeUnitMap;
    MemoryGroupId mMemGroupId;
};

class GlobalLeaderboardView : public LeaderboardView {
public:
    GlobalLeaderboardView(LeaderboardAPI* api, Leaderboard* leaderboard, MemoryGroupId memGroupId)
        : LeaderboardView(api, leaderboard, memGroupId) {}

    // Ranks rankStart to rankEnd inclusive. A row count outside 1 to 2^31 - 1
    // is refused with STATS_ERR_RANK_OUT_OF_RANGE through the callback.
    JobId refresh(const ViewCb& callback, int32_t rankStart, int32_t rankEnd, int32_t periodOffset, uint32_t contextId,
                  int32_t time);
    // `count` rows around the entity; the same bound applies to `count`.
    JobId refresh(const ViewCb& callback, uint32_t centerEntityId, unsigned long count, int32_t periodOffset,
                  uint32_t contextId, int32_t time);
    JobId refresh(const ViewCb& callback) override;

    int32_t getStartRank() const { return mStartRank; }
    int32_t getEndRank() const { return mEndRank; }
    int32_t getCount() const { return mCount; }
    bool isCentered() const { return mIsCentered; }

private:
    int32_t mStartRank = 0;
    int32_t mEndRank = 0;
    uint32_t mCenterEntityId = 0;
    int32_t mCount = 0;
    bool mIsCentered = false;
    // The last parameterised refresh asked for a count out of range.
    bool mBadCount = false;
};

class FilteredLeaderboardView : public LeaderboardView {
public:
    enum { LIST_NAME_SIZE = 32 };
    FilteredLeaderboardView(LeaderboardAPI* api, Leaderboard* leaderboard, MemoryGroupId memGroupId);
    ~FilteredLeaderboardView() override;

    // `count` ids from `entityIds`; a list name longer than 31 characters is cut.
    JobId refresh(const ViewCb& callback, const uint32_t* entityIds, unsigned long count, int32_t periodOffset,
                  uint32_t contextId, int32_t time, const char* listName);
    JobId refresh(const ViewCb& callback) override;

    const uint32_t* getEntityIDs(unsigned long* count) const;
    const char* getListName() const { return mListName; }

private:
    vector<uint32_t> mEntityIdList;
    char mListName[LIST_NAME_SIZE] = {};
};

}  // namespace Stats
}  // namespace Vexor
