// The WAVE reader over fixtures written by Python's wave and struct modules
// (tests/fixtures/make_wave_fixtures.py), with libsndfile as the reference
// reader of the standard files, and every corruption of a small file.
#include "snd/CWave.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "krt/streams/Streams.h"

namespace {

using vdl::snd::CWave;

std::string FixturePath(const std::string& name) { return std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/" + name; }

// A file that cannot be opened gives an empty vector, since the iterators of a failed stream meet
// at once. The fixture table and the corruption test assert on that first, so a missing fixture is
// not taken for a refused one.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stream that hands out at most `mChunk` bytes per read.
class TrickleStream : public vdl::krt::IInputStream {
public:
    TrickleStream(const std::vector<uint8_t>& bytes, unsigned chunk) : mBytes(bytes), mChunk(chunk) {}
    unsigned Read(void* data, unsigned length) override {
        unsigned n = length < mChunk ? length : mChunk;
        // mAt grows by at most what is left, so the subtraction cannot wrap. At the end of the
        // data n becomes 0, which is how this stream reports its end.
        if (n > mBytes.size() - mAt) n = unsigned(mBytes.size() - mAt);
        std::memcpy(data, mBytes.data() + mAt, n);
        mAt += n;
        return n;
    }

private:
    // Held by reference: the vector has to outlive the stream.
    const std::vector<uint8_t>& mBytes;
    unsigned mChunk;
    size_t mAt = 0;
};

// The stream dies on return, and some callers pass a temporary vector that dies soon after. The
// tests still read mSamples later, so they rely on Load leaving nothing that points into its
// input.
bool LoadBytes(CWave& wave, const std::vector<uint8_t>& bytes) {
    vdl::krt::CMemInputStream stream(bytes.data(), unsigned(bytes.size()));
    return wave.Load(&stream);
}

// For a refused file the expected frames, rate, bits and stereo flag go unread; the table fills
// them with zeros.
struct WaveCase {
    const char* mName;
    bool mLoads;
    uint32_t mFrames;
    uint32_t mRate;
    uint32_t mBits;
    bool mStereo;
};

// Loading with 0 frames is a different outcome from being refused: fact_only.wav and
// huge_unknown.wav are accepted and hold no frames.
const WaveCase kCases[] = {
    {"stereo16_22050.wav", true, 22050, 22050, 16, true},
    {"mono8_11025.wav", true, 1000, 11025, 8, false},
    {"list_odd_pad.wav", true, 40, 22050, 16, true},
    {"fmt18.wav", true, 50, 22050, 16, false},
    {"fmt40.wav", true, 30, 22050, 8, false},
    {"not_riff_id.wav", true, 10, 22050, 16, false},
    {"fact_only.wav", true, 0, 22050, 16, false},
    {"two_data.wav", true, 75, 22050, 16, false},
    {"huge_unknown.wav", true, 0, 22050, 16, false},
    {"small.wav", true, 16, 22050, 16, true},
    {"float_tag3.wav", false, 0, 0, 0, false},
    {"fmt20.wav", false, 0, 0, 0, false},
    {"ends_after_fmt.wav", false, 0, 0, 0, false},
    {"data_cut.wav", false, 0, 0, 0, false},
    {"bits4.wav", false, 0, 0, 0, false},
    {"channels0.wav", false, 0, 0, 0, false},
    {"rate0.wav", false, 0, 0, 0, false},
    {"huge_data.wav", false, 0, 0, 0, false},
    {"data_header_at_end.wav", false, 0, 0, 0, false},
    {"not_wave.wav", false, 0, 0, 0, false},
};

TEST(CWave, FixtureTable) {
    for (const WaveCase& c : kCases) {
        const std::vector<uint8_t> bytes = ReadFixture(c.mName);
        ASSERT_FALSE(bytes.empty()) << "fixture " << c.mName << " is missing";
        // Chunks of 1 and 7 bytes make reads come back short in the middle of header fields and
        // samples, so a reader that takes one Read for a full one fails here. 1 << 20 is more than
        // the 88200 sample bytes of stereo16_22050.wav, so there requests are met whole.
        for (unsigned chunk : {1u, 7u, 1u << 20}) {
            CWave wave;
            TrickleStream stream(bytes, chunk);
            ASSERT_EQ(wave.Load(&stream), c.mLoads) << c.mName << " read " << chunk << " bytes at a time";
            if (!c.mLoads) {
                EXPECT_EQ(wave.mSamples, nullptr) << c.mName << ": a refused file holds nothing";
                EXPECT_EQ(wave.mFrameCount, 0u) << c.mName;
                continue;
            }
            EXPECT_EQ(wave.mFrameCount, c.mFrames) << c.mName;
            EXPECT_EQ(wave.mSampleRate, c.mRate) << c.mName;
            EXPECT_EQ(wave.mBitsPerSample, c.mBits) << c.mName;
            EXPECT_EQ(wave.mStereo, c.mStereo) << c.mName;
            // For stereo16_22050.wav this is 22050 * 2 * 2 = 88200 bytes, for mono8_11025.wav 1000
            // * 1 * 1 = 1000.
            EXPECT_EQ(wave.mByteCount, c.mFrames * (c.mBits / 8) * (c.mStereo ? 2 : 1)) << c.mName;
        }
    }
}

TEST(CWave, SamplesMatchLibsndfile) {
    for (const char* name : {"stereo16_22050.wav", "mono8_11025.wav", "list_odd_pad.wav", "fmt18.wav"}) {
        SF_INFO info{};
        SNDFILE* file = sf_open(FixturePath(name).c_str(), SFM_READ, &info);
        // A failed open leaves no handle to ask, so sf_strerror takes null and reports the error
        // of the last open.
        ASSERT_NE(file, nullptr) << "libsndfile cannot read " << name << ": " << sf_strerror(nullptr);
        std::vector<short> reference(size_t(info.frames) * info.channels);
        ASSERT_EQ(sf_readf_short(file, reference.data(), info.frames), info.frames) << name;
        sf_close(file);

        CWave wave;
        ASSERT_TRUE(LoadBytes(wave, ReadFixture(name))) << name;
        EXPECT_EQ(int64_t(wave.mFrameCount), int64_t(info.frames)) << name;
        EXPECT_EQ(int(wave.mSampleRate), info.samplerate) << name;
        EXPECT_EQ(wave.mStereo ? 2 : 1, info.channels) << name;
        // The index runs over samples of both channels interleaved, not over frames. A 16-bit
        // sample i lies in bytes 2i and 2i + 1, low byte first, and goes through int16_t to regain
        // its sign: FF FF is 65535, then -1. An 8-bit byte is centred on 128: 0 becomes -32768 and
        // 255 becomes 32512.
        for (size_t i = 0; i < reference.size(); ++i) {
            // libsndfile scales 8-bit data as (byte - 128) << 8.
            const int ours = wave.mBitsPerSample == 8
                                 ? (int(wave.mSamples[i]) - 128) * 256
                                 : int(int16_t(uint16_t(wave.mSamples[2 * i] | wave.mSamples[2 * i + 1] << 8)));
            ASSERT_EQ(ours, reference[i]) << name << " sample " << i;
        }
    }
}

TEST(CWave, OneSecondOfStereoAt22050Hz) {
    CWave wave;
    ASSERT_TRUE(LoadBytes(wave, ReadFixture("stereo16_22050.wav")));
    EXPECT_EQ(wave.mByteCount, 88200u);
    EXPECT_FLOAT_EQ(float(wave.mFrameCount) / float(wave.mSampleRate), 1.0f);
    wave.End();
    EXPECT_EQ(wave.mSamples, nullptr);
    EXPECT_EQ(wave.mByteCount, 0u);
}

// Whatever a damaged file holds, a load either fails with nothing held, or
// gives data whose frames all lie inside its bytes, and mixing it is safe.
void CheckLoadedSafely(const std::vector<uint8_t>& bytes, const std::string& what) {
    CWave wave;
    if (!LoadBytes(wave, bytes)) {
        ASSERT_EQ(wave.mSamples, nullptr) << what;
        return;
    }
    ASSERT_TRUE(wave.mBitsPerSample == 8 || wave.mBitsPerSample == 16) << what;
    ASSERT_NE(wave.mSampleRate, 0u) << what;
    // The product is taken in 64 bits because a corrupt frame count could wrap it: 0x40000001
    // frames of 4 bytes come to 4 in 32 bits and would pass the check below.
    const uint64_t frameBytes = uint64_t(wave.mBitsPerSample / 8) * (wave.mStereo ? 2 : 1);
    ASSERT_LE(uint64_t(wave.mFrameCount) * frameBytes, wave.mByteCount) << what;
    vdl::snd::CMixer mixer;
    ASSERT_TRUE(mixer.Init(vdl::snd::CMixer::TOutputParams{true, 16, 44100}, 1, true, 64));
    // At 22050 Hz and pitch 1.7 the 200 output frames span 200 * 1.7 / 2 = 170 source frames,
    // while an intact small.wav has 16, so the mix also runs over the end of the data.
    mixer.GetChannel(0)->Play(&wave, 1.0f, 0.0f, 0.0f, 1.7f);
    std::vector<int16_t> out(2 * 200);
    mixer.Process(out.data(), 200);
}

TEST(CWave, EveryByteCorruptionAndTruncationIsSafe) {
    const std::vector<uint8_t> original = ReadFixture("small.wav");
    ASSERT_FALSE(original.empty());
    for (size_t at = 0; at < original.size(); ++at) {
        for (int change = 0; change < 4; ++change) {
            std::vector<uint8_t> bytes = original;
            // The values are worked out before the byte is overwritten, as two of them derive from
            // it. One may equal the original byte, for example 0x00 over a zero, and that round
            // then simply loads the intact file.
            const uint8_t values[] = {0x00, 0xFF, uint8_t(bytes[at] ^ 0x01), uint8_t(bytes[at] ^ 0x80)};
            bytes[at] = values[change];
            CheckLoadedSafely(bytes, "byte " + std::to_string(at) + " set to " + std::to_string(values[change]));
        }
    }
    // Covers each proper prefix, starting with the empty file; the full length is left out because
    // it is not a truncation.
    for (size_t length = 0; length < original.size(); ++length) {
        const std::vector<uint8_t> cut(original.begin(), original.begin() + long(length));
        CheckLoadedSafely(cut, "cut to " + std::to_string(length) + " bytes");
    }
}

}  // namespace
