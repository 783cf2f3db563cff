// The scene content of the game's content folder builds every kind through
// the world.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "GfxResText.h"
#include "TestPaths.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnReflector.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnFrame.h"

using vdl::gfx::CScnFrame;
using vdl::gfx::CWorld;

// Reads the text from the source tree, builds its "Scene" entry as one hierarchy and checks the
// named nodes; the live nodes are counted last, when the root handle is gone.
TEST(SceneContent, KindsHierarchyBuildsEveryKind) {
    std::ifstream file(std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/scene/kinds.txt");
    ASSERT_TRUE(file.good()) << "content/iphone/scene/kinds.txt";
    std::stringstream text;
    text << file.rdbuf();
    auto res = gfxtest::ResFromText(text.str());
    ASSERT_TRUE(res);
    CWorld world;
    {
        // The handle lives in this inner block so that it is released before the live nodes are
        // counted; in the outer scope it would still refer to the hierarchy at that point.
        vdl::gfxScnFrame root(world.CreateEntity("Level", vdl::res::CResLock(res.get())(CWorld::TName("Scene")), nullptr, false));
        ASSERT_FALSE(root.IsEmpty());
        const struct {
            const char* name;
            CScnFrame::eType type;
        } kinds[] = {{"MainCam", CScnFrame::eCamera}, {"SideCam", CScnFrame::eCamera}, {"Sun", CScnFrame::eLight},
                     {"Pool", CScnFrame::eReflector}, {"Marker", CScnFrame::eDummy}, {"Wall", CScnFrame::eFrame},
                     {"Rig", CScnFrame::eFrame}, {"Hand", CScnFrame::eFrame}};
        for (const auto& k : kinds) {
            EXPECT_EQ(k.type, root.FindChild(k.name, true).GetType()) << k.name;
        }
        // The cast is not checked at run time; it rests on the eCamera type compared in the loop
        // above.
        auto* main = static_cast<vdl::gfx::CScnCam*>(root.FindChild("MainCam", false).Get());
        EXPECT_TRUE(main->IsVertical()) << "with an aspect ratio the field of view is vertical";
        EXPECT_FLOAT_EQ(0.6f, main->GetFOV(true));
        EXPECT_FALSE(static_cast<vdl::gfx::CScnCam*>(root.FindChild("SideCam", false).Get())->IsVertical());
        // The expected y is the square root of one half, as in a unit quaternion for a quarter
        // turn about the y axis.
        const auto hand = root.FindChild("Hand", true).GetLocalRot();
        EXPECT_NEAR(0.70710677f, hand.y, 1e-6f) << "unnormalised bone rotations are normalised";
        EXPECT_TRUE(root.Get()->GetNode()->FindChild(CWorld::TName("Rig"))->IsSkeletal());
    }
    EXPECT_EQ(0u, world.GetLiveNodeCount());
}
