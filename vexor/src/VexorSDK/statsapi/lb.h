// One leaderboard of the Stats component: a copy of its description and the
// factory and keeper of the views that read its rows. Owned by the
// LeaderboardAPI; a view lives until LeaderboardView::release, which its
// creator calls, or until the Leaderboard is destroyed (all views released).
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/statsapi/scope.h"
#include "VexorSDK/vexorerrors.h"

namespace Vexor {
namespace Stats {

class EntityCount;
class FilteredLeaderboardView;
class GlobalLeaderboardView;
class LeaderboardAPI;
class LeaderboardGroupResponse;
class LeaderboardView;

class Leaderboard {
public:
    typedef Functor3<VexorError, JobId, GlobalLeaderboardView*> GlobalViewCb;
    typedef Functor3<VexorError, JobId, FilteredLeaderboardView*> FilteredViewCb;
    typedef Functor3<VexorError, JobId, int> EntityCountCb;

    struct GroupViewNode {
        LeaderboardView* view = nullptr;
        GlobalViewCb globalCallback;
        FilteredViewCb filteredCallback;
    };

    Leaderboard(LeaderboardAPI* api, const LeaderboardGroupResponse* response, MemoryGroupId memGroupId);
    virtual ~Leaderboard();
    Leaderboard(const Leaderboard&) = delete;
    Leaderboard& operator=(const Leaderboard&) = delete;

    const char* getName() const;
    const LeaderboardGroupResponse& getGroupResponse() const { return *mResponse; }

    // Each returns the job id of the view's first refresh; the callback gets
    // the view on success, or null (the view destroyed) on error.
    JobId createGlobalLeaderboardView(const GlobalViewCb& callback, int32_t firstRank, int32_t lastRank,
                                      const ScopeNameValueMap* scopeMap, int32_t periodOffset, uint32_t contextId,
                                      void* dataPtr, int32_t time);
    JobId createGlobalLeaderboardViewCentered(const GlobalViewCb& callback, uint32_t centerEntity, uint32_t count,
                                              const ScopeNameValueMap* scopeMap, int32_t periodOffset,
                                              uint32_t contextId, void* dataPtr, int32_t time);
    JobId createFilteredLeaderboardView(const FilteredViewCb& callback, const uint32_t* entityIds, uint32_t idCount,
                                        const ScopeNameValueMap* scopeMap, int32_t periodOffset, uint32_t contextId,
                                        void* dataPtr, int32_t time, const char* listName);
    // The reply reaches the callback even after this Leaderboard is gone.
    JobId getEntityCount(const EntityCountCb& callback, const ScopeNameValueMap* scopeMap, int32_t periodOffset,
                         uint32_t contextId);

    void unregisterView(LeaderboardView* view);
    void releaseViews();
    uint32_t getViewCount() const { return mViewList.size(); }

private:
    template <typename View>
    View* newView(const ScopeNameValueMap* scopeMap, void* dataPtr, GroupViewNode& node);
    GlobalLeaderboardView* newGlobalView(const GlobalViewCb& callback, const ScopeNameValueMap* scopeMap,
                                         void* dataPtr);
    Functor3<VexorError, JobId, LeaderboardView*> firstRefreshCb() {
        return MakeFunctor(this, &Leaderboard::initialViewRefreshCb);
    }
    void initialViewRefreshCb(VexorError error, JobId jobId, LeaderboardView* view);
    // Success hands the view on; an error destroys the view, then hands on null.
    template <typename View>
    static void deliverFirstRefresh(const Functor3<VexorError, JobId, View*>& callback, VexorError error, JobId jobId,
                                    View* view);
    static void getEntityCountResultCb(const EntityCount* count, VexorError error, JobId jobId, EntityCountCb callback);

    LeaderboardAPI* mLeaderboardAPI;
    LeaderboardGroupResponse* mResponse;
    vector<GroupViewNode> mViewList;
    MemoryGroupId mMemGroupId;
};

}  // namespace Stats
}  // namespace Vexor
