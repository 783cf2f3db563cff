// The field tables of the remote-player records (NetPlayerMessages.h), for
// the match's registration table and for tests.
#pragma once

#include "utils/WireTable.h"

namespace vdl {
namespace GR4 {
namespace nettables {

extern const wire::TTable kRespawn;  // teleport, respawn, respawn response
extern const wire::TTable kShoot;
extern const wire::TTable kDamage;
extern const wire::TTable kState;
extern const wire::TTable kSwapWeapon;
extern const wire::TTable kReload;
extern const wire::TTable kProjectileState;  // collision, explosion
extern const wire::TTable kCreateProjectile;
extern const wire::TTable kMove;
extern const wire::TTable kId;  // crouch, stand, grenade launch, aim mode, level loaded, respawn request

}  // namespace nettables
}  // namespace GR4
}  // namespace vdl
