/*
 * Pins down when the scheduler runs, cancels and frees jobs. scheduleJob hands a job over, idle()
 * runs it, and time moves when a test moves mClock. Jobs made by job() write into mLog, which
 * ran() reads and empties, so a test alternates scheduling, clock changes and idles with a look at
 * what ran. Later tests cover functors and the directory that holds them for callback jobs, and
 * the last one plays random actions on both the scheduler and SchedulerModel and compares their
 * logs.
 */
#include "VexorSDK/jobscheduler.h"

#include "RecordsTestSupport.h"
#include "SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Vexor::Job;
using Vexor::JobId;
using Vexor::JobScheduler;

// Appends its name to a shared log when run or cancelled.
class LoggingJob : public Job {
public:
    LoggingJob(std::vector<std::string>* log, std::string name) : mLog(log), mName(std::move(name)) {}
    // Marks the moment the job is freed; ran() filters these entries out by the '~'. The log has
    // to outlive the job.
    ~LoggingJob() override { mLog->push_back("~" + mName); }
    void execute() override {
        // Logs before the hook, so whatever the hook causes comes later in the log.
        mLog->push_back(mName);
        if (mOnRun)
            mOnRun();
    }
    void cancel() override { mLog->push_back("cancel " + mName); }
    std::function<void()> mOnRun;

private:
    std::vector<std::string>* mLog;
    std::string mName;
};

class JobSchedulerTest : public testing::Test {
protected:
    JobSchedulerTest() : mDefault(&mAllocator) {}
    ~JobSchedulerTest() override {}
    void TearDown() override {
        // Not left to the fixture's destructor: mLog is declared after mScheduler and so is
        // destroyed before it, yet jobs still queued write to mLog as they are freed.
        mScheduler.reset();
        EXPECT_EQ(mAllocator.live(), 0u) << "every job and directory block is freed";
        EXPECT_EQ(mAllocator.mBadFrees, 0);
    }
    LoggingJob* job(const std::string& name) { return Vexor::newJob<LoggingJob>("test", &mLog, name); }
    void idle() { mScheduler->idle(mClock.now(), 0); }
    // The names that ran, without destructor entries.
    std::vector<std::string> ran() {
        std::vector<std::string> out;
        for (const std::string& entry : mLog)
            if (entry[0] != '~')
                out.push_back(entry);
        // Also discards the skipped destructor entries, so each call reports what happened since
        // the last one. Cancel entries are part of the result.
        mLog.clear();
        return out;
    }
    // What ran on each of idles at the given ticks.
    std::vector<std::vector<std::string>> idlesAt(std::initializer_list<uint32_t> ticks) {
        std::vector<std::vector<std::string>> perIdle;
        for (uint32_t tick : ticks) {
            mClock.set(tick);
            idle();
            perIdle.push_back(ran());
        }
        return perIdle;
    }

    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mDefault;
    VexorTest::VirtualClock mClock;
    // Declared after mDefault, so the default allocator is set up before the scheduler is built.
    std::unique_ptr<JobScheduler> mScheduler{new JobScheduler(Vexor::MEM_GROUP_FRAMEWORK)};
    std::vector<std::string> mLog;
};

// Lists of several names need parentheses inside the EXPECT macros, because the preprocessor
// splits arguments at commas in braces.
typedef std::vector<std::string> Names;

TEST_F(JobSchedulerTest, ImmediateJobsRunOnTheNextIdleAndFollowUpsOneLater) {
    LoggingJob* first = job("a");
    first->mOnRun = [this] { mScheduler->scheduleJob(job("follow")); };
    JobId id = mScheduler->scheduleJob(first);
    EXPECT_FALSE(id.isWaitSet());
    EXPECT_EQ(id.get(), 1u);
    EXPECT_TRUE(ran().empty()) << "nothing runs inside scheduleJob";
    idle();
    EXPECT_EQ(ran(), Names{"a"});
    idle();
    EXPECT_EQ(ran(), Names{"follow"}) << "a job scheduled while idling waits for the next idle";
}

TEST_F(JobSchedulerTest, DelayedJobRunsStrictlyAfterItsExpiry) {
    // The second start makes the expiry wrap: 0xFFFFFFF0 + 20 is tick 4, so the job stays quiet at
    // 4 and runs at 5.
    for (uint32_t start : {1000u, 0xFFFFFFF0u}) {
        mClock.set(start);
        JobId id = mScheduler->scheduleJob(job("late"), nullptr, 20);
        EXPECT_TRUE(id.isWaitSet());
        mClock.set(start + 20);
        idle();
        EXPECT_TRUE(ran().empty()) << "not on the idle at t+d (start " << start << ")";
        mClock.set(start + 21);
        idle();
        EXPECT_EQ(ran(), Names{"late"}) << "on the first idle at t+d+1 (start " << start << ")";
    }
}

TEST_F(JobSchedulerTest, DelayedOrderByExpiryThenSchedulingOrder) {
    // a10 is scheduled last but expires first. b30 and c30 share an expiry and keep the order in
    // which they were scheduled.
    mScheduler->scheduleJob(job("b30"), nullptr, 30);
    mScheduler->scheduleJob(job("c30"), nullptr, 30);
    mScheduler->scheduleJob(job("a10"), nullptr, 10);
    mClock.advance(100);
    idle();
    EXPECT_EQ(ran(), (Names{"a10", "b30", "c30"}));
}

// A job whose expiry wrapped past 0xFFFFFFFF must not sort first and hold back
// jobs that are already due.
TEST_F(JobSchedulerTest, ExpiryAcrossTheTickWrapKeepsDueJobsRunning) {
    mClock.set(0xFFFFFF00u);
    mScheduler->scheduleJob(job("wrapped"), nullptr, 0x200);  // expires at 0x100
    mScheduler->scheduleJob(job("before"), nullptr, 0x80);    // expires at 0xFFFFFF80
    // "before" is now 0x20 ticks overdue and "wrapped" still 0x160 ticks away. Compared as plain
    // unsigned numbers, 0x100 would sort ahead of 0xFFFFFF80 and block it.
    mClock.set(0xFFFFFFA0u);
    idle();
    EXPECT_EQ(ran(), Names{"before"});
    mClock.set(0x101);
    idle();
    EXPECT_EQ(ran(), Names{"wrapped"});
}

TEST_F(JobSchedulerTest, DelayedFromInsideAnIdleKeepsItsExpiry) {
    LoggingJob* first = job("first");
    first->mOnRun = [this] { mScheduler->scheduleJob(job("delayed"), nullptr, 5); };
    mScheduler->scheduleJob(first);
    idle();  // schedules "delayed" at now + 5
    // The delay counts from the tick of the idle that scheduled the job, so this is exactly the
    // expiry and one more tick is needed.
    mClock.advance(5);
    idle();
    EXPECT_EQ(ran(), Names{"first"});
    mClock.advance(1);
    idle();
    EXPECT_EQ(ran(), Names{"delayed"});
}

// Scheduled from inside an idle, a job due at tick 0 is still a delayed job.
TEST_F(JobSchedulerTest, DelayedFromInsideAnIdleMayExpireAtTickZero) {
    // 0xFFFFFFF0 + 0x10 wraps to exactly 0. A scheduler that read an expiry of 0 as "no delay"
    // would run the job in the second of the four idles.
    mClock.set(0xFFFFFFF0u);
    LoggingJob* first = job("first");
    first->mOnRun = [this] { mScheduler->scheduleJob(job("at zero"), nullptr, 0x10); };
    mScheduler->scheduleJob(first);
    EXPECT_EQ(idlesAt({0xFFFFFFF0u, 0xFFFFFFF0u, 0u, 1u}), (std::vector<Names>{{"first"}, {}, {}, {"at zero"}}))
        << "runs on the first idle after tick 0, not on the one after it was scheduled";
}

// When the queue cannot grow, a delayed job waits in the pending list: it is
// found, and runs after its expiry once an idle finds room.
TEST_F(JobSchedulerTest, DelayedJobSurvivesAQueueThatCannotGrow) {
    LoggingJob* late = job("late");
    // Makes allocations fail from here on, which is why late is created first. The limit is lifted
    // again before job("early") needs memory.
    mAllocator.mFailAfter = mAllocator.mAllocs;
    JobId id = mScheduler->scheduleJob(late, nullptr, 30);
    mAllocator.mFailAfter = -1;
    EXPECT_EQ(mScheduler->getJob(id), late);
    mScheduler->scheduleJob(job("early"), nullptr, 10);
    // With a clock that starts at 1000, early expires at 1010 and late at 1030, so the idle at
    // 1020 runs one and the idle at 1031 the other.
    EXPECT_EQ(idlesAt({1020, 1031}), (std::vector<Names>{{"early"}, {"late"}}));
}

TEST_F(JobSchedulerTest, IdsWaitFlagAndWrap) {
    LoggingJob* kept = job("kept");
    kept->setId(JobId(77));
    // The id passed to scheduleJob counts for a job that has none yet; kept already has 77, so 5
    // is ignored.
    EXPECT_EQ(mScheduler->scheduleJob(kept, nullptr, 0, JobId(5)).get(), 77u) << "a job with an id keeps it";
    JobId delayed = mScheduler->scheduleJob(job("d"), nullptr, 10, JobId(9, true));
    EXPECT_EQ(delayed.raw(), 9u | JobId::WAIT_FLAG);
    EXPECT_NE(mScheduler->getJob(JobId(9)), nullptr) << "lookups ignore the wait flag";
    EXPECT_NE(mScheduler->getJob(JobId(9, true)), nullptr);
    EXPECT_TRUE(JobId(9) == JobId(9, true));

    // A separate scheduler starts its counter at 1, so the loop, which takes NUMBER_MASK ids, ends
    // exactly on the largest. The next one wraps past 0 to 1.
    JobScheduler wrapping(Vexor::MEM_GROUP_FRAMEWORK);
    JobId last;
    for (uint32_t i = 0; i < JobId::NUMBER_MASK; ++i)
        last = wrapping.reserveJobId();
    EXPECT_EQ(last.get(), JobId::NUMBER_MASK);
    EXPECT_EQ(wrapping.reserveJobId().get(), 1u) << "0 is never handed out";
}

TEST_F(JobSchedulerTest, RemovalsAndCancels) {
    Vexor::JobProvider provider;
    int owner = 0;
    LoggingJob* immediate = job("immediate");
    immediate->setId(JobId(40));
    LoggingJob* delayed = job("delayed");
    // Two jobs now share id 40, one bound for the immediate list and one for the delayed list. A
    // search by id starts with the immediate list and stops at the first match, so each call below
    // takes one job.
    delayed->setId(JobId(40));
    mScheduler->scheduleJob(immediate);
    mScheduler->scheduleJob(delayed, nullptr, 100);
    EXPECT_TRUE(mScheduler->removeJob(JobId(40)));
    EXPECT_EQ(mScheduler->getJob(JobId(40)), delayed) << "only the first list's job goes";
    EXPECT_TRUE(mScheduler->cancelJob(JobId(40, true)));
    EXPECT_FALSE(mScheduler->cancelJob(JobId(40)));
    // removeJob does not call cancel(), so "immediate" leaves no entry here.
    EXPECT_EQ(ran(), Names{"cancel delayed"});

    for (uint32_t number : {1u, 2u, 2u}) {
        LoggingJob* each = job("rpc" + std::to_string(number));
        each->setProvider(&provider);
        each->setProviderId(number);
        // The delay keeps these three waiting while they are removed by provider and by object.
        mScheduler->scheduleJob(each, &owner, 10000);
    }
    LoggingJob* unowned = job("unowned");
    mScheduler->scheduleJob(unowned);
    const JobId unownedId = unowned->getId();  // the job is freed when it is removed
    EXPECT_EQ(mScheduler->getJob(&provider, 2)->getProviderId(), 2u);
    // With a provider and a provider id the cancel covers every match, here both jobs numbered 2.
    mScheduler->cancelJob(&provider, 2);
    EXPECT_EQ(ran(), (Names{"cancel rpc2", "cancel rpc2"}));
    mScheduler->removeByAssociatedObject(nullptr);
    EXPECT_EQ(mScheduler->getJob(unownedId), nullptr) << "null matches jobs without an object";
    EXPECT_NE(mScheduler->getJob(&provider, 1), nullptr);
    mScheduler->removeJob(&provider);
    EXPECT_EQ(mScheduler->getJob(&provider, 1), nullptr);
    mClock.advance(20000);
    idle();
    EXPECT_TRUE(ran().empty()) << "removed jobs never run";
}

TEST_F(JobSchedulerTest, RunningJobMayRemoveOthers) {
    LoggingJob* victim = job("victim");
    LoggingJob* killer = job("killer");
    // Both jobs are due in the same idle, so the scheduler has to cope with victim disappearing
    // while it works through them.
    killer->mOnRun = [this, victim] { mScheduler->removeJob(victim); };
    mScheduler->scheduleJob(killer);
    mScheduler->scheduleJob(victim);
    idle();
    EXPECT_EQ(ran(), Names{"killer"});
}

TEST_F(JobSchedulerTest, DestructionFreesAllListsWithoutRunning) {
    mScheduler->scheduleJob(job("immediate"));
    mScheduler->scheduleJob(job("delayed"), nullptr, 50);
    mScheduler.reset();
    // Reads mLog directly because ran() would drop the destructor entries. No plain name and no
    // "cancel" appears, so waiting jobs are freed without being called.
    EXPECT_EQ(mLog, (Names{"~immediate", "~delayed"}));
}

struct Target {
    void onResult(int32_t error, JobId id) {
        calls.push_back(std::to_string(error) + "/" + std::to_string(id.get()));
    }
    virtual void hook(int value) { calls.push_back("base " + std::to_string(value)); }
    virtual ~Target() = default;
    std::vector<std::string> calls;
};
struct DerivedTarget : Target {
    void hook(int value) override { calls.push_back("derived " + std::to_string(value)); }
};
// Global because a free function has no object to record into. The test empties it after use, so a
// repeated run in the same process starts clean.
std::vector<int> gFreeCalls;
void freeCallback(int32_t error, JobId) { gFreeCalls.push_back(error); }

TEST_F(JobSchedulerTest, FunctorsCompareCallAndStayEmptySafe) {
    Target target;
    Vexor::Functor2<int32_t, JobId> bound(&target, &Target::onResult);
    Vexor::Functor2<int32_t, JobId> same = Vexor::MakeFunctor(&target, &Target::onResult);
    Vexor::Functor2<int32_t, JobId> freeOne(&freeCallback);
    Vexor::Functor2<int32_t, JobId> empty;
    EXPECT_TRUE(bound == same);
    EXPECT_FALSE(bound == freeOne);
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(freeOne.isValid());
    EXPECT_TRUE(bound.isValid());
    // Calling an empty functor does nothing, so a caller need not test isValid() first.
    empty(1, JobId(2));
    bound(3, JobId(4));
    freeOne(5, JobId());
    EXPECT_EQ(target.calls, Names{"3/4"});
    EXPECT_EQ(gFreeCalls, std::vector<int>{5});
    gFreeCalls.clear();

    DerivedTarget derived;
    Vexor::Functor1<int> virtualOne(static_cast<Target*>(&derived), &Target::hook);
    virtualOne(7);
    EXPECT_EQ(derived.calls, Names{"derived 7"}) << "a virtual member dispatches through the object";
}

TEST_F(JobSchedulerTest, CallbackJobsUseTheDirectory) {
    Target target;
    Target other;
    Vexor::Functor2<int32_t, JobId> functor(&target, &Target::onResult);
    mScheduler->scheduleFunctor(functor, -5, JobId(9));
    // The directory holds the functor while its job waits. Running the job takes the entry out,
    // hence 0 after the idle.
    EXPECT_EQ(mScheduler->getFunctorDirectorySize(), 1u);
    EXPECT_TRUE(target.calls.empty());
    idle();
    EXPECT_EQ(target.calls, Names{"-5/9"});
    EXPECT_EQ(mScheduler->getFunctorDirectorySize(), 0u);

    // The job belongs to other, but the functor calls into target. Removal by target therefore
    // leaves the job queued and drops what it would have called, so the callback no longer reaches
    // target.
    mScheduler->scheduleFunctor(functor, 1, JobId(1), &other);
    mScheduler->removeByAssociatedObject(&target);
    idle();
    EXPECT_EQ(target.calls.size(), 1u) << "the job of another object runs and calls nothing";

    JobId removed = mScheduler->scheduleFunctor(functor, 2, JobId(2), &other, 100);
    EXPECT_TRUE(mScheduler->removeJob(removed));
    EXPECT_EQ(mScheduler->getFunctorDirectorySize(), 0u) << "a removed callback job takes its entry along";

    DerivedTarget derived;
    mScheduler->scheduleMethod(static_cast<Target*>(&derived), &Target::hook, 3);
    idle();
    EXPECT_EQ(derived.calls, Names{"derived 3"});
}

TEST_F(JobSchedulerTest, DirectoryStoresTakesAndRemoves) {
    // The functor is stored and looked up here but not called, so the null object does not matter.
    Vexor::Functor1<int> functor(static_cast<Target*>(nullptr), &Target::hook);
    EXPECT_EQ(mScheduler->addFunctorToDirectory(functor), 1u);
    EXPECT_EQ(mScheduler->addFunctorToDirectory(functor), 2u);
    Vexor::FunctorBase out;
    // With true the entry is taken out as it is copied to out, so the next lookup of 2 fails.
    EXPECT_TRUE(mScheduler->getFunctorFromDirectory(2, out, true));
    EXPECT_FALSE(mScheduler->getFunctorFromDirectory(2, out, false));
    mScheduler->removeFunctorFromDirectory(1);
    EXPECT_EQ(mScheduler->getFunctorDirectorySize(), 0u);
}

// A job of the randomised comparison: logs its id when run or cancelled, may
// schedule a follow-up when run and remove another job when cancelled.
class ModelledJob : public Job {
public:
    ModelledJob(std::vector<std::string>* log, std::function<void()> onRun, std::function<void()> onCancel)
        : mLog(log), mOnRun(std::move(onRun)), mOnCancel(std::move(onCancel)) {}
    void execute() override {
        // Logs the id because that is what the model knows a job by, and logs before the hook, in
        // the same order as SchedulerModel.
        mLog->push_back("run " + std::to_string(getId().get()));
        if (mOnRun)
            mOnRun();
    }
    void cancel() override {
        mLog->push_back("cancel " + std::to_string(getId().get()));
        if (mOnCancel)
            mOnCancel();
    }

private:
    std::vector<std::string>* mLog;
    std::function<void()> mOnRun;
    std::function<void()> mOnCancel;
};

// The scheduler's observable order restated over a std::multimap keyed by an
// unwrapped 64-bit expiry (equal keys keep their insertion order).
class SchedulerModel {
public:
    struct Entry {
        uint32_t id;
        int object;
        uint32_t providerId;
        uint32_t followDelay;  // a follow-up is scheduled with this delay when run; 0: none
        uint32_t victim;       // removed by id when cancelled; 0: none
        // Kept in 64 bits, so plain comparison gives the right order across the tick wrap. The
        // test's time starts at 1000 or later, so a delayed job cannot have 0 here.
        int64_t due;           // 0 for immediate jobs
    };
    typedef std::function<bool(const Entry&)> Predicate;

    void schedule(const Entry& entry) {
        // Work scheduled during an idle waits in mPending, so a follow-up cannot run in the idle
        // that made it.
        if (mIdling)
            mPending.push_back(entry);
        else
            place(entry);
    }
    void idle(int64_t now) {
        mIdling = true;
        std::deque<Entry> immediate;
        immediate.swap(mImmediate);
        for (const Entry& entry : immediate)
            run(entry, now);
        // Strictly less: a job due at 1020 stays at now 1020 and runs at 1021. The entry is copied
        // before the erase, which would destroy the original.
        while (!mDelayed.empty() && mDelayed.begin()->first < now) {
            Entry entry = mDelayed.begin()->second;
            mDelayed.erase(mDelayed.begin());
            run(entry, now);
        }
        // Pending jobs are placed after both loops, so the earliest they can run is the next idle.
        std::vector<Entry> pending;
        pending.swap(mPending);
        for (const Entry& entry : pending)
            place(entry);
        mIdling = false;
    }
    // Immediate jobs, then delayed ones in expiry order, then pending ones.
    const Entry* find(const Predicate& predicate) const {
        // The search order matters: with several matches, the first one here is the one getJob has
        // to return.
        for (const Entry& entry : mImmediate)
            if (predicate(entry))
                return &entry;
        for (const auto& keyed : mDelayed)
            if (predicate(keyed.second))
                return &keyed.second;
        for (const Entry& entry : mPending)
            if (predicate(entry))
                return &entry;
        return nullptr;
    }
    // Each cancel may remove others, so the next match is searched afresh.
    bool erase(const Predicate& predicate, bool cancel, bool all) {
        bool erased = false;
        while (const Entry* found = find(predicate)) {
            // A copy, because take() destroys the element that found points to. With the entry
            // gone before its victim is handled, the nested search cannot meet it again.
            Entry entry = *found;
            take(entry.id);
            if (cancel) {
                mLog.push_back("cancel " + std::to_string(entry.id));
                // The victim is removed, not cancelled, so it logs nothing and its own victim is
                // left alone. Cancelling 8 with victim 3 logs "cancel 8" and drops 3 silently.
                if (entry.victim != 0)
                    erase([&entry](const Entry& other) { return other.id == entry.victim; }, false, false);
            }
            erased = true;
            if (!all)
                break;
        }
        return erased;
    }
    std::function<Entry(const Entry&, int64_t)> mFollowUp;
    std::vector<std::string> mLog;

private:
    void place(const Entry& entry) {
        // In the multimap an equal key goes behind those already there, which keeps jobs with the
        // same expiry in scheduling order.
        if (entry.due == 0)
            mImmediate.push_back(entry);
        else
            mDelayed.emplace(entry.due, entry);
    }
    void run(const Entry& entry, int64_t now) {
        mLog.push_back("run " + std::to_string(entry.id));
        if (entry.followDelay != 0)
            schedule(mFollowUp(entry, now));
    }
    void take(uint32_t id) {
        // Ids are unique in the model, so the search can stop at the first match.
        for (auto it = mImmediate.begin(); it != mImmediate.end(); ++it)
            if (it->id == id)
                return void(mImmediate.erase(it));
        for (auto it = mDelayed.begin(); it != mDelayed.end(); ++it)
            if (it->second.id == id)
                return void(mDelayed.erase(it));
        for (auto it = mPending.begin(); it != mPending.end(); ++it)
            if (it->id == id)
                return void(mPending.erase(it));
    }

    std::deque<Entry> mImmediate;
    std::multimap<int64_t, Entry> mDelayed;
    std::vector<Entry> mPending;
    bool mIdling = false;
};

// Random schedules, idles, lookups, removals and cancels (some of whose
// callbacks remove other jobs), from a start before the tick wraps and from
// one far from it; the runs and cancels must come in the model's order.
TEST_F(JobSchedulerTest, RandomisedOrderMatchesAMultimapModel) {
    Vexor::JobProvider provider;
    int objects[3] = {};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Odd seeds start 2000 ticks before 0xFFFFFFFF and even seeds at 1000. now keeps counting
        // in 64 bits, while the scheduler is given the low 32.
        int64_t now = seed % 2 ? 0xFFFFFFFFll - 2000 : 1000;
        mClock.set(static_cast<uint32_t>(now));
        std::mt19937 random(seed);
        SchedulerModel model;
        std::vector<std::string> log;
        // Both sides number jobs in scheduling order, follow-ups included.
        uint32_t modelIds = 0;
        // Takes the next id from the shared counter. The follow-up has no follow-up or victim of
        // its own, so a chain ends after one step.
        model.mFollowUp = [&modelIds](const SchedulerModel::Entry& parent, int64_t at) {
            return SchedulerModel::Entry{++modelIds, parent.object, parent.providerId, 0, 0, at + parent.followDelay};
        };
        // Maps -1 to null, the value that matches jobs without an object.
        auto address = [&objects](int object) -> void* { return object < 0 ? nullptr : &objects[object]; };

        for (int step = 0; step < 1500; ++step) {
            // Of 100 values, 45 schedule, 25 idle, 6 remove or cancel by id, 8 by provider id, 6
            // by object and 10 look up. Before the first job there is no id to pick, so the by-id
            // share falls through to the provider branch.
            const uint32_t action = random() % 100;
            const int object = static_cast<int>(random() % 4) - 1;
            const uint32_t providerId = random() % 4;
            if (action < 45) {
                const uint32_t delay = random() % 5 == 0 ? 0 : 1 + random() % 400;
                const uint32_t followDelay = random() % 4 == 0 ? 1 + random() % 200 : 0;
                // Picks among ids already given out, so a job cannot be its own victim, and the
                // test for 0 avoids a modulo by zero. The victim may be long gone; then both sides
                // find nothing.
                const uint32_t victim = modelIds != 0 && random() % 3 == 0 ? 1 + random() % modelIds : 0;
                std::function<void()> onRun;
                if (followDelay != 0) {
                    // Runs inside idle(), so the new job draws its id there. The model's mFollowUp
                    // has to draw at the same point in the order, or the two numberings drift
                    // apart.
                    onRun = [this, &log, &provider, &address, object, providerId, followDelay] {
                        Job* follow = Vexor::newJob<ModelledJob>("follow", &log, nullptr, nullptr);
                        follow->setProvider(&provider);
                        follow->setProviderId(providerId);
                        mScheduler->scheduleJob(follow, address(object), followDelay);
                    };
                }
                std::function<void()> onCancel;
                if (victim != 0)
                    onCancel = [this, victim] { mScheduler->removeJob(JobId(victim)); };
                Job* job = Vexor::newJob<ModelledJob>("model", &log, onRun, onCancel);
                job->setProvider(&provider);
                job->setProviderId(providerId);
                const JobId id = mScheduler->scheduleJob(job, address(object), delay);
                // Raises the model's counter and checks that the scheduler gave the same number.
                // Later comparisons rest on matching ids, hence the ASSERT.
                ASSERT_EQ(id.get(), ++modelIds);
                model.schedule(SchedulerModel::Entry{id.get(), object, providerId, followDelay, victim,
                                                     delay == 0 ? 0 : now + delay});
            } else if (action < 70) {
                // Adds 0 to 119 ticks, so some idles repeat a tick.
                now += random() % 120;
                mClock.set(static_cast<uint32_t>(now));
                mScheduler->idle(mClock.now(), 0);
                model.idle(now);
            } else if (action < 76 && modelIds != 0) {
                // Drawn from every id so far, so jobs that have already run are tried too, and
                // both sides must then report false.
                const uint32_t id = 1 + random() % modelIds;
                const bool cancel = random() % 2 == 0;
                const bool erased = cancel ? mScheduler->cancelJob(JobId(id)) : mScheduler->removeJob(JobId(id));
                EXPECT_EQ(erased,
                          model.erase([id](const SchedulerModel::Entry& e) { return e.id == id; }, cancel, false))
                    << "seed " << seed << " step " << step;
            } else if (action < 84) {
                const bool cancel = random() % 2 == 0;
                if (cancel)
                    mScheduler->cancelJob(&provider, providerId);
                else
                    mScheduler->removeJob(&provider, providerId);
                // The jobs here share one provider, so the model compares the provider id alone.
                model.erase([providerId](const SchedulerModel::Entry& e) { return e.providerId == providerId; },
                            cancel, true);
            } else if (action < 90) {
                const bool cancel = random() % 2 == 0;
                if (cancel)
                    mScheduler->cancelByAssociatedObject(address(object));
                else
                    mScheduler->removeByAssociatedObject(address(object));
                model.erase([object](const SchedulerModel::Entry& e) { return e.object == object; }, cancel, true);
            } else {
                const SchedulerModel::Entry* expected =
                    model.find([providerId](const SchedulerModel::Entry& e) { return e.providerId == providerId; });
                Job* found = mScheduler->getJob(&provider, providerId);
                // Ends the test on a mismatch, because the check below reads through expected.
                ASSERT_EQ(found == nullptr, expected == nullptr) << "seed " << seed << " step " << step;
                if (found != nullptr) {
                    EXPECT_EQ(found->getId().get(), expected->id)
                        << "the first match in expiry order (seed " << seed << " step " << step << ")";
                }
            }
            // Compared after each step, so a wrong order is reported at the step where it first
            // appears.
            ASSERT_EQ(log, model.mLog) << "seed " << seed << " step " << step;
        }
        EXPECT_GT(log.size(), 300u) << "the run exercised the queue";
        // A new scheduler numbers from 1 again, matching modelIds, which restarts at 0 for each
        // seed. Replacing the old one also frees the jobs still waiting in it.
        mScheduler.reset(new JobScheduler(Vexor::MEM_GROUP_FRAMEWORK));
    }
}

}  // namespace
