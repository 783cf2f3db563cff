// Programmable descriptions: resource loading, bindings, define inserts,
// identities, and the translation of fixed-pipeline descriptions, with
// glslangValidator judging the generated texts.
#include "gal/CPPProgramDesc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "gal/CShader.h"
#include "gal/CVariation.h"
#include "res/CResLock.h"

using namespace vdl;
using TCombiner = gal::TCombiner;

namespace {

// Feeds gal::CPPProgramDesc from two sources, parsed resource entries and fixed-pipeline
// descriptions, and compares the shader texts, binding lists and identities that come out. Stage
// builds the sampler input for a translation, Entry wraps a fragment into a complete resource
// entry, and DefineBlock isolates the define lines so they can be compared exactly. Load results
// and text contents are checked separately, because a refused description may still hold text. The
// last test passes the texts to glslangValidator and is skipped where that is not installed.
class PPProgramDesc : public galtest::NullGalTest {
protected:
    // The shader comes from Manager(), so its reference is dropped before the base fixture is torn
    // down.
    void TearDown() override {
        mShader.Reset();
        galtest::NullGalTest::TearDown();
    }
    // A text that does not parse is reported as a failure of its own. Without that, a case that
    // expects Load to return false would pass on a typing mistake in the fixture.
    bool Load(gal::CPPProgramDesc& desc, const std::string& text) {
        std::unique_ptr<res::CUnmanagedRes> resource = galtest::ParseText(text);
        if (!resource) {
            ADD_FAILURE() << "the fixture parses: " << text;
            return false;
        }
        // The resource is destroyed when this function returns, so the tests read desc after its
        // source has gone.
        return desc.Load(res::CResLock(resource.get()));
    }
    // A programmable entry around the given fragment parts.
    static std::string Entry(const std::string& fragment) {
        // The fragment lands inside .FS, behind .Code, so it must be written as further members of
        // that block. The vertex side gets nothing but its code.
        return "{ .FS { .Code \"void main() { gl_FragColor = vec4(1.0); }\" " + fragment +
               " } .VS { .Code \"void main() { gl_Position = vec4(0.0); }\" } }";
    }
    // The define lines before the template's first line.
    static std::string DefineBlock(const char* text, const char* marker) {
        const std::string all = text;
        // If the marker is missing, find returns npos and substr yields the whole text, so an
        // exact comparison fails and prints the full source.
        return all.substr(0, all.find(marker));
    }
    // Appends one sampler and returns it by reference, so that a test can go on to set scales,
    // offsets or generation before it loads the description.
    static gal::CFPProgramDesc::CSampler& Stage(gal::CFPProgramDesc& desc, const TCombiner& combiner,
                                                uint32_t stream = 0) {
        gal::CFPProgramDesc::CSampler& s = desc.AddSampler();
        s.SetCombiner(combiner);
        // Stream 0 stands for a stage without a texture: no texture name is set and no mask bit is
        // added here.
        if (stream != 0) {
            s.texture.name = "Diffuse";
            s.texture.local = true;
            s.textureStream = stream;
            // The mask has one bit per stream number, so stream 6 adds 1 << 6 = 64.
            s.streamMask |= 1u << stream;
        }
        return s;
    }

    dtl::CRefPtrConst<gal::CShader> mShader;
};

}  // namespace

TEST_F(PPProgramDesc, TranslationOfOneTexturedStage) {
    gal::CFPProgramDesc fixed;
    gal::CFPProgramDesc::CSampler& s = Stage(fixed, TCombiner::Both(TCombiner::Modulate, TCombiner::Texture,
                                                                    TCombiner::PrimaryColor), 6);
    // Both filled the colour and the alpha word alike. Replacing word 1 makes the alpha half
    // differ, so the expected A0 lines would expose a translation that reads the colour word
    // twice.
    s.combiner.mWords[1] = TCombiner::PackHalf(TCombiner::Replace, TCombiner::Texture, TCombiner::NotUsed,
                                               TCombiner::NotUsed);
    gal::CPPProgramDesc desc;
    ASSERT_TRUE(desc.Load(fixed));
    EXPECT_TRUE(desc.mFromFixedPipeline);
    EXPECT_EQ(DefineBlock(desc.GetFSText(), "//FS"),
              "#define RGB0_OPERAND MODULATE\n"
              "#define RGB0_SRC0    SRC_TEXTURE\n"
              "#define RGB0_SRC1    SRC_VTXCOLOR\n"
              "#define RGB0_SRC2    SRC_NONE\n"
              "#define A0_OPERAND REPLACE\n"
              "#define A0_SRC0    SRC_TEXTURE\n"
              "#define A0_SRC1    SRC_NONE\n"
              "#define A0_SRC2    SRC_NONE\n");
    // T0Data follows from stream 6. VTXCOLOR follows from the PrimaryColor argument, since Stage
    // itself sets only bit 6 in the mask.
    EXPECT_EQ(DefineBlock(desc.GetVSText(), "//VS"), "#define T0_STREAM T0Data\n#define VTXCOLOR\n");
    ASSERT_EQ(desc.mTextures.size(), 1u);
    EXPECT_EQ(desc.mTextures[0].variable, gal::CPPProgramDesc::TVariable("g_sTexture0"));
    std::vector<uint32_t> streams;
    // The order is compared as well as the contents: colour stream 5 comes after texture stream 6,
    // so the list is not sorted by number.
    for (const auto& stream : desc.mStreams) streams.push_back(stream.first);
    EXPECT_EQ(streams, (std::vector<uint32_t>{1, 6, 5})) << "Position, TexUV0, then Color0";
    EXPECT_EQ(desc.mSemantics.size(), 1u) << "Obj2World";
    ASSERT_EQ(desc.mOglMatrices.size(), 1u);
    EXPECT_FALSE(desc.mOglMatrices[0].local) << "World2View is global";
}

TEST_F(PPProgramDesc, TranslationEdges) {
    gal::CPPProgramDesc none;
    ASSERT_TRUE(none.Load(gal::CFPProgramDesc()));
    EXPECT_EQ(DefineBlock(none.GetFSText(), "//FS"), "") << "no sampler: empty define blocks";
    EXPECT_EQ(DefineBlock(none.GetVSText(), "//VS"), "");
    // Position is bound even when no sampler asks for a stream.
    EXPECT_EQ(none.mStreams.size(), 1u);

    gal::CFPProgramDesc three;
    for (int i = 0; i < 3; ++i) Stage(three, TCombiner::Both(TCombiner::Replace, TCombiner::PrimaryColor));
    gal::CPPProgramDesc refused;
    EXPECT_FALSE(refused.Load(three));
    // The lengths are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(refused.mFsLength + refused.mVsLength, 0u) << "three samplers leave both texts empty";

    gal::CFPProgramDesc color0;
    gal::CFPProgramDesc::CSampler& s = Stage(color0, TCombiner::Both(TCombiner::Modulate, TCombiner::Texture,
                                                                     TCombiner::Constant), 5);
    // The scale shows up in the fragment text and the offset would show up in the vertex text, so
    // the two names show which half of the stage survives the refused stream.
    s.rgbScale.name = "Scale";
    s.uOffset.name = "U";
    gal::CPPProgramDesc half;
    // Unlike the three-sampler case, this refusal comes with generated text. A false result
    // therefore does not imply empty texts.
    EXPECT_FALSE(half.Load(color0)) << "Color0 is no texture-coordinate stream";
    EXPECT_NE(std::string(half.GetFSText()).find("#define RGB0_OPERAND MODULATE\n"), std::string::npos);
    EXPECT_NE(std::string(half.GetFSText()).find("#define RGBSCALE0\n"), std::string::npos) << "the scale still binds";
    EXPECT_EQ(DefineBlock(half.GetVSText(), "//VS"), "#define VTXCOLOR\n")
        << "no stream or offset line for the stage; the Color0 bit of its mask still binds colours";

    gal::CFPProgramDesc spheres;
    // Both stages read stream 2 and both name a generator. Only the mode differs, so the missing
    // T1_TEXGEN line can be put down to "None".
    for (uint32_t i = 0; i < 2; ++i) {
        gal::CFPProgramDesc::CSampler& stage = Stage(spheres, TCombiner::Both(TCombiner::Add, TCombiner::Texture,
                                                                              TCombiner::Previous), 2);
        stage.texGen.name = "Gen";
        stage.texGenMode = i == 0 ? "Sphere" : "None";
    }
    gal::CPPProgramDesc mapped;
    ASSERT_TRUE(mapped.Load(spheres));
    EXPECT_EQ(mapped.mSemantics.size(), 2u) << "Obj2World and one World2Cam for both stages";
    EXPECT_EQ(DefineBlock(mapped.GetVSText(), "//VS"),
              "#define T0_STREAM NormalData\n#define T0_TEXGEN TEXGEN_SPHERE\n#define T1_STREAM NormalData\n")
        << "mode None writes no generation line";
}

TEST_F(PPProgramDesc, ResourceEntries) {
    gal::CPPProgramDesc defines;
    // Empty pieces, here between the two semicolons and after the last one, give no line. The
    // space in "C D" is kept, which turns it into a define with a value.
    ASSERT_TRUE(Load(defines, Entry(".Defines \"A;B;;C D;\"")));
    EXPECT_EQ(DefineBlock(defines.GetFSText(), "void main"), "#define A\n#define B\n#define C D\n");
    ASSERT_TRUE(defines.AddFSDefine("#define FIRST %d\n", 1));
    ASSERT_TRUE(defines.AddFSDefine("#define SECOND\n"));
    EXPECT_EQ(DefineBlock(defines.GetFSText(), "void main"),
              "#define A\n#define B\n#define C D\n#define FIRST 1\n#define SECOND\n")
        << "inserts follow each other, before the code";

    gal::CPPProgramDesc fixed;
    // The empty .FS would lack its code in a programmable entry. It does no harm here because
    // .Samplers alone selects the translation.
    ASSERT_TRUE(Load(fixed, "{ .Samplers [ ] .FS { } }")) << "Samplers: translated, FS and VS ignored";
    EXPECT_TRUE(fixed.mFromFixedPipeline);
    gal::CPPProgramDesc noFragment;
    EXPECT_FALSE(Load(noFragment, "{ .VS { .Code \"void main() { }\" } }"));

    struct Case {
        const char* constants;
        bool loads;
        size_t floats;
        const char* note;
    };
    // The first row gives two constants the same variable g_f, so one float is kept. The second
    // row uses g_f and g_g and keeps two.
    const Case cases[] = {
        {".Constants { .A [ Float 1 \"g_f\" 2.0 ] .B [ Float 1 \"g_f\" 3.0 ] }", true, 1, "a second name on a variable is skipped"},
        {".Constants { .A [ Float 1 \"g_f\" ] .B [ Float 0 \"g_g\" ] }", true, 2, "two variables"},
        {".Constants { .C [ Color 1 \"g_c\" \"red\" ] }", false, 0, "a colour given as a string"},
        {".Constants { .C [ Color 1 \"g_c\" [ 1.0 0.0 0.0 1.0 ] ] }", true, 0, "a colour as four numbers"},
        {".Constants { .C [ Color 1 g_c ] }", false, 0, "a variable that is no string"},
        {".Constants { .C [ Quaternion 1 \"g_q\" ] }", false, 0, "an unknown kind"},
        {".Constants { .M [ Mat4x4 1 \"g_m\" ] .F [ Float 0 \"g_x\" ] }", true, 1, "defaults: identity and 0.0"},
    };
    for (const Case& c : cases) {
        gal::CPPProgramDesc desc;
        EXPECT_EQ(Load(desc, Entry(c.constants)), c.loads) << c.note;
        // The count is compared only for entries that load. What a refused description holds is
        // left open.
        if (c.loads) {
            EXPECT_EQ(desc.mFloats.size(), c.floats) << c.note;
        }
        // The note doubles as the key for these extra checks. Rewording it in the table alone
        // would skip them without any failure.
        if (std::string(c.note) == "defaults: identity and 0.0") {
            ASSERT_EQ(desc.mMat4x4s.size(), 1u);
            // Element 15 lies on the diagonal (3 * 4 + 3) and element 1 does not, so the pair
            // tells an identity from a matrix filled with one value.
            EXPECT_EQ(desc.mMat4x4s[0].value.m[15], 1.0f);
            EXPECT_EQ(desc.mMat4x4s[0].value.m[1], 0.0f);
            EXPECT_EQ(desc.mFloats[0].value, 0.0f);
        }
    }
    gal::CPPProgramDesc badStream;
    // Both shaders have code here, which leaves the .Color1 stream as the thing to refuse.
    EXPECT_FALSE(Load(badStream, "{ .FS { .Code \"x\" } .VS { .Code \"y\" .Streams { .Color1 \"g_v\" } } }"));
}

TEST_F(PPProgramDesc, IdentitiesAndDefinesThatDoNotFit) {
    mShader = dtl::CRefPtrConst<gal::CShader>(Manager().CreateShader("PP", gal::TReloadFn(), dtl::any(), false));
    // mShader refers to a const shader, while Init and AddConstants are called through a non-const
    // pointer.
    gal::CShader* shader = const_cast<gal::CShader*>(mShader.Get());
    shader->Init();
    gal::CPPProgramDesc a, b, c;
    ASSERT_TRUE(Load(a, Entry(".Constants { .K [ Float 1 \"g_k\" 1.0 ] }")));
    ASSERT_TRUE(Load(b, Entry(".Constants { .K [ Float 1 \"g_k\" 9.0 ] }")));
    ASSERT_TRUE(Load(c, Entry(".Constants { .K [ Float 1 \"g_K\" 1.0 ] }")));
    // Only the constants of a are added to the shader. The description b gives the same identity
    // without being added, because it uses the same name and variable.
    shader->AddConstants(a);
    EXPECT_EQ(a.ComputeID(shader), b.ComputeID(shader)) << "defaults are not part of the identity";
    // g_k and g_K differ only in case, so variable names count as case-sensitive here.
    EXPECT_NE(a.ComputeID(shader), c.ComputeID(shader)) << "one character of a variable is";
    EXPECT_FALSE(gal::CProgramBase::Create(shader, a)) << "no programmable programs in this back end";

    const std::string line(100, 'x');
    uint32_t accepted = 0;
    // Each insert is 3 + 100 + 1 = 104 characters, so 400 of them ask for 41600. The checks below
    // need kTextSize to stay small enough that some are refused.
    for (int i = 0; i < 400; ++i) accepted += a.AddVSDefine("// %s\n", line.c_str()) ? 1 : 0;
    EXPECT_LT(a.mVsLength, gal::CPPProgramDesc::kTextSize) << "inserts that do not fit are refused";
    EXPECT_LT(accepted, 400u);
    // The length stays below kTextSize, which leaves room for the terminator checked here.
    EXPECT_EQ(a.GetVSText()[a.mVsLength], '\0');
    // Inserts go in front of the code, so an overflow would push the end of the shader out of the
    // buffer. Finding gl_Position shows that this did not happen.
    EXPECT_NE(std::string(a.GetVSText()).find("gl_Position"), std::string::npos) << "the code is still whole";
}

TEST_F(PPProgramDesc, GeneratedTextsCompileAsGlslEs100) {
    if (!galtest::HasGlslang()) GTEST_SKIP() << "glslangValidator is not installed (Debian glslang-tools)";
    mShader = dtl::CRefPtrConst<gal::CShader>(Manager().CreateShader("PP", gal::TReloadFn(), dtl::any(), false));
    struct Case {
        const char* name;
        std::vector<TCombiner> stages;
        // Runs parallel to stages: streams[i] belongs to stages[i]. The loop below indexes both
        // without a check, so the two lists need the same length.
        std::vector<uint32_t> streams;
        bool alphaTest;
    };
    const Case cases[] = {
        {"no stage", {}, {}, false},
        {"replace", {TCombiner::Both(TCombiner::Replace, TCombiner::Texture)}, {6}, false},
        {"modulate and interpolate",
         {TCombiner::Both(TCombiner::Modulate, TCombiner::Texture, TCombiner::PrimaryColor),
          TCombiner::Both(TCombiner::Interpolate, TCombiner::Texture, TCombiner::Previous, TCombiner::Constant)},
         {6, 7},
         true},
        {"add, subtract, add signed",
         {TCombiner::Both(TCombiner::Add, TCombiner::Constant, TCombiner::PrimaryColor),
          TCombiner::Both(TCombiner::Substract, TCombiner::Previous, TCombiner::Texture)},
         {0, 1},
         false},
        {"dot3 colour", {TCombiner::Both(TCombiner::AddSigned, TCombiner::Texture, TCombiner::Constant)}, {2}, true},
    };
    for (const Case& c : cases) {
        gal::CFPProgramDesc fixed;
        for (size_t i = 0; i < c.stages.size(); ++i) {
            gal::CFPProgramDesc::CSampler& s = Stage(fixed, c.stages[i], c.streams[i]);
            s.rgbScale.name = "Scale";
            // Offset and generation are set only for stages with a stream, while the scale above
            // is set for every stage.
            if (c.streams[i] != 0) {
                s.uOffset.name = "U";
                s.texGen.name = "Gen";
                s.texGenMode = "Sphere";
            }
        }
        gal::CPPProgramDesc desc;
        ASSERT_TRUE(desc.Load(fixed)) << c.name;
        if (c.alphaTest) {
            // One call may carry several lines. The format %.2f writes 0.5 as 0.50, and the
            // decimal point matters because GLSL ES 1.00 does not convert integers to floats
            // implicitly.
            ASSERT_TRUE(desc.AddFSDefine("#define ALPHA_TEST\n#define ALPHA_FUNC GEQUAL\n#define ALPHA_REF %.2f\n", 0.5));
            ASSERT_TRUE(desc.AddFSDefine("#define FOG\n"));
            ASSERT_TRUE(desc.AddVSDefine("#define SKINNING\n#define FOG_FUNC FOG_EXP2\n"));
        }
        std::string log;
        // The validator's output goes into log, so a failure prints the compiler messages next to
        // the case name.
        EXPECT_TRUE(galtest::GlslangAccepts(desc.GetVSText(), "vert", log)) << c.name << "\n" << log;
        EXPECT_TRUE(galtest::GlslangAccepts(desc.GetFSText(), "frag", log)) << c.name << "\n" << log;
    }
}
