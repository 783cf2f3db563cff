// Loads arbitrary bytes as a meta-font file and asks the font of every page:
// the page table is read through the resource manager, each page font loaded
// and bound (or refused) without trusting the file. Bytes after a line
// "PAGEFONT" are a page font of their own, written where the corpus's page
// tables name one ("/tmp/vdlmetafuzz-page.font"), so that fuzzed fonts are
// bound and their glyphs looked up too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "gui/CFont.h"
#include "gui/CFontManager.h"
#include "krt/mem/Mem.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "vdltest/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    if (size > (1u << 16)) return 0;
    static const vdltest::TempDir folder("vdlmetafuzz");
    static const std::string path = folder.File("input.meta");
    static const std::string pagePath = "/tmp/vdlmetafuzz-page.font";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static const std::string kMarker = "\nPAGEFONT\n";
    const size_t marker = bytes.find(kMarker);
    const std::string meta = bytes.substr(0, marker);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(meta.data(), 1, meta.size(), file);
    std::fclose(file);
    // The page font replaces the last one whole (a replay and a fuzz run
    // may share the path).
    if (marker != std::string::npos) {
        const std::string page = bytes.substr(marker + kMarker.size());
        const std::string partial = folder.File("page.part");
        if (FILE* out = std::fopen(partial.c_str(), "wb")) {
            std::fwrite(page.data(), 1, page.size(), out);
            std::fclose(out);
            std::rename(partial.c_str(), pagePath.c_str());
        }
    } else {
        std::remove(pagePath.c_str());
    }
    vdl::res::CResManager resources;
    resources.Init();
    resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                         new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
    {
        vdl::gui::CFontManager fonts;
        fonts.SetResManager(&resources);
        fonts.LoadMetaFont(vdl::resFileId(path.c_str()));
        // A text of Latin letters (a kerned pair), an accent, the katakana
        // middle dot (looked up as U+00B7) and the first icon, measured and
        // drawn inside a clip of the buffer.
        static const char kText[] = "AVA\xC3\xA9 \xE3\x83\xBB\xEE\x80\x80x";
        static uint32_t sPixels[256 * 256];
        for (uint32_t page = 0; page < 256; ++page) {
            vdl::dtl::CRefPtr<vdl::gui::CFont> font = fonts.GetCharFont(page << 8 | 0x41);
            if (!font) continue;
            font->HasChar(page << 8 | 0x41);
            if (page != 0 && page != 4) continue;
            vdl::GVec2<int> low, high;
            int pen = 0;
            font->GetTextExtents(kText, nullptr, 0, 0, low, high, pen);
            font->RenderTextRGBA32(kText, nullptr, sPixels + 128 * 256 + 64, 256, vdl::GVec2<int>(-64, -128),
                                   vdl::GVec2<int>(191, 127), vdl::gal::TColor(1.0f, 1.0f, 1.0f, 1.0f));
            for (const char* c = kText; *c != 0; ++c) {
                font->GetCharWidth(c);
                font->GetCharOffsetY(c);
            }
        }
        fonts.GetCharFont(0x2019);
        fonts.GetCharFont(0x30FB);
        fonts.ClearCache();
        fonts.Done();
    }
    resources.Done();
    return 0;
}
