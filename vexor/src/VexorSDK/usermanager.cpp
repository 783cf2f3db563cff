/*
 * Keeps each user in one of two lists: unreferenced users, which may be evicted, and referenced
 * ones, which stay until their last reference goes. acquireUser() finds or creates a user and puts
 * it at the front of its list; releaseUser() drops a reference and destroys the user when none is
 * left. A bucket table finds users by id, while names and external ids are found by walking the
 * lists. Hub state changes and session notifications take and drop references. The lookups answer
 * from this store when an entry is fresh, and otherwise ask the server and store its reply.
 */
#include "VexorSDK/usermanager.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/rpcjob.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"
#include "usersessions.h"

#include <TavvySDK/tavvysock/tavvylib.h>

#include <cinttypes>
#include <cstring>
#include <new>

namespace Vexor {
namespace UserManager {

namespace {

// A matcher for scanLists(); the key points to the caller's own uint64_t and is read only during
// the scan.
bool matchesExternalId(const User* user, const void* key) {
    return user->getExternalId() == *static_cast<const uint64_t*>(key);
}

// Names match without regard to case, so "Bravo" finds a user stored as "bravo".
bool matchesName(const User* user, const void* key) {
    return vexor_stricmp(user->getName(), static_cast<const char*>(key)) == 0;
}

}  // namespace

UserManager::UserManager(VexorHub* hub, MemoryGroupId memGroupId)
    : mHub(hub), mMemGroupId(memGroupId), mMaxCachedUserCount(hub->getInitParams().MaxCachedUserCount) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    mLocalUserCount = hub->getNumUsers();
    if (mLocalUserCount != 0 && allocator != nullptr) {
        void* block = allocator->Alloc(sizeof(LocalUser*) * mLocalUserCount, "UserManager::mLocalUserVector",
                                       allocationFlags(mMemGroupId));
        mLocalUsers = static_cast<LocalUser**>(block);
        // A null entry means that the index has no authenticated user; getLocalUser() hands it out
        // as such. If the array could not be allocated, the count of 0 makes onVexorStateChange()
        // ignore every index.
        if (mLocalUsers != nullptr)
            std::memset(mLocalUsers, 0, sizeof(LocalUser*) * mLocalUserCount);
        else
            mLocalUserCount = 0;
    }
    // Runs over the hub's count and not mLocalUserCount, which may just have been set to 0. The
    // destructor uses the same bound, so each registration made here is undone there.
    for (uint32_t index = 0; index < hub->getNumUsers(); ++index) {
        hub->addUserStateEventHandler(this, index);
        ComponentManager* components = hub->getComponentManager(index);
        auto* sessions = components ? static_cast<UserSessions*>(components->getUserSessions()) : nullptr;
        if (sessions == nullptr)
            continue;
        sessions->setUserSessionExtendedDataUpdateHandler(
            UserSessions::UserSessionExtendedDataUpdateCb(this, &UserManager::onExtendedDataUpdated));
        sessions->setUserAddedHandler(UserSessions::UserAddedCb(this, &UserManager::onUserAdded));
        sessions->setUserSessionUnsubscribedHandler(
            UserSessions::UserSessionUnsubscribedCb(this, &UserManager::onUserUnsubscribed));
        sessions->setUserSessionDisconnectedHandler(
            UserSessions::UserSessionDisconnectedCb(this, &UserManager::onUserSessionDisconnected));
    }
    if (mMaxCachedUserCount == 0) {
        Debug::Logf("[UserManager] MaxCachedUsers not specified in VexorHub::InitParameters, using default "
                    "MAX_CACHED_USERS == %u instead\n",
                    static_cast<uint32_t>(MAX_CACHED_USERS));
        mMaxCachedUserCount = MAX_CACHED_USERS;
    }
    // The table is as large as the user limit, made odd: a limit of 1000 gives 1001 buckets, and
    // 1001 stays 1001. Small limits get MIN_HASH_BUCKETS. The count must not change later, as it
    // decides the bucket of each id.
    mBucketCount = mMaxCachedUserCount > uint32_t(MIN_HASH_BUCKETS) ? (mMaxCachedUserCount | 1u) : uint32_t(MIN_HASH_BUCKETS);
    if (allocator != nullptr) {
        mUsersById = static_cast<User**>(allocator->Alloc(static_cast<uint32_t>(sizeof(User*)) * mBucketCount,
                                                          "UserManager::mUsersById", allocationFlags(mMemGroupId)));
    }
    if (mUsersById == nullptr) {
        mMaxCachedUserCount = 0;
        return;
    }
    std::memset(mUsersById, 0, sizeof(User*) * mBucketCount);
    if (allocator != nullptr)
        mPoolBlock = allocator->Alloc(static_cast<uint32_t>(sizeof(User)) * mMaxCachedUserCount, "UserPool",
                                      allocationFlags(mMemGroupId));
    // Without a pool the free list stays empty and the limit is 0, so takeStorage() allocates each
    // user singly and internalLookupUsers() refuses to send requests.
    if (mPoolBlock == nullptr) {
        mMaxCachedUserCount = 0;
        return;
    }
    // Thread the free list through the slots, first slot first.
    User* slots = static_cast<User*>(mPoolBlock);
    // Counting down leaves slot 0 at the head. With three slots, slot 2 links to null, 1 to 2 and
    // 0 to 1, so they are handed out as 0, 1, 2. A free slot holds no User; its first bytes store
    // the link.
    for (uint32_t i = mMaxCachedUserCount; i-- > 0;) {
        void* slot = &slots[i];
        *static_cast<void**>(slot) = mPoolFree;
        mPoolFree = slot;
    }
}

// Teardown runs from the outside in: first whatever could still call into this object, then the
// users, then the memory they live in.
UserManager::~UserManager() {
    // Cached lookup answers wait in the scheduler as jobs bound to this object; one that ran later
    // would call a method on a destroyed manager.
    mHub->getScheduler()->removeByAssociatedObject(this);
    for (uint32_t index = 0; index < mHub->getNumUsers(); ++index) {
        mHub->removeUserStateEventHandler(this, index);
        ComponentManager* components = mHub->getComponentManager(index);
        auto* sessions = components ? static_cast<UserSessions*>(components->getUserSessions()) : nullptr;
        if (sessions == nullptr)
            continue;
        // Empty callbacks replace those the constructor set, so the session object keeps no
        // pointer to this manager.
        sessions->setUserSessionExtendedDataUpdateHandler(UserSessions::UserSessionExtendedDataUpdateCb());
        sessions->setUserAddedHandler(UserSessions::UserAddedCb());
        sessions->setUserSessionUnsubscribedHandler(UserSessions::UserSessionUnsubscribedCb());
        sessions->setUserSessionDisconnectedHandler(UserSessions::UserSessionDisconnectedCb());
    }
    while (mCachedUsers.front != nullptr)
        destroyUser(mCachedUsers.front);
    // Users that still have holders are logged and destroyed whatever their count, so pointers
    // kept by those holders are dead from here on. The references of local users still signed in
    // show up here too.
    while (mReferencedUsers.front != nullptr) {
        User* user = mReferencedUsers.front;
        Debug::Logf("[UserManager] Warning! User(%u, %s) reference count is: %u at shutdown\n", user->getId(),
                    user->getName(), user->getReferenceCount());
        destroyUser(user);
    }
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    // The users behind these entries are already destroyed. Deleting a LocalUser does not follow
    // its user pointer, so this order holds as long as LocalUser has no destructor that does.
    for (uint32_t index = 0; index < mLocalUserCount; ++index) {
        // The LocalUser objects come from MEM_GROUP_FRAMEWORK but the array that holds them from
        // mMemGroupId, so each goes back to its own allocator.
        if (mLocalUsers[index] != nullptr)
            QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_FRAMEWORK), mLocalUsers[index]);
    }
    // Freed last: destroying a user still edits the bucket table and writes to the pool.
    if (allocator != nullptr) {
        if (mLocalUsers != nullptr)
            allocator->Free(mLocalUsers, 0);
        if (mPoolBlock != nullptr)
            allocator->Free(mPoolBlock, 0);
        if (mUsersById != nullptr)
            allocator->Free(mUsersById, 0);
    }
}

// The user must be in neither list, since both of its hooks are overwritten. In an empty list it
// becomes the back as well as the front.
void UserManager::pushFront(UserList& list, User* user) {
    user->mListPrev = nullptr;
    user->mListNext = list.front;
    if (list.front != nullptr)
        list.front->mListPrev = user;
    else
        list.back = user;
    list.front = user;
}

// The list must be the one the user is in. For a user at either end the list's own front or back
// is rewritten, so naming the other list would damage both.
void UserManager::unlink(UserList& list, User* user) {
    if (user->mListPrev != nullptr)
        user->mListPrev->mListNext = user->mListNext;
    else
        list.front = user->mListNext;
    if (user->mListNext != nullptr)
        user->mListNext->mListPrev = user->mListPrev;
    else
        list.back = user->mListPrev;
    user->mListPrev = user->mListNext = nullptr;
}

// Expects a nonzero id. If the id is already in the table, the older entry stays and this user can
// be reached through the lists only.
void UserManager::hashInsert(User* user) {
    User*& bucket = mUsersById[user->mId % mBucketCount];
    for (User* at = bucket; at != nullptr; at = at->mHashNext) {
        if (at->mId == user->mId)
            return;
    }
    user->mHashNext = bucket;
    bucket = user;
}

// Walks the links and not the users, so the first entry of a bucket needs no special case. It
// compares pointers, so removing a user that hashInsert() turned away leaves the entry with the
// same id alone.
void UserManager::hashRemove(User* user) {
    for (User** at = &mUsersById[user->mId % mBucketCount]; *at != nullptr; at = &(*at)->mHashNext) {
        if (*at == user) {
            *at = user->mHashNext;
            user->mHashNext = nullptr;
            return;
        }
    }
}

// Id 0 stands for "not known yet"; such users are kept out of the table and are found by name or
// external id. Finding a user does not move it in its list, so this does not protect it from
// eviction.
User* UserManager::getUserById(uint32_t id) const {
    if (id == 0 || mUsersById == nullptr)
        return nullptr;
    for (User* at = mUsersById[id % mBucketCount]; at != nullptr; at = at->mHashNext) {
        if (at->mId == id)
            return at;
    }
    return nullptr;
}

// Visits every user in the worst case, unreferenced ones first, and returns the first match.
User* UserManager::scanLists(bool (*match)(const User*, const void*), const void* key) const {
    for (const UserList* list : {&mCachedUsers, &mReferencedUsers}) {
        for (User* at = list->front; at != nullptr; at = at->mListNext) {
            if (match(at, key))
                return at;
        }
    }
    return nullptr;
}

User* UserManager::getUserByExternalId(uint64_t externalId) const { return scanLists(&matchesExternalId, &externalId); }

User* UserManager::getUserByName(const char* name) const {
    return name != nullptr ? scanLists(&matchesName, name) : nullptr;
}

// Counts the unreferenced users only, by walking their list; mUserCount covers both lists.
uint32_t UserManager::getCachedUserCount() const {
    uint32_t count = 0;
    for (User* at = mCachedUsers.front; at != nullptr; at = at->mListNext)
        ++count;
    return count;
}

// Looks for the user by id, then external id, then name, and creates one when all three miss.
// Returns null only when no storage can be had. The result sits at the front of its list, which
// makes it the last candidate for eviction.
User* UserManager::acquireUser(uint32_t id, const char* name, uint64_t externalId, int64_t accountId,
                               uint32_t accountLocale, const char* personaId, User::UserType type) {
    User* user = getUserById(id);
    if (user == nullptr && externalId != 0)
        user = getUserByExternalId(externalId);
    if (user == nullptr && name != nullptr && name[0] != 0) {
        // A name match that already carries another id is a different user.
        User* byName = getUserByName(name);
        // A stored "ann" with id 5 is not taken for a request for "ann" with id 9, which gets an
        // entry of its own. A stored "ann" with id 0 is taken and receives the id below.
        if (byName != nullptr && (byName->mId == 0 || byName->mId == id))
            user = byName;
    }
    if (user != nullptr) {
        // A user first seen without an id was left out of the table, so it enters once the id is
        // known; getUserById() could not find it otherwise.
        if (user->mId == 0 && id != 0) {
            user->mId = id;
            hashInsert(user);
        }
        // Name, persona id and locale only fill gaps, so a value already present wins over the new
        // one. Account id and external id are the reverse: any nonzero value overwrites.
        if (user->mName[0] == 0)
            user->setName(name);
        if (user->mPersonaId[0] == 0)
            user->setPersonaId(personaId);
        if (accountId != 0) {
            Debug::Logf("[UserManager] Update accountId('%" PRIu64 "'->'%" PRIu64 "')\n",
                        static_cast<uint64_t>(user->mAccountId), static_cast<uint64_t>(accountId));
            user->mAccountId = accountId;
        }
        if (externalId != 0) {
            Debug::Logf("[UserManager] Update externalId('%" PRIu64 "'->'%" PRIu64 "')\n", user->mExternalId,
                        externalId);
            user->mExternalId = externalId;
        }
        if (user->mAccountLocale == 0)
            user->mAccountLocale = accountLocale;
        // Taken out before the count below changes, since the count decides which list the user
        // goes back to.
        unlink(listOf(user), user);
    } else {
        // At the pool's size exactly: the least recently acquired unreferenced
        // user makes room; with none, the new user goes to overflow storage.
        // Above it (overflow in use) nobody is evicted.
        if (mUserCount == mMaxCachedUserCount) {
            // The back user has no references, so releaseUser() destroys it at once. With a limit
            // of 3 and three users held, the count falls to 2, the new user takes the freed place
            // and the count is 3 again.
            if (mCachedUsers.back != nullptr)
                releaseUser(mCachedUsers.back);
            else
                Debug::Logf("[UserManager] User object pool exhausted, using overflow storage\n");
        }
        void* slot = takeStorage();
        if (slot == nullptr) {
            Debug::Logf("[UserManager] No storage for user(%u)\n", id);
            return nullptr;
        }
        // Built in place in raw storage, which is why the code that frees a user calls the
        // destructor by hand and returns the storage separately.
        user = new (slot) User(id, name, externalId, accountId, accountLocale, personaId, mMemGroupId);
        if (id != 0)
            hashInsert(user);
        ++mUserCount;
    }
    if (type == User::HOLD_REFERENCE || user->mReferenceCount != 0) {
        // The counter has 16 bits: one more on 65535 would wrap to 0 and put a user that is still
        // held among those open to eviction.
        if (user->mReferenceCount == User::MAX_REFERENCES) {
            Debug::Logf("[UserManager] User(%u, %s) holds the most references (%u); no more are counted\n",
                        user->mId, user->mName, static_cast<uint32_t>(User::MAX_REFERENCES));
        } else {
            ++user->mReferenceCount;
        }
        pushFront(mReferencedUsers, user);
    } else {
        pushFront(mCachedUsers, user);
    }
    return user;
}

User* UserManager::acquireUser(const UserIdentification& identification, User::UserType type) {
    return acquireUser(identification.getVexorId(), identification.getName(), identification.getExternalId(),
                       identification.getAccountId(), identification.getAccountLocale(),
                       identification.getPersonaId(), type);
}

// The user must belong to this manager. One without references is destroyed outright, which is how
// eviction and clearLookupCache() use this method. A user whose last reference goes is destroyed
// too and does not move to the unreferenced list, so the caller must not touch the pointer
// afterwards.
void UserManager::releaseUser(const User* constUser) {
    if (constUser == nullptr)
        return;
    User* user = const_cast<User*>(constUser);
    if (user->mReferenceCount != 0) {
        // A count held at its most stays there: the user is never freed under a holder.
        if (user->mReferenceCount == User::MAX_REFERENCES)
            return;
        if (--user->mReferenceCount != 0)
            return;
        // The list is named outright: the count has just reached 0, but the user still sits among
        // the referenced ones.
        unlink(mReferencedUsers, user);
    } else {
        unlink(mCachedUsers, user);
    }
    // The bucket is found through the user's id, so this comes before the destructor.
    // giveBackStorage() comes last because it writes the free-list link over the object's bytes.
    if (user->mId != 0)
        hashRemove(user);
    user->~User();
    giveBackStorage(user);
    --mUserCount;
}

// Destroys a user whatever its reference count, for the shutdown only; elsewhere releaseUser()
// respects the holders.
void UserManager::destroyUser(User* user) {
    unlink(listOf(user), user);
    if (user->mId != 0)
        hashRemove(user);
    user->~User();
    giveBackStorage(user);
    --mUserCount;
}

// Returns raw storage for one User: a pool slot while there is one, else a single block from the
// allocator. Null when that fails too.
void* UserManager::takeStorage() {
    if (mPoolFree != nullptr) {
        void* slot = mPoolFree;
        // The link has to be read before the caller builds a User over it.
        mPoolFree = *static_cast<void**>(slot);
        return slot;
    }
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    return allocator != nullptr
               ? allocator->Alloc(static_cast<uint32_t>(sizeof(User)), "OverflowMem", allocationFlags(mMemGroupId))
               : nullptr;
}

void UserManager::giveBackStorage(void* storage) {
    const char* block = static_cast<const char*>(mPoolBlock);
    const char* at = static_cast<const char*>(storage);
    // The address alone tells a pool slot from a single block. The upper bound relies on
    // mMaxCachedUserCount still being the number the pool was allocated for. A returned slot goes
    // to the head of the free list and is the next one handed out.
    if (block != nullptr && at >= block && at < block + sizeof(User) * size_t(mMaxCachedUserCount)) {
        *static_cast<void**>(storage) = mPoolFree;
        mPoolFree = storage;
        return;
    }
    if (QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId))
        allocator->Free(storage, 0);
}

LocalUser* UserManager::getLocalUser(uint32_t userIndex) const {
    return userIndex < mLocalUserCount ? mLocalUsers[userIndex] : nullptr;
}

// Tells whether a stored user may answer a lookup without asking the server. Name and locale must
// be known; a referenced user then counts as current at any age, an unreferenced one only within
// the refresh interval.
bool UserManager::isValidUser(const User* user) const {
    if (user == nullptr || !user->isComplete())
        return false;
    if (user->mReferenceCount != 0)
        return true;
    // The unsigned subtraction survives a wrap of the tick counter: a stamp of 4294967290 read at
    // tick 10 gives an age of 16.
    int32_t age = static_cast<int32_t>(NetTick() - user->mTimeStamp);
    return age <= static_cast<int32_t>(mCachedUserRefreshIntervalMs);
}

void UserManager::setCachedUserRefreshInterval(uint32_t intervalMs) {
    if (intervalMs < MIN_CACHED_USER_REFRESH_INTERVAL_MS) {
        Debug::Logf("[UserManager:%p] Specified cachedUserRefreshIntervalMs(%u) < "
                    "MIN_CACHED_USER_REFRESH_INTERVAL_MS(%u), setting mCachedUserRefreshIntervalMs to "
                    "MIN_CACHED_USER_REFRESH_INTERVAL_MS instead.\n",
                    static_cast<void*>(this), intervalMs, static_cast<uint32_t>(MIN_CACHED_USER_REFRESH_INTERVAL_MS));
        intervalMs = MIN_CACHED_USER_REFRESH_INTERVAL_MS;
    }
    mCachedUserRefreshIntervalMs = intervalMs;
}

// Each pass destroys the front user, as users in this list have no references, so the loop ends
// with an empty list. Referenced users are not touched.
void UserManager::clearLookupCache() {
    while (mCachedUsers.front != nullptr)
        releaseUser(mCachedUsers.front);
}

// Does nothing for an index without a local user. The user itself lives on if others hold
// references to it.
void UserManager::destroyLocalUser(uint32_t userIndex) {
    LocalUser* local = getLocalUser(userIndex);
    if (local == nullptr)
        return;
    // Before the delete, because the user pointer is read from the LocalUser.
    releaseUser(local->getUser());
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_FRAMEWORK), local);
    mLocalUsers[userIndex] = nullptr;
}

// Entering AUTHENTICATED creates the LocalUser of that index with one reference on its user.
// Leaving it drops that reference and those taken for the index's subscriptions.
void UserManager::onVexorStateChange(VexorStateProvider*, uint32_t userIndex, VexorStateProvider::VexorState oldState,
                                     VexorStateProvider::VexorState newState, VexorError) {
    if (userIndex >= mLocalUserCount)
        return;
    if (newState == VexorStateProvider::AUTHENTICATED) {
        LoginManager::LoginManager* login = mHub->getLoginManager(userIndex);
        if (login == nullptr)
            return;
        // Drops what an earlier sign-in left at this index; overwriting the entry would leak the
        // object and its reference.
        destroyLocalUser(userIndex);
        char personaId[32];
        // The persona id is kept as decimal text. The longest 64-bit value takes 20 characters
        // with its sign, so 32 bytes are enough.
        vexor_snzprintf(personaId, sizeof(personaId), "%" PRId64, login->getPersonaId());
        User* user = acquireUser(login->getVexorId(), login->getPersonaName(), 0, 0, 0, personaId,
                                 User::HOLD_REFERENCE);
        if (user == nullptr)
            return;
        mLocalUsers[userIndex] = new (QX::Allocator::detail::opNonArrayNew(),
                                      Allocator::getAllocator(MEM_GROUP_FRAMEWORK), "LocalUser",
                                      allocationFlags(MEM_GROUP_FRAMEWORK)) LocalUser(user, userIndex);
        // Without a LocalUser nobody would ever give back the reference just taken.
        if (mLocalUsers[userIndex] == nullptr)
            releaseUser(user);
    } else if (oldState == VexorStateProvider::AUTHENTICATED) {
        if (mLocalUsers[userIndex] == nullptr)
            return;
        destroyLocalUser(userIndex);
        for (User* user = mReferencedUsers.front; user != nullptr;) {
            // Read ahead of the release, which may destroy the user and its list hook with it.
            User* next = user->mListNext;
            if (user->isSubscribedByIndex(userIndex)) {
                // The bit is cleared together with the reference it stands for, so a user that
                // survives through other holders can be subscribed again.
                user->setSubscribed(userIndex, false);
                releaseUser(user);
            }
            user = next;
        }
    }
}

void UserManager::onExtendedDataUpdated(const UserSessionExtendedDataUpdate* update) {
    if (update == nullptr)
        return;
    // Updates for users not in the store are dropped; they do not create an entry.
    User* user = getUserById(update->getUserId());
    if (user == nullptr)
        return;
    user->setExtendedData(update->getExtendedData());
    // Told after the data is stored, so a listener that looks the user up by this id reads the new
    // values.
    mListeners.dispatch(&ExtendedUserDataInfoChangeListener::onExtendedUserDataInfoChanged, update->getUserId());
}

// A subscription is one bit on the user plus one reference, and both change together here and in
// onUserUnsubscribed(). Bit 0 is used whichever local user the session belongs to.
void UserManager::onUserAdded(const UserIdentification* identification) {
    if (identification == nullptr)
        return;
    User* user = acquireUser(*identification, User::HOLD_REFERENCE);
    if (user == nullptr)
        return;
    if (!user->isSubscribedByIndex(0)) {
        user->setSubscribed(0, true);
        user->mOnline = true;
        return;
    }
    Debug::Logf("Warning! UserIndex(%u) is already subscribed to User(%u, %s)\n", 0u, user->getId(), user->getName());
    // acquireUser() has already counted this second notice, so the extra reference goes back: a
    // count of 1 rises to 2 and returns to 1.
    releaseUser(user);
}

void UserManager::onUserUnsubscribed(const UserIdentification* identification) {
    if (identification == nullptr)
        return;
    User* user = getUserById(identification->getVexorId());
    if (user == nullptr)
        return;
    // Without this check a stray notice would drop a reference that belongs to some other holder.
    if (!user->isSubscribedByIndex(0)) {
        Debug::Logf("Warning! UserIndex(%u) is NOT subscribed to User(%u, %s)\n", 0u, user->getId(), user->getName());
        return;
    }
    user->setSubscribed(0, false);
    // Written before the release, after which the user may no longer exist.
    user->mOnline = identification->getIsOnline() != 0;
    releaseUser(user);
}

// Acts on reason 0 alone, by closing the connection with ERR_DUPLICATE_LOGIN; any other reason is
// ignored.
void UserManager::onUserSessionDisconnected(const UserSessionDisconnectReason* reason) {
    if (reason == nullptr || static_cast<int32_t>(reason->getDisconnectReason()) != 0)
        return;
    if (ConnectionManager::ConnectionManager* connection = mHub->getConnectionManager())
        connection->disconnect(ERR_DUPLICATE_LOGIN);
}

// ---- lookups

namespace {

const uint32_t kLookupTimeoutMs = 10000;
const VexorError kUserNotFound = static_cast<VexorError>(0x00017802);

}  // namespace

// Every server request of the lookups goes through the session of user index 0. When this returns
// null, the lookups return a default JobId and never call the callback.
UserSessions* UserManager::sessionsOfUserZero() const {
    ComponentManager* components = mHub->getComponentManager(0);
    return components ? static_cast<UserSessions*>(components->getUserSessions()) : nullptr;
}

// Stores a full server reply: identity, extended data, online flag and the time of arrival. The
// time stamp is what lets isValidUser() judge the entry's age later.
User* UserManager::acquireUser(const UserData* data, User::UserType type) {
    if (data == nullptr)
        return nullptr;
    User* user = acquireUser(data->getUserInfo(), type);
    if (user == nullptr)
        return nullptr;
    user->setExtendedData(data->getExtendedData());
    user->mOnline = data->getStatusFlags().getOnline();
    user->mTimeStamp = NetTick();
    return user;
}

// The common path of the single-user lookups: a fresh cached user is delivered by a scheduled job,
// anything else by a server request. Both use the id reserved here, so the callback sees the same
// JobId that the caller received.
JobId UserManager::lookupOneUser(const User* cached, const UserIdentification& key, const UserCb& callback) {
    JobScheduler* scheduler = mHub->getScheduler();
    JobId jobId = scheduler->reserveJobId();
    // A user found by name or external id may have no id yet. The delivery job finds its user by
    // id, so such an entry has to go to the server.
    if (cached != nullptr && cached->getId() != 0 && isValidUser(cached)) {
        // The job carries the id and not the pointer, because the user may be evicted before the
        // job runs.
        return scheduler->scheduleFunctor(Functor3<UserCb, uint32_t, JobId>(this, &UserManager::deliverCachedUser),
                                          callback, cached->getId(), jobId, this, 0, jobId);
    }
    UserSessions* sessions = sessionsOfUserZero();
    if (sessions == nullptr)
        return JobId();
    return sessions->lookupUser<UserCb>(
        key, RpcJob1<UserData, void, UserCb>::FunctorType(this, &UserManager::internalLookupUserCb), callback, jobId,
        kLookupTimeoutMs);
}

// Looks the user up afresh. If it has gone since the job was scheduled, the callback gets
// kUserNotFound and a null user.
void UserManager::deliverCachedUser(UserCb callback, uint32_t userId, JobId jobId) {
    const User* user = getUserById(userId);
    callback(user ? ERR_OK : kUserNotFound, jobId, user);
}

void UserManager::deliverCachedOnline(OnlineCb callback, uint32_t userId, JobId jobId) {
    const User* user = getUserById(userId);
    callback(user ? ERR_OK : kUserNotFound, jobId, user ? user->isOnline() : false);
}

JobId UserManager::lookupUserByName(const char* name, const UserCb& callback) {
    UserIdentification key(MEM_GROUP_FRAMEWORK_TEMP);
    key.setName(name ? name : "");
    return lookupOneUser(getUserByName(name), key, callback);
}

JobId UserManager::lookupUserByVexorId(uint32_t id, const UserCb& callback) {
    UserIdentification key(MEM_GROUP_FRAMEWORK_TEMP);
    key.setVexorId(id);
    return lookupOneUser(getUserById(id), key, callback);
}

JobId UserManager::lookupUserByExternalId(uint64_t externalId, const UserCb& callback) {
    UserIdentification key(MEM_GROUP_FRAMEWORK_TEMP);
    key.setExternalId(externalId);
    return lookupOneUser(getUserByExternalId(externalId), key, callback);
}

JobId UserManager::fetchUserExtendedData(uint32_t id, const UserCb& callback) { return lookupUserByVexorId(id, callback); }

JobId UserManager::checkUserOnlineStatus(uint32_t id, const OnlineCb& callback) {
    JobScheduler* scheduler = mHub->getScheduler();
    JobId jobId = scheduler->reserveJobId();
    const User* cached = getUserById(id);
    // Id 0 needs no test of its own: getUserById() returns null for it, and the question goes to
    // the server.
    if (cached != nullptr && isValidUser(cached)) {
        return scheduler->scheduleFunctor(
            Functor3<OnlineCb, uint32_t, JobId>(this, &UserManager::deliverCachedOnline), callback, id, jobId, this,
            0, jobId);
    }
    UserSessions* sessions = sessionsOfUserZero();
    if (sessions == nullptr)
        return JobId();
    UserIdentification key(MEM_GROUP_FRAMEWORK_TEMP);
    key.setVexorId(id);
    return sessions->lookupUser<OnlineCb>(
        key, RpcJob1<UserData, void, OnlineCb>::FunctorType(this, &UserManager::internalCheckUserOnlineStatusCb),
        callback, jobId, kLookupTimeoutMs);
}

void UserManager::internalLookupUserCb(const UserData* reply, VexorError error, JobId jobId, UserCb callback) {
    // Success without a reply body is turned into an error, so the code below can rely on `reply`.
    if (error == ERR_OK && reply == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        callback(error, jobId, nullptr);
        return;
    }
    // Stored without asking for a reference. If nobody else holds the user, the pointer given to
    // the callback lasts only until an eviction or clearLookupCache().
    User* user = acquireUser(reply, User::CACHE_ONLY);
    // A reply the full pool cannot take is no answer.
    callback(user ? ERR_OK : ERR_SYSTEM, jobId, user);
}

void UserManager::internalCheckUserOnlineStatusCb(const UserData* reply, VexorError error, JobId jobId,
                                                  OnlineCb callback) {
    if (error == ERR_OK && reply == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        callback(error, jobId, false);
        return;
    }
    // The result is ignored on purpose of the answer's source: the online flag comes from the
    // reply, so the callback is served even when the user could not be stored.
    acquireUser(reply, User::CACHE_ONLY);
    callback(ERR_OK, jobId, reply->getStatusFlags().getOnline());
}

// Splits the keys between cache and server. With ids 7, 9 and 12 and only 9 fresh, cachedIds holds
// 9 and the request asks for 7 and 12. `find` gives the cached user of a key or null, and `setKey`
// writes the key into the matching field of the request.
template <typename Key, typename Find, typename SetKey>
JobId UserManager::lookupUsersByKey(const Vexor::vector<Key>& keys, int32_t lookupType, Find find, SetKey setKey,
                                    const UsersCb& callback) {
    LookupUsersRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setLookupType(static_cast<LookupUsersRequest::LookupType>(lookupType));
    UserIdVector cachedIds(MEM_GROUP_FRAMEWORK_TEMP, "UserManager::userVector");
    for (const Key& key : keys) {
        const User* cached = find(key);
        if (cached != nullptr && cached->getId() != 0 && isValidUser(cached)) {
            // Ids are kept instead of pointers, as these users can be evicted while the request is
            // under way.
            cachedIds.push_back(cached->getId());
        } else if (UserIdentification* identification = request.getUserIdentificationList().pull_back()) {
            setKey(*identification, key);
        }
    }
    return internalLookupUsers(request, cachedIds, callback);
}

JobId UserManager::lookupUsersByVexorId(const Vexor::vector<uint32_t>& ids, const UsersCb& callback) {
    return lookupUsersByKey(
        ids, LookupUsersRequest::VEXOR_ID, [this](uint32_t id) { return getUserById(id); },
        [](UserIdentification& key, uint32_t id) { key.setVexorId(id); }, callback);
}

JobId UserManager::lookupUsersByName(const Vexor::vector<const char*>& names, const UsersCb& callback) {
    // A null name finds nothing in the cache and is sent as an empty one.
    return lookupUsersByKey(
        names, LookupUsersRequest::PERSONA_NAME, [this](const char* name) { return getUserByName(name); },
        [](UserIdentification& key, const char* name) { key.setName(name ? name : ""); }, callback);
}

JobId UserManager::lookupUsersByExternalId(const Vexor::vector<uint64_t>& externalIds, const UsersCb& callback) {
    return lookupUsersByKey(
        externalIds, LookupUsersRequest::EXTERNAL_ID,
        [this](uint64_t externalId) { return getUserByExternalId(externalId); },
        [](UserIdentification& key, uint64_t externalId) { key.setExternalId(externalId); }, callback);
}

JobId UserManager::lookupUsersByAccountId(const Vexor::vector<int64_t>& accountIds, const UsersCb& callback) {
    // The cache is not asked: users are not kept by account id.
    return lookupUsersByKey(
        accountIds, LookupUsersRequest::ACCOUNT_ID, [](int64_t) { return static_cast<const User*>(nullptr); },
        [](UserIdentification& key, int64_t accountId) { key.setAccountId(accountId); }, callback);
}

JobId UserManager::internalLookupUsers(const LookupUsersRequest& request, const UserIdVector& cachedIds,
                                       const UsersCb& callback) {
    JobScheduler* scheduler = mHub->getScheduler();
    JobId jobId = scheduler->reserveJobId();
    const uint32_t asked = request.getUserIdentificationList().size();
    // Asks the server only if all the users requested fit beside those already stored,
    // unreferenced ones included. With a limit of 1000 and 990 stored, 10 may be asked for but 11
    // give ERR_SYSTEM. The refusal covers the whole request, though the cached users are still
    // delivered with the error. With nothing to ask, the cached users are the full answer.
    if (asked == 0 || asked + mUserCount > mMaxCachedUserCount) {
        return scheduler->scheduleFunctor(
            Functor4<UsersCb, UserIdVector, JobId, VexorError>(this, &UserManager::deliverCachedUsers), callback,
            cachedIds, jobId, asked == 0 ? ERR_OK : ERR_SYSTEM, this, 0, jobId);
    }
    UserSessions* sessions = sessionsOfUserZero();
    if (sessions == nullptr)
        return JobId();
    return sessions->lookupUsers<UsersCb, UserIdVector>(
        request,
        RpcJob2<UserDataResponse, void, UsersCb, UserIdVector>::FunctorType(this, &UserManager::internalLookupUsersCb),
        callback, cachedIds, jobId, kLookupTimeoutMs);
}

// Runs the normal reply handler without a reply, so an answer from the cache alone has the same
// form as one with server data.
void UserManager::deliverCachedUsers(UsersCb callback, UserIdVector cachedIds, JobId jobId, VexorError error) {
    internalLookupUsersCb(nullptr, error, jobId, callback, cachedIds);
}

// Builds the result with the cached users first and the server's after them, so it does not follow
// the order of the keys asked for.
void UserManager::internalLookupUsersCb(const UserDataResponse* reply, VexorError error, JobId jobId,
                                        UsersCb callback, UserIdVector cachedIds) {
    UserVector users(MEM_GROUP_FRAMEWORK_TEMP, "UserManager::userVector");
    // Users that left the store since the request are skipped, so the result may be shorter than
    // the list of keys without any error.
    for (uint32_t id : cachedIds) {
        if (User* user = getUserById(id))
            users.push_back(user);
    }
    if (error == ERR_OK && reply != nullptr) {
        for (const UserData* data : reply->getUserDataList()) {
            if (User* user = acquireUser(data, User::CACHE_ONLY))
                users.push_back(user);
        }
    }
    // On an error the list still holds the cached users, so a callback can get both an error and
    // users.
    callback(error, jobId, users);
}

// Location data is not stored with the user, so each call goes to the server.
JobId UserManager::lookupUsersGeoIPData(uint32_t id, const GeoCb& callback) {
    JobId jobId = mHub->getScheduler()->reserveJobId();
    UserSessions* sessions = sessionsOfUserZero();
    if (sessions == nullptr)
        return JobId();
    UserIdentification key(MEM_GROUP_FRAMEWORK_TEMP);
    key.setVexorId(id);
    return sessions->lookupUserGeoIPData<GeoCb>(
        key, RpcJob1<GeoLocationData, void, GeoCb>::FunctorType(this, &UserManager::internalLookupUserGeoIPDataCb),
        callback, jobId, kLookupTimeoutMs);
}

void UserManager::internalLookupUserGeoIPDataCb(const GeoLocationData* reply, VexorError error, JobId jobId,
                                                GeoCb callback) {
    // The callback gets data only with ERR_OK and null with any error, even if a reply came along.
    callback(error, jobId, error == ERR_OK ? reply : nullptr);
}

JobId UserManager::overrideUsersGeoIPData(const GeoLocationData* data, const DoneCb& callback) {
    JobId jobId = mHub->getScheduler()->reserveJobId();
    UserSessions* sessions = sessionsOfUserZero();
    if (sessions == nullptr || data == nullptr)
        return JobId();
    // Only the five fields copied here are sent; anything else set in `data` stays behind.
    GeoLocationData request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setCountry(data->getCountry());
    request.setCity(data->getCity());
    request.setVexorId(data->getVexorId());
    request.setLatitude(data->getLatitude());
    request.setLongitude(data->getLongitude());
    return sessions->overrideUserGeoIPData<DoneCb>(
        request, RpcJob1<void, void, DoneCb>::FunctorType(this, &UserManager::internalOverrideUserGeoIPDataCb),
        callback, jobId, kLookupTimeoutMs);
}

// Pairs the connection's ping sites with the user's latencies by position, as the user's list
// carries no site names. `out` is emptied first and stays empty whenever something is missing.
bool UserManager::getQosPingSitesLatency(
    uint32_t userId, TdfPrimitiveMap<TdfString<65>, int32_t, false, false, TdfStringCompareIgnoreCase>& out) const {
    out.clear();
    const User* user = getUserById(userId);
    ConnectionManager::ConnectionManager* connection = mHub->getConnectionManager();
    const ConnectionManager::PingSiteLatencyMap* sites = connection ? connection->getQosPingSitesLatency() : nullptr;
    if (user == nullptr) {
        Debug::Logf("[UserManager] User(%u) not found\n", userId);
    } else if (sites == nullptr) {
        Debug::Logf("[UserManager] Connection manager latency map is NULL\n");
    } else if (user->getExtendedData() == nullptr) {
        Debug::Logf("[UserManager] User(%u)'s extended data is not ready or has no extended data\n", userId);
        // Like the other failing branches, this leaves `out` empty.
        return false;
    } else if (sites->size() != user->getExtendedData()->getLatencyList().size()) {
        Debug::Logf("[UserManager] Connection manager latency map size(%lu) does not match user UserExtendedData "
                    "latency list size(%lu)\n",
                    static_cast<unsigned long>(sites->size()),
                    static_cast<unsigned long>(user->getExtendedData()->getLatencyList().size()));
    } else {
        // The index follows the map's own order: sites a and b with the list 20, 35 give a = 20
        // and b = 35. The equal sizes tested above keep it inside the list.
        uint32_t index = 0;
        for (const auto& site : *sites)
            out[site.first] = user->getExtendedData()->getLatencyList()[index++];
    }
    // False also when both the site map and the latency list are empty.
    return !out.empty();
}

void UserManager::internalOverrideUserGeoIPDataCb(VexorError error, JobId jobId, DoneCb callback) {
    callback(error, jobId);
}

}  // namespace UserManager
}  // namespace Vexor
