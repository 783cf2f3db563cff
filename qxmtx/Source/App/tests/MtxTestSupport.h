// Test fixture of the news module: a fresh module per test over a temporary
// Documents folder, host settings, a hand-driven engine clock and scheduler,
// a wall clock fixed by the test, and every event recorded. The module talks
// to a scripted HTTP server on loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QXMTX_Main.h"
#include "http/CScriptedHttpServer.h"
#include "vdltest/TempDir.h"

namespace mtxtest {

struct TEvent {
    MTX_EventID event;
    int32_t requestId;
    std::string text;  // the data as text when the event carries a text
    bool hasData;
};

// Records events; the data of text events is copied.
std::vector<TEvent>& Events();
void RecordEvent(MTX_EventID event, int32_t requestId, const void* data);
// Events whose data is a text (every id but these carries text or nothing).
bool IsTextEvent(MTX_EventID event);

class MtxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Bundle keys; the module reads them at its first call.
    void SetBundle(const char* key, const char* value);
    // Starts the server (plain or TLS) and points the director at it with
    // environment "test" (or the given one).
    void StartServer(bool tls = false, const char* environment = "test");
    // Answers by path; unknown paths get 404.
    void Route(const std::string& path, std::function<vexortest::THttpReply(const vexortest::THttpRequest&)> reply);
    void RouteJson(const std::string& path, const std::string& body);
    // A director answer naming this server for every service.
    std::string DirectorAnswer(int hwId = 1234, int sellId = 77, int productId = 55) const;

    // One controller tick (engine clock +167 ms).
    void Tick();
    // Ticks until the predicate holds, waiting on the sockets between ticks;
    // at most maxTicks ticks. True when it held.
    bool PumpUntil(const std::function<bool()>& done, int maxTicks = 300);
    void AdvanceSeconds(double seconds);
    // Events of that id, in order.
    std::vector<TEvent> EventsOf(MTX_EventID event) const;
    size_t CountOf(MTX_EventID event) const { return EventsOf(event).size(); }
    std::vector<vexortest::THttpRequest> RequestsTo(const std::string& path) const;

    vdltest::TempDir mDocuments;
    vexortest::CScriptedHttpServer mServer;
    std::map<std::string, std::function<vexortest::THttpReply(const vexortest::THttpRequest&)>> mRoutes;
    std::mutex mRoutesMutex;
};

// Runs python3 -c with the script (no single quotes in it); its standard output.
std::string RunPython(const std::string& script);

// Engine clock source driven by the tests, nanoseconds.
extern uint64_t gFakeNanoseconds;
extern int64_t gFakeWallClock;

}  // namespace mtxtest
