// HTTP client against libcurl on loopback, side by side: a GET of a small
// and of a large body from the scripted HTTP server (a new connection per
// request for both). Goal: at most 1.5x libcurl's time, libcurl's multi
// interface pumped by the same host loop as ours (a pump, then a yield of
// the processor), as a game embeds it in its frame loop.
//
// The goal's anchor used to be curl_easy_perform, which sleeps in poll until
// its socket is ready while ours, a pumped module with no descriptor to wait
// on, yields between pumps: on a busy machine each yield can cost a whole
// time slice, so the ratio moved with the machine's load (0.56x to 3.9x).
// Both sides now pay the same loop; the blocking call stays a reported row.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TavvySDK/proto/protohttp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "http/CScriptedHttpServer.h"

namespace {

struct HttpBenchServer {
    vexortest::CScriptedHttpServer server;
    std::string body;
    explicit HttpBenchServer(size_t size) : body(size, 'b') {
        server.SetHandler([this](const vexortest::THttpRequest&) {
            return vexortest::THttpReply::Make(200, "application/octet-stream", body);
        });
        server.Start();
    }
};

void BM_TavvyHttpGet(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    HttpBenchServer bench(size);
    SocketCreate(0);
    ProtoHttpRefT* http = ProtoHttpCreate(16384);
    const std::string url = bench.server.BaseUrl() + "/body";
    std::vector<char> buffer(size + 2);
    for (auto _ : state) {
        ProtoHttpGet(http, url.c_str(), 0);
        int32_t result = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (result == 0 && std::chrono::steady_clock::now() < deadline) {
            ProtoHttpUpdate(http);
            result = ProtoHttpRecvAll(http, buffer.data(), static_cast<int32_t>(buffer.size()));
            // The host's loop yields between pumps, as a game's frame would,
            // rather than spin against the server for the processor.
            if (result == 0)
                std::this_thread::yield();
        }
        if (result != static_cast<int32_t>(size)) {
            state.SkipWithError("GET failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    ProtoHttpDestroy(http);
    SocketDestroy(0);
}

size_t CurlDiscard(char*, size_t size, size_t count, void* received) {
    *static_cast<size_t*>(received) += size * count;
    return size * count;
}

// An easy handle that GETs the server's body, counting its bytes in `received`.
CURL* CurlBodyGet(const HttpBenchServer& bench, size_t* received) {
    const std::string url = bench.server.BaseUrl() + "/body";
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlDiscard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, received);
    return curl;
}

void BM_CurlHttpGet(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    HttpBenchServer bench(size);
    size_t received = 0;
    CURL* curl = CurlBodyGet(bench, &received);
    for (auto _ : state) {
        received = 0;
        if (curl_easy_perform(curl) != CURLE_OK || received != size) {
            state.SkipWithError("GET failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    curl_easy_cleanup(curl);
}

// The multi interface pumped by a host loop that yields between pumps and
// never waits in poll, as ours is pumped.
void BM_CurlHttpGetPolled(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    HttpBenchServer bench(size);
    size_t received = 0;
    CURL* curl = CurlBodyGet(bench, &received);
    CURLM* multi = curl_multi_init();
    for (auto _ : state) {
        received = 0;
        curl_multi_add_handle(multi, curl);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int running = 1;
        while (running > 0 && std::chrono::steady_clock::now() < deadline) {
            curl_multi_perform(multi, &running);
            if (running > 0)
                std::this_thread::yield();
        }
        int queued = 0;
        const CURLMsg* done = curl_multi_info_read(multi, &queued);
        const bool fetched = done != nullptr && done->msg == CURLMSG_DONE && done->data.result == CURLE_OK;
        curl_multi_remove_handle(multi, curl);
        if (!fetched || received != size) {
            state.SkipWithError("GET failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    curl_multi_cleanup(multi);
    curl_easy_cleanup(curl);
}

BENCHMARK(BM_TavvyHttpGet)->Arg(1024)->Arg(262144)->UseRealTime();
BENCHMARK(BM_CurlHttpGet)->Arg(1024)->Arg(262144)->UseRealTime();
BENCHMARK(BM_CurlHttpGetPolled)->Arg(1024)->Arg(262144)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
