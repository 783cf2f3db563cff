// Light grouping of 500 objects under 8 lights (one directional, seven point
// lights), two lights per object; against a brute-force grouping through a
// std::map keyed by each object's sorted light set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "gfx/CHierarchyNode.h"
#include "gfx/CLightPhase.h"
#include "gfx/CScnLight.h"
#include "gfx/CSpatialMgr.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using V3 = vdl::GVec3<float>;
using TFrames = std::vector<const vdl::gfx::CScnFrame*>;
constexpr int kObjects = 500;
constexpr int kLights = 8;
constexpr unsigned kLimit = 2;
const vdl::numeric::TQuaternion<float> kIdentity = vdl::numeric::TQuaternion<float>::Identity();

// A minimal scene object: a root node for its place and a sphere of radius 1 around that node's
// global position as its bounds, with nothing to draw.
class BenchObject : public vdl::gfx::CScnFrame {
public:
    BenchObject() : CScnFrame(kVisible | kCullable, eObject) { mNode = new vdl::gfx::CHierarchyRoot(this, "o"); }
    void UpdateSpatial(bool) override { vdl::gfx::SetSphere(*mSpatialItem, mNode->GetGlobal().pos, 1.0f); }
};

class BenchLight : public vdl::gfx::CScnLight {
public:
    BenchLight() { mNode = new vdl::gfx::CHierarchyRoot(this, "l"); }
};

struct Scene {
    vdl::gfx::CSpatialMgr index;
    std::vector<vdl::gfx::CScnFrame*> owned;
    TFrames lights, objects;

    Scene() {
        // Each benchmark call builds its own Scene, but the string manager is to be started once.
        // The static's initializer runs only the first time, ahead of the named nodes created
        // below.
        static const bool sStarted = [] {
            vdl::krt::CHStrMgr::Holder().Init();
            return true;
        }();
        (void)sStarted;
        // A fixed seed gives both benchmarks the same scene, so their group counts can be
        // compared.
        std::mt19937 rng(26);
        std::uniform_real_distribution<float> u(-100.0f, 100.0f);
        for (int l = 0; l < kLights; ++l) {
            auto* light = new BenchLight();
            // Takes the scene's own reference, which the destructor gives back with Release.
            light->AddRef();
            light->SetLightType(l == 0 ? vdl::gfx::CScnLight::eDirectional : vdl::gfx::CScnLight::ePoint);
            light->mRangeBase = 10.0f;
            light->SetRangeMax(60.0f);
            light->mNode->SetLocal(V3(u(rng), u(rng), 5.0f), kIdentity);
            Add(light, lights);
        }
        for (int o = 0; o < kObjects; ++o) {
            auto* object = new BenchObject();
            object->AddRef();
            object->mNode->SetLocal(V3(u(rng), u(rng), 0.0f), kIdentity);
            Add(object, objects);
        }
        // Called once, after every frame is placed and registered, so that the bounds are up to
        // date before the grouping reads them.
        index.Update();
    }
    ~Scene() {
        for (vdl::gfx::CScnFrame* frame : owned) {
            // Leaves the index before the reference is dropped, since Release may destroy the
            // frame. The index itself, being a member, outlives this loop.
            index.UnregisterFrame(frame);
            frame->Release();
        }
    }
    void Add(vdl::gfx::CScnFrame* frame, TFrames& list) {
        index.RegisterFrame(frame);
        owned.push_back(frame);
        list.push_back(frame);
    }
};

// Views the vector's own storage, so the vector must not grow while the range is in use.
vdl::dtl::TBaseStrideIterator Range(const TFrames& frames) {
    return vdl::dtl::TBaseStrideIterator::Of(frames.data(), uint32_t(frames.size()));
}

void BM_LightPhaseGrouping(benchmark::State& state) {
    Scene scene;
    vdl::gfx::CLightPhase phase;
    vdl::gfx::CLightPhase::CResult result;
    for (auto _ : state) {
        phase.Execute(kLimit, Range(scene.lights), Range(scene.objects), result);
        benchmark::DoNotOptimize(result.GetCount());
    }
    state.counters["groups"] = double(result.GetCount());
}
BENCHMARK(BM_LightPhaseGrouping);

void BM_LightGroupingByMap(benchmark::State& state) {
    Scene scene;
    std::map<TFrames, TFrames> groups;
    std::vector<std::pair<float, const vdl::gfx::CScnFrame*>> weighed;
    TFrames key;
    for (auto _ : state) {
        groups.clear();
        for (const vdl::gfx::CScnFrame* object : scene.objects) {
            const V3 centre = vdl::gfx::GetSphere(*object->GetSpatialItem()).mCenter;
            weighed.clear();
            for (const vdl::gfx::CScnFrame* light : scene.lights) {
                float weight = 0.0f;
                // A light for which Weigh returns false is no candidate for this object; an object
                // left with no candidates joins no group.
                if (vdl::gfx::CLightPhase::Weigh(*static_cast<const vdl::gfx::CScnLight*>(light), centre, weight))
                    weighed.emplace_back(weight, light);
            }
            if (weighed.empty()) continue;
            std::sort(weighed.begin(), weighed.end(), [](const auto& a, const auto& b) {
                // Heaviest light first, with equal weights settled by the higher address, so the
                // choice doesn't depend on the order of the lights. Weights 0.4, 0.9 and 0.7 leave
                // the 0.9 and 0.7 lights under the limit of two.
                return a.first != b.first ? a.first > b.first : std::less<const void*>()(b.second, a.second);
            });
            key.clear();
            for (size_t k = 0; k < weighed.size() && k < kLimit; ++k) key.push_back(weighed[k].second);
            // Sorting by address makes the key a set: an object that ranks A over B and one that
            // ranks B over A end up in the same group.
            std::sort(key.begin(), key.end());
            groups[key].push_back(object);
        }
        benchmark::DoNotOptimize(groups.size());
    }
    state.counters["groups"] = double(groups.size());
}
BENCHMARK(BM_LightGroupingByMap);

}  // namespace

BENCHMARK_MAIN();
