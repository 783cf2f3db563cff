// The geometry batcher on the null GL table: binds per run and the exact
// draw calls of each group.
#include "gal/CGeometryBatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CShaderInstance.h"
#include "gal/galGID.h"
#include "krt/stats/Stats.h"
#include "numeric/GVec3.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;

namespace {

// (first index position, index count) of a draw, relative to `base`.
struct TRange {
    ptrdiff_t first;
    int count;
    bool operator==(const TRange& o) const { return first == o.first && count == o.count; }
};
std::ostream& operator<<(std::ostream& out, const TRange& r) { return out << "(" << r.first << ", " << r.count << ")"; }

class GeometryBatcher : public galtest::NullGalTest {
protected:
    void SetUp() override {
        galtest::NullGalTest::SetUp();
        mLayer->SetTable(&galtest::CapturingTable());
        for (uint16_t i = 0; i < 96; ++i) mIndices.push_back(i % 8);
        mPositions.assign(8, GVec3<float>{0, 0, 0});
        mOpaque = Manager().FindPass(gal::gid_DiffuseOpaque);
        SetMaxSize(0);
    }
    void TearDown() override {
        mInstances.clear();
        mMeshes.clear();
        SetMaxSize(0);
        mLayer->SetTable(&Recorder().Table());
        galtest::NullGalTest::TearDown();
    }
    static void SetMaxSize(int size) { krt::stat_set<int>(krt::Stats_FindOrCreate<int>("gal_Hints", "BatchMaxSize"), size); }
    // A mesh with subsets (0, 30), (30, 60), (60, 90), (90, 96) over one index list.
    gal::CGeometry* Mesh(gal::Geometry::EPrimitiveType primitive = gal::Geometry::PRIMITIVE_TRIANGLES) {
        const gal::Geometry::TComponent list[] = {
            {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), mIndices.data(), mIndices.data() + mIndices.size(), 2},
            {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), mPositions.data(),
             mPositions.data() + mPositions.size(), 12},
            {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0}};
        mMeshes.emplace_back(Manager().CreateGeometry("m", gal::TReloadFn(), dtl::any(), false));
        gal::CGeometry* mesh = mMeshes.back().Get();
        EXPECT_TRUE(mesh->Init(primitive, list, gal::Geometry::FORMAT_FLOAT));
        gal::CGeometryInfo* info = mesh->mInfo.Get();
        info->mSubsets.clear();
        for (uint32_t begin : {0u, 30u, 60u, 90u}) {
            gal::CGeometryInfo::CSubSet subset;
            subset.mIndexBegin = begin;
            subset.mIndexEnd = begin == 90u ? 96u : begin + 30u;
            subset.mVertexEnd = 8;
            info->mSubsets.push_back(subset);
        }
        return mesh;
    }
    // A Flat instance drawing `mesh`; `blend` selects the variation.
    const gal::CShaderInstance& Instance(const gal::CGeometry* mesh, unsigned blend = 0) {
        const gal::CShader* flat = Manager().GetShader(gal::gid_Flat).Get();
        CPropTable table = flat->mParams.Clone();
        table.SetValue<TGeometryRef>(0, TGeometryRef(mesh));
        table.SetValue<unsigned int>(1, blend);
        mInstances.push_back(flat->GetInstance(table));
        return *mInstances.back();
    }
    // Binds of the block (each sets the vertex pointer) and its draws; every
    // draw is counted in the draw-call statistic by the block's end.
    void Run(const std::function<void()>& commits, size_t& binds, std::vector<TRange>& draws) {
        ASSERT_TRUE(Target().BeginRender());
        ASSERT_TRUE(Target().BeginBlock(mOpaque));
        commits();
        Recorder().Clear();
        galtest::CapturedDraws().clear();
        const uint32_t stat = krt::Stats_FindOrCreate<int>("RenderAPI", "PolyDCalls");
        const int before = krt::stat_get<int>(stat);
        Target().EndBlock();
        EXPECT_EQ(krt::stat_get<int>(stat) - before, int(galtest::CapturedDraws().size()))
            << "one count per GL draw call of the block";
        binds = Recorder().CountOf("VertexPointer(");
        draws.clear();
        for (const galtest::TDrawCall& call : galtest::CapturedDraws()) {
            const uint16_t* pointer = static_cast<const uint16_t*>(call.mIndices);
            const bool inMesh = pointer >= mIndices.data() && pointer < mIndices.data() + mIndices.size();
            draws.push_back({inMesh ? pointer - mIndices.data() : -1, call.mCount});
        }
        Target().EndRender(nullptr);
    }

    std::vector<uint16_t> mIndices;
    std::vector<GVec3<float>> mPositions;
    std::vector<dtl::CRefPtr<gal::CGeometry>> mMeshes;
    std::vector<dtl::CRefPtrConst<gal::CShaderInstance>> mInstances;
    galPass mOpaque;
};

const dtl::TBaseStrideIterator kNoBones;

}  // namespace

TEST_F(GeometryBatcher, DrawCallsOfEachCase) {
    gal::CGeometry* mesh = Mesh();
    gal::CGeometry* lines = Mesh(gal::Geometry::PRIMITIVE_LINES);
    const gal::CShaderInstance& a = Instance(mesh);
    const gal::CShaderInstance& blended = Instance(mesh, 1);
    const gal::CShaderInstance& lineInstance = Instance(lines);
    const GMat3x4<float> world1 = GMat3x4<float>::Identity();
    const GMat3x4<float> world2 = GMat3x4<float>::Identity();
    const GMat3x4<float> bones[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
    const dtl::TBaseStrideIterator boneRange = dtl::TBaseStrideIterator::Of(bones, 2);
    struct Case {
        const char* name;
        int maxSize;
        std::function<void()> commits;
        size_t binds;
        std::vector<TRange> draws;
    };
    const auto commit = [&](const gal::CShaderInstance& instance, unsigned subset, const GMat3x4<float>* world,
                            const dtl::TBaseStrideIterator& range, unsigned key) {
        Target().Commit(instance, subset, world, range, nullptr, key);
    };
    const Case cases[] = {
        {"one record", 0, [&] { commit(a, 1, nullptr, kNoBones, 0); }, 1, {{30, 30}}},
        {"three subsets, BatchMaxSize 0", 0,
         [&] {
             commit(a, 3, nullptr, kNoBones, 0);
             commit(a, 0, nullptr, kNoBones, 0);
             commit(a, 1, nullptr, kNoBones, 0);
         },
         1, {{0, 60}, {90, 6}}},
        {"three subsets, BatchMaxSize 6", 6,
         [&] {
             commit(a, 0, nullptr, kNoBones, 0);
             commit(a, 1, nullptr, kNoBones, 0);
             commit(a, 3, nullptr, kNoBones, 0);
         },
         1, {{0, 60}, {-1, 6}}},
        {"two small ranges concatenated", 30,
         [&] {
             commit(a, 0, nullptr, kNoBones, 0);
             commit(a, 3, nullptr, kNoBones, 0);
         },
         1, {{-1, 36}}},
        {"two world matrices", 0,
         [&] {
             commit(a, 0, &world1, kNoBones, 0);
             commit(a, 1, &world2, kNoBones, 0);
         },
         1, {{0, 30}, {30, 30}}},
        {"a record with bones starts a group", 0,
         [&] {
             commit(a, 0, nullptr, boneRange, 0);
             commit(a, 1, nullptr, boneRange, 0);
         },
         1, {{0, 30}, {30, 30}}},
        {"sort keys bind separately, in key order", 0,
         [&] {
             commit(a, 2, nullptr, kNoBones, 9);
             commit(a, 0, nullptr, kNoBones, 3);
         },
         2, {{0, 30}, {60, 30}}},
        {"two bindings", 0,
         [&] {
             commit(a, 0, nullptr, kNoBones, 0);
             commit(blended, 1, nullptr, kNoBones, 0);
         },
         2, {}},
        {"lines count two index positions per primitive", 0, [&] { commit(lineInstance, 3, nullptr, kNoBones, 0); }, 1,
         {{90, 6}}},
        {"nothing queued", 0, [] {}, 0, {}},
    };
    for (const Case& c : cases) {
        SetMaxSize(c.maxSize);
        size_t binds = 0;
        std::vector<TRange> draws;
        Run(c.commits, binds, draws);
        EXPECT_EQ(binds, c.binds) << c.name;
        if (!c.draws.empty() || c.binds == 0) {
            EXPECT_EQ(draws, c.draws) << c.name;
        }
        if (std::string(c.name) == "two bindings") {
            EXPECT_EQ(draws.size(), 2u) << c.name;
        }
    }
    EXPECT_EQ(Target().GetBatcher()->size(), 0u) << "every commit empties the queue";
}

// Each draw's GL mode comes from its own record's mesh, which the batcher
// hands to the program: queues alternating a line mesh and a triangle mesh,
// in and out of key order, draw each record with its own mode and count.
TEST_F(GeometryBatcher, EachDrawTakesItsOwnMeshMode) {
    gal::CGeometry* triangles = Mesh();
    gal::CGeometry* lines = Mesh(gal::Geometry::PRIMITIVE_LINES);
    const gal::CShaderInstance& tri = Instance(triangles);
    const gal::CShaderInstance& line = Instance(lines);
    const unsigned kLines = 0x0001, kTriangles = 0x0004;
    const GMat3x4<float> world1 = GMat3x4<float>::Identity();
    const GMat3x4<float> world2 = GMat3x4<float>::Identity();
    struct Commit {
        const gal::CShaderInstance* instance;
        unsigned subset, key;
        const GMat3x4<float>* world;
    };
    struct Case {
        const char* name;
        std::vector<Commit> commits;
        std::vector<std::pair<unsigned, int>> draws;  // (mode, index count) in draw order
    };
    const Case cases[] = {
        {"alternating, in key order",
         {{&line, 3, 0, nullptr}, {&tri, 0, 1, nullptr}, {&line, 1, 2, nullptr}, {&tri, 3, 3, nullptr}},
         {{kLines, 6}, {kTriangles, 30}, {kLines, 30}, {kTriangles, 6}}},
        {"alternating, keys reversed",
         {{&tri, 0, 3, nullptr}, {&line, 3, 2, nullptr}, {&tri, 3, 1, nullptr}, {&line, 1, 0, nullptr}},
         {{kLines, 30}, {kTriangles, 6}, {kLines, 6}, {kTriangles, 30}}},
        {"one key, two meshes", {{&tri, 1, 0, nullptr}, {&line, 2, 0, nullptr}}, {{kTriangles, 30}, {kLines, 30}}},
        {"one key, two meshes, two world matrices",
         {{&tri, 1, 0, &world1}, {&line, 2, 0, &world2}, {&tri, 3, 0, &world1}},
         {{kTriangles, 30}, {kTriangles, 6}, {kLines, 30}}},
        {"one key, two meshes, two world matrices, lines first",
         {{&line, 2, 0, &world2}, {&tri, 1, 0, &world1}},
         {{kLines, 30}, {kTriangles, 30}}},
    };
    for (const Case& c : cases) {
        size_t binds = 0;
        std::vector<TRange> ranges;
        Run([&] {
            for (const Commit& commit : c.commits) {
                Target().Commit(*commit.instance, commit.subset, commit.world, kNoBones, nullptr, commit.key);
            }
        }, binds, ranges);
        std::vector<std::pair<unsigned, int>> draws;
        for (const galtest::TDrawCall& call : galtest::CapturedDraws()) draws.emplace_back(call.mMode, call.mCount);
        EXPECT_EQ(draws, c.draws) << c.name << ": each draw in its own mesh's mode";
    }
}

// Meshes over one shared layout (parts of one index list) batch together:
// a run that binds once still draws each group with its own mesh's subsets.
TEST_F(GeometryBatcher, GroupsOfARunDrawTheirOwnMeshes) {
    gal::CGeometry* whole = Mesh();
    gal::CGeometry* part = Mesh();
    part->mInfo = whole->mInfo;  // the same layout, from its third subset on
    part->mFirstSubset = 2;
    part->mEndSubset = 4;
    const gal::CShaderInstance& a = Instance(whole);
    const gal::CShaderInstance& b = Instance(part);
    ASSERT_EQ(a.mBatchID[mOpaque.mIndex].mWords[1], b.mBatchID[mOpaque.mIndex].mWords[1]) << "one layout, one id";
    const GMat3x4<float> world1 = GMat3x4<float>::Identity();
    const GMat3x4<float> world2 = GMat3x4<float>::Identity();
    struct Case {
        const char* name;
        std::vector<std::tuple<const gal::CShaderInstance*, unsigned, const GMat3x4<float>*>> commits;
        std::vector<TRange> draws;
    };
    const Case cases[] = {
        {"whole mesh first", {{&a, 0, &world1}, {&b, 0, &world2}, {&b, 1, &world2}}, {{0, 30}, {60, 36}}},
        {"part first", {{&b, 0, &world1}, {&a, 0, &world2}, {&a, 3, &world2}}, {{60, 30}, {0, 30}, {90, 6}}},
        {"one group of both", {{&a, 1, &world1}, {&b, 0, &world1}}, {{30, 60}}},
    };
    for (const Case& c : cases) {
        size_t binds = 0;
        std::vector<TRange> draws;
        Run([&] {
            for (const auto& [instance, subset, world] : c.commits) {
                Target().Commit(*instance, subset, world, kNoBones, nullptr, 0);
            }
        }, binds, draws);
        EXPECT_EQ(binds, 1u) << c.name << ": one run";
        EXPECT_EQ(draws, c.draws) << c.name << ": each group's ranges from its own mesh";
    }
}

// Batch ids hash pointers and world matrices are compared by identity: the
// order between them must come from arrival, or a frame's draw order (and its
// picture where draws meet at equal depth) changes from run to run.
TEST_F(GeometryBatcher, DrawOrderFollowsFirstArrivalNotAddresses) {
    gal::CGeometry* meshA = Mesh();
    gal::CGeometry* meshB = Mesh();
    const gal::CShaderInstance& a = Instance(meshA);
    const gal::CShaderInstance& b = Instance(meshB);
    ASSERT_NE(a.mBatchID[mOpaque.mIndex].mWords[1], b.mBatchID[mOpaque.mIndex].mWords[1])
        << "two meshes must give two batch ids for this fixture";
    const GMat3x4<float> worlds[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
    const auto commit = [&](const gal::CShaderInstance& instance, unsigned subset, const GMat3x4<float>* world) {
        Target().Commit(instance, subset, world, kNoBones, nullptr, 0);
    };
    struct Case {
        const char* name;
        std::function<void()> commits;
        size_t binds;
        std::vector<TRange> draws;
    };
    const Case cases[] = {
        // The higher address arrives first; its two records join across the other's.
        {"world matrices", [&] { commit(a, 2, &worlds[1]); commit(a, 0, &worlds[0]); commit(a, 1, &worlds[1]); }, 1,
         {{30, 60}, {0, 30}}},
        {"world matrices, lower address first",
         [&] { commit(a, 0, &worlds[0]); commit(a, 3, &worlds[1]); commit(a, 1, &worlds[0]); }, 1,
         {{0, 60}, {90, 6}}},
        // One of these two orders runs against the ids' numeric order.
        {"batch ids, B first", [&] { commit(b, 3, nullptr); commit(a, 0, nullptr); commit(b, 2, nullptr); }, 2,
         {{60, 36}, {0, 30}}},
        {"batch ids, A first", [&] { commit(a, 0, nullptr); commit(b, 3, nullptr); commit(a, 2, nullptr); }, 2,
         {{0, 30}, {60, 30}, {90, 6}}},
    };
    for (const Case& c : cases) {
        size_t binds = 0;
        std::vector<TRange> draws;
        Run(c.commits, binds, draws);
        EXPECT_EQ(binds, c.binds) << c.name;
        EXPECT_EQ(draws, c.draws) << c.name << ": groups drawn in order of first arrival";
    }
}

// Two batches of one commit, each drawn from an index list joined for it: the
// GL calls of the commit are issued at its end, and each draw still gets its
// own list's indices.
TEST_F(GeometryBatcher, JoinedIndexListsOfOneCommitKeepTheirOwnIndices) {
    gal::CGeometry* mesh = Mesh();
    const gal::CShaderInstance& a = Instance(mesh);
    const GMat3x4<float> worlds[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
    SetMaxSize(30);
    size_t binds = 0;
    std::vector<TRange> draws;
    Run(
        [&] {
            for (const unsigned subset : {0u, 3u}) Target().Commit(a, subset, &worlds[0], kNoBones, nullptr, 0);
            for (const unsigned subset : {1u, 3u}) Target().Commit(a, subset, &worlds[1], kNoBones, nullptr, 0);
        },
        binds, draws);
    EXPECT_EQ(draws, (std::vector<TRange>{{-1, 36}, {-1, 36}})) << "two joined lists";
    const auto joined = [&](uint32_t first) {
        std::vector<uint16_t> list(mIndices.begin() + first, mIndices.begin() + first + 30);
        list.insert(list.end(), mIndices.begin() + 90, mIndices.begin() + 96);
        return list;
    };
    ASSERT_EQ(galtest::CapturedDraws().size(), 2u);
    EXPECT_EQ(galtest::CapturedDraws()[0].mShortIndices, joined(0));
    EXPECT_EQ(galtest::CapturedDraws()[1].mShortIndices, joined(30));
    EXPECT_NE(galtest::CapturedDraws()[0].mIndices, galtest::CapturedDraws()[1].mIndices);
}

// A long queue in shuffled key order: every record binds and draws once, in
// key order, whatever order the keys arrived in.
TEST_F(GeometryBatcher, ShuffledQueueDrawsInKeyOrder) {
    const gal::CShaderInstance& a = Instance(Mesh());
    const TRange subsets[4] = {{0, 30}, {30, 30}, {60, 30}, {90, 6}};
    std::mt19937 random(57);
    for (size_t count : {2u, 17u, 300u}) {
        std::vector<unsigned> keys(count);
        std::iota(keys.begin(), keys.end(), 1u);
        std::shuffle(keys.begin(), keys.end(), random);
        size_t binds = 0;
        std::vector<TRange> draws;
        Run([&] {
            for (unsigned key : keys) Target().Commit(a, key % 4, nullptr, kNoBones, nullptr, key);
        }, binds, draws);
        std::vector<TRange> expected;
        for (unsigned key = 1; key <= count; ++key) expected.push_back(subsets[key % 4]);
        EXPECT_EQ(binds, count) << count << " records";
        EXPECT_EQ(draws, expected) << count << " records";
    }
}

// Random queues over three meshes of one layout (so one batch id), each
// starting at another subset, with a few sort keys and a world matrix a
// record: each run binds once and each record, drawn alone in key order,
// draws its subset of its own mesh (none past the layout's subsets), read
// before the draws began.
// Records queued with their mesh and records whose mesh the batcher reads
// from their table, mixed at random, draw the same as when every mesh is read.
TEST_F(GeometryBatcher, RandomRunsDrawEachRecordsOwnMesh) {
    gal::CGeometry* meshes[3] = {Mesh(), Mesh(), Mesh()};
    for (uint32_t m = 1; m < 3; ++m) {
        meshes[m]->mInfo = meshes[0]->mInfo;
        meshes[m]->mFirstSubset = m;
        meshes[m]->mEndSubset = 4;
    }
    const gal::CShaderInstance* instances[3] = {&Instance(meshes[0]), &Instance(meshes[1]), &Instance(meshes[2])};
    const TRange subsets[4] = {{0, 30}, {30, 30}, {60, 30}, {90, 6}};
    std::vector<GMat3x4<float>> worlds(64, GMat3x4<float>::Identity());
    std::mt19937 random(913);
    for (int queue = 0; queue < 40; ++queue) {
        struct TQueued {
            uint32_t key, mesh, subset;
            bool given;  // queued with its mesh
        };
        std::vector<TQueued> queued(1 + random() % 60);
        for (TQueued& q : queued) {
            q = {uint32_t(random() % 4), uint32_t(random() % 3), uint32_t(random() % 4), false};
            q.given = queue % 4 != 0 && random() % 2 != 0;
        }
        size_t binds = 0;
        std::vector<TRange> draws;
        Run([&] {
            for (size_t i = 0; i < queued.size(); ++i) {
                Target().Commit(*instances[queued[i].mesh], queued[i].subset, &worlds[i], kNoBones, nullptr,
                                queued[i].key, queued[i].given ? meshes[queued[i].mesh] : nullptr);
            }
        }, binds, draws);
        std::vector<TQueued> order = queued;
        std::stable_sort(order.begin(), order.end(), [](const TQueued& a, const TQueued& b) { return a.key < b.key; });
        std::vector<TRange> expected;
        size_t runs = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i == 0 || order[i].key != order[i - 1].key) ++runs;
            const uint32_t number = order[i].mesh + order[i].subset;
            if (number < 4) expected.push_back(subsets[number]);
        }
        EXPECT_EQ(binds, runs) << "queue " << queue << ": one bind a sort key";
        EXPECT_EQ(draws, expected) << "queue " << queue;
    }
}

// A block queued again as it was, or changed a little (a record's key,
// subset, instance, matrix or bones changed, records added or dropped),
// after a block it follows: its GL calls are those of the same block queued
// after four others that leave the batcher nothing to reuse, behind the
// same block before it.
TEST_F(GeometryBatcher, RepeatedBlocksDrawAsNew) {
    gal::CGeometry* mesh = Mesh();
    const gal::CShaderInstance* instances[3] = {&Instance(mesh, 0), &Instance(mesh, 1), &Instance(Mesh(), 0)};
    std::vector<GMat3x4<float>> worlds(12);
    for (size_t w = 0; w < worlds.size(); ++w) {
        worlds[w] = GMat3x4<float>::Identity();
        worlds[w].m[3] = float(w);
    }
    const GMat3x4<float> bones[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
    const dtl::TBaseStrideIterator boneRange = dtl::TBaseStrideIterator::Of(bones, 2);
    struct TDraw {
        uint32_t instance, subset, world, key;
        bool bones;
    };
    std::mt19937 random(4409);
    const auto randomDraw = [&] {
        return TDraw{uint32_t(random() % 3), uint32_t(random() % 4), uint32_t(random() % 5), uint32_t(random() % 4),
                     random() % 6 == 0};
    };
    // Runs of one matrix, as objects with several subsets queue them.
    const auto randomBlock = [&](size_t count) {
        std::vector<TDraw> block;
        while (block.size() < count) {
            const TDraw draw = randomDraw();
            for (uint32_t n = 1 + random() % 3; n > 0 && block.size() < count; --n) {
                block.push_back(draw);
                block.back().subset = uint32_t(random() % 4);
            }
        }
        return block;
    };
    const auto calls = [&](const std::vector<TDraw>& block) {
        size_t binds = 0;
        std::vector<TRange> draws;
        Run([&] {
            for (const TDraw& d : block) {
                Target().Commit(*instances[d.instance], d.subset, &worlds[d.world], d.bones ? boneRange : kNoBones,
                                nullptr, d.key);
            }
        }, binds, draws);
        return Recorder().Calls();
    };
    SetMaxSize(12);
    std::vector<TDraw> before = randomBlock(20), block = randomBlock(40);
    calls(before);
    calls(block);
    for (int step = 0; step < 60; ++step) {
        const uint32_t change = random() % 8u;
        const size_t at = random() % block.size();
        switch (change) {
            case 0: block[at].key = uint32_t(random() % 4); break;
            case 1: block[at].subset = uint32_t(random() % 4); break;
            case 2: block[at].instance = uint32_t(random() % 3); break;
            case 3: block[at].world = uint32_t(random() % worlds.size()); break;
            case 4: block[at].bones = !block[at].bones; break;
            case 5: block.push_back(randomDraw()); break;
            case 6:
                if (block.size() > 1) block.erase(block.begin() + ptrdiff_t(at));
                break;
            default: break;  // the block again as it was
        }
        calls(before);
        const std::vector<std::string> followed = calls(block);
        calls(before);
        const std::vector<std::string> again = calls(block);
        // Four blocks, each sorted, each begun by a record of its own.
        for (uint32_t other = 0; other < 4; ++other) {
            std::vector<TDraw> fresh = randomBlock(8);
            fresh[0] = {0, 0, uint32_t(6 + other), 3, false};
            fresh[1].key = 0;
            calls(fresh);
        }
        calls(before);
        const std::vector<std::string> anew = calls(block);
        ASSERT_FALSE(anew.empty());
        EXPECT_EQ(followed, anew) << "step " << step << " (change " << change << "): queued after the block it was";
        EXPECT_EQ(again, anew) << "step " << step << " (change " << change << "): queued again unchanged";
    }
}

// Each queued record carries the arrival of the first record with its batch
// id and of the first with its world matrix: checked against a map over many
// queues of repeated and fresh keys, long enough to grow the look-up tables,
// each queue forgetting the keys of the one before.
TEST(GeometryBatcherOrders, FirstArrivalsMatchAMapOverManyQueues) {
    std::vector<GMat3x4<float>> worlds(3000);
    gal::CGeometryBatcher batcher(nullptr);
    std::mt19937 random(520);
    for (int queue = 0; queue < 40; ++queue) {
        const uint32_t count = 1u + random() % (queue % 4 == 0 ? 2500u : 150u);
        const uint32_t distinctWorlds = 1u + random() % (count + 1u);
        const uint32_t distinctBatches = 1u + random() % 40u;
        std::map<const GMat3x4<float>*, uint32_t> worldFirst;
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> batchFirst;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t i = 0; i < count; ++i) {
            gal::CRenderPrimitive primitive;
            // Runs of one matrix or one id, as objects with several subsets queue them.
            primitive.mWorld = random() % 8 == 0 ? nullptr : &worlds[(random() % distinctWorlds + queue) % worlds.size()];
            gal::TBatchID batch;
            batch.mWords[0] = uint32_t(random() % 3u);
            batch.mWords[1] = uint32_t(random() % distinctBatches) * 0x9E3779B1u;
            batcher.Add(primitive, batch, uint32_t(random() % 4u));
            const uint32_t w = worldFirst.emplace(primitive.mWorld, i).first->second;
            const uint32_t b = batchFirst.emplace(std::make_pair(batch.mWords[0], batch.mWords[1]), i).first->second;
            expected.emplace_back(b, w);
        }
        ASSERT_EQ(batcher.Records().size(), count);
        for (uint32_t i = 0; i < count; ++i) {
            const gal::CGeometryBatcher::TRecord& record = batcher.Records()[i];
            ASSERT_EQ(record.mArrival, i);
            ASSERT_EQ(record.mBatchOrder, expected[i].first) << "queue " << queue << ", record " << i;
            ASSERT_EQ(record.mWorldOrder, expected[i].second) << "queue " << queue << ", record " << i;
        }
        batcher.Commit();  // nothing to bind or draw: sorts and empties the queue
        ASSERT_EQ(batcher.size(), 0u);
    }
}

// Queues of random keys, ids and matrices, with orders and arrivals in the
// thousands and keys over the full 32-bit range: the sort leaves the records
// in the order of their four fields compared one after the other. The
// queues on either side of the 64-bit packing's limit (three orders of 10 or
// 11 bits under keys of 31 or 32 bits) sort the same.
TEST(GeometryBatcherOrders, SortFollowsTheFieldsInTurn) {
    const struct {
        uint32_t records, worlds, batches, keys;  // keys 0: any 32-bit key
    } cases[] = {{2, 1, 1, 0},          {300, 40, 20, 0},         {300, 300, 300, 3},       {5000, 4000, 9, 0},
                 {5000, 4000, 4000, 2}, {5000, 5000, 3, 1},       {5000, 2, 5000, 1},       {4999, 4999, 4999, 0},
                 {1024, 1024, 1024, 0}, {1025, 1025, 1025, 0},    {2048, 2048, 2048, 0},
                 {2048, 2048, 9, 1u << 31}, {2048, 2048, 2048, 1u << 31}, {2049, 2049, 2049, 1u << 31}};
    std::vector<GMat3x4<float>> worlds(5000);
    gal::CGeometryBatcher batcher(nullptr);
    std::mt19937 random(1231);
    using TFields = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
    for (const auto& c : cases) {
        for (int seed = 0; seed < 4; ++seed) {
            for (uint32_t i = 0; i < c.records; ++i) {
                gal::CRenderPrimitive primitive;
                primitive.mWorld = &worlds[random() % c.worlds];
                gal::TBatchID batch;
                batch.mWords[0] = 0;
                batch.mWords[1] = uint32_t(random() % c.batches);
                batcher.Add(primitive, batch, c.keys == 0 ? uint32_t(random()) : uint32_t(random() % c.keys));
            }
            std::vector<TFields> expected;
            for (const gal::CGeometryBatcher::TRecord& r : batcher.Records()) {
                expected.emplace_back(r.mSortKey, r.mBatchOrder, r.mWorldOrder, r.mArrival);
            }
            std::sort(expected.begin(), expected.end());
            batcher._Sort();
            ASSERT_EQ(batcher.Order().size(), size_t(c.records));
            for (uint32_t i = 0; i < c.records; ++i) {
                ASSERT_LT(batcher.Order()[i], c.records) << "an index of a queued record";
                const gal::CGeometryBatcher::TRecord& r = batcher.Records()[batcher.Order()[i]];
                ASSERT_EQ(TFields(r.mSortKey, r.mBatchOrder, r.mWorldOrder, r.mArrival), expected[i])
                    << c.records << " records, seed " << seed << ", position " << i;
            }
            batcher.Commit();
        }
    }
}

// Queues that repeat as a steady scene's pass blocks do, interleaved, some
// beginning alike, and changed a little between commits (one key, id or
// matrix changed, two records swapped, records added or dropped, a count
// across a packing width, keys too wide for 64-bit packing): each record
// carries the first arrivals a map gives, and each sort leaves the records
// in the order of their four fields, as a sort of the fields gives.
TEST(GeometryBatcherOrders, RepeatedAndChangedQueuesSortAsNew) {
    struct TEntry {
        uint32_t world, batch, key;
    };
    std::vector<GMat3x4<float>> worlds(600);
    gal::CGeometryBatcher batcher(nullptr);
    std::mt19937 random(7717);
    // More queues than a batcher could keep sorted at once.
    std::vector<std::vector<TEntry>> queues(7);
    for (std::vector<TEntry>& queue : queues) {
        const uint32_t count = 1u + random() % 300u;
        for (uint32_t i = 0; i < count; ++i) {
            queue.push_back({uint32_t(random() % 200u), uint32_t(random() % 12u), uint32_t(random() % 6u)});
        }
    }
    // Two pairs that begin with the same records.
    std::copy(queues[0].begin(), queues[0].begin() + ptrdiff_t(std::min(queues[0].size(), queues[1].size()) / 2),
              queues[1].begin());
    queues[3][0] = queues[2][0];
    using TFields = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
    for (int step = 0; step < 600; ++step) {
        const size_t which = random() % (step % 50 < 25 ? 2u : queues.size());
        std::vector<TEntry>& queue = queues[which];
        const uint32_t change = random() % 10u;
        const size_t at = random() % queue.size();
        switch (change) {
            case 0: queue[at].key = uint32_t(random() % 6u); break;
            case 1: queue[at].batch = uint32_t(random() % 12u); break;
            case 2: queue[at].world = uint32_t(random() % worlds.size()); break;
            case 3: std::swap(queue[at], queue[random() % queue.size()]); break;
            case 4: queue.push_back({uint32_t(random() % 200u), uint32_t(random() % 12u), uint32_t(random() % 6u)}); break;
            case 5:
                if (queue.size() > 1) queue.erase(queue.begin() + ptrdiff_t(at));
                break;
            case 6:
                // Across a power of two: the orders' packing width changes.
                queue.resize(random() % 2u != 0 ? 256u : 257u, queue[at]);
                break;
            case 7:
                // Keys of 32 bits over 11-bit orders: packed into 128 bits.
                queue.resize(1100u, queue[at]);
                queue[at].key = 0x80000000u | uint32_t(random() % 3u);
                break;
            default: break;  // the queue again as it was
        }
        std::map<uint32_t, uint32_t> worldFirst, batchFirst;
        for (uint32_t i = 0; i < queue.size(); ++i) {
            const TEntry& entry = queue[i];
            gal::CRenderPrimitive primitive;
            primitive.mWorld = &worlds[entry.world];
            gal::TBatchID batch;
            batch.mWords[0] = 0;
            batch.mWords[1] = entry.batch * 0x9E3779B1u;
            batcher.Add(primitive, batch, entry.key);
            const gal::CGeometryBatcher::TRecord& r = batcher.Records()[i];
            ASSERT_EQ(r.mBatchOrder, batchFirst.emplace(entry.batch, i).first->second)
                << "step " << step << ", record " << i << ": the first arrival of its id";
            ASSERT_EQ(r.mWorldOrder, worldFirst.emplace(entry.world, i).first->second)
                << "step " << step << ", record " << i << ": the first arrival of its matrix";
        }
        std::vector<TFields> expected;
        for (const gal::CGeometryBatcher::TRecord& r : batcher.Records()) {
            expected.emplace_back(r.mSortKey, r.mBatchOrder, r.mWorldOrder, r.mArrival);
        }
        std::sort(expected.begin(), expected.end());
        batcher._Sort();
        ASSERT_EQ(batcher.Order().size(), queue.size()) << "step " << step;
        for (size_t i = 0; i < queue.size(); ++i) {
            ASSERT_LT(batcher.Order()[i], queue.size()) << "an index of a queued record";
            const gal::CGeometryBatcher::TRecord& r = batcher.Records()[batcher.Order()[i]];
            ASSERT_EQ(TFields(r.mSortKey, r.mBatchOrder, r.mWorldOrder, r.mArrival), expected[i])
                << "step " << step << " (queue " << which << ", change " << change << "), position " << i;
        }
        batcher.Commit();
        // A key too wide for 64-bit packing stays for one commit only.
        for (TEntry& entry : queue) entry.key &= 0xffu;
    }
}

TEST_F(GeometryBatcher, CommitsOutsideABlockAreRefused) {
    gal::CGeometry* mesh = Mesh();
    const gal::CShaderInstance& a = Instance(mesh);
    vdltest::NotifyCapture notes;
    Target().Commit(a, GVec2<unsigned int>(0, 2), nullptr);
    Target().Commit(a, 0, nullptr, kNoBones, nullptr, 0);
    EXPECT_EQ(notes.Count(), 2u) << "both forms are refused and reported";
    EXPECT_EQ(Target().GetBatcher()->size(), 0u);
}

// A block's end ends its pass: a commit after it is refused, not queued to be
// drawn in the next block's pass.
TEST_F(GeometryBatcher, CommitsAfterABlocksEndAreRefusedNotDrawnInTheNextBlock) {
    gal::CGeometry* mesh = Mesh();
    const gal::CShaderInstance& a = Instance(mesh);
    size_t binds = 0;
    std::vector<TRange> draws;
    Run([&] { Target().Commit(a, 0, nullptr, kNoBones, nullptr, 0); }, binds, draws);
    ASSERT_EQ(draws.size(), 1u) << "inside the block the record is drawn";
    EXPECT_EQ(Target().GetCurrentPass().mIndex, -1) << "no pass is current after the block";
    {
        vdltest::NotifyCapture notes;
        Target().Commit(a, GVec2<unsigned int>(0, 2), nullptr);
        Target().Commit(a, 1, nullptr, kNoBones, nullptr, 0);
        EXPECT_EQ(notes.Count(), 2u) << "both forms are refused and reported";
    }
    Run([] {}, binds, draws);
    EXPECT_TRUE(draws.empty()) << "nothing of the late commits reaches the next block";
}

// A subset list queues what Commit queues for each listed subset the mesh
// has, in list order; outside a block each of those is refused and reported.
TEST_F(GeometryBatcher, SubsetListQueuesEachSubsetAsCommitDoes) {
    gal::CGeometry* mesh = Mesh();
    const gal::CShaderInstance& a = Instance(mesh);
    const GMat3x4<float> world = GMat3x4<float>::Identity();
    const GMat3x4<float> bones[2] = {GMat3x4<float>::Identity(), GMat3x4<float>::Identity()};
    const dtl::TBaseStrideIterator palette = dtl::TBaseStrideIterator::Of(bones, 2);
    const char* const data = "v";
    const uint32_t ids[] = {2, 7, 0, 2, 4, 3};
    {
        vdltest::NotifyCapture notes;
        Target().CommitSubsets(a, ids, ids + 6, 4, &world, palette, data, 5, mesh);
        EXPECT_EQ(notes.Count(), 4u) << "before any block each subset the mesh has is refused and reported";
        EXPECT_EQ(Target().GetBatcher()->size(), 0u);
    }
    auto queued = [&](const std::function<void()>& commits) {
        std::vector<gal::CGeometryBatcher::TRecord> records;
        size_t binds = 0;
        std::vector<TRange> draws;
        Run([&] {
            commits();
            records = Target().GetBatcher()->Records();
        }, binds, draws);
        return std::make_pair(records, draws);
    };
    const auto one = queued([&] {
        for (uint32_t id : {2u, 0u, 2u, 3u}) Target().Commit(a, id, &world, palette, data, 5, mesh);
    });
    const auto listed = queued([&] { Target().CommitSubsets(a, ids, ids + 6, 4, &world, palette, data, 5, mesh); });
    ASSERT_EQ(one.first.size(), 4u);
    ASSERT_EQ(listed.first.size(), one.first.size()) << "ids past the mesh's subsets are skipped";
    for (size_t i = 0; i < one.first.size(); ++i) {
        const gal::CGeometryBatcher::TRecord& x = one.first[i];
        const gal::CGeometryBatcher::TRecord& y = listed.first[i];
        EXPECT_EQ(x.mSortKey, y.mSortKey) << i;
        EXPECT_EQ(x.mBatch.mWords[0], y.mBatch.mWords[0]) << i;
        EXPECT_EQ(x.mBatch.mWords[1], y.mBatch.mWords[1]) << i;
        EXPECT_EQ(x.mPrimitive.mParams, y.mPrimitive.mParams) << i;
        EXPECT_EQ(x.mPrimitive.mConstantPosition, y.mPrimitive.mConstantPosition) << i;
        EXPECT_EQ(x.mPrimitive.mSubset, y.mPrimitive.mSubset) << i;
        EXPECT_EQ(x.mPrimitive.mConstants, y.mPrimitive.mConstants) << i;
        EXPECT_EQ(x.mPrimitive.mVariation, y.mPrimitive.mVariation) << i;
        EXPECT_EQ(x.mPrimitive.mWorld, y.mPrimitive.mWorld) << i;
        EXPECT_EQ(x.mPrimitive.mBones.begin(), y.mPrimitive.mBones.begin()) << i;
        EXPECT_EQ(x.mPrimitive.mBones.size(), y.mPrimitive.mBones.size()) << i;
        EXPECT_EQ(x.mPrimitive.mData, y.mPrimitive.mData) << i;
        EXPECT_EQ(x.mPrimitive.mMesh, y.mPrimitive.mMesh) << i;
    }
    EXPECT_EQ(one.second, listed.second) << "the same draws";
}

// Random queues over two instances and a few sort keys, each record with a
// world matrix of its own values, runs of one matrix in a row and matrices
// queued again later: every group of the draw order (one run, one matrix in
// a row) loads that matrix's values as the model-view (the view is the
// identity), in order, with the matrix's entries changed after each queue's
// draws so that no values outlive their queue; a group after one of the
// same values loads nothing again.
TEST_F(GeometryBatcher, EachGroupLoadsItsQueuedWorldValues) {
    gal::CGeometry* mesh = Mesh();
    const gal::CShaderInstance* instances[2] = {&Instance(mesh, 0), &Instance(mesh, 1)};
    std::vector<GMat3x4<float>> worlds(40);
    std::mt19937 random(9021);
    for (int queue = 0; queue < 12; ++queue) {
        for (size_t w = 0; w < worlds.size(); ++w) {
            for (float& entry : worlds[w].m) entry = float(1 + random() % 90);
        }
        const uint32_t count = 1u + random() % 120u;
        std::vector<std::string> expected;
        size_t binds = 0;
        std::vector<TRange> draws;
        Run([&] {
            const GMat3x4<float>* world = &worlds[0];
            for (uint32_t i = 0; i < count; ++i) {
                if (random() % 3 != 0) world = &worlds[random() % worlds.size()];
                Target().Commit(*instances[random() % 2], random() % 4, world, kNoBones, nullptr, random() % 3);
            }
            // The draw order, one load per group of one run and one matrix in a row.
            gal::CGeometryBatcher& batcher = *Target().GetBatcher();
            batcher._Sort();
            const gal::CGeometryBatcher::TRecord* last = nullptr;
            for (const uint32_t index : batcher.Order()) {
                const gal::CGeometryBatcher::TRecord& r = batcher.Records()[index];
                const bool sameGroup = last != nullptr && last->mSortKey == r.mSortKey &&
                                       last->mBatch.mWords[0] == r.mBatch.mWords[0] &&
                                       last->mBatch.mWords[1] == r.mBatch.mWords[1] &&
                                       last->mPrimitive.mWorld == r.mPrimitive.mWorld;
                last = &r;
                if (sameGroup) continue;
                const float* m = r.mPrimitive.mWorld->m;
                char text[512];
                std::snprintf(text, sizeof text,
                              "LoadMatrixf(%g, %g, %g, 0, %g, %g, %g, 0, %g, %g, %g, 0, %g, %g, %g, 1)", m[0], m[4],
                              m[8], m[1], m[5], m[9], m[2], m[6], m[10], m[3], m[7], m[11]);
                // The GL state issues no load of the values loaded last.
                if (expected.empty() || expected.back() != text) expected.push_back(text);
            }
        }, binds, draws);
        EXPECT_EQ(Recorder().CallsOf("LoadMatrixf"), expected) << "queue " << queue << " of " << count << " records";
    }
}
