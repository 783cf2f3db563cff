// Arbitrary match messages for a remote player and its projectile: each
// record is a handler selector, a sender byte (the player's connection or a
// stranger's), an item-type byte (the expected record or another type), a
// 16-bit length bounded by the bytes left, then the payload. After every
// record both controllers tick on their entities. Nothing may crash, read
// outside the block or apply a non-finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GR4/entity/CEntity.h"
#include "GR4/entity/CEntityAwareness.h"
#include "entity/CEntityImpl.h"
#include "GR4/entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/controllers/CNetPlayerController.h"
#include "scene/controllers/CNetProjectileController.h"
#include "scene/controllers/NetPlayerMessages.h"
#include "../tests/OfflineClientSession.h"
#include "krt/time/KernelQueueManager.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

using THandler = void (CNetPlayerController::*)(krtNetResponseParams*);

struct THandlerInfo {
    THandler handler;
    dtl::TTypeId type;
    uint16_t size;  // 0: variable
};

const THandlerInfo kHandlers[] = {
    {&CNetPlayerController::Callback_POWTeleport, dtl::TypeId<TPlayerRespawn>(), sizeof(TPlayerRespawn)},
    {&CNetPlayerController::Callback_POWMove, dtl::TypeId<unsigned char>(), 0},
    {&CNetPlayerController::Callback_PlayerShoot, dtl::TypeId<TPlayerShootMsg>(), sizeof(TPlayerShootMsg)},
    {&CNetPlayerController::Callback_PlayerState, dtl::TypeId<TPlayerStateMsg>(), sizeof(TPlayerStateMsg)},
    {&CNetPlayerController::Callback_PlayerSwapWeapon, dtl::TypeId<TPlayerSwapWeapon>(), sizeof(TPlayerSwapWeapon)},
    {&CNetPlayerController::Callback_PlayerReload, dtl::TypeId<TPlayerReload>(), sizeof(TPlayerReload)},
    {&CNetPlayerController::Callback_PlayerCrouch, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64)},
    {&CNetPlayerController::Callback_PlayerStand, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64)},
    {&CNetPlayerController::Callback_PlayerLaunchGrenade, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64)},
    {&CNetPlayerController::Callback_PlayerCreateProjectile, dtl::TypeId<TPlayerCreateProjectile>(),
     sizeof(TPlayerCreateProjectile)},
    {&CNetPlayerController::Callback_PlayerAimModeChanged, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64)},
};
constexpr size_t kPlayerHandlers = sizeof kHandlers / sizeof kHandlers[0];

void CheckFinite(const CEntityIntention& intention) {
    for (const TAction& action : intention.GetActions()) {
        if (const GVec3<float>* v = action.Get<GVec3<float>>()) {
            if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gr4test::TOfflineClient& world = gr4test::OfflineClient();
    if (!world.session.IsOk()) return 0;
    const krtNetConnection senders[2] = {world.session.Get()->Connection(), world.stranger};
    const krtNetInt64 player(0x1234);
    CEntity body = CEntity::New();
    body.SetType(eEntityNetworkPlayer);
    auto* controller = new CNetPlayerController();
    body.SetController(controller);
    controller->ConfigureNetwork(player, world.session);
    controller->mGamePlayerId = 2;
    CNetProjectileController projectile;
    projectile.mProjectileId = 2u << 28 | 1;
    projectile.ConfigureNetwork(player, world.session);
    CEntity grenade = CEntity::New();

    size_t at = 0;
    for (int record = 0; record < 64 && at + 5 <= size; ++record) {
        const size_t selector = data[at] % (kPlayerHandlers + 2);
        const krtNetConnection& sender = senders[data[at + 1] & 1u];
        const bool rightType = (data[at + 2] & 1u) == 0;
        size_t length = size_t(data[at + 3]) | size_t(data[at + 4]) << 8;
        at += 5;
        if (length > size - at) length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        const bool forProjectile = selector >= kPlayerHandlers;
        const dtl::TTypeId type = forProjectile ? dtl::TypeId<TPlayerProjectileState>() : kHandlers[selector].type;
        uint16_t itemSize = forProjectile ? uint16_t(sizeof(TPlayerProjectileState)) : kHandlers[selector].size;
        if (itemSize == 0) itemSize = length > 0 ? uint16_t(length) : 1;  // a variable block is one item
        if (length % itemSize != 0) continue;
        krtNetData block(rightType ? type : dtl::TypeId<int>(), itemSize);
        if (length > 0 && (!block.BeginWriting(int(length / itemSize)) || !block.WriteRaw(payload, int(length)))) continue;
        krtNetResponseParams params{sender, nullptr, block, krtNetMsgDesc()};
        if (selector == kPlayerHandlers) {
            projectile.Callback_PlayerProjectileExplosion(&params);
        } else if (selector == kPlayerHandlers + 1) {
            projectile.Callback_PlayerProjectileCollision(&params);
        } else if (body.GetController() == controller) {
            (controller->*kHandlers[selector].handler)(&params);
        }
        CEntityIntention& intention = body.GetIntention();
        intention.AllDone();
        if (body.GetController() == controller) {
            controller->UpdateIntention(body.GetAwareness(), intention);
            CheckFinite(intention);
            if (!std::isfinite(body.GetState().GetLife())) __builtin_trap();
            if (IEntityController* const* next = intention.GetAction(eActionSetController).Get<IEntityController*>()) {
                body.SetController(*next);  // the corpse takes over
                intention.Done(eActionSetController);
            }
        } else {
            body.GetController()->UpdateIntention(body.GetAwareness(), intention);
        }
        grenade.GetIntention().AllDone();
        projectile.UpdateIntention(grenade.GetAwareness(), grenade.GetIntention());
        CheckFinite(grenade.GetIntention());
    }
    comGameSession none;
    projectile.ConfigureNetwork(player, none);
    body.Delete();
    grenade.Delete();
    for (int frame = 0; frame < 4; ++frame) krt::QueueManagerUpdate();
    return 0;
}
