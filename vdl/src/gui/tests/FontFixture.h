// Hand-built font resources for the font tests: glyphs given as alpha levels
// per pixel are coded into the font's bit stream and laid out with the
// editable resource, then bound from an unmanaged binary resource.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dtl/CRefPtr.h"
#include "gui/CFont.h"
#include "krt/strings/HashString.h"
#include "res/BinArray.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "res/ResFile.h"
#include "res/resFileId.h"

namespace guitest {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// Turns a font described in plain structs into a binary font resource, either bound to a live font
// or saved to a path. Glyph pixels are packed one after another into a single bit stream, while
// codes, sizes and positions go into parallel arrays with one entry per glyph. Both routes lay out
// an editable resource and binarize it before they bind or save. Tests can drop, swap or add keys
// on the way.
struct Glyph {
    uint16_t code = 0;
    int8_t ox = 0, oy = 0;
    uint8_t w = 0, h = 0;
    int8_t adv = 0;
    // w * h alpha levels, rows from the top: 0, 0x40, 0x70, 0xA0, 0xD0 or 0xFF.
    std::vector<uint8_t> alpha;
};

struct Kern {
    uint16_t first, second;
    int16_t amount;
};

struct Icon {
    uint8_t w = 0, h = 0;
    std::vector<uint16_t> pixels;
};

// Appends the prefix code of one pixel, least significant bit first.
inline void PutPixel(std::vector<uint8_t>& data, uint64_t& bit, uint8_t alpha) {
    // Adds a zero byte when the bit index runs past the buffer, so only set bits need writing.
    // From bit 0, 0xFF then 0x40 write 1,0 and 1,1,0,0: the byte is 0x0D and bit ends at 6.
    auto put = [&](unsigned b) {
        if ((bit >> 3) >= data.size()) data.push_back(0);
        if (b) data[bit >> 3] |= uint8_t(1u << (bit & 7));
        ++bit;
    };
    switch (alpha) {
        case 0: put(0); break;
        case 0xFF: put(1), put(0); break;
        case 0x40: put(1), put(1), put(0), put(0); break;
        case 0x70: put(1), put(1), put(0), put(1); break;
        case 0xA0: put(1), put(1), put(1), put(0); break;
        // Any level outside the six also lands here and is coded as 0xD0.
        default: put(1), put(1), put(1), put(1); break;  // 0xD0
    }
}

struct FontSpec {
    std::vector<Glyph> glyphs;
    std::vector<Kern> kerning;
    bool withKerning = false;
    std::vector<Icon> icons;
    bool withIcons = false;
    int height = 16, ascender = 12, descender = 3;
    // Keys ("data", "glyphs.codes", "metrics.ascender", ...) left out, or
    // laid out with another value.
    std::set<std::string> omit;
    std::map<std::string, std::function<vdl::res::EditResRef(vdl::res::EditRes&)>> replace;
    // Applied to the root dictionary after the standard keys are laid out.
    std::function<void(vdl::res::EditRes&, vdl::res::EditResRef root, vdl::res::EditResRef glyphs)> edit;

    void Write(vdl::res::EditRes& res) const {
        using vdl::res::BinArray;
        using vdl::res::EditResRef;
        std::vector<uint16_t> codes;
        std::vector<int8_t> ox, oy, adv;
        std::vector<uint8_t> w, h;
        std::vector<uint32_t> offsets;
        std::vector<uint8_t> data;
        uint64_t bit = 0;
        for (const Glyph& g : glyphs) {
            codes.push_back(g.code);
            ox.push_back(g.ox);
            oy.push_back(g.oy);
            w.push_back(g.w);
            h.push_back(g.h);
            adv.push_back(g.adv);
            // Offsets count bits, not bytes, and a glyph may start mid-byte. In FixedMetricFont
            // the space and the asterisk both start at 0; nine solid pixels of two bits put 'a' at
            // 18, and its 35 pixels put 'b' at 88.
            offsets.push_back(uint32_t(bit));
            // Missing levels count as 0 and surplus ones are ignored, so the stream always covers
            // w * h pixels.
            for (size_t i = 0; i < size_t(g.w) * g.h; ++i) PutPixel(data, bit, i < g.alpha.size() ? g.alpha[i] : 0);
        }
        // A font without pixels still gets one byte, so the "data" array is never empty.
        if (data.empty()) data.push_back(0);
        keep.clear();
        // Copies the bytes into keep, since the BinArray is given a pointer and the local vectors
        // end with this call. When keep grows, its inner vectors move but their buffers do not, so
        // earlier pointers stay valid.
        auto bin = [&](const void* p, uint32_t size, uint32_t n) {
            keep.emplace_back(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size_t(size) * n);
            return BinArray{keep.back().data(), size, n};
        };
        auto put = [&](EditResRef dict, const std::string& key, const auto& value) {
            // The section prefix only serves omit and replace: "glyphs.codes" is stored as
            // "codes". Without a dot, npos + 1 wraps to 0 and the whole key stays. A key in both
            // omit and replace is left out.
            const std::string name = key.substr(key.find('.') + 1);
            if (omit.count(key)) return;
            auto r = replace.find(key);
            if (r != replace.end()) {
                dict.AddPair(TStr(name.c_str()), r->second(res));
            } else {
                dict.AddPair(TStr(name.c_str()), value);
            }
        };
        const uint32_t n = uint32_t(glyphs.size());
        EditResRef root = res.GetRoot();
        EditResRef gd = res.Create(vdl::res::eDict);
        put(gd, "glyphs.count", int(n));
        if (n != 0) {
            put(gd, "glyphs.codes", bin(codes.data(), 2, n));
            put(gd, "glyphs.offsetsx", bin(ox.data(), 1, n));
            put(gd, "glyphs.offsetsy", bin(oy.data(), 1, n));
            put(gd, "glyphs.widths", bin(w.data(), 1, n));
            put(gd, "glyphs.heights", bin(h.data(), 1, n));
            put(gd, "glyphs.advances", bin(adv.data(), 1, n));
            put(gd, "glyphs.dataoffsets", bin(offsets.data(), 4, n));
        }
        if (withKerning && !kerning.empty()) {
            std::vector<uint8_t> records;
            for (const Kern& k : kerning) {
                const uint16_t amount = uint16_t(k.amount);
                // Low byte first whatever the host order, with the last two bytes 0. An amount of
                // -2 becomes 0xFFFE and is stored as FE FF.
                const uint8_t r[8] = {uint8_t(k.first),  uint8_t(k.first >> 8), uint8_t(k.second),
                                      uint8_t(k.second >> 8), uint8_t(amount), uint8_t(amount >> 8), 0, 0};
                records.insert(records.end(), r, r + 8);
            }
            put(gd, "glyphs.kerning", bin(records.data(), 8, uint32_t(kerning.size())));
        }
        put(root, "glyphs", gd);
        EditResRef md = res.Create(vdl::res::eDict);
        put(md, "metrics.height", height);
        put(md, "metrics.ascender", ascender);
        put(md, "metrics.descender", descender);
        put(root, "metrics", md);
        if (withIcons) {
            std::vector<uint16_t> sizes, pixels;
            for (const Icon& i : icons) {
                // Width in the low byte, height in the high one: 16 x 8 gives 0x0810.
                sizes.push_back(uint16_t(i.w | (i.h << 8)));
                pixels.insert(pixels.end(), i.pixels.begin(), i.pixels.end());
            }
            EditResRef id = res.Create(vdl::res::eDict);
            // Added without put, so omit and replace reach only the "icons" dictionary as a whole.
            if (!sizes.empty()) id.AddPair(TStr("sizes"), bin(sizes.data(), 2, uint32_t(sizes.size())));
            if (!pixels.empty()) id.AddPair(TStr("data"), bin(pixels.data(), 2, uint32_t(pixels.size())));
            put(root, "icons", id);
        }
        put(root, "data", bin(data.data(), 1, uint32_t(data.size())));
        if (edit) edit(res, root, gd);
    }
    // Buffers behind the arrays of the latest Write, mutable because Write is const. The next
    // Write clears them, so finish with one resource before writing the same spec again.
    mutable std::vector<std::vector<uint8_t>> keep;
};

// A binary font resource and a font bound to it.
struct BuiltFont {
    // Declared before font so that it is destroyed after it, as the font is bound to this
    // resource.
    vdl::res::CUnmanagedRes res;
    vdl::dtl::CRefPtr<vdl::gui::CFont> font;
    bool ok = false;

    explicit BuiltFont(const FontSpec& spec) {
        vdl::res::EditRes edit(vdl::res::Dict{});
        spec.Write(edit);
        // Failing here leaves font null; a failed Init leaves a font but ok is still false. Check
        // ok before using the operators below.
        if (!edit.Binarize(res)) return;
        font = new vdl::gui::CFont();
        ok = font->Init(vdl::res::CResLock(&res));
    }
    vdl::gui::CFont& operator*() const { return *font; }
    vdl::gui::CFont* operator->() const { return font.Get(); }
};

// `spec` written as an uncompressed binary font resource at `path`.
inline bool SaveFont(const FontSpec& spec, const std::string& path) {
    vdl::res::EditRes edit(vdl::res::Dict{});
    spec.Write(edit);
    vdl::res::CUnmanagedRes res;
    return edit.Binarize(res) &&
           vdl::res::SaveRes(vdl::resFileId(path.c_str()), res, vdl::res::eCompressionNone, true);
}

// A solid glyph: every pixel at `alpha`.
inline Glyph Solid(uint16_t code, uint8_t w, uint8_t h, int8_t ox, int8_t oy, int8_t adv, uint8_t alpha = 0xFF) {
    Glyph g;
    g.code = code;
    g.w = w;
    g.h = h;
    g.ox = ox;
    g.oy = oy;
    g.adv = adv;
    g.alpha.assign(size_t(w) * h, alpha);
    return g;
}

// The fixed-metric font: solid letters a-z 5 x 7 and A-Z 5 x 9, all with
// advance 6, a space of advance 3, an asterisk 3 x 3 with advance 4, line
// height 10.
inline FontSpec FixedMetricFont() {
    FontSpec s;
    s.height = 10;
    s.ascender = 9;
    s.descender = 2;
    s.glyphs.push_back(Solid(' ', 0, 0, 0, 0, 3));
    s.glyphs.push_back(Solid('*', 3, 3, 0, 7, 4));
    for (char c = 'a'; c <= 'z'; ++c) s.glyphs.push_back(Solid(uint16_t(c), 5, 7, 0, 7, 6));
    // Write keeps the order of this list, so the codes do not ascend: 'A' (65) follows 'z' (122).
    for (char c = 'A'; c <= 'Z'; ++c) s.glyphs.push_back(Solid(uint16_t(c), 5, 9, 0, 9, 6));
    return s;
}

}  // namespace guitest
