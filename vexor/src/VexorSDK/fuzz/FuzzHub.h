// What the fuzz targets that drive a started hub share: the network library
// as started and online with nothing to connect to, and the answer of a
// waiting request as the connection gives it.
#pragma once

#include "VexorSDK/rpcjob.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"
#include "VexorSDK/vexorhub.h"

#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstdint>
#include <vector>

namespace vexorfuzz {

inline int32_t Status(int32_t selector, int32_t, void*, int32_t) {
    if (selector == TavvyFourCC("vers"))
        return Vexor::VexorHub::TAVVY_VERSION;
    if (selector == TavvyFourCC("open"))
        return 1;
    return -1;
}
inline int32_t Control(int32_t, int32_t, int32_t, void*, void*) { return 0; }
inline int32_t Connect(const void*, const char*, int32_t) { return 0; }
inline int32_t Disconnect() { return 0; }
inline void Idle() {}
inline const char* Mac() { return ""; }
inline void Quiet(const char*, void*) {}

// Answers the request `id` as the connection answers a reply frame: the job
// leaves the scheduler, decodes the bytes into its record (or takes the
// error) and reports. The id is spent either way.
inline void Reply(Vexor::VexorHub* hub, Vexor::JobId& id, const std::vector<uint8_t>& bytes) {
    Vexor::JobScheduler* scheduler = hub->getScheduler();
    auto* job = id.get() != 0 ? dynamic_cast<Vexor::RpcJobBase*>(scheduler->getJob(id)) : nullptr;
    id = Vexor::JobId();
    if (job == nullptr)
        return;
    const Vexor::VexorError error =
        !bytes.empty() && (bytes[0] & 1) ? static_cast<Vexor::VexorError>(0x00020007) : Vexor::ERR_OK;
    std::vector<uint8_t> payload(bytes.empty() ? bytes.end() : bytes.begin() + 1, bytes.end());
    payload.reserve(1);
    const uint32_t size = static_cast<uint32_t>(payload.size());
    Vexor::RawBuffer buffer(payload.data(), size);
    buffer.put(size);
    const bool keepsTexts = job->hasClientProvidedReply();
    Vexor::HeatDecoder decoder(nullptr, keepsTexts, keepsTexts ? size : 0);
    scheduler->removeJob(job, false);
    job->handleReply(error, &decoder, &buffer);
    QX::Allocator::detail::DeleteObject(Vexor::jobAllocator(), job);
}

// Once per process: the hooks above, so that a hub starts without a network.
inline void installOfflineNetwork() {
    static const Vexor::VexorHub::NetworkHooks hooks = {&Status, &Control, &Connect, &Disconnect, &Idle, &Mac};
    static bool started = [] {
        SocketCreate(0);
        Vexor::VexorHub::setNetworkHooks(&hooks);
        return true;
    }();
    (void)started;
}

}  // namespace vexorfuzz
