#include "TavvySDK/crypt/crypt.h"

#include <cstring>

namespace {

inline uint32_t Sha1Rotate(uint32_t value, uint32_t bits) {
    return (value << bits) | (value >> (32 - bits));
}

void _CryptSha1ProcessBlock(uint32_t* words, const uint8_t* block) {
    uint32_t w[80];
    for (int32_t index = 0; index < 16; ++index)
        w[index] = (static_cast<uint32_t>(block[index * 4]) << 24) |
                   (static_cast<uint32_t>(block[index * 4 + 1]) << 16) |
                   (static_cast<uint32_t>(block[index * 4 + 2]) << 8) | static_cast<uint32_t>(block[index * 4 + 3]);
    for (int32_t index = 16; index < 80; ++index)
        w[index] = Sha1Rotate(w[index - 3] ^ w[index - 8] ^ w[index - 14] ^ w[index - 16], 1);
    uint32_t a = words[0], b = words[1], c = words[2], d = words[3], e = words[4];
    for (int32_t step = 0; step < 80; ++step) {
        uint32_t f;
        uint32_t k;
        if (step < 20) {
            f = d ^ (b & (c ^ d));
            k = 0x5a827999;
        } else if (step < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (step < 60) {
            f = (b & c) | (d & (b | c));
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t next = Sha1Rotate(a, 5) + f + e + k + w[step];
        e = d;
        d = c;
        c = Sha1Rotate(b, 30);
        b = a;
        a = next;
    }
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
    words[4] += e;
}

void _CryptSha1CopyHash(const uint32_t* words, uint8_t* output, uint32_t outputSize) {
    for (uint32_t index = 0; index < 20 && index < outputSize; ++index)
        output[index] = static_cast<uint8_t>(words[index / 4] >> (24 - 8 * (index % 4)));
}

}  // namespace

void CryptSha1Init(CryptSha1T* state) {
    state->uCount = 0;
    state->uBuffered = 0;
    state->aWords[0] = 0x67452301;
    state->aWords[1] = 0xefcdab89;
    state->aWords[2] = 0x98badcfe;
    state->aWords[3] = 0x10325476;
    state->aWords[4] = 0xc3d2e1f0;
}

void CryptSha1Update(CryptSha1T* state, const void* data, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (state->uBuffered != 0) {
        uint32_t take = 64 - state->uBuffered;
        if (take > length) {
            std::memcpy(state->aBuffer + state->uBuffered, bytes, length);
            state->uBuffered += length;
            return;
        }
        std::memcpy(state->aBuffer + state->uBuffered, bytes, take);
        _CryptSha1ProcessBlock(state->aWords, state->aBuffer);
        state->uCount += 64;
        state->uBuffered = 0;
        bytes += take;
        length -= take;
    }
    for (; length >= 64; bytes += 64, length -= 64) {
        _CryptSha1ProcessBlock(state->aWords, bytes);
        state->uCount += 64;
    }
    if (length > 0) {
        std::memcpy(state->aBuffer, bytes, length);
        state->uBuffered = length;
    }
}

void CryptSha1Final(CryptSha1T* state, void* output, uint32_t outputSize) {
    uint64_t bits = (static_cast<uint64_t>(state->uCount) + state->uBuffered) * 8u;
    uint32_t buffered = state->uBuffered;
    state->aBuffer[buffered++] = 0x80;
    if (buffered > 56) {
        std::memset(state->aBuffer + buffered, 0, 64 - buffered);
        _CryptSha1ProcessBlock(state->aWords, state->aBuffer);
        buffered = 0;
    }
    std::memset(state->aBuffer + buffered, 0, 56 - buffered);
    for (int32_t index = 0; index < 8; ++index)
        state->aBuffer[56 + index] = static_cast<uint8_t>(bits >> (56 - 8 * index));
    _CryptSha1ProcessBlock(state->aWords, state->aBuffer);
    state->uBuffered = 0;
    _CryptSha1CopyHash(state->aWords, static_cast<uint8_t*>(output), outputSize);
}
