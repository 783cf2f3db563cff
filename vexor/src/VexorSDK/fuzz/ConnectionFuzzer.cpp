// Arbitrary server bytes through the framed transport and the connection,
// with requests of several record types pending: each input is what the
// in-process connection stand-in hands a freshly connected client (no
// socket), the hub is pumped a bounded number of passes, the server side
// closes, then the connection is dropped. No single allocation may exceed
// the frame limits and every block must come back.
#include "example.h"
#include "wire.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/vexorconnection.h"
#include "VexorSDK/vexorhub.h"
#include "online/MemoryProtoSSL.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const uint32_t kMaxIncoming = 65536;

class LimitAllocator : public QX::Allocator::ICoreAllocator {
public:
    void* Alloc(uint32_t size, const char*, uint32_t) override {
        if (size > kMaxIncoming + 18 + 4096)
            abort();  // nothing the server sends may size a block beyond the frame limit
        ++mLive;
        return malloc(size ? size : 1);
    }
    void* Alloc(uint32_t size, const char* name, uint32_t flags, uint32_t, uint32_t) override {
        return Alloc(size, name, flags);
    }
    void Free(void* block, uint32_t) override {
        if (block)
            --mLive;
        free(block);
    }
    int64_t mLive = 0;
};

void Quiet(const char*, void*) {}

struct Callbacks {
    void onConnect(Vexor::VexorError error) { connected = error == Vexor::ERR_OK; }
    void onDisconnect(Vexor::VexorError) {}
    void onPoke(const Vexor::Example::PokeResponse*, const Vexor::Example::PokeError*, Vexor::VexorError,
                Vexor::JobId) {}
    void onVoid(Vexor::VexorError, Vexor::JobId) {}
    void onBlob(const Vexor::Wire::BlobRec*, Vexor::VexorError, Vexor::JobId) {}
    void onNotice(const Vexor::Example::PokeNotice*, uint32_t) {}
    bool connected = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LimitAllocator allocator;
    static bool started = [] {
        Vexor::Allocator::setAllocator(&allocator);
        Vexor::Debug::SetLoggingHook(&Quiet, nullptr);
        Vexor::ProtoFire::setSocketApi(vexortest::MemoryProtoSSL::socketApi());
        return true;
    }();
    (void)started;
    int64_t liveBefore = allocator.mLive;
    {
        vexortest::MemoryProtoSSL link;
        Vexor::VexorHub hub(2);
        Vexor::VexorConnection connection(hub, 1024, kMaxIncoming, 0, 131072);
        Callbacks callbacks;
        for (uint32_t user = 0; user < 2; ++user) {
            Vexor::Example::ExampleComponent::createComponent(connection.getComponentManager(user));
            static_cast<Vexor::Example::ExampleComponent*>(connection.getComponentManager(user)->getComponent(3))
                ->setPokeNoticeHandler(Vexor::Example::ExampleComponent::PokeNoticeCb(&callbacks, &Callbacks::onNotice));
        }
        auto pass = [&] { hub.getIdlerDispatcher().dispatch(&Vexor::Idler::idle, 0u, 0u); };
        connection.connect("memory", 1, false,
                           Vexor::VexorConnection::ConnectionFunctor(&callbacks, &Callbacks::onConnect),
                           Vexor::VexorConnection::ConnectionFunctor(&callbacks, &Callbacks::onDisconnect));
        for (int i = 0; i < 4 && !callbacks.connected; ++i)
            pass();
        if (!callbacks.connected)
            abort();
        Vexor::ComponentManager* manager = connection.getComponentManager(0);
        Vexor::Example::PokeRequest request(Vexor::MEM_GROUP_FRAMEWORK);
        auto* example = static_cast<Vexor::Example::ExampleComponent*>(manager->getComponent(3));
        for (int i = 0; i < 3; ++i)
            example->poke(request, Vexor::Example::ExampleComponent::PokeCb(&callbacks, &Callbacks::onPoke));
        manager->sendRequest(3, 2, nullptr,
                             Vexor::newJob<Vexor::RpcJob<void, void>>(
                                 "fuzz", 3, 2, Vexor::RpcJob<void, void>::FunctorType(&callbacks, &Callbacks::onVoid)),
                             Vexor::JobId(), 10000);
        manager->sendRequest(
            3, 3, nullptr,
            Vexor::newJob<Vexor::RpcJob<Vexor::Wire::BlobRec, void>>(
                "fuzz", 3, 3,
                Vexor::RpcJob<Vexor::Wire::BlobRec, void>::FunctorType(&callbacks, &Callbacks::onBlob)),
            Vexor::JobId(), 10000);
        link.serverWrite(data, size);
        // Every pass takes at least one header or payload, so this drains any input.
        for (size_t i = 0; i < 64 + size && link.pendingIncoming() != 0 && link.isConnected(); ++i)
            pass();
        link.serverClose();
        for (int i = 0; i < 4; ++i)
            pass();
        connection.disconnect();
        for (int i = 0; i < 3; ++i)
            hub.getScheduler()->idle(0, 0);
    }
    if (allocator.mLive != liveBefore)
        abort();  // a leaked job, record or buffer
    return 0;
}
