/*
 * Follows playback from the clock to the output table. Time controllers turn milliseconds and
 * speed into a sample position, players sample their clip there, and the fade queue and the mixer
 * combine values by weight. Most clips are short texts written into a World with numbers that can
 * be checked by hand; the content test plays packaged animations, and the last test compares root
 * motion with Eigen. A speed change rescales the stored time, so many expected values depend on
 * the calls made before them.
 */
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "AnmTestText.h"
#include "AnmTestWorld.h"
#include "TestPaths.h"
#include "anm/CAnimMixer.h"
#include "anm/CAnimPlayer.h"
#include "anm/CCodecMgr.h"
#include "anm/CFadeQueue.h"
#include "anm/CHeadManager.h"
#include "anm/CRootPlayer.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"

namespace {

using anmtest::TStr;
using anmtest::World;
using vdl::anm::CAnimState;
using vdl::anm::CTimeController;

CTimeController Clock(int32_t durationMs, uint32_t samples) {
    CTimeController c;
    c.duration = durationMs;
    // The sample count goes in here and Init must run after both fields are set. Positions then
    // span one less than the count: 11 samples give 10 intervals.
    c.intervals = samples;
    c.Init();
    return c;
}

TEST(CTimeController, SpeedEndsLoopsAndRescales) {
    CTimeController c = Clock(1000, 31);
    EXPECT_EQ(c.Update(100, 2.0f), 0);
    EXPECT_EQ(c.endTime, 500) << "speed 2 halves the end time";
    EXPECT_EQ(c.time, 100);
    EXPECT_EQ(c.Update(400, 2.0f), 0) << "reaching the end exactly is no overrun";
    EXPECT_EQ(c.time, 500);
    // The clock stood at its end of 500, so 30 ms more is all overrun, and 30 x 2 = 60.
    EXPECT_EQ(c.Update(30, 2.0f), 60) << "the overrun comes back in animation time";
    EXPECT_EQ(c.time, 500);

    c = Clock(1000, 31);
    // The field is set by hand while the controller is still at speed 1; the next Update then has
    // to convert it.
    c.time = 300;
    c.Update(0, 2.0f);
    EXPECT_EQ(c.time, 150) << "time 300 at speed 1 is time 150 at speed 2";
    // Going from speed 2 to a magnitude of 1 turns 150 back into 300, and 200 ms played backwards
    // leaves 100.
    EXPECT_EQ(c.Update(200, -1.0f), 0) << "negative speed rescales to 1 and plays back";
    EXPECT_EQ(c.time, 100);
    EXPECT_EQ(c.Update(-50, 1.0f), 0) << "a negative step plays backwards";
    EXPECT_EQ(c.time, 50);
    EXPECT_EQ(c.Update(70, 0.0f), 0);
    EXPECT_EQ(c.time, 50) << "speed 0 holds the clock";
}

TEST(CAnimState, SamplePositionsStartsAndLooping) {
    CAnimState s;
    s.controller = Clock(1000, 11);
    s.loop = false;
    s.controller.time = 450;
    EXPECT_FLOAT_EQ(s.SamplePosition(), 4.5f) << "45 % of 10 intervals";
    // Without smoothing the position drops its fraction, so 4.5 reads sample 4 instead of a blend
    // of 4 and 5.
    s.smooth = false;
    EXPECT_FLOAT_EQ(s.SamplePosition(), 4.0f);
    s.smooth = true;

    s.loop = true;
    s.speed = 1.0f;
    s.controller.time = 900;
    // 900 + 250 runs 150 past the end, and that remainder is where the next cycle starts.
    s.UpdateTime(250);
    EXPECT_EQ(s.controller.time, 150) << "a looping update wraps and continues with the overrun";
    s.controller.time = 900;
    // Exactly 1000 is no overrun, so the end of the clip is still shown for this update. The
    // following 10 ms are then all overrun and put the clock at 10.
    s.UpdateTime(100);
    EXPECT_EQ(s.controller.time, 1000) << "landing on the end waits for the next update to wrap";
    s.UpdateTime(10);
    EXPECT_EQ(s.controller.time, 10);
    s.speed = 2.0f;
    s.controller.time = 450;
    s.UpdateTime(100);
    EXPECT_EQ(s.controller.speed, 2.0f);
    EXPECT_EQ(s.controller.time, 325) << "time 450 at speed 1 is 225 at speed 2, then 100 more";

    CAnimState single;
    single.controller = Clock(33, 1);
    // Turning a sample into a time divides by the interval count, which is 0 here, so that case
    // has to be caught and give time 0.
    single.SetToSample(3.0f);
    EXPECT_EQ(single.controller.time, 0) << "one sample has no intervals";
}

TEST(anmState, QueriesOnStates) {
    // Handles without an owner must answer too: finished, with no time left and a zero average.
    EXPECT_TRUE(vdl::anmState().IsFinished());
    EXPECT_EQ(vdl::anmState().GetTimeToEnd(), 0);
    EXPECT_EQ(vdl::anmState().GetAnimAverage(), 0.0f);

    World world;
    const std::vector<float> fov(11, 1.0f);
    // The duration is the sample count over the rate, here 11 / 11 or one second, as the
    // GetDuration check confirms.
    const vdl::res::CResRef ref = world.Make(
        "fov.bin", "{ " + anmtest::Props(11, 11) + " .AnmHeader [ " + anmtest::Node("Cam", 0, -1, 1, ".Fov 0") +
                       " ] .AnmData { .Fov " + anmtest::Channel("RawFloatSample", anmtest::Bin(fov), {0}) + " } }");
    vdl::anmSourceInfo info;
    info.loop = false;
    vdl::anmPlayer player(ref, info);
    ASSERT_FALSE(player.IsEmpty());
    vdl::anmState state = player.GetAnimState();
    EXPECT_EQ(state.GetNumSamples(), 11);
    EXPECT_EQ(state.GetDuration(), 1000);
    player.SetToTime(400);
    // Time 400 of 1000 becomes 200 of 500 when the speed doubles, which leaves 300 ms of real
    // time.
    state.SetSpeed(2.0f);
    EXPECT_EQ(state.GetTimeToEnd(), 300) << "time 200 of 500 at speed 2";
    EXPECT_FALSE(state.IsFinished());
    state.SetTime(5000);
    // GetAnimTime answers in animation time, so it gives 1000 although the clock at speed 2 ends
    // at 500.
    EXPECT_EQ(state.GetAnimTime(), 1000) << "set times clamp to the duration";
    EXPECT_TRUE(state.IsFinished());
    state.SetSpeed(-1.0f);
    state.SetTime(-3);
    EXPECT_TRUE(state.IsFinished()) << "a reversed state is finished at 0";
    // A stopped state never reaches its end, so the time left is INT_MAX and it does not count as
    // finished, even though it stands at 0.
    state.SetSpeed(0.0f);
    EXPECT_EQ(state.GetTimeToEnd(), INT_MAX);
    EXPECT_FALSE(state.IsFinished());
    state.SetLoop(true);
    state.SetSpeed(1.0f);
    EXPECT_FALSE(state.IsFinished()) << "a looping state never finishes";
    vdl::anmState same = state;
    // The count is read once `same` already holds the player, so the assignment must leave it
    // exactly as it is.
    const uint32_t refs = player.Get()->GetRefCount();
    same = state;
    EXPECT_EQ(player.Get()->GetRefCount(), refs) << "assigning a handle on the same owner keeps the counts";
}

// A one-node animation of constant Fov `value` lasting a second.
std::string ConstantFov(float value) {
    // With equal values throughout, the result does not depend on the time, and the output tells
    // which clips contributed and with what weight.
    const std::vector<float> fov(31, value);
    return "{ " + anmtest::Props(30) + " .AnmHeader [ " + anmtest::Node("Cam", 0, -1, 1, ".Fov 0") +
           " ] .AnmData { .Fov " + anmtest::Channel("RawFloatSample", anmtest::Bin(fov), {0}) + " } }";
}

float FovOf(const vdl::CPropTableConst& table) {
    // The entry is looked up by name because its index depends on the table layout. If it is
    // absent the test is marked as failed and -1 is returned, as a fatal assertion cannot be used
    // in a function with a result.
    for (uint32_t i = 0; i < table.GetSize(); ++i) {
        if (vdl::CPropDef::mHolder->GetName(table.GetDef(i).GetId()) == TStr("Fov")) return table.GetValue<float>(i);
    }
    ADD_FAILURE() << "no Fov entry";
    return -1.0f;
}

TEST(anmPlayer, CopiesOnlyWhenPositionOrTableMoved) {
    World world;
    const std::vector<float> fov = {0, 10, 20, 30};
    const vdl::res::CResRef ref = world.Make(
        "ramp.bin", "{ " + anmtest::Props(4, 4) + " .AnmHeader [ " + anmtest::Node("Cam", 0, -1, 1, ".Fov 0") +
                        " ] .AnmData { .Fov " + anmtest::Channel("RawFloatSample", anmtest::Bin(fov), {0}) + " } }");
    vdl::anmSourceInfo info;
    info.loop = false;
    vdl::anmPlayer player(ref, info);
    player.Update(500);
    // The table view is taken once and read again after later updates, so the player must keep
    // writing to the same table.
    const vdl::CPropTableConst out = player.GetOutput();
    EXPECT_FLOAT_EQ(FovOf(out), 15.0f) << "half of 1000 ms is position 1.5";
    // The counter shows writes that a value check would miss: copying 15 over 15 leaves the value
    // alone but moves the counter.
    const uint32_t revision = out.GetTable()->mValueCounter;
    player.Update(0);
    EXPECT_EQ(out.GetTable()->mValueCounter, revision) << "nothing moved: no copy";
    player.Update(1000);
    EXPECT_FLOAT_EQ(FovOf(out), 30.0f) << "the end reads the last sample";
    EXPECT_TRUE(player.GetAnimState().IsFinished());
}

TEST(CTransQueue, TransitionTimesAndCorrections) {
    struct Case {
        const char* what;
        float startAt, speed;
        bool loop;
        int32_t time;
        // startAt is a fraction of the duration, and the result is real time until that point.
        // Looping from 900 to 800 is 800 - 900 + 1000 = 900 ms, and at speed 2 it takes 450.
        // Without looping the point is 100 ms behind, hence -100. In reverse, 800 down to 500 is
        // 300, and a negative startAt means at once.
        int32_t expected;
    } cases[] = {
        {"looping, the point comes next cycle", 0.8f, 1.0f, true, 900, 900},
        {"not looping, already past", 0.8f, 1.0f, false, 900, -100},
        {"reversed", 0.5f, -1.0f, false, 800, 300},
        {"speed 0 never reaches it", 0.5f, 0.0f, false, 100, INT_MAX},
        {"speed 2, next cycle measured at speed 2", 0.8f, 2.0f, true, 900, 450},
        {"at once", -1.0f, 1.0f, false, 100, 0},
    };
    vdl::anm::CTransQueue queue;
    EXPECT_EQ(queue.GetTransitionTime(nullptr), INT_MAX) << "nothing waits";
    // The entry refers to no clip, because only its timing values are used here.
    queue.Append(vdl::res::CResRef(), vdl::anmSourceInfo(), vdl::anmTransitionInfo());
    EXPECT_EQ(queue.GetTransitionTime(nullptr), 0) << "no playing state";
    for (const Case& c : cases) {
        CAnimState s;
        // The controller stays at speed 1 while s.speed takes the speed of the row, so `time` is
        // always given in speed 1 milliseconds.
        s.controller = Clock(1000, 31);
        s.controller.time = c.time;
        s.speed = c.speed;
        s.loop = c.loop;
        queue.waiting[0].transition.startAt = c.startAt;
        EXPECT_EQ(queue.GetTransitionTime(&s), c.expected) << c.what;
    }

    CAnimState playing;
    playing.controller = Clock(1000, 31);
    playing.loop = false;
    vdl::anm::CTransQueue::TInfo entry;
    entry.transition = {0.5f, 0.0f, 1.0f};
    // The limit is in milliseconds and fadeLength in seconds. Half of the clip, 500 ms, is left
    // after the start point, so the limit of 250 is the tighter one and the fade of 1 s becomes
    // 0.25 s.
    queue.maxBlendTime = 250;
    EXPECT_FLOAT_EQ(queue.GetTimeCorrection(entry, &playing).transition.fadeLength, 0.25f);
    queue.maxBlendTime = INT_MAX;
    playing.loop = true;
    entry.transition.startAt = 0.9f;
    // A looping state is cut at the end of the cycle as well: from 0.9 of a second-long clip only
    // 0.1 s remains.
    EXPECT_NEAR(queue.GetTimeCorrection(entry, &playing).transition.fadeLength, 0.1f, 1e-6f);
    entry.transition.startAt = -1.0f;
    playing.controller.time = 600;
    // For an immediate start the rest is counted from the current time: 1000 - 600 = 400 ms.
    EXPECT_NEAR(queue.GetTimeCorrection(entry, &playing).transition.fadeLength, 0.4f, 1e-6f);
    const vdl::anm::CTransQueue::TInfo none = queue.GetTimeCorrection(entry, nullptr);
    // With nothing playing there is nothing to fade from, so the entry starts at once and without
    // a fade.
    EXPECT_EQ(none.transition.startAt, -1.0f);
    EXPECT_EQ(none.transition.fadeLength, 0.0f);
}

TEST(CFadeController, WeightsRiseAfterTheDelay) {
    // The arguments are start weight, delay and fade length, the last two in milliseconds. Halfway
    // through, the weight is 0.25 + 0.75 x 0.5 = 0.625.
    vdl::anm::CFadeController fade(0.25f, 0, 1000);
    const struct {
        int32_t step;
        float weight;
    } steps[] = {{0, 0.25f}, {500, 0.625f}, {500, 1.0f}};
    for (const auto& s : steps) {
        fade.Update(s.step, 1.0f);
        EXPECT_FLOAT_EQ(fade.Weight(), s.weight) << "after " << fade.time << " ms";
    }
    vdl::anm::CFadeController delayed(0.5f, 200, 800);
    EXPECT_EQ(delayed.endTime, 1000);
    // These 200 ms are used up by the delay, so the weight has not begun to rise.
    delayed.Update(200, 1.0f);
    EXPECT_FLOAT_EQ(delayed.Weight(), 0.5f);
    vdl::anm::CFadeController fast(0.0f, 0, 1000);
    EXPECT_EQ(fast.Update(300, 2.0f), 0);
    EXPECT_EQ(fast.endTime, 500);
    // 300 + 250 passes the end of 500 by 50, which comes back as 100. The clock then stands at
    // 500, and the step of -600 goes 100 below zero.
    EXPECT_EQ(fast.Update(250, 2.0f), 100) << "overrun x 2";
    EXPECT_EQ(fast.Update(-600, 2.0f), 100) << "a step back past 0 returns its magnitude unscaled";
}

struct QueueFixture {
    // Declared first and so destroyed last, after the references and the queue handle that depend
    // on it.
    World world;
    vdl::anm::CFadeQueue* queue = new vdl::anm::CFadeQueue();
    // Nothing here deletes the queue, so its life is in the hands of this handle. The bare pointer
    // is for reaching internals while the handle still holds it.
    vdl::anmQueue handle{queue};
    vdl::res::CResRef a, b, c;
    QueueFixture() {
        a = world.Make("a.bin", ConstantFov(10.0f));
        b = world.Make("b.bin", ConstantFov(20.0f));
        c = world.Make("c.bin", ConstantFov(30.0f));
    }
    void Add(const vdl::res::CResRef& ref, float startAt, float startWeight, float fadeLength) {
        vdl::anmSourceInfo source;
        source.loop = false;
        // Appending only puts the clip in the waiting list; it starts playing in a later
        // queue->Update.
        queue->transitions.Append(ref, source, vdl::anmTransitionInfo{startAt, startWeight, fadeLength});
    }
};

TEST(CFadeQueue, ChainWritesOldestFirstAndTrims) {
    QueueFixture f;
    f.Add(f.a, -1, 0.5f, 1.0f);
    f.Add(f.b, -1, 0.5f, 1.0f);
    f.Add(f.c, -1, 0.5f, 1.0f);
    // One update of 0 ms activates the three waiting clips, and as no time passes their weights
    // stay at 0.5.
    f.queue->Update(0);
    ASSERT_EQ(f.queue->GetNumActive(), 3u);
    // The oldest clip writes its 10 in full, whatever its weight. Blending 20 at 0.5 gives 15, and
    // 30 at 0.5 gives 22.5.
    EXPECT_FLOAT_EQ(FovOf(f.queue->base.output), (10 * 0.5f + 20 * 0.5f) * 0.5f + 30 * 0.5f)
        << "the oldest writes, the middle blends, the newest blends last";
    f.handle.SetMaxFadePlayers(2);
    f.Add(f.a, -1, 0.5f, 1.0f);
    f.queue->Update(0);
    EXPECT_EQ(f.queue->GetNumActive(), 2u) << "a third activation drops the oldest link";
    f.handle.Cancel();
    EXPECT_TRUE(f.handle.IsEmpty());
    EXPECT_EQ(f.handle.GetNumSources(), 0u);
}

TEST(CFadeQueue, WaitingAnimationStartsAtItsPoint) {
    QueueFixture f;
    f.Add(f.a, -1, 0, 0);
    f.queue->Update(200);
    ASSERT_EQ(f.queue->GetNumActive(), 1u);
    vdl::anmState state = f.handle.GetAnimState();
    EXPECT_EQ(state.GetAnimTime(), 200);
    // The start point is at 500 ms of clip a, which is now at 200, so b has to wait another 300
    // ms.
    f.Add(f.b, 0.5f, 0.0f, 0.5f);
    // The 500 ms are split: 300 bring a to the start point and the other 200 go to b. Clip b is
    // therefore at 200 and a at 700, with 200 of the 500 ms fade done.
    f.queue->Update(500);
    ASSERT_EQ(f.queue->GetNumActive(), 2u) << "b activated after 300 ms, a fades out under it";
    EXPECT_EQ(state.GetFile(), f.world.Id("b.bin")) << "the state handle follows the queue";
    EXPECT_EQ(state.GetAnimTime(), 200);
    // `active` is the newest link, and `next` leads to the older one that is fading out.
    EXPECT_EQ(f.queue->active->next->player->state.AnimTime(), 700);
    f.queue->Update(500);
    EXPECT_EQ(f.queue->GetNumActive(), 1u) << "the fade of 500 ms completed and dropped the old link";
    EXPECT_FLOAT_EQ(FovOf(f.queue->base.output), 20.0f);

    vdl::anmQueue empty;
    EXPECT_EQ(empty.GetMaxBlendTime(), 0);
    EXPECT_TRUE(empty.IsEmpty());
    f.handle.SetMaxTransitionTime(400);
    EXPECT_EQ(f.handle.GetMaxTransitionTime(), 400);
    // The two limits are separate: setting the transition time leaves the blend time at its
    // default of no limit.
    EXPECT_EQ(f.handle.GetMaxBlendTime(), INT_MAX);
}

// Mixer tables: groups of anmBoneHeader entries (weight in the header) with a
// BonePos each.
vdl::CPropTable BoneTable(const std::vector<std::pair<const char*, float>>& bones, float x) {
    vdl::CPropTable table;
    for (const auto& bone : bones) {
        vdl::anmBoneHeader header;
        // The count covers the one BonePos added after the header. A bone takes two entries, so
        // the positions are at 1, 3 and 5.
        header.count = 1;
        header.weight = bone.second;
        table.Add(vdl::PropDefOf<vdl::anmBoneHeader>(TStr(bone.first)), header);
        table.Add(vdl::PropDefOf<vdl::GVec3<float>>(TStr("BonePos")), vdl::GVec3<float>(x, x, x));
    }
    return table;
}

TEST(CAnimMixer, WeightsAndRebinding) {
    World world;
    struct Case {
        float weight;
        float heavy, light;  // output x of a node of weight 1 and of weight 0.5
    } cases[] = {{1.0f, 10, 5}, {0.5f, 5, 2.5f}, {0.0f, 0, 0}, {-1.0f, 0, 0}, {2.0f, 10, 5}};
    for (const Case& c : cases) {
        vdl::CPropTable out = BoneTable({{"Heavy", 1.0f}, {"Light", 1.0f}, {"Off", 1.0f}}, 0.0f);
        // The node weights differ only in the input table, which shows that the mixer takes them
        // from there and not from the output.
        const vdl::CPropTable in = BoneTable({{"Heavy", 1.0f}, {"Light", 0.5f}, {"Off", 0.0f}}, 10.0f);
        vdl::anmMixer mixer(out, in);
        const uint32_t revision = out.GetTable()->mValueCounter;
        // The mixer weight is limited to 0 to 1 and multiplied by the node weight. Starting from 0
        // towards 10, 0.5 x 0.5 gives 2.5 for Light, and a mixer weight of 2 gives the same as 1.
        mixer.Update(c.weight);
        EXPECT_EQ(out.GetValue<vdl::GVec3<float>>(1).x, c.heavy) << "weight " << c.weight;
        EXPECT_EQ(out.GetValue<vdl::GVec3<float>>(3).x, c.light) << "weight " << c.weight;
        EXPECT_EQ(out.GetValue<vdl::GVec3<float>>(5).x, 0.0f) << "a node of weight 0 is never bound";
        // At zero or below nothing may be written, not even the old value, so the counter has to
        // stand still.
        EXPECT_EQ(out.GetTable()->mValueCounter != revision, c.weight > 0.0f) << "weight " << c.weight;
    }
    vdl::CPropTable out = BoneTable({{"Heavy", 1.0f}}, 0.0f);
    vdl::CPropTable in = BoneTable({{"Heavy", 1.0f}}, 10.0f);
    vdl::anmMixer mixer(out, in);
    mixer.Update(1.0f);
    // The address of the bound groups marks one binding: unchanged means the mixer kept it,
    // different means it was built again.
    const auto* groups = mixer.Get()->groups.mPtr;
    mixer.SetTables(out, in);
    mixer.Update(1.0f);
    EXPECT_EQ(mixer.Get()->groups.mPtr, groups) << "the same shared tables do not rebind";
    out.Add(vdl::PropDefOf<float>(TStr("Fov")), 1.0f);
    mixer.Update(1.0f);
    EXPECT_NE(mixer.Get()->groups.mPtr, groups) << "a layout change rebinds";
    // Self-assignment must not drop the only reference before taking it again.
    mixer = mixer;
    EXPECT_EQ(mixer.Get()->GetRefCount(), 1u);
}

TEST(ContentPackage, EveryAnimationLoadsAndPlaysToItsEnd) {
    World world;
    anmtest::ContentPackage package;
    ASSERT_TRUE(package.Mounted());
    const char* names[] = {"anim/walk.bin", "anim/idle.bin", "anim/pose.bin", "anim/clip.bin", "anim/walk_wavelet.bin",
                           "anim/soldier_idle.bin", "anim/soldier_walk.bin", "anim/soldier_run.bin",
                           "anim/soldier_shoot.bin", "anim/soldier_reload.bin", "anim/soldier_crouch.bin",
                           "anim/soldier_death.bin", "anim/soldier_move.bin"};
    for (const char* name : names) {
        const vdl::res::CResRef ref = vdl::anmManager::GetAnim(vdl::resFileId(name));
        const vdl::anm::CAnimRes* anim = World::Anim(ref);
        ASSERT_NE(anim, nullptr) << name;
        ASSERT_TRUE(anim->mValid) << name;
        vdl::anmSourceInfo info;
        // A looping state never finishes, so the loop below could only end at its frame limit.
        info.loop = false;
        vdl::anmPlayer player(ref, info);
        ASSERT_FALSE(player.IsEmpty()) << name;
        // 200 frames of 16 ms allow 3.2 seconds; a longer animation would fail the check after the
        // loop.
        for (int frame = 0; frame < 200 && !player.GetAnimState().IsFinished(); ++frame) player.Update(16);
        EXPECT_TRUE(player.GetAnimState().IsFinished()) << name;
        EXPECT_GT(player.GetOutput().GetSize(), 0u) << name;
    }
    // The wavelet walk decodes to the raw walk within its quantisation.
    const vdl::res::CResRef raw = vdl::anmManager::GetAnim(vdl::resFileId("anim/walk.bin"));
    const vdl::res::CResRef coded = vdl::anmManager::GetAnim(vdl::resFileId("anim/walk_wavelet.bin"));
    // These are the root and bone positions and rotations; index 2, the scales, is left out.
    for (uint32_t property : {0u, 1u, 3u, 4u}) {
        vdl::anm::CAnimProvider& a = World::Anim(raw)->mCodecMgr->providers[property];
        vdl::anm::CAnimProvider& b = World::Anim(coded)->mCodecMgr->providers[property];
        // Building frames directly bypasses the players, so the property has to be registered by
        // hand here and released after the loop.
        World::Anim(raw)->mCodecMgr->OnPlayerAdd(property);
        World::Anim(coded)->mCodecMgr->OnPlayerAdd(property);
        // Steps of 0.75 are exact in binary, so t meets whole samples such as 3 and 6 as well as
        // points between them, and it reaches 30 itself.
        for (float t = 0; t <= 30.0f; t += 0.75f) {
            a.BuildFrame(t);
            b.BuildFrame(t);
            // Only the total size in bytes has to agree, since the two codecs may divide the frame
            // into different elements. Dividing by 4 below gives the number of floats.
            ASSERT_EQ(a.frame.length * a.frame.stride, b.frame.length * b.frame.stride);
            const float* x = static_cast<const float*>(a.frame.data);
            const float* y = static_cast<const float*>(b.frame.data);
            for (uint32_t i = 0; i < a.frame.length * a.frame.stride / 4; ++i) {
                EXPECT_NEAR(x[i], y[i], 2e-3f) << "property " << property << " at " << t;
            }
        }
        World::Anim(raw)->mCodecMgr->OnPlayerRelease(property);
        World::Anim(coded)->mCodecMgr->OnPlayerRelease(property);
    }
    // Root motion of the walk: forward 1.2 over the second.
    vdl::anmSourceInfo info;
    info.loop = false;
    vdl::anmRoot root(raw, info);
    EXPECT_NEAR(root.SetToSample(30.0f).position.z, 1.2f, 1e-5f);
    // Going back to sample 0 gives 0 again, so without a re-base the result is absolute and not
    // the motion since the previous call.
    EXPECT_NEAR(root.SetToSample(0.0f).position.z, 0.0f, 1e-6f);
}

}  // namespace

namespace {

TEST(CRootPlayer, RebaseMeasuresMotionSinceTheLastSample) {
    World world;
    const Eigen::Quaterniond r1(Eigen::AngleAxisd(0.7, Eigen::Vector3d(0.2, 1.0, 0.1).normalized()));
    const std::vector<float> pos = {0, 0, 0, 1.0f, 0.5f, 2.0f, 2.0f, 1.0f, 4.0f};
    // Only the middle sample is turned, by r1; the first and the last are the identity. The motion
    // from sample 1 to sample 2 therefore undoes r1.
    const std::vector<float> rot = {0, 0, 0, 1, float(r1.x()), float(r1.y()), float(r1.z()), float(r1.w()), 0, 0, 0, 1};
    const std::vector<float> scale = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    const vdl::res::CResRef ref = world.Make(
        "root.bin", "{ " + anmtest::Props(3, 30, 7, ".Character 1") + " .AnmHeader " + anmtest::CharacterHeader(0) +
                        " .AnmData { .Positions " + anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) +
                        " .Rotations " + anmtest::Channel("RawFloatSample", anmtest::Bin(rot, 16), {0}) +
                        " .Scales " + anmtest::Channel("RawFloatSample", anmtest::Bin(scale, 12), {0}) + " } }");
    ASSERT_TRUE(World::Anim(ref)->mValid);
    vdl::anmSourceInfo info;
    info.loop = false;
    vdl::anmRoot root(ref, info);
    const vdl::anm::TTransform first = root.SetToSample(1.0f);
    EXPECT_EQ(first.position, vdl::GVec3<float>(1.0f, 0.5f, 2.0f)) << "a fresh root player is absolute";
    EXPECT_EQ(first.scale, vdl::GVec3<float>(2, 2, 2));
    vdl::anm::CRootPlayer* player = nullptr;
    {
        vdl::anmState state = root.GetAnimState();
        // The bare pointer stays usable after the state handle is gone because root still holds
        // the player.
        player = static_cast<vdl::anm::CRootPlayer*>(state.Owner());
    }
    player->Synchronize(player->state);
    // No real sample is at -1, so GetOutput cannot take the current one for already evaluated and
    // works it out against the new base.
    player->lastSample = -1.0f;
    const vdl::anm::TTransform again = player->GetOutput(player->state);
    EXPECT_NEAR(again.rotation.w, 1.0f, 1e-6f) << "the same sample after a re-base has no rotation";
    const Eigen::Vector3d v(1.0, 0.5, 2.0);
    // Both position checks use one formula: the sample's position turned back by r1, minus v, the
    // position at the re-base. Here the sample is the base itself, and the result is zero only if
    // r1 leaves v in place.
    const Eigen::Vector3d expected = r1.conjugate().toRotationMatrix() * v - v;  // R^-1 v - v
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(again.position[unsigned(i)], expected[i], 1e-5) << i;

    // Later samples give the motion since the re-base, rotated into the re-based frame.
    const vdl::anm::TTransform later = root.SetToSample(2.0f);
    const Eigen::Vector3d v2(2.0, 1.0, 4.0);
    const Eigen::Vector3d moved = r1.conjugate().toRotationMatrix() * v2 - v;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(later.position[unsigned(i)], moved[i], 1e-5) << i;
    // The rotation since the re-base is the inverse of r1 times that of sample 2, which is the
    // identity, so just the conjugate remains.
    const Eigen::Quaterniond turned = r1.conjugate();
    EXPECT_NEAR(later.rotation.y, turned.y(), 1e-6);
    EXPECT_NEAR(later.rotation.w, turned.w(), 1e-6);
    EXPECT_EQ(vdl::anmRoot().SetToSample(2.0f).rotation.w, 1.0f) << "an empty handle gives the identity";
}

}  // namespace
