// The dispatchers that hand incoming server messages to the callbacks
// registered for them: every message (GlobalDispatcher), messages to a user
// (UserDispatcher, with the cached user or null) and messages to a user
// group of class T (GroupDispatcher<T>, with the group the hub resolves or
// null). Callbacks run in registration order; an equal callback (same
// object, same function) is held once. The first 8 callbacks live inside
// the dispatcher; the ninth moves them all to memory from MEM_GROUP_MESSAGING
// (the default allocator when that group has none).
//
// Re-entrance: callbacks added or removed while a dispatcher walks its list
// take effect once the walk ends; a callback removed during the walk is not
// called again in it, and one added is first called by the next message.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/usergroup.h"

#include "messagingtypes.h"

#include <cstdint>

namespace Vexor {

class VexorHub;

namespace UserManager {
class User;
}

namespace Messaging {

class MessageDispatcher {
public:
    virtual ~MessageDispatcher() = default;
    virtual void dispatch(VexorHub* hub, const ServerMessage* message) = 0;
};

template <typename Callback>
class MessageCallbackList {
public:
    enum { INLINE_CALLBACKS = 8 };

    explicit MessageCallbackList(const char* name)
        : mEntries(MEM_GROUP_MESSAGING, name), mAdded(MEM_GROUP_MESSAGING, name) {}

    // False when an equal callback is held (or waits to be added), or when
    // the list cannot grow.
    bool add(const Callback& callback) {
        if (find(callback) >= 0 || findAdded(callback) >= 0)
            return false;
        if (mWalks > 0)
            return mAdded.push_back(callback);
        return mEntries.push_back(Entry{callback, false});
    }
    // False when no equal callback is held.
    bool remove(const Callback& callback) {
        int32_t index = find(callback);
        if (index >= 0) {
            if (mWalks > 0) {
                mEntries[static_cast<uint32_t>(index)].removed = true;
                mRemovedDuringWalk = true;
            } else {
                erase(mEntries, static_cast<uint32_t>(index));
            }
            return true;
        }
        index = findAdded(callback);
        if (index < 0)
            return false;
        eraseAdded(static_cast<uint32_t>(index));
        return true;
    }
    // Calls each callback held when the walk starts, in order, skipping those
    // removed meanwhile; the callback is copied before the call.
    template <typename... Args>
    void walk(Args... args) {
        const uint32_t end = mEntries.size();
        ++mWalks;
        for (uint32_t i = 0; i < end; ++i) {
            if (mEntries[i].removed)
                continue;
            Callback callback = mEntries[i].callback;
            callback(args...);
        }
        if (--mWalks == 0)
            settle();
    }
    uint32_t size() const { return mEntries.size(); }
    bool usesInlineStorage() const { return mEntries.usesInlineStorage(); }

private:
    struct Entry {
        Callback callback;
        bool removed;
    };
    int32_t find(const Callback& callback) const {
        for (uint32_t i = 0; i < mEntries.size(); ++i)
            if (!mEntries[i].removed && mEntries[i].callback == callback)
                return static_cast<int32_t>(i);
        return -1;
    }
    int32_t findAdded(const Callback& callback) const {
        for (uint32_t i = 0; i < mAdded.size(); ++i)
            if (mAdded[i] == callback)
                return static_cast<int32_t>(i);
        return -1;
    }
    static void erase(fixed_vector<Entry, INLINE_CALLBACKS>& entries, uint32_t index) {
        for (uint32_t j = index + 1; j < entries.size(); ++j)
            entries[j - 1] = entries[j];
        entries.pop_back();
    }
    void eraseAdded(uint32_t index) {
        for (uint32_t j = index + 1; j < mAdded.size(); ++j)
            mAdded[j - 1] = mAdded[j];
        mAdded.pop_back();
    }
    void settle() {
        if (mRemovedDuringWalk) {
            uint32_t kept = 0;
            for (uint32_t i = 0; i < mEntries.size(); ++i)
                if (!mEntries[i].removed)
                    mEntries[kept++] = mEntries[i];
            while (mEntries.size() > kept)
                mEntries.pop_back();
            mRemovedDuringWalk = false;
        }
        for (uint32_t i = 0; i < mAdded.size(); ++i)
            mEntries.push_back(Entry{mAdded[i], false});
        while (mAdded.size() > 0)
            mAdded.pop_back();
    }

    fixed_vector<Entry, INLINE_CALLBACKS> mEntries;
    fixed_vector<Callback, 1> mAdded;
    int32_t mWalks = 0;
    bool mRemovedDuringWalk = false;
};

class GlobalDispatcher : public MessageDispatcher {
public:
    typedef Functor1<const ServerMessage*> Callback;
    GlobalDispatcher() : mCallbacks("GlobalCbList") {}
    bool addCallback(const Callback& callback) { return mCallbacks.add(callback); }
    bool removeCallback(const Callback& callback) { return mCallbacks.remove(callback); }
    void dispatch(VexorHub*, const ServerMessage* message) override { mCallbacks.walk(message); }
    uint32_t getCallbackCount() const { return mCallbacks.size(); }

private:
    MessageCallbackList<Callback> mCallbacks;
};

// Looks the target user up in the user manager's cache only.
class UserDispatcher : public MessageDispatcher {
public:
    enum : VexorObjectType { USER_OBJECT_TYPE = 0x78020001 };
    typedef Functor2<const ServerMessage*, const UserManager::User*> Callback;
    UserDispatcher() : mCallbacks("UserCbList") {}
    bool addCallback(const Callback& callback) { return mCallbacks.add(callback); }
    bool removeCallback(const Callback& callback) { return mCallbacks.remove(callback); }
    void dispatch(VexorHub* hub, const ServerMessage* message) override;
    uint32_t getCallbackCount() const { return mCallbacks.size(); }

private:
    MessageCallbackList<Callback> mCallbacks;
};

template <typename T>
class GroupDispatcher : public MessageDispatcher {
public:
    typedef Functor2<const ServerMessage*, T*> Callback;
    GroupDispatcher() : mCallbacks("GroupCbList") {}
    bool addCallback(const Callback& callback) { return mCallbacks.add(callback); }
    bool removeCallback(const Callback& callback) { return mCallbacks.remove(callback); }
    void dispatch(VexorHub* hub, const ServerMessage* message) override;
    uint32_t getCallbackCount() const { return mCallbacks.size(); }
    bool usesInlineStorage() const { return mCallbacks.usesInlineStorage(); }

private:
    MessageCallbackList<Callback> mCallbacks;
};

}  // namespace Messaging
}  // namespace Vexor

#include "VexorSDK/vexorhub.h"

namespace Vexor {
namespace Messaging {

template <typename T>
void GroupDispatcher<T>::dispatch(VexorHub* hub, const ServerMessage* message) {
    VexorObjectId target = message->getPayload().getTarget();
    UserGroup* group = hub ? hub->getUserGroupById(target) : nullptr;
    T* typed = group && group->getObjectType() == T::OBJECT_TYPE ? static_cast<T*>(group) : nullptr;
    mCallbacks.walk(message, typed);
}

}  // namespace Messaging
}  // namespace Vexor
