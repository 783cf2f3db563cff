// The default property table of an animation header
// (CHeadManager::CreateDefaultTable): a character of 40 bones, and a damaged
// header of the same size whose nodes' offsets are identifiers, each claiming
// the largest count a cell holds (the loader checks no identifier's count, so
// such a file loads). The damaged header must cost no more than the whole one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "../tests/AnmTestText.h"
#include "anm/CAPI.h"
#include "anm/CHeadManager.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResData.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

struct Library {
    Library() {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        manager.Init();
        vdl::anmAPI::Create(&manager);
    }
    vdl::res::CResManager manager;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

bool Parse(const std::string& text, vdl::res::CUnmanagedRes& res) {
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    vdl::res::CTextParser::TError error;
    if (!vdl::res::CTextParser::Load(&stream, res, &error)) {
        std::fprintf(stderr, "header text: line %u: %s\n", unsigned(error.mLine), error.mMessage);
        return false;
    }
    return true;
}

// A root of `nodes` nodes in a row, each with the identifier Glow as its
// offsets, the identifiers' counts then set to 2^21 - 1 in place.
std::string DamagedHeader(int nodes) {
    std::string text = "[\n";
    for (int i = 0; i < nodes; ++i) {
        text += "N" + std::to_string(i) + " { .Type Node .NodeId " + std::to_string(2 * i) + " .ParentId " +
                (i == 0 ? std::string("-1") : "+0") + " .TreeSize " + std::to_string(i == 0 ? nodes : 1) +
                " .Offset Glow }\n";
    }
    return text + "]";
}

void ClaimLargestCounts(const vdl::res::CResLock& header) {
    for (uint32_t a = 0; a + 1 < header.Size(); a += 2) {
        const vdl::res::CResLock offsets = header[a + 1].DictVal(4);
        if (offsets.Type() != vdl::res::eId) continue;
        auto* cell = const_cast<vdl::res::CResData*>(offsets.GetCell());
        cell->mHeader |= vdl::res::CResData::kCountMask;
    }
}

void RunTables(benchmark::State& state, const std::string& headerText, bool damage) {
    TheLibrary();
    vdl::res::CUnmanagedRes res;
    if (!Parse(headerText, res)) {
        state.SkipWithError("the header text does not parse");
        return;
    }
    const vdl::res::CResLock header(&res);
    if (damage) ClaimLargestCounts(header);
    vdl::anm::CHeadManager& heads = *vdl::anm::CAPI::sInstance->mHeadManager;
    for (auto _ : state) {
        vdl::CPropTable table = heads.CreateDefaultTable(header, 0);
        benchmark::DoNotOptimize(table.GetSize());
    }
}

void BM_CharacterHeader(benchmark::State& state) { RunTables(state, anmtest::CharacterHeader(40), false); }
void BM_DamagedOffsetCounts(benchmark::State& state) { RunTables(state, DamagedHeader(43), true); }

BENCHMARK(BM_CharacterHeader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DamagedOffsetCounts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
