// The world's animation checks: the shape test of animations against
// hierarchy resources, the depth bound on both walks, and the comparison of
// animations sample by sample.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../anm/tests/AnmTestText.h"
#include "../../anm/tests/AnmTestWorld.h"
#include "GfxResText.h"
#include "gfx/CWorld.h"
#include "vdltest/NotifyCapture.h"

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// A character clip over `bones` bones; `z` moves the root along z.
std::string CharacterClip(int bones, float z) {
    // Three samples are written. The root moves by `z` per sample, so z = 1 puts it at 0, 1 and 2.
    std::vector<float> pos, rot, scale, bonePos, boneRot;
    for (int k = 0; k < 3; ++k) {
        pos.insert(pos.end(), {0.0f, 0.0f, z * float(k)});
        rot.insert(rot.end(), {0.0f, 0.0f, 0.0f, 1.0f});
        scale.insert(scale.end(), {1.0f, 1.0f, 1.0f});
        // Bone values go in sample by sample, and bone by bone within a sample. Two bones give
        // (0,0,0), (0,1,0), and that pair three times over.
        for (int b = 0; b < bones; ++b) {
            bonePos.insert(bonePos.end(), {0.0f, float(b), 0.0f});
            boneRot.insert(boneRot.end(), {0.0f, 0.0f, 0.0f, 1.0f});
        }
    }
    // Bone b uses slot b, while the root's channels below use slot 0 alone.
    std::vector<int16_t> slots;
    for (int b = 0; b < bones; ++b) slots.push_back(int16_t(b));
    // The 3 given to Props is the number of samples written by the loop above, and the two must
    // change together. Bin's second argument is the size of one value in bytes: 12 for three
    // floats, 16 for four.
    return "{ " + anmtest::Props(3, 30, 7, ".Character 1") + " .AnmHeader " + anmtest::CharacterHeader(bones) +
           " .AnmData { .Positions " + anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) +
           " .Rotations " + anmtest::Channel("RawFloatSample", anmtest::Bin(rot, 16), {0}) + " .Scales " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(scale, 12), {0}) + " .BonePos " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(bonePos, 12), slots) + " .BoneRot " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(boneRot, 16), slots) + " } }";
}

// A plain clip: below "Root" a chain of `depth` nodes N0 > N1 > ..., the
// last one moving.
std::string ChainClip(int depth, float x) {
    // For depth 3 the numbers run Root 0, -1, 4; N0 2, 0, 3; N1 4, 2, 2; N2 6, 4, 1. Each node's
    // second number is the first one of the node before it, and the last number counts the node
    // with those below it.
    std::string header = "[ " + anmtest::Node("Root", 0, -1, depth + 1, "");
    for (int k = 0; k < depth; ++k) {
        header += anmtest::Node("N" + std::to_string(k), 2 * (k + 1), 2 * k, depth - k,
                                k == depth - 1 ? ".Positions 0" : "");
    }
    // x is the same in all three samples and y runs 0, 1, 2, so two clips of one depth differ only
    // in x.
    const std::vector<float> pos = {x, 0, 0, x, 1, 0, x, 2, 0};
    return "{ " + anmtest::Props(3) + " .AnmHeader " + header + " ] .AnmData { .Positions " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) + " } }";
}

// The hierarchy text of a chain of `depth` nodes named like ChainClip's.
std::string ChainHierarchy(int depth) {
    std::string text = "{ }";
    // Built from the innermost node outwards, hence the loop counting down. Depth 2 gives "{
    // .Childs { .N0 { .Childs { .N1 { } } } } }".
    for (int k = depth - 1; k >= 0; --k) text = "{ .Childs { .N" + std::to_string(k) + " " + text + " } }";
    return "{ .Scene " + text + " }";
}

// One top node with Skeleton as its only child is the form that a character clip fits. kTwoTop
// breaks it with a second top node, and kNoScene keeps it but leaves out the Scene level.
const char* const kSkeletal =
    "{ .Scene { .Childs { .Walker { .Type Object .Childs { .Skeleton { .Childs { .Bone0 { } .Bone1 { } } } } } } } }";
const char* const kTwoTop = "{ .Scene { .Childs { .Walker { .Childs { .Skeleton { } } } .Lamp { .Type Light } } } }";
const char* const kNoScene = "{ .Walker { .Childs { .Skeleton { .Childs { .Bone0 { } } } } } }";

// Owns what the references point into. Text stores each resource by pointer, so adding more texts
// does not move earlier ones, and they live as long as the Refs object.
struct Refs {
    anmtest::World anm;
    vdl::gfx::CWorld world;
    std::vector<std::unique_ptr<vdl::res::CUnmanagedRes>> texts;
    vdl::res::CResRef Text(const std::string& text) {
        texts.push_back(gfxtest::ResFromText(text));
        return vdl::res::CResRef(vdl::res::CResLock(texts.back().get()));
    }
};

TEST(CWorld, CheckAnimationShapeTest) {
    Refs r;
    const vdl::res::CResRef character = r.anm.Make("walker.bin", CharacterClip(2, 1.0f));
    const vdl::res::CResRef chain = r.anm.Make("chain.bin", ChainClip(3, 1.0f));
    // The one-node hierarchy names only N0, while the clip goes on to N1 and N2. It still fits,
    // because nodes without a partner are skipped and not counted as a mismatch.
    const struct {
        const char* what;
        vdl::res::CResRef hierarchy, animation;
        bool fits;
    } cases[] = {
        {"a character on a single top node with a single child Skeleton", r.Text(kSkeletal), character, true},
        {"the same without Scene", r.Text(kNoScene), character, true},
        {"a character on two top nodes", r.Text(kTwoTop), character, false},
        {"a plain animation on a skeletal hierarchy", r.Text(kSkeletal), chain, false},
        {"a plain animation on a plain hierarchy", r.Text(ChainHierarchy(3)), chain, true},
        {"names on one side only are passed over", r.Text(ChainHierarchy(1)), chain, true},
        {"no hierarchy", vdl::res::CResRef(), chain, false},
        {"no animation", r.Text(kSkeletal), vdl::res::CResRef(), false},
        {"a resource that is no animation", r.Text(kSkeletal), r.Text(kSkeletal), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.world.CheckAnimation(c.hierarchy, c.animation), c.fits) << c.what;
    }
    const vdl::gfxWorld handle(&r.world);
    // The world is a member of Refs and not made with new. The extra reference keeps the handle's
    // release from being the last one, which would delete it.
    r.world.AddRef();
    EXPECT_TRUE(handle.CheckAnimation(r.Text(kSkeletal), character));
    EXPECT_FALSE(vdl::gfxWorld().CheckAnimation(r.Text(kSkeletal), character)) << "an empty handle";
}

TEST(CWorld, CheckAnimationKeepsTheDepthBound) {
    Refs r;
    // `depth` counts only the N nodes; Root comes on top of them. Six past the limit is over it
    // either way.
    const int depth = int(vdl::gfx::CScnFrame::kMaxResourceDepth) + 6;
    const vdl::res::CResRef deep = r.anm.Make("deep.bin", ChainClip(depth, 1.0f));
    // As deep as the clip and with the same names, so that the walk can follow both sides down. A
    // shorter hierarchy would end it before the bound.
    const vdl::res::CResRef hierarchy = r.Text(ChainHierarchy(depth));
    // Has to exist before the call, since it collects only what is reported during its life.
    vdltest::NotifyCapture notes;
    EXPECT_FALSE(r.world.CheckAnimation(hierarchy, deep)) << "a pair nesting past the bound is refused";
    EXPECT_TRUE(notes.Contains("nests deeper")) << "and reported";
    const int shallow = int(vdl::gfx::CScnFrame::kMaxResourceDepth) - 2;
    const vdl::res::CResRef fits = r.anm.Make("fits.bin", ChainClip(shallow, 1.0f));
    EXPECT_TRUE(r.world.CheckAnimation(r.Text(ChainHierarchy(shallow)), fits)) << "just inside the bound";
}

TEST(CWorld, CompareAnimationsSampleBySample) {
    Refs r;
    // `a` and `same` are separate resources with equal content, so a comparison by identity alone
    // would fail the second check below.
    const vdl::res::CResRef a = r.anm.Make("a.bin", CharacterClip(2, 1.0f));
    const vdl::res::CResRef same = r.anm.Make("same.bin", CharacterClip(2, 1.0f));
    const vdl::res::CResRef other = r.anm.Make("other.bin", ChainClip(2, 1.0f));
    // Same nodes as `other`, with x = 2 instead of 1, so only the sample values can tell them
    // apart.
    const vdl::res::CResRef moved = r.anm.Make("moved.bin", ChainClip(2, 2.0f));
    EXPECT_TRUE(r.world.CompareAnimations(a, a)) << "an animation with itself";
    EXPECT_TRUE(r.world.CompareAnimations(a, same)) << "two files with the same content";
    EXPECT_FALSE(r.world.CompareAnimations(other, moved)) << "a position differs";
    EXPECT_FALSE(r.world.CompareAnimations(a, other)) << "different tables";
    const std::vector<float> two = {0, 0, 0, 1, 0, 0};
    // Writes out the nodes of ChainClip(2) by hand, because ChainClip always makes three samples.
    // The header matches that of `other`, but there are two samples here.
    const vdl::res::CResRef shorter = r.anm.Make(
        "short.bin", "{ " + anmtest::Props(2) + " .AnmHeader [ " + anmtest::Node("Root", 0, -1, 3, "") +
                         anmtest::Node("N0", 2, 0, 2, "") + anmtest::Node("N1", 4, 2, 1, ".Positions 0") +
                         " ] .AnmData { .Positions " +
                         anmtest::Channel("RawFloatSample", anmtest::Bin(two, 12), {0}) + " } }");
    EXPECT_FALSE(r.world.CompareAnimations(other, shorter)) << "different sample counts";
    // Two empty tables count as equal.
    EXPECT_TRUE(r.world.CompareAnimTables(vdl::CPropTableConst(), vdl::CPropTableConst())) << "nothing to compare";
}

}  // namespace
