// The level's side of the entities' events: weapon pick-ups by id, the limit
// on weapons dropped by enemies, destroyed vehicles turned into obstacles,
// stage alerts and the HUD notices.
#include <algorithm>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CVehicle.h"
#include "phy/CGeom.h"

namespace vdl {
namespace GR4 {

namespace {

// Weapons dropped by dead enemies; more than this many and the oldest goes.
constexpr size_t kMaxEnemyPickups = 5;

bool SortPickupsByAge(const CEntityImpl* a, const CEntityImpl* b) { return a->mId < b->mId; }

}  // namespace

bool CLevelImpl::GetPickupWeaponInfo(uint32_t id, CEntity asker, TPickupWeaponInfo* out) const {
    for (const CEntityImpl* entity : mAllEntities) {
        if (entity->mType != eEntityPickupItem || entity->mId != id) {
            continue;
        }
        if (entity->mIntention.HasAction(eActionDestroy) || out == nullptr) {
            return false;
        }
        entity->mState.GetPickupWeaponInfo(asker.GetImpl(), *out);
        return true;
    }
    return false;
}

void CLevelImpl::CheckEnemyPickupLimit() {
    std::vector<CEntityImpl*> drops;
    for (CEntityImpl* entity : mAllEntities) {
        if (entity->mType == eEntityPickupItem && !entity->mIntention.HasAction(eActionDestroy) &&
            entity->mName == TEntityName("enemy_pickup_weapon")) {
            drops.push_back(entity);
        }
    }
    if (drops.size() > kMaxEnemyPickups) {
        std::sort(drops.begin(), drops.end(), SortPickupsByAge);
        drops.front()->mIntention.AddAction(eActionDestroy);
    }
}

void CLevelImpl::ConvertVehicleToObstacle(const TEntityName& name, CVehicle& vehicle) {
    CEntityImpl* owner = vehicle.mOwner.GetImpl();
    phy::CGeom* geom = owner != nullptr ? owner->mState.GetPhyGeom() : nullptr;
    TPhyUserData* data = geom != nullptr ? CreatePhyUserData() : nullptr;
    if (data == nullptr) {
        return;
    }
    TObstacleInfo* record = CreateObstacleInfo();
    record->material = 0;
    record->name = name;
    data->mKind = TPhyUserData::eObstacle;
    data->mObject = record;
    phyGeom(geom->mWeak).SetUserData(data);
    vehicle.mObstacle = true;
}

void CLevelImpl::DestroyObstacleInfo(TObstacleInfo* record) {
    if (record == nullptr) {
        return;
    }
    const auto found = std::find_if(mObstacleInfos.begin(), mObstacleInfos.end(),
                                    [record](const std::unique_ptr<TObstacleInfo>& r) { return r.get() == record; });
    if (found != mObstacleInfos.end()) {
        mObstacleInfos.erase(found);
    }
}

void CLevelImpl::AlertStage(int32_t stage) { mStages.SetStageAlertness(eAlertnessAlerted, stage); }

void CLevelImpl::HideHudIcon(int32_t icon) { mServices.mHud->HideIcon(static_cast<CHUD::EIcon>(icon)); }

void CLevelImpl::HudDamageReceived(float damage, bool flag) { mServices.mHud->DamageReceived(damage, flag); }

}  // namespace GR4
}  // namespace vdl
