// A match level's match: the match logic over the level's match world and
// the match's score board, all owned here, the board outliving the world and
// the world the logic. The multiplayer game mode makes one for each level it
// loads and installs it on the level; the level's entities are turned into
// the world's keys and back. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "level/ILevelMatch.h"

namespace vdl {
class comGameSession;
namespace GR4 {

class CLevelImpl;
class CLevelMatchWorld;
class CLevelMultiplayer;
class CScoreBoard;
struct TLobby;

class CLevelMatch final : public ILevelMatch {
public:
    // The match over `level` on the session; without a live session with
    // players it says so in the log and does nothing, the level still plays,
    // and once the level is loaded it reports the game lost (the error text
    // and GameSession_GameEnded, as the front end's session does).
    // `lobby` names the lobby's match configuration; not owned, outlives the
    // match (null: none).
    CLevelMatch(CLevelImpl& level, const comGameSession& session, const TLobby* lobby);
    ~CLevelMatch() override;
    CLevelMatch(const CLevelMatch&) = delete;
    CLevelMatch& operator=(const CLevelMatch&) = delete;

    // The match installed on the level; null when it has none.
    static CLevelMatch* Of(const CLevelImpl& level);

    // ILevelMultiplayer.
    void RespawnPlayer() override;
    void EndOfMatch(bool forced) override;

    // ILevelMatch.
    bool IsRunning() const override;
    void OnLevelLoaded() override;
    void OnTick() override;
    // Logs where each player was last seen and ends the logic; usable twice.
    void End() override;
    void OnEntityRemoved(const CEntityImpl* entity) override;
    void RequestPickup(const CEntityImpl* entity, uint32_t pickup, bool ammunitionOnly) override;
    void RequestGrenadeReturn(uint32_t grenade) override;
    void NotifyCrouch() override;
    void NotifyStand() override;
    void NotifyAimMode(bool on) override;
    void NotifyReload() override;
    void NotifySwapWeapon(uint32_t slot, uint32_t entityId) override;
    void NotifyGrenadeLaunch() override;
    void DropWeapon() override;
    void NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose, const GVec3<float>& velocity) override;
    void NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, CEntityImpl* left) override;
    void NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& source,
                      const GVec3<float>& impact, int32_t weapon, bool headshot, float lifeAfter) override;
    int32_t GetPlayerRespawnCount(const krtNetInt64& id) const override;
    bool IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const override;
    bool IsOver() const override;
    bool IsPlayerConnected(const krtNetInt64& id) const override;

private:
    friend struct CLevelMatchProbe;
    // In the order they go last: the logic reaches the level and the board
    // through the world until it goes.
    std::unique_ptr<CScoreBoard> mBoard;
    std::unique_ptr<CLevelMatchWorld> mWorld;
    std::unique_ptr<CLevelMultiplayer> mMatch;
};

}  // namespace GR4
}  // namespace vdl
