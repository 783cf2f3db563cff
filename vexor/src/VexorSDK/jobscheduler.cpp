#include "VexorSDK/jobscheduler.h"

#include <TavvySDK/tavvysock/tavvylib.h>

#include <algorithm>

namespace Vexor {

FunctorCallJobBase::~FunctorCallJobBase() {
    // A job that never ran still holds its directory entry.
    if (mFunctorId != 0)
        mScheduler.removeFunctorFromDirectory(mFunctorId);
}

JobScheduler::JobScheduler(MemoryGroupId memGroupId)
    : mDelayedJobs(memGroupId, "JobScheduler::DelayedJobs"),
      mFunctorDirectory(memGroupId, "JobScheduler::FunctorDirectory") {
    mFunctorDirectory.reserve(4);
}

JobScheduler::~JobScheduler() {
    while (Job* job = mImmediateJobs.pop_front())
        freeJob(job);
    while (!mDelayedJobs.empty())
        freeJob(takeDelayedJob(0));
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

// Ordered by time left until expiry, read as a signed difference from now, so
// an expiry that wrapped past 0xFFFFFFFF sorts after those just before the wrap.
// The timeline adds each tick's signed step from the previous one, so due
// times stay comparable across the wrap as long as the ticks seen move by less
// than 2^31 ms between calls. Equal expiries keep their scheduling order.
// False when the queue cannot grow; the job is then not queued.
bool JobScheduler::insertDelayedJob(Job* job, uint32_t now) {
    mTimeline += static_cast<int32_t>(now - mTimelineTick);
    mTimelineTick = now;
    DelayedEntry entry{mTimeline + static_cast<int32_t>(job->getExpireTimeMS() - now), mNextSequence++, job};
    if (!mDelayedJobs.push_back(entry))
        return false;
    siftUp(mDelayedJobs.size() - 1);
    return true;
}

void JobScheduler::siftUp(uint32_t index) {
    DelayedEntry entry = mDelayedJobs[index];
    while (index > 0) {
        uint32_t parent = (index - 1) / 2;
        if (!(entry < mDelayedJobs[parent]))
            break;
        mDelayedJobs[index] = mDelayedJobs[parent];
        index = parent;
    }
    mDelayedJobs[index] = entry;
}

void JobScheduler::siftDown(uint32_t index) {
    const uint32_t size = mDelayedJobs.size();
    DelayedEntry entry = mDelayedJobs[index];
    for (;;) {
        uint32_t child = 2 * index + 1;
        if (child >= size)
            break;
        if (child + 1 < size && mDelayedJobs[child + 1] < mDelayedJobs[child])
            ++child;
        if (!(mDelayedJobs[child] < entry))
            break;
        mDelayedJobs[index] = mDelayedJobs[child];
        index = child;
    }
    mDelayedJobs[index] = entry;
}

// Takes the entry at `index` out of the heap and returns its job.
Job* JobScheduler::takeDelayedJob(uint32_t index) {
    Job* job = mDelayedJobs[index].job;
    const uint32_t last = mDelayedJobs.size() - 1;
    if (index != last) {
        mDelayedJobs[index] = mDelayedJobs[last];
        mDelayedJobs.pop_back();
        if (index > 0 && mDelayedJobs[index] < mDelayedJobs[(index - 1) / 2])
            siftUp(index);
        else
            siftDown(index);
    } else {
        mDelayedJobs.pop_back();
    }
    return job;
}

void JobScheduler::idle(uint32_t currentTime, uint32_t) {
    mIdling = true;
    while (Job* job = mImmediateJobs.pop_front()) {
        job->execute();
        freeJob(job);
    }
    while (!mDelayedJobs.empty()) {
        Job* job = mDelayedJobs[0].job;
        if (static_cast<int32_t>(currentTime - job->getExpireTimeMS()) <= 0)
            break;
        takeDelayedJob(0);
        job->execute();
        freeJob(job);
    }
    JobList unqueued;
    while (Job* job = mPendingJobs.pop_front()) {
        // The wait flag, not the expiry, marks a delayed job: one may expire at tick 0.
        if (!job->getId().isWaitSet())
            mImmediateJobs.push_back(job);
        else if (!insertDelayedJob(job, currentTime))
            unqueued.push_back(job);
    }
    while (Job* job = unqueued.pop_front())
        mPendingJobs.push_back(job);
    mIdling = false;
}

// The index of the first matching job in expiry order, or NOT_QUEUED.
template <typename Predicate>
uint32_t JobScheduler::findDelayed(Predicate predicate) const {
    uint32_t found = NOT_QUEUED;
    for (uint32_t index = 0; index < mDelayedJobs.size(); ++index) {
        const DelayedEntry& entry = mDelayedJobs.begin()[index];
        if (predicate(*entry.job) && (found == NOT_QUEUED || entry < mDelayedJobs.begin()[found]))
            found = index;
    }
    return found;
}

template <typename Predicate>
Job* JobScheduler::findIf(Predicate predicate) {
    for (Job* job = mImmediateJobs.front(); job != nullptr; job = JobList::next(job))
        if (predicate(*job))
            return job;
    uint32_t index = findDelayed(predicate);
    if (index != NOT_QUEUED)
        return mDelayedJobs[index].job;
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
// cancelled job is looked up afresh; plain removals come out in one pass.
template <typename Predicate>
bool JobScheduler::eraseAndDeleteDelayedIf(Predicate predicate, bool callCancel, bool eraseAll) {
    if (callCancel || !eraseAll) {
        bool erased = false;
        for (uint32_t index; (index = findDelayed(predicate)) != NOT_QUEUED;) {
            Job* job = takeDelayedJob(index);
            if (callCancel)
                job->cancel();
            freeJob(job);
            erased = true;
            if (!eraseAll)
                break;
        }
        return erased;
    }
    DelayedEntry* first = mDelayedJobs.begin();
    DelayedEntry* kept =
        std::partition(first, mDelayedJobs.end(), [&predicate](const DelayedEntry& entry) { return !predicate(*entry.job); });
    if (kept == mDelayedJobs.end())
        return false;
    std::sort(kept, mDelayedJobs.end());
    JobList removed;
    for (DelayedEntry* entry = kept; entry != mDelayedJobs.end(); ++entry)
        removed.push_back(entry->job);
    while (mDelayedJobs.end() != kept)
        mDelayedJobs.pop_back();
    for (uint32_t index = mDelayedJobs.size() / 2; index-- > 0;)
        siftDown(index);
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
    for (uint32_t index = 0; index < mDelayedJobs.size(); ++index) {
        if (mDelayedJobs[index].job == job) {
            takeDelayedJob(index);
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
