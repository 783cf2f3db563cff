// What a property animation reads from and writes back into scene nodes:
// transform properties bound to node fields (bones below a skeletal root,
// other nodes), a light's direction, and the frames' debug records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GfxResText.h"
#include "gfx/CDbgRecords.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnLight.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTypeBuilder.h"

using namespace vdl;
using gfx::CHierarchyNode;
using gfx::CHierarchyRoot;
using V3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

namespace {

// Starts at `first` so that callers can leave out a property they put in front themselves. The id
// of each definition is turned back into text through the shared holder, and a `first` at or past
// the table's size gives an empty list.
std::vector<std::string> Names(const CPropTable& table, uint32_t first) {
    std::vector<std::string> names;
    for (uint32_t i = first; i < table.GetSize(); ++i) {
        names.push_back(CPropDef::mHolder->GetName(table.GetDef(i).GetId()).GetText());
    }
    return names;
}

}  // namespace

TEST(AnimHooks, NodePropertiesFollowTheHierarchyShape) {
    // root -> Skeleton -> bone, and a plain root -> child.
    CHierarchyRoot skeletal(nullptr, "Character");
    auto* skeleton = new CHierarchyNode(nullptr, "Skeleton", nullptr);
    auto* bone = new CHierarchyNode(nullptr, "Spine", nullptr);
    skeletal.Link(skeleton);
    skeleton->Link(bone);
    CHierarchyRoot plain(nullptr, "Crate");
    auto* lid = new CHierarchyNode(nullptr, "Lid", nullptr);
    plain.Link(lid);

    // A node whose expected names are the two bone names gets no scale property, so its range
    // grows by two entries instead of three.
    struct TCase {
        const char* what;
        CHierarchyNode* node;
        std::vector<std::string> names;
    };
    const TCase cases[] = {
        {"a bone below a skeletal root", bone, {"BonePos", "BoneRot"}},
        {"the skeleton node itself is a bone", skeleton, {"BonePos", "BoneRot"}},
        {"a skeletal root keeps its full transform", &skeletal, {"Positions", "Rotations", "Scales"}},
        {"a plain root", &plain, {"Positions", "Rotations", "Scales"}},
        {"a node of a plain hierarchy", lid, {"Positions", "Rotations", "Scales"}},
    };
    for (const TCase& c : cases) {
        CPropTable table;
        // The property at index 0 makes the range start at 1, so the case also shows that a node
        // adds its properties behind what the table already holds.
        table.Add(PropDefOf<int>("Header"), 0);
        // The range starts with no entries and grows as AddAnimProps appends, which is why its
        // size is compared with the number of names afterwards.
        CPropRange range(table, 1, 0);
        c.node->AddAnimProps(range);
        EXPECT_EQ(Names(table, 1), c.names) << c.what;
        EXPECT_EQ(range.GetSize(), c.names.size()) << c.what << ": the range covers what was added";
        for (uint32_t i = 1; i < table.GetSize(); ++i) {
            EXPECT_EQ(table.GetType(i)->mStorage, CPropType::STORAGE_POINTER) << c.what << ": bound to the node";
        }
    }

    // The second half writes through a table bound to the lid. Indices 0, 1 and 2 are position,
    // rotation and scale, the order the cases above found for this node.
    CPropTable table;
    CPropRange range(table, 0);
    lid->AddAnimProps(range);
    table.SetValue<V3>(0, V3(1, 2, 3));
    table.SetValue<TQuat>(1, TQuat(0, 0, 1, 0));
    table.SetValue<V3>(2, V3(2, 2, 2));
    EXPECT_EQ(lid->mLocalPos, V3(1, 2, 3)) << "an animated value lands in the node";
    EXPECT_EQ(lid->mLocalRot.z, 1.0f);
    EXPECT_EQ(lid->mScale, V3(2, 2, 2));
}

// OnSincTable goes the other way, from the node into the table. Root and child hold the same
// values, so a different scale result can only come from the kind of node.
TEST(AnimHooks, SyncWritesScaleForRootsOnly) {
    CHierarchyRoot root(nullptr, "Crate");
    auto* lid = new CHierarchyNode(nullptr, "Lid", nullptr);
    root.Link(lid);
    for (CHierarchyNode* node : {static_cast<CHierarchyNode*>(&root), lid}) {
        node->mLocalPos = V3(4, 5, 6);
        node->mLocalRot = TQuat(0, 1, 0, 0);
        node->mScale = V3(3, 3, 3);
        CPropTable table;
        // The starting values differ from what the node holds, so a value that was not written
        // stays recognisable.
        table.Add(PropDefOf<V3>("Positions"), V3());
        table.Add(PropDefOf<TQuat>("Rotations"), TQuat(0, 0, 0, 1));
        table.Add(PropDefOf<V3>("Scales"), V3(1, 1, 1));
        // Clears the marks left by filling the table, so that IsModified below speaks of
        // OnSincTable alone.
        table.ClearAllModified();
        CPropRange range(table, 0, 3);
        node->OnSincTable(range);
        const bool isRoot = node == &root;
        EXPECT_EQ(table.GetValue<V3>(0), V3(4, 5, 6));
        EXPECT_EQ(table.GetValue<TQuat>(1).y, 1.0f);
        EXPECT_TRUE(table.IsModified(0) && table.IsModified(1));
        EXPECT_EQ(table.GetValue<V3>(2), isRoot ? V3(3, 3, 3) : V3(1, 1, 1)) << (isRoot ? "root" : "child");
        EXPECT_EQ(table.IsModified(2), isRoot);
    }
    CPropTable none;
    CPropRange empty(none, 0);
    root.OnSincTable(empty);
    EXPECT_FALSE(none.HasTable()) << "an empty range is left alone";
}

TEST(AnimHooks, LightTakesBackAChangedDirection) {
    auto res = gfxtest::ResFromText("{ .Sun { .Type Light .Properties { .Direction <0. 0. -1.> } } }");
    ASSERT_TRUE(res);
    gfx::CWorld world;
    gfxScnFrame handle(world.CreateEntity("Sun", res::CResLock(res.get())(gfx::CWorld::TName("Sun")), nullptr, false));
    auto* light = static_cast<gfx::CScnLight*>(handle.Get());
    ASSERT_NE(light, nullptr);
    // The light is registered and one update run before the checks, so that an entry in the
    // updated list comes from OnAnimUpdate and not from the registration.
    gfx::CSpatialMgr index;
    index.RegisterFrame(light);
    index.Update();

    CPropTable table;
    table.Add(PropDefOf<int>("Header"), 1);
    CPropRange range(table, 1, 0);
    light->AddAnimProps(range);
    ASSERT_EQ(Names(table, 1), std::vector<std::string>{"Direction"});
    EXPECT_EQ(table.GetValue<V3>(1), V3(0, 0, -1)) << "the current direction, copied";
    // Without this the marks from adding the properties could pass for an animated change, and the
    // first OnAnimUpdate could not show that an unchanged direction is ignored.
    table.ClearAllModified();
    light->OnAnimUpdate(range);
    EXPECT_TRUE(index.GetUpdated()->Empty()) << "nothing changed, nothing marked";

    // Setting the value marks it as modified. The light sees it only when OnAnimUpdate runs, which
    // copies the value, takes the mark and has the spatial entry updated.
    table.SetValue<V3>(1, V3(1, 0, 0));
    EXPECT_EQ(light->mDirection, V3(0, 0, -1)) << "a copy, not a binding";
    light->OnAnimUpdate(range);
    EXPECT_EQ(light->mDirection, V3(1, 0, 0));
    EXPECT_FALSE(table.IsModified(1)) << "the mark is taken";
    EXPECT_FALSE(index.GetUpdated()->Empty()) << "the spatial entry is refreshed";
    // The index is declared after the frame handle and so is destroyed before it; the light is
    // taken out while both still exist.
    index.UnregisterFrame(light);

    gfx::CScnFrame plain;
    // Index 2 is the end of the table, behind Header and Direction, so a property added by the
    // plain frame would raise the size above 2.
    CPropRange nothing(table, 2);
    plain.AddAnimProps(nothing);
    EXPECT_EQ(table.GetSize(), 2u) << "a plain frame has no animatable property";
}

TEST(AnimHooks, DebugRecordsAreMadeOnceAndDroppedWithTheFrame) {
    // Declared outside the inner block so that it still holds the record after the frame's handle
    // has gone.
    gfxFrameDbgInfo kept;
    {
        auto* frame = new gfx::CScnFrame();
        // This handle holds the frame, and the end of the block lets go of it.
        const gfxScnFrame handle(frame);
        gfx::CFrameDbgInfo* info = frame->CreateDbgInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetFrame(), frame);
        EXPECT_EQ(frame->CreateDbgInfo(), info) << "one record per frame";
        kept = handle.CreateDbgInfo();
        EXPECT_EQ(kept.Get(), info);
        gfx::CFrameDbgInspector* inspector = frame->CreateDbgInspector();
        EXPECT_EQ(frame->CreateDbgInspector(), inspector) << "rebound, not remade";
        EXPECT_EQ(inspector->GetFrame(), frame);
        // After this call `inspector` must not be used; the frame's own getter is asked instead.
        handle.DestroyDbgInspector();
        EXPECT_EQ(frame->GetDbgInspector(), nullptr);
        frame->CreateDbgInspector();  // dropped with the frame
    }
    ASSERT_FALSE(kept.IsEmpty()) << "a handle outlives the frame";
    EXPECT_EQ(kept.Get()->GetFrame(), nullptr) << "the dead frame unbound it";
    EXPECT_TRUE(gfxScnFrame().CreateDbgInfo().IsEmpty());
}
