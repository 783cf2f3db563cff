#include "VexorSDK/jobscheduler.h"

#include <TavvySDK/tavvysock/tavvylib.h>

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
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs}) {
        while (Job* job = list->pop_front())
            freeJob(job);
    }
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

// Sorted by time left until expiry, read as a signed difference from now, so
// an expiry that wrapped past 0xFFFFFFFF sorts after those just before the wrap.
// Walks from the back: requests with one time-out arrive in expiry order, so
// the common insert is an append. Equal expiries keep their scheduling order.
void JobScheduler::insertDelayedJob(Job* job, uint32_t now) {
    int32_t left = static_cast<int32_t>(job->getExpireTimeMS() - now);
    Job* before = mDelayedJobs.back();
    while (before != nullptr && static_cast<int32_t>(before->getExpireTimeMS() - now) > left)
        before = JobList::prev(before);
    mDelayedJobs.insert(before ? JobList::next(before) : mDelayedJobs.front(), job);
}

void JobScheduler::idle(uint32_t currentTime, uint32_t) {
    mIdling = true;
    while (Job* job = mImmediateJobs.pop_front()) {
        job->execute();
        freeJob(job);
    }
    while (Job* job = mDelayedJobs.front()) {
        if (static_cast<int32_t>(currentTime - job->getExpireTimeMS()) <= 0)
            break;
        mDelayedJobs.remove(job);
        job->execute();
        freeJob(job);
    }
    while (Job* job = mPendingJobs.pop_front()) {
        if (job->getExpireTimeMS() != 0)
            insertDelayedJob(job, currentTime);
        else
            mImmediateJobs.push_back(job);
    }
    mIdling = false;
}

template <typename Predicate>
Job* JobScheduler::findIf(Predicate predicate) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        for (Job* job = list->front(); job != nullptr; job = JobList::next(job))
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

void JobScheduler::removeJob(Job* job, bool deleteJob) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs}) {
        for (Job* each = list->front(); each != nullptr; each = JobList::next(each)) {
            if (each == job) {
                list->remove(job);
                if (deleteJob)
                    freeJob(job);
                return;
            }
        }
    }
}

void JobScheduler::cancelJob(Job* job, bool deleteJob) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs}) {
        for (Job* each = list->front(); each != nullptr; each = JobList::next(each)) {
            if (each == job) {
                list->remove(job);
                job->cancel();
                if (deleteJob)
                    freeJob(job);
                return;
            }
        }
    }
}

bool JobScheduler::removeJob(JobId id) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        if (eraseAndDeleteIf(*list, IdPredicate{id}, false, false))
            return true;
    return false;
}

bool JobScheduler::cancelJob(JobId id) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        if (eraseAndDeleteIf(*list, IdPredicate{id}, true, false))
            return true;
    return false;
}

void JobScheduler::removeJob(JobProvider* provider) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        eraseAndDeleteIf(*list, JobProviderPredicate{provider}, false, true);
}

void JobScheduler::removeJob(JobProvider* provider, uint32_t providerId) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        eraseAndDeleteIf(*list, JobProviderIdPredicate{provider, providerId}, false, true);
}

void JobScheduler::cancelJob(JobProvider* provider, uint32_t providerId) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        eraseAndDeleteIf(*list, JobProviderIdPredicate{provider, providerId}, true, true);
}

void JobScheduler::removeByAssociatedObject(void* object) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        eraseAndDeleteIf(*list, AssociatedObjectPredicate{object}, false, true);
    clearFunctorsFromDirectoryByObject(object);
}

void JobScheduler::cancelByAssociatedObject(void* object) {
    for (JobList* list : {&mImmediateJobs, &mDelayedJobs, &mPendingJobs})
        eraseAndDeleteIf(*list, AssociatedObjectPredicate{object}, true, true);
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
