// Deferred SDK work: jobs run only from the scheduler's idle, named by
// JobId, matched to server replies by (provider, provider id). The scheduler
// owns every job handed to it and frees it with the allocator of group 129.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"

#include <qxstl/intrusive_list.h>

#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>

namespace Vexor {

// 27-bit job number with the wait flag in bit 27; compared without the flag.
class JobId {
public:
    enum : uint32_t { WAIT_FLAG = 0x08000000u, NUMBER_MASK = 0x07FFFFFFu, INVALID_JOB_ID = 0 };
    JobId() : mId(0) {}
    JobId(unsigned int id, bool waitFlag = false) : mId(waitFlag ? (id | WAIT_FLAG) : id) {}
    uint32_t get() const { return mId & ~WAIT_FLAG; }
    uint32_t raw() const { return mId; }
    bool operator==(const JobId& other) const { return get() == other.get(); }
    bool operator!=(const JobId& other) const { return get() != other.get(); }
    void setWaitFlag() { mId |= WAIT_FLAG; }
    void clearWaitFlag() { mId &= ~WAIT_FLAG; }
    bool isWaitSet() const { return (mId & WAIT_FLAG) != 0; }

private:
    uint32_t mId;
};

// Base of any object whose jobs must be found by sender.
class JobProvider {};

class Job : public qxstl::intrusive_list_node {
public:
    Job() = default;
    virtual ~Job() = default;
    virtual void execute() = 0;
    // Called instead of execute when the job is cancelled.
    virtual void cancel() {}

    JobId getId() const { return mId; }
    void setId(JobId id) { mId = id; }
    void* getAssociatedObject() const { return mAssociatedObject; }
    void setAssociatedObject(void* object) { mAssociatedObject = object; }
    uint32_t getExpireTimeMS() const { return mExpireTimeMS; }
    void setExpireTimeMS(uint32_t time) { mExpireTimeMS = time; }
    JobProvider* getProvider() const { return mProvider; }
    void setProvider(JobProvider* provider) { mProvider = provider; }
    uint32_t getProviderId() const { return mProviderId; }
    void setProviderId(uint32_t id) { mProviderId = id; }

private:
    friend class JobScheduler;

    // Scheduling order of a delayed job: what orders equal expiries.
    uint64_t mSequence = 0;
    JobId mId;
    uint32_t mExpireTimeMS = 0;
    void* mAssociatedObject = nullptr;
    JobProvider* mProvider = nullptr;
    uint32_t mProviderId = 0;
};

// Jobs and their directory copies live in group 129.
inline QX::Allocator::ICoreAllocator* jobAllocator() { return Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP); }

template <typename T, typename... Args>
T* newJob(const char* name, Args&&... args) {
    return new (QX::Allocator::detail::opNonArrayNew(), jobAllocator(), name,
                allocationFlags(MEM_GROUP_FRAMEWORK_TEMP)) T(std::forward<Args>(args)...);
}

class JobScheduler;
template <typename... Args>
class FunctorCallJob;

// Callback arguments take their types from the functor alone.
template <typename T>
struct NonDeduced {
    typedef T type;
};

class FunctorCallJobBase : public Job {
public:
    explicit FunctorCallJobBase(JobScheduler& scheduler) : mScheduler(scheduler) {}
    ~FunctorCallJobBase() override;

protected:
    JobScheduler& mScheduler;
    uint32_t mFunctorId = 0;
};

class JobScheduler : public Idler {
public:
    struct IdPredicate {
        JobId id;
        bool operator()(const Job& job) const { return job.getId() == id; }
    };
    struct AssociatedObjectPredicate {
        const void* object;
        bool operator()(const Job& job) const { return job.getAssociatedObject() == object; }
    };
    struct JobProviderPredicate {
        const JobProvider* provider;
        bool operator()(const Job& job) const { return job.getProvider() == provider; }
    };
    struct JobProviderIdPredicate {
        const JobProvider* provider;
        uint32_t providerId;
        bool operator()(const Job& job) const {
            return job.getProvider() == provider && job.getProviderId() == providerId;
        }
    };

    explicit JobScheduler(MemoryGroupId memGroupId);
    ~JobScheduler() override;
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    JobId reserveJobId();
    // Delay in milliseconds of NetTick; 0 runs the job on the next idle.
    JobId scheduleJob(Job* job, void* associatedObject = nullptr, uint32_t delayMs = 0, JobId id = JobId());
    void idle(uint32_t currentTime, uint32_t elapsedTime) override;

    Job* getJob(JobId id);
    Job* getJob(JobProvider* provider, uint32_t providerId);
    void removeJob(Job* job, bool deleteJob = true);
    void cancelJob(Job* job, bool deleteJob = true);
    bool removeJob(JobId id);
    bool cancelJob(JobId id);
    void removeJob(JobProvider* provider);
    void removeJob(JobProvider* provider, uint32_t providerId);
    void cancelJob(JobProvider* provider, uint32_t providerId);
    void removeByAssociatedObject(void* object);
    void cancelByAssociatedObject(void* object);

    uint32_t addFunctorToDirectory(const FunctorBase& functor);
    bool getFunctorFromDirectory(uint32_t functorId, FunctorBase& functor, bool remove);
    void removeFunctorFromDirectory(uint32_t functorId);
    void clearFunctorsFromDirectoryByObject(const void* object);
    uint32_t getFunctorDirectorySize() const { return mFunctorDirectory.size(); }

    // The callback runs on a later idle with the values given here.
    template <typename A1, typename A2>
    JobId scheduleFunctor(const Functor2<A1, A2>& functor, typename NonDeduced<A1>::type a1,
                          typename NonDeduced<A2>::type a2, void* associatedObject = nullptr, uint32_t delayMs = 0,
                          JobId id = JobId()) {
        return scheduleCallback(newJob<FunctorCallJob<A1, A2>>("FunctorCallJob2", *this, functor, a1, a2),
                                associatedObject, delayMs, id);
    }
    template <typename A1, typename A2, typename A3>
    JobId scheduleFunctor(const Functor3<A1, A2, A3>& functor, typename NonDeduced<A1>::type a1,
                          typename NonDeduced<A2>::type a2, typename NonDeduced<A3>::type a3,
                          void* associatedObject = nullptr, uint32_t delayMs = 0, JobId id = JobId()) {
        return scheduleCallback(newJob<FunctorCallJob<A1, A2, A3>>("FunctorCallJob3", *this, functor, a1, a2, a3),
                                associatedObject, delayMs, id);
    }
    template <typename A1, typename A2, typename A3, typename A4>
    JobId scheduleFunctor(const Functor4<A1, A2, A3, A4>& functor, typename NonDeduced<A1>::type a1,
                          typename NonDeduced<A2>::type a2, typename NonDeduced<A3>::type a3,
                          typename NonDeduced<A4>::type a4, void* associatedObject = nullptr, uint32_t delayMs = 0,
                          JobId id = JobId()) {
        return scheduleCallback(
            newJob<FunctorCallJob<A1, A2, A3, A4>>("FunctorCallJob4", *this, functor, a1, a2, a3, a4),
            associatedObject, delayMs, id);
    }
    template <typename C>
    JobId scheduleMethod(C* object, void (C::*method)(), void* associatedObject = nullptr, uint32_t delayMs = 0);
    template <typename C, typename A1>
    JobId scheduleMethod(C* object, void (C::*method)(A1), A1 arg, void* associatedObject = nullptr,
                         uint32_t delayMs = 0);
    template <typename C, typename A1>
    JobId scheduleMethod(const C* object, void (C::*method)(A1) const, A1 arg, void* associatedObject = nullptr,
                         uint32_t delayMs = 0);
    template <typename C, typename A1, typename A2>
    JobId scheduleMethod(const C* object, void (C::*method)(A1, A2) const, A1 arg1, A2 arg2,
                         void* associatedObject = nullptr, uint32_t delayMs = 0);

private:
    typedef qxstl::intrusive_list<Job> JobList;

    JobId scheduleCallback(Job* job, void* associatedObject, uint32_t delayMs, JobId id) {
        return job ? scheduleJob(job, associatedObject, delayMs, id) : JobId();
    }

    // A delayed job in the queue: its expiry on the scheduler's 64-bit
    // timeline with the sign bit flipped, so that unsigned order is the
    // timeline's. Equal expiries go by the jobs' scheduling order.
    struct DelayedEntry {
        uint64_t dueKey;
        Job* job;
    };
    static bool runsBefore(const DelayedEntry& a, const DelayedEntry& b) {
        if (__builtin_expect(a.dueKey != b.dueKey, 1))
            return a.dueKey < b.dueKey;
        return a.job->mSequence < b.job->mSequence;
    }
    enum : uint32_t { NO_DELAYED_JOB = ~0u };
    bool reserveDelayed();
    bool insertDelayedJob(Job* job, uint32_t now);
    static void siftUp(DelayedEntry* heap, uint32_t top, uint32_t hole, DelayedEntry entry);
    static void siftDown(DelayedEntry* heap, uint32_t count, uint32_t hole, DelayedEntry entry);
    static void removeFromHeap(DelayedEntry* heap, uint32_t count, uint32_t index);
    static void heapify(DelayedEntry* heap, uint32_t count);
    // Index of the first matching delayed job in expiry order, or NO_DELAYED_JOB.
    template <typename Predicate>
    uint32_t findDelayed(Predicate predicate) const;
    template <typename Predicate>
    bool eraseAndDeleteIf(JobList& list, Predicate predicate, bool callCancel, bool eraseAll);
    template <typename Predicate>
    bool eraseAndDeleteDelayedIf(Predicate predicate, bool callCancel, bool eraseAll);
    template <typename Predicate>
    bool eraseAndDeleteAllIf(Predicate predicate, bool callCancel, bool eraseAll);
    template <typename Predicate>
    Job* findIf(Predicate predicate);
    bool unlinkJob(Job* job);
    void freeJob(Job* job);

    JobList mImmediateJobs;
    // The delayed jobs' 4-ary min-heap in one block from the scheduler's
    // group, kept while the scheduler lives; a job the block has no room for
    // waits in the pending list.
    MemoryGroupId mMemGroupId;
    DelayedEntry* mDelayed = nullptr;
    QX::Allocator::ICoreAllocator* mDelayedAllocator = nullptr;  // the block's
    uint32_t mDelayedCapacity = 0;
    uint32_t mDelayedCount = 0;
    uint64_t mNextSequence = 0;
    uint32_t mTimelineTick = 0;
    int64_t mTimeline = 0;
    JobList mPendingJobs;
    bool mIdling = false;
    uint32_t mNextJobId = 1;
    vector_map<uint32_t, FunctorBase, std::less<uint32_t>> mFunctorDirectory;
    uint32_t mNextFunctorId = 1;
};

template <typename... Args>
class FunctorCallJob : public FunctorCallJobBase {
public:
    FunctorCallJob(JobScheduler& scheduler, const FunctorN<Args...>& functor, Args... args)
        : FunctorCallJobBase(scheduler), mArgs(args...) {
        mFunctorId = mScheduler.addFunctorToDirectory(functor);
    }
    void execute() override {
        FunctorN<Args...> functor;
        mScheduler.getFunctorFromDirectory(mFunctorId, functor, true);
        mFunctorId = 0;
        call(functor, std::index_sequence_for<Args...>());
    }

private:
    template <std::size_t... I>
    void call(const FunctorN<Args...>& functor, std::index_sequence<I...>) {
        functor(std::get<I>(mArgs)...);
    }
    std::tuple<Args...> mArgs;
};
template <typename A1, typename A2>
using FunctorCallJob2 = FunctorCallJob<A1, A2>;
template <typename A1, typename A2, typename A3>
using FunctorCallJob3 = FunctorCallJob<A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4>
using FunctorCallJob4 = FunctorCallJob<A1, A2, A3, A4>;

// Runs a member function of an object it does not own; a virtual one
// dispatches through the object's table.
template <typename Object, typename Method, typename... Args>
class MethodJob : public Job {
public:
    MethodJob(Object* object, Method method, Args... args) : mObject(object), mMethod(method), mArgs(args...) {}
    void execute() override { call(std::index_sequence_for<Args...>()); }

private:
    template <std::size_t... I>
    void call(std::index_sequence<I...>) {
        (mObject->*mMethod)(std::get<I>(mArgs)...);
    }
    Object* mObject;
    Method mMethod;
    std::tuple<Args...> mArgs;
};
template <typename C>
using MethodCallJob = MethodJob<C, void (C::*)()>;
template <typename C, typename A1>
using MethodCallJob1 = MethodJob<C, void (C::*)(A1), A1>;
template <typename C, typename A1>
using MethodCallJob1Const = MethodJob<const C, void (C::*)(A1) const, A1>;
template <typename C, typename A1, typename A2>
using MethodCallJob2Const = MethodJob<const C, void (C::*)(A1, A2) const, A1, A2>;

template <typename C>
JobId JobScheduler::scheduleMethod(C* object, void (C::*method)(), void* associatedObject, uint32_t delayMs) {
    Job* job = newJob<MethodCallJob<C>>("MethodCallJob", object, method);
    return job ? scheduleJob(job, associatedObject, delayMs, JobId()) : JobId();
}
template <typename C, typename A1>
JobId JobScheduler::scheduleMethod(C* object, void (C::*method)(A1), A1 arg, void* associatedObject,
                                   uint32_t delayMs) {
    Job* job = newJob<MethodCallJob1<C, A1>>("MethodCallJob1", object, method, arg);
    return job ? scheduleJob(job, associatedObject, delayMs, JobId()) : JobId();
}
template <typename C, typename A1>
JobId JobScheduler::scheduleMethod(const C* object, void (C::*method)(A1) const, A1 arg, void* associatedObject,
                                   uint32_t delayMs) {
    Job* job = newJob<MethodCallJob1Const<C, A1>>("MethodCallJob1Const", object, method, arg);
    return job ? scheduleJob(job, associatedObject, delayMs, JobId()) : JobId();
}
template <typename C, typename A1, typename A2>
JobId JobScheduler::scheduleMethod(const C* object, void (C::*method)(A1, A2) const, A1 arg1, A2 arg2,
                                   void* associatedObject, uint32_t delayMs) {
    Job* job = newJob<MethodCallJob2Const<C, A1, A2>>("MethodCallJob2Const", object, method, arg1, arg2);
    return job ? scheduleJob(job, associatedObject, delayMs, JobId()) : JobId();
}

}  // namespace Vexor
