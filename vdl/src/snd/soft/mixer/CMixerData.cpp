#include "snd/CMixer.h"

#include <cstring>
#include <utility>

// x86-64 always has SSE2; other targets take the frame-at-a-time loops.
#if defined(__SSE2__)
#include <emmintrin.h>
#define VDL_SND_MIX_LANES 1
#else
#define VDL_SND_MIX_LANES 0
#endif

namespace vdl {
namespace snd {

namespace {

constexpr int64_t kAccMin = -(int64_t(1) << 30);
constexpr int64_t kAccMax = (int64_t(1) << 30) - 1;

// Unclamped, the caller has made sure that the sum stays inside the
// accumulator range (see CMixerData::_sample), where clamping changes nothing.
template <bool kClamp>
inline void Accumulate(int32_t& acc, uint32_t gain, int32_t value) {
    if (!kClamp) {
        acc += int32_t(gain) * value;
        return;
    }
    int64_t sum = int64_t(acc) + int64_t(gain) * value;
    if (sum < kAccMin) sum = kAccMin;
    if (sum > kAccMax) sum = kAccMax;
    acc = int32_t(sum);
}

// Raw sample `channel` of frame `frame`: the byte (0..255) for 8-bit data, the
// signed value for 16-bit data.
template <bool k16, bool kStereo>
inline int32_t RawSample(const uint8_t* samples, uint64_t frame, unsigned channel) {
    const uint64_t index = (kStereo ? frame * 2u + channel : frame);
    if (k16) {
        const uint8_t* at = samples + index * 2u;
        return int32_t(int16_t(uint16_t(at[0] | (uint16_t(at[1]) << 8))));
    }
    return int32_t(samples[index]);
}

template <bool k16>
inline int32_t ToMixScale(int32_t raw) {
    return k16 ? raw : raw * 256 - 32640;
}

// One of the thirty-two loops: sample size, interpolation, layout, whether
// the whole request lies inside the data (no end test per frame) and whether
// the sums need clamping.
template <bool k16, bool kInterp, bool kStereo, bool kInside, bool kClamp>
unsigned SampleLoop(const uint8_t* samples, uint32_t end, int32_t* mix, unsigned frames,
                    uint32_t leftGain, uint32_t rightGain, uint64_t& position, uint32_t step) {
    const uint64_t endPosition = uint64_t(end) << 16;
    uint64_t p = position;
    unsigned written = 0;
    while (written < frames) {
        const uint64_t frame = p >> 16;
        int32_t left = RawSample<k16, kStereo>(samples, frame, 0);
        int32_t right = kStereo ? RawSample<k16, kStereo>(samples, frame, 1) : left;
        if (kInterp && (kInside || frame + 1 < end)) {
            const int64_t phi = int64_t(p & 0xFFFFu);
            const int32_t nextLeft = RawSample<k16, kStereo>(samples, frame + 1, 0);
            left += int32_t((phi * (int64_t(nextLeft) - left)) >> 16);
            if (kStereo) {
                const int32_t nextRight = RawSample<k16, kStereo>(samples, frame + 1, 1);
                right += int32_t((phi * (int64_t(nextRight) - right)) >> 16);
            } else {
                right = left;
            }
        }
        int32_t* acc = mix + size_t(written) * 2u;
        Accumulate<kClamp>(acc[0], leftGain, ToMixScale<k16>(left));
        Accumulate<kClamp>(acc[1], rightGain, ToMixScale<k16>(right));
        ++written;
        p += step;
        if (!kInside && p >= endPosition) {
            p = endPosition;
            break;
        }
    }
    position = p;
    return written;
}

#if VDL_SND_MIX_LANES

// The lane path: eight 16-bit lanes hold eight mono frames, or four stereo
// frames as left, right pairs. It serves the unclamped sums of a request that
// lies inside the data with both gains at most 0x7FFF (an unclamped pass has
// gain x 32768 <= 2^30 - 1 anyway), so each gain x value product is one
// signed 16 x 16-bit multiply and every lane ends with the bits of SampleLoop.

inline int Load16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline int Load32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename TLaneFunction, int... kLanes>
inline void ForEachLane(TLaneFunction&& function, std::integer_sequence<int, kLanes...>) {
    (function(std::integral_constant<int, kLanes>()), ...);
}

// The raw samples of one block's frames (the read position `p`, then `p` +
// step and so on) in `current`, and, with kNext, those of the frames after
// them in `next`: signed values for 16-bit data, bytes 0..255 for 8-bit
// data. Leaves `p` at the frame after the block. The data is little endian,
// as x86 is.
template <bool k16, bool kStereo, bool kNext>
inline void GatherBlock(const uint8_t* samples, uint64_t& p, uint32_t step, __m128i& current, __m128i& next) {
    const __m128i zero = _mm_setzero_si128();
    if (!kStereo) {
        constexpr unsigned kBytes = k16 ? 2u : 1u;
        // 8-bit data: one load takes a frame's byte and the next one's.
        __m128i pairs = zero;
        current = zero;
        next = zero;
        ForEachLane(
            [&](auto lane) {
                constexpr int kLane = decltype(lane)::value;
                const uint8_t* at = samples + size_t(p >> 16) * kBytes;
                p += step;
                if (!k16) {
                    pairs = _mm_insert_epi16(pairs, Load16(at), kLane);
                } else {
                    current = _mm_insert_epi16(current, Load16(at), kLane);
                    if (kNext) next = _mm_insert_epi16(next, Load16(at + 2), kLane);
                }
            },
            std::make_integer_sequence<int, 8>());
        if (!k16) {
            current = _mm_and_si128(pairs, _mm_set1_epi16(0xFF));
            next = _mm_srli_epi16(pairs, 8);
        }
        return;
    }
    // A stereo frame and the next one: 8 bytes of 16-bit data, 4 of 8-bit data,
    // widened to 16-bit lanes left, right, next left, next right.
    __m128i frame[4];
    for (__m128i& f : frame) {
        const uint8_t* at = samples + size_t(p >> 16) * (k16 ? 4u : 2u);
        p += step;
        if (k16) {
            f = kNext ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)) : _mm_cvtsi32_si128(Load32(at));
        } else {
            f = _mm_unpacklo_epi8(_mm_cvtsi32_si128(kNext ? Load32(at) : Load16(at)), zero);
        }
    }
    const __m128i first = _mm_unpacklo_epi32(frame[0], frame[1]);
    const __m128i second = _mm_unpacklo_epi32(frame[2], frame[3]);
    current = _mm_unpacklo_epi64(first, second);
    next = _mm_unpackhi_epi64(first, second);
}

// x + ((phi x (n - x)) >> 16) lane by lane, for x and n in [-32768, 32767]
// and phi in [0, 65535]. With the offset values xu = x + 32768 and
// nu = n + 32768, A = xu x 65536 - phi x xu + phi x nu = (65536 - phi) x xu
// + phi x nu lies in [0, 65535 x 65536], and the result is (A >> 16) - 32768.
// A's high half is xu plus the high halves of the two products, less one
// where the low half of phi x nu is below that of phi x xu (the borrow).
inline __m128i Interpolate(__m128i x, __m128i n, __m128i phi) {
    const __m128i offset = _mm_set1_epi16(int16_t(0x8000));
    const __m128i xu = _mm_xor_si128(x, offset);
    const __m128i nu = _mm_xor_si128(n, offset);
    const __m128i lowX = _mm_mullo_epi16(xu, phi);
    const __m128i lowN = _mm_mullo_epi16(nu, phi);
    const __m128i noBorrow = _mm_cmpeq_epi16(_mm_subs_epu16(lowX, lowN), _mm_setzero_si128());
    // xu - 1 - noBorrow: xu less the borrow (noBorrow is 0 or -1).
    __m128i high = _mm_sub_epi16(_mm_add_epi16(x, _mm_set1_epi16(0x7FFF)), noBorrow);
    high = _mm_add_epi16(high, _mm_mulhi_epu16(nu, phi));
    high = _mm_sub_epi16(high, _mm_mulhi_epu16(xu, phi));
    return _mm_xor_si128(high, offset);
}

// Adds gains x values to four stereo frames of accumulators; `gains` holds
// the left and right gains in alternate lanes.
inline void AddProducts(int32_t* acc, __m128i values, __m128i gains) {
    const __m128i low = _mm_mullo_epi16(values, gains);
    const __m128i high = _mm_mulhi_epi16(values, gains);
    __m128i* at = reinterpret_cast<__m128i*>(acc);
    _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), _mm_unpacklo_epi16(low, high)));
    _mm_storeu_si128(at + 1, _mm_add_epi32(_mm_loadu_si128(at + 1), _mm_unpackhi_epi16(low, high)));
}

// The whole blocks of a request that SampleLoop<k16, kInterp, kStereo, true,
// false> would serve; returns the frames written and moves `position` past them.
template <bool k16, bool kInterp, bool kStereo>
unsigned SampleLanes(const uint8_t* samples, int32_t* mix, unsigned frames, uint32_t leftGain, uint32_t rightGain,
                     uint64_t& position, uint32_t step) {
    constexpr unsigned kFrames = kStereo ? 4u : 8u;
    const unsigned blocks = frames / kFrames;
    const __m128i gains = _mm_set1_epi32(int32_t(leftGain | (rightGain << 16)));
    // The fraction of each lane's position: the low 16 bits of p + i x step.
    alignas(16) uint16_t fractions[8];
    for (unsigned lane = 0; lane < 8; ++lane) {
        fractions[lane] = uint16_t(position + uint64_t(kStereo ? lane / 2 : lane) * step);
    }
    __m128i phi = _mm_load_si128(reinterpret_cast<const __m128i*>(fractions));
    const __m128i phiStep = _mm_set1_epi16(int16_t(uint16_t(kFrames * step)));
    uint64_t p = position;
    int32_t* acc = mix;
    for (unsigned b = 0; b < blocks; ++b) {
        __m128i values, next;
        GatherBlock<k16, kStereo, kInterp>(samples, p, step, values, next);
        if (kInterp) {
            values = Interpolate(values, next, phi);
            phi = _mm_add_epi16(phi, phiStep);
        }
        if (!k16) {
            // ToMixScale: byte x 256 - 32640, within 16 bits.
            values = _mm_sub_epi16(_mm_slli_epi16(values, 8), _mm_set1_epi16(32640));
        }
        if (kStereo) {
            AddProducts(acc, values, gains);
            acc += 8;
        } else {
            AddProducts(acc, _mm_unpacklo_epi16(values, values), gains);
            AddProducts(acc + 8, _mm_unpackhi_epi16(values, values), gains);
            acc += 16;
        }
    }
    position = p;
    return blocks * kFrames;
}

template <bool k16, bool kInterp, bool kStereo>
unsigned SampleInsideUnclamped(const uint8_t* samples, uint32_t end, int32_t* mix, unsigned frames, uint32_t gl,
                               uint32_t gr, uint64_t& position, uint32_t step) {
    const unsigned done = SampleLanes<k16, kInterp, kStereo>(samples, mix, frames, gl, gr, position, step);
    if (done == frames) return done;
    return done + SampleLoop<k16, kInterp, kStereo, true, false>(samples, end, mix + size_t(done) * 2u,
                                                                 frames - done, gl, gr, position, step);
}

#endif  // VDL_SND_MIX_LANES

template <bool k16, bool kInterp, bool kStereo, bool kClamp>
unsigned SampleInsideOrNot(bool inside, const uint8_t* samples, uint32_t end, int32_t* mix, unsigned frames,
                           uint32_t gl, uint32_t gr, uint64_t& position, uint32_t step) {
    return inside ? SampleLoop<k16, kInterp, kStereo, true, kClamp>(samples, end, mix, frames, gl, gr, position, step)
                  : SampleLoop<k16, kInterp, kStereo, false, kClamp>(samples, end, mix, frames, gl, gr, position, step);
}

template <bool k16, bool kInterp, bool kStereo>
unsigned SampleClampOrNot(bool clamp, bool inside, const uint8_t* samples, uint32_t end, int32_t* mix,
                          unsigned frames, uint32_t gl, uint32_t gr, uint64_t& position, uint32_t step) {
    return clamp ? SampleInsideOrNot<k16, kInterp, kStereo, true>(inside, samples, end, mix, frames, gl, gr, position,
                                                                  step)
                 : SampleInsideOrNot<k16, kInterp, kStereo, false>(inside, samples, end, mix, frames, gl, gr, position,
                                                                   step);
}

template <bool k16, bool kInterp>
unsigned SampleLayout(bool stereo, bool clamp, bool inside, const uint8_t* samples, uint32_t end, int32_t* mix,
                      unsigned frames, uint32_t gl, uint32_t gr, uint64_t& position, uint32_t step) {
    return stereo ? SampleClampOrNot<k16, kInterp, true>(clamp, inside, samples, end, mix, frames, gl, gr, position,
                                                         step)
                  : SampleClampOrNot<k16, kInterp, false>(clamp, inside, samples, end, mix, frames, gl, gr, position,
                                                          step);
}

template <bool k16>
unsigned SampleInterp(bool interp, bool stereo, bool clamp, bool inside, const uint8_t* samples, uint32_t end,
                      int32_t* mix, unsigned frames, uint32_t gl, uint32_t gr, uint64_t& position,
                      uint32_t step) {
    return interp ? SampleLayout<k16, true>(stereo, clamp, inside, samples, end, mix, frames, gl, gr, position, step)
                  : SampleLayout<k16, false>(stereo, clamp, inside, samples, end, mix, frames, gl, gr, position, step);
}

}  // namespace

void CMixerData::Reset() { *this = CMixerData(); }

uint32_t CMixerData::PlayableFrames() const {
    if (mSamples == nullptr) {
        return 0;
    }
    const uint32_t frameBytes = (mBitsPerSample == 8 ? 1u : 2u) * (mStereo ? 2u : 1u);
    const uint32_t held = mByteCount / frameBytes;
    return held < mFrameCount ? held : mFrameCount;
}

unsigned CMixerData::DoSampling(int32_t* mix, unsigned frames, uint32_t leftGain, uint32_t rightGain,
                                uint64_t& position, uint32_t step, bool interpolate) const {
    return _sample(mix, frames, leftGain, rightGain, position, step, interpolate, true);
}

unsigned CMixerData::_sample(int32_t* mix, unsigned frames, uint32_t leftGain, uint32_t rightGain,
                             uint64_t& position, uint32_t step, bool interpolate, bool clamp) const {
#if VDL_SND_MIX_LANES
    const uint32_t end = PlayableFrames();
    if (frames == 0 || position >= (uint64_t(end) << 16)) {
        return 0;
    }
    const bool inside = position + uint64_t(frames) * step + 65536u < (uint64_t(end) << 16);
    if (clamp || !inside || leftGain > 0x7FFFu || rightGain > 0x7FFFu) {
        return _samplePlain(mix, frames, leftGain, rightGain, position, step, interpolate, clamp);
    }
    const bool interp = interpolate && (position & 0xFFFFu) != 0;
    if (mBitsPerSample == 8) {
        if (mStereo) {
            return interp ? SampleInsideUnclamped<false, true, true>(mSamples, end, mix, frames, leftGain,
                                                                     rightGain, position, step)
                          : SampleInsideUnclamped<false, false, true>(mSamples, end, mix, frames, leftGain,
                                                                      rightGain, position, step);
        }
        return interp ? SampleInsideUnclamped<false, true, false>(mSamples, end, mix, frames, leftGain, rightGain,
                                                                  position, step)
                      : SampleInsideUnclamped<false, false, false>(mSamples, end, mix, frames, leftGain, rightGain,
                                                                   position, step);
    }
    if (mStereo) {
        return interp ? SampleInsideUnclamped<true, true, true>(mSamples, end, mix, frames, leftGain, rightGain,
                                                                position, step)
                      : SampleInsideUnclamped<true, false, true>(mSamples, end, mix, frames, leftGain, rightGain,
                                                                 position, step);
    }
    return interp ? SampleInsideUnclamped<true, true, false>(mSamples, end, mix, frames, leftGain, rightGain,
                                                             position, step)
                  : SampleInsideUnclamped<true, false, false>(mSamples, end, mix, frames, leftGain, rightGain,
                                                              position, step);
#else
    return _samplePlain(mix, frames, leftGain, rightGain, position, step, interpolate, clamp);
#endif
}

unsigned CMixerData::_samplePlain(int32_t* mix, unsigned frames, uint32_t leftGain, uint32_t rightGain,
                                  uint64_t& position, uint32_t step, bool interpolate, bool clamp) const {
    const uint32_t end = PlayableFrames();
    if (frames == 0 || position >= (uint64_t(end) << 16)) {
        return 0;
    }
    const bool interp = interpolate && (position & 0xFFFFu) != 0;
    const bool inside = position + uint64_t(frames) * step + 65536u < (uint64_t(end) << 16);
    if (mBitsPerSample == 8) {
        return SampleInterp<false>(interp, mStereo, clamp, inside, mSamples, end, mix, frames, leftGain,
                                   rightGain, position, step);
    }
    return SampleInterp<true>(interp, mStereo, clamp, inside, mSamples, end, mix, frames, leftGain, rightGain,
                              position, step);
}

}  // namespace snd
}  // namespace vdl
