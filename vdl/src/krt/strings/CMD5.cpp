#include "krt/strings/CMD5.h"

#include <cstring>

#include "krt/streams/Streams.h"

namespace vdl {
namespace krt {

namespace {

inline uint32_t Md5Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
inline uint32_t Md5LoadLE(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
#endif

inline void Md5StoreLE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

#if defined(__GNUC__)
#define VDL_MD5_INLINE inline __attribute__((always_inline))
#else
#define VDL_MD5_INLINE inline
#endif

VDL_MD5_INLINE uint32_t Md5Word(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
#else
    return Md5LoadLE(p);
#endif
}

// One step of round R (0..3): the round's function of b, c and d, then the
// add, rotate and add of RFC 1321. Round 2's function is written as a sum of
// two disjoint masks so that both halves can start before b is known.
template <int R, int S>
VDL_MD5_INLINE void Md5Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t xk,
                            uint32_t t) {
    a += xk + t;
    if (R == 0) {
        a += ((c ^ d) & b) ^ d;
    } else if (R == 1) {
        a += (~d & c);
        a += (d & b);
    } else if (R == 2) {
        a += b ^ c ^ d;
    } else {
        a += c ^ (b | ~d);
    }
    a = Md5Rotl(a, S) + b;
}

// Runs the compression function over `blocks` consecutive 64-byte blocks; the
// state stays in registers from one block to the next and the message words
// are read from the input where they are used.
void Md5Blocks(uint32_t state[4], const uint8_t* p, size_t blocks) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks != 0; --blocks, p += 64) {
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        Md5Step<0, 7>(a, b, c, d, Md5Word(p + 0), 0xd76aa478);
        Md5Step<0, 12>(d, a, b, c, Md5Word(p + 4), 0xe8c7b756);
        Md5Step<0, 17>(c, d, a, b, Md5Word(p + 8), 0x242070db);
        Md5Step<0, 22>(b, c, d, a, Md5Word(p + 12), 0xc1bdceee);
        Md5Step<0, 7>(a, b, c, d, Md5Word(p + 16), 0xf57c0faf);
        Md5Step<0, 12>(d, a, b, c, Md5Word(p + 20), 0x4787c62a);
        Md5Step<0, 17>(c, d, a, b, Md5Word(p + 24), 0xa8304613);
        Md5Step<0, 22>(b, c, d, a, Md5Word(p + 28), 0xfd469501);
        Md5Step<0, 7>(a, b, c, d, Md5Word(p + 32), 0x698098d8);
        Md5Step<0, 12>(d, a, b, c, Md5Word(p + 36), 0x8b44f7af);
        Md5Step<0, 17>(c, d, a, b, Md5Word(p + 40), 0xffff5bb1);
        Md5Step<0, 22>(b, c, d, a, Md5Word(p + 44), 0x895cd7be);
        Md5Step<0, 7>(a, b, c, d, Md5Word(p + 48), 0x6b901122);
        Md5Step<0, 12>(d, a, b, c, Md5Word(p + 52), 0xfd987193);
        Md5Step<0, 17>(c, d, a, b, Md5Word(p + 56), 0xa679438e);
        Md5Step<0, 22>(b, c, d, a, Md5Word(p + 60), 0x49b40821);

        Md5Step<1, 5>(a, b, c, d, Md5Word(p + 4), 0xf61e2562);
        Md5Step<1, 9>(d, a, b, c, Md5Word(p + 24), 0xc040b340);
        Md5Step<1, 14>(c, d, a, b, Md5Word(p + 44), 0x265e5a51);
        Md5Step<1, 20>(b, c, d, a, Md5Word(p + 0), 0xe9b6c7aa);
        Md5Step<1, 5>(a, b, c, d, Md5Word(p + 20), 0xd62f105d);
        Md5Step<1, 9>(d, a, b, c, Md5Word(p + 40), 0x02441453);
        Md5Step<1, 14>(c, d, a, b, Md5Word(p + 60), 0xd8a1e681);
        Md5Step<1, 20>(b, c, d, a, Md5Word(p + 16), 0xe7d3fbc8);
        Md5Step<1, 5>(a, b, c, d, Md5Word(p + 36), 0x21e1cde6);
        Md5Step<1, 9>(d, a, b, c, Md5Word(p + 56), 0xc33707d6);
        Md5Step<1, 14>(c, d, a, b, Md5Word(p + 12), 0xf4d50d87);
        Md5Step<1, 20>(b, c, d, a, Md5Word(p + 32), 0x455a14ed);
        Md5Step<1, 5>(a, b, c, d, Md5Word(p + 52), 0xa9e3e905);
        Md5Step<1, 9>(d, a, b, c, Md5Word(p + 8), 0xfcefa3f8);
        Md5Step<1, 14>(c, d, a, b, Md5Word(p + 28), 0x676f02d9);
        Md5Step<1, 20>(b, c, d, a, Md5Word(p + 48), 0x8d2a4c8a);

        Md5Step<2, 4>(a, b, c, d, Md5Word(p + 20), 0xfffa3942);
        Md5Step<2, 11>(d, a, b, c, Md5Word(p + 32), 0x8771f681);
        Md5Step<2, 16>(c, d, a, b, Md5Word(p + 44), 0x6d9d6122);
        Md5Step<2, 23>(b, c, d, a, Md5Word(p + 56), 0xfde5380c);
        Md5Step<2, 4>(a, b, c, d, Md5Word(p + 4), 0xa4beea44);
        Md5Step<2, 11>(d, a, b, c, Md5Word(p + 16), 0x4bdecfa9);
        Md5Step<2, 16>(c, d, a, b, Md5Word(p + 28), 0xf6bb4b60);
        Md5Step<2, 23>(b, c, d, a, Md5Word(p + 40), 0xbebfbc70);
        Md5Step<2, 4>(a, b, c, d, Md5Word(p + 52), 0x289b7ec6);
        Md5Step<2, 11>(d, a, b, c, Md5Word(p + 0), 0xeaa127fa);
        Md5Step<2, 16>(c, d, a, b, Md5Word(p + 12), 0xd4ef3085);
        Md5Step<2, 23>(b, c, d, a, Md5Word(p + 24), 0x04881d05);
        Md5Step<2, 4>(a, b, c, d, Md5Word(p + 36), 0xd9d4d039);
        Md5Step<2, 11>(d, a, b, c, Md5Word(p + 48), 0xe6db99e5);
        Md5Step<2, 16>(c, d, a, b, Md5Word(p + 60), 0x1fa27cf8);
        Md5Step<2, 23>(b, c, d, a, Md5Word(p + 8), 0xc4ac5665);

        Md5Step<3, 6>(a, b, c, d, Md5Word(p + 0), 0xf4292244);
        Md5Step<3, 10>(d, a, b, c, Md5Word(p + 28), 0x432aff97);
        Md5Step<3, 15>(c, d, a, b, Md5Word(p + 56), 0xab9423a7);
        Md5Step<3, 21>(b, c, d, a, Md5Word(p + 20), 0xfc93a039);
        Md5Step<3, 6>(a, b, c, d, Md5Word(p + 48), 0x655b59c3);
        Md5Step<3, 10>(d, a, b, c, Md5Word(p + 12), 0x8f0ccc92);
        Md5Step<3, 15>(c, d, a, b, Md5Word(p + 40), 0xffeff47d);
        Md5Step<3, 21>(b, c, d, a, Md5Word(p + 4), 0x85845dd1);
        Md5Step<3, 6>(a, b, c, d, Md5Word(p + 32), 0x6fa87e4f);
        Md5Step<3, 10>(d, a, b, c, Md5Word(p + 60), 0xfe2ce6e0);
        Md5Step<3, 15>(c, d, a, b, Md5Word(p + 24), 0xa3014314);
        Md5Step<3, 21>(b, c, d, a, Md5Word(p + 52), 0x4e0811a1);
        Md5Step<3, 6>(a, b, c, d, Md5Word(p + 16), 0xf7537e82);
        Md5Step<3, 10>(d, a, b, c, Md5Word(p + 44), 0xbd3af235);
        Md5Step<3, 15>(c, d, a, b, Md5Word(p + 8), 0x2ad7d2bb);
        Md5Step<3, 21>(b, c, d, a, Md5Word(p + 36), 0xeb86d391);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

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
}

void CMD5::Transform(const uint8_t block[64]) { Md5Blocks(mState, block, 1); }

void CMD5::AddData(const void* data, unsigned length) {
    if (length == 0 || data == nullptr) return;
    const uint8_t* input = static_cast<const uint8_t*>(data);
    unsigned index = (mCountLow >> 3) & 0x3F;
    const uint32_t bits = uint32_t(length) << 3;
    mCountLow += bits;
    if (mCountLow < bits) ++mCountHigh;
    mCountHigh += uint32_t(length) >> 29;

    unsigned i = 0;
    if (index != 0) {
        const unsigned partLength = 64 - index;
        if (length < partLength) {
            std::memcpy(mBuffer + index, input, length);
            return;
        }
        std::memcpy(mBuffer + index, input, partLength);
        Transform(mBuffer);
        i = partLength;
        index = 0;
    }
    const unsigned blocks = (length - i) / 64;
    Md5Blocks(mState, input + i, blocks);
    i += blocks * 64;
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
    // Padding of RFC 1321 written into the buffer: 0x80, zeros, then the bit
    // count, spilling into a second block when fewer than 9 bytes are left.
    unsigned index = (mCountLow >> 3) & 0x3F;
    mBuffer[index++] = 0x80;
    if (index > 56) {
        std::memset(mBuffer + index, 0, 64 - index);
        Transform(mBuffer);
        index = 0;
    }
    std::memset(mBuffer + index, 0, 56 - index);
    Md5StoreLE(mBuffer + 56, mCountLow);
    Md5StoreLE(mBuffer + 60, mCountHigh);
    Transform(mBuffer);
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
