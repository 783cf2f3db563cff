#include "scene/controllers/PlayerPickup.h"

#include "entity/CEntityImpl.h"
#include "entity/CEntityState.h"
#include "entity/ILevelPickups.h"
#include "scene/CWeapon.h"

namespace vdl {
namespace GR4 {

void CPlayerPickup::Offer(IPlayerModeOwner& owner, const TPlayerTickCommand& command, CEntityAwareness& awareness,
                          CEntityIntention& intention, int32_t pickup) {
    CEntityState& state = awareness.GetState();
    IEntityLevel* level = awareness.GetLevel();
    TPickupWeaponInfo info;
    if (level == nullptr || intention.HasAction(eActionPickupWeaponQuery)) return;
    CEntityImpl* self = state.GetEntity();
    if (!level->GetPickups().GetWeaponInfo(static_cast<uint32_t>(pickup), CEntity(self), &info)) return;
    bool carried = false;
    bool ammoWanted = false;
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        const dtl::CRefPtr<CWeapon> mine = SceneWeapon(state.GetWeapon(slot));
        if (!mine) continue;
        for (const TWeaponRef& offered : info.mWeapons) {
            if (!offered || offered->mName != mine->mName) continue;
            carried = true;
            const uint64_t most = uint64_t{mine->mCartridgeCapacity} * mine->mMaxCartridges;
            if (offered->mLoadedBullets + offered->mSpareBullets > 0 && mine->mSpareBullets < most) ammoWanted = true;
            break;
        }
    }
    if (ammoWanted) {
        intention.AddAction(eActionPickupWeaponQuery).mPayload = TPickupWeaponQuery{false, true, pickup, false};
    } else if (!carried && info.mWeapons[0]) {
        owner.OfferPickup(SceneWeapon(info.mWeapons[0].Get())->mPickupSprite);
        if (command.contextTapped) {
            intention.AddAction(eActionPickupWeaponQuery).mPayload = TPickupWeaponQuery{false, false, pickup, false};
        }
    }
}

}  // namespace GR4
}  // namespace vdl
