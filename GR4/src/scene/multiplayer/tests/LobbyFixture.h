// A lobby on a real session: the host and up to three clients on loopback,
// each device with its own settings store, a state machine that records the
// actions raised, and its own match configuration.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/CWeaponLibrary.h"
#include "GuiResFixture.h"
#include "SessionTestSupport.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "TestProbes.h"

namespace gr4test {

class RecordingStates : public vdl::gui::CStateManager {
public:
    RecordingStates() : CStateManager(nullptr) {}
    bool RaiseAction(const TStr& action) override {
        mActions.push_back(action.GetText());
        return true;
    }
    int Count(const char* action) const {
        int count = 0;
        for (const std::string& raised : mActions) count += raised == action ? 1 : 0;
        return count;
    }
    std::vector<std::string> mActions;
};

struct LobbyDevice {
    using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

    // `weapons`: the table the players choose from (not owned; null: none).
    void Start(const vdl::comGameSession& session, const vdl::GR4::CWeaponLibrary* weapons = nullptr) {
        mSession = session;
        mConfig.reset(new vdl::GR4::CMatchConfig(&mStates, session, &mSettings, weapons));
        mConfig->Init();
    }
    float Real(const char* key) const { return mSettings.GetTReal(TName(key)); }
    void SetReal(const char* key, float value) { mSettings.SetTReal(TName(key), value); }
    vdl::krtNetInt64 Id() const { return mSession.MyPlayerId(); }
    // Hands `record` to the handler as if the host had sent it (clients only).
    template <class T>
    void FromHost(void (vdl::GR4::CMatchConfig::*handler)(vdl::krtNetResponseParams*), const T& record) {
        vdl::krtNetResponseParams params{mSession.Get()->Connection(), nullptr, vdl::krtNetData_Create(record),
                                         vdl::krtNetMsgDesc()};
        (mConfig.get()->*handler)(&params);
    }

    vdl::gui::CSettings mSettings{TName("option")};
    RecordingStates mStates;
    vdl::comGameSession mSession;
    std::unique_ptr<vdl::GR4::CMatchConfig> mConfig;
};

class LobbyFixture : public sessiontest::SessionFixture {
protected:
    // The host and `clients` clients, every session listing every player.
    bool Open(int clients) {
        if (!Host(4)) return false;
        for (int index = 0; index < clients; ++index) {
            if (!Join(index)) return false;
        }
        return nettest::PumpUntil([&] {
            if (mServer.Players().size() != size_t(clients + 1)) return false;
            for (int index = 0; index < clients; ++index) {
                if (mClients[index].Players().size() != size_t(clients + 1)) return false;
            }
            return true;
        });
    }
    void StartDevices(int clients) {
        mHost.Start(mServer, &mWeaponTable);
        for (int index = 0; index < clients; ++index) mDevices[index].Start(mClients[index], &mWeaponTable);
        mClientCount = clients;
    }
    // The owners' periodic re-broadcast, until `done`.
    template <class TDone>
    bool RunLobby(TDone done) {
        int frame = 0;
        return nettest::PumpUntil([&] {
            if (frame++ % 10 == 0) {
                mHost.mConfig->BroadcastPlayerConfig();
                mHost.mConfig->BroadcastMatchConfig();
                for (int index = 0; index < mClientCount; ++index) mDevices[index].mConfig->BroadcastPlayerConfig();
            }
            return done();
        });
    }
    // Every device knows every player's configuration.
    bool AllKnowAll() {
        const uint32_t players = uint32_t(mClientCount + 1);
        if (vdl::GR4::CMatchConfigProbe(*mHost.mConfig).GetPlayerConfigCount() != players) return false;
        for (int index = 0; index < mClientCount; ++index) {
            if (vdl::GR4::CMatchConfigProbe(*mDevices[index].mConfig).GetPlayerConfigCount() != players) return false;
        }
        return true;
    }
    void TearDown() override {
        for (LobbyDevice& device : mDevices) device.mConfig.reset();
        mHost.mConfig.reset();
        for (LobbyDevice& device : mDevices) device.mSession = vdl::comGameSession();
        mHost.mSession = vdl::comGameSession();
        sessiontest::SessionFixture::TearDown();
        mWeaponTable.Clear();
        vdl::GR4::CSingletonRepository::GetInstance().DestroyAll();
    }

    // Loads the devices' weapons table from `text`, before StartDevices; the
    // table's templates lock the text's resource, which the fixture keeps
    // until the table is cleared.
    void LoadWeapons(const char* text) {
        mWeaponsText = std::make_unique<guitest::TextRes>(text);
        mWeaponTable.Load(mWeaponsText->Root());
    }

    std::unique_ptr<guitest::TextRes> mWeaponsText;
    vdl::GR4::CWeaponLibrary mWeaponTable{false};
    LobbyDevice mHost;
    LobbyDevice mDevices[kClients];
    int mClientCount = 0;
};

}  // namespace gr4test
