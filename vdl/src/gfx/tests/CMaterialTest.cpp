// Materials over the null GL table: parameter dictionaries read into the
// shader's values, shared instances cloned once on the first change, change
// callbacks, refused indices and types, the manager's pool and its context
// callbacks.
#include "gfx/CMaterial.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GfxLibraryFixture.h"
#include "gal/CGeometry.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GMat4x4.h"
#include "res/CResLock.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using TName = krt::HashString<krt::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

namespace {

// Only an identifier parameter: nothing animatable.
const char* const kPlainShaderText = R"({
    .Constants { .Mode [ StrId 1 Opaque ] }
    .Programs { .Inline { .Samplers [ ] } }
    .PixelModes { .Opaque { } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { .DiffuseOpaque ( Return +0 ) }
})";

// Counts runs of a material's change callback. The callback is built from the counter's address,
// so the counter must be alive whenever a material it is attached to changes or the manager
// unloads or reloads.
struct TCounter {
    int mCalls = 0;
    void Hit() { ++mCalls; }
};

// Gives each test a fresh manager, the tint test shader and one red texture. Materials are built
// from dictionary text through Make, and parameters are addressed by the index that Index returns
// for a name and a type.
class Materials : public gfxtest::GfxLibrary {
protected:
    void SetUp() override {
        gfxtest::GfxLibrary::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function. Without this
        // check the code below would go on with a renderer that may not have been made.
        if (HasFatalFailure()) return;
        mAPI = gfxAPI::Create(mRender.get(), &mResManager);
        ASSERT_FALSE(mAPI.IsEmpty());
        mManager = mAPI.Get()->GetManager();
        mShader = mManager->GetShader(Write("shader.qnt", gfxtest::kTintShaderText));
        ASSERT_TRUE(mShader.Get() != nullptr) << "the test shader reads";
        mRed = Write("red.qnt", gfxtest::Texture("ff0000ff"));
    }
    void TearDown() override {
        // The shader goes first, then the API, and only then does the base take down the renderer
        // and the resource manager that the API was created with.
        mShader.Reset();
        mAPI = gfxAPI();
        gfxtest::GfxLibrary::TearDown();
    }
    // A material of the test shader from a dictionary in text form (empty
    // text: no dictionary).
    gfxMaterial Make(const std::string& dict, const dtl::CRefPtrConst<gal::CShader>* shader = nullptr) {
        // An empty dict leaves the reference null, which is how a material without a dictionary is
        // asked for. Text that cannot be read returns an empty handle before the manager is
        // involved.
        std::unique_ptr<res::CUnmanagedRes> values;
        res::CResRef ref;
        if (!dict.empty()) {
            values = gfxtest::ResFromText(dict);
            if (values == nullptr) return gfxMaterial();
            // The reference made below points into this resource but does not own it through the
            // unique_ptr, so the resource is parked in the fixture and lives until the test ends.
            mValues.push_back(std::move(values));
            res::CRes* resource = mValues.back().get();
            // The reference is a resource plus the offset of its root cell. The temporary lock
            // lasts until the end of the statement, which covers the read of the cell and the
            // offset computed from it.
            ref = res::CResRef(resource, resource->GetOffset(res::CResLock(resource).GetCell()));
        }
        return mManager->CreateMaterial(shader != nullptr ? *shader : mShader, ref, nullptr);
    }
    template <class T>
    static int32_t Index(const gfxMaterial& m, const char* name) {
        // The type is part of the search: "Mode" is found as TName but would not be found as
        // float. A pair of name and type that the material lacks gives -1.
        return m.Find(PropDefOf<T>(TName(name)));
    }

    gfxAPI mAPI;
    gfx::CManager* mManager = nullptr;
    dtl::CRefPtrConst<gal::CShader> mShader;
    resFileId mRed;
    // Owns the parsed dictionaries. Growing the vector moves only the unique_ptrs, so references
    // to earlier resources stay valid.
    std::vector<std::unique_ptr<res::CUnmanagedRes> > mValues;
};

// Gives the bit pattern of a float. memcpy is the defined way to do this, while reading through a
// cast pointer would break the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

// Each row builds one material and compares four parameters with the expected columns. The
// defaults are Fade 0.5, Mode Opaque, Layer 7 and no texture, so a row differs from them only
// where its dictionary took effect.
TEST_F(Materials, InitReadsTheDictionary) {
    // In dictionary text @"path" refers to another resource file. The second path leads to an
    // empty file, which exists but cannot be built into a texture.
    const std::string red = std::string("@\"") + mRed.GetFullNameNoCopy() + "\"";
    const std::string broken = std::string("@\"") + Write("broken.qnt", "").GetFullNameNoCopy() + "\"";
    struct TCase {
        const char* what;
        std::string dict;
        bool ok;
        float fade;
        const char* mode;
        uint32_t layer;
        bool texture;
    };
    // Two kinds of bad input are told apart: a value of the wrong kind leaves the default and the
    // material is still made, while a key for a mesh, colour or matrix makes the whole creation
    // fail.
    const TCase cases[] = {
        {"no dictionary keeps the defaults", "", true, 0.5f, "Opaque", 7, false},
        {"every settable kind", "{ .Detail " + red + " .Mode Stamp .Layer 3 .Fade 0.25 }", true, 0.25f, "Stamp", 3, true},
        {"keys ignore case", "{ .fade 0.75 .LAYER 2 }", true, 0.75f, "Opaque", 2, false},
        {"an integer's bits go into a float", "{ .Fade 1 }", true, 0.0f, "Opaque", 7, false},
        {"a texture named by an identifier is empty", "{ .Detail Stamp }", true, 0.5f, "Opaque", 7, false},
        {"a texture that fails to build is empty", "{ .Detail " + broken + " }", true, 0.5f, "Opaque", 7, false},
        {"an identifier given a number keeps its default", "{ .Mode 4 }", true, 0.5f, "Opaque", 7, false},
        {"a number given a dictionary keeps its default", "{ .Layer { .x 1 } }", true, 0.5f, "Opaque", 7, false},
        {"the mesh may not be set", "{ .Geometry 1 }", false, 0, "", 0, false},
        {"a colour may not be set", "{ .Tint [ 1.0 0.0 0.0 1.0 ] }", false, 0, "", 0, false},
        {"a matrix may not be set", "{ .Projector 0 }", false, 0, "", 0, false},
    };
    for (const TCase& c : cases) {
        // Taken before the attempt, so that a refused dictionary can be shown to leave no slot in
        // use.
        const uint32_t before = mManager->GetMaterialCount();
        const gfxMaterial m = Make(c.dict);
        EXPECT_EQ(!m.IsEmpty(), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(mManager->GetMaterialCount(), before) << c.what << ": the failed material went back to the pool";
            continue;
        }
        // The integer 1 stored as raw bits is the float 0x00000001, about 1.4e-45, which equals
        // neither 1.0 nor 0.0. The bits are compared instead, and the fade column of this row is
        // not used.
        if (std::string(c.what) == "an integer's bits go into a float") {
            EXPECT_EQ(Bits(m.GetReal(Index<float>(m, "Fade"))), 1u) << c.what;
        } else {
            EXPECT_EQ(m.GetReal(Index<float>(m, "Fade")), c.fade) << c.what;
        }
        EXPECT_EQ(m.GetStrId(Index<TName>(m, "Mode")), TName(c.mode)) << c.what;
        const gal::CShaderInstance* instance = m.Get()->GetInstance();
        // The index found through the material is used directly on the instance's parameter table,
        // so both must number the parameters alike.
        const uint32_t layer = instance->mParams.GetValue<unsigned int>(uint32_t(Index<unsigned int>(m, "Layer")));
        EXPECT_EQ(layer, c.layer) << c.what;
        const galTexture texture = m.GetTexture(m.FindTexture("Detail"));
        EXPECT_EQ(bool(texture), c.texture) << c.what;
        if (c.texture) {
            // Equal addresses show that the dictionary's texture came from the manager's cache and
            // was not built a second time.
            EXPECT_EQ(texture.GetConst(), mManager->GetTexture(mRed).Get()) << "the manager's cached texture";
        }
        // Checked after all the getters have run, so it also shows that reading does not make a
        // material private.
        EXPECT_TRUE(m.Get()->IsShared()) << c.what;
    }
}

// Follows one material from a shared instance to its own. Instances are compared by address, since
// materials with equal values must point at the same object until one of them changes.
TEST_F(Materials, SharedUntilTheFirstChange) {
    const gfxMaterial a = Make("{ .Fade 0.25 }");
    const gfxMaterial b = Make("{ .Fade 0.25 }");
    const gfxMaterial c = Make("{ .Fade 0.5 }");
    ASSERT_FALSE(a.IsEmpty() || b.IsEmpty() || c.IsEmpty());
    EXPECT_EQ(a.Get()->GetInstance(), b.Get()->GetInstance()) << "equal values share one instance";
    EXPECT_NE(a.Get()->GetInstance(), c.Get()->GetInstance());
    // c spelled out Fade 0.5, which is also the default. Sharing therefore depends on the
    // resulting values and not on whether a dictionary was given.
    EXPECT_EQ(Make("").Get()->GetInstance(), c.Get()->GetInstance()) << "the defaults are values too";

    TCounter counter;
    a.Get()->mCallback = gfx::CMaterial::TCallback(&counter, &TCounter::Hit);
    // Kept to show later that a leaves this instance while b stays on it.
    const gal::CShaderInstance* shared = a.Get()->GetInstance();
    const int32_t fade = Index<float>(a, "Fade");
    // A copied handle refers to the same material. The changes made through it below are therefore
    // read back through a, and a's callback counts them.
    gfxMaterial handle = a;
    handle.SetReal(fade, 0.75f);
    const gal::CShaderInstance* own = a.Get()->GetInstance();
    EXPECT_NE(own, shared) << "the first change clones";
    EXPECT_FALSE(a.Get()->IsShared());
    EXPECT_EQ(counter.mCalls, 1);
    EXPECT_TRUE(own->mDirty) << "the instance is marked for an update";
    // The material is already private, so this change writes in place: the instance address stays
    // the same while the callback count goes from 1 to 2.
    handle.SetReal(fade, 0.125f);
    EXPECT_EQ(a.Get()->GetInstance(), own) << "no second clone";
    EXPECT_EQ(counter.mCalls, 2) << "the callback runs before every change";
    EXPECT_EQ(a.GetReal(fade), 0.125f);
    EXPECT_EQ(b.GetReal(fade), 0.25f) << "the former twin keeps its value";
    EXPECT_EQ(b.Get()->GetInstance(), shared);

    // The same pattern with b: the first setter clones the instance and the later ones, one for
    // each remaining kind of parameter, write into that clone.
    gfxMaterial other = b;
    other.SetColor(other.Find(PropDefOf<gal::TColor>("Tint")), gal::TColor(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(*b.GetColor(b.Find(PropDefOf<gal::TColor>("Tint"))), gal::TColor(0.5f, 0.25f, 1.0f, 1.0f));
    other.SetStrId(Index<TName>(other, "Mode"), TName("Stamp"));
    EXPECT_EQ(b.GetStrId(Index<TName>(b, "Mode")), TName("Stamp"));
    other.SetUint32(Index<unsigned int>(other, "Layer"), 9u);
    GMat4x4<float> projector = GMat4x4<float>::Identity();
    // One element is moved away from the identity, so the value read back cannot be mistaken for
    // an untouched identity matrix.
    projector.m[3] = 2.0f;
    other.SetMat4x4(Index<GMat4x4<float> >(other, "Projector"), projector);
    // Fetched after the setters because the first of them replaced the instance. A pointer taken
    // earlier would still show the old values.
    const gal::CShaderInstance* instance = b.Get()->GetInstance();
    EXPECT_EQ(instance->mParams.GetValue<unsigned int>(uint32_t(Index<unsigned int>(b, "Layer"))), 9u);
    EXPECT_EQ(instance->mParams.GetValue<GMat4x4<float> >(uint32_t(Index<GMat4x4<float> >(b, "Projector"))).m[3], 2.0f);
    // The smart pointer returned here is a temporary. The raw pointer stays usable because the
    // manager's cache holds the texture until garbage is collected.
    const gal::CTextureBase* red = mManager->GetTexture(mRed).Get();
    other.SetTexture(other.FindTexture("Detail"), galTexture(red));
    EXPECT_EQ(b.GetTexture(b.FindTexture("Detail")).GetConst(), red);
    EXPECT_FALSE(c.GetTexture(c.FindTexture("Detail"))) << "the shared instance is untouched";
}

// A refused setter must report, leave the value alone, skip the callback and keep the instance
// shared. The counter and IsShared are checked once at the end, after all the refused calls.
TEST_F(Materials, BadIndexOrTypeIsRefused) {
    gfxMaterial m = Make("");
    TCounter counter;
    m.Get()->mCallback = gfx::CMaterial::TCallback(&counter, &TCounter::Hit);
    const int32_t unknown = m.Find(PropDefOf<float>("NoSuchParameter"));
    EXPECT_EQ(unknown, -1);
    struct TCase {
        const char* what;
        int32_t index;
    };
    // The last row is a valid index that belongs to an identifier, so a range check alone would
    // let it through. The type has to be compared as well.
    const TCase cases[] = {{"Find's -1", unknown},
                           {"past the end", 1000},
                           {"a parameter of another type", Index<TName>(m, "Mode")}};
    for (const TCase& c : cases) {
        // A new capture for each row starts counting at zero. The count is read before GetReal is
        // called, so exactly one report must come from the setter.
        vdltest::NotifyCapture notes;
        m.SetReal(c.index, 3.0f);
        EXPECT_EQ(notes.Count(), 1u) << c.what << ": reported";
        EXPECT_EQ(m.GetReal(c.index), 0.0f) << c.what;
    }
    vdltest::NotifyCapture notes;
    m.SetColor(-1, gal::TColor(1, 1, 1, 1));
    // Again an existing index with the wrong type: Fade is a float, not a texture. The check for
    // 0.5 below shows that its value was not overwritten.
    m.SetTexture(Index<float>(m, "Fade"), galTexture());
    EXPECT_EQ(m.GetColor(-1), nullptr);
    EXPECT_EQ(counter.mCalls, 0) << "nothing was changed";
    EXPECT_TRUE(m.Get()->IsShared()) << "a refused change does not clone";
    EXPECT_EQ(m.GetReal(Index<float>(m, "Fade")), 0.5f);

    // A handle without a material answers each query with a neutral value: -1, null, zero or
    // empty. Index 0 is used because it is a real index in a filled material, so the answer cannot
    // come from a range check.
    const gfxMaterial empty;
    EXPECT_EQ(empty.Find(PropDefOf<float>("Fade")), -1);
    EXPECT_EQ(empty.FindTexture("Detail"), -1);
    EXPECT_EQ(empty.GetColor(0), nullptr);
    EXPECT_EQ(empty.GetReal(0), 0.0f);
    EXPECT_FALSE(empty.GetMesh(0));
    EXPECT_FALSE(empty.GetTexture(0));
    EXPECT_TRUE(empty.GetStrId(0).IsEmpty());
}

TEST_F(Materials, FindTextureRegistersNewNames) {
    const gfxMaterial m = Make("");
    // The definition holder is static and may already hold names from elsewhere, so only the
    // difference is compared. The name must not have been looked up before in this process, or
    // nothing would be added.
    const uint32_t count = CPropDef::mHolder->GetCount();
    EXPECT_EQ(m.FindTexture("NeverSeenTexture"), -1);
    EXPECT_EQ(CPropDef::mHolder->GetCount(), count + 1) << "the texture definition was registered";
    EXPECT_EQ(m.FindTexture("NeverSeenTexture"), -1);
    EXPECT_EQ(CPropDef::mHolder->GetCount(), count + 1) << "and found the next time";
    // Index 0 belongs to the mesh, so the first index a texture can have is 1.
    EXPECT_GE(m.FindTexture("Detail"), 1) << "after the mesh";
    EXPECT_FALSE(m.GetMesh(0)) << "no mesh was given";
}

// AddAnimProps hands out pointers into the instance, so it has to clone first. Otherwise animating
// this material would also move its twin, which starts with the same values and thus the same
// instance.
TEST_F(Materials, AnimPropsAreBoundToThePrivateInstance) {
    gfxMaterial m = Make("{ .Fade 0.25 }");
    const gfxMaterial twin = Make("{ .Fade 0.25 }");
    const gal::CShaderInstance* shared = m.Get()->GetInstance();
    // Its entries will point into the material's instance, so the table may be used only while
    // that instance lives. Being declared after the material, it is destroyed before it.
    CPropTable table;
    CPropRange range(table, 0);
    m.Get()->AddAnimProps(range);
    EXPECT_FALSE(m.Get()->IsShared());
    EXPECT_NE(m.Get()->GetInstance(), shared);
    ASSERT_EQ(range.GetSize(), 2u) << "the float and the colour, nothing else";
    std::vector<std::string> names;
    for (uint32_t i = 0; i < table.GetSize(); ++i) {
        names.push_back(CPropDef::mHolder->GetName(table.GetDef(i).GetId()).GetText());
        EXPECT_EQ(table.GetType(i)->mStorage, CPropType::STORAGE_POINTER) << "bound to the instance's value";
    }
    // Looked up by name and type because the test does not rely on the order in which the float
    // and the colour were added.
    const uint32_t fade = table.Find("Fade", CPropTypeBuilder<float>::Type());
    ASSERT_NE(fade, CPropTableConst::INVALID_PROPERTY) << names[0] << " " << names[1];
    EXPECT_EQ(table.GetValue<float>(fade), 0.25f);
    // This writes through the stored pointer and calls no setter of the material. Nothing could
    // clone the instance at this point, which is why it had to be private already.
    table.SetValue<float>(fade, 0.875f);
    EXPECT_EQ(m.GetReal(Index<float>(m, "Fade")), 0.875f) << "an animated value lands in the instance";
    EXPECT_EQ(twin.GetReal(Index<float>(twin, "Fade")), 0.25f) << "the shared instance keeps its value";
    EXPECT_EQ(twin.Get()->GetInstance(), shared);

    // The counter-case: this shader has only an identifier parameter, so the range stays empty,
    // yet the material still gives up its shared instance.
    const dtl::CRefPtrConst<gal::CShader> plain = mManager->GetShader(Write("plain.qnt", kPlainShaderText));
    ASSERT_TRUE(plain.Get() != nullptr);
    gfxMaterial p = Make("", &plain);
    ASSERT_FALSE(p.IsEmpty());
    CPropTable none;
    CPropRange empty(none, 0);
    p.Get()->AddAnimProps(empty);
    EXPECT_FALSE(p.Get()->IsShared()) << "made private all the same";
    EXPECT_EQ(empty.GetSize(), 0u);
}

TEST_F(Materials, PoolAndContextCallbacks) {
    TCounter counter;
    {
        gfxMaterial a = Make("");
        gfxMaterial b = Make("{ .Layer 1 }");
        // Has no callback. It makes the expected counts meaningful: three materials are alive, but
        // unloading adds only 2 calls and reloading another 2.
        const gfxMaterial silent = Make("{ .Layer 2 }");
        EXPECT_EQ(mManager->GetMaterialCount(), 3u);
        a.Get()->mCallback = gfx::CMaterial::TCallback(&counter, &TCounter::Hit);
        b.Get()->mCallback = gfx::CMaterial::TCallback(&counter, &TCounter::Hit);
        EXPECT_TRUE(mManager->UnloadResources());
        EXPECT_EQ(counter.mCalls, 2) << "every material with a callback, after unloading";
        EXPECT_TRUE(mManager->ReloadResources());
        EXPECT_EQ(counter.mCalls, 4) << "and after reloading";
    }
    EXPECT_EQ(mManager->GetMaterialCount(), 0u) << "the last release returns each to the pool";
    // A null shader must be refused without keeping a pool slot, so the count checked next is
    // still 0.
    EXPECT_TRUE(mManager->CreateMaterial(dtl::CRefPtrConst<gal::CShader>(), res::CResRef(), nullptr).IsEmpty())
        << "no shader, no material";
    EXPECT_EQ(mManager->GetMaterialCount(), 0u);
}

// Materials made, dropped and made again: the pages their end emptied serve
// the next ones, and unloading frees every page without a live material while
// a held one keeps its values.
TEST_F(Materials, EmptiedPagesServeTheNextMaterialsUntilUnload) {
    // Later checks are relative to this value. All 300 materials have the same defaults and so
    // share one instance, but each still takes its own place in the pool.
    const uint32_t pagesBefore = mManager->GetMaterialPageCount();
    std::vector<gfxMaterial> made;
    for (int i = 0; i < 300; ++i) made.push_back(Make(""));
    const uint32_t pagesUsed = mManager->GetMaterialPageCount();
    // Makes sure the batch spans several pages. If it fitted into one, the checks for no new page
    // would say little about reuse.
    ASSERT_GT(pagesUsed, pagesBefore + 2);
    made.clear();
    EXPECT_EQ(mManager->GetMaterialCount(), 0u);
    EXPECT_EQ(mManager->GetMaterialPageCount(), pagesUsed) << "the emptied pages are kept";
    // Each round asks for as many materials as the first batch, so the emptied pages are exactly
    // enough. A pool that lost even one page would have to add another here.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) made.push_back(Make(""));
        EXPECT_EQ(mManager->GetMaterialPageCount(), pagesUsed) << "round " << round << ": no new page";
        made.clear();
    }
    // Holds one slot, and with it one page, through the unload that frees the others.
    gfxMaterial kept = Make("{ .Fade 0.25 }");
    const int32_t fade = Index<float>(kept, "Fade");
    ASSERT_GE(fade, 0);
    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_EQ(mManager->GetMaterialPageCount(), 1u) << "only the held material's page";
    EXPECT_EQ(kept.GetReal(fade), 0.25f);
    // Letting go of the material only empties its page. It takes the second unload to bring the
    // page count from 1 to 0.
    kept = gfxMaterial();
    EXPECT_TRUE(mManager->UnloadResources());
    EXPECT_EQ(mManager->GetMaterialPageCount(), 0u);
}

// The fixture's handles are dropped while the material is still shared, so the change that follows
// has to clone an instance with only the material keeping things alive. TearDown later resets the
// same handles again, which are empty by then.
TEST_F(Materials, MaterialMayOutliveTheLibrary) {
    gfxMaterial kept = Make("{ .Fade 0.25 }");
    mShader.Reset();
    mAPI = gfxAPI();
    kept.SetReal(Index<float>(kept, "Fade"), 0.5f);
    EXPECT_EQ(kept.GetReal(Index<float>(kept, "Fade")), 0.5f);
    kept = gfxMaterial();  // frees into the pool of a manager nobody else holds (ASan checks)
}

TEST_F(Materials, TextureHeldByAMaterialSurvivesGarbage) {
    const std::string dict = std::string("{ .Detail @\"") + mRed.GetFullNameNoCopy() + "\" }";
    gfxMaterial m = Make(dict);
    ASSERT_TRUE(m.GetTexture(m.FindTexture("Detail")));
    // Collection drops the cached textures that nobody else holds. The texture handle from the
    // check above was a temporary, so the material is the only other holder left.
    mManager->Garbage();
    EXPECT_EQ(mManager->TextureCache().entries.size(), 1u) << "the material's instance holds the texture";
    m = gfxMaterial();
    mManager->Garbage();
    EXPECT_EQ(mManager->TextureCache().entries.size(), 0u) << "dropped once the material is gone";
}

// The manager's materials work on one table kept between them; each must get
// the instance a material working on a fresh copy of the defaults gets, in
// any order of shaders (other layouts) and dictionaries (failed ones too),
// and the kept table must hold none of the textures or meshes it saw.
TEST_F(Materials, KeptWorkingTableGivesTheInstancesOfAFreshCopy) {
    const dtl::CRefPtrConst<gal::CShader> plain(mManager->GetShader(Write("plain.qnt", kPlainShaderText)));
    ASSERT_TRUE(plain.Get() != nullptr);
    const std::string red = std::string("@\"") + mRed.GetFullNameNoCopy() + "\"";
    const std::string green = std::string("@\"") + Write("green.qnt", gfxtest::Texture("00ff00ff")).GetFullNameNoCopy() + "\"";
    // The list mixes defaults, plain values, two different textures and dictionaries that the test
    // shader refuses. A refused one may stop halfway, so the step after it would show any value
    // left behind in the working table.
    const std::vector<std::string> dicts = {
        "", "{ .Fade 0.25 }", "{ .Detail " + red + " .Layer 3 }", "{ .Detail " + green + " .Mode Stamp }",
        "{ .Mode Stamp }", "{ .Tint [ 1.0 0.0 0.0 1.0 ] }", "{ .Detail " + red + " .Projector 0 }",
    };
    // Runs parallel to dicts by index, with null for the empty text. It outlives the materials
    // made from it.
    std::vector<std::unique_ptr<res::CUnmanagedRes> > texts;
    for (const std::string& dict : dicts) texts.push_back(dict.empty() ? nullptr : gfxtest::ResFromText(dict));
    // The seed is fixed and the standard defines this generator's output exactly, so a failing
    // step number can be reproduced.
    std::mt19937 rng(23);
    {
        // The inner scope ends the kept materials before garbage is collected. After that, a
        // texture still in the cache could be held only by something in the manager.
        std::vector<gfxMaterial> kept;
        for (int step = 0; step < 200; ++step) {
            // The last one leaves a texture in the working table unless it is cleared.
            const bool last = step == 199;
            const dtl::CRefPtrConst<gal::CShader>& shader = last || rng() % 2 != 0 ? mShader : plain;
            // Entry 2 is the dictionary with the red texture. Together with the forced test shader
            // it makes the final creation one that passes a texture through the working table.
            const size_t which = last ? 2 : rng() % dicts.size();
            res::CResRef ref;
            if (res::CRes* resource = texts[which].get()) {
                ref = res::CResRef(resource, resource->GetOffset(res::CResLock(resource).GetCell()));
            }
            const gfxMaterial made = mManager->CreateMaterial(shader, ref, nullptr);
            // A material built outside the manager's pool. It gets the same manager as the source
            // of its textures, so both materials see the same texture objects and equal values
            // lead to the same shared instance.
            gfx::CMaterial fresh;
            const bool freshOk = fresh.Init(shader, nullptr, res::CResLock(ref), mManager, nullptr);
            ASSERT_EQ(freshOk, !made.IsEmpty()) << "step " << step << ": " << dicts[which];
            if (freshOk) {
                EXPECT_EQ(fresh.GetInstance(), made.Get()->GetInstance())
                    << "step " << step << ": the shared instance of the same values, " << dicts[which];
            }
            // About a quarter of the materials stay alive, so later steps meet both instances that
            // still exist and instances that have to be made again.
            if (rng() % 4 == 0) kept.push_back(made);
        }
    }
    mManager->Garbage();
    EXPECT_EQ(mManager->TextureCache().entries.size(), 0u) << "no texture stays held once the materials are gone";
}

// The manager keeps the instance id of a material without a dictionary. Made
// through the manager or afresh (no manager, so nothing kept), two such
// materials must share one instance while shaders, meshes and the shaders'
// defaults change under them: meshes made and dropped (their addresses come
// back), defaults changed in place, materials and so instances let go.
TEST_F(Materials, KnownInstanceIdsGiveTheInstanceOfAFreshMaterial) {
    const dtl::CRefPtrConst<gal::CShader> plain(mManager->GetShader(Write("plain.qnt", kPlainShaderText)));
    ASSERT_TRUE(plain.Get() != nullptr);
    const dtl::CRefPtrConst<gal::CShader>* const shaders[] = {&mShader, &plain};
    gal::CRenderManager* render = mRender->GetRenderManager();
    std::vector<dtl::CRefPtr<gal::CGeometry> > meshes(3);
    // The old mesh is released before the new one is created, so the allocator may hand out the
    // same address again. That is the case where an id remembered by address alone would belong to
    // the wrong mesh. A mesh still held by a material keeps its address.
    const auto remake = [&](size_t i) {
        meshes[i].Reset();
        meshes[i] = dtl::CRefPtr<gal::CGeometry>(render->CreateGeometry("m", gal::TReloadFn(), dtl::any(), false));
    };
    for (size_t i = 1; i < meshes.size(); ++i) remake(i);  // meshes[0] stays null: no mesh
    const std::unique_ptr<res::CUnmanagedRes> fade = gfxtest::ResFromText("{ .Fade 0.25 }");
    // A default changed in place: the float parameter "Fade" of the test shader.
    const auto setFade = [this](float value) {
        CPropTable& params = const_cast<gal::CShader*>(mShader.Get())->mParams;
        const uint32_t index = params.Find(PropDefOf<float>(TName("Fade")));
        ASSERT_NE(index, ptable_raw::INVALID_PROPERTY) << "the test shader has a Fade default";
        std::memcpy(params.GetTable()->get_value(index), &value, sizeof value);
    };
    std::mt19937 rng(29);
    std::vector<gfxMaterial> kept;
    for (int step = 0; step < 600; ++step) {
        // Half of the draws fall to the default branch, which compares. The other half each change
        // one thing: a mesh, a default, the held materials or the instances in use.
        switch (rng() % 8) {
            case 0:
                // With three slots this picks 1 or 2, so slot 0 keeps meaning no mesh.
                remake(1 + rng() % (meshes.size() - 1));
                break;
            case 1:
                // Switching between two values means an earlier default returns, so an id kept for
                // it may be asked for again after others came between.
                setFade(rng() % 2 != 0 ? 0.5f : 0.75f);
                break;
            case 2:
                kept.clear();
                break;
            case 3: {  // a material with a dictionary between them
                const res::CResRef ref(fade.get(), fade->GetOffset(res::CResLock(fade.get()).GetCell()));
                // Its Fade of 0.25 differs from both defaults used here, so its instance must not
                // be mistaken for one of the defaults.
                kept.push_back(mManager->CreateMaterial(mShader, ref, meshes[rng() % meshes.size()].Get()));
                break;
            }
            default: {
                const dtl::CRefPtrConst<gal::CShader>& shader = *shaders[rng() % 2];
                const gal::CGeometry* mesh = meshes[rng() % meshes.size()].Get();
                const gfxMaterial made = mManager->CreateMaterial(shader, res::CResRef(), mesh);
                gfx::CMaterial fresh;
                // Without a manager this material has no stored id to use and must find its
                // instance from the current values. That makes it the reference for the one made
                // above.
                ASSERT_TRUE(fresh.Init(shader, mesh, res::CResLock(), nullptr, nullptr)) << "step " << step;
                ASSERT_FALSE(made.IsEmpty()) << "step " << step;
                EXPECT_EQ(fresh.GetInstance(), made.Get()->GetInstance())
                    << "step " << step << ": the shared instance of the defaults with this mesh";
                EXPECT_TRUE(made.Get()->IsShared()) << "step " << step;
                if (rng() % 3 == 0) kept.push_back(made);
                break;
            }
        }
    }
    // Releases the materials, then puts back the default of 0.5 that the shader started with.
    kept.clear();
    setFade(0.5f);
}
