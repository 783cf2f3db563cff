// Text resource reading and writing speed, in bytes of text per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace {

// A level-like text: a dictionary of entities with names, numbers, vectors,
// strings and nested arrays; about `entities` * 200 bytes.
std::string MakeText(int entities) {
    // The fixed seed gives the same sequence in each run, and taking remainders directly avoids
    // the library distributions, whose results differ between implementations. Every benchmark
    // with the same entity count therefore gets the same text.
    std::mt19937 rng(7);
    std::string text = "{\r\n";
    for (int i = 0; i < entities; ++i) {
        text += "    .entity" + std::to_string(i) + "\r\n    {\r\n";
        text += "        .name unit_" + std::to_string(rng() % 100) + "\r\n";
        text += "        .hp " + std::to_string(rng() % 1000) + "\r\n";
        text += "        .pos < " + std::to_string(rng() % 1000) + ".5 " + std::to_string(rng() % 1000) + ".25 0.0 > \r\n";
        text += "        .title \"Entity number " + std::to_string(i) + "\"\r\n";
        // The minus sign is put before an unsigned remainder from 0 to 49, so this entry covers
        // signed numbers, while .hp above stays without a sign.
        text += "        .path [ 1 2 3 4 5 ]\r\n        .offset -" + std::to_string(rng() % 50) + "\r\n    }\r\n";
    }
    return text + "}\r\n";
}

void BM_ParseText(benchmark::State& state) {
    vdl::krt::CHStrMgr::Holder().Init();
    const std::string text = MakeText(int(state.range(0)));
    for (auto _ : state) {
        // Parsing consumes the stream, so each round needs a new one over the same bytes. The tree
        // is new as well, which puts building and freeing it inside the measured time.
        vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
        vdl::res::EditRes res;
        if (!vdl::res::CTextParser::Load(&in, res)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(res.GetCellCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseText)->Arg(100)->Arg(5000);

// Uses the same text as BM_ParseText at 5000 entities but loads into a binary resource, so the two
// rates can be compared directly.
void BM_ParseTextToBinary(benchmark::State& state) {
    vdl::krt::CHStrMgr::Holder().Init();
    const std::string text = MakeText(int(state.range(0)));
    for (auto _ : state) {
        vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
        vdl::res::CUnmanagedRes res;
        if (!vdl::res::CTextParser::Load(&in, res)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(res.mCellCount);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseTextToBinary)->Arg(5000);

void BM_WriteText(benchmark::State& state) {
    vdl::krt::CHStrMgr::Holder().Init();
    const std::string text = MakeText(int(state.range(0)));
    vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
    vdl::res::EditRes res;
    // The tree is parsed once, before the timed loop, so that only Save and its output stream are
    // measured.
    vdl::res::CTextParser::Load(&in, res);
    for (auto _ : state) {
        vdl::krt::CDynamicMemOutputStream out(unsigned(text.size()));
        if (!vdl::res::CTextParser::Save(&out, res.GetRoot())) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out.GetSize());
    }
    // The rate is based on the size of the generated text, not on out.GetSize(), which keeps it on
    // the same scale as the parse benchmarks even if the writer lays the text out differently.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_WriteText)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
