// Per-frame cost of scene animations on a 50-bone character: one hierarchy
// animation driving the bones, and an object's layer list with a base
// animation and four layers blended over it, each advanced by 16 ms per
// iteration (looping). No anchor: the figures are reported in microseconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "../../anm/tests/AnmTestText.h"
#include "anm/CAPI.h"
#include "anm/CManager.h"
#include "gfx/CAnimLayer.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnAnim.h"
#include "gfx/CWorld.h"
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

using namespace vdl;
using TStr = krt::HashString<krt::CHStrMgrNS>;

namespace {

// The clip, the hand-built hierarchy and the object description all take their bone count from
// here, so they stay in step. Bone numbers are narrowed to int16_t for the clip's slots, which
// limits how far this can grow.
constexpr int kBones = 50;
constexpr int kSamples = 61;

// A looping character clip over kBones bones, phase-shifted by `phase`.
std::string CharacterClip(float phase) {
    // The bone channels are filled sample by sample, with all bones of sample k before any of
    // sample k+1. Bone 5 at sample 2 is therefore element 2 * 50 + 5 = 105, which starts at float
    // 315 in bonePos and float 420 in boneRot.
    std::vector<float> pos, rot, scale, bonePos, boneRot;
    for (int k = 0; k < kSamples; ++k) {
        pos.insert(pos.end(), {0.0f, 0.0f, 0.02f * float(k)});
        rot.insert(rot.end(), {0.0f, 0.0f, 0.0f, 1.0f});
        scale.insert(scale.end(), {1.0f, 1.0f, 1.0f});
        for (int b = 0; b < kBones; ++b) {
            const float a = 0.4f * std::sin(0.1f * float(k) + 0.3f * float(b) + phase);
            bonePos.insert(bonePos.end(), {0.0f, 0.1f * float(b) + 0.01f * a, 0.0f});
            // A unit quaternion for a turn of a about X, in x, y, z, w order like the identity
            // pushed into rot. At the largest swing, a = 0.4, it is about (0.199, 0, 0, 0.980).
            boneRot.insert(boneRot.end(), {std::sin(a / 2), 0.0f, 0.0f, std::cos(a / 2)});
        }
    }
    // Lists the bones in the order the inner loop wrote them, so entry b of the list belongs to
    // element b of each sample. The three root channels have one element per sample and pass {0}
    // instead.
    std::vector<int16_t> slots;
    for (int b = 0; b < kBones; ++b) slots.push_back(int16_t(b));
    // The 12 and 16 match the bytes of one element: three floats for positions and scales, four
    // for rotations. They have to change together with the values pushed above.
    return "{ " + anmtest::Props(kSamples, 30, 7, ".Character 1") + " .AnmHeader " +
           anmtest::CharacterHeader(kBones) + " .AnmData { .Positions " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) + " .Rotations " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(rot, 16), {0}) + " .Scales " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(scale, 12), {0}) + " .BonePos " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(bonePos, 12), slots) + " .BoneRot " +
           anmtest::Channel("RawFloatSample", anmtest::Bin(boneRot, 16), slots) + " } }";
}

// The object description: "Walker" > "Skeleton" > Bone0 .. Bone49.
std::string WalkerText() {
    std::string bones;
    for (int b = 0; b < kBones; ++b) bones += ".Bone" + std::to_string(b) + " { .Properties { } } ";
    return "{ .Type Object .Childs { .Skeleton { .Childs { " + bones + "} } } }";
}

bool Parse(const std::string& text, res::CUnmanagedRes& out) {
    krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    return res::CTextParser::Load(&stream, out, nullptr) && out.IsLoaded();
}

// The animation library over a resource manager, clips compiled to a
// temporary folder; shared by the benchmarks of the binary.
struct TAnimLibrary {
    res::CResManager manager;
    std::string folder;

    explicit TAnimLibrary(const std::string& clips) : folder(clips) {
        krt::CHStrMgr::Holder().Init();
        krt::PropRegistryInit();
        manager.Init();
        manager.AddFactory(dtl::TypeId<res::CQNTFactory>(),
                           new (krt::mem::Alloc(sizeof(res::CQNTFactory))) res::CQNTFactory());
        anmAPI::Create(&manager);
    }
    // Takes a generated clip through the real load path: text, parsed resource, saved file, then a
    // fetch by file id. A failed parse or save gives an empty reference, which callers detect
    // through GetRes(). The library may call a benchmark function several times to settle its
    // iteration count, so the same name can be written again.
    res::CResRef Clip(const std::string& name, float phase) {
        res::CUnmanagedRes text;
        const resFileId id((folder + name).c_str());
        if (!Parse(CharacterClip(phase), text) || !res::SaveRes(id, text, res::eCompressionNone, true)) {
            return res::CResRef();
        }
        return anmManager::GetAnim(id);
    }
    static TAnimLibrary& Get() {
        // The library is never destroyed; its clips' folder goes at exit.
        static const vdltest::TempDir clips("vdlgfx-animbench");
        // Built on the first call, after the folder whose path it takes. Repeated runs and both
        // benchmarks then share one instance, so the Init calls in the constructor run once.
        static TAnimLibrary* library = new TAnimLibrary(clips.Path());
        return *library;
    }
};

anmSourceInfo Looping() {
    anmSourceInfo source;
    // Looping keeps a clip playing however many 16 ms steps the run takes; the other settings keep
    // their defaults.
    source.loop = true;
    return source;
}

void BM_HierarchyAnim50Bones(benchmark::State& state) {
    TAnimLibrary& library = TAnimLibrary::Get();
    const res::CResRef clip = library.Clip("walk50.bin", 0.0f);
    if (clip.GetRes() == nullptr) {
        state.SkipWithError("clip not built");
        return;
    }
    gfx::CHierarchyRoot root(nullptr, TStr("Walker"));
    gfx::CHierarchyNode* skeleton = new gfx::CHierarchyNode(nullptr, TStr("Skeleton"), nullptr);
    root.Link(skeleton);
    for (int b = 0; b < kBones; ++b) {
        skeleton->Link(new gfx::CHierarchyNode(nullptr, TStr(("Bone" + std::to_string(b)).c_str()), nullptr));
    }
    gfx::CHierarchyAnim* anim = new gfx::CHierarchyAnim();
    const gfxAnimation handle(anim);
    // Init gets the tree once all 50 bones hang under the skeleton, and the clip is set after
    // that.
    anim->Init(&root);
    handle.SetAnimation(clip, Looping());
    anim->Update(300);  // past the fade-in
    for (auto _ : state) {
        anim->Update(16);
        // Reading a bone's rotation marks the result as used, so the compiler can't drop work that
        // leads to it.
        benchmark::DoNotOptimize(skeleton->GetFirstChild()->mLocalRot);
    }
    // Runs while root is still alive. The handle, declared after root, is also destroyed before
    // it.
    anim->Done();
}
BENCHMARK(BM_HierarchyAnim50Bones)->Unit(benchmark::kMicrosecond);

void BM_AnimLayerList4Layers(benchmark::State& state) {
    TAnimLibrary& library = TAnimLibrary::Get();
    const res::CResRef base = library.Clip("base50.bin", 0.0f);
    res::CResRef layers[4];
    // Phases 0.7, 1.4, 2.1 and 2.8 give each layer its own motion, different from the base clip at
    // 0, and each goes to its own file.
    for (int i = 0; i < 4; ++i) layers[i] = library.Clip("layer50_" + std::to_string(i) + ".bin", 0.7f * float(i + 1));
    res::CUnmanagedRes description;
    if (base.GetRes() == nullptr || layers[3].GetRes() == nullptr || !Parse(WalkerText(), description)) {
        state.SkipWithError("content not built");
        return;
    }
    gfx::CWorld* world = new gfx::CWorld();
    world->AddRef();
    {
        // The inner scope makes the object, list and layer handles go away before the world is
        // released below. The description is declared outside it and outlives them.
        const gfxScnObj walker(world->CreateObject("Walker", res::CResLock(&description), nullptr, false));
        const gfxAnimLayerList list = walker.GetHierarchyAnim();
        list.GetBaseAnim().SetAnimation(base, Looping());
        for (int i = 0; i < 4; ++i) {
            const gfxAnimLayer layer = list.CreateLayer(TStr(("Layer" + std::to_string(i)).c_str()), 0.5f);
            layer.SetAnimation(layers[i], Looping(), 200, 0);
        }
        gfx::CAnimLayerList* controller = list.Get();
        // One long untimed step, as in the hierarchy benchmark. Its 300 is larger than the 200
        // passed with each layer's clip.
        controller->Update(300);
        for (auto _ : state) {
            controller->Update(16);
            benchmark::DoNotOptimize(walker.Get()->GetNode()->mLocalPos);
        }
    }
    world->Release();
}
BENCHMARK(BM_AnimLayerList4Layers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
