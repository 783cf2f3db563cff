/*
 * Runs the raw and wavelet sample codecs on small clips and checks the decoded values. A test
 * builds clip text, World::Make turns it into a resource, and Playing registers a player on one
 * property and reads values from the frame its provider builds. Wavelet streams come either from
 * hand-written words, whose results can be worked out on paper, or from PythonEncode, whose output
 * is decoded both directly and through clips. The wavelet codec keeps decoded state between reads,
 * so two tests also look at which pair or path it holds.
 */
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnmEncode.h"
#include "AnmTestText.h"
#include "AnmTestWorld.h"
#include "anm/CCodecMgr.h"
#include "anm/CWaveletCodec.h"
#include "anm/TFrameOps.h"
#include "vdltest/NotifyCapture.h"

namespace {

using anmtest::TStr;
using anmtest::Encoded;
using anmtest::EncodeJob;
using anmtest::PythonEncode;
using anmtest::World;
using vdl::GVec3;
using TQuat = vdl::numeric::TQuaternion<float>;

// The provider of registry property `index` of `ref`, playing.
struct Playing {
    // Only a raw pointer is held, so the clip reference has to outlive this object. It must not be
    // copied either, since the destructor of the copy would release the same player a second time.
    vdl::anm::CCodecMgr* codecs;
    uint32_t index;
    Playing(const vdl::res::CResRef& ref, uint32_t property) : codecs(World::Anim(ref)->mCodecMgr), index(property) {
        codecs->OnPlayerAdd(index);
    }
    ~Playing() { codecs->OnPlayerRelease(index); }
    template <class T>
    T At(float t, uint32_t slot = 0) {
        vdl::anm::CAnimProvider& provider = codecs->providers[index];
        provider.BuildFrame(t);
        // This is EXPECT and not ASSERT because At returns a value, and the fatal form can only be
        // used in functions returning void.
        EXPECT_LT(slot, provider.frame.length);
        // The value is copied out at once, because the next BuildFrame on this provider writes a
        // new frame. Values are taken to lie sizeof(T) bytes apart.
        return vdl::anm::LoadValue<T>(static_cast<const uint8_t*>(provider.frame.data) + slot * sizeof(T));
    }
};

// These are record indices of the property registry; CPropRegistryTest.cpp checks the names behind
// them.
constexpr uint32_t kPositions = 0, kRotations = 1, kScales = 2, kBonePos = 3, kBoneRot = 4;

TEST(CRawCodec, FixedPointSamplesConvertAndInterpolate) {
    World world;
    // Positions are 32-bit integers in steps of 1/4096, so 4096, -8192 and 2048 read as 1, -2 and
    // 0.5. Rotations are 16-bit in steps of 1/16384, so 8192 reads as 0.5.
    const std::vector<int32_t> pos = {4096, -8192, 2048, 0, 0, 0};
    const std::vector<int16_t> rot = {0, 0, 0, 16384, 0, 0, 0, 16384, 0, 0, 0, 8192, 0, 0, 16384, 0};
    const std::string data = ".AnmData { .BonePos " + anmtest::Channel("RawFixedSample", anmtest::Bin(pos, 12), {0}) +
                             " .BoneRot " + anmtest::Channel("RawFixedSample", anmtest::Bin(rot, 8), {0}) + " }";
    const vdl::res::CResRef twoSamples = world.Make("pos.bin", "{ " + anmtest::Props(2) + data + " }");
    ASSERT_TRUE(World::Anim(twoSamples)->mValid);
    Playing position(twoSamples, kBonePos);
    EXPECT_EQ(position.At<GVec3<float>>(0.0f), GVec3<float>(1.0f, -2.0f, 0.5f));
    EXPECT_EQ(position.At<GVec3<float>>(0.5f), GVec3<float>(0.5f, -1.0f, 0.25f));
    EXPECT_EQ(position.At<GVec3<float>>(-3.0f), GVec3<float>(1.0f, -2.0f, 0.5f)) << "a negative position reads sample 0";

    // The same data is now declared as four samples, which is what the rotation channel holds. The
    // position channel has only two and is not played from this clip.
    const vdl::res::CResRef fourSamples = world.Make("rot.bin", "{ " + anmtest::Props(4) + data + " }");
    Playing rotation(fourSamples, kBoneRot);
    EXPECT_EQ(rotation.At<TQuat>(0.0f), TQuat(0, 0, 0, 1.0f));
    // Sample 2 has length 0.5 on purpose: reading it back unchanged shows that whole positions
    // skip the normalisation that blends get.
    EXPECT_EQ(rotation.At<TQuat>(2.0f), TQuat(0, 0, 0, 0.5f)) << "an exact sample is written as stored";
    const TQuat half = rotation.At<TQuat>(2.5f);
    // Halfway between (0, 0, 0, 0.5) and (0, 0, 1, 0) lies (0, 0, 0.5, 0.25). Dividing by its
    // length of about 0.559 gives z near 0.894 and w near 0.447.
    const float n = 1.0f / std::sqrt(0.25f * 0.25f + 0.5f * 0.5f);
    EXPECT_NEAR(half.z, 0.5f * n, 1e-6f) << "the blend is normalised";
    EXPECT_NEAR(half.w, 0.25f * n, 1e-6f);
    EXPECT_EQ(rotation.At<TQuat>(9.0f), TQuat(0, 0, 1.0f, 0)) << "past the end reads the last sample";
}

TEST(CRawCodec, PoseReplacesTheHeaderTransformsByIdentity) {
    World world;
    const std::vector<float> pos = {1, 2, 3};
    const std::vector<float> rot = {0, 1, 0, 0};
    const std::vector<float> scale = {2, 2, 2};
    const std::vector<float> own = {0, 0, 1, 0};
    // The header carries constants for position, rotation and scale that differ from the identity,
    // so a value that was replaced can be told from one that was kept.
    ASSERT_TRUE(world.Write("head.bin", "{ .AnmHeader " + anmtest::CharacterHeader(1) + " .AnmStatic { .BonePos " +
                                            anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) +
                                            " .BoneRot " + anmtest::Channel("RawFloatSample", anmtest::Bin(rot, 16), {0}) +
                                            " .Scales " + anmtest::Channel("RawFloatSample", anmtest::Bin(scale, 12), {0}) +
                                            " } }"));
    const std::string header = " .AnmHeader @\"" + world.Path("head.bin") + "\"";
    const vdl::res::CResRef plain = world.Make("plain.bin", "{ " + anmtest::Props(1) + header + " }");
    // Both clips refer to the same head.bin. This one adds only the .Pose 1 flag and a constant
    // bone rotation of its own, so differences from the plain clip come from those two.
    const vdl::res::CResRef pose = world.Make(
        "pose.bin", "{ " + anmtest::Props(1, 30, 7, ".Pose 1") + header + " .AnmStatic { .BoneRot " +
                        anmtest::Channel("RawFloatSample", anmtest::Bin(own, 16), {0}) + " } }");
    ASSERT_TRUE(World::Anim(pose)->mPose);
    {
        // The inner block releases these three players before the pose is played.
        Playing p(plain, kBonePos), r(plain, kBoneRot), s(plain, kScales);
        EXPECT_EQ(p.At<GVec3<float>>(0), GVec3<float>(1, 2, 3));
        EXPECT_EQ(r.At<TQuat>(0), TQuat(0, 1, 0, 0));
        EXPECT_EQ(s.At<GVec3<float>>(0), GVec3<float>(2, 2, 2));
    }
    Playing p(pose, kBonePos), r(pose, kBoneRot), s(pose, kScales);
    EXPECT_EQ(p.At<GVec3<float>>(0), GVec3<float>(0, 0, 0)) << "header positions become zero";
    EXPECT_EQ(r.At<TQuat>(0), TQuat(0, 0, 1, 0)) << "the pose's own constant is written after the header's identity";
    EXPECT_EQ(s.At<GVec3<float>>(0), GVec3<float>(2, 2, 2)) << "scales keep their stored values";
}

// A position channel of three scalar channels from hand-written words.
std::string WaveletText(int samples, const std::vector<uint32_t>& words, const std::vector<uint32_t>& huffSize,
                        const std::vector<int32_t>& huffCode, int radix, int channels = 3) {
    // The arguments go into the text unchecked, which lets the malformed cases below use the same
    // helper. HuffSize is written as entries of four words, and QuantizedRadix r makes one
    // quantisation step 1 / 2^r.
    const std::string props = ".Properties { .CompressChannels " + std::to_string(channels) +
                              " .NumAproximations 1 .HuffSize " + anmtest::Bin(huffSize, 16) + " .HuffCode " +
                              anmtest::Bin(huffCode) + " .QuantizedRadix " + std::to_string(radix) + " }";
    return "{ " + anmtest::Props(samples) + " .AnmData { .Positions " +
           anmtest::Channel("WaveletSample", anmtest::Bin(words), {0}, props) + " } }";
}

TEST(CWaveletCodec, HandWrittenStreamsDecode) {
    World world;
    // One table entry of 1-bit codes: '0' names HuffCode[0], '1' HuffCode[1].
    struct Case {
        const char* what;
        int samples;
        // Word 1 is the index of the root node, or 0 when there is none, and words 2 to 4 are the
        // approximations of the three channels. An inner node begins with the indices of its two
        // children, as 8 and 9 in the four-sample rows, followed by its code bits; a pair node has
        // code bits only.
        std::vector<uint32_t> words;
        // A detail d turns a value a into a - d for the first half and a + d for the second. In
        // the first row each 0 bit names 3, so 10 becomes 7 and 13, and radix 1 halves them to 3.5
        // and 6.5. In the second row the root detail 2 gives 8 and 12, then detail 1 gives 7, 9,
        // 11 and 13, halved again.
        std::vector<int32_t> code;
        int radix;
        // In the end-bit row the root bits are 1, 1, 0, 0. Channel 0 gets detail 0 and end bit 1,
        // stays at 10 and is not read again; channels 1 and 2 get detail 2 and become 8 and 12.
        // The pair nodes then hold bits for channels 1 and 2 alone, and their 1, 1 means detail 0
        // for both.
        std::vector<std::vector<float>> expected;  // per sample, the three channels
    } cases[] = {
        {"two samples, approximation 10, pair detail 3", 2, {1, 5, 10, 10, 10, 0x00000000, 0}, {3, 0}, 1,
         {{3.5f, 3.5f, 3.5f}, {6.5f, 6.5f, 6.5f}}},
        {"four samples, root detail 2, pair detail 1 in both halves", 4,
         {1, 5, 10, 10, 10, 8, 9, 0x00000000, 0xE0000000, 0xE0000000, 0}, {2, 1}, 1,
         {{3.5f, 3.5f, 3.5f}, {4.5f, 4.5f, 4.5f}, {5.5f, 5.5f, 5.5f}, {6.5f, 6.5f, 6.5f}}},
        {"a 0 with end bit 1 keeps channel 0 constant; channel 1 reads right after the bit", 4,
         {1, 5, 10, 10, 10, 8, 9, 0xC0000000, 0xC0000000, 0xC0000000, 0}, {2, 0}, 1,
         {{5, 4, 4}, {5, 4, 4}, {5, 6, 6}, {5, 6, 6}}},
        {"one sample: the root is a pair node", 1, {1, 5, 10, 10, 10, 0x00000000, 0}, {3, 0}, 1, {{3.5f, 3.5f, 3.5f}}},
        {"no root node: every channel its approximation", 2, {1, 0, 10, 12, 14, 0}, {3, 0}, 1,
         {{5, 6, 7}, {5, 6, 7}}},
        {"radix 0 scales by 1", 2, {1, 5, 10, 10, 10, 0x00000000, 0}, {3, 0}, 0, {{7, 7, 7}, {13, 13, 13}}},
        {"radix 12 steps by 1/4096", 2, {1, 5, 4096, 4096, 4096, 0x00000000, 0}, {2048, 0}, 12,
         {{0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const vdl::res::CResRef ref = world.Make("w" + std::to_string(index++) + ".bin",
                                                 WaveletText(c.samples, c.words, {0, 1, 0, 0}, c.code, c.radix));
        ASSERT_TRUE(World::Anim(ref)->mValid) << c.what;
        // The stream carries three scalar channels, but they form one vector, so the provider
        // counts a single channel.
        ASSERT_EQ(World::Anim(ref)->mCodecMgr->providers[kPositions].channels, 1u) << c.what;
        Playing positions(ref, kPositions);
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const GVec3<float> v = positions.At<GVec3<float>>(float(k));
            EXPECT_EQ(v, GVec3<float>(c.expected[k][0], c.expected[k][1], c.expected[k][2])) << c.what << ", sample " << k;
        }
    }
}

TEST(CWaveletCodec, MalformedPropertiesAreRefusedNeverReadAsRawSamples) {
    World world;
    vdltest::NotifyCapture reports;
    const std::vector<uint32_t> words = {1, 5, 10, 10, 10, 0, 0};
    struct Case {
        const char* what;
        // In an entry, word 0 is the first code, word 1 the code length and word 3 the index of
        // its first symbol in HuffCode. The rows depart from the good set {0, 1, 0, 0}, {3, 0},
        // radix 1 and 3 channels in the way their label says. In the last row, code 1 would name
        // symbol 1 + 1 = 2 of a two-symbol table.
        std::vector<uint32_t> huffSize;
        std::vector<int32_t> code;
        int radix;
        int channels;
    } cases[] = {
        {"radix 31", {0, 1, 0, 0}, {3, 0}, 31, 3},
        {"channel count not a multiple of 3", {0, 1, 0, 0}, {3, 0}, 1, 4},
        {"code length 0", {0, 0, 0, 0}, {3, 0}, 1, 3},
        {"code length 33", {0, 33, 0, 0}, {3, 0}, 1, 3},
        {"first code not 0", {5, 1, 0, 0}, {3, 0}, 1, 3},
        {"unsorted table", {0, 1, 0, 0, 0, 2, 0, 1}, {3, 0, 1}, 1, 3},
        {"symbols outside HuffCode", {0, 1, 0, 1}, {3, 0}, 1, 3},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Without this, a report left by the previous row would satisfy the Contains check of the
        // current one.
        reports.Clear();
        const vdl::res::CResRef ref = world.Make("m" + std::to_string(index++) + ".bin",
                                                 WaveletText(2, words, c.huffSize, c.code, c.radix, c.channels));
        // Bad properties do not invalidate the clip. The channel is just left without a codec, so
        // its words are never taken for fixed-point samples.
        ASSERT_TRUE(World::Anim(ref)->mValid) << c.what;
        EXPECT_EQ(World::Anim(ref)->mCodecMgr->providers[kPositions].dataCodecs.size(), 0u) << c.what;
        EXPECT_TRUE(reports.Contains("malformed wavelet Properties")) << c.what;
    }
    // Without Properties the channel is read as raw fixed-point samples.
    const std::vector<int32_t> raw = {4096, 0, 0, 8192, 0, 0};
    // Only a channel with no Properties at all falls back to raw reading. Sample 1 starts at the
    // fourth integer, and 8192 / 4096 = 2.
    const vdl::res::CResRef fallback = world.Make(
        "raw.bin", "{ " + anmtest::Props(2) + " .AnmData { .Positions " +
                       anmtest::Channel("WaveletSample", anmtest::Bin(raw, 12), {0}) + " } }");
    Playing positions(fallback, kPositions);
    EXPECT_EQ(positions.At<GVec3<float>>(1.0f), GVec3<float>(2.0f, 0, 0));
}

// Decodes an encoder result straight through CWaveletDecoder, without building a clip, and
// measures the worst error in quantisation steps. Q is the integer type in which the HuffCode
// symbols are stored: callers use int16_t for rotations and int32_t for positions.
template <class Q>
void ExpectRoundTrip(const Encoded& e, const std::vector<std::vector<float>>& channels, int blocks, const std::string& what) {
    ASSERT_GT(e.radix, 0u) << what << ": the encoder never picks radix 0";
    // The stream below holds bare pointers into this copy and into e, so both must live until
    // decoding ends.
    std::vector<Q> code(e.huffCode.begin(), e.huffCode.end());
    vdl::anm::TWaveletStream stream;
    stream.data = reinterpret_cast<const uint8_t*>(e.words.data());
    stream.words = uint32_t(e.words.size());
    stream.huffSize = reinterpret_cast<const uint8_t*>(e.huffSize.data());
    stream.huffEntries = uint32_t(e.huffSize.size() / 4);
    stream.huffCode = reinterpret_cast<const uint8_t*>(code.data());
    stream.huffCodes = uint32_t(code.size());
    stream.samples = uint32_t(channels[0].size());
    stream.approximations = uint32_t(blocks);
    stream.channels = uint32_t(channels.size());
    stream.radix = e.radix;
    const double step = 1.0 / double(1u << e.radix);
    // The states live outside the loop and are handed to the decoder again for the next pair.
    vdl::dtl::svector<typename vdl::anm::CWaveletDecoder<Q>::TChannelData> states;
    double worst = 0;
    for (uint32_t k = 0; k < stream.samples; ++k) {
        // Clearing the lowest bit gives the first sample of the pair: k = 5 decodes pair 4 and
        // reads its odd value. With an odd sample count the odd half of the last pair is simply
        // not compared.
        vdl::anm::CWaveletDecoder<Q>::DecodePair(stream, k & ~1u, states);
        ASSERT_EQ(states.size(), channels.size());
        for (size_t c = 0; c < channels.size(); ++c) {
            const double decoded = (k & 1) ? states[c].odd : states[c].even;
            worst = std::max(worst, std::fabs(decoded - channels[c][k]) / step);
        }
    }
    // The bound comes from the encoder in steps, not in units of the value. The extra 1e-3 leaves
    // room for float rounding.
    EXPECT_LE(worst, e.bound + 1e-3) << what << ": worst error " << worst << " steps against a bound of " << e.bound;
}

TEST(WaveletEncoder, RoundTripsStayWithinTheStatedBound) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-3.0f, 3.0f);
    std::vector<EncodeJob> jobs;
    std::vector<std::string> labels;
    // The lengths cover a lone sample, a single pair, odd counts that fill no complete tree, and a
    // power of two.
    for (int samples : {1, 2, 7, 37, 64}) {
        std::vector<std::vector<float>> smooth(6), rough(6), turns(8), jitter(4);
        for (int k = 0; k < samples; ++k) {
            for (int c = 0; c < 6; ++c) {
                smooth[c].push_back(2.0f * std::sin(0.2f * k + c));
                rough[c].push_back(noise(random));
            }
            for (int q = 0; q < 2; ++q) {
                const float angle = 0.05f * k + q;
                const float s = std::sin(angle / 2);
                // The axis (0.6, 0.8, 0) has length 1, so these four numbers form a unit
                // quaternion at any angle.
                const float values[4] = {s * 0.6f, s * 0.8f, 0.0f, std::cos(angle / 2)};
                for (int i = 0; i < 4; ++i) turns[4 * q + i].push_back(values[i]);
            }
            // A braced list is evaluated from left to right, so the random numbers always land in
            // the same components.
            float v[4] = {noise(random), noise(random), noise(random), noise(random)};
            const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
            for (int i = 0; i < 4; ++i) jitter[i].push_back(v[i] / len);
        }
        for (int blocks : {1, 4}) {
            jobs.push_back({smooth, false, blocks});
            labels.push_back("smooth positions");
            jobs.push_back({rough, false, blocks});
            labels.push_back("random positions");
            jobs.push_back({turns, true, blocks});
            labels.push_back("smooth rotations");
            jobs.push_back({jitter, true, blocks});
            labels.push_back("random rotations");
        }
    }
    // The whole batch goes through one PythonEncode call and results are matched by index. The
    // size check must come first, since a failed run would leave fewer results than jobs and
    // labels.
    const std::vector<Encoded> encoded = PythonEncode(jobs);
    ASSERT_EQ(encoded.size(), jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
        const std::string what = labels[j] + ", " + std::to_string(jobs[j].channels[0].size()) + " samples, " +
                                 std::to_string(jobs[j].blocks) + " blocks";
        if (jobs[j].rotation) {
            ExpectRoundTrip<int16_t>(encoded[j], jobs[j].channels, jobs[j].blocks, what);
        } else {
            ExpectRoundTrip<int32_t>(encoded[j], jobs[j].channels, jobs[j].blocks, what);
        }
    }
}

// A clip of one wavelet "Positions" value (three channels, one block) from
// the encoder, `channels[0].size()` samples long; a null reference when the
// encoder did not run.
vdl::res::CResRef WaveletPositions(World& world, const std::string& name,
                                   const std::vector<std::vector<float>>& channels) {
    const std::vector<Encoded> encoded = PythonEncode({{channels, false, 1}});
    // Callers test World::Anim(ref) for null before reading mValid, because this reference leads
    // to no clip.
    if (encoded.size() != 1) return vdl::res::CResRef();
    const Encoded& e = encoded[0];
    const std::string props = ".Properties { .CompressChannels 3 .NumAproximations 1 .HuffSize " +
                              anmtest::Bin(e.huffSize, 16) + " .HuffCode " + anmtest::Bin(e.huffCode) +
                              " .QuantizedRadix " + std::to_string(e.radix) + " }";
    return world.Make(name, "{ " + anmtest::Props(int(channels[0].size())) + " .AnmData { .Positions " +
                                anmtest::Channel("WaveletSample", anmtest::Bin(e.words), {0}, props) + " } }");
}

TEST(CWaveletCodec, PositionsBetweenPairsDecodeTheNextPair) {
    World world;
    std::vector<std::vector<float>> channels(3);
    for (int k = 0; k < 8; ++k) {
        // Sample k is (k, 2k, 3k), so neighbouring samples differ in all three channels and a
        // wrong pair would show.
        for (int c = 0; c < 3; ++c) channels[c].push_back(float(k * (c + 1)));
    }
    const vdl::res::CResRef ref = WaveletPositions(world, "eight.bin", channels);
    ASSERT_TRUE(World::Anim(ref) != nullptr && World::Anim(ref)->mValid) << "the encoder ran, the clip loaded";
    // The codec object is reached directly because its pair field, the first sample of the pair
    // decoded last, cannot be seen in the frame values.
    auto* codec = static_cast<vdl::anm::CWaveletPosCodec::TCodec*>(
        World::Anim(ref)->mCodecMgr->providers[kPositions].dataCodecs[0].codec);
    Playing positions(ref, kPositions);
    // The reference values come from the codec itself, so quantisation error is the same on both
    // sides below and the tolerance can stay at 1e-5.
    const GVec3<float> five = positions.At<GVec3<float>>(5.0f);
    const GVec3<float> six = positions.At<GVec3<float>>(6.0f);
    // The read at 6.0 moved the codec to pair 6, so 4.5 has to bring it back. Samples 4 and 5 both
    // belong to pair 4, and one decode serves the blend.
    positions.At<GVec3<float>>(4.5f);
    EXPECT_EQ(codec->pair, 4);
    positions.At<GVec3<float>>(5.0f);
    EXPECT_EQ(codec->pair, 4) << "pair 4 serves 5.0 after 4.5";
    // Sample 5 is in pair 4 and sample 6 in pair 6, so this position needs both pairs, and the
    // later one is decoded last.
    const GVec3<float> between = positions.At<GVec3<float>>(5.25f);
    EXPECT_EQ(codec->pair, 6) << "5.25 leaves the codec on the next pair";
    for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(between[i], 0.75f * five[i] + 0.25f * six[i], 1e-5f) << i;
    EXPECT_EQ(positions.At<GVec3<float>>(-1.0f), positions.At<GVec3<float>>(0.0f)) << "negative reads sample 0";
}

TEST(CWaveletCodec, TwoPlayersKeepAPathEachWhenPlayedAgain) {
    World world;
    std::vector<std::vector<float>> channels(3);
    for (int k = 0; k < 64; ++k) {
        for (int c = 0; c < 3; ++c) channels[c].push_back(std::sin(0.2f * float(k) + float(c)));
    }
    const vdl::res::CResRef ref = WaveletPositions(world, "sixty-four.bin", channels);
    ASSERT_TRUE(World::Anim(ref) != nullptr && World::Anim(ref)->mValid) << "the encoder ran, the clip loaded";
    auto* codec = static_cast<vdl::anm::CWaveletPosCodec::TCodec*>(
        World::Anim(ref)->mCodecMgr->providers[kPositions].dataCodecs[0].codec);
    // Two players far apart (their paths share no node), each moving on:
    // every pair is new, and each player's decode goes on from its own path.
    std::vector<GVec3<float>> first;
    for (int round = 0; round < 2; ++round) {
        // One handle read in turn at 0, 2, ... 10 and at 40, 42, ... 50 plays the part of two
        // players, since BuildFrame is given only a position. Leaving the round releases the
        // player, so round 1 starts over with a new one.
        Playing positions(ref, kPositions);
        std::vector<GVec3<float>> values;
        for (int step = 0; step < 6; ++step) {
            values.push_back(positions.At<GVec3<float>>(float(2 * step)));
            values.push_back(positions.At<GVec3<float>>(float(40 + 2 * step)));
        }
        // A used path holds one state per scalar channel, hence 3. An empty states[1] would mean
        // that both positions had shared the first path.
        EXPECT_EQ(codec->states[0].size(), 3u) << "round " << round << ": the first path decoded";
        EXPECT_EQ(codec->states[1].size(), 3u)
            << "round " << round << ": the second player got the other path, not the first player's";
        if (round == 0) {
            first = values;
        } else {
            // The comparison is exact: state left over from the first play must not change a
            // single bit of the second.
            EXPECT_EQ(values, first) << "the frames of a second play are those of the first";
        }
    }
}

}  // namespace
