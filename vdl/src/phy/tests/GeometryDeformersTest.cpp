// Rope and cloth deformers against a double-precision model of the
// shortest-arc rule written here.
#include "phy/deformers/GeometryDeformers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "phy/res/CCPS_Descriptor.h"

using namespace vdl;
using namespace vdl::phy;
using Vec = GVec3<float>;
using Quat = numeric::TQuaternion<float>;

namespace {

struct DVec {
    double x, y, z;
};
struct DQuat {
    double x, y, z, w;
};
DVec Sub(DVec a, DVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double DDot(DVec a, DVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec DCross(DVec a, DVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Needs a vector of non-zero length, since a zero one would divide to NaN. The ropes and rows here
// keep neighbouring points apart.
DVec DNorm(DVec a) {
    const double l = std::sqrt(DDot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}
// The Hamilton product a b. As a rotation it applies b first and a second, which is why the step
// in ModelStep multiplies from the left.
DQuat Mul(DQuat a, DQuat b) {
    return {a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y, a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
            a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// The first column of the rotation matrix, equal to Rot(q, (1, 0, 0)) for a unit q.
DVec XAxis(DQuat q) { return {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.z * q.w), 2 * (q.x * q.z - q.y * q.w)}; }
// Computes q v q*, where the conjugate stands in for the inverse. This holds for unit quaternions
// only, so the inputs are normalised beforehand.
DVec Rot(DQuat q, DVec v) {
    const DQuat r = Mul(Mul(q, DQuat{v.x, v.y, v.z, 0}), DQuat{-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}
DVec D(const Vec& v) { return {v.x, v.y, v.z}; }
DQuat D(const Quat& q) { return {q.x, q.y, q.z, q.w}; }

// Turns q by the shortest arc that takes unit direction a to unit direction d. The cross product
// gives the axis and the half-angle formulas give the sine and cosine. For a quarter turn c = 0
// and x2 = 1, so s and w are both 0.7071.
DQuat ModelStep(DQuat q, DVec a, DVec d) {
    // Rounding can push the dot product of two unit vectors slightly past 1, and then a square
    // root below would get a negative argument and return NaN.
    const double c = std::max(-1.0, std::min(1.0, DDot(a, d)));
    const DVec x = DCross(a, d);
    const double x2 = DDot(x, x);
    DQuat r{0, 0, 0, 1};
    // x2 is the squared sine of the angle, so the limit 2e-4 is a sine of about 0.014, or 0.8
    // degrees. Below it the cross product gives no reliable axis: nearly equal directions leave
    // the identity, and nearly opposite ones take a fixed half turn about y.
    if (x2 < 2e-4) {
        if (c <= 0) r = {0, 1, 0, 0};
    } else {
        const double s = std::sqrt((1 - c) / 2) / std::sqrt(x2);
        r = {x.x * s, x.y * s, x.z * s, std::sqrt((1 + c) / 2)};
    }
    // The arc is found in world space, so it goes on the left and acts after the orientation so
    // far.
    return Mul(r, q);
}

struct DPose {
    DVec p;
    DQuat q;
};

// Carries one orientation down the rope. Bone i gets it after the turn towards point i + 1, and
// the last bone, with no segment of its own, repeats the one before. With a single bone the loop
// does not run and the root's orientation comes back unchanged.
std::vector<DPose> ModelRope(DQuat root, const std::vector<Vec>& pos, int bones) {
    std::vector<DPose> out(static_cast<size_t>(bones));
    DQuat q = root;
    DVec a = XAxis(q);
    for (int i = 0; i + 1 < bones; ++i) {
        const DVec d = DNorm(Sub(D(pos[size_t(i) + 1]), D(pos[size_t(i)])));
        q = ModelStep(q, a, d);
        out[size_t(i)] = {D(pos[size_t(i)]), q};
        // The next arc starts from the segment's direction and not from q's x axis. The two differ
        // when ModelStep skipped a turn as too small, and the difference is not made up later.
        a = d;
    }
    out[size_t(bones) - 1] = {D(pos[size_t(bones) - 1]), q};
    return out;
}

void ExpectPose(const TPosQuatPhy& got, const DPose& want, double tol, int index) {
    EXPECT_NEAR(got.mPos.x, want.p.x, tol) << "bone " << index;
    EXPECT_NEAR(got.mPos.y, want.p.y, tol) << "bone " << index;
    EXPECT_NEAR(got.mPos.z, want.p.z, tol) << "bone " << index;
    // q and -q are the same rotation, so only the size of the dot product counts. It equals the
    // cosine of half the angle between the two, so it reacts weakly to small errors: a tolerance
    // of 2e-5 admits about 0.013 radians.
    const double dot = got.mQuat.x * want.q.x + got.mQuat.y * want.q.y + got.mQuat.z * want.q.z + got.mQuat.w * want.q.w;
    EXPECT_NEAR(std::fabs(dot), 1.0, tol) << "bone " << index << " orientation";
}

Quat Normalised(Quat q) { return q.Normalized(); }

}  // namespace

TEST(CCurveGD, MatchesTheDoubleModel) {
    struct Case {
        const char* name;
        Quat root;
        std::vector<Vec> positions;
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Vec> bent{Vec()};
    // Each step advances 0.2 to 0.4 along x, so no segment can have zero length.
    for (int i = 1; i < 12; ++i) bent.push_back(bent.back() + Vec(0.3f + 0.1f * u(rng), 0.2f * u(rng), 0.2f * u(rng)));
    const Quat tilted = Normalised(Quat(0.1f, -0.2f, 0.3f, 0.9f));
    const Case cases[] = {
        {"straight along the root's x", Quat::Identity(), {Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 0, 0), Vec(3, 0, 0)}},
        {"first segment against x", Quat::Identity(), {Vec(0, 0, 0), Vec(-1, 0, 0), Vec(-1, 1, 0)}},
        {"one bone", tilted, {Vec(1, 2, 3)}},
        {"bent under a tilted root", tilted, bent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCPS_Descriptor desc;
        desc.mNumBones = int32_t(c.positions.size());
        std::vector<TPosQuatPhy> poses(c.positions.size());
        // The root's orientation goes in through poses[0], the same element that receives bone 0's
        // result, so it must be set before the call.
        poses[0].mQuat = c.root;
        CCurveGD(&desc).ComputeGD(poses.data(), c.positions.data());
        const std::vector<DPose> want = ModelRope(D(c.root), c.positions, desc.mNumBones);
        for (size_t i = 0; i < poses.size(); ++i) ExpectPose(poses[i], want[i], 2e-5, int(i));
    }
}

TEST(CCurveGD, SpecialShapes) {
    CCPS_Descriptor desc;
    desc.mNumBones = 3;
    const std::vector<Vec> straight{Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 0, 0)};
    std::vector<TPosQuatPhy> poses(3);
    CCurveGD(&desc).ComputeGD(poses.data(), straight.data());
    for (const TPosQuatPhy& p : poses) EXPECT_EQ(p.mQuat, Quat::Identity()) << "a straight rope keeps the root's orientation";

    const std::vector<Vec> back{Vec(0, 0, 0), Vec(-1, 0, 0), Vec(-2, 0, 0)};
    poses.assign(3, TPosQuatPhy());
    CCurveGD(&desc).ComputeGD(poses.data(), back.data());
    // An exact comparison works because this case takes the constant half turn and computes no
    // arc. The second segment runs the same way as the first and adds no turn.
    EXPECT_EQ(poses[0].mQuat, Quat(0, 1, 0, 0)) << "an opposite first segment turns half about world y";
}

TEST(CRectangularSurfaceGD, FirstBonesArePinnedAndTheRestFollowTheModel) {
    // Two rows of three bones; external numbers 1 + i B + k name particles
    // 2 + i B + k (particles 0 and 1 are elsewhere).
    const int rows = 2, perRow = 3, n = 8;
    std::vector<TCPSParticle> particles(static_cast<size_t>(n));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.05f, 0.05f);
    for (int i = 0; i < n; ++i) {
        particles[size_t(i)].mPos = Vec(0.2f * float(i % 3), 0.0f, -0.2f * float(i / 3));
        particles[size_t(i)].mRot = Normalised(Quat(u(rng), u(rng), u(rng), 1.0f));
    }
    std::vector<int16_t> map{0, 2, 3, 4, 5, 6, 7, 1};
    CCPS_Descriptor desc;
    desc.mNumParticles = n;
    desc.mParticles = particles.data();
    desc.mMapE2I = map.data();
    desc.mNumBranches = rows;
    desc.mNumBonesPerBranch = perRow;
    desc.mNumBones = n;
    std::vector<Vec> positions(static_cast<size_t>(n));
    // The solved positions hang about 0.3 below the rest positions, so a first bone placed from
    // them instead of from its rest pose would be clearly off.
    for (int i = 0; i < n; ++i) positions[size_t(i)] = particles[size_t(i)].mPos + Vec(u(rng), u(rng), -0.3f + u(rng));
    const TPosQuatPhy root(Vec(1.0f, 2.0f, 3.0f), Normalised(Quat(0.0f, 0.0f, 0.38f, 0.92f)));

    std::vector<TPosQuatPhy> poses(static_cast<size_t>(n));
    poses[0] = root;
    CRectangularSurfaceGD(&desc).ComputeGD(poses.data(), positions.data());

    for (int i = 0; i < rows; ++i) {
        std::vector<int> idx;
        // For the last bone of the second row the external number is 1 + 1 * 3 + 2 = 6, which the
        // map turns into particle 7.
        for (int k = 0; k < perRow; ++k) idx.push_back(map[size_t(1 + i * perRow + k)]);
        const TCPSParticle& rest = particles[size_t(idx[0])];
        // The first bone of a row is the particle's rest pose carried by the root: the rotations
        // multiply, and the rest position is rotated by the root before its position is added.
        DQuat q = Mul(D(root.mQuat), D(rest.mRot));
        DVec at = D(root.mPos);
        const DVec off = Rot(D(root.mQuat), D(rest.mPos));
        at = {at.x + off.x, at.y + off.y, at.z + off.z};
        DVec a = XAxis(q);
        for (int k = 0; k < perRow; ++k) {
            DPose want{at, q};
            if (k + 1 < perRow) {
                const DVec p = D(positions[size_t(idx[size_t(k) + 1])]);
                // For k = 0 the segment starts at the pinned place, not at the solved position of
                // the first particle, so the row stays attached to the root while it points at the
                // second particle.
                const DVec d = DNorm(Sub(p, at));
                q = ModelStep(q, a, d);
                // The pose is formed again after the turn, so each bone already faces the next
                // one. The last bone skips this and keeps the orientation of the one before it.
                want = {at, q};
                at = p;
                a = d;
            }
            ExpectPose(poses[size_t(idx[size_t(k)])], want, 2e-5, idx[size_t(k)]);
        }
    }

    // Moving a row's first particle changes nothing.
    std::vector<Vec> moved = positions;
    // Particle 2 is map[1], the first of row 0. The results must match exactly, not just closely,
    // since its position must not enter the computation at all.
    moved[2] = moved[2] + Vec(0.5f, -0.5f, 0.5f);
    std::vector<TPosQuatPhy> again(static_cast<size_t>(n));
    again[0] = root;
    CRectangularSurfaceGD(&desc).ComputeGD(again.data(), moved.data());
    // Starts at 2 because particles 0 and 1 belong to no row.
    for (int i = 2; i < n; ++i) {
        EXPECT_EQ(again[size_t(i)].mPos, poses[size_t(i)].mPos) << "particle " << i;
        EXPECT_EQ(again[size_t(i)].mQuat, poses[size_t(i)].mQuat) << "particle " << i;
    }
}

TEST(CRectangularSurfaceGD, OneBoneRowStaysAtRest) {
    std::vector<TCPSParticle> particles(2);
    particles[1].mPos = Vec(0.5f, 0.0f, 0.0f);
    particles[1].mRot = Quat::Identity();
    std::vector<int16_t> map{0, 1};
    CCPS_Descriptor desc;
    desc.mParticles = particles.data();
    desc.mMapE2I = map.data();
    desc.mNumBranches = 1;
    desc.mNumBonesPerBranch = 1;
    // Values far from the rest pose, so that any use of them would show in the result.
    const std::vector<Vec> positions{Vec(9, 9, 9), Vec(7, 7, 7)};
    std::vector<TPosQuatPhy> poses(2);
    poses[0] = TPosQuatPhy(Vec(1, 0, 0), Quat(0, 0, 1, 0));
    CRectangularSurfaceGD(&desc).ComputeGD(poses.data(), positions.data());
    // The half turn takes (0.5, 0, 0) to (-0.5, 0, 0), and the root at x = 1 brings it to 0.5.
    // With one bone there is no segment to turn towards.
    EXPECT_NEAR(poses[1].mPos.x, 0.5f, 1e-6f) << "root + R(half turn about z) (0.5, 0, 0)";
    EXPECT_NEAR(poses[1].mPos.y, 0.0f, 1e-6f);
    EXPECT_EQ(poses[1].mQuat, Quat(0, 0, 1, 0));
}
