// Bitmap fonts against FreeType on the content's euro14 (DejaVu Sans, 14 px).
// Goals: glyph lookup at most the cost of FT_Get_Char_Index; drawing a run
// at most the cost of blitting FreeType's cached small bitmaps of the same
// run; layout plus drawing of a text texture well under a frame.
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

#include "dtl/CRefPtr.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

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
    std::vector<uint32_t> codes;  // of kLine

    static FT_Error Requester(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
        return FT_New_Face(library, VDL_BENCH_FACE, 0, face);
    }

    Fonts() {
        vdl::krt::CHStrMgr::Holder().Init();
        std::ifstream file(VDL_BENCH_FONT, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        vdl::res::LoadRes(&in, res);
        font = new vdl::gui::CFont();
        font->Init(vdl::res::CResLock(&res));
        FT_Init_FreeType(&library);
        FT_New_Face(library, VDL_BENCH_FACE, 0, &face);
        FT_Set_Pixel_Sizes(face, 0, 14);
        FTC_Manager_New(library, 1, 1, 0, Requester, nullptr, &manager);
        FTC_SBitCache_New(manager, &sbits);
        FTC_CMapCache_New(manager, &cmaps);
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

constexpr int kW = 512, kH = 32, kOx = 2, kOy = 24;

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
    FTC_ImageTypeRec type;
    type.face_id = nullptr;
    type.width = 0;
    type.height = 14;
    type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
    for (auto _ : state) {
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
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.codes.size()));
}
BENCHMARK(BM_FreeTypeSBitCacheBlit);

// Layout and drawing of N glyphs of text in a 1024 x 1024 buffer.
void BM_TextLayoutAndRender(benchmark::State& state) {
    Fonts& f = Shared();
    std::string text;
    while (text.size() < size_t(state.range(0))) text += "lorem ipsum dolor sit amet ";
    text.resize(size_t(state.range(0)));
    std::vector<uint32_t> buffer(1024 * 1024, 0);
    for (auto _ : state) {
        vdl::gui::CText laid;
        laid.Init(text.c_str(), text.c_str() + text.size() + 1, nullptr, f.font, vdl::gal::TColor(1, 1, 1, 1),
                  vdl::gui::eTextEffectNone, vdl::gui::eTextAlignLeft, vdl::GVec2<int>(1000, 0));
        laid.Render(buffer.data(), 1024, vdl::GVec2<int>(1024, 1024));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextLayoutAndRender)->Arg(100)->Arg(1000)->Arg(10000);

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
    const std::string command = std::string(VDL_BENCH_FONTC) +
                                " --size 14 --ranges 0x20-0x7E,0xA0-0xFF,0x2019,0x2026,0x20AC " + VDL_BENCH_FACE +
                                " /tmp/vdl-fontc-bench.font";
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
