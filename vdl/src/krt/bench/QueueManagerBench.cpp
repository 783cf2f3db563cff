// Cost of one queue-manager frame: every idle task of the default queues
// called once (the late path the kernel takes every frame).
#include "krt/time/CQueueManager.h"

#include <benchmark/benchmark.h>

#include "krt/strings/CHStrMgr.h"

namespace {

struct QueueBenchWork {
    int64_t calls = 0;
    vdl::krtTask::EState Step(int, vdl::krtTask, vdl::dtl::any_ptr&) {
        ++calls;
        return vdl::krtTask::eRunning;
    }
};

// range(0) idle tasks spread over range(1) asynchronous Idle queues (the
// default queue plus range(1) - 1 more).
void BM_QueueManagerUpdateIdleTasks(benchmark::State& state) {
    const int numTasks = static_cast<int>(state.range(0));
    const int numQueues = static_cast<int>(state.range(1));
    // Budget 0: every update takes the late path, as the kernel's 1 ms budget
    // does once the rest of the frame has run.
    vdl::dtl::CRefPtr<vdl::krt::CQueueManager> manager(new vdl::krt::CQueueManager());
    manager->Init(0);
    vdl::krtTaskQueue queues[64];
    queues[0] = manager->GetDefaultAsyncQueue(vdl::krtQueueManager::eIdle);
    for (int q = 1; q < numQueues && q < 64; ++q) {
        queues[q] = vdl::krtTaskQueue(
            manager->AddQueue("Bench Queue", vdl::krtTaskQueue::eAsync, vdl::krtQueueManager::eIdle));
    }
    QueueBenchWork work;
    const vdl::krtTask::TDelegate step(&work, &QueueBenchWork::Step);
    for (int t = 0; t < numTasks; ++t) {
        queues[t % numQueues].AddTask(step, nullptr, "Bench Task");
    }
    for (auto _ : state) {
        manager->Update();
    }
    if (work.calls != int64_t(state.iterations()) * numTasks) {
        state.SkipWithError("not every task was called once per update");
    }
    state.SetItemsProcessed(work.calls);
}
BENCHMARK(BM_QueueManagerUpdateIdleTasks)
    ->Args({1000, 1})
    ->Args({1000, 10})
    ->Args({10, 1});

// An update with nothing to run: the per-frame floor.
void BM_QueueManagerUpdateEmpty(benchmark::State& state) {
    vdl::dtl::CRefPtr<vdl::krt::CQueueManager> manager(new vdl::krt::CQueueManager());
    manager->Init(0);
    for (auto _ : state) {
        manager->Update();
    }
}
BENCHMARK(BM_QueueManagerUpdateEmpty);

}  // namespace

int main(int argc, char** argv) {
    vdl::krt::CHStrMgr::Holder().Init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vdl::krt::CHStrMgr::Holder().End();
    return 0;
}
