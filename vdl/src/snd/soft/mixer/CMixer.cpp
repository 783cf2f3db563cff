/*
 * Mixes a fixed set of voices into the buffer the audio output asks to have filled. Process cuts
 * the request into chunks, lets each voice add its samples to zeroed 32-bit stereo accumulators,
 * and converts the sums to the output format. A voice walks its data with a fixed-point position
 * and step that have 16 fractional bits, and its hook can hand it new data in the middle of a
 * chunk. The master level is atomic and is picked up at the start of Process; changes to a voice
 * need the output's lock. Until Init succeeds, Process writes silence.
 */
#include "snd/CMixer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace vdl {
namespace snd {

namespace {

// 8-bit samples are unsigned, with their zero line at 0x80.
inline uint8_t Silence(unsigned bits) { return bits == 8 ? 0x80 : 0x00; }

}  // namespace

// ---------------------------------------------------------------- voice

CMixerChannel::~CMixerChannel() {
    Stop();
    mOnUpdate = TOnUpdate();
}

// Truncates and caps at kMaxLevel: 1.0 gives 255. The negated test also sends NaN to 0, before the
// integer conversion.
uint32_t CMixerChannel::LevelOf(float volume) {
    const float scaled = volume * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= float(kMaxLevel)) {
        return kMaxLevel;
    }
    return uint32_t(scaled);
}

// Pan -1 gives 1, the centre 128 and +1 gives 255. NaN ends at 0, as in LevelOf.
uint32_t CMixerChannel::PanOf(float pan) {
    const float scaled = pan * 127.0f + 128.0f;
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return uint32_t(scaled);
}

// Restarts the voice. Null or empty data leaves it silent with no time left. The pause flag is not
// touched, so a paused voice stays paused with its new data.
void CMixerChannel::Play(const CMixerData* data, float volume, float startOffset, float pan, float pitch) {
    mPosition = 0;
    mStep = 0;
    mData = nullptr;
    if (data == nullptr || data->mByteCount == 0) {
        return;
    }
    // The offset is tested before any conversion: negative, NaN and huge
    // offsets never reach the integer conversion.
    if (startOffset > 0.0f) {
        const double frame = double(startOffset * float(data->mSampleRate));
        // An offset of 0.5 s at 22050 Hz starts at frame 11025. One at the very end leaves nothing
        // to play, and one further out starts from the beginning.
        if (frame < double(data->mFrameCount) + 1.0) {
            mPosition = uint64_t(frame) << 16;
        }
    }
    mData = data;
    mPitch = pitch;
    mLevel = LevelOf(volume);
    mPan = PanOf(pan);
    _updateParams();
}

// Changes a playing voice without moving its position.
void CMixerChannel::SetParams(float volume, float pan, float pitch) {
    mLevel = LevelOf(volume);
    mPan = PanOf(pan);
    mPitch = pitch;
    if (mData != nullptr) {
        _updateParams();
    }
}

// The hook and the link to the mixer survive, so a hook may stop its own voice and then start it
// again with Play.
void CMixerChannel::Stop() {
    mData = nullptr;
    mPosition = 0;
    mStep = 0;
    mLevel = 0;
    mPan = 0;
    mLeftGain = 0;
    mRightGain = 0;
    mPitch = 1.0f;
    mPaused = false;
}

void CMixerChannel::_updateParams() {
    if (mData == nullptr) {
        return;
    }
    const uint32_t outputRate = mMixer != nullptr ? mMixer->mOutputParams.mSampleRate : 0;
    const uint32_t master = mMixer != nullptr ? mMixer->mMasterLevel.load(std::memory_order_relaxed) : 255u;
    // v = pitch x data rate, truncated; bounded so that the step fits 32 bits.
    const float rate = mPitch * float(mData->mSampleRate);
    uint64_t v = 0;
    if (outputRate != 0 && rate > 0.0f) {
        // The largest v for which v x 65536 / outputRate still fits 32 bits.
        const uint64_t maxV = uint64_t(0xFFFFFFFFu) * outputRate / 65536u;
        v = double(rate) >= double(maxV) ? maxV : uint64_t(rate);
    }
    // Source frames per output frame, times 65536: 22050 Hz data at pitch 1 into 44100 Hz gives
    // 32768, half a frame.
    mStep = outputRate != 0 ? uint32_t(v * 65536u / outputRate) : 0;
    // With level and master at 255, a centred voice gets 255 x 127 x 255 / 512 = 16129 on the left
    // and 16256 on the right; a full right pan gives 32385 on the right.
    mLeftGain = (mLevel * (255u - mPan) * master) >> 9;
    mRightGain = (mLevel * mPan * master) >> 9;
}

unsigned CMixerChannel::GetTimeLeft() const {
    if (mStep == 0 || mData == nullptr) {
        return 0;
    }
    const uint64_t index = mPosition >> 16;
    const uint64_t left = index < mData->mFrameCount ? mData->mFrameCount - index : 0;
    // A non-zero step implies a positive pitch and rate, so the divisor is not zero. The result is
    // truncated: 22 frames left at 22050 Hz and pitch 1 are 0.998 ms and read as 0, which the
    // channel's hook takes as the end.
    const double ms = double(left) * 1000.0 / (double(mPitch) * double(mData->mSampleRate));
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : unsigned(ms);
}

unsigned CMixerChannel::GetCurrentTime() const {
    if (mStep == 0 || mData == nullptr) {
        return 0;
    }
    const double ms = double(mPosition >> 16) * 1000.0 / (double(mPitch) * double(mData->mSampleRate));
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : unsigned(ms);
}

unsigned CMixerChannel::_renderAudio(int32_t* mix, unsigned frames) {
    // Accumulators of unknown size: every sum is clamped.
    uint64_t reach = CMixerData::kAccReach + 1;
    return _renderAudio(mix, frames, reach);
}

// Alternates between rendering and calling the hook. When the data runs out early, the hook may
// load the next sound, and the following round continues right behind the frames already written.
// The hook also runs after a full pass, which is how parameter changes reach a playing voice. A
// pause skips both.
unsigned CMixerChannel::_renderAudio(int32_t* mix, unsigned frames, uint64_t& reach) {
    unsigned rendered = 0;
    unsigned idleRuns = 0;
    const bool interpolate = mMixer != nullptr && mMixer->mInterpolate;
    // Each pass writes the frames after the previous pass's, so this voice
    // adds one value to an accumulator: the reach grows by its largest gain.
    uint64_t voiceReach = 0;
    while (!mPaused && rendered < frames) {
        unsigned got = 0;
        if (mData != nullptr && mStep != 0) {
            const uint32_t gain = mLeftGain > mRightGain ? mLeftGain : mRightGain;
            const uint64_t passReach = uint64_t(gain) * CMixerData::kSampleReach;
            // Clamping is needed only when the voices mixed so far plus this one could exceed the
            // accumulator's range.
            const bool clamp = reach + passReach > CMixerData::kAccReach;
            got = mData->_sample(mix + size_t(rendered) * 2u, frames - rendered, mLeftGain, mRightGain, mPosition,
                                 mStep, interpolate, clamp);
            rendered += got;
            if (passReach > voiceReach) voiceReach = passReach;
        }
        // Without a hook, or when it returns false, the voice renders once and leaves the
        // remaining frames as they are.
        if (mOnUpdate.empty() || !mOnUpdate()) {
            break;
        }
        // A voice that cannot advance (no data, pitch 0, an endless loop of
        // an empty sound) costs at most two hook calls per pass.
        idleRuns = got == 0 ? idleRuns + 1 : 0;
        if (idleRuns >= 2) {
            break;
        }
    }
    reach += voiceReach;
    return rendered;
}

// ---------------------------------------------------------------- mixer

CMixer::~CMixer() {
    delete[] mMixerChannels;
    delete[] mMixBuffer;
}

// Deletes the old voices, so pointers from an earlier GetChannel call must be fetched again. The
// count stays 0 until the new array exists.
bool CMixer::ReplaceChannels(unsigned count) {
    delete[] mMixerChannels;
    mMixerChannels = nullptr;
    mChannelCount = 0;
    if (count == 0) {
        return true;
    }
    mMixerChannels = new (std::nothrow) CMixerChannel[count];
    if (mMixerChannels == nullptr) {
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        // A voice without its mixer sees an output rate of 0, gets a step of 0 and never plays.
        mMixerChannels[i].mMixer = this;
    }
    mChannelCount = count;
    return true;
}

bool CMixer::Init(const TOutputParams& params, unsigned channelCount, bool interpolate, unsigned mixFrames) {
    // Set first, so a refused Init leaves a mixer that only writes silence.
    mDisabled = true;
    // A chunk size of 0 would keep the loop in Process from ever finishing, and the lower rate
    // limit rules out a division by zero.
    if (channelCount < 1 || channelCount > 32 || params.mSampleRate < 6000 || params.mSampleRate > 48000 ||
        (params.mBitsPerSample != 8 && params.mBitsPerSample != 16 && params.mBitsPerSample != 32) ||
        mixFrames == 0 || mixFrames > (1u << 24)) {
        return false;
    }
    mOutputParams = params;
    mInterpolate = interpolate;
    const bool channelsMade = ReplaceChannels(channelCount);
    delete[] mMixBuffer;
    // The trailing parentheses zero the buffer, which voices only add to.
    mMixBuffer = new (std::nothrow) int32_t[size_t(mixFrames) * 2u]();
    mMixFrames = mMixBuffer != nullptr ? mixFrames : 0;
    mAppliedLevel = mMasterLevel.load(std::memory_order_relaxed);
    mDisabled = !(channelsMade && mMixBuffer != nullptr);
    return !mDisabled;
}

void CMixer::_setVirtualChannels(unsigned count) { ReplaceChannels(count); }

CMixerChannel* CMixer::GetChannel(unsigned index) {
    return index < mChannelCount ? &mMixerChannels[index] : nullptr;
}

// Needs no lock: the value stands alone, and Process compares it with the level it last applied.
void CMixer::SetVolume(unsigned char level) { mMasterLevel.store(level, std::memory_order_relaxed); }

void CMixer::Process(void* out, unsigned frames) {
    const uint32_t frameBytes = sal::CAudioOut::BytesPerFrame(mOutputParams);
    if (mDisabled) {
        if (out != nullptr) {
            std::memset(out, Silence(mOutputParams.mBitsPerSample), size_t(frames) * frameBytes);
        }
        return;
    }
    const unsigned char level = mMasterLevel.load(std::memory_order_relaxed);
    if (level != mAppliedLevel) {
        mAppliedLevel = level;
        // Voice gains include the master level, so a change must be worked into each of them.
        for (unsigned c = 0; c < mChannelCount; ++c) {
            mMixerChannels[c]._updateParams();
        }
    }
    uint8_t* cursor = static_cast<uint8_t*>(out);
    // 32-bit stereo samples are the accumulators: an aligned output is mixed
    // into in place, cleared first, with no copy out of the buffer.
    const bool inPlace = cursor != nullptr && mOutputParams.mBitsPerSample == 32 && mOutputParams.mStereo &&
                         reinterpret_cast<uintptr_t>(cursor) % alignof(int32_t) == 0;
    unsigned left = frames;
    while (left > 0) {
        // With a chunk size of 4096, a request for 10000 frames runs as 4096, 4096 and 1808.
        const unsigned chunk = left > mMixFrames ? mMixFrames : left;
        // The buffer holds zeros here: Init clears it, and so does every export.
        int32_t* mix = mMixBuffer;
        if (inPlace) {
            mix = reinterpret_cast<int32_t*>(cursor);
            std::memset(mix, 0, size_t(chunk) * 2u * sizeof(int32_t));
        }
        // Starts over for each chunk because its accumulators start at zero.
        uint64_t reach = 0;
        for (unsigned c = 0; c < mChannelCount; ++c) {
            mMixerChannels[c]._renderAudio(mix, chunk, reach);
        }
        if (inPlace) {
            cursor += size_t(chunk) * frameBytes;
        } else if (cursor != nullptr) {
            _exportBuffer(cursor, chunk, mOutputParams.mStereo, mOutputParams.mBitsPerSample, mMixBuffer);
            cursor += size_t(chunk) * frameBytes;
        } else {
            // With no output the voices still advance and their hooks still run; the mix is thrown
            // away.
            std::memset(mMixBuffer, 0, size_t(chunk) * 2u * sizeof(int32_t));
        }
        left -= chunk;
    }
}

// Output samples stored byte-wise: the caller's buffer need not be aligned.
template <typename T>
inline void StoreSample(void* out, size_t index, T value) {
    std::memcpy(static_cast<uint8_t*>(out) + index * sizeof(T), &value, sizeof(T));
}

void _exportBuffer(void* out, unsigned frames, bool stereo, unsigned bits, int32_t* mix) {
    const size_t count = size_t(frames) * 2u;
    // Even when nothing can be written, the accumulators are cleared for the next chunk.
    if (out == nullptr || (bits != 8 && bits != 16 && bits != 32)) {
        std::memset(mix, 0, count * sizeof(int32_t));
        return;
    }
    if (bits == 32 && stereo) {
        // The accumulators are the 32-bit stereo samples.
        std::memcpy(out, mix, count * sizeof(int32_t));
    } else if (bits == 16) {
        for (unsigned f = 0; f < frames; ++f) {
            if (stereo) {
                // An accumulator of 536870912 (2 to the 29th) becomes 16384, half of full scale.
                StoreSample(out, 2 * f, int16_t(mix[2 * f] >> 15));
                StoreSample(out, 2 * f + 1, int16_t(mix[2 * f + 1] >> 15));
            } else {
                // Doubling in unsigned arithmetic keeps the left shift defined for negative sums.
                // The scale matches stereo: 536870912 gives 8192, then 16384.
                StoreSample(out, f, int16_t(uint16_t((uint32_t(mix[2 * f]) >> 16) << 1)));
            }
        }
    } else if (bits == 8) {
        uint8_t* target = static_cast<uint8_t*>(out);
        for (unsigned f = 0; f < frames; ++f) {
            if (stereo) {
                // Subtracting 128 and keeping the low byte moves zero to 0x80: 536870912 gives 64,
                // then -64, stored as 192.
                target[2 * f] = uint8_t((mix[2 * f] >> 23) - 128);
                target[2 * f + 1] = uint8_t((mix[2 * f + 1] >> 23) - 128);
            } else {
                target[f] = uint8_t((mix[2 * f] >> 24) * 2 - 128);
            }
        }
    } else {
        for (unsigned f = 0; f < frames; ++f) StoreSample(out, f, int32_t(uint32_t(mix[2 * f]) << 1));
    }
    std::memset(mix, 0, count * sizeof(int32_t));
}

}  // namespace snd
}  // namespace vdl
