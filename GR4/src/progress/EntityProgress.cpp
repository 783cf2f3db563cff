// The entities' progress sink: the statistics and the achievements singletons.
#include "core/CSingleton.h"
#include "entity/IEntityProgress.h"
#include "progress/CAchievementsProvider.h"
#include "progress/CStatsProvider.h"

namespace vdl {
namespace GR4 {
namespace {

// Passes what the entities report on to the statistics and achievements singletons, looking them
// up on each call and keeping no pointer to them.
class CEntityProgress : public IEntityProgress {
public:
    void OnPlayerDamage(float damage) override { CSingleton<CStatsProvider>::Get().OnPlayerDamage(damage); }
    void OnPlayerReload(int32_t weaponTemplate) override {
        CSingleton<CStatsProvider>::Get().OnWeaponReload(weaponTemplate);
    }
    void OnRocketShotDown() override { CSingleton<CAchievementsProvider>::Get().AchievementReached(SP_RocketHunter); }
};

}  // namespace

void InstallEntityProgress() {
    // A function-local static is built once and lives until the program ends, so the registered
    // pointer stays valid and a repeated call registers the same object.
    static CEntityProgress sProgress;
    IEntityProgress::Set(&sProgress);
}

}  // namespace GR4
}  // namespace vdl
