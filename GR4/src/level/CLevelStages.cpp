// The level's side of the stages: entities follow their stage's alertness,
// enemies alerted during the tick alert their stage, and the number of living
// enemies is held to the level's "max_enemies_alive".
#include <cmath>
#include <string>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "utils/GameMath.h"
#include "scene/CVehicle.h"

namespace vdl {
namespace GR4 {

namespace {

void RequestAlertness(CEntityImpl& entity, int32_t alertness) {
    entity.mIntention.AddAction(eActionSetAlertness).mPayload = TAlertnessChange{alertness, eAlertCauseStage, -1};
}

}  // namespace

bool CLevelImpl::AddStage(uint32_t number, const GPosQuat<float>& pose, const GVec3<float>& halfSize) {
    return mStages.AddStage(number, pose, halfSize);
}

void CLevelImpl::AddEntityToStage(CEntityImpl* entity, int32_t stage) {
    if (entity == nullptr || entity->mType == eEntityPlayer || entity->mType == eEntityAlly ||
        entity->mType == eEntityPickupItem) {
        return;
    }
    if (stage == -1) {
        stage = mStages.GetStageIndex(entity->mState.GetPhyPosQuat().mPos);
        if (stage == -1) {
            return;
        }
    }
    entity->mStage = stage;
    RequestAlertness(*entity, mStages.GetStageAlertness(stage));
}

void CLevelImpl::OnStageAwaken(uint32_t stage) {
    for (CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (entity->mStage == int32_t(stage) && entity->mState.GetAlertness() == eAlertnessSleeping) {
            RequestAlertness(*entity, eAlertnessAwake);
        }
    }
    mServices.mSpawns->OnStageAwaken(stage);
}

void CLevelImpl::OnStageAlerted(uint32_t stage) {
    for (CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (entity->mStage == int32_t(stage) && entity->mState.GetAlertness() != eAlertnessAlerted) {
            RequestAlertness(*entity, eAlertnessAlerted);
        }
    }
    mServices.mSpawns->OnStageAlerted(stage);
}

void CLevelImpl::UpdateStages() {
    if (mPlayer != nullptr) {
        mStages.CheckEnterStage(mPlayer->mState.GetPhyPosQuat().mPos);
    }
    mStages.ClearAliveAIInStages();
    for (CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (entity->mType != eEntityEnemy) {
            continue;
        }
        if (entity->mState.HasAlertnessChanged()) {
            if (entity->mState.GetAlertness() == eAlertnessAlerted) {
                mStages.EntityAlerted(entity->mStage);
            }
            entity->mState.ClearAlertnessChanged();
        }
        if (entity->mState.GetLife() > 0.0f) {
            mStages.AddAliveAIToStage(entity->mStage);
        }
    }
}

// The first counted enemy is the one removed.
void CLevelImpl::ControlEnemyNumber() {
    const uint32_t limit = mSettings.maxEnemiesAlive;
    if (limit == 0) {
        return;
    }
    const float killSq = mSettings.killDistance * mSettings.killDistance;
    const float cameraYaw = Direction2Yaw(mCameraDir);
    uint32_t count = 0;
    CEntityImpl* candidate = nullptr;
    for (CEntityImpl* entity : mAllEntities) {
        if (entity == nullptr || entity->mType != eEntityEnemy ||
            entity->mState.GetAlertness() == eAlertnessSleeping || entity->mState.GetLife() == 0.0f) {
            continue;
        }
        const CVehicle* vehicle = SceneVehicle(entity->mState.GetVehicle());
        if (vehicle != nullptr && vehicle->mFollowsAnimation) {
            continue;
        }
        const GVec3<float> toEnemy = entity->mState.GetPhyPosQuat().mPos - mCameraPos;
        const float yaw = ClampAngle(Direction2Yaw(toEnemy) - cameraYaw);
        const bool behind = yaw < -1.5707964f || yaw >= 1.5707964f;
        if (!behind || Dot(toEnemy, toEnemy) < killSq) {
            continue;
        }
        ++count;
        if (candidate == nullptr) {
            candidate = entity;
        }
    }
    if (count > limit && candidate != nullptr) {
        candidate->mState.SetLife(0.0f);
    }
}

namespace {

bool AliveEnemy(const CEntityImpl* entity) { return entity->mType == eEntityEnemy && entity->mState.GetLife() > 0.0f; }

}  // namespace

bool CLevelImpl::GetAliveEnemies(std::vector<CEntity>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mState.GetAlertness() != eAlertnessSleeping) {
            out->push_back(CEntity(entity));
        }
    }
    return !out->empty();
}

bool CLevelImpl::GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntity>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mStage == stage) {
            out->push_back(CEntity(entity));
        }
    }
    return !out->empty();
}

bool CLevelImpl::GetAliveEnemiesFromStage(int32_t stage, std::vector<CEntityImpl*>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mStage == stage) {
            out->push_back(entity);
        }
    }
    return !out->empty();
}

bool CLevelImpl::GetAlertedAIEntities(std::vector<CEntityImpl*>* out) {
    if (out == nullptr) {
        return false;
    }
    for (CEntityImpl* entity : mAllEntities) {
        if (entity != nullptr && AliveEnemy(entity) && entity->mState.GetAlertness() == eAlertnessAlerted) {
            out->push_back(entity);
        }
    }
    return !out->empty();
}

bool CLevelImpl::GetAlertedAIEntities(std::vector<const CEntityImpl*>* out) const {
    if (out == nullptr) {
        return false;
    }
    for (const CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        if (AliveEnemy(entity) && entity->mState.GetAlertness() == eAlertnessAlerted) {
            out->push_back(entity);
        }
    }
    return !out->empty();
}

bool CLevelImpl::FindEntitiesByType(EEntityType type, std::vector<CEntity>* out) const {
    if (out == nullptr || uint32_t(type) > uint32_t(eEntityExplosive)) {
        return false;
    }
    for (CEntityImpl* entity : mAllEntities) {
        if (entity != nullptr && entity->mType == type && !entity->mIntention.HasAction(eActionDestroy)) {
            out->push_back(CEntity(entity));
        }
    }
    return !out->empty();
}

CEntity CLevelImpl::FindEnemyInArea(const TLevelStr& area) const {
    for (CEntityImpl* entity : mAllEntities) {
        if (entity != nullptr && AliveEnemy(entity) && entity->mState.GetAlertness() != eAlertnessSleeping &&
            entity->mAwareness.IsInsideArea(area)) {
            return CEntity(entity);
        }
    }
    return CEntity();
}

std::string CLevelImpl::DescribeStages() const {
    std::string text;
    for (uint32_t i = 0; i < mStages.GetStageCount(); ++i) {
        const int32_t alertness = mStages.GetStageAlertness(int32_t(i));
        if (alertness < eAlertnessAwake) {
            continue;
        }
        text += (text.empty() ? "stage " : ", stage ") + std::to_string(i) +
                (alertness == eAlertnessAwake ? " awake" : " alerted");
    }
    return text.empty() ? "no stage awake" : text;
}

uint32_t CLevelImpl::CountEntities(EEntityType type) const {
    uint32_t count = 0;
    for (const CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        count += entity->mType == type ? 1u : 0u;
    }
    return count;
}

uint32_t CLevelImpl::CountDrawnEntities(EEntityType type) const {
    uint32_t count = 0;
    for (const CEntityImpl* entity = mEntityList; entity != nullptr; entity = entity->mNext) {
        count += entity->mType == type && entity->mState.IsVisible() ? 1u : 0u;
    }
    return count;
}

}  // namespace GR4
}  // namespace vdl
