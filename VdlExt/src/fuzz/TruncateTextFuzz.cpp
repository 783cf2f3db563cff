// TruncateText on fuzzed bytes with a small real font (letters, space, '.',
// U+00E9 and U+65E5) in a fuzzed box: the result is the text whole (at most
// its first 63 bytes) or a prefix of it followed by "...", and never ends
// inside a UTF-8 character. The text is copied into a buffer of exactly its
// length plus the zero byte, so that reading past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CContext.h"
#include "gui/CFontManager.h"
#include "gui/CTextProvider.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "vdltest/TempDir.h"

namespace {

struct TWorld {
    vdl::res::CResManager resources;
    vdl::gui::CFontManager fonts;
    vdl::gui::CTextProvider provider;
    vdl::gui::CContext context;
    explicit TWorld(const std::string& folder) {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        vdl::krt::Stats_Init();
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        fonts.SetResManager(&resources);
        guitest::FontSpec s;
        s.height = 10;
        s.ascender = 9;
        s.descender = 2;
        s.glyphs.push_back(guitest::Solid(' ', 0, 0, 0, 0, 4));
        s.glyphs.push_back(guitest::Solid('.', 1, 1, 0, 1, 2));
        for (char c = 'a'; c <= 'z'; ++c) s.glyphs.push_back(guitest::Solid(uint16_t(c), 5, 7, 0, 7, 6));
        s.glyphs.push_back(guitest::Solid(0x00E9, 5, 7, 0, 7, 6));
        s.glyphs.push_back(guitest::Solid(0x65E5, 7, 7, 0, 7, 8));
        const std::string path = folder + "f.font";
        if (!guitest::SaveFont(s, path)) std::abort();
        if (!fonts.AddFont(0, vdl::resFileId(path.c_str()))) std::abort();
        provider.SetFontManager(&fonts);
        provider.SetFont(0);
        context.mTextProvider = &provider;
    }
};

TWorld& World() {
    // The world is never destroyed; its font's folder goes when the process ends.
    static const vdltest::TempDir folder("vdlext-truncate-fuzz");
    static TWorld* world = new TWorld(folder.Path());
    return *world;
}

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    TWorld& world = World();
    const vdl::GVec2<int> box(int(data[0]) % 200 - 10, int(data[1]) % 100);
    const size_t length = strnlen(reinterpret_cast<const char*>(data + 2), size - 2);
    std::unique_ptr<char[]> text(new char[length + 1]);
    std::memcpy(text.get(), data + 2, length);
    text[length] = '\0';
    vdl::GVec2<int> measured(0, 0);
    const vdl::gui::CTextGen result =
        vdl::gui::TruncateText(&world.context, text.get(), box, vdl::gui::ETextAlignment(data[0] % 3),
                               vdl::gui::eTextEffectNone, &measured);
    const std::string shown = result.GetText();
    const std::string original(text.get(), length);
    if (std::getenv("TRUNCATE_FUZZ_SHOW") != nullptr) std::fprintf(stderr, "[%s] of %zu\n", shown.c_str(), length);
    // The shown text is `original` cut at `kept` bytes (with or without the
    // "..." it ends with, as the text may hold "..." itself).
    // Character starts by a plain decoding walk: a lead byte followed by its
    // continuation bytes is one character; any other byte stands alone.
    std::vector<bool> start(length + 1, false);
    for (size_t i = 0; i < length;) {
        start[i] = true;
        const unsigned char c = static_cast<unsigned char>(original[i]);
        size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 && c < 0xE0 ? 2 : 1;
        for (size_t k = 1; k < n; ++k) {
            if (i + k >= length || !Continuation(original[i + k])) n = 1;
        }
        i += n;
    }
    start[length] = true;
    auto cutAt = [&](size_t kept) {
        return kept <= 63 && kept <= length && original.compare(0, kept, shown, 0, kept) == 0 && start[kept];
    };
    const bool dotted = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0;
    if (!cutAt(shown.size()) && !(dotted && cutAt(shown.size() - 3))) std::abort();
    return 0;
}
