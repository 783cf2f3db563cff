// A started hub for tests: stand-ins for the network library's start-up
// status, the bundle's "ServerEnvironment", a captured log and a virtual
// clock. The socket layer is created for the hub's connections.
#pragma once

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorhub.h"

#include "RecordsTestSupport.h"
#include "SchedulerTestSupport.h"

#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstring>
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
    static int32_t status(int32_t selector, int32_t, void*, int32_t) {
        if (selector == 0x76657273)  // 'vers'
            return version();
        if (selector == 0x6F70656E)  // 'open'
            return open();
        return -1;
    }
    static int32_t control(int32_t, int32_t, int32_t, void*, void*) { return 0; }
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
        static const Vexor::VexorHub::NetworkHooks hooks = {&HubEnvironment::status, &HubEnvironment::control};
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
};

}  // namespace VexorTest
