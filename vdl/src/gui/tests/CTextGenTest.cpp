/*
 * Checks generated text at three depths: the in-place pixel filters, the layout and sizes computed
 * by a generator, and the textures and sprites made from it. The filters run on plain word arrays
 * and are compared with a Python script's results. Layout tests use a font of fixed metrics, so
 * expected sizes can be worked out by hand, and a recording texture that needs no graphics device.
 * Texture tests add a Mesa render API and read the pixels back. The resolution and aspect settings
 * are static state shared by all tests, so the fixture puts them back when it is destroyed.
 */
#include "gui/CTextGen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "FontFixture.h"
#include "MesaTextureFixture.h"
#include "TestPaths.h"
#include "dtl/any.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "dtl/TBaseStrideIterator.h"
#include "gal/CTextureBase.h"
#include "gui/CFontManager.h"
#include "gui/CTextProvider.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/ReferenceResolution.h"

using guitest::Solid;
using vdl::GVec2;
using vdl::gui::CTextGen;

namespace {

// Assembles each word from four bytes, lowest first, so the result is the same on any host: the
// bytes 11 22 33 44 (hex) become 0x44332211. One to three bytes left over at the end are dropped
// by the division, and a file that can't be opened gives an empty vector.
std::vector<uint32_t> ReadWords(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        words[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return words;
}

// A texture that records what Init2D was given.
class RecordingTexture : public vdl::gal::CTextureBase {
public:
    RecordingTexture() : CTextureBase(vdl::gal::TResName("text"), nullptr) {}
    // Stands in for a device upload and always succeeds, so _GenTexture can be checked without a
    // render API. mWidth and mHeight are members of the base class; the rest of the record is kept
    // in the fields below.
    bool Init2D(uint32_t width, uint32_t height, uint32_t levels, const vdl::gal::TResName& format,
                vdl::gal::EFilterType minFilter, vdl::gal::EFilterType magFilter, vdl::gal::EWrapType wrapS,
                vdl::gal::EWrapType wrapT, const vdl::dtl::TBaseStrideIterator* data) override {
        mWidth = width;
        mHeight = height;
        mLevels = levels;
        mFormat = format.GetText();
        // Each flag joins two arguments, so it is true only when both the minifying and magnifying
        // filters are linear, or both wrap directions clamp. One wrong argument is enough to make
        // the later check fail.
        mFilters = minFilter == vdl::gal::FILTER_LINEAR && magFilter == vdl::gal::FILTER_LINEAR;
        mClamp = wrapS == vdl::gal::WRAP_CLAMP && wrapT == vdl::gal::WRAP_CLAMP;
        if (data != nullptr) {
            // The data is copied as one contiguous run whose size() counts bytes, not pixels. The
            // copy lets a test look at the pixels after the call has returned, whatever becomes of
            // the caller's buffer. With null data mBytes keeps what it held.
            const auto* b = static_cast<const uint8_t*>(data->begin());
            mBytes.assign(b, b + data->size());
        }
        return true;
    }
    bool InitCUBE(uint32_t, uint32_t, const vdl::gal::TResName&, vdl::gal::EFilterType, vdl::gal::EFilterType,
                  const vdl::dtl::TBaseStrideIterator*) override {
        return false;
    }
    // Overriding one Init hides the base class's other overloads of that name, and the using
    // declaration after this line makes them visible again.
    bool Init(const vdl::res::CResLock&) override { return false; }
    using CTextureBase::Init;

    uint32_t mLevels = 0;
    std::string mFormat;
    bool mFilters = false, mClamp = false;
    std::vector<uint8_t> mBytes;
};

// A font manager holding the fixed-metric font (5 x 7 letters, advance 6,
// line height 10) as font 0.
class TextGenWorld : public ::testing::Test {
protected:
    // The process id in the folder name keeps test processes that run side by side apart. The
    // order matters: the resource manager is initialised and given its factory, the font manager
    // is pointed at it, and the font file is written before AddFont asks for it. The checks are
    // EXPECT because fatal Google Test assertions can't be used in a constructor.
    TextGenWorld() {
        folder = "/tmp/vdlguigen-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        fonts.SetResManager(&resources);
        guitest::FontSpec s;
        s.height = 10;
        s.ascender = 9;
        s.descender = 2;
        s.glyphs.push_back(Solid(' ', 0, 0, 0, 0, 3));
        // With these metrics n letters are 6n - 1 wide, since the last one adds its 5 pixels and
        // not its full advance, and k lines are 10(k - 1) + 8 high. Most sizes expected in the
        // tests below follow from this: 3 letters on one line are 17 x 8.
        for (char c = 'a'; c <= 'z'; ++c) s.glyphs.push_back(Solid(uint16_t(c), 5, 7, 0, 7, 6));
        EXPECT_TRUE(guitest::SaveFont(s, folder + "f.font"));
        EXPECT_TRUE(fonts.AddFont(0, vdl::resFileId((folder + "f.font").c_str())));
    }
    // Runs even when a fatal assertion has ended the test early, so changed static settings don't
    // leak into the next test. The font manager is shut down before the resource manager it was
    // given.
    ~TextGenWorld() override {
        vdl::sal::ReferenceResolution::mDoubleResolutionSprites = false;
        vdl::sal::ReferenceResolution::mTextAspectRationCorrection = 1.0f;
        fonts.Done();
        resources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    vdl::res::CResManager resources;
    vdl::gui::CFontManager fonts;
};

}  // namespace

// The script writes one input file per case and one output file per case and filter. The names in
// both tables are parts of those file names, and the sizes must match the script's, as the files
// hold bare words without dimensions.
TEST(TextFilters, EqualTheFormulasWrittenWithFullCopies) {
    const std::string folder = "/tmp/vdlguifilters-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string script = std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/text_filters.py";
    // Fatal on failure, because everything after it reads files that the script leaves in the
    // folder.
    ASSERT_EQ(std::system((std::string(VDL_PYTHON3) + " " + script + " " + folder).c_str()), 0) << "the oracle runs";
    struct Case {
        const char* name;
        uint32_t w, h, effect;
    } cases[] = {{"small", 32, 16, 0x00000000u}, {"wide", 64, 32, 0x00336699u}, {"max", 1024, 16, 0x00A0B0C0u}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> input = ReadWords(folder + "/" + c.name + ".in");
        ASSERT_EQ(input.size(), size_t(c.w) * c.h) << c.name;
        // Brings the four filters to one signature so that a single loop can run them. Strong and
        // StrokeDown take no effect colour, so lambdas without captures, which convert to plain
        // function pointers, drop the last argument.
        struct Filter {
            const char* name;
            void (*run)(uint32_t*, uint32_t, uint32_t, uint32_t);
        } filters[] = {
            {"strong", [](uint32_t* p, uint32_t w, uint32_t h, uint32_t) { CTextGen::Strong(p, w, h); }},
            {"stroke", CTextGen::Stroke},
            {"shadow", CTextGen::Shadow},
            {"strokedown", [](uint32_t* p, uint32_t w, uint32_t h, uint32_t) { CTextGen::StrokeDown(p, w, h); }},
        };
        for (const Filter& f : filters) {
            // The filters write into the buffer they read, so each one starts from a fresh copy of
            // the input; otherwise the second filter would work on the first one's result.
            std::vector<uint32_t> pixels = input;
            f.run(pixels.data(), c.w, c.h, c.effect);
            const std::vector<uint32_t> expected = ReadWords(folder + "/" + c.name + "." + f.name + ".out");
            // Counts the differences and checks the total once, which gives one message per filter
            // where a check per pixel could give thousands.
            size_t differing = 0;
            for (size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != expected[i];
            EXPECT_EQ(differing, 0u) << c.name << " " << f.name << ": pixels differing from the oracle";
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Looks at the 5 x 5 window around the source pixel at index 5 * 32 + 5 = 165. The 3 x 3 block
// from (5, 5) to (7, 7) must have alpha 63, a quarter of 255 rounded down, and the 16 pixels
// outside it must stay 0. The source pixel itself is skipped. Row and column 4 prove that nothing
// spreads up or left.
TEST(TextFilters, ShadowOfOneOpaquePixelReachesTwoRightAndDownInTheEffectColour) {
    std::vector<uint32_t> pixels(32 * 16, 0);
    pixels[5 * 32 + 5] = 0xFFFFFFFFu;
    CTextGen::Shadow(pixels.data(), 32, 16, 0);
    for (int y = 4; y <= 8; ++y) {
        for (int x = 4; x <= 8; ++x) {
            const uint32_t p = pixels[size_t(y) * 32 + x];
            if (x == 5 && y == 5) continue;
            const bool reached = x >= 5 && x <= 7 && y >= 5 && y <= 7;
            EXPECT_EQ(p >> 24, reached ? 63u : 0u) << "alpha at " << x << ", " << y;
            EXPECT_EQ(p & 0xFFFFFFu, 0u) << "black at " << x << ", " << y;
        }
    }
}

// The box of 4000 x 4000 is larger than every text here, so the cut to 1024 comes from the texture
// limit and not from wrapping. A text 8 high gets a texture 16 high although 8 is itself a power
// of two, so the side is not simply the text size rounded up.
TEST_F(TextGenWorld, TextureSizesArePowersOfTwoAndLargeTextsAreCut) {
    struct Case {
        int words, lines;  // "aaa..." of `words` letters per line
        uint32_t w, h;
        const char* what;
    } cases[] = {
        {7, 3, 64, 32, "41 x 28: 64 x 32"},
        {3, 1, 32, 16, "17 x 8: 32 x 16"},
        {250, 60, 1024, 1024, "1499 x 598: cut to 1024 x 1024"},
    };
    for (const Case& c : cases) {
        std::string text;
        // Puts a newline between lines but none after the last, which would otherwise ask for one
        // more line than the case states.
        for (int l = 0; l < c.lines; ++l) text += std::string(size_t(c.words), 'a') + (l + 1 < c.lines ? "\n" : "");
        CTextGen gen(&fonts, 0, vdl::gal::TColor(1, 1, 1, 1), 0);
        GVec2<int> size;
        ASSERT_TRUE(gen.Init(text.c_str(), GVec2<int>(4000, 4000), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone,
                             &size));
        // The two sizes agree only because double resolution is off and the aspect correction is
        // 1; the next test shows them differ.
        EXPECT_EQ(size, gen.GetTextSize()) << c.what;
        RecordingTexture texture;
        ASSERT_TRUE(gen._GenTexture(&texture)) << c.what;
        EXPECT_EQ(texture.mWidth, c.w) << c.what << " (text " << size.x << " x " << size.y << ")";
        EXPECT_EQ(texture.mHeight, c.h) << c.what;
        EXPECT_EQ(texture.mLevels, 1u);
        EXPECT_EQ(texture.mFormat, "R8G8B8A8");
        EXPECT_TRUE(texture.mFilters && texture.mClamp);
        ASSERT_EQ(texture.mBytes.size(), size_t(c.w) * c.h * 4) << c.what;
        // Indexes the alpha byte of the first pixel in row 1: for a 64 wide texture that is 1 * 64
        // * 4 + 3 = 259. The letters are solid, so a fully opaque value shows that the text landed
        // there and that alpha is the fourth byte.
        EXPECT_EQ(texture.mBytes[size_t(1) * c.w * 4 + 3], 0xFFu) << c.what << ": the first letter's top row";
    }
    CTextGen compact(&fonts, 0, vdl::gal::TColor(1, 1, 1, 1), 0);
    compact.Init("ab", GVec2<int>(100, 20), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone, nullptr);
    compact.SetCompact(true);
    RecordingTexture texture;
    compact._GenTexture(&texture);
    EXPECT_EQ(texture.mFormat, "RLE565") << "the compact format is asked for by name";
}

// GetBox and GetTextSize give the sizes used for the layout, while the size passed back by Init is
// converted for the caller. Five lines would be 4 * 10 + 8 = 48 high, so the expected 40 also
// shows that the text is cut at the doubled box.
TEST_F(TextGenWorld, DoubleResolutionDoublesTheBoxAndHalvesTheReportedSize) {
    vdl::sal::ReferenceResolution::mDoubleResolutionSprites = true;
    CTextGen gen(&fonts, 0, vdl::gal::TColor(1, 1, 1, 1), 0);
    GVec2<int> size;
    // 17 letters: 101 wide; five lines: taller than the doubled box height 40.
    const std::string line(17, 'a');
    const std::string text = line + "\n" + line + "\n" + line + "\n" + line + "\n" + line;
    gen.Init(text.c_str(), GVec2<int>(100, 20), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone, &size);
    EXPECT_EQ(gen.GetBox(), GVec2<int>(200, 40));
    EXPECT_EQ(gen.GetTextSize(), GVec2<int>(101, 40));
    EXPECT_EQ(size, GVec2<int>(51, 20)) << "(101 + 1) / 2, (40 + 1) / 2";
    vdl::sal::ReferenceResolution::mDoubleResolutionSprites = false;
    vdl::sal::ReferenceResolution::mTextAspectRationCorrection = 2.0f;
    // Reuses the generator with the other setting: the box width 100 / 2 = 50 goes into the
    // layout, the text is 4 * 6 - 1 = 23 wide, and the reported width is 23 * 2 = 46. The height 8
    // is left alone, as the correction applies to widths.
    gen.Init("aaaa", GVec2<int>(100, 20), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone, &size);
    EXPECT_EQ(gen.GetBox().x, 50) << "the box width divided by the aspect correction";
    EXPECT_EQ(size, GVec2<int>(46, 8)) << "23 wide, reported times 2";
    EXPECT_TRUE(gen.Init("x", GVec2<int>(10, 10), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone, nullptr));
}

// Sizes are held within plus and minus 2^30 (1 << 30), so doubling INT_MAX, or dividing 2^29 by a
// tiny aspect, neither overflows nor wraps. Each side is limited on its own: with INT_MIN x -5 the
// width stops at the limit while the height still doubles to -10. The last case is an ordinary
// one, 100 / 0.5 = 200.
TEST_F(TextGenWorld, BoxesAtTheIntegerLimitsStayInRange) {
    struct Case {
        bool doubled;
        float aspect;
        GVec2<int> box, expected;
    } cases[] = {
        {true, 1.0f, GVec2<int>(INT_MAX, INT_MAX), GVec2<int>(1 << 30, 1 << 30)},
        {false, 1.0e-6f, GVec2<int>(1 << 29, 20), GVec2<int>(1 << 30, 20)},
        {true, 1.0f, GVec2<int>(INT_MIN, -5), GVec2<int>(-(1 << 30), -10)},
        {false, 0.5f, GVec2<int>(100, 20), GVec2<int>(200, 20)},
    };
    for (const Case& c : cases) {
        vdl::sal::ReferenceResolution::mDoubleResolutionSprites = c.doubled;
        vdl::sal::ReferenceResolution::mTextAspectRationCorrection = c.aspect;
        CTextGen gen(&fonts, 0, vdl::gal::TColor(1, 1, 1, 1), 0);
        GVec2<int> size;
        EXPECT_TRUE(gen.Init("ab", c.box, vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone, &size));
        EXPECT_EQ(gen.GetBox(), c.expected) << "box " << c.box.x << " x " << c.box.y << ", aspect " << c.aspect;
    }
    vdl::sal::ReferenceResolution::mDoubleResolutionSprites = false;
    vdl::sal::ReferenceResolution::mTextAspectRationCorrection = 1.0f;
}

TEST_F(TextGenWorld, ProviderGeneratorsKeepTheFontIdTheyWereMadeWith) {
    // Font 1 is loaded from the same file as font 0, so the metrics can't tell the two generators
    // apart and the stored id has to.
    ASSERT_TRUE(fonts.AddFont(1, vdl::resFileId((folder + "f.font").c_str())));
    vdl::gui::CTextProvider provider;
    provider.SetFontManager(&fonts);
    provider.SetFont(0);
    const CTextGen before = provider.CreateTextGen("ab", GVec2<int>(100, 20), vdl::gui::eTextAlignLeft,
                                                   vdl::gui::eTextEffectNone, nullptr);
    provider.SetFont(1);
    EXPECT_EQ(provider.GetFont().Get(), fonts.GetFont(1).Get());
    GVec2<int> size;
    const CTextGen after = provider.CreateTextGen("ab", GVec2<int>(100, 20), vdl::gui::eTextAlignLeft,
                                                  vdl::gui::eTextEffectNone, &size);
    EXPECT_EQ(before.GetFontId(), 0u);
    EXPECT_EQ(after.GetFontId(), 1u);
    EXPECT_EQ(size, GVec2<int>(11, 8)) << "two letters laid out in the font";
    provider.Done();
    EXPECT_EQ(provider.GetFontManager(), nullptr);
}

namespace {

// The text world with a render API over the Mesa display, as the GUI
// context's render API.
class TextTextureWorld : public TextGenWorld {
protected:
    // The context gets a plain pointer while the fixture's unique_ptr stays the owner, so api must
    // outlive every use of the context. Google Test calls TearDown before the destructors, so the
    // render API is closed while the font and resource managers of the base class still exist.
    void SetUp() override {
        api = guitest::OpenMesaRenderAPI();
        ASSERT_TRUE(api) << "a render API over a surfaceless OpenGL ES 1.1 context from Mesa";
        context.mRenderAPI = api.get();
    }
    void TearDown() override { guitest::CloseMesaRenderAPI(api); }

    // Splits each pixel into bytes, lowest first, the reverse of ReadWords: 0x44332211 becomes 11
    // 22 33 44. This gives the byte order in which ReadTexture returns a texture, independent of
    // the host's own.
    static std::vector<uint8_t> Bytes(const vdl::dtl::svector<uint32_t>& pixels) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = pixels[i];
            bytes.insert(bytes.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
        }
        return bytes;
    }

    std::unique_ptr<vdl::gal::CRenderAPI> api;
    vdl::gui::CContext context;
};

}  // namespace

TEST_F(TextTextureWorld, TextTextureReadBackEqualsItsBuffer) {
    struct Case {
        const char* text;
        vdl::gui::ETextEffect effect;
        uint32_t effectColor;
    } cases[] = {
        {"abc", vdl::gui::eTextEffectNone, 0},
        {"wrapped text\nover lines", vdl::gui::eTextEffectStroke, 0x00336699u},
        {"shadow", vdl::gui::eTextEffectShadow, 0x00102030u},
        {"strong", vdl::gui::eTextEffectStrong, 0},
        {"big stroke", vdl::gui::eTextEffectBigStroke, 0},
    };
    for (const Case& c : cases) {
        CTextGen gen(&fonts, 0, vdl::gal::TColor(0.9f, 0.5f, 0.25f, 1.0f), c.effectColor);
        ASSERT_TRUE(gen.Init(c.text, GVec2<int>(100, 60), vdl::gui::eTextAlignCenter, c.effect, nullptr));
        vdl::dtl::svector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        // The pixels are generated once here for the test and again inside CreateTexture, so the
        // comparison also relies on the same generator giving the same result twice.
        gen.GenPixels(pixels, width, height);
        const vdl::galTexture texture = gen.CreateTexture(&context, false);
        ASSERT_TRUE(texture) << c.text;
        EXPECT_FALSE(gen.IsCompact());
        EXPECT_STREQ(texture.GetConst()->GetName().GetText(), "gui::CContext::Callback") << c.text;
        EXPECT_EQ(texture.GetConst()->GetWidth(), width) << c.text;
        EXPECT_EQ(texture.GetConst()->GetHeight(), height) << c.text;
        const std::vector<uint8_t> expected = Bytes(pixels);
        // Counts pixels with nonzero alpha, every fourth byte from index 3. Without this, two
        // blank buffers would pass as equal.
        size_t opaque = 0;
        for (size_t i = 3; i < expected.size(); i += 4) opaque += expected[i] != 0;
        EXPECT_GT(opaque, 0u) << c.text << ": the buffer shows the text";
        EXPECT_EQ(guitest::ReadTexture(texture), expected) << c.text << ": the texture holds the buffer's bytes";
    }
}

// Expected pixels are taken before the generator is given another text and another effect. A
// texture that still referred to the caller's generator would come back from the reload with the
// new text and fail the last comparison.
TEST_F(TextTextureWorld, ReloadMakesTheTextAgainFromTheGeneratorsCopy) {
    CTextGen gen(&fonts, 0, vdl::gal::TColor(1, 1, 1, 1), 0);
    ASSERT_TRUE(gen.Init("before", GVec2<int>(100, 20), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectStroke,
                         nullptr));
    vdl::dtl::svector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    gen.GenPixels(pixels, width, height);
    const vdl::galTexture texture = gen.CreateTexture(&context, false);
    ASSERT_TRUE(texture);
    // The caller's generator changes; the texture's own copy does not.
    ASSERT_TRUE(gen.Init("after it changed", GVec2<int>(100, 20), vdl::gui::eTextAlignLeft,
                         vdl::gui::eTextEffectNone, nullptr));
    ASSERT_TRUE(api->GetRenderManager()->UnloadResources());
    ASSERT_TRUE(api->GetRenderManager()->ReloadResources()) << "the text texture reloads";
    EXPECT_EQ(guitest::ReadTexture(texture), Bytes(pixels)) << "the reloaded texture shows the text it was made with";
}

// The sprite rectangle covers the text and not the whole 32 x 16 texture. In the doubled case 17
// is halved to 9 and doubled back to 18, so u1 reaches one column past the text: 18 / 32 instead
// of 17 / 32.
TEST_F(TextTextureWorld, SpriteShowsTheTextSizeOfItsTexture) {
    struct Case {
        bool doubled;
        float aspect;
        float width, height, u1, v1;  // text "abc": 17 x 8 (doubled box 200 x 80)
    } cases[] = {
        {false, 1.0f, 17.0f, 8.0f, 17.0f / 32.0f, 8.0f / 16.0f},
        // Size ((17 + 1) / 2, (8 + 1) / 2) = (9, 4), rectangle 18 x 8, then (v + 1) / 2.
        {true, 1.0f, 9.5f, 4.5f, 18.0f / 32.0f, 8.0f / 16.0f},
        // The box width is divided by 2 before the layout, the sprite width times 2.
        {false, 2.0f, 34.0f, 8.0f, 17.0f / 32.0f, 8.0f / 16.0f},
    };
    for (const Case& c : cases) {
        vdl::sal::ReferenceResolution::mDoubleResolutionSprites = c.doubled;
        vdl::sal::ReferenceResolution::mTextAspectRationCorrection = c.aspect;
        CTextGen gen(&fonts, 0, vdl::gal::TColor(1, 1, 1, 1), 0);
        ASSERT_TRUE(gen.Init("abc", GVec2<int>(100, 40), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone,
                             nullptr));
        const vdl::gfxGuiSpriteDesc desc = gen.CreateSprite(&context, false);
        ASSERT_TRUE(desc.mTexture) << "doubled " << c.doubled << ", aspect " << c.aspect;
        EXPECT_FLOAT_EQ(desc.mWidth, c.width) << "doubled " << c.doubled << ", aspect " << c.aspect;
        EXPECT_FLOAT_EQ(desc.mHeight, c.height) << "doubled " << c.doubled << ", aspect " << c.aspect;
        EXPECT_FLOAT_EQ(desc.mU0, 0.0f);
        EXPECT_FLOAT_EQ(desc.mV0, 0.0f);
        EXPECT_FLOAT_EQ(desc.mU1, c.u1) << "doubled " << c.doubled << ", aspect " << c.aspect;
        EXPECT_FLOAT_EQ(desc.mV1, c.v1) << "doubled " << c.doubled << ", aspect " << c.aspect;
    }
}

TEST_F(TextTextureWorld, NoTextureGivesTheEmptySprite) {
    CTextGen gen(&fonts, 0, vdl::gal::TColor(1, 1, 1, 1), 0);
    ASSERT_TRUE(gen.Init("ab", GVec2<int>(100, 20), vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone, nullptr));
    // Taken after Init and before the first attempt, so a failed load that left its texture in the
    // pool would show up as a higher count.
    const uint32_t pooled = api->GetRenderManager()->GetTexturePool().GetLiveCount();
    // The render API knows no "RLE565" format: the compact texture fails to load.
    EXPECT_FALSE(gen.CreateTexture(&context, true)) << "the compact format is unknown";
    EXPECT_TRUE(gen.IsCompact()) << "the flag is stored";
    EXPECT_TRUE(gen.CreateSprite(&context, true) == vdl::gfxGuiSpriteDesc()) << "empty description";
    EXPECT_EQ(api->GetRenderManager()->GetTexturePool().GetLiveCount(), pooled) << "nothing stays in the pool";
    vdl::gui::CContext bare;
    EXPECT_FALSE(gen.CreateTexture(&bare, false)) << "a context without render API";
    EXPECT_FALSE(gen.CreateTexture(nullptr, false)) << "no context";
    EXPECT_TRUE(gen.CreateSprite(&bare, false) == vdl::gfxGuiSpriteDesc()) << "empty description";
}

// The address 16 is not null but points to no object, so the call must reject the int argument
// before it touches the resource. The first check passes a valid generator, which leaves the null
// resource as the only reason to refuse.
TEST(TextTextureGenerator, RefusesAnythingButATextGenerator) {
    EXPECT_FALSE(vdl::gui::_GenTexture(nullptr, vdl::dtl::any(CTextGen()))) << "no resource";
    EXPECT_FALSE(vdl::gui::_GenTexture(reinterpret_cast<vdl::gal::CResource*>(uintptr_t(16)), vdl::dtl::any(5)))
        << "an argument of another type is never used as a generator";
}
