// The front end with the news module talking to a scripted HTTP server on
// loopback: director and user id answered, the module's clocks and network
// class fixed, a null GL table so that textures exist, the network reachable,
// and the host's URL launcher recording what it is given.
#pragma once

#include <string>
#include <vector>

#include "frontend/tests/FrontEndFixture.h"
#include "http/CScriptedHttpServer.h"
#include "vdltest/GLSeam.h"

namespace newstest {

class NewsFixture : public frontendtest::FrontEndFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Routes every news answer; the test sets the ones it needs.
    void Route(const std::string& path, const std::string& json);
    // One module tick (engine clock +167 ms), after waiting up to 20 ms on
    // the sockets.
    void Tick();
    // Ticks until `done` holds; at most 300 ticks. True when it held.
    template <class Done>
    bool PumpUntil(Done done) {
        for (int i = 0; i < 300; ++i) {
            if (done()) {
                return true;
            }
            Tick();
        }
        return done();
    }
    std::vector<vexortest::THttpRequest> RequestsTo(const std::string& path) const;
    // The URLs the host was asked to open, in order.
    static std::vector<std::string>& Launched();

    vexortest::CScriptedHttpServer mServer;
    vdltest::gl::CTableLayer mLayer{nullptr, &vdltest::gl::NullTable()};
};

// The paths of the news module's services.
extern const char kTickersPath[];
extern const char kBannerPath[];
extern const char kEventLogPath[];

}  // namespace newstest
