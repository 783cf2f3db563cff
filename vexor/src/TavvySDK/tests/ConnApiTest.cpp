// Connection manager: managers in one process meet over loopback on ports of
// their own (the socket layer, voice layer and advertiser are per process,
// so each manager's client list names the ports the peers really use).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "TavvySDK/comm/commudp.h"
#include "TavvySDK/game/connapi.h"
#include "TavvySDK/proto/protoadvt.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "UdpPairSupport.h"
#include "demangler/FakeDemanglerServer.h"

namespace {

using tavvytest::UdpNow;

struct Event {
    int32_t index;
    int32_t type;
    int32_t from;
    int32_t to;
    bool operator==(const Event& other) const {
        return index == other.index && type == other.type && from == other.from && to == other.to;
    }
};

std::ostream& operator<<(std::ostream& out, const Event& event) {
    return out << "{" << event.index << "," << event.type << "," << event.from << "->" << event.to << "}";
}

void RecordEvent(ConnApiRefT*, ConnApiCbInfoT* info, void* userData) {
    static_cast<std::vector<Event>*>(userData)->push_back({info->iClientIndex, info->eType, info->eOldStatus, info->eNewStatus});
}

ConnApiUserInfoT User(const char* name, uint32_t clientId, uint16_t localPort, uint16_t publicPort) {
    ConnApiUserInfoT user;
    std::memset(&user, 0, sizeof(user));
    user.uAddr = 0x7F000001u;
    user.uLocalAddr = 0x7F000001u;
    user.uClientId = clientId;
    user.uLocalGamePort = localPort;
    user.uGamePort = publicPort;
    std::strncpy(user.strName, name, sizeof(user.strName) - 1);
    std::snprintf(user.strUniqueId, sizeof(user.strUniqueId), "uid-%s", name);
    return user;
}

class ConnApi : public tavvytest::ClockedSocketTest {
protected:
    void SetUp() override {
        ClockedSocketTest::SetUp();
        // Local advertising stays on loopback.
        ProtoAdvtSetTarget(0x7F000001u, static_cast<uint16_t>(tavvytest::FreeLoopbackPort()));
    }
    void TearDown() override {
        for (ConnApiRefT* ref : managers_)
            ConnApiDestroy(ref);
        ProtoAdvtSetTarget(0xFFFFFFFFu, 9999);
        ClockedSocketTest::TearDown();
    }
    ConnApiRefT* Make(const char* user, std::vector<Event>* events, int32_t maxClients = 4) {
        ConnApiRefT* ref = ConnApiCreate2(3659, maxClients, RecordEvent, events, CommUDPConstructTransport);
        EXPECT_NE(ref, nullptr);
        ConnApiControl(ref, TavvyFourCC("auto"), 0, 0, nullptr);
        ConnApiControl(ref, TavvyFourCC("mngl"), 0, 0, nullptr);
        ConnApiOnline(ref, "Racer", user, nullptr);
        managers_.push_back(ref);
        return ref;
    }
    // The clock stands still: loopback needs no resend, and time that ran
    // ahead of the receive thread would end connect attempts early.
    void Pump() {
        for (ConnApiRefT* ref : managers_)
            ConnApiUpdate(ref);
        CommUDPEvent(nullptr, 0, nullptr);
    }
    static int32_t GameStatus(ConnApiRefT* ref, int32_t index) {
        return ConnApiGetClientList(ref)->Clients[index].GameInfo.eStatus;
    }
    // alice hosts for bob, who listens nowhere, after the first update pass;
    // its events in hostEvents_.
    ConnApiRefT* Unanswered() {
        ConnApiRefT* host = Make("alice", &hostEvents_);
        const uint16_t nobody = static_cast<uint16_t>(tavvytest::FreeLoopbackPort());
        const ConnApiUserInfoT view[2] = {User("alice", 1, 0, 0),
                                          User("bob", 2, static_cast<uint16_t>(tavvytest::FreeLoopbackPort()), nobody)};
        ConnApiHost(host, view, 2, 7);
        ConnApiUpdate(host);
        return host;
    }
    // alice hosts, bob joins, each on a port of its own: (host, joiner), their
    // events in hostEvents_ and joinEvents_.
    std::pair<ConnApiRefT*, ConnApiRefT*> Pair() {
        ConnApiRefT* host = Make("alice", &hostEvents_);
        ConnApiRefT* join = Make("bob", &joinEvents_);
        const uint16_t hostPort = static_cast<uint16_t>(tavvytest::FreeLoopbackPort());
        const uint16_t joinPort = static_cast<uint16_t>(tavvytest::FreeLoopbackPort());
        // Each side's list names the port it binds for a peer and the port the peer binds.
        const ConnApiUserInfoT hostView[2] = {User("alice", 1, 0, 0), User("bob", 2, hostPort, joinPort)};
        const ConnApiUserInfoT joinView[2] = {User("alice", 1, joinPort, hostPort), User("bob", 2, 0, 0)};
        ConnApiHost(host, hostView, 2, 0x1234);
        ConnApiConnect(join, joinView, 2, 0x1234);
        return {host, join};
    }

    std::vector<ConnApiRefT*> managers_;
    // Declared after managers_: destroyed managers report into them.
    std::vector<Event> hostEvents_;
    std::vector<Event> joinEvents_;
};

TEST_F(ConnApi, HostAndJoinerReachActiveDirectlyAndReportEventsInOrder) {
    std::vector<Event>& hostEvents = hostEvents_;
    std::vector<Event>& joinEvents = joinEvents_;
    const auto [host, join] = Pair();
    EXPECT_EQ(ConnApiStatus(host, TavvyFourCC("self"), nullptr, 0), 0);
    EXPECT_EQ(ConnApiStatus(join, TavvyFourCC("self"), nullptr, 0), 1);
    ASSERT_TRUE(tavvytest::RunUntil([&] { Pump(); },
                                    [&] { return GameStatus(host, 1) == CONNAPI_STATUS_ACTV && GameStatus(join, 0) == CONNAPI_STATUS_ACTV; }));
    EXPECT_NE(ConnApiGetClientList(host)->Clients[1].pGameLinkRef, nullptr) << "the game's link to bob";
    EXPECT_TRUE(ConnApiGetClientList(join)->Clients[0].GameInfo.uConnFlags & CONNAPI_CONNFLAG_CONNECTED);
    const std::vector<Event> expected = {{1, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_INIT, CONNAPI_STATUS_CONN},
                                         {1, CONNAPI_CBTYPE_VOIPEVENT, CONNAPI_STATUS_INIT, CONNAPI_STATUS_CONN},
                                         {1, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_CONN, CONNAPI_STATUS_ACTV}};
    EXPECT_EQ(hostEvents, expected) << "voice stays connecting: the process's one voice engine hears only its own probes";
    EXPECT_EQ(joinEvents.size(), 3u);

    // The joiner leaves: the host's link goes silent and is torn down after the link time-out.
    ConnApiDisconnect(join);
    hostEvents.clear();
    ASSERT_TRUE(tavvytest::RunUntil(
        [&] {
            ConnApiUpdate(host);
            CommUDPEvent(nullptr, 0, nullptr);
            UdpNow() += 100;
        },
        [&] { return GameStatus(host, 1) == CONNAPI_STATUS_DISC; }));
    const std::vector<Event> lost = {{1, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_DISC, CONNAPI_STATUS_DEST},
                                     {1, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_ACTV, CONNAPI_STATUS_DISC}};
    EXPECT_EQ(hostEvents, lost);
}

TEST_F(ConnApi, AConnectAttemptThatTimesOutWithoutDemanglingIsGivenUp) {
    ConnApiRefT* host = Unanswered();
    EXPECT_EQ(GameStatus(host, 1), CONNAPI_STATUS_CONN);
    // A manager that runs all the while: passes 100 ms apart.
    for (int pass = 0; pass < 100; ++pass) {
        UdpNow() += 100;
        ConnApiUpdate(host);
    }
    EXPECT_EQ(GameStatus(host, 1), CONNAPI_STATUS_CONN) << "10000 ms is not yet past the time-out";
    UdpNow() += 1;
    ConnApiUpdate(host);
    EXPECT_EQ(GameStatus(host, 1), CONNAPI_STATUS_DISC);
    EXPECT_EQ(ConnApiGetClientList(host)->Clients[1].pGameUtilRef, nullptr);
}

// Time-outs count only the time the manager ran: after a stall (no pass for
// longer than the time-out, the thread not scheduled or the process
// stopped, nothing read meanwhile) an attempt still connecting gets the
// whole connect time-out from the resume, and (below) a live link whose peer
// was stalled with it is kept, its peer's packets read in the passes that
// follow.
TEST_F(ConnApi, AStallOfTheManagerItselfEndsNoConnectAttempt) {
    ConnApiRefT* host = Unanswered();
    ASSERT_EQ(GameStatus(host, 1), CONNAPI_STATUS_CONN);
    UdpNow() += 30000;
    ConnApiUpdate(host);
    EXPECT_EQ(GameStatus(host, 1), CONNAPI_STATUS_CONN) << "the stall does not count towards the connect time-out";
    int32_t passes = 0;
    while (GameStatus(host, 1) == CONNAPI_STATUS_CONN && passes < 200) {
        UdpNow() += 100;
        ConnApiUpdate(host);
        ++passes;
    }
    EXPECT_EQ(GameStatus(host, 1), CONNAPI_STATUS_DISC);
    EXPECT_EQ(passes, 101) << "the whole time-out of running from the resume, then no more";
}

TEST_F(ConnApi, AStallOfTheManagerItselfEndsNoLiveLink) {
    const auto [host, join] = Pair();
    ASSERT_TRUE(tavvytest::RunUntil([&] { Pump(); },
                                    [&] { return GameStatus(host, 1) == CONNAPI_STATUS_ACTV && GameStatus(join, 0) == CONNAPI_STATUS_ACTV; }));
    UdpNow() += 20000;
    // Past the link time-out again in passes 100 ms apart: the links carry
    // their keep-alives.
    for (int pass = 0; pass < 200; ++pass) {
        Pump();
        UdpNow() += 100;
        ASSERT_EQ(GameStatus(host, 1), CONNAPI_STATUS_ACTV) << "the host's link, pass " << pass;
        ASSERT_EQ(GameStatus(join, 0), CONNAPI_STATUS_ACTV) << "the joiner's link, pass " << pass;
    }
}

TEST_F(ConnApi, ABlockedDirectPathIsDemangledAndReconnects) {
    vexortest::FakeDemanglerServer demangler;
    ASSERT_TRUE(demangler.Start());
    ConnApiSetDemanglerPort(demangler.HttpPort());
    const uint16_t portA = static_cast<uint16_t>(tavvytest::FreeLoopbackPort());
    const uint16_t portB = static_cast<uint16_t>(tavvytest::FreeLoopbackPort());
    const uint16_t dead = static_cast<uint16_t>(tavvytest::FreeLoopbackPort());
    std::vector<Event> eventsA;
    std::vector<Event> eventsB;
    ConnApiRefT* managers[2];
    const char* names[2] = {"alice", "bob"};
    const uint16_t ports[2] = {portA, portB};
    std::vector<Event>* events[2] = {&eventsA, &eventsB};
    for (int side = 0; side < 2; ++side) {
        managers[side] = ConnApiCreate2(ports[side], 2, RecordEvent, events[side], CommUDPConstructTransport);
        managers_.push_back(managers[side]);
        ConnApiControl(managers[side], TavvyFourCC("auto"), 0, 0, nullptr);
        ConnApiControl(managers[side], TavvyFourCC("vset"), 0, 0, nullptr);  // the stub's voice never connects
        ConnApiControl(managers[side], TavvyFourCC("peer"), 1, 0, nullptr);
        ConnApiControl(managers[side], TavvyFourCC("dsrv"), 0, 0, const_cast<char*>("127.0.0.1"));
        ConnApiOnline(managers[side], "Racer", names[side], nullptr);
        EXPECT_EQ(ConnApiStatus(managers[side], TavvyFourCC("mngl"), nullptr, 0), 1) << "the demangler was made";
    }
    // Each side knows the other only at a port where nobody listens.
    const ConnApiUserInfoT viewA[2] = {User("alice", 1, 0, 0), User("bob", 2, portA, dead)};
    const ConnApiUserInfoT viewB[2] = {User("alice", 1, portB, dead), User("bob", 2, 0, 0)};
    ConnApiConnect(managers[0], viewA, 2, 0x99);
    ConnApiConnect(managers[1], viewB, 2, 0x99);
    Pump();
    EXPECT_EQ(GameStatus(managers[0], 1), CONNAPI_STATUS_CONN);
    // Past the attempt's time-out, in passes 100 ms apart.
    for (int pass = 0; pass <= 100; ++pass) {
        UdpNow() += 100;
        Pump();
    }
    // While both sides reconnect, the test clock moves on by a second now and
    // then, so that a connect request sent before its peer listened is sent
    // again (a few times within the attempt's 10 s). Each step waits for two
    // pumps and two finished polls of the receive thread, so that whatever
    // was sent since the last step has been read by either reader.
    const auto passes = [] { return SocketInfo(nullptr, TavvyFourCC("rpas"), 0, nullptr, 0); };
    int32_t passesAtStep = passes();
    int pumpsSinceStep = 0;
    auto creep = [&] {
        Pump();
        ++pumpsSinceStep;
        if (GameStatus(managers[0], 1) == CONNAPI_STATUS_CONN && GameStatus(managers[1], 0) == CONNAPI_STATUS_CONN &&
            pumpsSinceStep >= 2 && passes() - passesAtStep >= 2) {
            UdpNow() += 1100;
            passesAtStep = passes();
            pumpsSinceStep = 0;
        }
    };
    ASSERT_TRUE(tavvytest::RunUntil(creep,
                                    [&] { return GameStatus(managers[0], 1) == CONNAPI_STATUS_ACTV && GameStatus(managers[1], 0) == CONNAPI_STATUS_ACTV; }))
        << "statuses " << GameStatus(managers[0], 1) << " and " << GameStatus(managers[1], 0) << ", demangler requests "
        << demangler.Requests().size() << ", probes " << demangler.Probes().size() << ", events " << testing::PrintToString(eventsA)
        << " and " << testing::PrintToString(eventsB) << " at " << UdpNow().load() << "; ports " << portA << " "
        << portB << ", learned " << ConnApiGetClientList(managers[0])->Clients[1].GameInfo.uRemotePort << " "
        << ConnApiGetClientList(managers[1])->Clients[0].GameInfo.uRemotePort;
    const ConnApiClientT& bob = ConnApiGetClientList(managers[0])->Clients[1];
    EXPECT_EQ(bob.GameInfo.uRemotePort, portB) << "the port the demangler saw bob's probes come from";
    EXPECT_TRUE(bob.GameInfo.uConnFlags & CONNAPI_CONNFLAG_DEMANGLED);
    const std::vector<int32_t> path = {CONNAPI_STATUS_INIT, CONNAPI_STATUS_CONN, CONNAPI_STATUS_MNGL, CONNAPI_STATUS_INIT,
                                       CONNAPI_STATUS_CONN, CONNAPI_STATUS_ACTV};
    std::vector<int32_t> seen = {CONNAPI_STATUS_INIT};
    for (const Event& event : eventsA) {
        EXPECT_EQ(event.from, seen.back()) << "events chain without gaps";
        seen.push_back(event.to);
    }
    EXPECT_EQ(seen, path);
    // The successful outcome is reported to the demangler once the link is up.
    ASSERT_TRUE(tavvytest::RunUntil([&] { Pump(); }, [&] {
        int reports = 0;
        for (const auto& request : demangler.Requests())
            reports += request.mPath == "/connectionStatus" ? 1 : 0;
        return reports >= 2;
    }));
    for (ConnApiRefT* ref : managers)
        ConnApiDisconnect(ref);
    demangler.Stop();
    ConnApiSetDemanglerPort(3658);
}

TEST_F(ConnApi, RemovalRenumbersOrKeepsTheSlotAndSparesTheLocalClient) {
    std::vector<Event> events;
    ConnApiRefT* ref = Make("alice", &events);
    ConnApiControl(ref, TavvyFourCC("type"), 0, 0, nullptr);  // no links: the list alone
    ConnApiControl(ref, TavvyFourCC("rcbk"), 1, 0, nullptr);
    ConnApiControl(ref, TavvyFourCC("type"), 3, 0, nullptr);
    const ConnApiUserInfoT view[4] = {User("carol", 0, 0, 0), User("alice", 0, 0, 0), User("bob", 0, 0, 0), User("dave", 0, 0, 0)};
    ConnApiHost(ref, view, 4, 1);
    const ConnApiClientListT* list = ConnApiGetClientList(ref);
    EXPECT_EQ(list->Clients[0].UserInfo.uClientId, 1u) << "automatic ids in list order";
    EXPECT_EQ(list->Clients[3].UserInfo.uClientId, 4u);
    EXPECT_EQ(ConnApiRemoveClient2(ref, "ALICE", 0), 1) << "found without case, but never removed";
    EXPECT_EQ(list->iNumClients, 4);
    EXPECT_EQ(ConnApiRemoveClient2(ref, "nobody", 0), -1);

    events.clear();
    ConnApiRemoveClient(ref, nullptr, 0);  // carol: the gap closes
    EXPECT_EQ(list->iNumClients, 3);
    EXPECT_STREQ(list->Clients[0].UserInfo.strName, "alice");
    EXPECT_STREQ(list->Clients[2].UserInfo.strName, "dave");
    EXPECT_FALSE(list->Clients[3].bAllocated);
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("self"), nullptr, 0), 0) << "the local index follows";
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("mplr"), nullptr, 0), 3);
    ASSERT_EQ(events.size(), 2u) << "removal events for both kinds";
    EXPECT_EQ(events[0].index, 0);

    ConnApiRemoveClient2(ref, "bob", 0);  // keeps the slot
    EXPECT_FALSE(list->Clients[1].bAllocated);
    EXPECT_STREQ(list->Clients[2].UserInfo.strName, "dave") << "the others keep their indices";
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("mplr"), nullptr, 0), 3);
    EXPECT_EQ(ConnApiAddClient2(ref, &view[2], 2), -3) << "slot in use";
    EXPECT_EQ(ConnApiAddClient2(ref, &view[2], 9), -3) << "outside the list";
    EXPECT_EQ(ConnApiAddClient2(ref, &view[2], 1), 0);
    EXPECT_EQ(list->Clients[1].UserInfo.uClientId, 5u) << "the automatic ids go on";
}

TEST_F(ConnApi, SelectorsAndGameStates) {
    std::vector<Event> events;
    ConnApiRefT* ref = Make("alice", &events, 8);
    struct Control {
        const char* selector;
        int32_t value;
        int32_t result;
        const char* status;
        int32_t after;
    } controls[] = {
        {"ctim", 9999, -1, nullptr, 0},
        {"gprt", 4000, 0, "gprt", 4000},
        {"vprt", 6001, 0, "vprt", 6001},
        {"lbuf", 2048, 0, "lbuf", 2048},
        {"dtim", 15000, 0, "dtim", 15000},
        {"nmsk", 0x7FFFFF00, 0, "nmsk", 0x7FFFFF00},
        {"peer", 1, 0, "peer", 1},
        {"vset", 0, 0, "type", 1},
        {"mwid", 500, 0, "mwid", 500},
        {"xxxx", 0, -1, "xxxx", -1},
    };
    for (const Control& entry : controls) {
        const int32_t selector = TavvyFourCC(*reinterpret_cast<const char(*)[5]>(entry.selector));
        EXPECT_EQ(ConnApiControl(ref, selector, entry.value, 0, nullptr), entry.result) << entry.selector;
        if (entry.status != nullptr) {
            EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC(*reinterpret_cast<const char(*)[5]>(entry.status)), nullptr, 0), entry.after)
                << entry.selector;
        }
    }
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("host"), nullptr, 0), -1) << "no clients yet";
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("ingm"), nullptr, 0), 0);
    const ConnApiUserInfoT view[2] = {User("alice", 0, 0, 0), User("bob", 0, 0, 0)};
    ConnApiHost(ref, view, 2, 1);
    char host[32] = "";
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("host"), host, sizeof(host)), 1);
    EXPECT_STREQ(host, "alice");
    ConnApiConnect(ref, view, 1, 2);
    EXPECT_EQ(ConnApiGetClientList(ref)->iNumClients, 2) << "a second game start without leaving is ignored";
    ConnApiStart(ref);
    ConnApiStop(ref);
    ConnApiRematch(ref);
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("ingm"), nullptr, 0), 1);
    EXPECT_EQ(ConnApiControl(ref, TavvyFourCC("dist"), 8, 0, nullptr), -1);
    EXPECT_EQ(ConnApiControl(ref, TavvyFourCC("dist"), 1, 0, host), 0) << "kept, never read";

    ConnApiCallbackT callback = nullptr;
    uint32_t small = 0;
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("cbfp"), &small, sizeof(small)), -1) << "a pointer-sized buffer";
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("cbfp"), &callback, sizeof(callback)), 0);
    EXPECT_EQ(callback, RecordEvent);
    std::vector<Event> extra;
    for (int32_t slot = 1; slot < 8; ++slot)
        EXPECT_EQ(ConnApiAddCallback(ref, RecordEvent, &extra), slot);
    EXPECT_EQ(ConnApiAddCallback(ref, RecordEvent, &events), -4);
    EXPECT_EQ(ConnApiRemoveCallback(ref, RecordEvent, &events), -5);
    EXPECT_EQ(ConnApiRemoveCallback(ref, RecordEvent, &extra), 1);

    events.clear();
    ConnApiDisconnect(ref);
    const std::vector<Event> torn = {{1, CONNAPI_CBTYPE_GAMEEVENT, CONNAPI_STATUS_DISC, CONNAPI_STATUS_DEST}};
    EXPECT_EQ(events, torn) << "a client with an input distribution reports its teardown";
    EXPECT_EQ(extra.size(), 6u) << "every filled slot hears it";
    EXPECT_EQ(ConnApiStatus(ref, TavvyFourCC("ingm"), nullptr, 0), 0);
    EXPECT_EQ(ConnApiAddClient(ref, &view[0]), -1) << "not in a game";
}

}  // namespace
