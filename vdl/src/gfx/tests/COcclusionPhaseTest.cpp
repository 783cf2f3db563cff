// The occlusion phase: on random scenes every object it drops lies wholly
// behind the occluders (each box corner's segment to the eye meets one, in
// double); occluder pruning, merging and ordering with their counters;
// contribution culling at its boundaries; the hints' switches; every object
// kept without occluders; the demo level's wall and the cube it hides.
#include "gfx/COcclusionPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "GfxSceneFixture.h"
#include "OccluderPrism.h"
#include "gfx/CCullPhase.h"
#include "gfx/CScene.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/gfxScnFrame.h"
#include "krt/stats/Stats.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;
using Frames = std::vector<const gfx::CScnFrame*>;

namespace {

// Scenes are made of real frames, but the phase gets them as a plain list passed to Execute. The
// spatial index is needed just so that an object has a box: registering a frame gives it a spatial
// item, and tests read the world box from there. `mFrames` holds a reference to what the helpers
// create, so the raw pointers they return stay valid until it is cleared.
class OcclusionPhase : public gfxtest::GfxScene {
protected:
    // Frames leave the index while their references are still held, and the references go before
    // the base fixture tears down. Frames without a spatial item (occluders, lights, objects that
    // were never registered) have nothing to unregister.
    void TearDown() override {
        for (auto& f : mFrames) {
            if (f->GetSpatialItem() != nullptr) mIndex.UnregisterFrame(f.Get());
        }
        mFrames.clear();
        gfxtest::GfxScene::TearDown();
    }
    // A registered object whose world box is [lo, hi].
    gfx::CScnObj* Box(const V3& lo, const V3& hi, const char* name = "box",
                      uint32_t flags = gfx::CScnFrame::kVisible | gfx::CScnFrame::kCullable) {
        gfx::CScnObj* object = World()->CreateObject(name, res::CResLock(), nullptr, false);
        mFrames.emplace_back(object);
        gfxScnObj(object).AddVisual("v", BoxVisual(lo, hi));
        object->Update(0.0f);
        // This replaces the whole flags word, so a caller passing its own mask has to include
        // kVisible itself.
        object->mFlags = flags;
        mIndex.RegisterFrame(object);
        object->UpdateSpatial(true);
        const auto& v = object->GetSpatialItem()->mVol;
        // The comparison is exact, without a tolerance. The contribution test depends on that,
        // because its boundary cases need a distance and a diagonal free of rounding.
        EXPECT_TRUE(v[0].min == lo.x && v[1].min == lo.y && v[2].min == lo.z && v[0].max == hi.x && v[1].max == hi.y &&
                    v[2].max == hi.z)
            << "the object's world box is the visual's box";
        return object;
    }
    // An occluder over `footprint`, extruded by `height`.
    gfx::CScnOccluder* Occluder(const std::vector<V3>& footprint, float height) {
        // The occluder is not registered with `mIndex`; it reaches the phase through the frame
        // list alone.
        gfx::CScnOccluder* occluder = World()->CreateOccluder("occ", res::CResLock(), nullptr, false);
        mFrames.emplace_back(occluder);
        EXPECT_TRUE(occluder->SetUp(footprint.data(), unsigned(footprint.size()), height));
        return occluder;
    }
    // Takes a reference to a frame made directly through World(), so that it lives as long as
    // those made by Box and Occluder.
    gfx::CScnFrame* Held(gfx::CScnFrame* frame) {
        mFrames.emplace_back(frame);
        return frame;
    }
    static uint32_t Counter(const char* name) { return krt::Stats_FindOrCreate<int>("RenderService", name); }
    static int Get(const char* name) { return krt::stat_get<int>(Counter(name)); }
    // Writes a switch that the phase reads. Constructing a COcclusionPhase puts the hints back to
    // their defaults, so a test calls this after the constructor, or its value is lost.
    template <class T>
    static void Hint(const char* name, const T& value) {
        krt::stat_set<T>(krt::Stats_FindOrCreate<T>("RenderService_Hints", name), value);
    }
    template <class T>
    static T HintValue(const char* name) {
        return krt::stat_get<T>(krt::Stats_FindOrCreate<T>("RenderService_Hints", name));
    }
    // Counter changes made by `run`.
    struct TCounts {
        int gathered, null, merged, used, boxTests, objects, occluded;
    };
    template <class F>
    static TCounts Counted(F run) {
        // These strings are lookup keys and must match the phase's spelling letter for letter: a
        // different spelling would find or create another counter instead of failing. Their order
        // is also the order of the members of TCounts.
        static const char* const kNames[] = {"NumOcluddlers", "NullOccluders", "MergedOccluders", "UsedOccluders",
                                             "AABB_OccTest", "Total_Objects", "Total_Occluded"};
        int before[7], after[7];
        // The first counter is handled as a value the phase writes, not as a running total. It is
        // preset to -1 and read back as it stands, so -1 afterwards means the run never wrote it,
        // while 0 would mean that it gathered nothing.
        krt::stat_set<int>(Counter(kNames[0]), -1);
        for (int i = 0; i < 7; ++i) before[i] = Get(kNames[i]);
        run();
        for (int i = 0; i < 7; ++i) after[i] = Get(kNames[i]);
        // The other six accumulate over the whole process, so only their growth during `run` is
        // reported. A counter at 120 before and 123 after gives 3.
        return TCounts{after[0], after[1] - before[1], after[2] - before[2], after[3] - before[3],
                       after[4] - before[4], after[5] - before[5], after[6] - before[6]};
    }

    // Declared before `mFrames`, so it is destroyed after the references are released.
    gfx::CSpatialMgr mIndex;
    std::vector<dtl::CRefPtr<gfx::CScnFrame>> mFrames;
};

// A random convex counter-clockwise footprint (2 points: a wall).
std::vector<V3> RandomFootprint(std::mt19937& rng, const V3& centre, float radius, float base) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // Gives 2 to 6 points: a draw of 13 makes 2 + 13 % 5 = 5.
    const int n = 2 + int(rng() % 5);
    std::vector<float> angles;
    for (int i = 0; i < n; ++i) angles.push_back(u(rng) * 6.2831853f);
    // Sorting the angles is what makes the outline counter-clockwise, and points taken in angular
    // order on one circle form a convex polygon. Unsorted angles could give an outline that
    // crosses itself.
    std::sort(angles.begin(), angles.end());
    std::vector<V3> poly;
    for (float a : angles) poly.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), base);
    return poly;
}

TEST_F(OcclusionPhase, DroppedObjectsLieWhollyBehindOccluders) {
    struct TCase {
        bool merge;
        unsigned seed;
    };
    // The first two cases share a seed, and the merge switch draws nothing from the generator, so
    // they run the same scenes with merging off and on. The third adds other scenes with merging
    // on.
    const TCase cases[] = {{false, 7}, {true, 7}, {true, 2609}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "merge " << c.merge << " seed " << c.seed);
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        int dropped = 0, kept = 0, mergedTotal = 0;
        for (int scene = 0; scene < 40; ++scene) {
            SCOPED_TRACE(scene);
            gfx::COcclusionPhase phase;  // resets the hints
            // Contribution culling stays at its default, off, so whatever is dropped below was
            // dropped by occlusion.
            Hint<bool>("MergeOccluders", c.merge);
            const V3 eye(u(rng) * 4 - 2, u(rng) * 4 - 2, u(rng) * 4);
            struct TPrism {
                std::vector<V3> poly;
                double z0, z1;
            };
            std::vector<TPrism> prisms;
            Frames frames, objects, lights, reflectors;
            const int occluders = 1 + int(rng() % 8);
            for (int i = 0; i < occluders; ++i) {
                // Occluders stand around the +y direction, within 0.8 radians either side and 4 to
                // 24 from the eye. Objects further down spread slightly wider and reach 52, so
                // some lie behind an occluder, some in front and some beside.
                const float angle = 1.5707963f + (u(rng) - 0.5f) * 1.6f, dist = 4.0f + u(rng) * 20.0f;
                const V3 centre(eye.x + dist * std::cos(angle), eye.y + dist * std::sin(angle), 0.0f);
                const float base = u(rng) * 2 - 1, height = 1.0f + u(rng) * 6.0f;
                // The radius can reach 4.5 while the distance starts at 4, so the eye may fall
                // inside a footprint. Such an occluder has no silhouette and is not gathered,
                // which is why the counts below are compared with the phase's own lists and not
                // with `occluders`.
                const std::vector<V3> poly = RandomFootprint(rng, centre, 0.5f + u(rng) * 4.0f, base);
                frames.push_back(Occluder(poly, height));
                // A second description of the same occluder, kept apart from the phase so that the
                // corner check does not depend on the phase's own geometry. The top is added in
                // double.
                prisms.push_back({gfxtest::PrismPolygon(poly), double(base), double(base) + height});
            }
            for (int i = 0; i < 120; ++i) {
                // Kinds 0 to 7 are boxes, 8 is a light and 9 a reflector, so about 96 of the 120
                // frames are objects.
                const int kind = int(rng() % 10);
                if (kind == 8) {
                    frames.push_back(Held(World()->CreateLight("l", res::CResLock(), nullptr, false)));
                    lights.push_back(frames.back());
                    continue;
                }
                if (kind == 9) {
                    frames.push_back(Held(World()->CreateReflector("r", res::CResLock(), nullptr, false)));
                    reflectors.push_back(frames.back());
                    continue;
                }
                const float angle = 1.5707963f + (u(rng) - 0.5f) * 1.8f, dist = 2.0f + u(rng) * 50.0f;
                const V3 centre(eye.x + dist * std::cos(angle), eye.y + dist * std::sin(angle), u(rng) * 6 - 1);
                const V3 half(0.05f + u(rng) * 1.5f, 0.05f + u(rng) * 1.5f, 0.05f + u(rng) * 1.5f);
                frames.push_back(Box(centre - half, centre + half));
                objects.push_back(frames.back());
            }
            // The dummy goes into `frames` but into none of the expected lists, so the checks
            // below also show that the phase neither returns nor counts a frame of another kind.
            frames.push_back(Held(World()->CreateDummy("d", res::CResLock(), nullptr, false)));

            int result = 0;
            const TCounts counts = Counted([&] { result = phase.Execute(eye, frames); });
            EXPECT_EQ(phase.mLights, lights) << "lights in input order";
            EXPECT_EQ(phase.mReflectors, reflectors) << "reflectors in input order";
            EXPECT_EQ(result, int(objects.size() - phase.mObjects.size()));
            EXPECT_EQ(counts.objects, int(objects.size()));
            EXPECT_EQ(counts.occluded, result);
            EXPECT_EQ(counts.used, int(phase.mOccluders.size()));
            EXPECT_LE(counts.used, counts.gathered);
            mergedTotal += counts.merged;
            if (!c.merge) {
                EXPECT_EQ(counts.merged, 0) << "merging switched off";
            }
            for (size_t i = 1; i < phase.mOccluders.size(); ++i)
                EXPECT_LE(phase.mOccluders[i - 1]->mNearDistSq, phase.mOccluders[i]->mNearDistSq) << "nearest first";
            // `objects` and the phase's list are walked together. An object that is not the next
            // kept one counts as dropped. With A, B, C as input and A, C kept, `next` goes to 1 at
            // A, stays at B and reaches 2 at C. Had the phase returned C, A, then A and B would
            // count as dropped, `next` would stop at 1, and the size check after the loop would
            // fail.
            size_t next = 0;
            for (const gfx::CScnFrame* f : objects) {
                if (next < phase.mObjects.size() && phase.mObjects[next] == f) {
                    ++next;
                    ++kept;
                    continue;
                }
                ++dropped;
                const auto& v = f->GetSpatialItem()->mVol;
                for (int corner = 0; corner < 8; ++corner) {
                    // The three bits of `corner` choose max or min on x, y and z: corner 5 (binary
                    // 101) is max x, min y, max z.
                    const V3 p(corner & 1 ? v[0].max : v[0].min, corner & 2 ? v[1].max : v[1].min,
                               corner & 4 ? v[2].max : v[2].min);
                    bool behind = false;
                    // Any prism may hide the corner, so two corners of one box can be covered by
                    // different occluders, as happens once occluders merge. Occluders that the
                    // phase pruned are in `prisms` too. The prism is stretched by 1e-4 at the
                    // bottom and top to absorb rounding at its edges.
                    for (const TPrism& prism : prisms)
                        behind = behind || gfxtest::SegmentMeetsPrism(prism.poly, prism.z0 - 1e-4, prism.z1 + 1e-4, p, eye);
                    EXPECT_TRUE(behind) << "corner " << corner << " (" << p.x << ", " << p.y << ", " << p.z
                                        << ") of a dropped object is seen past every occluder";
                }
            }
            EXPECT_EQ(next, phase.mObjects.size()) << "kept objects keep the input order";
            // The same clean-up as in TearDown, done here so that the next scene starts with an
            // empty index.
            for (auto& f : mFrames) {
                if (f->GetSpatialItem() != nullptr) mIndex.UnregisterFrame(f.Get());
            }
            mFrames.clear();
        }
        // Guards against an empty pass: if nothing were dropped, the corner check would never run.
        // A case has about 40 * 96 = 3840 objects, so both limits leave a wide margin.
        EXPECT_GT(dropped, 200) << "the scenes hide many objects";
        EXPECT_GT(kept, 1000) << "and leave many in view";
        if (c.merge) {
            EXPECT_GT(mergedTotal, 0) << "some occluders merged";
        }
    }
}

TEST_F(OcclusionPhase, HiddenOccludersArePrunedAndCounted) {
    gfx::COcclusionPhase phase;
    const V3 eye(0, 0, 1);
    // A wide near wall, a small wall behind it, a wall off to the side and a
    // square footprint the eye stands in.
    gfx::CScnOccluder* side = Occluder({V3(40, 30, 0), V3(44, 30, 0)}, 5.0f);
    // Spans x / y of just -0.05 to 0.05, and rises over distance from -0.05 to 0.05 against the
    // near wall's -0.2 to 0.6, so it is covered in both directions.
    gfx::CScnOccluder* hidden = Occluder({V3(-1, 20, 0), V3(1, 20, 0)}, 2.0f);
    gfx::CScnOccluder* wall = Occluder({V3(-5, 5, 0), V3(5, 5, 0)}, 4.0f);
    gfx::CScnOccluder* around = Occluder({V3(-1, -1, 0), V3(1, -1, 0), V3(1, 1, 0), V3(-1, 1, 0)}, 3.0f);
    gfx::CScnObj* behind = Box(V3(-0.5f, 10, 0), V3(0.5f, 11, 1));
    // Spans x / y from 10 / 11 = 0.91 to 11 / 10 = 1.1. It sticks out past the near wall's edge at
    // 1 and ends before the side wall begins at 1.33, so it stays after both tests.
    gfx::CScnObj* beside = Box(V3(10, 10, 0), V3(11, 11, 1));
    // Stands behind the near wall as `behind` does but lacks kCullable. It stays and adds no box
    // test, yet it is still one of the three counted objects.
    gfx::CScnObj* plain = Box(V3(-0.5f, 12, 0), V3(0.5f, 13, 1), "plain", gfx::CScnFrame::kVisible);
    const Frames frames = {side, behind, hidden, wall, beside, around, plain};

    const TCounts counts = Counted([&] { EXPECT_EQ(phase.Execute(eye, frames), 1); });
    EXPECT_EQ(counts.gathered, 3) << "the footprint around the eye has no silhouette";
    EXPECT_EQ(phase.mOccluders, (std::vector<gfx::CScnOccluder*>{wall, side})) << "the hidden wall pruned, nearest first";
    EXPECT_GE(counts.null, 1) << "the hidden wall is counted";
    EXPECT_EQ(counts.merged, 0) << "the side wall does not overlap the near wall";
    EXPECT_EQ(counts.used, 2);
    EXPECT_EQ(phase.mObjects, (Frames{beside, plain})) << "behind the wall: dropped; not cullable: never tested";
    EXPECT_EQ(counts.boxTests, 1 + 2) << "one test finds the object behind the nearest wall; the other tries both";
    EXPECT_EQ(counts.objects, 3);
    EXPECT_EQ(counts.occluded, 1);

    // A single occluder: nothing to sort, prune or merge.
    const TCounts single = Counted([&] { phase.Execute(eye, Frames{wall, behind}); });
    EXPECT_EQ(single.gathered, 1);
    EXPECT_EQ(single.null + single.merged, 0);
    EXPECT_EQ(phase.mObjects, Frames{});
}

TEST_F(OcclusionPhase, OverlappingWallsMerge) {
    gfx::COcclusionPhase phase;
    const V3 eye(0, 0, 1);
    // Two walls overlapping in view: the near one spans x / y from -0.8 to
    // 0.2, the far one from -0.1 to 0.6. A box spanning -0.2 to 0.3 is
    // behind both together, behind neither alone.
    gfx::CScnOccluder* nearWall = Occluder({V3(-4, 5, -1), V3(1, 5, -1)}, 6.0f);
    gfx::CScnOccluder* farWall = Occluder({V3(-1, 10, -2), V3(6, 10, -2)}, 6.0f);
    // At y = 20 the box spans -4 / 20 = -0.2 to 6 / 20 = 0.3. The near wall stops at 0.2 and the
    // far one starts at -0.1, so each leaves one end uncovered. Vertically the box lies within
    // both walls, with slopes from -0.05 to 0 against -0.4 to 0.8 and -0.3 to 0.3, so the outcome
    // depends on the horizontal spans alone.
    gfx::CScnObj* seam = Box(V3(-4, 20, 0), V3(6, 21, 1));
    const Frames frames = {farWall, nearWall, seam};

    Hint<bool>("MergeOccluders", false);
    EXPECT_EQ(phase.Execute(eye, frames), 0) << "neither wall alone hides the box";
    // The phase is not rebuilt between the two runs, so the switch has to be read during Execute
    // and not just at construction.
    Hint<bool>("MergeOccluders", true);
    const TCounts counts = Counted([&] { EXPECT_EQ(phase.Execute(eye, frames), 1); });
    EXPECT_EQ(counts.merged, 1);
    // A merge does not remove an occluder from the list: both walls are still there and the
    // counter alone records the merge.
    EXPECT_EQ(phase.mOccluders.size(), 2u);
    // Every corner of the box is behind one of the walls.
    for (int corner = 0; corner < 8; ++corner) {
        const V3 p(corner & 1 ? 6.0f : -4.0f, corner & 2 ? 21.0f : 20.0f, corner & 4 ? 1.0f : 0.0f);
        // The heights repeat the Occluder calls above as base and base plus height: -1 to -1 + 6 =
        // 5 here, -2 to 4 for the far wall. Change them together.
        const bool behindNear = gfxtest::SegmentMeetsPrism(gfxtest::PrismPolygon({V3(-4, 5, -1), V3(1, 5, -1)}), -1, 5, p, eye);
        const bool behindFar = gfxtest::SegmentMeetsPrism(gfxtest::PrismPolygon({V3(-1, 10, -2), V3(6, 10, -2)}), -2, 4, p, eye);
        EXPECT_TRUE(behindNear || behindFar) << "corner " << corner;
    }
}

TEST_F(OcclusionPhase, OcclusionSwitchedOff) {
    gfx::COcclusionPhase phase;
    Hint<bool>("EnableOcclusion", false);
    const V3 eye(0, 0, 1);
    gfx::CScnOccluder* wall = Occluder({V3(-5, 5, 0), V3(5, 5, 0)}, 4.0f);
    gfx::CScnObj* behind = Box(V3(-0.5f, 10, 0), V3(0.5f, 11, 1));
    // The half diagonal is about 0.17 and the centre about 60 away, which gives roughly 0.003.
    // That is below the default factor of 0.035 and beyond the default minimum distance of 25. The
    // box in `behind` is only about 10.5 away, inside that distance, so contribution culling
    // leaves it alone.
    gfx::CScnObj* small = Box(V3(-0.1f, 59.9f, 0), V3(0.1f, 60.1f, 0.2f));
    gfx::CScnFrame* light = Held(World()->CreateLight("l", res::CResLock(), nullptr, false));
    gfx::CScnFrame* mirror = Held(World()->CreateReflector("r", res::CResLock(), nullptr, false));
    Hint<bool>("EnableContribution", true);

    const TCounts counts = Counted([&] { EXPECT_EQ(phase.Execute(eye, {wall, light, behind, mirror, small}), 1); });
    // The -1 is the value Counted stored before the run.
    EXPECT_EQ(counts.gathered, -1) << "\"NumOcluddlers\" is not written";
    EXPECT_EQ(wall->mLeftIndex, -1) << "the occluder is not touched";
    EXPECT_TRUE(phase.mOccluders.empty());
    EXPECT_EQ(counts.boxTests, 0);
    EXPECT_EQ(phase.mObjects, Frames{behind}) << "contribution culling still drops the small far box";
    EXPECT_EQ(phase.mLights, Frames{light});
    EXPECT_EQ(phase.mReflectors, Frames{mirror});
}

TEST_F(OcclusionPhase, ContributionBoundaries) {
    // The box's half diagonal is (3, 4, 0): 5; its centre lies 40 from the
    // eye, so the contribution is 5 / 40 = 0.125 exactly.
    struct TCase {
        const char* what;
        float factor, minDistance, scale;
        bool skinned, cullable, kept;
    };
    // An object is dropped when its centre is farther than `minDistance` and its contribution,
    // times `scale` and doubled for skinning, is not above `factor`. With a scale of 2 the value
    // is 0.25: kept against 0.2, dropped against 0.25. At a minimum distance of 40 the box is not
    // measured at all, so even a factor of 1 keeps it. The values compared for equality (0.125,
    // 0.25, 40) are exact in float, so those rows really sit on the boundary.
    const TCase cases[] = {
        {"below the factor", 0.2f, 25.0f, 1.0f, false, true, false},
        {"equal to the factor", 0.125f, 25.0f, 1.0f, false, true, false},
        {"above the factor", 0.124f, 25.0f, 1.0f, false, true, true},
        {"skinned counts double", 0.2f, 25.0f, 1.0f, true, true, true},
        {"scaled", 0.2f, 25.0f, 2.0f, false, true, true},
        {"scaled to the factor", 0.25f, 25.0f, 2.0f, false, false, false},
        {"centre exactly at the minimum distance", 1.0f, 40.0f, 1.0f, false, true, true},
        {"not cullable, still measured", 0.2f, 25.0f, 1.0f, false, false, false},
    };
    const V3 eye(1, 3, 3);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new phase for each case puts the hints back to their defaults before the three writes
        // below.
        gfx::COcclusionPhase phase;
        Hint<bool>("EnableContribution", true);
        Hint<float>("ContributionFactor", c.factor);
        Hint<float>("ContributionMinDistance", c.minDistance);
        const uint32_t flags = gfx::CScnFrame::kVisible | (c.cullable ? gfx::CScnFrame::kCullable : 0u);
        // Boxes of earlier cases stay registered until TearDown, but Execute looks at the list it
        // is given, so they do not disturb later cases.
        gfx::CScnObj* object = Box(V3(-2, 39, 3), V3(4, 47, 3), "box", flags);
        object->mContributionScale = c.scale;
        object->mHasSkinning = c.skinned;
        EXPECT_EQ(phase.Execute(eye, {object}), c.kept ? 0 : 1);
        EXPECT_EQ(phase.mObjects.size(), c.kept ? 1u : 0u);
    }
    gfx::COcclusionPhase phase;
    gfx::CScnObj* object = Box(V3(-2, 39, 3), V3(4, 47, 3));
    // Brings the contribution down to about 1.25e-7 at a distance of 40, past the default minimum.
    // With the switch on the object would be dropped, so its survival shows the default is off.
    // The new phase is needed because the loop leaves the switch on.
    object->mContributionScale = 1e-6f;
    EXPECT_EQ(phase.Execute(eye, {object}), 0) << "contribution culling is off by default";
}

// Without occluders and contribution culling every object stays, in order,
// with no box tested; only a traced object that is cullable and has a box
// lowers the draw switch. Random mixes of boxes, objects without a spatial
// entry, lights, reflectors and null frames, with random names, traces and
// switches, occlusion on and off.
TEST_F(OcclusionPhase, WithoutOccludersEveryObjectStays) {
    std::mt19937 rng(4099);
    std::uniform_real_distribution<float> u(-20.0f, 20.0f);
    const char* const names[] = {"", "a", "b", "c"};
    // One phase serves the 40 scenes, so anything left over from the previous Execute would show
    // up in the list comparisons. The hints that vary are written anew for each scene.
    gfx::COcclusionPhase phase;
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE(scene);
        Hint<bool>("EnableOcclusion", rng() % 4 != 0);
        const bool raised = rng() % 2 == 0;
        Hint<bool>("EnableDrawOccluders", raised);
        const char* trace = names[rng() % 4];
        Hint<krt::TStatName>("TraceObjOcclusion", krt::TStatName(trace));
        Frames frames, objects, lights, reflectors;
        bool lowered = false;
        const int count = int(rng() % 24);
        for (int i = 0; i < count; ++i) {
            const char* name = names[rng() % 4];
            const bool cullable = rng() % 3 != 0;
            const uint32_t flags = gfx::CScnFrame::kVisible | (cullable ? gfx::CScnFrame::kCullable : 0u);
            // Half the draws make a registered box; the rest are split between an object without a
            // spatial entry, a light or reflector, and a null frame.
            switch (rng() % 6) {
                case 0:
                case 1:
                case 2: {
                    const V3 lo(u(rng), u(rng), u(rng));
                    gfx::CScnObj* box = Box(lo, lo + V3(1, 2, 3), name, flags);
                    objects.push_back(box);
                    frames.push_back(box);
                    // Predicts the draw switch: one traced box that is cullable is enough,
                    // wherever it stands in the list.
                    if (cullable && krt::TStatName(name) == krt::TStatName(trace)) lowered = true;
                    break;
                }
                case 3: {
                    // This object has no visual and is never registered, so it has no box to test.
                    // It must be kept and counted, and it must not lower the switch even when its
                    // name is the traced one and it is cullable.
                    gfx::CScnFrame* loose = Held(World()->CreateObject(name, res::CResLock(), nullptr, false));
                    loose->mFlags = flags;
                    objects.push_back(loose);
                    frames.push_back(loose);
                    break;
                }
                case 4:
                    if (rng() % 2 == 0) {
                        lights.push_back(Held(World()->CreateLight("l", res::CResLock(), nullptr, false)));
                        frames.push_back(lights.back());
                    } else {
                        reflectors.push_back(Held(World()->CreateReflector("r", res::CResLock(), nullptr, false)));
                        frames.push_back(reflectors.back());
                    }
                    break;
                default:
                    // A null entry is legal input: the phase skips it and does not count it as an
                    // object.
                    frames.push_back(nullptr);
            }
        }
        int dropped = -1;
        // The eye comes from the same range as the boxes, so it can lie close to one or even
        // inside it.
        const TCounts counts = Counted([&] { dropped = phase.Execute(V3(u(rng), u(rng), u(rng)), frames); });
        EXPECT_EQ(dropped, 0);
        EXPECT_EQ(phase.mObjects, objects);
        EXPECT_EQ(phase.mLights, lights);
        EXPECT_EQ(phase.mReflectors, reflectors);
        EXPECT_EQ(counts.boxTests, 0);
        EXPECT_EQ(counts.objects, int(objects.size()));
        EXPECT_EQ(counts.occluded, 0);
        // The switch goes down although no box test was counted, so lowering it does not depend on
        // an occluder being present. If it started lowered, it must stay so.
        EXPECT_EQ(HintValue<bool>("EnableDrawOccluders"), raised && !lowered)
            << "a traced cullable box lowers the switch";
    }
}

TEST_F(OcclusionPhase, ConstructorResetsHintsAndTracingLowersTheDrawSwitch) {
    // Each hint is given a value other than its default before the phase is built, so the checks
    // after it cannot pass on values that merely happened to be there.
    Hint<bool>("EnableOcclusion", false);
    Hint<bool>("MergeOccluders", false);
    Hint<bool>("EnableContribution", true);
    Hint<float>("ContributionFactor", 9.0f);
    Hint<float>("ContributionMinDistance", 1.0f);
    Hint<bool>("EnableDrawOccluders", true);
    Hint<krt::TStatName>("TraceObjOcclusion", krt::TStatName("named"));
    gfx::COcclusionPhase phase;
    EXPECT_TRUE(HintValue<bool>("EnableOcclusion"));
    EXPECT_TRUE(HintValue<bool>("MergeOccluders"));
    EXPECT_FALSE(HintValue<bool>("EnableContribution"));
    EXPECT_EQ(HintValue<float>("ContributionFactor"), 0.035f);
    EXPECT_EQ(HintValue<float>("ContributionMinDistance"), 25.0f);
    EXPECT_FALSE(HintValue<bool>("EnableDrawOccluders"));
    EXPECT_EQ(HintValue<krt::TStatName>("TraceObjOcclusion"), krt::TStatName()) << "the null name";

    // Only a traced object's tests write the draw switch: up, then down.
    const V3 eye(0, 0, 1);
    gfx::CScnObj* named = Box(V3(0, 10, 0), V3(1, 11, 1), "named");
    // The same box as `named`, so the cases differ in nothing but the object's name and the traced
    // name.
    gfx::CScnObj* unnamed = Box(V3(0, 10, 0), V3(1, 11, 1), "");
    struct TCase {
        const char* what;
        gfx::CScnObj* object;
        const char* trace;
        bool switchAfter;
    };
    // The third row traces "NAMED" and still matches the object called "named", so names compare
    // without regard to case.
    const TCase cases[] = {
        {"a named object under the null trace name", named, "", true},
        {"an unnamed object under the null trace name", unnamed, "", false},
        {"the named object traced by name", named, "NAMED", false},
        {"another name traced", unnamed, "named", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Raised again for each case, because a switch lowered by the previous case would
        // otherwise hide whether this run wrote it.
        Hint<bool>("EnableDrawOccluders", true);
        Hint<krt::TStatName>("TraceObjOcclusion", krt::TStatName(c.trace));
        phase.Execute(eye, {c.object});
        EXPECT_EQ(HintValue<bool>("EnableDrawOccluders"), c.switchAfter);
    }
}

}  // namespace

namespace {

using OcclusionDemoLevel = gfxtest::GfxContentScene;

// The demo level's wall hides the cube behind it from the level camera once
// the level's occluder description is set up; everything else in view stays.
TEST_F(OcclusionDemoLevel, WallHidesTheCubeBehindIt) {
    using TName = gfx::CScnFrame::TName;
    res::CResRef desc;
    gfxScene scene;
    gfxScnGrp level;
    // A fatal assertion inside a helper only returns from that helper. This wrapper stops the test
    // as well, so it does not go on with an empty scene or level.
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(desc, scene, level));

    const res::CResLock entry = res::CResLock(desc)(TName("Scene"))(TName("Childs"))(TName("wallOccluder"));
    const res::CResLock points = entry(TName("Footprint"));
    std::vector<V3> footprint;
    for (uint32_t i = 0; i < points.Size(); ++i) footprint.push_back(points[i].AsVec3(V3(0, 0, 0)));
    // A missing height reads as 0 and is caught by the assertion below, so a gap in the
    // description fails here and not later as a wrong occlusion result.
    const float height = entry(TName("Height")).AsFloat(0.0f);
    ASSERT_EQ(footprint.size(), 4u) << "the level describes its wall's occluder";
    ASSERT_GT(height, 0.0f);
    // Created in the level's own group and not through the fixture's World(). The occluder
    // therefore reaches the phase the way the other frames do, through the scene update and the
    // frustum cull, and not by being added to the list by hand.
    gfx::CScnOccluder* occluder = level.Get()->CreateOccluder("wallOccluder", res::CResLock(), false);
    ASSERT_NE(occluder, nullptr);
    ASSERT_TRUE(occluder->SetUp(footprint.data(), unsigned(footprint.size()), height));
    scene.Update(0.0f);

    auto* cam = static_cast<gfx::CScnCam*>(level.Get()->FindKind("cam", gfx::CScnFrame::eCamera));
    ASSERT_NE(cam, nullptr);
    GMat4x4<float> world2View;
    cam->GetWorld2View(world2View);
    V3 eye;
    // The eye and the matrix used for the frustum come from the same camera, so both phases judge
    // the scene from one viewpoint.
    cam->GetEye(eye);
    gfx::CCullPhase cull;
    cull.Execute(scene.Get()->GetSpatialMgr(), world2View);
    const gfx::CScnFrame* hidden = level.Get()->FindChild(TName("hidden"), true);
    const gfx::CScnFrame* wall = level.Get()->FindChild(TName("wall"), true);
    const Frames& visible = cull.GetResult();
    // Separates the two phases: the cube has passed the frustum cull, so its absence from the
    // result below must come from occlusion.
    ASSERT_NE(std::find(visible.begin(), visible.end(), hidden), visible.end()) << "the hidden cube is in the frustum";

    gfx::COcclusionPhase phase;
    EXPECT_EQ(phase.Execute(eye, visible), 1);
    EXPECT_EQ(phase.mOccluders, (std::vector<gfx::CScnOccluder*>{occluder}));
    Frames expected;
    for (const gfx::CScnFrame* f : visible) {
        // Other kinds of frame, such as the occluder itself, are left out because `mObjects` holds
        // objects only. The order of the cull result is kept, since the comparison below is
        // order-sensitive.
        if (f->GetType() == gfx::CScnFrame::eObject && f != hidden) expected.push_back(f);
    }
    EXPECT_EQ(phase.mObjects, expected) << "only the cube behind the wall is left out";
    // `expected` has just been compared with the phase's list, so finding the wall here means that
    // the occluder does not hide the object it stands for.
    EXPECT_NE(std::find(expected.begin(), expected.end(), wall), expected.end()) << "the wall itself stays";
}

}  // namespace
