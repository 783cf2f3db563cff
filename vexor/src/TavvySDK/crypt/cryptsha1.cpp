/*
 * Computes SHA-1 digests incrementally. CryptSha1Init sets the starting words, CryptSha1Update
 * compresses whole 64-byte blocks and keeps the remainder in the state's buffer, and
 * CryptSha1Final pads, compresses the end and writes the digest. Block work goes through one
 * process-wide atomic function pointer, which first points at a chooser that replaces it with
 * either the portable or the SHA-instruction version. Both versions take and leave the five state
 * words in the same form, so they are interchangeable between any two calls.
 */
#include "TavvySDK/crypt/crypt.h"

#include <atomic>
#include <cstring>

#include <cpuid.h>
#include <immintrin.h>

#include "crypt/cryptsha1priv.h"

namespace {

// The count must be 1 to 31, since 0 would make the right shift 32, which is undefined for a
// 32-bit value. The callers use 1, 5 and 30.
inline uint32_t Sha1Rotate(uint32_t value, uint32_t bits) {
    return (value << bits) | (value >> (32 - bits));
}

// Rounds unrolled over a rolling 16-word schedule.
#define SHA1_W(t) (w[(t) & 15] = Sha1Rotate(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// Bitwise choice without a branch: where b has a 1 the result takes c's bit, elsewhere d's.
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
// Bitwise majority: a result bit is 1 when at least two of the three inputs have it set.
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// One round, changing only e and b; callers rotate the argument names instead of moving five
// values. It expands to two statements, so it cannot be the body of an unbraced if or loop. x must
// appear exactly once, because SHA1_W(t) writes to the schedule when evaluated.
#define SHA1_STEP(f, k, a, b, c, d, e, x)             \
    e += Sha1Rotate(a, 5) + f(b, c, d) + (k) + (x);     \
    b = Sha1Rotate(b, 30)

void _CryptSha1ProcessBlock(uint32_t* words, const uint8_t* block) {
    // Sixteen words are enough, because each later schedule word depends on none older than 16
    // rounds back and can overwrite that one.
    uint32_t w[16];
    // Words are read big-endian whatever the host order: bytes 61 62 63 80 become 0x61626380. The
    // casts come before the shifts so that a high byte shifted by 24 does not land in a signed
    // int's sign bit.
    for (int32_t index = 0; index < 16; ++index)
        w[index] = (static_cast<uint32_t>(block[index * 4]) << 24) |
                   (static_cast<uint32_t>(block[index * 4 + 1]) << 16) |
                   (static_cast<uint32_t>(block[index * 4 + 2]) << 8) | static_cast<uint32_t>(block[index * 4 + 3]);
    uint32_t a = words[0], b = words[1], c = words[2], d = words[3], e = words[4];
    // Each line shifts the names one place to the right, so the variable just written as e serves
    // as a in the next round. The pattern repeats every five rounds, and after 80 rounds the names
    // line up with words[0] to words[4] again.
    SHA1_STEP(SHA1_F1, 0x5a827999u, a, b, c, d, e, w[0]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, e, a, b, c, d, w[1]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, d, e, a, b, c, w[2]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, c, d, e, a, b, w[3]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, b, c, d, e, a, w[4]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, a, b, c, d, e, w[5]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, e, a, b, c, d, w[6]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, d, e, a, b, c, w[7]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, c, d, e, a, b, w[8]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, b, c, d, e, a, w[9]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, a, b, c, d, e, w[10]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, e, a, b, c, d, w[11]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, d, e, a, b, c, w[12]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, c, d, e, a, b, w[13]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, b, c, d, e, a, w[14]);
    SHA1_STEP(SHA1_F1, 0x5a827999u, a, b, c, d, e, w[15]);
    // The block's own words are used up here. SHA1_W(16) replaces w[0] with the rotated XOR of
    // w[13], w[8], w[2] and the old w[0], so these rounds must stay in order and none may be
    // skipped or repeated.
    SHA1_STEP(SHA1_F1, 0x5a827999u, e, a, b, c, d, SHA1_W(16));
    SHA1_STEP(SHA1_F1, 0x5a827999u, d, e, a, b, c, SHA1_W(17));
    SHA1_STEP(SHA1_F1, 0x5a827999u, c, d, e, a, b, SHA1_W(18));
    SHA1_STEP(SHA1_F1, 0x5a827999u, b, c, d, e, a, SHA1_W(19));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, a, b, c, d, e, SHA1_W(20));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, e, a, b, c, d, SHA1_W(21));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, d, e, a, b, c, SHA1_W(22));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, c, d, e, a, b, SHA1_W(23));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, b, c, d, e, a, SHA1_W(24));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, a, b, c, d, e, SHA1_W(25));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, e, a, b, c, d, SHA1_W(26));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, d, e, a, b, c, SHA1_W(27));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, c, d, e, a, b, SHA1_W(28));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, b, c, d, e, a, SHA1_W(29));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, a, b, c, d, e, SHA1_W(30));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, e, a, b, c, d, SHA1_W(31));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, d, e, a, b, c, SHA1_W(32));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, c, d, e, a, b, SHA1_W(33));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, b, c, d, e, a, SHA1_W(34));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, a, b, c, d, e, SHA1_W(35));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, e, a, b, c, d, SHA1_W(36));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, d, e, a, b, c, SHA1_W(37));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, c, d, e, a, b, SHA1_W(38));
    SHA1_STEP(SHA1_F2, 0x6ed9eba1u, b, c, d, e, a, SHA1_W(39));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, a, b, c, d, e, SHA1_W(40));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, e, a, b, c, d, SHA1_W(41));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, d, e, a, b, c, SHA1_W(42));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, c, d, e, a, b, SHA1_W(43));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, b, c, d, e, a, SHA1_W(44));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, a, b, c, d, e, SHA1_W(45));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, e, a, b, c, d, SHA1_W(46));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, d, e, a, b, c, SHA1_W(47));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, c, d, e, a, b, SHA1_W(48));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, b, c, d, e, a, SHA1_W(49));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, a, b, c, d, e, SHA1_W(50));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, e, a, b, c, d, SHA1_W(51));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, d, e, a, b, c, SHA1_W(52));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, c, d, e, a, b, SHA1_W(53));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, b, c, d, e, a, SHA1_W(54));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, a, b, c, d, e, SHA1_W(55));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, e, a, b, c, d, SHA1_W(56));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, d, e, a, b, c, SHA1_W(57));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, c, d, e, a, b, SHA1_W(58));
    SHA1_STEP(SHA1_F3, 0x8f1bbcdcu, b, c, d, e, a, SHA1_W(59));
    // The last twenty rounds reuse the XOR function of rounds 20 to 39; only the constant differs.
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, a, b, c, d, e, SHA1_W(60));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, e, a, b, c, d, SHA1_W(61));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, d, e, a, b, c, SHA1_W(62));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, c, d, e, a, b, SHA1_W(63));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, b, c, d, e, a, SHA1_W(64));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, a, b, c, d, e, SHA1_W(65));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, e, a, b, c, d, SHA1_W(66));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, d, e, a, b, c, SHA1_W(67));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, c, d, e, a, b, SHA1_W(68));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, b, c, d, e, a, SHA1_W(69));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, a, b, c, d, e, SHA1_W(70));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, e, a, b, c, d, SHA1_W(71));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, d, e, a, b, c, SHA1_W(72));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, c, d, e, a, b, SHA1_W(73));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, b, c, d, e, a, SHA1_W(74));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, a, b, c, d, e, SHA1_W(75));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, e, a, b, c, d, SHA1_W(76));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, d, e, a, b, c, SHA1_W(77));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, c, d, e, a, b, SHA1_W(78));
    SHA1_STEP(SHA1_F2, 0xca62c1d6u, b, c, d, e, a, SHA1_W(79));
    // The result is added to the incoming state, modulo 2^32, rather than replacing it; this
    // chains the blocks together.
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
    words[4] += e;
}

#undef SHA1_W
#undef SHA1_F1
#undef SHA1_F2
#undef SHA1_F3
#undef SHA1_STEP

// Four rounds with function f: e takes the next schedule words and other
// keeps the state for the step after. Once the schedule is full, each step
// also advances its later words.
#define SHA1_STEP4(e, other, current, f)  \
    e = _mm_sha1nexte_epu32(e, current); \
    other = abcd;                        \
    abcd = _mm_sha1rnds4_epu32(abcd, e, f)
// A schedule group is renewed in three stages spread over successive steps: msg1, then the XOR,
// then msg2. For message0 these use message1, message2 and message3 in turn. Each invocation
// therefore finishes next, gives after its middle stage and starts last, and the message arguments
// must move on by one group per step.
#define SHA1_ROUNDS4(e, other, current, next, after, last, f) \
    SHA1_STEP4(e, other, current, f);                          \
    next = _mm_sha1msg2_epu32(next, current);                  \
    last = _mm_sha1msg1_epu32(last, current);                  \
    after = _mm_xor_si128(after, current)

// The same compression with the SHA instructions, four rounds per step.
__attribute__((target("sha,sse4.1"))) void _CryptSha1ProcessBlocksSha(uint32_t* words, const uint8_t* data,
                                                                       uint32_t blocks) {
    // This mask reverses all 16 bytes, which both makes each word big-endian and puts the first
    // word in the highest lane, where the SHA instructions expect it.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four lanes, so words[0] moves from the lowest lane to the highest. The
    // same shuffle undoes it on the way out.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), 0x1B);
    // The fifth word sits in the top lane. The lower three must be zero, because the first step of
    // a block adds all four lanes to message words.
    __m128i e0 = _mm_set_epi32(static_cast<int>(words[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i e1;
        __m128i message0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), byteSwap);
        __m128i message1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), byteSwap);
        __m128i message2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), byteSwap);
        __m128i message3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), byteSwap);
        // The first four rounds add the fifth word directly. Later steps use sha1nexte, which
        // derives it by rotating the top lane of the abcd saved before the previous four rounds;
        // here the value is already final, so rotating it would be wrong.
        e0 = _mm_add_epi32(e0, message0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        SHA1_STEP4(e1, e0, message1, 0);
        message0 = _mm_sha1msg1_epu32(message0, message1);
        SHA1_STEP4(e0, e1, message2, 0);
        message1 = _mm_sha1msg1_epu32(message1, message2);
        message0 = _mm_xor_si128(message0, message2);
        // From here on all three schedule stages run in each step. This one does rounds 12 to 15
        // and completes message0 as words 16 to 19.
        SHA1_ROUNDS4(e1, e0, message3, message0, message1, message2, 0);
        SHA1_ROUNDS4(e0, e1, message0, message1, message2, message3, 0);
        // The last argument selects both the round function and its constant, so it changes every
        // five steps: at rounds 20, 40 and 60.
        SHA1_ROUNDS4(e1, e0, message1, message2, message3, message0, 1);
        SHA1_ROUNDS4(e0, e1, message2, message3, message0, message1, 1);
        SHA1_ROUNDS4(e1, e0, message3, message0, message1, message2, 1);
        SHA1_ROUNDS4(e0, e1, message0, message1, message2, message3, 1);
        SHA1_ROUNDS4(e1, e0, message1, message2, message3, message0, 1);
        SHA1_ROUNDS4(e0, e1, message2, message3, message0, message1, 2);
        SHA1_ROUNDS4(e1, e0, message3, message0, message1, message2, 2);
        SHA1_ROUNDS4(e0, e1, message0, message1, message2, message3, 2);
        SHA1_ROUNDS4(e1, e0, message1, message2, message3, message0, 2);
        SHA1_ROUNDS4(e0, e1, message2, message3, message0, message1, 2);
        SHA1_ROUNDS4(e1, e0, message3, message0, message1, message2, 3);
        SHA1_ROUNDS4(e0, e1, message0, message1, message2, message3, 3);
        // Rounds 68 to 79 need only words already under way, so message2 and message3 are finished
        // and no new group is started.
        SHA1_STEP4(e1, e0, message1, 3);
        message2 = _mm_sha1msg2_epu32(message2, message1);
        message3 = _mm_xor_si128(message3, message1);
        SHA1_STEP4(e0, e1, message2, 3);
        message3 = _mm_sha1msg2_epu32(message3, message2);
        SHA1_STEP4(e1, e0, message3, 3);
        // e0 holds the abcd from before the last four rounds, so sha1nexte yields the final fifth
        // word and adds the saved one at once. Its lower lanes come from eSaved and so stay zero
        // for the next block.
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_shuffle_epi32(abcd, 0x1B));
    words[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef SHA1_ROUNDS4
#undef SHA1_STEP4

void _CryptSha1ProcessBlocksPortable(uint32_t* words, const uint8_t* data, uint32_t blocks) {
    for (; blocks > 0; --blocks, data += 64)
        _CryptSha1ProcessBlock(words, data);
}

// All three features must be present before the SHA version may run: it uses SSSE3 for the byte
// shuffle and SSE4.1 for the lane extract. The second query overwrites the registers, so the leaf
// 1 bits are tested first.
bool _CryptSha1CpuHasSha() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_SSE4_1) || !(ecx & bit_SSSE3))
        return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return (ebx & bit_SHA) != 0;
}

using Sha1BlocksT = void (*)(uint32_t* words, const uint8_t* data, uint32_t blocks);

// Declared ahead because the pointer's initialiser names this function while its body uses the
// pointer.
void _CryptSha1ProcessBlocksFirst(uint32_t* words, const uint8_t* data, uint32_t blocks);

// Starts at a function that asks the CPU once, so the choice needs no
// static initialiser to have run.
std::atomic<Sha1BlocksT> _CryptSha1Blocks{_CryptSha1ProcessBlocksFirst};

// The exchange succeeds only while the pointer still holds this function, so a choice stored
// meanwhile by CryptSha1UseInstructions is kept. Threads racing here reach the same answer, and
// each still processes its own blocks. Relaxed order is enough, as the pointer publishes no other
// data.
void _CryptSha1ProcessBlocksFirst(uint32_t* words, const uint8_t* data, uint32_t blocks) {
    Sha1BlocksT chosen = _CryptSha1CpuHasSha() ? _CryptSha1ProcessBlocksSha : _CryptSha1ProcessBlocksPortable;
    Sha1BlocksT expected = _CryptSha1ProcessBlocksFirst;
    _CryptSha1Blocks.compare_exchange_strong(expected, chosen, std::memory_order_relaxed);
    chosen(words, data, blocks);
}

// Writes the words big-endian, so byte 5 is words[1] >> 16. A smaller outputSize truncates the
// digest; in a larger one the bytes after the twentieth are left untouched.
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

// uCount holds the bytes already compressed and uBuffered those waiting, which stay below 64
// between calls. With 10 waiting and 150 more, 54 fill the buffer, 64 are compressed straight from
// the caller's memory and 32 are kept, giving 128 and 32.
void CryptSha1Update(CryptSha1T* state, const void* data, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (state->uBuffered != 0) {
        uint32_t take = 64 - state->uBuffered;
        // An exact fill is not caught here, so a full buffer is compressed at once instead of
        // being left at 64.
        if (take > length) {
            std::memcpy(state->aBuffer + state->uBuffered, bytes, length);
            state->uBuffered += length;
            return;
        }
        std::memcpy(state->aBuffer + state->uBuffered, bytes, take);
        _CryptSha1Blocks.load(std::memory_order_relaxed)(state->aWords, state->aBuffer, 1);
        state->uCount += 64;
        state->uBuffered = 0;
        bytes += take;
        length -= take;
    }
    if (length >= 64) {
        uint32_t blocks = length / 64;
        _CryptSha1Blocks.load(std::memory_order_relaxed)(state->aWords, bytes, blocks);
        state->uCount += blocks * 64;
        bytes += blocks * 64;
        length -= blocks * 64;
    }
    if (length > 0) {
        // The buffer is empty at this point, either from the start or because it was just
        // compressed, so the tail goes to its beginning.
        std::memcpy(state->aBuffer, bytes, length);
        state->uBuffered = length;
    }
}

// The state words are left holding the padded result, so CryptSha1Init must run before the state
// hashes another message.
void CryptSha1Final(CryptSha1T* state, void* output, uint32_t outputSize) {
    // The length is taken before padding and widened before the multiplication; it counts message
    // bits only, so three bytes give 24.
    uint64_t bits = (static_cast<uint64_t>(state->uCount) + state->uBuffered) * 8u;
    uint32_t buffered = state->uBuffered;
    state->aBuffer[buffered++] = 0x80;
    // The last 8 bytes of the final block hold the length. With 55 bytes waiting the marker makes
    // 56 and one block suffices; with 56 it makes 57, so that block is zero-filled and compressed
    // and the length goes into a second one.
    if (buffered > 56) {
        std::memset(state->aBuffer + buffered, 0, 64 - buffered);
        _CryptSha1Blocks.load(std::memory_order_relaxed)(state->aWords, state->aBuffer, 1);
        buffered = 0;
    }
    std::memset(state->aBuffer + buffered, 0, 56 - buffered);
    for (int32_t index = 0; index < 8; ++index)
        state->aBuffer[56 + index] = static_cast<uint8_t>(bits >> (56 - 8 * index));
    _CryptSha1Blocks.load(std::memory_order_relaxed)(state->aWords, state->aBuffer, 1);
    state->uBuffered = 0;
    _CryptSha1CopyHash(state->aWords, static_cast<uint8_t*>(output), outputSize);
}

// The choice applies to every hash in the process, including ones under way, whose digests do not
// change. Asking for the instructions on a CPU without them selects the portable code and returns
// false.
bool CryptSha1UseInstructions(bool use) {
    bool available = use && _CryptSha1CpuHasSha();
    _CryptSha1Blocks.store(available ? _CryptSha1ProcessBlocksSha : _CryptSha1ProcessBlocksPortable,
                           std::memory_order_relaxed);
    return available;
}
