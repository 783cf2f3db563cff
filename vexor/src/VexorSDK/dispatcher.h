// Listener lists that stay consistent while listeners add or remove
// themselves (or others) during a dispatch, and the idler interface that the
// hub's idle pumps. Single-threaded; re-entry comes from the same thread.
#pragma once

#include "VexorSDK/allocator.h"

#include <cstdint>

namespace Vexor {

class Idler {
public:
    Idler() = default;
    // currentTime and elapsedTime in milliseconds of the SDK's tick.
    virtual void idle(uint32_t currentTime, uint32_t elapsedTime) = 0;
    virtual ~Idler() = default;
};

// A removed listener leaves a null slot that a later add reuses, so slots
// never move during a dispatch; listeners added during a dispatch wait in the
// pending list until the outermost dispatch ends.
template <typename T, uint32_t N = 8>
class Dispatcher {
public:
    Dispatcher()
        : mDispatchees(MEM_GROUP_FRAMEWORK, "Dispatcher::mDispatchees"),
          mPendingDispatchees(MEM_GROUP_FRAMEWORK, "Dispatcher::mPendingDispatchees") {}
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    virtual ~Dispatcher() = default;

    void addDispatchee(T* listener) {
        if (!listener || contains(mDispatchees, listener))
            return;
        if (mDispatchDepth < 1) {
            for (T*& slot : mDispatchees) {
                if (slot == nullptr) {
                    slot = listener;
                    return;
                }
            }
            mDispatchees.push_back(listener);
        } else {
            mPendingDispatchees.push_back(listener);
        }
    }

    void removeDispatchee(T* listener) {
        for (T*& slot : mDispatchees) {
            if (slot == listener) {
                slot = nullptr;
                return;
            }
        }
        uint32_t count = mPendingDispatchees.size();
        for (uint32_t i = 0; i < count; ++i) {
            if (mPendingDispatchees[i] == listener) {
                for (uint32_t j = i + 1; j < count; ++j)
                    mPendingDispatchees[j - 1] = mPendingDispatchees[j];
                mPendingDispatchees.pop_back();
                return;
            }
        }
    }

    template <typename... Params, typename... Args>
    void dispatch(void (T::*method)(Params...), Args... args) const {
        ++mDispatchDepth;
        // Slots may be nulled or the vector grown by listeners: index, never hold pointers.
        uint32_t end = mDispatchees.size();
        for (uint32_t i = 0; i < end; ++i) {
            T* listener = mDispatchees[i];
            if (listener)
                (listener->*method)(args...);
        }
        --mDispatchDepth;
        addPendingDispatchees();
    }

    void addPendingDispatchees() const {
        if (mDispatchDepth > 0)
            return;
        Dispatcher* self = const_cast<Dispatcher*>(this);
        for (uint32_t i = 0; i < mPendingDispatchees.size(); ++i)
            self->addDispatchee(mPendingDispatchees[i]);
        mPendingDispatchees.clear();
    }

    // Inspection: slots in order (null for a removed listener) and pending adds.
    const fixed_vector<T*, N>& getDispatchees() const { return mDispatchees; }
    uint32_t getPendingCount() const { return mPendingDispatchees.size(); }

private:
    static bool contains(const fixed_vector<T*, N>& list, const T* listener) {
        for (const T* slot : list)
            if (slot == listener)
                return true;
        return false;
    }

    mutable fixed_vector<T*, N> mDispatchees;
    mutable int32_t mDispatchDepth = 0;
    mutable fixed_vector<T*, N> mPendingDispatchees;
};

// Object ids: the type in the upper 32 bits (component id in its upper 16),
// the entity id in the lower 32.
typedef uint64_t VexorObjectId;
typedef uint32_t VexorObjectType;
inline VexorObjectType getVexorObjectType(VexorObjectId id) { return static_cast<VexorObjectType>(id >> 32); }
inline uint32_t getEntityId(VexorObjectId id) { return static_cast<uint32_t>(id); }
inline VexorObjectId getVexorObjectId(VexorObjectType type, uint32_t entityId) {
    return (static_cast<VexorObjectId>(type) << 32) | entityId;
}

}  // namespace Vexor
