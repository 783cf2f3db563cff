/*
 * Keeps a private copy of one group's description and creates, tracks and destroys the views built
 * on it. A new view goes into the group's list, its creator's functor is parked in the scheduler's
 * directory, and the view's first refresh reports back to the group, which hands the view to the
 * creator or destroys it on error. A view takes itself out of the list when it is destroyed, so
 * teardown runs through the views themselves.
 */
#include "VexorSDK/statsapi/statsgroup.h"

#include "VexorSDK/statsapi/statsapi.h"
#include "VexorSDK/vexorhub.h"
#include "stats.h"

namespace Vexor {
namespace Stats {

StatsGroup::StatsGroup(StatsAPI* api, const StatGroupResponse* response, MemoryGroupId memGroupId)
    : mStatsAPI(api),
      mStatGroupResponse(new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(memGroupId),
                              "StatsGroup::mStatGroupResponse", allocationFlags(memGroupId))
                             StatGroupResponse(memGroupId)),
      mViewList(memGroupId, "StatsGroup::mViewList"),
      mMemGroupId(memGroupId) {
    if (mStatGroupResponse != nullptr && response != nullptr)
        response->copyInto(*mStatGroupResponse, false);
}

StatsGroup::~StatsGroup() {
    // Has to run while the list still exists, because a dying view calls back into unregisterView.
    releaseViews();
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mStatGroupResponse);
}

const char* StatsGroup::getName() const { return mStatGroupResponse ? mStatGroupResponse->getName() : ""; }

const ScopeNameValueMap* StatsGroup::getScopeUnitMap() const {
    return mStatGroupResponse ? &mStatGroupResponse->getKeyScopeUnitMap() : nullptr;
}

StatsView* StatsGroup::getViewById(uint32_t viewId) const {
    for (StatsView* view : mViewList)
        if (view->getViewId() == viewId)
            return view;
    return nullptr;
}

JobId StatsGroup::createStatsView(const StatsView::ViewCb& callback, const uint32_t* entityIds, uint32_t count,
                                  int32_t periodType, int32_t periodOffset, const ScopeNameValueList* scopes,
                                  uint32_t contextId, const AggregateCalcFlags* aggregateFlags, void* dataPtr,
                                  int32_t time, int32_t periodCtr) {
    StatsView* view = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId), "StatsView",
                           allocationFlags(mMemGroupId)) StatsView(mStatsAPI, this, mMemGroupId);
    if (view == nullptr)
        return JobId();
    if (!mViewList.push_back(view)) {
        // The view never got into the list, so the unregisterView call from its destructor finds
        // nothing to erase.
        view->release();
        return JobId();
    }
    view->setCreateCbId(mStatsAPI->getVexorHub()->getScheduler()->addFunctorToDirectory(callback));
    // The refresh below sends this id with its request, so it must be set first.
    view->setViewId();
    view->setDataPtr(dataPtr);
    return view->refresh(MakeFunctor(this, &StatsGroup::initialViewRefreshCb), entityIds, count, periodType,
                         periodOffset, scopes, contextId, aggregateFlags, time, periodCtr);
}

void StatsGroup::initialViewRefreshCb(VexorError error, JobId jobId, StatsView* view) {
    StatsView::ViewCb callback;
    if (view == nullptr ||
        !mStatsAPI->getVexorHub()->getScheduler()->getFunctorFromDirectory(view->getCreateCbId(), callback, true))
        return;
    view->setCreateCbId(0);
    if (error == ERR_OK) {
        callback(ERR_OK, jobId, view);
        return;
    }
    // StatsView::finish touches no member after its callback, so the view can be destroyed here.
    view->release();
    callback(error, jobId, nullptr);
}

void StatsGroup::unregisterView(StatsView* view) {
    for (uint32_t i = 0; i < mViewList.size(); ++i) {
        if (mViewList[i] == view) {
            mViewList.erase(mViewList.begin() + i);
            return;
        }
    }
}

void StatsGroup::releaseViews() {
    // Releasing a view erases it from the list through its destructor, so the front is a different
    // view on each pass.
    while (!mViewList.empty())
        mViewList[0]->release();
}

}  // namespace Stats
}  // namespace Vexor
