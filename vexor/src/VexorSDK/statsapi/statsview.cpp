/*
 * Sends one stats request at a time for a group and gathers the streamed answer into an owned map
 * from key text to values. A refresh checks the scopes, empties the map and sends; the reply
 * starts a timeout, copyStatValues adds the records, and the last record, an error or the timeout
 * leads to finish, which reports to the caller. mDoneFlag ties these steps together: it is false
 * from sending until finish, and the reply, timeout and last-record paths test it so that one
 * refresh is not completed twice. The getStatValues overloads look values up in the map.
 */
#include "VexorSDK/statsapi/statsview.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/statsapi/statsapi.h"
#include "VexorSDK/statsapi/statsgroup.h"
#include "VexorSDK/vexorhub.h"
#include "statscomponent.h"

#include <cstdlib>
#include <cstring>

namespace Vexor {
namespace Stats {

StatsView::StatsView(StatsAPI* api, StatsGroup* group, MemoryGroupId memGroupId)
    : mStatsGroup(group),
      mStatsAPI(api),
      mKeyScopeStatsValueMap(memGroupId, "StatsView::mKeyScopeStatsValueMap"),
      mEntityIDList(memGroupId, "StatsView::mEntityIDList"),
      mMemGroupId(memGroupId) {}

StatsView::~StatsView() {
    JobScheduler* scheduler = mStatsAPI->getVexorHub()->getScheduler();
    // Jobs tied to this view, such as the stream timeout or the answer to a refused refresh, would
    // otherwise run on a freed object.
    scheduler->removeByAssociatedObject(this);
    if (mResultCbId != 0)
        scheduler->removeFunctorFromDirectory(mResultCbId);
    // The creator's functor waits for the first refresh, which dies with the view.
    if (mCreateCbId != 0)
        scheduler->removeFunctorFromDirectory(mCreateCbId);
    if (mStatsGroup != nullptr)
        mStatsGroup->unregisterView(this);
    clearValues();
}

void StatsView::release() { QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), this); }

void StatsView::setViewId() { mViewId = mStatsAPI->getNextViewId(); }

void StatsView::clearValues() {
    // The map owns its values, so pointers handed out by getStatValues end here.
    for (auto& entry : mKeyScopeStatsValueMap)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), entry.second);
    mKeyScopeStatsValueMap.clear();
}

JobId StatsView::refresh(const ViewCb& callback, const uint32_t* entityIds, uint32_t count, int32_t periodType,
                         int32_t periodOffset, const ScopeNameValueList* scopes, uint32_t contextId,
                         const AggregateCalcFlags* aggregateFlags, int32_t time, int32_t periodCtr) {
    if (!mDoneFlag)
        return refresh(callback, scopes);  // refused below: the parameters of the pending one stay
    mEntityIDList.clear();
    if (entityIds != nullptr && mEntityIDList.reserve(count)) {
        for (uint32_t i = 0; i < count; ++i)
            mEntityIDList.push_back(entityIds[i]);
    }
    mPeriodType = periodType;
    mPeriodOffset = periodOffset;
    mTime = time;
    mPeriodCtr = periodCtr;
    mContextId = contextId;
    mAggregateCalcFlags = aggregateFlags != nullptr ? aggregateFlags->getBits() : 0;
    return refresh(callback, scopes);
}

JobId StatsView::refresh(const ViewCb& callback, const ScopeNameValueList* scopes) {
    JobScheduler* scheduler = mStatsAPI->getVexorHub()->getScheduler();
    ComponentManager* manager = mStatsAPI->getVexorHub()->getComponentManager(0);
    auto* stats = manager ? static_cast<StatsComponent*>(manager->getStatsComponent()) : nullptr;
    // Built before the checks because checkScopes writes the accepted scope values straight into
    // its unit map.
    GetStatsByGroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    // A second refresh would share this view id: the pending stream would
    // fill its values and complete it.
    VexorError refused = !mDoneFlag                                           ? VexorError(SDK_ERR_IN_PROGRESS)
                         : stats == nullptr                                   ? VexorError(SDK_ERR_NOT_CONNECTED)
                         : !checkScopes(scopes, request.getKeyScopeUnitMap()) ? VexorError(STATS_ERR_BAD_SCOPE_INFO)
                                                                              : VexorError(ERR_OK);
    if (refused != ERR_OK) {
        // A refusal is answered through the scheduler under a job id of its own; the values
        // already held and any pending refresh stay untouched.
        JobId id = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, refused, id, this, this, 0, id);
        return id;
    }
    for (uint32_t id : mEntityIDList)
        request.getEntityIds().push_back(id);
    request.setContextId(mContextId);
    request.setGroupName(mStatsGroup->getName());
    request.setPeriodOffset(mPeriodOffset);
    request.setTime(mTime);
    request.setPeriodCtr(mPeriodCtr);
    request.setPeriodType(mPeriodType);
    request.setViewId(mViewId);
    request.getAggrFlags().setBits(mAggregateCalcFlags);
    // Emptied once the request is accepted: copyStatValues skips a key it already holds, so old
    // values left here would shut out the new ones.
    clearValues();
    mDoneFlag = false;
    // finish fetches the callback by this id; getStatsByGroupAsyncCb ignores the copy that travels
    // with the request.
    mResultCbId = scheduler->addFunctorToDirectory(callback);
    mJobId = stats->getStatsByGroupAsync<ViewCb>(request, MakeFunctor(this, &StatsView::getStatsByGroupAsyncCb),
                                                 callback, JobId(), 10000);
    return mJobId;
}

// Walks the group's units, finds the caller's value for each user-specified one, checks it against
// the server's key scopes and adds it to units. A false result can leave units partly filled;
// refresh then drops the whole request.
bool StatsView::checkScopes(const ScopeNameValueList* scopes, ScopeNameValueMap& units) const {
    const ScopeNameValueMap* unitMap = mStatsGroup->getScopeUnitMap();
    const KeyScopes* keyScopes = mStatsAPI->getKeyScopes();
    const uint32_t given = scopes ? scopes->size() : 0;
    // With no key scopes to check against, the one acceptable case is a group without units and a
    // caller without scopes.
    if (keyScopes == nullptr)
        return (unitMap == nullptr || unitMap->empty()) && given == 0;
    uint32_t userSpecified = 0;
    for (const auto& unit : *unitMap) {
        if (std::strcmp(unit.second.c_str(), SCOPE_VALUE_USER_SPECIFIED) != 0)
            continue;
        ++userSpecified;
        const char* chosen = nullptr;
        // The first entry with the name wins, and case is ignored here, while the key-scope lookup
        // below needs an exact match.
        for (uint32_t i = 0; scopes && i < scopes->size() && chosen == nullptr; ++i)
            if (vexor_stricmp((*scopes)[i]->mScopeName, unit.first.c_str()) == 0)
                chosen = (*scopes)[i]->mScopeValue;
        const KeyScopeItem* item = nullptr;
        for (const auto& scope : keyScopes->getKeyScopesMap())
            if (std::strcmp(scope.first.c_str(), unit.first.c_str()) == 0)
                item = scope.second;
        if (item == nullptr || chosen == nullptr)
            return false;
        // The total value passes for a scope of either kind, before its list is looked at.
        bool valid = vexor_stricmp(chosen, KEY_SCOPE_TOTAL) == 0;
        const auto& allowed = item->getKeyScopeList();
        if (!valid && item->getKeyScopeType() == KEY_SCOPE_TYPE_NUMERIC) {
            // A numeric scope lists its range; a low end of 0 admits only "total".
            if (allowed.size() >= 2) {
                // With a list of "1" and "10", a choice of "7" passes and "11" fails; "abc" reads
                // as 0 and fails too.
                int low = std::atoi(allowed[0].c_str());
                int high = std::atoi(allowed[1].c_str());
                int value = std::atoi(chosen);
                valid = low != 0 && low <= value && value <= high;
            }
        } else if (!valid) {
            for (uint32_t i = 0; i < allowed.size() && !valid; ++i)
                valid = vexor_stricmp(chosen, allowed[i].c_str()) == 0;
        }
        if (!valid)
            return false;
        units.insert({unit.first, TdfString<33>(chosen, MEM_GROUP_FRAMEWORK_TEMP)});
    }
    // Each user-specified unit has a value by now, so a difference means surplus entries: two such
    // units and three given scopes, one with an unknown name, give 2 against 3 and a refusal.
    return userSpecified == given;
}

void StatsView::getStatsByGroupAsyncCb(VexorError error, JobId, ViewCb) {
    // The stream may have completed the refresh before the reply is handled; starting a timeout
    // then would leave it running for a finished refresh.
    if (mDoneFlag)
        return;
    if (error != ERR_OK) {
        finish(error);
        return;
    }
    // The reply only acknowledges; bound the wait for the stream's last record.
    mTimeoutJob = mStatsAPI->getVexorHub()->getScheduler()->scheduleMethod(this, &StatsView::onStreamTimeout, this,
                                                                           STREAM_TIMEOUT_MS);
}

void StatsView::onStreamTimeout() {
    // This job is the one now running, so its id is cleared to keep finish from removing it.
    mTimeoutJob = JobId();
    if (!mDoneFlag)
        finish(SDK_ERR_RPC_TIMEOUT);
}

void StatsView::completeStream() {
    if (!mDoneFlag)
        finish(ERR_OK);
}

void StatsView::finish(VexorError error) {
    JobScheduler* scheduler = mStatsAPI->getVexorHub()->getScheduler();
    if (mTimeoutJob.get() != 0) {
        scheduler->removeJob(mTimeoutJob);
        mTimeoutJob = JobId();
    }
    mDoneFlag = true;
    // The callback may start another refresh or release the view, as StatsGroup does when the
    // first refresh fails. So the timeout, flag and callback id are settled beforehand, and the
    // call comes last.
    ViewCb callback;
    uint32_t callbackId = mResultCbId;
    mResultCbId = 0;
    if (scheduler->getFunctorFromDirectory(callbackId, callback, true))
        callback(error, mJobId, this);
}

void StatsView::copyStatValues(const KeyScopedStatValues* values) {
    // A record with an empty key is dropped, and for a repeated key the first record stays.
    if (values == nullptr || values->getKeyString()[0] == 0 || find(values->getKeyString()) != nullptr)
        return;
    StatValues* copy = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                            "StatsView::StatValues", allocationFlags(mMemGroupId)) StatValues(mMemGroupId);
    if (copy == nullptr)
        return;
    values->getStatValues().copyInto(*copy, true);
    // The map takes ownership only when the insert succeeds; otherwise the copy is freed here.
    if (!mKeyScopeStatsValueMap.insert({TdfString<1025>(values->getKeyString(), MEM_GROUP_FRAMEWORK_TEMP), copy})
             .second)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), copy);
}

StatValues* StatsView::find(const char* key) const {
    // The map's comparator ignores case, so keys that differ only in case reach the same values.
    auto found = mKeyScopeStatsValueMap.find(TdfString<1025>(key, MEM_GROUP_FRAMEWORK_TEMP));
    return found != mKeyScopeStatsValueMap.end() ? found->second : nullptr;
}

StatValues* StatsView::getStatValues() const { return find(SCOPE_NAME_NONE); }

StatValues* StatsView::getStatValues(const char* name1, const char* value1, const char* name2,
                                     const char* value2) const {
    auto text = [](const char* given) { return given != nullptr ? given : ""; };
    // The list below holds pointers to these pairs, so they must outlive it. Null arguments become
    // empty texts.
    ScopeNameValue pairs[2] = {{const_cast<char*>(text(name1)), const_cast<char*>(text(value1))},
                               {const_cast<char*>(text(name2)), const_cast<char*>(text(value2))}};
    ScopeNameValueList list(MEM_GROUP_FRAMEWORK_TEMP, "StatsView::nameValueVector");
    StatValues* values = nullptr;
    char key[1024] = {};
    // A failed push or key build leaves values null, which is logged and returned like a key that
    // was not found.
    if (list.push_back(&pairs[0]) && list.push_back(&pairs[1]) &&
        genStatValueMapKeyForUnitMap(&list, key, sizeof(key)))
        values = find(key);
    if (values == nullptr)
        Debug::Logf("[StatsAPI] Warning: No stats retrieved for keyscope (%s,%s) values (%s, %s)\n", text(name1),
                    text(name2), text(value1), text(value2));
    return values;
}

StatValues* StatsView::getStatValues(const char* value) const {
    const ScopeNameValueMap* units = mStatsGroup != nullptr ? mStatsGroup->getScopeUnitMap() : nullptr;
    if (units == nullptr || units->empty())
        return nullptr;
    // The caller gives just a value; the name is that of the first unit in the map's order, even
    // when the group has several.
    const char* name = units->begin()->first.c_str();
    const char* given = value != nullptr ? value : "";
    char key[1024] = {};
    StatValues* values = genStatValueMapKeyForUnit(name, given, key, sizeof(key)) ? find(key) : nullptr;
    if (values == nullptr)
        Debug::Logf("[StatsAPI] Warning: No stats retrieved for keyscope (%s) value (%s)\n", name, given);
    return values;
}

StatValues* StatsView::getStatValues(const ScopeNameValueList* scopes) const {
    char key[1024] = {};
    // A null list skips the key build and ends in the same warning and null result as a missing
    // key.
    StatValues* values =
        scopes != nullptr && genStatValueMapKeyForUnitMap(scopes, key, sizeof(key)) ? find(key) : nullptr;
    if (values == nullptr)
        Debug::Logf("[StatsAPI] Warning: No stats retrieved for keyscope values\n");
    return values;
}

}  // namespace Stats
}  // namespace Vexor
