// The wavelet codec as it plays (symbol prefixes, paths resumed where they
// share nodes, decoded pairs kept) against the decoder as it was
// (WaveletReference.h), bit for bit: decoded pairs of encoded and random
// clips, whole and with flipped bits, in order and out of it; and the frames
// of the content's wavelet walk and of encoded clips sampled along random
// position sequences, one player alone and two players interleaved.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnmEncode.h"
#include "AnmTestText.h"
#include "AnmTestWorld.h"
#include "WaveletReference.h"
#include "anm/CCodecMgr.h"
#include "anm/CWaveletCodec.h"
#include "anm/anmIds.h"
#include "krt/mem/Mem.h"

namespace {

using anmtest::Encoded;
using anmtest::EncodeJob;
using anmtest::World;
using vdl::anm::TWaveletPrefix;
using vdl::anm::TWaveletStream;

// Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f are equal as floats but
// differ here, and a NaN matches a NaN of the same bits, which == would reject. The memcpy reads
// the bits without breaking the aliasing rules.
uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// A stream over arrays the test owns.
struct StreamData {
    std::vector<uint32_t> words, huffSize;
    std::vector<uint8_t> huffCode;  // symbols of sizeof(Q) bytes
    uint32_t codes = 0, samples = 0, blocks = 1, channels = 0, radix = 0;

    // The returned view borrows pointers into the vectors, so it stays valid only while this
    // object lives and its vectors are not resized. It does not set prefixes; ExpectDecodesMatch
    // attaches them to its own copy, which keeps the reference decoder's view free of them.
    TWaveletStream Stream() const {
        TWaveletStream s;
        s.data = reinterpret_cast<const uint8_t*>(words.data());
        s.words = uint32_t(words.size());
        s.huffSize = reinterpret_cast<const uint8_t*>(huffSize.data());
        // An entry of the size table is four words: the first code aligned to the top of a 32-bit
        // window, the code length, a zero, and the index of its first symbol. A table of 24 words
        // therefore gives 6 entries.
        s.huffEntries = uint32_t(huffSize.size() / 4);
        s.huffCode = huffCode.data();
        s.huffCodes = codes;
        s.samples = samples;
        s.approximations = blocks;
        s.channels = channels;
        s.radix = radix;
        return s;
    }
};

// Q must be the symbol type the decoder is instantiated with, since the symbols are stored as raw
// bytes of that width. The sample count is taken from the first channel, so the job needs at least
// one.
template <class Q>
StreamData FromEncoded(const Encoded& e, const EncodeJob& job) {
    StreamData d;
    d.words = e.words;
    d.huffSize = e.huffSize;
    for (int32_t code : e.huffCode) {
        // The encoder hands symbols over as 32-bit integers; for rotations this narrows them to 16
        // bits before their bytes are appended.
        const Q q = Q(code);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&q);
        d.huffCode.insert(d.huffCode.end(), p, p + sizeof(Q));
    }
    d.codes = uint32_t(e.huffCode.size());
    d.samples = uint32_t(job.channels[0].size());
    d.blocks = uint32_t(job.blocks);
    d.channels = uint32_t(job.channels.size());
    d.radix = e.radix;
    return d;
}

// A canonical-looking table that fits, with random lengths, gaps between
// first codes and symbols, over random words: decodes of every odd kind.
template <class Q>
StreamData RandomStream(std::mt19937& rng) {
    StreamData d;
    std::uniform_int_distribution<uint32_t> any;
    const uint32_t entries = 1 + rng() % 24;
    // The running first code is 64 bits wide so that it can reach 2^32, the end of the code space,
    // instead of wrapping to 0 and restarting the table.
    uint64_t first = 0;
    uint32_t codes = 0;
    std::vector<uint32_t> table;
    for (uint32_t i = 0; i < entries && first < (uint64_t(1) << 32); ++i) {
        // Lengths run from 1 to 32, which keeps the shift by 32 - length between 0 and 31.
        const uint32_t length = 1 + rng() % 32;
        // The entry covers up to the next first code; its codes need symbols.
        const uint64_t room = (uint64_t(1) << 32) - first;
        // Spans of every size: entries a prefix of the window settles, and
        // runs of small ones inside one prefix.
        const uint64_t span = i + 1 == entries ? room : std::max<uint64_t>(1, (any(rng) % room) >> (rng() % 32));
        // A code of this length covers step window values, and the number of symbols is rounded up
        // so that a partly covered last code still has one. With length 8 the step is 0x01000000,
        // and a span of 0x01800000 needs 2 symbols.
        const uint64_t step = uint64_t(1) << (32 - length);
        const uint64_t need = (span + step - 1) / step;
        // Short spans of long codes are cheap, but a wide span of long codes could ask for
        // billions of symbols. Such an entry is dropped before it is added, so first still marks
        // where coverage ends and the closing entry below takes over from there, even when the
        // table is still empty.
        if (need > 4096) break;
        table.insert(table.end(), {uint32_t(first), length, 0u, codes});
        codes += uint32_t(need);
        first += span;
    }
    // A last entry of one-bit codes over the rest of the code space.
    if (first < (uint64_t(1) << 32)) {
        // A one-bit code covers 2^31 window values, so two symbols are enough for whatever is left
        // of the code space.
        table.insert(table.end(), {uint32_t(first), 1u, 0u, codes});
        codes += 2;
    }
    d.huffSize = table;
    // Up to two symbols beyond those the table needs, so the symbol count is not always an exact
    // fit.
    d.codes = codes + rng() % 3;
    for (uint32_t i = 0; i < d.codes; ++i) {
        // Mostly zeros (with end bits) and small details, now and then large ones.
        const int32_t v = rng() % 3 == 0 ? 0 : int32_t(rng() % 7) - 3 + (rng() % 17 == 0 ? int32_t(any(rng)) : 0);
        // For 16-bit symbols the occasional large value keeps just its low 16 bits.
        const Q q = Q(v);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&q);
        d.huffCode.insert(d.huffCode.end(), p, p + sizeof(Q));
    }
    // The ranges are 1 to 140 samples, 1, 2, 4 or 8 blocks, 1 to 40 channels and a radix of 0 to
    // 19. They are drawn independently of the words, so the stream need not be long enough for
    // what it claims to hold.
    d.samples = 1 + rng() % 140;
    d.blocks = 1u << (rng() % 4);
    d.channels = 1 + rng() % 40;
    d.radix = rng() % 20;
    d.words.resize(8 + rng() % 600);
    for (uint32_t& w : d.words) w = any(rng);
    // Node links mostly inside the words, so that paths go deep.
    for (uint32_t& w : d.words) {
        // About a third of the words become an index below the word count. The rest stay random
        // over 32 bits and, read as links, would mostly point far outside the stream.
        if (rng() % 3 == 0) w = rng() % uint32_t(d.words.size());
    }
    return d;
}

template <class Q>
void ExpectSameStates(const std::vector<anmtest::reference::TChannel>& expected,
                      const vdl::dtl::svector<typename vdl::anm::CWaveletDecoder<Q>::TChannelData>& got,
                      const std::string& what) {
    // The sizes are compared first because the loop indexes both lists with one counter. An ASSERT
    // returns from this helper alone, so callers have to look at HasFatalFailure to stop as well.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (uint32_t c = 0; c < got.size(); ++c) {
        ASSERT_EQ(got[c].acc0, expected[c].acc0) << what << ", channel " << c;
        ASSERT_EQ(got[c].acc1, expected[c].acc1) << what << ", channel " << c;
        ASSERT_EQ(Bits(got[c].even), Bits(expected[c].even)) << what << ", channel " << c;
        ASSERT_EQ(Bits(got[c].odd), Bits(expected[c].odd)) << what << ", channel " << c;
    }
}

// Every pair of the stream, in order, backwards and at random, decoded with
// prefixes into one path and its states, against the reference.
template <class Q>
void ExpectDecodesMatch(const StreamData& data, std::mt19937& rng, const std::string& what) {
    using TDecoder = vdl::anm::CWaveletDecoder<Q>;
    TWaveletStream stream = data.Stream();
    std::vector<TWaveletPrefix> prefixes;
    // The prefix table holds 2^kPrefixBits entries and is built just for tables that pass
    // HuffmanTableFits. For others the decoder runs without this step, and the results are still
    // held to the reference. The vector has to outlive the stream, which keeps a bare pointer to
    // it.
    if (stream.HuffmanTableFits()) {
        prefixes.resize(size_t(1) << TWaveletPrefix::kPrefixBits);
        TDecoder::BuildPrefixes(stream, prefixes.data());
        stream.prefixes = prefixes.data();
    }
    std::vector<uint32_t> order;
    // The range runs past the end of the clip, so pairs beyond the last sample are compared too.
    // With 5 samples last is 8 and the pairs are 0, 2, 4, 6 and 8.
    const uint32_t last = data.samples + 3;
    for (uint32_t k = 0; k <= last; k += 2) order.push_back(k);
    // The counter is unsigned, so the condition relies on wrapping: after pair 0, k becomes
    // 0xFFFFFFFE and k + 2 becomes 0, which ends the loop. A plain k >= 0 would never be false.
    for (uint32_t k = last & ~1u; k + 2 > 0; k -= 2) order.push_back(k);
    for (int n = 0; n < 40; ++n) order.push_back((rng() % (last + 1)) & ~1u);
    // The largest even 32-bit number: k + 1 still fits, while k + 2 wraps to 0, so any bounds
    // arithmetic on the pair index is put to the test.
    order.push_back(0xFFFFFFFEu);
    // The path and its states live across the whole sequence, so a decode may start from what the
    // previous pair left behind. Creating them inside the loop would leave resuming untested.
    typename TDecoder::TPath path;
    vdl::dtl::svector<typename TDecoder::TChannelData> states, plain;
    std::vector<anmtest::reference::TChannel> expected;
    for (uint32_t k : order) {
        anmtest::reference::DecodePair<Q>(data.Stream(), k, expected);
        TDecoder::DecodePair(stream, k, states, &path);
        ExpectSameStates<Q>(expected, states, what + ", pair " + std::to_string(k));
        // The same pair decoded without a path tells the two failures apart: if this one matches
        // and the one above does not, the resuming is at fault and not the symbol decoding.
        TDecoder::DecodePair(stream, k, plain);
        ExpectSameStates<Q>(expected, plain, what + ", pair " + std::to_string(k) + " without a path");
        if (::testing::Test::HasFatalFailure()) return;
    }
    path.Clear();
}

// Clips of every shape the encoder writes: 1 to 130 samples, 1 to 8 blocks,
// smooth, random and partly constant channels (end bits), positions and
// rotations.
std::vector<EncodeJob> EncodedJobs(std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
    std::vector<EncodeJob> jobs;
    for (int samples : {1, 2, 3, 8, 17, 31, 61, 64, 65, 130}) {
        for (int blocks : {1, 2, 8}) {
            for (bool rotation : {false, true}) {
                // Rotations get whole groups of four channels, 4 to 24, and positions whole groups
                // of three, 3 to 24.
                const int channels = rotation ? 4 * (1 + int(rng() % 6)) : 3 * (1 + int(rng() % 8));
                std::vector<std::vector<float>> values(static_cast<size_t>(channels));
                for (int c = 0; c < channels; ++c) {
                    // The kinds cycle over the channels: a sine, noise, a curve that is flat for
                    // its first half and then jumps into a ramp, and a constant. With 8 samples
                    // the third kind holds 0.25 up to sample 3 and is 0.29 at sample 4.
                    const int kind = c % 4;
                    for (int k = 0; k < samples; ++k) {
                        float v = kind == 0   ? std::sin(0.1f * float(k) + float(c))
                                  : kind == 1 ? noise(rng)
                                  : kind == 2 ? (k < samples / 2 ? 0.25f : 0.25f + 0.01f * float(k))
                                              : 0.5f;
                        // Halving brings the rotation noise from the range -2 to 2 down to -1 to
                        // 1, the range of quaternion components.
                        values[size_t(c)].push_back(rotation ? v * 0.5f : v);
                    }
                }
                jobs.push_back({values, rotation, blocks});
            }
        }
    }
    return jobs;
}

TEST(WaveletMatch, DecodedPairsMatchTheDecoderAsItWasBitForBit) {
    // The seed is fixed so that a failure repeats. One generator feeds the clips, the flips and
    // the decode orders, so an extra draw anywhere changes all that follows it.
    std::mt19937 rng(52);
    const std::vector<EncodeJob> jobs = EncodedJobs(rng);
    // All 60 clips (10 lengths, 3 block counts, 2 kinds) go to the encoder in one call. Results
    // are matched to jobs by index, which is why the counts must agree before the loop.
    const std::vector<Encoded> encoded = anmtest::PythonEncode(jobs);
    ASSERT_EQ(encoded.size(), jobs.size()) << "the encoder ran";
    for (size_t j = 0; j < jobs.size(); ++j) {
        const std::string what = std::string(jobs[j].rotation ? "rotations" : "positions") + " of " +
                                 std::to_string(jobs[j].channels[0].size()) + " samples in " +
                                 std::to_string(jobs[j].blocks) + " blocks";
        // The four rounds flip 0, 3, 6 and 9 bits. Each starts from a new copy of the encoded
        // data, so flips do not add up between rounds. The tables stay intact; just the words
        // change.
        for (int flipped = 0; flipped < 4; ++flipped) {
            StreamData data = jobs[j].rotation ? FromEncoded<int16_t>(encoded[j], jobs[j])
                                               : FromEncoded<int32_t>(encoded[j], jobs[j]);
            // Then with bits flipped: other paths, symbols and end bits.
            for (int f = 0; f < flipped * 3; ++f) data.words[rng() % data.words.size()] ^= 1u << (rng() % 32);
            const std::string label = what + (flipped != 0 ? ", " + std::to_string(flipped * 3) + " bits flipped" : "");
            if (jobs[j].rotation) {
                ExpectDecodesMatch<int16_t>(data, rng, label);
            } else {
                ExpectDecodesMatch<int32_t>(data, rng, label);
            }
            if (HasFatalFailure()) return;
        }
    }
    // Even trials use 32-bit symbols and odd ones 16-bit symbols, 150 of each.
    for (int trial = 0; trial < 300; ++trial) {
        if (trial % 2 == 0) {
            ExpectDecodesMatch<int32_t>(RandomStream<int32_t>(rng), rng, "random stream " + std::to_string(trial));
        } else {
            ExpectDecodesMatch<int16_t>(RandomStream<int16_t>(rng), rng, "random stream " + std::to_string(trial));
        }
        if (HasFatalFailure()) return;
    }
}

// Sampling through a codec of `anim`'s provider `property` (each of its
// wavelet channels) along positions, against the reference sampler; two
// position sequences interleaved when `players` is 2 (as a cross-fade's links).
// With `through`, each codec decodes that channel instead of its own.
template <class Q, unsigned N>
void ExpectFramesMatch(const vdl::anm::CAnimRes* anim, uint32_t property, std::mt19937& rng, int players,
                       const std::string& what, const vdl::res::CResLock* through = nullptr) {
    using TCodec = vdl::anm::CWaveletCodec<Q, N>;
    using TValue = typename anmtest::reference::Sampler<Q, N>::TValue;
    vdl::anm::CAnimProvider& provider = anim->mCodecMgr->providers[property];
    // The player is added before the provider's codecs are walked and released after the last use
    // of them; the loop belongs between the two calls.
    anim->mCodecMgr->OnPlayerAdd(property);
    int checked = 0;
    for (const vdl::anm::CAnimProvider::TItem& item : provider.dataCodecs) {
        // Items whose codec is of another type are passed over. The count of those checked is what
        // keeps a clip without a matching codec from passing with nothing compared.
        auto* codec = dynamic_cast<TCodec*>(item.codec);
        if (codec == nullptr) continue;
        const vdl::res::CResLock own(item.resource, item.resource->mRoot + item.cell);
        const vdl::res::CResLock& channel = through != nullptr ? *through : own;
        const vdl::res::BinArray none;
        // The slot list is the channel's value at index 2, after the data at index 1. It is copied
        // as 16-bit numbers into a vector that the sampler points into, so the vector has to
        // outlive the sampler.
        const vdl::res::BinArray slots = channel.DictVal(2).AsBinArray(none);
        std::vector<int16_t> slotValues(slots.mCount);
        std::memcpy(slotValues.data(), slots.mData, slots.mCount * 2u);
        const uint32_t length = provider.channels;
        // One sampler and one codec serve both players. With two players their positions
        // alternate, so a pair kept from the last step usually belongs to the other player and has
        // to be replaced.
        anmtest::reference::Sampler<Q, N> sampler{codec->stream, slotValues.data(), slots.mCount, {}, -1};
        // Neither frame is cleared between steps, and whole frames are compared. A slot that the
        // channel does not name must therefore be left alone by both, and a stray write into it
        // shows up as a difference.
        std::vector<TValue> got(length), expected(length);
        vdl::anm::TArray<void> frame{got.data(), length, uint32_t(sizeof(TValue))};
        const float end = float(codec->stream.samples);
        // The second player starts half a clip ahead, which keeps the two on different pairs for
        // clips of more than a few samples.
        float at[2] = {0.0f, end * 0.5f};
        for (int step = 0; step < 600; ++step) {
            const int p = players == 2 ? step % 2 : 0;
            // Mostly steps of a 30 Hz clip at 60 frames per second, sometimes
            // a jump, a step back, a whole sample or a position outside.
            const uint32_t kind = rng() % 16;
            // Eleven of sixteen steps move on by 0.48 samples and wrap at the end: in a clip of 61
            // samples, 60.8 goes to 0.28. After a position of -1 the next such steps give -0.52,
            // -0.04 and 0.44, so negative positions are sampled several times in a row.
            if (kind < 11) {
                at[p] += 0.48f;
                if (at[p] > end) at[p] -= end;
            } else if (kind == 11) {
                at[p] = float(rng() % 1000) / 1000.0f * end;
            } else if (kind == 12) {
                at[p] -= 1.3f;
            } else if (kind == 13) {
                at[p] = std::floor(at[p]);
            } else if (kind == 14) {
                at[p] = -1.0f;
            } else {
                at[p] = end + 2.5f;
            }
            sampler.GetFrame(expected.data(), length, at[p]);
            codec->GetFrame(frame, channel, at[p]);
            ASSERT_EQ(std::memcmp(got.data(), expected.data(), length * sizeof(TValue)), 0)
                << what << ", step " << step << " at " << at[p];
            // Equal frames alone could hide a different choice of pair, so the pair each side
            // holds is compared as well.
            ASSERT_EQ(codec->pair, sampler.pair) << what << ", step " << step;
        }
        ++checked;
    }
    anim->mCodecMgr->OnPlayerRelease(property);
    EXPECT_GT(checked, 0) << what << ": no wavelet channel";
}

// Indices into the codec manager's list of providers, as ExpectFramesMatch uses them.
constexpr uint32_t kPositions = 0, kRotations = 1, kBonePos = 3, kBoneRot = 4;

TEST(WaveletMatch, FramesOfTheContentWalkMatchTheSamplerAsItWas) {
    World world;
    anmtest::ContentPackage package;
    ASSERT_TRUE(package.Mounted());
    {
        // The reference sits in an inner block so that it is gone before the package and the world
        // it was loaded from are destroyed.
        const vdl::res::CResRef walk = vdl::anmManager::GetAnim(vdl::resFileId("anim/walk_wavelet.bin"));
        ASSERT_NE(World::Anim(walk), nullptr);
        std::mt19937 rng(7);
        // The generator is not reseeded, so the two-player runs take new random steps instead of
        // repeating the single player's.
        for (int players : {1, 2}) {
            const std::string who = players == 1 ? " alone" : ", two players";
            ExpectFramesMatch<int32_t, 3>(World::Anim(walk), kPositions, rng, players, "walk positions" + who);
            ExpectFramesMatch<int16_t, 4>(World::Anim(walk), kRotations, rng, players, "walk rotations" + who);
            ExpectFramesMatch<int32_t, 3>(World::Anim(walk), kBonePos, rng, players, "walk bones" + who);
            ExpectFramesMatch<int16_t, 4>(World::Anim(walk), kBoneRot, rng, players, "walk bone turns" + who);
        }
    }
}

TEST(WaveletMatch, FramesOfEncodedClipsMatchTheSamplerAsItWas) {
    World world;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    struct Clip {
        int samples, bones, blocks;
    };
    // The clips range from 2 samples to 97 and from 1 block to 8, with 3 to 40 bones.
    const Clip clips[] = {{61, 40, 1}, {2, 3, 1}, {9, 5, 2}, {64, 12, 4}, {97, 20, 8}};
    std::vector<EncodeJob> jobs;
    for (const Clip& clip : clips) {
        std::vector<std::vector<float>> pos(size_t(3 * clip.bones)), rot(size_t(4 * clip.bones));
        for (int k = 0; k < clip.samples; ++k) {
            for (int b = 0; b < clip.bones; ++b) {
                for (int c = 0; c < 3; ++c) pos[size_t(3 * b + c)].push_back(std::sin(0.1f * float(k) + float(b + c)) + 0.05f * noise(rng));
                const float a = 0.5f * std::sin(0.1f * float(k) + float(b));
                // Roughly a turn about one axis by up to half a radian, with noise in the second
                // component, so its length is not exactly 1. The third component is constant.
                const float q[4] = {std::sin(a / 2), 0.1f * noise(rng), 0.0f, std::cos(a / 2)};
                for (int c = 0; c < 4; ++c) rot[size_t(4 * b + c)].push_back(q[c]);
            }
        }
        // Positions go in before rotations, so clip i finds its results at 2 * i and 2 * i + 1.
        jobs.push_back({pos, false, clip.blocks});
        jobs.push_back({rot, true, clip.blocks});
    }
    const std::vector<Encoded> encoded = anmtest::PythonEncode(jobs);
    ASSERT_EQ(encoded.size(), jobs.size()) << "the encoder ran";
    for (size_t i = 0; i < sizeof clips / sizeof clips[0]; ++i) {
        const Clip& clip = clips[i];
        std::vector<int16_t> slots;
        for (int b = 0; b < clip.bones; ++b) slots.push_back(int16_t(b));
        auto channel = [&](const Encoded& e, bool rotation) {
            std::string codes;
            if (rotation) {
                // The rotation codec reads 16-bit symbols, so the encoder's 32-bit ones are
                // narrowed before they are written into the clip. Position symbols are written at
                // full width.
                std::vector<int16_t> narrow(e.huffCode.begin(), e.huffCode.end());
                codes = anmtest::Bin(narrow);
            } else {
                codes = anmtest::Bin(e.huffCode);
            }
            // The channel count is in single numbers, not bones: 40 bones make 120 for positions
            // and 160 for rotations.
            const std::string props = ".Properties { .CompressChannels " + std::to_string((rotation ? 4 : 3) * clip.bones) +
                                      " .NumAproximations " + std::to_string(clip.blocks) + " .HuffSize " +
                                      anmtest::Bin(e.huffSize, 16) + " .HuffCode " + codes + " .QuantizedRadix " +
                                      std::to_string(e.radix) + " }";
            return anmtest::Channel("WaveletSample", anmtest::Bin(e.words), slots, props);
        };
        const std::string text = "{ " + anmtest::Props(clip.samples) + " .AnmHeader " +
                                 anmtest::CharacterHeader(clip.bones) + " .AnmData { .BonePos " +
                                 channel(encoded[2 * i], false) + " .BoneRot " + channel(encoded[2 * i + 1], true) + " } }";
        const vdl::res::CResRef ref = world.Make("clip" + std::to_string(i) + ".bin", text);
        ASSERT_NE(World::Anim(ref), nullptr);
        ASSERT_TRUE(World::Anim(ref)->mValid);
        const std::string what = std::to_string(clip.samples) + " samples of " + std::to_string(clip.bones) + " bones";
        for (int players : {1, 2}) {
            ExpectFramesMatch<int32_t, 3>(World::Anim(ref), kBonePos, rng, players, what + ", positions");
            ExpectFramesMatch<int16_t, 4>(World::Anim(ref), kBoneRot, rng, players, what + ", rotations");
        }
    }
}


// Six decoded values go to four slots: values 0 and 2 to slot 2, values 1 and 4 to slot 0, value 3
// to slot 1 and value 5 to slot 4. What a doubly written slot ends up holding depends on the order
// of writes, so the codec must match the sampler in that as well.
TEST(WaveletMatch, FramesOfRepeatedSlotsMatchTheSamplerAsItWas) {
    World world;
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    constexpr int kSamples = 33, kBones = 6;
    std::vector<std::vector<float>> pos(3 * kBones), rot(4 * kBones);
    for (int k = 0; k < kSamples; ++k) {
        for (int b = 0; b < kBones; ++b) {
            for (int c = 0; c < 3; ++c) pos[size_t(3 * b + c)].push_back(std::sin(0.2f * float(k) + float(b + c)) + 0.05f * noise(rng));
            const float a = 0.7f * std::sin(0.2f * float(k) + float(b));
            const float q[4] = {std::sin(a / 2), 0.1f * noise(rng), 0.0f, std::cos(a / 2)};
            for (int c = 0; c < 4; ++c) rot[size_t(4 * b + c)].push_back(q[c]);
        }
    }
    const std::vector<Encoded> encoded = anmtest::PythonEncode({{pos, false, 1}, {rot, true, 1}});
    ASSERT_EQ(encoded.size(), 2u) << "the encoder ran";
    // Values written twice to a slot, in order and not, one slot never written.
    const std::vector<int16_t> slots = {2, 0, 2, 1, 0, 4};
    auto channel = [&](const Encoded& e, bool rotation) {
        std::vector<int16_t> narrow(e.huffCode.begin(), e.huffCode.end());
        const std::string codes = rotation ? anmtest::Bin(narrow) : anmtest::Bin(e.huffCode);
        const std::string props = ".Properties { .CompressChannels " + std::to_string((rotation ? 4 : 3) * kBones) +
                                  " .NumAproximations 1 .HuffSize " + anmtest::Bin(e.huffSize, 16) + " .HuffCode " +
                                  codes + " .QuantizedRadix " + std::to_string(e.radix) + " }";
        return anmtest::Channel("WaveletSample", anmtest::Bin(e.words), slots, props);
    };
    const vdl::res::CResRef ref =
        world.Make("repeated.bin", "{ " + anmtest::Props(kSamples) + " .AnmHeader " + anmtest::CharacterHeader(kBones) +
                                       " .AnmData { .BonePos " + channel(encoded[0], false) + " .BoneRot " +
                                       channel(encoded[1], true) + " } }");
    ASSERT_NE(World::Anim(ref), nullptr);
    ASSERT_TRUE(World::Anim(ref)->mValid);
    for (int players : {1, 2}) {
        ExpectFramesMatch<int32_t, 3>(World::Anim(ref), kBonePos, rng, players, "repeated slots, positions");
        ExpectFramesMatch<int16_t, 4>(World::Anim(ref), kBoneRot, rng, players, "repeated slots, rotations");
    }
}

// Two channels over one data item (the second's "Data" a reference to the
// first's), one with distinct slots and one with repeated slots. The provider
// hands each codec its own channel; a codec handed the other lock (the same
// data passes its check) decodes it as the sampler does with that lock's
// slots: the first codec found its own slots distinct, which says nothing of
// the second's.
TEST(WaveletMatch, FramesOfAChannelSharingDataMatchTheSamplerWithItsOwnSlots) {
    World world;
    std::mt19937 rng(17);
    constexpr int kSamples = 29, kBones = 6;
    std::vector<std::vector<float>> pos(3 * kBones);
    for (int k = 0; k < kSamples; ++k) {
        // The phase differs from channel to channel, so a value written to the wrong slot changes
        // the frame.
        for (int c = 0; c < 3 * kBones; ++c) pos[size_t(c)].push_back(std::sin(0.3f * float(k) + 0.7f * float(c)));
    }
    const std::vector<Encoded> encoded = anmtest::PythonEncode({{pos, false, 1}});
    ASSERT_EQ(encoded.size(), 1u) << "the encoder ran";
    const Encoded& e = encoded[0];
    const std::string props = ".Properties { .CompressChannels " + std::to_string(3 * kBones) +
                              " .NumAproximations 1 .HuffSize " + anmtest::Bin(e.huffSize, 16) + " .HuffCode " +
                              anmtest::Bin(e.huffCode) + " .QuantizedRadix " + std::to_string(e.radix) + " }";
    const std::vector<int16_t> distinct = {0, 1, 2, 3, 4, 5}, repeated = {2, 0, 2, 1, 0, 4};
    const std::string text = "{ " + anmtest::Props(kSamples) + " .AnmHeader " + anmtest::CharacterHeader(kBones) +
                             " .AnmData { .BonePos " +
                             anmtest::Channel("WaveletSample", anmtest::Bin(e.words), distinct, props) +
                             " .Positions " +
                             anmtest::Channel("WaveletSample", ">[ AnmData BonePos Data ]", repeated, props) + " } }";
    const vdl::res::CResRef ref = world.Make("shared.bin", text);
    ASSERT_NE(World::Anim(ref), nullptr);
    ASSERT_TRUE(World::Anim(ref)->mValid);
    const vdl::anm::CAnimRes* anim = World::Anim(ref);
    const vdl::res::CResLock root(anim);
    const vdl::res::CResLock data = root(vdl::anm::Key(vdl::anm::gid_AnmData));
    const vdl::res::CResLock bonePos = data(vdl::anm::Key(vdl::anm::gid_BonePos));
    const vdl::res::CResLock positions = data(vdl::anm::Key(vdl::anm::gid_Positions));
    const vdl::res::BinArray none;
    // The crossed runs below depend on this: if the reference had led to a separate copy of the
    // data, they would no longer show one codec decoding another channel over the same data.
    ASSERT_EQ(bonePos.DictVal(1).AsBinArray(none).mData, positions.DictVal(1).AsBinArray(none).mData)
        << "the two channels read one data item";
    for (int players : {1, 2}) {
        ExpectFramesMatch<int32_t, 3>(anim, kBonePos, rng, players, "distinct slots, own channel");
        ExpectFramesMatch<int32_t, 3>(anim, kPositions, rng, players, "repeated slots, own channel");
        // The codec comes from one provider and the slots from the other channel's lock, for codec
        // and sampler alike. Both slot lists have six entries, so the decoded values are the same
        // and just their destinations change. The second call crosses them the other way round.
        ExpectFramesMatch<int32_t, 3>(anim, kBonePos, rng, players, "distinct slots' codec, repeated slots",
                                      &positions);
        ExpectFramesMatch<int32_t, 3>(anim, kPositions, rng, players, "repeated slots' codec, distinct slots",
                                      &bonePos);
    }
}

}  // namespace
