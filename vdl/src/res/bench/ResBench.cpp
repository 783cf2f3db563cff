// Resource reads and loads: key lookup and typed reads as a dictionary grows;
// loading a file against fread plus memcpy of the same bytes, and the share of
// that load which interning its keys takes; a ZLIB body against zlib's own
// inflate of the same body.
#include <benchmark/benchmark.h>
#include <zlib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/ResTestBuilder.h"
#include "krt/mem/Mem.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"
#include "vdltest/TempDir.h"

using namespace vdl::res;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

std::string KeyName(uint32_t i) { return "key_" + std::to_string(i); }

// A dictionary of `entries` keys holding unsigned values, plus a typed array
// of `blobBytes` bytes under "blob".
void BuildDictRes(CUnmanagedRes& res, uint32_t entries, uint32_t blobBytes) {
    restest::ResBuilder b;
    b.Reserve(1);
    const uint32_t first = b.Reserve(2 * (entries + 1));
    b.SetContainer(0, eDict, entries + 1, first);
    for (uint32_t i = 0; i < entries; ++i) {
        b.Set(first + 2 * i, eId, 0, 0, b.Id(KeyName(i)));
        b.Set(first + 2 * i + 1, eUInt, 0, 0, i);
    }
    std::vector<uint8_t> blob(blobBytes);
    for (uint32_t i = 0; i < blobBytes; ++i) blob[i] = uint8_t(i * 131 + (i >> 9));
    b.Set(first + 2 * entries, eId, 0, 0, b.Id("blob"));
    b.Set(first + 2 * entries + 1, eArray, blobBytes, 1, b.Data(blob.data(), blobBytes));
    b.Build(res);
}

std::vector<uint8_t> SaveBytes(const CRes& res, ECompressionType compression) {
    vdl::krt::CDynamicMemOutputStream out(1024);
    SaveRes(&out, res, compression, true);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

void BM_DictFindLast(benchmark::State& state) {
    CUnmanagedRes res;
    const uint32_t entries = uint32_t(state.range(0));
    BuildDictRes(res, entries, 4);
    const TStr key(KeyName(entries - 1).c_str());
    const CResLock root(&res);
    for (auto _ : state) benchmark::DoNotOptimize(root.DictFind(key).GetCell());
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_TypedReadsMiddleKey(benchmark::State& state) {
    CUnmanagedRes res;
    const uint32_t entries = uint32_t(state.range(0));
    BuildDictRes(res, entries, 4);
    const TStr key(KeyName(entries / 2).c_str());
    const TStr missing("no_such_key");
    const CResLock root(&res);
    for (auto _ : state) {
        benchmark::DoNotOptimize(root(key).AsUnsigned(0));
        benchmark::DoNotOptimize(root(key).AsFloat(0.f));
        benchmark::DoNotOptimize(root(missing).AsInt(-1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 3);
}

// Files for the disk comparisons, in a folder removed when the process ends.
std::string BenchFile(uint32_t bytes) {
    static const vdltest::TempDir sFolder("vdlres-bench");
    return sFolder.File(std::to_string(bytes) + ".qnt");
}

void WriteBenchFile(uint32_t blobBytes) {
    CUnmanagedRes res;
    BuildDictRes(res, 1000, blobBytes);
    const std::vector<uint8_t> bytes = SaveBytes(res, eCompressionNone);
    FILE* file = std::fopen(BenchFile(blobBytes).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void BM_LoadResFromFile(benchmark::State& state) {
    const uint32_t blobBytes = uint32_t(state.range(0));
    WriteBenchFile(blobBytes);
    const vdl::resFileId id(BenchFile(blobBytes).c_str());
    size_t size = 0;
    for (auto _ : state) {
        CUnmanagedRes res;
        if (!LoadRes(id, res)) state.SkipWithError("load failed");
        size = res.mDataBlobSize;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_FreadMemcpySameFile(benchmark::State& state) {
    const uint32_t blobBytes = uint32_t(state.range(0));
    WriteBenchFile(blobBytes);
    const std::string name = BenchFile(blobBytes);
    size_t size = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(name.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        size = size_t(std::ftell(file));
        std::fseek(file, 0, SEEK_SET);
        std::vector<uint8_t> buffer(size);
        if (std::fread(buffer.data(), 1, size, file) != size) state.SkipWithError("read failed");
        std::fclose(file);
        void* block = vdl::krt::mem::Alloc(uint32_t(size));
        std::memcpy(block, buffer.data(), size);
        benchmark::DoNotOptimize(block);
        vdl::krt::mem::Free(block);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The share of a load that the shared-string table takes: the 1000 keys of the
// file above interned from one block of text, as the context reader does, and
// released with their table.
void BM_InternAndReleaseFileKeys(benchmark::State& state) {
    std::string block;
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (uint32_t i = 0; i < 1000; ++i) {
        const std::string name = KeyName(i);
        keys.emplace_back(uint32_t(block.size()), uint32_t(name.size()));
        block += name;
        block += '\0';
    }
    for (auto _ : state) {
        vdl::dtl::vector<TStr> ids;
        ids.reserve(uint32_t(keys.size()));
        for (const auto& key : keys) {
            ids.emplace_back(vdl::krt::CHStrMgr::Holder().GetItemOfSpan(block.data() + key.first, key.second,
                                                                       vdl::krt::CHStrMgrNS::kCaseSensitive));
        }
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}

void BM_LoadResFromMemory(benchmark::State& state) {
    CUnmanagedRes source;
    BuildDictRes(source, 1000, uint32_t(state.range(0)));
    const std::vector<uint8_t> bytes = SaveBytes(source, eCompressionNone);
    for (auto _ : state) {
        vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        CUnmanagedRes res;
        benchmark::DoNotOptimize(LoadRes(&in, res));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_LoadResZlibBody(benchmark::State& state) {
    CUnmanagedRes source;
    BuildDictRes(source, 1000, uint32_t(state.range(0)));
    const std::vector<uint8_t> bytes = SaveBytes(source, eCompressionZlib);
    const size_t plain = SaveBytes(source, eCompressionNone).size();
    for (auto _ : state) {
        vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        CUnmanagedRes res;
        benchmark::DoNotOptimize(LoadRes(&in, res));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain));
}

void BM_RawInflateSameBody(benchmark::State& state) {
    CUnmanagedRes source;
    BuildDictRes(source, 1000, uint32_t(state.range(0)));
    const std::vector<uint8_t> body = SaveBytes(source, eCompressionNone);
    uLongf packedSize = compressBound(uLong(body.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, body.data(), uLong(body.size()), 1);
    std::vector<uint8_t> out(body.size());
    for (auto _ : state) {
        uLongf outSize = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &outSize, packed.data(), packedSize));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

}  // namespace

BENCHMARK(BM_DictFindLast)->RangeMultiplier(4)->Range(4, 1024);
BENCHMARK(BM_TypedReadsMiddleKey)->RangeMultiplier(4)->Range(4, 1024);
BENCHMARK(BM_LoadResFromFile)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(BM_FreadMemcpySameFile)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(BM_InternAndReleaseFileKeys);
BENCHMARK(BM_LoadResFromMemory)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20);
BENCHMARK(BM_LoadResZlibBody)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_RawInflateSameBody)->Arg(64 << 10)->Arg(1 << 20);

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Fixed C-heap thresholds. Otherwise the heap's own rule moves them as
    // large blocks come and go, and whether a benchmark's frees hand pages
    // back to the system every iteration (and fault them in again) depends on
    // which benchmarks ran before it. These keep every block here on the heap
    // and the heap from shrinking under it, the same for every benchmark.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    vdl::krt::CHStrMgr::Holder().Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vdl::krt::CHStrMgr::Holder().End();
    return 0;
}
