// Loads arbitrary bytes as "settings.dat" through the game-data manager with
// the translations registered, then saves the state back out.
#include <cstddef>
#include <cstdint>

#include "GuiFuzzWorld.h"
#include "gui/CGameDataManager.h"
#include "gui/CTranslate.h"
#include "krt/io/CFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guifuzz::TWorld& world = guifuzz::World();
    if (size > (1u << 18)) return 0;
    static bool mounted = [&world] {
        vdl::krt::io::CFileSystem::GetInstance()->Init(vdl::krt::io::CPath(world.folder.c_str(), true));
        return true;
    }();
    (void)mounted;
    const vdl::krt::io::CFileId file(world.Write(data, size).c_str());
    {
        vdl::gui::CGameDataManager manager;
        manager.SetResManager(&world.resources);
        vdl::gui::CTranslate translate(&manager);
        manager.AddProvider(&translate);
        manager.Load(file);
        manager.Save(vdl::krt::io::CFileId("saved.dat"));
    }
    world.Collect();
    return 0;
}
