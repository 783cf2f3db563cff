// Frames and the world: building hierarchies from resources, dummies, plain
// frames, linking, the public handle's transforms and fixed-point twins.
#include "gfx/CScnFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "GfxResText.h"
#include "ResTestBuilder.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"
#include "vdltest/NotifyCapture.h"

using vdl::GMat3x4;
using vdl::GVec3;
using vdl::gfxScnFrame;
using vdl::gfx::CHierarchyNode;
using vdl::gfx::CScnFrame;
using vdl::gfx::CWorld;
using vdl::res::CResLock;
using TFix = gfxScnFrame::TFix;
using Quat = vdl::numeric::TQuaternion<float>;

namespace {

CWorld::TName K(const char* key) { return CWorld::TName(key); }

// Cell 0 of `b` the root { Scene { Type Primitive Properties ... } } with
// `entries` scene entries: the first, and the second's key, set here, the
// rest left to the caller. Returns the index of the first scene entry.
uint32_t PrimitiveScene(restest::ResBuilder& b, uint32_t entries) {
    // A dictionary entry takes two cells, key then value. Counted from the returned index, +0 and
    // +1 hold Type and Primitive, +2 is the key Properties, and +3 is the value the caller must
    // fill. A third entry has its key at +4 and its value at +5.
    const uint32_t scene = b.Id("Scene"), type = b.Id("Type"), primitive = b.Id("Primitive");
    const uint32_t properties = b.Id("Properties");
    // Cell 0 is the root only if nothing was reserved before, so a builder passed in may have
    // identifiers but no cells yet.
    b.Reserve(1);
    const uint32_t rootEntries = b.Reserve(2);
    b.SetContainer(0, vdl::res::eDict, 1, rootEntries);
    b.Set(rootEntries, vdl::res::eId, 0, 0, scene);
    const uint32_t sceneEntries = b.Reserve(2 * entries);
    b.SetContainer(rootEntries + 1, vdl::res::eDict, entries, sceneEntries);
    b.Set(sceneEntries, vdl::res::eId, 0, 0, type);
    b.Set(sceneEntries + 1, vdl::res::eId, 0, 0, primitive);
    b.Set(sceneEntries + 2, vdl::res::eId, 0, 0, properties);
    return sceneEntries;
}

// A random dictionary key at `at`: one of `ways` draws picks an identifier past
// the table of `idCount`, one a string of a name, the rest a name's identifier
// (the names being the table's first entries).
void SetRandomKey(restest::ResBuilder& b, uint32_t at, std::mt19937& rng, uint32_t ways, const char* const* names,
                  uint32_t nameCount, uint32_t idCount) {
    switch (rng() % ways) {
        // Past the table means that idCount must be taken after the last Id call; otherwise such a
        // key could name a real entry. With 6 ways, one draw in six lands here, one takes a string
        // and four take an identifier.
        case 0: b.Set(at, vdl::res::eId, 0, 0, idCount + uint32_t(rng() % 3)); break;
        case 1: b.Set(at, vdl::res::eString, 0, 0, b.Str(names[rng() % nameCount])); break;
        default: b.Set(at, vdl::res::eId, 0, 0, uint32_t(rng() % nameCount)); break;
    }
}

// Marker is the one child whose Type makes a frame of its own. Hips, Spine, Under and Zero have no
// Type, and Blocker has one that names no kind. Hips gives a rotation of length sqrt(8) and Zero
// one of length 0, for the two paths of normalisation.
const char* const kHierarchy = R"(
{ .Scene { .Type Primitive
    .Childs {
      .Hips { .Properties { .Position <1. 2. 3.> .Rotation <0. 0. 2. 2.> }
              .Childs { .Spine { .Properties { .Position <0. 0. 1.> .Scale <2. 2. 2.> } } } }
      .Marker { .Type Primitive .Properties { .Position <5. 0. 0.> } }
      .Blocker { .Type Occluder .Properties { .Position <0. 7. 0.> } .Childs { .Under { } } }
      .Zero { .Properties { .Rotation <0. 0. 0. 0.> .Position <1. 1. 1.> } }
    } } }
)";

}  // namespace

TEST(CScnFrame, BuildsDummiesAndBareNodesFromAHierarchy) {
    auto res = gfxtest::ResFromText(kHierarchy);
    ASSERT_TRUE(res);
    CWorld world;
    {
        // The handles live in an inner block, so they are gone when the world's live nodes are
        // counted at the end.
        gfxScnFrame root(world.CreateEntity("Top", CResLock(res.get())(K("Scene")), nullptr, false));
        ASSERT_FALSE(root.IsEmpty());
        EXPECT_EQ(CScnFrame::eDummy, root.GetType());

        gfxScnFrame marker = root.FindChild("Marker", false);
        EXPECT_EQ(CScnFrame::eDummy, marker.GetType()) << "a \"Primitive\" child is a dummy";
        EXPECT_EQ(GVec3<float>(5, 0, 0), marker.GetPos());

        gfxScnFrame hips = root.FindChild("Hips", false);
        EXPECT_EQ(CScnFrame::eFrame, hips.GetType()) << "an entry of no kind is a bare node with a plain frame";
        // The stored <0 0 2 2> has length 2.828, and 2 / 2.828 = 0.7071 for z and w: a quarter
        // turn about z.
        const Quat r = hips.GetLocalRot();
        EXPECT_NEAR(0.70710677f, r.z, 1e-6f) << "an unnormalised rotation is normalised";
        EXPECT_NEAR(0.70710677f, r.w, 1e-6f);
        gfxScnFrame spine = root.FindChild("Spine", false);
        EXPECT_EQ(GVec3<float>(2, 2, 2), spine.GetScale());
        // Spine's local (0, 0, 1) lies on the axis of the parent's turn and stays put, so adding
        // the parent's (1, 2, 3) gives (1, 2, 4).
        const GVec3<float> spinePos = spine.GetPos();
        EXPECT_NEAR(1.0f, spinePos.x, 1e-6f);
        EXPECT_NEAR(4.0f, spinePos.z, 1e-6f) << "the bare child composes its parent";

        gfxScnFrame blocker = root.FindChild("Blocker", false);
        EXPECT_EQ(CScnFrame::eFrame, blocker.GetType()) << "\"Occluder\" names no kind here";
        EXPECT_FALSE(blocker.FindChild("Under", false).IsEmpty()) << "the bare node keeps its children";

        EXPECT_EQ(Quat::Identity(), root.FindChild("Zero", false).GetLocalRot()) << "a zero rotation reads as identity";
        // The two are Top and Marker; the bare nodes are not part of this count.
        EXPECT_EQ(2u, world.GetLiveNodeCount());

        // Plain frames: the same while held, a new one after release.
        CScnFrame* first = hips.Get();
        EXPECT_EQ(first, root.FindChild("Hips", false).Get());
        // Read when the temporaries of the line above are gone, so the count is that of hips
        // alone. Once hips is cleared, first must not be used any more.
        const uint32_t before = first->GetRefCount();
        hips = gfxScnFrame();
        EXPECT_EQ(before - 1, 0u) << "only the handle held the plain frame";
        gfxScnFrame again = root.FindChild("Hips", false);
        EXPECT_FALSE(again.IsEmpty());
        // Compared with a further look-up and not with first: that frame has been released, and
        // its address could be used again.
        EXPECT_EQ(root.FindChild("Hips", false).Get(), again.Get());

        // ResetFromRes puts moved children back.
        marker.SetLocalPos(GVec3<float>(9, 9, 9));
        // Marker was moved to (9, 9, 9); running the same description over the living tree brings
        // back the stored position without making new nodes.
        root.Get()->ResetFromRes(CResLock(res.get())(K("Scene")));
        EXPECT_EQ(GVec3<float>(5, 0, 0), marker.GetLocalPos());
    }
    EXPECT_EQ(0u, world.GetLiveNodeCount()) << "dummies return to their pool";
}

// Properties of random keys (identifiers in either case, repeated, past the
// context's table, strings) with values behind references or not: the node
// takes the first entry of each of Position, Rotation and Scale, as a look-up
// of each key finds it.
TEST(CScnFrame, TransformReadsTheFirstEntryOfEachKey) {
    // Several names differ in case alone, and Flags is a key the test never looks up. Which of
    // them count as the same key is decided by the look-ups that give the expected values, not by
    // this list.
    const char* const names[] = {"Position", "POSITION", "rotation", "Rotation", "Scale", "scale", "Flags"};
    // Rotations far apart, so that the one taken is known by its direction.
    const uint32_t rotations[][4] = {{0, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 0}, {0, 1, 0, 1}};
    // A fixed seed, so a round number in a failure message leads back to the same resource.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        restest::ResBuilder b;
        // The names first: a string key's index is that of one of them.
        for (const char* name : names) b.Id(name);
        const uint32_t sceneEntries = PrimitiveScene(b, 2);
        const uint32_t idCount = uint32_t(b.ids.size());
        // From none to seven entries: an empty dictionary gives the default placement, and with
        // seven, repeated keys are common.
        const uint32_t count = rng() % 8;
        const uint32_t first = b.Reserve(2 * count);
        b.SetContainer(sceneEntries + 3, vdl::res::eDict, count, first);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = first + 2 * i;
            SetRandomKey(b, key, rng, 6, names, uint32_t(std::size(names)), idCount);
            // Four components: a rotation's, or three read by the rest.
            const uint32_t* rotation = rotations[rng() % std::size(rotations)];
            // The first component is at least 1, so even when these numbers land under a rotation
            // key its length is not zero.
            uint32_t values[4] = {1 + uint32_t(rng() % 9), uint32_t(rng() % 9), uint32_t(rng() % 9), 0};
            if (rng() % 2 == 0) std::copy(rotation, rotation + 4, values);
            const uint32_t array = b.Reserve(5);
            b.SetContainer(array, vdl::res::eArray, 4, array + 1);
            for (uint32_t c = 0; c < 4; ++c) b.Set(array + 1 + c, vdl::res::eUInt, 0, 0, values[c]);
            if (rng() % 3 == 0) {
                b.SetRef(key + 1, array);
            } else {
                // The entry becomes an array over the same four element cells that the reference
                // would lead to, so both forms must read alike.
                b.cells[key + 1] = b.cells[array];
                b.SetContainer(key + 1, vdl::res::eArray, 4, array + 1);
            }
        }
        vdl::res::CUnmanagedRes res;
        b.Build(res);
        // The expected values come from separate look-ups by key on the same cells, while the
        // world reads the dictionary its own way.
        const CResLock props = CResLock(&res)(K("Scene"))(K("Properties"));
        const CResLock pos = props(K("Position")), rot = props(K("Rotation")), scale = props(K("Scale"));
        CWorld world;
        gfxScnFrame frame(world.CreateEntity("Top", CResLock(&res)(K("Scene")), nullptr, false));
        ASSERT_FALSE(frame.IsEmpty()) << "round " << round;
        // A missing Position leaves the origin and a missing Scale leaves 1 on each axis.
        EXPECT_EQ(pos.IsOk() ? pos.AsVec3(GVec3<float>()) : GVec3<float>(), frame.GetLocalPos()) << "round " << round;
        EXPECT_EQ(scale.IsOk() ? scale.AsVec3(GVec3<float>()) : GVec3<float>(1, 1, 1), frame.GetScale())
            << "round " << round;
        const Quat q = rot.IsOk() ? rot.AsVec4(Quat(0, 0, 0, 0)) : Quat::Identity();
        const float length = std::sqrt(q.LengthSquared());
        if (length == 0.0f) continue;  // a zero rotation reads as the identity
        const Quat r = frame.GetLocalRot();
        // The stored rotation need not have unit length, so the dot product is divided by its
        // length. Its absolute value is used, as q and -q turn alike.
        const float cosine = (q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w) / length;
        EXPECT_NEAR(1.0f, std::fabs(cosine), 1e-5f) << "the rotation of the first entry, round " << round;
    }
}

// The placement a node takes from "Properties", read the plain way: each key
// looked up on its own, the rotation normalised and sent through its matrix,
// the reference matrix made from the reference rotation.
struct TPlainPlacement {
    // The initial values are the placement of a node without properties. The rotation also keeps
    // its identity when the stored one cannot be normalised.
    GVec3<float> pos;
    Quat rot = Quat::Identity();
    GVec3<float> scale = GVec3<float>(1, 1, 1);
    vdl::GMat3x3<float> mat;
};

TPlainPlacement PlainPlacement(const CResLock& props) {
    TPlainPlacement t;
    const CResLock pos = props(K("Position")), rot = props(K("Rotation")), scale = props(K("Scale"));
    if (pos.IsOk()) t.pos = pos.AsVec3(GVec3<float>());
    if (rot.IsOk()) {
        const Quat q = rot.AsVec4(Quat(0, 0, 0, 0));
        const float len = std::sqrt(q.LengthSquared());
        // Zero, infinite and NaN lengths all leave the identity; a NaN fails the first comparison.
        // Finite components can end here too: 3e38 squares to infinity in float and 1e-30 squares
        // to zero.
        if (len > 0.0f && std::isfinite(len)) {
            // Going through the matrix and back can change the last bits or the sign of the
            // quaternion. The results are compared bit by bit, so the same steps have to be taken
            // here.
            t.rot = Quat::FromRotation(Quat(q.x / len, q.y / len, q.z / len, q.w / len).ToMat3x3());
        }
    }
    if (scale.IsOk()) t.scale = scale.AsVec3(GVec3<float>());
    // Made from the final rotation, not kept from the step above, whose matrix could differ in its
    // last bits.
    t.mat = t.rot.ToMat3x3();
    return t;
}

template <class T>
bool SameBits(const T& a, const T& b) {
    // Stricter than == for -0 against 0, and looser for NaN, which equals itself here when the
    // bits agree. Padding bytes in T would be compared too.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Random "Properties" (keys missing, repeated or of the wrong kind; values
// short, long, of integers, strings, dictionaries, behind references; zero,
// huge, infinite and NaN components) give an entity's node and a bare child
// node the plain reading's placement, bit for bit.
TEST(CScnFrame, PlacementFromRandomPropertiesMatchesThePlainReading) {
    const char* const names[] = {"Position", "Rotation", "Scale", "Flags", "rotation"};
    // Signed zeros, infinities and NaN sit next to ordinary numbers, and the very large and very
    // small ones overflow or vanish when squared.
    const float components[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.5f, -3.75f, 1e-30f, 3e38f,
                                INFINITY, -INFINITY, NAN, 0.70710677f, 1e-20f};
    std::mt19937 rng(23);
    for (int round = 0; round < 400; ++round) {
        restest::ResBuilder b;
        for (const char* name : names) b.Id(name);
        const uint32_t sceneEntries = PrimitiveScene(b, 3);
        const uint32_t childs = b.Id("Childs"), bare = b.Id("Bare");
        const uint32_t idCount = uint32_t(b.ids.size());
        b.Set(sceneEntries + 4, vdl::res::eId, 0, 0, childs);
        // Childs { Bare { Properties -> the scene's Properties } }
        const uint32_t childEntries = b.Reserve(2);
        b.SetContainer(sceneEntries + 5, vdl::res::eDict, 1, childEntries);
        b.Set(childEntries, vdl::res::eId, 0, 0, bare);
        const uint32_t bareEntries = b.Reserve(2);
        b.SetContainer(childEntries + 1, vdl::res::eDict, 1, bareEntries);
        // Bare takes the same key cell and a reference to the same value as the scene, so one
        // expected placement holds for both nodes. The value itself is written further down, which
        // is fine because the reference goes by cell index.
        b.cells[bareEntries] = b.cells[sceneEntries + 2];  // the key Properties
        b.SetRef(bareEntries + 1, sceneEntries + 3);
        const uint32_t count = rng() % 6;
        const uint32_t first = b.Reserve(2 * count);
        // In one round of eight Properties is no dictionary at all. The entries below are still
        // written, into reserved cells that nothing points to.
        if (rng() % 8 == 0) {
            b.Set(sceneEntries + 3, vdl::res::eString, 0, 0, b.Str("not a dictionary"));
        } else {
            b.SetContainer(sceneEntries + 3, vdl::res::eDict, count, first);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = first + 2 * i;
            SetRandomKey(b, key, rng, 8, names, uint32_t(std::size(names)), idCount);
            // Zero to five components: too few for a vector, too few for a rotation, or more than
            // either needs.
            const uint32_t n = rng() % 6;  // components: none to more than four
            // One draw in eight each gives a string, an empty dictionary and a packed float
            // vector; the other five give an array of single cells.
            switch (rng() % 8) {
                case 0: b.Set(key + 1, vdl::res::eString, 0, 0, b.Str("1 2 3")); break;
                case 1: b.SetContainer(key + 1, vdl::res::eDict, 0, 0); break;
                case 2: {  // a float vector in the data blob
                    std::vector<float> values;
                    for (uint32_t c = 0; c < n; ++c) values.push_back(components[rng() % std::size(components)]);
                    b.Set(key + 1, vdl::res::eFloat, n, 4, b.Vector(values));
                    break;
                }
                default: {  // a plain array of numbers, maybe behind a reference
                    const uint32_t array = b.Reserve(n + 1);
                    b.SetContainer(array, vdl::res::eArray, n, array + 1);
                    for (uint32_t c = 0; c < n; ++c) {
                        float value = components[rng() % std::size(components)];
                        uint32_t bits;
                        // The cell holds the float's bit pattern. Copying the bytes keeps signed
                        // zeros and NaN as they are, which a conversion to an integer would not.
                        std::memcpy(&bits, &value, sizeof bits);
                        if (rng() % 4 == 0) {
                            // Whole numbers from -3 to 3 among the floats; a negative one is
                            // stored as its two's complement bits.
                            b.Set(array + 1 + c, vdl::res::eInt, 0, 0, uint32_t(int32_t(rng() % 7) - 3));
                        } else {
                            b.Set(array + 1 + c, vdl::res::eFloat, 0, 0, bits);
                        }
                    }
                    if (rng() % 3 == 0) {
                        b.SetRef(key + 1, array);
                    } else {
                        b.SetContainer(key + 1, vdl::res::eArray, n, array + 1);
                    }
                }
            }
        }
        vdl::res::CUnmanagedRes res;
        b.Build(res);
        const CResLock sceneLock = CResLock(&res)(K("Scene"));
        const TPlainPlacement want = PlainPlacement(sceneLock(K("Properties")));
        CWorld world;
        // The plain pointer is checked for null before the handle takes hold of it. The handle is
        // declared after the world and the resource, so it lets go first in each round.
        CScnFrame* frame = world.CreateEntity("Top", sceneLock, nullptr, false);
        ASSERT_NE(nullptr, frame) << "round " << round;
        gfxScnFrame hold(frame);
        const CHierarchyNode* top = frame->GetNode();
        ASSERT_NE(nullptr, top) << "round " << round;
        // Bare is the scene's sole child, so the first child is the node made from the shared
        // Properties.
        const CHierarchyNode* child = top->GetFirstChild();
        ASSERT_NE(nullptr, child) << "the bare child is made, round " << round;
        // The current placement and the reference one must both match, as the node keeps them in
        // separate fields.
        for (const CHierarchyNode* node : {top, child}) {
            const char* const which = node == top ? "entity" : "bare child";
            EXPECT_TRUE(SameBits(want.pos, node->mLocalPos)) << which << " position, round " << round;
            EXPECT_TRUE(SameBits(want.pos, node->mRefTransform.pos)) << which << " reference position, round " << round;
            EXPECT_TRUE(SameBits(want.rot, node->mLocalRot)) << which << " rotation, round " << round;
            EXPECT_TRUE(SameBits(want.rot, node->mRefRot)) << which << " reference rotation, round " << round;
            EXPECT_TRUE(SameBits(want.mat, node->mRefTransform.mat)) << which << " reference matrix, round " << round;
            EXPECT_TRUE(SameBits(want.scale, node->mScale)) << which << " scale, round " << round;
        }
    }
}

TEST(CWorld, CreateEntityKindFromTypeAndAnimatable) {
    // Rows three and four show that the order of the keys does not matter. A quoted "Object" is a
    // string and not an identifier, and so names no kind, just like the number 3.
    const struct {
        const char* description;
        CScnFrame::eType type;
    } cases[] = {
        {"{ .Type Object }", CScnFrame::eObject},
        {"{ .Animatable 1 }", CScnFrame::eObject},
        {"{ .Type Light .Animatable 1 }", CScnFrame::eObject},
        {"{ .Animatable 1 .Type Primitive }", CScnFrame::eObject},
        {"{ .Type 3 .Animatable 1 }", CScnFrame::eObject},
        {"{ .Type Primitive }", CScnFrame::eDummy},
        {"{ .Type Light }", CScnFrame::eLight},
        {"{ .Type Nothing }", CScnFrame::eFrame},
        {"{ .Type \"Object\" }", CScnFrame::eFrame},
        {"{ .Type 3 }", CScnFrame::eFrame},
        {"{ .Properties { .Position <1. 0. 0.> } }", CScnFrame::eFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        auto res = gfxtest::ResFromText(std::string("{ .Scene { .Type Primitive .Childs { .Item ") + c.description +
                                        " } } }");
        ASSERT_TRUE(res);
        CWorld world;
        {
            gfxScnFrame root(world.CreateEntity("Top", CResLock(res.get())(K("Scene")), nullptr, false));
            ASSERT_FALSE(root.IsEmpty());
            gfxScnFrame item = root.FindChild("Item", false);
            ASSERT_FALSE(item.IsEmpty()) << "every entry makes a node of its own name";
            EXPECT_EQ(c.type, item.GetType()) << "an Animatable entry is an object whatever its type; else the type "
                                                 "identifier names the kind";
        }
        EXPECT_EQ(0u, world.GetLiveNodeCount());
    }
}

TEST(CScnFrame, DeepOrCyclicResourcesStopAtTheLimit) {
    // Builds n0 inside the scene, n1 inside n0 and so on down to n99, one hundred levels.
    std::string deep = "{ .Scene { .Type Primitive ";
    for (int i = 0; i < 100; ++i) deep += ".Childs { .n" + std::to_string(i) + " { ";
    for (int i = 0; i < 100; ++i) deep += "} } ";
    deep += "} }";
    auto res = gfxtest::ResFromText(deep);
    ASSERT_TRUE(res);
    CWorld world;
    vdltest::NotifyCapture notes;
    {
        gfxScnFrame root(world.CreateEntity("Top", CResLock(res.get())(K("Scene")), nullptr, false));
        ASSERT_FALSE(root.IsEmpty());
        // The two names stand on either side of the limit with some room between: n62 must still
        // be built, n70 must not.
        EXPECT_FALSE(root.FindChild("n62", true).IsEmpty());
        EXPECT_TRUE(root.FindChild("n70", true).IsEmpty()) << "nodes below the limit are left out";
        EXPECT_GE(notes.Count(), 1u) << "the cut is reported";
        // Resetting walks the same deep description again over a tree that was cut short, and has
        // to come to an end as well.
        root.Get()->ResetFromRes(CResLock(res.get())(K("Scene")));
    }
    EXPECT_TRUE(world.FindChildDesc("n99", CResLock(res.get())).IsNull())
        << "the search stops at the limit too";

    // The child loop refers back to the scene that contains it, so the description has no bottom
    // and the depth limit is what ends the walk. What is checked is that building returns and that
    // the nodes go back afterwards.
    auto cyclic = gfxtest::ResFromText("{ .Scene { .Type Primitive .Childs { .loop >[ Scene ] } } }");
    ASSERT_TRUE(cyclic);
    notes.Clear();
    {
        gfxScnFrame root(world.CreateEntity("Top", CResLock(cyclic.get())(K("Scene")), nullptr, false));
        ASSERT_FALSE(root.IsEmpty());
    }
    EXPECT_EQ(0u, world.GetLiveNodeCount());
}

TEST(CScnFrame, FindNodeDescFallsBackToTheFirstChild) {
    auto res = gfxtest::ResFromText(
        "{ .Scene { .Childs { .First { .Type Camera } .Second { .Type Light } } } }");
    ASSERT_TRUE(res);
    CWorld world;
    const CResLock whole(res.get());
    CWorld::TName out;
    struct Case {
        const char* asked;
        const char* expectedName;
        const char* expectedType;
    } cases[] = {{"Second", "Second", "Light"}, {"Missing", "First", "Camera"}};
    for (const Case& c : cases) {
        // out receives the name of the node actually found, so after asking for Missing it reads
        // First. A caller can tell the fallback by comparing the two names.
        const CResLock found = world.FindNodeDesc(whole, c.asked, out);
        EXPECT_EQ(CWorld::TName(c.expectedName), out) << c.asked;
        EXPECT_EQ(CWorld::TName(c.expectedType), found(K("Type")).AsStrId(CWorld::TName())) << c.asked;
    }
    const CResLock desc = whole(K("Scene"))(K("Childs"))(K("First"));
    // This description has no Scene to search and comes back unchanged although x names nothing in
    // it. Comparing cells shows that it is the same place in the resource, not an equal one.
    EXPECT_EQ(desc.GetCell(), world.FindNodeDesc(desc, "x", out).GetCell()) << "a description is its own result";
    EXPECT_FALSE(world.FindChildDesc("Second", whole(K("Scene"))(K("Childs"))).IsNull());

    vdltest::NotifyCapture notes;
    EXPECT_FALSE(world.Init(nullptr));
    EXPECT_TRUE(notes.Contains("CWorld::Init - CAPI can't be null here!!"));
}

TEST(gfxScnFrame, HandleTransformsAndFixedPoint) {
    gfxScnFrame empty;
    EXPECT_EQ(CScnFrame::eFrame, empty.GetType());
    EXPECT_FALSE(empty.GetAnimable());
    EXPECT_EQ(CWorld::TName(), empty.GetName());

    CWorld world;
    gfxScnFrame parent(world.CreateDummy("p", CResLock(), nullptr, false));
    gfxScnFrame child(world.CreateDummy("c", CResLock(), nullptr, false));
    parent.SetPos(GVec3<float>(1, 0, 0));
    parent.Link(child);
    // One unit is 32768 in raw form, so 98304 is 3 and -32768 is -1. SetPos is global: with the
    // parent at x = 1, the local x becomes 2.
    child.SetPos(GVec3<float>(TFix::FromRaw(98304), TFix::FromRaw(0), TFix::FromRaw(-32768)));
    EXPECT_EQ(GVec3<float>(3, 0, -1), child.GetPos()) << "98304 is 3.0";
    EXPECT_EQ(GVec3<float>(2, 0, -1), child.GetLocalPos());
    EXPECT_EQ(parent.Get(), child.GetParent().Get());

    // 1.99999 * 32768 is 65535.67, which rounding would turn into 65536, and rounding down would
    // take the negative one to -65536. 1e9 does not fit after scaling and stops at the int limits;
    // the lowest int is written as a difference because 2147483648 is no int literal.
    struct Case {
        float value;
        int raw;
    } cases[] = {{-1.99999f, -65535}, {1.99999f, 65535}, {3.0f, 98304}, {1e9f, 2147483647}, {-1e9f, -2147483647 - 1}};
    for (const Case& c : cases) {
        child.SetPos(GVec3<float>(c.value, 0, 0));
        EXPECT_EQ(c.raw, child.GetPos(TFix()).x.raw) << "truncated towards zero, saturated: " << c.value;
    }

    // A matrix with a scale of 2 and no translation. Since the transform set is global, reading it
    // back gives the identity even though the parent stands at x = 1.
    GMat3x4<float> twice = GMat3x4<float>::Identity();
    twice(0, 0) = twice(1, 1) = twice(2, 2) = 2.0f;
    child.SetTransform(twice);
    EXPECT_EQ(GMat3x4<float>::Identity(), child.GetTransform()) << "scale in the matrix is dropped";
    EXPECT_EQ(GVec3<float>(1, 1, 1), child.GetScale());

    // Moving an attached frame: its local transform becomes its old global
    // one, and the new parent then carries it.
    gfxScnFrame other(world.CreateDummy("o", CResLock(), nullptr, false));
    other.SetPos(GVec3<float>(0, 5, 0));
    // Still below the first parent at (1, 0, 0), so the local position is (3, 4, 4) at this point.
    // Linking to other turns it into (4, 4, 4), and other's y of 5 then raises the global y from 4
    // to 9.
    child.SetPos(GVec3<float>(4, 4, 4));
    other.Link(child);
    EXPECT_EQ(other.Get(), child.GetParent().Get());
    EXPECT_EQ(GVec3<float>(4, 4, 4), child.GetLocalPos()) << "the unlinked local became the old global";
    EXPECT_EQ(GVec3<float>(4, 9, 4), child.GetPos()) << "the global follows the new parent";
    child.UnLink();
    EXPECT_TRUE(child.GetParent().IsEmpty());
}
