// Spatial index: N frames of which a tenth move each frame, then one frustum
// query; against Bullet's dynamic AABB tree (update + k-DOP query) and a
// brute-force box test of every frame. The frames keep one density (10,000 on
// a 1,000 m square): the game's levels hold 170 to 300 frames, most of them in
// a view.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// Bullet's k-DOP query reads vectors it fills in a branch GCC cannot follow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#pragma GCC diagnostic pop

#include "gfx/CHierarchyNode.h"
#include "gfx/CScnFrame.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/bvutils.h"
#include "gfx/gfxMath.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/col/FixedDir.h"

namespace {

using vdl::GVec3;
using V3 = GVec3<float>;
const vdl::numeric::TQuaternion<float> kIdentity = vdl::numeric::TQuaternion<float>::Identity();

class BenchFrame : public vdl::gfx::CScnFrame {
public:
    BenchFrame() : CScnFrame(kVisible | kCullable, eObject) { mNode = new vdl::gfx::CHierarchyRoot(this, "f"); }
    // The ranges are reset before the two corners go in, so the volume describes the present
    // position and keeps nothing of the previous one. The corners lie 1 m either side of the
    // centre on each axis, the same box the other two benchmarks use.
    void UpdateSpatial(bool) override {
        const V3 c = mNode->GetGlobal().pos;
        for (auto& r : mSpatialItem->mVol.mRanges) r = vdl::phy::col::Range<float>();
        vdl::phy::col::FixedDir::AddToRanges(c - V3(1, 1, 1), mSpatialItem->mVol.mRanges);
        vdl::phy::col::FixedDir::AddToRanges(c + V3(1, 1, 1), mSpatialItem->mVol.mRanges);
    }
};

// The side grows with the square root of the count, which keeps the number of frames per square
// metre constant: half is 500 for 10,000 frames, 250 for 2,500 and about 79 for 250. Heights span
// a tenth of that, so they shrink with the count too. The fixed seed gives all three benchmarks
// the same starting positions.
std::vector<V3> Centres(int count) {
    std::mt19937 rng(5);
    const float half = 500.0f * std::sqrt(float(count) / 10000.0f);
    std::uniform_real_distribution<float> u(-half, half);
    std::vector<V3> out;
    for (int i = 0; i < count; ++i) out.emplace_back(u(rng), u(rng), u(rng) * 0.1f);
    return out;
}

// Multiplying projection by view puts the planes in world space, so boxes are tested without being
// transformed. The view stays the same for every count: 250 frames start well within the 300 m far
// distance, while the square for 10,000 runs far past it, so the share of frames in view falls as
// the count rises.
vdl::gfx::TFrustum Camera() {
    vdl::GMat4x4<float> proj, view;
    vdl::gfx::math::SetToPerspectiveFovY(1.0f, 1.5f, 1.0f, 300.0f, vdl::COORD_SYSTEM_DEFAULT, proj);
    vdl::gfx::math::SetToLookAt(V3(0, -200, 40), V3(0, 100, 0), V3(0, 0, 1), vdl::COORD_SYSTEM_DEFAULT, view);
    return vdl::gfx::TFrustum(proj * view);
}

// Has to run before the first BenchFrame, whose constructor creates a named node. Repeated calls
// do nothing more.
void EnsureStrings() {
    static const bool sStarted = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)sStarted;
}

void BM_SpatialMgrFrame(benchmark::State& state) {
    EnsureStrings();
    const int kFrames = int(state.range(0));
    std::vector<V3> centres = Centres(kFrames);
    vdl::gfx::CSpatialMgr index;
    std::vector<BenchFrame*> frames;
    for (int i = 0; i < kFrames; ++i) {
        auto* f = new BenchFrame();
        f->AddRef();
        f->mNode->SetLocal(centres[i], kIdentity);
        index.RegisterFrame(f);
        frames.push_back(f);
    }
    // The braces zero every entry; only entry 0 is then given flags.
    vdl::gfx::CSpatialMgr::TQueryInfo table[vdl::gfx::CSpatialMgr::kNumTypes] = {};
    table[0] = {vdl::gfx::CScnFrame::kVisible, 0, vdl::gfx::CScnFrame::kCullable};
    const vdl::gfx::TFrustum frustum = Camera();
    std::vector<const vdl::gfx::CScnFrame*> out;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> step(-1.0f, 1.0f);
    int next = 0;
    for (auto _ : state) {
        // Moves a tenth of the frames, carrying next over between iterations. With 250 frames the
        // first pass moves 0, 7, ... 168 and the second starts at 175. Since 7 divides none of the
        // registered counts, ten passes move each frame exactly once; a count that is a multiple
        // of 7 would keep returning to the same seventh.
        for (int k = 0; k < kFrames / 10; ++k, next = (next + 7) % kFrames) {
            centres[next] += V3(step(rng), step(rng), step(rng));
            // This is inside the timed loop, so the figure includes the cost of setting the node
            // as well as that of the index.
            frames[next]->mNode->SetLocal(centres[next], kIdentity);
        }
        // Runs after the moves and before the query, so that the query works on this iteration's
        // positions.
        index.Update();
        out.clear();
        index.Query(table, out, frustum);
        benchmark::DoNotOptimize(out.data());
    }
    // Unregister first, while the reference still keeps the frame alive.
    for (BenchFrame* f : frames) {
        index.UnregisterFrame(f);
        f->Release();
    }
}
BENCHMARK(BM_SpatialMgrFrame)->Arg(250)->Arg(1000)->Arg(2500)->Arg(10000);

// mOut is not owned and has no default, so it must be set before the tree is walked.
struct GatherLeaves : btDbvt::ICollide {
    std::vector<void*>* mOut;
    void Process(const btDbvtNode* leaf) override { mOut->push_back(leaf->data); }
};

void BM_AnchorDbvtFrustumFrame(benchmark::State& state) {
    const int kFrames = int(state.range(0));
    std::vector<V3> centres = Centres(kFrames);
    btDbvt tree;
    std::vector<btDbvtNode*> leaves;
    for (int i = 0; i < kFrames; ++i) {
        // Each leaf stores the address of its centre, so centres must not be resized while the
        // tree is in use. The radius of 1 gives a box of 2 m a side.
        leaves.push_back(tree.insert(
            btDbvtVolume::FromCR(btVector3(centres[i].x, centres[i].y, centres[i].z), 1.0f), &centres[i]));
    }
    const vdl::gfx::TFrustum frustum = Camera();
    btVector3 normals[6];
    btScalar offsets[6];
    for (int p = 0; p < 6; ++p) {
        // Bullet's planes face outwards: n . x + d > 0 is outside.
        normals[p] = btVector3(-frustum.mPlanes[p].x, -frustum.mPlanes[p].y, -frustum.mPlanes[p].z);
        offsets[p] = frustum.mPlanes[p].w;
    }
    std::vector<void*> out;
    GatherLeaves gather;
    gather.mOut = &out;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> step(-1.0f, 1.0f);
    int next = 0;
    for (auto _ : state) {
        for (int k = 0; k < kFrames / 10; ++k, next = (next + 7) % kFrames) {
            centres[next] += V3(step(rng), step(rng), step(rng));
            // The volume is a named local because update takes it by non-const reference. Updating
            // re-inserts the same leaf node, so the pointers in leaves stay valid.
            btDbvtVolume v = btDbvtVolume::FromCR(btVector3(centres[next].x, centres[next].y, centres[next].z), 1.0f);
            tree.update(leaves[next], v);
        }
        // Process only appends, so without this the hits of earlier iterations would pile up.
        // Clearing keeps the capacity, which spares later iterations most allocations.
        out.clear();
        btDbvt::collideKDOP(tree.m_root, normals, offsets, 6, gather);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AnchorDbvtFrustumFrame)->Arg(250)->Arg(1000)->Arg(2500)->Arg(10000);

// The baseline has no structure to maintain: a move costs one vector addition, and the query
// builds and tests a box for every centre, so its cost grows linearly with the count.
void BM_BruteForceFrustumFrame(benchmark::State& state) {
    const int kFrames = int(state.range(0));
    std::vector<V3> centres = Centres(kFrames);
    const vdl::gfx::TFrustum frustum = Camera();
    std::vector<const V3*> out;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> step(-1.0f, 1.0f);
    int next = 0;
    for (auto _ : state) {
        for (int k = 0; k < kFrames / 10; ++k, next = (next + 7) % kFrames) {
            centres[next] += V3(step(rng), step(rng), step(rng));
        }
        out.clear();
        for (const V3& c : centres) {
            if (vdl::gfx::math::TestIntersection(vdl::gfx::TAABB(c - V3(1, 1, 1), c + V3(1, 1, 1)), frustum)) {
                out.push_back(&c);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
// The counts match those of the other two benchmarks, so rows can be compared directly.
BENCHMARK(BM_BruteForceFrustumFrame)->Arg(250)->Arg(1000)->Arg(2500)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
