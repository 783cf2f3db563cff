// The level's side of the entities' events: weapon pick-ups by id, the limit
// on weapons dropped by enemies and the HUD notices.
#include <algorithm>

#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"

namespace vdl {
namespace GR4 {

namespace {

// Weapons dropped by dead enemies; more than this many and the oldest goes.
constexpr size_t kMaxEnemyPickups = 5;

bool SortPickupsByAge(const CEntityImpl* a, const CEntityImpl* b) { return a->mId < b->mId; }

}  // namespace

bool CLevelImpl::GetPickupWeaponInfo(uint32_t id, CEntity asker, TPickupWeaponInfo* out) const {
    for (const CEntityImpl* entity : mEntities.All()) {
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
    for (CEntityImpl* entity : mEntities.All()) {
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

void CLevelImpl::HideHudIcon(int32_t icon) { mServices.mHud->HideIcon(static_cast<CHUD::EIcon>(icon)); }

void CLevelImpl::HudDamageReceived(float damage, bool flag) { mServices.mHud->DamageReceived(damage, flag); }

}  // namespace GR4
}  // namespace vdl
