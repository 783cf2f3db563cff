// Decodes arbitrary bytes into the every-kind record, the framework records
// the server's components share, the redirector's answers and the login
// replies, with and without a string buffer, and checks that a decode
// allocates at most a fixed multiple of its payload and gives every block
// back, that member tables and visit functions decode and encode alike, and
// that a record decoded again ends as a new one where its decode sets every
// member.
#include "authentication.h"
#include "census.h"
#include "everykind.h"
#include "qosdatatypes.h"
#include "redirector.h"
#include "userdefines.h"
#include "userextendeddatatypes.h"

#include "FuzzAllocator.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/tdf/tdflayout.h"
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
    makeRecord<Vexor::Authentication::LoginResponse>, makeRecord<Vexor::Authentication::FullLoginResponse>,
    makeRecord<Vexor::Authentication::ListDeviceAccountsResponse>, makeRecord<Vexor::Sample::Picks>,
};

bool decodeInto(std::vector<uint8_t>& payload, Vexor::Tdf& record, bool useStringBuffer, bool useLayouts) {
    Vexor::RawBuffer buffer(payload.data(), static_cast<uint32_t>(payload.size()));
    buffer.put(static_cast<uint32_t>(payload.size()));
    Vexor::HeatDecoder decoder(nullptr, useStringBuffer,
                               useStringBuffer ? static_cast<uint32_t>(payload.size()) : 0);
    decoder.setUseMemberLayouts(useLayouts);
    return decoder.decode(&buffer, &record);
}

std::vector<uint8_t> encodeOf(const Vexor::Tdf& record, bool useLayouts) {
    Vexor::RawBuffer out(0u);
    Vexor::HeatEncoder encoder;
    encoder.setUseMemberLayouts(useLayouts);
    encoder.encode(&out, &record);
    return std::vector<uint8_t>(out.data(), out.tail());
}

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
                bool byTable = decodeInto(payload, *record, useStringBuffer, true);
                if (allocator.mBytes > kBytesPerPayloadByte * size + kFixedAllowance)
                    abort();
                std::vector<uint8_t> written = encodeOf(*record, true);
                if (written != encodeOf(*record, false))
                    abort();
                std::unique_ptr<Vexor::Tdf> visited = make();
                if (decodeInto(payload, *visited, useStringBuffer, false) != byTable || encodeOf(*visited, true) != written)
                    abort();
                // Decoded again over the first decode, lists of records keeping their elements.
                bool again = decodeInto(payload, *record, useStringBuffer, true);
                if (record->getMemberLayout()->decodeSetsAll && (again != byTable || encodeOf(*record, true) != written))
                    abort();
            }
            if (allocator.mLive != 0)
                abort();
        }
    }
    return 0;
}
