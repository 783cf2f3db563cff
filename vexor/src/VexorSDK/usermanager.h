// The client's cache of users: at most one User per non-zero id, reference
// counted by its holders; users nobody holds stay in a bounded lookup cache
// (most recently acquired first, evicted from the back). The user objects
// come from one pool of MaxCachedUserCount (default 32) made at start-up;
// when every pooled user is referenced, further users go to overflow
// storage from the memory group's allocator (freed back to it), so
// acquireUser fails only when that allocator has nothing left. The manager also
// keeps one LocalUser per authenticated local user index, handles the
// user-sessions notifications of every index and tells its extended-data
// listeners when a cached user's extended data change.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/user.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class GeoLocationData;
class LookupUsersRequest;
class UserDataResponse;
class UserData;
class UserIdentification;
class UserSessionDisconnectReason;
class UserSessionExtendedDataUpdate;
class UserSessions;
class VexorHub;

namespace UserManager {

class ExtendedUserDataInfoChangeListener {
public:
    virtual void onExtendedUserDataInfoChanged(uint32_t userId) = 0;
    virtual ~ExtendedUserDataInfoChangeListener() = default;
};

class UserManager : public VexorStateEventHandler {
public:
    enum { MAX_CACHED_USERS = 32, MIN_CACHED_USER_REFRESH_INTERVAL_MS = 250, MIN_HASH_BUCKETS = 67 };

    UserManager(VexorHub* hub, MemoryGroupId memGroupId);
    ~UserManager() override;
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // Finds the user by id, else by external id, else by name (a user found
    // by name only when its id is 0 or the given one), refreshes it, then
    // takes a reference (HOLD_REFERENCE, or a user already referenced) or
    // keeps it in the lookup cache. A new user at the pool's size evicts the
    // oldest unreferenced user, or takes overflow storage when none is;
    // null only when the allocator gives no overflow storage.
    User* acquireUser(uint32_t id, const char* name, uint64_t externalId, int64_t accountId, uint32_t accountLocale,
                      const char* personaId, User::UserType type);
    User* acquireUser(const UserIdentification& identification, User::UserType type);
    // The identification form, then the reply's extended data and online
    // flag, and the user stamped as refreshed now.
    User* acquireUser(const UserData* data, User::UserType type);

    // Lookups answer through their callback, never inside the call, under
    // the job id they return. A valid cached user answers in the next
    // scheduler pass, found again by id then (gone: USER_ERR_USER_NOT_FOUND);
    // any other lookup asks the server and caches the reply.
    typedef Functor3<VexorError, JobId, const User*> UserCb;
    typedef Functor3<VexorError, JobId, bool> OnlineCb;
    // The record is valid only during the call; null on error.
    typedef Functor3<VexorError, JobId, const GeoLocationData*> GeoCb;
    typedef Functor2<VexorError, JobId> DoneCb;
    JobId lookupUserByName(const char* name, const UserCb& callback);
    JobId lookupUserByVexorId(uint32_t id, const UserCb& callback);
    JobId lookupUserByExternalId(uint64_t externalId, const UserCb& callback);
    JobId fetchUserExtendedData(uint32_t id, const UserCb& callback);
    JobId checkUserOnlineStatus(uint32_t id, const OnlineCb& callback);
    // Several users: cache answers first in key order, then the reply's users
    // in reply order; a key the server does not know has no entry. The
    // vector is valid only during the call. Keys that would not fit the
    // cache answer ERR_SYSTEM with the cache answers, and nothing is sent.
    typedef Vexor::vector<User*> UserVector;
    typedef Functor3<VexorError, JobId, const UserVector&> UsersCb;
    JobId lookupUsersByVexorId(const Vexor::vector<uint32_t>& ids, const UsersCb& callback);
    JobId lookupUsersByName(const Vexor::vector<const char*>& names, const UsersCb& callback);
    JobId lookupUsersByExternalId(const Vexor::vector<uint64_t>& externalIds, const UsersCb& callback);
    JobId lookupUsersByAccountId(const Vexor::vector<int64_t>& accountIds, const UsersCb& callback);
    JobId lookupUsersGeoIPData(uint32_t id, const GeoCb& callback);
    JobId overrideUsersGeoIPData(const GeoLocationData* data, const DoneCb& callback);
    // Pairs the user's positional LatencyList with the local client's ping
    // sites (in alias order) into `out`; false, `out` empty, when the user,
    // its extended data or a matching count is missing.
    bool getQosPingSitesLatency(uint32_t userId,
                                TdfPrimitiveMap<TdfString<65>, int32_t, false, false, TdfStringCompareIgnoreCase>& out) const;
    // Drops one reference; a user left without any is destroyed.
    void releaseUser(const User* user);
    User* getUserById(uint32_t id) const;
    User* getUserByExternalId(uint64_t externalId) const;
    // Compared without regard to letter case.
    User* getUserByName(const char* name) const;
    LocalUser* getLocalUser(uint32_t userIndex) const;
    // A complete user that is referenced, or was refreshed from the server
    // within the refresh interval.
    bool isValidUser(const User* user) const;
    void setCachedUserRefreshInterval(uint32_t intervalMs);
    uint32_t getCachedUserRefreshInterval() const { return mCachedUserRefreshIntervalMs; }
    void clearLookupCache();
    uint32_t getUserCount() const { return mUserCount; }
    uint32_t getMaxCachedUserCount() const { return mMaxCachedUserCount; }
    uint32_t getCachedUserCount() const;

    void addListener(ExtendedUserDataInfoChangeListener* listener) { mListeners.addDispatchee(listener); }
    void removeListener(ExtendedUserDataInfoChangeListener* listener) { mListeners.removeDispatchee(listener); }

    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorStateProvider::VexorState oldState,
                            VexorStateProvider::VexorState newState, VexorError error) override;

    // The user-sessions notification handlers, installed on every user index.
    void onExtendedDataUpdated(const UserSessionExtendedDataUpdate* update);
    void onUserAdded(const UserIdentification* identification);
    void onUserUnsubscribed(const UserIdentification* identification);
    void onUserSessionDisconnected(const UserSessionDisconnectReason* reason);

    VexorHub* getHub() const { return mHub; }
    MemoryGroupId getMemGroupId() const { return mMemGroupId; }

private:
    // Lookups go through the user-sessions component of user index 0.
    UserSessions* sessionsOfUserZero() const;
    // A valid cached user answers from the cache; otherwise lookupUser for the key.
    JobId lookupOneUser(const User* cached, const UserIdentification& key, const UserCb& callback);
    void deliverCachedUser(UserCb callback, uint32_t userId, JobId jobId);
    // The ids of the cache answers travel with the request; the users are
    // found again by id when the answer is delivered.
    typedef Vexor::vector<uint32_t> UserIdVector;
    // A valid cached user's id goes into the cache answers, any other key
    // into the request.
    template <typename Key, typename Find, typename SetKey>
    JobId lookupUsersByKey(const Vexor::vector<Key>& keys, int32_t lookupType, Find find, SetKey setKey,
                           const UsersCb& callback);
    JobId internalLookupUsers(const LookupUsersRequest& request, const UserIdVector& cachedIds,
                              const UsersCb& callback);
    void deliverCachedUsers(UsersCb callback, UserIdVector cachedIds, JobId jobId, VexorError error);
    void internalLookupUsersCb(const UserDataResponse* reply, VexorError error, JobId jobId, UsersCb callback,
                               UserIdVector cachedIds);
    void deliverCachedOnline(OnlineCb callback, uint32_t userId, JobId jobId);
    void internalLookupUserCb(const UserData* reply, VexorError error, JobId jobId, UserCb callback);
    void internalCheckUserOnlineStatusCb(const UserData* reply, VexorError error, JobId jobId, OnlineCb callback);
    void internalLookupUserGeoIPDataCb(const GeoLocationData* reply, VexorError error, JobId jobId, GeoCb callback);
    void internalOverrideUserGeoIPDataCb(VexorError error, JobId jobId, DoneCb callback);

    struct UserList {
        User* front = nullptr;
        User* back = nullptr;
    };
    static void pushFront(UserList& list, User* user);
    static void unlink(UserList& list, User* user);
    UserList& listOf(const User* user) { return user->mReferenceCount != 0 ? mReferencedUsers : mCachedUsers; }
    void hashInsert(User* user);
    void hashRemove(User* user);
    User* scanLists(bool (*match)(const User*, const void*), const void* key) const;
    void destroyUser(User* user);
    // Storage for one user: a free pool slot, else overflow storage from
    // the memory group's allocator (null when it has none); given back to
    // whichever it came from.
    void* takeStorage();
    void giveBackStorage(void* storage);
    void destroyLocalUser(uint32_t userIndex);

    Dispatcher<ExtendedUserDataInfoChangeListener, 8> mListeners;
    VexorHub* mHub;
    MemoryGroupId mMemGroupId;
    // Pool storage: one block of mMaxCachedUserCount users, a free list
    // threaded through the unused slots.
    void* mPoolBlock = nullptr;
    void* mPoolFree = nullptr;
    LocalUser** mLocalUsers = nullptr;
    uint32_t mLocalUserCount = 0;
    // Users by id: at least 67 buckets, one per pooled user beyond that.
    User** mUsersById = nullptr;
    uint32_t mBucketCount = 0;
    UserList mReferencedUsers;
    UserList mCachedUsers;
    uint32_t mUserCount = 0;
    uint32_t mMaxCachedUserCount;
    uint32_t mCachedUserRefreshIntervalMs = 1000;
};

}  // namespace UserManager
}  // namespace Vexor
