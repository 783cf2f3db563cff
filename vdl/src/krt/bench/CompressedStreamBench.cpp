// Reading a compressed stream against plain zlib inflate of the same data: the
// chunking (length words, per-chunk reads, block copies) should cost only a
// few percent over raw inflate.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "krt/streams/CCompressedInputStream.h"
#include "krt/streams/CCompressedOutputStream.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"

namespace {

constexpr unsigned kBenchBlock = 256 * 1024;
constexpr size_t kBenchSize = 8 * 1024 * 1024;

// The same data in three forms, built once: the raw bytes, the chunked stream and the bare zlib
// stream taken out of it. Both readers thus decode identical compressed bytes.
struct BenchData {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> stream;  // compressed-stream format
    std::vector<uint8_t> zlib;    // the joined chunks: one plain zlib stream

    BenchData() : plain(kBenchSize) {
        uint32_t seed = 7;
        for (size_t i = 0; i < plain.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // In each run of 128 bytes the first 90 are text with every letter held for three
            // bytes, and the other 38 are noise, so the data compresses only in part. The noise
            // takes the top byte of the seed, as the low bits of such a generator repeat quickly.
            plain[i] = (i % 128) < 90 ? uint8_t("resource data "[(i / 3) % 14]) : uint8_t(seed >> 24);
        }
        vdl::krt::CDynamicMemOutputStream sink(kBenchBlock);
        {
            // The inner scope destroys the compressor before the sink is read, so whatever its
            // destructor writes is included.
            vdl::krt::CCompressedOutputStream out(&sink, kBenchBlock, true);
            out.Write(plain.data(), unsigned(plain.size()));
        }
        stream.assign(sink.GetData(), sink.GetData() + sink.GetSize());
        // Skips the first 4 bytes, then walks the chunks, each a little-endian length word and its
        // data. With length bytes 00 01 00 00, n is 256 and the position moves from 4 to 264.
        size_t at = 4;
        while (at + 4 <= stream.size()) {
            const uint32_t n = uint32_t(stream[at]) | uint32_t(stream[at + 1]) << 8 |
                               uint32_t(stream[at + 2]) << 16 | uint32_t(stream[at + 3]) << 24;
            zlib.insert(zlib.end(), stream.begin() + long(at + 4), stream.begin() + long(at + 4 + n));
            at += 4 + n;
        }
    }
};

const BenchData& Data() {
    // Built on first use, which each benchmark makes before its timed loop, so preparing the data
    // is not measured.
    static const BenchData data;
    return data;
}

void BM_CompressedStreamRead(benchmark::State& state) {
    const BenchData& data = Data();
    const unsigned readSize = unsigned(state.range(0));
    std::vector<uint8_t> out(data.plain.size());
    for (auto _ : state) {
        vdl::krt::CMemInputStream source(data.stream.data(), unsigned(data.stream.size()));
        vdl::krt::CCompressedInputStream in(&source);
        size_t total = 0;
        for (;;) {
            // Capped by the room left in the buffer, so it becomes 0 once all is read and ends the
            // loop. With 4096-byte reads that takes 2048 full reads and one last empty turn.
            const unsigned want = unsigned(std::min<size_t>(readSize, out.size() - total));
            const unsigned got = want == 0 ? 0 : in.Read(out.data() + total, want);
            total += got;
            if (got < want || want == 0) break;
        }
        benchmark::DoNotOptimize(out.data());
        if (total != data.plain.size()) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.plain.size()));
}
BENCHMARK(BM_CompressedStreamRead)->Arg(4096)->Arg(65536)->Arg(kBenchSize);

void BM_RawZlibInflate(benchmark::State& state) {
    const BenchData& data = Data();
    std::vector<uint8_t> out(data.plain.size());
    for (auto _ : state) {
        // The zeroed allocator fields make zlib use its default allocation functions.
        z_stream z = {};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(data.zlib.data());
        z.avail_in = uInt(data.zlib.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // One call is enough because the output buffer has room for all the data; Z_STREAM_END
        // also means that the stream's checksum matched.
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
        if (result != Z_STREAM_END) state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.plain.size()));
}
BENCHMARK(BM_RawZlibInflate);

void BM_CompressedStreamWriteFast(benchmark::State& state) {
    const BenchData& data = Data();
    for (auto _ : state) {
        vdl::krt::CDynamicMemOutputStream sink(unsigned(data.stream.size() + 1024));
        vdl::krt::CCompressedOutputStream out(&sink, kBenchBlock, true);
        out.Write(data.plain.data(), unsigned(data.plain.size()));
        // Called before the sink is used and inside the loop, so its cost is part of the measured
        // time.
        out.Reset(nullptr, true);
        benchmark::DoNotOptimize(sink.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.plain.size()));
}
BENCHMARK(BM_CompressedStreamWriteFast);

}  // namespace

BENCHMARK_MAIN();
