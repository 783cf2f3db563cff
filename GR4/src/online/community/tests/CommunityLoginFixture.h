// The community module over the real hub, login controller and login manager
// against the fake redirector and online server on the virtual clock, with
// one account ("player@example.test", persona "Vandrel"). The module keeps a
// remembered password in the keyring that `Keyring` names (a fake by default).
#pragma once

#include "online/community/CCommunityGameModule_vexor.h"

#include "online/client/LoginAndAccountCreation.h"
#include "online/client/tests/OnlineLayerFixture.h"
#include "online/community/tests/FakeKeyring.h"
#include "tests/OnlineProbes.h"

#include "LoginTestSupport.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "online/FakeAuthentication.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vdl {
namespace GR4 {
namespace test {

class CommunityLoginFixture : public ::testing::Test, public OnlineLayerFixture {
protected:
    using TStr = gui::CStateManager::TStr;

    void SetUp() override {
        LoginAndAccountCreation::get()->reset();
        VexorCore::setParameterHook(&PlainLoopback);
        mAuthentication.accounts.push_back(VexorTest::PlayerAccount("player@example.test", "correct horse battery"));
        mServer.serveAuthentication(&mAuthentication);
        mServer.serveUtil();
        mPumped = {&mServer};
        mRedirector.scriptRedirector("", 0x7F000001, mServer.port(), false);
        mModule = CCommunityGameModule_vexor::Create(createInfo());
    }
    void TearDown() override {
        mModule->End();
        VexorCore::setParameterHook(nullptr);
        LoginAndAccountCreation::get()->reset();
    }
    virtual IPasswordKeyring* Keyring() { return &mKeyring; }
    CCommunityGameModule_vexor::TCreateInfo createInfo() {
        CCommunityGameModule_vexor::TCreateInfo info;
        info.stateManager = &mStates;
        info.settings = &mSettings;
        info.keyring = Keyring();
        return info;
    }
    // The next run of the game: the module made again over settings that hold
    // only what settings.dat keeps of the last sign-in.
    void restart(const char* email, float rememberLogin) {
        if (CCommunityGameModule_vexorProbe(*mModule).IsEntered())
            mModule->OnLeave();
        mModule->End();
        mSettings = gui::CSettings(TStr("option"));
        mSettings.SetString(TStr("LoginEmail"), email);
        mSettings.SetTReal(TStr("remember_login"), rememberLogin);
        mSettings.SetTReal(TStr("last_login_success"), 1.0f);
        mStates.actions.clear();
        mModule = CCommunityGameModule_vexor::Create(createInfo());
    }
    bool updateUntil(const std::function<bool()>& done, int frames = 20000) {
        return VexorTest::PassUntil(
            [this] {
                mRedirector.pump(mClock.now());
                mServer.pump(mClock.now());
                mModule->Update(mClock.now());
                mClock.advance(16);
            },
            done, frames);
    }
    bool raised(const std::string& action) const {
        for (const std::string& each : mStates.actions)
            if (each == action)
                return true;
        return false;
    }
    void enterConnected() {
        mModule->OnEnter();
        ASSERT_TRUE(updateUntil([&] { return raised("CommunityModule_Connected"); }));
    }
    void typeLogin(const char* email, const char* password) {
        mSettings.SetString(TStr("LoginEmail"), email);
        mSettings.SetString(TStr("LoginPassword"), password);
        mStates.SetState(TStr("DoLogin"));
    }
    std::string text(const char* key) const { return mSettings.GetString(TStr(key)); }

    vexortest::FakeOnlineServer mServer;
    vexortest::FakeAuthentication mAuthentication;
    RecordingStates mStates;
    gui::CSettings mSettings{TStr("option")};
    FakeKeyring mKeyring;
    CCommunityGameModule_vexor* mModule = nullptr;
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
