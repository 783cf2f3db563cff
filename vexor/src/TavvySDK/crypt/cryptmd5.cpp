/*
 * Computes the MD5 digest of data fed in pieces and writes it raw or as hex text. CryptMD5Init
 * sets the four chaining words, CryptMD5Update runs the transform over each full 64-byte block and
 * keeps the remainder in aBuffer, and CryptMD5Final adds the padding and the message length. The
 * byte count uCount also tells how full aBuffer is, so the two must stay in step. Final alters the
 * words and the buffer but not the count, so Init must come before the next message.
 */
#include "TavvySDK/crypt/crypt.h"

#include <cstring>

namespace {

const uint32_t kMD5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// bits must be 1 to 31, since 0 would shift value right by its full width, which is undefined. The
// steps below use 4 to 23.
inline uint32_t RotateLeft(uint32_t value, uint32_t bits) {
    return (value << bits) | (value >> (32 - bits));
}

// One MD5 step: a = b + ((a + f(b, c, d) + m + constant) <<< shift).
#define MD5_STEP(f, a, b, c, d, m, constant, shift)                 \
    a += f(b, c, d) + (m) + (constant);                               \
    a = RotateLeft(a, shift) + (b)
// Picks bits of y where x is 1 and bits of z where x is 0, without needing a NOT. MD5_G is the
// same choice with z as the selector.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

void _CryptMD5Transform(uint32_t* words, const uint8_t* block) {
    uint32_t m[16];
    // Building each word from single bytes gives little-endian words on any host and lets block
    // have any alignment, which matters because Update passes the caller's memory straight in.
    for (int32_t index = 0; index < 16; ++index)
        m[index] = static_cast<uint32_t>(block[index * 4]) | (static_cast<uint32_t>(block[index * 4 + 1]) << 8) |
                   (static_cast<uint32_t>(block[index * 4 + 2]) << 16) |
                   (static_cast<uint32_t>(block[index * 4 + 3]) << 24);
    uint32_t a = words[0], b = words[1], c = words[2], d = words[3];
    // The argument names rotate from step to step (a b c d, then d a b c) instead of the values
    // moving between variables. MD5_STEP expands to two statements, so it must not stand as the
    // unbraced body of an if or a loop. This first round takes the message words in order.
    MD5_STEP(MD5_F, a, b, c, d, m[0], kMD5Sines[0], 7);
    MD5_STEP(MD5_F, d, a, b, c, m[1], kMD5Sines[1], 12);
    MD5_STEP(MD5_F, c, d, a, b, m[2], kMD5Sines[2], 17);
    MD5_STEP(MD5_F, b, c, d, a, m[3], kMD5Sines[3], 22);
    MD5_STEP(MD5_F, a, b, c, d, m[4], kMD5Sines[4], 7);
    MD5_STEP(MD5_F, d, a, b, c, m[5], kMD5Sines[5], 12);
    MD5_STEP(MD5_F, c, d, a, b, m[6], kMD5Sines[6], 17);
    MD5_STEP(MD5_F, b, c, d, a, m[7], kMD5Sines[7], 22);
    MD5_STEP(MD5_F, a, b, c, d, m[8], kMD5Sines[8], 7);
    MD5_STEP(MD5_F, d, a, b, c, m[9], kMD5Sines[9], 12);
    MD5_STEP(MD5_F, c, d, a, b, m[10], kMD5Sines[10], 17);
    MD5_STEP(MD5_F, b, c, d, a, m[11], kMD5Sines[11], 22);
    MD5_STEP(MD5_F, a, b, c, d, m[12], kMD5Sines[12], 7);
    MD5_STEP(MD5_F, d, a, b, c, m[13], kMD5Sines[13], 12);
    MD5_STEP(MD5_F, c, d, a, b, m[14], kMD5Sines[14], 17);
    MD5_STEP(MD5_F, b, c, d, a, m[15], kMD5Sines[15], 22);
    // Second round: step k of the round, counted from 0, reads word (5k + 1) mod 16, giving 1, 6,
    // 11, 0 and so on.
    MD5_STEP(MD5_G, a, b, c, d, m[1], kMD5Sines[16], 5);
    MD5_STEP(MD5_G, d, a, b, c, m[6], kMD5Sines[17], 9);
    MD5_STEP(MD5_G, c, d, a, b, m[11], kMD5Sines[18], 14);
    MD5_STEP(MD5_G, b, c, d, a, m[0], kMD5Sines[19], 20);
    MD5_STEP(MD5_G, a, b, c, d, m[5], kMD5Sines[20], 5);
    MD5_STEP(MD5_G, d, a, b, c, m[10], kMD5Sines[21], 9);
    MD5_STEP(MD5_G, c, d, a, b, m[15], kMD5Sines[22], 14);
    MD5_STEP(MD5_G, b, c, d, a, m[4], kMD5Sines[23], 20);
    MD5_STEP(MD5_G, a, b, c, d, m[9], kMD5Sines[24], 5);
    MD5_STEP(MD5_G, d, a, b, c, m[14], kMD5Sines[25], 9);
    MD5_STEP(MD5_G, c, d, a, b, m[3], kMD5Sines[26], 14);
    MD5_STEP(MD5_G, b, c, d, a, m[8], kMD5Sines[27], 20);
    MD5_STEP(MD5_G, a, b, c, d, m[13], kMD5Sines[28], 5);
    MD5_STEP(MD5_G, d, a, b, c, m[2], kMD5Sines[29], 9);
    MD5_STEP(MD5_G, c, d, a, b, m[7], kMD5Sines[30], 14);
    MD5_STEP(MD5_G, b, c, d, a, m[12], kMD5Sines[31], 20);
    // Third round: step k reads word (3k + 5) mod 16, giving 5, 8, 11, 14, 1.
    MD5_STEP(MD5_H, a, b, c, d, m[5], kMD5Sines[32], 4);
    MD5_STEP(MD5_H, d, a, b, c, m[8], kMD5Sines[33], 11);
    MD5_STEP(MD5_H, c, d, a, b, m[11], kMD5Sines[34], 16);
    MD5_STEP(MD5_H, b, c, d, a, m[14], kMD5Sines[35], 23);
    MD5_STEP(MD5_H, a, b, c, d, m[1], kMD5Sines[36], 4);
    MD5_STEP(MD5_H, d, a, b, c, m[4], kMD5Sines[37], 11);
    MD5_STEP(MD5_H, c, d, a, b, m[7], kMD5Sines[38], 16);
    MD5_STEP(MD5_H, b, c, d, a, m[10], kMD5Sines[39], 23);
    MD5_STEP(MD5_H, a, b, c, d, m[13], kMD5Sines[40], 4);
    MD5_STEP(MD5_H, d, a, b, c, m[0], kMD5Sines[41], 11);
    MD5_STEP(MD5_H, c, d, a, b, m[3], kMD5Sines[42], 16);
    MD5_STEP(MD5_H, b, c, d, a, m[6], kMD5Sines[43], 23);
    MD5_STEP(MD5_H, a, b, c, d, m[9], kMD5Sines[44], 4);
    MD5_STEP(MD5_H, d, a, b, c, m[12], kMD5Sines[45], 11);
    MD5_STEP(MD5_H, c, d, a, b, m[15], kMD5Sines[46], 16);
    MD5_STEP(MD5_H, b, c, d, a, m[2], kMD5Sines[47], 23);
    // Fourth round: step k reads word 7k mod 16, giving 0, 7, 14, 5.
    MD5_STEP(MD5_I, a, b, c, d, m[0], kMD5Sines[48], 6);
    MD5_STEP(MD5_I, d, a, b, c, m[7], kMD5Sines[49], 10);
    MD5_STEP(MD5_I, c, d, a, b, m[14], kMD5Sines[50], 15);
    MD5_STEP(MD5_I, b, c, d, a, m[5], kMD5Sines[51], 21);
    MD5_STEP(MD5_I, a, b, c, d, m[12], kMD5Sines[52], 6);
    MD5_STEP(MD5_I, d, a, b, c, m[3], kMD5Sines[53], 10);
    MD5_STEP(MD5_I, c, d, a, b, m[10], kMD5Sines[54], 15);
    MD5_STEP(MD5_I, b, c, d, a, m[1], kMD5Sines[55], 21);
    MD5_STEP(MD5_I, a, b, c, d, m[8], kMD5Sines[56], 6);
    MD5_STEP(MD5_I, d, a, b, c, m[15], kMD5Sines[57], 10);
    MD5_STEP(MD5_I, c, d, a, b, m[6], kMD5Sines[58], 15);
    MD5_STEP(MD5_I, b, c, d, a, m[13], kMD5Sines[59], 21);
    MD5_STEP(MD5_I, a, b, c, d, m[4], kMD5Sines[60], 6);
    MD5_STEP(MD5_I, d, a, b, c, m[11], kMD5Sines[61], 10);
    MD5_STEP(MD5_I, c, d, a, b, m[2], kMD5Sines[62], 15);
    MD5_STEP(MD5_I, b, c, d, a, m[9], kMD5Sines[63], 21);
    // Adding to the old words, rather than replacing them, chains the blocks and keeps the
    // transform from being run backwards step by step.
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

}  // namespace

void CryptMD5Init(CryptMD5T* state) {
    state->uCount = 0;
    state->aWords[0] = 0x67452301;
    state->aWords[1] = 0xefcdab89;
    state->aWords[2] = 0x98badcfe;
    state->aWords[3] = 0x10325476;
}

void CryptMD5Update(CryptMD5T* state, const void* data, int32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A negative length means data is a zero-terminated string; this must be settled before length
    // is added to uCount.
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
    // The fill level has to be read before uCount grows. With 10 bytes held and 100 arriving, 54
    // complete the block and 46 are left over, which matches (10 + 100) & 63 = 46 on the next
    // call.
    uint32_t buffered = state->uCount & 63u;
    state->uCount += static_cast<uint32_t>(length);
    if (buffered != 0) {
        uint32_t take = 64 - buffered;
        if (take > static_cast<uint32_t>(length)) {
            std::memcpy(state->aBuffer + buffered, bytes, static_cast<size_t>(length));
            return;
        }
        std::memcpy(state->aBuffer + buffered, bytes, take);
        _CryptMD5Transform(state->aWords, state->aBuffer);
        bytes += take;
        length -= static_cast<int32_t>(take);
    }
    // Whole blocks are hashed where they lie, without a copy through aBuffer, which is empty at
    // this point.
    for (; length >= 64; bytes += 64, length -= 64)
        _CryptMD5Transform(state->aWords, bytes);
    if (length > 0)
        std::memcpy(state->aBuffer, bytes, static_cast<size_t>(length));
}

void CryptMD5Final(CryptMD5T* state, void* output, int32_t outputSize) {
    uint64_t bits = static_cast<uint64_t>(state->uCount) * 8u;
    uint32_t buffered = state->uCount & 63u;
    // There is room for this marker byte because at most 63 bytes are ever held between calls.
    state->aBuffer[buffered++] = 0x80;
    // The last 8 bytes of the final block hold the length. With 55 bytes held the marker makes 56
    // and one block is enough; with 56 it makes 57, so this block is zero-filled and hashed, and
    // the length goes into another one.
    if (buffered > 56) {
        std::memset(state->aBuffer + buffered, 0, 64 - buffered);
        _CryptMD5Transform(state->aWords, state->aBuffer);
        buffered = 0;
    }
    std::memset(state->aBuffer + buffered, 0, 56 - buffered);
    // The length is stored in bits, low byte first.
    for (int32_t index = 0; index < 8; ++index)
        state->aBuffer[56 + index] = static_cast<uint8_t>(bits >> (8 * index));
    _CryptMD5Transform(state->aWords, state->aBuffer);

    uint8_t digest[16];
    for (int32_t index = 0; index < 16; ++index)
        digest[index] = static_cast<uint8_t>(state->aWords[index / 4] >> (8 * (index % 4)));
    auto* out = static_cast<uint8_t*>(output);
    // The size chooses the format: 33 or more gives 32 lowercase hex digits and a terminator, 1 to
    // 32 gives at most 16 raw bytes, cut short if the size is smaller, and 0 or less writes
    // nothing. A size of exactly 32 therefore still gives raw bytes.
    if (outputSize > 32) {
        static const char kHexDigits[] = "0123456789abcdef";
        for (int32_t index = 0; index < 16; ++index) {
            out[index * 2] = static_cast<uint8_t>(kHexDigits[digest[index] >> 4]);
            out[index * 2 + 1] = static_cast<uint8_t>(kHexDigits[digest[index] & 15]);
        }
        out[32] = 0;
    } else if (outputSize > 0) {
        std::memcpy(out, digest, static_cast<size_t>(outputSize < 16 ? outputSize : 16));
    }
}
