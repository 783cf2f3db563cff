// Encoding and decoding helpers for the Heat tests.
#pragma once

#include "VexorSDK/shared/framework/protocol/heatdecoder.h"
#include "VexorSDK/shared/framework/protocol/heatencoder.h"
#include "VexorSDK/shared/framework/util/rawbuffer.h"

#include "RecordsTestSupport.h"

#include <string>
#include <vector>

namespace VexorTest {

inline std::vector<uint8_t> encodeRecord(const Vexor::Tdf& record, bool* ok = nullptr) {
    Vexor::RawBuffer buffer(64u);
    Vexor::HeatEncoder encoder;
    bool result = encoder.encode(&buffer, &record);
    if (ok)
        *ok = result;
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}

// Hexadecimal pairs as hexText prints them, from a text typed by hand.
inline std::string expect(const std::string& text) {
    std::vector<uint8_t> bytes = hexBytes(text);
    return hexText(bytes.data(), bytes.size());
}

// Hexadecimal pairs of a text and its terminator, for hand-written fixtures.
inline std::string textHex(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text + std::string(1, '\0')) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
        out += ' ';
    }
    return out;
}

inline std::string encodeHex(const Vexor::Tdf& record) {
    std::vector<uint8_t> bytes = encodeRecord(record);
    return hexText(bytes.data(), bytes.size());
}

// Decodes bytes (copied into `storage`, which must outlive the record when no
// string buffer is used).
inline bool decodeBytes(std::vector<uint8_t>& storage, Vexor::Tdf& record, bool useStringBuffer = false,
                        int32_t* errors = nullptr) {
    Vexor::RawBuffer buffer(storage.data(), static_cast<uint32_t>(storage.size()));
    buffer.put(static_cast<uint32_t>(storage.size()));
    Vexor::HeatDecoder decoder(nullptr, useStringBuffer, useStringBuffer ? static_cast<uint32_t>(storage.size()) : 0);
    bool result = decoder.decode(&buffer, &record);
    if (errors)
        *errors = decoder.getErrorCount();
    return result;
}

}  // namespace VexorTest
