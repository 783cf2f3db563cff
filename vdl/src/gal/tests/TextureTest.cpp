// Textures on the recording null table: the statistics, mip chains and the
// skipped top levels, filters and wraps, formats that need an extension, GL
// errors before and during an upload, and texture resources refused before
// any GL call.
#include "gal/CTexture.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GalTestSupport.h"
#include "ResTree.h"
#include "dtl/TBaseStrideIterator.h"
#include "gal/CRenderManager.h"
#include "gal/PVRTC.h"
#include "gal/galHandles.h"
#include "krt/stats/Stats.h"
#include "res/CResLock.h"

using namespace vdl;
using galtest::N;
using galtest::RV;
using Calls = std::vector<std::string>;

namespace {

// Runs each test's textures against recorded GL calls instead of a real driver: a test creates a
// texture with New, loads it through Init2D or Init, then compares the recorder's calls and the
// statistics with expected values. mTextures holds a reference to every texture created and mData
// owns the bytes behind the mip ranges, so raw pointers and ranges stay usable until the test
// ends. Tests that need extensions or GL errors must switch tables with UseInjection before the
// upload.
class Texture : public galtest::NullGalTest {
protected:
    // The references go first, while the base fixture has not yet been torn down. The mip offset
    // is a global, so resetting it here keeps it from reaching the next test even when an ASSERT
    // leaves the body early.
    void TearDown() override {
        mTextures.clear();
        gal::gTextureMipMapOffset = 0;
        galtest::NullGalTest::TearDown();
    }
    // The returned pointer is borrowed: the reference in mTextures keeps the texture alive until
    // TearDown, so callers must not release it.
    gal::CTexture* New() {
        mTextures.emplace_back(Manager().CreateTexture("t", gal::TReloadFn(), dtl::any(), false));
        return static_cast<gal::CTexture*>(mTextures.back().Get());
    }
    // The statistics are process-wide and looked up by name, so they need not start at zero. Tests
    // take a reading first and compare differences.
    static int Count() { return krt::stat_get<int>(krt::Stats_FindOrCreate<int>("gal", "TextureCount")); }
    static int Size() { return krt::stat_get<int>(krt::Stats_FindOrCreate<int>("gal", "TextureSize")); }
    // Mip ranges over `bytes`, one per level of the given sizes.
    std::vector<dtl::TBaseStrideIterator> Ranges(const std::vector<size_t>& sizes) {
        // Growing mData moves the inner vectors but not their heap buffers, so ranges from an
        // earlier call stay valid. Only the reference `data` would dangle, and it is not used
        // after this call.
        mData.emplace_back();
        std::vector<uint8_t>& data = mData.back();
        size_t total = 0;
        for (size_t s : sizes) total += s;
        data.assign(total, 0x5A);
        std::vector<dtl::TBaseStrideIterator> ranges;
        size_t at = 0;
        // The levels lie back to back in one buffer: sizes {64, 16, 4} give ranges at offsets 0,
        // 64 and 80.
        for (size_t s : sizes) {
            ranges.push_back(dtl::TBaseStrideIterator::Of(data.data() + at, uint32_t(s)));
            at += s;
        }
        return ranges;
    }
    // Restarts the recorder on a table with the given extensions and errors. Tests count calls
    // from this point on, as GLErrors does after an earlier upload of three levels.
    void UseInjection(const vdltest::gl::TInjection& injection) {
        Recorder().Start(&vdltest::gl::InjectingTable(nullptr, injection));
    }
    std::vector<dtl::CRefPtr<gal::CTextureBase>> mTextures;
    std::vector<std::vector<uint8_t>> mData;
};

TEST_F(Texture, StatisticsCountTheWholeChain) {
    const int count = Count();
    const int size = Size();
    gal::CTexture* texture = New();
    // Eight levels end at 2x1, one short of the full chain to 1x1. Their texels add up to 43690,
    // which times 4 bytes gives 174760.
    ASSERT_TRUE(texture->Init2D(256, 128, 8, "R8G8B8A8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, nullptr));
    EXPECT_EQ(Count(), count + 1);
    EXPECT_EQ(Size(), size + 174760) << "(256x128 + ... + 2x1) x 4 bytes";
    EXPECT_EQ(Recorder().CountOf("TexImage2D("), 8u);
    texture->End();
    EXPECT_EQ(Count(), count);
    EXPECT_EQ(Size(), size);
    EXPECT_EQ(texture->mGLName, 0u);
}

TEST_F(Texture, LevelCountWithoutData) {
    gal::CTexture* texture = New();
    ASSERT_TRUE(texture->Init2D(1, 1, 0, "R8G8B8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, nullptr));
    EXPECT_EQ(Recorder().CountOf("TexImage2D("), 0u) << "1 x 1 with mip count 0 allocates no level";
    Recorder().Clear();
    // The larger side decides the count: 40 lies between 32 and 64, so mip count 0 becomes 6
    // levels, 40 down to 1. The same formula gives 0 for a side of 1, which is why the call above
    // succeeds without any upload.
    ASSERT_TRUE(texture->Init2D(40, 9, 0, "R8G8B8", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, nullptr));
    EXPECT_EQ(Recorder().CountOf("TexImage2D("), 6u) << "ceil(log2 40) levels";
}

TEST_F(Texture, MipOffsetSkipsTopLevelsOfData) {
    vdltest::gl::TInjection injection;
    injection.extensions = "GL_EXT_texture_filter_anisotropic GL_IMG_texture_compression_pvrtc";
    // With errorTimes at 0 the injection supplies extensions but no errors.
    injection.errorTimes = 0;
    UseInjection(injection);
    gal::gTextureMipMapOffset = 1;
    std::vector<size_t> sizes;
    for (uint32_t level = 0; level < 10; ++level) {
        // Sizes come from PVRTC itself because small levels do not shrink with their area: 256x256
        // takes 32768 bytes, yet 8x8 and 1x1 both take 32.
        sizes.push_back(size_t(gal::PVRTC::LevelBytes(512u >> level, 512u >> level, false)));
    }
    const auto ranges = Ranges(sizes);
    gal::CTexture* texture = New();
    // Read after New and before Init2D, so the difference checked below is what loading alone
    // adds.
    const int size = Size();
    ASSERT_TRUE(texture->Init2D(512, 512, 10, "PVRTC_RGBA4", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, ranges.data()));
    const Calls uploads = Recorder().CallsOf("CompressedTexImage2D(");
    ASSERT_EQ(uploads.size(), 9u) << "levels 1 to 9 as GL levels 0 to 8";
    EXPECT_EQ(uploads[0], "CompressedTexImage2D(" + N(GL_TEXTURE_2D) + ", 0, " +
                              N(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG) + ", 256, 256, 0, 32768, ptr)");
    EXPECT_EQ(uploads[8], "CompressedTexImage2D(" + N(GL_TEXTURE_2D) + ", 8, " +
                              N(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG) + ", 1, 1, 0, 32, ptr)");
    EXPECT_EQ(texture->GetWidth(), 512u) << "the stored size stays that of the data's level 0";
    EXPECT_EQ(Size(), size + int(texture->_GetMemSize()));
    Recorder().Clear();
    // Range 6 is the 8x8 level (512 >> 6), so its 32 bytes fit this texture. The offset is still
    // 1, but skipping the only level would leave nothing to upload.
    ASSERT_TRUE(texture->Init2D(8, 8, 1, "PVRTC_RGBA4", gal::FILTER_LINEAR, gal::FILTER_LINEAR, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, ranges.data() + 6));
    EXPECT_EQ(Recorder().CountOf("CompressedTexImage2D(" + N(GL_TEXTURE_2D) + ", 0, "), 1u)
        << "a single level is still uploaded";
}

TEST_F(Texture, PVRTCIsDecodedWithoutTheExtension) {
    // An 8x8 image at 4 bits per pixel takes 32 bytes.
    const auto ranges = Ranges({32});
    gal::CTexture* texture = New();
    ASSERT_TRUE(texture->Init2D(8, 8, 1, "PVRTC_RGB4", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, ranges.data()));
    EXPECT_EQ(Recorder().CountOf("CompressedTexImage2D("), 0u);
    // The decoded image goes up as RGBA bytes although the source format has no alpha.
    EXPECT_EQ(Recorder().CallsOf("TexImage2D(" + N(GL_TEXTURE_2D)),
              Calls{"TexImage2D(" + N(GL_TEXTURE_2D) + ", 0, " + N(GL_RGBA) + ", 8, 8, 0, " + N(GL_RGBA) + ", " +
                    N(GL_UNSIGNED_BYTE) + ", ptr)"});
}

TEST_F(Texture, FiltersAndWraps) {
    struct Case {
        const char* minFilter;
        uint32_t mips;
        const char* wrap;
        unsigned glMin, glWrap;
    } cases[] = {
        {"Nearest", 1, "Clamp", GL_NEAREST, GL_CLAMP_TO_EDGE},
        {"Nearest", 4, "Repeat", GL_NEAREST_MIPMAP_NEAREST, GL_REPEAT},
        {"Linear", 4, "Mirror", GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT},
        {"Anything", 1, "Anything", GL_LINEAR, GL_REPEAT},
    };
    for (const Case& c : cases) {
        std::vector<RV> mips;
        for (uint32_t level = 0; level < c.mips; ++level) {
            const uint32_t side = 8u >> level;
            mips.push_back(RV::Typed(std::vector<uint8_t>(size_t(side) * side * 4, 0), 4));
        }
        auto res = galtest::BuildResource(RV::Dict({{"SizeX", RV::U(8)},
                                                    {"SizeY", RV::U(8)},
                                                    {"Format", RV::Id("R8G8B8A8")},
                                                    {"MinFilter", RV::Id(c.minFilter)},
                                                    {"WrapS", RV::Id(c.wrap)},
                                                    {"Mips", RV::Array(mips)}}));
        Recorder().Clear();
        ASSERT_TRUE(New()->Init(res::CResLock(res.get()))) << c.minFilter << " " << c.mips;
        const std::string prefix = "TexParameteri(" + N(GL_TEXTURE_2D) + ", ";
        // Comparing the whole list also proves that the parameter is set exactly once per load.
        EXPECT_EQ(Recorder().CallsOf(prefix + N(GL_TEXTURE_MIN_FILTER)),
                  Calls{prefix + N(GL_TEXTURE_MIN_FILTER) + ", " + N(c.glMin) + ")"})
            << c.minFilter << " with " << c.mips << " levels";
        EXPECT_EQ(Recorder().CallsOf(prefix + N(GL_TEXTURE_WRAP_S)),
                  Calls{prefix + N(GL_TEXTURE_WRAP_S) + ", " + N(c.glWrap) + ")"})
            << c.wrap;
        EXPECT_EQ(Recorder().CountOf("TexImage2D("), c.mips);
    }
}

TEST_F(Texture, RowsAreTightlyPacked) {
    const auto ranges = Ranges({2 * 2 * 3});
    ASSERT_TRUE(New()->Init2D(2, 2, 1, "R8G8B8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_REPEAT,
                              gal::WRAP_REPEAT, ranges.data()));
    const Calls& calls = Recorder().Calls();
    // Both indices start one past the end, meaning not found. A missing PixelStorei therefore
    // fails the final comparison instead of passing by accident.
    size_t packing = calls.size();
    size_t upload = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "PixelStorei(" + N(GL_UNPACK_ALIGNMENT) + ", 1)") packing = i;
        if (calls[i].rfind("TexImage2D(" + N(GL_TEXTURE_2D) + ", 0, " + N(GL_RGB), 0) == 0) upload = i;
    }
    ASSERT_LT(upload, calls.size());
    // GL's default alignment of 4 would step 8 bytes per row and read 14 bytes from a 12-byte
    // image.
    EXPECT_LT(packing, upload) << "6-byte rows are uploaded with an alignment of 1";
}

TEST_F(Texture, FloatFormatsNeedTheExtension) {
    // Sixteen bytes per texel: four channels of 4-byte floats.
    const auto ranges = Ranges({4 * 4 * 16});
    gal::CTexture* texture = New();
    const int count = Count();
    EXPECT_FALSE(texture->Init2D(4, 4, 1, "RGBA32F", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_REPEAT,
                                 gal::WRAP_REPEAT, ranges.data()));
    EXPECT_EQ(Recorder().CountOf("GenTextures("), 0u);
    EXPECT_EQ(Count(), count) << "a refused format leaves the statistics";
    vdltest::gl::TInjection injection;
    injection.extensions = "GL_OES_texture_float";
    injection.errorTimes = 0;
    UseInjection(injection);
    // The same object is loaded again, so a refused format must leave it reusable.
    ASSERT_TRUE(texture->Init2D(4, 4, 1, "RGBA32F", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, ranges.data()));
    EXPECT_EQ(Recorder().CallsOf("TexImage2D("),
              Calls{"TexImage2D(" + N(GL_TEXTURE_2D) + ", 0, " + N(GL_RGBA) + ", 4, 4, 0, " + N(GL_RGBA) + ", " +
                    N(GL_FLOAT) + ", ptr)"});
}

TEST_F(Texture, GLErrors) {
    const auto ranges = Ranges({16 * 4, 4 * 4, 4});
    // An error left by an earlier, unrelated call is not this texture's.
    vdltest::gl::TInjection stale;
    // The first error query returns this error and later ones are clean, so Init2D has to drain it
    // before checking its own calls.
    stale.error = GL_INVALID_ENUM;
    stale.errorTimes = 1;
    UseInjection(stale);
    gal::CTexture* texture = New();
    EXPECT_TRUE(texture->Init2D(4, 4, 3, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_REPEAT,
                                gal::WRAP_REPEAT, ranges.data()));
    texture->End();
    // An error after the second level ends the texture.
    const int count = Count();
    const int size = Size();
    vdltest::gl::TInjection midway;
    midway.error = GL_OUT_OF_MEMORY;
    // Three queries succeed and the fourth, after level 1, reports the error. Hence two uploads
    // are recorded and level 2 is never reached.
    midway.errorAfter = 3;  // drain, after the name, after level 0
    UseInjection(midway);
    EXPECT_FALSE(texture->Init2D(4, 4, 3, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_REPEAT,
                                 gal::WRAP_REPEAT, ranges.data()));
    EXPECT_EQ(Recorder().CountOf("TexImage2D("), 2u);
    EXPECT_EQ(Recorder().CountOf("DeleteTextures("), 1u) << "the GL texture is deleted";
    EXPECT_EQ(Count(), count) << "statistics restored";
    EXPECT_EQ(Size(), size);
    EXPECT_EQ(texture->mGLName, 0u);
    EXPECT_FALSE(texture->IsLoaded());
}

TEST_F(Texture, ResourcesAreRefusedBeforeAnyGLCall) {
    auto mipsOf = [](uint32_t count, size_t bytes) {
        std::vector<RV> mips;
        for (uint32_t i = 0; i < count; ++i) mips.push_back(RV::Typed(std::vector<uint8_t>(bytes, 0), 1));
        return RV::Array(mips);
    };
    // Each refused case breaks one rule. 2x2 RGB needs 12 bytes and gets 11. The 24 bytes of the
    // PVRTC level exceed 8 x 8 x 2 bits, which is 16 bytes, but not the format's 32-byte minimum.
    // The 65 images are each large enough for 1x1, so their number is what fails.
    struct Case {
        const char* what;
        RV resource;
        bool valid;
    } cases[] = {
        {"a sound chain", RV::Dict({{"SizeX", RV::U(2)}, {"SizeY", RV::U(2)}, {"Format", RV::Id("R8G8B8")},
                                     {"Mips", RV::Array({RV::Typed(std::vector<uint8_t>(12, 0), 1),
                                                         RV::Typed(std::vector<uint8_t>(3, 0), 1)})}}),
         true},
        {"a level shorter than its size", RV::Dict({{"SizeX", RV::U(2)}, {"SizeY", RV::U(2)}, {"Format", RV::Id("R8G8B8")},
                                                     {"Mips", RV::Array({RV::Typed(std::vector<uint8_t>(11, 0), 1)})}}),
         false},
        {"a short PVRTC level", RV::Dict({{"SizeX", RV::U(8)}, {"SizeY", RV::U(8)}, {"Format", RV::Id("PVRTC_RGB2")},
                                           {"Mips", mipsOf(1, 24)}}),
         false},
        {"65 mip images", RV::Dict({{"SizeX", RV::U(1)}, {"SizeY", RV::U(1)}, {"Format", RV::Id("R8G8B8A8")},
                                     {"Mips", mipsOf(65, 4)}}),
         false},
    };
    for (const Case& c : cases) {
        auto res = galtest::BuildResource(c.resource);
        EXPECT_EQ(gal::CTexture::ValidateResource(res::CResLock(res.get())), c.valid) << c.what;
        Recorder().Clear();
        // Init must agree with ValidateResource, so a caller that skips the check gets the same
        // refusal.
        EXPECT_EQ(New()->Init(res::CResLock(res.get())), c.valid) << c.what;
        if (!c.valid) {
            EXPECT_EQ(Recorder().CountOf("GenTextures("), 0u) << c.what;
        }
    }
    // Six 4-byte images, one for each 1x1 face, so the data is not short; the type is what gets
    // refused.
    auto cube = galtest::BuildResource(RV::Dict({{"Type", RV::Id("TextureCube")}, {"SizeX", RV::U(1)},
                                                 {"Format", RV::Id("R8G8B8A8")}, {"Mips", mipsOf(6, 4)}}));
    gal::CTexture* texture = New();
    Recorder().Clear();
    EXPECT_FALSE(texture->Init(res::CResLock(cube.get())));
    EXPECT_EQ(Recorder().CountOf("GenTextures("), 0u) << "a cube map leaves no GL texture";
    EXPECT_FALSE(texture->IsLoaded());
}

TEST_F(Texture, HandleAssignedToItselfKeepsTheTexture) {
    gal::CTexture* texture = New();
    galTexture handle(static_cast<gal::CTextureBase*>(texture));
    // The list's reference keeps the texture alive throughout, so a reference lost in
    // self-assignment would show as a count of 1 rather than as a crash.
    handle = handle;
    EXPECT_EQ(texture->GetRefCount(), 2u) << "the list and the handle";
}

}  // namespace
