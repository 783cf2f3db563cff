// Registries and pools of the render manager, with std::map as the oracle of
// the sorted registries.
#include "gal/CRenderManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CGeometryBatcher.h"
#include "gal/CGeometryTransform.h"
#include "gal/CTexture.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using gal::CRenderManager;
using THStr = krt::HashString<krt::CHStrMgrNS>;

namespace {

// The returned reference is the shader's only owner until AddShader takes another, so letting it
// go out of scope unregistered destroys the shader and frees its id. Load is false and the reload
// function is empty, so nothing is loaded.
dtl::CRefPtrConst<gal::CShader> NewShader(CRenderManager& manager, const char* name) {
    return dtl::CRefPtrConst<gal::CShader>(manager.CreateShader(name, gal::TReloadFn(), dtl::any(), false));
}

// Counts reload calls and answers with mResult. A TReloadFn binds the probe's address, so changing
// mResult later alters what resources already created with it get, and the probe must outlive
// every resource that may still call it.
struct TReloadProbe {
    int mCalls = 0;
    bool mResult = true;
    bool Reload(gal::CResource*, const dtl::any&) {
        ++mCalls;
        return mResult;
    }
};

}  // namespace

using RenderManager = galtest::NullGalTest;

TEST(RenderManagerEmpty, ManagerWithoutDisplayMissesEveryLookup) {
    gal::CRenderAPI noDisplay(nullptr);
    EXPECT_FALSE(noDisplay.IsUsable()) << "a render API over no display is left empty";
    // Both ways of having no display are run through the same checks: a null API pointer, and an
    // API object that exists but is not usable. Each round builds a fresh manager, so no state
    // carries over.
    for (gal::CRenderAPI* api : {static_cast<gal::CRenderAPI*>(nullptr), &noDisplay}) {
        CRenderManager manager(api);
        EXPECT_EQ(manager.GetRenderAPI(), nullptr) << "construction stops before the API is stored";
        EXPECT_FALSE(manager.GetShader("Texture")) << "no shader is found";
        EXPECT_EQ(manager.GetGeometryTransform(gal::gid_Skinning), nullptr) << "no skinning transform";
        EXPECT_FALSE(manager.GetProgram(0));
        EXPECT_EQ(manager.FindPass("Opaque").mIndex, -1);
        EXPECT_EQ(manager.GetCompiler().GetFn("If"), nullptr) << "no command is registered";
        EXPECT_EQ(manager.CreateTexture("t", gal::TReloadFn(), dtl::any(), false), nullptr)
            << "the pools are not configured";
        // Index 0 also shows that construction without a display registered no pass of its own.
        EXPECT_EQ(manager.AddPass("Opaque").mIndex, 0) << "the pass list still works";
    }
}

TEST_F(RenderManager, ShaderRegistrySortsWhenTheTailOutgrowsAQuarter) {
    std::map<std::string, const gal::CShader*> oracle;
    std::vector<THStr> names;
    // The registry's rule, modelled: before an append, more than 16 entries
    // with an unsorted tail above a quarter of them are sorted.
    uint32_t size = Manager().GetShaderCount();
    // The model starts from the registry's own counts because the fixture's manager already holds
    // the built-in shaders. Starting from zero would shift every predicted sort.
    uint32_t sorted = Manager().GetShaderSortedCount();
    bool sortedOnce = false;
    for (int i = 0; i < 30; ++i) {
        const std::string text = "Shader" + std::to_string(i);
        names.emplace_back(text.c_str());
        dtl::CRefPtrConst<gal::CShader> shader = NewShader(Manager(), text.c_str());
        ASSERT_TRUE(Manager().AddShader(names.back(), shader, false));
        // The check uses the size before the append, so the new entry always lands in the unsorted
        // tail. With 20 entries and 15 sorted, the tail of 5 does not exceed 20 / 4 = 5 and
        // nothing happens; with 21 entries the tail of 6 exceeds 21 / 4 = 5, so sorted becomes 21
        // and the append makes the size 22.
        if (size > 16 && size - sorted > size / 4) {
            sorted = size;
            sortedOnce = true;
        }
        ++size;
        oracle[text] = shader.Get();
        EXPECT_EQ(Manager().GetShaderSortedCount(), sorted) << "after insertion " << i + 1;
        // Looking up every name after every insertion covers hits in the sorted part as well as in
        // the tail, including right after a sort. Pointers are compared because an unknown name
        // yields the Texture shader, so a non-null result alone would not prove a hit.
        for (const auto& [oracleName, oracleShader] : oracle) {
            ASSERT_EQ(Manager().GetShader(oracleName.c_str()).Get(), oracleShader)
                << oracleName << " after insertion " << i + 1;
        }
    }
    // Without this, a run that never crossed the threshold would pass while checking only a
    // constant sorted count.
    EXPECT_TRUE(sortedOnce);
}

TEST_F(RenderManager, ShaderReplaceAndTextureFallback) {
    dtl::CRefPtrConst<gal::CShader> first = NewShader(Manager(), "A");
    dtl::CRefPtrConst<gal::CShader> second = NewShader(Manager(), "B");
    // A raw pointer is enough here: it is compared only while the registry still holds the
    // built-in shader, before the replacement at the end of the test.
    const gal::CShader* builtIn = Manager().GetShader(gal::gid_Texture).Get();
    ASSERT_NE(builtIn, nullptr) << "the render API registers the built-in Texture shader";
    EXPECT_EQ(Manager().GetShader("Missing").Get(), builtIn) << "an unknown name falls back to Texture";
    // Replace is true, so the refusal can only come from the null pointer and not from a name
    // already taken.
    EXPECT_FALSE(Manager().AddShader("A", dtl::CRefPtrConst<gal::CShader>(), true)) << "a null shader is refused";
    ASSERT_TRUE(Manager().AddShader("A", first, false));
    // One reference belongs to the local variable and one to the registry.
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_FALSE(Manager().AddShader("a", second, false)) << "names ignore letter case; no replace";
    EXPECT_EQ(Manager().GetShader("A").Get(), first.Get());
    EXPECT_TRUE(Manager().AddShader("A", second, true));
    EXPECT_EQ(first->GetRefCount(), 1u) << "the replaced shader lost the registry's reference";
    EXPECT_EQ(Manager().GetShader("A").Get(), second.Get());
    EXPECT_FALSE(Manager().AddShader(gal::gid_Texture, first, false)) << "taken, no replace";
    // Replacing the Texture entry also changes the fallback, which shows that a miss finds the
    // shader now registered under that name and not one remembered from startup.
    ASSERT_TRUE(Manager().AddShader(gal::gid_Texture, first, true));
    EXPECT_EQ(Manager().GetShader("Missing").Get(), first.Get()) << "an unknown name falls back to Texture";
}

TEST_F(RenderManager, FreedShaderIdsAreReusedMostRecentFirst) {
    gal::CShader* a = Manager().CreateShader("A", gal::TReloadFn(), dtl::any(), false);
    gal::CShader* b = Manager().CreateShader("B", gal::TReloadFn(), dtl::any(), false);
    // The ids are copied out now because both shaders are gone once their last reference is
    // dropped below.
    const uint32_t idA = a->GetId();
    const uint32_t idB = b->GetId();
    // A and B were created but never passed to AddShader, so this count still covers the built-in
    // shaders alone and can serve as the first expected id.
    const uint32_t builtIns = Manager().GetShaderCount();
    EXPECT_EQ(idA, builtIns) << "ids count up from 0; the built-in shaders hold the first ones";
    EXPECT_EQ(idB, builtIns + 1);
    const uint32_t live = Manager().GetShaderPool().GetLiveCount();
    // CreateShader returned a raw pointer, so this temporary holds the sole reference and its
    // Reset destroys the shader. A goes before B, which leaves B's id as the most recently freed.
    dtl::CRefPtrConst<gal::CShader>(a).Reset();  // last reference: DeleteMe, DeleteShader
    dtl::CRefPtrConst<gal::CShader>(b).Reset();
    EXPECT_EQ(Manager().GetShaderPool().GetLiveCount(), live - 2) << "deleted shaders return to the pool";
    // The three shaders stay in named variables so that each id remains in use while the next is
    // handed out; a temporary would give its id straight back.
    dtl::CRefPtrConst<gal::CShader> c = NewShader(Manager(), "C");
    dtl::CRefPtrConst<gal::CShader> d = NewShader(Manager(), "D");
    dtl::CRefPtrConst<gal::CShader> e = NewShader(Manager(), "E");
    EXPECT_EQ(c->GetId(), idB) << "B was deleted last, so its id comes first";
    EXPECT_EQ(d->GetId(), idA);
    EXPECT_EQ(e->GetId(), std::max(idA, idB) + 1) << "then a never-used id";
}

namespace {
// A program that is only an id.
class CIdProgram : public gal::CProgramBase {
public:
    // Sets the id directly instead of deriving it from a description, which lets a test choose
    // equal ids for two distinct objects.
    explicit CIdProgram(uint32_t id) { mId = id; }
    // The overrides do nothing because the registry tests only add programs and look them up by
    // id; none of them draws.
    void AddCache(dtl::typed_buffer&) const override {}
    void UpdateCache(const ptable&, const dtl::typed_buffer::iterator&) const override {}
    bool SetConstants(const ptable&, const dtl::typed_buffer::const_iterator&, gal::CRenderTargetBase*) const override {
        return true;
    }
    bool Draw(int, int, const uint16_t*, const gal::CRenderPrimitive&, gal::CRenderTargetBase*) const override {
        return true;
    }
};
}  // namespace

TEST_F(RenderManager, ProgramsWithOneDescriptionShareTheFirst) {
    dtl::CRefPtrConst<gal::CProgramBase> first(new CIdProgram(0xABCD));
    dtl::CRefPtrConst<gal::CProgramBase> twin(new CIdProgram(0xABCD));
    EXPECT_FALSE(Manager().AddProgram(dtl::CRefPtrConst<gal::CProgramBase>()));
    EXPECT_EQ(Manager().AddProgram(first).Get(), first.Get());
    // AddProgram returns the program that is registered, which may differ from the one passed in,
    // so a caller has to go on with the return value.
    EXPECT_EQ(Manager().AddProgram(twin).Get(), first.Get()) << "the registered program wins";
    EXPECT_EQ(Manager().GetProgram(0xABCD).Get(), first.Get());
    EXPECT_FALSE(Manager().GetProgram(0xABCE));
    std::map<uint32_t, const gal::CProgramBase*> oracle;
    for (uint32_t i = 0; i < 40; ++i) {
        // Multiplying by an odd number modulo 2^32 and then applying XOR maps different inputs to
        // different results, so the 40 ids are distinct. They also arrive out of order: i = 0
        // gives 0x5555, i = 1 gives 0x9E372CE4 and i = 2 gives 0x3C6EA637.
        const uint32_t id = (i * 2654435761u) ^ 0x5555u;
        dtl::CRefPtrConst<gal::CProgramBase> program(new CIdProgram(id));
        oracle[id] = Manager().AddProgram(program).Get();
    }
    for (const auto& [id, program] : oracle) EXPECT_EQ(Manager().GetProgram(id).Get(), program) << id;
}

TEST_F(RenderManager, SkinningTransformIsRegisteredOnce) {
    ASSERT_NE(Manager().GetGeometryTransform("skinning"), nullptr) << "registered at construction";
    gal::CSkinningTransform second(&Manager());
    // Each refusal has a single cause: here a valid transform meets a used name, and on the next
    // line an unused name comes with a null transform.
    EXPECT_FALSE(Manager().RegisterGeoTransform(gal::gid_Skinning, &second)) << "the name is taken";
    EXPECT_FALSE(Manager().RegisterGeoTransform("Other", nullptr));
}

TEST_F(RenderManager, PassesGlobalsAndDebugModesKeepRegistrationOrder) {
    // Expected pass indices are relative to this count, so the test holds whether or not passes
    // were registered before it. The debug modes below are expected to start at 0 instead.
    const int32_t base = int32_t(Manager().GetPassCount());
    EXPECT_EQ(Manager().AddPass("Opaque").mIndex, base);
    EXPECT_EQ(Manager().AddPass("Blend").mIndex, base + 1);
    EXPECT_EQ(Manager().AddPass("opaque").mIndex, base) << "the same name keeps its index";
    const galPass missing = Manager().FindPass("Shadow");
    EXPECT_EQ(missing.mIndex, -1);
    EXPECT_EQ(missing.mName, THStr("Shadow")) << "a miss carries the name";
    EXPECT_EQ(Manager().AddDebugMode("Wire"), 0);
    EXPECT_EQ(Manager().AddDebugMode("Normals"), 1);
    EXPECT_EQ(Manager().AddDebugMode("WIRE"), 0);
    const CPropDef level = PropDefOf<int>("TestLevel");
    // The miss proves that the property is not yet in the table, so the later AddGlobal must
    // create it. The size is read after this call; had the lookup itself added an entry, the index
    // returned by AddGlobal would fall short of that size.
    const galGlobal before = Manager().FindGlobal(level);
    EXPECT_EQ(before.mIndex, -1);
    const uint32_t count = Manager().GetGlobalTable().GetSize();
    const galGlobal added = Manager().AddGlobal(level);
    EXPECT_EQ(added.mIndex, int32_t(count)) << "a new global goes to the end of the table";
    EXPECT_EQ(added.mId, level.GetId());
    // Adding the same property again returns the existing index, so callers can use AddGlobal
    // without looking first.
    EXPECT_EQ(Manager().AddGlobal(level).mIndex, added.mIndex);
    EXPECT_EQ(Manager().GetGlobalTable().GetValue<int>(added.mIndex), 0) << "created with the default value";
}

TEST_F(RenderManager, CombinerIndicesCompareBothWordsAndStopBelowNone) {
    gal::TCombiner a;
    a.mWords[0] = 1;
    a.mWords[1] = 2;
    gal::TCombiner b = a;
    b.mWords[1] = 3;
    gal::TCombiner c = a;
    c.mWords[0] = 4;
    const int base = int(Manager().GetCombinerCount());  // the built-in shaders' combiners
    // GetCombinerIdx both finds and stores: an unknown combiner is appended and gets the old count
    // as its index, while a known one returns its earlier index, as the repeated call with a
    // shows.
    EXPECT_EQ(Manager().GetCombinerIdx(a), base);
    EXPECT_EQ(Manager().GetCombinerIdx(b), base + 1) << "the second word differs";
    EXPECT_EQ(Manager().GetCombinerIdx(c), base + 2) << "the first word differs";
    EXPECT_EQ(Manager().GetCombinerIdx(a), base);
    gal::TCombiner next;
    // Fills the table up to its limit. The last index handed out is 0xFFFE, at which point the
    // count is 0xFFFF.
    for (uint32_t i = Manager().GetCombinerCount(); i < 0xFFFFu; ++i) {
        // The offset keeps the first words at 0x10000 or above, apart from the 1 and 4 used by a,
        // b and c, and i makes each one different, so every call has to append.
        next.mWords[0] = 0x10000u + i;
        ASSERT_EQ(Manager().GetCombinerIdx(next), i);
    }
    // The capture starts after the table is filled, so its count reflects only the calls made at
    // the limit.
    vdltest::NotifyCapture notes;
    next.mWords[0] = 0xFFFFFFFFu;
    EXPECT_EQ(Manager().GetCombinerIdx(next), 0xFFFFu) << "index 0xFFFF would read as no combiner";
    EXPECT_EQ(Manager().GetCombinerCount(), 0xFFFFu) << "the refused combiner is not stored";
    EXPECT_EQ(notes.Count(), 1u) << "the refusal is reported";
    EXPECT_EQ(Manager().GetCombinerIdx(b), base + 1) << "existing combiners are still found";
}

// Follows the shared list through a refused merge, a merge, an info that is not shared and the
// removal of an entry nobody else holds. The order matters, since each expected count builds on
// the steps before it.
TEST_F(RenderManager, GeometryInfosShareWhileTheVerticesFit) {
    // Infos that own their data: zeroed float components of every kind of the mask.
    std::vector<std::vector<uint8_t>> arrays;
    auto makeInfo = [&arrays](uint32_t mask, uint32_t vertices) {
        std::vector<gal::Geometry::TComponent> list;
        for (uint32_t bit = 1; bit <= 9; ++bit) {
            // The shift binds tighter than the AND, so this tests a single bit of the mask. Mask
            // 0x62 selects bits 1, 5 and 6; 0x262 adds bit 9.
            if ((mask >> bit & 1u) == 0) continue;
            const uint32_t size = gal::Geometry::ElementSize(bit, gal::Geometry::FORMAT_FLOAT);
            // Growing the outer vector moves the inner ones without moving their heap buffers, so
            // component pointers taken from earlier arrays stay valid.
            arrays.emplace_back(size_t(size) * vertices, 0);
            const uint8_t* begin = arrays.back().data();
            list.push_back({1u << bit, gal::Geometry::ElementType(bit, gal::Geometry::FORMAT_FLOAT), begin,
                            begin + size_t(size) * vertices, size});
        }
        // Init receives only a pointer and no count, so this entry marks where the component list
        // ends.
        list.push_back({gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0});
        dtl::CRefPtr<gal::CGeometryInfo> info =
            gal::CGeometryInfo::Create(0, gal::Geometry::PRIMITIVE_TRIANGLES, gal::Geometry::FORMAT_FLOAT);
        EXPECT_TRUE(info->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list.data(), gal::Geometry::FORMAT_FLOAT, true));
        return info;
    };
    dtl::CRefPtr<gal::CGeometryInfo> first = makeInfo(0x62, 40000);
    dtl::CRefPtr<gal::CGeometryInfo> second = makeInfo(0x62, 40000);
    dtl::CRefPtr<gal::CGeometryInfo> small = makeInfo(0x62, 25534);
    dtl::CRefPtr<gal::CGeometryInfo> skinned = makeInfo(0x262, 10);
    const gal::CGeometryInfo* secondBefore = second.Get();
    ASSERT_TRUE(Manager().ShareGeometryInfo(first));
    ASSERT_TRUE(Manager().ShareGeometryInfo(second));
    EXPECT_EQ(second.Get(), secondBefore) << "80000 vertices do not fit: not merged";
    EXPECT_EQ(Manager().GetSharedInfoCount(), 2u);
    // ShareGeometryInfo may redirect the reference passed to it: after this call small points to
    // the info held by first, whose count grows from 40000 to 40000 + 25534 = 65534. The second
    // entry has as much room, but the earlier one is taken.
    ASSERT_TRUE(Manager().ShareGeometryInfo(small));
    EXPECT_EQ(small.Get(), first.Get()) << "65534 vertices fit: merged into the first entry";
    EXPECT_EQ(first->mVertexCount, 65534u);
    ASSERT_TRUE(Manager().ShareGeometryInfo(skinned));
    EXPECT_EQ(Manager().GetSharedInfoCount(), 2u) << "an info with bit 0x200 is never shared";
    // Now the list holds the only reference to this info. The entry is dropped during the next
    // ShareGeometryInfo call, so the count goes 2 - 1 + 1 = 2, while the first entry survives
    // because first and small still refer to it.
    second.Reset();
    dtl::CRefPtr<gal::CGeometryInfo> other = makeInfo(0x6, 3);
    ASSERT_TRUE(Manager().ShareGeometryInfo(other));
    EXPECT_EQ(Manager().GetSharedInfoCount(), 2u) << "the entry only the list held was dropped, the new one added";
}

TEST_F(RenderManager, FailingLoadLeavesNoLiveObject) {
    TReloadProbe failing;
    failing.mResult = false;
    const gal::TReloadFn reload(&failing, &TReloadProbe::Reload);
    // The live counts are taken as a baseline because the pools may already hold objects of the
    // fixture, such as the built-in shaders.
    const uint32_t textures = Manager().GetTexturePool().GetLiveCount();
    const uint32_t meshes = Manager().GetMeshPool().GetLiveCount();
    const uint32_t shaders = Manager().GetShaderPool().GetLiveCount();
    EXPECT_EQ(Manager().CreateTexture("t", reload, dtl::any(5), true), nullptr);
    EXPECT_EQ(Manager().CreateGeometry("g", reload, dtl::any(5), true), nullptr);
    EXPECT_EQ(Manager().CreateShader("s", reload, dtl::any(5), true), nullptr);
    // One probe serves all three creations, so 3 means that each of them called the reload
    // function once and did not retry.
    EXPECT_EQ(failing.mCalls, 3);
    EXPECT_EQ(Manager().GetTexturePool().GetLiveCount(), textures);
    EXPECT_EQ(Manager().GetMeshPool().GetLiveCount(), meshes);
    EXPECT_EQ(Manager().GetShaderPool().GetLiveCount(), shaders);

    TReloadProbe probe;
    dtl::CRefPtr<gal::CTexture> notLoaded(
        Manager().CreateTexture("t", gal::TReloadFn(&probe, &TReloadProbe::Reload), dtl::any(7), false));
    EXPECT_EQ(probe.mCalls, 0) << "load false never calls the reload function";
    // The typed get returns a pointer that is null when another type or nothing is stored, so this
    // has to hold before the next line dereferences it.
    ASSERT_NE(notLoaded->mReloadArg.get<int>(), nullptr);
    EXPECT_EQ(*notLoaded->mReloadArg.get<int>(), 7) << "the object keeps its own copy of the argument";
    dtl::CRefPtr<gal::CTexture> noReload(Manager().CreateTexture("t", gal::TReloadFn(), dtl::any(), true));
    ASSERT_TRUE(noReload);
    EXPECT_FALSE(noReload->IsLoaded()) << "an empty reload function leaves it unloaded";
    noReload.Reset();
    // The one texture above the baseline is notLoaded, which is still referenced here.
    EXPECT_EQ(Manager().GetTexturePool().GetLiveCount(), textures + 1) << "the last reference returned it to the pool";
}

TEST_F(RenderManager, TargetsAreReusedInReleaseOrderByFullDescription) {
    // The defaults describe one plain target, so each call below can vary a single property. The
    // second filter stays linear, and one wrap value serves both directions.
    auto get = [&](uint32_t width, uint32_t height, const char* format = "R8G8B8A8",
                   gal::EFilterType min = gal::FILTER_LINEAR, gal::EWrapType wrap = gal::WRAP_CLAMP) {
        return Manager().GetTarget(width, height, format, min, gal::FILTER_LINEAR, wrap, wrap);
    };
    gal::CTextureBase* a = get(64, 32);
    gal::CTextureBase* b = get(64, 32);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b) << "two requests without a release get two textures";
    EXPECT_EQ(a->GetWidth(), 64u);
    EXPECT_EQ(a->GetHeight(), 32u);
    Manager().ReleaseTarget(a);
    Manager().ReleaseTarget(b);
    Manager().ReleaseTarget(a);
    // If the repeated release were recorded, the count would be 3 and the same texture could be
    // handed to two users at once.
    EXPECT_EQ(Manager().GetFreeTargets(), 2u) << "a second release of a free target changes nothing";
    // Targets come back oldest release first, unlike shader ids, where the latest freed is reused
    // first.
    EXPECT_EQ(get(64, 32), a) << "the free list is scanned from its start";
    EXPECT_EQ(Manager().GetFreeTargets(), 1u);
    // While b lies in the free list, each of these requests differs from it in one property and
    // must not receive it. The exact request after them does get b, so it was still free
    // throughout.
    EXPECT_NE(get(64, 32, "R8G8B8"), b) << "another format makes a new texture";
    EXPECT_NE(get(64, 32, "R8G8B8A8", gal::FILTER_NEAREST), b) << "another filter makes a new texture";
    EXPECT_NE(get(64, 32, "R8G8B8A8", gal::FILTER_LINEAR, gal::WRAP_REPEAT), b);
    EXPECT_EQ(get(64, 32), b);

    // 2048 is 2^11, so its low 11 bits are all zero and it gives the same key as width 0. Equal
    // keys therefore do not prove equal targets, and the full description has to be compared
    // before a free one is reused.
    EXPECT_EQ(CRenderManager::TargetKey(2048, 16, gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP),
              CRenderManager::TargetKey(0, 16, gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP))
        << "the key keeps 11 bits of the width";
    gal::CTextureBase* wide = get(2048, 16);
    ASSERT_NE(wide, nullptr);
    Manager().ReleaseTarget(wide);
    vdltest::NotifyCapture notes;
    EXPECT_EQ(get(0, 16), nullptr) << "a width of 0 is not served by the free 2048-wide texture";
    EXPECT_EQ(get(2048, 16), wide) << "the same description gets it back";
}

TEST_F(RenderManager, ReloadReportsFailuresAfterReloadingEverything) {
    // The probes are declared before the textures and so are destroyed after them, which keeps the
    // bound addresses valid for as long as the textures exist.
    TReloadProbe good;
    TReloadProbe bad;
    dtl::CRefPtr<gal::CTexture> first(
        Manager().CreateTexture("a", gal::TReloadFn(&bad, &TReloadProbe::Reload), dtl::any(), true));
    dtl::CRefPtr<gal::CTexture> second(
        Manager().CreateTexture("b", gal::TReloadFn(&good, &TReloadProbe::Reload), dtl::any(), true));
    // The failure is switched on only now because creating the texture with load true needs a
    // successful reload; otherwise there would be no resource left to fail.
    bad.mResult = false;
    EXPECT_FALSE(Manager().ReloadResources()) << "a failed reload is reported";
    // One call came from creating the texture and one from ReloadResources.
    EXPECT_EQ(good.mCalls, 2) << "the resources after the failing one are reloaded too";
    bad.mResult = true;
    EXPECT_TRUE(Manager().ReloadResources());
}

TEST_F(RenderManager, UnloadFailsWhileGeometryInfosAreHeldOutside) {
    gal::CShaderInstance* instance = Manager().CreateInstance();
    ASSERT_NE(instance, nullptr);
    // Once shared, this info has two holders, the local reference and the list. The local one is
    // what makes the first unload report failure.
    dtl::CRefPtr<gal::CGeometryInfo> held(new gal::CGeometryInfo());
    held->mMask = 0x2;
    Manager().ShareGeometryInfo(held);
    const uint32_t updates = instance->mUpdateCount;
    EXPECT_FALSE(Manager().UnloadResources()) << "an info held outside the list";
    // The instances are updated even though the unload as a whole returns false, so a failed call
    // still has effects.
    EXPECT_EQ(instance->mUpdateCount, updates + 1) << "every instance is updated";
    held.Reset();
    EXPECT_TRUE(Manager().UnloadResources()) << "the list emptied";
    // CreateInstance hands out a plain pointer with no reference to release it, so the instance
    // has to be given back explicitly.
    Manager().FreeInstance(instance);
}

TEST_F(RenderManager, InstanceStatisticsReturnToTheirValues) {
    const uint32_t countId = krt::Stats_FindOrCreate<int>("gal", "ShaderInstanceCount");
    const uint32_t sizeId = krt::Stats_FindOrCreate<int>("gal", "ShaderInstanceSize");
    // Counters are looked up by group and name and may already be non-zero, so the checks compare
    // against these starting values and not against 0.
    const int count = krt::stat_get<int>(countId);
    const int size = krt::stat_get<int>(sizeId);
    gal::CShaderInstance* instance = Manager().CreateInstance();
    EXPECT_EQ(krt::stat_get<int>(countId), count + 1);
    // The size statistic grows by the size of the instance object itself, in bytes, and
    // FreeInstance must subtract the same amount for the total to return to its start.
    EXPECT_EQ(krt::stat_get<int>(sizeId), size + int(sizeof(gal::CShaderInstance)));
    EXPECT_EQ(instance->mShader, nullptr) << "an instance starts empty";
    Manager().FreeInstance(instance);
    EXPECT_EQ(krt::stat_get<int>(countId), count);
    EXPECT_EQ(krt::stat_get<int>(sizeId), size);
}
