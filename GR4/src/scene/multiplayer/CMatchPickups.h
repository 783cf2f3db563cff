// The match's pick-ups: requests and grants (the host grants every pick-up
// once, and for a while no one else may take it), weapons dropped and taken
// in exchange, the level's pick-ups a late joiner is told are gone, and
// grenade throw-backs (the grenade's owner grants each once). Speaks through
// the match's link, reads its player rows, and moves the pick-ups of the
// device through its world. The host grants a remote player only what
// CMatchAuthority finds within his reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "scene/multiplayer/CMatchAuthority.h"
#include "scene/multiplayer/CMatchLink.h"
#include "scene/multiplayer/CMatchRoster.h"
#include "scene/multiplayer/IMatchWorld.h"

namespace vdl {
namespace GR4 {

class CMatchPickups {
public:
    // Level ticks a granted pick-up stays off before it is offered again.
    static constexpr uint32_t kMaxDisabledTicks = 30 * 4;
    // Dropped weapons a player leaves lying around.
    static constexpr size_t kMaxPerPlayer = 2;

    struct TDisabledPickup {
        uint32_t id;
        uint32_t ticks;
        // The game player id granted the weapon (0: an ammunition grant, or
        // the grant was used); his WeaponPickedUp alone is believed.
        uint8_t grantee;
    };
    // The pick-up a remote player left in exchange for one he took.
    struct TWeaponDrop {
        uint32_t id;
        uint16_t rounds[4];  // loaded, spare; then the secondary mode's
    };

    CMatchPickups(CMatchLink& link, CMatchRoster& players, CMatchAuthority& authority)
        : mLink(link), mRoster(players), mAuthority(authority) {}
    CMatchPickups(const CMatchPickups&) = delete;
    CMatchPickups& operator=(const CMatchPickups&) = delete;
    // The device's world; it outlives the match.
    void Start(IMatchWorld* world) { mWorld = world; }

    // The entity's pending requests as the level hands them over each tick:
    // a pick-up (action 35) and a grenade throw-back (action 37).
    void ProcessPickupEntityRequest(TMatchEntity entity, uint32_t pickup, bool ammunitionOnly);
    void ProcessGrenadeEntityRequest(uint32_t grenade);
    // A player took the pick-up `taken` (0xFFFFFFFF: unknown), leaving `left`
    // (0: none) in exchange; `local` for the device's own player.
    void NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, TMatchEntity left);
    // The local player's corpse drops his weapon as a pick-up on every device.
    void DropWeapon();

    // The rows' handlers.
    void OnPickupRequest(const TMatchMessage& message, krtNetResponseParams& params);
    void OnPickupResponse(const TMatchMessage& message, krtNetResponseParams& params);
    void OnWeaponPickedUp(const TMatchMessage& message, krtNetResponseParams& params);
    void OnCreatePickupWeapon(const TMatchMessage& message, krtNetResponseParams& params);
    void OnReturnGrenadeRequest(const TMatchMessage& message, krtNetResponseParams& params);
    void OnReturnGrenadeResponse(const TMatchMessage& message, krtNetResponseParams& params);

    // Every tick: granted pick-ups whose time is up are offered again.
    void UpdateDisabledPickups();
    // A killed player's pending exchange happens now; his untaken grants lapse.
    void OnPickupsOfKilled(uint8_t gamePlayerId);
    // `target` comPlayerIdInvalid: everyone.
    void SendCreatePickupWeapon(uint32_t pickup, const krtNetInt64& target);
    // Server: the pick-ups placed in the level that a player took; a late
    // joiner, who loaded them all, is told each is gone.
    bool IsTakenLevelPickup(uint32_t pickup) const;
    const std::vector<uint32_t>& GetTakenLevelPickups() const { return mTakenLevelPickups; }

private:
    friend struct CMatchPickupsProbe;
    TMatchPlayer* Own() { return mRoster.Own(mLink.OwnId()); }
    bool FromPlayer(const krtNetResponseParams& params, uint8_t gamePlayerId) const {
        return mLink.IsFromGamePlayer(params, gamePlayerId, mRoster);
    }
    // The answer to a request; `allowed` false: a refusal whatever the
    // pick-up's state.
    void ProcessPickupRequest(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly, bool allowed = true);
    void ProcessPickupResponse(uint8_t gamePlayerId, uint32_t pickup, bool ammunitionOnly, bool granted);
    void DisablePickup(uint32_t pickup, uint8_t grantee);
    // Server: the weapon of the pick-up was granted to that player and not
    // yet taken.
    bool IsGrantedTo(uint32_t pickup, uint8_t gamePlayerId) const;
    void CheckPlayerPickupsLimit(uint32_t id);
    void NoteTakenLevelPickup(uint32_t pickup);
    bool ProcessGrenadeReturnRequest(const krtNetInt64& requester, uint32_t grenade);
    void ProcessGrenadeReturnResponse(uint8_t gamePlayerId, uint32_t grenade, bool granted);

    CMatchLink& mLink;
    CMatchRoster& mRoster;
    CMatchAuthority& mAuthority;
    IMatchWorld* mWorld = nullptr;
    std::vector<uint32_t> mPickupRequests;
    // Game player id -> the pick-up he took that his entity here has not yet.
    std::map<uint32_t, uint32_t> mPendingRemotePickups;
    // Pick-up taken by a remote player -> what he left in exchange.
    std::map<uint32_t, TWeaponDrop> mWeaponDrops;
    std::vector<TDisabledPickup> mDisabledPickups;
    std::vector<uint32_t> mTakenLevelPickups;
    // The owner's device: grenades whose throw-back was granted once.
    std::vector<uint32_t> mReturnedGrenades;
};

}  // namespace GR4
}  // namespace vdl
