// Arbitrary records for a remote player's copy and its projectile, decoded
// by the match's decoders and handed to the controllers' feeds as the match
// hands them: each record is a feed selector, two bytes the target ignores,
// a 16-bit length bounded by the bytes left, then the payload. After every
// record both controllers tick on their entities. Nothing may crash, read
// outside the block or apply a non-finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "entity/CEntity.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityImpl.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "scene/controllers/CNetPlayerController.h"
#include "scene/controllers/CNetProjectileController.h"
#include "scene/controllers/NetPlayerMessages.h"
#include "../tests/OfflineClientSession.h"
#include "krt/time/KernelQueueManager.h"

using namespace vdl;
using namespace vdl::GR4;

namespace {

// Order matters: the entry point treats everything from eExplosion on as a projectile feed, and
// eFeeds, being last, is the modulus for the selector. A new feed for the player must go before
// eExplosion.
enum EFeed { eMove, eTeleport, eShot, eLife, eSwap, eReload, eCrouch, eAim, eGrenade, eProjectile, eExplosion,
             eCollision, eFeeds };

// Called after a tick to look at each action that carries a vector; for actions with another kind
// of value Get gives null and they are passed over.
void CheckFinite(const CEntityIntention& intention) {
    for (const TAction& action : intention.GetActions()) {
        if (const GVec3<float>* v = action.Get<GVec3<float>>()) {
            if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) __builtin_trap();
        }
    }
}

// The payload decoded as the match decodes the feed's record, then fed.
void Feed(int feed, const uint8_t* bytes, uint32_t size, TMoveInfo& held, CNetPlayerController& copy,
          CNetProjectileController& projectile) {
    TRespawnInfo place;
    TShootInfo shot;
    TStateInfo state;
    TPlayerByteInfo byte;
    TProjectileInfo flight;
    switch (feed) {
        case eMove: {
            // Works on a copy of the last accepted move, so fields missing from a short record
            // keep their earlier values while ticks starts from zero. held changes only when
            // decoding succeeds; a refused record leaves the base for the next one untouched.
            TMoveInfo move = held;
            move.ticks = 0;
            if (DecodePOWMoveOver(bytes, size, move)) copy.OnMove(held = move);
            break;
        }
        case eTeleport:
            if (DecodePlayerRespawn(bytes, size, place)) copy.OnTeleport(place.pose);
            break;
        case eShot:
            if (DecodePlayerShoot(bytes, size, shot)) copy.OnShot(GVec3<float>(shot.target[0], shot.target[1], shot.target[2]));
            break;
        case eLife:
            if (DecodePlayerState(bytes, size, state)) copy.OnLife(state.life);
            break;
        case eSwap:
            if (DecodePlayerSwapWeapon(bytes, size, byte)) copy.OnSwapWeapon(byte.value);
            break;
        case eReload:
            if (DecodePlayerReload(bytes, size, byte)) copy.OnReload(byte.value);
            break;
        case eCrouch:
            // The size test must come first, as the payload may be empty. Only the lowest bit
            // counts: 3 turns crouching on, while 2 or no byte at all turns it off.
            copy.OnCrouch(size > 0 && (bytes[0] & 1) != 0);
            break;
        case eAim:
            copy.OnAimMode(size > 0 && (bytes[0] & 1) != 0);
            break;
        case eGrenade:
            copy.OnLaunchGrenade();
            break;
        case eProjectile:
            if (DecodeCreateProjectile(bytes, size, flight)) copy.OnCreateProjectile(flight);
            break;
        case eExplosion:
            if (DecodeProjectileState(bytes, size, flight)) projectile.OnExplosion(flight);
            break;
        // Feeds are below eFeeds, so only eCollision arrives here.
        default:
            if (DecodeProjectileState(bytes, size, flight)) projectile.OnCollision(flight);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gr4test::TOfflineClient& world = gr4test::OfflineClient();
    if (!world.session.IsOk()) return 0;
    const krtNetInt64 player(0x1234);
    CEntity body = CEntity::New();
    body.SetType(eEntityNetworkPlayer);
    auto* controller = new CNetPlayerController();
    // The body works with this controller until another is set; the raw pointer is kept for
    // feeding and for telling whether it is still in charge.
    body.SetController(controller);
    controller->ConfigureNetwork(player, world.session);
    controller->mGamePlayerId = 2;
    CNetProjectileController projectile;
    // The shift binds tighter than the or, so the id is 0x20000001: 2 in the top four bits and 1
    // in the low ones.
    projectile.mProjectileId = 2u << 28 | 1;
    CEntity grenade = CEntity::New();
    // Declared outside the loop because each move builds on the one before it; a new input starts
    // afresh.
    TMoveInfo held;

    size_t at = 0;
    for (int record = 0; record < 64 && at + 5 <= size; ++record) {
        const int feed = int(data[at] % eFeeds);
        size_t length = size_t(data[at + 3]) | size_t(data[at + 4]) << 8;
        at += 5;
        if (length > size - at) length = size - at;
        const uint8_t* payload = data + at;
        at += length;
        // Once another controller has taken over the body, player feeds are dropped. Explosion and
        // collision use only the projectile, so they still go through.
        if (body.GetController() == controller || feed >= eExplosion) {
            Feed(feed, payload, uint32_t(length), held, *controller, projectile);
        }
        CEntityIntention& intention = body.GetIntention();
        // Done before the tick, so that the finite check sees what this tick asked for and not
        // leftovers of an earlier one.
        intention.AllDone();
        if (body.GetController() == controller) {
            controller->UpdateIntention(body.GetAwareness(), intention);
            CheckFinite(intention);
            if (!std::isfinite(body.GetState().GetLife())) __builtin_trap();
            // The controller asks to be replaced through an action holding the new controller's
            // pointer. It is installed here by hand and the action is then marked done; from the
            // next record on, the comparison above fails and the new controller is ticked instead.
            if (IEntityController* const* next = intention.GetAction(eActionSetController).Get<IEntityController*>()) {
                body.SetController(*next);  // the corpse takes over
                intention.Done(eActionSetController);
            }
        } else {
            body.GetController()->UpdateIntention(body.GetAwareness(), intention);
        }
        // The projectile ticks after every record, even one fed to the player. It is a local
        // object that borrows the grenade's awareness and intention and is never set as that
        // entity's controller.
        grenade.GetIntention().AllDone();
        projectile.UpdateIntention(grenade.GetAwareness(), grenade.GetIntention());
        CheckFinite(grenade.GetIntention());
    }
    // Entities are deleted first and the queues pumped afterwards, so work still pending is run
    // before the next input begins.
    body.Delete();
    grenade.Delete();
    for (int frame = 0; frame < 4; ++frame) krt::QueueManagerUpdate();
    return 0;
}
