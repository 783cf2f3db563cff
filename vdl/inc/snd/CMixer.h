// The software mixer: up to 32 voices of PCM data, each resampled to the
// output rate with a 48.16 fixed-point read position, scaled by its gains and
// added into a 32-bit stereo accumulation buffer that saturates at
// [-2^30, 2^30 - 1]; the buffer is then converted to the output format.
// Process runs on the audio thread with the output's lock held; the voices'
// data, position and hook change only under that lock. The arithmetic is
// exact (integers, and single-precision float x unsigned products built
// without contraction), so a mix is the same bytes on every machine.
#pragma once

#include <atomic>
#include <cstdint>

#include "dtl/delegate.h"
#include "sal/platform/CAudioOut.h"

namespace vdl {
namespace snd {

class CMixer;

// One block of PCM data. 8 bits per sample means unsigned 8-bit samples; any
// other value is read as signed 16-bit. Stereo samples are interleaved left,
// right. The mixer never reads beyond mByteCount, whatever mFrameCount says.
struct CMixerData {
    uint32_t mBitsPerSample = 0;
    uint32_t mSampleRate = 0;
    bool mStereo = false;
    uint32_t mFrameCount = 0;
    uint8_t* mSamples = nullptr;
    uint32_t mByteCount = 0;

    // Clears every field (the samples are not freed).
    void Reset();
    // The frames that mSamples really holds, at most mFrameCount.
    uint32_t PlayableFrames() const;
    // Adds up to `frames` frames into `mix` (left, right per frame) reading
    // from `position` (48.16) in steps of `step`; returns the frames written
    // and leaves `position` behind the last one, stopping at the end of the
    // data. Interpolates linearly when `interpolate` is set and the position
    // has a fraction at the start of the call.
    unsigned DoSampling(int32_t* mix, unsigned frames, uint32_t leftGain, uint32_t rightGain,
                        uint64_t& position, uint32_t step, bool interpolate) const;

    // Every value added is a gain times a sample of magnitude at most this.
    static constexpr uint64_t kSampleReach = 32768;
    // Sums are clamped to [-kAccReach - 1, kAccReach].
    static constexpr uint64_t kAccReach = (uint64_t(1) << 30) - 1;

    // DoSampling; `clamp` false is only for a caller that knows that each
    // accumulator's magnitude plus max(leftGain, rightGain) x kSampleReach is
    // at most kAccReach, where the clamps cannot act.
    // Unclamped requests that lie inside the data run in blocks of frames
    // through vector lanes where the target has them; every sum has the bits
    // of _samplePlain.
    unsigned _sample(int32_t* mix, unsigned frames, uint32_t leftGain, uint32_t rightGain, uint64_t& position,
                     uint32_t step, bool interpolate, bool clamp) const;
    // _sample one frame at a time, on every target.
    unsigned _samplePlain(int32_t* mix, unsigned frames, uint32_t leftGain, uint32_t rightGain,
                          uint64_t& position, uint32_t step, bool interpolate, bool clamp) const;
};

class CMixerChannel {
public:
    using TOnUpdate = dtl::delegate<bool()>;

    // Levels above this are clamped so that level x pan x master fits 32 bits.
    static constexpr uint32_t kMaxLevel = 0xFFFFFFFFu / (255u * 255u);

    CMixerChannel() = default;
    ~CMixerChannel();

    // Starts `data` (null or empty: the voice stays idle) at `startOffset`
    // seconds; an offset of 0 or less, or one beyond the data, starts at the
    // beginning. Volume is a factor (1 = full), pan -1 (left) to 1 (right),
    // pitch a rate factor.
    void Play(const CMixerData* data, float volume, float startOffset, float pan, float pitch);
    void SetParams(float volume, float pan, float pitch);
    void Stop();
    void SetOnUpdate(const TOnUpdate& hook) { mOnUpdate = hook; }
    void SetPaused(bool paused) { mPaused = paused; }
    bool IsPaused() const { return mPaused; }

    // Whole milliseconds of data left at the current pitch; 0 when the voice
    // cannot advance.
    unsigned GetTimeLeft() const;
    // Whole milliseconds from the start of the data to the read position.
    unsigned GetCurrentTime() const;

    // Adds up to `frames` frames into `mix`, calling the hook whenever the
    // data runs out; returns the frames rendered.
    unsigned _renderAudio(int32_t* mix, unsigned frames);
    // _renderAudio into accumulators whose magnitudes are at most `reach`;
    // adds the most this voice can add to them. Where the reach leaves room
    // for the voice's gains, its sums skip the clamping.
    unsigned _renderAudio(int32_t* mix, unsigned frames, uint64_t& reach);
    void _updateParams();
    void _reset() { Stop(); }

    const CMixerData* GetData() const { return mData; }
    uint32_t GetLevel() const { return mLevel; }
    uint32_t GetPan() const { return mPan; }
    float GetPitch() const { return mPitch; }
    uint64_t GetPosition() const { return mPosition; }
    uint32_t GetStep() const { return mStep; }
    uint32_t GetLeftGain() const { return mLeftGain; }
    uint32_t GetRightGain() const { return mRightGain; }

    // volume x 255, truncated; 0 for a negative or NaN volume, at most kMaxLevel.
    static uint32_t LevelOf(float volume);
    // pan x 127 + 128, truncated and kept within [0, 255].
    static uint32_t PanOf(float pan);

private:
    friend class CMixer;

    const CMixerData* mData = nullptr;
    uint32_t mLevel = 0;
    uint32_t mPan = 0;
    float mPitch = 1.0f;
    CMixer* mMixer = nullptr;
    uint64_t mPosition = 0;
    uint32_t mStep = 0;
    uint32_t mLeftGain = 0;
    uint32_t mRightGain = 0;
    bool mPaused = false;
    TOnUpdate mOnUpdate;
};

class CMixer {
public:
    using TOutputParams = sal::CAudioOut::TOutputParams;

    CMixer() = default;
    ~CMixer();
    CMixer(const CMixer&) = delete;
    CMixer& operator=(const CMixer&) = delete;

    // Refuses (and stays disabled) unless 1 <= channelCount <= 32,
    // 6000 <= rate <= 48000, bits is 8, 16 or 32 and mixFrames > 0.
    bool Init(const TOutputParams& params, unsigned channelCount, bool interpolate, unsigned mixFrames);
    // Writes `frames` frames of the output format to `out`; null `out`
    // advances the voices and drops the sound. A disabled mixer writes the
    // format's silence.
    void Process(void* out, unsigned frames);
    // The master level; any thread. The voices take it at the start of the
    // next pass (or at their next Play or SetParams).
    void SetVolume(unsigned char level);
    unsigned char GetMasterLevel() const { return mMasterLevel.load(std::memory_order_relaxed); }
    CMixerChannel* GetChannel(unsigned index);
    void _setVirtualChannels(unsigned count);

    bool IsDisabled() const { return mDisabled; }
    const TOutputParams& GetOutputParams() const { return mOutputParams; }
    unsigned GetChannelCount() const { return mChannelCount; }
    unsigned GetMixFrames() const { return mMixFrames; }

private:
    friend class CMixerChannel;
    bool ReplaceChannels(unsigned count);

    TOutputParams mOutputParams{};
    bool mInterpolate = false;
    bool mDisabled = true;
    std::atomic<unsigned char> mMasterLevel{255};
    unsigned char mAppliedLevel = 255;
    CMixerChannel* mMixerChannels = nullptr;
    unsigned mChannelCount = 0;
    int32_t* mMixBuffer = nullptr;
    unsigned mMixFrames = 0;
};

// Converts `frames` accumulated frames of `mix` to the output format at
// `out`, setting each accumulator to 0. Other bit depths write nothing (the
// accumulators are still cleared).
void _exportBuffer(void* out, unsigned frames, bool stereo, unsigned bits, int32_t* mix);

}  // namespace snd
}  // namespace vdl
