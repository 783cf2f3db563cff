// A user that the client knows: identity, online flag, the local users that
// subscribe to it and its extended session data. Users live in the user
// manager's cache, which counts references on them; the list and hash hooks
// are part of the object so that caching never allocates.
#pragma once

#include "VexorSDK/allocator.h"

#include <cstdint>

namespace Vexor {

class UserSessionExtendedData;

namespace UserManager {

class User {
public:
    enum UserType { CACHE_ONLY = 0, HOLD_REFERENCE = 1 };
    enum { MAX_REFERENCES = 0xFFFF, NAME_SIZE = 257, PERSONA_ID_SIZE = 33 };

    User(uint32_t id, const char* name, uint64_t externalId, int64_t accountId, uint32_t accountLocale,
         const char* personaId, MemoryGroupId memGroupId);
    ~User();
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    uint32_t getId() const { return mId; }
    const char* getName() const { return mName; }
    uint64_t getExternalId() const { return mExternalId; }
    int64_t getAccountId() const { return mAccountId; }
    uint32_t getAccountLocale() const { return mAccountLocale; }
    const char* getPersonaId() const { return mPersonaId; }
    bool isOnline() const { return mOnline; }
    uint32_t getReferenceCount() const { return mReferenceCount; }
    uint32_t getTimeStamp() const { return mTimeStamp; }
    // Name set and account locale known.
    bool isComplete() const { return mName[0] != 0 && mAccountLocale != 0; }
    bool isSubscribedByIndex(uint32_t userIndex) const {
        return userIndex < 32 && (mSubscribers & (1u << userIndex)) != 0;
    }
    // Null until the server sent the user's extended data.
    const UserSessionExtendedData* getExtendedData() const { return mExtendedData; }
    bool hasExtendedData() const { return mExtendedData != nullptr; }
    // The extended-data value under (componentId << 16 | key); false, and
    // `value` untouched, without extended data or such an entry.
    bool getDataValue(uint16_t componentId, uint16_t key, int32_t& value) const;

private:
    friend class UserManager;
    void setName(const char* name);
    void setPersonaId(const char* personaId);
    void setSubscribed(uint32_t userIndex, bool subscribed);
    // A deep copy replaces the previous data.
    void setExtendedData(const UserSessionExtendedData& data);

    uint32_t mId;
    char mName[NAME_SIZE];
    uint64_t mExternalId;
    int64_t mAccountId;
    uint32_t mAccountLocale;
    char mPersonaId[PERSONA_ID_SIZE];
    bool mOnline = true;
    uint16_t mReferenceCount = 0;
    uint32_t mSubscribers = 0;
    uint32_t mTimeStamp = 0;
    MemoryGroupId mMemGroupId;
    UserSessionExtendedData* mExtendedData = nullptr;
    // Cache hooks, owned by the user manager.
    User* mHashNext = nullptr;
    User* mListPrev = nullptr;
    User* mListNext = nullptr;
};

// The user of a local user index while that index is authenticated; it holds
// one reference on its user.
class LocalUser {
public:
    LocalUser(User* user, uint32_t userIndex) : mUser(user), mUserIndex(userIndex) {}
    User* getUser() const { return mUser; }
    uint32_t getUserIndex() const { return mUserIndex; }
    bool hasExtendedData() const { return mUser != nullptr && mUser->hasExtendedData(); }
    bool getDataValue(uint16_t componentId, uint16_t key, int32_t& value) const {
        return mUser != nullptr && mUser->getDataValue(componentId, key, value);
    }

private:
    User* mUser;
    uint32_t mUserIndex;
};

}  // namespace UserManager
}  // namespace Vexor
