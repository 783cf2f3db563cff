#include "snd/CMixer.h"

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
