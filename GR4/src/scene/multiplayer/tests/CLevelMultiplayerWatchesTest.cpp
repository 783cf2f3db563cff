// The match's debug watches through the real remote console on loopback: a
// console client sees one watch per player row of each device, with the
// row's entity name, life and respawns; after End the match shows nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "MatchFixture.h"
#include "krt/app/CApplicationBase.h"
#include "krt/dbg/CConsoleClient.h"
#include "krt/dbg/CDebugMgr_Net.h"
#include "krt/dbg/DebugMgr.h"
#include "krt/ptable/CPropHolder.h"
#include "sal/net/CNetZeroConfMemory.h"
#include "sal/net/NetZeroConfBackend.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

namespace {

using namespace vdl;
using namespace vdl::krt::dbg;

// Supplies the two names the debug manager gets through the application passed to krtDebugMgrInit.
class ConsoleApplication : public krt::CApplicationBase {
public:
    const char* GetDataPath() const override { return "/data/"; }
    const char* GetApplicationName() const override { return "GR4"; }
};

class MatchWatches : public gr4test::MatchFixture {
protected:
    // Everything the console depends on is put in place before krtDebugMgrInit, the last step: the
    // zero-conf backend, the application folders, the console's registration and its enabled
    // configuration.
    void SetUp() override {
        gr4test::MatchFixture::SetUp();
        ASSERT_TRUE(krt::PropRegistryInit());
        sal::SetNetZeroConfBackend(&mZeroConf);
        ASSERT_TRUE(sal::host::SetAppFolders(mFolder.Path().c_str(), mFolder.Path().c_str()));
        RegisterRemoteConsole();
        TRemoteConsoleConfig config;
        config.mEnabled = true;
        SetRemoteConsoleConfig(config);
        ConsoleApplication application;
        ASSERT_TRUE(krtDebugMgrInit(&application));
    }
    // Undoes SetUp from the outside in. The console client goes first, then both matches while the
    // debug manager still exists, then the manager itself. The global backend pointer is cleared
    // because it points at mZeroConf, a member that dies with this fixture.
    void TearDown() override {
        mConsole.reset();
        for (gr4test::MatchDevice* device : {&mServerMatch, &mClientMatch[0]}) device->mMatch.reset();
        krtDebugMgrEnd();
        SetDebugMgrHooks({nullptr, nullptr});
        SetRemoteConsoleConfig({});
        sal::SetNetZeroConfBackend(nullptr);
        gr4test::MatchFixture::TearDown();
    }
    // Replaces any earlier client and waits until both ends agree, the client being online and the
    // manager counting a connection. It uses EXPECT because gtest's ASSERT macros cannot return
    // from a non-void function, so a failed connection is reported and the test runs on.
    CConsoleClient& Console() {
        mConsole.reset(new CConsoleClient());
        EXPECT_TRUE(mConsole->Connect("127.0.0.1", RemoteConsoleManager()->Listener().Port(), RemoteConsoleToken()));
        EXPECT_TRUE(Wait([&] { return mConsole->IsOnline() && RemoteConsoleManager()->ConnectedClients(); }));
        return *mConsole;
    }
    // Returns the watch texts since Received() was last cleared, so repeated snapshots add up.
    // Console() must have run first, as mConsole is empty until then.
    std::vector<std::string> Watches() const {
        std::vector<std::string> texts;
        for (const CConsoleClient::TReceived& received : mConsole->Received()) {
            if (received.mKind == "DebugWatchMsg") texts.push_back(received.mText);
        }
        return texts;
    }
    // The watch text of a device's row.
    static std::string Expected(const GR4::CLevelMultiplayer& match, const krtNetInt64& id, uint32_t entityId,
                                const char* value) {
        char session[32];
        id.ToStr(session, sizeof session);
        char text[256];
        // The match's address is part of the path, which keeps the server's and the client's
        // watches apart although both run in one process and hold rows for the same players. An
        // entity id of 0x20000000 is printed as 20000000.
        std::snprintf(text, sizeof text, "[watch] CLevelMultiplayer/0x%08" PRIxPTR "/mPlayers/%s/%08X = %s",
                      reinterpret_cast<uintptr_t>(&match), session, unsigned(entityId), value);
        return text;
    }

    vdltest::TempDir mFolder;
    sal::CNetZeroConfMemory mZeroConf;
    std::unique_ptr<CConsoleClient> mConsole;
};

TEST_F(MatchWatches, EachPlayerRowIsAWatchUntilTheMatchEnds) {
    ASSERT_TRUE(OpenMatch(1));
    ASSERT_TRUE(LoadAll());
    gr4test::MatchDevice& client = mClientMatch[0];
    // Only the client's copy is changed, so the test can tell whether each match reports its own
    // values.
    client.World().mEntities[client.Match().GetMyPlayerInfo()->entity].info.life = 37.5f;
    client.Match().GetMyPlayerInfo()->respawns = 2;
    Console();
    // Snapshots go out every 500 ms of the hand clock.
    ASSERT_TRUE(nettest::PumpUntil([&] { return Watches().size() >= 4; }, 400, 50));
    std::vector<std::string> seen = Watches();
    // More than four texts may have arrived by now. Two devices with two player rows each give
    // four watches a snapshot.
    seen.resize(4);  // the first snapshot
    // Both lists are sorted, so the order in which matches and rows are reported does not matter.
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected;
    for (gr4test::MatchDevice* device : {&mServerMatch, &client}) {
        for (const GR4::TMatchPlayer& row : device->Probe().GetPlayers()) {
            const gr4test::RecordedEntity& entity = device->World().mEntities[row.entity];
            char value[128];
            std::snprintf(value, sizeof value, "[Name:'%s' Life:%g Respawns:%u]", entity.info.name.c_str(),
                          double(entity.info.life), unsigned(row.respawns));
            expected.push_back(Expected(device->Match(), row.id, row.entityId, value));
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    // Checked against literal values as well, since the list above is computed from the same state
    // the watches show.
    EXPECT_NE(std::find(seen.begin(), seen.end(),
                        Expected(client.Match(), client.Id(), 0x20000000u, "[Name:'Client0' Life:37.5 Respawns:2]")),
              seen.end())
        << "the client's own row as the client holds it";

    // Ended, the matches show nothing more.
    for (gr4test::MatchDevice* device : {&mServerMatch, &client}) device->Match().End();
    // Drops what arrived before the end, so that anything found after pumping is new.
    mConsole->Received().clear();
    nettest::Pump(40, 50);
    EXPECT_TRUE(Watches().empty());
}

}  // namespace
