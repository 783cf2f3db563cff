/*
 * Passes the player controller's requests on to the sound manager, the statistics, the cameras and
 * the running match. It holds no state of its own beyond references to its level. Where the sound
 * manager is absent or there is no match, a request quietly does nothing or answers -1.
 */
#include "level/CLevelPlayerHost.h"

#include <climits>
#include <cstdio>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "gfx/CScnCam.h"
#include "level/CLevelCameras.h"
#include "level/CLevelMatchHost.h"
#include "level/ILevelMatch.h"
#include "progress/CStatsProvider.h"
#include "scene/CHUD.h"
#include "scene/ISceneLevel.h"
#include "sound/CSoundManager.h"

namespace vdl {
namespace GR4 {

int32_t CLevelPlayerHost::RegisterSound(const char* file) {
    CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer();
    const uint32_t id = sounds != nullptr && file != nullptr ? sounds->RegisterSound(resFileId(file)) : CSoundManager::kNone;
    // The manager's ids are unsigned and the controller's signed: 7 stays 7, while kNone and ids
    // above INT32_MAX become -1 instead of some other negative number.
    return id == CSoundManager::kNone || id > uint32_t(INT32_MAX) ? -1 : int32_t(id);
}

void CLevelPlayerHost::UnregisterSound(int32_t sound) {
    // 0 is a valid sound; the -1 of a failed registration is ignored here.
    if (CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer(); sounds != nullptr && sound >= 0) {
        sounds->UnregisterSound(uint32_t(sound));
    }
}

int32_t CLevelPlayerHost::PlaySound(int32_t sound, const char* tag) {
    CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer();
    if (sounds == nullptr || sound < 0) return -1;
    const CSoundManager::TName group(tag != nullptr ? tag : "");
    const uint32_t instance = sounds->PlaySound(uint32_t(sound), group, CSoundManager::TName(), 0.0f);
    const resFileId* file = sounds->GetSoundFile(uint32_t(sound));
    // Logged whether or not the manager started an instance. What is returned is the instance, not
    // the sound that was asked for.
    std::printf("player sound %s %s as %s at tick %u\n", file != nullptr ? file->GetFullNameNoCopy() : "?",
                instance != CSoundManager::kNone ? "played" : "not played", group.GetText(), mLevel.GetElapsedTicks());
    return instance == CSoundManager::kNone || instance > uint32_t(INT32_MAX) ? -1 : int32_t(instance);
}

void CLevelPlayerHost::OnCrouchChange(bool crouched) {
    CSingleton<CStatsProvider>::Get().OnCrouchChange(crouched);
}

ILevelMatch* CLevelPlayerHost::Match() const {
    // Asked anew at each call and not kept, so a match that starts or ends is noticed by the next
    // notification.
    return mMatch.Running();
}

void CLevelPlayerHost::NotifyCrouch() {
    if (ILevelMatch* match = Match()) match->NotifyCrouch();
}

void CLevelPlayerHost::NotifyStand() {
    if (ILevelMatch* match = Match()) match->NotifyStand();
}

void CLevelPlayerHost::NotifyAimMode(bool on) {
    if (ILevelMatch* match = Match()) match->NotifyAimMode(on);
}

void CLevelPlayerHost::NotifyReload() {
    if (ILevelMatch* match = Match()) match->NotifyReload();
}

void CLevelPlayerHost::NotifySwapWeapon(int32_t slot) {
    ILevelMatch* match = Match();
    const CEntityImpl* player = mLevel.GetPlayerEntity();
    // The sign is tested before the cast, since -1 would turn into slot 4294967295.
    if (match != nullptr && player != nullptr && slot >= 0) match->NotifySwapWeapon(uint32_t(slot), player->mId);
}

void CLevelPlayerHost::NotifyGrenadeLaunch() {
    if (ILevelMatch* match = Match()) match->NotifyGrenadeLaunch();
}

void CLevelPlayerHost::OnPlayerKilledByDeathzone() {
    CSingleton<CStatsProvider>::Get().OnPlayerKilledByDeathzone();
}

const GVec3<float>* CLevelPlayerHost::GetCurrentCameraPos() const { return &mCameras.GetPosition(); }

bool CLevelPlayerHost::Project(const GVec3<float>& point, GVec3<float>& out) const {
    const gfx::CScnCam* camera = mCamera.Get();
    if (camera == nullptr) {
        return false;
    }
    const GVec4<float> clip = camera->Project(GVec4<float>(point.x, point.y, point.z, 1.0f));
    // No division by w is done: clip x 2, y 1, w 4 comes out as (2, 1, 4), which the caller
    // divides to 0.5 and 0.25. The clip z is dropped, and without a camera `out` is left as it
    // was.
    out = GVec3<float>(clip.x, clip.y, clip.w);
    return true;
}

void CLevelPlayerHost::UpdateGrenadeMarkers(IEntityHud& hud, CEntity player) {
    SceneHud(&hud)->Markers().UpdateGrenadeMarkers(player, &mLevel);
}

}  // namespace GR4
}  // namespace vdl
