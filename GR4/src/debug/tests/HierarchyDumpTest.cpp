/*
 * A small scene of four nodes is built from text, and the two text dumps and the drawing are run
 * on it. Text lines are gathered through a sink, and drawing calls through a RecordingDebugObj.
 * The expected values follow from the rig's half turn and offsets, so a change to the rig text
 * changes the numbers in all three tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "debug/tests/support/HierarchyDump.h"
#include "GfxResText.h"
#include "gfx/CWorld.h"
#include "vdltest/RecordingDebugObj.h"

using vdl::gfxScnFrame;

namespace {

// Root "Rig" at (0, 0, 1), turned half round about z (exact in float);
// "Arm" one unit along its local x, with "Hand" below it; "Leg" after "Arm".
// Dummies, so that every node keeps its identity between walks.
const char* const kRig = R"(
{ .Scene { .Type Primitive .Properties { .Position <0. 0. 1.> .Rotation <0. 0. 1. 0.> }
    .Childs {
      .Arm { .Type Primitive .Properties { .Position <1. 0. 0.> }
             .Childs { .Hand { .Type Primitive .Properties { .Position <0. 0. -0.5> } } } }
      .Leg { .Type Primitive .Properties { .Position <0. 0. -1.> .Rotation <0.38268343 0. 0. 0.9238795> } } } } }
)";

// The context is the test's vector. The line is copied into a string because the dump's buffer
// does not outlive the walk.
void Collect(const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

// Printing the pointer with the same %p as the dumps makes the comparison independent of how the
// platform writes pointers.
std::string Id(const gfxScnFrame& frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(frame.Get()));
    return text;
}

// The fixture owns the resource, the world and the root handle. Members are destroyed in reverse
// order, so the world goes before the resource its entity was created from, and TearDown empties
// the root handle while both still exist.
class HierarchyDump : public ::testing::Test {
protected:
    void SetUp() override {
        mRes = gfxtest::ResFromText(kRig);
        // A fatal failure here leaves SetUp before the resource is used, and the test body is then
        // not run.
        ASSERT_TRUE(mRes);
        mRoot = gfxScnFrame(
            mWorld.CreateEntity("Rig", vdl::res::CResLock(mRes.get())(vdl::gfx::CWorld::TName("Scene")), nullptr, false));
        ASSERT_FALSE(mRoot.IsEmpty());
    }
    void TearDown() override { mRoot = gfxScnFrame(); }
    // "Hand" is a grandchild of the root, so the search has to reach below the direct children.
    gfxScnFrame Find(const char* name) const { return mRoot.FindChild(name, true); }

    std::unique_ptr<vdl::res::CUnmanagedRes> mRes;
    vdl::gfx::CWorld mWorld;
    gfxScnFrame mRoot;
};

}  // namespace

TEST_F(HierarchyDump, PositionLinesWalkChildrenInOrder) {
    std::vector<std::string> lines;
    vdl::GR4::LogHierarchyPositions(mRoot, 0, &Collect, &lines);
    // The half turn sends Arm's local (1, 0, 0) to -1 in x, giving (-1, 0, 1). Hand hangs 0.5
    // below that, at z = 0.5, and Leg one below the root, at z = 0. Indent, name and padding add
    // up to 50 characters on each line, as in 4 + 4 + 42 for Hand.
    const std::vector<std::string> expected = {
        "Rig" + std::string(47, ' ') + "           0           0           1   [" + Id(mRoot) + "]",
        "  Arm" + std::string(45, ' ') + "          -1           0           1   [" + Id(Find("Arm")) + "]",
        "    Hand" + std::string(42, ' ') + "          -1           0         0.5   [" + Id(Find("Hand")) + "]",
        "  Leg" + std::string(45, ' ') + "           0           0           0   [" + Id(Find("Leg")) + "]",
    };
    EXPECT_EQ(lines, expected) << "world positions, two spaces per level, the name field shrinking with the indent";
    vdl::GR4::LogHierarchyPositions(mRoot, 0);  // the game's call: the lines go nowhere
}

TEST_F(HierarchyDump, RotationLinesGiveLocalYawAndPitchInDegrees) {
    std::vector<std::string> lines;
    vdl::GR4::LogHierarchyRotations(mRoot, 4, &Collect, &lines);
    ASSERT_EQ(lines.size(), 4u);
    // Each angle in a field of 12, a space between and before the identity.
    EXPECT_EQ(lines[0], "    Rig" + std::string(43, ' ') + "         180           90 " + Id(mRoot));
    // An unrotated node reads yaw 0 and pitch -90. Leg is turned 45 degrees about x (0.38268343 is
    // the sine of 22.5 degrees), so its pitch is -90 - 45 = -135.
    EXPECT_EQ(lines[1], "      Arm" + std::string(41, ' ') + "           0          -90 " + Id(Find("Arm")))
        << "the local rotation, not the parent's";
    EXPECT_EQ(lines[3], "      Leg" + std::string(41, ' ') + "           0         -135 " + Id(Find("Leg")));
}

TEST_F(HierarchyDump, DrawsAxesShrinkingWithDepthAndWhiteLinesToChildren) {
    // This call has to come before the recorder is declared, while there is no object to draw
    // with.
    vdl::GR4::DrawHierarchy(mRoot, 0);  // no drawing object: nothing, no crash
    vdltest::RecordingDebugObj recorder;
    vdl::GR4::DrawHierarchy(mRoot, 0);
    std::vector<std::string> ops;
    for (const vdltest::TDebugCall& call : recorder.mCalls) ops.push_back(call.mOp);
    EXPECT_EQ(ops, (std::vector<std::string>{"DrawAxisM", "DrawLine3", "DrawAxisM", "DrawLine3", "DrawAxisM",
                                             "DrawLine3", "DrawAxisM"}))
        << "node axes, then per child its line and its own drawing";
    // The recorded order is Rig, Arm, Hand, Leg, so the first three entries are at depths 0, 2 and
    // 4.
    const auto axes = recorder.Of("DrawAxisM");
    ASSERT_EQ(axes.size(), 4u);
    EXPECT_FLOAT_EQ(axes[0].mValues.back(), 1.0f) << "depth 0";
    EXPECT_FLOAT_EQ(axes[1].mValues.back(), 10.0f / 12.0f) << "depth 2";
    EXPECT_FLOAT_EQ(axes[2].mValues.back(), 10.0f / 14.0f) << "depth 4";
    EXPECT_FLOAT_EQ(axes[0].mValues[3], 0.0f);
    EXPECT_FLOAT_EQ(axes[0].mValues[11], 1.0f) << "the world transform's translation";
    const auto lines = recorder.Of("DrawLine3");
    ASSERT_EQ(lines.size(), 3u);
    // Values 0 to 5 of a line are its two end points, and the colour starts at index 6.
    EXPECT_EQ(std::vector<float>(lines[2].mValues.begin() + 6, lines[2].mValues.end()),
              (std::vector<float>{1, 1, 1, 1}))
        << "white";
    EXPECT_EQ(std::vector<float>(lines[0].mValues.begin(), lines[0].mValues.begin() + 6),
              (std::vector<float>{0, 0, 1, -1, 0, 1}))
        << "from the rig to the arm, in world space";
    // The first recorder is still alive here, so the check relies on the newer one being found
    // first.
    vdltest::RecordingDebugObj deeper;
    vdl::GR4::DrawHierarchy(mRoot, 10);
    EXPECT_FLOAT_EQ(deeper.Of("DrawAxisM")[0].mValues.back(), 0.5f) << "depth 10";
}
