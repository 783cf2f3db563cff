// The connection-manager adapter and its game networks against a recording
// stand-in of the connection manager's calls: the control trace of every
// topology as host and as member, the connection manager's events as the
// adapter's reports, the dedicated network's client indexes, and the
// adapter's login-driven services on the virtual clock. The shared tunnel
// is the network library's own, on a free loopback port.
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/connapivoipmanager.h"
#include "VexorSDK/vexornetworkadapter/network.h"

#include "FakeMesh.h"
#include "LeakCheckedTest.h"
#include "LinkReportLog.h"
#include "RecordingConnApi.h"
#include "SchedulerTestSupport.h"
#include "TavvySDK/tests/TavvyTestSupport.h"

#include <TavvySDK/tavvysock/tavvynet.h>
#include <TavvySDK/voip/voip.h>
#include <TavvySDK/voip/voiptunnel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vexor::VexorNetworkAdapter::ConnApiAdapter;
using Vexor::VexorNetworkAdapter::GameNetworkAdapter;
using Vexor::VexorNetworkAdapter::GameNetworkListener;
using Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT;
using VexorTest::FakeMesh;
using VexorTest::RecordingConnApi;
// One entry for each recorded call, report or log message. Tests compare whole vectors, so a
// reordered, missing or extra entry fails as surely as a wrong text.
typedef std::vector<std::string> Lines;
typedef Vexor::VexorStateProvider VS;

const char* const kGameName = "QXO/Vexor/GameManager";
// The key expected in the "control tunl" entries. The topology test also searches the captured log
// for it.
const char* const kKey = "c0ffee00-0000-4000-8000-00000000cafe";

typedef VexorTest::LinkReportLog ReportLog;

// The hook's data pointer is the fixture's mLog, as passed in SetUp. The text is copied into a
// string, so the caller's buffer need not outlive the call.
void CaptureLog(const char* text, void* data) {
    static_cast<Lines*>(data)->push_back(text);
}

class ConnApiAdapterTest : public VexorTest::LeakCheckedTest {
protected:
    // GamePort is static and outlives a test, so its old value is saved here and put back in
    // TearDown. The port and the logging hook are set before the hub exists, so the hub and every
    // adapter made later run with both in place.
    void SetUp() override {
        SocketCreate(0);
        mSavedGamePort = Vexor::VexorHub::InitParameters::GamePort;
        Vexor::VexorHub::InitParameters::GamePort = tavvytest::FreeLoopbackPort();
        Vexor::Debug::SetLoggingHook(&CaptureLog, &mLog);
        mHub.reset(new Vexor::VexorHub(1));
    }
    // The order matters: the adapter holds a raw pointer to the hub and goes first, and the hook
    // stays until both are gone so that their last messages still land in mLog. The base class
    // comes last, when everything the test made has been released.
    void TearDown() override {
        mAdapter.reset();
        mHub.reset();
        Vexor::Debug::SetLoggingHook(&Vexor::DefaultLogFunction, nullptr);
        Vexor::VexorHub::InitParameters::GamePort = mSavedGamePort;
        SocketDestroy(0);
        LeakCheckedTest::TearDown();
    }
    // Replaces the current adapter. The new one is constructed before reset() destroys the old
    // one, so both exist for a moment, and calls made by the old one's teardown go to the same
    // recorder. Tests that call this in a loop therefore clear the trace afterwards. The 21 comes
    // back in "create 1899 21" and the 357 in "control mwid 357 0".
    ConnApiAdapter& adapter(bool tavvyCast = true) {
        mAdapter.reset(new ConnApiAdapter(mHub.get(), tavvyCast, false, nullptr, 21, true, Vexor::MEM_GROUP_FRAMEWORK_TEMP,
                                          357, PLATFORM_TYPE_DEFAULT, RecordingConnApi::Calls()));
        mAdapter->addListener(&mReports);
        return *mAdapter;
    }
    // Two players, Ada (7, slot 0) and Bo (8, slot 1); Ada hosts.
    static void peers(FakeMesh& mesh, bool localHosts) {
        // The first address and port are the internal pair, the second the external one. Ada's
        // external port 0 falls back to her internal 3659, while Bo has an external port of his
        // own, 4000.
        mesh.add(7, "Ada", 0).setIpPair(0x0A000007, 3659, 0xC0A80007, 0);
        mesh.add(8, "Bo", 1).setIpPair(0x0A000008, 3659, 0xC0A80008, 4000);
        mesh.hostId = 7;
        mesh.hosting = localHosts;
        mesh.platformHost = localHosts;
        // One player is the local machine: Ada when it hosts, otherwise Bo. Ada stays the game's
        // host either way.
        mesh.endpoint(localHosts ? 7 : 8)->local = true;
    }
    // A dedicated server (1000, slot 1, 10.0.0.9:3659) and players Ada (slot 0) and Bo (slot 2).
    static void dedicated(FakeMesh& mesh, bool localIsServer) {
        // The server sits in slot 1, between the two players, so a client index that skips the
        // server differs from the slot for Bo: slot 2 becomes index 1. No endpoint stands for the
        // server; the mesh describes it through hostId, hostSlot and its address.
        mesh.add(7, "Ada", 0).setIpPair(0x0A000007, 3659, 0xC0A80007, 0);
        mesh.add(8, "Bo", 2).setIpPair(0x0A000008, 3659, 0xC0A80008, 0);
        mesh.hostId = 1000;
        mesh.hostSlot = 1;
        mesh.platformHostSlot = 0;
        mesh.setServerAddress(0x0A000009, 3659);
        mesh.hosting = localIsServer;
        mesh.platformHost = localIsServer;
    }
    // Sets up the network for the mesh on the current adapter. The 1899 is the port that reappears
    // in "create 1899 21" and, for peer tunnels, in "netconn vadd 1899".
    GameNetworkAdapter::GameNetworkError host(const FakeMesh& mesh) {
        return mAdapter->hostGame(kGameName, mHub.get(), &mesh, 1899, created(), false, false);
    }
    ConnApiAdapterTest* self() { return this; }
    GameNetworkAdapter::IdCb created() { return GameNetworkAdapter::IdCb(self(), &ConnApiAdapterTest::onCreated); }
    GameNetworkAdapter::IdCb idCb() { return GameNetworkAdapter::IdCb(self(), &ConnApiAdapterTest::onIdCb); }
    GameNetworkAdapter::MeshCb meshCb() { return GameNetworkAdapter::MeshCb(self(), &ConnApiAdapterTest::onMeshCb); }
    // Writes "callback", where the listener log writes "created", into the same list, so a test
    // sees which of the two was told first. Errors appear as enum values: 0 is ERR_OK, 3
    // ERR_CANNOT_INIT_NETWORK and 5 ERR_BAD_INPUT.
    void onCreated(GameNetworkAdapter::GameNetworkError error, unsigned int id) {
        mReports.lines.push_back("callback " + std::to_string(id) + " " + std::to_string(error));
    }
    void onIdCb(GameNetworkAdapter::GameNetworkError error, unsigned int id) {
        mReports.lines.push_back("idCb " + std::to_string(id) + " " + std::to_string(error));
    }
    // A null mesh is written as id 0.
    void onMeshCb(GameNetworkAdapter::GameNetworkError error, const Vexor::Mesh* mesh) {
        mReports.lines.push_back("meshCb " + std::to_string(mesh ? mesh->getId() : 0) + " " + std::to_string(error));
    }
    // Counts the messages that contain the text, over the whole test so far. Nothing clears mLog
    // between steps or table cases, so expected counts add up.
    size_t logCount(const std::string& part) const {
        return size_t(std::count_if(mLog.begin(), mLog.end(),
                                    [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
    // Login and logout call the adapter's handler directly instead of taking the hub through a
    // real connection.
    void login() { mAdapter->onVexorStateChange(nullptr, 0, VS::CONNECTED, VS::AUTHENTICATED, 0); }
    void logout() { mAdapter->onVexorStateChange(nullptr, 0, VS::AUTHENTICATED, VS::CONNECTED, 0); }
    // Idles before each step of the clock and includes the end point: run(5000) makes 51 idle
    // calls and moves the clock by 5100 ms. Work already due runs in the first round, before any
    // time passes.
    void run(uint32_t ms) {
        for (uint32_t step = 0; step <= ms; step += 100) {
            mHub->idle();
            mClock.advance(100);
        }
    }

    // Members are destroyed in reverse order, so the adapter goes before the hub, and both go
    // before the reports, the log, the recorder and the clock that they may still use. Keep this
    // order when adding members.
    VexorTest::VirtualClock mClock;
    RecordingConnApi mConnApi;
    uint16_t mSavedGamePort = 0;
    Lines mLog;
    ReportLog mReports;
    std::unique_ptr<Vexor::VexorHub> mHub;
    std::unique_ptr<ConnApiAdapter> mAdapter;
};

// The calls from creation to going online, for a network that demangles or not.
Lines Prologue(bool demangle) {
    // In the topology table the demangling flag is 0 for the TavvyCast games with a dedicated
    // server and 1 for all the others. The 21 and 357 are the constructor arguments given in
    // adapter().
    return {"create 1899 21", demangle ? "control mngl 1 0" : "control mngl 0 0", "control mwid 357 0",
            "control stun 0 0 pointer", "control upnp 0 0", "control vset 0 0",
            std::string("online ") + kGameName + " ''", "control voip micr 1"};
}

// The peer-to-peer tunnel with the game's key and the two virtual ports, then no game server.
Lines PeerTunnel() {
    // The three status queries come before the tunnel is switched on, and the virtual ports are
    // added after it. The first virtual port is the one given to hostGame(); with a TavvyCast
    // server it is the server's port instead, as ServerPortAttributes shows.
    return {"status tprt", "status gprt", "status vprt", std::string("control tunl 1 7673 '") + kKey + "'",
            "netconn vadd 1899", "netconn vadd 6000", "control gsrv 0 0 ''", "control gsv2 0 0"};
}

// Puts the parts one after another, so their order is the expected order of calls.
Lines Join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST_F(ConnApiAdapterTest, ControlTraceOfEveryTopology) {
    struct Case {
        const char* name;
        int32_t topology;
        bool tavvyCast;
        bool local;  // the local machine hosts (or is the server)
        bool dedicatedGame;
        Lines expected;
    };
    const std::string server = "control gsrv 167772169 ";
    // Host and member of one topology differ in the last call, "host" against "connect"; the plain
    // server is the exception, since it starts nothing yet. Topology 130 adds "control peer 1 0"
    // before "control hsti", topology 132 adds it after. The server's two calls also depend on the
    // topology: for 1 they end in 1 'duel' and "1 0", for 132 in 0 'duel' and "1 1".
    const Case cases[] = {
        {"0 host", 0, true, true, false,
         Join({Prologue(true), {"control jinp 1 0"}, PeerTunnel(),
               {"control hsti 0 0", "host 2 900 [Ada#7 Bo#8]"}})},
        {"0 member", 0, true, false, false,
         Join({Prologue(true), {"control jinp 1 0"}, PeerTunnel(),
               {"control hsti 0 0", "connect 2 900 [Ada#7 Bo#8]"}})},
        {"130 host", 130, true, true, false,
         Join({Prologue(true), {"control jinp 1 0"}, PeerTunnel(),
               {"control peer 1 0", "control hsti 0 0", "host 2 900 [Ada#7 Bo#8]"}})},
        {"130 member", 130, true, false, false,
         Join({Prologue(true), {"control jinp 1 0"}, PeerTunnel(),
               {"control peer 1 0", "control hsti 0 0", "connect 2 900 [Ada#7 Bo#8]"}})},
        // The server is the connection manager's game server: Bo's slot 2 is client 1.
        {"1 TavvyCast platform host", 1, true, true, true,
         Join({Prologue(false),
               {"control voig serv 0", "control jinp 1 0", server + "1 'duel'", "control gsv2 1 0",
                "control gsid 1000 0", "control gprt 3659 0", "control hsti 0 0", "host 2 900 [Ada#7 Bo#8]"}})},
        {"1 TavvyCast member", 1, true, false, true,
         Join({Prologue(false),
               {"control voig serv 0", "control jinp 1 0", server + "1 'duel'", "control gsv2 1 0",
                "control gsid 1000 0", "control gprt 3659 0", "control hsti 0 0", "connect 2 900 [Ada#7 Bo#8]"}})},
        // The server is client 1 of the list, named by the mesh.
        {"1 plain server", 1, false, true, true,
         Join({Prologue(true), {"control jinp 1 0"}, {"control hsti 1 0"}})},
        {"1 plain member", 1, false, false, true,
         Join({Prologue(true), {"control jinp 1 0"}, PeerTunnel(),
               {"control hsti 1 0", "connect 3 900 [Ada#7 duel#1000 Bo#8]"}})},
        {"132 TavvyCast platform host", 132, true, true, true,
         Join({Prologue(false),
               {"control voig serv 0", "control jinp 1 0", server + "0 'duel'", "control gsv2 1 1",
                "control gsid 1000 0", "control gprt 3659 0", "control hsti 0 0", "control peer 1 0",
                "host 2 900 [Ada#7 Bo#8]"}})},
        {"132 TavvyCast member", 132, true, false, true,
         Join({Prologue(false),
               {"control voig serv 0", "control jinp 1 0", server + "0 'duel'", "control gsv2 1 1",
                "control gsid 1000 0", "control gprt 3659 0", "control hsti 0 0", "control peer 1 0",
                "connect 2 900 [Ada#7 Bo#8]"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's adapter is destroyed here, after that case's mesh has left its
        // scope, so adapter teardown has to work without the mesh. The clears below drop whatever
        // this leaves in the trace and the reports.
        adapter(c.tavvyCast);
        mConnApi.trace.clear();
        mReports.lines.clear();
        FakeMesh mesh(900, c.topology);
        if (c.dedicatedGame)
            dedicated(mesh, c.local);
        else
            peers(mesh, c.local);
        // The case is picked by its name, here and again below, so renaming the row means changing
        // both tests. Without endpoints the server starts with no player at all.
        if (std::string(c.name) == "1 plain server")
            mesh.endpoints.clear();
        EXPECT_EQ(host(mesh), GameNetworkAdapter::ERR_OK);
        Lines expected = c.expected;
        if (std::string(c.name) == "1 plain server") {
            // Hosting waits for the first player, whose arrival hosts.
            EXPECT_EQ(mConnApi.trace, Join({Prologue(true), {"control jinp 1 0"}, PeerTunnel(), {"control hsti 1 0"}}));
            mConnApi.trace.clear();
            // Bo's arrival repeats the tunnel set-up and then starts hosting with two entries, an
            // empty index 0 and the server at index 1. Bo himself follows through addClient at
            // index 2, equal to his slot. The empty callback keeps mReports to the two creation
            // lines checked below.
            mAdapter->hostConnectPlayer(0, &mesh.add(8, "Bo", 2), GameNetworkAdapter::IdCb());
            expected = Join({PeerTunnel(), {"host 2 900 [- duel#1000]", "addClient 2 Bo#8"}});
        }
        EXPECT_EQ(mConnApi.trace, expected);
        EXPECT_EQ(mReports.lines, (Lines{"callback 900 0", "created 900 0"}))
            << "the creation callback, then the listeners, once the network is set up";
        EXPECT_TRUE(mAdapter->isInitialized(&mesh));
    }
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find(kKey), std::string::npos) << "the tunnel key is never logged: " << line;
}

// Game attributes "tprt" and "vprt" come from the server: only ports 1 to
// 65535 count, "tprt" 0 switches tunnelling off; names match in any case.
TEST_F(ConnApiAdapterTest, ServerPortAttributes) {
    struct Case {
        const char* tprt;
        const char* vprt;
        Lines expected;
    };
    const std::string on = std::string("control tunl 1 7700 '") + kKey + "'";
    // The virtual port is set before the tunnel call, and the first port added is the server's
    // 3659. Zero means different things: "tprt" 0 sends an explicit "tunl 0" and adds no ports,
    // while "vprt" 0 is refused like any bad value. A refused value sends nothing, so two bad
    // attributes leave no port calls at all. "77x" shows that a number with trailing text is
    // refused as a whole.
    const Case cases[] = {
        {"7700", "6100", {"control vprt 6100 0", on, "netconn vadd 3659", "netconn vadd 6100"}},
        {"7700", nullptr, {on, "netconn vadd 3659"}},
        {"0", "6100", {"control vprt 6100 0", std::string("control tunl 0 0 '") + kKey + "'"}},
        {"70000", "0", {}},
        {"77x", "-5", {}},
        {"", "65536", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tprt) + " " + (c.vprt ? c.vprt : "-"));
        adapter(true);
        mConnApi.trace.clear();
        FakeMesh mesh(900, 1);
        dedicated(mesh, false);
        // Set in capitals on purpose, while "vprt" below is in small letters; both have to be
        // found.
        mesh.setAttribute("TPRT", c.tprt);
        if (c.vprt)
            mesh.setAttribute("vprt", c.vprt);
        host(mesh);
        EXPECT_EQ(mConnApi.only({"control vprt", "control tunl", "netconn"}), c.expected);
    }
    EXPECT_GT(logCount("not a port"), 0u) << "a refused attribute is logged";
}

// Slots 0, 2, 3, 4 with the dedicated server in slot 1.
TEST_F(ConnApiAdapterTest, DedicatedClientIndexes) {
    struct Case {
        bool tavvyCast;
        bool local;
        Lines list;  // the initial client list, by client index
        std::string started;
        int maxIndex;
    };
    // With TavvyCast the server takes no index and slots above it move down by one: D in slot 4
    // becomes index 3, the highest. In a plain game index equals slot, the server fills index 1
    // and the highest index is 4. The plain server starts nothing although four players are
    // already listed, because it waits for hostConnectPlayer().
    const Case cases[] = {
        {true, false, {"A#1", "B#2", "C#3", "D#4", "-"}, "connect 4 900 [A#1 B#2 C#3 D#4]", 3},
        {true, true, {"A#1", "B#2", "C#3", "D#4", "-"}, "host 4 900 [A#1 B#2 C#3 D#4]", 3},
        {false, false, {"A#1", "duel#1000", "B#2", "C#3", "D#4"}, "connect 5 900 [A#1 duel#1000 B#2 C#3 D#4]", 4},
        {false, true, {"A#1", "duel#1000", "B#2", "C#3", "D#4"}, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tavvyCast ? "TavvyCast" : "plain") + (c.local ? " host" : " member"));
        adapter(c.tavvyCast);
        mConnApi.trace.clear();
        FakeMesh mesh(900, 1);
        mesh.add(1, "A", 0);
        mesh.add(2, "B", 2);
        mesh.add(3, "C", 3);
        mesh.add(4, "D", 4);
        mesh.hostId = 1000;
        mesh.hostSlot = 1;
        mesh.platformHost = c.local;
        mesh.hosting = c.local;
        host(mesh);
        const Vexor::VexorNetworkAdapter::Network* network = mAdapter->findNetwork(&mesh);
        ASSERT_NE(network, nullptr);
        Lines list;
        // Five records cover slots 0 to 4. An empty name marks an unused record, which is the last
        // one when the server is left out.
        for (int index = 0; index < 5; ++index) {
            const ConnApiUserInfoT& record = network->getInitialClientList()[index];
            list.push_back(record.strName[0] ? std::string(record.strName) + "#" + std::to_string(record.uClientId)
                                             : "-");
        }
        EXPECT_EQ(list, c.list);
        const Lines started = mConnApi.only({"host", "connect"});
        // The empty string has to become an empty list, as a list holding one empty string would
        // not equal it.
        EXPECT_EQ(started, c.started.empty() ? Lines{} : Lines{c.started}) << "the server is no client with TavvyCast";
        EXPECT_EQ(network->getMaxConnApiIdx(), c.maxIndex);
        // The server is found by its connection id with TavvyCast too, where the client list does
        // not hold it.
        EXPECT_TRUE(network->isExist(1000u)) << "the host connection exists";
    }
}

// The connection manager's game-link events as the adapter's reports.
TEST_F(ConnApiAdapterTest, LinkEventsBecomeReports) {
    enum Shape { PEERS, DEDICATED, NAMES };
    struct Case {
        const char* name;
        int32_t topology;
        bool tavvyCast;
        Shape shape;
        // A client index, not a slot: in topology 132 index 1 is Bo, whose slot is 2.
        int32_t index;
        int32_t status;
        Lines expected;
    };
    // A host link is reported with the game's id, 900, a peer link with the player's. With a
    // TavvyCast server in topology 1 every tested index stands for the host, even the empty index
    // 5, whereas in 132 the server's slot number 1 is just Bo's index. A plain game tells server
    // and players apart by index. The list has 21 entries, 0 to 20, so index 21 is ignored. The
    // flag is true in every loss here because the link goes down from connecting without ever
    // being up.
    const Case cases[] = {
        {"0 host up", 0, true, PEERS, 0, CONNAPI_STATUS_ACTV, {"connectedToHost 900"}},
        {"0 other up", 0, true, PEERS, 1, CONNAPI_STATUS_ACTV, {"connectedToPeer 8"}},
        {"0 host down", 0, true, PEERS, 0, CONNAPI_STATUS_DISC, {"disconnectedFromHost 900 true"}},
        {"0 other destroyed", 0, true, PEERS, 1, CONNAPI_STATUS_DEST, {"disconnectedFromPeer 8 true"}},
        {"0 other connecting", 0, true, PEERS, 1, CONNAPI_STATUS_CONN, {}},
        {"0 beyond the list", 0, true, PEERS, 21, CONNAPI_STATUS_ACTV, {}},
        {"130 host up", 130, true, PEERS, 0, CONNAPI_STATUS_ACTV, {"connectedToHost 900"}},
        {"130 other down", 130, true, PEERS, 1, CONNAPI_STATUS_DISC, {"disconnectedFromPeer 8 true"}},
        {"132 host index up", 132, true, DEDICATED, 1, CONNAPI_STATUS_ACTV, {"connectedToPeer 8"}},
        {"132 other down", 132, true, DEDICATED, 0, CONNAPI_STATUS_DISC, {"disconnectedFromPeer 7 true"}},
        {"1 TavvyCast up", 1, true, DEDICATED, 0, CONNAPI_STATUS_ACTV, {"connectedToHost 900"}},
        {"1 TavvyCast empty index up", 1, true, DEDICATED, 5, CONNAPI_STATUS_ACTV, {"connectedToHost 900"}},
        {"1 TavvyCast down", 1, true, DEDICATED, 1, CONNAPI_STATUS_DISC, {"disconnectedFromHost 900 true"}},
        {"1 plain server up", 1, false, DEDICATED, 1, CONNAPI_STATUS_ACTV, {"connectedToHost 900"}},
        {"1 plain other up", 1, false, DEDICATED, 2, CONNAPI_STATUS_ACTV, {"connectedToPeer 8"}},
        {"1 plain other down", 1, false, DEDICATED, 2, CONNAPI_STATUS_DISC, {"disconnectedFromPeer 8 true"}},
        // A name longer than the client's 31 characters, and two players of one name.
        {"long name down", 130, true, NAMES, 1, CONNAPI_STATUS_DISC, {"disconnectedFromPeer 8 true"}},
        {"second of a name down", 130, true, NAMES, 2, CONNAPI_STATUS_DISC, {"disconnectedFromPeer 9 true"}},
        {"second of a name up", 130, true, NAMES, 2, CONNAPI_STATUS_ACTV, {"connectedToPeer 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter(c.tavvyCast);
        FakeMesh mesh(900, c.topology);
        if (c.shape == DEDICATED) {
            dedicated(mesh, false);
        } else {
            peers(mesh, false);
            if (c.shape == NAMES) {
                // This name has 35 characters, so the client record holds a cut-off copy that no
                // longer equals the endpoint's name, and the second Ada shares hers with player 7.
                // The expected ids 8 and 9 come out right only if a link is matched to its player
                // by something other than the name.
                mesh.endpoint(8)->name = "Bartholomew-of-the-Northern-Marches";
                mesh.add(9, "Ada", 2);
            }
        }
        host(mesh);
        // Drops the reports of the set-up, so the comparison sees the event's effect alone.
        mReports.lines.clear();
        mConnApi.event(c.index, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_CONN, c.status);
        EXPECT_EQ(mReports.lines, c.expected);
    }
}

TEST_F(ConnApiAdapterTest, VoiceSessionAndStrayEvents) {
    adapter();
    FakeMesh mesh(900, 130);
    peers(mesh, true);
    host(mesh);
    // Cleared after the set-up, which itself sends voice controls such as "control voip micr 1".
    mConnApi.trace.clear();
    mReports.lines.clear();
    mConnApi.event(1, CONNAPI_CBTYPE_VOIPEVENT, CONNAPI_STATUS_CONN, CONNAPI_STATUS_ACTV);
    EXPECT_EQ(mConnApi.trace, (Lines{"control voig umic -1", "control voig uspk -1"}))
        << "an active voice link turns microphone and speaker on";
    mConnApi.trace.clear();
    mConnApi.event(1, CONNAPI_CBTYPE_SESSEVENT, CONNAPI_STATUS_CONN, CONNAPI_STATUS_ACTV);
    // Type 3 is none of the game, voice or session types, so it ends in the log line for
    // unexpected types and has no other effect.
    mConnApi.event(1, 3, CONNAPI_STATUS_CONN, CONNAPI_STATUS_ACTV);
    EXPECT_TRUE(mConnApi.trace.empty());
    EXPECT_TRUE(mReports.lines.empty()) << "voice, session and unknown events tell no listener";
    EXPECT_EQ(logCount("Session[1] for Player(8:Bo) ACTIVE"), 1u);
    EXPECT_EQ(logCount("Unexpected ConnApi event type(3)"), 1u);
}

TEST_F(ConnApiAdapterTest, PlayersJoinAndLeave) {
    adapter();
    FakeMesh mesh(900, 130);
    peers(mesh, true);
    host(mesh);
    // Added to the mesh after hosting, so Cy is missing from the initial list and has to come in
    // through hostConnectPlayer().
    VexorTest::FakeEndpoint& late = mesh.add(9, "Cy", 2);
    mConnApi.trace.clear();
    mReports.lines.clear();
    mAdapter->hostConnectPlayer(0, &late, idCb());
    mAdapter->hostConnectPlayer(0, &late, idCb());
    EXPECT_EQ(mConnApi.trace, (Lines{"addClient 2 Cy#9"})) << "a player in the network is not added twice";
    // The repeated request still answers its callback with success, so a caller waiting for it is
    // not left hanging.
    EXPECT_EQ(mReports.lines, (Lines{"idCb 9 0", "idCb 9 0"}));
    ASSERT_NE(mAdapter->getClientHandleForPlayer(&late), nullptr);
    EXPECT_EQ(mAdapter->getClientHandleForPlayer(&late)->UserInfo.uClientId, 9u);

    // A link that was up: the removal is told with the flag false.
    mConnApi.setLinkStatus(2, CONNAPI_STATUS_ACTV);
    mConnApi.trace.clear();
    mReports.lines.clear();
    // A callback is passed here as well, so its absence from the reports shows that this variant
    // does not call it; peerDisconnectPlayer() below does.
    mAdapter->hostDisconnectPlayer(0, &late, idCb());
    EXPECT_EQ(mConnApi.trace, (Lines{"removeClient Cy 2"}));
    EXPECT_EQ(mReports.lines, (Lines{"disconnectedFromPeer 9 false"})) << "the host variant calls no callback";
    EXPECT_EQ(mAdapter->getClientHandleForPlayer(&late), nullptr);

    // A link never up: the flag is true, which the game-manager API reports.
    mReports.lines.clear();
    mAdapter->peerDisconnectPlayer(0, mesh.endpoint(8), idCb());
    EXPECT_EQ(mReports.lines, (Lines{"disconnectedFromPeer 8 true", "idCb 8 0"}));

    FakeMesh other(901, 130);
    peers(other, true);
    mReports.lines.clear();
    // Game 901 was never set up on this adapter. The callback still comes, with error 7, and no
    // listener is told.
    mAdapter->peerConnectPlayer(0, other.endpoint(8), idCb());
    EXPECT_EQ(mReports.lines, (Lines{"idCb 8 7"})) << "no network for the game";
}

// A client that the connection manager refuses is that player's lost link.
TEST_F(ConnApiAdapterTest, RefusedClientIsReportedAsDisconnected) {
    const int32_t results[] = {-1, -2, -3, -9};
    for (int32_t result : results) {
        SCOPED_TRACE(result);
        adapter();
        FakeMesh mesh(900, 130);
        peers(mesh, true);
        host(mesh);
        VexorTest::FakeEndpoint& late = mesh.add(9, "Cy", 2);
        // Set after host(), so the network itself comes up normally and the refusal hits just the
        // late player.
        mConnApi.addClientResult = result;
        mReports.lines.clear();
        mAdapter->hostConnectPlayer(0, &late, idCb());
        // The refusal does not appear as the callback's error, which stays 0. It reaches the game
        // through the listener's disconnect report, which comes before the callback.
        EXPECT_EQ(mReports.lines, (Lines{"disconnectedFromPeer 9 true", "idCb 9 0"}));
        mConnApi.trace.clear();
        mAdapter->hostDisconnectPlayer(0, &late, GameNetworkAdapter::IdCb());
        EXPECT_TRUE(mConnApi.only({"removeClient"}).empty()) << "a client never added is not removed";
        mConnApi.addClientResult = 0;
    }
    // The log spans all four results, so a count of 1 means that exactly one of them was logged
    // under this name.
    EXPECT_EQ(logCount("CONNAPI_ERROR_SLOT_USED"), 1u);
}

// An Xbox client blob shorter than four bytes gives no address.
TEST_F(ConnApiAdapterTest, ClientDescriptionsFromAddresses) {
    FakeMesh mesh(900, 0);
    VexorTest::FakeEndpoint& pair = mesh.add(7, "Ada", 0);
    pair.setIpPair(0x0A000007, 3659, 0xC0A80007, 0);
    ConnApiUserInfoT record;
    std::memset(&record, 0, sizeof(record));
    Vexor::VexorNetworkAdapter::Network::initConnApiUserInfoT(&record, &pair);
    // The external address goes to uAddr and the internal one to uLocalAddr.
    EXPECT_EQ(record.uAddr, 0xC0A80007u);
    EXPECT_EQ(record.uLocalAddr, 0x0A000007u);
    EXPECT_EQ(record.uTunnelPort, 3659) << "an external port 0 takes the internal one";
    EXPECT_STREQ(record.strUniqueId, "7");
    const struct {
        std::vector<uint8_t> blob;
        uint32_t address;
    } blobs[] = {{{0x0A, 0x01, 0x02, 0x03, 0x99}, 0x0A010203u}, {{0x0A, 0x01, 0x02}, 0u}, {{}, 0u}};
    // The first four bytes are read with the highest first: 0A 01 02 03 gives 0x0A010203, and the
    // fifth byte, 0x99, is ignored. Three bytes are not padded; they give 0.
    for (const auto& b : blobs) {
        VexorTest::FakeEndpoint& xbox = mesh.add(8, "Bo", 1);
        Vexor::XboxClientAddress client(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        client.getXnAddr().setData(b.blob.data(), uint32_t(b.blob.size()));
        xbox.address.setXboxClientAddress(client);
        // The 0xFF fill keeps old values from passing for results. The two addresses start at 0,
        // so for a short blob the check holds whether the function clears them or leaves them
        // alone.
        std::memset(&record, 0xFF, sizeof(record));
        record.uAddr = 0;
        record.uLocalAddr = 0;
        Vexor::VexorNetworkAdapter::Network::initConnApiUserInfoT(&record, &xbox);
        EXPECT_EQ(record.uAddr, b.address) << b.blob.size() << " byte(s)";
        EXPECT_EQ(record.uLocalAddr, b.address);
        // Removes Bo again, so the next blob starts from a mesh with Ada alone.
        mesh.endpoints.pop_back();
    }
}

TEST_F(ConnApiAdapterTest, MigrationResetAndReplay) {
    adapter();
    FakeMesh mesh(900, 0);
    peers(mesh, false);
    host(mesh);
    mConnApi.trace.clear();
    mReports.lines.clear();
    // The adapter takes the new host from the mesh, so the mesh has to change before the call.
    // Slot 1 is the 1 in "control hsti 1 0".
    mesh.hostSlot = 1;
    mesh.hostId = 8;
    mAdapter->migrateTopologyHost(0, &mesh, idCb());
    mAdapter->migratePlatformHost(0, &mesh, idCb());
    EXPECT_EQ(mConnApi.trace, (Lines{"control hsti 1 0", "migrate"})) << "the platform host moves nothing here";
    EXPECT_EQ(mReports.lines, (Lines{"idCb 900 0", "idCb 900 0"}));
    mReports.lines.clear();
    mAdapter->replayGame(&mesh, GameNetworkAdapter::ErrorCb());
    EXPECT_TRUE(mReports.lines.empty()) << "replay never reports";
    FakeMesh none(901, 0);
    // Unlike peerConnectPlayer(), which answers an unknown game with error 7, this call does not
    // even run the callback.
    mAdapter->migrateTopologyHost(0, &none, idCb());
    EXPECT_TRUE(mReports.lines.empty()) << "a game without network is not migrated";
}

TEST_F(ConnApiAdapterTest, FailuresOfSetUp) {
    adapter();
    EXPECT_EQ(mAdapter->hostGame(kGameName, mHub.get(), nullptr, 1899, created(), false, false),
              GameNetworkAdapter::ERR_BAD_INPUT);
    // Without a mesh the listeners hear first and the callback second, with id 0. A successful
    // set-up reports in the opposite order.
    EXPECT_EQ(mReports.lines, (Lines{"created null 5", "callback 0 5"}));
    mReports.lines.clear();
    FakeMesh mesh(900, 0);
    peers(mesh, true);
    // A voice topology other than 0 makes hostGame() create the voice manager, which the failure
    // path then has to remove again.
    mesh.voipTopology = 2;
    mConnApi.failCreate = true;
    EXPECT_EQ(host(mesh), GameNetworkAdapter::ERR_CANNOT_INIT_NETWORK);
    // The creation callback is not run here; the caller learns of the failure from the return
    // value.
    EXPECT_EQ(mReports.lines, (Lines{"created 900 3"})) << "the listeners alone hear an immediate failure";
    EXPECT_EQ(mAdapter->getVoipManager(), nullptr) << "the voice manager made for it is gone";
    mConnApi.failCreate = false;
    mReports.lines.clear();
    // The failed attempt leaves nothing behind that blocks the same mesh from being set up again.
    EXPECT_EQ(host(mesh), GameNetworkAdapter::ERR_OK);
    EXPECT_NE(mAdapter->getVoipManager(), nullptr);
    // Taken before the repeat, so an unchanged size proves that no call was made. The reports
    // checked last also still hold the lines of the first set-up alone.
    const size_t calls = mConnApi.trace.size();
    EXPECT_EQ(host(mesh), GameNetworkAdapter::ERR_OK) << "a second set-up of a game is refused quietly";
    EXPECT_EQ(mConnApi.trace.size(), calls);
    EXPECT_EQ(mReports.lines, (Lines{"callback 900 0", "created 900 0"}));
}

TEST_F(ConnApiAdapterTest, LeavingAndDestroyingGames) {
    adapter();
    FakeMesh first(900, 132);
    dedicated(first, false);
    FakeMesh second(901, 130);
    peers(second, false);
    // This flag is what lets the second network survive hostLeaveGame() below. The host, player 7,
    // is removed from it, and the mesh callback is not run.
    second.hostMigration = true;
    host(first);
    host(second);
    mConnApi.trace.clear();
    mReports.lines.clear();
    mAdapter->hostLeaveGame(0, &second, meshCb());
    EXPECT_TRUE(mAdapter->isExist(&second)) << "a member keeps its network for the host migration";
    EXPECT_EQ(mReports.lines, (Lines{"disconnectedFromPeer 7 true"})) << "only the host's removal";
    mReports.lines.clear();
    mConnApi.trace.clear();
    mAdapter->peerLeaveGame(0, &first, meshCb());
    // Listeners hear of the destroyed network before the caller's callback runs. In the trace the
    // link is disconnected before the manager is destroyed, and the voice restart follows last.
    EXPECT_EQ(mReports.lines, (Lines{"destroyed 900", "meshCb 900 0"}));
    EXPECT_EQ(mConnApi.trace, (Lines{"disconnect", "control cbfp 0 0 callback", "destroy", "control vrst 0 0"}))
        << "a game of topology 132 gone restarts the voice links of the others";
    EXPECT_NE(mAdapter->getProtoTunnel(), nullptr) << "single games leave the tunnel";
}

// Login starts the shared services; the headset is reported once per login.
TEST_F(ConnApiAdapterTest, LoginLogoutAndHeadsetCheck) {
    adapter();
    login();
    EXPECT_TRUE(mAdapter->isHeadsetCheckActive());
    EXPECT_EQ(mAdapter->getHeadsetStatus(), ConnApiAdapter::HEADSET_UNKNOWN);
    // Long enough for the check to run repeatedly, so the single log line shows that an unchanged
    // status is not reported again.
    run(5000);
    EXPECT_EQ(mAdapter->getHeadsetStatus(), ConnApiAdapter::HEADSET_ABSENT) << "no voice engine, no headset";
    EXPECT_EQ(logCount("[CANA] headset absent"), 1u) << "later checks send nothing";

    // A logout and login within the check's delay leaves one check.
    const Vexor::JobId before = mAdapter->getHeadsetCheckJobId();
    ASSERT_NE(mHub->getScheduler()->getJob(before), nullptr);
    logout();
    // A check left pending over the logout would go on beside the one started by the next login.
    EXPECT_EQ(mHub->getScheduler()->getJob(before), nullptr) << "logout cancels the pending check";
    login();
    const Vexor::JobId after = mAdapter->getHeadsetCheckJobId();
    run(3000);
    EXPECT_EQ(mHub->getScheduler()->getJob(before), nullptr) << "no second chain";
    // The id is read anew instead of using "after", since checks that ran meanwhile may have
    // replaced that job.
    EXPECT_NE(mHub->getScheduler()->getJob(mAdapter->getHeadsetCheckJobId()), nullptr);
    EXPECT_NE(after, before);
    // The total includes the first login's line. Logging out forgets the reported status, so the
    // same result is sent again.
    EXPECT_EQ(logCount("[CANA] headset absent"), 2u) << "once more for the new login";
    EXPECT_EQ(ConnApiAdapter::getActiveVoipCount(), 1) << "one count per adapter, however often it logs in";

    // A second adapter shares the module.
    std::unique_ptr<ConnApiAdapter> other(new ConnApiAdapter(mHub.get(), true, false, nullptr, 21, true,
                                                             Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
                                                             PLATFORM_TYPE_DEFAULT, RecordingConnApi::Calls()));
    // The count is shared by all adapters, so this login raises it although the first adapter's
    // state does not change.
    other->onVexorStateChange(nullptr, 0, VS::CONNECTED, VS::AUTHENTICATED, 0);
    EXPECT_EQ(ConnApiAdapter::getActiveVoipCount(), 2);
    // Destroyed without a logout, so the destructor itself has to give back the adapter's count.
    other.reset();
    EXPECT_EQ(ConnApiAdapter::getActiveVoipCount(), 1);
    EXPECT_NE(VoipGetRef(), nullptr) << "the module stays while an adapter holds it";

    // Logout with games running: all gone, nobody told.
    FakeMesh mesh(900, 0);
    peers(mesh, true);
    host(mesh);
    ASSERT_NE(mAdapter->getProtoTunnel(), nullptr);
    mReports.lines.clear();
    mConnApi.trace.clear();
    logout();
    EXPECT_FALSE(mAdapter->isHeadsetCheckActive());
    EXPECT_EQ(mAdapter->getNetworkCount(), 0u);
    EXPECT_EQ(mAdapter->getProtoTunnel(), nullptr);
    EXPECT_EQ(mConnApi.liveManagers(), 0u);
    // Leaving a game reports "destroyed", but a logout clears the networks, the tunnel and the
    // connection managers without a word to the listeners.
    EXPECT_TRUE(mReports.lines.empty()) << "teardown reports nothing";

    // Destroying the adapter leaves no job and no state handler.
    login();
    const Vexor::JobId pending = mAdapter->getHeadsetCheckJobId();
    mAdapter.reset();
    EXPECT_EQ(mHub->getScheduler()->getJob(pending), nullptr);
    EXPECT_EQ(VoipGetRef(), nullptr) << "the last holder shuts the module down";
    // Keeps the hub idling with the adapter gone; a job or handler left behind would now run on a
    // deleted object.
    run(2000);
}

TEST_F(ConnApiAdapterTest, VoiceManagerTablesWithoutRelay) {
    adapter();
    FakeMesh first(900, 1);
    dedicated(first, false);
    first.voipTopology = 1;
    host(first);
    ASSERT_NE(mAdapter->getVoipManager(), nullptr);
    Vexor::ConnApiVoipManager* manager = mAdapter->getVoipManager();
    EXPECT_EQ(manager->getNetworkCount(), 1) << "the created network is counted";
    EXPECT_EQ(manager->getVoipTunnel(), nullptr) << "no relay: the process is not the dedicated server";
    // Feeds the manager a failed creation directly, bypassing the adapter, to check that the error
    // value keeps the count at 1.
    manager->gameNetworkCreated(&first, GameNetworkAdapter::ERR_CANNOT_INIT_NETWORK);
    EXPECT_EQ(manager->getNetworkCount(), 1) << "a failed network is not counted";
    // Destroying the last voice game deletes the manager, so the local pointer must not be used
    // after this line.
    mAdapter->peerDestroyGame(0, &first, GameNetworkAdapter::MeshCb());
    EXPECT_EQ(mAdapter->getVoipManager(), nullptr) << "deleted after a destroy with report";
}

// The relay's game table, with the dedicated-server flag set.
TEST_F(ConnApiAdapterTest, VoiceRelayGameSlots) {
    adapter();
    // A separate manager built by hand, not the adapter's own, and driven through its listener
    // methods. No game network has to be set up for the meshes.
    Vexor::ConnApiVoipManager manager(mHub.get(), mAdapter.get(), tavvytest::FreeLoopbackPort(), 8, true,
                                      Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    FakeMesh a(901, 1), b(902, 1), c(903, 1), d(904, 1);
    for (FakeMesh* mesh : {&a, &b, &c, &d})
        dedicated(*mesh, true);
    manager.gameNetworkCreated(&a, GameNetworkAdapter::ERR_OK);
    // The first game creates the relay; none has been asked for before.
    ASSERT_NE(manager.getVoipTunnel(), nullptr);
    manager.gameNetworkCreated(&b, GameNetworkAdapter::ERR_OK);
    EXPECT_EQ(manager.getGameIndexFromId(901), 0);
    EXPECT_EQ(manager.getGameIndexFromId(902), 1);
    // Frees index 0 while the second game keeps index 1, so indexes of running games do not move.
    // The third game then takes 0, which leaves no slot for the fourth.
    manager.gameNetworkDestroyed(&a, GameNetworkAdapter::ERR_OK);
    manager.gameNetworkCreated(&c, GameNetworkAdapter::ERR_OK);
    EXPECT_EQ(manager.getGameIndexFromId(903), 0) << "a freed slot is taken again";
    manager.gameNetworkCreated(&d, GameNetworkAdapter::ERR_OK);
    EXPECT_EQ(manager.getGameIndexFromId(904), -1) << "no third slot";
    EXPECT_EQ(logCount("Failed to create VoipTunnel instance for MeshId=904"), 1u);

    manager.connectedToPeer(b.endpoint(7), GameNetworkAdapter::ERR_OK);
    manager.connectedToPeer(b.endpoint(8), GameNetworkAdapter::ERR_OK);
    // The repeat is logged and otherwise ignored: the talker count below is 2, not 3.
    manager.connectedToPeer(b.endpoint(8), GameNetworkAdapter::ERR_OK);
    EXPECT_EQ(logCount("attempting to add existing peer id=8"), 1u);
    // Ada joined before Bo, so her list must have been extended when he arrived: his id 8 is entry
    // 1.
    VoipTunnelClientT* client = VoipTunnelClientListMatchId(manager.getVoipTunnel(), 7);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->iNumTalkers, 2);
    EXPECT_EQ(client->aTalkerIds[1], 8u);
    manager.disconnectedFromPeer(b.endpoint(7), true, GameNetworkAdapter::ERR_OK);
    EXPECT_EQ(VoipTunnelClientListMatchId(manager.getVoipTunnel(), 7), nullptr);

    manager.gameNetworkDestroyed(&b, GameNetworkAdapter::ERR_OK);
    manager.gameNetworkDestroyed(&c, GameNetworkAdapter::ERR_OK);
    // The fourth game never got a slot, so it does not hold the relay although it was never
    // reported destroyed, and its id is not among the mesh ids either.
    EXPECT_EQ(manager.getVoipTunnel(), nullptr) << "the last game gone takes the relay";
    EXPECT_TRUE(manager.getMeshIds().empty());
}

}  // namespace
