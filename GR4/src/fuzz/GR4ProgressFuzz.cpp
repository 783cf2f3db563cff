// Loads arbitrary bytes (binary or text) as a settings file ("settings.dat") into the settings
// store, the achievements and the player profile (whose history must stay within 32 players
// with names of at most 64 bytes, and whose saved form must load back the same), and as a
// player icon list; then runs the statistics over what was loaded:
// stored counters, collectible masks and level progress come from the file.
// The achievements must keep 52 flags and save exactly 52; the statistics
// must read every stored real (NaN, infinite, negative, huge) without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <cstring>

#include "account/CPlayerIconList.h"
#include "account/CPlayerProfileProvider.h"
#include "level/CLevel.h"
#include "progress/CAchievementsProvider.h"
#include "progress/CStatsProvider.h"
#include "LevelFuzzSupport.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    vdl::res::CUnmanagedRes res;
    if (!gr4fuzz::ReadInput(data, size, 1u << 20, res)) return 0;
    const vdl::res::CResLock root(&res);

    using TStr = vdl::gui::CSettings::TStr;
    vdl::gui::CSettings settings(TStr("option"));
    vdl::GR4::CAchievementsProvider achievements(false);
    vdl::GR4::CPlayerProfileProvider profile;
    {
        vdl::gui::CGameDataManager manager;
        manager.AddProvider(&settings);
        manager.AddProvider(&achievements);
        manager.AddProvider(&profile);
        manager.Load(root);
    }
    profile.UnSerialize(root, 1.0f);
    if (profile.GetPlayerHistorySize() > vdl::GR4::CPlayerProfileProvider::kMaxHistory) std::abort();
    for (uint32_t i = 0; i < profile.GetPlayerHistorySize(); ++i) {
        if (std::strlen(profile.GetPlayerHistoryName(i).GetText()) > 64) std::abort();
    }
    {
        vdl::res::EditRes stored{vdl::res::Dict()};
        vdl::res::EditResRef entry = stored.GetRoot();
        profile.Serialize(entry);
        vdl::res::CUnmanagedRes binary;
        if (!stored.Binarize(binary)) std::abort();
        vdl::GR4::CPlayerProfileProvider reloaded;
        reloaded.UnSerialize(vdl::res::CResLock(&binary), 1.0f);
        if (reloaded.GetPlayerHistorySize() != profile.GetPlayerHistorySize() ||
            reloaded.GetDogTags().size() != profile.GetDogTags().size()) {
            std::abort();
        }
    }
    vdl::GR4::CPlayerIconList icons(nullptr);
    icons.LoadData(root);
    for (uint32_t i = 0; i <= icons.GetCount(); ++i) icons.GetIcon(i);
    achievements.Attach(nullptr, &settings, nullptr);
    achievements.CheckLevelAchievements();

    vdl::res::EditRes saved{vdl::res::Dict()};
    vdl::res::EditResRef dictionary = saved.GetRoot();
    achievements.Serialize(dictionary);
    vdl::res::CUnmanagedRes binary;
    if (!saved.Binarize(binary)) std::abort();
    const vdl::res::CResLock flags = vdl::res::CResLock(&binary)(TStr("achievements"));
    if (flags.Size() != uint32_t(vdl::GR4::eAchievementCount)) std::abort();

    vdl::GR4::CStatsProvider stats;
    stats.Init(&settings, [] { return 0xFFFFFFFFu; });
    stats.OnMissionStart(vdl::GR4::eRestartLevel, TStr("jungle"));
    for (uint32_t type = 0; type < 4; ++type) {
        stats.SetPickupCount(type, 40);
        for (uint32_t index : {0u, 23u, 24u, 31u, 32u}) stats.OnPickupAcquired(type, index);
    }
    stats.OnPlayerShootResult(-1, 3, 4, 7);
    stats.OnEnemiesKilled(2, -1, 12, 4);
    stats.OnPlayerKilledByDeathzone();
    stats.OnMissionVictory(10);
    stats.OnMissionStart(vdl::GR4::eLoadMultiplayer, TStr("arena"));
    stats.OnMPPlayerKill(9, 12345, true);
    stats.OnMPPlayerPickedUpWeapon(-7);
    stats.OnMPLevelEnd(1);
    stats.GetStat(TStr("stat_sp_kills"));
    return 0;
}
