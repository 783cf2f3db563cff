// Animation layers: fades from the requests and over time, layers blended
// over the base animation, the default controller of objects, hidden objects
// and root motion against moves made by the game.
#include "gfx/CAnimLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../anm/tests/AnmTestText.h"
#include "../../anm/tests/AnmTestWorld.h"
#include "GfxResText.h"
#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "anm/CFadeQueue.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnObj.h"
#include "gfx/CWorld.h"

using vdl::GVec3;
using vdl::gfx::CAnimLayer;
using vdl::gfx::CAnimLayerList;
using vdl::gfx::CHierarchyNode;
using vdl::gfx::CScnObj;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using TQuat = vdl::numeric::TQuaternion<float>;

namespace {

// The fade times and positions expected below all rest on this one-second length.
constexpr int kSamples = 30;  // 1000 ms at 30 frames per second

// A clip of `kSamples` samples holding node `child` (below `root`) at (x, 0, 0).
std::string HoldClip(const std::string& root, const std::string& child, float x) {
    // Every sample holds the same position, so whatever time is sampled, the node's x shows only
    // how the layers are weighted. The 12 handed to Bin is the size of one sample, three floats.
    std::vector<float> pos;
    for (int k = 0; k < kSamples; ++k) pos.insert(pos.end(), {x, 0.0f, 0.0f});
    return "{ " + anmtest::Props(kSamples) + " .AnmHeader [ " + anmtest::Node(root, 0, -1, 2, "") +
           anmtest::Node(child, 2, 0, 1, ".Positions 0") + " ] .AnmData { .Positions " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) + " } }";
}

// A clip moving node `child` along x by one unit per sample (29 in the second).
std::string RampClip(const std::string& root, const std::string& child) {
    // Since x grows evenly, a node's position tells the clip's time: after 300 ms it is 29 * 0.3 =
    // 8.7.
    std::vector<float> pos;
    for (int k = 0; k < kSamples; ++k) pos.insert(pos.end(), {float(k), 0.0f, 0.0f});
    return "{ " + anmtest::Props(kSamples) + " .AnmHeader [ " + anmtest::Node(root, 0, -1, 2, "") +
           anmtest::Node(child, 2, 0, 1, ".Positions 0") + " ] .AnmData { .Positions " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) + " } }";
}

// A character walking `metres` along z in the second, one bone held still.
std::string WalkClip(float metres = 1.2f) {
    // Dividing by kSamples - 1 lets the last sample reach the full distance, so half the time
    // gives half the way. Rotation and scale stay neutral, which leaves z as the root's only
    // movement. Rotations take 16 bytes per sample, the other channels 12.
    std::vector<float> pos, rot, scale, bone, boneRot;
    for (int k = 0; k < kSamples; ++k) {
        pos.insert(pos.end(), {0.0f, 0.0f, metres * float(k) / float(kSamples - 1)});
        rot.insert(rot.end(), {0.0f, 0.0f, 0.0f, 1.0f});
        scale.insert(scale.end(), {1.0f, 1.0f, 1.0f});
        bone.insert(bone.end(), {0.0f, 1.0f, 0.0f});
        boneRot.insert(boneRot.end(), {0.0f, 0.0f, 0.0f, 1.0f});
    }
    return "{ " + anmtest::Props(kSamples, 30, 7, ".Character 1") + " .AnmHeader " + anmtest::CharacterHeader(1) +
           " .AnmData { .Positions " + anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) +
           " .Rotations " + anmtest::Channel("RawFloatSample", anmtest::Bin(rot, 16), {0}) + " .Scales " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(scale, 12), {0}) + " .BonePos " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(bone, 12), {0}) + " .BoneRot " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(boneRot, 16), {0}) + " } }";
}

// Objects made by a world from descriptions; released before the world.
struct Scene {
    // Members are destroyed in reverse order, so the animation library set up first goes last,
    // after the world.
    anmtest::World anm;
    vdl::gfx::CWorld world;
    std::vector<std::unique_ptr<vdl::res::CUnmanagedRes>> texts;
    std::vector<vdl::gfxScnObj> objects;

    CScnObj* Make(const char* name, const std::string& text) {
        // The parsed text is stored rather than dropped, so it stays alive along with the object
        // built from it. The returned pointer is held by the handle in `objects` and is good until
        // the scene ends.
        texts.push_back(gfxtest::ResFromText(text));
        objects.emplace_back(world.CreateObject(name, vdl::res::CResLock(texts.back().get()), nullptr, false));
        return objects.back().Get();
    }
    ~Scene() { objects.clear(); }
};

// An object "Obj" with one bare child "A".
CScnObj* PlainObject(Scene& s) { return s.Make("Obj", "{ .Type Object .Childs { .A { .Properties { } } } }"); }

CHierarchyNode* Child(CScnObj* obj, const char* name) { return obj->GetNode()->FindChild(TStr(name)); }

// One controller update of `ms` milliseconds (the object's own update only
// converts seconds).
void Step(CScnObj* obj, int ms) { obj->GetController()->Update(ms); }

// Without looping a clip ends at 1000 ms, which the fade-out delays and the finished state below
// depend on.
vdl::anmSourceInfo Once() {
    vdl::anmSourceInfo source;
    source.loop = false;
    return source;
}

// A controller that is not a layer list and says so through its type id. The object pointer is
// public so that a test can see whether the controller was detached.
class TOtherController : public vdl::gfx::IObjController {
public:
    void RegisterObj(CScnObj* object) override { obj = object; }
    void Update(int) override {}
    vdl::dtl::TTypeId GetType() const override { return vdl::dtl::TypeId<TOtherController>(); }
    CScnObj* GetObj() const override { return obj; }
    CScnObj* obj = nullptr;
};

TEST(CAnimLayer, FadesFromTheRequests) {
    Scene s;
    CScnObj* obj = PlainObject(s);
    const vdl::res::CResRef clip = s.anm.Make("hold.bin", HoldClip("Obj", "A", 1.0f));
    ASSERT_EQ(vdl::anm::AsAnimRes(clip.GetRes())->mLengthMs, 1000u) << "the cases assume a one-second clip";
    CAnimLayerList* list = obj->CreateDefaultController(false);
    ASSERT_NE(list, nullptr);
    // The fades are given as floats for both kinds of request; `fractions` decides whether they
    // are passed as milliseconds or as shares of the clip. A fade-out of 300 ms in a clip of 1000
    // starts at 700, and a share of 0.25 gives 250 ms.
    const struct {
        const char* what;
        bool fractions;
        float in, out;
        float inStart;
        int inTime, outDelay, outTime;
    } cases[] = {
        {"plain", false, 200, 300, 0.0f, 200, 700, 300},
        {"zero fades: full weight at once, a fade-out that never ends", false, 0, 0, 1.0f, 0, 1000, 0},
        {"negative fades read as none", false, -5, -5, 1.0f, 0, 1000, 0},
        {"fades longer than the clip are cut to it", false, 5000, 5000, 0.0f, 1000, 0, 1000},
        {"fractions", true, 0.25f, 0.5f, 0.0f, 250, 500, 500},
        {"fractions clamp to [0, 1]", true, -1.0f, 2.0f, 1.0f, 0, 0, 1000},
    };
    for (const auto& c : cases) {
        // Uses the same name each time, which replaces the previous layer, so no fade carries over
        // from one case to the next.
        CAnimLayer* layer = list->CreateLayer(TStr("L"), 1.0f);
        // The argument type picks the overload, so the casts to int in the other branch matter:
        // without them milliseconds would be read as fractions.
        if (c.fractions) {
            layer->SetAnimation(clip, Once(), c.in, c.out);
        } else {
            layer->SetAnimation(clip, Once(), int(c.in), int(c.out));
        }
        EXPECT_EQ(layer->mFadeIn.startWeight, c.inStart) << c.what;
        EXPECT_EQ(layer->mFadeIn.fadeTime, c.inTime) << c.what;
        EXPECT_EQ(layer->mFadeIn.delay, 0) << c.what;
        EXPECT_EQ(layer->mFadeOut.startWeight, 0.0f) << c.what;
        EXPECT_EQ(layer->mFadeOut.delay, c.outDelay) << c.what;
        EXPECT_EQ(layer->mFadeOut.fadeTime, c.outTime) << c.what;
        // No time has passed yet, so the weight is still full even where the fade-out has no
        // delay.
        EXPECT_EQ(layer->GetFadeOutWeight(), 1.0f) << c.what;
    }
    // AddTransition sets the fades at once too; a resource that is no
    // animation leaves the layer without fading.
    CAnimLayer* layer = list->CreateLayer(TStr("L"), 1.0f);
    // The fade-out starts 100 ms before the end of the one-second clip, at 900.
    layer->AddTransition(clip, Once(), vdl::anmTransitionInfo{0.5f, 0.0f, 0.1f}, 100, 100);
    EXPECT_EQ(layer->mFadeIn.fadeTime, 100);
    EXPECT_EQ(layer->mFadeOut.delay, 900);
    // The layer carries fades from the call before, so this also shows that an invalid resource
    // clears them.
    layer->SetAnimation(vdl::res::CResRef(), Once(), 100, 100);
    EXPECT_EQ(layer->GetWeight(), 1.0f);
    EXPECT_EQ(layer->mFadeIn.fadeTime, 0);
    EXPECT_EQ(layer->mFadeOut.fadeTime, 0);
}

TEST(CAnimLayer, SetAnimationReplacesAndAddTransitionQueues) {
    Scene s;
    CScnObj* obj = PlainObject(s);
    const vdl::res::CResRef clip = s.anm.Make("hold.bin", HoldClip("Obj", "A", 1.0f));
    const vdl::gfxAnimLayerList list = vdl::gfxScnObj(obj).GetHierarchyAnim();
    const vdl::gfxAnimLayer layer = list.CreateLayer(TStr("Upper"), 1.0f);
    list.GetBaseAnim().SetAnimation(clip, Once());
    layer.SetAnimation(clip, Once(), 0, 0);
    // A requested clip waits until the next update starts it, so the queue has nothing active
    // before this call. The object's own update takes seconds.
    obj->Update(0.1f);
    EXPECT_EQ(layer.GetAnimQueue().GetNumActive(), 1u);
    layer.AddTransition(clip, Once(), vdl::anmTransitionInfo{0.9f, 0.0f, 0.1f}, 0, 0);
    EXPECT_EQ(layer.GetAnimQueue().GetNumActive(), 1u) << "AddTransition leaves what plays";
    EXPECT_EQ(layer.GetAnimQueue().GetNumWaiting(), 1u) << "and queues behind it";
    layer.SetAnimation(clip, Once(), 0, 0);
    EXPECT_EQ(layer.GetAnimQueue().GetNumActive(), 0u) << "SetAnimation cancels what plays";
    EXPECT_EQ(layer.GetAnimQueue().GetNumWaiting(), 1u) << "and what waited";
    // The first call comes while the new clip still waits. After the update it is playing, and the
    // second call reaches the state whose speed is read.
    layer.SetSpeed(2.0f);
    obj->Update(0.1f);
    layer.SetSpeed(2.0f);
    EXPECT_EQ(layer.GetAnimState().GetSpeed(), 2.0f) << "the speed of the playing state";
    layer.ReleaseAnimation();
    EXPECT_TRUE(layer.Get()->IsIdle());
    EXPECT_TRUE(layer.Get()->IsFinished());
}

// A base that holds x at 1 and a layer that moves x make it visible in the node whether the layer
// still takes part.
TEST(CAnimLayer, WeightsFollowTheFadesAndAFadedOutLayerStops) {
    Scene s;
    CScnObj* obj = PlainObject(s);
    const vdl::res::CResRef base = s.anm.Make("base.bin", HoldClip("Obj", "A", 1.0f));
    const vdl::res::CResRef ramp = s.anm.Make("ramp.bin", RampClip("Obj", "A"));
    vdl::anmSourceInfo looping;
    looping.loop = true;
    const vdl::gfxAnimLayerList list = vdl::gfxScnObj(obj).GetHierarchyAnim();
    list.GetBaseAnim().SetAnimation(base, looping);
    const vdl::gfxAnimLayer layer = list.CreateLayer(TStr("Upper"), 1.0f);
    layer.SetAnimation(ramp, Once(), 200, 300);
    // The fade-in is half done after 100 ms and full after 200. The fade-out starts at 1000 - 300
    // = 700, so at 850 ms half is left and at 950 ms 50 / 300, one sixth.
    const struct {
        int step;
        float weight;
        bool finished;
    } timeline[] = {{100, 0.5f, false}, {100, 1.0f, false}, {500, 1.0f, false},
                    {150, 0.5f, false}, {100, 1.0f / 6.0f, false},
                    // The clip and the fade-out end together; an emptied queue
                    // leaves the layer without fading, and finished.
                    {50, 1.0f, true}};
    int time = 0;
    for (const auto& t : timeline) {
        Step(obj, t.step);
        time += t.step;
        EXPECT_NEAR(layer.GetFadeWeight(), t.weight, 1e-5f) << "at " << time << " ms";
        EXPECT_EQ(layer.Get()->IsFinished(), t.finished) << "at " << time << " ms";
    }
    EXPECT_TRUE(layer.Get()->IsIdle()) << "a faded-out layer empties its queue";
    // Remembers the position after the layer ended; another step must not change it, and it must
    // be the base's value, not the ramp's.
    const float x = Child(obj, "A")->mLocalPos.x;
    Step(obj, 100);
    EXPECT_EQ(Child(obj, "A")->mLocalPos.x, x) << "a finished layer is no longer mixed";
    EXPECT_FLOAT_EQ(x, 1.0f) << "only the base remains";

    // SetFadeOut goes on from where the fade-out stands.
    layer.SetAnimation(ramp, Once(), 0, 400);
    // The fade-out of 400 ms starts at 600, so at 700 ms a quarter of it has passed.
    Step(obj, 700);
    EXPECT_NEAR(layer.GetFadeWeight(), 0.75f, 1e-5f) << "100 ms into a 400 ms fade-out";
    // The new fade starts from the current 0.75, not from full weight, so the layer does not jump.
    // After 75 of 150 ms half of it is left.
    layer.SetFadeOut(150);
    Step(obj, 75);
    EXPECT_NEAR(layer.GetFadeWeight(), 0.375f, 1e-5f) << "half of the new 150 ms from 0.75";
    layer.SetFadeOut(0);
    Step(obj, 50);
    EXPECT_NEAR(layer.GetFadeWeight(), 0.375f, 1e-5f) << "a 0 ms fade-out holds the weight where it stands";
    layer.CancelFading();
    EXPECT_EQ(layer.GetFadeWeight(), 1.0f);
    // One step runs past both the clip and its fade-out, which leaves the layer finished for the
    // next check.
    layer.SetAnimation(ramp, Once(), 0, 10);
    Step(obj, 1100);
    EXPECT_TRUE(layer.Get()->IsFinished());
    // A copy, so that the layer's own fade-out can be compared with its state before the request.
    const vdl::anm::CFadeController before = layer.Get()->mFadeOut;
    layer.SetFadeOut(500);
    EXPECT_EQ(layer.Get()->mFadeOut.fadeTime, before.fadeTime) << "a finished layer keeps its fade-out";

    // A fade-out that ends before the clip empties the queue at its end.
    layer.SetAnimation(ramp, Once(), 0, 0);
    Step(obj, 100);
    // Asks for the fade-out 100 ms into the clip. The next step ends at 250 ms, long before the
    // clip does, so the emptied queue is due to the fade and not to the clip's end.
    layer.SetFadeOut(100);
    Step(obj, 150);
    EXPECT_TRUE(layer.Get()->IsIdle()) << "the faded-out layer dropped its animation";
    EXPECT_TRUE(layer.Get()->IsFinished());
    EXPECT_FLOAT_EQ(Child(obj, "A")->mLocalPos.x, 1.0f) << "the base alone again";
}

// Each clip holds the same node at its own x, so the mixed x shows the weights directly.
TEST(CAnimLayerList, LayersBlendOverTheBaseInMapOrder) {
    Scene s;
    CScnObj* obj = PlainObject(s);
    const vdl::res::CResRef one = s.anm.Make("one.bin", HoldClip("Obj", "A", 1.0f));
    const vdl::res::CResRef three = s.anm.Make("three.bin", HoldClip("Obj", "A", 3.0f));
    const vdl::res::CResRef seven = s.anm.Make("seven.bin", HoldClip("Obj", "A", 7.0f));
    vdl::anmSourceInfo looping;
    looping.loop = true;
    const vdl::gfxAnimLayerList list = vdl::gfxScnObj(obj).GetHierarchyAnim();
    list.GetBaseAnim().SetAnimation(one, looping);
    Step(obj, 300);
    CHierarchyNode* a = Child(obj, "A");
    EXPECT_FLOAT_EQ(a->mLocalPos.x, 1.0f) << "the base alone";

    vdl::gfxAnimLayer half = list.CreateLayer(TStr("Half"), 0.5f);
    half.SetAnimation(three, looping, 0, 0);
    // The layer moves x from the base's 1 towards 3 by its weight: 1 + 2 * 0.5 = 2.
    Step(obj, 300);
    EXPECT_FLOAT_EQ(a->mLocalPos.x, 2.0f) << "a layer weighing 0.5 goes halfway from the base";

    half.SetAnimation(three, looping, 400, 0);
    // 100 of 400 ms give a fade weight of 0.25, which is multiplied by the layer's 0.5: 1 + 2 *
    // 0.125 = 1.25.
    Step(obj, 100);
    EXPECT_NEAR(a->mLocalPos.x, 1.25f, 1e-5f) << "a quarter of the fade-in times the weight 0.5";

    // Two full layers on the same node: the later one in map order wins.
    list.DestroyLayer(TStr("Half"));
    EXPECT_TRUE(list.GetLayer(TStr("Half")).IsEmpty());
    // The handle still reaches the destroyed layer, and giving it an animation must not bring it
    // back into the mix.
    half.SetAnimation(three, looping, 0, 0);
    const vdl::gfxAnimLayer p = list.CreateLayer(TStr("P"), 1.0f);
    const vdl::gfxAnimLayer q = list.CreateLayer(TStr("Q"), 1.0f);
    p.SetAnimation(three, looping, 0, 0);
    q.SetAnimation(seven, looping, 0, 0);
    Step(obj, 300);
    const auto& layers = list.Get()->GetLayers();
    ASSERT_EQ(layers.size(), 2u) << "a destroyed layer leaves the list, a handle keeps it";
    // Asks the list for its order instead of assuming P before Q. Both layers have full weight, so
    // the last one replaces what came before it.
    const float last = layers[1].second == p.Get() ? 3.0f : 7.0f;
    EXPECT_FLOAT_EQ(a->mLocalPos.x, last) << "the layer later in the shared names' order blends last";

    // Creating a layer under a taken name releases the old one.
    const int before = int(q.Get()->GetRefCount());
    // The handle `q` keeps the old layer alive, so its reference count can still be read after the
    // list has let go of it.
    list.CreateLayer(TStr("Q"), 1.0f);
    EXPECT_EQ(int(q.Get()->GetRefCount()), before - 1) << "the list dropped its reference";
    EXPECT_NE(list.GetLayer(TStr("Q")).Get(), q.Get());
}

// Advancing the time and writing the nodes are separate, and only the writing depends on
// visibility.
TEST(CAnimLayerList, HiddenObjectKeepsItsTime) {
    Scene s;
    CScnObj* obj = PlainObject(s);
    const vdl::res::CResRef ramp = s.anm.Make("ramp.bin", RampClip("Obj", "A"));
    const vdl::gfxAnimLayerList list = vdl::gfxScnObj(obj).GetHierarchyAnim();
    const vdl::gfxAnimation base = list.GetBaseAnim();
    base.SetAnimation(ramp, Once());
    Step(obj, 300);
    CHierarchyNode* a = Child(obj, "A");
    const float x = a->mLocalPos.x;
    EXPECT_NEAR(x, 8.7f, 1e-4f) << "300 ms into the ramp";
    obj->mFlags &= ~vdl::gfx::CScnFrame::kVisible;
    Step(obj, 300);
    EXPECT_EQ(a->mLocalPos.x, x) << "a hidden object's nodes are not written";
    EXPECT_EQ(base.GetAnimState().GetAnimTime(), 600) << "but its animation advances";
    obj->mFlags |= vdl::gfx::CScnFrame::kVisible;
    // A step of 0 ms advances nothing, so what is written is the frame at 600 ms: 29 * 0.6 = 17.4.
    Step(obj, 0);
    EXPECT_NEAR(a->mLocalPos.x, 17.4f, 1e-4f) << "shown again, the current frame is written";
}

TEST(CAnimLayerList, RootMotionFollowsMovesMadeByTheGame) {
    Scene s;
    const vdl::res::CResRef walk = s.anm.Make("walk.bin", WalkClip());
    // The child named Skeleton makes the hierarchy skeletal, so the root receives motion without
    // force sync.
    CScnObj* walker = s.Make("Walker", "{ .Type Object .Childs { .Skeleton { .Childs { .Bone0 { .Properties { } } } } } }");
    ASSERT_TRUE(walker->GetNode()->IsSkeletal());
    const vdl::gfxAnimLayerList list = vdl::gfxScnObj(walker).GetHierarchyAnim();
    list.GetBaseAnim().SetAnimation(walk, Once());
    Step(walker, 500);
    CHierarchyNode* root = walker->GetNode();
    EXPECT_NEAR(root->mLocalPos.z, 0.6f, 0.02f) << "half of the walk's 1.2";
    Step(walker, 100);
    EXPECT_NEAR(root->mLocalPos.z, 0.72f, 0.02f);

    // Puts the root somewhere the controller did not leave it. The next update takes that as the
    // new start instead of adding its own step, and the one after adds 100 ms of walking, 0.12.
    root->SetLocal(GVec3<float>(5.0f, 0.0f, 10.0f), TQuat::Identity());
    Step(walker, 100);
    EXPECT_NEAR(root->mLocalPos.x, 5.0f, 1e-4f) << "the game's move is the new start";
    EXPECT_NEAR(root->mLocalPos.z, 10.0f, 1e-4f) << "the frame of the move keeps the game's position";
    Step(walker, 100);
    EXPECT_NEAR(root->mLocalPos.z, 10.12f, 0.01f) << "then the motion goes on from there";

    // A half-weight layer walking twice as fast blends its root motion in,
    // and its mixer's writes to the root are not taken for a move by the game.
    const vdl::res::CResRef fast = s.anm.Make("fast.bin", WalkClip(2.4f));
    // A separate object, so the move made above has no part in the result.
    CScnObj* blended = s.Make("Walker", "{ .Type Object .Childs { .Skeleton { .Childs { .Bone0 { .Properties { } } } } } }");
    const vdl::gfxAnimLayerList layered = vdl::gfxScnObj(blended).GetHierarchyAnim();
    layered.GetBaseAnim().SetAnimation(walk, Once());
    layered.CreateLayer(TStr("Fast"), 0.5f).SetAnimation(fast, Once(), 0, 0);
    // Five small steps instead of one of 500 ms: each writes the blended root, and a write
    // mistaken for a move by the game would restart the motion and leave z short of 0.9.
    for (int i = 0; i < 5; ++i) Step(blended, 100);
    EXPECT_NEAR(blended->GetNode()->mLocalPos.z, 0.9f, 0.05f) << "halfway between 0.6 and 1.2";
}

// Each scene below starts and stops the process-wide animation library, so
// none may be made while another scene lives.
TEST(CAnimLayerList, PlainHierarchyGetsRootMotionOnlyWithForceSync) {
    // The scene is declared inside the loop, so the first one is gone before the second is made.
    for (const bool force : {false, true}) {
        Scene p;
        const vdl::res::CResRef clip = p.anm.Make("walk.bin", WalkClip());
        // The bone hangs directly below the root, so the hierarchy is not skeletal. Without force
        // sync the root stays at 0 although the clip moves it.
        CScnObj* obj = p.Make("Walker", "{ .Type Object .Childs { .Bone0 { .Properties { } } } }");
        const vdl::gfxAnimLayerList plain = vdl::gfxScnObj(obj).GetHierarchyAnim();
        plain.SetForceSync(force);
        EXPECT_EQ(plain.GetForceSync(), force);
        plain.GetBaseAnim().SetAnimation(clip, Once());
        Step(obj, 500);
        EXPECT_NEAR(obj->GetNode()->mLocalPos.z, force ? 0.6f : 0.0f, 0.02f) << "force sync " << force;
    }
}

TEST(CScnObj, DefaultControllerIsALayerList) {
    Scene s;
    CScnObj* obj = PlainObject(s);
    CAnimLayerList* list = obj->CreateDefaultController(false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(obj->GetController(), list);
    EXPECT_EQ(list->GetObj(), obj) << "registered with the object";
    EXPECT_EQ(list->GetRoot(), obj->GetNode());
    ASSERT_NE(list->GetBaseAnim(), nullptr) << "the base animation comes with the registration";
    EXPECT_EQ(list->GetBaseAnim()->GetRoot(), obj->GetNode());
    EXPECT_EQ(obj->CreateDefaultController(false), list);
    EXPECT_EQ(obj->CreateDefaultController(true), list) << "a layer list is kept";
    EXPECT_EQ(vdl::gfxScnObj(obj).GetHierarchyAnim().Get(), list);

    // Keeps the list alive after the object drops it, so that its unbound state can be looked at.
    const vdl::gfxAnimLayerList keep(list);
    // The test holds a reference of its own, since `other` is read after the object has replaced
    // it; the Release below gives it back.
    auto* other = new TOtherController();
    other->AddRef();
    vdl::gfxScnObj(obj).SetController(other);
    EXPECT_EQ(list->GetRoot(), nullptr) << "the dropped list is unbound";
    EXPECT_EQ(list->GetBaseAnim(), nullptr);
    EXPECT_TRUE(vdl::gfxAnimLayerList(obj->GetController()).IsEmpty()) << "another kind makes an empty handle";
    EXPECT_TRUE(vdl::gfxScnObj(obj).GetHierarchyAnim().IsEmpty());
    // With false a controller of another kind stays and null is returned; with true it is replaced
    // by a new list.
    EXPECT_EQ(obj->CreateDefaultController(false), nullptr) << "another kind is never handed out as a list";
    EXPECT_EQ(obj->GetController(), other);
    CAnimLayerList* fresh = obj->CreateDefaultController(true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(other->obj, nullptr) << "the replaced controller was detached";
    EXPECT_EQ(fresh->GetObj(), obj);
    other->Release();

    // Moving a list to another object rebinds base and layers.
    CScnObj* second = s.Make("Second", "{ .Type Object .Childs { .A { .Properties { } } } }");
    CAnimLayer* layer = fresh->CreateLayer(TStr("L"), 1.0f);
    // The list belongs to one object at a time. Setting it on the second takes it from the first,
    // and its layers have to follow to the new root as the base does.
    vdl::gfxScnObj(second).SetHierarchyAnim(vdl::gfxAnimLayerList(fresh));
    EXPECT_EQ(obj->GetController(), nullptr) << "the list left the first object";
    EXPECT_EQ(fresh->GetObj(), second);
    EXPECT_EQ(fresh->GetBaseAnim()->GetRoot(), second->GetNode());
    EXPECT_EQ(layer->GetRoot(), second->GetNode());
}

TEST(CAnimLayerList, UnboundListsAndEmptyHandles) {
    // The list is a local variable and no object holds it, so the test takes a reference itself
    // and ends the list with Done.
    CAnimLayerList list;
    list.AddRef();
    EXPECT_EQ(list.GetObj(), nullptr) << "never registered";
    EXPECT_EQ(list.GetSynchroTime(), 2147483647);
    const vdl::gfxAnimLayer layer(list.CreateLayer(TStr("L"), 0.5f));
    EXPECT_EQ(layer.Get()->GetRoot(), nullptr);
    EXPECT_EQ(layer.Get()->GetDescriptors().size(), 0u) << "an unbound layer has no descriptors";
    // An unbound layer has no queue to put a clip in, so the request must leave it without one and
    // at full weight.
    layer.SetAnimation(vdl::res::CResRef(), vdl::anmSourceInfo(), 100, 100);
    EXPECT_EQ(layer.Get()->GetQueue(), nullptr) << "its handle ignores animation requests";
    EXPECT_EQ(layer.GetFadeWeight(), 1.0f);
    // With no root and no base animation this must simply return.
    list.Update(100);
    // An empty handle answers with defaults: false, further empty handles and a fade weight of 1.
    const vdl::gfxAnimLayerList empty;
    EXPECT_FALSE(empty.GetForceSync());
    EXPECT_TRUE(empty.CreateLayer(TStr("L"), 1.0f).IsEmpty());
    EXPECT_TRUE(empty.GetBaseAnim().IsEmpty());
    EXPECT_EQ(vdl::gfxAnimLayer().GetFadeWeight(), 1.0f);
    list.Done();
}

}  // namespace
