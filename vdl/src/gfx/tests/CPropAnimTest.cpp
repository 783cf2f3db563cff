// Property animations: tables that follow the playing animation's header,
// frames receiving their values, animable changes and switches without fades.
#include "gfx/CPropAnim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../anm/tests/AnmTestText.h"
#include "../../anm/tests/AnmTestWorld.h"
#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnFrame.h"
#include "krt/ptable/CPropRange.h"
#include "res/CResLock.h"

using vdl::gfx::CHierarchyNode;
using vdl::gfx::CHierarchyRoot;
using vdl::gfx::CPropAnim;
using vdl::gfx::CScnFrame;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// A frame with one animatable float "Fov".
class FovFrame : public CScnFrame {
public:
    // Every frame starts with a hierarchy root of its own, which lets the scene below link the
    // frames together afterwards.
    explicit FovFrame(const char* name) : CScnFrame(kVisible, eDummy) {
        Init(TStr(name), vdl::res::CResLock(), new CHierarchyRoot(this, TStr(name)), nullptr, false);
    }
    void AddAnimProps(vdl::CPropRange& range) override { range.AddValue<float>(TStr("Fov"), fov); }
    // The frame offers one value, so the first slot of its range is its Fov.
    void OnAnimUpdate(vdl::CPropRange& range) override {
        fov = range.GetTable().GetValue<float>(range.GetBegin());
        ++updates;
    }
    // No clip here produces -1, so finding it means that the frame was never written.
    float fov = -1.0f;
    int updates = 0;
};

// One animation of 30 samples (29 intervals over its length): node i of
// `nodes` has Fov = base_i + sample.
std::string FovClip(const std::vector<std::pair<std::string, float>>& nodes) {
    // Node i is given slot i of the channel, so the order of `nodes` sets both the header's order
    // and the data's.
    std::string header = anmtest::Node("Scene", 0, -1, int(nodes.size()) + 1, "");
    std::vector<float> data;
    std::vector<int16_t> slots;
    for (size_t i = 0; i < nodes.size(); ++i) {
        header += anmtest::Node(nodes[i].first, int(2 + 2 * i), 0, 1, ".Fov " + std::to_string(i));
        slots.push_back(int16_t(i));
    }
    // The values are stored sample by sample: bases 100 and 200 give 100, 200, 101, 201 and so on.
    for (int k = 0; k < 30; ++k) {
        for (const auto& n : nodes) data.push_back(n.second + float(k));
    }
    return "{ " + anmtest::Props(30) + " .AnmHeader [ " + header + " ] .AnmData { .Fov " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(data), slots) + " } }";
}

// The table is read as groups, each a header followed by its values. A header at 0 with one value
// puts the next header at 2; a count of zero ends the walk.
std::vector<std::string> GroupNames(const vdl::CPropTableConst& table) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < table.GetSize();) {
        const vdl::anmPropHeader h = table.GetValue<vdl::anmPropHeader>(i);
        out.push_back(static_cast<CHierarchyNode*>(h.node)->GetName().GetText());
        if (h.count == 0) break;
        i += h.count + 1;
    }
    return out;
}

struct Scene {
    Scene() {
        // The linking order Cam, Lamp, Bone is the order in which the groups are expected later.
        group->GetNode()->Link(cam->GetNode());
        group->GetNode()->Link(lamp->GetNode());
        // A node without a frame, so an animation may name it but nothing can receive its value.
        bone = new CHierarchyNode(nullptr, TStr("Bone"), nullptr);
        group->GetNode()->Link(bone);
        // The scene's own reference, given back in the destructor.
        anim->AddRef();
        anim->Init(static_cast<CHierarchyRoot*>(group->GetNode()));
    }
    ~Scene() {
        // The animation goes first, while the hierarchy it was bound to still stands; the two
        // frames are then unlinked before the group is released.
        anim->Release();
        cam->GetNode()->UnLink();
        lamp->GetNode()->UnLink();
        group->AddRef();
        group->Release();
    }
    anmtest::World world;
    FovFrame* group = new FovFrame("Group");
    FovFrame* cam = new FovFrame("Cam");
    FovFrame* lamp = new FovFrame("Lamp");
    CHierarchyNode* bone;
    CPropAnim* anim = new CPropAnim();
};

TEST(CPropAnim, FramesNamedInTheHeaderGetTheirValues) {
    Scene s;
    // The clip lists Lamp before Cam, the reverse of the hierarchy, so the table's order shows
    // which of the two it follows.
    const vdl::res::CResRef clip = s.world.Make("clip.bin", FovClip({{"Lamp", 100}, {"Bone", 200}, {"Cam", 0}}));
    ASSERT_NE(clip.GetRes(), nullptr);
    vdl::anmSourceInfo source;
    source.loop = false;
    s.anim->SetAnimation(clip, source);
    s.anim->Update(250);
    EXPECT_EQ(GroupNames(s.anim->GetTable()), (std::vector<std::string>{"Cam", "Lamp"}))
        << "frames in hierarchy order; a bare node and an unnamed frame get no group";
    // The average runs from 0 to 1 over 29 intervals, so k is the sample position. At 0.5 it would
    // be 14.5, and Lamp would get 114.5.
    const float k = vdl::anmQueue(s.anim->GetQueue()).GetAnimState().GetAnimAverage() * 29.0f;
    EXPECT_GT(k, 0.0f);
    EXPECT_NEAR(s.cam->fov, k, 1e-3f) << "no fade-in: the value is the animation's at once";
    EXPECT_NEAR(s.lamp->fov, 100.0f + k, 1e-3f);
    EXPECT_EQ(s.group->updates, 0) << "the group root is not in the header";

    // A frame made not animable loses its group; the next keeps working.
    s.anim->NotifyAnimable(s.cam->GetNode());
    EXPECT_EQ(GroupNames(s.anim->GetTable()), (std::vector<std::string>{"Lamp"}));
    const int camUpdates = s.cam->updates;
    s.anim->Update(100);
    EXPECT_EQ(s.cam->updates, camUpdates);
    EXPECT_NEAR(s.lamp->fov, 100.0f + vdl::anmQueue(s.anim->GetQueue()).GetAnimState().GetAnimAverage() * 29.0f, 1e-3f);

    // A transition with a fade switches at once; the table follows the new header.
    const vdl::res::CResRef second = s.world.Make("second.bin", FovClip({{"Cam", 50}}));
    // The transition asks for fades, yet the value must be 50 + k2 with nothing mixed in from the
    // first clip, and one animation is left active.
    s.anim->AddTransition(second, source, vdl::anmTransitionInfo{-1.0f, 0.5f, 0.5f});
    s.anim->Update(100);
    EXPECT_EQ(GroupNames(s.anim->GetTable()), (std::vector<std::string>{"Cam"}));
    const float k2 = vdl::anmQueue(s.anim->GetQueue()).GetAnimState().GetAnimAverage() * 29.0f;
    EXPECT_NEAR(s.cam->fov, 50.0f + k2, 1e-3f) << "no cross-fade with the first clip";
    EXPECT_EQ(vdl::anmQueue(s.anim->GetQueue()).GetNumActive(), 1u);
}

TEST(CPropAnim, IdleOrUnboundWritesNothing) {
    Scene s;
    // Updating before an animation was ever set must do no harm.
    s.anim->Update(100);
    EXPECT_EQ(s.cam->updates, 0) << "no queue";
    EXPECT_FALSE(s.anim->GetTable().HasTable());
    const vdl::res::CResRef clip = s.world.Make("clip.bin", FovClip({{"Cam", 0}}));
    vdl::anmSourceInfo source;
    source.loop = false;
    s.anim->SetAnimation(clip, source);
    // Done comes before the first update, so the clip never gets to write a value.
    s.anim->Done();
    s.anim->Update(100);
    EXPECT_EQ(s.cam->updates, 0) << "unbinding cancels what played";
    EXPECT_EQ(s.cam->fov, -1.0f);
}

}  // namespace
