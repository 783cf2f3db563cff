// Camera animations: slots created on demand and moved between cameras, the
// animated field of view applied vertically or horizontally, and the frame
// update advancing both animations.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../anm/tests/AnmTestText.h"
#include "../../anm/tests/AnmTestWorld.h"
#include "TestPaths.h"
#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CPropAnim.h"
#include "gfx/CScnAnim.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnCam.h"
#include "gfx/gfxScnFrame.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CResLock.h"

using vdl::gfx::CScnCam;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// Two cameras in one world, for tests that move animations between them. The world is declared
// first because the frames are created from it, and so it is also destroyed after them. A() and
// B() lend plain pointers that rest on the handles a and b.
struct Cameras {
    vdl::gfx::CWorld world;
    vdl::gfxScnFrame a{world.CreateCamera("CamA", vdl::res::CResLock(), nullptr, false)};
    vdl::gfxScnFrame b{world.CreateCamera("CamB", vdl::res::CResLock(), nullptr, false)};
    CScnCam* A() const { return static_cast<CScnCam*>(a.Get()); }
    CScnCam* B() const { return static_cast<CScnCam*>(b.Get()); }
};

TEST(CScnCamAnim, SlotsAreCreatedOnceAndMoveBetweenCameras) {
    Cameras c;
    const vdl::gfxScnCam a(c.A()), b(c.B());
    const vdl::gfxAnimation prop = a.GetPropAnim();
    ASSERT_FALSE(prop.IsEmpty());
    EXPECT_EQ(a.GetPropAnim().Get(), prop.Get()) << "asking twice gives the same animation";
    EXPECT_EQ(prop.Get()->GetRoot(), c.A()->GetNode()) << "bound to the camera's root";
    EXPECT_NE(dynamic_cast<vdl::gfx::CPropAnim*>(prop.Get()), nullptr);
    EXPECT_NE(dynamic_cast<vdl::gfx::CHierarchyAnim*>(a.GetHierarchyAnim().Get()), nullptr);

    b.SetPropAnim(prop);
    EXPECT_EQ(c.B()->GetPropAnimSlot(), prop.Get()) << "taken over";
    EXPECT_EQ(c.A()->GetPropAnimSlot(), nullptr) << "the other camera lets it go";
    EXPECT_EQ(prop.Get()->GetRoot(), c.B()->GetNode()) << "rebound to the new camera";
    // One reference is the local prop handle, the other is the slot of camera B. Had camera A kept
    // its own, the count would be 3.
    EXPECT_EQ(prop.Get()->GetRefCount(), 2u) << "the reference moved with it";
    EXPECT_NE(a.GetPropAnim().Get(), prop.Get()) << "the other camera makes a new one";

    // This one is held by its handle alone and sits in no camera's slot. Passing it does not store
    // it; it empties B's slot, which unbinds what was there.
    vdl::gfxAnimation loose(new vdl::gfx::CPropAnim());
    b.SetPropAnim(loose);
    EXPECT_EQ(c.B()->GetPropAnimSlot(), nullptr) << "an animation no camera holds leaves the slot empty";
    EXPECT_EQ(prop.Get()->GetRoot(), nullptr) << "the dropped animation is unbound";
    // The argument comes from A's property slot, but this call deals in hierarchy slots, so
    // nothing is found to move.
    b.SetHierarchyAnim(a.GetPropAnim());
    EXPECT_EQ(c.B()->GetHierarchyAnimSlot(), nullptr) << "slots move only between the same slots";

    const vdl::gfxScnCam none;
    // An empty handle answers with defaults: an empty animation, and vertical for the
    // field-of-view mode.
    EXPECT_TRUE(none.GetPropAnim().IsEmpty());
    EXPECT_TRUE(none.IsVerticalFovAnimation());
}

TEST(CScnCamAnim, AnimatedFieldOfViewVerticalOrHorizontal) {
    Cameras c;
    CScnCam* cam = c.A();
    cam->SetProjectionFOV(0.6f, 1.5f, 0.5f, 100.0f, true);
    vdl::CPropTable table;
    // The range starts empty at entry 0 of the table. AddAnimProps appends the field of view at 0
    // and the aspect ratio at 1, the two indices used from here on.
    vdl::CPropRange range(table, 0);
    cam->AddAnimProps(range);
    ASSERT_EQ(range.GetSize(), 2u);
    // Converted through the tangent of the half angle: 2 * atan(1.5 * tan(0.3)) = 0.868877.
    EXPECT_NEAR(table.GetValue<float>(0), 0.868877f, 1e-5f) << "fov is offered horizontal";
    EXPECT_FLOAT_EQ(table.GetValue<float>(1), 1.5f);

    const struct {
        bool vertical;
        float verticalFov, horizontalFov;
    } cases[] = {{true, 0.6f, 0.0f}, {false, 0.0f, 0.9f}};
    // The animated value 0.9 is horizontal. In vertical mode it is divided by the animated aspect,
    // 0.9 / 1.5 = 0.6, a plain division and not the tangent conversion above; otherwise it is
    // applied as it is. The 0.0f in each row is not read.
    for (const auto& k : cases) {
        cam->SetProjectionFOV(1.0f, 2.0f, 0.5f, 100.0f, true);
        cam->SetVerticalFovAnimation(k.vertical);
        table.SetValue<float>(0, 0.9f);
        table.SetValue<float>(1, 1.5f);
        // The update acts on a range marked as modified. Marking the field of view is enough for
        // the aspect at entry 1 to be used as well.
        table.SetModified(0, true);
        cam->OnAnimUpdate(range);
        if (k.vertical) {
            EXPECT_NEAR(cam->GetFOV(true), k.verticalFov, 1e-6f) << "fov over the animated aspect";
        } else {
            EXPECT_NEAR(cam->GetFOV(false), k.horizontalFov, 1e-6f) << "fov applied horizontally";
        }
        EXPECT_EQ(cam->GetAspect(), 2.0f) << "the camera keeps its own aspect";
        EXPECT_EQ(cam->GetNear(), 0.5f);
        EXPECT_EQ(cam->GetFar(), 100.0f);
        // The projection is put back to 1.0 and the range sent again without a new mark. Were the
        // old mark still in force, the animated field of view would return.
        cam->SetProjectionFOV(1.0f, 2.0f, 0.5f, 100.0f, true);
        cam->OnAnimUpdate(range);
        EXPECT_EQ(cam->GetFOV(true), 1.0f) << "an unchanged range leaves the projection";
    }
}

// A clip of 30 samples on node `name`: fov 0.9 + 0.01 k, aspectratio 1.5.
std::string CameraClip(const std::string& name) {
    std::vector<float> fov, aspect;
    // The field of view runs from 0.9 to 1.19 while the aspect stays constant, so the vertical
    // result remains linear in k and can be checked between samples.
    for (int k = 0; k < 30; ++k) {
        fov.push_back(0.9f + 0.01f * float(k));
        aspect.push_back(1.5f);
    }
    return "{ " + anmtest::Props(30) + " .AnmHeader [ " + anmtest::Node(name, 0, -1, 1, ".fov 0 .aspectratio 0") +
           " ] .AnmData { .fov " + anmtest::Channel("RawFloatSample", anmtest::Bin(fov), {0}) + " .aspectratio " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(aspect), {0}) + " } }";
}

TEST(CScnCamAnim, UpdateAdvancesThePlayingClip) {
    anmtest::World world;
    Cameras c;
    CScnCam* cam = c.A();
    cam->SetProjectionFOV(1.0f, 2.0f, 0.5f, 100.0f, true);
    cam->Update(0.0166f);
    EXPECT_EQ(cam->GetFOV(true), 1.0f) << "no animations: nothing happens";
    const vdl::res::CResRef clip = world.Make("camclip.bin", CameraClip("CamA"));
    const vdl::gfxScnCam handle(cam);
    vdl::anmSourceInfo source;
    source.loop = false;
    // The same clip plays in both slots, which shows that one Update moves the property and the
    // hierarchy animation alike.
    handle.GetPropAnim().SetAnimation(clip, source);
    handle.GetHierarchyAnim().SetAnimation(clip, source);
    cam->Update(0.0166f);
    // 0.0166 s is 16.6 ms, and the fraction is cut off.
    EXPECT_EQ(handle.GetPropAnim().GetAnimState().GetAnimTime(), 16) << "seconds to ms, truncated";
    EXPECT_EQ(handle.GetHierarchyAnim().GetAnimState().GetAnimTime(), 16);
    cam->Update(0.5f);
    // 30 samples have 29 intervals between them, hence the factor 29. At k = 10, for example, the
    // clip gives 1.0 and the camera 1.0 / 1.5 = 0.667.
    const float k = handle.GetPropAnim().GetAnimState().GetAnimAverage() * 29.0f;
    EXPECT_NEAR(cam->GetFOV(true), (0.9f + 0.01f * k) / 1.5f, 1e-5f);
    EXPECT_EQ(cam->GetAspect(), 2.0f);
    c.a = vdl::gfxScnFrame();
}

// The generator's camera clip: fov 0.9 + 0.01 k over aspect ratio 1.5.
TEST(CScnCamAnim, GeneratedCameraClip) {
    anmtest::World world;
    vdl::gfx::CWorld scene;
    const vdl::gfxScnFrame frame(scene.CreateCamera("Camera", vdl::res::CResLock(), nullptr, false));
    CScnCam* cam = static_cast<CScnCam*>(frame.Get());
    cam->SetProjectionFOV(1.0f, 2.0f, 0.5f, 100.0f, true);
    std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/anim/camera.txt");
    std::stringstream text;
    text << in.rdbuf();
    const vdl::res::CResRef clip = world.Make("camera.bin", text.str());
    const vdl::gfxScnCam handle(cam);
    vdl::anmSourceInfo source;
    source.loop = false;
    handle.GetPropAnim().SetAnimation(clip, source);
    // A step of zero still applies the clip, at its first sample, without moving the time.
    cam->Update(0.0f);
    EXPECT_NEAR(cam->GetFOV(true), 0.6f, 1e-6f) << "fov 0.9 over aspect ratio 1.5";
    cam->Update(0.5f);
    const float k = handle.GetPropAnim().GetAnimState().GetAnimAverage() * 29.0f;
    // Makes sure that time has moved on; otherwise the next check could pass on the first sample
    // again.
    EXPECT_GT(k, 0.0f);
    EXPECT_NEAR(cam->GetFOV(true), (0.9f + 0.01f * k) / 1.5f, 1e-5f);
}

}  // namespace
