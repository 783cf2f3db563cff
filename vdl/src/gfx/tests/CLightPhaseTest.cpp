// Light grouping against a brute-force model on random scenes, the weights
// of each light kind, the small cases of the light limit, and the light
// binder writing a group's first two lights into the shader parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

#include "GfxSceneFixture.h"
#include "gal/CShaderInstance.h"
#include "gfx/CCullPhase.h"
#include "gfx/CLightPhase.h"
#include "gfx/CLightPhaseParamsBinder.h"
#include "gfx/CMaterial.h"
#include "gfx/CScene.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnLight.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CVisual.h"
#include "gfx/gfxScnFrame.h"
#include "res/CResLock.h"

using namespace vdl;
using V3 = GVec3<float>;
using gfx::CLightPhase;
using gfx::CScnFrame;
using gfx::CScnLight;

namespace {

using TFrames = std::vector<const CScnFrame*>;

// Builds small scenes by hand. mFrames keeps the created frames alive, while mRegistered lists
// those that are also in mIndex, so an object can exist without being indexed. The tests need that
// difference, because the light phase treats an unindexed frame as unlit.
class LightPhase : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be asked for here before its results are used.
        if (HasFatalFailure()) return;
        mObjectRes = gfxtest::ResFromText("{ .Type Object }");
        ASSERT_TRUE(mObjectRes);
    }
    void TearDown() override {
        // mRegistered holds plain pointers, so the frames leave the index while mFrames still
        // keeps them alive. The base TearDown comes last because the frames were created through
        // its World().
        for (CScnFrame* frame : mRegistered) mIndex.UnregisterFrame(frame);
        mRegistered.clear();
        mFrames.clear();
        gfxtest::GfxScene::TearDown();
    }
    // An object with a box of half-size 1 around `pos`; in the spatial index
    // unless `indexed` is false.
    const CScnFrame* Object(const V3& pos, bool indexed = true) {
        gfx::CScnObj* object = World()->CreateObject("o", res::CResLock(mObjectRes.get()), nullptr, false);
        mFrames.emplace_back(object);
        // The box is symmetric about the origin, so its centre lands exactly on `pos`. The
        // expected weights rely on this, since they use the distance from that centre to the
        // light.
        gfxScnObj(object).AddVisual("v", BoxVisual(V3(-1, -1, -1), V3(1, 1, 1)));
        object->mFlags |= CScnFrame::kVisible;
        gfxScnFrame(object).SetLocalPos(pos);
        if (indexed) Register(object);
        return object;
    }
    // Creates a light and sets its kind, ranges, colour and local position before registering it,
    // so the index first sees it complete. With a `parent`, `pos` is relative to that parent.
    CScnLight* Light(int kind, const V3& pos, float base, float max, const gal::TColor& colour = gal::TColor(1, 1, 1, 1),
                     gfx::CHierarchyNode* parent = nullptr) {
        CScnLight* light = World()->CreateLight("l", res::CResLock(), parent, false);
        mFrames.emplace_back(light);
        light->SetLightType(kind);
        light->mRangeBase = base;
        light->SetRangeMax(max);
        light->mDiffuse = colour;
        gfxScnFrame(light).SetLocalPos(pos);
        Register(light);
        return light;
    }
    // Updating after each registration means a test can run the phase straight after making its
    // frames, with no separate step to remember.
    void Register(CScnFrame* frame) {
        mIndex.RegisterFrame(frame);
        mRegistered.push_back(frame);
        mIndex.Update();
    }
    // Copies the groups in use into plain pairs of (lights, objects). Comparing pairs checks the
    // order of groups, of lights and of objects, and the copy does not change when the result is
    // filled again.
    static std::vector<std::pair<TFrames, TFrames>> Groups(const CLightPhase::CResult& result) {
        std::vector<std::pair<TFrames, TFrames>> out;
        for (auto it = result.Begin(); it != result.End(); ++it) out.emplace_back(it->mLights, it->mObjects);
        return out;
    }

    std::unique_ptr<res::CUnmanagedRes> mObjectRes;
    gfx::CSpatialMgr mIndex;
    std::vector<dtl::CRefPtr<CScnFrame>> mFrames;
    // Plain pointers to the frames that must be unregistered; the references that keep them alive
    // are in mFrames.
    std::vector<CScnFrame*> mRegistered;
};

// Passes the vector's own storage, with an explicit null for an empty one. In a call such as
// Range({a, b}) the vector is a temporary that lives until the end of the full statement, so the
// iterator must not be kept beyond that Execute.
dtl::TBaseStrideIterator Range(const TFrames& frames) {
    return dtl::TBaseStrideIterator::Of(frames.empty() ? nullptr : frames.data(), uint32_t(frames.size()));
}

// For a point light the weight is 1 below the base range and 1 - distance / maximum from the base
// range outwards. It therefore steps down at the base: with ranges 5 and 20 it drops from 1 to
// 0.75 at distance 5. A directional light's fixed 2 lies above that whole scale.
TEST_F(LightPhase, WeightsByKindAndDistance) {
    const CScnLight* point = Light(CScnLight::ePoint, V3(0, 0, 0), 5.0f, 20.0f);
    const CScnLight* sun = Light(CScnLight::eDirectional, V3(0, 0, 0), 0.0f, 0.0f);
    const CScnLight* spot = Light(CScnLight::eSpot, V3(0, 0, 0), 5.0f, 20.0f);
    const CScnLight* unreached = Light(CScnLight::ePoint, V3(0, 0, 0), 0.0f, 0.0f);
    struct Case {
        const CScnLight* light;
        V3 centre;
        bool kept;
        float weight;
        const char* what;
    } cases[] = {
        {point, V3(3, 0, 0), true, 1.0f, "inside the base range"},
        {point, V3(0, 5, 0), true, 0.75f, "at the base range: 1 - 5 / 20"},
        {point, V3(0, 10, 0), true, 0.5f, "half the maximum range"},
        {point, V3(0, 0, -19), true, 0.05f, "just inside the maximum range"},
        {point, V3(12, 16, 0), false, 0.0f, "at the maximum range (20)"},
        {point, V3(0, 0, 100), false, 0.0f, "beyond"},
        {sun, V3(1000, -1000, 5), true, 2.0f, "a directional light, whatever the distance"},
        {spot, V3(1, 0, 0), false, 0.0f, "kind 1 is not weighed"},
        {unreached, V3(0, 0, 0), false, 0.0f, "maximum range 0 reaches nothing"},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a kept light whose weight was not written
        // fails the comparison.
        float weight = -1.0f;
        EXPECT_EQ(c.kept, CLightPhase::Weigh(*c.light, c.centre, weight)) << c.what;
        // For a rejected light only the return value matters; what Weigh leaves in `weight` is not
        // checked.
        if (c.kept) {
            EXPECT_FLOAT_EQ(c.weight, weight) << c.what;
        }
    }
    // This light has a usable kind and range but was never passed to Register, so the missing
    // index entry is what makes Weigh refuse it.
    gfx::CScnLight loose;
    loose.SetLightType(CScnLight::ePoint);
    loose.SetRangeMax(20.0f);
    float weight = 0.0f;
    EXPECT_FALSE(CLightPhase::Weigh(loose, V3(), weight)) << "a point light outside any spatial index reaches nothing";
}

// One CResult serves every Execute here, so the exact comparisons also show that no group of an
// earlier call is left in a later one.
TEST_F(LightPhase, LimitCases) {
    const CScnFrame* a = Light(CScnLight::ePoint, V3(0, 0, 0), 1.0f, 10.0f);
    const CScnFrame* b = Light(CScnLight::ePoint, V3(8, 0, 0), 1.0f, 10.0f);
    const CScnFrame* nearA = Object(V3(2, 0, 0));   // A 0.8, B 0.4
    const CScnFrame* nearB = Object(V3(6, 0, 0));   // A 0.4, B 0.8
    const CScnFrame* dark = Object(V3(0, 50, 0));   // no light reaches it
    // Stands at the same place as nearA, well within reach of both lights, so only the missing
    // index entry can keep it out of a group.
    const CScnFrame* loose = Object(V3(2, 0, 0), false);  // no spatial item
    const TFrames objects = {nearA, loose, nearB, dark};
    // A group lists its lights by address, which depends on allocation, so the expected list is
    // ordered at run time. std::less gives a total order even for pointers to unrelated objects,
    // which the built-in < does not promise.
    const TFrames ab = std::less<const CScnFrame*>()(a, b) ? TFrames{a, b} : TFrames{b, a};
    using TGroups = std::vector<std::pair<TFrames, TFrames>>;

    CLightPhase phase;
    CLightPhase::CResult result;
    // nearA ranks A before B and nearB ranks B before A, yet with room for two both keep the same
    // set. Sorting that set by address is what lets them share one group.
    phase.Execute(2, Range({a, b}), Range(objects), result);
    EXPECT_EQ(Groups(result), (TGroups{{ab, {nearA, nearB}}}))
        << "lights met in either order of weight make one group; the dark and the unindexed object are in none";
    phase.Execute(1, Range({a, b}), Range(objects), result);
    EXPECT_EQ(Groups(result), (TGroups{{{a}, {nearA}}, {{b}, {nearB}}})) << "one light: the strongest";
    // The limit cuts the kept lights, not the test for being lit. The objects still need a light
    // that reaches them, so `dark` and `loose` stay out although the group lists no light.
    phase.Execute(0, Range({a, b}), Range(objects), result);
    EXPECT_EQ(Groups(result), (TGroups{{{}, {nearA, nearB}}})) << "no light per object: every lit object, one group";
    // An empty light list is a different case from limit 0: nothing is weighed, and even the dark
    // and the unindexed object are taken.
    phase.Execute(2, Range({}), Range(objects), result);
    EXPECT_EQ(Groups(result), (TGroups{{{}, objects}})) << "no lights: every object, in order, one group";

    const CScnFrame* sun = Light(CScnLight::eDirectional, V3(0, 0, 0), 0.0f, 0.0f);
    // The sun weighs 2 against at most 1 for a point light, so it takes the single place
    // everywhere. It also reaches `dark`, 50 units away, but `loose` remains out because it has no
    // index entry.
    phase.Execute(1, Range({a, sun, b}), Range(objects), result);
    EXPECT_EQ(Groups(result), (TGroups{{{sun}, {nearA, nearB, dark}}})) << "a directional light outweighs any point light";
}

// The model: each lit object keeps light L when fewer than the limit of the
// reaching lights rank above L (larger weight, or equal weight and larger
// address); objects with the same kept set share the group of the first of
// them.
std::vector<std::pair<TFrames, TFrames>> Model(unsigned limit, const std::vector<CScnLight*>& lights,
                                               const std::vector<std::pair<const CScnFrame*, V3>>& objects,
                                               const std::vector<bool>& indexed) {
    std::vector<std::pair<TFrames, TFrames>> groups;
    // This must come before the check of `indexed`, since without lights the unindexed objects
    // belong to the group as well. The group is made even if there are no objects.
    if (lights.empty()) {
        groups.emplace_back();
        for (const auto& o : objects) groups.back().second.push_back(o.first);
        return groups;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!indexed[i]) continue;
        std::vector<std::pair<float, const CScnFrame*>> reach;
        // A spot light matches neither branch and adds nothing. A scene with spot lights alone
        // therefore has a non-empty light list but no groups, unlike a scene without lights.
        for (const CScnLight* light : lights) {
            if (light->mLightType == CScnLight::eDirectional) {
                reach.emplace_back(2.0f, light);
            } else if (light->mLightType == CScnLight::ePoint) {
                const V3 pos = gfxScnFrame(const_cast<CScnLight*>(light)).GetPos();
                const V3 d = objects[i].second - pos;
                const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // The maximum range itself is already out of reach. Leaving here also means a
                // maximum of 0 never gets to the division below.
                if (dist >= light->mRangeMax) continue;
                reach.emplace_back(dist < light->mRangeBase ? 1.0f : 1.0f - dist / light->mRangeMax, light);
            }
        }
        // Tests the lights that reach the object, not those kept: with limit 0 a lit object must
        // still go on and join the group with the empty light set.
        if (reach.empty()) continue;
        TFrames kept;
        for (const auto& l : reach) {
            // Counts the lights ranking above this one; a light never counts itself. With weights
            // 1, 0.5, 0.5 and limit 2, the first has none above it, the 0.5 at the larger address
            // has one and stays, and the other has two and is dropped. With limit 0 nothing is
            // kept.
            unsigned above = 0;
            for (const auto& m : reach)
                above += m.first > l.first || (m.first == l.first && std::less<const CScnFrame*>()(l.second, m.second));
            if (above < limit) kept.push_back(l.second);
        }
        // Brings equal sets into one order, so that == on the vectors compares them as sets and
        // matches the order the phase stores.
        std::sort(kept.begin(), kept.end(), std::less<const CScnFrame*>());
        // A linear search over a vector keeps the groups in the order of their first object, which
        // is part of what the test compares.
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == kept; });
        if (found == groups.end()) {
            groups.emplace_back(kept, TFrames());
            // emplace_back may reallocate and invalidate iterators, so `found` is taken anew.
            found = groups.end() - 1;
        }
        found->second.push_back(objects[i].first);
    }
    return groups;
}

TEST_F(LightPhase, RandomScenesMatchABruteForceModel) {
    // The fixed seed gives the same sequence of numbers on each run. Frame addresses may still
    // differ, but the phase and the model break ties on the same addresses.
    std::mt19937 rng(2611);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    CLightPhase phase;
    CLightPhase::CResult result;
    // These count groups with several objects and groups with several lights. The checks at the
    // end use them to prove that the random scenes exercise sharing and multiple lights, since a
    // match on trivial scenes would show little.
    int shared = 0, multi = 0;
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE(scene);
        // Integer coordinates and ranges keep every distance and weight
        // exact enough for ties to be ties on both sides.
        std::vector<CScnLight*> lights;
        // Scenes 0, 10, 20 and 30 have no lights, so that path is certain to be covered; the
        // others have one to seven.
        const int lightCount = scene % 10 == 0 ? 0 : 1 + pick(7);
        for (int l = 0; l < lightCount; ++l) {
            const int roll = pick(10);
            const int kind = roll == 0 ? CScnLight::eDirectional : roll == 1 ? CScnLight::eSpot : CScnLight::ePoint;
            // The maximum is 8, 12, 16 or 20 and the base 0, 2 or 4, so the base stays below the
            // maximum and there is a falloff zone in between.
            const float max = float(8 + 4 * pick(4));
            const float base = float(pick(3) * 2);
            lights.push_back(Light(kind, V3(float(pick(31) - 15), float(pick(31) - 15), float(pick(5) - 2)), base, max));
        }
        std::vector<std::pair<const CScnFrame*, V3>> objects;
        std::vector<bool> indexed;
        for (int o = 0; o < 50; ++o) {
            const V3 pos(float(pick(41) - 20), float(pick(41) - 20), float(pick(5) - 2));
            // About one object in twelve stays out of the index; the flag is recorded so that the
            // model can skip the same ones.
            indexed.push_back(pick(12) != 0);
            objects.emplace_back(Object(pos, indexed.back()), pos);
        }
        // Limits run from 0 to 3, so scenes with up to seven lights often have more reaching
        // lights than places.
        const unsigned limit = unsigned(pick(4));
        TFrames lightFrames(lights.begin(), lights.end()), objectFrames;
        for (const auto& o : objects) objectFrames.push_back(o.first);

        phase.Execute(limit, Range(lightFrames), Range(objectFrames), result);
        const auto model = Model(limit, lights, objects, indexed);
        ASSERT_EQ(Groups(result), model) << lightCount << " lights, limit " << limit;
        for (const auto& g : model) {
            shared += g.second.size() > 1;
            multi += g.first.size() > 1;
        }

        // A second frame over the same scene reuses every group's storage.
        std::vector<const void*> storage;
        // Only the addresses are noted, and they are compared but not dereferenced. Equal lists
        // after an identical second run mean the same number of groups, each with its object
        // storage where it was.
        for (auto it = result.Begin(); it != result.End(); ++it) storage.push_back(it->mObjects.data());
        phase.Execute(limit, Range(lightFrames), Range(objectFrames), result);
        std::vector<const void*> again;
        for (auto it = result.Begin(); it != result.End(); ++it) again.push_back(it->mObjects.data());
        EXPECT_EQ(storage, again) << "a steady frame keeps the groups' vectors";

        // The single strongest light, as the shadow maps ask, on every scene.
        phase.Execute(1, Range(lightFrames), Range(objectFrames), result);
        ASSERT_EQ(Groups(result), Model(1, lights, objects, indexed)) << lightCount << " lights, limit 1";

        // Each scene needs an empty index, and the order is that of TearDown: unregister first,
        // then drop the references. `result` still lists these frames until the next Execute fills
        // it again, so it must not be read in between.
        for (CScnFrame* frame : mRegistered) mIndex.UnregisterFrame(frame);
        mRegistered.clear();
        mFrames.clear();
    }
    EXPECT_GT(shared, 40) << "the scenes group objects together";
    EXPECT_GT(multi, 20) << "the scenes keep several lights per object";
}

// GetCount tells how many groups are in use, while mGroups may hold more. Pop and Clear lower the
// count and leave the groups stored, and Push hands a stored one out again.
TEST_F(LightPhase, ResultStorageOnlyGrows) {
    CLightPhase::CResult result;
    CLightPhase::CGroup& first = result.Push();
    // Filled before the next Push, so the test does not depend on the reference staying valid
    // across it. The three entries set the capacity looked for later.
    first.mObjects.assign(3, nullptr);
    result.Push().mLights.assign(2, nullptr);
    EXPECT_EQ(2u, result.GetCount());
    result.Pop();
    EXPECT_EQ(1u, result.GetCount());
    result.Clear();
    EXPECT_EQ(result.Begin(), result.End());
    EXPECT_EQ(2u, result.mGroups.size()) << "groups past the count stay stored";
    // The count is 0, so this is the slot that held three objects: its vectors must be emptied
    // without giving up their memory.
    CLightPhase::CGroup& reused = result.Push();
    EXPECT_TRUE(reused.mObjects.empty() && reused.mLights.empty()) << "a pushed group comes back empty";
    EXPECT_GE(reused.mObjects.capacity(), 3u) << "with its storage";
    result.Clear();
    // The count is unsigned, so lowering it from 0 would wrap to a huge number instead of going
    // negative.
    result.Pop();
    EXPECT_EQ(0u, result.GetCount()) << "popping with none in use does nothing";
}

// A shader with the light parameters of the binder, LightColor2 included
// (never bound), and LightColor0 as the combiner constant.
const char kLightShaderText[] = R"({
    .Constants {
        .LightDir0   [ Vec3 1 [ 9.0 9.0 9.0 ] ]
        .LightDir1   [ Vec3 1 [ 9.0 9.0 9.0 ] ]
        .LightPos0   [ Vec3 1 [ 9.0 9.0 9.0 ] ]
        .LightPos1   [ Vec3 1 [ 9.0 9.0 9.0 ] ]
        .LightColor1 [ Color 1 [ 0.5 0.5 0.5 0.5 ] ]
        .LightColor2 [ Color 1 [ 0.5 0.5 0.5 0.5 ] ]
    }
    .Programs { .Inline { .Samplers [ {
        .Combiner { .RGB { .Operation Replace .Src0 Constant } .Alpha { .Operation Replace .Src0 Constant } }
        .Constant [ LightColor0 1 [ 0.5 0.5 0.5 0.5 ] ]
    } ] } }
    .PixelModes { .Opaque { } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { .DiffuseOpaque ( Return +0 ) }
})";

const char kColourOnlyShaderText[] = R"({
    .Programs { .Inline { .Samplers [ {
        .Combiner { .RGB { .Operation Replace .Src0 Constant } .Alpha { .Operation Replace .Src0 Constant } }
        .Constant [ LightColor0 1 [ 0.5 0.5 0.5 0.5 ] ]
    } ] } }
    .PixelModes { .Opaque { } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { .DiffuseOpaque ( Return +0 ) }
})";

// Adds materials with light parameters to the scene helpers. The tests build a CGroup by hand, run
// the binder on it and read the parameters back from the materials of the group's objects.
class LightBinder : public LightPhase {
protected:
    void SetUp() override {
        LightPhase::SetUp();
        if (HasFatalFailure()) return;
        // The lit objects' mesh file; materials draw its cached geometry.
        Write("lit.qnt", gfxtest::MeshText({V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, {0, 1, 2}, {{"m", 0, 3}},
                                           V3(-1, -1, -1), V3(1, 1, 1)));
        mMeshes.push_back(Manager()->GetMesh(vdl::resFileId((mFolder + "lit.qnt").c_str())));
        // mMeshes holds the reference that keeps this plain pointer valid.
        mMesh = mMeshes.back().Get();
        ASSERT_NE(mMesh, nullptr);
    }
    dtl::CRefPtr<gfx::CMaterial> MaterialOf(const char* file, const char* text) {
        const dtl::CRefPtrConst<gal::CShader> shader = Manager()->GetShader(Write(file, text));
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. Callers check the returned material themselves.
        EXPECT_TRUE(shader) << file;
        const gfxMaterial made = Manager()->CreateMaterial(shader, res::CResRef(), mMesh);
        return dtl::CRefPtr<gfx::CMaterial>(made.Get());
    }
    // An indexed object drawing `material`.
    const CScnFrame* Drawing(const dtl::CRefPtr<gfx::CMaterial>& material) {
        // The position does not matter here, since the group is filled by hand and nothing is
        // weighed.
        const CScnFrame* object = Object(V3());
        const gfxVisual visual = MeshVisual("{ .Mesh MESH .Materials { .m { .ShaderType Flat } } }", "lit.qnt");
        EXPECT_FALSE(visual.IsEmpty());
        if (visual.IsEmpty()) return object;
        // Replaces the visual's own materials with the one given, under the name "m" that the mesh
        // file uses for its triangles.
        visual.Get()->mMaterials.assign(1, {gfx::CMaterial::TName("m"), material});
        EXPECT_TRUE(gfxScnObj(const_cast<gfx::CScnObj*>(object->AsObj())).AddVisual("lit", visual));
        return object;
    }
    // Looks the parameter up by name and type in the material's instance. A missing value records
    // a failure and reads as T(), so the test goes on without following a null pointer.
    template <class T>
    static T Read(const gfx::CMaterial& material, const char* name) {
        const int index = int(material.GetInstance()->Find(PropDefOf<T>(name)));
        const void* value = material.Value(index, CPropTypeBuilder<T>::Type(), false);
        EXPECT_NE(value, nullptr) << name;
        return value != nullptr ? *static_cast<const T*>(value) : T();
    }
    gal::CGeometry* mMesh = nullptr;
};

TEST_F(LightBinder, DirectionalThenPointAndTheReverse) {
    // `unset` and `nine` repeat the defaults written in the shader text. Reading one of them back
    // means the binder left that parameter alone.
    const gal::TColor red(1, 0, 0, 1), green(0, 1, 0, 1), unset(0.5f, 0.5f, 0.5f, 0.5f), blue(0, 0, 1, 1);
    const V3 nine(9, 9, 9);
    CScnLight* a = Light(CScnLight::eDirectional, V3(), 0.0f, 0.0f, red);
    a->SetDirection(V3(0, 0.6f, -0.8f));
    // B hangs below a moved dummy: its world position is the dummy's plus its own.
    CScnFrame* holder = World()->CreateDummy("holder", res::CResLock(), nullptr, false);
    mFrames.emplace_back(holder);
    CScnLight* b = Light(CScnLight::ePoint, V3(1, 2, 3), 1.0f, 10.0f, green, holder->GetNode());
    // Moving the holder after the light was placed gives B the world position (10, 0, 0) + (1, 2,
    // 3) = (11, 2, 3). A binder using the local position would write (1, 2, 3).
    gfxScnFrame(holder).SetLocalPos(V3(10, 0, 0));
    CScnLight* c = Light(CScnLight::ePoint, V3(), 1.0f, 10.0f, blue);

    // Colours are numbered by the light's place in the group, but directions and positions are
    // numbered separately within their own kind. With {a, b}, B is the second light, so its colour
    // goes to LightColor1, yet it is the first point light, so its position goes to LightPos0. In
    // the third case A comes third and LightDir0 keeps its default.
    struct Case {
        TFrames lights;
        V3 dir0, dir1, pos0, pos1;
        gal::TColor colour0, colour1;
        const char* what;
    } cases[] = {
        {{a, b}, V3(0, 0.6f, -0.8f), nine, V3(11, 2, 3), nine, red, green, "A directional, then B a point light"},
        {{b, a}, V3(0, 0.6f, -0.8f), nine, V3(11, 2, 3), nine, green, red, "B first: colours follow the group's order"},
        {{b, c, a}, nine, nine, V3(11, 2, 3), V3(0, 0, 0), green, blue, "only the first two lights are bound"},
    };
    gfx::CLightPhaseParamsBinder binder;  // its records serve every group
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new material for each case starts from the shader's defaults. Reusing one would leave
        // the direction of the earlier cases in LightDir0, where the third case expects the
        // default.
        const dtl::CRefPtr<gfx::CMaterial> material = MaterialOf("lights.qnt", kLightShaderText);
        ASSERT_TRUE(material);
        CLightPhase::CGroup group;
        // Set directly, so the lights stay in the listed order instead of the address order that
        // Execute gives.
        group.mLights = k.lights;
        group.mObjects = {Drawing(material)};
        binder.Update(group);
        EXPECT_EQ(k.dir0, Read<V3>(*material, "LightDir0"));
        EXPECT_EQ(k.dir1, Read<V3>(*material, "LightDir1"));
        EXPECT_EQ(k.pos0, Read<V3>(*material, "LightPos0"));
        EXPECT_EQ(k.pos1, Read<V3>(*material, "LightPos1"));
        EXPECT_EQ(k.colour0, Read<gal::TColor>(*material, "LightColor0"));
        EXPECT_EQ(k.colour1, Read<gal::TColor>(*material, "LightColor1"));
        EXPECT_EQ(unset, Read<gal::TColor>(*material, "LightColor2")) << "never bound";
    }
}

// Records are indexed by shader id, so meeting a larger id makes the record list grow. The test
// returns to an earlier shader after such growth and also covers shaders having some or none of
// the light parameters.
TEST_F(LightBinder, ShadersWithoutLightParametersAndRecordsThatMove) {
    const gal::TColor red(1, 0, 0, 1), unset(0.5f, 0.5f, 0.5f, 0.5f);
    CScnLight* sun = Light(CScnLight::eDirectional, V3(), 0.0f, 0.0f, red);
    // Made in this order, the colour-only shader has the larger id: its
    // record is appended between two objects of the first shader.
    const dtl::CRefPtr<gfx::CMaterial> first = MaterialOf("lights.qnt", kLightShaderText);
    const dtl::CRefPtr<gfx::CMaterial> later = MaterialOf("colour.qnt", kColourOnlyShaderText);
    const dtl::CRefPtr<gfx::CMaterial> flat = Material(mMesh, {0});
    ASSERT_TRUE(first && later && flat);
    // Confirms the id order that the test depends on; with the ids reversed, `later` would not
    // make the list grow between `first` and `again`.
    ASSERT_LT(first->GetInstance()->mShader->GetId(), later->GetInstance()->mShader->GetId());
    const dtl::CRefPtr<gfx::CMaterial> again = MaterialOf("lights.qnt", kLightShaderText);
    ASSERT_TRUE(again);

    CLightPhase::CGroup group;
    group.mLights = {sun};
    group.mObjects = {Drawing(first), Drawing(flat), Drawing(later), Drawing(again)};
    // Checked before Update, since the same check afterwards proves nothing unless the instance
    // was shared to begin with.
    ASSERT_TRUE(flat->IsShared());
    gfx::CLightPhaseParamsBinder binder;
    binder.Update(group);
    EXPECT_EQ(red, Read<gal::TColor>(*first, "LightColor0"));
    EXPECT_EQ(red, Read<gal::TColor>(*later, "LightColor0")) << "a shader with the colour parameter only";
    EXPECT_EQ(red, Read<gal::TColor>(*again, "LightColor0")) << "after the records moved";
    EXPECT_EQ(unset, Read<gal::TColor>(*first, "LightColor1")) << "one light: nothing for light 1";
    EXPECT_TRUE(flat->IsShared()) << "a shader without light parameters is not written: its instance stays shared";
    const auto& records = binder.GetBinders();
    const uint32_t flatId = flat->GetInstance()->mShader->GetId();
    ASSERT_LT(flatId, records.size());
    // mInitialised tells a shader that was looked up and has no light parameters from one not met
    // yet, whose record could also show no entries.
    EXPECT_TRUE(records[flatId].mInitialised && !records[flatId].mValid && records[flatId].mCount == 0)
        << "its record is looked up once and holds no entries";
}

}  // namespace

namespace {

// Runs the phase on the demo level's own content and on the spatial index of a real scene, in
// place of the hand-made index of the tests above.
class DemoLevelLights : public gfxtest::GfxScene {
protected:
    void SetUp() override {
        gfxtest::GfxScene::SetUp();
        if (HasFatalFailure()) return;
        MountContent();
    }
    void TearDown() override {
        // The mesh references and the API handle are released before the content is unmounted, and
        // the base TearDown follows, which reverses the order of SetUp.
        mMeshes.clear();
        mAPI = gfxAPI();
        UnmountContent();
        gfxtest::GfxScene::TearDown();
    }
};

// The level's "Lighting" entry, applied as the demo does: each named light
// gets its kind and ranges; the light limit is the entry's "LightsPerObject".
TEST_F(DemoLevelLights, LampLightsTheCrateBesideTheSun) {
    const res::CResRef desc = Manager()->GetDesc(resFileId("scene/demo/level.bin"));
    ASSERT_FALSE(desc.IsNull());
    const res::CResLock lighting = res::CResLock(desc)(CScnFrame::TName("Lighting"));
    ASSERT_TRUE(lighting.IsOk()) << "the level carries its lighting set-up";
    EXPECT_EQ(1, lighting(CScnFrame::TName("LighintEnabled")).AsInt(0));
    const unsigned limit = unsigned(lighting(CScnFrame::TName("LightsPerObject")).AsInt(0));
    EXPECT_EQ(2u, limit);

    gfxScene scene(World()->CreateScene());
    gfxScnGrp level(World()->CreateGroup("Demo", res::CResLock(desc), nullptr, false));
    ASSERT_FALSE(level.IsEmpty());
    const res::CResLock lights = lighting(CScnFrame::TName("Lights"));
    std::map<std::string, const CScnFrame*> byName;
    for (uint32_t i = 0; i < lights.Size(); ++i) {
        const CScnFrame::TName name = lights.DictKey(i).AsStrId(CScnFrame::TName());
        const res::CResLock setup = lights.DictVal(i);
        // The downcast relies on FindKind being asked for eLight; a light named in the entry but
        // absent from the level stops the test here.
        auto* light = static_cast<CScnLight*>(level.Get()->FindKind(name, CScnFrame::eLight));
        ASSERT_NE(light, nullptr) << name.GetText();
        // The default of -1 keeps a missing kind from passing as directional or point, so the
        // checks on the sun and the lamp below would fail.
        light->SetLightType(setup(CScnFrame::TName("Kind")).AsInt(-1));
        light->mRangeBase = setup(CScnFrame::TName("RangeBase")).AsFloat(0.0f);
        light->SetRangeMax(setup(CScnFrame::TName("RangeMax")).AsFloat(0.0f));
        byName[name.GetText()] = light;
    }
    // The size is checked before the lookups below, because operator[] on a map inserts a null
    // entry for an absent name and would change it. The null check after them catches a wrong
    // name.
    ASSERT_EQ(2u, byName.size());
    const CScnFrame* sun = byName["sun"];
    const CScnFrame* lamp = byName["lamp"];
    ASSERT_TRUE(sun && lamp);
    EXPECT_EQ(CScnLight::eDirectional, static_cast<const CScnLight*>(sun)->mLightType);
    EXPECT_EQ(CScnLight::ePoint, static_cast<const CScnLight*>(lamp)->mLightType);
    scene.AddGroup(level);
    // The kinds and ranges are set before the group joins the scene, and Update runs before the
    // spatial index is queried.
    scene.Update(0.0f);

    TFrames all, lightFrames, objects;
    scene.Get()->GetSpatialMgr()->Query(gfx::CCullPhase::kQuery, all);
    // The query returns lights and other frames mixed, while Execute takes them as two separate
    // ranges.
    for (const CScnFrame* frame : all)
        (frame->GetType() == CScnFrame::eLight ? lightFrames : objects).push_back(frame);
    TFrames notCrate;
    const CScnFrame* crate = level.Get()->FindChild(CScnFrame::TName("crate"), true);
    // Collects the objects expected under the sun alone. Frames of other types stay in `objects`
    // for the phase but are not expected in a group.
    for (const CScnFrame* frame : objects)
        if (frame->GetType() == CScnFrame::eObject && frame != crate) notCrate.push_back(frame);
    ASSERT_NE(crate, nullptr);
    ASSERT_FALSE(notCrate.empty());

    CLightPhase phase;
    CLightPhase::CResult result;
    phase.Execute(limit, Range(lightFrames), Range(objects), result);
    // The order in which the query returns frames is not part of this test. Keying the groups by
    // their lights and sorting the members removes it from the comparison.
    std::map<TFrames, TFrames> groups;
    for (auto it = result.Begin(); it != result.End(); ++it) {
        TFrames members = it->mObjects;
        std::sort(members.begin(), members.end());
        groups[it->mLights] = members;
    }
    std::sort(notCrate.begin(), notCrate.end());
    const TFrames both = std::less<const CScnFrame*>()(sun, lamp) ? TFrames{sun, lamp} : TFrames{lamp, sun};
    // The limit of 2 equals the number of lights, so no light can be crowded out: an object
    // without the lamp in its group is beyond the lamp's range.
    EXPECT_EQ(groups, (std::map<TFrames, TFrames>{{both, {crate}}, {{sun}, notCrate}}))
        << "the lamp reaches the crate only; the sun reaches every object";
}

}  // namespace
