// The number of living enemies held to the level's "max_enemies_alive".
#include <cmath>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "utils/GameMath.h"
#include "scene/CVehicle.h"

namespace vdl {
namespace GR4 {

// The first counted enemy is the one removed.
void CLevelImpl::ControlEnemyNumber() {
    const uint32_t limit = mSettings.maxEnemiesAlive;
    // A limit of 0 means no limit.
    if (limit == 0) {
        return;
    }
    const float killSq = mSettings.killDistance * mSettings.killDistance;
    const float cameraYaw = Direction2Yaw(mCameras.GetDirection());
    uint32_t count = 0;
    CEntityImpl* candidate = nullptr;
    for (CEntityImpl* entity : mEntities.All()) {
        if (entity == nullptr || entity->mType != eEntityEnemy ||
            entity->mState.GetAlertness() == eAlertnessSleeping || entity->mState.GetLife() == 0.0f) {
            continue;
        }
        const CVehicle* vehicle = SceneVehicle(entity->mState.GetVehicle());
        if (vehicle != nullptr && vehicle->mFollowsAnimation) {
            continue;
        }
        const GVec3<float> toEnemy = entity->mState.GetPhyPosQuat().mPos - mCameras.GetPosition();
        const float yaw = ClampAngle(Direction2Yaw(toEnemy) - cameraYaw);
        // Behind means a quarter turn or more from the camera's heading: with the camera at yaw 0,
        // an enemy at 2.0 is behind and one at 1.0 is not.
        const bool behind = yaw < -1.5707964f || yaw >= 1.5707964f;
        // Enemies ahead of the camera or nearer than the kill distance are neither counted nor
        // chosen.
        if (!behind || Dot(toEnemy, toEnemy) < killSq) {
            continue;
        }
        ++count;
        if (candidate == nullptr) {
            candidate = entity;
        }
    }
    // At most one enemy loses its life per call. With a limit of 4 and 6 counted, one goes now
    // and, if nothing else changes, another in the next call, as lifeless enemies are no longer
    // counted.
    if (count > limit && candidate != nullptr) {
        candidate->mState.SetLife(0.0f);
    }
}

}  // namespace GR4
}  // namespace vdl
