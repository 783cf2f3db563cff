// What the record fuzz targets share: the record classes of a set of
// registries, and the round trip every decoded record must survive.
#pragma once

#include "FuzzAllocator.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/protocol/printencoder.h"
#include "VexorSDK/shared/framework/tdf/tdfcopier.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace vexorfuzz {

typedef const Vexor::TdfRecordInfo* (*RecordRegistry)(uint32_t&);

inline std::vector<const Vexor::TdfRecordInfo*> recordsOf(std::initializer_list<RecordRegistry> registries) {
    std::vector<const Vexor::TdfRecordInfo*> all;
    for (RecordRegistry registry : registries) {
        uint32_t count = 0;
        const Vexor::TdfRecordInfo* infos = registry(count);
        for (uint32_t i = 0; i < count; ++i)
            all.push_back(&infos[i]);
    }
    return all;
}

inline std::vector<uint8_t> encode(const Vexor::Tdf& record) {
    Vexor::RawBuffer buffer(256u);
    Vexor::HeatEncoder encoder;
    if (!encoder.encode(&buffer, &record))
        abort();
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

inline bool decode(std::vector<uint8_t>& bytes, Vexor::Tdf& record, bool useStringBuffer) {
    Vexor::RawBuffer buffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    buffer.put(static_cast<uint32_t>(bytes.size()));
    Vexor::HeatDecoder decoder(nullptr, useStringBuffer, useStringBuffer ? static_cast<uint32_t>(bytes.size()) : 0);
    return decoder.decode(&buffer, &record);
}

inline void ignoreLine(const char*) {}

// False for inputs outside 1 byte to 16 KiB; otherwise installs the measuring
// allocator and silences the log, whose proxy lines would drown the fuzzer's.
inline bool beginInput(size_t size) {
    if (size < 1 || size > 1 << 14)
        return false;
    static MeasuringAllocator allocator;
    Vexor::Allocator::setAllocator(&allocator);
    Vexor::Debug::SetLoggingHook(nullptr, nullptr);
    return true;
}

// Decodes `size` bytes into a new record of `info`, with and without a string
// buffer; whatever decodes is printed, copied both ways (by clone and by the
// copier into a new record) and encoded again, and every copy and a decode of
// that encoding must encode alike.
inline void roundTrip(const Vexor::TdfRecordInfo& info, const uint8_t* data, size_t size) {
    const Vexor::MemoryGroupId group = Vexor::MEM_GROUP_FRAMEWORK_TEMP;
    for (bool useStringBuffer : {false, true}) {
        std::vector<uint8_t> payload(data, data + size);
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
}

}  // namespace vexorfuzz
