// The controllers of a remote player's projectile and of a remote player's
// body. The projectile flies under local physics; the match hands it the
// bounces and the explosion the launching player's device reported
// (INetProjectileFeed), which are applied at the next tick. The body stops colliding and, when its player has left the match,
// disappears after a countdown.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/IEntityController.h"
#include "scene/controllers/NetFeeds.h"
#include "com/comGameSession.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"

namespace vdl {
namespace GR4 {

// Whether a received message came over the connection that carries the
// player's messages: on the host, the player's own connection; on a client,
// which hears everyone through the host, the session's connection.
bool IsFromNetPlayer(const comGameSession& session, const krtNetInt64& player, const krtNetResponseParams& params);

class CNetProjectileController : public IEntityController, public INetProjectileFeed {
public:
    CNetProjectileController();
    ~CNetProjectileController() override;

    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerNetProjectile; }

    // INetProjectileFeed: the last of each kind before a tick is applied.
    void OnCollision(const TProjectileInfo& state) override;
    void OnExplosion(const TProjectileInfo& state) override;

    krtNetInt64 mPlayerId{0};
    bool mFirstUpdate = true;
    // The launching player's game player id is in the top four bits.
    uint32_t mProjectileId = 0;
    bool mExploded = false;
    bool mCollided = false;
    TProjectileInfo mExplosion;
    TProjectileInfo mCollision;
};

class CNetCorpseController : public IEntityController {
public:
    static constexpr uint32_t kRemovalTicks = 60;

    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerNetCorpse; }

    bool mFirstUpdate = true;
    // Ticks until the body goes; 0: it stays.
    uint32_t mTicksLeft = 0;
};

}  // namespace GR4
}  // namespace vdl
