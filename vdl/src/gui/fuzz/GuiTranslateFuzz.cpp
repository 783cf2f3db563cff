// Loads arbitrary bytes as a translation table and asks it every kind of
// query: keys, the language and its count, nested and one-of queries, and
// real-valued language selections taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "GuiFuzzWorld.h"
#include "gui/CGameDataManager.h"
#include "gui/CTranslate.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace {

// Parses the fixed query descriptions on the first call and returns the same resource afterwards.
// It is never freed, so locks on it stay valid for the whole process.
vdl::res::CUnmanagedRes* TranslateFuzzDescriptions() {
    static vdl::res::CUnmanagedRes* res = [] {
        // The outer array holds one description per element. Beside the well-formed ones are an
        // empty choice list, a "oneof" with nothing after it, a query with no key and one with a
        // number as its key.
        static const char kText[] =
            "[ [ translate \"a\" ] [ translate b ] [ translate language ] [ translate languagecount ]"
            "  [ translate [ translate \"a\" ] ] [ translate oneof [ a b c ] [ translate language ] ]"
            "  [ translate oneof [ ] [ translate language ] ] [ translate oneof ] [ translate ] [ translate 5 ] ]";
        auto* made = new vdl::res::CUnmanagedRes();
        // The size leaves out the literal's terminating zero, so the parser sees only the text.
        vdl::krt::CMemInputStream in(kText, sizeof kText - 1);
        vdl::res::CTextParser::Load(&in, *made);
        return made;
    }();
    return res;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guifuzz::TWorld& world = guifuzz::World();
    if (size < 8 || size > (1u << 18)) return 0;
    float selections[2];
    // The bytes are copied as they are, so a selection can be any bit pattern a float holds,
    // including NaN and the infinities.
    std::memcpy(selections, data, 8);
    const std::string name = world.Write(data + 8, size - 8);
    {
        vdl::gui::CGameDataManager manager;
        manager.SetResManager(&world.resources);
        vdl::gui::CTranslate translate(&manager);
        manager.AddProvider(&translate);
        // Both language slots get the same file, so changing the selection moves between two
        // tables of equal content.
        translate.AddLanguageTable(0, vdl::krt::io::CFileId(name.c_str()));
        translate.AddLanguageTable(1, vdl::krt::io::CFileId(name.c_str()));
        const vdl::res::CResLock descriptions(TranslateFuzzDescriptions());
        for (float selection : selections) {
            translate.SetCurrentLanguage(selection);
            for (uint32_t i = 0; i < descriptions.Size(); ++i) {
                vdl::gui::CGameDataQuery query;
                manager.CreateQuery(&query, descriptions[i]);
                // The manager leaves the provider null when a description does not begin with a
                // registered id, and then there is nothing to ask.
                if (query.mProvider == nullptr) continue;
                query.mProvider->QueryString(&query);
                query.mProvider->QueryTReal(&query);
                query.mProvider->GetTimeStamp(&query);
                // The write comes after the reads of the same query and passes the raw selection,
                // so descriptions that name a plain key are also asked to store NaN or huge
                // values.
                query.mProvider->UpdateTReal(&query, selection);
            }
            // The fixed keys are looked up once per selection, after the queries above have done
            // their writes.
            for (const char* key : {"a", "b", "title.play", "", "zz"}) translate.Translate(key);
        }
    }
    world.Collect();
    return 0;
}
