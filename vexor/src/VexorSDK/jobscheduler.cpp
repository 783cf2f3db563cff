#include "VexorSDK/jobscheduler.h"

#include <TavvySDK/tavvysock/tavvylib.h>

#include <cstring>
#include <utility>

namespace Vexor {

FunctorCallJobBase::~FunctorCallJobBase() {
    // A job that never ran still holds its directory entry.
    if (mFunctorId != 0)
        mScheduler.removeFunctorFromDirectory(mFunctorId);
}

JobScheduler::JobScheduler(MemoryGroupId memGroupId)
    : mMemGroupId(memGroupId), mFunctorDirectory(memGroupId, "JobScheduler::FunctorDirectory") {
    mFunctorDirectory.reserve(4);
}

JobScheduler::~JobScheduler() {
    while (Job* job = mImmediateJobs.pop_front())
        freeJob(job);
    while (mDelayedCount != 0) {
        Job* job = mDelayed[0].job;
        removeFromHeap(mDelayed, mDelayedCount, 0);
        --mDelayedCount;
        freeJob(job);
    }
    while (Job* job = mPendingJobs.pop_front())
        freeJob(job);
    if (mDelayed != nullptr)
        mDelayedAllocator->Free(mDelayed, 0);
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
        // Without room in the queue the job waits in the pending list for an
        // idle that finds room.
        if (mIdling || !insertDelayedJob(job, now))
            mPendingJobs.push_back(job);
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

// Room for one more delayed entry; false when the scheduler's group has no
// memory for a larger block.
bool JobScheduler::reserveDelayed() {
    if (mDelayedCount < mDelayedCapacity)
        return true;
    if (mDelayedCapacity >= (1u << 26))
        return false;
    const uint32_t capacity = mDelayedCapacity == 0 ? 64 : 2 * mDelayedCapacity;
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    if (allocator == nullptr)
        return false;
    auto* entries = static_cast<DelayedEntry*>(allocator->Alloc(capacity * static_cast<uint32_t>(sizeof(DelayedEntry)),
                                                                "JobScheduler::DelayedJobs", allocationFlags(mMemGroupId)));
    if (entries == nullptr)
        return false;
    if (mDelayedCount != 0)
        std::memcpy(entries, mDelayed, mDelayedCount * sizeof(DelayedEntry));
    if (mDelayed != nullptr)
        mDelayedAllocator->Free(mDelayed, 0);
    mDelayed = entries;
    mDelayedAllocator = allocator;
    mDelayedCapacity = capacity;
    return true;
}

// Ordered by time left until expiry, read as a signed difference from now, so
// an expiry that wrapped past 0xFFFFFFFF sorts after those just before the wrap.
// The timeline adds each tick's signed step from the previous one, so due
// times stay comparable across the wrap as long as the ticks seen move by less
// than 2^31 ms between calls. Equal expiries keep their scheduling order.
// False when the queue cannot grow; the job is then not queued.
bool JobScheduler::insertDelayedJob(Job* job, uint32_t now) {
    if (!reserveDelayed())
        return false;
    mTimeline += static_cast<int32_t>(now - mTimelineTick);
    mTimelineTick = now;
    const int64_t due = mTimeline + static_cast<int32_t>(job->getExpireTimeMS() - now);
    job->mSequence = mNextSequence++;
    const DelayedEntry entry{static_cast<uint64_t>(due) ^ (uint64_t{1} << 63), job};
    siftUp(mDelayed, 0, mDelayedCount++, entry);
    return true;
}

// The delayed jobs form a 4-ary min-heap: the children of entry i are
// 4i + 1 to 4i + 4, a quarter of a binary heap's levels and their four keys
// side by side. The routines work on a heap of `count` entries at `heap`, so
// that removals can order their matches at the end of the queue's block.

// Places `entry` at `hole` or above it, no higher than `top`.
void JobScheduler::siftUp(DelayedEntry* heap, uint32_t top, uint32_t hole, DelayedEntry entry) {
    while (hole > top) {
        const uint32_t parent = (hole - 1) / 4;
        if (!runsBefore(entry, heap[parent]))
            break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = entry;
}

// Places `entry` at `hole` or below it: the hole first sinks to a leaf along
// the earliest children (chosen without branches), then the entry rises from
// there, mostly not at all.
void JobScheduler::siftDown(DelayedEntry* heap, uint32_t count, uint32_t hole, DelayedEntry entry) {
    const uint32_t top = hole;
    for (;;) {
        const uint32_t first = 4 * hole + 1;
        if (first + 3 < count) {
            const uint32_t left = first + (runsBefore(heap[first + 1], heap[first]) ? 1 : 0);
            const uint32_t right = first + 2 + (runsBefore(heap[first + 3], heap[first + 2]) ? 1 : 0);
            const uint32_t earliest = runsBefore(heap[right], heap[left]) ? right : left;
            heap[hole] = heap[earliest];
            hole = earliest;
            continue;
        }
        if (first < count) {
            // The last parent: its children are leaves.
            uint32_t earliest = first;
            for (uint32_t child = first + 1; child < count; ++child)
                if (runsBefore(heap[child], heap[earliest]))
                    earliest = child;
            heap[hole] = heap[earliest];
            hole = earliest;
        }
        break;
    }
    siftUp(heap, top, hole, entry);
}

// Takes the entry at `index` out of the heap of `count` entries; the caller
// then counts one entry fewer.
void JobScheduler::removeFromHeap(DelayedEntry* heap, uint32_t count, uint32_t index) {
    const uint32_t last = count - 1;
    if (index == last)
        return;
    const DelayedEntry moved = heap[last];
    if (index > 0 && runsBefore(moved, heap[(index - 1) / 4]))
        siftUp(heap, 0, index, moved);
    else
        siftDown(heap, last, index, moved);
}

void JobScheduler::heapify(DelayedEntry* heap, uint32_t count) {
    for (uint32_t index = count / 4 + 1; index-- > 0;)
        if (4 * index + 1 < count)
            siftDown(heap, count, index, heap[index]);
}

void JobScheduler::idle(uint32_t currentTime, uint32_t) {
    mIdling = true;
    while (Job* job = mImmediateJobs.pop_front()) {
        job->execute();
        freeJob(job);
    }
    while (mDelayedCount != 0) {
        Job* job = mDelayed[0].job;
        if (static_cast<int32_t>(currentTime - job->getExpireTimeMS()) <= 0)
            break;
        removeFromHeap(mDelayed, mDelayedCount, 0);
        --mDelayedCount;
        job->execute();
        freeJob(job);
    }
    JobList unplaced;
    while (Job* job = mPendingJobs.pop_front()) {
        // The wait flag, not the expiry, marks a delayed job: one may expire at tick 0.
        if (!job->getId().isWaitSet())
            mImmediateJobs.push_back(job);
        else if (!insertDelayedJob(job, currentTime))
            unplaced.push_back(job);
    }
    while (Job* job = unplaced.pop_front())
        mPendingJobs.push_back(job);
    mIdling = false;
}

template <typename Predicate>
uint32_t JobScheduler::findDelayed(Predicate predicate) const {
    uint32_t found = NO_DELAYED_JOB;
    for (uint32_t index = 0; index < mDelayedCount; ++index) {
        const DelayedEntry& entry = mDelayed[index];
        if (predicate(*entry.job) && (found == NO_DELAYED_JOB || runsBefore(entry, mDelayed[found])))
            found = index;
    }
    return found;
}

template <typename Predicate>
Job* JobScheduler::findIf(Predicate predicate) {
    for (Job* job = mImmediateJobs.front(); job != nullptr; job = JobList::next(job))
        if (predicate(*job))
            return job;
    const uint32_t delayed = findDelayed(predicate);
    if (delayed != NO_DELAYED_JOB)
        return mDelayed[delayed].job;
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
// cancelled job is looked up afresh; plain removals gather at the end of the
// queue's block, leave the queue, and are freed in order from a heap of their
// own there.
template <typename Predicate>
bool JobScheduler::eraseAndDeleteDelayedIf(Predicate predicate, bool callCancel, bool eraseAll) {
    if (callCancel || !eraseAll) {
        bool erased = false;
        for (uint32_t index; (index = findDelayed(predicate)) != NO_DELAYED_JOB;) {
            Job* job = mDelayed[index].job;
            removeFromHeap(mDelayed, mDelayedCount, index);
            --mDelayedCount;
            if (callCancel)
                job->cancel();
            freeJob(job);
            erased = true;
            if (!eraseAll)
                break;
        }
        return erased;
    }
    const uint32_t count = mDelayedCount;
    uint32_t kept = 0;
    for (uint32_t index = 0; index < count; ++index) {
        if (predicate(*mDelayed[index].job))
            continue;
        if (kept != index)
            std::swap(mDelayed[kept], mDelayed[index]);
        ++kept;
    }
    if (kept == count)
        return false;
    JobList removed;  // a delayed job's list links are free
    heapify(mDelayed + kept, count - kept);
    for (uint32_t left = count - kept; left != 0; --left) {
        removed.push_back(mDelayed[kept].job);
        removeFromHeap(mDelayed + kept, left, 0);
    }
    mDelayedCount = kept;
    heapify(mDelayed, kept);
    while (Job* job = removed.pop_front())
        freeJob(job);
    return true;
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
    for (uint32_t index = 0; index < mDelayedCount; ++index) {
        if (mDelayed[index].job == job) {
            removeFromHeap(mDelayed, mDelayedCount, index);
            --mDelayedCount;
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
