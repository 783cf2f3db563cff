// Bitmap fonts against FreeType on the content's euro14 (DejaVu Sans, 14 px).
// Goals: glyph lookup at most the cost of FT_Get_Char_Index; drawing a run
// at most the cost of blitting FreeType's cached small bitmaps of the same
// run; layout plus drawing of a text texture well under a frame, beside
// HarfBuzz shaping with FreeType's cached bitmaps blitted at the shaped places.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H
#include <hb-ft.h>
#include <hb.h>

#include "TestPaths.h"
#include "dtl/CRefPtr.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "vdltest/TempDir.h"

namespace {

const char kLine[] = "The quick brown fox jumps over the lazy dog. AVATAR Wave, 12\xE2\x82\xAC \xC3\xA9t\xC3\xA9!";

struct Fonts {
    vdl::res::CUnmanagedRes res;
    vdl::dtl::CRefPtr<vdl::gui::CFont> font;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FTC_Manager manager = nullptr;
    FTC_SBitCache sbits = nullptr;
    FTC_CMapCache cmaps = nullptr;
    hb_font_t* shaper = nullptr;  // over `face` at 14 px
    std::vector<uint32_t> codes;  // of kLine

    static FT_Error Requester(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
        return FT_New_Face(library, VDL_BENCH_FACE, 0, face);
    }

    // FreeType's cache manager reads a field of its record that it never
    // sets (valgrind: a jump on an uninitialised value of FTC_Manager_New's
    // block in the cmap and sbit lookups); with heap garbage there the cache
    // flushed on every lookup and reloaded every glyph, making the anchors
    // some 27 times slower depending on what the process allocated before.
    // The library's blocks are therefore zero-filled.
    static void* ZeroAlloc(FT_Memory, long size) { return std::calloc(1, size_t(size)); }
    static void Free(FT_Memory, void* block) { std::free(block); }
    static void* Realloc(FT_Memory, long, long size, void* block) { return std::realloc(block, size_t(size)); }
    FT_MemoryRec_ memory{nullptr, ZeroAlloc, Free, Realloc};

    Fonts() {
        vdl::krt::CHStrMgr::Holder().Init();
        std::ifstream file(VDL_BENCH_FONT, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        vdl::res::LoadRes(&in, res);
        font = new vdl::gui::CFont();
        font->Init(vdl::res::CResLock(&res));
        FT_New_Library(&memory, &library);
        FT_Add_Default_Modules(library);
        FT_Set_Default_Properties(library);
        FT_New_Face(library, VDL_BENCH_FACE, 0, &face);
        FT_Set_Pixel_Sizes(face, 0, 14);
        FTC_Manager_New(library, 1, 1, 0, Requester, nullptr, &manager);
        FTC_SBitCache_New(manager, &sbits);
        FTC_CMapCache_New(manager, &cmaps);
        shaper = hb_ft_font_create_referenced(face);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(kLine);
        while (*p != 0) codes.push_back(vdl::gui::CFont::DecodeUTF8(p));
    }
};

Fonts& Shared() {
    static Fonts fonts;
    return fonts;
}

void BM_FontHasChar(benchmark::State& state) {
    Fonts& f = Shared();
    for (auto _ : state) {
        for (uint32_t c = 0x20; c < 0x180; ++c) benchmark::DoNotOptimize(f.font->HasChar(c));
    }
    state.SetItemsProcessed(state.iterations() * (0x180 - 0x20));
}
BENCHMARK(BM_FontHasChar);

void BM_FreeTypeCharIndex(benchmark::State& state) {
    Fonts& f = Shared();
    for (auto _ : state) {
        for (uint32_t c = 0x20; c < 0x180; ++c) benchmark::DoNotOptimize(FT_Get_Char_Index(f.face, c));
    }
    state.SetItemsProcessed(state.iterations() * (0x180 - 0x20));
}
BENCHMARK(BM_FreeTypeCharIndex);

// FreeType's cached charmap: the lookup a FreeType text renderer makes per
// character.
void BM_FreeTypeCMapCacheLookup(benchmark::State& state) {
    Fonts& f = Shared();
    for (uint32_t c = 0x20; c < 0x180; ++c) FTC_CMapCache_Lookup(f.cmaps, nullptr, -1, c);
    for (auto _ : state) {
        for (uint32_t c = 0x20; c < 0x180; ++c) benchmark::DoNotOptimize(FTC_CMapCache_Lookup(f.cmaps, nullptr, -1, c));
    }
    state.SetItemsProcessed(state.iterations() * (0x180 - 0x20));
}
BENCHMARK(BM_FreeTypeCMapCacheLookup);

constexpr int kW = 512, kH = 32, kOx = 2, kOy = 24;

// Rendered 14-pixel glyphs of the face, as FreeType's small-bitmap cache keys them.
FTC_ImageTypeRec SBitType() {
    FTC_ImageTypeRec type;
    type.face_id = nullptr;
    type.width = 0;
    type.height = 14;
    type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
    return type;
}

// `count` bytes of words and spaces.
std::string LoremText(size_t count) {
    std::string text;
    while (text.size() < count) text += "lorem ipsum dolor sit amet ";
    text.resize(count);
    return text;
}

void BM_FontRenderRun(benchmark::State& state) {
    Fonts& f = Shared();
    std::vector<uint32_t> buffer(kW * kH, 0);
    for (auto _ : state) {
        f.font->RenderTextRGBA32(kLine, nullptr, &buffer[kOy * kW + kOx], kW, vdl::GVec2<int>(-kOx, -kOy),
                                 vdl::GVec2<int>(kW - 1 - kOx, kH - 1 - kOy), vdl::gal::TColor(1, 1, 1, 1));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.codes.size()));
}
BENCHMARK(BM_FontRenderRun);

// FreeType's small-bitmap cache: look every glyph up, kern, and store its
// coverage into the RGBA32 buffer (replacing, as the bitmap font does).
void BM_FreeTypeSBitCacheBlit(benchmark::State& state) {
    Fonts& f = Shared();
    std::vector<uint32_t> buffer(kW * kH, 0);
    FTC_ImageTypeRec type = SBitType();
    const auto run = [&] {
        int pen = kOx;
        FT_UInt previous = 0;
        for (uint32_t code : f.codes) {
            const FT_UInt index = FTC_CMapCache_Lookup(f.cmaps, nullptr, -1, code);
            if (previous != 0) {
                FT_Vector delta;
                FT_Get_Kerning(f.face, previous, index, FT_KERNING_DEFAULT, &delta);
                pen += int(delta.x >> 6);
            }
            FTC_SBit sbit = nullptr;
            if (FTC_SBitCache_Lookup(f.sbits, &type, index, &sbit, nullptr) == 0 && sbit != nullptr) {
                for (int y = 0; y < sbit->height; ++y) {
                    uint32_t* row = &buffer[size_t(kOy - sbit->top + y) * kW + size_t(pen + sbit->left)];
                    const uint8_t* src = sbit->buffer + y * sbit->pitch;
                    for (int x = 0; x < sbit->width; ++x) {
                        if (src[x] != 0) row[x] = 0x00FFFFFFu | (uint32_t(src[x]) << 24);
                    }
                }
                pen += sbit->xadvance;
            }
            previous = index;
        }
        benchmark::DoNotOptimize(buffer.data());
    };
    // The cache's bitmaps are rendered before the clock runs, whichever
    // benchmark ran first.
    run();
    for (auto _ : state) run();
    state.SetItemsProcessed(state.iterations() * int64_t(f.codes.size()));
}
BENCHMARK(BM_FreeTypeSBitCacheBlit);

// Layout and drawing of N glyphs of text in a 1024 x 1024 buffer.
void BM_TextLayoutAndRender(benchmark::State& state) {
    Fonts& f = Shared();
    const std::string text = LoremText(size_t(state.range(0)));
    std::vector<uint32_t> buffer(1024 * 1024, 0);
    size_t lines = 0;
    const auto run = [&] {
        vdl::gui::CText laid;
        laid.Init(text.c_str(), text.c_str() + text.size() + 1, nullptr, f.font, vdl::gal::TColor(1, 1, 1, 1),
                  vdl::gui::eTextEffectNone, vdl::gui::eTextAlignLeft, vdl::GVec2<int>(1000, 0));
        laid.Render(buffer.data(), 1024, vdl::GVec2<int>(1024, 1024));
        benchmark::DoNotOptimize(buffer.data());
        lines = laid.GetLines().size();
    };
    // Warmed as its HarfBuzz anchor is.
    run();
    for (auto _ : state) run();
    state.counters["lines"] = double(lines);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextLayoutAndRender)->Arg(100)->Arg(1000)->Arg(10000);

// Stores a cached glyph's coverage with its pen at (penX, baseline) into the
// 1024 x 1024 RGBA32 buffer, rows and columns outside it left out.
void BlitSBit(const FTC_SBit sbit, int penX, int baseline, uint32_t* buffer) {
    for (int y = 0; y < sbit->height; ++y) {
        const int row = baseline - sbit->top + y;
        if (row < 0 || row >= 1024) continue;
        const uint8_t* src = sbit->buffer + y * sbit->pitch;
        for (int x = 0; x < sbit->width; ++x) {
            const int column = penX + sbit->left + x;
            if (src[x] != 0 && column >= 0 && column < 1024) {
                buffer[size_t(row) * 1024 + size_t(column)] = 0x00FFFFFFu | (uint32_t(src[x]) << 24);
            }
        }
    }
}

// The same N glyphs shaped by HarfBuzz, wrapped greedily at spaces into
// 1000-pixel lines and blitted from FreeType's small-bitmap cache: the
// shaping-library way of doing what BM_TextLayoutAndRender does. Second
// argument 0: HarfBuzz's default features (kerning, ligatures, contextual
// forms, mark placement); 1: kerning alone, what the bitmap font's layout
// does.
void BM_HarfBuzzShapeAndBlit(benchmark::State& state) {
    Fonts& f = Shared();
    const std::string text = LoremText(size_t(state.range(0)));
    std::vector<uint32_t> buffer(1024 * 1024, 0);
    FTC_ImageTypeRec type = SBitType();
    const int lineHeight = int(f.face->size->metrics.height >> 6);
    const int ascender = int(f.face->size->metrics.ascender >> 6);
    constexpr int kWidth = 1000;
    hb_buffer_t* shaped = hb_buffer_create();
    std::vector<hb_feature_t> features;
    if (state.range(1) == 1) {
        for (const char* off : {"-ccmp", "-locl", "-rlig", "-liga", "-clig", "-calt", "-mark", "-mkmk"}) {
            hb_feature_t feature;
            hb_feature_from_string(off, -1, &feature);
            features.push_back(feature);
        }
    }
    std::vector<int> penX, lineOf;
    size_t lines = 0;
    const auto run = [&] {
        hb_buffer_clear_contents(shaped);
        hb_buffer_add_utf8(shaped, text.data(), int(text.size()), 0, int(text.size()));
        hb_buffer_guess_segment_properties(shaped);
        hb_shape(f.shaper, shaped, features.data(), unsigned(features.size()));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaped, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shaped, &count);
        // Line breaks: a glyph passing the width moves its word (from the
        // glyph after the line's last space) to a new line.
        penX.resize(count);
        lineOf.resize(count);
        // Pen positions in 26.6 fixed point, rounded to pixels per glyph.
        int line = 0, x = 0;
        const auto place = [&](unsigned k) {
            penX[k] = (x + pos[k].x_offset + 32) >> 6;
            lineOf[k] = line;
            x += pos[k].x_advance;
        };
        unsigned wordStart = 0, lineStart = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (text[info[i].cluster] == ' ') {
                place(i);
                wordStart = i + 1;
                continue;
            }
            if (x + pos[i].x_advance > kWidth * 64 && wordStart > lineStart) {
                ++line;
                x = 0;
                for (unsigned k = wordStart; k < i; ++k) place(k);
                lineStart = wordStart;
            }
            place(i);
        }
        for (unsigned i = 0; i < count; ++i) {
            if (text[info[i].cluster] == ' ') continue;
            FTC_SBit sbit = nullptr;
            if (FTC_SBitCache_Lookup(f.sbits, &type, info[i].codepoint, &sbit, nullptr) == 0 && sbit != nullptr) {
                BlitSBit(sbit, penX[i], ascender + lineOf[i] * lineHeight, buffer.data());
            }
        }
        benchmark::DoNotOptimize(buffer.data());
        lines = size_t(line) + 1;
    };
    // The shape plan, the shaper's advances, the buffer's arrays and the
    // cache's bitmaps are made before the clock runs, whichever benchmark ran
    // first.
    run();
    for (auto _ : state) run();
    hb_buffer_destroy(shaped);
    state.counters["lines"] = double(lines);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HarfBuzzShapeAndBlit)->ArgsProduct({{100, 1000, 10000}, {0, 1}});

// The pixels of a 256 x 32 text texture ("Score: 12345 points") per effect.
void BM_TextTextureFilters(benchmark::State& state) {
    std::vector<uint32_t> pixels(256 * 32, 0);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 0xFFFFFFFFu;
    const std::vector<uint32_t> source = pixels;
    for (auto _ : state) {
        pixels = source;
        switch (state.range(0)) {
            case 1: vdl::gui::CTextGen::Stroke(pixels.data(), 256, 32, 0); break;
            case 2: vdl::gui::CTextGen::Strong(pixels.data(), 256, 32); break;
            case 3:
                vdl::gui::CTextGen::Stroke(pixels.data(), 256, 32, 0);
                vdl::gui::CTextGen::StrokeDown(pixels.data(), 256, 32);
                break;
            case 4: vdl::gui::CTextGen::Shadow(pixels.data(), 256, 32, 0); break;
            default: break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_TextTextureFilters)->DenseRange(0, 4);

// vdl-fontc converting euro14 (a whole process run, including start-up and
// the file write) against FreeType rendering the same glyphs alone.
void BM_FontcEuro14(benchmark::State& state) {
    static const vdltest::TempDir folder("vdl-fontc-bench");
    const std::string output = folder.File("euro14.font");
    // The output is passed to the shell in single quotes.
    if (output.find('\'') != std::string::npos) return state.SkipWithError("a quote in the temporary folder");
    const std::string command = std::string(VDL_BENCH_FONTC) +
                                " --size 14 --ranges 0x20-0x7E,0xA0-0xFF,0x2019,0x2026,0x20AC " + VDL_BENCH_FACE +
                                " '" + output + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("vdl-fontc failed");
    }
}
BENCHMARK(BM_FontcEuro14)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreeTypeRenderEuro14Glyphs(benchmark::State& state) {
    Fonts& f = Shared();
    for (auto _ : state) {
        for (uint32_t c = 0x20; c <= 0x20AC; c = c == 0x7E ? 0xA0 : c == 0xFF ? 0x2019 : c == 0x2019 ? 0x2026 : c == 0x2026 ? 0x20AC : c + 1) {
            const FT_UInt index = FT_Get_Char_Index(f.face, c);
            if (index != 0) FT_Load_Glyph(f.face, index, FT_LOAD_RENDER);
            if (c == 0x20AC) break;
        }
        benchmark::DoNotOptimize(f.face->glyph);
    }
}
BENCHMARK(BM_FreeTypeRenderEuro14Glyphs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
