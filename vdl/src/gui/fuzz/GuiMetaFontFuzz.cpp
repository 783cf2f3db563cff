// Loads arbitrary bytes as a meta-font file and asks the font of every page:
// the page table is read through the resource manager, each page font loaded
// and bound (or refused) without trusting the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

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
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    vdl::res::CResManager resources;
    resources.Init();
    resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                         new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
    {
        vdl::gui::CFontManager fonts;
        fonts.SetResManager(&resources);
        fonts.LoadMetaFont(vdl::resFileId(path.c_str()));
        for (uint32_t page = 0; page < 256; ++page) {
            vdl::dtl::CRefPtr<vdl::gui::CFont> font = fonts.GetCharFont(page << 8 | 0x41);
            if (font) font->HasChar(page << 8 | 0x41);
        }
        fonts.GetCharFont(0x2019);
        fonts.GetCharFont(0x30FB);
        fonts.ClearCache();
        fonts.Done();
    }
    resources.Done();
    return 0;
}
