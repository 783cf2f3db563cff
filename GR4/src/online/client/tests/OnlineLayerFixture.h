// The online layer over the online SDK's loopback stand-ins: the network
// library's status hooks and a virtual clock (HubFixtureBase), a fake
// redirector named by the bundle's "VexorRedirector", and the layer's
// singletons reset around each test.
#pragma once

#include "online/client/NetworkSession.h"
#include "online/client/VexorCore.h"
#include "online/community/VexorController.h"

#include "gui/CStateManager.h"

#include "HubTestSupport.h"
#include "online/FakeOnlineServer.h"
#include "sal/platform/CHostSettings.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {
namespace test {

// The UI state machine, recording every action raised on it.
class RecordingStates : public gui::CStateManager {
public:
    RecordingStates() : CStateManager(nullptr) {}
    bool RaiseAction(const TStr& action) override {
        actions.push_back(action.GetText());
        return CStateManager::RaiseAction(action);
    }
    std::vector<std::string> actions;
};

// Start-up parameters for the plain loopback servers: no SSL, no QoS.
inline void PlainLoopback(Vexor::VexorHub::InitParameters& params) {
    params.Secure = false;
    params.EnableQos = false;
}

class OnlineLayerFixture : public VexorTest::HubFixtureBase {
public:
    OnlineLayerFixture() {
        ResetLayer();
        std::string text = "[bundle]\nVexorServiceName = ashenpact2-iphone\nVexorSkuId = ashenpact2-sku\n"
                           "VexorRedirector = 127.0.0.1:" +
                           std::to_string(mRedirector.port()) + "\n";
        sal::CHostSettings::Get().Parse(text.c_str(), static_cast<uint32_t>(text.size()));
    }
    ~OnlineLayerFixture() {
        if (VexorController::initialized || VexorCore::get()->getVexorHub() != nullptr)
            VexorController::disconnect(false);
        NetworkSession::destroy();
        NetConnShutdown(0);
        ResetLayer();
        sal::CHostSettings::Get().Clear();
    }
    static void ResetLayer() {
        VexorController::initialized = false;
        VexorController::running = false;
        VexorController::exiting = false;
        VexorController::clientNeedsToUpgrade = false;
        VexorController::setServiceMessages(nullptr);
        VexorCore* core = VexorCore::get();
        core->mLastError = Vexor::ERR_OK;
        core->mDuplicateLogin = false;
        core->mPrevState = Vexor::VexorStateProvider::DEACTIVATED;
        core->mCurrentState = Vexor::VexorStateProvider::DEACTIVATED;
    }
    // One frame: the fake servers at the virtual time, then the facade's tick.
    void frame() {
        mRedirector.pump(mClock.now());
        for (vexortest::FakeOnlineServer* server : mPumped)
            server->pump(mClock.now());
        VexorController::tick();
        mClock.advance(16);
    }
    bool framesUntil(const std::function<bool()>& done, int frames = 20000) {
        return VexorTest::PassUntil([this] { frame(); }, done, frames);
    }
    // Started through the redirector towards `server`, until user 0 is connected.
    void connectTo(vexortest::FakeOnlineServer& server) {
        mRedirector.scriptRedirector("", 0x7F000001, server.port(), false);
        VexorController::init("US", "en");
        ASSERT_NE(hub(), nullptr);
        ASSERT_TRUE(framesUntil([&] { return hub()->getUserState(0) == Vexor::VexorStateProvider::CONNECTED; }));
    }
    Vexor::VexorHub* hub() const { return VexorCore::get()->getVexorHub(); }

    vexortest::FakeOnlineServer mRedirector;
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
