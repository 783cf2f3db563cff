// vdl-fontc's faces are outside input: any bytes that FreeType opens as a
// face convert into a font resource or are refused with a reason, and a
// resource made holds one glyph table entry per glyph, each inside the
// format's limits, whose pixel code fits the data. The first byte picks the
// size (1 to 64 pixels); the Latin-1 range is converted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FontConversion.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/strings/HashString.h"
#include "res/BinArray.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace {

FT_Library gLibrary = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    if (FT_Init_FreeType(&gLibrary) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 256 * 1024) return 0;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(gLibrary, data + 1, FT_Long(size - 1), 0, &face) != 0) return 0;
    vdltool::TFontJob job;
    job.pixels = 1 + data[0] % 64;
    job.ranges = {{0x20, 0x7E}, {0xA0, 0xFF}};
    vdl::res::EditRes out(vdl::res::Dict{});
    std::vector<uint8_t> pixels;
    std::string error;
    const bool built = vdltool::BuildFontResource(face, job, out, pixels, error);
    FT_Done_Face(face);
    if (!built) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (pixels.empty()) std::abort();  // at least the one byte the format wants
    vdl::res::CUnmanagedRes res;
    if (!out.Binarize(res)) std::abort();
    using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
    const vdl::res::CResLock root(&res);
    const vdl::res::CResLock glyphs = root(TStr("glyphs"));
    const int count = glyphs(TStr("count")).AsInt(-1);
    if (count < 0 || count > 0xE000 || !root(TStr("metrics")).IsOk()) std::abort();
    if (count == 0) return 0;
    for (const char* table : {"codes", "offsetsx", "offsetsy", "widths", "heights", "advances", "dataoffsets"}) {
        if (glyphs(TStr(table)).Size() != uint32_t(count)) std::abort();
    }
    // Each glyph's pixel code starts inside the data.
    const vdl::res::BinArray offsets = glyphs(TStr("dataoffsets")).AsBinArray(vdl::res::BinArray());
    const auto* words = static_cast<const uint8_t*>(offsets.mData);
    for (int i = 0; i < count; ++i) {
        const uint64_t bit = uint64_t(words[4 * i]) | uint64_t(words[4 * i + 1]) << 8 |
                             uint64_t(words[4 * i + 2]) << 16 | uint64_t(words[4 * i + 3]) << 24;
        if (bit > uint64_t(pixels.size()) * 8) std::abort();
    }
    return 0;
}
