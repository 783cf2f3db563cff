// Loads arbitrary bytes as "settings.dat" through the game-data manager with
// the translations, the settings store and the formatter registered, reads
// every loaded setting through formatter queries, then saves the state back
// out. A secret key must never be loaded from the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GuiFuzzWorld.h"
#include "gui/CFormat.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "krt/io/CFileSystem.h"
#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guifuzz::TWorld& world = guifuzz::World();
    if (size > (1u << 18)) return 0;
    // The initialiser of a function-level static runs on the first call only, so the file system
    // is mounted once per process and later inputs reuse that mount.
    static bool mounted = [&world] {
        vdl::krt::io::CFileSystem::GetInstance()->Init(vdl::krt::io::CPath(world.folder.c_str(), true));
        return true;
    }();
    (void)mounted;
    const vdl::krt::io::CFileId file(world.Write(data, size).c_str());
    {
        // The manager holds bare pointers to its providers. All of them live in this block, so
        // none is registered with a manager that outlasts it.
        vdl::gui::CGameDataManager manager;
        manager.SetResManager(&world.resources);
        vdl::gui::CTranslate translate(&manager);
        manager.AddProvider(&translate);
        using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
        vdl::gui::CSettings settings(TStr("option"));
        vdl::gui::CFormat format;
        manager.AddProvider(&settings);
        manager.AddProvider(&format);
        // The key is marked and given its value before the load, so the comparison afterwards
        // shows whether an entry for it in the file got through.
        settings.MarkSecret(TStr("password"));
        settings.SetString(TStr("password"), "kept");
        manager.Load(file);
        if (std::strcmp(settings.GetString(TStr("password")), "kept") != 0) std::abort();
        static const char* const kKeys[] = {"player_name", "volume", "language", "password", "x", "data"};
        static const char* const kFormats[] = {"%d", "%s", "%f&", "v %d %s %", "%%"};
        for (const char* key : kKeys) {
            for (const char* text : kFormats) {
                // For key volume and text "%d" this gives [ format "%d" [ option volume ] [ option
                // volume ] [ format "%s" [ option volume ] ] ]. The text "v %d %s %" uses all
                // three arguments: its final lone "%" takes the nested format and prints it as a
                // real.
                const std::string description = std::string("[ format \"") + text + "\" [ option " + key +
                                                " ] [ option " + key + " ] [ format \"%s\" [ option " + key + " ] ] ]";
                vdl::krt::CMemInputStream in(description.data(), unsigned(description.size()));
                vdl::res::CUnmanagedRes res;
                // The description is built from the constant tables above, not from the input, so
                // a parse failure here is an error in the harness or parser and aborts.
                if (!vdl::res::CTextParser::Load(&in, res)) std::abort();
                vdl::gui::CGameDataQuery query;
                manager.CreateQuery(&query, vdl::res::CResLock(&res));
                // The time stamp call is the one that re-reads the nested settings. The two calls
                // after it only read the text already built.
                format.GetTimeStamp(&query);
                format.QueryString(&query);
                format.QueryTReal(&query);
            }
        }
        manager.Save(vdl::krt::io::CFileId("saved.dat"));
    }
    world.Collect();
    return 0;
}
