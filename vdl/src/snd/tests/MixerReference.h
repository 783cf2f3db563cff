// A plain reference of the mix, written from the mixing formulas as one scalar
// loop per voice: used to check the mixer byte for byte. Arithmetic that can
// leave 32 bits (interpolation of 16-bit data, gain x sample + accumulator)
// is done in 64 bits, then clamped.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "snd/CMixer.h"

namespace sndtest {

// Positions are 16.16 fixed point held in 64 bits: the frame number sits above bit 16 and the
// fraction below, so a step of 65536 moves one source frame per output frame. mData is borrowed,
// so the block has to outlive the voice.
struct RefVoice {
    const vdl::snd::CMixerData* mData = nullptr;
    uint64_t mPosition = 0;
    uint32_t mStep = 0;
    uint32_t mLeftGain = 0;
    uint32_t mRightGain = 0;
};

inline RefVoice RefStart(const vdl::snd::CMixerData& data, float volume, float offset, float pan, float pitch,
                         uint32_t outputRate, uint32_t master) {
    RefVoice voice;
    voice.mData = &data;
    // The comparison comes before the conversion, so negative and NaN volumes give level 0. The
    // gain products below stay within 32 bits up to level 66051, a volume of about 259.
    const uint32_t level = volume > 0.0f ? uint32_t(volume * 255.0f) : 0u;
    // Pan -1..1 maps to 1..255, not 0..255: at full left with level and master 255 the gains are
    // 32258 and 127, so the right side keeps a trace.
    const uint32_t panByte = uint32_t(pan * 127.0f + 128.0f);
    const uint32_t v = uint32_t(pitch * float(data.mSampleRate));
    // Widened first because a product such as 70560 x 65536 already exceeds 32 bits.
    voice.mStep = uint32_t(uint64_t(v) * 65536u / outputRate);
    voice.mLeftGain = (level * (255u - panByte) * master) >> 9;
    voice.mRightGain = (level * panByte * master) >> 9;
    if (offset > 0.0f) {
        const uint64_t frame = uint64_t(offset * float(data.mSampleRate));
        // An offset exactly at the end stays there and is silent; one past the end starts again at
        // frame 0.
        voice.mPosition = frame <= data.mFrameCount ? frame << 16 : 0;
    }
    return voice;
}

inline int32_t RefSample(const vdl::snd::CMixerData& data, uint64_t frame, int side) {
    const uint64_t index = data.mStereo ? frame * 2 + uint64_t(side) : frame;
    // 8-bit data comes back unsigned, 0..255; RefMixCall centres it after interpolating.
    if (data.mBitsPerSample == 8) return data.mSamples[index];
    return int16_t(uint16_t(data.mSamples[index * 2] | data.mSamples[index * 2 + 1] << 8));
}

// Mixes `frames` frames of one voice into the accumulators, as one call.
inline void RefMixCall(RefVoice& voice, int64_t* acc, unsigned frames, bool interpolateOption) {
    const vdl::snd::CMixerData& data = *voice.mData;
    const uint64_t end = uint64_t(data.mFrameCount) << 16;
    if (voice.mStep == 0 || voice.mPosition >= end) return;
    // Chosen once per call from the fraction at entry: a call that starts on a whole frame stays
    // uninterpolated even when later positions have fractions. Where a pass is split can therefore
    // change the bytes.
    const bool interpolate = interpolateOption && (voice.mPosition & 0xFFFF) != 0;
    for (unsigned f = 0; f < frames; ++f) {
        const uint64_t i = voice.mPosition >> 16;
        const int64_t phi = int64_t(voice.mPosition & 0xFFFF);
        for (int side = 0; side < 2; ++side) {
            int64_t x = RefSample(data, i, data.mStereo ? side : 0);
            if (interpolate && i + 1 < data.mFrameCount) {
                const int64_t next = RefSample(data, i + 1, data.mStereo ? side : 0);
                // The shift rounds towards minus infinity: half way from 1 to 0, -32768 >> 16 is
                // -1 and the result is 0.
                x += (phi * (next - x)) >> 16;
            }
            // Spreads 0..255 over the symmetric range -32640..32640.
            const int64_t value = data.mBitsPerSample == 8 ? x * 256 - 32640 : x;
            int64_t sum = acc[2 * f + side] + int64_t(side == 0 ? voice.mLeftGain : voice.mRightGain) * value;
            if (sum < -(int64_t(1) << 30)) sum = -(int64_t(1) << 30);
            if (sum > (int64_t(1) << 30) - 1) sum = (int64_t(1) << 30) - 1;
            acc[2 * f + side] = sum;
        }
        voice.mPosition += voice.mStep;
        if (voice.mPosition >= end) {
            // Drops the overshoot of the last step, so an ended voice rests at exactly mFrameCount
            // << 16.
            voice.mPosition = end;
            break;
        }
    }
}

inline void RefExport(std::vector<uint8_t>& out, const int64_t* acc, unsigned frames, bool stereo, unsigned bits) {
    for (unsigned f = 0; f < frames; ++f) {
        for (int side = 0; side < (stereo ? 2 : 1); ++side) {
            const int32_t a = int32_t(acc[2 * f + side]);
            if (bits == 16) {
                // Mono takes the left accumulator and clears the lowest output bit: 2^30 - 1 gives
                // 32766, where stereo gives 32767.
                const int16_t v = stereo ? int16_t(a >> 15) : int16_t(uint16_t((uint32_t(a) >> 16) << 1));
                uint8_t bytes[2];
                std::memcpy(bytes, &v, 2);
                out.insert(out.end(), bytes, bytes + 2);
            } else if (bits == 8) {
                out.push_back(stereo ? uint8_t(((a >> 23) - 128) & 0xFF) : uint8_t(((a >> 24) * 2 - 128) & 0xFF));
            } else {
                const int32_t v = stereo ? a : int32_t(uint32_t(a) << 1);
                uint8_t bytes[4];
                std::memcpy(bytes, &v, 4);
                out.insert(out.end(), bytes, bytes + 4);
            }
        }
    }
}

// The bytes Process writes for passes of the given sizes, with the
// accumulation buffer `mixFrames` long.
inline std::vector<uint8_t> RefProcess(std::vector<RefVoice>& voices, const std::vector<unsigned>& passes,
                                       unsigned mixFrames, bool interpolate, bool stereo, unsigned bits) {
    std::vector<uint8_t> out;
    for (unsigned pass : passes) {
        unsigned left = pass;
        while (left > 0) {
            const unsigned chunk = left > mixFrames ? mixFrames : left;
            std::vector<int64_t> acc(size_t(chunk) * 2, 0);
            // Voices are added in vector order, which has to match the mixer's channel order once
            // sums clamp.
            for (RefVoice& voice : voices) RefMixCall(voice, acc.data(), chunk, interpolate);
            RefExport(out, acc.data(), chunk, stereo, bits);
            left -= chunk;
        }
    }
    return out;
}

}  // namespace sndtest
