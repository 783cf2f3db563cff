// Debug drawing of shapes, volumes, geoms, bodies, rigid systems and the
// world, recorded through the kernel's debug drawing interface and checked
// call by call against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PhyMeshFixture.h"
#include "RigidSceneFixture.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/CShapeManager.h"
#include "phy/CUniverse.h"
#include "res/CResLock.h"
#include "vdltest/RecordingDebugObj.h"

using namespace vdl;
using namespace vdl::phy;
using namespace phytest;
using vdltest::RecordingDebugObj;
using vdltest::TDebugCall;

namespace {

using Floats = std::vector<float>;
using Colour = GVec4<float>;

// Stands for a colour that is switched off: a shape call carries a line and a fill colour, and the
// one not asked for is expected as four zeros.
const Floats kZero{0, 0, 0, 0};

// Joins the parts in order into one flat list, the form in which a recorded call holds its
// arguments. The order of the parts must therefore follow the order of the call's arguments.
Floats Cat(std::initializer_list<Floats> parts) {
    Floats out;
    for (const Floats& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Floats C(const Colour& c) { return {c.x, c.y, c.z, c.w}; }

// Rotation of 90 degrees about z, then a move to (1, 2, 3), as a 3 x 4 row-major matrix.
const Floats kTurnedRows{0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
// Built from the same twelve numbers the tests expect back, so the input pose and the expected
// matrix can't drift apart.
col::TMat34 Turned() {
    col::TMat34 m;
    for (unsigned i = 0; i < 12; ++i) m.m[i] = kTurnedRows[i];
    return m;
}
const Floats kIdentityAt0{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
// In the row-major 3 x 4 layout the translation sits at elements 3, 7 and 11, the last of each
// row.
Floats IdentityAt(float x, float y, float z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}; }

// The size check is fatal because the loop indexes both lists. It only leaves this helper, though:
// the calling test goes on with its next check.
void ExpectCall(const TDebugCall& call, const std::string& op, const Floats& values, const std::string& what,
                float tolerance = 1e-5f) {
    EXPECT_EQ(call.mOp, op) << what;
    ASSERT_EQ(call.mValues.size(), values.size()) << what << " (" << call.mOp << ")";
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(call.mValues[i], values[i], tolerance) << what << ", value " << i;
    }
}

// The recorder is not passed to most draw calls: constructing a RecordingDebugObj is enough to
// make it receive them. Where a test has several alive, the newest one gets the calls.
class DebugDraw : public RigidScene {
protected:
    void TearDown() override {
        // The base class goes first, so the scene is torn down while the mesh resources still
        // exist; only then are they released.
        RigidScene::TearDown();
        mMeshes.clear();
    }
    phyGeomGroundTriMesh Ground(const MeshSpec& spec) {
        // The mesh resource is kept in mMeshes, not in a local, since the geom is used after this
        // function returns.
        phyGeomGroundTriMesh g = AddGroundMesh(mWorld, spec, mMeshes);
        EXPECT_TRUE(g.IsOk());
        return g;
    }
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mMeshes;
};

// Two triangles of the square [-1, 1]^2 at z = 0, normals up (or down).
MeshSpec Square(bool down) {
    // The winding sets the normal. 0, 1, 2 runs anticlockwise seen from above, giving +z; swapping
    // the last two indices of a triangle turns it to -z. The vertices are the same either way.
    MeshSpec m;
    m.pos = {Vec(-1, -1, 0), Vec(1, -1, 0), Vec(1, 1, 0), Vec(-1, 1, 0)};
    if (down) {
        m.tris = {Tri{0, 2, 1}, Tri{0, 3, 2}};
    } else {
        m.tris = {Tri{0, 1, 2}, Tri{0, 2, 3}};
    }
    return m;
}

}  // namespace

// Runs four shapes through five flag words. Bit 0 sends the colour to the lines and bit 1 to the
// fill; a shape is still drawn once, with zero colours, when neither is set.
TEST(DebugDrawShapes, EachShapeByColourRouting) {
    TShapeSphere sphere;
    sphere.mRadius = 0.5f;
    TShapeCapsule capsule;
    capsule.mRadius = 0.25f;
    capsule.mHeight = 1.5f;
    TShapeBox box;
    // Different sizes per axis, so that swapped arguments show up.
    box.mHalfSizes = GVec3<float>(1, 2, 3);
    TShapePlane plane;
    const Colour c(0.1f, 0.2f, 0.3f, 0.4f);
    // Corner of the plane's grid: t - 20 x - 20 y with x = (0, 1, 0), y = (-1, 0, 0).
    const Floats grid{21, -18, 3, 0, 1, 0, -1, 0, 0, 40, 40, 40, 40};
    // matrixFirst tells the two argument layouts apart: solid shapes are recorded with their
    // matrix in front, while the plane's grid has its corner and axes already in world space.
    struct Case {
        const IShape* shape;
        std::string op;
        Floats shapeArgs;
        bool matrixFirst;
    };
    const Case cases[] = {
        {&sphere, "DrawSphereM", {0.5f, 10, 10}, true},
        {&capsule, "DrawCapsule", {0.25f, 1.5f, 10, 10}, true},
        {&box, "DrawBox", {1, 2, 3}, true},
        {&plane, "DrawGrid", grid, false},
    };
    // The last route adds a higher bit to bit 0 and expects the same colours as bit 0 alone, so
    // the shape must test single bits and not the whole word.
    const struct {
        int flags;
        Floats line, fill;
    } routes[] = {{0, kZero, kZero}, {1, C(c), kZero}, {2, kZero, C(c)}, {3, C(c), C(c)}, {0x21, C(c), kZero}};
    for (const Case& k : cases) {
        for (const auto& r : routes) {
            // A new recorder for each combination, so the count of one call and index 0 refer to
            // this draw only.
            RecordingDebugObj rec;
            k.shape->DrawDebug(&rec, Turned(), r.flags, c);
            ASSERT_EQ(rec.mCalls.size(), 1u) << k.op;
            const Floats expected = k.matrixFirst ? Cat({kTurnedRows, k.shapeArgs, r.line, r.fill})
                                                  : Cat({k.shapeArgs, r.line, r.fill});
            ExpectCall(rec.mCalls[0], k.op, expected, k.op + " flags " + std::to_string(r.flags));
        }
    }
}

// Five volumes are drawn but only three calls are expected, in the order of drawing.
TEST(DebugDrawShapes, SimpleVolumes) {
    const Colour c(1, 0, 1, 0.5f);
    col::GSphere<3u> sphere;
    sphere.mCenter = col::TVec3(1, 2, 3);
    sphere.mRadius = 2;
    col::GAABB<3u> box;
    box.mMin = col::TVec3(-1, -2, -3);
    box.mMax = col::TVec3(4, 5, 6);
    col::TSweptSphere3 swept;
    swept.mP0 = col::TVec3(0, 0, 1);
    swept.mP1 = col::TVec3(0, 0, 5);
    swept.mRadius = 0.5f;
    RecordingDebugObj rec;
    col::DrawSimpleBV(&rec, col::TSimpleBV3(sphere), c);
    col::DrawSimpleBV(&rec, col::TSimpleBV3(box), c);
    col::DrawSimpleBV(&rec, col::TSimpleBV3(swept), c);
    col::DrawSimpleBV(&rec, col::TSimpleBV3(col::TInfiniteBV()), c);
    const col::TSimpleBV3 none;
    col::DrawSimpleBV(&rec, none, c);
    ASSERT_EQ(rec.mCalls.size(), 3u) << "infinite and none draw nothing";
    ExpectCall(rec.mCalls[0], "DrawSphere", Cat({{1, 2, 3, 2, 10, 10}, C(c), kZero}), "sphere");
    ExpectCall(rec.mCalls[1], "DrawAABB", Cat({{-1, -2, -3, 4, 5, 6}, C(c), kZero}), "box");
    // The capsule's frame: centred on the segment, second axis along it.
    const TDebugCall& cap = rec.mCalls[2];
    ASSERT_EQ(cap.mOp, "DrawCapsule");
    // Twelve matrix values, then radius, height and two subdivision counts, then two colours of
    // four. This must hold before the raw pointer below is indexed.
    ASSERT_EQ(cap.mValues.size(), 12u + 4u + 8u);
    const float* m = cap.mValues.data();
    EXPECT_NEAR(m[3], 0, 1e-6f);
    EXPECT_NEAR(m[7], 0, 1e-6f);
    // The segment runs from z = 1 to z = 5, so its middle is at z = 3.
    EXPECT_NEAR(m[11], 3, 1e-6f);
    EXPECT_NEAR(m[1], 0, 1e-6f);
    EXPECT_NEAR(m[5], 0, 1e-6f);
    // Elements 1, 5 and 9 are the second column of the row-major matrix, here the segment's
    // direction (0, 0, 1).
    EXPECT_NEAR(m[9], 1, 1e-6f);
    // The other two columns complete an orthonormal right-handed frame.
    const GVec3<float> x(m[0], m[4], m[8]), y(m[1], m[5], m[9]), z(m[2], m[6], m[10]);
    EXPECT_NEAR(Dot(x, y), 0, 1e-6f);
    EXPECT_NEAR(Dot(x, z), 0, 1e-6f);
    EXPECT_NEAR(Length(x), 1, 1e-6f);
    // The first and third axes may be turned freely about the segment, so only their relations are
    // tested. A triple product of +1 rules out a mirrored frame.
    EXPECT_NEAR(Dot(Cross(x, y), z), 1, 1e-6f);
    const Floats rest(cap.mValues.begin() + 12, cap.mValues.end());
    // The height is the length of the segment, 5 - 1 = 4, without the round ends.
    EXPECT_EQ(rest, Cat({{0.5f, 4, 10, 10}, C(c), kZero}));
}

TEST_F(DebugDraw, NothingWithoutADebugObjectAndNoVolumeRecomputed) {
    MakeSystem();
    Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    Steps(2);
    phy::CUniverse* w = phyUniverse::GetImp(mWorld);
    // Set by hand as a probe: computing the world volume would clear it, so finding it still set
    // at the end shows that drawing stopped before that work.
    w->mWorldBVDirty = true;
    ASSERT_EQ(krt::dbg::GetFirstGuiDebugObj(), nullptr);
    // The flag words are wide enough to ask for the world's volume as well, which is bit 8 here;
    // otherwise the probe would prove nothing.
    mWorld.DrawDebug(0xFF);
    mCRS.DrawDebug(0xFFF);
    mGround.DrawDebug(0x3E1);
    EXPECT_TRUE(w->mWorldBVDirty);
}

TEST_F(DebugDraw, BodyColourFollowsFrozenKinematicAndLayer) {
    MakeSystem();
    // A new body starts on the system's top layer.
    phyRigidBox resting = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    phyRigidBox kinematic = Box(RVec(0.5f, 0.5f, 0.5f), At(5, 0, 3));
    kinematic.SetKinematic(true);
    phyRigidBox frozen = Box(RVec(0.5f, 0.5f, 0.5f), At(-5, 0, 3));
    // Written straight into the body, and no step follows that could change it before drawing.
    Body(frozen)->mFrozen = true;
    const uint32_t layer = Body(resting)->mLayer;
    // With layer 0 the expected red would be 0, and the colour could not show that the layer is
    // used.
    ASSERT_GT(layer, 0u);

    RecordingDebugObj rec;
    mCRS.DrawDebug(0x2);
    const std::vector<TDebugCall> boxes = rec.Of("DrawBox");
    // Three bodies at x = 0, 5 and -5. The different x values are what the search below relies on.
    ASSERT_EQ(boxes.size(), 3u);
    const struct {
        phyRigid body;
        Colour colour;
        const char* what;
    } cases[] = {
        {resting, Colour(float(layer) / 5.0f, 0, 0, 1), "awake: layer / 5 red"},
        {kinematic, Colour(0, 1, 0, 1), "kinematic: green"},
        {frozen, Colour(1, 1, 1, 1), "frozen: white"},
    };
    for (size_t i = 0; i < 3; ++i) {
        const RVec pos = cases[i].body.GetPos();
        // Bodies are drawn in pool order: each is found by its place.
        const TDebugCall* drawn = nullptr;
        for (const TDebugCall& c : boxes) {
            // Exact comparison works because no step runs in between and the boxes are not
            // rotated: element 3 of the matrix is the same x that GetPos returns.
            if (c.mValues[3] == pos.x) drawn = &c;
        }
        ASSERT_NE(drawn, nullptr) << cases[i].what;
        ExpectCall(*drawn, "DrawBox",
                   Cat({IdentityAt(pos.x, pos.y, pos.z), {0.5f, 0.5f, 0.5f}, C(cases[i].colour), kZero}),
                   cases[i].what);
    }
}

TEST_F(DebugDraw, BodyFramesInertiaBoxVelocitiesAndVolume) {
    MakeSystem(phyCRS::TParams(), false);
    // No step is taken here, and the velocities set below must reach the drawing unchanged.
    mWorld.SetGravity(RVec());
    // A 2 x 4 x 6 box of mass 12: inertia 52, 40, 20 about its axes (trace 112).
    phyRigidBox b = Box(RVec(1, 2, 3), At(1, 2, 3), 12.0f);
    b.SetVel(RVec(0.5f, 0, 0));
    b.SetVelRot(RVec(0, 0, 0.25f));

    RecordingDebugObj rec;
    mCRS.DrawDebug(0x1 | 0x8 | 0x20);
    // Six calls for three frames, one inertia box and two velocity lines, recorded in that order.
    // The indices below depend on it.
    ASSERT_EQ(rec.mCalls.size(), 6u + 1u + 2u);
    const Floats at = IdentityAt(1, 2, 3);
    // Centre of mass, pivot and shape coincide for a box: blue, red, green spheres.
    const Floats fills[3] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        ExpectCall(rec.mCalls[2 * k], "DrawAxisM", Cat({at, {0.5f}}), "axes " + std::to_string(k));
        ExpectCall(rec.mCalls[2 * k + 1], "DrawSphere", Cat({{1, 2, 3, 0.1f, 5, 5}, kZero, fills[k]}),
                   "marker " + std::to_string(k));
    }
    // The half sizes are the square roots of each inertia over the trace, about 0.68, 0.60 and
    // 0.42. The body's longest axis gets the smallest value, since its inertia is the least.
    ExpectCall(rec.mCalls[6], "DrawBox",
               Cat({at,
                    {std::sqrt(52.0f / 112.0f), std::sqrt(40.0f / 112.0f), std::sqrt(20.0f / 112.0f)},
                    {1, 0, 1, 1},
                    {0.5f, 0, 0.5f, 1}}),
               "inertia box");
    // A velocity line starts at the centre of mass and ends at that point plus the velocity: x
    // goes from 1 to 1.5, and for the spin z goes from 3 to 3.25.
    ExpectCall(rec.mCalls[7], "DrawLine3", {1, 2, 3, 1.5f, 2, 3, 1, 0, 1, 0.5f}, "linear velocity");
    ExpectCall(rec.mCalls[8], "DrawLine3", {1, 2, 3, 1, 2, 3.25f, 0, 1, 1, 0.5f}, "angular velocity");

    // The body's geom volume (0x400 with a body bit) is its box.
    RecordingDebugObj volume;
    mCRS.DrawDebug(0x400 | 0x4);
    // Filtered by name, as the body bit draws calls of its own beside the volumes.
    const std::vector<TDebugCall> aabbs = volume.Of("DrawAABB");
    ASSERT_EQ(aabbs.size(), 2u) << "the body's volume, then the system's";
    // Centre (1, 2, 3) less and plus the half sizes (1, 2, 3) gives (0, 0, 0) to (2, 4, 6).
    ExpectCall(aabbs[0], "DrawAABB", Cat({{0, 0, 0, 2, 4, 6}, {1, 0, 1, 0.5f}, kZero}), "body volume", 1e-4f);
}

TEST_F(DebugDraw, LastMotionOfABody) {
    MakeSystem(phyCRS::TParams(), false);
    mWorld.SetGravity(RVec());
    phyRigidSphere s = Sphere(0.5f, At(0, 0, 0));
    s.SetVel(RVec(64, 0, 0));  // one metre per step
    // A single step, so the last motion runs from x = 0 to x = 1 and a point at time t lies at x =
    // t.
    Steps(1);
    const float red = float(Body(s)->mLayer) / 5.0f;
    RecordingDebugObj rec;
    mCRS.DrawDebug(0x4);  // awake: layer / 5 red, the alpha replaced
    const std::vector<TDebugCall> spheres = rec.Of("DrawSphereM");
    ASSERT_EQ(spheres.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The samples are at 0, 0.25, 0.5 and 0.75 of the step, not at its end. Their alpha rises
        // from 0.2 to 0.8, so the latest pose is the most solid.
        const float t = 0.25f * float(i);
        ExpectCall(spheres[i], "DrawSphereM", Cat({IdentityAt(t, 0, 0), {0.5f, 10, 10}, {red, 0, 0, 0.2f * float(i + 1)},
                                                   kZero}),
                   "motion at t = " + std::to_string(t));
    }
}

TEST_F(DebugDraw, ContactPointsWithTheirNormals) {
    MakeSystem();
    Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    Steps(3);
    RecordingDebugObj rec;
    mCRS.DrawDebug(0x80);
    // Splitting the calls by name keeps their order, so entry i of both lists belongs to the same
    // contact.
    const std::vector<TDebugCall> points = rec.Of("DrawPoint3");
    const std::vector<TDebugCall> normals = rec.Of("DrawLine3");
    ASSERT_EQ(points.size(), 4u) << "a box face on the ground: its four corners";
    ASSERT_EQ(normals.size(), 4u);
    for (size_t i = 0; i < points.size(); ++i) {
        const float* p = points[i].mValues.data();
        // The order of the corners is not fixed, so only the distance from the axes is tested.
        EXPECT_NEAR(std::fabs(p[0]), 0.5f, 0.01f);
        EXPECT_NEAR(std::fabs(p[1]), 0.5f, 0.01f);
        EXPECT_NEAR(p[2], 0.0f, 0.01f);
        ExpectCall(points[i], "DrawPoint3", Cat({{p[0], p[1], p[2]}, {1, 1, 0, 1}}), "point");
        // The normal points from the ground (B) to the box (A): up.
        ExpectCall(normals[i], "DrawLine3", Cat({{p[0], p[1], p[2], p[0], p[1], p[2] + 0.25f}, {1, 1, 0, 1}}),
                   "normal");
    }
}

TEST_F(DebugDraw, ContinuousHitDrawsBothGeomsAtTheTimeOfImpact) {
    phyCRS::TParams p;
    // The setting is made twice, here for the system and below in the ball's own flags.
    p.mRequiresCCD = true;
    MakeSystem(p, false);
    mWorld.SetGravity(RVec());
    mWorld.CreateGeomBox(RVec(0.025f, 2, 2), At(0, 0, 0), RPose::Identity(), CGeom::eStatic);
    phyRigid ball = Sphere(0.1f, At(-5, 0, 0));
    // At 1/64 s a step the ball moves 1.5625 m, far more than the wall's 0.05 m. It stands at x =
    // -0.3125 after three steps and would be beyond the wall after the fourth, so ten steps are
    // ample.
    ball.SetVel(RVec(100, 0, 0));
    ball.SetFlags(CRigid::eCanFreeze | CRigid::eRequiresCCD);
    const Colour orange(1, 0.5f, 0, 1);
    for (int step = 0; step < 10; ++step) {
        {
            // Lives in its own block so that it is gone before the step and the next recorder.
            // From the second step on it also shows that a step without a hit left nothing to
            // draw.
            RecordingDebugObj none;
            mCRS.DrawDebug(0x10);
            EXPECT_TRUE(none.mCalls.empty()) << "no continuous hit yet at step " << step;
        }
        Steps(1);
        RecordingDebugObj rec;
        mCRS.DrawDebug(0x10);
        if (rec.mCalls.empty()) continue;
        ASSERT_EQ(rec.mCalls.size(), 2u);
        // The ball where it meets the wall's face (x = -0.025 - 0.1), within the bracket.
        const TDebugCall& a = rec.mCalls[0];
        ASSERT_EQ(a.mOp, "DrawSphereM");
        // The tolerance allows for an impact time that is only bracketed; the next check keeps
        // that error on the near side of the wall.
        EXPECT_NEAR(a.mValues[3], -0.125f, 0.1f);
        EXPECT_LT(a.mValues[3], -0.025f) << "not past the wall's face";
        // The recorded x is used as the expected one, as it was tested just above. The remaining
        // values are compared at the normal tolerance.
        ExpectCall(a, "DrawSphereM", Cat({IdentityAt(a.mValues[3], 0, 0), {0.1f, 10, 10}, C(orange), kZero}),
                   "ball at impact");
        ExpectCall(rec.mCalls[1], "DrawBox", Cat({kIdentityAt0, {0.025f, 2, 2}, C(orange), kZero}), "wall");
        // Beyond the drawing, the ball itself must have been held on the side it came from.
        EXPECT_LT(ball.GetPos().x, 0.0f);
        return;
    }
    // Reached only when no step drew a hit; the first hit returns from the test.
    FAIL() << "no continuous hit drawn";
}

TEST_F(DebugDraw, JointFrames) {
    MakeSystem(phyCRS::TParams(), false);
    phyRigidBox a = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 2));
    ASSERT_TRUE(mCRS.CreateJoint(1, 1, At(0, 0, 2.5f), a).IsOk());
    RecordingDebugObj rec;
    mCRS.DrawDebug(0x100);
    ASSERT_EQ(rec.mCalls.size(), 1u);
    // Position, then the identity rotation as a quaternion with w last, then the axis length. The
    // joint sits on the box's top face, 2 + 0.5 = 2.5.
    ExpectCall(rec.mCalls[0], "DrawAxisQ", {0, 0, 2.5f, 0, 0, 0, 1, 0.5f}, "joint frame");
}

TEST_F(DebugDraw, GeomFramesMotionAndVelocities) {
    MakeSystem(phyCRS::TParams(), false);
    // The second pose puts the shape one metre above the geom's pivot, so the calls below show
    // which of the two frames they use: z = 0 for the pivot, z = 1 for the shape.
    phyGeomSphere g = mWorld.CreateGeomSphere(0.5f, At(0, 0, 0), At(0, 0, 1), CGeom::eSweptBounds);
    // Two metres in 0.5 s gives the 4 m/s that the velocity line shows.
    g.MovePQ(At(2, 0, 0), 0.5f);  // 4 m/s along x
    RecordingDebugObj rec;
    g.DrawDebug(0x20 | 0x40 | 0x80 | 0x100);
    // 0x20 the shape; the flag word routes the colour (bit 0 clear: nothing).
    ASSERT_EQ(rec.mCalls.size(), 1u + 4u + 4u + 2u + 1u);
    ExpectCall(rec.mCalls[0], "DrawSphereM", Cat({IdentityAt(2, 0, 1), {0.5f, 10, 10}, kZero, kZero}), "shape");
    ExpectCall(rec.mCalls[1], "DrawAxisM", Cat({IdentityAt(2, 0, 0), {0.5f}}), "pivot axes");
    ExpectCall(rec.mCalls[2], "DrawSphere", Cat({{2, 0, 0, 0.1f, 5, 5}, kZero, {1, 0, 0, 1}}), "pivot marker");
    ExpectCall(rec.mCalls[3], "DrawAxisM", Cat({IdentityAt(2, 0, 1), {0.5f}}), "shape axes");
    ExpectCall(rec.mCalls[4], "DrawSphere", Cat({{2, 0, 1, 0.1f, 5, 5}, kZero, {0, 1, 0, 1}}), "shape marker");
    for (int i = 0; i < 4; ++i) {
        // Quarter steps of the move from x = 0 to x = 2: 0, 0.5, 1 and 1.5. The end pose is not
        // among them.
        ExpectCall(rec.mCalls[5 + i], "DrawSphereM",
                   Cat({IdentityAt(0.5f * float(i), 0, 1), {0.5f, 10, 10}, kZero, kZero}), "interpolated");
    }
    // From the new position x = 2 to 2 + 4 = 6.
    ExpectCall(rec.mCalls[9], "DrawLine3", {2, 0, 0, 6, 0, 0, 1, 0, 1, 0.5f}, "linear velocity");
    // The move has no rotation, so this line has no length, but it is still drawn.
    ExpectCall(rec.mCalls[10], "DrawLine3", {2, 0, 0, 2, 0, 0, 0, 1, 1, 0.5f}, "angular velocity");
    // Joins the pivot's old and new positions, whereas the velocity lines start at the new one.
    ExpectCall(rec.mCalls[11], "DrawLine3", {0, 0, 0, 2, 0, 0, 1, 0, 0, 0.5f}, "swept path");

    // With the colour routed to lines, the interpolated shapes fade in.
    RecordingDebugObj faded;
    g.DrawDebug(0x81);
    ASSERT_EQ(faded.Of("DrawSphereM").size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The line colour follows twelve matrix values and three sphere arguments, so it takes
        // indices 15 to 18.
        EXPECT_EQ(Floats(faded.mCalls[i].mValues.begin() + 15, faded.mCalls[i].mValues.begin() + 19),
                  Cat({{0, 1, 1, 0.2f * float(i + 1)}}));
    }
}

TEST_F(DebugDraw, GroundMeshShadingEdgesAndMaterials) {
    const Colour yellow(1, 1, 0, 1);
    // 1 / sqrt(3) to five digits, which is enough for the 1e-5 tolerance.
    const float k = 0.57735f;
    struct Case {
        bool down;
        unsigned flags;
        std::string op;
        size_t count;
        Floats line, fill;
    };
    // Up-facing faces turn from the light (k < 0): (colour - 1) k; down-facing get colour k.
    const Case cases[] = {
        {false, 0x22, "DrawTriangle3", 2, kZero, {0, 0, k, 1}},
        {true, 0x22, "DrawTriangle3", 2, kZero, {k, k, 0, 1}},
        {false, 0x23, "DrawTriangle3", 2, {0.5f, 0.5f, 0, 1}, {0, 0, k, 1}},
        {false, 0x21, "DrawLine3", 6, {}, {}},
    };
    for (const Case& c : cases) {
        MakeSystem(phyCRS::TParams(), false);
        phyGeomGroundTriMesh ground = Ground(Square(c.down));
        RecordingDebugObj rec;
        ground.DrawDebug(c.flags);
        ASSERT_EQ(rec.mCalls.size(), c.count) << c.flags;
        for (const TDebugCall& call : rec.mCalls) {
            ASSERT_EQ(call.mOp, c.op);
            if (c.op == "DrawLine3") {
                // The positions are copied from the call itself, so this loop checks only the
                // colour and the number of values. Positions are checked after the loop.
                ExpectCall(call, c.op, Cat({Floats(call.mValues.begin(), call.mValues.begin() + 6), C(yellow)}),
                           "edge");
            } else {
                ExpectCall(call, c.op, Cat({Floats(call.mValues.begin(), call.mValues.begin() + 9), c.line, c.fill}),
                           "face " + std::to_string(c.flags), 1e-5f);
            }
        }
        // Each case builds its own world. Clearing mWorlds as well drops the handle to the
        // destroyed one, so that it is not used again.
        mWorld.Destroy();
        mWorlds.clear();
    }
    // The edges of the first face, in vertex order.
    MakeSystem(phyCRS::TParams(), false);
    phyGeomGroundTriMesh ground = Ground(Square(false));
    {
        RecordingDebugObj rec;
        ground.DrawDebug(0x21);
        ExpectCall(rec.mCalls[0], "DrawLine3", Cat({{-1, -1, 0, 1, -1, 0}, C(yellow)}), "edge 0");
        ExpectCall(rec.mCalls[1], "DrawLine3", Cat({{1, -1, 0, 1, 1, 0}, C(yellow)}), "edge 1");
        // The third edge closes the triangle, from its last vertex back to the first.
        ExpectCall(rec.mCalls[2], "DrawLine3", Cat({{1, 1, 0, -1, -1, 0}, C(yellow)}), "edge 2");
    }
    // Bit 2: each face in its material's debug colour.
    phyMaterial m0 = phyAPI::GetMaterialManager().GetMaterial(0);
    // Set after the ground was made, so drawing must look the colour up and not use one stored at
    // creation.
    m0.SetDebugColor(Colour(0.25f, 0.5f, 0.75f, 1));
    RecordingDebugObj rec;
    ground.DrawDebug(0x24);
    ASSERT_EQ(rec.mCalls.size(), 2u);
    // The second face, vertices 0, 2 and 3. The material colour appears as it is, without the
    // shading used for yellow.
    ExpectCall(rec.mCalls[1], "DrawTriangle3", Cat({{-1, -1, 0, 1, 1, 0, -1, 1, 0}, kZero, {0.25f, 0.5f, 0.75f, 1}}),
               "material colour");
}

TEST_F(DebugDraw, WorldDrawsGeomsSystemsVolumeAndBroadPhase) {
    MakeSystem();  // static ground box, half (100, 100, 0.5) at z = -0.5
    phyGeomSphere moving = mWorld.CreateGeomSphere(0.5f, At(3, 0, 2), RPose::Identity(), 0);
    phyGeomBox disabled = mWorld.CreateGeomBox(RVec(1, 1, 1), At(-3, 0, 2), RPose::Identity(), 0);
    // Disabled before drawing, so it must move from the dynamic group to the disabled one and be
    // drawn there once.
    disabled.SetEnabled(false);
    phyRigidBox body = Box(RVec(0.5f, 0.5f, 0.5f), At(0, 0, 0.5f));
    const float red = float(Body(body)->mLayer) / 5.0f;
    // These flags belong to the rigid system and decide what it draws when the world draws it; the
    // word given to the world does not.
    mCRS.SetDrawDebugFlags(0x2);

    RecordingDebugObj rec;
    mWorld.DrawDebug(1 | 4);
    // Dynamic geoms, static geoms, disabled geoms, then the rigid system's body.
    ASSERT_EQ(rec.mCalls.size(), 4u);
    ExpectCall(rec.mCalls[0], "DrawSphereM", Cat({IdentityAt(3, 0, 2), {0.5f, 10, 10}, {0, 1, 1, 1}, kZero}),
               "dynamic geom: cyan");
    ExpectCall(rec.mCalls[1], "DrawBox", Cat({IdentityAt(0, 0, -0.5f), {100, 100, 0.5f}, {1, 1, 1, 1}, kZero}),
               "static geom: white");
    ExpectCall(rec.mCalls[2], "DrawBox", Cat({IdentityAt(-3, 0, 2), {1, 1, 1}, {0.5f, 0, 0.5f, 1}, kZero}),
               "disabled geom");
    ExpectCall(rec.mCalls[3], "DrawBox", Cat({IdentityAt(0, 0, 0.5f), {0.5f, 0.5f, 0.5f}, {red, 0, 0, 1}, kZero}),
               "body");

    // The world volume holds the ground box and the sphere.
    RecordingDebugObj volume;
    mWorld.DrawDebug(8);
    ASSERT_EQ(volume.mCalls.size(), 1u);
    // The ground gives x and y of 100 and the bottom at z = -1; the sphere gives the top, 2 + 0.5
    // = 2.5. The disabled box reaches z = 3, so the result also shows that it is left out.
    ExpectCall(volume.mCalls[0], "DrawAABB", Cat({{-100, -100, -1, 100, 100, 2.5f}, {1, 0.5f, 0.5f, 1}, kZero}),
               "world volume", 1e-3f);

    // The brute-force broad phase: a static proxy in full colour, others at half.
    RecordingDebugObj bp;
    mWorld.DrawDebug(16);
    unsigned full = 0, half = 0;
    for (const TDebugCall& c : bp.mCalls) {
        // The last eight values of a call are its line and fill colours, so this range is the line
        // colour whatever arguments come before it.
        const Floats colour(c.mValues.end() - 8, c.mValues.end() - 4);
        if (colour == Floats{0, 0, 1, 1}) ++full;
        if (colour == Floats{0, 0, 0.5f, 0.5f}) ++half;
    }
    EXPECT_EQ(full, 1u) << "the static ground";
    EXPECT_EQ(half, 2u) << "the moving sphere and the rigid system";
    // Each call must match one of the two colours, so a further proxy, such as one for the
    // disabled box, would fail here.
    EXPECT_EQ(full + half, bp.mCalls.size());
}

TEST_F(DebugDraw, SpatialHashProxiesAndGrid) {
    phyUniverse::TParams wp;
    wp.broadPhaseType = 1;
    // Made here and not by MakeSystem, to choose the broad phase. It joins mWorlds like the other
    // worlds of the fixture.
    mWorlds.push_back(phyAPI::CreateUniverse(wp));
    mWorld = mWorlds.back();
    mWorld.CreateGeomBox(RVec(1, 2, 3), At(10, 20, 5), RPose::Identity(), 0);
    mWorld.UpdateStep(1.0f / 64.0f);
    RecordingDebugObj rec;
    mWorld.DrawDebug(16);
    // One proxy box and three grid planes.
    ASSERT_EQ(rec.mCalls.size(), 4u);
    // Centre (10, 20, 5) less and plus the half sizes (1, 2, 3).
    ExpectCall(rec.mCalls[0], "DrawAABB", Cat({{9, 18, 2, 11, 22, 8}, {0, 0, 1, 1}, kZero}), "proxy box", 1e-4f);
    // The cast is unchecked and is right only because the world was created with broadPhaseType 1.
    auto* sh = static_cast<bp::CSpatialHashBP*>(phyUniverse::GetImp(mWorld)->mBroadPhase);
    // Extent and cell counts are read from the broad phase, so the test doesn't depend on its
    // default grid.
    const GVec3<float> e = sh->mGridExtent;
    const float n[3] = {float(sh->mNumCells[0]), float(sh->mNumCells[1]), float(sh->mNumCells[2])};
    const Floats grey{0.2f, 0.2f, 0.2f, 1};
    // Origin, two unit axes, the extents along them, then the cell counts. The three calls must
    // pair axis, extent and count in the same way for xy, xz and yz.
    ExpectCall(rec.mCalls[1], "DrawGrid", Cat({{0, 0, 0, 1, 0, 0, 0, 1, 0, e.x, e.y, n[0], n[1]}, grey, kZero}), "xy");
    ExpectCall(rec.mCalls[2], "DrawGrid", Cat({{0, 0, 0, 1, 0, 0, 0, 0, 1, e.x, e.z, n[0], n[2]}, grey, kZero}), "xz");
    ExpectCall(rec.mCalls[3], "DrawGrid", Cat({{0, 0, 0, 0, 1, 0, 0, 0, 1, e.y, e.z, n[1], n[2]}, grey, kZero}), "yz");
}
