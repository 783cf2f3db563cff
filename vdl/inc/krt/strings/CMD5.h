// MD5 digests (RFC 1321). An accumulator is built or given Init, takes any
// number of AddData/AddStr/Add calls and is finished by one GetHash; it needs
// Init again before further use. Main thread only (AddStr lower-cases through
// a static scratch buffer).
#pragma once

#include <cstdint>

#include "krt/strings/THashValue.h"

namespace vdl {
namespace krt {

class IInputStream;

class CMD5 {
public:
    static constexpr unsigned kScratchSize = 1024;

    CMD5() { Init(); }

    void Init();
    void AddData(const void* data, unsigned length);
    // Hashes the first `length` characters of `text`; with `lowerCase`, 'A'..'Z'
    // are hashed as 'a'..'z' (other bytes unchanged). Any length is accepted.
    void AddStr(const char* text, unsigned length, bool lowerCase);
    // Reads up to `length` bytes from `stream` in pieces of 1024 and hashes
    // every byte read; stops at the first short piece. Returns the bytes hashed.
    unsigned Add(IInputStream* stream, unsigned length);
    // Finishes the digest and writes its 16 bytes.
    void GetHash(uint8_t digest[16]);
    void GetHash(THashValue<4>& digest);
    void End() {}

private:
    void Transform(const uint8_t block[64]);

    uint32_t mCountLow;
    uint32_t mCountHigh;
    uint32_t mState[4];
    uint8_t mBuffer[64];
};

// Digest of one buffer.
void ComputeMD5(const void* data, unsigned length, THashValue<4>& digest);

}  // namespace krt
}  // namespace vdl
