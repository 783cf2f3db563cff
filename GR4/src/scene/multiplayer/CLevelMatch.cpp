/*
 * Ties a level to its multiplayer match through three owned parts: a score board, a world object
 * wrapping the level, and the match logic. Construction starts the match on the given session, and
 * the world learns of the match only if that succeeds. Level events and player actions then pass
 * straight to the match, except that entity pointers are first turned into match keys by the
 * world. End unlinks the world before it ends the match, and the destructor takes the same path.
 */
#include "scene/multiplayer/CLevelMatch.h"

#include <cstdio>

#include "level/CLevelImpl.h"
#include "scene/multiplayer/CLevelMatchWorld.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CScoreBoard.h"

namespace vdl {
namespace GR4 {

// Members are built in the order the class declares them, not the order written here. The board
// must come before the world, whose constructor takes a reference to it.
CLevelMatch::CLevelMatch(CLevelImpl& level, const comGameSession& session, const TLobby* lobby)
    : mBoard(new CScoreBoard()), mWorld(new CLevelMatchWorld(level, *mBoard, lobby)), mMatch(new CLevelMultiplayer()) {
    if (mMatch->Init(session, mWorld.get())) {
        mWorld->SetMatch(mMatch.get());
    } else {
        // A failed start leaves the object alive with an unlinked world; OnLevelLoaded then
        // reports the loss if there is no live session.
        std::printf("level: no game session, the match does not start\n");
    }
}

CLevelMatch::~CLevelMatch() { End(); }

// Gives null when the level's host is absent or of another type, so callers must check the result.
CLevelMatch* CLevelMatch::Of(const CLevelImpl& level) { return dynamic_cast<CLevelMatch*>(level.GetMatchHost().Get()); }

void CLevelMatch::RespawnPlayer() { mMatch->RespawnPlayer(); }
void CLevelMatch::EndOfMatch(bool forced) { mMatch->EndOfMatch(forced); }

bool CLevelMatch::IsRunning() const { return mMatch->IsInitialised(); }
void CLevelMatch::OnLevelLoaded() {
    if (mMatch->HasLiveSession()) {
        mMatch->NotifyLevelLoaded();
        return;
    }
    // A session never made or gone: nothing would ever bring the own player
    // in. The game is lost, as a session reports a game ended by its host.
    std::printf("level: no game session, the match is lost\n");
    // The error text is set before the action is queued, so it is in place when the action is
    // handled.
    mWorld->SetSettingText("error_message", "SDK_ERR_SERVER_DISCONNECT");
    mWorld->QueueAction("GameSession_GameEnded");
}
void CLevelMatch::OnTick() { mMatch->OnTick(); }

void CLevelMatch::End() {
    // Logged first, while the match is still initialised and linked to the world.
    if (mMatch->IsInitialised()) mWorld->LogPositions();
    mWorld->SetMatch(nullptr);
    mMatch->End();
}

void CLevelMatch::OnEntityRemoved(const CEntityImpl* entity) {
    // Key 0 means the match does not know this entity, so its removal is not reported as a death.
    const TMatchEntity key = mWorld->Forget(entity);
    if (key != 0) mMatch->OnEntityDeath(key);
}

void CLevelMatch::RequestPickup(const CEntityImpl* entity, uint32_t pickup, bool ammunitionOnly) {
    const TMatchEntity key = mWorld->KeyOf(entity);
    // A request for an entity without a key is dropped silently.
    if (key != 0) mMatch->ProcessPickupEntityRequest(key, pickup, ammunitionOnly);
}

void CLevelMatch::RequestGrenadeReturn(uint32_t grenade) { mMatch->ProcessGrenadeEntityRequest(grenade); }

void CLevelMatch::NotifyCrouch() { mMatch->NotifyCrouch(); }
void CLevelMatch::NotifyStand() { mMatch->NotifyStand(); }
void CLevelMatch::NotifyAimMode(bool on) { mMatch->NotifyAimMode(on); }
void CLevelMatch::NotifyReload() { mMatch->NotifyReload(); }
void CLevelMatch::NotifySwapWeapon(uint32_t slot, uint32_t entityId) { mMatch->NotifySwapWeapon(slot, entityId); }
void CLevelMatch::NotifyGrenadeLaunch() { mMatch->NotifyGrenadeLaunch(); }
void CLevelMatch::DropWeapon() { mMatch->DropWeapon(); }

void CLevelMatch::NotifyProjectileCollision(uint32_t id, const GPosQuat<float>& pose, const GVec3<float>& velocity) {
    mMatch->NotifyProjectileCollision(id, pose, velocity);
}

void CLevelMatch::NotifyWeaponPickedUp(bool local, uint32_t takerId, uint32_t taken, CEntityImpl* left) {
    // The weapon left behind is handed to the world first, because the match takes a key and not a
    // pointer.
    mMatch->NotifyWeaponPickedUp(local, takerId, taken, mWorld->Adopt(left));
}

void CLevelMatch::NotifyDamage(uint32_t attackerId, uint32_t victimId, float damage, const GVec3<float>& source,
                               const GVec3<float>& impact, int32_t weapon, bool headshot, float lifeAfter) {
    mMatch->NotifyDamage(attackerId, victimId, damage, source, impact, weapon, headshot, lifeAfter);
}

int32_t CLevelMatch::GetPlayerRespawnCount(const krtNetInt64& id) const { return mMatch->GetPlayerRespawnCount(id); }

bool CLevelMatch::IsFriendlyFire(uint32_t attackerId, uint32_t victimId, int32_t weapon) const {
    return mMatch->IsFriendlyFire(attackerId, victimId, weapon);
}

bool CLevelMatch::IsOver() const { return mMatch->IsEndOfMatch(); }
bool CLevelMatch::IsPlayerConnected(const krtNetInt64& id) const { return mMatch->IsPlayerConnected(id); }

}  // namespace GR4
}  // namespace vdl
