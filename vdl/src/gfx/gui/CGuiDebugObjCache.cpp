/*
 * Builds debug meshes (sphere, capsule, cylinder, box, grid, ruler) as vertex lists and keeps
 * them, so that asking again with equal parameters returns the stored mesh. The Find functions
 * hand Request a list, an equality test, an empty record and a generator that runs only on a miss.
 * Round shapes describe a half outline, which Sweep turns about the y axis; boxes pick their
 * corners through index tables. Positions and transforms passed in affect neither key nor mesh, so
 * one mesh serves every placement. A returned pointer points into a vector and holds only until
 * the next miss on that list or Clear.
 */
#include "gfx/CObjectCache.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "krt/dbg/Notify.h"

namespace vdl {
namespace gfx {

namespace {

// A profile point of a surface of revolution: distance from the axis, height.
struct TProfilePoint {
    float rho;
    float y;
};
using TProfilePart = std::vector<TProfilePoint>;

// Sweeps the profile parts around the y axis: meridian i at the angle
// i * 2pi / (meridians - 1), so the last meridian repeats the first.
void Sweep(CObjectCache::TInstance* record, const std::vector<TProfilePart>& parts, int segments, int meridians) {
    // Negative segments or no meridians leave the record without geometry; Request still stores it
    // under its key.
    if (segments < 0 || meridians <= 0) return;
    const float twoPi = 6.2831855f;
    // Dividing by meridians - 1 closes the surface: 5 meridians give a step of 90 degrees, angles
    // from 0 to 360, and four strips between neighbours.
    const float step = twoPi / static_cast<float>(meridians - 1);
    std::vector<std::vector<GVec3<float>>> points(static_cast<size_t>(meridians));
    for (int i = 0; i < meridians; ++i) {
        const float angle = static_cast<float>(i) * step;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        std::vector<GVec3<float>>& meridian = points[size_t(i)];
        for (const TProfilePart& part : parts) {
            for (const TProfilePoint& p : part) meridian.emplace_back(p.rho * c, p.y, p.rho * s);
        }
        // Separate point pairs, so n points add 2(n - 1) vertices. The pairs also run across part
        // boundaries; where two parts meet in the same point, as a capsule's cap and side do, that
        // pair has zero length.
        for (size_t k = 1; k < meridian.size(); ++k) {
            record->mLines.push_back(meridian[k - 1]);
            record->mLines.push_back(meridian[k]);
        }
    }
    // Each part must hold exactly segments + 1 points, because the quads find a part by its index
    // alone. With 2 segments, part 0 is points 0 to 2 and part 1 is points 3 to 5, and no quad
    // bridges points 2 and 3.
    const size_t perPart = size_t(segments) + 1;
    for (int i = 0; i + 1 < meridians; ++i) {
        const std::vector<GVec3<float>>& a = points[size_t(i)];
        const std::vector<GVec3<float>>& b = points[size_t(i) + 1];
        for (size_t part = 0; part < parts.size(); ++part) {
            const size_t base = part * perPart;
            for (size_t t = 0; t < size_t(segments); ++t) {
                // Goes up meridian a and back down b. At angle 0 that is +y and then +z, whose
                // cross product is +x, so the faces point away from the axis when the profile runs
                // from bottom to top. At a pole two corners coincide and one of the two triangles
                // has no area.
                CObjectCache::AddPlane(record, a[base + t], a[base + t + 1], b[base + t + 1], b[base + t]);
            }
        }
    }
}

// Samples the outline at f = t / segments, both ends included, which gives the segments + 1 points
// Sweep counts on. The callback is a plain function pointer, so the lambdas passed in cannot
// capture; their sizes arrive through values, in the order the caller laid them out.
TProfilePart MakePart(int segments, TProfilePoint (*point)(float, const float*), const float* values) {
    TProfilePart part;
    if (segments < 0) return part;
    const float c = static_cast<float>(segments);
    for (int t = 0; t <= segments; ++t) part.push_back(point(static_cast<float>(t) / c, values));
    return part;
}

// Box corners, numbering A (half-extent box and AABB).
void CornersA(const GVec3<float>& lo, const GVec3<float>& hi, GVec3<float> (&c)[8]) {
    c[0] = GVec3<float>(lo.x, lo.y, lo.z);
    c[1] = GVec3<float>(lo.x, hi.y, lo.z);
    c[2] = GVec3<float>(hi.x, hi.y, lo.z);
    c[3] = GVec3<float>(hi.x, lo.y, lo.z);
    c[4] = GVec3<float>(hi.x, hi.y, hi.z);
    c[5] = GVec3<float>(lo.x, hi.y, hi.z);
    c[6] = GVec3<float>(lo.x, lo.y, hi.z);
    c[7] = GVec3<float>(hi.x, lo.y, hi.z);
}
// Index pairs: the loop at low z (0 to 3), the loop at high z (4 to 7), then the four edges along
// z that join them.
const int kEdgesA[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 1, 5, 2, 4, 0, 6, 3, 7};
// Four indices per face, in order around the face. The first, 0 1 2 3, goes +y and then +x, so its
// normal is -z, outward for the low z side; the other five also face outward. Changing the corner
// order in CornersA means redoing both tables.
const int kFacesA[24] = {0, 1, 2, 3, 4, 5, 6, 7, 1, 0, 6, 5, 3, 2, 4, 7, 2, 1, 5, 4, 0, 3, 7, 6};
// Numbering B (two-corner box): bit 2 of the index picks x from max, bit 1 y, bit 0 z.
const int kEdgesB[24] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 3, 7, 2, 6};
// Four indices per face in numbering B. The first face, 1 0 2 3, has bit 2 clear in each index, so
// it is the side at min x.
const int kFacesB[24] = {1, 0, 2, 3, 4, 5, 7, 6, 3, 2, 6, 7, 4, 0, 1, 5, 5, 1, 3, 7, 2, 0, 4, 6};

// The corner array and both tables must use the same numbering. Adds 24 line vertices for 12 edges
// and 36 triangle vertices for 6 faces.
void AddBox(CObjectCache::TInstance* record, const GVec3<float> (&c)[8], const int (&edges)[24],
            const int (&faces)[24]) {
    for (int e : edges) record->mLines.push_back(c[e]);
    for (int f = 0; f < 24; f += 4) {
        CObjectCache::AddPlane(record, c[faces[f]], c[faces[f + 1]], c[faces[f + 2]], c[faces[f + 3]]);
    }
}

}  // namespace

// Looks through the list for a match and otherwise builds, stores and returns a new record. The
// limit kMaxEntries applies to each list separately. The generators capture the caller's arguments
// by reference, which works because they run before this call returns.
template <class TRecord, class TMatch, class TGenerate>
TRecord* CObjectCache::Request(std::vector<TRecord>& list, TMatch match, TRecord&& fresh, TGenerate generate) {
    // One clock serves all lists and moves on with every request, hit or miss, so a larger
    // mLastUse means a more recent use.
    ++mClock;
    for (TRecord& entry : list) {
        if (match(entry)) {
            entry.mLastUse = mClock;
            return &entry;
        }
    }
    // The mesh is built in fresh, outside the list, before an old entry is dropped.
    generate(&fresh);
    fresh.mLastUse = mClock;
    // Making room before the push keeps the list at kMaxEntries or below. Erasing shifts the later
    // entries down, so pointers handed out earlier may then refer to a different record.
    if (list.size() >= kMaxEntries) {
        auto oldest = std::min_element(list.begin(), list.end(), [](const TRecord& a, const TRecord& b) {
            return a.mLastUse < b.mLastUse;
        });
        list.erase(oldest);
    }
    list.push_back(std::move(fresh));
    return &list.back();
}

// Splits the quad along the diagonal a-c into triangles a b c and c d a, keeping the same turning
// direction in both. The corners must be given in order around the quad.
void CObjectCache::AddPlane(TInstance* record, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                            const GVec3<float>& d) {
    record->mTriangles.insert(record->mTriangles.end(), {a, b, c, c, d, a});
}

// Stores one colour per vertex, so mColours stays in step with mLines. A line whose alpha is zero,
// negative or NaN adds to neither list.
void CObjectCache::AddLine(TInstance* record, const GVec2<float>& a, const GVec2<float>& b,
                           const GVec4<float>& colour) {
    if (!(colour.w > 0.0f)) return;
    record->mLines.emplace_back(a.x, a.y, 0.0f);
    record->mLines.emplace_back(b.x, b.y, 0.0f);
    record->mColours.push_back(colour);
    record->mColours.push_back(colour);
}

// Adds positions only; mColours is left alone.
void CObjectCache::AddLine(TInstance* record, const GVec3<float>& a, const GVec3<float>& b) {
    record->mLines.push_back(a);
    record->mLines.push_back(b);
}

// Sizes are compared exactly, so radii that differ in the last bit get separate meshes, and a NaN
// radius never matches an entry.
CObjectCache::TSphereInstance* CObjectCache::FindSpehere(float radius, int segments, int meridians,
                                                         const GVec3<float>&) {
    return Request(
        mSpheres,
        [&](const TSphereInstance& e) {
            return e.mRadius == radius && e.mSegments == segments && e.mMeridians == meridians;
        },
        TSphereInstance(radius, segments, meridians),
        [&](TInstance* record) {
            // Rings are evenly spaced in height, not in angle. Since h * segments = 2 * radius,
            // rho squared plus y squared is radius squared: radius 2 with 4 segments gives h = 1,
            // and ring t = 1 has rho = sqrt(3) and y = -1. The integer product under the root is
            // exactly 0 at both poles.
            const float h = 2.0f * radius / static_cast<float>(segments);
            TProfilePart part;
            for (int t = 0; t <= segments; ++t) {
                part.push_back({h * std::sqrt(static_cast<float>(t * (segments - t))), h * static_cast<float>(t) - radius});
            }
            Sweep(record, {part}, segments, meridians);
        });
}

// Both forms share one list and key, so they must make the same mesh.
CObjectCache::TSphereInstance* CObjectCache::FindSpehere(float radius, int segments, int meridians,
                                                         const GMat3x4<float>&) {
    return FindSpehere(radius, segments, meridians, GVec3<float>(0.0f, 0.0f, 0.0f));
}

// The height is that of the straight part alone; the caps add a radius at each end. Radius 1 and
// height 4 reach from y = -3 to y = 3.
CObjectCache::TCapsuleInstance* CObjectCache::FindCapsule(float radius, float height, int segments, int meridians,
                                                          const GMat3x4<float>&) {
    return Request(
        mCapsules,
        [&](const TCapsuleInstance& e) {
            return e.mRadius == radius && e.mHeight == height && e.mSegments == segments &&
                   e.mMeridians == meridians;
        },
        TCapsuleInstance(radius, height, segments, meridians),
        [&](TInstance* record) {
            const float values[2] = {radius, height};
            std::vector<TProfilePart> parts;
            // Bottom cap, side, top cap, in rising order, so each part starts where the previous
            // one ended. With radius 1, height 4 and 2 segments the heights are -3, -2.5, -2, then
            // -2, 0, 2, then 2, 2.5, 3.
            parts.push_back(MakePart(
                segments,
                [](float f, const float* v) {
                    return TProfilePoint{v[0] * std::sqrt(1.0f - (1.0f - f) * (1.0f - f)),
                                         -v[1] / 2.0f - v[0] * (1.0f - f)};
                },
                values));
            parts.push_back(MakePart(
                segments, [](float f, const float* v) { return TProfilePoint{v[0], -v[1] / 2.0f + v[1] * f}; },
                values));
            parts.push_back(MakePart(
                segments,
                [](float f, const float* v) {
                    return TProfilePoint{v[0] * std::sqrt(1.0f - f * f), v[1] / 2.0f + v[0] * f};
                },
                values));
            Sweep(record, parts, segments, meridians);
        });
}

// The cap flags belong to the key, since they change how many parts the mesh has: one for the wall
// alone, up to three with both caps.
CObjectCache::TCylinderInstance* CObjectCache::FindCylinder(float radiusBottom, float radiusTop, float height,
                                                            bool capBottom, bool capTop, int segments, int meridians,
                                                            const GMat3x4<float>&) {
    return Request(
        mCylinders,
        [&](const TCylinderInstance& e) {
            return e.mRadiusBottom == radiusBottom && e.mRadiusTop == radiusTop && e.mHeight == height &&
                   e.mCapBottom == capBottom && e.mCapTop == capTop && e.mSegments == segments &&
                   e.mMeridians == meridians;
        },
        TCylinderInstance(radiusBottom, radiusTop, height, capBottom, capTop, segments, meridians),
        [&](TInstance* record) {
            const float values[3] = {radiusBottom, radiusTop, height};
            std::vector<TProfilePart> parts;
            // A flat disc: y stays at -height / 2 while rho grows from 0 to the bottom radius. The
            // root crowds the rings towards the rim; f = 0.5 already gives 0.87 of the radius.
            if (capBottom) {
                parts.push_back(MakePart(
                    segments,
                    [](float f, const float* v) {
                        return TProfilePoint{v[0] * std::sqrt(1.0f - (1.0f - f) * (1.0f - f)), -v[2] / 2.0f};
                    },
                    values));
            }
            parts.push_back(MakePart(
                segments,
                [](float f, const float* v) {
                    return TProfilePoint{v[0] + (v[1] - v[0]) * f, -v[2] / 2.0f + v[2] * f};
                },
                values));
            // Runs from the rim inwards, the reverse of the bottom cap, so the outline continues
            // from the wall's upper end to the axis.
            if (capTop) {
                parts.push_back(MakePart(
                    segments,
                    [](float f, const float* v) { return TProfilePoint{v[1] * std::sqrt(1.0f - f * f), v[2] / 2.0f}; },
                    values));
            }
            Sweep(record, parts, segments, meridians);
        });
}

// Both box forms share mBoxes and its limit. mHalfExtentForm keeps them apart, so a half extent of
// 1 does not match the box from -1 to 1 even though the corners are equal.
CObjectCache::TBoxInstance* CObjectCache::FindBox(const GVec3<float>& halfExtent, const GMat3x4<float>&) {
    return Request(
        mBoxes, [&](const TBoxInstance& e) { return e.mHalfExtentForm && e.mHalfExtent == halfExtent; },
        TBoxInstance(halfExtent),
        [&](TInstance* record) {
            GVec3<float> c[8];
            CornersA(-halfExtent, halfExtent, c);
            AddBox(record, c, kEdgesA, kFacesA);
        });
}

CObjectCache::TBoxInstance* CObjectCache::FindBox(const GVec3<float>& min, const GVec3<float>& max,
                                                  const GMat3x4<float>&) {
    return Request(
        mBoxes, [&](const TBoxInstance& e) { return !e.mHalfExtentForm && e.mMin == min && e.mMax == max; },
        TBoxInstance(min, max),
        [&](TInstance* record) {
            GVec3<float> c[8];
            for (int k = 0; k < 8; ++k) {
                // Index 5 is binary 101: x from max, y from min, z from max. kEdgesB and kFacesB
                // rely on this bit order.
                c[k] = GVec3<float>((k & 4) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 1) ? max.z : min.z);
            }
            AddBox(record, c, kEdgesB, kFacesB);
        });
}

// Has its own list, so it neither matches nor evicts entries of FindBox. The corners use numbering
// A, as the half-extent box does.
CObjectCache::TAABBInstance* CObjectCache::FindAABB(const GVec3<float>& min, const GVec3<float>& max) {
    return Request(
        mAABBs, [&](const TAABBInstance& e) { return e.mMin == min && e.mMax == max; }, TAABBInstance(min, max),
        [&](TInstance* record) {
            GVec3<float> c[8];
            CornersA(min, max, c);
            for (int e : kEdgesA) record->mLines.push_back(c[e]);
            for (int f : kFacesA) record->mTriangles.push_back(c[f]);
        });
}

// Spans from the origin to axisA * lengthA and axisB * lengthB, so it is not centred. The axes are
// used unnormalised: an axis of length 2 doubles the spacing.
CObjectCache::TGridInstance* CObjectCache::FindGrid(const GVec3<float>& axisA, const GVec3<float>& axisB,
                                                    float lengthA, float lengthB, int countA, int countB,
                                                    const GVec3<float>&) {
    return Request(
        mGrids,
        [&](const TGridInstance& e) {
            return e.mAxisA == axisA && e.mAxisB == axisB && e.mLengthA == lengthA && e.mLengthB == lengthB &&
                   e.mCountA == countA && e.mCountB == countB;
        },
        TGridInstance(axisA, axisB, lengthA, lengthB, countA, countB),
        [&](TInstance* record) {
            const auto along = [](int index, float length, int count) {
                return static_cast<float>(index) * length / static_cast<float>(count);
            };
            // Runs to countA inclusive, as n cells need n + 1 lines: length 10 with 4 cells gives
            // lines at 0, 2.5, 5, 7.5 and 10.
            for (int i = 0; i <= countA; ++i) {
                const GVec3<float> start = axisA * along(i, lengthA, countA);
                AddLine(record, start, start + axisB * lengthB);
            }
            for (int j = 0; j <= countB; ++j) {
                const GVec3<float> start = axisB * along(j, lengthB, countB);
                AddLine(record, start, start + axisA * lengthA);
            }
            for (int i = 0; i < countA; ++i) {
                for (int j = 0; j < countB; ++j) {
                    const auto q = [&](int a, int b) {
                        return axisA * along(a, lengthA, countA) + axisB * along(b, lengthB, countB);
                    };
                    AddPlane(record, q(i, j), q(i + 1, j), q(i + 1, j + 1), q(i, j + 1));
                }
            }
        });
}

CObjectCache::TRulerInstance* CObjectCache::FindRuler(const GVec2<float>&, const GVec4<float>& minorColour,
                                                      const GVec4<float>& majorColour,
                                                      const GVec4<float>& valueColour, const GVec2<float>& step,
                                                      uint32_t majorEvery, uint32_t count, float value) {
    // Checked before Request, so a refusal changes no list and evicts nothing; callers must expect
    // null. A zero majorEvery would make the modulo below divide by zero.
    if (majorEvery == 0 || count > kMaxRulerCount) {
        VDL_NOTIFY(krt::dbg::LIB_GFX, "CObjectCache: ruler refused (major tick every %u, %u ticks; at most %u)",
                   unsigned(majorEvery), unsigned(count), unsigned(kMaxRulerCount));
        return nullptr;
    }
    return Request(
        mRulers,
        [&](const TRulerInstance& e) {
            return e.mStep == step && e.mMajorEvery == majorEvery && e.mCount == count && e.mValue == value;
        },
        TRulerInstance(step, majorEvery, count, value),
        [&](TInstance* record) {
            // Swapping the components turns a step along one axis into a tick across it. Step (10,
            // 0) gives d = (0, 10), so the tick at i = 1 runs from (10, 0) to (10, 10), and a
            // major tick is twice as long.
            const GVec2<float> d(step.y, step.x);
            GVec2<float> p(0.0f, 0.0f);
            for (uint32_t i = 0; i <= count; ++i) {
                if (i % majorEvery == 0) {
                    AddLine(record, p, GVec2<float>(p.x + 2.0f * d.x, p.y + 2.0f * d.y), majorColour);
                } else {
                    AddLine(record, p, GVec2<float>(p.x + d.x, p.y + d.y), minorColour);
                }
                p = GVec2<float>(p.x + step.x, p.y + step.y);
            }
            // The value is counted in steps, not in length: 2.5 with step (10, 0) ends at (25, 0).
            // It is not limited to count.
            AddLine(record, GVec2<float>(0.0f, 0.0f), GVec2<float>(value * step.x, value * step.y), valueColour);
        });
}

// Every pointer returned so far becomes invalid. mClock keeps running, which does no harm because
// only its order matters.
void CObjectCache::Clear() {
    mCapsules.clear();
    mSpheres.clear();
    mRulers.clear();
    mGrids.clear();
    mBoxes.clear();
    mAABBs.clear();
    mCylinders.clear();
}

}  // namespace gfx
}  // namespace vdl
