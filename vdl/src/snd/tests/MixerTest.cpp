// The software mixer against a plain reference of the mixing formulas, the
// published figures of the mixer, and the arithmetic that must not wrap.
#include "snd/CMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MixerReference.h"

namespace {

using vdl::snd::CMixer;
using vdl::snd::CMixerChannel;
using vdl::snd::CMixerData;
using TParams = CMixer::TOutputParams;

// mData.mSamples points into mBytes. Moving a block keeps the vector's storage and so the pointer;
// a copy would still point at the bytes of the block it was copied from.
struct PcmBlock {
    CMixerData mData;
    std::vector<uint8_t> mBytes;
};

// The seed fixes the content, so two calls with equal arguments give equal bytes. The descriptor
// is filled after the resize, since resizing could move the storage that mSamples points to.
PcmBlock NoiseBlock(unsigned bits, bool stereo, uint32_t rate, uint32_t frames, uint32_t seed) {
    PcmBlock block;
    const uint32_t sampleBytes = bits / 8;
    block.mBytes.resize(size_t(frames) * sampleBytes * (stereo ? 2 : 1));
    std::mt19937 random(seed);
    for (uint8_t& b : block.mBytes) b = uint8_t(random());
    block.mData.mBitsPerSample = bits;
    block.mData.mSampleRate = rate;
    block.mData.mStereo = stereo;
    block.mData.mFrameCount = frames;
    block.mData.mSamples = block.mBytes.data();
    block.mData.mByteCount = uint32_t(block.mBytes.size());
    return block;
}

// Mono 16-bit data with one value in every frame, so the expected output of a voice can be worked
// out by hand from its gain.
PcmBlock ConstantBlock16(int16_t value, uint32_t rate, uint32_t frames) {
    PcmBlock block;
    block.mBytes.resize(size_t(frames) * 2);
    for (uint32_t f = 0; f < frames; ++f) std::memcpy(&block.mBytes[f * 2], &value, 2);
    block.mData = CMixerData{16, rate, false, frames, block.mBytes.data(), uint32_t(block.mBytes.size())};
    return block;
}

std::vector<uint8_t> RunProcess(CMixer& mixer, const std::vector<unsigned>& passes) {
    const uint32_t frameBytes = vdl::sal::CAudioOut::BytesPerFrame(mixer.GetOutputParams());
    std::vector<uint8_t> out;
    for (unsigned pass : passes) {
        // The 0xCD fill makes bytes that Process leaves unwritten show up as a mismatch. Each pass
        // is its own Process call, because the reference also restarts its chunking at every pass.
        std::vector<uint8_t> chunk(size_t(pass) * frameBytes, 0xCD);
        mixer.Process(chunk.data(), pass);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

struct MixCase {
    unsigned mBits;
    bool mStereo;
    uint32_t mRate;
    float mPitch;
    bool mInterpolate;
    unsigned mOutBits;
    bool mOutStereo;
    int mOffsetKind;  // 0 start, 1 mid, 2 at the end, 3 past the end
    float mVolume;
    float mPan;
};

std::string Describe(const MixCase& c) {
    return std::to_string(c.mBits) + "-bit " + (c.mStereo ? "stereo " : "mono ") + std::to_string(c.mRate) +
           " Hz pitch " + std::to_string(c.mPitch) + (c.mInterpolate ? " interpolated" : "") + " -> " +
           std::to_string(c.mOutBits) + "-bit " + (c.mOutStereo ? "stereo" : "mono") + " offset kind " +
           std::to_string(c.mOffsetKind) + " volume " + std::to_string(c.mVolume) + " pan " + std::to_string(c.mPan);
}

TEST(CMixer, ProcessEqualsTheReferenceMixByteForByte) {
    const unsigned bitsList[] = {8, 16};
    const uint32_t rates[] = {11025, 22050, 32000, 44100, 48000};
    const float pitches[] = {0.5f, 1.0f, 1.6f, 2.37f};
    const unsigned outBits[] = {8, 16, 32};
    // Lengths around the 4096-frame buffer: one full buffer, one frame short of it, and 10000,
    // which splits into 4096 + 4096 + 1808. The total is 20010 frames, so voices at pitch 1
    // started at the beginning run out inside the 10000 pass, while those at pitch 0.5 are still
    // playing at the end.
    const std::vector<unsigned> passes = {1, 3, 4096, 10000, 4095, 1808, 7};
    const unsigned mixFrames = 4096;
    int cases = 0;
    uint32_t seed = 1;
    for (unsigned bits : bitsList)
        for (bool stereo : {false, true})
            for (uint32_t rate : rates)
                for (float pitch : pitches)
                    for (bool interpolate : {false, true})
                        for (unsigned out : outBits)
                            for (bool outStereo : {false, true})
                                for (int offsetKind = 0; offsetKind < 4; ++offsetKind) {
                                    // Volumes above 1 and pans off centre ride along.
                                    const float volume = (seed % 3 == 0) ? 3.7f : (seed % 3 == 1 ? 1.0f : 0.5f);
                                    // Volume and pan follow from the case number, with cycles of 3
                                    // and 4, rather than adding two more loops. The first case has
                                    // seed 1, so it gets volume 1.0 and pan 0.25.
                                    const float pan = (seed % 4 == 0) ? -1.0f : (seed % 4 == 1 ? 0.25f : 1.0f);
                                    const MixCase c{bits, stereo, rate, pitch, interpolate, out, outStereo,
                                                    offsetKind, volume, pan};
                                    // A little over a quarter second of source, whatever the rate,
                                    // so the point where a voice ends depends on the pitch and the
                                    // offset.
                                    const uint32_t frames = rate / 4 + 37;
                                    PcmBlock block = NoiseBlock(bits, stereo, rate, frames, seed++);
                                    const float duration = float(frames) / float(rate);
                                    // Indexed by offsetKind. The last entry lies past the end,
                                    // where RefStart falls back to frame 0, so that kind plays the
                                    // whole block.
                                    const float offsets[] = {0.0f, duration / 2, duration, duration * 2};
                                    const float offset = offsets[offsetKind];

                                    CMixer mixer;
                                    // Four channels with just channel 2 playing: the idle ones
                                    // must add nothing to the mix.
                                    ASSERT_TRUE(mixer.Init(TParams{outStereo, out, 44100}, 4, interpolate, mixFrames));
                                    mixer.GetChannel(2)->Play(&block.mData, volume, offset, pan, pitch);
                                    // The mixer's volume is left as Init set it; the reference
                                    // takes that as master 255.
                                    std::vector<sndtest::RefVoice> ref = {
                                        sndtest::RefStart(block.mData, volume, offset, pan, pitch, 44100, 255)};
                                    const std::vector<uint8_t> expected =
                                        sndtest::RefProcess(ref, passes, mixFrames, interpolate, outStereo, out);
                                    const std::vector<uint8_t> actual = RunProcess(mixer, passes);
                                    ASSERT_EQ(expected.size(), actual.size()) << Describe(c);
                                    ASSERT_TRUE(expected == actual) << "mix differs from the reference: " << Describe(c);
                                    // Bytes alone would not show a wrong resting position once the
                                    // voice is silent, so the position is compared as well.
                                    ASSERT_EQ(ref[0].mPosition, mixer.GetChannel(2)->GetPosition()) << Describe(c);
                                    ++cases;
                                }
    // 3840 cases. The product repeats the list lengths, so shortening a list without changing this
    // line fails the test.
    EXPECT_EQ(cases, 2 * 2 * 5 * 4 * 2 * 3 * 2 * 4);
}

TEST(CMixer, SeveralVoicesSaturateInIndexOrderLikeTheReference) {
    // Loud voices of every layout: the clamp after each addition makes the
    // order of voices matter.
    PcmBlock a = NoiseBlock(16, true, 22050, 9000, 11);
    PcmBlock b = NoiseBlock(8, false, 44100, 12000, 12);
    PcmBlock c = NoiseBlock(16, false, 11025, 3000, 13);
    PcmBlock d = NoiseBlock(8, true, 48000, 20000, 14);
    for (bool interpolate : {false, true}) {
        CMixer mixer;
        ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 6, interpolate, 512));
        // Volume 60 is level 15300, with gains near a million at these pans. A 16-bit sample of
        // about 2000 then passes 2^30 by itself, so clamping happens throughout the mix.
        const float volumes[] = {40.0f, 20.0f, 60.0f, 33.3f};
        PcmBlock* blocks[] = {&a, &b, &c, &d};
        const float pitches[] = {1.3f, 0.77f, 2.0f, 1.0f};
        std::vector<sndtest::RefVoice> ref;
        for (int v = 0; v < 4; ++v) {
            // Channel v and ref[v] get identical arguments, and the reference is filled in channel
            // order. Swapping two entries on one side would change which partial sums are clamped.
            mixer.GetChannel(v)->Play(&blocks[v]->mData, volumes[v], 0.01f * v, -0.5f + 0.3f * v, pitches[v]);
            ref.push_back(sndtest::RefStart(blocks[v]->mData, volumes[v], 0.01f * v, -0.5f + 0.3f * v, pitches[v],
                                            44100, 255));
        }
        // Below, exactly at and one frame over the 512-frame buffer, then longer passes. 513
        // leaves a last piece of a single frame.
        const std::vector<unsigned> passes = {100, 512, 513, 2000, 9999};
        EXPECT_TRUE(sndtest::RefProcess(ref, passes, 512, interpolate, true, 16) == RunProcess(mixer, passes))
            << "four loud voices, interpolation " << interpolate;
    }
}

// Square waves at full scale: the extremes that decide whether a sum can leave
// the accumulator range.
PcmBlock SquareBlock(unsigned bits, bool stereo, uint32_t rate, uint32_t frames, uint32_t period) {
    // Borrowed for its sizes and descriptor; the loop below overwrites every byte of the noise.
    PcmBlock block = NoiseBlock(bits, stereo, rate, frames, 0);
    const uint32_t samples = frames * (stereo ? 2 : 1);
    for (uint32_t i = 0; i < samples; ++i) {
        // The index is reduced to a frame first, so both sides of a stereo frame are in phase. The
        // period counts the frames of one half wave: with 3, frames 0-2 are high and 3-5 low. It
        // must not be 0, as it is a divisor.
        const bool high = (i / (stereo ? 2 : 1)) / period % 2 == 0;
        if (bits == 8) {
            block.mBytes[i] = high ? 255 : 0;
        } else {
            const int16_t value = high ? 32767 : -32768;
            std::memcpy(&block.mBytes[2 * i], &value, 2);
        }
    }
    return block;
}

TEST(CMixer, ProcessEqualsTheAlwaysClampedPathOnRandomMixes) {
    // Process leaves the clamps out where the voices so far cannot reach the
    // accumulator limits; _renderAudio alone always clamps. Both must give the
    // same bytes, whatever the voices, levels, hooks and pass lengths.
    struct Looper {
        // Restarts the voice from the beginning with the next volume on each call until the list
        // is used up, without testing whether the block has ended. The pitch is read back from the
        // voice, so it stays as first played, while the pan changes to 0.3.
        CMixerChannel* mVoice;
        const CMixerData* mData;
        std::vector<float> mVolumes;
        size_t mNext = 0;
        bool OnUpdate() {
            if (mNext >= mVolumes.size()) return false;
            mVoice->Play(mData, mVolumes[mNext++], 0.0f, 0.3f, mVoice->GetPitch());
            return true;
        }
    };
    std::mt19937 random(20261231);
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    // Gives 0..count - 1, so the count must not be 0.
    auto pick = [&random](unsigned count) { return unsigned(random() % count); };
    // A single voice at volume 1 cannot reach the accumulator limit: the largest gain, 32385,
    // times 32768 is 1061191680, below 2^30. Two such voices can, and so can one at volume 4. The
    // four ranges therefore produce mixes on both sides of the limit.
    auto volume = [&]() {
        switch (pick(4)) {
            case 0: return uniform(0.0f, 0.3f);
            case 1: return uniform(0.3f, 1.05f);
            case 2: return 1.0f;
            default: return uniform(1.0f, 4.0f);
        }
    };
    const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000};
    for (int trial = 0; trial < 400; ++trial) {
        const TParams params{pick(2) == 0, std::vector<unsigned>{8, 16, 32}[pick(3)], rates[pick(5)]};
        const bool interpolate = pick(2) == 0;
        // From 16 to 1039 frames, while passes run up to 3000, so many passes need several
        // buffers.
        const unsigned mixFrames = 16 + pick(1024);
        const unsigned voices = 1 + pick(4);
        // A third of the trials use a random master level, which may be 0.
        const unsigned char master = pick(3) == 0 ? uint8_t(random()) : 255;
        std::vector<PcmBlock> blocks;
        // Play and the loopers are handed addresses of elements in this vector. Reserving room for
        // all of them up front keeps push_back from moving the blocks and leaving those addresses
        // dangling.
        blocks.reserve(voices);
        CMixer fast, plain;
        ASSERT_TRUE(fast.Init(params, 6, interpolate, mixFrames));
        ASSERT_TRUE(plain.Init(params, 6, interpolate, mixFrames));
        fast.SetVolume(master);
        plain.SetVolume(master);
        std::vector<Looper> loopers;
        // The hooks hold the addresses of these elements, so the second push_back must not
        // reallocate.
        loopers.reserve(2);
        std::string setup = "trial " + std::to_string(trial);
        for (unsigned v = 0; v < voices; ++v) {
            const unsigned bits = pick(2) == 0 ? 8 : 16;
            const bool stereo = pick(2) == 0;
            const uint32_t frames = 20 + pick(3000);
            blocks.push_back(pick(2) == 0 ? NoiseBlock(bits, stereo, rates[pick(5)], frames, random())
                                          : SquareBlock(bits, stereo, rates[pick(5)], frames, 1 + pick(40)));
            const float level = volume(), pan = uniform(-1.0f, 1.0f), pitch = uniform(0.3f, 2.5f);
            // Up to 1.2 block lengths, so some voices are asked to start past the end.
            const float offset = uniform(0.0f, 1.2f) * float(frames) / float(blocks.back().mData.mSampleRate);
            // Voices 0..3 land on channels 1, 0, 5 and 4: distinct, and not in the order they are
            // started. Voice 0 is on channel 1, the one that gets the hook below.
            const unsigned channel = (v * 5 + 1) % 6;
            fast.GetChannel(channel)->Play(&blocks.back().mData, level, offset, pan, pitch);
            plain.GetChannel(channel)->Play(&blocks.back().mData, level, offset, pan, pitch);
            setup += " | voice " + std::to_string(bits) + (stereo ? "s" : "m") + " volume " + std::to_string(level) +
                     " pan " + std::to_string(pan) + " pitch " + std::to_string(pitch);
        }
        // The first voice loops a few times with new levels: passes of one
        // call with different gains.
        const std::vector<float> loopVolumes = {volume(), volume(), volume()};
        // One Looper per mixer, because mNext advances with each call. A shared one would hand
        // some volumes to one mixer and the rest to the other, and the two mixes would part.
        for (CMixer* mixer : {&fast, &plain}) {
            loopers.push_back(Looper{mixer->GetChannel(1), &blocks[0].mData, loopVolumes});
            mixer->GetChannel(1)->SetOnUpdate(CMixerChannel::TOnUpdate(&loopers.back(), &Looper::OnUpdate));
        }
        const uint32_t frameBytes = vdl::sal::CAudioOut::BytesPerFrame(params);
        // Zeroed once: _exportBuffer clears the accumulators it has read, so each chunk starts
        // again from zero.
        std::vector<int32_t> mix(size_t(mixFrames) * 2, 0);
        for (int pass = 0; pass < 5; ++pass) {
            const unsigned frames = 1 + pick(3000);
            std::vector<uint8_t> expected(size_t(frames) * frameBytes, 0xCD);
            // Some outputs start off a sample boundary: 32-bit stereo is then
            // exported from the buffer rather than mixed in place.
            const size_t shift = pick(4) == 0 ? 1u : 0u;
            // One extra byte in front moves the output start off its alignment; the comparison
            // skips that byte.
            std::vector<uint8_t> shifted(expected.size() + shift, 0xCD);
            fast.Process(shifted.data() + shift, frames);
            const std::vector<uint8_t> actual(shifted.begin() + std::ptrdiff_t(shift), shifted.end());
            // Does by hand what Process does for one request. The chunks must be cut at mixFrames
            // as well, because both the choice to interpolate and the hook calls happen per chunk.
            for (unsigned done = 0; done < frames;) {
                const unsigned chunk = std::min(mixFrames, frames - done);
                // Index order again, since the clamp after each voice makes the order count. The
                // export has to wait until the last channel has been added.
                for (unsigned c = 0; c < plain.GetChannelCount(); ++c) {
                    plain.GetChannel(c)->_renderAudio(mix.data(), chunk);
                }
                vdl::snd::_exportBuffer(expected.data() + size_t(done) * frameBytes, chunk, params.mStereo,
                                        params.mBitsPerSample, mix.data());
                done += chunk;
            }
            ASSERT_TRUE(expected == actual) << "pass " << pass << " of " << frames << " frames differs: " << setup;
            // Covers all six channels, so a channel that no voice was given is also checked to
            // stay where it was.
            for (unsigned c = 0; c < 6; ++c) {
                ASSERT_EQ(plain.GetChannel(c)->GetPosition(), fast.GetChannel(c)->GetPosition()) << setup;
            }
        }
    }
}

TEST(CMixer, PublishedFigures) {
    CMixer mixer;
    ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 20, true, 4096));
    PcmBlock at44 = NoiseBlock(16, false, 44100, 1000, 1);
    PcmBlock at22 = NoiseBlock(16, false, 22050, 1000, 2);
    CMixerChannel& voice = *mixer.GetChannel(0);

    voice.Play(&at44.mData, 1.0f, 0.0f, 0.0f, 1.6f);
    EXPECT_EQ(voice.GetStep(), 104857u) << "floor(70560 x 65536 / 44100)";
    voice.Play(&at22.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(voice.GetStep(), 32768u) << "22050 Hz data at pitch 1 uses each frame twice";
    // Level 255, pan byte 128 and master 255: 255 x 127 x 255 >> 9 is 16129 on the left, and 255 x
    // 128 x 255 >> 9 is 16256 on the right. The centre is thus slightly heavier on the right.
    EXPECT_EQ(voice.GetLeftGain(), 16129u);
    EXPECT_EQ(voice.GetRightGain(), 16256u);
    voice.Play(&at22.mData, 0.5f, 0.0f, 1.0f, 1.0f);
    // 0.5 x 255 is 127.5, and the conversion drops the fraction.
    EXPECT_EQ(voice.GetLevel(), 127u);
    voice.Play(&at22.mData, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(voice.GetRightGain(), 32385u) << "full pan reaches 32385 on one side";
    // With 20 channels the valid indices are 0..19, so 20 is the first one outside.
    EXPECT_EQ(mixer.GetChannel(20), nullptr);
}

TEST(CMixer, TwentyFullScaleVoicesSaturateTo32767) {
    CMixer mixer;
    ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 20, true, 4096));
    PcmBlock full = ConstantBlock16(32767, 44100, 4000);
    // At centre pan each voice adds 32767 x 16129 = 528498943 on the left. Two voices stay just
    // below 2^30 and the third reaches the limit, so the remaining seventeen must leave the sum
    // where it is.
    for (unsigned v = 0; v < 20; ++v) mixer.GetChannel(v)->Play(&full.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int16_t> out(2 * 256);
    mixer.Process(out.data(), 256);
    for (int16_t sample : out) ASSERT_EQ(sample, 32767) << "accumulators saturate at 2^30 - 1";
}

TEST(CMixer, ExportTable) {
    // mBytes holds the expected output of one frame in little-endian order, and its length decides
    // how many bytes are compared.
    struct Row {
        int32_t mLeft;
        bool mStereo;
        unsigned mBits;
        std::vector<uint8_t> mBytes;
    };
    // The accumulator limits are uneven by one, like those of a signed integer, so 16-bit stereo
    // reaches both 32767 and -32768.
    const int32_t top = (1 << 30) - 1;
    const int32_t bottom = -(1 << 30);
    const Row rows[] = {
        {1 << 29, false, 16, {0x00, 0x40}},  // mono 16-bit of 2^29 is 16384
        {top, true, 16, {0xFF, 0x7F, 0xFF, 0x7F}},
        {bottom, true, 16, {0x00, 0x80, 0x00, 0x80}},
        {0, true, 8, {0x80, 0x80}},
        {top, true, 8, {0xFF, 0xFF}},
        {bottom, false, 8, {0x00}},
        {-1, false, 32, {0xFE, 0xFF, 0xFF, 0xFF}},
        {top, true, 32, {0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0x3F}},
    };
    for (const Row& row : rows) {
        // Both sides get the same value, so a stereo row expects its bytes twice.
        int32_t mix[2] = {row.mLeft, row.mLeft};
        // Eight bytes hold the widest frame, 32-bit stereo.
        uint8_t out[8] = {};
        vdl::snd::_exportBuffer(out, 1, row.mStereo, row.mBits, mix);
        EXPECT_EQ(std::vector<uint8_t>(out, out + row.mBytes.size()), row.mBytes)
            << "accumulator " << row.mLeft << " to " << row.mBits << "-bit " << (row.mStereo ? "stereo" : "mono");
        EXPECT_EQ(mix[0], 0) << "export clears the accumulators";
    }
}

TEST(CMixer, LongRequestIsMixedInBufferSizedPieces) {
    CMixer mixer;
    ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 1, false, 4096));
    // 50000 frames outlast the 10000 requested, so the pieces are cut by the buffer length and not
    // by the end of the data.
    PcmBlock data = NoiseBlock(16, false, 44100, 50000, 3);
    struct Recorder {
        CMixerChannel* mVoice;
        uint64_t mLast = 0;
        std::vector<uint64_t> mPieces;
        bool OnUpdate() {
            // At 44100 Hz and pitch 1 the step is 65536, so the distance covered since the last
            // call, in whole source frames, equals the number of output frames mixed.
            mPieces.push_back((mVoice->GetPosition() - mLast) >> 16);
            mLast = mVoice->GetPosition();
            return false;
        }
    } recorder{mixer.GetChannel(0), 0, {}};
    // Set before Play: mPieces is filled by this hook alone, so the test also relies on Play
    // keeping it.
    mixer.GetChannel(0)->SetOnUpdate(CMixerChannel::TOnUpdate(&recorder, &Recorder::OnUpdate));
    mixer.GetChannel(0)->Play(&data.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int16_t> out(2 * 10000);
    mixer.Process(out.data(), 10000);
    EXPECT_EQ(recorder.mPieces, (std::vector<uint64_t>{4096, 4096, 1808}));
}

TEST(CMixer, DisabledOrNullOutputWritesSilenceOrNothing) {
    for (unsigned bits : {8u, 16u, 32u}) {
        // A mixer whose second Init fails is disabled in the format it had.
        CMixer mixer;
        // The first Init has to succeed so that a format is on record; the silence written later
        // depends on its sample size.
        ASSERT_TRUE(mixer.Init(TParams{true, bits, 44100}, 1, false, 4096));
        EXPECT_FALSE(mixer.Init(TParams{true, bits, 44100}, 0, false, 4096)) << "0 channels are refused";
        EXPECT_TRUE(mixer.IsDisabled());
        // Room for 64 frames of the widest format, 8 bytes each, plus one guard byte. For 32-bit
        // output the guard is the very last byte.
        std::vector<uint8_t> out(64 * 8 + 1, 0x55);
        mixer.Process(out.data(), 64);
        // 8-bit output is unsigned, so silence is its midpoint and not 0.
        const uint8_t silence = bits == 8 ? 0x80 : 0x00;
        const size_t written = size_t(64) * bits * 2 / 8;
        for (size_t i = 0; i < written; ++i) ASSERT_EQ(out[i], silence) << bits << "-bit silence at byte " << i;
        EXPECT_EQ(out[written], 0x55) << "nothing written past the frames asked for";
        mixer.Process(nullptr, 64);  // must not write through null
    }
    CMixer mixer;
    // Each call from here on has one unusable argument among otherwise ordinary ones, so a refusal
    // can be traced to that argument: the mix length, the sample size, the rate below and above,
    // then the channel count.
    EXPECT_FALSE(mixer.Init(TParams{true, 16, 44100}, 20, true, 0)) << "0 mix frames are refused";
    EXPECT_FALSE(mixer.Init(TParams{true, 24, 44100}, 20, true, 4096));
    EXPECT_FALSE(mixer.Init(TParams{true, 16, 5999}, 20, true, 4096));
    EXPECT_FALSE(mixer.Init(TParams{true, 16, 48001}, 20, true, 4096));
    EXPECT_FALSE(mixer.Init(TParams{true, 16, 44100}, 33, true, 4096));
}

TEST(CMixer, NullOutputAdvancesTheVoices) {
    PcmBlock data = NoiseBlock(16, true, 44100, 20000, 4);
    CMixer skipped;
    CMixer written;
    ASSERT_TRUE(skipped.Init(TParams{true, 16, 44100}, 1, true, 1024));
    ASSERT_TRUE(written.Init(TParams{true, 16, 44100}, 1, true, 1024));
    skipped.GetChannel(0)->Play(&data.mData, 1.0f, 0.0f, 0.0f, 1.3f);
    written.GetChannel(0)->Play(&data.mData, 1.0f, 0.0f, 0.0f, 1.3f);
    // The request is longer than the 1024-frame buffer, so the null pass also has to advance
    // through several pieces: 1024, 1024 and 952.
    skipped.Process(nullptr, 3000);
    std::vector<int16_t> ignore(2 * 3000);
    written.Process(ignore.data(), 3000);
    EXPECT_EQ(skipped.GetChannel(0)->GetPosition(), written.GetChannel(0)->GetPosition());
    // The voices are still sounding here: 3500 frames at pitch 1.3 use about 4550 of the 20000.
    // The bytes compared are therefore noise, and sums left over from the null pass would alter
    // them.
    EXPECT_TRUE(RunProcess(skipped, {500}) == RunProcess(written, {500}))
        << "after a null pass the accumulators hold nothing stale";
}

TEST(CMixer, OutOfRangeParametersNeverWrap) {
    CMixer mixer;
    ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 1, false, 4096));
    PcmBlock data = NoiseBlock(16, false, 48000, 1000, 5);
    CMixerChannel& voice = *mixer.GetChannel(0);

    // The step grows with the pitch and saturates instead of wrapping.
    uint32_t previous = 0;
    // In ascending order, so comparing each step with the one before is enough: a wrapped step
    // would normally come out smaller than its predecessor.
    for (float pitch : {1.0f, 1000.0f, 1e5f, 1e6f, 1e9f, std::numeric_limits<float>::infinity()}) {
        voice.Play(&data.mData, 1.0f, 0.0f, 0.0f, pitch);
        EXPECT_GE(voice.GetStep(), previous) << "pitch " << pitch;
        previous = voice.GetStep();
    }
    voice.Play(&data.mData, 1.0f, 0.0f, 0.0f, std::nanf(""));
    EXPECT_EQ(voice.GetStep(), 0u) << "a NaN pitch cannot advance";

    // Negative and NaN volumes are silence; huge volumes clamp the level.
    voice.Play(&data.mData, -0.5f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(voice.GetLevel(), 0u);
    EXPECT_EQ(voice.GetLeftGain(), 0u);
    voice.Play(&data.mData, 1e9f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(voice.GetLevel(), CMixerChannel::kMaxLevel);
    // At centre pan the sides stand at 128 to 127, so right is far above half of left unless one
    // of the products has wrapped.
    EXPECT_GT(voice.GetRightGain(), voice.GetLeftGain() / 2) << "gains computed without wrapping";

    // Start offsets are tested before conversion.
    for (float offset : {-1.0f, -1e30f, std::nanf(""), 1e30f, std::numeric_limits<float>::infinity()}) {
        voice.Play(&data.mData, 1.0f, offset, 0.0f, 1.0f);
        EXPECT_EQ(voice.GetPosition(), 0u) << "offset " << offset << " starts at the beginning";
    }
    // 1000 / 48000 s is frame 1000, equal to the frame count. That is still accepted as a
    // position, unlike the offsets above, but leaves nothing to play.
    voice.Play(&data.mData, 1.0f, 1000.0f / 48000.0f, 0.0f, 1.0f);
    EXPECT_EQ(voice.GetPosition(), uint64_t(1000) << 16) << "an offset at the end stays there";
    EXPECT_EQ(voice.GetTimeLeft(), 0u);
}

TEST(CMixer, LoudVoicesClipInsteadOfWrapping) {
    // One full-scale voice far above volume 1: the gain x sample product and
    // the accumulator would leave 32 bits.
    CMixer mixer;
    ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 1, false, 4096));
    PcmBlock up = ConstantBlock16(32767, 44100, 100);
    // Volume 200 is level 51000. By the formula in RefStart the left gain is 3225849, and times
    // 32767 that is about 1.06 x 10^11, some fifty times the 32-bit signed limit.
    mixer.GetChannel(0)->Play(&up.mData, 200.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int16_t> out(2 * 50);
    mixer.Process(out.data(), 50);
    for (int16_t sample : out) ASSERT_EQ(sample, 32767);
    PcmBlock down = ConstantBlock16(-32768, 44100, 100);
    // Playing on the same channel replaces the first block, which still had 50 frames left. If
    // both sounded, the sum could not settle at the lower limit.
    mixer.GetChannel(0)->Play(&down.mData, 200.0f, 0.0f, 0.0f, 1.0f);
    mixer.Process(out.data(), 50);
    for (int16_t sample : out) ASSERT_EQ(sample, -32768);
}

TEST(CMixer, MasterLevelReachesEveryVoiceAtTheNextPass) {
    CMixer mixer;
    ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 2, false, 4096));
    PcmBlock data = NoiseBlock(16, false, 44100, 10000, 6);
    mixer.GetChannel(1)->Play(&data.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    // Comes after Play, so the voice already has gains for the earlier master level; the new ones
    // are read after Process, once a pass has picked up the change.
    mixer.SetVolume(127);
    EXPECT_EQ(mixer.GetMasterLevel(), 127);
    std::vector<int16_t> out(2 * 16);
    mixer.Process(out.data(), 16);
    // Level 255, left weight 127 and master 127 give 4112895 >> 9 = 8032.
    EXPECT_EQ(mixer.GetChannel(1)->GetLeftGain(), (255u * 127u * 127u) >> 9);
}

TEST(CMixerData, FramesBeyondTheBytesAreNeverRead) {
    // A block that claims more frames than its bytes hold stops at its bytes.
    PcmBlock data = NoiseBlock(16, true, 44100, 100, 7);
    // mByteCount still says 400 bytes, which is 100 frames of 4 bytes, and that is the bound that
    // has to win.
    data.mData.mFrameCount = 1000000;
    CMixer mixer;
    ASSERT_TRUE(mixer.Init(TParams{true, 16, 44100}, 1, true, 4096));
    mixer.GetChannel(0)->Play(&data.mData, 1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int16_t> out(2 * 500);
    mixer.Process(out.data(), 500);
    // The request was for 500 frames, yet the position rests at frame 100, the last that the bytes
    // cover.
    EXPECT_EQ(mixer.GetChannel(0)->GetPosition(), uint64_t(100) << 16);
}

TEST(CMixerData, SamplingEqualsThePlainLoopsOnRandomRequests) {
    // _sample takes whole blocks of frames through vector lanes where the
    // request allows; _samplePlain is the frame-at-a-time loops. Both must give
    // the same sums, frame count and position, and write nothing beyond the
    // frames they report, whatever the format, step, gains, start and length.
    std::mt19937 random(20270101);
    auto pick = [&random](uint32_t count) { return uint32_t(random() % count); };
    // One, half and two frames per output frame, both neighbours of one, the smallest step, and
    // 0x10000000, which jumps 4096 frames and so leaves any block here at once. The 0 is a marker,
    // replaced below by a random step of 1..262144.
    const uint32_t steps[] = {65536, 32768, 131072, 65535, 65537, 1, 0x10000000, 0};
    unsigned laneShaped = 0;
    const int trials = 6000;
    for (int trial = 0; trial < trials; ++trial) {
        const unsigned bits = pick(2) == 0 ? 8 : 16;
        const bool stereo = pick(2) == 0;
        const uint32_t frames = 1 + pick(160);
        const size_t sampleCount = size_t(frames) * (stereo ? 2 : 1);
        // Exactly the bytes the frames need, so that ASan sees any read beyond.
        std::vector<uint8_t> bytes(sampleCount * bits / 8);
        const unsigned content = pick(3);
        for (size_t s = 0; s < sampleCount; ++s) {
            // Noise, or full-scale extremes that put every product at its limit.
            const uint32_t value = content == 0 ? random() : (s + pick(2)) % 2 == 0 ? 0x8000u : 0x7FFFu;
            if (bits == 8) {
                bytes[s] = content == 0 ? uint8_t(value) : value == 0x8000u ? 0 : 255;
            } else {
                bytes[2 * s] = uint8_t(value);
                bytes[2 * s + 1] = uint8_t(value >> 8);
            }
        }
        const CMixerData data{bits, 22050, stereo, frames, bytes.data(), uint32_t(bytes.size())};
        uint32_t step = steps[pick(8)];
        if (step == 0) step = 1 + pick(4u * 65536u);
        // Any frame, the last few frames, or past the end; fraction none,
        // any, or the largest.
        uint64_t frame = pick(3) == 0 ? frames - std::min<uint32_t>(frames, pick(4)) : pick(frames + 2);
        const uint32_t fractionKind = pick(3);
        const uint64_t position =
            (frame << 16) | (fractionKind == 0 ? 0u : fractionKind == 1 ? pick(65536) : 0xFFFFu);
        // A fifth of the requests are 0 to 3 frames, including the empty one; the others go up to
        // 89.
        const unsigned request = pick(5) == 0 ? pick(4) : pick(90);
        const bool interpolate = pick(4) != 0;
        const bool clamp = pick(3) == 0;
        auto gain = [&]() -> uint32_t {
            switch (pick(6)) {
                case 0: return 0;
                case 1: return 1;
                case 2: return 0x7FFF;
                // Without clamping the gains stay at or below 0x7FFF; 0x8000 and the much larger
                // gains of loud levels are drawn just for clamped calls.
                case 3: return clamp ? 0x8000 : pick(0x8000);
                case 4: return clamp ? pick(CMixerChannel::kMaxLevel * 255u * 255u >> 9) : pick(0x8000);
                default: return pick(0x8000);
            }
        };
        const uint32_t leftGain = gain(), rightGain = gain();
        // Unclamped sums need accumulators that leave room for the largest gain.
        const int64_t room = clamp ? int64_t(CMixerData::kAccReach) + 1
                                   : int64_t(CMixerData::kAccReach) -
                                         int64_t(std::max(leftGain, rightGain)) * int64_t(CMixerData::kSampleReach);
        // Three frames more than requested. They hold random values too and are compared at the
        // end, so a write past the request is noticed.
        std::vector<int32_t> mix(size_t(request + 3) * 2);
        for (int32_t& acc : mix) {
            // One accumulator in eight starts exactly at a limit of the allowed range, where an
            // addition comes closest to leaving it.
            acc = int32_t(pick(8) == 0 ? (pick(2) == 0 ? room : -room)
                                       : int64_t(pick(uint32_t(2 * room + 1))) - room);
        }
        // Copied before either call, so both paths add to the same starting sums.
        std::vector<int32_t> plainMix = mix;
        uint64_t lanePosition = position, plainPosition = position;
        const unsigned laneFrames =
            data._sample(mix.data(), request, leftGain, rightGain, lanePosition, step, interpolate, clamp);
        const unsigned plainFrames =
            data._samplePlain(plainMix.data(), request, leftGain, rightGain, plainPosition, step, interpolate, clamp);
        const std::string setup = "trial " + std::to_string(trial) + ": " + std::to_string(bits) +
                                  (stereo ? "-bit stereo, " : "-bit mono, ") + std::to_string(frames) +
                                  " frames, position " + std::to_string(position) + ", step " + std::to_string(step) +
                                  ", request " + std::to_string(request) + ", gains " + std::to_string(leftGain) +
                                  "/" + std::to_string(rightGain) + (interpolate ? ", interpolated" : "") +
                                  (clamp ? ", clamped" : "");
        ASSERT_EQ(plainFrames, laneFrames) << setup;
        ASSERT_EQ(plainPosition, lanePosition) << setup;
        for (size_t i = 0; i < mix.size(); ++i) {
            ASSERT_EQ(plainMix[i], mix[i]) << "accumulator " << i << ", " << setup;
        }
        // The extra 65536 is one frame: it keeps the frame after the last position inside the
        // block as well, which interpolation reads.
        const bool inside = position + uint64_t(request) * step + 65536u < (uint64_t(frames) << 16);
        // Counts requests of at least 8 frames that are unclamped, have gains up to 0x7FFF and
        // stay clear of the end. More than 300 of the 6000 must qualify, or the comparison above
        // would say little about whole blocks.
        if (!clamp && inside && request >= 8 && leftGain <= 0x7FFF && rightGain <= 0x7FFF) ++laneShaped;
    }
    // The lane path must really be exercised by the requests above.
    EXPECT_GT(laneShaped, unsigned(trials / 20)) << "too few requests fit whole blocks of unclamped frames";
}

}  // namespace
