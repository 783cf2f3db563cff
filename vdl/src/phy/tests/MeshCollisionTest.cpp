// Triangle-tree queries, mesh shapes and primitive-against-mesh contacts:
// the tree against a brute-force walk over every face, mesh rays against
// Bullet's BVH triangle mesh, and the worked cases of the mesh contacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "CollisionTestUtil.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TriTreeQuery.h"
#include "phy/phyAPI.h"
#include "phy/shapes/PairDispatch.h"

using namespace coltest;
using namespace vdl::phy;
using namespace vdl::phy::col;

namespace {

class MeshCollision : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vdl::phyAPI::Init(nullptr)); }
    void TearDown() override { vdl::phyAPI::Shutdown(); }
};

// The nearest one-sided hit over every face, in face order.
int BruteHit(const CTriMesh_Descriptor& mesh, const Ray3f& ray, float& t) {
    int best = -1;
    t = ray.mMax;
    for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
        TVec3 a, b, c;
        mesh.mTree.GetFace(f, a, b, c);
        float hit;
        if (HitTriangleOneSided(ray.mOrigin, ray.mDirection, a, b, c, ray.mMin, t, hit)) {
            t = hit;
            best = int(f);
        }
    }
    return best;
}

// Whether the ray crosses a face with barycentric margin `margin` (positive
// shrinks the triangle, negative grows it), from the front.
bool HitsWithMargin(const CTriMesh_Descriptor& mesh, const TVec3& o, const TVec3& d, float tmax, double margin) {
    for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
        TVec3 a, b, c;
        mesh.mTree.GetFace(f, a, b, c);
        const TVec3 n = Cross(b - a, c - a);
        const double den = Dot(n, d);
        if (den >= -1e-7) continue;
        const double t = Dot(n, a - o) / den;
        if (t < -1e-5 || t > tmax + 1e-5) continue;
        const TVec3 p = o + d * float(t);
        const double area = Dot(n, n);
        const double u = Dot(Cross(c - b, p - b), n) / area, v = Dot(Cross(a - c, p - c), n) / area;
        const double w = 1.0 - u - v;
        if (u >= margin && v >= margin && w >= margin) return true;
    }
    return false;
}

// The same faces as a descriptor's tree, reached only through GetFace: the
// query's portable path, against which the face-array path must agree.
class VirtualOnlyTree : public TriTree {
public:
    explicit VirtualOnlyTree(const CTriMesh_Descriptor& d) : mDesc(d) {}
    unsigned NumFaces() const override { return mDesc.mNumFaces; }
    TVec GetNormal(unsigned f) const override { return mDesc.mFaces[f].mNormal; }
    void GetFace(unsigned f, TVec& a, TVec& b, TVec& c) const override { mDesc.mTree.GetFace(f, a, b, c); }
    const CTriMesh_Descriptor& mDesc;
};

// The first face and parameter of the face arrays' tree and of the one
// reached through GetFace, bit for bit.
::testing::AssertionResult SameAnswer(const TriTree& arrays, const TriTree& plain, const Ray3f& ray, int hint,
                                      int& face) {
    float tArrays, tPlain;
    face = HitRay(arrays, ray, hint, tArrays);
    const int other = HitRay(plain, ray, hint, tPlain);
    if (face != other) return ::testing::AssertionFailure() << "faces " << face << " vs " << other;
    if (std::memcmp(&tArrays, &tPlain, sizeof(float)) != 0) {
        return ::testing::AssertionFailure() << "parameters " << tArrays << " vs " << tPlain;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(MeshCollision, HitRayFaceArraysAgreeBitForBitWithTheVirtualFetch) {
    struct Case {
        const char* name;
        phytest::MeshSpec mesh;
    };
    const Case cases[] = {{"heightfield", Heightfield(40, 0.5f, 4.0f, 9)},
                          {"soup", phytest::RandomSoup(1500, 16.0f, 4)},
                          {"icosahedron", phytest::Icosahedron(3.0f)}};
    for (const Case& c : cases) {
        LoadedMesh m;
        ASSERT_TRUE(m.Load(c.mesh)) << c.name;
        VirtualOnlyTree plain(m.desc);
        ASSERT_TRUE(plain._rebuild(4, 1.5f, true));
        ASSERT_TRUE(plain.GetFaceArrays().mFaces == nullptr);
        ASSERT_TRUE(m.desc.mTree.GetFaceArrays().mFaces != nullptr);
        ASSERT_EQ(plain.GetNodes().size(), m.desc.mTree.GetNodes().size()) << c.name;
        const TVec3 lo = m.desc.mAabbMin, hi = m.desc.mAabbMax;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), sym(-1.0f, 1.0f);
        int hits = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            Ray3f ray;
            ray.mOrigin = TVec3(lo.x + (hi.x - lo.x) * (1.4f * unit(rng) - 0.2f),
                                lo.y + (hi.y - lo.y) * (1.4f * unit(rng) - 0.2f),
                                lo.z + (hi.z - lo.z) * (1.4f * unit(rng) - 0.2f));
            // Random, straight down (parallel to four of the directions), steep, and grazing.
            switch (trial % 4) {
            case 0: ray.mDirection = TVec3(sym(rng), sym(rng), sym(rng)); break;
            case 1: ray.mDirection = TVec3(0, 0, -1); break;
            case 2: ray.mDirection = TVec3(sym(rng) * 0.01f, sym(rng) * 0.01f, -1); break;
            default: ray.mDirection = TVec3(sym(rng), sym(rng), sym(rng) * 0.02f); break;
            }
            ray.mDirection = ray.mDirection * (0.1f + 10.0f * unit(rng));
            ray.mMin = trial % 5 == 0 ? 0.2f * unit(rng) : 0.0f;
            ray.mMax = trial % 7 == 0 ? 1e6f : 0.2f + 3.0f * unit(rng);
            // A random hint (mostly missed, sometimes out of range), none, or
            // the face this ray meets (a hint that holds and clips the walk).
            int hint = -1;
            if (trial % 3 == 0) {
                hint = int(rng() % (m.desc.mNumFaces + 2)) - 1;
            } else if (trial % 3 == 1) {
                float tFirst;
                hint = HitRay(plain, ray, -1, tFirst);
            }
            float tArrays, tPlain;
            const int fArrays = HitRay(m.desc.mTree, ray, hint, tArrays);
            const int fPlain = HitRay(plain, ray, hint, tPlain);
            ASSERT_EQ(fArrays, fPlain) << c.name << " ray " << trial;
            ASSERT_EQ(std::memcmp(&tArrays, &tPlain, sizeof(float)), 0)
                << c.name << " ray " << trial << ": " << tArrays << " vs " << tPlain;
            hits += fArrays >= 0;
        }
        EXPECT_GT(hits, 1000) << c.name << ": the rays must mostly hit to compare anything";
    }
}

// The face hint as a ground probe uses it, each ray hinted with the face the
// one before met: the face arrays' answers (which may stand on the hint
// without the walk) are, bit for bit, those of the same tree reached through
// GetFace (which always walks). Bumpy, flat (coplanar neighbours, ties on
// every edge) and layered ground (a copy a hair under and over the first),
// a soup; probes stepping as a character does, snapped onto edges and
// corners, slanted, starting inside the ground, high above it or past it.
TEST_F(MeshCollision, HintedProbesAnswerAsTheWalkBitForBit) {
    auto layered = [](phytest::MeshSpec m, float offset) {
        const size_t vertices = m.pos.size(), faces = m.tris.size();
        for (size_t i = 0; i < vertices; ++i) m.pos.push_back(m.pos[i] + TVec3(0, 0, offset));
        for (size_t i = 0; i < faces; ++i) {
            const auto& t = m.tris[i];
            m.tris.push_back({uint16_t(t[0] + vertices), uint16_t(t[1] + vertices), uint16_t(t[2] + vertices)});
        }
        return m;
    };
    struct Case {
        const char* name;
        phytest::MeshSpec mesh;
        float cell;
    };
    const Case cases[] = {{"bumpy", Heightfield(40, 0.5f, 4.0f, 9), 0.5f},
                          {"flat", Heightfield(40, 0.5f, 0.0f, 2), 0.5f},
                          {"gentle", Heightfield(40, 1.0f, 0.6f, 5), 1.0f},
                          {"a layer just under", layered(Heightfield(30, 0.5f, 1.0f, 4), -2e-4f), 0.5f},
                          {"a layer just over", layered(Heightfield(30, 0.5f, 1.0f, 6), 1e-3f), 0.5f},
                          {"soup", phytest::RandomSoup(1500, 16.0f, 4), 1.0f}};
    for (const Case& c : cases) {
        LoadedMesh m;
        ASSERT_TRUE(m.Load(c.mesh)) << c.name;
        VirtualOnlyTree plain(m.desc);
        ASSERT_TRUE(plain._rebuild(4, 1.5f, true));
        const TVec3 lo = m.desc.mAabbMin, hi = m.desc.mAabbMax;
        std::mt19937 rng(21);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), step(-0.05f, 0.05f);
        TVec3 at(lo.x + 1.0f, lo.y + 1.0f, 0.0f), slant(0, 0, -1);
        int hint = -1, hinted = 0, hits = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            // A character's walk, now and then onto an edge or a corner.
            at.x = std::min(hi.x - 0.5f, std::max(lo.x + 0.5f, at.x + step(rng) + 0.01f));
            at.y = std::min(hi.y - 0.5f, std::max(lo.y + 0.5f, at.y + step(rng) + 0.007f));
            if (at.x > hi.x - 0.6f) at.x = lo.x + 0.6f;
            if (at.y > hi.y - 0.6f) at.y = lo.y + 0.6f;
            TVec3 from = at;
            const unsigned snap = rng() % 8;
            if (snap == 0) from.x = std::round(from.x / c.cell) * c.cell;
            if (snap == 1) from.y = std::round(from.y / c.cell) * c.cell;
            if (snap == 2) {
                from.x = std::round(from.x / c.cell) * c.cell;
                from.y = std::round(from.y / c.cell) * c.cell;
            }
            if (snap == 3) from.y = from.y - (from.x - std::round(from.x / c.cell) * c.cell);  // onto a diagonal
            const unsigned height = rng() % 10;
            from.z = height == 0 ? lo.z + (hi.z - lo.z) * unit(rng)  // inside the ground's range
                     : height == 1 ? hi.z + 100.0f                  // far above
                                   : hi.z + 0.3f + 4.0f * unit(rng);
            Ray3f ray;
            ray.mOrigin = from;
            // A slant kept for a run of probes, so that hills come between a
            // slanted probe and the face its last one met.
            if (trial % 100 == 0) slant = TVec3(10.0f * step(rng), 10.0f * step(rng), -1);
            const unsigned kind = rng() % 4;
            ray.mDirection = kind == 0   ? TVec3(0, 0, -1)
                             : kind == 1 ? TVec3(step(rng), step(rng), -1)
                             : kind == 2 ? TVec3(0.4f * step(rng), 0.4f * step(rng), -12)
                                         : slant;
            ray.mDirection = ray.mDirection * (0.5f + 4.0f * unit(rng));
            ray.mMin = trial % 9 == 0 ? 0.3f * unit(rng) : 0.0f;
            ray.mMax = trial % 13 == 0 ? 0.05f : 1e3f;
            int fArrays;
            ASSERT_TRUE(SameAnswer(m.desc.mTree, plain, ray, hint, fArrays)) << c.name << " ray " << trial;
            hinted += hint >= 0 && fArrays == hint;
            hits += fArrays >= 0;
            // Now and then the hint is lost, as when a character jumps.
            hint = trial % 50 == 0 ? -1 : fArrays;
        }
        EXPECT_GT(hits, 5000) << c.name;
        EXPECT_GT(hinted, 1000) << c.name << ": the hint held often";
        EXPECT_FALSE(m.desc.mTree.mHintEntries.empty()) << c.name << ": the hint's leaves were gathered";
    }
}

// Rays of the kinds where the four-wide leaf test could part from the
// one-face test: along the grid's lines and diagonals (through shared edges
// and corners), grazing the ground, straight down onto corners and edges,
// from below (back faces), and missing the field; on the benchmark's bumpy
// field and on a flat one (every edge a tie).
TEST_F(MeshCollision, HitRayFaceArraysAgreeOnGridLinesGrazingVerticalFromBelowAndMissing) {
    struct Field {
        const char* name;
        phytest::MeshSpec mesh;
    };
    const Field fields[] = {{"bumpy", Heightfield(128, 0.5f, 4.0f, 3)}, {"flat", Heightfield(64, 0.5f, 0.0f, 1)}};
    enum Kind { eAlongLine, eAlongDiagonal, eGrazing, eVertical, eFromBelow, eMissing, eKinds };
    const char* const kindNames[eKinds] = {"along a line", "along a diagonal", "grazing", "vertical", "from below",
                                           "missing"};
    for (const Field& f : fields) {
        LoadedMesh m;
        ASSERT_TRUE(m.Load(f.mesh)) << f.name;
        ASSERT_TRUE(m.desc.mTree.HasLeafGroups()) << f.name;
        VirtualOnlyTree plain(m.desc);
        ASSERT_TRUE(plain._rebuild(4, 1.5f, true));
        const TVec3 lo = m.desc.mAabbMin, hi = m.desc.mAabbMax;
        const float cell = 0.5f, cells = (hi.x - lo.x) / cell;
        std::mt19937 rng(31);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), sym(-1.0f, 1.0f);
        auto onGrid = [&](float span) { return lo.x + std::floor(unit(rng) * span) * cell; };
        int hits[eKinds] = {};
        for (int trial = 0; trial < 6 * 4000; ++trial) {
            const Kind kind = Kind(trial % eKinds);
            Ray3f ray;
            const float x = lo.x + (hi.x - lo.x) * unit(rng), y = lo.y + (hi.y - lo.y) * unit(rng);
            const float above = hi.z + 0.1f + 3.0f * unit(rng);
            switch (kind) {
            case eAlongLine:  // in the plane of a grid line, x or y fixed
                if (trial % 2) {
                    ray.mOrigin = TVec3(onGrid(cells + 1), y, above);
                    ray.mDirection = TVec3(0, sym(rng), -unit(rng));
                } else {
                    ray.mOrigin = TVec3(x, onGrid(cells + 1), above);
                    ray.mDirection = TVec3(sym(rng), 0, -unit(rng));
                }
                break;
            case eAlongDiagonal: {  // over the cells' shared diagonals
                const float gx = onGrid(cells), gy = onGrid(cells), s = unit(rng) * cell;
                ray.mOrigin = TVec3(gx + s, gy + s, above);
                const float a = sym(rng);
                ray.mDirection = TVec3(a, a, -unit(rng));
                break;
            }
            case eGrazing:
                ray.mOrigin = TVec3(x, y, lo.z + (hi.z - lo.z) * unit(rng));
                ray.mDirection = TVec3(sym(rng), sym(rng), -0.01f * unit(rng));
                break;
            case eVertical:  // onto a corner, an edge or a cell
                ray.mOrigin = TVec3(trial % 3 ? onGrid(cells + 1) : x, trial % 3 == 1 ? onGrid(cells + 1) : y, above);
                ray.mDirection = TVec3(0, 0, -1);
                break;
            case eFromBelow:  // straight up, through the ground's back only
                ray.mOrigin = TVec3(trial % 2 ? onGrid(cells + 1) : x, y, lo.z - 0.1f - unit(rng));
                ray.mDirection = TVec3(0, 0, 1);
                break;
            default:  // beside the field, or above it pointing up or away
                ray.mOrigin = trial % 2 ? TVec3(hi.x + 0.5f + unit(rng), y, above) : TVec3(x, y, above);
                ray.mDirection = trial % 2 ? TVec3(unit(rng), sym(rng), -1) : TVec3(sym(rng), sym(rng), 0.1f);
                break;
            }
            ray.mDirection = ray.mDirection * (0.5f + 20.0f * unit(rng));
            ray.mMin = trial % 11 == 0 ? 0.1f * unit(rng) : 0.0f;
            ray.mMax = trial % 5 == 0 ? 0.2f + unit(rng) : 1e3f;
            int face;
            ASSERT_TRUE(SameAnswer(m.desc.mTree, plain, ray, -1, face))
                << f.name << ", " << kindNames[kind] << ", ray " << trial;
            hits[kind] += face >= 0;
        }
        for (Kind k : {eAlongLine, eAlongDiagonal, eGrazing, eVertical}) {
            EXPECT_GT(hits[k], 1000) << f.name << ", " << kindNames[k] << ": most such rays hit";
        }
        EXPECT_EQ(hits[eFromBelow], 0) << f.name << ": back faces are never hit";
        EXPECT_EQ(hits[eMissing], 0) << f.name;
    }
}

TEST_F(MeshCollision, HitRayEqualsBruteForceOverAllFaces) {
    LoadedMesh field;
    ASSERT_TRUE(field.Load(Heightfield(24, 1.0f, 3.0f, 1)));
    std::mt19937 rng(2);
    int hits = 0;
    for (int trial = 0; trial < 600; ++trial) {
        Ray3f ray;
        ray.mOrigin = RandomVec(rng, -2, 26) + TVec3(0, 0, 0);
        ray.mOrigin.z = 5.0f;
        ray.mDirection = Normalize(RandomVec(rng, -1, 1) + TVec3(0, 0, -1.2f)) * (trial % 2 ? 1.0f : 3.0f);
        ray.mMin = 0.0f;
        ray.mMax = 30.0f;
        const int hint = trial % 3 == 0 ? int(rng() % field.desc.mNumFaces) : -1;
        float t, tb;
        const int face = HitRay(field.desc.mTree, ray, hint, t);
        const int brute = BruteHit(field.desc, ray, tb);
        ASSERT_EQ(face >= 0, brute >= 0) << trial;
        if (face < 0) {
            EXPECT_EQ(t, ray.mMax) << "a miss leaves the maximum";
            continue;
        }
        ++hits;
        EXPECT_FLOAT_EQ(t, tb) << trial;
    }
    EXPECT_GT(hits, 300);
    // Seen from behind, a face is never hit.
    Ray3f up;
    up.mOrigin = TVec3(5.5f, 5.5f, -10);
    up.mDirection = TVec3(0, 0, 1);
    up.mMax = 100;
    float t;
    EXPECT_EQ(HitRay(field.desc.mTree, up, -1, t), -1);
}

TEST_F(MeshCollision, HitVolFindsEveryFaceTheVolumeTouches) {
    LoadedMesh field;
    ASSERT_TRUE(field.Load(Heightfield(24, 1.0f, 3.0f, 4)));
    const CTriMesh_Descriptor& mesh = field.desc;
    std::mt19937 rng(6);
    for (int trial = 0; trial < 300; ++trial) {
        const TVec3 c = RandomVec(rng, 0, 24);
        const float r = 0.2f + float(rng() % 100) / 50.0f;
        const TMat34 box = RandomPose(rng, 0.0f) * Pose(Quat::Identity(), TVec3());
        TMat34 placed = box;
        placed.SetTranslation(TVec3(c.x, c.y, 1.5f));
        const TVec3 half(r, r * 0.5f, r * 0.7f), axis = Column(box, 1);
        std::vector<uint16_t> sph, cap, bx;
        HitSph(mesh.mTree, TVec3(c.x, c.y, 1.5f), r, &sph);
        HitCap(mesh.mTree, TVec3(c.x, c.y, 1.5f), axis, r * 0.5f, r * 2, &cap);
        HitBox(mesh.mTree, placed, half, &bx);
        const std::set<uint16_t> sphSet(sph.begin(), sph.end()), capSet(cap.begin(), cap.end()),
            boxSet(bx.begin(), bx.end());
        EXPECT_EQ(sphSet.size(), sph.size()) << "each face at most once";
        for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
            const TFaceData& fd = mesh.mFaces[f];
            const TVec3 v0 = mesh.VertexPos(fd.mVertex[0]), v1 = mesh.VertexPos(fd.mVertex[1]),
                        v2 = mesh.VertexPos(fd.mVertex[2]);
            if (OverlapSphereVsTriangle(TVec3(c.x, c.y, 1.5f), r, v0, v1, v2, fd.mNormal, fd.mD)) {
                EXPECT_TRUE(sphSet.count(uint16_t(f))) << "sphere misses face " << f;
            }
            if (OverlapCapsuleVsTriangle(TVec3(c.x, c.y, 1.5f), axis, r * 0.5f, r * 2, v0, v1, v2, fd.mNormal, fd.mD)) {
                EXPECT_TRUE(capSet.count(uint16_t(f))) << "capsule misses face " << f;
            }
            if (OverlapBoxVsTriangle(placed, half, v0, v1, v2, fd.mNormal, fd.mD)) {
                EXPECT_TRUE(boxSet.count(uint16_t(f))) << "box misses face " << f;
            }
        }
    }
}

TEST_F(MeshCollision, RaysAgreeWithBulletOnTheHeightfieldAndPrimitives) {
    LoadedMesh field;
    ASSERT_TRUE(field.Load(Heightfield(128, 0.5f, 4.0f, 3)));
    ASSERT_EQ(field.desc.mNumFaces, 32768u);
    btTriangleMesh triangles(true, false);
    for (uint32_t f = 0; f < field.desc.mNumFaces; ++f) {
        TVec3 a, b, c;
        field.desc.mTree.GetFace(f, a, b, c);
        triangles.addTriangle(B(a), B(b), B(c));
    }
    btBvhTriangleMeshShape bvh(&triangles, true);
    TShapeGroundTriMesh ground;
    ground.mMesh = &field.desc;
    ground.SetDirty();
    BulletWorld world;
    std::mt19937 rng(8);
    int compared = 0;
    const TMat34 identity = TMat34::Identity();
    for (int trial = 0; trial < 500; ++trial) {
        const TVec3 from(float(rng() % 6400) / 100.0f, float(rng() % 6400) / 100.0f, 8.0f);
        const TVec3 to = from + TVec3(float(int(rng() % 4000) - 2000) / 100.0f, float(int(rng() % 4000) - 2000) / 100.0f,
                                      -12.0f);
        double fraction;
        btVector3 normal;
        const bool ref = world.Ray(&bvh, identity, from, to, fraction, normal, true);
        TRayCollisionData data;
        const bool ours = ground.TestRay(identity, from, to - from, 1.0f, data);
        if (ours != ref) {
            // Only within the band around edges and grazing directions.
            const bool grown = HitsWithMargin(field.desc, from, to - from, 1.0f, -1e-4);
            const bool shrunk = HitsWithMargin(field.desc, from, to - from, 1.0f, 1e-4);
            EXPECT_NE(grown, shrunk) << "trial " << trial << " disagrees outside the band";
            continue;
        }
        if (!ours) continue;
        ++compared;
        EXPECT_NEAR(data.mParam, fraction, 1e-4) << trial;
        EXPECT_GT(Dot(data.mNormal, V(normal.normalized())), 1.0f - 1e-4f) << trial;
    }
    EXPECT_GT(compared, 400);

    // Primitives: sphere, capsule, box at random poses.
    TShapeSphere sphere;
    sphere.mRadius = 0.8f;
    TShapeCapsule capsule;
    capsule.mRadius = 0.4f;
    capsule.mHeight = 1.5f;
    TShapeBox box;
    box.mHalfSizes = TVec3(0.7f, 0.3f, 0.5f);
    btSphereShape bs(0.8f);
    btCapsuleShape bc(0.4f, 1.5f);
    btBoxShape bb(btVector3(0.7f, 0.3f, 0.5f));
    bb.setMargin(0);
    const std::pair<IShape*, btCollisionShape*> shapes[] = {{&sphere, &bs}, {&capsule, &bc}, {&box, &bb}};
    for (const auto& s : shapes) {
        int hits = 0;
        for (int trial = 0; trial < 400; ++trial) {
            const TMat34 pose = RandomPose(rng, 0.5f);
            const TVec3 from = RandomVec(rng, -4, 4), to = RandomVec(rng, -1, 1);
            double fraction;
            btVector3 normal;
            TRayCollisionData data;
            const bool ours = s.first->TestRay(pose, from, to - from, 1.0f, data);
            if (s.first == &capsule) {
                // Bullet casts rays against capsules iteratively (off by up to
                // 5e-2): the capsule is checked on its exact surface instead.
                const TVec3 axis = Column(pose, 1);
                const TVec3 base = pose.GetTranslation() - axis * (capsule.mHeight * 0.5f);
                auto distance = [&](const TVec3& p) {
                    const float along = std::max(0.0f, std::min(capsule.mHeight, Dot(p - base, axis)));
                    return Length(p - (base + axis * along)) - capsule.mRadius;
                };
                const float end = ours ? data.mParam : 1.0f;
                if (ours && data.mParam == 0.0f) {
                    EXPECT_LT(distance(from), 1e-4f) << "a hit at 0 starts inside, trial " << trial;
                    continue;
                }
                for (int i = 0; i < 200; ++i) {
                    ASSERT_GT(distance(from + (to - from) * (end * float(i) / 200.0f)), -1e-4f)
                        << "a point before the hit lies inside, trial " << trial << " hit " << ours << " at "
                        << data.mParam;
                }
                if (ours && data.mParam > 0.0f) {
                    ++hits;
                    EXPECT_NEAR(distance(from + (to - from) * data.mParam), 0.0f, 1e-4f) << "trial " << trial;
                }
                continue;
            }
            // Bullet reports no hit for a ray that starts inside a convex shape.
            if (ours && data.mParam == 0.0f) continue;
            const bool ref = world.Ray(s.second, pose, from, to, fraction, normal, false);
            if (ours != ref) {
                // Only grazing rays may differ: the other answer holds for a
                // slightly grown or shrunk shape.
                const float offsets[2] = {-2e-3f, 2e-3f};
                bool inBand = false;
                for (float off : offsets) {
                    TShapeSphere s2 = sphere;
                    TShapeBox b2 = box;
                    s2.mRadius += off;
                    b2.mHalfSizes += TVec3(off, off, off);
                    IShape* changed = s.first == &sphere ? static_cast<IShape*>(&s2) : &b2;
                    TRayCollisionData d2;
                    inBand = inBand || changed->TestRay(pose, from, to - from, 1.0f, d2) == ref;
                }
                EXPECT_TRUE(inBand) << s.first->GetType() << " trial " << trial << " ours " << ours << " at "
                                    << data.mParam << " reference at " << fraction;
                continue;
            }
            if (!ours || fraction < 1e-4) continue;
            ++hits;
            EXPECT_NEAR(data.mParam, fraction, 1e-4) << s.first->GetType() << " trial " << trial;
            EXPECT_GT(Dot(data.mNormal, V(normal.normalized())), 1.0f - 1e-4f) << s.first->GetType() << " " << trial;
        }
        EXPECT_GT(hits, 50) << s.first->GetType();
    }
}

TEST_F(MeshCollision, GroundContactsOfTheWorkedCases) {
    // Two coplanar triangles making the square [0, 4]^2 at z = 0.
    phytest::MeshSpec flat;
    flat.pos = {TVec3(0, 0, 0), TVec3(4, 0, 0), TVec3(4, 4, 0), TVec3(0, 4, 0)};
    flat.tris = {phytest::Tri{0, 1, 2}, phytest::Tri{0, 2, 3}};
    LoadedMesh mesh;
    ASSERT_TRUE(mesh.Load(flat));
    TShapeGroundTriMesh ground;
    ground.mMesh = &mesh.desc;
    ground.SetDirty();
    TShapeBox box;
    box.mHalfSizes = TVec3(0.5f, 0.5f, 0.5f);
    box.SetDirty();
    TContactManifold m;
    // Straddling the diagonal: both triangles overlapped, four corners under them.
    const TMat34 pose = Pose(Quat::Identity(), TVec3(2, 2, 0.45f));
    ASSERT_TRUE(SPairwiseTestDispatcher::Contact(&box, pose, &ground, TMat34::Identity(), m, nullptr));
    ASSERT_EQ(m.mNumPoints, 4u) << "the four lower corners";
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.mPoints[i].mDepth, 0.05f, 1e-5f);
        EXPECT_NEAR(m.mPoints[i].mPosA.z, -0.05f, 1e-5f);
    }
    EXPECT_NEAR(m.mNormal.z, 1.0f, 1e-6f);
    // A moved ground transform changes nothing: the mesh is in world coordinates.
    TContactManifold moved;
    ASSERT_TRUE(SPairwiseTestDispatcher::Contact(&box, pose, &ground, Pose(Quat::Identity(), TVec3(9, 9, 9)), moved,
                                                 nullptr));
    EXPECT_EQ(moved.mNumPoints, 4u);
    // A sphere on the two triangles: one point per overlapped triangle.
    TShapeSphere sphere;
    sphere.mRadius = 0.5f;
    sphere.SetDirty();
    ASSERT_TRUE(
        SPairwiseTestDispatcher::Contact(&sphere, Pose(Quat::Identity(), TVec3(2, 2, 0.4f)), &ground, TMat34::Identity(), m, nullptr));
    EXPECT_EQ(m.mNumPoints, 2u);
    EXPECT_NEAR(m.mDepth, 0.1f, 1e-6f);
    // Above the mesh: the tree finds no face and no triangle test runs.
    EXPECT_FALSE(SPairwiseTestDispatcher::Contact(&box, Pose(Quat::Identity(), TVec3(2, 2, 3)), &ground,
                                                  TMat34::Identity(), m, nullptr));
    EXPECT_FALSE(ContactSphereVsGlobalSubMesh(TVec3(), 1, mesh.desc, TVec3(0, 0, 1), nullptr, 0, m, nullptr));
    EXPECT_EQ(m.mNumPoints, 0u) << "an empty list gives no points";
}
