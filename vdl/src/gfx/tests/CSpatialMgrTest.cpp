// Spatial index: frustum queries against an exact double-precision
// separating-axis test, the flag table, one refresh per marked frame and an
// allocation-free steady query.
#include "gfx/CSpatialMgr.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <array>
#include <set>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "HeapCount.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnFrame.h"
#include "gfx/gfxMath.h"
#include "phy/col/FixedDir.h"

using vdl::GMat4x4;
using vdl::GVec3;
using vdl::gfx::CHierarchyRoot;
using vdl::gfx::CScnFrame;
using vdl::gfx::CSpatialMgr;
using vdl::gfx::TFrustum;
using V3 = GVec3<float>;


namespace {

// A frame with a box of half size mHalf around its node's world position.
class BoxFrame : public CScnFrame {
public:
    BoxFrame(CScnFrame::eType type, uint32_t flags, const V3& half) : CScnFrame(flags, type), mHalf(half) {
        mNode = new CHierarchyRoot(this, "box");
    }
    void UpdateSpatial(bool) override {
        ++mRefreshes;
        const V3 c = mNode->GetGlobal().pos;
        for (auto& r : mSpatialItem->mVol.mRanges) r = vdl::phy::col::Range<float>();
        for (int k = 0; k < 8; ++k) {
            const V3 p(c.x + ((k & 1) ? mHalf.x : -mHalf.x), c.y + ((k & 2) ? mHalf.y : -mHalf.y),
                       c.z + ((k & 4) ? mHalf.z : -mHalf.z));
            vdl::phy::col::FixedDir::AddToRanges(p, mSpatialItem->mVol.mRanges);
        }
    }
    V3 mHalf;
    int mRefreshes = 0;
};

using D3 = std::array<double, 3>;

D3 Sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 CrossD(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double DotD(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Exact overlap of two convex polytopes by separating axes (face normals and
// edge cross products).
bool ConvexOverlap(const std::vector<D3>& a, const std::vector<D3>& b, const std::vector<D3>& axes) {
    for (const D3& axis : axes) {
        if (DotD(axis, axis) < 1e-18) continue;
        double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300;
        for (const D3& p : a) amin = std::min(amin, DotD(p, axis)), amax = std::max(amax, DotD(p, axis));
        for (const D3& p : b) bmin = std::min(bmin, DotD(p, axis)), bmax = std::max(bmax, DotD(p, axis));
        if (amax < bmin || bmax < amin) return false;
    }
    return true;
}

const vdl::ECoordSystemType kCs = vdl::COORD_SYSTEM_DEFAULT;

// A 1-radian square frustum from `eye` toward `target`, y up, from 1 to 100.
TFrustum LookingAt(const V3& eye, const V3& target) {
    GMat4x4<float> proj, view;
    vdl::gfx::math::SetToPerspectiveFovY(1.0f, 1.0f, 1.0f, 100.0f, kCs, proj);
    vdl::gfx::math::SetToLookAt(eye, target, V3(0, 1, 0), kCs, view);
    return TFrustum(proj * view);
}

}  // namespace

TEST(CSpatialMgr, FrustumQueryReturnsEveryBoxThatMeetsTheFrustum) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-60.0f, 60.0f), size(0.1f, 6.0f);
    for (int round = 0; round < 4; ++round) {
        CSpatialMgr index;
        std::vector<BoxFrame*> frames;
        for (int i = 0; i < 1500; ++i) {
            // Objects cullable and visible, lights visible, some objects hidden.
            const bool light = i % 5 == 0;
            const uint32_t flags = light ? CScnFrame::kVisible
                                         : (i % 7 == 0 ? CScnFrame::kCullable : CScnFrame::kVisible | CScnFrame::kCullable);
            auto* f = new BoxFrame(light ? CScnFrame::eLight : CScnFrame::eObject, flags, V3(size(rng), size(rng), size(rng)));
            f->AddRef();
            f->mNode->SetLocal(V3(u(rng), u(rng), u(rng) * 0.3f), vdl::numeric::TQuaternion<float>::Identity());
            index.RegisterFrame(f);
            frames.push_back(f);
        }
        // Camera: perspective times look-at.
        GMat4x4<float> proj, view;
        vdl::gfx::math::SetToPerspectiveFovY(1.0f, 1.5f, 1.0f, 45.0f, kCs, proj);
        const V3 eye(u(rng) * 0.2f, u(rng) * 0.2f, 5.0f), target(u(rng), u(rng), 0.0f);
        vdl::gfx::math::SetToLookAt(eye, target, V3(0, 0, 1), kCs, view);
        const GMat4x4<float> worldToClip = proj * view;
        const TFrustum frustum(worldToClip);

        CSpatialMgr::TQueryInfo table[CSpatialMgr::kNumTypes] = {};
        table[CScnFrame::eObject] = {CScnFrame::kVisible, 0, CScnFrame::kCullable};
        table[CScnFrame::eLight] = {CScnFrame::kVisible, 0, 0};
        std::vector<const CScnFrame*> out;
        index.Query(table, out, frustum);

        // The frustum's corners in double, from the inverse of the camera.
        Eigen::Matrix4d m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m(r, c) = worldToClip(r, c);
        const Eigen::Matrix4d inv = m.inverse();
        std::vector<D3> fr;
        for (int k = 0; k < 8; ++k) {
            const Eigen::Vector4d p = inv * Eigen::Vector4d((k & 1) ? 1 : -1, (k & 2) ? 1 : -1, (k & 4) ? 1 : -1, 1);
            fr.push_back({p[0] / p[3], p[1] / p[3], p[2] / p[3]});
        }
        const std::vector<D3> frustumEdges = {Sub(fr[1], fr[0]), Sub(fr[2], fr[0]), Sub(fr[4], fr[0]),
                                              Sub(fr[5], fr[1]), Sub(fr[6], fr[2]), Sub(fr[7], fr[3])};
        std::vector<D3> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const int faces[6][3] = {{0, 2, 4}, {1, 3, 5}, {0, 1, 4}, {2, 3, 6}, {0, 1, 2}, {4, 5, 6}};
        for (const auto& f : faces) axes.push_back(CrossD(Sub(fr[f[1]], fr[f[0]]), Sub(fr[f[2]], fr[f[0]])));
        for (const D3& boxAxis : std::vector<D3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
            for (const D3& e : frustumEdges) axes.push_back(CrossD(boxAxis, e));
        }

        int meeting = 0;
        for (BoxFrame* f : frames) {
            const bool returned = std::find(out.begin(), out.end(), f) != out.end();
            EXPECT_EQ(1, f->mRefreshes) << "a new frame is refreshed once by the query";
            if ((f->mFlags & CScnFrame::kVisible) == 0) {
                EXPECT_FALSE(returned) << "an invisible object is excluded by the table";
                continue;
            }
            if (f->mType == CScnFrame::eLight) continue;  // lights are never plane-tested
            const V3 c = f->mNode->GetGlobal().pos;
            std::vector<D3> box;
            for (int k = 0; k < 8; ++k) {
                box.push_back({double(c.x) + ((k & 1) ? f->mHalf.x : -f->mHalf.x),
                               double(c.y) + ((k & 2) ? f->mHalf.y : -f->mHalf.y),
                               double(c.z) + ((k & 4) ? f->mHalf.z : -f->mHalf.z)});
            }
            if (ConvexOverlap(box, fr, axes)) {
                ++meeting;
                EXPECT_TRUE(returned) << "a box that meets the frustum is returned";
            }
        }
        EXPECT_GT(meeting, 20) << "the sample puts boxes in view";
        EXPECT_EQ(out.size(), std::set<const CScnFrame*>(out.begin(), out.end()).size()) << "each frame once";
        for (BoxFrame* f : frames) {
            index.UnregisterFrame(f);
            f->Release();
        }
    }
}

TEST(CSpatialMgr, RefreshOncePerMarkedFrameAndSteadyQueryAllocatesNothing) {
    CSpatialMgr index;
    std::vector<BoxFrame*> frames;
    for (int i = 0; i < 300; ++i) {
        auto* f = new BoxFrame(CScnFrame::eObject, CScnFrame::kVisible | CScnFrame::kCullable, V3(1, 1, 1));
        f->AddRef();
        f->mNode->SetLocal(V3(float(i % 20) * 3.0f, float(i / 20) * 3.0f, 0), vdl::numeric::TQuaternion<float>::Identity());
        index.RegisterFrame(f);
        frames.push_back(f);
    }
    index.Update();
    for (BoxFrame* f : frames) EXPECT_EQ(1, f->mRefreshes);
    for (int k = 0; k < 3; ++k) frames[5]->mNode->SetLocal(V3(1, 2, float(k)), vdl::numeric::TQuaternion<float>::Identity());
    index.Update();
    EXPECT_EQ(2, frames[5]->mRefreshes) << "moved three times, refreshed once";
    EXPECT_EQ(1, frames[6]->mRefreshes) << "an unmoved frame is not refreshed";

    CSpatialMgr::TQueryInfo table[CSpatialMgr::kNumTypes] = {};
    table[CScnFrame::eObject] = {CScnFrame::kVisible, 0, CScnFrame::kCullable};
    const TFrustum frustum = LookingAt(V3(30, 30, 40), V3(30, 30, 0));
    std::vector<const CScnFrame*> out;
    index.Query(table, out, frustum);
    const size_t first = out.size();
    EXPECT_GT(first, 0u);
    index.Query(table, out, frustum);
    EXPECT_EQ(2 * first, out.size()) << "a second query appends again";
    out.clear();
    for (int k = 0; k < 4; ++k) {  // settle the tree's lazy splits and the iterator
        frames[7]->mNode->SetLocal(V3(2, 2, float(k)), vdl::numeric::TQuaternion<float>::Identity());
        index.Query(table, out, frustum);
        out.clear();
    }
    const long before = gfxtest::HeapAllocations();
    index.Query(table, out, frustum);
    EXPECT_EQ(before, gfxtest::HeapAllocations()) << "a steady query allocates nothing";
    EXPECT_EQ(first, out.size());

    CSpatialMgr empty;
    std::vector<const CScnFrame*> none;
    empty.Query(table, none, frustum);
    EXPECT_TRUE(none.empty());

    vdl::gfx::CSpatialNode item{};
    for (int d = 0; d < 3; ++d) item.mVol.mRanges[d] = {0.0f, 2.0f};
    const auto sphere = vdl::gfx::GetSphere(item);
    EXPECT_EQ(V3(1, 1, 1), sphere.mCenter);
    EXPECT_EQ(6.0f, sphere.mRadius) << "the radius sums the box's full extents";
    for (BoxFrame* f : frames) {
        index.UnregisterFrame(f);
        f->Release();
    }
}

// The kept ranges against the ones worked out afresh, bit for bit, over a run
// of cameras that repeat, differ from a kept one in a single plane's last bit,
// and outnumber the kept entries.
TEST(CFrustumRanges, KeptRangesMatchTheComputedOnes) {
    using vdl::gfx::CFrustumRanges;
    using vdl::phy::col::FixedDir;
    using vdl::phy::col::Range;
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f), fov(20.0f, 90.0f);
    std::vector<TFrustum> pool;
    for (unsigned k = 0; k < CFrustumRanges::kNumKept + 2; ++k) {
        GMat4x4<float> proj, view;
        vdl::gfx::math::SetToPerspectiveFovY(1.0f, 1.5f, 0.5f + float(k), fov(rng), kCs, proj);
        vdl::gfx::math::SetToLookAt(V3(u(rng), u(rng), 10.0f), V3(u(rng), u(rng), 0.0f), V3(0, 0, 1), kCs, view);
        pool.push_back(TFrustum(proj * view));
        TFrustum near = pool.back();
        float& w = near.mPlanes[k % 6][k % 4];
        w = std::nextafter(w, 1e30f);
        pool.push_back(near);
    }
    CFrustumRanges kept;
    for (int step = 0; step < 3000; ++step) {
        // Mostly the first few frustums, as a scene's passes ask; now and then the others.
        const size_t pick = rng() % 4 != 0 ? rng() % 4 : rng() % pool.size();
        const Range<float>* got = kept.Get(pool[pick]);
        Range<float> want[FixedDir::kNumDirs];
        CFrustumRanges::Compute(pool[pick], want);
        ASSERT_EQ(0, std::memcmp(got, want, sizeof(want))) << "step " << step << ", frustum " << pick;
    }
}

namespace {

// The frames of `all`, in order, that no plane of the frustum leaves out by
// the plain per-plane test of the corner furthest along its normal.
std::vector<const CScnFrame*> PlainPlaneTest(const std::vector<const CScnFrame*>& all, const TFrustum& frustum) {
    std::vector<const CScnFrame*> kept;
    for (const CScnFrame* frame : all) {
        const vdl::phy::col::Range<float>* r = frame->mSpatialItem->mVol.mRanges;
        bool outside = false;
        for (const vdl::GVec4<float>& p : frustum.mPlanes) {
            const float x = p.x >= 0.0f ? r[0].max : r[0].min, y = p.y >= 0.0f ? r[1].max : r[1].min,
                        z = p.z >= 0.0f ? r[2].max : r[2].min;
            outside |= p.x * x + p.y * y + p.z * z + p.w < 0.0f;
        }
        if (!outside) kept.push_back(frame);
    }
    return kept;
}

// `count` visible, cullable boxes at places drawn from `u` (z squeezed to
// 0.3 of it) with half sizes drawn from `size`, the first `firstHalf` when
// that is positive; registered and refreshed. Released by RemoveBoxes.
std::vector<BoxFrame*> AddBoxes(CSpatialMgr& index, int count, float firstHalf, std::mt19937& rng,
                                std::uniform_real_distribution<float>& u,
                                std::uniform_real_distribution<float>& size) {
    std::vector<BoxFrame*> frames;
    for (int i = 0; i < count; ++i) {
        const float half = i == 0 && firstHalf > 0.0f ? firstHalf : size(rng);
        auto* f = new BoxFrame(CScnFrame::eObject, CScnFrame::kVisible | CScnFrame::kCullable, V3(half, half, half));
        f->AddRef();
        f->mNode->SetLocal(V3(u(rng), u(rng), u(rng) * 0.3f), vdl::numeric::TQuaternion<float>::Identity());
        index.RegisterFrame(f);
        frames.push_back(f);
    }
    index.Update();
    return frames;
}

void RemoveBoxes(CSpatialMgr& index, const std::vector<BoxFrame*>& frames) {
    for (BoxFrame* f : frames) {
        index.UnregisterFrame(f);
        f->Release();
    }
}

}  // namespace

// The frustum query against the plain per-plane test, item for item and in
// order: a box is dropped when ((a x + b y) + c z) + d < 0 for the corner
// furthest along some plane's normal. The planes are a camera's, with some
// moved to pass exactly through a box's tested corner (zero: kept) or one
// step beyond it (dropped), and some normals with -0 or 0 components; one
// unbounded box keeps the whole leaf in reach.
TEST(CSpatialMgr, FrustumQueryMatchesThePlainPlaneTest) {
    using vdl::phy::col::Range;
    std::mt19937 rng(97);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f), size(0.1f, 5.0f);
    CSpatialMgr::TQueryInfo table[CSpatialMgr::kNumTypes] = {};
    table[CScnFrame::eObject] = {CScnFrame::kVisible, 0, CScnFrame::kCullable};
    for (int round = 0; round < 60; ++round) {
        CSpatialMgr index;
        const std::vector<BoxFrame*> frames = AddBoxes(index, 50, 1e38f, rng, u, size);
        GMat4x4<float> proj, view;
        vdl::gfx::math::SetToPerspectiveFovY(1.0f, 1.5f, 1.0f, 60.0f, kCs, proj);
        vdl::gfx::math::SetToLookAt(V3(u(rng) * 0.2f, u(rng) * 0.2f, 5.0f), V3(u(rng), u(rng), 0.0f), V3(0, 0, 1), kCs,
                                    view);
        TFrustum frustum(proj * view);
        for (int k = 0; k < 6; ++k) {
            vdl::GVec4<float>& p = frustum.mPlanes[k];
            if (rng() % 3 == 0) p.y = rng() % 2 == 0 ? -0.0f : 0.0f;
            if (rng() % 2 == 0) {
                const Range<float>* r = frames[1 + rng() % 49]->mSpatialItem->mVol.mRanges;
                const float x = p.x >= 0.0f ? r[0].max : r[0].min, y = p.y >= 0.0f ? r[1].max : r[1].min,
                            z = p.z >= 0.0f ? r[2].max : r[2].min;
                p.w = -(p.x * x + p.y * y + p.z * z);
                if (rng() % 2 == 0) p.w = std::nextafter(p.w, -1e30f);
            }
        }
        std::vector<const CScnFrame*> all, got;
        index.Query(table, all);
        index.Query(table, got, frustum);
        ASSERT_TRUE(index.GetRoot()->IsLeaf()) << "one leaf: the query meets its items in the tree's order";
        ASSERT_EQ(PlainPlaneTest(all, frustum), got) << "round " << round;
        RemoveBoxes(index, frames);
    }
}

// One index asked in turn for more frustums than it keeps (the views of a
// frame's passes, now and then another): each query tests its own planes,
// never those kept for an earlier frustum.
TEST(CSpatialMgr, FrustumsAskedInTurnEachTestTheirOwnPlanes) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-30.0f, 30.0f), size(0.1f, 3.0f);
    CSpatialMgr::TQueryInfo table[CSpatialMgr::kNumTypes] = {};
    table[CScnFrame::eObject] = {CScnFrame::kVisible, 0, CScnFrame::kCullable};
    CSpatialMgr index;
    const std::vector<BoxFrame*> frames = AddBoxes(index, 40, 0.0f, rng, u, size);
    std::vector<TFrustum> pool;
    for (unsigned k = 0; k < vdl::gfx::CFrustumRanges::kNumKept + 3; ++k) {
        GMat4x4<float> proj, view;
        vdl::gfx::math::SetToPerspectiveFovY(1.0f, 1.5f, 1.0f, 40.0f + 5.0f * float(k), kCs, proj);
        vdl::gfx::math::SetToLookAt(V3(u(rng) * 0.2f, u(rng) * 0.2f, 5.0f), V3(u(rng), u(rng), 0.0f), V3(0, 0, 1),
                                    kCs, view);
        pool.push_back(TFrustum(proj * view));
    }
    std::vector<const CScnFrame*> all;
    index.Query(table, all);
    ASSERT_TRUE(index.GetRoot()->IsLeaf());
    for (int step = 0; step < 400; ++step) {
        const size_t pick = rng() % 3 != 0 ? rng() % 2 : rng() % pool.size();
        std::vector<const CScnFrame*> got;
        index.Query(table, got, pool[pick]);
        ASSERT_EQ(PlainPlaneTest(all, pool[pick]), got) << "step " << step << ", frustum " << pick;
    }
    RemoveBoxes(index, frames);
}

// A frame moved before a query of every frame is still refreshed: the frustum
// query that follows finds it where it went, not where it was.
TEST(CSpatialMgr, QueryOfEveryFrameRefreshesMovedFrames) {
    CSpatialMgr index;
    auto* f = new BoxFrame(CScnFrame::eObject, CScnFrame::kVisible | CScnFrame::kCullable, V3(1, 1, 1));
    f->AddRef();
    f->mNode->SetLocal(V3(0, 0, 0), vdl::numeric::TQuaternion<float>::Identity());
    index.RegisterFrame(f);
    CSpatialMgr::TQueryInfo table[CSpatialMgr::kNumTypes] = {};
    table[CScnFrame::eObject] = {CScnFrame::kVisible, 0, CScnFrame::kCullable};
    const TFrustum frustum = LookingAt(V3(0, 0, 20), V3(0, 0, 0));
    std::vector<const CScnFrame*> seen;
    index.Query(table, seen, frustum);
    ASSERT_EQ(1u, seen.size()) << "the frame starts in view";

    f->mNode->SetLocal(V3(500, 0, 0), vdl::numeric::TQuaternion<float>::Identity());
    std::vector<const CScnFrame*> all;
    index.Query(table, all);
    EXPECT_EQ(1u, all.size());
    EXPECT_EQ(2, f->mRefreshes) << "the query of every frame refreshes the moved frame";
    seen.clear();
    index.Query(table, seen, frustum);
    EXPECT_TRUE(seen.empty()) << "the frame moved out of view";
    index.UnregisterFrame(f);
    f->Release();
}

// Scenes of many frames over many frames, a tenth moving each frame (some
// jumping across the scene, some out of every view for a frame): the frustum
// query finds the same frames as the plain plane test of every frame, whether
// a node is taken whole (its items all inside), tested item by item or left
// out.
TEST(CSpatialMgr, FrustumQueryOfMovingScenesFindsWhatThePlainTestFinds) {
    struct TCase {
        int count;
        float spread;   // centres within +- spread (z within a third of it)
        float maxHalf;  // box half sizes up to this
        float far;      // the far distance of the views from inside
    };
    const TCase kCases[] = {
        {40, 20.0f, 2.0f, 500.0f},   // one leaf, often all inside
        {250, 80.0f, 1.5f, 400.0f},  // the game's size: a few levels
        {250, 80.0f, 12.0f, 60.0f},  // large boxes kept high in the tree
        {1000, 160.0f, 1.0f, 120.0f},
    };
    CSpatialMgr::TQueryInfo table[CSpatialMgr::kNumTypes] = {};
    table[CScnFrame::eObject] = {CScnFrame::kVisible, 0, CScnFrame::kCullable};
    std::mt19937 rng(20270104);
    for (const TCase& c : kCases) {
        std::uniform_real_distribution<float> u(-c.spread, c.spread), size(0.05f, c.maxHalf), step(-1.5f, 1.5f);
        CSpatialMgr index;
        const std::vector<BoxFrame*> frames = AddBoxes(index, c.count, 0.0f, rng, u, size);
        std::vector<V3> at;
        for (BoxFrame* f : frames) at.push_back(f->mNode->GetGlobal().pos);
        size_t taken = 0;
        std::vector<size_t> away;  // frames sent far out of every view, back the next frame
        for (int frame = 0; frame < 40; ++frame) {
            for (size_t i : away) frames[i]->mNode->SetLocal(at[i], vdl::numeric::TQuaternion<float>::Identity());
            away.clear();
            for (int k = 0; k < c.count / 10; ++k) {
                const size_t i = rng() % frames.size();
                const unsigned kind = rng() % 8;
                if (kind == 0) {
                    away.push_back(i);
                    const V3 far(60.0f * c.spread, 0, 0);
                    frames[i]->mNode->SetLocal(far, vdl::numeric::TQuaternion<float>::Identity());
                    continue;
                }
                at[i] = kind == 1 ? V3(u(rng), u(rng), u(rng) * 0.3f) : at[i] + V3(step(rng), step(rng), step(rng));
                frames[i]->mNode->SetLocal(at[i], vdl::numeric::TQuaternion<float>::Identity());
            }
            GMat4x4<float> proj, view;
            // Even frames: from well outside, the whole scene in view; odd
            // ones: from inside it.
            const bool outside = frame % 2 == 0;
            vdl::gfx::math::SetToPerspectiveFovY(1.0f, 1.5f, 1.0f, outside ? 10.0f * c.spread : c.far, kCs, proj);
            const V3 eye = outside ? V3(0, -5.0f * c.spread, 1.5f * c.spread) : V3(u(rng), u(rng), u(rng) * 0.3f);
            vdl::gfx::math::SetToLookAt(eye, V3(u(rng) * 0.3f, u(rng) * 0.3f, 0), V3(0, 0, 1), kCs, view);
            const TFrustum frustum(proj * view);
            std::vector<const CScnFrame*> got, all;
            index.Query(table, got, frustum);
            index.Query(table, all);
            ASSERT_EQ(all.size(), frames.size());
            std::vector<const CScnFrame*> want = PlainPlaneTest(all, frustum);
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            ASSERT_EQ(want, got) << c.count << " frames, frame " << frame;
            taken += got.size();
        }
        EXPECT_GT(taken, 0u) << "some frames are in view";
        RemoveBoxes(index, frames);
    }
}
