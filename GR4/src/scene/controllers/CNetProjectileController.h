// The controllers of a remote player's projectile and of a remote player's
// body. The projectile flies under local physics; the launching player's
// device reports its bounces and its explosion, which are applied at the next
// tick. The body stops colliding and, when its player has left the match,
// disappears after a countdown.
#pragma once

#include <cstdint>
#include <vector>

#include "GR4/entity/IEntityController.h"
#include "com/comGameSession.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetData.h"
#include "krt/net/krtNetInt64.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace vdl {
namespace GR4 {

// Whether a received message came over the connection that carries the
// player's messages: on the host, the player's own connection; on a client,
// which hears everyone through the host, the session's connection.
bool IsFromNetPlayer(const comGameSession& session, const krtNetInt64& player, const krtNetResponseParams& params);

// Messages refused for their sender or their contents: counted. The host's
// match logic refuses and logs every such record before it could be relayed
// (each refusal is logged once, there).
class CNetRefusals {
public:
    void Refuse(const char* who, const char* message, const krtNetConnection& connection);
    uint32_t GetCount() const { return mCount; }

private:
    uint32_t mCount = 0;
};

class CNetProjectileController : public IEntityController {
public:
    CNetProjectileController();
    ~CNetProjectileController() override;

    // Binds the explosion and collision messages; nothing when the session
    // has no connection. The session is kept to check each sender.
    void ConfigureNetwork(const krtNetInt64& playerId, comGameSession& session);
    void UpdateIntention(CEntityAwareness& awareness, CEntityIntention& intention) override;
    EControllerType GetType() const override { return eControllerNetProjectile; }

    void Callback_PlayerProjectileExplosion(krtNetResponseParams* params);
    void Callback_PlayerProjectileCollision(krtNetResponseParams* params);

    krtNetInt64 mPlayerId{0};
    bool mFirstUpdate = true;
    // The launching player's game player id is in the top four bits.
    uint32_t mProjectileId = 0;
    krtNetMsgDescContainer mMessages;
    krtNetData mExplosion;
    krtNetData mCollision;
    CNetRefusals mRefusals;

private:
    // The message when it is this projectile's, from its owner, with finite
    // numbers; an empty handle otherwise.
    krtNetData Accept(krtNetResponseParams* params, const char* name);

    comGameSession mSession;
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
