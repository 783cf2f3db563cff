// Pixel-mode keys against zlib's CRC-32 of an image laid out by hand from the
// field table, and the graphics identifier table.
#include "gal/TPixelMode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "gal/galGID.h"
#include "krt/strings/HashString.h"

using vdl::gal::TPixelMode;

namespace {

// Arguments of one mode as plain integers and flags, cast to the enumerations by Build, then two
// expected results. The members up to fog stand in the order of the TPixelMode constructor, so a
// table row reads like a call to it.
struct TModeCase {
    bool depthWrite;
    uint32_t depthFunction, blend;
    bool alphaTest;
    uint32_t alphaFunction;
    float alphaReference;
    uint32_t cull, colorMask;
    bool stencilTest;
    TPixelMode::TStencilMode front, back;
    bool fog;
    // What the mode must store.
    uint32_t storedReference, storedMask;
};

// Least significant byte first, whatever the byte order of the host: 0x11223344 at offset 8 puts
// 0x44 in image[8] and 0x11 in image[11].
void Word(uint8_t* image, int offset, uint32_t value) {
    image[offset] = uint8_t(value);
    image[offset + 1] = uint8_t(value >> 8);
    image[offset + 2] = uint8_t(value >> 16);
    image[offset + 3] = uint8_t(value >> 24);
}

// Six words make 24 bytes: the front state at 40 ends where the back state begins, at 64, and the
// back state ends at 88, where the fog flag lies.
void Stencil(uint8_t* image, int offset, const TPixelMode::TStencilMode& s) {
    const uint32_t words[6] = {s.mFail, s.mDepthFail, s.mDepthPass, s.mFunction, s.mReference, s.mMask};
    for (int i = 0; i < 6; ++i) Word(image, offset + 4 * i, words[i]);
}

TPixelMode Build(const TModeCase& c) {
    return TPixelMode(c.depthWrite, TPixelMode::EFunction(c.depthFunction), TPixelMode::EBlendMode(c.blend), c.alphaTest,
                      TPixelMode::EFunction(c.alphaFunction), c.alphaReference, TPixelMode::ECullFace(c.cull),
                      c.colorMask, c.stencilTest, c.front, c.back, c.fog);
}

}  // namespace

TEST(TPixelMode, KeyIsZlibCrcOfTheNormalisedImage) {
    const TPixelMode::TStencilMode keep = {0, 0, 0, 7, 0, 0xFFFFFFFFu};
    // Six different values, so two stencil words in the wrong order would change the CRC.
    const TPixelMode::TStencilMode incr = {3, 1, 2, 5, 9, 0xFFu};
    const TModeCase cases[] = {
        // The default mode of every block end.
        {true, 1, 3, false, 2, 1.0f, 0, 0xFFFFFFFFu, false, keep, keep, true, 255, 0xFFFFFFFFu},
        // Red only is stored as every channel; 0.999 x 255 truncates to 254.
        {false, 4, 0, true, 6, 0.999f, 1, 0xFFu, true, incr, incr, false, 254, 0xFFFFFFFFu},
        // No colour writes stay 0; 0.5 gives 127; the back stencil follows the front.
        {true, 7, 1, false, 0, 0.5f, 2, 0u, true, incr, keep, true, 127, 0u},
        // References outside [0, 1] are clamped as GL clamps them; NaN is 0.
        {true, 1, 3, true, 2, 2.5f, 0, 0xFFFFFFFFu, false, keep, keep, true, 255, 0xFFFFFFFFu},
        {true, 1, 3, true, 2, -0.5f, 0, 0xFFFFFFFFu, false, keep, keep, true, 0, 0xFFFFFFFFu},
        {true, 1, 3, true, 2, std::numeric_limits<float>::quiet_NaN(), 0, 0xFFFFFFFFu, false, keep, keep, true, 0,
         0xFFFFFFFFu},
        {true, 1, 3, true, 2, 1.0e30f, 0, 0xFFFFFFFFu, false, keep, keep, true, 255, 0xFFFFFFFFu},
    };
    for (const TModeCase& c : cases) {
        const TPixelMode mode = Build(c);
        // The zeros matter: a flag fills one byte of its four, leaving bytes 17 to 19 after the
        // flag at 16, and bytes 0 to 3 are not written at all, yet the whole 92 bytes enter the
        // CRC.
        uint8_t image[92] = {};
        image[4] = c.depthWrite;
        Word(image, 8, c.depthFunction);
        Word(image, 12, c.blend);
        image[16] = c.alphaTest;
        Word(image, 20, c.alphaFunction);
        Word(image, 24, c.storedReference);
        Word(image, 28, c.cull);
        Word(image, 32, c.storedMask);
        image[36] = c.stencilTest;
        Stencil(image, 40, c.front);
        // The front state again: the third row passes keep for the back and must still give the
        // key of incr on both faces.
        Stencil(image, 64, c.front);
        image[88] = c.fog;
        // zlib inverts the start value on entry and the result on exit, so 0xFFFFFFFF makes the
        // register start at 0 and not at the usual all ones.
        const uint32_t expected = uint32_t(crc32(0xFFFFFFFFul, image, sizeof image));
        EXPECT_EQ(mode.mKey, expected) << "key of the mode with blend " << c.blend;
        EXPECT_EQ(mode.mAlphaReference, c.storedReference);
        EXPECT_EQ(mode.mColorMask, c.storedMask);
        EXPECT_EQ(mode.mBackStencil, mode.mFrontStencil) << "one stencil state for both faces";
        EXPECT_EQ(Build(c).mKey, mode.mKey) << "equal arguments, equal keys";
    }
    // Rows are used by position here: row 0 must stay the default mode.
    EXPECT_EQ(TPixelMode::Default().mKey, Build(cases[0]).mKey);
    EXPECT_NE(Build(cases[1]).mKey, Build(cases[2]).mKey);
}

TEST(GraphicsIdentifiers, NamesAreTheInternedItemsOfTheirTexts) {
    using THStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
    EXPECT_EQ(vdl::gal::gid_Texture, THStr("TEXTURE")) << "compared without regard to letter case";
    EXPECT_EQ(vdl::gal::gid_SizeX, THStr("sizex")) << "a lower-case resource key reads like SizeX";
    EXPECT_EQ(vdl::gal::gid_Eye, THStr("Eye")) << "another table's Eye is the same item";
    EXPECT_STREQ(vdl::gal::gid_Incr_Wrap.GetText(), "Incr_Wrap");
    std::set<const void*> items;
    std::set<std::string> texts;
    for (auto* id = vdl::krt::StaticHashString<vdl::krt::CHStrMgrNS>::sHead(); id != nullptr; id = id->GetNext()) {
        std::string text = id->GetConstantText();
        for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // An item goes in only with the first use of its lower-case text. Two different texts
        // sharing an item would leave items smaller than texts; a repeated text, such as a second
        // Eye, counts once.
        if (texts.insert(text).second) items.insert(id->GetItem());
    }
    EXPECT_EQ(texts.size(), items.size()) << "distinct texts give distinct items";
    EXPECT_GE(texts.size(), size_t(vdl::gal::kGIDCount));
}
