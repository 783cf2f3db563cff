// Decoders of "WaveletSample" channels: per scalar channel, one quantised
// approximation per block of samples and a binary tree of Huffman-coded
// detail coefficients (a node's halves are its value minus and plus its
// detail), with an end bit that drops a channel from the rest of the path.
// Random access: a position decodes one root-to-pair path; a codec keeps the
// last few pairs it decoded (a player between two pairs and a second player of
// the same animation then decode nothing new), and while playing it reads
// symbols through a table indexed by their first bits. CWaveletPosCodec
// decodes vectors (3 scalars), CWaveletRotCodec quaternions (4 scalars, 16-bit
// approximations and symbols).
//
// Channels come from files: Create refuses Properties that are incomplete or
// inconsistent (channel counts, radix 31 or more, Huffman tables unsorted, with
// lengths outside 1..32 or symbols outside "HuffCode", slots negative or
// missing), and every word, bit and symbol read while decoding is bounded by
// its array; reads past "Data" give 0.
#pragma once

#include <cstdint>

#include "anm/IAnimCodec.h"
#include "dtl/svector.h"
#include "res/CResLock.h"

namespace vdl {
namespace anm {

// What the first kPrefixBits bits of a window tell of its symbol: the one
// Huffman entry its code lies in and that entry's code length, or (length 0)
// the entries it may lie in: `entry` and the `span` after it (kWholeTable:
// any entry). With the entry known the code's length is too, so a read goes
// on to the next symbol without waiting for this one.
struct TWaveletPrefix {
    static constexpr uint32_t kPrefixBits = 10;
    static constexpr uint16_t kWholeTable = 0xFFFFu;
    uint32_t entry;
    uint16_t length;
    uint16_t span;
};

// Stored words of one channel and the parameters a decode needs.
struct TWaveletStream {
    const uint8_t* data = nullptr;  // "Data", little-endian 32-bit words
    uint32_t words = 0;
    const uint8_t* huffSize = nullptr;  // 16-byte table entries
    uint32_t huffEntries = 0;
    const uint8_t* huffCode = nullptr;  // symbols of `symbolBytes` each
    uint32_t huffCodes = 0;
    uint32_t samples = 0;         // the animation's sample count
    uint32_t approximations = 1;  // blocks (a power of two)
    uint32_t channels = 0;        // scalar channels
    uint32_t radix = 0;
    // The channel's slot array ("Offset") that slotsRepeat was worked out from.
    const uint8_t* slots = nullptr;
    // Whether two channels' slots in that array are the same: blends then
    // read each slot back.
    bool slotsRepeat = true;
    // Optional: 1 << kPrefixBits entries from BuildPrefixes; a decode with it
    // reads the same symbols as one without.
    const TWaveletPrefix* prefixes = nullptr;

    uint32_t Word(uint64_t index) const;
    // A canonical table: first codes ascending from 0, lengths 1..32, and
    // every code an entry covers naming a symbol inside HuffCode.
    bool HuffmanTableFits() const;
    // 32 bits from bit `bit` of the stream starting at word `start`.
    uint32_t Window(uint32_t start, uint64_t bit) const;
};

template <class Q>
class CWaveletDecoder {
public:
    struct TChannelData {
        int32_t acc0;
        int32_t acc1;
        float even;
        float odd;
        TChannelData* next;
    };

    // Where the decode of the pair decoded last stood along its path, for the
    // states it left: after each node above the pair node (levels 1, 2, ...),
    // the channels still reading symbols with their accumulators, and the
    // node the path goes on to. A later pair decoded into the same states,
    // whose path starts the same way, resumes at the deepest level both
    // share: channels that stopped above it keep the values they hold.
    // Memory from krt::mem, freed by Clear.
    struct TPath {
        static constexpr uint32_t kMaxLevels = 33;
        struct TActive {
            TChannelData* channel;  // in the states the path goes with
            int32_t acc0;
            int32_t acc1;
        };
        const TChannelData* states = nullptr;  // the first of the states it speaks for
        uint32_t pair = 0;
        uint32_t block = 0;
        uint32_t channels = 0;
        uint32_t levels = 0;  // levels held after level 0; none until a decode
        uint32_t capacity = 0;
        TActive* active = nullptr;  // capacity x channels, level k's from (k - 1) x channels
        uint32_t count[kMaxLevels] = {};
        uint32_t next[kMaxLevels] = {};
        void Clear();
        // The deepest level `pair`'s path shares with this one's (0: the
        // block's alone, or none: nothing to resume from).
        uint32_t Shared(uint32_t pair, uint32_t block, uint32_t channels, uint32_t topBit) const;
    };

    // The first level's bit of `pair`'s path (levels follow while it is above
    // 1) and the approximation block the path starts in.
    static uint32_t PathStart(const TWaveletStream& stream, uint32_t pair, uint32_t& block);
    // Decodes pair K (even) of every channel into `states` (resized to the
    // channel count). With `path`, resumes from its levels where it can and
    // leaves this pair's levels in it (a path left by other states starts
    // afresh): the same states as a decode without.
    static void DecodePair(const TWaveletStream& stream, uint32_t pair, dtl::svector<TChannelData>& states,
                           TPath* path = nullptr);
    // Reads one symbol at `bit` of the stream at `start`; returns its length.
    static uint32_t ReadSymbol(const TWaveletStream& stream, uint32_t start, uint64_t bit, int32_t& symbol);
    // Fills `out` (1 << kPrefixBits entries) for the stream's Huffman table,
    // which must fit (HuffmanTableFits).
    static void BuildPrefixes(const TWaveletStream& stream, TWaveletPrefix* out);
    static float Scale(uint32_t radix) { return 1.0f / float(1u << radix); }
};

// Shared by both codecs: N scalars per value, Q the stored integer type.
template <class Q, unsigned N>
class CWaveletCodec : public IAnimCodec {
public:
    using TDecoder = CWaveletDecoder<Q>;

    ~CWaveletCodec() override;
    void OnBeginPlay(unsigned int) override {}
    void OnEndPlay() override;
    void Release() override;
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float t) const override;

    // The codec of `channel`, or null. `malformed` tells a channel with
    // wrong Properties (to be dropped) from one without (read as raw samples).
    static CWaveletCodec* Make(const res::CResLock& channel, bool& malformed);
    // Checks a channel's Properties and arrays into `stream`; false when unfit.
    static bool ReadStream(const res::CResLock& channel, TWaveletStream& stream);

    uint32_t ChannelCount() const { return channelCount; }

    static constexpr uint32_t kCachedPairs = 4;

    uint32_t approximations = 1;
    uint32_t channelCount = 0;
    mutable int32_t pair = -1;  // the pair the last position read (its even sample or the one before it)
    uint32_t radix = 0;
    float scale = 1.0f;
    mutable dtl::svector<typename TDecoder::TChannelData> states[2];  // one per path
    TWaveletStream stream;  // Huffman arrays and parameters; points into the resource

private:
    CWaveletCodec() = default;
    // Even and odd sample of every scalar channel of `pair`, decoded or kept
    // from an earlier call; null when memory ran out.
    const float* Samples(uint32_t pair) const;
    void FreeCache() const;
    // The use clock's next value, renumbering the uses held when it wraps.
    uint32_t NextUse() const;

    // While playing: kCachedPairs blocks of 2 x channelCount floats, the pair
    // each holds and its last use (0: empty); the symbol prefixes.
    mutable uint32_t pairKey = 0;  // the pair number whose samples `pair` names
    mutable float* cached = nullptr;
    mutable uint32_t cachedPair[kCachedPairs] = {};
    mutable uint32_t cachedUse[kCachedPairs] = {};
    mutable uint32_t useClock = 0;
    mutable TWaveletPrefix* prefixes = nullptr;
    // Two paths: two players of one animation each go on from their own.
    mutable typename TDecoder::TPath paths[2];
    mutable uint32_t pathUse[2] = {};
};

class CWaveletPosCodec {
public:
    using TCodec = CWaveletCodec<int32_t, 3>;
    static IAnimCodec* Create(const res::CResLock& channel, bool& malformed) { return TCodec::Make(channel, malformed); }
};

class CWaveletRotCodec {
public:
    using TCodec = CWaveletCodec<int16_t, 4>;
    static IAnimCodec* Create(const res::CResLock& channel, bool& malformed) { return TCodec::Make(channel, malformed); }
};

}  // namespace anm
}  // namespace vdl
