// The debug mesh cache: exact vertex tables of every generator, lookups with
// exact float keys, the eviction bound and refused rulers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gfx/CObjectCache.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using gfx::CObjectCache;
using V3 = GVec3<float>;

namespace {

const GMat3x4<float> kIdentity = GMat3x4<float>::Identity();

// Compares each component with an absolute tolerance. A NaN component fails the check, so the
// tests for non-finite vertices use isnan instead.
void ExpectNear(const V3& got, const V3& want, const std::string& what, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A size mismatch returns here, before the loop could read past the shorter list. It ends only
// this helper, and the calling test goes on.
void ExpectList(const std::vector<V3>& got, const std::vector<V3>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) ExpectNear(got[i], want[i], what + " vertex " + std::to_string(i));
}

// The points of meridian 0 from a line list: the first point of every segment, then the last end.
std::vector<V3> Meridian(const std::vector<V3>& lines, size_t segments, size_t meridian) {
    // A line list stores two points per segment, so a meridian takes 2 * segments entries: with 4
    // segments, meridian 1 starts at 8. The result has segments + 1 points, and segments must be
    // at least 1.
    std::vector<V3> points;
    const size_t base = meridian * segments * 2;
    for (size_t s = 0; s < segments; ++s) points.push_back(lines[base + 2 * s]);
    points.push_back(lines[base + 2 * segments - 1]);
    return points;
}

}  // namespace

TEST(CObjectCache, HalfExtentBoxTable) {
    CObjectCache cache;
    const auto* box = cache.FindBox(V3(1, 2, 3), kIdentity);
    // Corners 0 to 3 go round the face at z = -3 and 4 to 7 round the one at z = 3. The two rings
    // start at different corners, so opposite corners are not simply four apart.
    const V3 c[8] = {{-1, -2, -3}, {-1, 2, -3}, {1, 2, -3}, {1, -2, -3},
                     {1, 2, 3},    {-1, 2, 3},  {-1, -2, 3}, {1, -2, 3}};
    // Four edges of the lower ring, four of the upper, then the four joining them: 1-5, 2-4, 0-6
    // and 3-7, each pair sharing x and y.
    const int edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 1, 5, 2, 4, 0, 6, 3, 7};
    std::vector<V3> lines;
    for (int e : edges) lines.push_back(c[e]);
    ExpectList(box->mLines, lines, "twelve edges of numbering A");
    // Six faces of two triangles give 6 * 2 * 3 = 36 vertices. A face (a, b, c, d) is split into
    // a, b, c and c, d, a, so the last face starts at 30.
    ASSERT_EQ(box->mTriangles.size(), 36u);
    ExpectList({box->mTriangles.begin(), box->mTriangles.begin() + 6}, {c[0], c[1], c[2], c[2], c[3], c[0]},
               "first face (c0, c1, c2, c3) as two triangles");
    ExpectList({box->mTriangles.begin() + 30, box->mTriangles.end()}, {c[0], c[3], c[7], c[7], c[6], c[0]},
               "last face (c0, c3, c7, c6)");
    EXPECT_TRUE(box->mColours.empty());
    EXPECT_EQ(cache.FindBox(V3(1, 2, 3), kIdentity), box) << "the same key finds the same entry";
    EXPECT_EQ(cache.Boxes().size(), 1u);
    // The same box given by its corners. Its vertices are numbered differently, so the expected
    // lists pick the matching positions from the table above: B's corners 0, 1, 2 and 3 are c[0],
    // c[6], c[1] and c[5].
    const auto* corners = cache.FindBox(V3(-1, -2, -3), V3(1, 2, 3), kIdentity);
    EXPECT_EQ(cache.Boxes().size(), 2u) << "two-corner and half-extent forms are separate entries";
    ExpectList({corners->mLines.begin(), corners->mLines.begin() + 4}, {c[0], c[6], c[6], c[5]},
               "numbering B: c0 = min, c1 = (min.x, min.y, max.z), c3 = (min.x, max.y, max.z)");
    ExpectList({corners->mTriangles.begin(), corners->mTriangles.begin() + 3}, {c[6], c[0], c[1]},
               "numbering B's first face (c1, c0, c2, c3)");
}

TEST(CObjectCache, AABBKeepsCornersUnsorted) {
    CObjectCache cache;
    // The first corner is above the second on each axis. The values are used as given, so the
    // first face lies at z = 2, and six faces of four corners make 24 vertices.
    const auto* box = cache.FindAABB(V3(2, 2, 2), V3(0, 0, 0));
    ASSERT_EQ(box->mTriangles.size(), 24u) << "four corners per face, no triangles";
    ExpectList({box->mTriangles.begin(), box->mTriangles.begin() + 4}, {{2, 2, 2}, {2, 0, 2}, {0, 0, 2}, {0, 2, 2}},
               "c0..c3 with min above max");
    EXPECT_EQ(box->mLines.size(), 24u);
}

TEST(CObjectCache, GridTables) {
    CObjectCache cache;
    const auto* grid = cache.FindGrid(V3(1, 0, 0), V3(0, 1, 0), 8, 3, 4, 3, V3(5, 5, 5));
    // Lengths 8 and 3 divided into 4 and 3 cells give steps of 2 and 1. Both borders are drawn, so
    // there are 5 + 4 lines, and the 4 * 3 cells of 6 vertices make 72.
    std::vector<V3> lines;
    for (float x : {0.f, 2.f, 4.f, 6.f, 8.f}) lines.insert(lines.end(), {V3(x, 0, 0), V3(x, 3, 0)});
    for (float y : {0.f, 1.f, 2.f, 3.f}) lines.insert(lines.end(), {V3(0, y, 0), V3(8, y, 0)});
    ExpectList(grid->mLines, lines, "five lines along B, four along A; the origin takes no part");
    ASSERT_EQ(grid->mTriangles.size(), 72u);
    ExpectList({grid->mTriangles.begin(), grid->mTriangles.begin() + 6},
               {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}}, "cell (0, 0)");
    // The second cell starts at y = 1 with x unchanged, so cell (a, b) begins at vertex 6 * (3 * a
    // + b).
    ExpectList({grid->mTriangles.begin() + 6, grid->mTriangles.begin() + 9}, {{0, 1, 0}, {2, 1, 0}, {2, 2, 0}},
               "the inner loop runs over B");

    // An axis of length 2 scales the positions: the lines lie at 0, 1 and 2 along the axis, which
    // puts them at x = 0, 2 and 4.
    const auto* wide = cache.FindGrid(V3(2, 0, 0), V3(0, 1, 0), 2, 1, 2, 1, V3());
    ExpectList({wide->mLines.begin(), wide->mLines.begin() + 6}, {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {4, 0, 0}, {4, 1, 0}},
               "axisA is not normalised: lines at x = 0, 2, 4");
    ExpectList({wide->mLines.begin() + 6, wide->mLines.begin() + 8}, {{0, 0, 0}, {4, 0, 0}}, "lines along A reach x = 4");

    const auto* none = cache.FindGrid(V3(1, 0, 0), V3(0, 1, 0), 1, 1, 0, -1, V3());
    EXPECT_EQ(none->mLines.size(), 2u) << "count 0: one non-finite line; a negative count: none";
    EXPECT_TRUE(std::isnan(none->mLines[0].x));
    EXPECT_TRUE(none->mTriangles.empty());
}

TEST(CObjectCache, RulerTable) {
    CObjectCache cache;
    const GVec4<float> minor(1, 0, 0, 1), major(0, 1, 0, 1), value(0, 0, 1, 1);
    const auto* ruler = cache.FindRuler({50, 50}, minor, major, value, {10, 0}, 5, 12, 0.5f);
    // A count of 12 draws ticks 0 to 12, both ends included: 13 * 2 vertices, plus 2 for the value
    // line, make 28.
    ASSERT_EQ(ruler->mLines.size(), 28u);
    ASSERT_EQ(ruler->mColours.size(), 28u);
    for (int i = 0; i <= 12; ++i) {
        // Ticks 0, 5 and 10 are major and twice as long, 20 instead of 10. Only the major colour
        // has y = 1 here, so that component tells the two apart.
        const bool isMajor = i % 5 == 0;
        ExpectNear(ruler->mLines[2 * i], V3(10.f * i, 0, 0), "tick start " + std::to_string(i));
        ExpectNear(ruler->mLines[2 * i + 1], V3(10.f * i, isMajor ? 20.f : 10.f, 0), "tick end " + std::to_string(i));
        EXPECT_EQ(ruler->mColours[2 * i].y, isMajor ? 1.0f : 0.0f) << "tick colour " << i;
    }
    // The value line comes last, at 26 and 27. It runs to value times step: 0.5 * 10 = 5.
    ExpectNear(ruler->mLines[26], V3(0, 0, 0), "value line start");
    ExpectNear(ruler->mLines[27], V3(5, 0, 0), "value line end");

    // Tick 0 is major, so it ends at 2 * (4, 3) = (8, 6), the step with its components swapped and
    // doubled.
    const auto* slanted = cache.FindRuler({}, minor, major, value, {3, 4}, 5, 1, 0);
    ExpectNear(slanted->mLines[1], V3(8, 6, 0), "ticks run along (step.y, step.x), major twice as long");

    // An alpha of 0 in the minor colour leaves out the minor ticks. Three major ticks and the
    // value line make 4 * 2 = 8 vertices.
    const auto* onlyMajor = cache.FindRuler({}, GVec4<float>(1, 1, 1, 0), major, value, {1, 0}, 2, 4, 1);
    EXPECT_EQ(onlyMajor->mLines.size(), 8u) << "ticks 0, 2, 4 and the value line";

    // Compared with the entry's present address and not with the first pointer, since two more
    // rulers were added in between.
    const auto* again = cache.FindRuler({9, 9}, value, value, value, {10, 0}, 5, 12, 0.5f);
    EXPECT_EQ(again, &cache.Rulers()[0]) << "colours and origin are not part of the key";
    EXPECT_EQ(cache.Rulers().size(), 3u);
    EXPECT_EQ(again->mColours[0].y, 1.0f) << "drawn in the first request's colours";
}

TEST(CObjectCache, RefusesRulersThatCannotEnd) {
    CObjectCache cache;
    const GVec4<float> c(1, 1, 1, 1);
    // A majorEvery of 0 would be a division by zero in the major test. With a count of 4294967295,
    // a 32-bit counter running up to and including it would wrap round and never finish.
    for (const auto& args : {std::pair<uint32_t, uint32_t>{0u, 10u}, {1u, 65536u}, {1u, 4294967295u}}) {
        vdltest::NotifyCapture capture;
        EXPECT_EQ(cache.FindRuler({}, c, c, c, {1, 0}, args.first, args.second, 1), nullptr)
            << "majorEvery " << args.first << ", count " << args.second;
        EXPECT_TRUE(capture.Contains("ruler refused")) << "a refusal is reported";
    }
    EXPECT_NE(cache.FindRuler({}, c, c, c, {1, 0}, 1, 65535, 1), nullptr) << "65535 ticks are allowed";
}

TEST(CObjectCache, SphereTable) {
    CObjectCache cache;
    const auto* sphere = cache.FindSpehere(1.0f, 4, 5, V3());
    // Five meridians of 4 segments with 2 points each give 40. Faces fill the 4 gaps between
    // neighbouring meridians: 4 * 4 * 6 = 96.
    ASSERT_EQ(sphere->mLines.size(), 40u);
    ASSERT_EQ(sphere->mTriangles.size(), 96u);
    // The height rises in equal steps of 0.5 and not by equal angles. The distance from the axis
    // follows from it: at y = -0.5 it is sqrt(1 - 0.25) = 0.8660254.
    ExpectList(Meridian(sphere->mLines, 4, 0),
               {{0, -1, 0}, {0.8660254f, -0.5f, 0}, {1, 0, 0}, {0.8660254f, 0.5f, 0}, {0, 1, 0}}, "meridian 0");
    ExpectNear(Meridian(sphere->mLines, 4, 1)[2], V3(0, 0, 1), "meridian 1 at t = 2", 1e-6f);
    // The angle step is 2pi / (5 - 1), a quarter turn, so the last meridian comes back to the
    // first and closes the surface.
    ExpectList(Meridian(sphere->mLines, 4, 4), Meridian(sphere->mLines, 4, 0), "meridian 4 repeats meridian 0");
    ExpectList({sphere->mTriangles.begin(), sphere->mTriangles.begin() + 3},
               {{0, -1, 0}, {0.8660254f, -0.5f, 0}, {0, -0.5f, 0.8660254f}}, "first triangle");
    const auto* transformForm = cache.FindSpehere(1.0f, 4, 5, kIdentity);
    EXPECT_EQ(transformForm, sphere) << "both forms share one list and key";
}

TEST(CObjectCache, CylinderAndCapsuleTables) {
    CObjectCache cache;
    const auto* capped = cache.FindCylinder(1, 0.5f, 2, true, true, 2, 5, kIdentity);
    // Eight segments per meridian: two for each cap, two for the side and one of zero length at
    // each of the two joints, which is why those points appear twice.
    ASSERT_EQ(capped->mLines.size(), 5u * 8u * 2u);
    ExpectList(Meridian(capped->mLines, 8, 0),
               {{0, -1, 0}, {0.8660254f, -1, 0}, {1, -1, 0}, {1, -1, 0}, {0.75f, 0, 0}, {0.5f, 1, 0}, {0.5f, 1, 0},
                {0.4330127f, 1, 0}, {0, 1, 0}},
               "caps and slanted side");
    // The zero-length joints get no faces, so 6 of the 8 segments count: 6 * 4 gaps = 24 quads of
    // 6 vertices.
    EXPECT_EQ(capped->mTriangles.size(), 24u * 6u);
    const auto* open = cache.FindCylinder(1, 0.5f, 2, false, false, 2, 5, kIdentity);
    EXPECT_EQ(open->mLines.size(), 5u * 2u * 2u) << "2 segments per meridian";
    EXPECT_EQ(open->mTriangles.size(), 8u * 6u);

    // The side spans y from -1 to 1 and a hemisphere of radius 1 is added at each end, so the
    // poles are at -2 and 2. The joints are doubled as in the capped cylinder.
    const auto* capsule = cache.FindCapsule(1, 2, 2, 5, kIdentity);
    ExpectList(Meridian(capsule->mLines, 8, 0),
               {{0, -2, 0}, {0.8660254f, -1.5f, 0}, {1, -1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0},
                {0.8660254f, 1.5f, 0}, {0, 2, 0}},
               "hemispheres and side");
}

TEST(CObjectCache, DegenerateSweeps) {
    CObjectCache cache;
    EXPECT_TRUE(cache.FindSpehere(1, -1, 5, V3())->mLines.empty()) << "negative segments: no vertices";
    EXPECT_TRUE(cache.FindSpehere(1, 4, 0, V3())->mLines.empty()) << "no meridians: no vertices";
    // With one meridian the divisor, meridians minus 1, is 0. The 4 segments are still written,
    // with coordinates that are not numbers, but there is no neighbour to form faces with.
    const auto* one = cache.FindSpehere(1, 4, 1, V3());
    EXPECT_EQ(one->mLines.size(), 8u);
    EXPECT_TRUE(std::isnan(one->mLines[2].x)) << "one meridian: an angle step of 2pi / 0";
    EXPECT_TRUE(one->mTriangles.empty());
    const auto* zero = cache.FindCapsule(1, 1, 0, 3, kIdentity);
    EXPECT_TRUE(zero->mTriangles.empty()) << "0 segments: no faces";
    const auto* flat = cache.FindSpehere(0, 2, 3, V3());
    for (const V3& v : flat->mLines) EXPECT_EQ(v.x, 0.0f) << "radius 0 stays on the axis";
}

// Keys are matched by float equality and not by their bytes. NaN differs from itself, so each such
// request adds an entry, while +0 and -0 are equal despite different bits.
TEST(CObjectCache, KeysCompareAsFloats) {
    CObjectCache cache;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto* a = cache.FindBox(V3(nan, 1, 1), kIdentity);
    const auto* b = cache.FindBox(V3(nan, 1, 1), kIdentity);
    EXPECT_NE(a, b) << "a NaN key never matches";
    EXPECT_EQ(cache.Boxes().size(), 2u);
    const auto* plus = cache.FindAABB(V3(0.0f, 0, 0), V3(1, 1, 1));
    const auto* minus = cache.FindAABB(V3(-0.0f, 0, 0), V3(1, 1, 1));
    EXPECT_EQ(plus, minus) << "+0 and -0 find the same entry";
}

TEST(CObjectCache, EvictsLeastRecentlyRequested) {
    CObjectCache cache;
    for (int i = 0; i < int(CObjectCache::kMaxEntries); ++i) cache.FindAABB(V3(float(i), 0, 0), V3(1, 1, 1));
    // A hit has to renew the entry's place in the order. If only insertion counted, entry 0 would
    // be the first to go.
    cache.FindAABB(V3(0, 0, 0), V3(1, 1, 1));  // entry 0 is used again: entry 1 is now the oldest
    for (int i = 0; i < 1000; ++i) cache.FindAABB(V3(float(1000 + i), 0, 0), V3(1, 1, 1));
    EXPECT_EQ(cache.AABBs().size(), CObjectCache::kMaxEntries) << "a moving box cannot grow the list";
    cache.FindAABB(V3(1999, 0, 0), V3(1, 1, 1));
    EXPECT_EQ(cache.AABBs().size(), CObjectCache::kMaxEntries) << "the latest key is still cached";
    bool hasZero = false, hasOne = false;
    // The same steps on a second cache, with just one key beyond the limit, so exactly one entry
    // is evicted and the scan can tell which. In the first cache a thousand insertions have
    // blurred that.
    CObjectCache fresh;
    for (int i = 0; i < int(CObjectCache::kMaxEntries); ++i) fresh.FindAABB(V3(float(i), 0, 0), V3(1, 1, 1));
    fresh.FindAABB(V3(0, 0, 0), V3(1, 1, 1));
    fresh.FindAABB(V3(-5, 0, 0), V3(1, 1, 1));
    for (const auto& e : fresh.AABBs()) {
        hasZero = hasZero || e.mMin.x == 0.0f;
        hasOne = hasOne || e.mMin.x == 1.0f;
    }
    EXPECT_TRUE(hasZero) << "the entry requested again stays";
    EXPECT_FALSE(hasOne) << "the least recently requested entry goes first";
    EXPECT_EQ(fresh.AABBs().back().mMin.x, -5.0f) << "the new entry is the last";
}
