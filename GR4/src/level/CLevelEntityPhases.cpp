/*
 * Runs one phase at a time over the whole entity list, so each entity finishes a phase before the
 * next phase begins for another. Tick serves the simulation and the Frame methods the picture. The
 * player and the tick count are held by reference, so a change of player in the level is seen at
 * the next call. The loops read mNext after the entity's own work, so an entity must not be
 * unlinked or deleted during its phase.
 */
#include "level/CLevelEntityPhases.h"

#include <cstdio>

#include "entity/CEntityImpl.h"
#include "level/CEntityRegistry.h"
#include "level/CLevelMatchHost.h"
#include "scene/CEntityStateLaser.h"
#include "entity/ILocalPlayerPhases.h"

namespace vdl {
namespace GR4 {

void CLevelEntityPhases::Tick(ETickPhase phase) {
    // The controller is looked up for the visuals phase only; in the other phases it stays null
    // and no candidates are touched.
    ILocalPlayerPhases* player = phase == ETickPhase::Visuals ? LocalPlayerPhasesOf(mPlayer) : nullptr;
    if (player != nullptr) {
        // Emptied before the pass, so that only characters offered in this tick remain.
        player->ClearAimCandidates();
    }
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        switch (phase) {
            case ETickPhase::StartFrame:
                entity->OnStartFrame();
                break;
            case ETickPhase::Awareness:
                entity->UpdateAwareness();
                break;
            case ETickPhase::Intention:
                entity->UpdateIntention();
                break;
            case ETickPhase::Physics:
                entity->UpdatePhysics();
                break;
            case ETickPhase::Visuals: {
                entity->UpdateVisuals();
                const EEntityType type = entity->mType;
                // Offered after the entity's own visuals update, and only while it has life left.
                if (player != nullptr &&
                    (type == eEntityAlly || type == eEntityEnemy || type == eEntityNetworkPlayer) &&
                    entity->mState.GetLife() > 0.0f && entity->mState.GetAlertness() != 1) {
                    player->OfferCharacter(CEntity(entity), type, entity->mState.GetPhyPosQuat().mPos);
                }
                break;
            }
            case ETickPhase::ClearDamage:
                entity->ClearDamage();
                break;
            case ETickPhase::RequestsAndEvents:
                ProcessRequests(*entity);
                entity->GenerateEvents();
                break;
            default:
                break;
        }
    }
}

void CLevelEntityPhases::ProcessRequests(CEntityImpl& entity) {
    CEntityIntention& intention = entity.mIntention;
    // Requests the match takes are finished here; going on would grant them a second time.
    if (mMatch.TakeRequests(entity, &entity == mPlayer)) return;
    if (intention.HasAction(eActionPickupWeaponQuery)) {
        TPickupWeaponQuery query;
        // A query without a payload is still answered, with default values.
        if (const TPickupWeaponQuery* asked = intention.GetAction(eActionPickupWeaponQuery).Get<TPickupWeaponQuery>()) {
            query = *asked;
        }
        // The query is closed before the answer is added, so the next tick does not answer it
        // again.
        intention.Done(eActionPickupWeaponQuery);
        query.mGranted = true;
        intention.AddAction(eActionPickupWeaponAnswer).mPayload = query;
    }
    if (intention.HasAction(eActionReturnGrenadeQuery)) {
        TReturnGrenadeQuery query;
        if (const TReturnGrenadeQuery* asked = intention.GetAction(eActionReturnGrenadeQuery).Get<TReturnGrenadeQuery>()) {
            // Only the grenade's id is carried over to the answer.
            query.mGrenadeId = asked->mGrenadeId;
        }
        intention.Done(eActionReturnGrenadeQuery);
        query.mGranted = true;
        intention.AddAction(eActionReturnGrenadeAnswer).mPayload = query;
        // The grenade is looked up just for the log line; the throw-back is granted even when it
        // no longer exists.
        const CEntity grenade = CEntity(mEntities.Find(query.mGrenadeId));
        if (grenade) {
            const GVec3<float> at = grenade.GetState().GetPhyPosQuat().mPos;
            std::printf("%s throws back grenade %u at (%.2f, %.2f) at tick %u\n", entity.mName.GetText(),
                        unsigned(query.mGrenadeId), at.x, at.y, mTicks);
        }
    }
}

void CLevelEntityPhases::FrameLevelOfDetail() {
    const CEntityImpl* player = mPlayer;
    if (player == nullptr) {
        return;
    }
    const GVec3<float> at = player->mState.GetPhyPosQuat().mPos;
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        const GVec3<float> d = entity->mState.GetPhyPosQuat().mPos - at;
        // The distance is passed squared: an entity offset by (3, 4, 0) from the player gives 25.
        // The player itself is in the list and gets 0.
        entity->mState.UpdateLOD(Dot(d, d));
        entity->mState.UpdateShadow();
    }
}

void CLevelEntityPhases::Frame(float fraction) {
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        entity->OnFrame(fraction);
    }
}

void CLevelEntityPhases::FrameLasers() {
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        UpdateWeaponLaser(entity->mState);
    }
}

}  // namespace GR4
}  // namespace vdl
