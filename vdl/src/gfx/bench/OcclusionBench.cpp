// Occlusion phase: 1,000 object boxes and 4, 16 or 64 occluders (walls and
// blocks) spread ahead of an eye; one Execute per iteration. Anchor: the same
// volumes built for the eye and every box tested against the occluders in
// input order, without sorting, pruning or merging.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "gfx/COcclusionPhase.h"
#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"

namespace {

using vdl::GVec3;
using V3 = GVec3<float>;
constexpr int kObjects = 1000;
const V3 kEye(0.0f, 0.0f, 1.7f);

// Both benchmarks call this before building a TScene; the static local makes the lambda run once,
// for whichever benchmark comes first.
void EnsureKernel() {
    static const bool sStarted = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
        return true;
    }();
    (void)sStarted;
}

// A scene of frames held by one world and registered in one index.
struct TScene {
    explicit TScene(int occluders) {
        // The fixed seed gives both benchmarks the same scene for the same occluder count, so
        // their "dropped" counters can be compared. Adding, removing or reordering a draw from u
        // changes every value drawn after it.
        std::mt19937 rng(26);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // Picks a ground point within 1 radian either side of the +y axis as seen from kEye. Two
        // draws of 0.5 with the range 5 to 60 give straight ahead at 32.5.
        auto ahead = [&](float nearest, float farthest) {
            const float angle = 1.5707963f + (u(rng) - 0.5f) * 2.0f, dist = nearest + u(rng) * (farthest - nearest);
            return V3(kEye.x + dist * std::cos(angle), kEye.y + dist * std::sin(angle), 0.0f);
        };
        for (int i = 0; i < occluders; ++i) {
            vdl::gfx::CScnOccluder* occ = mWorld.CreateOccluder("occ", vdl::res::CResLock(), nullptr, false);
            // This reference is given back in ~TScene, so the raw pointers kept in the vectors
            // stay valid for the scene's life.
            occ->AddRef();
            const V3 c = ahead(5.0f, 60.0f);
            // Half sizes: even indices make thin walls of half depth 0.2, odd ones make blocks of
            // half depth 0.5 to 2.5.
            const float w = 0.5f + u(rng) * 2.5f, d = i % 2 == 0 ? 0.2f : 0.5f + u(rng) * 2.0f;
            const float turn = u(rng) * 3.1415926f, cs = std::cos(turn), sn = std::sin(turn);
            V3 points[4];
            // Counter-clockwise seen from above; the turn below is a pure rotation and keeps that
            // winding.
            const float corners[4][2] = {{-w, -d}, {w, -d}, {w, d}, {-w, d}};
            for (int k = 0; k < 4; ++k)
                points[k] = V3(c.x + cs * corners[k][0] - sn * corners[k][1], c.y + sn * corners[k][0] + cs * corners[k][1],
                               -0.5f);
            occ->SetUp(points, 4, 3.0f + u(rng) * 8.0f);
            mOccluders.push_back(occ);
            // The occluders go in ahead of the objects, so Execute gets one mixed list, while the
            // anchor walks the two typed vectors.
            mFrames.push_back(occ);
        }
        for (int i = 0; i < kObjects; ++i) {
            vdl::gfx::CScnObj* obj = mWorld.CreateObject("o", vdl::res::CResLock(), nullptr, false);
            obj->AddRef();
            // An assignment, not an added bit: whatever flags the new object had are replaced by
            // these two.
            obj->mFlags = vdl::gfx::CScnFrame::kVisible | vdl::gfx::CScnFrame::kCullable;
            mIndex.RegisterFrame(obj);
            const V3 c = ahead(3.0f, 100.0f);
            const float h = 0.25f + u(rng);
            // The volume is written by hand, after the frame is registered. It is a cube standing
            // on z = 0: with h = 0.5 and c.x = 10 it spans 9.5 to 10.5 in x and 0 to 1 in z.
            auto& box = obj->GetSpatialItem()->mVol;
            box[0].min = c.x - h;
            box[0].max = c.x + h;
            box[1].min = c.y - h;
            box[1].max = c.y + h;
            box[2].min = 0.0f;
            box[2].max = 2.0f * h;
            mObjects.push_back(obj);
            mFrames.push_back(obj);
        }
    }
    // Runs before the members are destroyed, so the index and the world still exist here. Each
    // object leaves the index before its reference is dropped.
    ~TScene() {
        for (vdl::gfx::CScnObj* obj : mObjects) {
            mIndex.UnregisterFrame(obj);
            obj->Release();
        }
        for (vdl::gfx::CScnOccluder* occ : mOccluders) occ->Release();
    }

    // Declared before the index, so it is destroyed after it.
    vdl::gfx::CWorld mWorld;
    vdl::gfx::CSpatialMgr mIndex;
    std::vector<vdl::gfx::CScnOccluder*> mOccluders;
    std::vector<vdl::gfx::CScnObj*> mObjects;
    // Borrowed pointers: the references belong to the entries of mOccluders and mObjects.
    std::vector<const vdl::gfx::CScnFrame*> mFrames;
};

void BM_OcclusionPhase(benchmark::State& state) {
    EnsureKernel();
    TScene scene(int(state.range(0)));
    // One phase object serves all iterations, so whatever storage it keeps between calls is reused
    // as it would be from frame to frame.
    vdl::gfx::COcclusionPhase phase;
    int dropped = 0;
    for (auto _ : state) {
        dropped = phase.Execute(kEye, scene.mFrames);
        benchmark::DoNotOptimize(phase.mObjects.data());
    }
    state.counters["dropped"] = dropped;
    state.counters["used"] = double(phase.mOccluders.size());
}
BENCHMARK(BM_OcclusionPhase)->Arg(4)->Arg(16)->Arg(64);

void BM_AnchorOcclusionUnordered(benchmark::State& state) {
    EnsureKernel();
    TScene scene(int(state.range(0)));
    std::vector<vdl::gfx::CScnOccluder*> used;
    std::vector<const vdl::gfx::CScnFrame*> kept;
    used.reserve(scene.mOccluders.size());
    kept.reserve(kObjects);
    int dropped = 0;
    for (auto _ : state) {
        // clear() keeps the capacity reserved above, so the timed loop does not allocate for these
        // two vectors.
        used.clear();
        for (vdl::gfx::CScnOccluder* occ : scene.mOccluders) {
            // Sets the occluder up for this eye, which has to happen before its IsOccluded is
            // asked; one that returns false is left out of the tests.
            if (occ->UpdateObserver(kEye)) used.push_back(occ);
        }
        kept.clear();
        for (const vdl::gfx::CScnObj* obj : scene.mObjects) {
            bool hidden = false;
            for (const vdl::gfx::CScnOccluder* occ : used) {
                if (occ->IsOccluded(obj->GetSpatialItem()->mVol)) {
                    hidden = true;
                    // One hiding occluder is enough. A visible box pays for every used occluder,
                    // so with 64 in use and nothing hidden an iteration makes 64,000 tests.
                    break;
                }
            }
            if (!hidden) kept.push_back(obj);
        }
        dropped = int(scene.mObjects.size() - kept.size());
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["dropped"] = dropped;
}
BENCHMARK(BM_AnchorOcclusionUnordered)->Arg(4)->Arg(16)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
