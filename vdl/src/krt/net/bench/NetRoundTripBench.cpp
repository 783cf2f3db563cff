// Round trips of one message, talker to listener and back, on loopback,
// against the same bytes (header and payload) over a raw poll-driven TCP pair.
#include <poll.h>

#include <vector>

#include "NetBenchSupport.h"

namespace {

struct Echo {
    bool mAnswered = false;
    void AtListener(vdl::krtNetResponseParams* params) {
        params->mConnection.Send(params->mDesc, params->mData, 0);
    }
    void AtTalker(vdl::krtNetResponseParams*) { mAnswered = true; }
};

void BM_EngineRoundTrip(benchmark::State& state) {
    netbench::Kernel kernel;
    Echo echo;
    netbench::EnginePair pair("Echo", &echo, &Echo::AtListener, &Echo::AtTalker);
    if (!pair.IsOnline()) {
        state.SkipWithError("the talker did not go online");
        return;
    }
    const vdl::krtNetData payload = vdl::krtNetMakeData<unsigned char>(nullptr, int(state.range(0)));
    int64_t frames = 0;
    for (auto _ : state) {
        echo.mAnswered = false;
        pair.mTalker.Send(pair.mDesc, payload, 0);
        while (!echo.mAnswered) {
            netbench::Frame();
            ++frames;
        }
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * (12 + state.range(0)));
}

// Receives exactly `size` bytes from a ready descriptor; false while fewer came.
bool Take(int descriptor, std::vector<uint8_t>& buffer, size_t& have, size_t size) {
    const ssize_t count = recv(descriptor, buffer.data() + have, size - have, 0);
    if (count > 0) have += size_t(count);
    return have == size;
}

void BM_RawPollRoundTrip(benchmark::State& state) {
    netbench::RawPair pair;
    const size_t size = 12 + size_t(state.range(0));
    std::vector<uint8_t> out(size, 1), atServer(size), atClient(size);
    for (auto _ : state) {
        send(pair.mClient, out.data(), size, MSG_NOSIGNAL);
        size_t server = 0, client = 0;
        bool echoed = false;
        while (client < size) {
            pollfd descriptors[2] = {{pair.mServer, POLLIN, 0}, {pair.mClient, POLLIN, 0}};
            poll(descriptors, 2, 0);
            if (!echoed && (descriptors[0].revents & POLLIN) && Take(pair.mServer, atServer, server, size)) {
                send(pair.mServer, atServer.data(), size, MSG_NOSIGNAL);
                echoed = true;
            }
            if (descriptors[1].revents & POLLIN) Take(pair.mClient, atClient, client, size);
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

}  // namespace

BENCHMARK(BM_EngineRoundTrip)->Arg(64)->Arg(4096);
BENCHMARK(BM_RawPollRoundTrip)->Arg(64)->Arg(4096);

int main(int argc, char** argv) { return netbench::RunNetBenchmarks(argc, argv); }
