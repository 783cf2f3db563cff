// Physics resources against anchors: triangle-tree builds per 10k faces
// against a quantized triangle BVH, and convex hulls of 1k to 100k points
// against qhull and a hull computer of the same anchor library.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "phy/col/TriTree.h"
#include "phy/ext/CQuickHull3D.h"

namespace {

using Vec = vdl::GVec3<float>;

struct Soup {
    std::vector<Vec> pos;
    std::vector<int> idx;
};

Soup MakeSoup(int faces) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 100.0f), d(-1.0f, 1.0f);
    Soup s;
    for (int i = 0; i < faces; ++i) {
        const Vec c(u(rng), u(rng), u(rng));
        for (int k = 0; k < 3; ++k) {
            s.pos.push_back(c + Vec(d(rng), d(rng), d(rng)));
            s.idx.push_back(3 * i + k);
        }
    }
    return s;
}

class SoupTree : public vdl::phy::col::TriTree {
public:
    explicit SoupTree(const Soup& s) : mSoup(s) {}
    unsigned NumFaces() const override { return unsigned(mSoup.idx.size() / 3); }
    TVec GetNormal(unsigned) const override { return TVec(0, 0, 1); }
    void GetFace(unsigned f, TVec& a, TVec& b, TVec& c) const override {
        a = mSoup.pos[mSoup.idx[3 * f]];
        b = mSoup.pos[mSoup.idx[3 * f + 1]];
        c = mSoup.pos[mSoup.idx[3 * f + 2]];
    }
    const Soup& mSoup;
};

void BM_TriTreeBuild(benchmark::State& state) {
    const Soup soup = MakeSoup(int(state.range(0)));
    SoupTree tree(soup);
    for (auto _ : state) benchmark::DoNotOptimize(tree._rebuild(4, 1.5f, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriTreeBuild)->Arg(10000);

void BM_AnchorBvhTriangleMeshBuild(benchmark::State& state) {
    const Soup soup = MakeSoup(int(state.range(0)));
    btTriangleIndexVertexArray mesh(int(soup.idx.size() / 3), const_cast<int*>(soup.idx.data()), 3 * sizeof(int),
                                    int(soup.pos.size()), const_cast<float*>(&soup.pos[0].x), sizeof(Vec));
    for (auto _ : state) {
        btBvhTriangleMeshShape shape(&mesh, true, true);
        benchmark::DoNotOptimize(&shape);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnchorBvhTriangleMeshBuild)->Arg(10000);

std::vector<Vec> Cloud(int n) {
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<Vec> pts;
    for (int i = 0; i < n; ++i) pts.push_back(Vec(g(rng), g(rng), g(rng)));
    return pts;
}

void BM_QuickHull(benchmark::State& state) {
    const std::vector<Vec> pts = Cloud(int(state.range(0)));
    for (auto _ : state) {
        vdl::phy::CQuickHull3D hull;
        benchmark::DoNotOptimize(hull.Compute(pts.data(), unsigned(pts.size()), false, true, -1, 0.0f));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QuickHull)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_AnchorQhull(benchmark::State& state) {
    const std::vector<Vec> pts = Cloud(int(state.range(0)));
    std::vector<coordT> coords;
    for (const Vec& p : pts) coords.insert(coords.end(), {coordT(p.x), coordT(p.y), coordT(p.z)});
    char flags[] = "qhull Qt";
    for (auto _ : state) {
        qhT qhStorage;
        qhT* qh = &qhStorage;
        qh_zero(qh, stderr);
        benchmark::DoNotOptimize(qh_new_qhull(qh, 3, int(pts.size()), coords.data(), False, flags, nullptr, stderr));
        qh_freeqhull(qh, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(qh, &curlong, &totlong);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnchorQhull)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_AnchorHullComputer(benchmark::State& state) {
    const std::vector<Vec> pts = Cloud(int(state.range(0)));
    for (auto _ : state) {
        btConvexHullComputer hull;
        benchmark::DoNotOptimize(hull.compute(&pts[0].x, sizeof(Vec), int(pts.size()), 0.0f, 0.0f));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnchorHullComputer)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
