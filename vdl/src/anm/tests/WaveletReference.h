// The wavelet decoder and sampler as they were before the symbol prefixes,
// the path resumption and the cache of decoded pairs: one Huffman table
// search per symbol, every pair decoded from its block, one pair held. The
// oracle the playing codec is compared with bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "anm/CRawCodec.h"
#include "anm/CWaveletCodec.h"
#include "anm/TFrameOps.h"

namespace anmtest {
namespace reference {

// The decode state of one channel. Its current value is acc1 - acc0 before scaling, and even and
// odd receive the two finished samples of a pair. The next pointers lead into the vector that
// holds the channels, so they hold only as long as that vector is neither resized nor copied.
struct TChannel {
    int32_t acc0;
    int32_t acc1;
    float even;
    float odd;
    TChannel* next;
};

inline uint32_t LoadWord(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// An index past the end reads as zero, so a short stream decodes as zero words. The index has 64
// bits so that sums of stream offsets cannot wrap back into range.
inline uint32_t Word(const vdl::anm::TWaveletStream& s, uint64_t index) {
    return index < s.words ? LoadWord(s.data + 4 * index) : 0u;
}

// Returns the 32 bits that begin `bit` bits after word `start`, highest bit first. For bit 40 the
// shift is 8: 24 bits come from word start + 1 and the top 8 bits of the following word fill the
// rest. Shift 0 is kept apart because shifting a 32-bit value by 32 is undefined.
inline uint32_t Window(const vdl::anm::TWaveletStream& s, uint32_t start, uint64_t bit) {
    const uint64_t word = uint64_t(start) + bit / 32;
    const uint32_t shift = uint32_t(bit % 32);
    const uint32_t high = Word(s, word) << shift;
    return shift == 0 ? high : high | (Word(s, word + 1) >> (32 - shift));
}

// Looks up one code and returns its length in bits, by which the caller advances. The table
// entries take 16 bytes each and must ascend by their first word, the lowest window value that
// belongs to them.
template <class Q>
uint32_t ReadSymbol(const vdl::anm::TWaveletStream& stream, uint32_t start, uint64_t bit, int32_t& symbol) {
    const uint32_t w = Window(stream, start, bit);
    uint32_t low = 0, high = stream.huffEntries;
    // Entry `low` stays the candidate while `high` is known to lie above the window or past the
    // table, so the search ends on the last entry not above w.
    while (high - low > 1) {
        const uint32_t middle = (low + high) / 2;
        if (LoadWord(stream.huffSize + 16u * middle) <= w) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const uint8_t* entry = stream.huffSize + 16u * low;
    const uint32_t first = LoadWord(entry);
    const uint32_t length = LoadWord(entry + 4);
    const uint32_t base = LoadWord(entry + 12);
    // The distance from the first code of this length, in whole codes. With length 3, first
    // 0x40000000 and w 0x60000000 the difference 0x20000000 shifted by 29 gives 1, so the symbol
    // is the one at base + 1.
    const uint32_t delta = length >= 32 ? (w - first) : (w - first) >> (32 - length);
    const uint64_t index = uint64_t(base) + (length == 0 ? 0u : delta);
    symbol = 0;
    // An index outside the symbol table yields symbol 0, yet the code's length is still consumed.
    if (index < stream.huffCodes) {
        Q value;
        std::memcpy(&value, stream.huffCode + sizeof(Q) * index, sizeof(Q));
        symbol = int32_t(value);
    }
    return length;
}

// Decodes samples `pair` and `pair` + 1 of every channel by walking a binary tree with the bits of
// `pair` from the top down. With 16 samples and 4 approximations, pair 10 (binary 1010) spends its
// two high bits on block 2, the next bit on one tree step, and then reaches the pair node.
template <class Q>
void DecodePair(const vdl::anm::TWaveletStream& stream, uint32_t pair, std::vector<TChannel>& states) {
    uint32_t p2 = 1;
    while (p2 < stream.samples && p2 < 0x80000000u) p2 <<= 1;
    uint32_t f = p2 / 2;
    uint32_t g = 0;
    for (uint32_t reach = 1; reach < stream.approximations; reach <<= 1) {
        g = 2 * g + ((pair & f) != 0 ? 1u : 0u);
        f /= 2;
    }
    // Word g holds the block's position. The block starts with its root node, followed by one
    // starting value per channel: a full word each for 4-byte symbols, otherwise two signed halves
    // per word, the low half first.
    const uint32_t b = Word(stream, g);
    const uint32_t c = stream.channels;
    states.assign(c, TChannel{0, 0, 0.0f, 0.0f, nullptr});
    const float scale = 1.0f / float(1u << stream.radix);
    for (uint32_t i = 0; i < c; ++i) {
        TChannel& state = states[i];
        state.acc0 = 0;
        if (sizeof(Q) == 4) {
            state.acc1 = int32_t(Word(stream, uint64_t(b) + 1 + i));
        } else {
            const uint32_t word = Word(stream, uint64_t(b) + 1 + i / 2);
            state.acc1 = int32_t(int16_t(uint16_t((i % 2) == 0 ? (word & 0xFFFFu) : (word >> 16))));
        }
        state.even = state.odd = scale * float(state.acc1);
        state.next = i + 1 < c ? &states[i + 1] : nullptr;
    }
    TChannel* active = c != 0 ? &states[0] : nullptr;
    auto constant = [&]() {
        // The difference is taken in 64 bits, as two 32-bit accumulators can differ by more than
        // an int32_t holds.
        for (TChannel* s = active; s != nullptr; s = s->next) s->even = s->odd = scale * float(int64_t(s->acc1) - s->acc0);
    };
    // The last level: one symbol d per remaining channel splits its value v into v - d and v + d,
    // so 10 with d = 3 gives 7 and 13. No end flag follows a zero symbol here. Node 0 means that
    // there is no further detail.
    auto decodePairNode = [&](uint32_t u) {
        if (u == 0) {
            constant();
            return;
        }
        uint64_t bit = 0;
        for (TChannel* s = active; s != nullptr; s = s->next) {
            int32_t d = 0;
            bit += ReadSymbol<Q>(stream, u, bit, d);
            const int64_t v = int64_t(s->acc1) - s->acc0;
            s->even = scale * float(v - d);
            s->odd = scale * float(v + d);
        }
    };
    uint32_t u = Word(stream, b);
    if (f <= 1) {
        decodePairNode(u);
        return;
    }
    for (;;) {
        if (u == 0) {
            constant();
            return;
        }
        const uint32_t h = (pair & f) != 0 ? 1u : 0u;
        // A node opens with the positions of its two children, the first for a clear bit and the
        // second for a set one; its codes start two words in.
        const uint32_t next = Word(stream, uint64_t(u) + h);
        uint64_t bit = 0;
        TChannel** link = &active;
        while (*link != nullptr) {
            TChannel* s = *link;
            int32_t symbol = 0;
            bit += ReadSymbol<Q>(stream, u + 2, bit, symbol);
            // The first half lowers the value by the symbol and the second raises it, matching v -
            // d and v + d of the pair node. The sum is formed unsigned so that overflow wraps
            // instead of being undefined.
            int32_t& acc = h == 0 ? s->acc0 : s->acc1;
            acc = int32_t(uint32_t(acc) + uint32_t(symbol));
            // Only a zero symbol is followed by a flag bit, which must be consumed whether set or
            // not. A set flag ends the channel: it keeps its value and leaves the list, since
            // deeper nodes carry no codes for it.
            if (symbol == 0) {
                const bool ends = (Window(stream, u + 2, bit) & 0x80000000u) != 0;
                ++bit;
                if (ends) {
                    s->even = s->odd = scale * float(int64_t(s->acc1) - s->acc0);
                    *link = s->next;
                    // The link stays where it is, because it now refers to the channel after the
                    // removed one.
                    continue;
                }
            }
            link = &s->next;
        }
        if (active == nullptr) return;
        f /= 2;
        if (f <= 1) {
            decodePairNode(next);
            return;
        }
        u = next;
    }
}

// The codec's sampling at position `t` into `out` (`slots` as the channel's
// "Offset", `length` slots), with its one held pair.
template <class Q, unsigned N>
struct Sampler {
    using TValue = typename std::conditional<N == 3, vdl::GVec3<float>, vdl::numeric::TQuaternion<float>>::type;
    const vdl::anm::TWaveletStream& stream;
    const int16_t* slots;
    uint32_t slotCount;
    std::vector<TChannel> states;
    // The even index of the pair held in `states`, or -1 before the first decode.
    int32_t pair = -1;

    void GetFrame(TValue* out, uint32_t length, float t) {
        const uint32_t values = stream.channels / N < slotCount ? stream.channels / N : slotCount;
        // Gives -1 for a value whose slot is negative or beyond `length`; such values are skipped
        // and leave `out` untouched.
        auto slotOf = [&](uint32_t v) -> int32_t {
            const int16_t slot = slots[v];
            return slot >= 0 && uint32_t(slot) < length ? int32_t(slot) : -1;
        };
        auto sampleOf = [&](uint32_t v, bool odd) {
            TValue value;
            for (unsigned k = 0; k < N; ++k) value[k] = odd ? states[v * N + k].odd : states[v * N + k].even;
            return value;
        };
        uint32_t i;
        float x;
        vdl::anm::SplitPosition(t, i, x);
        auto decode = [&](uint32_t k) {
            DecodePair<Q>(stream, k, states);
            pair = int32_t(k & 0x7FFFFFFFu);
        };
        if (pair < 0 || i < uint32_t(pair) || i > uint32_t(pair) + 1) decode(i & ~1u);
        const bool odd = i != uint32_t(pair);
        using vdl::anm::BlendValue;
        using vdl::anm::LoadValue;
        using vdl::anm::StoreValue;
        // Written as a negation so that a NaN fraction also takes the unblended path.
        if (!(x > 0.0f)) {
            for (uint32_t v = 0; v < values; ++v) {
                if (slotOf(v) >= 0) StoreValue(out + slotOf(v), sampleOf(v, odd));
            }
        } else if (!odd) {
            for (uint32_t v = 0; v < values; ++v) {
                if (slotOf(v) >= 0) StoreValue(out + slotOf(v), BlendValue(sampleOf(v, false), sampleOf(v, true), x));
            }
        } else {
            // The following sample lies in the next pair, and decoding that overwrites the held
            // one. So the odd samples go to `out` first and are blended from there. For i = 7 and
            // x = 0.25, sample 7 is stored, pair 8 is decoded, and sample 8 is mixed in.
            for (uint32_t v = 0; v < values; ++v) {
                if (slotOf(v) >= 0) StoreValue(out + slotOf(v), sampleOf(v, true));
            }
            decode(uint32_t(pair) + 2);
            for (uint32_t v = 0; v < values; ++v) {
                const int32_t slot = slotOf(v);
                if (slot >= 0) StoreValue(out + slot, BlendValue(LoadValue<TValue>(out + slot), sampleOf(v, false), x));
            }
        }
    }
};

}  // namespace reference
}  // namespace anmtest
