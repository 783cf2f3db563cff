// Hierarchy animations: descriptor walks, table layout, the packaged walk
// driving a skeleton against the generator's curves and loaded through the
// animation inspector, queuing and unbinding.
#include "gfx/CScnAnim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../anm/tests/AnmTestWorld.h"
#include "GfxResText.h"
#include "TestPaths.h"
#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "gfx/CDbgRecords.h"
#include "gfx/CHierarchyNode.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"

using vdl::GVec3;
using vdl::gfx::CHierarchyAnim;
using vdl::gfx::CHierarchyNode;
using vdl::gfx::CHierarchyRoot;
using vdl::gfx::CNodeDesc;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using TQuat = vdl::numeric::TQuaternion<float>;

namespace {

// A bare-node tree: nodes deleted with the root.
struct Tree {
    // The root is made on the heap and owned by this struct, while Add hands its nodes to the tree
    // through Link. The pointers callers keep are plain ones, usable as long as the Tree lives.
    explicit Tree(const char* rootName) : root(new CHierarchyRoot(nullptr, TStr(rootName))) {}
    ~Tree() { delete root; }
    CHierarchyNode* Add(CHierarchyNode* parent, const char* name) {
        CHierarchyNode* node = new CHierarchyNode(nullptr, TStr(name), nullptr);
        parent->Link(node);
        return node;
    }
    CHierarchyRoot* root;
};

// The walker of the packaged walk: root, "Skeleton", three bones.
struct Walker : Tree {
    Walker() : Tree("Walker") {
        skeleton = Add(root, "Skeleton");
        // The three bones are siblings under Skeleton, not a chain, so each local position stands
        // on its own. Their order here is the index b that WalkBone takes: 0 is Hip, 1 is Spine, 2
        // is Head.
        for (const char* name : {"Hip", "Spine", "Head"}) bones.push_back(Add(skeleton, name));
    }
    CHierarchyNode* skeleton;
    std::vector<CHierarchyNode*> bones;
};

// One expected descriptor. With subtree true the weight covers the node and everything below it;
// with false it covers the node alone, and its children have rows of their own.
struct DescRow {
    std::string name;
    float weight;
    bool subtree;
};

// Order counts as well as content. The size is asserted first so that the loop stays inside both
// lists; a failed assertion leaves this helper alone, and the calling test goes on.
void ExpectDescs(const vdl::dtl::svector<CNodeDesc>& got, const std::vector<DescRow>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (uint32_t i = 0; i < got.size(); ++i) {
        EXPECT_STREQ(got[i].mName.GetText(), want[i].name.c_str()) << what << " descriptor " << i;
        EXPECT_FLOAT_EQ(got[i].mWeight, want[i].weight) << what << " descriptor " << i;
        EXPECT_EQ(got[i].mSubtree, want[i].subtree) << what << " descriptor " << i;
    }
}

// Driven nodes of the table, in order, with their header weights and counts.
struct Group {
    std::string node;
    std::string owner;
    float weight;
    uint32_t count;
};

// Reads the flat table back as groups. A group is one header entry followed by h.count value
// entries, so three nodes with three values each have their headers at entries 0, 4 and 8. Names
// are copied into strings, which keeps the result usable after the table is generated again.
std::vector<Group> Groups(const vdl::CPropTable& table) {
    std::vector<Group> out;
    for (uint32_t i = 0; i < table.GetSize();) {
        // The type is checked before the typed read below. Without a header there is no count to
        // step by, so the walk ends here; ADD_FAILURE is used because an ASSERT cannot return from
        // a function that yields a value.
        if (table.GetType(i) != vdl::CPropTypeBuilder<vdl::anmBoneHeader>::Type()) {
            ADD_FAILURE() << "entry " << i << " is no group header";
            break;
        }
        const vdl::anmBoneHeader h = table.GetValue<vdl::anmBoneHeader>(i);
        out.push_back({static_cast<CHierarchyNode*>(h.node)->GetName().GetText(), h.parent.GetText(), h.weight, h.count});
        i += h.count + 1;
    }
    return out;
}

// A table without storage counts as 0 bytes, so the cases that drive nothing can be compared with
// the reserved size in the same way as the others.
uint32_t ValueBytes(const vdl::CPropTableConst& table) {
    return table.HasTable() ? table.GetTable()->get_value_bytes() : 0u;
}

// A tree A{B{D,E},C} with descriptors given as resource text.
struct DescCase {
    const char* what;
    const char* text;
    std::vector<DescRow> descs;
    std::vector<std::string> driven;  // nodes in the table, in order
};

TEST(CHierarchyAnimBase, DescriptorsFromResourcesAndTheirTables) {
    // Weights pass down to unlisted children, and a weight of 0 keeps a node out of the table. In
    // the nested case B has 0.25 and lists E alone, so D takes 0.25 from B, E stays at 0, and C
    // takes 1 from A; the table then holds A, B, D and C.
    const DescCase cases[] = {
        {"whole tree at 0.5", "[ { .Name A .Weight 0.5 } ]", {{"A", 0.5f, true}}, {"A", "B", "D", "E", "C"}},
        {"partial Childs: unlisted children take the parent's weight",
         "[ { .Name A .Weight 0.7 .Childs [ { .Name B .Weight 0 } ] } ]",
         {{"A", 0.7f, false}, {"B", 0.0f, true}, {"C", 0.7f, true}},
         {"A", "C"}},
        {"nested Childs, a zero-weight leaf",
         "[ { .Name A .Weight 1 .Childs [ { .Name B .Weight 0.25 .Childs [ { .Name E .Weight 0 } ] } ] } ]",
         {{"A", 1.0f, false}, {"B", 0.25f, false}, {"D", 0.25f, true}, {"E", 0.0f, true}, {"C", 1.0f, true}},
         {"A", "B", "D", "C"}},
        {"no Weight weighs 1", "[ { .Name A } ]", {{"A", 1.0f, true}}, {"A", "B", "D", "E", "C"}},
        {"root not described drives nothing", "[ { .Name Other .Weight 1 } ]", {{"A", 0.0f, true}}, {}},
        {"not an array drives nothing", "{ .Name A }", {{"A", 0.0f, true}}, {}},
    };
    for (const DescCase& c : cases) {
        Tree t("A");
        CHierarchyNode* b = t.Add(t.root, "B");
        t.Add(b, "D");
        t.Add(b, "E");
        t.Add(t.root, "C");
        // The animation is a local ended by its scope, where the packaged tests give a heap object
        // to a gfxAnimation handle. The reference taken by hand stands in for the one a handle
        // would hold.
        CHierarchyAnim anim;
        anim.AddRef();
        ASSERT_TRUE(anim.Init(t.root));
        auto res = gfxtest::ResFromText(c.text);
        ASSERT_NE(res, nullptr) << c.what;
        // The lock is built on the bare pointer, so res has to stay in scope until the table has
        // been generated and Done has run.
        anim.SetDescriptor(vdl::res::CResRef(vdl::res::CResLock(res.get())));
        ExpectDescs(anim.GetDescriptors(), c.descs, c.what);
        // Setting a descriptor and building the table are separate steps here: the descriptors are
        // checked first, then turned into table entries by this call.
        anim.GenerateAnimTable();
        std::vector<std::string> driven;
        for (const Group& g : Groups(anim.GetTable())) {
            driven.push_back(g.node);
            EXPECT_EQ(g.count, 3u) << c.what << ": nodes of a plain hierarchy carry position, rotation and scale";
        }
        EXPECT_EQ(driven, c.driven) << c.what;
        EXPECT_EQ(uint32_t(anim.GetTableSize()), ValueBytes(anim.GetTable()))
            << c.what << ": the reserved size is the size the table needs";
        anim.Done();
    }
}

TEST(CHierarchyAnimBase, CallbackDescriptorsAndSkeletalOwners) {
    Walker w;
    // A second root inside the walker's hierarchy, hanging below Head. It shows that the owner
    // written to a group changes at a nested root: Blade reports Prop, while the walker's nodes
    // report Character.
    Tree nested("Prop");
    nested.Add(nested.root, "Blade");
    w.bones[2]->Link(nested.root);
    CHierarchyAnim anim;
    anim.AddRef();
    ASSERT_TRUE(anim.Init(w.root));
    struct Weights {
        // True makes the weight final for the node and all below it; false sends the question on
        // to the children. The weight set along with false still counts for the node itself:
        // Walker and Skeleton answer false with 0.5, and both have a group in the table.
        bool Ask(float& weight, const TStr& name) {
            asked.push_back(name.GetText());
            weight = name == TStr("Spine") ? 0.0f : 0.5f;
            return name != TStr("Walker") && name != TStr("Skeleton");
        }
        std::vector<std::string> asked;
    } weights;
    // SetDescriptor asks the questions itself, as the list is complete before the table is
    // generated. Prop and Blade never appear in it, since Head has answered for them, yet both are
    // driven below.
    anim.SetDescriptor(CHierarchyAnim::TDescCallback(&weights, &Weights::Ask));
    EXPECT_EQ(weights.asked, (std::vector<std::string>{"Walker", "Skeleton", "Hip", "Spine", "Head"}))
        << "a node answering true covers its subtree and is not descended into";
    anim.GenerateAnimTable();
    const std::vector<Group> groups = Groups(anim.GetTable());
    // The walker has five nodes; Spine drops out for its weight of 0, and Prop and Blade come in,
    // which makes six rows. Nodes of the plain nested root have three values, as does the skeletal
    // root Walker itself, while Skeleton and the bones have two.
    const struct {
        const char* node;
        const char* owner;
        uint32_t count;
    } want[] = {{"Walker", "Character", 3}, {"Skeleton", "Character", 2}, {"Hip", "Character", 2},
                {"Head", "Character", 2},   {"Prop", "Prop", 3},          {"Blade", "Prop", 3}};
    ASSERT_EQ(groups.size(), sizeof want / sizeof want[0]) << "Spine has weight 0";
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].node, want[i].node) << i;
        EXPECT_EQ(groups[i].owner, want[i].owner) << groups[i].node << ": owners of a skeletal root are \"Character\"";
        EXPECT_EQ(groups[i].count, want[i].count) << groups[i].node << ": bones carry BonePos and BoneRot only";
    }
    // Unlike a weight given to a subtree, this takes out Head alone: the count falls from six to
    // five, so Prop and Blade below it keep their groups.
    w.bones[2]->SetAnimable(false);
    anim.GenerateAnimTable();
    EXPECT_EQ(Groups(anim.GetTable()).size(), groups.size() - 1) << "a node made not animable leaves the table";
    // Both Tree destructors delete their own root. Taking the prop out of the walker first keeps
    // the two deletions apart, so neither tree reaches into the other's nodes.
    nested.root->UnLink();
}

// The animation library over the built content package.
struct Package {
    Package() {
        fs = vdl::krt::io::CFileSystem::GetInstance();
        fs->Init(vdl::krt::io::CPath((std::string(VDL_CONTENT_DIR) + "/").c_str(), true));
        vdl::krt::io::CFileId id;
        id.SetFullName((std::string(VDL_CONTENT_DIR) + "/core.pak").c_str());
        package = vdl::krt::io::CreatePackagerFilesystemForReading(id, vdl::krt::io::CPath("iphone"));
        // A package that could not be opened stays null and is not added. The constructor cannot
        // assert for the test, so the tests check pkg.package themselves before asking for a
        // resource.
        if (package != nullptr) fs->AddFileSystem(package);
    }
    ~Package() {
        // The package is destroyed while the file system singleton still exists; End comes last.
        if (package != nullptr) vdl::krt::io::DestroyPackagerFilesystem(package);
        vdl::krt::io::CFileSystem::End();
    }
    vdl::res::CResRef Get(const char* name) const { return vdl::anmManager::GetAnim(vdl::resFileId(name)); }
    anmtest::World world;
    vdl::krt::io::CFileSystem* fs = nullptr;
    vdl::krt::io::IFileSystem* package = nullptr;
};

// The walk's bone curves as the content generator writes them, at sample k of 31.
void WalkBone(int b, int k, GVec3<float>& pos, TQuat& rot) {
    // 31 samples span 30 intervals, so k is divided by 30 and sample 30 falls on the same phase as
    // sample 0. That makes the loop close without a jump.
    const double a = 2 * M_PI * k / 30.0;
    pos = GVec3<float>(0.0f, float(1.0 + 0.3 * b + 0.03 * std::sin(2 * a + b)), 0.0f);
    // The swing reaches 0.4 radians to either side about one axis for each bone: x for bone 0, z
    // for bone 1 and y for bone 2. The quaternion takes the sine and cosine of half the angle.
    const double angle = 0.4 * std::sin(a + b);
    const double axes[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    const double s = std::sin(angle / 2);
    rot = TQuat(float(axes[b][0] * s), float(axes[b][1] * s), float(axes[b][2] * s), float(std::cos(angle / 2)));
}

// The animation inspector loads a file as its "SetAnimation" button does
// once the open-file dialog has chosen it: the packaged walk, looping at
// speed 1 from time 0, and its rows show the walk's own figures.
TEST(CHierarchyAnim, InspectorLoadsThePackagedWalk) {
    // Declared first and so destroyed last: the package outlives the skeleton and the handle that
    // holds the animation.
    Package pkg;
    ASSERT_NE(pkg.package, nullptr);
    Walker w;
    auto* anim = new CHierarchyAnim();
    vdl::gfxAnimation handle(anim);
    ASSERT_TRUE(anim->Init(w.root));
    vdl::gfx::CAnimDbgInfo info;
    info.Init(anim);
    info.SetAnimation(vdl::krt::io::CFileId("anim/walk.bin"));
    ASSERT_NE(anim->GetQueue(), nullptr) << "the file was found and plays";
    anim->Update(250);
    const vdl::anmState state = handle.GetAnimState();
    EXPECT_TRUE(state.GetLoop());
    EXPECT_EQ(state.GetSpeed(), 1.0f);
    EXPECT_STREQ(state.GetFile().GetFileName().GetText(), "walk.bin");

    vdl::CPropTable table;
    info.ExportAnimation(table);
    // The type is part of the look-up together with the name. The assertions that follow guard the
    // typed reads, which need a valid index.
    const auto find = [&](const char* name, const vdl::CPropType* type) {
        return table.Find(vdl::CPropTable::TName(name), type);
    };
    const uint32_t samples = find("Num Samples", vdl::CPropTypeBuilder<unsigned>::Type());
    const uint32_t loop = find("Loop", vdl::CPropTypeBuilder<bool>::Type());
    const uint32_t speed = find("Speed", vdl::CPropTypeBuilder<float>::Type());
    const uint32_t duration = find("Duration", vdl::CPropTypeBuilder<int>::Type());
    ASSERT_NE(samples, vdl::CPropTable::INVALID_PROPERTY);
    ASSERT_NE(loop, vdl::CPropTable::INVALID_PROPERTY);
    ASSERT_NE(speed, vdl::CPropTable::INVALID_PROPERTY);
    ASSERT_NE(duration, vdl::CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(table.GetValue<unsigned>(samples), 31u) << "the walk's 30 intervals";
    EXPECT_TRUE(table.GetValue<bool>(loop));
    EXPECT_EQ(table.GetValue<float>(speed), 1.0f);
    EXPECT_EQ(table.GetValue<int>(duration), state.GetDuration());
    EXPECT_GT(table.GetValue<int>(duration), 250) << "the walk outlasts the first step";
}

TEST(CHierarchyAnim, PackagedWalkDrivesTheBones) {
    Package pkg;
    ASSERT_NE(pkg.package, nullptr);
    const vdl::res::CResRef walk = pkg.Get("anim/walk.bin");
    ASSERT_TRUE(walk.GetRes() != nullptr);
    Walker w;
    auto* anim = new CHierarchyAnim();
    vdl::gfxAnimation handle(anim);
    ASSERT_TRUE(anim->Init(w.root));
    // Without a queue there is nothing to synchronise with, and the answer is the largest int.
    EXPECT_EQ(anim->GetSynchroTime(), 2147483647) << "no queue yet";
    vdl::anmSourceInfo source;
    // Played once, the clip cannot wrap, so the played fraction and the root motion below grow
    // together through the three steps.
    source.loop = false;
    handle.SetAnimation(walk, source);
    ASSERT_NE(anim->GetQueue(), nullptr);
    // Steps past the 0.2 fade-in, then the bones hold the walk at the played
    // fraction of its 30 sample intervals (positions interpolate linearly).
    for (int step : {250, 120, 130}) {
        anim->Update(step);
        // The played fraction times 30 gives the place among the samples: a fraction of 0.51 gives
        // k = 15.3, so positions are blended from samples 15 and 16 with f = 0.3.
        const float k = handle.GetAnimState().GetAnimAverage() * 30.0f;
        const int k0 = int(k);
        const float f = k - float(k0);
        for (int b = 0; b < 3; ++b) {
            GVec3<float> p0, p1;
            TQuat rot, r1;
            WalkBone(b, k0, p0, rot);
            WalkBone(b, k0 + 1, p1, r1);
            const CHierarchyNode* bone = w.bones[b];
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(bone->mLocalPos[c], p0[c] + f * (p1[c] - p0[c]), 1e-4f)
                    << "bone " << b << " at sample " << k << " axis " << c;
            }
            // The absolute value is taken because a quaternion and its negative are the same
            // rotation. Comparing with the earlier sample alone is close enough: from one sample
            // to the next a bone turns at most 0.4 * 2 pi / 30 = 0.084 radians, and the cosine of
            // half of that is 0.9991, inside the tolerance.
            const float dot = bone->mLocalRot.x * rot.x + bone->mLocalRot.y * rot.y + bone->mLocalRot.z * rot.z +
                              bone->mLocalRot.w * rot.w;
            EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-3f) << "bone " << b << " at sample " << k;
        }
    }
    EXPECT_TRUE(w.bones[0]->IsStale()) << "a written bone is marked for a global refresh";
    EXPECT_GT(anim->mRootPos.z, 0.5f) << "root motion accumulates in the animation";
    EXPECT_NEAR(anim->mRootPos.z, 1.2f * handle.GetAnimState().GetAnimAverage(), 0.02f)
        << "the walk's 1.2 m in proportion";
    EXPECT_EQ(w.root->mLocalPos.z, 0.0f) << "root motion is not applied to the hierarchy";
    EXPECT_EQ(handle.GetAnimState().GetAnimTime(), 500);

    // SetAnimation replaces at once, AddTransition queues behind.
    handle.AddTransition(walk, source, vdl::anmTransitionInfo{0.9f, 0.0f, 0.1f});
    EXPECT_EQ(handle.GetAnimQueue().GetNumWaiting(), 1u);
    EXPECT_EQ(handle.GetAnimQueue().GetNumActive(), 1u) << "AddTransition leaves the walk playing";
    // The waiting count stays at 1 where AddTransition would have made it 2, so the transition
    // queued above does not remain beside the new entry.
    handle.SetAnimation(walk, source);
    EXPECT_EQ(handle.GetAnimQueue().GetNumActive(), 0u) << "SetAnimation cancels what plays";
    EXPECT_EQ(handle.GetAnimQueue().GetNumWaiting(), 1u);

    // A resource without a header changes nothing.
    handle.SetAnimation(vdl::res::CResRef(), source);
    EXPECT_EQ(handle.GetAnimQueue().GetNumWaiting(), 1u);

    // Moving the binding keeps the queue; null unbinds and the handle goes quiet.
    Walker other;
    anim->ResetNode(other.root);
    anim->Update(200);
    // Spine is bone 1, whose height is 1 + 0.3 with a swing of 0.03, so 0.04 covers the whole
    // curve at whatever time the queue has reached.
    EXPECT_NEAR(other.bones[1]->mLocalPos.y, 1.3f, 0.04f) << "the new root is driven after a rebuild";
    // The second walker is declared after the handle and is therefore destroyed before it.
    // Unbinding here means the animation no longer refers to those nodes when they go.
    anim->ResetNode(nullptr);
    EXPECT_EQ(anim->GetRoot(), nullptr);
    EXPECT_TRUE(anim->IsIdle());
    EXPECT_EQ(anim->GetTable().GetSize(), 0u);
    handle.SetAnimation(walk, source);
    EXPECT_TRUE(anim->IsIdle()) << "an unbound animation ignores the handle";
    // With nothing bound the handle reports a default state, so the time is compared with that of
    // a fresh anmState.
    EXPECT_EQ(handle.GetAnimState().GetAnimTime(), vdl::anmState().GetAnimTime());
}

TEST(CHierarchyAnim, InitTwiceAppendsARedundantDescriptor) {
    Tree t("A");
    CHierarchyAnim anim;
    anim.AddRef();
    anim.Init(t.root);
    anim.Init(t.root);
    // Init by itself adds a descriptor for the whole tree at weight 1, and the second call adds
    // another without replacing the first. Where two descriptors cover a node, it still has a
    // single group.
    ExpectDescs(anim.GetDescriptors(), {{"A", 1.0f, true}, {"A", 1.0f, true}}, "second Init");
    anim.GenerateAnimTable();
    EXPECT_EQ(Groups(anim.GetTable()).size(), 1u) << "the first descriptor already covers the root";
    anim.Done();
    EXPECT_EQ(anim.GetRoot(), nullptr);
}

}  // namespace
