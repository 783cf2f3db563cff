// Hierarchy nodes: transform chains against Eigen in double, lazy refresh,
// linking rules and lookups.
#include "gfx/CHierarchyNode.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "krt/mem/Mem.h"
#include "vdltest/NotifyCapture.h"

using vdl::GMat3x3;
using vdl::GVec3;
using vdl::gfx::CHierarchyNode;
using vdl::gfx::CHierarchyRoot;
using Quat = vdl::numeric::TQuaternion<float>;
using Affine = CHierarchyNode::TAffine;
using Iso = Eigen::Transform<double, 3, Eigen::Isometry>;

namespace {

Iso ToEigen(const GVec3<float>& pos, const Quat& rot) {
    Iso t = Iso::Identity();
    t.translate(Eigen::Vector3d(pos.x, pos.y, pos.z));
    t.rotate(Eigen::Quaterniond(rot.w, rot.x, rot.y, rot.z).normalized());
    return t;
}

void ExpectNear(const Iso& expected, const Affine& got, const char* what) {
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(expected.translation()[r], got.pos[r], 1e-5 * (1.0 + std::abs(expected.translation()[r])))
            << what << ": world position row " << r;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(expected.linear()(r, c), got.mat(r, c), 1e-5) << what << ": world rotation (" << r << "," << c
                                                                      << ")";
        }
    }
}

Quat RandomRot(std::mt19937& rng) {
    std::normal_distribution<float> d;
    return Quat(d(rng), d(rng), d(rng), d(rng)).Normalized();
}

GVec3<float> RandomPos(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    return GVec3<float>(d(rng), d(rng), d(rng));
}

// A random forest of bare nodes and nested roots mirrored by a double-precision
// model of parents and local transforms.
struct RandomForest {
    std::vector<CHierarchyNode*> nodes;
    std::vector<int> parent;
    std::vector<Iso> local;

    explicit RandomForest(std::mt19937& rng, int count = 48) {
        for (int i = 0; i < count; ++i) {
            const bool root = i == 0 || i % 7 == 0;
            CHierarchyNode* n = root ? new CHierarchyRoot(nullptr, "r") : new CHierarchyNode(nullptr, "n", nullptr);
            nodes.push_back(n);
            parent.push_back(i == 0 ? -1 : std::uniform_int_distribution<int>(0, i - 1)(rng));
            const GVec3<float> p = RandomPos(rng);
            const Quat q = RandomRot(rng);
            local.push_back(ToEigen(p, q));
            n->SetLocal(p, q);
            if (parent.back() >= 0) nodes[parent.back()]->Link(n);
        }
    }
    ~RandomForest() {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (parent[i] < 0) delete nodes[i];  // bare children die with their parents
        }
    }
    Iso World(int i) const { return parent[i] < 0 ? local[i] : World(parent[i]) * local[i]; }
};

}  // namespace

TEST(CHierarchyNode, RandomTreesMatchEigenForWorldSetGlobalAndUnlink) {
    std::mt19937 rng(7);
    for (int round = 0; round < 8; ++round) {
        RandomForest f(rng);
        for (size_t i = 0; i < f.nodes.size(); ++i) ExpectNear(f.World(int(i)), f.nodes[i]->GetGlobal(), "built tree");

        // SetGlobal on a few nodes: they land where asked, descendants follow.
        for (int k = 0; k < 6; ++k) {
            const int i = std::uniform_int_distribution<int>(1, int(f.nodes.size()) - 1)(rng);
            const GVec3<float> p = RandomPos(rng);
            const Quat q = RandomRot(rng);
            f.nodes[i]->SetGlobal(p, q);
            f.local[i] = f.World(f.parent[i]).inverse() * ToEigen(p, q);
            for (size_t j = 0; j < f.nodes.size(); ++j) ExpectNear(f.World(int(j)), f.nodes[j]->GetGlobal(), "after SetGlobal");
        }

        // Unlink a non-root node: it keeps its coordinates in its former root's space.
        int victim = -1;
        for (size_t i = 1; i < f.nodes.size() && victim < 0; ++i) {
            if (!f.nodes[i]->IsRoot() && f.parent[i] >= 0) victim = int(i);
        }
        ASSERT_GE(victim, 0);
        int rootIndex = -1;
        for (size_t i = 0; i < f.nodes.size(); ++i) {
            if (f.nodes[i] == f.nodes[victim]->GetRoot()) rootIndex = int(i);
        }
        ASSERT_GE(rootIndex, 0);
        const Iso inRootSpace = f.World(rootIndex).inverse() * f.World(victim);
        f.nodes[victim]->UnLink();
        f.parent[victim] = -1;
        f.local[victim] = inRootSpace;
        EXPECT_EQ(nullptr, f.nodes[victim]->GetRoot()) << "an unlinked non-root node leaves its root";
        for (size_t j = 0; j < f.nodes.size(); ++j) ExpectNear(f.World(int(j)), f.nodes[j]->GetGlobal(), "after UnLink");
    }
}

// Nodes placed as a resource places them (reference rotation and its matrix
// set with the local transform) under identity and rotated parents, some moved
// afterwards: every world transform has the bits of a twin forest placed
// without references, and every global matrix those of its global rotation's.
TEST(CHierarchyNode, ReferencePlacementKeepsTheWorldTransformBits) {
    std::mt19937 rng(11);
    int kept = 0;
    for (int round = 0; round < 6; ++round) {
        std::vector<CHierarchyNode*> placed, plain;
        std::vector<int> parents;
        for (int i = 0; i < 40; ++i) {
            const bool root = i == 0 || rng() % 3 != 0;
            const int parent = i == 0 ? -1 : std::uniform_int_distribution<int>(-1, i - 1)(rng);
            parents.push_back(parent);
            // Identity placements often, so that their children's globals are their locals.
            const bool still = rng() % 2 == 0;
            const GVec3<float> p = still ? GVec3<float>() : RandomPos(rng);
            const Quat q = still ? Quat::Identity() : RandomRot(rng);
            for (auto* forest : {&placed, &plain}) {
                CHierarchyNode* n = root ? new CHierarchyRoot(nullptr, "r") : new CHierarchyNode(nullptr, "n", nullptr);
                forest->push_back(n);
                if (forest == &placed) {
                    n->mRefRot = q;
                    n->mRefTransform = Affine(q.ToMat3x3(), p);
                }
                n->SetLocal(p, q);
                if (parent >= 0) (*forest)[parent]->Link(n);
            }
        }
        for (int k = 0; k < 4; ++k) {
            for (size_t i = 0; i < placed.size(); ++i) {
                const Affine a = placed[i]->GetGlobal();
                const Affine b = plain[i]->GetGlobal();
                ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "node " << i << ", round " << round << ", move " << k;
                const GMat3x3<float> fromRot = placed[i]->mGlobalRot.ToMat3x3();
                ASSERT_EQ(0, std::memcmp(&placed[i]->mGlobal.mat, &fromRot, sizeof fromRot))
                    << "the global matrix is its global rotation's: node " << i << ", round " << round;
                const Quat& rot = placed[i]->mGlobalRot;
                kept += std::memcmp(&rot, &placed[i]->mRefRot, sizeof rot) == 0 ? 1 : 0;
            }
            // A moved node leaves its reference placement; its subtree follows.
            const size_t moved = rng() % placed.size();
            const GVec3<float> p = RandomPos(rng);
            const Quat q = RandomRot(rng);
            placed[moved]->SetLocal(p, q);
            plain[moved]->SetLocal(p, q);
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            if (parents[i] >= 0) continue;  // the others die with their parents
            delete placed[i];
            delete plain[i];
        }
    }
    EXPECT_GT(kept, 200) << "many global rotations are the reference rotations, so the kept matrix is taken";
}

// The global position alone has the bits of the global transform's, read
// first on a stale chain or after it, through nested roots.
TEST(CHierarchyNode, GlobalPosIsTheGlobalTranslationBitForBit) {
    std::mt19937 rng(8);
    for (int round = 0; round < 4; ++round) {
        RandomForest f(rng);
        for (int k = 0; k < 8; ++k) {
            const int moved = std::uniform_int_distribution<int>(0, int(f.nodes.size()) - 1)(rng);
            f.nodes[moved]->SetGlobal(RandomPos(rng), RandomRot(rng));
            for (size_t i = 0; i < f.nodes.size(); ++i) {
                const GVec3<float> alone = f.nodes[i]->GetGlobalPos();
                const GVec3<float> whole = f.nodes[i]->GetGlobal().pos;
                ASSERT_EQ(0, std::memcmp(&alone, &whole, sizeof alone)) << "node " << i << ", round " << round;
            }
        }
    }
}

TEST(CHierarchyNode, ReadRefreshesOnlyTheStaleChain) {
    CHierarchyRoot root(nullptr, "root");
    auto* a = new CHierarchyNode(nullptr, "a", nullptr);
    auto* b = new CHierarchyNode(nullptr, "b", nullptr);
    auto* c = new CHierarchyNode(nullptr, "c", nullptr);
    auto* sibling = new CHierarchyNode(nullptr, "s", nullptr);
    root.Link(a);
    a->Link(b);
    b->Link(c);
    a->Link(sibling);
    root.SetLocal(GVec3<float>(1, 2, 3), Quat::Identity());
    EXPECT_TRUE(c->IsStale() && sibling->IsStale()) << "moving the root marks its whole subtree";
    c->GetGlobal();
    EXPECT_FALSE(c->IsStale() || b->IsStale() || a->IsStale()) << "the read refreshes the chain to the node";
    EXPECT_TRUE(sibling->IsStale()) << "nodes off the chain stay stale";

    // Marking stops at stale nodes: a fresh child linked below a stale parent is still marked.
    auto* late = new CHierarchyNode(nullptr, "late", nullptr);
    sibling->Link(late);
    EXPECT_TRUE(late->IsStale());

    // A direct child of a root is placed in the root's space.
    a->SetLocal(GVec3<float>(4, 0, 0), Quat::Identity());
    a->ClearGlobalDirty();
    EXPECT_EQ(GVec3<float>(4, 0, 0), a->mGlobal.pos) << "cached global of a root's child is its local transform";
    EXPECT_EQ(GVec3<float>(5, 2, 3), a->GetGlobal().pos) << "its world transform composes the root's";

    // Scale is outside the chain.
    const uint32_t updates = root.mUpdateCount;
    a->mScale = GVec3<float>(2, 2, 2);
    EXPECT_FALSE(a->IsStale());
    EXPECT_EQ(updates, root.mUpdateCount);
}

// On random trees with some nodes stale, SetLocal and SetGlobal of a random
// node mark exactly that node's subtree stale; the rest keep their marks.
TEST(CHierarchyNode, MovesMarkExactlyTheSubtreeStale) {
    std::mt19937 rng(41);
    for (int round = 0; round < 200; ++round) {
        CHierarchyRoot root(nullptr, "root");
        std::vector<CHierarchyNode*> nodes{&root};
        const int count = 1 + int(rng() % 12);
        for (int i = 0; i < count; ++i) {
            auto* node = new CHierarchyNode(nullptr, "n", nullptr);
            nodes[rng() % nodes.size()]->Link(node);
            nodes.push_back(node);
        }
        // Some nodes refreshed, the rest left stale from their linking.
        for (CHierarchyNode* node : nodes) {
            if (rng() % 3 != 0) node->GetGlobal();
        }
        std::vector<bool> before;
        for (const CHierarchyNode* node : nodes) before.push_back(node->IsStale());
        CHierarchyNode* moved = nodes[rng() % nodes.size()];
        const bool global = rng() % 2 == 0;
        if (global) {
            moved->SetGlobal(GVec3<float>(1, 2, 3), Quat::Identity());
        } else {
            moved->SetLocal(GVec3<float>(1, 2, 3), Quat::Identity());
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            bool inside = false;
            for (const CHierarchyNode* a = nodes[i]; a != nullptr && !inside; a = a->GetParent()) inside = a == moved;
            bool above = false;
            for (const CHierarchyNode* a = moved->GetParent(); a != nullptr && !above; a = a->GetParent()) {
                above = a == nodes[i];
            }
            if (global && above) continue;  // SetGlobal reads, and so refreshes, the parent chain
            EXPECT_EQ(inside || before[i], nodes[i]->IsStale())
                << "stale below the moved node, elsewhere as before, round " << round;
        }
    }
}

TEST(CHierarchyNode, SetGlobalUnderRotatedParentAndUnlinkRules) {
    const Quat quarterZ = Quat::FromAxisAngle(GVec3<float>(0, 0, 1), float(M_PI / 2));
    CHierarchyRoot root(nullptr, "root");
    auto* parent = new CHierarchyNode(nullptr, "p", nullptr);
    auto* child = new CHierarchyNode(nullptr, "c", nullptr);
    root.Link(parent);
    parent->Link(child);
    parent->SetLocal(GVec3<float>(1, 0, 0), quarterZ);
    child->SetGlobal(GVec3<float>(1, 1, 0), quarterZ);
    EXPECT_NEAR(1.0f, child->mLocalPos.x, 1e-6f);
    EXPECT_NEAR(0.0f, child->mLocalPos.y, 1e-6f);
    EXPECT_NEAR(1.0f, std::abs(child->mLocalRot.w), 1e-6f) << "local rotation is the identity";

    // Unlinking below a root at (5, 0, 0) keeps the root-space position.
    root.SetLocal(GVec3<float>(5, 0, 0), Quat::Identity());
    auto* leaf = new CHierarchyNode(nullptr, "leaf", nullptr);
    root.Link(leaf);
    leaf->SetLocal(GVec3<float>(1, 0, 0), Quat::Identity());
    leaf->UnLink();
    EXPECT_EQ(GVec3<float>(1, 0, 0), leaf->mLocalPos) << "unlinked node keeps its position relative to the root";
    delete leaf;

    // A nested root keeps its world position.
    auto* nested = new CHierarchyRoot(nullptr, "nested");
    root.Link(nested);
    nested->SetLocal(GVec3<float>(1, 0, 0), Quat::Identity());
    EXPECT_EQ(GVec3<float>(6, 0, 0), nested->GetGlobal().pos) << "nested root's cache is world space";
    nested->UnLink();
    EXPECT_EQ(GVec3<float>(6, 0, 0), nested->mLocalPos) << "unlinked nested root stays where it was in the world";
    EXPECT_EQ(nested, nested->GetRoot()) << "a root stays its own root";
    delete nested;
}

TEST(CHierarchyNode, LookupsAndSkeletalTest) {
    CHierarchyRoot root(nullptr, "Top");
    auto* a = new CHierarchyNode(nullptr, "A", nullptr);
    auto* nested = new CHierarchyRoot(nullptr, "Nested");
    auto* inner = new CHierarchyNode(nullptr, "Inner", nullptr);
    root.Link(a);
    a->Link(nested);
    nested->Link(inner);
    EXPECT_EQ(&root, root.FindChild("top")) << "a node finds itself; names are case-insensitive";
    EXPECT_EQ(nested, root.FindChild("Nested")) << "the nested root itself is tested";
    EXPECT_EQ(nullptr, root.FindChild("Inner")) << "the plain search does not enter nested hierarchies";
    EXPECT_EQ(inner, root.FindChildRecursive("Inner"));
    EXPECT_EQ(inner, root.FindChildRecursive(inner));
    EXPECT_EQ(nullptr, root.FindChild(inner));
    EXPECT_EQ(nullptr, a->End()) << "the last subtree has no successor";

    CHierarchyRoot skel(nullptr, "Char");
    skel.Link(new CHierarchyNode(nullptr, "Skeleton", nullptr));
    EXPECT_TRUE(skel.IsSkeletal());
    skel.Link(new CHierarchyNode(nullptr, "Other", nullptr));
    EXPECT_FALSE(skel.IsSkeletal()) << "two children are never skeletal";
}

TEST(CHierarchyNode, LinkRefusesCyclesAndCountsChanges) {
    CHierarchyRoot outer(nullptr, "outer");
    auto* a = new CHierarchyNode(nullptr, "a", nullptr);
    auto* inner = new CHierarchyRoot(nullptr, "inner");
    auto* b = new CHierarchyNode(nullptr, "b", nullptr);
    outer.Link(a);
    a->Link(inner);
    const uint32_t outerChanges = outer.mChangeCount;
    inner->Link(b);
    EXPECT_EQ(1u, inner->mChangeCount);
    EXPECT_EQ(outerChanges + 1, outer.mChangeCount) << "structure changes climb the root chain";
    EXPECT_EQ(inner, b->GetRoot());

    vdltest::NotifyCapture notes;
    b->Link(a);
    b->Link(b);
    EXPECT_EQ(2u, notes.Count()) << "linking an ancestor or the node itself is reported";
    EXPECT_EQ(nullptr, b->GetFirstChild()) << "and refused";
    EXPECT_EQ(&outer, a->GetParent());

    const uint32_t updates = inner->mUpdateCount;
    b->SetLocal(GVec3<float>(1, 0, 0), Quat::Identity());
    EXPECT_EQ(updates + 1, inner->mUpdateCount);
    EXPECT_EQ(0u, outer.mUpdateCount) << "update counts are never propagated";
    a->SetAnimable(false);
    a->SetAnimable(false);
    EXPECT_EQ(outerChanges + 2, outer.mChangeCount) << "only a changed animable flag counts";
}

// Position-only, rotation-only and matrix sets against the same sets made
// through the world matrix's quaternion (TQuat::FromRotation) on a twin
// forest: every node's local and world values keep the same bits, and each
// refreshed global matrix is its global rotation's matrix. Many nodes
// are unrotated, so whole chains have the identity for their world matrix;
// some rotations are the identity's values with negative zeros, whose
// matrices are not the identity's bits.
TEST(CHierarchyNode, PartialSetsStoreWhatTheQuaternionOfTheWorldMatrixGives) {
    std::mt19937 rng(23);
    const float negativeZero = -0.0f;
    const auto pickRot = [&](std::mt19937& r) {
        switch (r() % 4) {
            case 0: return Quat::Identity();
            case 1: return Quat(negativeZero, 0.0f, 0.0f, 1.0f);
            case 2: return Quat(0.0f, negativeZero, negativeZero, 1.0f);
            default: return RandomRot(r);
        }
    };
    const GMat3x3<float> identity = GMat3x3<float>::Identity();
    int unrotated = 0;
    for (int round = 0; round < 12; ++round) {
        const uint32_t seed = rng();
        std::mt19937 ra(seed), rb(seed);
        RandomForest a(ra), b(rb);
        for (size_t i = 0; i < a.nodes.size(); ++i) {
            if (rng() % 3 == 0) continue;  // a third keep their random rotation
            a.nodes[i]->SetLocal(a.nodes[i]->mLocalPos, Quat::Identity());
            b.nodes[i]->SetLocal(b.nodes[i]->mLocalPos, Quat::Identity());
        }
        for (int step = 0; step < 150; ++step) {
            const size_t i = rng() % a.nodes.size();
            CHierarchyNode& x = *a.nodes[i];
            CHierarchyNode& y = *b.nodes[i];
            const GVec3<float> p = RandomPos(rng);
            const Quat q = pickRot(rng);
            Affine m(q.ToMat3x3(), p);
            if (rng() % 4 == 0) m.mat(rng() % 3, rng() % 3) = negativeZero;
            const GMat3x3<float> world = y.GetGlobal().mat;
            unrotated += std::memcmp(&world, &identity, sizeof world) == 0 ? 1 : 0;
            switch (rng() % 4) {
                case 0:
                    x.SetGlobalPos(p);
                    y.SetGlobal(p, Quat::FromRotation(world));
                    break;
                case 1:
                    x.SetGlobalRot(q);
                    y.SetGlobal(y.GetGlobal().pos, Quat::FromRotation(q.ToMat3x3()));
                    break;
                case 2:
                    x.SetGlobal(m);
                    y.SetGlobal(m.pos, Quat::FromRotation(m.mat));
                    break;
                default:
                    x.SetLocal(m);
                    y.SetLocal(m.pos, Quat::FromRotation(m.mat));
                    break;
            }
            for (size_t j = 0; j < a.nodes.size(); ++j) {
                const CHierarchyNode& u = *a.nodes[j];
                const CHierarchyNode& v = *b.nodes[j];
                ASSERT_EQ(0, std::memcmp(&u.mLocalPos, &v.mLocalPos, sizeof u.mLocalPos)) << "node " << j;
                ASSERT_EQ(0, std::memcmp(&u.mLocalRot, &v.mLocalRot, sizeof u.mLocalRot)) << "node " << j;
                if (j % 5 != size_t(step) % 5) continue;  // the others stay stale across steps
                const Affine gu = u.GetGlobal(), gv = v.GetGlobal();
                ASSERT_EQ(0, std::memcmp(&gu, &gv, sizeof gu)) << "node " << j << ", step " << step;
                const Quat ru = u.GetGlobalRot(), rv = v.GetGlobalRot();
                ASSERT_EQ(0, std::memcmp(&ru, &rv, sizeof ru)) << "node " << j << ", step " << step;
                const GMat3x3<float> fromRot = u.mGlobalRot.ToMat3x3();
                ASSERT_EQ(0, std::memcmp(&u.mGlobal.mat, &fromRot, sizeof fromRot))
                    << "a refreshed global matrix is its global rotation's: node " << j << ", step " << step;
            }
        }
    }
    EXPECT_GT(unrotated, 200) << "many sets start from an unrotated world matrix";
}

// Under parents whose rotation and translation are zeros of either sign (w
// one), or just off that, the world values a node works out from its parent's
// and the local values of a world placement have the bits of the products
// themselves, for values with negative zeros, subnormals, infinities and
// NaNs among them.
TEST(CHierarchyNode, WorldAndLocalValuesHaveTheProductsBits) {
    std::mt19937 rng(31);
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.0f, -0.0f, 1.0f, -2.5f, 1e-40f, -1e-40f, inf, -inf,
                              std::numeric_limits<float>::quiet_NaN(), 3.0e38f};
    std::uniform_real_distribution<float> plain(-2.0f, 2.0f);
    const auto value = [&] { return rng() % 3 == 0 ? specials[rng() % 10] : plain(rng); };
    const auto zero = [&] { return rng() % 2 == 0 ? 0.0f : -0.0f; };
    // Mostly unit; now and then a component that is not.
    const auto parentRot = [&] {
        Quat q(zero(), zero(), zero(), 1.0f);
        if (rng() % 5 == 0) {
            const unsigned k = rng() % 4;
            q[k] = k == 3 ? std::nextafter(1.0f, 2.0f) : rng() % 2 == 0 ? 1e-7f : 1e-40f;
        }
        return q;
    };
    const auto parentPos = [&] {
        GVec3<float> p(zero(), zero(), zero());
        if (rng() % 5 == 0) p[rng() % 3] = rng() % 2 == 0 ? 0.5f : -1e-40f;
        return p;
    };
    // The same bits, or NaN on both sides: which NaN comes out of a sum of
    // NaNs depends on the order the compiler gives the operands.
    const auto same = [](const auto& a, const auto& b) {
        static_assert(sizeof a % sizeof(float) == 0, "floats only");
        const float* const x = reinterpret_cast<const float*>(&a);
        const float* const y = reinterpret_cast<const float*>(&b);
        for (size_t k = 0; k < sizeof a / sizeof(float); ++k) {
            if (std::memcmp(x + k, y + k, sizeof(float)) != 0 && !(std::isnan(x[k]) && std::isnan(y[k]))) return false;
        }
        return true;
    };
    for (int round = 0; round < 3000; ++round) {
        auto* top = new CHierarchyRoot(nullptr, "top");
        auto* mid = new CHierarchyNode(nullptr, "mid", nullptr);
        auto* leaf = new CHierarchyNode(nullptr, "leaf", nullptr);
        auto* nested = new CHierarchyRoot(nullptr, "nested");
        const Quat topLocal = parentRot();
        if (rng() % 4 == 0) {
            // A reference placement's matrix, taken for the rotation it goes
            // with: a diagonal just off one.
            top->mRefRot = topLocal;
            top->mRefTransform.mat = GMat3x3<float>::Identity();
            top->mRefTransform.mat(rng() % 3, rng() % 3) = rng() % 2 == 0 ? 0.0f : std::nextafter(1.0f, 2.0f);
        }
        top->SetLocal(parentPos(), topLocal);
        mid->SetLocal(parentPos(), parentRot());
        const GVec3<float> p(value(), value(), value());
        const Quat q(value(), value(), value(), value());
        leaf->SetLocal(p, q);
        nested->SetLocal(p, q);
        top->Link(mid);
        mid->Link(leaf);
        top->Link(nested);
        // A nested root's world values come from its parent root's; a bare
        // node's below another bare node from that node's.
        const Affine topWorld = top->GetGlobal();
        const Quat topRot = top->GetGlobalRot();
        nested->GetGlobal();
        EXPECT_TRUE(same(nested->mGlobalRot, topRot * q)) << "nested root's rotation, round " << round;
        EXPECT_TRUE(same(nested->mGlobal.pos, topWorld.TransformPoint(p))) << "nested root's position, round " << round;
        leaf->GetGlobal();
        EXPECT_TRUE(same(leaf->mGlobalRot, mid->mGlobalRot * q)) << "bare node's rotation, round " << round;
        EXPECT_TRUE(same(leaf->mGlobal.pos, mid->mGlobal.TransformPoint(p))) << "bare node's position, round " << round;
        // A world placement under the parent root: its inverse.
        const GVec3<float> at(value(), value(), value());
        const Quat rot(value(), value(), value(), value());
        nested->SetGlobal(at, rot);
        EXPECT_TRUE(same(nested->mLocalRot, topRot.Conjugate() * rot)) << "local rotation, round " << round;
        EXPECT_TRUE(same(nested->mLocalPos, topWorld.mat.TransposeTimes(at - topWorld.pos)))
            << "local position, round " << round;
        if (::testing::Test::HasFailure()) break;
        delete top;
    }
}

TEST(CHierarchyNode, QuaternionExtractionBranches) {
    struct Case {
        const char* name;
        GMat3x3<float> m;
        Quat expected;
    };
    GMat3x3<float> atThreshold;
    atThreshold(0, 0) = 1e-6f;  // trace exactly at the threshold: largest-diagonal branch
    GMat3x3<float> flipX = GMat3x3<float>::Identity();
    flipX(1, 1) = flipX(2, 2) = -1.0f;
    GMat3x3<float> flipY = GMat3x3<float>::Identity();
    flipY(0, 0) = flipY(2, 2) = -1.0f;
    GMat3x3<float> flipZ = GMat3x3<float>::Identity();
    flipZ(0, 0) = flipZ(1, 1) = -1.0f;
    GMat3x3<float> twice = GMat3x3<float>::Identity();
    for (float& v : twice.m) v *= 2.0f;
    const Case cases[] = {
        {"trace at 1e-6", atThreshold, Quat(1, 0, 0, 0)},
        {"half turn about x", flipX, Quat(1, 0, 0, 0)},
        {"half turn about y", flipY, Quat(0, 1, 0, 0)},
        {"half turn about z", flipZ, Quat(0, 0, 1, 0)},
        {"scaled identity", twice, Quat(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        const Quat q = Quat::FromRotation(c.m);
        for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(c.expected[i], q[i], 1e-6f) << c.name << " component " << i;
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        const Quat q = RandomRot(rng);
        const Quat back = Quat::FromRotation(q.ToMat3x3());
        const float sign = vdl::numeric::Dot(q, back) < 0 ? -1.0f : 1.0f;
        for (unsigned k = 0; k < 4; ++k) EXPECT_NEAR(q[k], sign * back[k], 1e-5f) << "round trip " << i;
    }
}

// Nodes and roots come from a shared pool: random lifetimes against a plain
// record of what each live node holds. No live node's slot is handed out
// again, deleting a parent takes its bare children, and the pool's memory
// goes when the last node does.
TEST(CHierarchyNode, PooledNodesKeepTheirFieldsUnderRandomLifetimes) {
    namespace mem = vdl::krt::mem;
    // The names' strings (and the string pools a first text sets up) live
    // across the count.
    const CHierarchyNode::TName rootName("r"), nodeName("n");
    const uint32_t blocksBefore = mem::GetMemoryStatistics(mem::GLOBAL_STATS).mBlockCount;
    std::mt19937 rng(5);
    std::map<CHierarchyNode*, float> live;  // node -> its local x
    std::map<CHierarchyNode*, std::vector<CHierarchyNode*> > children;
    std::vector<CHierarchyNode*> tops;  // unlinked nodes, owned by the test
    for (int step = 0; step < 6000; ++step) {
        const unsigned op = rng() % 8;
        if (tops.empty() || op < 5) {
            CHierarchyNode* n = op % 2 == 0 ? new CHierarchyRoot(nullptr, rootName) : new CHierarchyNode(nullptr, nodeName, nullptr);
            ASSERT_EQ(0u, live.count(n)) << "step " << step << ": a live node's slot was handed out again";
            const float x = float(step);
            n->SetLocal(GVec3<float>(x, 0, 0), Quat::Identity());
            live[n] = x;
            if (!tops.empty() && op == 1) {
                CHierarchyNode* parent = tops[rng() % tops.size()];
                parent->Link(n);
                children[parent].push_back(n);
            } else {
                tops.push_back(n);
            }
        } else {
            const size_t k = rng() % tops.size();
            CHierarchyNode* victim = tops[k];
            tops[k] = tops.back();
            tops.pop_back();
            std::vector<CHierarchyNode*> gone{victim};
            for (size_t g = 0; g < gone.size(); ++g) {
                for (CHierarchyNode* c : children[gone[g]]) gone.push_back(c);
                children.erase(gone[g]);
            }
            delete victim;
            for (CHierarchyNode* g : gone) live.erase(g);
        }
        if (step % 200 == 0) {
            for (const auto& entry : live) {
                ASSERT_EQ(entry.second, entry.first->mLocalPos.x) << "step " << step << ": a live node was overwritten";
            }
        }
    }
    for (CHierarchyNode* n : tops) delete n;
    EXPECT_EQ(blocksBefore, mem::GetMemoryStatistics(mem::GLOBAL_STATS).mBlockCount)
        << "the node pool is released with the last node";
}
