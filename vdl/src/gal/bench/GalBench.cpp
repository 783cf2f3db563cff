// Render-manager shader lookups against std::unordered_map, the skinning
// loop against a plain scalar loop, PVRTC decoding, mesh loading against a
// memcpy of the same bytes, texture uploads against the bare GL call, and the
// GL calls a churn of pixel modes, samplers and streams issues through the
// state cache against applying every field (all on the null GL table).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CGeometryTransform.h"
#include "gal/CTexture.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "gal/PVRTC.h"
#include "dtl/TBaseStrideIterator.h"
#include <cstring>
#include "gal/SkinVertexPositions.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"

using namespace vdl;
using THStr = krt::HashString<krt::CHStrMgrNS>;

namespace {

class CBenchDisplay : public vdltest::CSingleModeDisplay {
public:
    CBenchDisplay() : CSingleModeDisplay(480, 320) {}
};

// The set-up shared by the benchmarks that need the engine: a render API on the null GL table,
// 1000 registered shaders and a fixed lookup order. The default initializers of mLayer and
// mDisplay run before the constructor body, so their addresses are valid when the body hands them
// out.
struct TWorld {
    TWorld() {
        krt::CHStrMgr::Holder().Init();
        krt::PropRegistryInit();
        krt::Stats_Init();
        // Installed before the render API is created, so that GL calls made through the layer from
        // then on reach the null table.
        sal::gAEGLLayer = &mLayer;
        mAPI = new gal::CRenderAPI(&mDisplay);
        for (int i = 0; i < 1000; ++i) {
            mNames.emplace_back(("Shader" + std::to_string(i)).c_str());
            dtl::CRefPtrConst<gal::CShader> shader(
                mAPI->GetRenderManager()->CreateShader(mNames.back(), gal::TReloadFn(), dtl::any(), false));
            mAPI->GetRenderManager()->AddShader(mNames.back(), shader, false);
            // The key is the address of the interned string, the same identity the name carries,
            // so the map lookup hashes a pointer and no text. The mapped value is a plain pointer
            // that keeps no shader alive; the benchmark reads only its value.
            mMap[mNames.back().GetItem()] = shader.Get();
        }
        // The fixed seed gives the same order on each run. With 4096 entries, a power of two, the
        // loops can wrap their counter with a mask: step 4096 reads entry 0 again.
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
    // Built on first use and never destroyed, so the cost of set-up falls outside the timed loops
    // and no destructor runs at exit while globals still point into the object.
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
        // The result of find is used without a test against end, which holds because mOrder has
        // only indices below 1000 and each of those names was put in the map.
        benchmark::DoNotOptimize(world.mMap.find(world.mNames[world.mOrder[i++ & 4095]].GetItem())->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetShader_UnorderedMap);

// Input for the three skinning loops, with bones, weights and position interleaved in one struct
// so that a single stride of sizeof(TVertex) steps through all of them. Each benchmark has its own
// static copy, filled from the same seed, so they work on equal data.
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
            // The remainder keeps each bone index in 0 to 31, matching the 32 matrices; the loops
            // index the matrices without a check.
            v.bones = GVec4<unsigned char>(rng() % 32, rng() % 32, rng() % 32, rng() % 32);
            // The weights add up to 1 and the last is not zero, so the portable loop takes its
            // four-bone branch for each vertex.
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
        // The null argument is the duplicate table: without one, each vertex is computed rather
        // than copied from another.
        SkinVertexPositions(&data.vertices[0].bones, &data.vertices[0].weights, TSkinData::kVertices, data.output.data(),
                            data.vertices[0].position, data.matrices.data(), nullptr, sizeof(TSkinData::TVertex));
        // Makes the compiler treat the output as read, so the stores of a pass cannot be dropped
        // as unused.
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
            // Transforms by four bones and scales by all four weights without testing any, so the
            // cost per vertex does not depend on the weights.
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

// The engine's portable position loop over the same data.
void Skinning_PortableLoop(benchmark::State& state) {
    static TSkinData data;
    for (auto _ : state) {
        gal::SkinVertexPositionsC(&data.vertices[0].bones, &data.vertices[0].weights, TSkinData::kVertices,
                                  data.output.data(), data.vertices[0].position, data.matrices.data(), nullptr,
                                  sizeof(TSkinData::TVertex));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TSkinData::kVertices);
}
BENCHMARK(Skinning_PortableLoop);

void PVRTC_Decode4bpp(benchmark::State& state) {
    const uint32_t side = 256;
    // At 4 bits per pixel, 256 by 256 pixels take 32768 bytes of blocks, while the decoded image
    // takes 262144. The rate reported below counts the decoded bytes.
    std::vector<uint8_t> blocks(size_t(gal::PVRTC::LevelBytes(side, side, false)));
    std::mt19937 rng(5);
    for (uint8_t& b : blocks) b = uint8_t(rng());
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    for (auto _ : state) {
        gal::PVRTC::Decode(blocks.data(), blocks.size(), side, side, false, rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgba.size()));
}
BENCHMARK(PVRTC_Decode4bpp);

// 4096 float vertices with position, normal and one texture coordinate.
struct TMeshData {
    static constexpr uint32_t kVertices = 4096;
    // A vertex is 8 floats, 32 bytes: 3 for position, 3 for normal and 2 for the texture
    // coordinate. The vertices take 131072 bytes and the 12288 indices 24576, so copy holds
    // 155648, the byte count both mesh benchmarks report.
    TMeshData() : vertices(kVertices * 8), indices(kVertices * 3), copy(vertices.size() * 4 + indices.size() * 2) {
        for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = float(i % 97);
        // Wrapping at kVertices keeps every index inside the vertex data, and the largest, 4095,
        // fits in 16 bits.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint16_t(i % kVertices);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices.data());
        list[0] = {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), indices.data(), indices.data() + indices.size(), 2};
        // The three float components share one buffer and differ only in their start, at byte 0,
        // 12 and 24 of the vertex. Each end lies 4096 strides after its own begin, so each
        // describes 4096 elements.
        list[1] = {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), base, base + 32 * kVertices, 32};
        list[2] = {gal::Geometry::SEM_NORMAL, dtl::TypeId<GVec3<float>>(), base + 12, base + 12 + 32 * kVertices, 32};
        list[3] = {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), base + 24, base + 24 + 32 * kVertices, 32};
        // Init gets the list without a length, so this entry marks where it stops.
        list[4] = {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0};
    }
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> copy;
    gal::Geometry::TComponent list[5];
};

void MeshLoad_GeometryInfo(benchmark::State& state) {
    // Called for its set-up alone, before any geometry is created.
    World();
    static TMeshData data;
    for (auto _ : state) {
        // The reference ends with each pass, so releasing the geometry is timed together with
        // creating and filling it.
        dtl::CRefPtr<gal::CGeometryInfo> info =
            gal::CGeometryInfo::Create(0, gal::Geometry::PRIMITIVE_TRIANGLES, gal::Geometry::FORMAT_FLOAT);
        info->Init(gal::Geometry::PRIMITIVE_TRIANGLES, data.list, gal::Geometry::FORMAT_FLOAT, true);
        benchmark::DoNotOptimize(info->mVertexData.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.copy.size()));
}
BENCHMARK(MeshLoad_GeometryInfo);

void MeshLoad_Memcpy(benchmark::State& state) {
    static TMeshData data;
    for (auto _ : state) {
        // The vector is allocated and zero-filled on each pass, so the time covers that as well as
        // the two copies.
        std::vector<uint8_t> copy(data.copy.size());
        std::memcpy(copy.data(), data.vertices.data(), data.vertices.size() * 4);
        std::memcpy(copy.data() + data.vertices.size() * 4, data.indices.data(), data.indices.size() * 2);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.copy.size()));
}
BENCHMARK(MeshLoad_Memcpy);

void TextureUpload_Init2D(benchmark::State& state) {
    TWorld& world = World();
    static std::vector<uint8_t> pixels(256 * 256 * 4, 0x7F);
    const dtl::TBaseStrideIterator range = dtl::TBaseStrideIterator::Of(pixels.data(), uint32_t(pixels.size()), 1);
    dtl::CRefPtr<gal::CTexture> texture(world.mAPI->GetRenderManager()->CreateTexture("b", gal::TReloadFn(), dtl::any(), false));
    for (auto _ : state) {
        // The same texture object is initialized again on each pass; creating it stays outside the
        // timed loop.
        texture->Init2D(256, 256, 1, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                        gal::WRAP_REPEAT, &range);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(TextureUpload_Init2D);

// The anchor: generate, bind and upload the same bytes with the bare calls.
void TextureUpload_RawTexImage(benchmark::State& state) {
    // Must come before the next line, because the world's constructor is what sets gAEGLLayer.
    World();
    const sal::TGLESFunctions& gl = sal::gAEGLLayer->Functions();
    static std::vector<uint8_t> pixels(256 * 256 * 4, 0x7F);
    unsigned int name = 0;
    for (auto _ : state) {
        // The name from the previous pass is deleted inside the timed loop; the test skips the
        // first pass, when there is none yet.
        if (name != 0) gl.DeleteTextures(1, &name);
        gl.GenTextures(1, &name);
        gl.BindTexture(0x0DE1, name);
        gl.TexImage2D(0x0DE1, 0, 0x1908, 256, 256, 0, 0x1908, 0x1401, pixels.data());
        gl.TexParameteri(0x0DE1, 0x2801, 0x2601);
        gl.TexParameteri(0x0DE1, 0x2800, 0x2601);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(TextureUpload_RawTexImage);

// A churn of 4 pixel modes, 3 samplers and 2 stream lists, in a fixed
// pseudo-random order; the counter gl_calls is the GL calls per step.
struct TChurn {
    TChurn() {
        for (int i = 0; i < 4; ++i) {
            gal::TPixelMode mode = gal::TPixelMode::Default();
            mode.mBlendMode = uint32_t(i % 4);
            mode.mDepthWrite = i < 2;
            // The keys 100 to 103 must differ, since the cached loop compares keys alone to decide
            // whether a mode has to be set.
            mode.mKey = 100u + uint32_t(i);
            modes.push_back(mode);
        }
        for (int i = 0; i < 3; ++i) {
            gal::GLES::CStateManager::CSampler sampler;
            sampler.mTexture = 10u + uint32_t(i);
            sampler.mConstant = i == 2 ? 0xFFu : 0u;
            samplers.push_back(sampler);
        }
        std::mt19937 rng(11);
        for (int i = 0; i < 1024; ++i) order.push_back(uint32_t(rng()));
    }
    std::vector<gal::TPixelMode> modes;
    std::vector<gal::GLES::CStateManager::CSampler> samplers;
    std::vector<uint32_t> order;
};

void StateChurn_Cache(benchmark::State& state) {
    TWorld& world = World();
    static TChurn churn;
    auto& cache = static_cast<gal::GLES::CStateManager&>(*world.mAPI->GetMainTarget()->GetStateManager());
    // Both lists start with the same binding and differ in the second, so switching between them
    // leaves one binding as it was.
    static const gal::GLES::CStateManager::TStreamBinding lLists[2][2] = {{{1, 1}, {6, 6}}, {{1, 1}, {5, 5}}};
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    // The recorder's table replaces the null one for this benchmark only. The count is read before
    // Stop, and the null table is put back at the end so that later benchmarks do not run through
    // the recorder.
    world.mLayer.SetTable(&recorder.Table());
    recorder.Start(nullptr, false);
    size_t i = 0;
    for (auto _ : state) {
        // One random word drives three choices from different bits. For 0x135 the mode is 1, the
        // sampler is 0x13 % 3 = 1 and the stream list is 1.
        const uint32_t pick = churn.order[i++ & 1023];
        const gal::TPixelMode& mode = churn.modes[pick % 4];
        // The key test stands here because the mode is passed straight to _SetPixelMode; a mode
        // already in force costs no call.
        if (mode.mKey != cache.GetPixelModeKey()) cache._SetPixelMode(mode);
        cache.SetSampler(churn.samplers[(pick >> 4) % 3]);
        cache.BindStreams(lLists[(pick >> 8) & 1], 2);
    }
    state.counters["gl_calls"] = double(recorder.Count()) / double(state.iterations());
    recorder.Stop();
    world.mLayer.SetTable(&vdltest::gl::NullTable());
}
BENCHMARK(StateChurn_Cache);

// The anchor: every field of the same churn applied without comparing.
void StateChurn_Unconditional(benchmark::State& state) {
    TWorld& world = World();
    static TChurn churn;
    vdltest::gl::CRecorder& recorder = vdltest::gl::CRecorder::Get();
    world.mLayer.SetTable(&recorder.Table());
    recorder.Start(nullptr, false);
    const sal::TGLESFunctions& gl = recorder.Table();
    // The pointer calls need an address, but nothing is drawn, so the size of this array need not
    // match the vertex layout.
    static float lVertices[12];
    size_t i = 0;
    for (auto _ : state) {
        const uint32_t pick = churn.order[i++ & 1023];
        const gal::TPixelMode& mode = churn.modes[pick % 4];
        gl.ColorMask(1, 1, 1, 1);
        gl.DepthMask(mode.mDepthWrite ? 1 : 0);
        gl.DepthFunc(0x0201);
        // This branch is the only one that changes the count: a step issues 19 GL calls with
        // blending off and 20 with it on.
        if (mode.mBlendMode == gal::TPixelMode::None) {
            gl.Disable(0x0BE2);
        } else {
            gl.Enable(0x0BE2);
            gl.BlendFunc(0x0302, 0x0303);
        }
        gl.Disable(0x0BC0);
        gl.CullFace(0x0405);
        gl.Disable(0x0B90);
        const auto& sampler = churn.samplers[(pick >> 4) % 3];
        // The low byte scales to 0 to 1, so the sampler constant 0xFF gives 1.0 and 0 gives 0.0.
        const float color[4] = {float(sampler.mConstant & 0xFF) / 255.f, 0, 0, 0};
        gl.BindTexture(0x0DE1, sampler.mTexture);
        gl.TexEnvfv(0x8500, 0x8501, &sampler.mLODBias);
        gl.TexEnvfv(0x2300, 0x2201, color);
        gl.TexEnvfv(0x2300, 0x8573, &sampler.mRGBScale);
        gl.TexEnvfv(0x2300, 0x0D1C, &sampler.mAlphaScale);
        gl.EnableClientState(0x8074);
        gl.VertexPointer(3, 0x1406, 12, lVertices);
        gl.ClientActiveTexture(0x84C0);
        gl.EnableClientState(0x8078);
        gl.TexCoordPointer(2, 0x1406, 8, lVertices);
        gl.EnableClientState(0x8076);
        gl.ColorPointer(4, 0x1401, 4, lVertices);
    }
    state.counters["gl_calls"] = double(recorder.Count()) / double(state.iterations());
    recorder.Stop();
    world.mLayer.SetTable(&vdltest::gl::NullTable());
}
BENCHMARK(StateChurn_Unconditional);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
