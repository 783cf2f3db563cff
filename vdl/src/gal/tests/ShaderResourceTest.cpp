// Shaders read from text resources: what fails a resource, the values the
// readers give, constants, pass scripts and the shared-instance map (with
// std::multimap as the oracle).
#include "gal/CShader.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CShaderInstance.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "res/CResLock.h"

using namespace vdl;
using THStr = krt::HashString<krt::CHStrMgrNS>;

namespace {

// Checks how shaders are read from text resources and how their instances are found, keyed and
// updated. Resource wraps small fragments around one fixed program, Read parses the text and
// initialises a shader with it, and the tests then look at the shader's parameters, variations and
// pass answers. Tests that need no resource text start from an empty Init and add constants by
// hand. The instance tests compare the shader's own bookkeeping with a plain model: a multimap for
// the lookup, a full recomputation for the key.
const char kProgram[] =
    "{ .Samplers [ { .Combiner { .RGB { .Operation Modulate .Src0 Texture .Src1 PrimaryColor } .Alpha { .Operation "
    "Replace .Src0 Texture } } .Texture [ Diffuse 1 TexUV0 ] } ] }";

// Owns the shaders a test makes, so tests can work with raw pointers until TearDown.
class ShaderResource : public galtest::NullGalTest {
protected:
    // The shader references go first, while the manager that created them still exists; the base
    // class takes its own state down afterwards.
    void TearDown() override {
        mShaders.clear();
        galtest::NullGalTest::TearDown();
    }
    // The pointer returned stays valid because mShaders keeps a reference. The cast removes const
    // so that tests can call Init, AddConstant and AddPass. Repeated calls may use the same
    // default name.
    gal::CShader* NewShader(const char* name = "Res") {
        mShaders.emplace_back(Manager().CreateShader(name, gal::TReloadFn(), dtl::any(), false));
        return const_cast<gal::CShader*>(mShaders.back().Get());
    }
    // Reads a resource into a new shader; false when it does not parse either.
    bool Read(const std::string& text, gal::CShader*& shader) {
        // Set before parsing, so the caller has a shader to ask about even when this returns
        // false.
        shader = NewShader();
        std::unique_ptr<res::CUnmanagedRes> resource = galtest::ParseText(text);
        if (!resource) {
            ADD_FAILURE() << "the fixture parses: " << text;
            return false;
        }
        // The parsed resource lives only until this function returns, so whatever a test reads
        // from the shader afterwards has to be held by the shader itself.
        return shader->Init(res::CResLock(resource.get()));
    }
    // A shader resource around the given parts.
    static std::string Resource(const std::string& constants, const std::string& modes, const std::string& variations,
                                const std::string& passes) {
        // The fragments are pasted in as they are: constants, modes and passes become dictionary
        // entries and variations become array elements. The program is named P, which is why
        // variations refer to it as [ P M ].
        return "{ .Constants { " + constants + " } .Programs { .P " + kProgram + " } .PixelModes { " + modes +
               " } .Variations [ " + variations + " ] .Passes { " + passes + " } }";
    }
    uint32_t ParamIndex(const gal::CShader& shader, const char* name, const CPropType* type) {
        return shader.mParams.Find(name, type);
    }

    std::vector<dtl::CRefPtrConst<gal::CShader>> mShaders;
};

}  // namespace

// Each row is a full resource text with the result expected of it. Rows that load stand beside
// rows that differ in a small detail, so that a failure points at that detail and not at the
// surrounding text.
TEST_F(ShaderResource, WhatFailsAResource) {
    struct Case {
        std::string text;
        bool loads;
        const char* note;
    };
    // The valid pieces shared by the rows: an empty pixel mode M and one variation joining program
    // P to it. A row replaces the piece it wants to break.
    const std::string mode = ".M { }";
    const std::string variation = "[ None [ P M ] ]";
    const Case cases[] = {
        {"{ .Programs { } .PixelModes { } .Variations [ ] .Passes { } }", true, "the four parts, empty"},
        {"{ .PixelModes { } .Variations [ ] .Passes { } }", false, "no Programs"},
        {"{ .Programs { } .Variations [ ] .Passes { } }", false, "no PixelModes"},
        {"{ .Programs { } .PixelModes { } .Passes { } }", false, "no Variations"},
        {"{ .Programs { } .PixelModes { } .Variations [ ] }", false, "no Passes"},
        {Resource("", mode, variation, ".Opaque ( Return +0 )"), true, "one variation drawn in one pass"},
        {Resource(".K [ Float 1 ]", mode, variation, ""), true, "a constant without default"},
        {Resource(".K [ Double 1 ]", mode, variation, ""), false, "an unknown constant type"},
        {Resource(".K [ Float ]", mode, variation, ""), false, "a constant entry of one element"},
        {Resource(".K [ Vec3 1 [ 1.0 2.0 ] ]", mode, variation, ""), false, "a short default array"},
        {Resource(".K [ StrId 1 5 ]", mode, variation, ""), false, "a number where a name stands"},
        {Resource("", mode, "[ None [ Q M ] ]", ""), false, "a program that is not there"},
        {Resource("", mode, "[ None [ P N ] ]", ""), false, "a pixel mode that is not there"},
        {Resource("", mode, "[ None ]", ""), false, "a variation without its names"},
        {Resource("", mode, "[ None P M ]", ""), false, "names where the inner array stands"},
        {"{ .Programs { .P @\"missing/program.bin\" } .PixelModes { .M { } } .Variations [ [ None [ P M ] ] ] "
         ".Passes { } }",
         false, "a program file that cannot be read"},
        {Resource("", ".M { .DepthFunc Sometimes }", variation, ""), false, "an unknown function"},
        {Resource("", ".M { .BlendMode Mix }", variation, ""), false, "an unknown blend mode"},
        {Resource("", ".M { .CullFace Left }", variation, ""), false, "an unknown cull face"},
        {Resource("", ".M { .ColorMask [ Red 3 ] }", variation, ""), false, "a number in the channel list"},
        {Resource("", ".M { .ColorMask [ Red Purple ] }", variation, ""), false, "an unknown channel"},
        {Resource("", ".M { .StencilMode { .DepthPass Explode } }", variation, ""), false, "an unknown operation"},
        {Resource("", mode, variation, ".Opaque ( Return 0 )"), false, "an unsigned Return"},
        {Resource("", mode, variation, ".Opaque ( Return ( Get Missing ) )"), false, "a parameter not defined"},
        {Resource("", mode, variation, ".Opaque ( Frobnicate +0 )"), false, "an unknown command"},
        {Resource("", mode, variation, ".Opaque ( If ( HasTexture ( Get Diffuse ) ) ( Return +0 ) )"), true,
         "a sampler constant of the program"},
        {Resource("", mode, variation, ".Opaque ( Return ( Get Geometry ) )"), false, "Return of a geometry"},
        {"[ ]", false, "a root that is no dictionary"},
    };
    for (const Case& c : cases) {
        // Read assigns this on each path, so the check of IsLoaded below also works for resources
        // that fail.
        gal::CShader* shader = nullptr;
        EXPECT_EQ(Read(c.text, shader), c.loads) << c.note;
        // The return value and the loaded state are checked apart, since a shader could report
        // failure and still call itself loaded.
        EXPECT_EQ(shader->IsLoaded(), c.loads) << c.note << ": a failed resource ends the shader";
    }
}

// Covers an empty dictionary first, for the values of absent entries, then single entries, then
// the lookup of a function by name.
TEST_F(ShaderResource, ReadersGiveTheDocumentedValues) {
    std::unique_ptr<res::CUnmanagedRes> empty = galtest::ParseText("{ }");
    gal::TPixelMode mode = gal::TPixelMode::Default();
    ASSERT_TRUE(gal::impl::GetPixelMode(res::CResLock(empty.get()), mode));
    EXPECT_EQ(mode.mDepthFunction, gal::TPixelMode::LEqual);
    EXPECT_TRUE(mode.mDepthWrite);
    EXPECT_EQ(mode.mBlendMode, gal::TPixelMode::None);
    EXPECT_FALSE(mode.mAlphaTest);
    EXPECT_EQ(mode.mAlphaFunction, gal::TPixelMode::Equal);
    EXPECT_EQ(mode.mAlphaReference, 255u);
    EXPECT_EQ(mode.mCullFace, gal::TPixelMode::Back);
    EXPECT_EQ(mode.mColorMask, 0u) << "an absent colour mask writes no channel";
    EXPECT_FALSE(mode.mStencilTest);
    EXPECT_TRUE(mode.mFog);
    const gal::TPixelMode::TStencilMode defaults = {gal::TPixelMode::Keep, gal::TPixelMode::Keep,
                                                    gal::TPixelMode::Keep, gal::TPixelMode::Always, 0u, 0xFFFFFFFFu};
    EXPECT_EQ(mode.mFrontStencil, defaults);

    struct MaskCase {
        const char* text;
        uint32_t mask;
    };
    // One `mode` is reused for all rows, so a reader that left the mask alone would show the
    // previous row's value: after 255 has given all bits, the row with 0 must bring the mask back
    // to 0. Naming some channels gives the full mask too, as [ Red Alpha ] shows.
    for (const MaskCase& c : {MaskCase{"{ .ColorMask [ Red Alpha ] }", 0xFFFFFFFFu}, MaskCase{"{ .ColorMask 255 }", 0xFFFFFFFFu},
                              MaskCase{"{ .ColorMask 0 }", 0u}, MaskCase{"{ .ColorMask \"all\" }", 0u}}) {
        std::unique_ptr<res::CUnmanagedRes> resource = galtest::ParseText(c.text);
        ASSERT_TRUE(gal::impl::GetPixelMode(res::CResLock(resource.get()), mode)) << c.text;
        EXPECT_EQ(mode.mColorMask, c.mask) << c.text;
    }

    // Mixes entries that are honoured with ones that are not: StencilFront gives Never but
    // StencilMode gives Less, and the signed -3 and +7 stand where unsigned numbers are read.
    // AlphaRef 0.5 becomes 127, as 0.5 * 255 = 127.5 loses its fraction.
    std::unique_ptr<res::CUnmanagedRes> stencil = galtest::ParseText(
        "{ .StencilMode { .Func Less .DepthPass Incr_Wrap .Value -3 .Mask +7 } .StencilFront { .Func Never } "
        ".AlphaRef 0.5 .AlphaFunc GEqual .AlphaEnabled 1 .StencilEnabled 1 }");
    ASSERT_TRUE(gal::impl::GetPixelMode(res::CResLock(stencil.get()), mode));
    EXPECT_EQ(mode.mFrontStencil.mFunction, gal::TPixelMode::Less) << "StencilMode makes StencilFront ignored";
    EXPECT_EQ(mode.mFrontStencil.mDepthPass, gal::TPixelMode::Incr_Wrap);
    EXPECT_EQ(mode.mFrontStencil.mReference, 0u) << "a signed value reads as 0";
    EXPECT_EQ(mode.mFrontStencil.mMask, 0xFFFFFFFFu) << "a signed mask reads as all bits";
    EXPECT_EQ(mode.mAlphaReference, 127u);
    EXPECT_TRUE(mode.mAlphaTest);
    EXPECT_TRUE(mode.mStencilTest);

    // Starts from a value that neither call should leave behind, so the first lookup must really
    // write. The lower-case "gequal" shows that letter case does not matter.
    gal::TPixelMode::EFunction function = gal::TPixelMode::Never;
    EXPECT_TRUE(gal::impl::GetFunction("gequal", function));
    EXPECT_EQ(function, gal::TPixelMode::GEqual);
    EXPECT_FALSE(gal::impl::GetFunction("Sometimes", function));
    EXPECT_EQ(function, gal::TPixelMode::GEqual) << "a miss leaves the value";
}

// Parameter indices follow a fixed order: Geometry at 0, then the local constants as they are
// written, then the program's textures. The literal indices below depend on it, so a constant
// inserted in the text shifts the ones after it.
TEST_F(ShaderResource, ParameterOrderAndConstantDefaults) {
    gal::CShader* shader = nullptr;
    ASSERT_TRUE(Read(Resource(".Scale [ Float 1 1065353216 ] .Level [ Unsigned 1 7 ] .Mode [ StrId 1 Fast ] "
                              ".Tint [ Color 1 [ 0.5 0.25 1.0 0.0 ] ] .Shared [ Float 0 2.0 ] .M4 [ Mat4x4 1 ]",
                              ".M { }", "[ None [ P M ] ] [ Skinning [ P M ] ]", ".Opaque ( Return +1 )"),
                     shader));
    const CPropTable& params = shader->mParams;
    // Six constants are declared, but Shared has 0 as its second element and goes to the global
    // table. That leaves 1 + 5 + 1 = 7 entries here.
    ASSERT_EQ(params.GetSize(), 7u) << "Geometry, five local constants, the program's texture";
    EXPECT_EQ(params.GetDef(0), PropDefOf<dtl::CRefPtrConst<gal::CGeometry>>("Geometry"));
    EXPECT_EQ(params.GetValue<float>(1), 1.0f) << "an unsigned default of a Float keeps its bits";
    EXPECT_EQ(params.GetValue<unsigned int>(2), 7u);
    // The resource says Fast and the comparison says fast, so the stored name compares without
    // regard to case.
    EXPECT_EQ(params.GetValue<THStr>(3), THStr("fast"));
    EXPECT_EQ(params.GetValue<gal::TColor>(4), gal::TColor(0.5f, 0.25f, 1.0f, 0.0f));
    // Element 5 is 4 * 1 + 1, the second on the diagonal, which an all-zero matrix would fail.
    EXPECT_EQ(params.GetValue<GMat4x4<float>>(5).m[5], 1.0f) << "a matrix without default is the identity";
    EXPECT_EQ(params.GetDef(6), PropDefOf<dtl::CRefPtrConst<gal::CTextureBase>>("Diffuse"));
    const CPropTable& globals = Manager().GetGlobalTable();
    EXPECT_NE(globals.Find("Shared", CPropTypeBuilder<float>::Type()), CPropTableConst::INVALID_PROPERTY)
        << "a global constant lives in the render manager's table";
    ASSERT_EQ(shader->GetVariationCount(), 2u) << "two variations of one program and mode are both added";
    EXPECT_EQ(shader->GetVariation(0u)->GetProgram(), shader->GetVariation(1u)->GetProgram()) << "sharing one program";
    EXPECT_NE(shader->GetVariation(1u)->mTransform, nullptr) << "the Skinning transform";
    // Program and mode are the same in both variations, so the key has to take in the transform as
    // well.
    EXPECT_NE(shader->GetVariation(0u)->mKey, shader->GetVariation(1u)->mKey);
}

// A constant is identified by its name without regard to case, by its type and by the table it
// lives in. Adding it again returns the existing index and drops the new value.
TEST_F(ShaderResource, ConstantsKeepTheirFirstValue) {
    gal::CShader* shader = NewShader();
    shader->Init();
    const gal::CShader::TConstant first = shader->AddConstant<float>(true, "K", 1.0f);
    const gal::CShader::TConstant again = shader->AddConstant<float>(true, "k", 2.0f);
    const gal::CShader::TConstant other = shader->AddConstant<unsigned int>(true, "K", 3u);
    // The same name and type as `first`, but in the global table, where it keeps 4.0 while the
    // local one stays 1.0.
    const gal::CShader::TConstant global = shader->AddConstant<float>(false, "K", 4.0f);
    EXPECT_EQ(first.mIndex, 1) << "after Geometry";
    EXPECT_EQ(again.mIndex, first.mIndex);
    EXPECT_EQ(shader->mParams.GetValue<float>(1), 1.0f) << "the first value stays";
    EXPECT_EQ(other.mIndex, 2) << "another type is another constant";
    EXPECT_FALSE(global.mLocal);
    EXPECT_EQ(Manager().GetGlobalTable().GetValue<float>(uint32_t(global.mIndex)), 4.0f) << "no collision";
    EXPECT_TRUE(shader->AddConstant<bool>(true, "Flag", true).mIndex > 0) << "bool constants are taken too";
}

// In the answers below, -2 means that no script ran or none returned, -1 means draw nothing, and 0
// or more names a variation.
TEST_F(ShaderResource, PassesAndVariationChoice) {
    gal::CShader* shader = NewShader();
    shader->Init();
    while (Manager().GetPassCount() < 32) Manager().AddPass(("Filler" + std::to_string(Manager().GetPassCount())).c_str());
    // With at least 32 passes already there, a new one gets index 32 or higher, beyond the slots 0
    // to 31. Each filler is named after the pass count at the time it is added, so Filler5 is pass
    // 5; the numeric indices further down rely on that.
    EXPECT_FALSE(shader->AddPass("Pass32", "( Return +0 )")) << "pass index 32 has no script slot";
    EXPECT_FALSE(shader->AddPass("Filler3", "( Return +0")) << "text that does not parse";

    // The scripts cover three outcomes: Filler5 names variation 7 though only variation 0 exists,
    // Filler6 reaches no Return while Level is 0, and Filler7 depends on a global value.
    gal::CShader* reader = nullptr;
    ASSERT_TRUE(Read(Resource(".Level [ Unsigned 1 0 ]", ".M { }", "[ None [ P M ] ]",
                              ".Filler5 ( Return +7 ) .Filler6 ( If ( Eq ( Get Level ) 1 ) ( Return +0 ) ) "
                              ".Filler7 ( If ( Eq ( GetGlobal Frame ) 99 ) ( Return +0 ) nil ( Return -1 ) )"),
                     reader));
    dtl::CRefPtrConst<gal::CShaderInstance> instance = reader->GetInstance(CPropTable());
    ASSERT_TRUE(instance);
    EXPECT_EQ(reader->GetVariation(4, *instance), -2) << "no script";
    EXPECT_EQ(instance->mPassVariation[5], -1) << "an answer naming no variation draws nothing";
    EXPECT_EQ(instance->mPassVariation[6], -1) << "no Return: -2 keeps the -1 of a fresh instance";
    EXPECT_EQ(instance->mPassMask & (1u << 6), 0u);
    EXPECT_EQ(reader->GetVariation(6, *instance), -2) << "nothing it reads is marked modified";
    // The edit is made on a clone because the instance in the map is shared and is found by its
    // values; changing it in place would leave it filed under an old key.
    dtl::CRefPtrConst<gal::CShaderInstance> clone = instance->Clone();
    gal::CShaderInstance* editable = const_cast<gal::CShaderInstance*>(clone.Get());
    // Index 1 is Level, after Geometry. Setting it marks it modified, and with Level at 1 the
    // condition of Filler6 holds.
    editable->mParams.SetValue<unsigned int>(1, 1u);
    EXPECT_EQ(reader->GetVariation(6, *clone), 0) << "a modified parameter runs the script";
    // GetVariation only answers; the stored variation of the pass and the key are brought up to
    // date here.
    editable->_Update(false);
    EXPECT_EQ(clone->mPassVariation[6], 0);
    EXPECT_NE(clone->GetKey(), instance->GetKey());
    EXPECT_EQ(reader->GetInstanceCount(), 1u) << "the clone stays outside the map";
    // Frame is not 99, so the script takes its last branch and returns -1. An answer of -2 would
    // mean that it had been skipped.
    EXPECT_EQ(reader->GetVariation(7, *instance), -1) << "a script reading a global runs every time";
}

// Compares the shader's instance map with a multimap through inserts, repeated lookups and
// removals. A multimap is needed because different values may share a key.
TEST_F(ShaderResource, InstanceMapAgreesWithAMultimap) {
    gal::CShader* shader = NewShader();
    shader->Init();
    shader->AddConstant<unsigned int>(true, "N", 0u);
    std::multimap<uint32_t, const gal::CShaderInstance*> oracle;
    // These references keep the instances alive. The oracle stores bare pointers, so an entry must
    // leave it before its reference here is dropped.
    std::vector<dtl::CRefPtrConst<gal::CShaderInstance>> held;
    std::vector<CPropTable> tables;
    // Looks up each table again and accepts the result if the oracle lists that pointer under the
    // same key. The count is compared last, so a lookup that wrongly created a second instance for
    // known values is noticed too.
    const auto check = [&](const char* when) {
        for (const CPropTable& table : tables) {
            const uint32_t key = gal::CShaderInstance::ComputeInstanceID(static_cast<const CPropTableConst&>(table).GetTable(), shader);
            const dtl::CRefPtrConst<gal::CShaderInstance> found = shader->GetInstance(table);
            const auto range = oracle.equal_range(key);
            bool listed = false;
            // The whole range is searched, since the instance found may be any of those that share
            // the key.
            for (auto it = range.first; it != range.second; ++it) listed |= it->second == found.Get();
            EXPECT_TRUE(listed) << when << ": instance of key " << key;
        }
        EXPECT_EQ(shader->GetInstanceCount(), oracle.size()) << when;
    };
    for (uint32_t i = 0; i < 24; ++i) {
        // Cloned so that setting N changes this table and not the shader's own defaults.
        CPropTable table = shader->mParams.Clone();
        // Gives 24 different values, 0, 7919, 15838 and so on up to 182137, so each pass of the
        // loop asks for a new instance.
        table.SetValue<unsigned int>(1, i * 7919u);
        held.push_back(shader->GetInstance(table));
        oracle.emplace(held.back()->GetKey(), held.back().Get());
        tables.push_back(table);
        if (i == 17) {
            // At this point 17 entries are sorted and the newest one is not, so the check that
            // follows has to find instances in both parts of the map.
            EXPECT_EQ(shader->GetInstanceSortedCount(), 17u) << "the 18th insert sorted the 17 before it";
            check("after the 18th insert");
        }
    }
    // The fourth table is asked for again and must lead to the instance already held, not to a new
    // one with equal values.
    EXPECT_EQ(shader->GetInstance(tables[3]).Get(), held[3].Get()) << "equal values: the same instance";
    // Takes out the first, the last and two from the middle. The order matters: the key is read
    // while the instance is still held, the oracle forgets it, and only then does the Reset let it
    // unregister.
    for (uint32_t i : {0u, 5u, 11u, 23u}) {
        oracle.erase(oracle.find(held[i]->GetKey()));
        held[i].Reset();
        tables[i] = CPropTable();
    }
    // The blanked tables are dropped before checking, because a lookup with one of them would ask
    // for an instance the oracle does not list. Of the 24 tables 20 remain, and the map must count
    // 20 as well.
    std::vector<CPropTable> remaining;
    for (CPropTable& table : tables) {
        if (table.HasTable()) remaining.push_back(table);
    }
    tables = remaining;
    check("after unregistering four");
}

// Applies random edits to one clone and compares its key with one computed from the whole table,
// so a key kept too long after a change shows up at the step where it happens.
TEST_F(ShaderResource, InstanceKeyFollowsEveryUpdate) {
    gal::CShader* shader = NewShader();
    shader->Init();
    shader->AddConstant<unsigned int>(true, "N", 0u);
    shader->AddConstant<float>(true, "F", 0.0f);
    CPropTable table = shader->mParams.Clone();
    table.SetValue<unsigned int>(1, 1u);
    dtl::CRefPtrConst<gal::CShaderInstance> clone = shader->GetInstance(table)->Clone();
    gal::CShaderInstance* editable = const_cast<gal::CShaderInstance*>(clone.Get());
    // The seed is fixed and the engine's raw output is used, which the C++ standard defines
    // exactly, so a failing step number can be reached again.
    std::mt19937 random(20270101u);
    for (int step = 0; step < 200; ++step) {
        // Some updates change nothing, some are asked about twice, some not at all.
        const uint32_t edit = random() % 4u;
        // Edits 0 and 3 write nothing. Edits 1 and 2 pick from few values, N from 0 to 4 and F
        // from 0, 0.5 and 1, so a write often repeats the value already there.
        if (edit == 1) editable->mParams.SetValue<unsigned int>(1, uint32_t(random() % 5u));
        if (edit == 2) editable->mParams.SetValue<float>(2, float(random() % 3u) * 0.5f);
        editable->_Update(random() % 2u == 0);
        // Leaving out the query about one time in three lets several updates pile up before the
        // key is next asked for.
        if (random() % 3u == 0) continue;
        const uint32_t plain = gal::CShaderInstance::ComputeInstanceID(&clone->GetTable(), shader);
        EXPECT_EQ(clone->GetKey(), plain) << "step " << step;
        if (random() % 2u == 0) {
            // The second question comes without an update in between and must give the same key as
            // the first.
            EXPECT_EQ(clone->GetKey(), plain) << "asked again, step " << step;
        }
    }
}
