// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320, same as zlib's crc32)
// used as hash and integrity check across the engine.
//
// Byte forms hash every byte. Text forms read each character as a signed 8-bit
// value: characters of 0x80 and above enter the CRC as 0x00, so texts that
// differ only in non-ASCII bytes hash alike (callers that need identity must
// compare the texts too). "Lower" forms additionally fold 'A'..'Z' to 'a'..'z'.
// Lengths are character counts; "length out" parameters are overwritten,
// "length in and out" parameters are increased. A null text counts as empty.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {

// Standard CRC-32 table; entry 1 is 0x77073096.
extern const uint32_t gCRC32Table[256];
// Maps 0x41..0x5A to 0x61..0x7A and every other 7-bit code to itself.
extern const uint8_t gLowerTable[128];

// Standard CRC of `length` bytes; 0 for length 0.
uint32_t ComputeCRC32(const uint8_t* data, uint32_t length);
// CRC of a NUL-terminated text; `length` receives the characters hashed.
uint32_t ComputeCRC32(const char* text, uint32_t& length);
// CRC of [begin, end); a NUL inside the range is hashed. `length` = end - begin.
uint32_t ComputeCRC32(const char* begin, const char* end, uint32_t& length);
uint32_t ComputeCRC32Lower(const char* text, uint32_t& length);
uint32_t ComputeCRC32Lower(const char* begin, const char* end, uint32_t& length);

// Extends the finished CRC `crc` over `text`: ConcatCRC32(ComputeCRC32(a), b)
// equals the CRC of a followed by b. `length` grows by the characters added.
uint32_t ConcatCRC32(uint32_t crc, const char* text, uint32_t& length);
uint32_t ConcatCRC32Lower(uint32_t crc, const char* text, uint32_t& length);

// Exact and folded CRC in one pass.
void ComputeCRC32Both(const char* text, uint32_t& length, uint32_t& exactCRC, uint32_t& foldedCRC);
void ComputeCRC32Both(const char* begin, const char* end, uint32_t& length, uint32_t& exactCRC,
                      uint32_t& foldedCRC);

// Runs the text over the raw `crcRegister` (no preset), then stores NOT register
// into it and returns that value.
uint32_t ComputeCRC32(const char* text, uint32_t& length, uint32_t& crcRegister);
// One byte step on the raw register, in place; no preset, no complement.
uint32_t ComputeCRC32(uint8_t byte, uint32_t& crcRegister);

// Running CRC register. No preset and no final complement: for a standard CRC
// set mCRC to 0xFFFFFFFF first and take ~mCRC at the end; to extend a finished
// CRC c, start from ~c.
class CRC32 {
public:
    CRC32() = default;
    explicit CRC32(uint32_t crcRegister) : mCRC(crcRegister) {}

    CRC32& Add(const uint8_t* data, uint32_t length);

    uint32_t mCRC = 0;
};

}  // namespace krt
}  // namespace vdl
