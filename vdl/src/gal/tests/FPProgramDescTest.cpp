// Fixed-pipeline program descriptions read from text resources: combiner
// packing, stream masks, refused operations and the identities that programs
// are shared by.
#include "gal/CFPProgramDesc.h"

#include <gtest/gtest.h>

#include <string>

#include "GalTestSupport.h"
#include "gal/CShader.h"
#include "res/CResLock.h"

using namespace vdl;

namespace {

// Checks how a sampler's text becomes a packed combiner, a mask of vertex streams and references
// to constants, and how a program's identity follows from them. LoadSampler parses the text and
// loads it into the shared mDesc, whose mSamplers the checks then read. The identity test also
// needs NewShader, because a description's constants are added to that shader before the ID is
// computed against it. The fixture owns the parsed resource and the shader until they are replaced
// or the test ends.
class FPProgramDesc : public galtest::NullGalTest {
protected:
    void TearDown() override {
        // Members are destroyed only after TearDown, so without this reset the shader reference
        // would outlive the base fixture's own teardown.
        mShader.Reset();
        galtest::NullGalTest::TearDown();
    }
    // Loads `{ .Samplers [ <sampler> ] }` into mDesc.
    bool LoadSampler(const std::string& sampler) {
        mResource = galtest::ParseText("{ .Samplers [ " + sampler + " ] }");
        if (!mResource) {
            // A text that does not parse has to fail the test by itself: rows that expect a
            // refusal also see false here and would otherwise pass for the wrong reason.
            ADD_FAILURE() << "the fixture parses: " << sampler;
            return false;
        }
        return mDesc.Load(res::CResLock(mResource.get()));
    }
    // mShader holds the reference and the returned pointer only borrows it, so a second call,
    // which replaces mShader, can leave an earlier pointer dangling.
    gal::CShader* NewShader() {
        mShader = dtl::CRefPtrConst<gal::CShader>(Manager().CreateShader("Desc", gal::TReloadFn(), dtl::any(), false));
        gal::CShader* shader = const_cast<gal::CShader*>(mShader.Get());
        shader->Init();
        return shader;
    }
    static std::string Bytes(const gal::TCombiner& combiner) {
        uint8_t bytes[8];
        combiner.GetBytes(bytes);
        // Eight pairs of digits, seven spaces and the terminator take 24 characters.
        char text[32];
        std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x %02x %02x", bytes[0], bytes[1], bytes[2],
                      bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
        return text;
    }

    gal::CFPProgramDesc mDesc;
    std::unique_ptr<res::CUnmanagedRes> mResource;
    dtl::CRefPtrConst<gal::CShader> mShader;
};

}  // namespace

TEST_F(FPProgramDesc, LoaderCases) {
    struct Case {
        const char* sampler;
        bool loads;
        const char* bytes;    // combiner bytes when loaded
        uint32_t streamMask;  // when loaded
        const char* note;
    };
    // Bytes 0 to 3 hold the colour half and 4 to 7 the alpha half, each as operation, Src1 over
    // Src0, Operand0 over Src2, Operand2 over Operand1, the first of a pair in the upper nibble.
    // In the Interpolate row, Texture 1 and Previous 4 give 41, Constant 2 under an Inv operand 2
    // gives 22, and Std 1 under Inv 2 gives 21. A source left out is 5 and an operand left out is
    // 1, hence 55 15 11 in the first row.
    const Case cases[] = {
        {"{ .Combiner { .RGB { .Operation Modulate } .Alpha { .Operation Modulate } } }", true,
         "02 55 15 11 02 55 15 11", 0, "only an operation: sources NotUsed, operands Std"},
        {"{ .Combiner { .RGB { .Operation Modulate .Src0 Texture .Src1 PrimaryColor } .Alpha { .Operation Replace "
         ".Src0 Texture } } .Texture [ Diffuse 1 TexUV0 ] }",
         true, "02 31 15 11 01 51 15 11", 0x60, "PrimaryColor sets bit 5, a TexUV0 texture bit 6"},
        {"{ .Combiner { .RGB { .Operation Modulate .Src0 Constant .Src1 PrimaryColor } .Alpha { .Operation Replace "
         ".Src0 Constant } } .Texture [ Diffuse 1 TexUV0 ] }",
         true, "02 32 15 11 01 52 15 11", 0x20, "a Texture entry without a Texture source is ignored"},
        {"{ .Combiner { .RGB { .Operation Interpolate .Src0 Texture .Src1 Previous .Src2 Constant .Operand0 Inv "
         ".Operand2 Inv } .Alpha { .Operation Add .Src0 Texture .Src1 Previous } } .Texture [ D 0 TexUV1 ] }",
         true, "07 41 22 21 05 41 15 11", 0x80, "operands in the upper nibbles"},
        {"{ .Combiner { .RGB { .Operation Dot3 .Src0 Texture .Src1 Constant } .Alpha { .Operation Replace .Src0 "
         "Texture } } .Texture [ D 1 Normal ] }",
         true, "09 21 15 11 01 51 15 11", 0x04, "Dot3 is a colour operation"},
        {"{ .Combiner { .RGB { .Operation Modulate .Src0 Texture } .Alpha { .Operation Modulate } } .Texture [ D 1 "
         "Color0 ] }",
         false, "", 0, "Color0 is no texture-coordinate stream"},
        {"{ .Combiner { .RGB { .Operation Modulate .Src0 Texture } .Alpha { .Operation Modulate } } .Texture [ D 1 "
         "Wrong ] }",
         false, "", 0, "an unknown stream"},
        {"{ .Combiner { .RGB { .Operation Modulate .Src0 Texture } .Alpha { .Operation Modulate } } .Texture [ D 1 ] }",
         false, "", 0, "a texture array without its stream"},
        {"{ .Combiner { .RGB { .Operation Decal } .Alpha { .Operation Replace } } }", false, "", 0,
         "Decal is not a combine function"},
        {"{ .Combiner { .RGB { .Operation Blend } .Alpha { .Operation Replace } } }", false, "", 0,
         "Blend is not a combine function"},
        {"{ .Combiner { .RGB { .Operation Replace } .Alpha { .Operation Dot3 } } }", false, "", 0,
         "Dot3 has no alpha form"},
        {"{ .Combiner { .RGB { .Operation Modulate } } }", false, "", 0, "no alpha half"},
        {"{ .Combiner { .RGB { .Src0 Texture } .Alpha { .Operation Modulate } } }", false, "", 0, "no operation"},
        {"{ }", false, "", 0, "no combiner"},
        {"{ .Combiner { .RGB { .Operation Multiply } .Alpha { .Operation Modulate } } }", false, "", 0,
         "an unknown operation"},
        {"{ .Combiner { .RGB { .Operation Modulate .Src1 Vertex } .Alpha { .Operation Modulate } } }", false, "", 0,
         "an unknown source"},
        {"{ .Combiner { .RGB { .Operation Modulate .Operand1 Neg } .Alpha { .Operation Modulate } } }", false, "", 0,
         "an unknown operand"},
        {"{ .Combiner { .RGB { .Operation 2 } .Alpha { .Operation Modulate } } }", false, "", 0,
         "a number where a name stands"},
        {"{ .Combiner { .RGB { .Operation Modulate } .Alpha { .Operation Modulate } } .RGBScale [ 5 1 ] }", false, "",
         0, "a constant name that is no identifier"},
    };
    for (const Case& c : cases) {
        // The rows share mDesc, so a load must not keep anything of the one before: the third row
        // expects 0x20 straight after the second left 0x60.
        EXPECT_EQ(LoadSampler(c.sampler), c.loads) << c.note;
        // The size check keeps the indexing below in range when a load that should have succeeded
        // did not.
        if (!c.loads || mDesc.mSamplers.size() != 1) continue;
        EXPECT_EQ(Bytes(mDesc.mSamplers[0].combiner), c.bytes) << c.note;
        EXPECT_EQ(mDesc.mSamplers[0].streamMask, c.streamMask) << c.note;
    }
}

TEST_F(FPProgramDesc, DescriptionsAndConstantDefaults) {
    mResource = galtest::ParseText("{ }");
    // An empty description loads, whereas an empty sampler is refused for want of a combiner.
    EXPECT_TRUE(mDesc.Load(res::CResLock(mResource.get()))) << "no Samplers: no samplers";
    EXPECT_TRUE(mDesc.mSamplers.empty());
    // An assertion rather than an expectation, since everything below reads element 0.
    ASSERT_TRUE(LoadSampler(
        "{ .Combiner { .RGB { .Operation Modulate .Src0 Texture .Src1 Constant } .Alpha { .Operation Replace .Src0 "
        "Texture } } .Texture [ Diffuse 1 TexUV0 ] .Constant [ Tint 0 < 0.5 0.25 1.0 0.75 > ] .RGBScale [ Scale 1 ] "
        ".UOffset [ U 1 ] .VOffset [ V 0 0.5 ] .TexGen [ Gen 1 Sphere ] }"));
    const gal::CFPProgramDesc::CSampler& s = mDesc.mSamplers[0];
    EXPECT_TRUE(s.texture.local);
    // The stream is kept as an index, and the same number is the bit it sets in the mask: TexUV0
    // is 6, which is 0x40.
    EXPECT_EQ(s.textureStream, 6u);
    EXPECT_FALSE(s.constant.local);
    EXPECT_EQ(s.constantValue, gal::TColor(0.5f, 0.25f, 1.0f, 0.75f)) << "the packed colour";
    EXPECT_EQ(s.rgbScale.value, 1.0f) << "a two-element scale registers 1.0";
    EXPECT_EQ(s.uOffset.value, 0.0f) << "a two-element offset registers 0.0";
    EXPECT_EQ(s.vOffset.value, 0.5f);
    EXPECT_FALSE(s.vOffset.local);
    // The text spells Sphere and the expected hash is taken of sphere, so the lookup must not
    // depend on the letter case.
    EXPECT_EQ(s.texGenMode, krt::HashString<krt::CHStrMgrNS>("sphere"));

    // Only the middle sampler is refused, for its Blend operation, so the outer two show what a
    // failed load leaves behind.
    gal::CFPProgramDesc three;
    mResource = galtest::ParseText(
        "{ .Samplers [ { .Combiner { .RGB { .Operation Replace } .Alpha { .Operation Replace } } } { .Combiner { .RGB "
        "{ .Operation Blend } .Alpha { .Operation Replace } } } { .Combiner { .RGB { .Operation Replace } .Alpha { "
        ".Operation Replace } } } ] }");
    EXPECT_FALSE(three.Load(res::CResLock(mResource.get())));
    ASSERT_EQ(three.mSamplers.size(), 3u) << "the samplers are made before they load";
    // A Replace that had been read would have put its operation, 1, into this word, so zero proves
    // the sampler untouched.
    EXPECT_EQ(three.mSamplers[2].combiner.mWords[0], 0u) << "the sampler after the failing one was not read";
}

TEST_F(FPProgramDesc, SetCombinerKeepsAnEarlierColourBit) {
    gal::CFPProgramDesc desc;
    gal::CFPProgramDesc::CSampler& sampler = desc.AddSampler();
    EXPECT_EQ(sampler.streamMask, 0u);
    EXPECT_FALSE(sampler.texture.IsNamed());
    sampler.SetCombiner(gal::TCombiner::Both(gal::TCombiner::Modulate, gal::TCombiner::Texture,
                                             gal::TCombiner::PrimaryColor));
    // Source 0 is Texture, yet bit 6 stays clear because no texture reference names a stream;
    // PrimaryColor alone contributes, with bit 5.
    EXPECT_EQ(sampler.streamMask, 0x20u);
    sampler.SetCombiner(gal::TCombiner::Both(gal::TCombiner::Replace, gal::TCombiner::Texture));
    EXPECT_EQ(sampler.streamMask, 0x20u) << "never cleared";
    // The combiner itself is replaced whole: Src1 is back to 5, NotUsed, although the mask still
    // remembers PrimaryColor.
    EXPECT_EQ(Bytes(sampler.combiner), "01 51 15 11 01 51 15 11");
}

TEST_F(FPProgramDesc, IdentitiesFollowLayoutNotDefaults) {
    gal::CShader* shader = NewShader();
    const std::string base =
        "{ .Combiner { .RGB { .Operation Modulate .Src0 Texture .Src1 Constant } .Alpha { .Operation Replace .Src0 "
        "Texture } } .Texture [ Diffuse 1 TexUV0 ] .Constant [ Tint 1 < 1.0 1.0 1.0 1.0 > ] .RGBScale [ Scale 1 %s ] }";
    // Constants are added before the ID is computed, and all descriptions go to the one shader, so
    // the IDs differ by description and not by shader. The load is checked with EXPECT because a
    // gtest ASSERT cannot be used in a function that returns a value.
    const auto idOf = [&](const std::string& sampler) {
        EXPECT_TRUE(LoadSampler(sampler)) << sampler;
        shader->AddConstants(mDesc);
        return mDesc.ComputeID(shader);
    };
    char text[512];
    // base serves as the format string, so its only percent sign must be the %s that takes the
    // default scale.
    std::snprintf(text, sizeof text, base.c_str(), "2.0");
    const uint32_t reference = idOf(text);
    std::snprintf(text, sizeof text, base.c_str(), "4.0");
    EXPECT_EQ(idOf(text), reference) << "defaults are not part of the identity";
    // The text still carries the 4.0 default, which the check above showed to be irrelevant, so
    // the local flag is the one difference that counts.
    std::string other = text;
    other.replace(other.find("Tint 1"), 6, "Tint 0");
    EXPECT_NE(idOf(other), reference) << "a reference's local flag is";
    std::snprintf(text, sizeof text, base.c_str(), "2.0");
    other = text;
    // Both spellings are 13 characters long. Source 1 goes from Constant, 2, to Previous, 4, which
    // turns the second colour byte from 21 into 41.
    other.replace(other.find("Src1 Constant"), 13, "Src1 Previous");
    EXPECT_NE(idOf(other), reference) << "a combiner nibble is";
    std::snprintf(text, sizeof text, base.c_str(), "2.0");
    // By now the shader has been given the constants of the other descriptions too, so this also
    // shows that the ID does not depend on what was added in between.
    EXPECT_EQ(idOf(text), reference) << "the same description again";
}
