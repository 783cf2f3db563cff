#include <gtest/gtest.h>

#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/netconn.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvyTestSupport.h"
#include "upnp/FakeUpnpGateway.h"

namespace {

uint32_t ManualTick(void* ref) {
    return *static_cast<uint32_t*>(ref);
}

struct IdleCounter {
    int calls = 0;
    uint32_t lastTick = 0;
};

void CountIdle(void* ref, uint32_t tick) {
    auto* counter = static_cast<IdleCounter*>(ref);
    ++counter->calls;
    counter->lastTick = tick;
}

TEST(NetConnStartup, StatusBeforeStartup) {
    EXPECT_EQ(NetConnStatus(TavvyFourCC("vers"), 0, nullptr, 0), 0x07070000);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("open"), 0, nullptr, 0), 0);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("conn"), 0, nullptr, 0), -1);
    EXPECT_EQ(NetConnControl(TavvyFourCC("maxp"), 1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(NetConnConnect(nullptr, nullptr, 0), 0) << "connect before start-up does nothing";
    EXPECT_EQ(NetConnShutdown(0), -1);
}

TEST(NetConnStartup, ComesOnlineAndShutsDownCleanly) {
    uint32_t now = 1000;
    NetTickSetSource(ManualTick, &now);
    // Coming online starts a gateway search: it must stay on loopback.
    vexortest::CLoopbackUdpService nobody;
    ASSERT_TRUE(nobody.Start());
    ProtoUpnpSetSearchAddress(0x7F000001u, nobody.Port());
    tavvytest::CountingAllocator allocator;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator);
    ASSERT_EQ(NetConnStartup(""), 0);
    TavvyMemGroupLeave();
    EXPECT_EQ(NetConnStartup(""), -1);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("open"), 0, nullptr, 0), 1);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("conn"), 0, nullptr, 0), 0);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("onln"), 0, nullptr, 0), 0);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("bbnd"), 0, nullptr, 0), 1);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("envi"), 0, nullptr, 0), 4);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("maxp"), 0, nullptr, 0), 1264) << "others pass to the socket layer";
    EXPECT_EQ(NetConnStatus(TavvyFourCC("zzzz"), 0, nullptr, 0), -1);
    EXPECT_EQ(NetConnControl(TavvyFourCC("scbs"), 0, 0, nullptr, nullptr), -1) << "unknown control";
    EXPECT_STREQ(NetConnMAC(), "") << "no hardware address is sent";

    IdleCounter counter;
    EXPECT_EQ(NetConnIdleAdd(CountIdle, &counter), 0);
    EXPECT_EQ(NetConnIdleAdd(CountIdle, &counter), -1) << "the same pair twice";
    NetConnIdle();
    EXPECT_EQ(counter.calls, 1) << "the first run goes ahead";
    now += 3;
    NetConnIdle();
    EXPECT_EQ(counter.calls, 1) << "runs closer than 5 ms apart do nothing";
    now += 2;
    NetConnIdle();
    EXPECT_EQ(counter.calls, 2);
    EXPECT_EQ(counter.lastTick, now);

    ASSERT_EQ(NetConnConnect(nullptr, "peerport=3659", 0), 0);
    now += 5;
    NetConnIdle();
    EXPECT_EQ(NetConnStatus(TavvyFourCC("conn"), 0, nullptr, 0), TavvyFourCC("+onl"));
    EXPECT_EQ(NetConnStatus(TavvyFourCC("onln"), 0, nullptr, 0), 1);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("upnp"), 0, nullptr, 0), -1) << "no port mapping yet";
    NetConnDisconnect();
    EXPECT_EQ(NetConnStatus(TavvyFourCC("conn"), 0, nullptr, 0), 0);

    IdleCounter fillers[31];
    int added = 0;
    for (IdleCounter& filler : fillers)
        added += NetConnIdleAdd(CountIdle, &filler) == 0 ? 1 : 0;
    EXPECT_EQ(added, 29) << "32 slots: the update step, the port mapping, the counter and 29 more";
    EXPECT_EQ(NetConnIdleDel(CountIdle, &fillers[0]), 0);
    EXPECT_EQ(NetConnIdleDel(CountIdle, &fillers[0]), -1);

    EXPECT_EQ(NetConnShutdown(0), 0);
    EXPECT_EQ(NetConnStatus(TavvyFourCC("open"), 0, nullptr, 0), 0);
    now += 10;
    int before = counter.calls;
    NetConnIdle();
    EXPECT_EQ(counter.calls, before) << "shut-down empties the host idle list";
    EXPECT_EQ(NetConnShutdown(0), -1);
    EXPECT_EQ(allocator.Live(), 0u) << "start-up and the socket layer freed everything under their group";
    NetTickSetSource(nullptr, nullptr);
    ProtoUpnpSetSearchAddress(0xEFFFFFFAu, 1900);
    EXPECT_GE(nobody.ReceivedCount(), 0u);
}

// Coming online maps the peer port through the gateway ('upnp' macro), or
// only discovers it without a peer port ('dscg'). The gateway answers from its
// own thread, so the protocol's timeouts run on the real clock, as in the
// port-mapping tests: a hand-advanced clock let a busy machine's search time
// out before the gateway's answer arrived.
TEST(NetConnStartup, OnlineStartsThePortMapping) {
    for (bool withPort : {true, false}) {
        vexortest::FakeUpnpGateway gateway;
        ASSERT_TRUE(gateway.Start());
        ProtoUpnpSetSearchAddress(0x7F000001u, gateway.SearchPort());
        ASSERT_EQ(NetConnStartup(""), 0);
        ASSERT_NE(ProtoUpnpGetRef(), nullptr) << "start-up makes the port-mapping instance";
        ASSERT_EQ(NetConnConnect(nullptr, withPort ? "x=1 peerport=3659" : "", 0), 0);
        ProtoUpnpRefT* upnp = ProtoUpnpGetRef();
        const bool settled = tavvytest::RunUntil(
            [&] { NetConnIdle(); },
            [&] {
                // The macro starts only once the socket layer reports online,
                // so an idle instance before then has not settled yet.
                const bool done = withPort ? NetConnStatus(TavvyFourCC("upnp"), 0, nullptr, 0) != -1
                                           : ProtoUpnpStatus(upnp, TavvyFourCC("extn"), nullptr, 0) != 0;
                return done && ProtoUpnpStatus(upnp, TavvyFourCC("disc"), nullptr, 0) == 1 &&
                       ProtoUpnpStatus(upnp, TavvyFourCC("idle"), nullptr, 0) == 1 &&
                       ProtoUpnpStatus(upnp, TavvyFourCC("macr"), nullptr, 0) == 0;
            });
        EXPECT_TRUE(settled);
        if (withPort) {
            EXPECT_EQ(NetConnStatus(TavvyFourCC("upnp"), 0, nullptr, 0), 3659) << "the mapped external port";
            EXPECT_EQ(gateway.Mappings().count(3659), 1u);
        } else {
            EXPECT_EQ(NetConnStatus(TavvyFourCC("upnp"), 0, nullptr, 0), -1) << "discovery only, no mapping";
            EXPECT_TRUE(gateway.Mappings().empty());
            EXPECT_NE(ProtoUpnpStatus(upnp, TavvyFourCC("extn"), nullptr, 0), 0);
        }
        EXPECT_EQ(NetConnShutdown(0), 0);
        EXPECT_EQ(ProtoUpnpGetRef(), nullptr) << "shut-down releases the instance";
        gateway.Stop();
        ProtoUpnpSetSearchAddress(0xEFFFFFFAu, 1900);
    }
}

}  // namespace
