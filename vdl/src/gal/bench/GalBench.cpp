// Render-manager shader lookups against std::unordered_map, and the skinning
// loop against a plain scalar loop.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/SkinVertexPositions.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"

using namespace vdl;
using THStr = krt::HashString<krt::CHStrMgrNS>;

namespace {

class CBenchDisplay : public vdltest::CFixedSizeDisplay {
public:
    CBenchDisplay() : CFixedSizeDisplay(480, 320) { mModes.push_back({480, 320, PIXEL_FORMAT_DEVICE}); }
    bool InitGL(int, int) override { return true; }
    bool ReleaseGL() override { return true; }
    bool SetVideoMode(int) override { return true; }
};

struct TWorld {
    TWorld() {
        krt::CHStrMgr::Holder().Init();
        krt::PropRegistryInit();
        krt::Stats_Init();
        sal::gAEGLLayer = &mLayer;
        mAPI = new gal::CRenderAPI(&mDisplay);
        for (int i = 0; i < 1000; ++i) {
            mNames.emplace_back(("Shader" + std::to_string(i)).c_str());
            dtl::CRefPtrConst<gal::CShader> shader(
                mAPI->GetRenderManager()->CreateShader(mNames.back(), gal::TReloadFn(), dtl::any(), false));
            mAPI->GetRenderManager()->AddShader(mNames.back(), shader, false);
            mMap[mNames.back().GetItem()] = shader.Get();
        }
        std::mt19937 rng(7);
        for (int i = 0; i < 4096; ++i) mOrder.push_back(rng() % 1000);
    }
    vdltest::gl::CTableLayer mLayer{nullptr, &vdltest::gl::NullTable()};
    CBenchDisplay mDisplay;
    gal::CRenderAPI* mAPI = nullptr;
    std::vector<THStr> mNames;
    std::vector<uint32_t> mOrder;
    std::unordered_map<const void*, const gal::CShader*> mMap;
};

TWorld& World() {
    static TWorld* sWorld = new TWorld();
    return *sWorld;
}

void GetShader_RenderManager(benchmark::State& state) {
    TWorld& world = World();
    const gal::CRenderManager& manager = *world.mAPI->GetRenderManager();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.GetShader(world.mNames[world.mOrder[i++ & 4095]]).Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetShader_RenderManager);

void GetShader_UnorderedMap(benchmark::State& state) {
    TWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.mMap.find(world.mNames[world.mOrder[i++ & 4095]].GetItem())->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetShader_UnorderedMap);

struct TSkinData {
    static constexpr uint32_t kVertices = 4096;
    struct TVertex {
        GVec4<unsigned char> bones;
        GVec4<float> weights;
        float position[3];
    };
    TSkinData() : vertices(kVertices), output(kVertices * 3), matrices(32) {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (auto& m : matrices) {
            for (float& v : m.m) v = unit(rng);
        }
        for (TVertex& v : vertices) {
            v.bones = GVec4<unsigned char>(rng() % 32, rng() % 32, rng() % 32, rng() % 32);
            v.weights = GVec4<float>(0.4f, 0.3f, 0.2f, 0.1f);
            for (float& p : v.position) p = unit(rng);
        }
    }
    std::vector<TVertex> vertices;
    std::vector<float> output;
    std::vector<GMat3x4<float>> matrices;
};

void Skinning_SkinVertexPositions(benchmark::State& state) {
    static TSkinData data;
    for (auto _ : state) {
        SkinVertexPositions(&data.vertices[0].bones, &data.vertices[0].weights, TSkinData::kVertices, data.output.data(),
                            data.vertices[0].position, data.matrices.data(), nullptr, sizeof(TSkinData::TVertex));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TSkinData::kVertices);
}
BENCHMARK(Skinning_SkinVertexPositions);

// The anchor: the same four-bone blend as a plain loop over the structs.
void Skinning_ScalarLoop(benchmark::State& state) {
    static TSkinData data;
    for (auto _ : state) {
        float* out = data.output.data();
        for (const TSkinData::TVertex& v : data.vertices) {
            const GVec3<float> p(v.position[0], v.position[1], v.position[2]);
            GVec3<float> sum;
            for (int k = 0; k < 4; ++k) sum += data.matrices[v.bones[k]].TransformPoint(p) * v.weights[k];
            out[0] = sum.x;
            out[1] = sum.y;
            out[2] = sum.z;
            out += 3;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TSkinData::kVertices);
}
BENCHMARK(Skinning_ScalarLoop);

}  // namespace

BENCHMARK_MAIN();
