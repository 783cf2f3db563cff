// Mirrored cameras of planar reflectors: the eye, view-projection and texture
// matrices against fixtures/mirror_view.py (double precision), the mirror
// plane on the near clip plane, a point and its reflection on one texel, a
// rotated reflector's plane through its rotated centre, the object lists
// of several reflectors, and the mirrors kept by the entries.
#include "gfx/CPlannarReflectorsPhase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GfxResText.h"
#include "MesaPrediction.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnReflector.h"
#include "gfx/CWorld.h"
#include "gfx/gfxScnCam.h"
#include "gfx/gfxScnFrame.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;
using gfx::CPlannarReflectorsPhase;

namespace {

// Plain numbers, so that the same camera can be given both to the engine and to the Python script.
struct TCamera {
    V3 eye, target, up;
    float fovy, aspect, zNear, zFar;
};

// The camera's view and projection as the engine's camera builds them.
gfxScnCam MakeCamera(gfx::CWorld& world, const TCamera& c) {
    gfxScnCam camera(world.CreateCamera("cam", res::CResLock(), nullptr, false));
    camera.Get()->SetProjectionFOV(c.fovy, c.aspect, c.zNear, c.zFar, true);
    camera.Get()->SetView(c.eye, c.target, c.up);
    return camera;
}

// Passes 19 numbers in a fixed order: eye, target, up, the four projection values, centre and
// normal. The rows that come back are the mirrored eye, the view-projection and the texture
// matrix, in that order. The caller has to check for three rows before it indexes them.
std::vector<std::vector<double>> Reference(const TCamera& c, const V3& centre, const V3& normal) {
    std::ostringstream args;
    // Nine significant digits carry a float over without loss. The script thus works from the
    // engine's value, 0.600000024 for 0.6f, and not from the rounder decimal.
    args.precision(9);
    for (const V3& v : {c.eye, c.target, c.up}) args << v.x << ' ' << v.y << ' ' << v.z << ' ';
    args << c.fovy << ' ' << c.aspect << ' ' << c.zNear << ' ' << c.zFar << ' ';
    for (const V3& v : {centre, normal}) args << v.x << ' ' << v.y << ' ' << v.z << ' ';
    std::vector<std::vector<double>> out;
    for (const auto& row : gfxtest::PredictCells("mirror_view.py", args.str())) {
        out.emplace_back();
        // std::stod throws on a cell that is not a number, which fails the test instead of
        // comparing against garbage.
        for (const std::string& cell : row) out.back().push_back(std::stod(cell));
    }
    return out;
}

// With w = 1 the vector is transformed as a point. The result is not yet divided by w, which the
// clip tests below need.
GVec4<float> Clip(const GMat4x4<float>& m, const V3& p) { return m * GVec4<float>(p.x, p.y, p.z, 1.0f); }

// The tolerance is absolute up to a magnitude of 1 and relative beyond it: an expected 50 may be
// off by 0.005. The size check comes first because the loop indexes the row without one.
void ExpectMatrixNear(const std::vector<double>& want, const GMat4x4<float>& got, const char* what) {
    ASSERT_EQ(16u, want.size()) << what;
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_NEAR(want[i], got[i], 1e-4 * std::max(1.0, std::fabs(want[i]))) << what << " element " << i;
}

// The eyes are at heights 5, 2 and 9, so they lie in front of the first three planes of the
// reference test and behind the one at z = 20.
const TCamera kCameras[] = {
    {V3(0, -10, 5), V3(0, 0, 0), V3(0, 0, 1), 1.0f, 1.5f, 1.0f, 100.0f},
    {V3(3, 4, 2), V3(-1, 0, 0.5f), V3(0, 0, 1), 0.8f, 1.0f, 0.5f, 50.0f},
    {V3(-6, 2, 9), V3(1, 1, -1), V3(0, 0, 1), 1.2f, 0.75f, 0.1f, 200.0f},
};

}  // namespace

TEST(PlannarReflectorsPhase, MirrorMatchesThePythonReference) {
    gfx::CWorld world;
    const struct {
        V3 centre, normal;
        const char* what;
    } planes[] = {
        {V3(0, 0, 0), V3(0, 0, 1), "floor through the origin"},
        {V3(1, 2, -1), V3(0, 0, 1), "lowered floor"},
        {V3(0, 0, 1), V3(0.6f, 0, 0.8f), "tilted plane"},
        {V3(0, 0, 20), V3(0, 0, 1), "camera below the plane: the projection is kept"},
    };
    for (const TCamera& c : kCameras) {
        const gfxScnCam handle = MakeCamera(world, c);
        gfx::CScnCam* camera = handle.Get();
        // Mirror takes the eye and the view separately and both must describe the same camera, so
        // the view is read back from the camera that was set up with this eye.
        GMat4x4<float> view;
        camera->GetView(view);
        for (const auto& p : planes) {
            SCOPED_TRACE(p.what);
            const auto want = Reference(c, p.centre, p.normal);
            ASSERT_EQ(3u, want.size()) << "mirror_view.py ran";
            // A new entry for each pair of camera and plane, so no result can be left over from
            // the pair before.
            CPlannarReflectorsPhase::CReflector entry;
            CPlannarReflectorsPhase::Mirror(c.eye, view, camera->GetProj(), p.centre, p.normal, entry);
            for (unsigned k = 0; k < 3; ++k) EXPECT_NEAR(want[0][k], entry.mEye[k], 1e-4) << "eye " << k;
            ExpectMatrixNear(want[1], entry.mViewProj, "view-projection");
            ExpectMatrixNear(want[2], entry.mTexProj, "texture matrix");
        }
    }
}

TEST(PlannarReflectorsPhase, PlaneOnTheNearPlaneAndMirrorPairsOnOneTexel) {
    gfx::CWorld world;
    const TCamera& c = kCameras[0];
    const gfxScnCam handle = MakeCamera(world, c);
    gfx::CScnCam* camera = handle.Get();
    GMat4x4<float> view;
    camera->GetView(view);
    // The centre is off the origin but still at z = 0; which point of the plane is given must not
    // matter to the mirror.
    const V3 centre(0.5f, -1, 0), normal(0, 0, 1);
    CPlannarReflectorsPhase::CReflector entry;
    CPlannarReflectorsPhase::Mirror(c.eye, view, camera->GetProj(), centre, normal, entry);
    // Mirrored in z = 0, the height 5 becomes 2 * 0 - 5 = -5.
    EXPECT_NEAR(-5.0f, entry.mEye.z, 1e-5f) << "the eye mirrored below the floor";

    for (const V3& onPlane : {V3(0, 0, 0), V3(2, 3, 0), V3(-4, 1, 0), V3(1, -3, 0)}) {
        // The near plane of this clip space is z = -w. The points are spread over the floor, since
        // a near plane that only touched the floor at the centre would pass with a single point.
        const GVec4<float> clip = Clip(entry.mViewProj, onPlane);
        EXPECT_NEAR(-clip.w, clip.z, 1e-4f * std::fabs(clip.w)) << "a plane point lies on the near plane";
    }
    // Without this clipping, things under the mirror would show up in the reflection image, as the
    // mirrored eye looks up from below them.
    const GVec4<float> below = Clip(entry.mViewProj, V3(0, 0, -1));
    EXPECT_LT(below.z, -below.w) << "a point below the mirror is clipped";

    // The camera sees the reflection of x where the line from its eye to
    // x's mirror image meets the plane; that surface point and x fall on one
    // texel of the reflection image.
    for (const V3& x : {V3(0, 0, 2), V3(1.5f, 2, 0.5f), V3(-2, 4, 3)}) {
        const V3 image(x.x, x.y, -x.z);
        const V3 d = image - c.eye;
        // For x = (0, 0, 2) the image is (0, 0, -2) and d is (0, 10, -7), so t = 5/7 and the
        // surface point is about (0, -2.857, 0).
        const float t = -c.eye.z / d.z;
        const V3 surface = c.eye + d * t;
        const GVec4<float> a = Clip(entry.mTexProj, x), b = Clip(entry.mTexProj, surface);
        // The division by w comes before the comparison, because the two points lie at different
        // depths along the same ray from the mirrored eye. The tolerance is half a texel of an
        // image 256 wide.
        EXPECT_NEAR(a.x / a.w, b.x / b.w, 0.5f / 256.0f) << "u of " << x.x << " " << x.y << " " << x.z;
        EXPECT_NEAR(a.y / a.w, b.y / b.w, 0.5f / 256.0f) << "v";
        EXPECT_EQ(0.0f, a.z) << "the texture matrix drops z";
    }
}

TEST(PlannarReflectorsPhase, RotatedReflectorPlanePassesThroughItsRotatedCentre) {
    // A quarter turn about x carries the normal (0, 0, 1) to (0, -1, 0) and
    // the centre (0, 0, 2) to (0, 2, 0) about the node at (0, 5, 0).
    auto res = gfxtest::ResFromText(R"({ .Scene { .Type Primitive .Childs {
        .Wall { .Type Reflector .Properties { .Position <0. 5. 0.> .Rotation <0.70710677 0. 0. 0.70710677>
                 .Normal <0. 0. 1.> .Tangent <1. 0. 0.> .Bitangent <0. 1. 0.> .Center <0. 0. 2.>
                 .Width 4. .Height 4. } } } } })");
    ASSERT_TRUE(res);
    gfx::CWorld world;
    gfxScnFrame root(world.CreateEntity("Top", res::CResLock(res.get())(gfx::CWorld::TName("Scene")), nullptr, false));
    ASSERT_FALSE(root.IsEmpty());
    gfxScnFrame wall = root.FindChild("Wall", false);
    ASSERT_EQ(gfx::CScnFrame::eReflector, wall.GetType());
    // The cast is sound only because the type was asserted just before.
    const auto* reflector = static_cast<const gfx::CScnReflector*>(wall.Get());
    const V3 centre = reflector->GetWorldCenter();
    // The quarter turn about x takes the centre (0, 0, 2) to (0, -2, 0), and the node's y of 5
    // leaves 3.
    ASSERT_NEAR(3.0f, centre.y, 1e-5f);
    ASSERT_NEAR(0.0f, centre.z, 1e-5f);

    // The eye is at y = -4 and the turned normal points to -y, so the camera is 7 units in front
    // of the mirror.
    const TCamera c{V3(1, -4, 1), V3(0, 10, 0), V3(0, 0, 1), 1.0f, 1.0f, 0.5f, 100.0f};
    const gfxScnCam handle = MakeCamera(world, c);
    gfx::CScnCam* camera = handle.Get();
    CPlannarReflectorsPhase phase;
    CPlannarReflectorsPhase::CResult result;
    EXPECT_TRUE(phase.Execute(camera, {wall.Get()}, result));
    ASSERT_EQ(1u, result.GetCount());
    const CPlannarReflectorsPhase::CReflector& entry = *result.Begin();
    // 2 * 3 - (-4) gives a mirrored eye at y = 10.
    EXPECT_NEAR(2 * 3.0f - c.eye.y, entry.mEye.y, 1e-4f) << "mirrored in the plane y = 3";
    // All three points have y = 3 but differ in x and z, so they test the plane's direction as
    // well as its position.
    for (const V3& p : {centre, V3(2, 3, 1), V3(-1, 3, -2)}) {
        const GVec4<float> clip = Clip(entry.mViewProj, p);
        EXPECT_NEAR(-clip.w, clip.z, 1e-4f * std::fabs(clip.w)) << "on the rotated plane";
    }
    // A mirror that turned the normal but not the centre would use the plane y = 5, and this point
    // would then land on the near plane.
    const V3 unrotated = V3(0, 5, 0) + reflector->mCenter;  // (0, 5, 2): off the plane
    const GVec4<float> off = Clip(entry.mViewProj, unrotated);
    EXPECT_GT(std::fabs(off.z + off.w), 0.01f) << "the unrotated centre is not on the near plane";
}

TEST(PlannarReflectorsPhase, EntriesCarryTheirOwnObjectsAndAreReused) {
    auto res = gfxtest::ResFromText(R"({ .Scene { .Type Primitive .Childs {
        .A { .Type Reflector .Properties { .Normal <0. 0. 1.> .Width 2. .Height 2. } .Childs {
             .A1 { .Type Object } .A2 { .Type Dummy .Childs { .A3 { .Type Object } } } } }
        .B { .Type Reflector .Properties { .Position <0. 0. -3.> .Normal <0. 0. 1.> .Width 2. .Height 2. } }
        .C { .Type Object } } } })");
    ASSERT_TRUE(res);
    gfx::CWorld world;
    gfxScnFrame root(world.CreateEntity("Top", res::CResLock(res.get())(gfx::CWorld::TName("Scene")), nullptr, false));
    ASSERT_FALSE(root.IsEmpty());
    // The pointers come from temporary handles; the tree below root is what keeps the frames
    // alive.
    const gfx::CScnFrame* a = root.FindChild("A", false).Get();
    const gfx::CScnFrame* b = root.FindChild("B", false).Get();
    const gfx::CScnFrame* objectC = root.FindChild("C", false).Get();
    ASSERT_TRUE(a && b && objectC);
    const TCamera c{V3(0, -5, 5), V3(0, 0, 0), V3(0, 0, 1), 1.0f, 1.0f, 0.5f, 100.0f};
    const gfxScnCam handle = MakeCamera(world, c);
    gfx::CScnCam* camera = handle.Get();

    CPlannarReflectorsPhase phase;
    CPlannarReflectorsPhase::CResult result;
    // The plain object comes first in the list, so an entry's index follows the reflectors and not
    // the positions in the list.
    phase.Execute(camera, {objectC, a, b}, result);
    ASSERT_EQ(2u, result.GetCount()) << "one entry per reflector; the object is none";
    const auto& first = result.Begin()[0];
    const auto& second = result.Begin()[1];
    EXPECT_EQ(a, first.mReflector);
    ASSERT_EQ(2u, first.mObjects.size()) << "the objects below A, pre-order, through the dummy";
    // A2 is only a dummy: the walk goes on through it to A3 but does not list it.
    EXPECT_EQ(gfx::CWorld::TName("A1"), first.mObjects[0]->GetName());
    EXPECT_EQ(gfx::CWorld::TName("A3"), first.mObjects[1]->GetName());
    EXPECT_EQ(b, second.mReflector);
    EXPECT_TRUE(second.mObjects.empty()) << "a reflector without objects still has its entry";
    EXPECT_NE(first.mViewProj, second.mViewProj) << "planes at different heights";

    // Entry 0 held A and its two objects a moment ago and now serves B, so leftovers would show
    // here.
    phase.Execute(camera, {b}, result);
    ASSERT_EQ(1u, result.GetCount());
    EXPECT_EQ(b, result.Begin()->mReflector);
    EXPECT_TRUE(result.Begin()->mObjects.empty()) << "a reused entry starts empty";
    // The storage keeps its two entries while the count is one. Readers must go by GetCount, as
    // the entries past it are stale.
    EXPECT_EQ(2u, result.mEntries.size()) << "entries only grow";
}

// The entries' kept mirrors against Mirror over a random walk of the camera
// and the reflectors' nodes and normals, most steps still and some moving a
// single bit; two reflectors share one plane, as a pool and a pond may.
TEST(PlannarReflectorsPhase, KeptMirrorsMatchTheMirrorWorkedOutEveryTime) {
    // A reaches the plane z = -1 through its centre and B through its node's position, so the
    // planes are equal while the centres differ.
    auto res = gfxtest::ResFromText(R"({ .Scene { .Type Primitive .Childs {
        .A { .Type Reflector .Properties { .Center <0. 0. -1.> .Normal <0. 0. 1.> .Width 4. .Height 4. } }
        .B { .Type Reflector .Properties { .Position <4. -1.5 -1.> .Normal <0. 0. 1.> .Width 2. .Height 2. } } } } })");
    ASSERT_TRUE(res);
    gfx::CWorld world;
    gfxScnFrame root(world.CreateEntity("Top", res::CResLock(res.get())(gfx::CWorld::TName("Scene")), nullptr, false));
    ASSERT_FALSE(root.IsEmpty());
    auto* a = static_cast<gfx::CScnReflector*>(root.FindChild("A", false).Get());
    auto* b = static_cast<gfx::CScnReflector*>(root.FindChild("B", false).Get());
    ASSERT_TRUE(a && b && a->GetNode() && b->GetNode());
    TCamera c{V3(0, -8, 3), V3(0, 0, 0), V3(0, 0, 1), 0.9f, 1.0f, 0.5f, 50.0f};
    const gfxScnCam handle = MakeCamera(world, c);
    gfx::CScnCam* camera = handle.Get();

    // The fixed seed repeats the same sequence of draws, so a failing round can be reached again.
    std::mt19937 rng(808);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    CPlannarReflectorsPhase phase;
    // Both live outside the loop on purpose: the mirrors kept from earlier rounds are what is
    // being tested.
    CPlannarReflectorsPhase::CResult result;
    for (int round = 0; round < 600; ++round) {
        gfx::CScnReflector* moved = rng() % 2 == 0 ? a : b;
        // Six of the nine cases change something and the other three leave everything as it was,
        // so both a kept mirror and a renewed one are met often.
        switch (rng() % 9) {
            // nextafter gives the neighbouring float, the smallest change there is. A check for
            // changed inputs that allowed a tolerance would miss it and keep an old mirror.
            case 0: c.eye.x = std::nextafter(c.eye.x, 100.0f); break;
            case 1: c.target = V3(unit(rng), unit(rng), unit(rng)); break;
            case 2: c.fovy = std::nextafter(c.fovy, 2.0f); break;
            case 3: moved->GetNode()->SetGlobalPos(V3(unit(rng), unit(rng), unit(rng) - 1.0f)); break;
            case 4: {
                // The z of 4 keeps the axis from having zero length. Scaled by 0.1 and joined with
                // the root of 0.99, it makes a unit quaternion (0.01 + 0.99 = 1) that turns by
                // about 11.5 degrees.
                const V3 axis = Normalize(V3(unit(rng), unit(rng), 4.0f));
                moved->GetNode()->SetGlobalRot(gfx::CHierarchyNode::TQuat(axis.x * 0.1f, axis.y * 0.1f, axis.z * 0.1f,
                                                                          std::sqrt(1.0f - 0.01f)));
                break;
            }
            case 5: moved->mNormal.y = std::nextafter(moved->mNormal.y, 1.0f); break;
            default: break;  // a still frame
        }
        // The camera is set again even in a still round, so what stays the same is its values and
        // not the fact that nobody touched it.
        camera->SetProjectionFOV(c.fovy, c.aspect, c.zNear, c.zFar, true);
        camera->SetView(c.eye, c.target, c.up);
        // Either reflector alone or both, in either order: an entry meets
        // another reflector's plane too.
        std::vector<const gfx::CScnFrame*> frames;
        switch (rng() % 3) {
            case 0: frames = {a, b}; break;
            case 1: frames = {b, a}; break;
            case 2: frames = {rng() % 2 == 0 ? a : b}; break;
        }
        phase.Execute(camera, frames, result);
        ASSERT_EQ(frames.size(), result.GetCount());
        GVec3<float> eye;
        // Execute sees only the camera, so the expected mirror is worked out from the eye and view
        // the camera reports.
        camera->GetEye(eye);
        GMat4x4<float> view;
        camera->GetView(view);
        for (uint32_t k = 0; k < result.GetCount(); ++k) {
            const auto* reflector = static_cast<const gfx::CScnReflector*>(frames[k]);
            CPlannarReflectorsPhase::CReflector expected;
            // The plane is given in world space: the centre as the reflector reports it, and the
            // stored normal turned by the node's global rotation.
            CPlannarReflectorsPhase::Mirror(eye, view, camera->GetProj(), reflector->GetWorldCenter(),
                                            reflector->GetNode()->GetGlobalRot().Rotate(reflector->mNormal), expected);
            const CPlannarReflectorsPhase::CReflector& got = result.Begin()[k];
            // The comparison is bit for bit, since a near-equality test would accept a mirror that
            // is one small step out of date.
            ASSERT_EQ(0, std::memcmp(&expected.mEye, &got.mEye, sizeof got.mEye)) << "eye, round " << round;
            ASSERT_EQ(0, std::memcmp(&expected.mViewProj, &got.mViewProj, sizeof got.mViewProj))
                << "view-projection, round " << round;
            ASSERT_EQ(0, std::memcmp(&expected.mTexProj, &got.mTexProj, sizeof got.mTexProj))
                << "texture matrix, round " << round;
        }
    }
}

// KeptMirror against Mirror with each input moved on its own, by a single
// bit or to a new value, between still calls.
TEST(PlannarReflectorsPhase, KeptMirrorFollowsEveryInput) {
    gfx::CWorld world;
    const gfxScnCam handle = MakeCamera(world, kCameras[1]);
    GVec3<float> eye;
    handle.Get()->GetEye(eye);
    GMat4x4<float> view;
    handle.Get()->GetView(view);
    GMat4x4<float> proj = handle.Get()->GetProj();
    V3 centre(0.5f, -1, 0), normal(0, 0, 1);
    std::mt19937 rng(909);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Carried over from round to round, while the expected entry is new each time.
    CPlannarReflectorsPhase::CReflector kept;
    for (int round = 0; round < 800; ++round) {
        // One float is drawn from each of the five inputs, and then one of those five is picked.
        // Changing a single matrix element may leave no real camera behind, which does no harm
        // here: both functions are given the same numbers.
        float* inputs[5] = {&eye[rng() % 3], &view[rng() % 16], &proj[rng() % 16], &centre[rng() % 3],
                            &normal[rng() % 3]};
        float& moved = *inputs[rng() % 5];
        // Half of the rounds change nothing, a quarter move one float to its neighbour, and a
        // quarter move it by up to 0.25 either way.
        switch (rng() % 4) {
            case 0: moved = std::nextafter(moved, 100.0f); break;
            case 1: moved += unit(rng) * 0.25f; break;
            default: break;  // a still call
        }
        CPlannarReflectorsPhase::CReflector expected;
        // Mirror works everything out anew from this round's inputs; KeptMirror gets the same
        // inputs together with the entry it filled last time.
        CPlannarReflectorsPhase::Mirror(eye, view, proj, centre, normal, expected);
        CPlannarReflectorsPhase::KeptMirror(eye, view, proj, centre, normal, kept);
        ASSERT_EQ(0, std::memcmp(&expected.mEye, &kept.mEye, sizeof kept.mEye)) << "eye, round " << round;
        ASSERT_EQ(0, std::memcmp(&expected.mViewProj, &kept.mViewProj, sizeof kept.mViewProj))
            << "view-projection, round " << round;
        ASSERT_EQ(0, std::memcmp(&expected.mTexProj, &kept.mTexProj, sizeof kept.mTexProj))
            << "texture matrix, round " << round;
    }
}
