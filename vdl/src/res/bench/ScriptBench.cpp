// Script evaluation against the same decisions written in C++.
#include <benchmark/benchmark.h>

#include "../tests/ResTestBuilder.h"
#include "krt/script/CCompiler.h"
#include "krt/script/ScriptCommands.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace {

using namespace vdl;
using THStr = krt::HashString<krt::CHStrMgrNS>;

// (Seq (If (And (Eq 3u 3u) (GEq 7u 2u)) (Seq)) (Switch 2u 1u (Return 10u) 2u (Return 20u) (Return 30u)))
void BuildScript(res::CUnmanagedRes& res) {
    using namespace vdl::res;
    // Each Reserve hands out a contiguous run of cells and returns its first index. A container's
    // arguments must be one run, so the run is reserved whole before any of its cells is filled.
    // The order below gives: 0 the root, 1-2 its arguments, 3-4 If, 5-6 And, 7-8 Eq, 9-10 GEq,
    // 11-16 Switch and 17-19 the three Return values.
    restest::ResBuilder b;
    const uint32_t seq = b.Fn("Seq"), ifFn = b.Fn("If"), andFn = b.Fn("And"), eq = b.Fn("Eq"), geq = b.Fn("GEq"),
                   sw = b.Fn("Switch"), ret = b.Fn("Return");
    b.Reserve(1);
    const uint32_t top = b.Reserve(2);
    b.SetContainer(0, eFnHnd, 2, top, seq);
    const uint32_t ifArgs = b.Reserve(2);
    b.SetContainer(top, eFnHnd, 2, ifArgs, ifFn);
    const uint32_t andArgs = b.Reserve(2);
    b.SetContainer(ifArgs, eFnHnd, 2, andArgs, andFn);
    // The body of the If is a Seq with no arguments: count 0, with the function index still set,
    // so a true condition runs nothing.
    b.Set(ifArgs + 1, eFnHnd, 0, seq, 0);
    const uint32_t eqArgs = b.Reserve(2);
    b.SetContainer(andArgs, eFnHnd, 2, eqArgs, eq);
    b.Set(eqArgs, eUInt, 0, 0, 3);
    b.Set(eqArgs + 1, eUInt, 0, 0, 3);
    const uint32_t geqArgs = b.Reserve(2);
    b.SetContainer(andArgs + 1, eFnHnd, 2, geqArgs, geq);
    b.Set(geqArgs, eUInt, 0, 0, 7);
    b.Set(geqArgs + 1, eUInt, 0, 0, 2);
    // The six arguments are the selector, the pairs 1/body and 2/body, and a last body without a
    // label, which is the default.
    const uint32_t swArgs = b.Reserve(6);
    b.SetContainer(top + 1, eFnHnd, 6, swArgs, sw);
    b.Set(swArgs, eUInt, 0, 0, 2);
    b.Set(swArgs + 1, eUInt, 0, 0, 1);
    b.Set(swArgs + 3, eUInt, 0, 0, 2);
    const uint32_t values[3] = {10, 20, 30};
    // These are the positions of the bodies within the run, offsets 2, 4 and 5. Offsets 1 and 3
    // hold the case labels and offset 0 the selector.
    const uint32_t bodies[3] = {swArgs + 2, swArgs + 4, swArgs + 5};
    for (int i = 0; i < 3; ++i) {
        const uint32_t arg = b.Reserve(1);
        b.SetContainer(bodies[i], eFnHnd, 1, arg, ret);
        b.Set(arg, eUInt, 0, 0, values[i]);
    }
    b.Build(res);
}

void BM_ScriptEval(benchmark::State& state) {
    krt::CHStrMgr::Holder().Init();
    {
        // The operator tables are static and outlive this call, while the library may call a
        // benchmark function several times to settle its iteration count. Each call therefore adds
        // the unsigned operators and removes them again at the end. Unsigned is enough because
        // both comparisons have eUInt operands.
        krt::CEq::mOperators.AddOperator<unsigned int>(&krt::CEq::Eval<unsigned int>);
        krt::CGEq::mOperators.AddOperator<unsigned int>(&krt::CGEq::Eval<unsigned int>);
        krt::CCompiler compiler;
        compiler.Register(THStr(), &krt::CConstant::Compile);
        compiler.Register("Seq", &krt::CSeq::Compile);
        compiler.Register("If", &krt::CIf::Compile);
        compiler.Register("And", &krt::CAnd::Compile);
        compiler.Register("Eq", &krt::CEq::Compile);
        compiler.Register("GEq", &krt::CGEq::Compile);
        compiler.Register("Switch", &krt::CSwitch::Compile);
        compiler.Register("Return", &krt::CReturn::Compile);
        res::CUnmanagedRes res;
        BuildScript(res);
        unsigned slot = 0;
        // The script's result is read from slot, so the static return pointer must be set before
        // the first Eval. With selector 2 the expected value is 20.
        krt::CContext::mReturnPtr = &slot;
        krt::CScript script;
        if (!compiler.Compile(res::CResLock(&res), script, nullptr)) {
            state.SkipWithError("script did not compile");
        } else {
            for (auto _ : state) {
                // The exit flag is static and survives an Eval, so it is cleared to start each
                // round from the same state.
                krt::CContext::mExit = false;
                script.Eval();
                benchmark::DoNotOptimize(slot);
            }
        }
        krt::CEq::mOperators.RemoveOperator<unsigned int>();
        krt::CGEq::mOperators.RemoveOperator<unsigned int>();
    }
    krt::CHStrMgr::Holder().End();
}
BENCHMARK(BM_ScriptEval);

void BM_SameLogicInCpp(benchmark::State& state) {
    // Volatile makes each round read the operands again. With plain constants the compiler could
    // fold both the condition and the switch to slot = 20 and leave nothing to time.
    volatile unsigned a = 3, b = 3, c = 7, d = 2, selector = 2;
    unsigned slot = 0;
    for (auto _ : state) {
        // The empty body matches the script's empty Seq. The comparisons still cost their volatile
        // reads.
        if (a == b && c >= d) {
        }
        switch (selector) {
            case 1: slot = 10; break;
            case 2: slot = 20; break;
            default: slot = 30; break;
        }
        benchmark::DoNotOptimize(slot);
    }
}
BENCHMARK(BM_SameLogicInCpp);

}  // namespace

BENCHMARK_MAIN();
