// A started hub for tests: stand-ins for the network library's start-up
// status, the bundle's "ServerEnvironment", a captured log and a virtual
// clock. The socket layer is created for the hub's connections.
#pragma once

#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/vexorhub.h"

#include "RecordsTestSupport.h"
#include "SchedulerTestSupport.h"
#include "online/FakeOnlineServer.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace VexorTest {

// Names of the allocations and frees, in order, besides the counting.
class TracingAllocator : public CountingAllocator {
public:
    void* Alloc(uint32_t size, const char* name, uint32_t flags) override {
        void* block = CountingAllocator::Alloc(size, name, flags);
        if (block) {
            mNames[block] = name ? name : "";
            mTrace.push_back("+" + mNames[block]);
        }
        return block;
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    void Free(void* block, uint32_t size) override {
        auto found = mNames.find(block);
        if (found != mNames.end()) {
            mTrace.push_back("-" + found->second);
            mNames.erase(found);
        }
        CountingAllocator::Free(block, size);
    }
    std::map<void*, std::string> mNames;
    std::vector<std::string> mTrace;
};

struct HubEnvironment {
    static int32_t& version() {
        static int32_t value = Vexor::VexorHub::TAVVY_VERSION;
        return value;
    }
    static int32_t& open() {
        static int32_t value = 1;
        return value;
    }
    static std::string*& serverEnvironment() {
        static std::string* value = nullptr;
        return value;
    }
    // The network's 'conn' status word: '+onl' online, '-dup' signed in
    // elsewhere, other words beginning with '-' failures, anything else not yet up.
    static int32_t& connStatus() {
        static int32_t value = TavvyFourCC("+onl");
        return value;
    }
    // NetConnConnect's parameter texts and the count of NetConnDisconnect calls.
    static std::vector<std::string>& connects() {
        static std::vector<std::string> value;
        return value;
    }
    static int32_t& disconnects() {
        static int32_t value = 0;
        return value;
    }
    static std::string& macText() {
        static std::string value;
        return value;
    }
    // The network's 'addr' status: the local IPv4 address in host order (none: all ones).
    static uint32_t& localAddr() {
        static uint32_t value = 0xFFFFFFFFu;
        return value;
    }
    static int32_t status(int32_t selector, int32_t, void*, int32_t) {
        if (selector == TavvyFourCC("vers"))
            return version();
        if (selector == TavvyFourCC("open"))
            return open();
        if (selector == TavvyFourCC("conn"))
            return connStatus();
        if (selector == TavvyFourCC("addr"))
            return static_cast<int32_t>(localAddr());
        return -1;
    }
    static int32_t control(int32_t, int32_t, int32_t, void*, void*) { return 0; }
    static int32_t connect(const void*, const char* params, int32_t) {
        connects().push_back(params ? params : "");
        return 0;
    }
    static int32_t disconnect() {
        ++disconnects();
        return 0;
    }
    static void idle() { NetConnIdle(); }
    static const char* mac() { return macText().c_str(); }
    static const char* bundle(const char* key, void*) {
        if (std::strcmp(key, "ServerEnvironment") == 0 && serverEnvironment())
            return serverEnvironment()->c_str();
        return nullptr;
    }
};

inline void CaptureHubLog(const char* text, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(text);
}

// Installs the stand-ins for its lifetime; the hub itself is the test's.
class HubFixtureBase {
public:
    HubFixtureBase() {
        SocketCreate(0);
        HubEnvironment::version() = Vexor::VexorHub::TAVVY_VERSION;
        HubEnvironment::open() = 1;
        HubEnvironment::serverEnvironment() = nullptr;
        HubEnvironment::connStatus() = TavvyFourCC("+onl");
        HubEnvironment::connects().clear();
        HubEnvironment::disconnects() = 0;
        HubEnvironment::macText().clear();
        HubEnvironment::localAddr() = 0xFFFFFFFFu;
        static const Vexor::VexorHub::NetworkHooks hooks = {&HubEnvironment::status,  &HubEnvironment::control,
                                                            &HubEnvironment::connect, &HubEnvironment::disconnect,
                                                            &HubEnvironment::idle,    &HubEnvironment::mac};
        Vexor::VexorHub::setNetworkHooks(&hooks);
        Vexor::VexorHub::setBundleValueFunction(&HubEnvironment::bundle, nullptr);
    }
    ~HubFixtureBase() {
        Vexor::VexorHub::setNetworkHooks(nullptr);
        Vexor::VexorHub::setBundleValueFunction(nullptr, nullptr);
        Vexor::Debug::SetLoggingHook(&Vexor::DefaultLogFunction, nullptr);
        HubEnvironment::serverEnvironment() = nullptr;
        SocketDestroy(0);
    }

    static Vexor::VexorHub::InitParameters Params() {
        Vexor::VexorHub::InitParameters params;
        std::strcpy(params.ClientName, "Vandrel iPhone");
        std::strcpy(params.ClientVersion, "1.0.3");
        std::strcpy(params.ClientSkuId, "vandrel-sku");
        std::strcpy(params.ServiceName, "vandrel-2011-iphone");
        return params;
    }
    Vexor::VexorError start(const Vexor::VexorHub::InitParameters& params) {
        return Vexor::VexorHub::initialize(&mHub, params, &mAllocator, &CaptureHubLog, &mLog);
    }
    void stop() {
        Vexor::VexorHub::shutdown(mHub);
        mHub = nullptr;
    }
    // One pass: every pumped loopback server at the virtual time, then the hub's idle.
    void pass() {
        for (vexortest::FakeOnlineServer* server : mPumped)
            server->pump(mClock.now());
        mHub->idle();
    }
    // Passes until `done` holds, at most maxPasses of them.
    bool pumpUntil(const std::function<bool()>& done, int maxPasses = 20000) {
        return PassUntil([this] { pass(); }, done, maxPasses);
    }
    // Starts the hub (plain, QoS off unless the parameters say otherwise) and
    // connects it to `server` through `redirector`; true once CONNECTED.
    bool startConnected(Vexor::VexorHub::InitParameters params, vexortest::FakeOnlineServer& redirector,
                        vexortest::FakeOnlineServer& server) {
        params.Secure = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = redirector.port();
        if (start(params) != Vexor::ERR_OK)
            return false;
        redirector.scriptRedirector("", 0x7F000001, server.port(), false);
        mHub->getConnectionManager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false);
        return pumpUntil([&] { return mHub->getUserState(0) == Vexor::VexorStateProvider::CONNECTED; });
    }
    bool logHas(const std::string& line) const {
        for (const std::string& each : mLog)
            if (each == line)
                return true;
        return false;
    }

    TracingAllocator mAllocator;
    ScopedDefaultAllocator mDefault{nullptr};
    VirtualClock mClock{5000};
    std::vector<std::string> mLog;
    Vexor::VexorHub* mHub = nullptr;
    // Servers that pass() pumps, in order; the test owns them.
    std::vector<vexortest::FakeOnlineServer*> mPumped;
};

}  // namespace VexorTest
