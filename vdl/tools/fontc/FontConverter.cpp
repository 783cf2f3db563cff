// vdl-fontc: converts a TrueType face at one pixel size into the GUI's bitmap
// font resource (glyph tables, six-level pixel code, kerning, icons).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/HashString.h"
#include "res/BinArray.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResIO.h"
#include "res/EditResRef.h"
#include "ToolMain.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

const char kUsage[] =
    "usage: vdl-fontc [--text] [--icons <icons text>] --size <pixels> --ranges <ranges> <face> <output>\n"
    "       vdl-fontc [--text] --list <fonts list> --faces <folder> --out <folder>\n"
    "       vdl-fontc --help\n"
    "\n"
    "Renders the glyphs of the code ranges (\"0x20-0x7E,0xA0-0xFF,0x20AC\"; code\n"
    "points up to 0xFFFF) that the TrueType face has, at the pixel size, into a\n"
    "font resource: glyphs in code-point order, coverage quantised to six levels\n"
    "(0, 0x40, 0x70, 0xA0, 0xD0, 0xFF; ties go to the lower level), the face's\n"
    "non-zero kerning between the first 256 glyphs, and the height, ascender and\n"
    "descender (positive) of the size. --icons adds the icons of a text resource\n"
    "with \"sizes\" and \"data\" (16-bit arrays), addressed from U+E000.\n"
    "\n"
    "--list converts every line of a fonts list into <out>/<name>.font; a line is\n"
    "  <name> <face file in --faces> <pixels> <ranges> [<icons text>]\n"
    "(icons relative to the list's folder; '#' starts a comment).\n"
    "--text writes the text form of the resource instead of the binary file.\n"
    "\n"
    "Values the format cannot hold (glyphs over 255 pixels, offsets or advances\n"
    "outside -128..127, 0xE000 glyphs or more) are errors. Output files are\n"
    "replaced whole, so a failed run leaves the previous file as it was.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  bad input or failed write (the message says which)\n"
    "  2  usage error\n";

struct TFontJob {
    std::string face;
    int pixels = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::string icons;
    std::string output;
    bool text = false;
};

// Nearest coverage level; ties go to the lower one.
uint8_t Quantise(uint8_t coverage) {
    static const uint8_t kLevels[6] = {0x00, 0x40, 0x70, 0xA0, 0xD0, 0xFF};
    uint8_t best = 0;
    int bestDistance = 256;
    for (uint8_t level : kLevels) {
        const int distance = std::abs(int(coverage) - int(level));
        if (distance < bestDistance) {
            best = level;
            bestDistance = distance;
        }
    }
    return best;
}

void PutBits(std::vector<uint8_t>& data, uint64_t& bit, uint8_t alpha) {
    auto put = [&](unsigned b) {
        if ((bit >> 3) >= data.size()) data.push_back(0);
        if (b) data[bit >> 3] |= uint8_t(1u << (bit & 7));
        ++bit;
    };
    switch (alpha) {
        case 0x00: put(0); break;
        case 0xFF: put(1); put(0); break;
        case 0x40: put(1); put(1); put(0); put(0); break;
        case 0x70: put(1); put(1); put(0); put(1); break;
        case 0xA0: put(1); put(1); put(1); put(0); break;
        default: put(1); put(1); put(1); put(1); break;
    }
}

bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || v > 0xFFFFFFFFul) return false;
    value = uint32_t(v);
    return true;
}

bool ParseRanges(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>& ranges, std::string& error) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t dash = item.find('-');
        uint32_t first, last;
        if (!ParseNumber(item.substr(0, dash), first) ||
            !ParseNumber(dash == std::string::npos ? item : item.substr(dash + 1), last) || first > last) {
            error = "bad code range \"" + item + "\"";
            return false;
        }
        if (last > 0xFFFFu) {
            error = "code range \"" + item + "\" leaves the Basic Multilingual Plane";
            return false;
        }
        ranges.emplace_back(first, last);
    }
    if (ranges.empty()) {
        error = "no code ranges";
        return false;
    }
    return true;
}

int Fail(const std::string& what, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", what.c_str(), message.c_str());
    return 1;
}

bool FitsS8(long v) { return v >= -128 && v <= 127; }

struct TGlyphOut {
    uint32_t code;
    FT_UInt index;
};

int Convert(FT_Library library, const TFontJob& job) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, job.face.c_str(), 0, &face) != 0) return Fail(job.face, "not a readable font face");
    struct TFaceGuard {
        FT_Face f;
        ~TFaceGuard() { FT_Done_Face(f); }
    } guard{face};
    if (job.pixels <= 0 || job.pixels > 255 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(job.pixels)) != 0) {
        return Fail(job.face, "cannot be set to " + std::to_string(job.pixels) + " pixels");
    }

    // Every code point once, in code-point order.
    std::vector<uint32_t> codes;
    for (const auto& r : job.ranges) {
        for (uint32_t c = r.first; c <= r.second; ++c) codes.push_back(c);
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

    std::vector<uint16_t> outCodes;
    std::vector<int8_t> offX, offY, advances;
    std::vector<uint8_t> widths, heights;
    std::vector<uint32_t> dataOffsets;
    std::vector<uint8_t> data;
    std::vector<FT_UInt> faceIndex;
    uint64_t bit = 0;
    for (uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0) continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", code);
            return Fail(job.face, std::string("cannot render ") + hex);
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const long advance = slot->advance.x >> 6;
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", code);
        if (bitmap.width > 255 || bitmap.rows > 255) return Fail(job.face, std::string(hex) + ": larger than 255 pixels");
        if (!FitsS8(slot->bitmap_left) || !FitsS8(slot->bitmap_top) || !FitsS8(advance)) {
            return Fail(job.face, std::string(hex) + ": offset or advance outside -128..127");
        }
        if (bitmap.width * bitmap.rows != 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return Fail(job.face, std::string(hex) + ": not rendered as 8-bit coverage");
        }
        if (bit > 0xFFFFFFFFull) return Fail(job.face, "pixel data beyond 32-bit bit offsets");
        outCodes.push_back(uint16_t(code));
        offX.push_back(int8_t(slot->bitmap_left));
        offY.push_back(int8_t(slot->bitmap_top));
        advances.push_back(int8_t(advance));
        widths.push_back(uint8_t(bitmap.width));
        heights.push_back(uint8_t(bitmap.rows));
        dataOffsets.push_back(uint32_t(bit));
        faceIndex.push_back(index);
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const unsigned char* row = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
            for (unsigned c = 0; c < bitmap.width; ++c) PutBits(data, bit, Quantise(row[c]));
        }
    }
    const uint32_t n = uint32_t(outCodes.size());
    if (n >= 0xE000u) return Fail(job.face, "0xE000 glyphs or more");
    if (data.empty()) data.push_back(0);

    // Kerning between the first 256 glyphs, grouped by first index.
    std::vector<uint8_t> kerning;
    uint32_t kernCount = 0;
    if (FT_HAS_KERNING(face)) {
        const uint32_t limit = std::min<uint32_t>(n, 256);
        for (uint32_t i = 0; i < limit; ++i) {
            for (uint32_t j = 0; j < limit; ++j) {
                FT_Vector delta;
                if (FT_Get_Kerning(face, faceIndex[i], faceIndex[j], FT_KERNING_DEFAULT, &delta) != 0) continue;
                const long amount = delta.x >> 6;
                if (amount == 0) continue;
                if (amount < -32768 || amount > 32767) return Fail(job.face, "kerning outside 16 bits");
                const uint16_t a = uint16_t(int16_t(amount));
                const uint8_t record[8] = {uint8_t(i), uint8_t(i >> 8), uint8_t(j), uint8_t(j >> 8),
                                           uint8_t(a), uint8_t(a >> 8), 0, 0};
                kerning.insert(kerning.end(), record, record + 8);
                ++kernCount;
            }
        }
    }

    vdl::res::EditRes out(vdl::res::Dict{});
    vdl::res::EditResRef root = out.GetRoot();
    vdl::res::EditResRef glyphs = out.Create(vdl::res::eDict);
    glyphs.AddPair(TStr("count"), int(n));
    if (n != 0) {
        glyphs.AddPair(TStr("codes"), vdl::res::BinArray{outCodes.data(), 2, n});
        glyphs.AddPair(TStr("offsetsx"), vdl::res::BinArray{offX.data(), 1, n});
        glyphs.AddPair(TStr("offsetsy"), vdl::res::BinArray{offY.data(), 1, n});
        glyphs.AddPair(TStr("widths"), vdl::res::BinArray{widths.data(), 1, n});
        glyphs.AddPair(TStr("heights"), vdl::res::BinArray{heights.data(), 1, n});
        glyphs.AddPair(TStr("advances"), vdl::res::BinArray{advances.data(), 1, n});
        glyphs.AddPair(TStr("dataoffsets"), vdl::res::BinArray{dataOffsets.data(), 4, n});
    }
    if (kernCount != 0) glyphs.AddPair(TStr("kerning"), vdl::res::BinArray{kerning.data(), 8, kernCount});
    root.AddPair(TStr("glyphs"), glyphs);
    vdl::res::EditResRef metrics = out.Create(vdl::res::eDict);
    metrics.AddPair(TStr("height"), int(face->size->metrics.height >> 6));
    metrics.AddPair(TStr("ascender"), int(face->size->metrics.ascender >> 6));
    metrics.AddPair(TStr("descender"), int(-(face->size->metrics.descender >> 6)));
    root.AddPair(TStr("metrics"), metrics);

    vdl::res::CUnmanagedRes iconRes;
    if (!job.icons.empty()) {
        std::ifstream file(job.icons, std::ios::binary);
        if (!file) return Fail(job.icons, "cannot read the file");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
        vdl::res::CTextParser::TError error;
        if (!vdl::res::CTextParser::Load(&in, iconRes, &error)) {
            return Fail(job.icons + ":" + std::to_string(error.mLine) + ":" + std::to_string(error.mColumn),
                        error.mMessage);
        }
        const vdl::res::CResLock lock(&iconRes);
        const vdl::res::BinArray sizes = lock(TStr("sizes")).AsBinArray(vdl::res::BinArray());
        const vdl::res::BinArray pixels = lock(TStr("data")).AsBinArray(vdl::res::BinArray());
        if (sizes.mData == nullptr || sizes.mElemSize != 2 || pixels.mData == nullptr || pixels.mElemSize != 2) {
            return Fail(job.icons, "needs \"sizes\" and \"data\" arrays of 16-bit elements");
        }
        uint64_t needed = 0;
        const uint8_t* s = static_cast<const uint8_t*>(sizes.mData);
        for (uint32_t k = 0; k < sizes.mCount; ++k) needed += uint64_t(s[2 * k]) * s[2 * k + 1];
        if (needed != pixels.mCount) {
            return Fail(job.icons, "\"data\" holds " + std::to_string(pixels.mCount) + " pixels, the sizes need " +
                                       std::to_string(needed));
        }
        vdl::res::EditResRef icons = out.Create(vdl::res::eDict);
        icons.AddPair(TStr("sizes"), sizes);
        icons.AddPair(TStr("data"), pixels);
        root.AddPair(TStr("icons"), icons);
    }
    root.AddPair(TStr("data"), vdl::res::BinArray{data.data(), 1, uint32_t(data.size())});

    vdl::krt::CDynamicMemOutputStream stream(256 * 1024);
    const bool encoded = job.text ? vdl::res::CTextParser::Save(&stream, out.GetRoot())
                                  : vdl::res::SaveRes(&stream, out, vdl::res::eCompressionNone, false);
    if (!encoded) return Fail(job.output, "cannot encode the resource");
    if (vdltool::IsFolder(job.output)) return Fail(job.output, "is a folder");
    std::string error;
    if (!vdltool::WriteFileAtomically(job.output, stream.GetData(), stream.GetSize(), error)) {
        return Fail("vdl-fontc", error);
    }
    return 0;
}

int ConvertList(FT_Library library, const std::string& list, const std::string& faces, const std::string& outFolder,
                bool text) {
    std::ifstream file(list);
    if (!file) return Fail(list, "cannot read the file");
    if (!vdltool::IsFolder(outFolder)) return Fail(outFolder, "not a folder");
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::stringstream in(line);
        std::vector<std::string> words;
        std::string word;
        while (in >> word) words.push_back(word);
        if (words.empty()) continue;
        const std::string where = list + ":" + std::to_string(number);
        TFontJob job;
        uint32_t pixels = 0;
        std::string error;
        if (words.size() < 4 || words.size() > 5 || !ParseNumber(words[2], pixels) || pixels > 255) {
            return Fail(where, "expected <name> <face> <pixels> <ranges> [<icons>]");
        }
        if (words[0].find('/') != std::string::npos || words[0][0] == '.') return Fail(where, "bad font name");
        if (!ParseRanges(words[3], job.ranges, error)) return Fail(where, error);
        job.face = faces + "/" + words[1];
        job.pixels = int(pixels);
        if (words.size() == 5) job.icons = vdltool::FolderOf(list) + words[4];
        job.output = outFolder + "/" + words[0] + ".font";
        job.text = text;
        if (Convert(library, job) != 0) return 1;
    }
    return 0;
}

int Run(int argc, char** argv) {
    TFontJob job;
    std::string list, faces, outFolder, size, ranges;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--text") {
            job.text = true;
        } else if (arg == "--icons") {
            ok = value(job.icons);
        } else if (arg == "--size") {
            ok = value(size);
        } else if (arg == "--ranges") {
            ok = value(ranges);
        } else if (arg == "--list") {
            ok = value(list);
        } else if (arg == "--faces") {
            ok = value(faces);
        } else if (arg == "--out") {
            ok = value(outFolder);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "vdl-fontc: unknown option %s\n\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            args.push_back(arg);
        }
        if (!ok) {
            std::fprintf(stderr, "vdl-fontc: %s needs a value\n\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return Fail("vdl-fontc", "cannot start FreeType");
    struct TLibraryGuard {
        FT_Library l;
        ~TLibraryGuard() { FT_Done_FreeType(l); }
    } guard{library};
    if (!list.empty()) {
        if (faces.empty() || outFolder.empty() || !args.empty() || !size.empty() || !ranges.empty() ||
            !job.icons.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return ConvertList(library, list, faces, outFolder, job.text);
    }
    uint32_t pixels = 0;
    if (args.size() != 2 || size.empty() || ranges.empty() || !faces.empty() || !outFolder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!ParseNumber(size, pixels) || pixels == 0 || pixels > 255) {
        std::fprintf(stderr, "vdl-fontc: --size takes 1 to 255 pixels\n");
        return 2;
    }
    std::string error;
    if (!ParseRanges(ranges, job.ranges, error)) {
        std::fprintf(stderr, "vdl-fontc: %s\n", error.c_str());
        return 2;
    }
    job.pixels = int(pixels);
    job.face = args[0];
    job.output = args[1];
    return Convert(library, job);
}

}  // namespace

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings("vdl-fontc", Run, argc, argv); }
