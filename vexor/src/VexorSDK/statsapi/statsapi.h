// The stats API (id 2, memory group 4). It shares the Stats proxy with the
// leaderboard API (whichever is created first creates it) and follows user
// 0's state. It fetches and caches the server's stats-group list and
// key-scope map; answers come on a later idle, never inside the call. A
// request made while the same record's request is outstanding is parked and
// answered with that request's result (the record, or its error and null).
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/statsapi/statserrors.h"

namespace Vexor {
namespace UserManager {
class User;
}
namespace Stats {

class KeyScopeItem;
class KeyScopedStatValues;
class KeyScopes;
class StatGroupList;
class StatGroupResponse;
class StatsGroup;

class StatsAPI : public GroupAPI {
public:
    enum : uint16_t { API_ID = 2 };
    typedef Functor3<VexorError, JobId, const StatGroupList*> GetStatsGroupListCb;
    typedef Functor3<VexorError, JobId, const KeyScopes*> GetKeyScopesCb;
    typedef Functor3<VexorError, JobId, StatsGroup*> GetStatsGroupCb;
    typedef TdfStructMap<TdfString<33>, KeyScopeItem, false, qxstl::less<TdfString<33>>> KeyScopesMap;

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator);

    StatsAPI(VexorHub* hub, MemoryGroupId memGroupId);
    ~StatsAPI() override;

    JobId requestStatsGroupList(const GetStatsGroupListCb& callback);
    JobId requestKeyScopes(const GetKeyScopesCb& callback);
    // The cached group of that name (byte for byte), or a getStatGroup request.
    JobId requestStatsGroup(const GetStatsGroupCb& callback, const char* name);
    StatsGroup* findStatsGroup(const char* name) const;
    // Routes notification 50 to its view; public for the fuzz target.
    void onGetStatsAsyncNotification(const KeyScopedStatValues* values);
    // What a getStatGroup reply does: the group, made and cached by name;
    // public for the fuzz target.
    void getStatGroupCb(const StatGroupResponse* response, VexorError error, JobId jobId, GetStatsGroupCb callback);
    const StatGroupList* getStatsGroupList() const { return mStatGroupList.record; }
    const KeyScopes* getKeyScopes() const { return mKeyScopes.record; }
    // The held record's key-scope map (empty while its request is out), or null.
    const KeyScopesMap* getKeyScopesMap() const;
    uint32_t getNextViewId() { return ++mViewIdCounter; }

    // Cancels the API's requests (their callers get SDK_ERR_RPC_CANCELED
    // inside this call) and drops the group list; completed key scopes stay.
    void releaseStatsGroupList();
    void releaseKeyScope();

    // A user's stat values are its extended data under component 7; skills
    // and DNF values are read the same way, under their own keys.
    static bool hasStats(const UserManager::User* user);
    static bool hasSkills(const UserManager::User* user) { return hasStats(user); }
    static bool hasDnf(const UserManager::User* user) { return hasStats(user); }
    static bool getUserStat(const UserManager::User* user, uint16_t key, int32_t& value);
    static bool getUserSkill(const UserManager::User* user, uint16_t key, int32_t& value) {
        return getUserStat(user, key, value);
    }
    static bool getUserDnf(const UserManager::User* user, uint16_t key, int32_t& value) {
        return getUserStat(user, key, value);
    }
    // The same for the local user at `userIndex` (false when there is none).
    bool hasLocalStats(uint32_t userIndex) const { return hasStats(localUser(userIndex)); }
    bool hasLocalSkills(uint32_t userIndex) const { return hasLocalStats(userIndex); }
    bool hasLocalDnf(uint32_t userIndex) const { return hasLocalStats(userIndex); }
    bool getLocalUserStat(uint16_t key, int32_t& value, uint32_t userIndex) const {
        return getUserStat(localUser(userIndex), key, value);
    }
    bool getLocalUserSkill(uint16_t key, int32_t& value, uint32_t userIndex) const {
        return getLocalUserStat(key, value, userIndex);
    }
    bool getLocalUserDnf(uint16_t key, int32_t& value, uint32_t userIndex) const {
        return getLocalUserStat(key, value, userIndex);
    }

    void deactivate() override;
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;

    // One cached reply record and the callers waiting for its request.
    template <typename Record>
    struct Cached {
        typedef Functor3<VexorError, JobId, const Record*> Callback;
        struct Parked {
            Callback callback;
            JobId jobId;
        };
        explicit Cached(MemoryGroupId memGroupId) : parked(memGroupId, "StatsAPI::parked") {}
        Record* record = nullptr;
        bool pending = false;
        JobId requestId;
        vector<Parked> parked;
    };

private:
    template <typename Record>
    JobId request(Cached<Record>& cached, const typename Cached<Record>::Callback& callback);
    template <typename Record>
    void complete(Cached<Record>& cached, VexorError error, JobId jobId,
                  const typename Cached<Record>::Callback& callback);
    template <typename Record>
    void drop(Cached<Record>& cached);
    template <typename Record>
    void abandon(Cached<Record>& cached);
    void getStatGroupListCb(const StatGroupList* list, VexorError error, JobId jobId, GetStatsGroupListCb callback);
    void getStatKeyScopeCb(const KeyScopes* scopes, VexorError error, JobId jobId, GetKeyScopesCb callback);
    void destroyGroups();

    Cached<StatGroupList> mStatGroupList;
    Cached<KeyScopes> mKeyScopes;
    // Keys point into each group's own copy of its name.
    vector_map<const char*, StatsGroup*, NameLess> mStatsGroupTable;
    uint32_t mViewIdCounter = 0;
};

}  // namespace Stats
}  // namespace Vexor
