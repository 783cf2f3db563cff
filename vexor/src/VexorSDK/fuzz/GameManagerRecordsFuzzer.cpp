// The first byte picks a record of the game-manager schema; the rest is
// decoded into it with and without a string buffer, printed, copied both
// ways and encoded again. Whatever decoded must encode to bytes that decode
// to the same encoding again, and every copy must encode alike.
#include "gamemanager.h"

#include "FuzzAllocator.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/protocol/printencoder.h"
#include "VexorSDK/shared/framework/tdf/tdfcopier.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> encode(const Vexor::Tdf& record) {
    Vexor::RawBuffer buffer(256u);
    Vexor::HeatEncoder encoder;
    if (!encoder.encode(&buffer, &record))
        abort();
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

bool decode(std::vector<uint8_t>& bytes, Vexor::Tdf& record, bool useStringBuffer) {
    Vexor::RawBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    buffer.put(static_cast<uint32_t>(bytes.size()));
    Vexor::HeatDecoder decoder(nullptr, useStringBuffer, useStringBuffer ? static_cast<uint32_t>(bytes.size()) : 0);
    return decoder.decode(&buffer, &record);
}

void ignoreLine(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 14)
        return 0;
    static vexorfuzz::MeasuringAllocator allocator;
    Vexor::Allocator::setAllocator(&allocator);
    Vexor::Debug::SetLoggingHook(nullptr, nullptr);  // dropped list entries are logged
    uint32_t count = 0;
    const Vexor::TdfRecordInfo* infos = Vexor::Registry::gamemanagerRecords(count);
    const Vexor::TdfRecordInfo& info = infos[data[0] % count];
    const Vexor::MemoryGroupId group = Vexor::MEM_GROUP_FRAMEWORK_TEMP;
    for (bool useStringBuffer : {false, true}) {
        std::vector<uint8_t> payload(data + 1, data + size);
        Vexor::Tdf* record = info.create(group);
        if (record == nullptr)
            abort();
        if (decode(payload, *record, useStringBuffer)) {
            uint8_t block[1024];
            Vexor::RawBuffer printBuffer(block, sizeof(block));
            Vexor::PrintEncoder printer(&printBuffer, 1);
            printer.setLinePrinter(ignoreLine);
            printer.encode(&printBuffer, record);

            std::vector<uint8_t> first = encode(*record);
            for (bool onlyNeeded : {true, false}) {
                Vexor::Tdf* copy = info.create(group);
                Vexor::TdfCopier copier(onlyNeeded);
                copier.visit(*copy, *record);
                Vexor::Tdf* clone = record->clone(group, onlyNeeded);
                if (encode(*copy) != first || encode(*clone) != first)
                    abort();
                Vexor::destroyInGroup(group, clone);
                Vexor::destroyInGroup(group, copy);
            }
            Vexor::Tdf* again = info.create(group);
            std::vector<uint8_t> bytes = first;
            if (!decode(bytes, *again, false) || encode(*again) != first)
                abort();
            Vexor::destroyInGroup(group, again);
        }
        Vexor::destroyInGroup(group, record);
    }
    return 0;
}
