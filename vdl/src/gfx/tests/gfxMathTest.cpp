// Projection and view builders against glm, and their documented numbers.
#include "gfx/gfxMath.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <random>

using vdl::GMat3x4;
using vdl::GMat4x4;
using vdl::GPosQuat;
using vdl::GVec3;
using vdl::GVec4;
namespace gm = vdl::gfx::math;

namespace {

const vdl::ECoordSystemType kCs = vdl::COORD_SYSTEM_DEFAULT;

// glm is column-major: element (row r, column c) is m[c][r].
void ExpectMatchesGlm(const glm::dmat4& expected, const GMat4x4<float>& got, const char* what) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The tolerance grows with the expected value, because the result is float and glm
            // works in double: an expected 0 allows 1e-5, an expected 99 allows 1e-3.
            EXPECT_NEAR(expected[c][r], got(r, c), 1e-5 * (1.0 + std::abs(expected[c][r])))
                << what << " (" << r << "," << c << ")";
        }
    }
}

glm::dvec3 D(const GVec3<float>& v) { return glm::dvec3(v.x, v.y, v.z); }

}  // namespace

TEST(gfxMath, BuildersMatchGlm) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    std::uniform_real_distribution<float> pos(0.1f, 5.0f);
    for (int i = 0; i < 100; ++i) {
        // Right, top and far are built by adding at least 0.1 to left, bottom and near, so no
        // extent is zero or reversed and the divisions in the projection formulas stay well
        // conditioned.
        const float l = u(rng), r = l + pos(rng), b = u(rng), t = b + pos(rng);
        const float n = pos(rng), f = n + pos(rng);
        GMat4x4<float> m;
        gm::SetToPerspectiveOffCenter(l, r, b, t, n, f, kCs, m);
        ExpectMatchesGlm(glm::frustum<double>(l, r, b, t, n, f), m, "frustum");

        // The angle is in radians and stays below pi, where the tangent of half the angle would
        // run to infinity.
        const float fov = std::uniform_real_distribution<float>(0.2f, 2.5f)(rng), aspect = pos(rng);
        gm::SetToPerspectiveFovY(fov, aspect, n, f, kCs, m);
        ExpectMatchesGlm(glm::perspective<double>(fov, aspect, n, f), m, "perspective");

        // The third row's translation is positive: glm's form with -far, -near.
        gm::SetToProjectionOrthoOffCenter(l, r, b, t, n, f, kCs, m);
        ExpectMatchesGlm(glm::ortho<double>(l, r, b, t, -f, -n), m, "ortho");

        const GVec3<float> eye(u(rng), u(rng), u(rng)), target(u(rng), u(rng), u(rng));
        const GVec3<float> up = vdl::Normalize(GVec3<float>(u(rng), u(rng), u(rng)));
        // With both vectors at unit length the cross product's length is the sine of the angle
        // between them. Below 0.2 they are nearly parallel, the sideways axis is poorly defined,
        // and float and double results could drift past the tolerance. Only the view check is
        // skipped, as it comes last in the loop.
        if (vdl::Length(vdl::Cross(up, vdl::Normalize(eye - target))) < 0.2f) continue;
        gm::SetToLookAt(eye, target, up, kCs, m);
        ExpectMatchesGlm(glm::lookAt(D(eye), D(target), D(up)), m, "lookAt");
    }
}

TEST(gfxMath, DocumentedNumbers) {
    GMat4x4<float> m;
    // A 90 degree angle gives a scale of 1 / tan(45 degrees) = 1. With near 1 and far 3 the depth
    // row is -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) = -3, so z = -3 gives (6 - 3) / 3 =
    // 1 after the divide by w.
    gm::SetToPerspectiveFovY(float(M_PI / 2), 1.0f, 1.0f, 3.0f, kCs, m);
    EXPECT_NEAR(1.0f, m(0, 0), 1e-6f);
    EXPECT_NEAR(1.0f, m(1, 1), 1e-6f);
    EXPECT_FLOAT_EQ(-2.0f, m(2, 2));
    EXPECT_FLOAT_EQ(-3.0f, m(2, 3));
    EXPECT_FLOAT_EQ(-1.0f, m.TransformPoint(GVec3<float>(0, 0, -1)).z) << "near plane maps to -1";
    EXPECT_FLOAT_EQ(1.0f, m.TransformPoint(GVec3<float>(0, 0, -3)).z) << "far plane maps to +1";

    // An aspect of 2 means the view is twice as wide as high, so the vertical scale is twice the
    // horizontal one.
    gm::SetToPerspectiveFovX(1.0f, 2.0f, 1.0f, 3.0f, kCs, m);
    EXPECT_FLOAT_EQ(2.0f * m(0, 0), m(1, 1));

    // Here the first two arguments are the width and height at the near plane: 2 * 1 / 2 = 1
    // across and 2 * 1 / 1 = 2 up.
    gm::SetToPerspective(2.0f, 1.0f, 1.0f, 3.0f, kCs, m);
    EXPECT_FLOAT_EQ(1.0f, m(0, 0));
    EXPECT_FLOAT_EQ(2.0f, m(1, 1));

    // With near 0 and far 1 depth becomes 1 - 2z, so z = 0 gives 1 and z = 1 gives -1.
    gm::SetToProjectionOrthoOffCenter(-1, 1, -1, 1, 0, 1, kCs, m);
    EXPECT_FLOAT_EQ(1.0f, m.TransformPoint(GVec3<float>(0, 0, 0)).z);
    EXPECT_FLOAT_EQ(-1.0f, m.TransformPoint(GVec3<float>(0, 0, 1)).z);

    GMat3x4<float> view;
    // An eye on the positive z axis looking at the origin with y up already has the world's axes.
    // The rotation is therefore the identity and only the translation by -5 remains, which allows
    // exact comparison.
    gm::SetToLookAt(GVec3<float>(0, 0, 5), GVec3<float>(), GVec3<float>(0, 1, 0), kCs, view);
    GMat3x4<float> expected = GMat3x4<float>::Identity();
    expected.SetTranslation(GVec3<float>(0, 0, -5));
    EXPECT_EQ(expected, view);
    GPosQuat<float> pq;
    gm::SetToLookAt(GVec3<float>(0, 0, 5), GVec3<float>(), GVec3<float>(0, 1, 0), kCs, pq);
    EXPECT_EQ(GVec3<float>(0, 0, -5), pq.mPos);
    EXPECT_EQ(vdl::numeric::TQuaternion<float>::Identity(), pq.mQuat);

    // The position-quaternion form is the same transform as the matrix form.
    gm::SetToLookAt(GVec3<float>(1, -2, 3), GVec3<float>(-1, 4, 0.5f), GVec3<float>(0, 0, 1), kCs, view);
    gm::SetToLookAt(GVec3<float>(1, -2, 3), GVec3<float>(-1, 4, 0.5f), GVec3<float>(0, 0, 1), kCs, pq);
    const GMat3x4<float> fromQuat = pq.mQuat.ToMat3x4(pq.mPos);
    // This view has a real rotation, so going through a quaternion rounds differently from the
    // direct matrix and the elements are compared with a tolerance.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(view.m[i], fromQuat.m[i], 1e-5f) << "element " << i;

    gm::SetToReflection(GVec4<float>(0, 0, 1, 0), kCs, m);
    EXPECT_EQ(GVec3<float>(1, 2, -3), m.TransformPoint(GVec3<float>(1, 2, 3)));
    // The fourth component is the plane's distance along its normal, so this plane is z = 2 and a
    // point at z = 3 lands at 2 * 2 - 3 = 1.
    gm::SetToReflection(GVec4<float>(0, 0, 1, 2), kCs, view);
    EXPECT_EQ(GVec3<float>(1, 2, 1), view.TransformPoint(GVec3<float>(1, 2, 3))) << "z maps to 4 - z";
}

TEST(gfxMath, AddClipPlaneMovesTheNearPlane) {
    GMat4x4<float> proj, view = GMat4x4<float>::Identity();
    gm::SetToPerspectiveFovY(1.0f, 1.0f, 0.5f, 100.0f, kCs, proj);
    const GMat4x4<float> original = proj;
    EXPECT_FALSE(gm::AddClipPlane(GVec3<float>(0, 0, -2), GVec3<float>(0, 0, 1), view, proj))
        << "a normal pointing at the camera is refused";
    EXPECT_EQ(original, proj) << "and the projection is untouched";

    // The camera sits at the origin looking down negative z, so this normal points away from it.
    // The check is fatal because the points below mean nothing unless the projection was changed.
    ASSERT_TRUE(gm::AddClipPlane(GVec3<float>(0, 0, -2), GVec3<float>(0, 0, -1), view, proj));
    for (const GVec3<float>& p : {GVec3<float>(0, 0, -2), GVec3<float>(1, 0.5f, -2), GVec3<float>(-3, 2, -2)}) {
        const GVec4<float> clip = proj * GVec4<float>(p, 1.0f);
        // A point is on the near plane when z / w = -1, written here as z = -w to avoid the
        // division. The three points differ in x and y, so a plane with the wrong tilt would fail
        // too.
        EXPECT_NEAR(-clip.w, clip.z, 1e-4f) << "a point on the plane lies on the new near plane";
    }
}
