// What the controllers ask of the level at the end of a fight: the player's
// death is counted and the running game mode told; a grenade's marker goes.
#include "core/CGameEngine.h"
#include "core/CSingleton.h"
#include "level/CLevelImpl.h"
#include "progress/CStatsProvider.h"
#include "scene/CHUD.h"

namespace vdl {
namespace GR4 {

void CLevelImpl::GameOver() {
    CSingleton<CStatsProvider>::Get().OnPlayerDeath(GetElapsedTicks());
    if (mEngine != nullptr) {
        mEngine->OnLevelGameOver(IsMultiplayer());
    }
}

void CLevelImpl::RemoveGrenadeMarker(CEntity grenade) {
    if (mServices.mHud != nullptr) {
        mServices.mHud->RemoveGrenadeMarker(grenade);
    }
}

}  // namespace GR4
}  // namespace vdl
