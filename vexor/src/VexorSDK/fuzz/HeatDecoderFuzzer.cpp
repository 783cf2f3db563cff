// Decodes arbitrary bytes into the every-kind record, the framework records
// the server's components share and the redirector's answers, with and without a string buffer,
// and checks that a decode allocates at most a fixed multiple of its payload
// and gives every block back.
#include "census.h"
#include "everykind.h"
#include "qosdatatypes.h"
#include "redirector.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"

#include "FuzzAllocator.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using vexorfuzz::MeasuringAllocator;

// Bytes a decode may allocate per payload byte: an unterminated string of
// capacity 257 costs three payload bytes, a list element one.
constexpr uint64_t kBytesPerPayloadByte = 1024;
constexpr uint64_t kFixedAllowance = 64 * 1024;

template <typename T>
std::unique_ptr<Vexor::Tdf> makeRecord() {
    return std::unique_ptr<Vexor::Tdf>(new T(Vexor::MEM_GROUP_FRAMEWORK_TEMP));
}

// The records an input is decoded into, one after the other.
const std::function<std::unique_ptr<Vexor::Tdf>()> kRecords[] = {
    makeRecord<Vexor::Sample::Every>,      makeRecord<Vexor::UserData>,
    makeRecord<Vexor::UserDataResponse>,   makeRecord<Vexor::LookupUsersRequest>,
    makeRecord<Vexor::QosConfigInfo>,      makeRecord<Vexor::NetworkInfo>,
    makeRecord<Vexor::GeoLocationData>,    makeRecord<Vexor::Wire::CensusMap>,
    makeRecord<Vexor::Redirector::ServerInstanceInfo>, makeRecord<Vexor::Redirector::ServerInstanceError>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static MeasuringAllocator allocator;
    Vexor::Allocator::setAllocator(&allocator);
    std::vector<uint8_t> payload(data, data + size);
    for (const auto& make : kRecords) {
        for (bool useStringBuffer : {false, true}) {
            allocator.mBytes = 0;
            {
                std::unique_ptr<Vexor::Tdf> record = make();
                Vexor::RawBuffer buffer(payload.data(), static_cast<uint32_t>(payload.size()));
                buffer.put(static_cast<uint32_t>(payload.size()));
                Vexor::HeatDecoder decoder(nullptr, useStringBuffer,
                                           useStringBuffer ? static_cast<uint32_t>(size) : 0);
                decoder.decode(&buffer, record.get());
                if (allocator.mBytes > kBytesPerPayloadByte * size + kFixedAllowance)
                    abort();
                Vexor::RawBuffer out(0u);
                Vexor::HeatEncoder encoder;
                encoder.encode(&out, record.get());
            }
            if (allocator.mLive != 0)
                abort();
        }
    }
    return 0;
}
