// Binds arbitrary bytes as a font resource file. A refused font must answer
// nothing; an accepted one must answer every query and draw a run into a
// bounded buffer without reading or writing outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gui/CFont.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

// Parses the input in memory, with no file involved, and skips anything above 1 MiB. The resource
// is declared before the font, so the font is destroyed first, while the data it was bound to
// still exists.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    if (size > (1u << 20)) return 0;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::LoadRes(&in, res)) return 0;
    vdl::dtl::CRefPtr<vdl::gui::CFont> font(new vdl::gui::CFont());
    if (!font->Init(vdl::res::CResLock(&res))) {
        if (font->HasChar('a') || font->GetGlyphCount() != 0 || font->mLineHeight != 0) std::abort();
        return 0;
    }
    // Mixes UTF-8 sequences of one to four bytes and ends with a lone lead byte, so decoding has
    // to stop at the terminator.
    static const char kRun[] = "AV Wa \xC3\xA9\xE2\x82\xAC\xE2\x80\xA6\xEE\x80\x80\xEE\x80\x81\xE3\x83\xBB\xF0\x9F\x98\x80\xC3";
    for (uint32_t code = 0; code < 0x300; ++code) font->HasChar(code);
    for (uint32_t code = 0xE000; code < 0xE010; ++code) font->HasChar(code);
    const uint32_t n = font->GetGlyphCount();
    // Holds the largest glyph that passes the 255 by 255 check below, which is why that check must
    // come before GetCharData. The row pitch is the glyph's own width.
    static std::vector<uint32_t> glyph(255 * 255);
    for (uint32_t g = 0; g < n && g < 512; ++g) {
        const uint32_t code = font->GetGlyphCode(g);
        char utf8[4] = {0, 0, 0, 0};
        // Encodes the code as zero-terminated UTF-8, since the font is queried by text. For
        // example, 0x20AC becomes E2 82 AC.
        if (code < 0x80) {
            utf8[0] = char(code);
        } else if (code < 0x800) {
            utf8[0] = char(0xC0 | (code >> 6));
            utf8[1] = char(0x80 | (code & 0x3F));
        } else {
            utf8[0] = char(0xE0 | (code >> 12));
            utf8[1] = char(0x80 | ((code >> 6) & 0x3F));
            utf8[2] = char(0x80 | (code & 0x3F));
        }
        if (!font->IsValidChar(utf8)) continue;
        const int w = font->GetCharWidth(utf8);
        if (w > 255 || font->GetCharHeight(utf8) > 255) std::abort();
        font->GetCharData(utf8, glyph.data(), uint32_t(w), 0xFFFFFFFFu);
        font->GetCharOffsetX(utf8);
        font->GetCharOffsetY(utf8);
    }
    font->GetMaxWidth();
    font->GetMaxHeight();
    vdl::GVec2<int> mn, mx;
    int pen = 0;
    font->GetTextExtents(kRun, nullptr, 3, 4, mn, mx, pen);
    constexpr int W = 128, H = 96, ox = 40, oy = 60;
    static std::vector<uint32_t> buffer(W * H);
    // The pointer starts at pixel (40, 60) of the 128 by 96 buffer, so the clip is shifted to
    // match: x runs from -40 to 87 and y from -60 to 35, exactly the buffer's bounds.
    font->RenderTextRGBA32(kRun, nullptr, buffer.data() + oy * W + ox, W, vdl::GVec2<int>(-ox, -oy),
                           vdl::GVec2<int>(W - 1 - ox, H - 1 - oy), vdl::gal::TColor(1, 0.5f, 0.25f, 1));
    return 0;
}
