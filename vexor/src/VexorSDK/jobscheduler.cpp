#include "VexorSDK/jobscheduler.h"

#include <TavvySDK/tavvysock/tavvylib.h>

#include <utility>

namespace Vexor {

FunctorCallJobBase::~FunctorCallJobBase() {
    // A job that never ran still holds its directory entry.
    if (mFunctorId != 0)
        mScheduler.removeFunctorFromDirectory(mFunctorId);
}

JobScheduler::JobScheduler(MemoryGroupId memGroupId)
    : mFunctorDirectory(memGroupId, "JobScheduler::FunctorDirectory") {
    mFunctorDirectory.reserve(4);
}

JobScheduler::~JobScheduler() {
    while (Job* job = mImmediateJobs.pop_front())
        freeJob(job);
    while (Job* job = mDelayedHeap) {
        takeDelayedJob(job);
        freeJob(job);
    }
    while (Job* job = mPendingJobs.pop_front())
        freeJob(job);
}

void JobScheduler::freeJob(Job* job) {
    QX::Allocator::detail::DeleteObject(jobAllocator(), job);
}

JobId JobScheduler::reserveJobId() {
    JobId id(mNextJobId);
    if (++mNextJobId > JobId::NUMBER_MASK)
        mNextJobId = 1;
    return id;
}

JobId JobScheduler::scheduleJob(Job* job, void* associatedObject, uint32_t delayMs, JobId id) {
    if (associatedObject != nullptr)
        job->setAssociatedObject(associatedObject);
    if (job->getId() == JobId())
        job->setId(id == JobId() ? reserveJobId() : JobId(id.get()));
    JobId jobId = job->getId();
    if (delayMs != 0) {
        uint32_t now = NetTick();
        job->setExpireTimeMS(now + delayMs);
        if (mIdling)
            mPendingJobs.push_back(job);
        else
            insertDelayedJob(job, now);
        jobId.setWaitFlag();
    } else {
        if (mIdling)
            mPendingJobs.push_back(job);
        else
            mImmediateJobs.push_back(job);
        jobId.clearWaitFlag();
    }
    job->setId(jobId);
    return jobId;
}

// Ordered by time left until expiry, read as a signed difference from now, so
// an expiry that wrapped past 0xFFFFFFFF sorts after those just before the wrap.
// The timeline adds each tick's signed step from the previous one, so due
// times stay comparable across the wrap as long as the ticks seen move by less
// than 2^31 ms between calls. Equal expiries keep their scheduling order.
void JobScheduler::insertDelayedJob(Job* job, uint32_t now) {
    mTimeline += static_cast<int32_t>(now - mTimelineTick);
    mTimelineTick = now;
    job->mDue = mTimeline + static_cast<int32_t>(job->getExpireTimeMS() - now);
    job->mSequence = mNextSequence++;
    job->mHeapChild = job->mHeapNext = job->mHeapPrevious = nullptr;
    mDelayedHeap = mDelayedHeap ? meldHeaps(mDelayedHeap, job) : job;
}

void JobScheduler::takeDelayedJob(Job* job) { mDelayedHeap = removeFromHeap(mDelayedHeap, job); }

// The job after `job` in a walk of the whole heap, children first; null at the end.
Job* JobScheduler::nextInHeap(Job* job) {
    if (job->mHeapChild != nullptr)
        return job->mHeapChild;
    while (job != nullptr) {
        if (job->mHeapNext != nullptr)
            return job->mHeapNext;
        while (job->mHeapPrevious != nullptr && job->mHeapPrevious->mHeapChild != job)
            job = job->mHeapPrevious;
        job = job->mHeapPrevious;
    }
    return nullptr;
}

// Two roots (no siblings) into one: the later becomes the first child of the earlier.
inline Job* JobScheduler::meldHeaps(Job* a, Job* b) {
    if (runsBefore(b, a))
        std::swap(a, b);
    b->mHeapPrevious = a;
    b->mHeapNext = a->mHeapChild;
    if (a->mHeapChild != nullptr)
        a->mHeapChild->mHeapPrevious = b;
    a->mHeapChild = b;
    return a;
}

// A list of siblings into one root: pairs melded left to right, then the
// pairs melded into one from the right.
Job* JobScheduler::mergeSiblings(Job* first) {
    Job* pairs = nullptr;  // melded pairs, last first, chained through mHeapNext
    while (first != nullptr) {
        Job* a = first;
        Job* b = a->mHeapNext;
        first = b ? b->mHeapNext : nullptr;
        a->mHeapNext = a->mHeapPrevious = nullptr;
        if (b != nullptr) {
            b->mHeapNext = b->mHeapPrevious = nullptr;
            a = meldHeaps(a, b);
        }
        a->mHeapNext = pairs;
        pairs = a;
    }
    if (pairs == nullptr)
        return nullptr;
    Job* root = pairs;
    pairs = pairs->mHeapNext;
    root->mHeapNext = nullptr;
    while (pairs != nullptr) {
        Job* next = pairs->mHeapNext;
        pairs->mHeapNext = nullptr;
        root = meldHeaps(root, pairs);
        pairs = next;
    }
    root->mHeapPrevious = nullptr;
    return root;
}

// Returns the root of the heap without `job`.
Job* JobScheduler::removeFromHeap(Job* root, Job* job) {
    Job* children = mergeSiblings(job->mHeapChild);
    job->mHeapChild = nullptr;
    if (job == root)
        return children;
    Job* previous = job->mHeapPrevious;
    if (previous->mHeapChild == job)
        previous->mHeapChild = job->mHeapNext;
    else
        previous->mHeapNext = job->mHeapNext;
    if (job->mHeapNext != nullptr)
        job->mHeapNext->mHeapPrevious = previous;
    job->mHeapNext = job->mHeapPrevious = nullptr;
    return children ? meldHeaps(root, children) : root;
}

void JobScheduler::idle(uint32_t currentTime, uint32_t) {
    mIdling = true;
    while (Job* job = mImmediateJobs.pop_front()) {
        job->execute();
        freeJob(job);
    }
    while (Job* job = mDelayedHeap) {
        if (static_cast<int32_t>(currentTime - job->getExpireTimeMS()) <= 0)
            break;
        takeDelayedJob(job);
        job->execute();
        freeJob(job);
    }
    while (Job* job = mPendingJobs.pop_front()) {
        // The wait flag, not the expiry, marks a delayed job: one may expire at tick 0.
        if (job->getId().isWaitSet())
            insertDelayedJob(job, currentTime);
        else
            mImmediateJobs.push_back(job);
    }
    mIdling = false;
}

// The first matching delayed job in expiry order, or null.
template <typename Predicate>
Job* JobScheduler::findDelayed(Predicate predicate) {
    Job* found = nullptr;
    for (Job* job = mDelayedHeap; job != nullptr; job = nextInHeap(job))
        if (predicate(*job) && (found == nullptr || runsBefore(job, found)))
            found = job;
    return found;
}

template <typename Predicate>
Job* JobScheduler::findIf(Predicate predicate) {
    for (Job* job = mImmediateJobs.front(); job != nullptr; job = JobList::next(job))
        if (predicate(*job))
            return job;
    if (Job* job = findDelayed(predicate))
        return job;
    for (Job* job = mPendingJobs.front(); job != nullptr; job = JobList::next(job))
        if (predicate(*job))
            return job;
    return nullptr;
}

Job* JobScheduler::getJob(JobId id) { return findIf(IdPredicate{id}); }

Job* JobScheduler::getJob(JobProvider* provider, uint32_t providerId) {
    return findIf(JobProviderIdPredicate{provider, providerId});
}

template <typename Predicate>
bool JobScheduler::eraseAndDeleteIf(JobList& list, Predicate predicate, bool callCancel, bool eraseAll) {
    bool erased = false;
    Job* job = list.front();
    while (job != nullptr) {
        if (!predicate(*job)) {
            job = JobList::next(job);
            continue;
        }
        Job* following = list.remove(job);
        if (callCancel)
            job->cancel();
        freeJob(job);
        erased = true;
        if (!eraseAll)
            return true;
        // A cancel may have removed the job that followed: walk on from the head.
        job = callCancel ? list.front() : following;
    }
    return erased;
}

// Matching jobs go in expiry order. A cancel may change the queue, so each
// cancelled job is looked up afresh; plain removals are gathered in one pass
// into a heap of their own and freed from it in order.
template <typename Predicate>
bool JobScheduler::eraseAndDeleteDelayedIf(Predicate predicate, bool callCancel, bool eraseAll) {
    if (callCancel || !eraseAll) {
        bool erased = false;
        while (Job* job = findDelayed(predicate)) {
            takeDelayedJob(job);
            if (callCancel)
                job->cancel();
            freeJob(job);
            erased = true;
            if (!eraseAll)
                break;
        }
        return erased;
    }
    JobList matches;  // a delayed job's list links are free
    for (Job* job = mDelayedHeap; job != nullptr; job = nextInHeap(job))
        if (predicate(*job))
            matches.push_back(job);
    Job* removed = nullptr;
    while (Job* job = matches.pop_front()) {
        takeDelayedJob(job);
        removed = removed ? meldHeaps(removed, job) : job;
    }
    const bool erased = removed != nullptr;
    while (Job* job = removed) {
        removed = removeFromHeap(removed, job);
        freeJob(job);
    }
    return erased;
}

// Immediate jobs first, then delayed ones in expiry order, then pending ones;
// without eraseAll only the first match goes.
template <typename Predicate>
bool JobScheduler::eraseAndDeleteAllIf(Predicate predicate, bool callCancel, bool eraseAll) {
    bool erased = eraseAndDeleteIf(mImmediateJobs, predicate, callCancel, eraseAll);
    if (erased && !eraseAll)
        return true;
    erased = eraseAndDeleteDelayedIf(predicate, callCancel, eraseAll) || erased;
    if (erased && !eraseAll)
        return true;
    return eraseAndDeleteIf(mPendingJobs, predicate, callCancel, eraseAll) || erased;
}

// Takes the job out of the list or queue that holds it; false when none does.
bool JobScheduler::unlinkJob(Job* job) {
    for (Job* each = mImmediateJobs.front(); each != nullptr; each = JobList::next(each)) {
        if (each == job) {
            mImmediateJobs.remove(job);
            return true;
        }
    }
    for (Job* each = mDelayedHeap; each != nullptr; each = nextInHeap(each)) {
        if (each == job) {
            takeDelayedJob(job);
            return true;
        }
    }
    for (Job* each = mPendingJobs.front(); each != nullptr; each = JobList::next(each)) {
        if (each == job) {
            mPendingJobs.remove(job);
            return true;
        }
    }
    return false;
}

void JobScheduler::removeJob(Job* job, bool deleteJob) {
    if (unlinkJob(job) && deleteJob)
        freeJob(job);
}

void JobScheduler::cancelJob(Job* job, bool deleteJob) {
    if (!unlinkJob(job))
        return;
    job->cancel();
    if (deleteJob)
        freeJob(job);
}

bool JobScheduler::removeJob(JobId id) { return eraseAndDeleteAllIf(IdPredicate{id}, false, false); }

bool JobScheduler::cancelJob(JobId id) { return eraseAndDeleteAllIf(IdPredicate{id}, true, false); }

void JobScheduler::removeJob(JobProvider* provider) {
    eraseAndDeleteAllIf(JobProviderPredicate{provider}, false, true);
}

void JobScheduler::removeJob(JobProvider* provider, uint32_t providerId) {
    eraseAndDeleteAllIf(JobProviderIdPredicate{provider, providerId}, false, true);
}

void JobScheduler::cancelJob(JobProvider* provider, uint32_t providerId) {
    eraseAndDeleteAllIf(JobProviderIdPredicate{provider, providerId}, true, true);
}

void JobScheduler::removeByAssociatedObject(void* object) {
    eraseAndDeleteAllIf(AssociatedObjectPredicate{object}, false, true);
    clearFunctorsFromDirectoryByObject(object);
}

void JobScheduler::cancelByAssociatedObject(void* object) {
    eraseAndDeleteAllIf(AssociatedObjectPredicate{object}, true, true);
    clearFunctorsFromDirectoryByObject(object);
}

uint32_t JobScheduler::addFunctorToDirectory(const FunctorBase& functor) {
    uint32_t id = mNextFunctorId++;
    if (id == 0)
        id = mNextFunctorId++;
    auto position = mFunctorDirectory.lower_bound(id);
    if (position != mFunctorDirectory.end() && position->first == id)
        position->second = functor;
    else
        mFunctorDirectory.insert(std::make_pair(id, functor));
    return id;
}

bool JobScheduler::getFunctorFromDirectory(uint32_t functorId, FunctorBase& functor, bool remove) {
    auto position = mFunctorDirectory.lower_bound(functorId);
    if (position == mFunctorDirectory.end() || position->first != functorId)
        return false;
    functor = position->second;
    if (remove)
        mFunctorDirectory.erase(position);
    return true;
}

void JobScheduler::removeFunctorFromDirectory(uint32_t functorId) {
    auto position = mFunctorDirectory.lower_bound(functorId);
    if (position != mFunctorDirectory.end() && position->first == functorId)
        mFunctorDirectory.erase(position);
}

void JobScheduler::clearFunctorsFromDirectoryByObject(const void* object) {
    if (object == nullptr)
        return;
    for (auto position = mFunctorDirectory.begin(); position != mFunctorDirectory.end();) {
        if (position->second.getObject() == object)
            position = mFunctorDirectory.erase(position);
        else
            ++position;
    }
}

}  // namespace Vexor
