// The main of kernel benchmarks that need shared strings and the property
// registry: brings both up around the benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include "krt/ptable/CPropHolder.h"
#include "krt/strings/CHStrMgr.h"

inline int RunKernelBenchmarks(int argc, char** argv) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::PropRegistryInit();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vdl::krt::PropRegistryEnd();
    vdl::krt::CHStrMgr::Holder().End();
    return 0;
}
