// Physics resources against anchors: triangle-tree builds per 10k faces
// against a quantized triangle BVH, convex hulls of 1k to 100k points against
// qhull and a hull computer of the same anchor library, a dynamic volume tree
// of 5k items with a tenth moving per frame against a dynamic AABB tree, and
// soft-ball particle systems: whole builds at subdivision levels 0 to 4, and
// the builder's depth ordering against the all-pairs construction it replaces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <new>
#include <random>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "CPSAllPairs.h"
#include "krt/mem/Mem.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/col/TriTree.h"
#include "phy/col/VolTree.h"
#include "phy/ext/CQuickHull3D.h"
#include "phy/phyAPI.h"
#include "phy/phyResources.h"
#include "phy/res/CCPS_Descriptor.h"
#include "phy/res/CEditableCPSD.h"
#include "res/CEditResFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"

namespace {

using Vec = vdl::GVec3<float>;

// Independent triangles that share no corner: face i owns positions 3i to 3i+2, so idx simply
// counts up and face 2 uses entries 6, 7 and 8.
struct Soup {
    std::vector<Vec> pos;
    std::vector<int> idx;
};

// The fixed seed gives both tree benchmarks the same triangles: centres spread over a 100-unit
// cube, each corner at most 1 unit from its centre per axis.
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

// Lets the tree builder pull faces from a Soup through virtual calls. It keeps a reference, not a
// copy, so the soup must outlive the tree.
class SoupTree : public vdl::phy::col::TriTree {
public:
    explicit SoupTree(const Soup& s) : mSoup(s) {}
    unsigned NumFaces() const override { return unsigned(mSoup.idx.size() / 3); }
    // One constant for every face, not derived from the corners.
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
    // The same tree object is rebuilt in every iteration, so constructing it is not timed.
    for (auto _ : state) benchmark::DoNotOptimize(tree._rebuild(4, 1.5f, true));
    // Counts faces, so the report shows faces per second and can be compared across sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriTreeBuild)->Arg(10000);

void BM_AnchorBvhTriangleMeshBuild(benchmark::State& state) {
    const Soup soup = MakeSoup(int(state.range(0)));
    // Bullet reads the soup's buffers in place, so the soup must stay alive and unchanged. Its
    // constructor takes non-const pointers, hence the casts. The strides are bytes per triangle
    // (three ints) and bytes per vertex.
    btTriangleIndexVertexArray mesh(int(soup.idx.size() / 3), const_cast<int*>(soup.idx.data()), 3 * sizeof(int),
                                    int(soup.pos.size()), const_cast<float*>(&soup.pos[0].x), sizeof(Vec));
    for (auto _ : state) {
        // The constructor does the work: the first flag asks for quantized boxes, the second
        // builds the BVH at once. The shape's destruction falls inside the timing too.
        btBvhTriangleMeshShape shape(&mesh, true, true);
        benchmark::DoNotOptimize(&shape);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnchorBvhTriangleMeshBuild)->Arg(10000);

// Normally distributed points put most of the cloud inside the hull, so the hull has far fewer
// vertices than the input. The fixed seed hands all three hull benchmarks the same points.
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
    // qhull wants packed coordT triples, so the conversion is done once, outside the timed loop.
    for (const Vec& p : pts) coords.insert(coords.end(), {coordT(p.x), coordT(p.y), coordT(p.z)});
    // A writable array because qhull takes a plain char pointer. The command has to begin with the
    // word qhull; Qt asks for triangulated facets.
    char flags[] = "qhull Qt";
    for (auto _ : state) {
        qhT qhStorage;
        qhT* qh = &qhStorage;
        // The qhT lives on the stack uninitialised and must be zeroed before qhull first uses it.
        qh_zero(qh, stderr);
        // False says the coordinates were not malloc'ed for qhull, so it does not free them and
        // the next iteration can use them again.
        benchmark::DoNotOptimize(qh_new_qhull(qh, 3, int(pts.size()), coords.data(), False, flags, nullptr, stderr));
        // With !qh_ALL this releases only the long allocations; qh_memfreeshort must follow to
        // release the short ones. Without the pair each iteration would leak.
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
        // The two zeros turn shrinking off, which leaves the plain hull.
        benchmark::DoNotOptimize(hull.compute(&pts[0].x, sizeof(Vec), int(pts.size()), 0.0f, 0.0f));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnchorHullComputer)->Arg(1000)->Arg(10000)->Arg(100000);

constexpr int kVolItems = 5000;

// Takes the generator by reference so the caller's later steps continue the same stream. Both
// frame benchmarks seed with 9 and draw in the same order, so they move the same items by the same
// amounts.
std::vector<Vec> Centres(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 500.0f);
    std::vector<Vec> c;
    for (int i = 0; i < kVolItems; ++i) c.push_back(Vec(u(rng), u(rng), u(rng)));
    return c;
}

vdl::phy::col::FixedVol<float> Ball(const Vec& c) {
    vdl::phy::col::FixedVol<float> v;
    // The call needs somewhere to accumulate sums; they are dropped here.
    float sums[9] = {};
    vdl::phy::col::FixedDir::AddToRanges(c, 1.0f, v.mRanges, sums);
    return v;
}

// One frame: a tenth of the items move, then every item is gathered.
void BM_VolTreeFrame(benchmark::State& state) {
    std::mt19937 rng(9);
    std::vector<Vec> centres = Centres(rng);
    vdl::phy::col::VolTree tree;
    tree.Init(3, 64, 4.0f);
    std::vector<vdl::phy::col::VolTree::Item*> items;
    for (int i = 0; i < kVolItems; ++i) {
        // The item carries the address of its centre, which holds because the vector is never
        // resized afterwards.
        items.push_back(tree.AllocItem(&centres[i]));
        items.back()->mVol = Ball(centres[i]);
    }
    std::vector<void*> out;
    std::uniform_real_distribution<float> step(-1.0f, 1.0f);
    int next = 0;
    for (auto _ : state) {
        // next carries over between frames. As 7 and 5000 have no common factor, every item moves
        // once before any moves again: frame one takes 0, 7 up to 3493, frame two starts at 3500
        // and wraps from 4998 to 5, and ten frames cover all 5000.
        for (int k = 0; k < kVolItems / 10; ++k, next = (next + 7) % kVolItems) {
            centres[next] += Vec(step(rng), step(rng), step(rng));
            // The new volume must be in place before UpdateItem, which is handed only the item.
            items[next]->mVol = Ball(centres[next]);
            tree.UpdateItem(items[next]);
        }
        // Clearing keeps the capacity, so later frames need not grow the vector again.
        out.clear();
        tree.QueryAll(out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_VolTreeFrame);

// Collects the data pointer of each leaf visited, the counterpart of QueryAll. mOut has no default
// and must be set before the first traversal.
struct GatherLeaves : btDbvt::ICollide {
    std::vector<void*>* mOut;
    void Process(const btDbvtNode* leaf) override { mOut->push_back(leaf->data); }
};

void BM_AnchorDbvtFrame(benchmark::State& state) {
    std::mt19937 rng(9);
    std::vector<Vec> centres = Centres(rng);
    btDbvt tree;
    std::vector<btDbvtNode*> leaves;
    for (int i = 0; i < kVolItems; ++i) {
        const btVector3 c(centres[i].x, centres[i].y, centres[i].z);
        leaves.push_back(tree.insert(btDbvtVolume::FromCR(c, 1.0f), &centres[i]));
    }
    std::vector<void*> out;
    GatherLeaves gather;
    gather.mOut = &out;
    // Far larger than the 0 to 500 range the centres start in, so the overlap query returns every
    // leaf.
    const btDbvtVolume everything = btDbvtVolume::FromMM(btVector3(-1e6f, -1e6f, -1e6f), btVector3(1e6f, 1e6f, 1e6f));
    std::uniform_real_distribution<float> step(-1.0f, 1.0f);
    int next = 0;
    for (auto _ : state) {
        for (int k = 0; k < kVolItems / 10; ++k, next = (next + 7) % kVolItems) {
            centres[next] += Vec(step(rng), step(rng), step(rng));
            btDbvtVolume v = btDbvtVolume::FromCR(btVector3(centres[next].x, centres[next].y, centres[next].z), 1.0f);
            // Removes the leaf and inserts it again with the new box; the node pointer stays
            // valid, so leaves needs no refresh. The volume is a named local because update takes
            // a non-const reference.
            tree.update(leaves[next], v);
        }
        // One incremental rebalancing pass per frame, counted in the frame's time.
        tree.optimizeIncremental(1);
        out.clear();
        tree.collideTV(tree.m_root, everything, gather);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AnchorDbvtFrame);

// The physics library over a resource manager that publishes editable trees.
struct PhysicsLibrary {
    // Order matters: strings first, then the manager with its factory, then the physics API, which
    // is given the manager.
    PhysicsLibrary() {
        vdl::krt::CHStrMgr::Holder().Init();
        mManager.Init();
        mManager.AddFactory(vdl::dtl::TypeId<vdl::res::CEditResFactory>(),
                            new (vdl::krt::mem::Alloc(sizeof(vdl::res::CEditResFactory))) vdl::res::CEditResFactory());
        vdl::phyAPI::Init(&mManager);
    }
    // Undoes the constructor in reverse, so the API is shut down while the manager it was given
    // still exists.
    ~PhysicsLibrary() {
        vdl::phyAPI::Shutdown();
        mManager.Garbage(-1);
        mManager.Done();
    }
    vdl::res::CResManager mManager;
};

// Only the subdivision level varies. Both callers keep a PhysicsLibrary alive around the call.
vdl::res::CResRef SoftBall(int level) {
    return vdl::phyBuildSoftBallCPS(level, 1, 1.0f, 1.0f, 0.0f, 1.0f, 0.05f, 0.5f, 0.5f, 0.0f, 0.0f);
}

void BM_SoftBallBuild(benchmark::State& state) {
    PhysicsLibrary library;
    for (auto _ : state) {
        // The temporary reference dies at the end of this statement, so the loop no longer holds
        // the ball when Garbage runs. That collection is part of the measured time.
        benchmark::DoNotOptimize(SoftBall(int(state.range(0))).GetRes());
        library.mManager.Garbage(-1);
    }
}
BENCHMARK(BM_SoftBallBuild)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The particles and constraint sets of a published soft ball, as a builder
// holds them before its definition ends.
struct BallGraph {
    // Copies everything into its own vectors, so the graph stays usable after the library goes.
    // The library is declared first and therefore destroyed last, after the reference and the
    // descriptor.
    explicit BallGraph(int level) {
        PhysicsLibrary library;
        const vdl::res::CResRef ref = SoftBall(level);
        vdl::phy::CCPS_Descriptor desc;
        desc.Init(vdl::res::CResLock(ref)(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("phyCPS_Descriptor")));
        particles.assign(desc.mParticles, desc.mParticles + desc.mNumParticles);
        for (int s = 0; s < desc.mNumConstraintSets; ++s) {
            vdl::phy::CEditableCPSD::CDistanceConstraintSet set;
            const auto& stored = desc.mConstraintSets[s];
            set.mConstraints.assign(stored.mConstraints, stored.mConstraints + stored.mNumConstraints);
            sets.push_back(set);
        }
    }
    // Brings an empty builder to the point just before EndConstraintsDefinition, writing particles
    // and sets directly instead of adding them one by one.
    void Fill(vdl::phy::CEditableCPSD& b) const {
        b.BeginParticlesDefinition(int(particles.size()));
        b.mParticles = particles;
        b.EndParticlesDefinition();
        b.mConstraintSets = sets;
    }
    std::vector<vdl::phy::TCPSParticle> particles;
    std::vector<vdl::phy::CEditableCPSD::CDistanceConstraintSet> sets;
};

void BM_SoftBallDepthOrder(benchmark::State& state) {
    const BallGraph graph(int(state.range(0)));
    for (auto _ : state) {
        // Each iteration starts from a fresh builder, since the previous one has already ended its
        // definition. The copying in Fill is timed here and in the all-pairs benchmark alike.
        vdl::phy::CEditableCPSD b;
        graph.Fill(b);
        benchmark::DoNotOptimize(b.EndConstraintsDefinition());
    }
}
BENCHMARK(BM_SoftBallDepthOrder)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_AnchorAllPairsDepthOrder(benchmark::State& state) {
    const BallGraph graph(int(state.range(0)));
    for (auto _ : state) {
        vdl::phy::CEditableCPSD b;
        graph.Fill(b);
        // The result is a temporary that lives until the end of this statement, long enough for
        // the pointer taken from it.
        benchmark::DoNotOptimize(cpstest::AllPairs(b).map.data());
    }
}
// Stops at level 3, so the builder's level 4 time has no all-pairs figure beside it. Work over all
// pairs grows with the square of the particle count.
BENCHMARK(BM_AnchorAllPairsDepthOrder)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
