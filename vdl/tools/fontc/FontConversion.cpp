#include "FontConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "krt/streams/Streams.h"
#include "krt/strings/HashString.h"
#include "res/BinArray.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditResRef.h"

namespace vdltool {

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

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

bool FitsS8(long v) { return v >= -128 && v <= 127; }

bool Refuse(std::string& error, const std::string& reason) {
    error = reason;
    return false;
}

struct TGlyphOut {
    uint32_t code;
    FT_UInt index;
};

}  // namespace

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

bool ParseFontListLine(const std::string& text, TFontListLine& line, std::string& error) {
    std::string kept = text;
    const size_t hash = kept.find('#');
    if (hash != std::string::npos) kept.erase(hash);
    std::stringstream in(kept);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    line = TFontListLine();
    if (words.empty()) return true;
    line.used = true;
    uint32_t pixels = 0;
    if (words.size() < 4 || words.size() > 5 || !ParseNumber(words[2], pixels) || pixels > 255) {
        return Refuse(error, "expected <name> <face> <pixels> <ranges> [<icons>]");
    }
    if (words[0].find('/') != std::string::npos || words[0][0] == '.') return Refuse(error, "bad font name");
    if (!ParseRanges(words[3], line.ranges, error)) return false;
    line.name = words[0];
    line.face = words[1];
    line.pixels = int(pixels);
    if (words.size() == 5) line.icons = words[4];
    return true;
}

bool BuildFontResource(FT_Face face, const TFontJob& job, vdl::res::EditRes& out, std::vector<uint8_t>& data,
                       std::string& error) {
    if (job.pixels <= 0 || job.pixels > 255 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(job.pixels)) != 0) {
        return Refuse(error, "cannot be set to " + std::to_string(job.pixels) + " pixels");
    }
    data.clear();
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
    std::vector<FT_UInt> faceIndex;
    uint64_t bit = 0;
    for (uint32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0) continue;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", code);
            return Refuse(error, std::string("cannot render ") + hex);
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const long advance = slot->advance.x >> 6;
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", code);
        if (bitmap.width > 255 || bitmap.rows > 255) return Refuse(error, std::string(hex) + ": larger than 255 pixels");
        if (!FitsS8(slot->bitmap_left) || !FitsS8(slot->bitmap_top) || !FitsS8(advance)) {
            return Refuse(error, std::string(hex) + ": offset or advance outside -128..127");
        }
        if (bitmap.width * bitmap.rows != 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return Refuse(error, std::string(hex) + ": not rendered as 8-bit coverage");
        }
        if (bit > 0xFFFFFFFFull) return Refuse(error, "pixel data beyond 32-bit bit offsets");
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
    if (n >= 0xE000u) return Refuse(error, "0xE000 glyphs or more");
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
                if (amount < -32768 || amount > 32767) return Refuse(error, "kerning outside 16 bits");
                const uint16_t a = uint16_t(int16_t(amount));
                const uint8_t record[8] = {uint8_t(i), uint8_t(i >> 8), uint8_t(j), uint8_t(j >> 8),
                                           uint8_t(a), uint8_t(a >> 8), 0, 0};
                kerning.insert(kerning.end(), record, record + 8);
                ++kernCount;
            }
        }
    }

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

    return true;
}

bool AddIcons(const std::string& text, vdl::res::EditRes& out, std::string& error) {
    vdl::res::CUnmanagedRes iconRes;
    vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
    vdl::res::CTextParser::TError parseError;
    if (!vdl::res::CTextParser::Load(&in, iconRes, &parseError)) {
        return Refuse(error, std::to_string(parseError.mLine) + ":" + std::to_string(parseError.mColumn) + ": " +
                                   parseError.mMessage);
    }
    const vdl::res::CResLock lock(&iconRes);
    const vdl::res::BinArray sizes = lock(TStr("sizes")).AsBinArray(vdl::res::BinArray());
    const vdl::res::BinArray pixels = lock(TStr("data")).AsBinArray(vdl::res::BinArray());
    if (sizes.mData == nullptr || sizes.mElemSize != 2 || pixels.mData == nullptr || pixels.mElemSize != 2) {
        return Refuse(error, "needs \"sizes\" and \"data\" arrays of 16-bit elements");
    }
    uint64_t needed = 0;
    const uint8_t* s = static_cast<const uint8_t*>(sizes.mData);
    for (uint32_t k = 0; k < sizes.mCount; ++k) needed += uint64_t(s[2 * k]) * s[2 * k + 1];
    if (needed != pixels.mCount) {
        return Refuse(error, "\"data\" holds " + std::to_string(pixels.mCount) + " pixels, the sizes need " +
                                   std::to_string(needed));
    }
    vdl::res::EditResRef icons = out.Create(vdl::res::eDict);
    icons.AddPair(TStr("sizes"), sizes);
    icons.AddPair(TStr("data"), pixels);
    out.GetRoot().AddPair(TStr("icons"), icons);
    return true;
}

}  // namespace vdltool
