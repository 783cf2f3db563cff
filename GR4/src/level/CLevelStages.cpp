/*
 * Keeps the alertness of the stages and that of their entities in step. Alerts and the player's
 * position go into the stage map, which reports back through the two listener methods; these pass
 * the change on to the stage's entities and then to the spawns. An entity's alertness is not
 * written here but requested as an action in its intention.
 */
#include "level/CLevelStages.h"

#include "entity/CEntityImpl.h"
#include "level/CEntityRegistry.h"
#include "scene/CWorldServices.h"

namespace vdl {
namespace GR4 {

namespace {

void RequestAlertness(CEntityImpl& entity, int32_t alertness) {
    entity.mIntention.AddAction(eActionSetAlertness).mPayload = TAlertnessChange{alertness, eAlertCauseStage, -1};
}

}  // namespace

CLevelStages::CLevelStages(const CEntityRegistry& entities, const TWorldServices& services)
    : mEntities(entities), mServices(services) {
    mMap.SetListener(this);
}

void CLevelStages::Alert(int32_t stage) { mMap.SetStageAlertness(eAlertnessAlerted, stage); }

void CLevelStages::AddEntity(CEntityImpl* entity, int32_t stage) {
    if (entity == nullptr || entity->mType == eEntityPlayer || entity->mType == eEntityAlly ||
        entity->mType == eEntityPickupItem) {
        return;
    }
    // A stage of -1 means none was given, so the one at the entity's position is looked up. An
    // entity outside every stage keeps its mStage and gets no request.
    if (stage == -1) {
        stage = mMap.GetStageIndex(entity->mState.GetPhyPosQuat().mPos);
        if (stage == -1) {
            return;
        }
    }
    entity->mStage = stage;
    RequestAlertness(*entity, mMap.GetStageAlertness(stage));
}

void CLevelStages::OnStageAwaken(uint32_t stage) {
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        // Only sleepers are woken; an entity already alerted would otherwise be asked to go back
        // to awake.
        if (entity->mStage == int32_t(stage) && entity->mState.GetAlertness() == eAlertnessSleeping) {
            RequestAlertness(*entity, eAlertnessAwake);
        }
    }
    mServices.mSpawns->OnStageAwaken(stage);
}

void CLevelStages::OnStageAlerted(uint32_t stage) {
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        if (entity->mStage == int32_t(stage) && entity->mState.GetAlertness() != eAlertnessAlerted) {
            RequestAlertness(*entity, eAlertnessAlerted);
        }
    }
    mServices.mSpawns->OnStageAlerted(stage);
}

void CLevelStages::Update(const CEntityImpl* player) {
    if (player != nullptr) {
        mMap.CheckEnterStage(player->mState.GetPhyPosQuat().mPos);
    }
    // The counts are rebuilt from nothing at each step, so dead and removed enemies drop out by
    // themselves.
    mMap.ClearAliveAIInStages();
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        if (entity->mType != eEntityEnemy) {
            continue;
        }
        // Handled before the life test, so an enemy that was alerted and then died since the last
        // step still alerts its stage but is not counted. Clearing the flag lets one change alert
        // the stage only once.
        if (entity->mState.HasAlertnessChanged()) {
            if (entity->mState.GetAlertness() == eAlertnessAlerted) {
                mMap.EntityAlerted(entity->mStage);
            }
            entity->mState.ClearAlertnessChanged();
        }
        if (entity->mState.GetLife() > 0.0f) {
            mMap.AddAliveAIToStage(entity->mStage);
        }
    }
}

std::string CLevelStages::Describe() const {
    std::string text;
    for (uint32_t i = 0; i < mMap.GetStageCount(); ++i) {
        const int32_t alertness = mMap.GetStageAlertness(int32_t(i));
        // Stages below awake are left out; whatever lies above awake reads as alerted.
        if (alertness < eAlertnessAwake) {
            continue;
        }
        text += (text.empty() ? "stage " : ", stage ") + std::to_string(i) +
                (alertness == eAlertnessAwake ? " awake" : " alerted");
    }
    return text.empty() ? "no stage awake" : text;
}

}  // namespace GR4
}  // namespace vdl
