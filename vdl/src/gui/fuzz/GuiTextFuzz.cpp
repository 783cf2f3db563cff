// Lays out and renders arbitrary bytes as a text with a fuzzed box,
// alignment and effect, on a small hand-laid font; asks the position of
// every byte. Chunking must end and every write stay inside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/strings/HashString.h"
#include "res/BinArray.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// Glyphs for ' ', 'a'..'e', U+00E9 and U+0416: solid boxes of varied sizes.
struct TFuzzFont {
    // The font is initialised from a lock on this resource. Members are destroyed in reverse
    // order, so declaring the resource first keeps it alive until the font reference is gone.
    vdl::res::CUnmanagedRes res;
    vdl::dtl::CRefPtr<vdl::gui::CFont> font{new vdl::gui::CFont()};
    TFuzzFont() {
        // The tables below run in parallel: index g describes the same glyph in each. The codes
        // are in ascending order.
        const uint16_t codes[] = {' ', 'a', 'b', 'c', 'd', 'e', 0xE9, 0x416};
        const uint8_t widths[] = {0, 3, 5, 9, 1, 20, 4, 6};
        const uint8_t heights[] = {0, 5, 7, 3, 9, 2, 8, 6};
        const int8_t ox[] = {0, 0, -1, 1, 0, -3, 0, 2};
        const int8_t oy[] = {0, 5, 7, 3, 9, 1, 8, 6};
        const int8_t adv[] = {3, 4, 6, 10, 2, 18, 5, 7};
        uint32_t offsets[8];
        std::vector<uint8_t> bits;
        uint32_t bit = 0;
        for (int g = 0; g < 8; ++g) {
            // Offsets count bits, not bytes, at two bits a pixel. The space has no pixels, so 'a'
            // also starts at 0; its 3 by 5 box takes 30 bits, so 'b' starts at 30 and, after 35
            // more pixels, 'c' at 100.
            offsets[g] = bit;
            for (int p = 0; p < widths[g] * heights[g]; ++p, bit += 2) {
                // A byte is appended when the bit index first enters it. The index stays even, so
                // a pixel's pair never straddles two bytes.
                if ((bit >> 3) + 1 > bits.size()) bits.push_back(0);
                bits[bit >> 3] |= uint8_t(1u << (bit & 7));  // "1 0": opaque
            }
        }
        // The glyphs take 388 bits, which fill 49 bytes, so this leaves one zero byte after the
        // last of them.
        bits.push_back(0);
        vdl::res::EditRes edit(vdl::res::Dict{});
        vdl::res::EditResRef g = edit.Create(vdl::res::eDict);
        g.AddPair(TStr("count"), 8);
        // The numbers after each pointer are the element size in bytes and the element count, so
        // they must follow the type and length of the array.
        g.AddPair(TStr("codes"), vdl::res::BinArray{codes, 2, 8});
        g.AddPair(TStr("widths"), vdl::res::BinArray{widths, 1, 8});
        g.AddPair(TStr("heights"), vdl::res::BinArray{heights, 1, 8});
        g.AddPair(TStr("offsetsx"), vdl::res::BinArray{ox, 1, 8});
        g.AddPair(TStr("offsetsy"), vdl::res::BinArray{oy, 1, 8});
        g.AddPair(TStr("advances"), vdl::res::BinArray{adv, 1, 8});
        g.AddPair(TStr("dataoffsets"), vdl::res::BinArray{offsets, 4, 8});
        edit.GetRoot().AddPair(TStr("glyphs"), g);
        vdl::res::EditResRef m = edit.Create(vdl::res::eDict);
        m.AddPair(TStr("height"), 12);
        m.AddPair(TStr("ascender"), 9);
        m.AddPair(TStr("descender"), 3);
        edit.GetRoot().AddPair(TStr("metrics"), m);
        edit.GetRoot().AddPair(TStr("data"), vdl::res::BinArray{bits.data(), 1, uint32_t(bits.size())});
        // The tree has to be complete here: the font reads the binary form written into the
        // resource, not the editable one.
        edit.Binarize(res);
        font->Init(vdl::res::CResLock(&res));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    // The font's constructor makes hashed strings, so it must run after the string manager is
    // started above.
    static TFuzzFont fuzzFont;
    if (size < 4 || size > 4096) return 0;
    // The first two bytes form a little-endian number, which makes the box range from -64 to
    // 65471. Bytes 0x40 0x00 give a box of exactly 0, and smaller values a negative one.
    const int box = int(data[0] | (data[1] << 8)) - 64;
    const auto alignment = vdl::gui::ETextAlignment(data[2] % 4);
    const auto effect = vdl::gui::ETextEffect(data[3] % 6);
    const char* text = reinterpret_cast<const char*>(data + 4);
    vdl::gui::CText laid;
    // The text goes in as a begin and end pair because the input carries no terminator; with a
    // size of 4 the range is empty.
    laid.Init(text, text + (size - 4), nullptr, fuzzFont.font, vdl::gal::TColor(1, 1, 1, 1), effect, alignment,
              vdl::GVec2<int>(box, 0));
    constexpr uint32_t W = 256, H = 128;
    // The buffer is static and not cleared, so each text is drawn over the pixels of earlier ones.
    static std::vector<uint32_t> buffer(W * H);
    laid.Render(buffer.data(), W, vdl::GVec2<int>(int(W), int(H)));
    vdl::GVec2<int> tl, br;
    // The walk uses the laid-out object's own text, not the input, and ends at its first zero
    // byte.
    for (const char* p = laid.GetText(); *p != 0; ++p) laid.GetCharacterPosition(p, &tl, &br);
    // The byte that picks the alignment by its low two bits also switches this part on by its top
    // bit, so the two vary independently: 130 gives alignment 2 with the stroke calls.
    if (data[2] >= 128) {
        static std::vector<uint32_t> texture(64 * 64);
        vdl::gui::CTextGen::Stroke(texture.data(), 64, 64, 0x123456);
        vdl::gui::CTextGen::StrokeDown(texture.data(), 64, 64);
    }
    return 0;
}
