// Decode and blend of N bones per frame (position and rotation per bone),
// for each codec, by one player and by a two-link fade, against a plain
// uncompressed-keyframe baseline: float arrays, lerp of positions and
// normalised lerp of rotations per bone. Counters: ns per bone, and the
// bytes each codec stores per second of animation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../tests/AnmEncode.h"
#include "anm/CAPI.h"
#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "anm/CFadeQueue.h"
#include "anm/CManager.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "vdltest/TempDir.h"

namespace {

constexpr int kSamples = 61;  // two seconds at 30 per second
constexpr int kFps = 30;
// Indexed by the codec argument of the benchmarks, in the same order as the branches of Channels.
const char* kCodecs[] = {"RawFloatSample", "RawFixedSample", "WaveletSample"};

// Writes bytes in memory order as hex, with a space before each element of elem bytes. On a
// little-endian machine the int16_t values 0 and 1 give "[!2 0000 0100 ]".
std::string Hex(const void* data, size_t bytes, size_t elem) {
    std::string out = "[!" + std::to_string(elem);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    char pair[3];
    for (size_t i = 0; i < bytes; ++i) {
        if (i % elem == 0) out += ' ';
        std::snprintf(pair, sizeof pair, "%02x", p[i]);
        out += pair;
    }
    return out + " ]";
}

// Smooth test curves, shifted in phase by bone and component so that channels differ. The codecs
// and the baseline use the same ones, which keeps their timings comparable.
float PosAt(int bone, int k, int c) { return std::sin(0.1f * k + bone + c) * (c == 1 ? 1.0f : 0.2f); }
// A turn about x of at most half a radian, stored x, y, z, w. It has unit length by construction,
// so each component lies within -1..1.
void RotAt(int bone, int k, float* q) {
    const float a = 0.5f * std::sin(0.1f * k + bone);
    q[0] = std::sin(a / 2);
    q[1] = 0;
    q[2] = 0;
    q[3] = std::cos(a / 2);
}

struct Library {
    // Declared first, so removed after the manager ends.
    vdltest::TempDir files{"vdlanm-bench"};
    vdl::res::CResManager manager;
    // Members are initialised in declaration order, so this must stay below files, whose path it
    // reads.
    std::string folder = files.Path();
    std::map<std::string, vdl::res::CResRef> anims;
    std::map<std::string, size_t> channelBytes;

    Library() {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        manager.Init();
        manager.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                           new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        vdl::anmAPI::Create(&manager);
    }

    // Builds a root node with a flat row of bones under it, where bone b reads slot b of both
    // channels. TreeSize counts the root too, and ids go up by two: 20 bones give a TreeSize of 21
    // and a last NodeId of 40.
    std::string Header(int bones) {
        std::string text = "[ Skel { .Type N .NodeId 0 .ParentId -1 .TreeSize " + std::to_string(bones + 1) +
                           " .Offset { } }\n";
        for (int b = 0; b < bones; ++b) {
            text += "B" + std::to_string(b) + " { .Type N .NodeId " + std::to_string(2 + 2 * b) +
                    " .ParentId +0 .TreeSize 1 .Offset { .BonePos " + std::to_string(b) + " .BoneRot " +
                    std::to_string(b) + " } }\n";
        }
        return text + "]";
    }

    // The slot list is 0, 1, 2 and so on, matching the order in which Channels writes the bones.
    std::string Slots(int bones) {
        std::vector<int16_t> slots;
        for (int b = 0; b < bones; ++b) slots.push_back(int16_t(b));
        return Hex(slots.data(), slots.size() * 2, 2);
    }

    // Text of the BonePos and BoneRot channels of `bones` bones in one codec.
    std::string Channels(int codec, int bones, size_t& bytes) {
        // The two raw codecs store whole frames, one bone after another; the wavelet codec wants
        // each component's full run of samples. The caller's bytes receives the size of the
        // channel data without slot lists, header or text overhead.
        std::string pos, rot;
        if (codec == 0) {
            std::vector<float> p, r;
            for (int k = 0; k < kSamples; ++k) {
                for (int b = 0; b < bones; ++b) {
                    for (int c = 0; c < 3; ++c) p.push_back(PosAt(b, k, c));
                    float q[4];
                    RotAt(b, k, q);
                    r.insert(r.end(), q, q + 4);
                }
            }
            pos = Hex(p.data(), p.size() * 4, 12);
            rot = Hex(r.data(), r.size() * 4, 16);
            // With 20 bones this is 61 * 20 * 7 floats, or 34160 bytes.
            bytes = (p.size() + r.size()) * 4;
            return ".BonePos { .Type RawFloatSample .Data " + pos + " .Offset " + Slots(bones) +
                   " } .BoneRot { .Type RawFloatSample .Data " + rot + " .Offset " + Slots(bones) + " }";
        }
        if (codec == 1) {
            std::vector<int32_t> p;
            std::vector<int16_t> r;
            for (int k = 0; k < kSamples; ++k) {
                for (int b = 0; b < bones; ++b) {
                    // Fixed point with 4096 steps to the unit: 0.2 becomes 819.
                    for (int c = 0; c < 3; ++c) p.push_back(int32_t(std::lround(PosAt(b, k, c) * 4096)));
                    float q[4];
                    RotAt(b, k, q);
                    // A unit quaternion's components scale to at most 16384 in size, which fits
                    // int16_t. Positions keep 32 bits, so 20 bones take 14640 + 9760 = 24400
                    // bytes.
                    for (float v : q) r.push_back(int16_t(std::lround(v * 16384)));
                }
            }
            bytes = p.size() * 4 + r.size() * 2;
            return ".BonePos { .Type RawFixedSample .Data " + Hex(p.data(), p.size() * 4, 12) + " .Offset " +
                   Slots(bones) + " } .BoneRot { .Type RawFixedSample .Data " + Hex(r.data(), r.size() * 2, 8) +
                   " .Offset " + Slots(bones) + " }";
        }
        // One vector per component over all samples: the y position of bone 2 is p[7].
        std::vector<std::vector<float>> p(3 * bones), r(4 * bones);
        for (int k = 0; k < kSamples; ++k) {
            for (int b = 0; b < bones; ++b) {
                for (int c = 0; c < 3; ++c) p[3 * b + c].push_back(PosAt(b, k, c));
                float q[4];
                RotAt(b, k, q);
                for (int c = 0; c < 4; ++c) r[4 * b + c].push_back(q[c]);
            }
        }
        const std::vector<anmtest::Encoded> e = anmtest::PythonEncode({{p, false, 1}, {r, true, 1}});
        // Both channels must have been encoded. Otherwise the text has no channels and bytes stays
        // at the 0 that Get gave it.
        if (e.size() != 2) return "";
        // Rotation codes are written as 2-byte elements and position codes as 4-byte ones. That is
        // why the size below counts them differently and props takes codes already formatted.
        std::vector<int16_t> rotCodes(e[1].huffCode.begin(), e[1].huffCode.end());
        bytes = (e[0].words.size() + e[1].words.size()) * 4 + (e[0].huffSize.size() + e[1].huffSize.size()) * 4 +
                e[0].huffCode.size() * 4 + rotCodes.size() * 2;
        auto props = [&](const anmtest::Encoded& x, const std::string& codes, int channels) {
            return " .Properties { .CompressChannels " + std::to_string(channels) + " .NumAproximations 1 .HuffSize " +
                   Hex(x.huffSize.data(), x.huffSize.size() * 4, 16) + " .HuffCode " + codes + " .QuantizedRadix " +
                   std::to_string(x.radix) + " }";
        };
        return ".BonePos { .Type WaveletSample .Data " + Hex(e[0].words.data(), e[0].words.size() * 4, 4) +
               " .Offset " + Slots(bones) +
               props(e[0], Hex(e[0].huffCode.data(), e[0].huffCode.size() * 4, 4), 3 * bones) +
               " } .BoneRot { .Type WaveletSample .Data " + Hex(e[1].words.data(), e[1].words.size() * 4, 4) +
               " .Offset " + Slots(bones) + props(e[1], Hex(rotCodes.data(), rotCodes.size() * 2, 2), 4 * bones) + " }";
    }

    // Builds each animation once and keeps it under a key such as "0-20", since the benchmark
    // library may call a function several times while it settles the iteration count.
    vdl::res::CResRef Get(int codec, int bones) {
        const std::string key = std::to_string(codec) + "-" + std::to_string(bones);
        auto found = anims.find(key);
        if (found != anims.end()) return found->second;
        size_t bytes = 0;
        const std::string text = "{ .Properties { .duration " + std::to_string(kSamples) + " .framerate " +
                                 std::to_string(kFps) + " .Version 7 } .AnmHeader " + Header(bones) + " .AnmData { " +
                                 Channels(codec, bones, bytes) + " } }";
        vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
        vdl::res::CUnmanagedRes res;
        const vdl::resFileId id((folder + "a" + key + ".bin").c_str());
        vdl::res::CResRef ref;
        // The text is parsed, saved to a file and loaded back through the manager, so the
        // benchmarks play an animation that came in by the library's normal loading path.
        if (vdl::res::CTextParser::Load(&in, res) && vdl::res::SaveRes(id, res, vdl::res::eCompressionNone, true)) {
            ref = vdl::anmManager::GetAnim(id);
        }
        // Stored even when loading failed, so a failure is not repeated. Callers must therefore
        // check the reference they get.
        anims[key] = ref;
        channelBytes[key] = bytes;
        return ref;
    }
};

// Built on first use and shared by all runs, so setup is paid for once.
Library& Lib() {
    static Library library;
    return library;
}

void Finish(benchmark::State& state, int bones, size_t bytesPerSecond) {
    // kIsRate divides by the elapsed time and kInvert turns the result over, which leaves time per
    // bone. For example, 1000 iterations of 20 bones in 1 ms give 5e-8 seconds, or 50 ns.
    state.counters["ns_per_bone"] = benchmark::Counter(double(state.iterations()) * bones,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["stored_bytes_per_s"] = double(bytesPerSecond);
}

void BM_Player(benchmark::State& state) {
    const int codec = int(state.range(0));
    const int bones = int(state.range(1));
    const vdl::res::CResRef ref = Lib().Get(codec, bones);
    const vdl::anm::CAnimRes* anim = vdl::anm::AsAnimRes(ref.GetRes());
    if (anim == nullptr || !anim->mValid) {
        state.SkipWithError("animation did not load");
        return;
    }
    vdl::anmSourceInfo info;
    // Looping keeps the player decoding however many iterations are run.
    info.loop = true;
    vdl::anmPlayer player(ref, info);
    for (auto _ : state) player.Update(16);
    state.SetLabel(kCodecs[codec]);
    const size_t key = Lib().channelBytes[std::to_string(codec) + "-" + std::to_string(bones)];
    // Scales the stored size to one second: 34160 bytes over 2000 ms give 17080.
    Finish(state, bones, key * 1000 / anim->mLengthMs);
}

void BM_TwoLinkFade(benchmark::State& state) {
    const int codec = int(state.range(0));
    const int bones = int(state.range(1));
    const vdl::res::CResRef ref = Lib().Get(codec, bones);
    if (vdl::anm::AsAnimRes(ref.GetRes()) == nullptr) {
        state.SkipWithError("animation did not load");
        return;
    }
    vdl::anm::CFadeQueue* queue = new vdl::anm::CFadeQueue();
    vdl::anmQueue handle(queue);
    vdl::anmSourceInfo info;
    info.loop = true;
    queue->transitions.Append(ref, info, vdl::anmTransitionInfo{-1.0f, 0.0f, 0.0f});
    vdl::anmSourceInfo later = info;
    // A different start puts the two links at different positions of the same animation, so one
    // decoded frame does not serve both.
    later.start = 0.5f;
    queue->transitions.Append(ref, later, vdl::anmTransitionInfo{-1.0f, 0.3f, 1000.0f});
    queue->Update(0);
    for (auto _ : state) {
        // Stay inside the long fade: both links decode and blend every frame.
        queue->UpdateTime(16);
        // Has to come after UpdateTime, which moves the clocks on, and before UpdateOutput.
        // Holding the fade time at 1 stops the fade from finishing, after which a single link
        // would be measured.
        queue->active->fade.time = 1;
        queue->UpdateOutput();
    }
    state.SetLabel(kCodecs[codec]);
    // Stored size does not depend on how many links play, so it is passed as 0 here and reported
    // by BM_Player.
    Finish(state, bones, 0);
}

// Baseline: keyframes as float arrays, lerp positions, nlerp rotations.
void BM_Baseline(benchmark::State& state) {
    // The bone count is the second argument here too; the first has no use in the baseline.
    const int bones = int(state.range(1));
    std::vector<float> pos(size_t(kSamples) * bones * 3), rot(size_t(kSamples) * bones * 4);
    for (int k = 0; k < kSamples; ++k) {
        for (int b = 0; b < bones; ++b) {
            for (int c = 0; c < 3; ++c) pos[(size_t(k) * bones + b) * 3 + c] = PosAt(b, k, c);
            RotAt(b, k, &rot[(size_t(k) * bones + b) * 4]);
        }
    }
    std::vector<float> outPos(size_t(bones) * 3), outRot(size_t(bones) * 4);
    int time = 0;
    // 61 samples span 60 intervals, so the length is 60 * 1000 / 30 = 2000 ms.
    const int length = (kSamples - 1) * 1000 / kFps;
    for (auto _ : state) {
        // The wrap keeps time below length, so p stays under 60 and k + 1 is at most 60, the last
        // sample.
        time = (time + 16) % length;
        const float p = float(time) / float(length) * float(kSamples - 1);
        const int k = int(p);
        const float f = p - float(k);
        for (int b = 0; b < bones; ++b) {
            const float* a = &pos[(size_t(k) * bones + b) * 3];
            const float* c = &pos[(size_t(k + 1) * bones + b) * 3];
            for (int i = 0; i < 3; ++i) outPos[size_t(b) * 3 + i] = a[i] + (c[i] - a[i]) * f;
            const float* qa = &rot[(size_t(k) * bones + b) * 4];
            const float* qb = &rot[(size_t(k + 1) * bones + b) * 4];
            const float dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
            // q and -q are the same rotation. Flipping the second weight when the dot product is
            // negative blends along the shorter way.
            const float s = dot < 0 ? -f : f;
            float q[4], len = 0;
            for (int i = 0; i < 4; ++i) {
                q[i] = qa[i] * (1 - f) + qb[i] * s;
                len += q[i] * q[i];
            }
            // Both inputs are unit quaternions and the flip keeps their dot product from being
            // negative, so len is about 0.5 or more and the division cannot meet zero.
            const float inv = 1.0f / std::sqrt(len);
            for (int i = 0; i < 4; ++i) outRot[size_t(b) * 4 + i] = q[i] * inv;
        }
        // Without these the compiler could drop the blend, as nothing else reads the results.
        benchmark::DoNotOptimize(outPos.data());
        benchmark::DoNotOptimize(outRot.data());
    }
    // 28 bytes are the 3 + 4 floats of one bone in one sample, so 20 bones at 30 per second need
    // 16800.
    Finish(state, bones, size_t(bones) * 28 * kFps);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int codec = 0; codec < 3; ++codec) {
        for (int bones : {20, 40, 64}) b->Args({codec, bones});
    }
}
void BaselineArgs(benchmark::internal::Benchmark* b) {
    // The leading 0 fills the codec position, so that the bone count stays at range(1) as in the
    // other benchmarks.
    for (int bones : {20, 40, 64}) b->Args({0, bones});
}

BENCHMARK(BM_Baseline)->Apply(BaselineArgs);
BENCHMARK(BM_Player)->Apply(Args);
BENCHMARK(BM_TwoLinkFade)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
