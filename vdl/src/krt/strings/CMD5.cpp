#include "krt/strings/CMD5.h"

#include <cstring>

#include "krt/streams/Streams.h"

namespace vdl {
namespace krt {

namespace {

inline uint32_t Md5Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t Md5LoadLE(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void Md5StoreLE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

const uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

const int kMd5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Lower-casing scratch of AddStr (main thread only).
char sMd5Scratch[CMD5::kScratchSize];

}  // namespace

void CMD5::Init() {
    mCountLow = 0;
    mCountHigh = 0;
    mState[0] = 0x67452301u;
    mState[1] = 0xEFCDAB89u;
    mState[2] = 0x98BADCFEu;
    mState[3] = 0x10325476u;
    std::memset(mBuffer, 0, sizeof(mBuffer));
}

void CMD5::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Md5LoadLE(block + 4 * i);
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t next = b + Md5Rotl(a + f + kMd5Sine[i] + x[g], kMd5Shift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

void CMD5::AddData(const void* data, unsigned length) {
    if (length == 0 || data == nullptr) return;
    const uint8_t* input = static_cast<const uint8_t*>(data);
    unsigned index = (mCountLow >> 3) & 0x3F;
    const uint32_t bits = uint32_t(length) << 3;
    mCountLow += bits;
    if (mCountLow < bits) ++mCountHigh;
    mCountHigh += uint32_t(length) >> 29;

    const unsigned partLength = 64 - index;
    unsigned i = 0;
    if (length >= partLength) {
        std::memcpy(mBuffer + index, input, partLength);
        Transform(mBuffer);
        for (i = partLength; i + 63 < length; i += 64) Transform(input + i);
        index = 0;
    }
    std::memcpy(mBuffer + index, input + i, length - i);
}

void CMD5::AddStr(const char* text, unsigned length, bool lowerCase) {
    if (text == nullptr || length == 0) return;
    if (!lowerCase) {
        AddData(text, length);
        return;
    }
    while (length > 0) {
        const unsigned piece = length < kScratchSize ? length : kScratchSize;
        for (unsigned i = 0; i < piece; ++i) {
            const char c = text[i];
            sMd5Scratch[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        AddData(sMd5Scratch, piece);
        text += piece;
        length -= piece;
    }
}

unsigned CMD5::Add(IInputStream* stream, unsigned length) {
    if (stream == nullptr) return 0;
    uint8_t piece[kScratchSize];
    unsigned total = 0;
    while (length > 0) {
        const unsigned want = length < kScratchSize ? length : kScratchSize;
        const unsigned got = stream->Read(piece, want);
        AddData(piece, got);
        total += got;
        length -= got;
        if (got < want) break;
    }
    return total;
}

void CMD5::GetHash(uint8_t digest[16]) {
    uint8_t bits[8];
    Md5StoreLE(bits, mCountLow);
    Md5StoreLE(bits + 4, mCountHigh);
    static const uint8_t kPadding[64] = {0x80};
    const unsigned index = (mCountLow >> 3) & 0x3F;
    const unsigned padLength = index < 56 ? 56 - index : 120 - index;
    AddData(kPadding, padLength);
    AddData(bits, 8);
    for (int i = 0; i < 4; ++i) Md5StoreLE(digest + 4 * i, mState[i]);
}

void CMD5::GetHash(THashValue<4>& digest) { GetHash(digest.mBytes); }

void ComputeMD5(const void* data, unsigned length, THashValue<4>& digest) {
    CMD5 md5;
    md5.AddData(data, length);
    md5.GetHash(digest);
}

}  // namespace krt
}  // namespace vdl
