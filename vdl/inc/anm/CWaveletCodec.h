// Decoders of "WaveletSample" channels: per scalar channel, one quantised
// approximation per block of samples and a binary tree of Huffman-coded
// detail coefficients (a node's halves are its value minus and plus its
// detail), with an end bit that drops a channel from the rest of the path.
// Random access: a position decodes one root-to-pair path; the last pair is
// cached. CWaveletPosCodec decodes vectors (3 scalars), CWaveletRotCodec
// quaternions (4 scalars, 16-bit approximations and symbols).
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

    // Decodes pair K (even) of every channel into `states` (resized to the
    // channel count).
    static void DecodePair(const TWaveletStream& stream, uint32_t pair, dtl::svector<TChannelData>& states);
    // Reads one symbol at `bit` of the stream at `start`; returns its length.
    static uint32_t ReadSymbol(const TWaveletStream& stream, uint32_t start, uint64_t bit, int32_t& symbol);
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

    uint32_t approximations = 1;
    uint32_t channelCount = 0;
    mutable int32_t pair = -1;
    uint32_t radix = 0;
    float scale = 1.0f;
    mutable dtl::svector<typename TDecoder::TChannelData> states;
    TWaveletStream stream;  // Huffman arrays and parameters; points into the resource

private:
    CWaveletCodec() = default;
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
