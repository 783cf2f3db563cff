// Player creation, joining and respawn.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "entity/EntityIds.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "utils/GameMath.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

namespace {

// Stands for no entity id in a create record. AddPlayer stores it as 0 in a new row, and
// CreatePlayer then gives a row that still holds 0 an id from GetNextPlayerEntityId.
constexpr uint32_t kNoEntityId = 0xFFFFFFFFu;
// Inclusive: a create record with slot 8 is accepted, one with slot 9 is refused.
constexpr uint32_t kMaxWeaponSlot = 8;

}  // namespace

// Gives -1 when there is no world or no match config. IsAcceptableCreatePlayer reads the same -1
// as "no weapon", so the value may travel in a create record as it is.
int32_t CLevelMultiplayer::ConfiguredWeapon(const krtNetInt64& id) const {
    const CMatchConfig* config = mWorld != nullptr ? mWorld->GetMatchConfig() : nullptr;
    return config != nullptr ? config->GetPlayerWeaponIndex(id) : -1;
}

// Builds the record of a player who joins for the first time. The result tells only whether
// mSpawns found a spot: on false the weapon and character are filled in all the same, but the pose
// is not to be used, and ProcessRcvdLevelLoaded drops the record.
bool CLevelMultiplayer::FillNewCreatePlayer(const krtNetInt64& id, TCreatePlayerInfo& record) {
    record = TCreatePlayerInfo();
    record.session = id;
    record.character = 0;
    const bool placed = mSpawns.Next(id, record.pose);
    record.primary = ConfiguredWeapon(id);
    const CMatchConfig* config = mWorld->GetMatchConfig();
    record.character = config != nullptr ? config->GetPlayerCharacter(id) : 0;
    // Without a character of the library the player takes the first one.
    if (!mWorld->IsCharacter(record.character)) record.character = 0;
    return placed;
}

// Turns a player already in the match into a create record for a joiner. A null row or record
// leaves everything untouched.
void CLevelMultiplayer::FillCreatePlayerInfo(const TMatchPlayer* row, TCreatePlayerInfo* record) {
    if (row == nullptr || record == nullptr) return;
    *record = TCreatePlayerInfo();
    record->entityId = row->entityId;
    record->session = row->id;
    record->respawnCount = row->respawns;
    record->character = row->character;
    TMatchEntityInfo entity;
    // A row without a living entity still yields a record with its ids, respawn count and
    // character; pose, weapons, slot and flags then keep the defaults set above.
    if (row->entity != 0 && mWorld->GetEntity(row->entity, entity)) {
        record->pose = entity.pose;
        record->primary = entity.weapons[0];
        record->secondary = entity.weapons[1];
        record->slot = entity.selectedSlot;
        record->flags = entity.flags;
    }
}

// The body counts as local only when the session is up and the record names this machine's own
// player, so the session is tested before MyPlayerId is asked.
TMatchEntity CLevelMultiplayer::CreatePlayerEntity(const TCreatePlayerInfo& record) {
    const std::string name = GetPlayerName(record.session);
    const bool local = Session().IsOk() && record.session == Session().MyPlayerId();
    return mWorld->CreatePlayerEntity(record, name.c_str(), local);
}

// Ties a new body to the player's roster row and adds the row when he has none. CreatePlayer
// relies on it: after this call GetPlayerInfo finds a row for the record's session, whose entity
// id may still be 0.
void CLevelMultiplayer::AddPlayer(const TCreatePlayerInfo& record, TMatchEntity entity, bool respawn) {
    TMatchPlayer* row = GetPlayerInfo(record.session);
    if (row != nullptr) {
        TMatchEntityInfo old;
        // A player has one body. The former one goes unless it is the very entity being added or
        // its removal is already under way, so nothing is removed twice.
        if (row->entity != 0 && row->entity != entity && mWorld->GetEntity(row->entity, old) && !old.removalPending) {
            mWorld->RemoveEntity(row->entity);
        }
    } else {
        TMatchPlayer added;
        added.id = record.session;
        added.respawns = record.respawnCount;
        added.character = record.character;
        added.entityId = record.entityId != kNoEntityId ? record.entityId : 0;
        row = &mRoster.Add(added);
        const CMatchConfig* config = mWorld->GetMatchConfig();
        // Players the config lists from the start are not announced. Without a config, everybody
        // who gets a new row is.
        if (config == nullptr || !config->IsInitialPlayer(record.session)) {
            TMatchEntityInfo info;
            const std::string name = mWorld->GetEntity(entity, info) ? info.name : GetPlayerName(record.session);
            mWorld->AddHUDMessage(ReplaceName(mWorld->Translate("NEW PLAYER CONNECTED"), name, 512).c_str());
        }
    }
    row->entity = entity;
    // Counted after the row is found or added. A first creation takes the count from the record
    // unchanged; a respawn of a player with count 2 makes it 3.
    if (respawn) ++row->respawns;
    // A new body: its moves start from its pose, the host holds it there
    // with a full life.
    GVec3<float> euler;
    Euler_From_Quat(record.pose.mQuat, euler);
    // The pose goes to half floats and back so that the row holds the values in the precision
    // moves travel in. Between 512 and 1024 a half steps by 0.5, so a coordinate of 1000.3 cannot
    // be held exactly. OnMove later fills whatever a record leaves out from these values.
    const float start[6] = {record.pose.mPos.x, record.pose.mPos.y, record.pose.mPos.z, euler.x, euler.y, euler.z};
    uint16_t halves[6];
    Float2Half(halves, start, 6);
    // Starting from an empty move keeps nothing of the former life, which would otherwise fill the
    // gaps of the first partial record.
    row->moves = TMoveInfo();
    row->moves.player = GamePlayerIdOf(row->entityId);
    Half2Float(row->moves.values, halves, 6);
    // A spawn's pose is on the floor; the body stands its floor height above.
    TMatchEntityInfo body;
    GVec3<float> standing = record.pose.mPos;
    if (mWorld->GetEntity(entity, body)) standing.z += body.floorHeight;
    // Has to follow the assignment of row->entity: StartPlayer reads life and maximum life from
    // the entity the row names.
    if (IsServer()) mAuthority.StartPlayer(*row, standing);
    TMatchEntityInfo info;
    if (Session().IsOk() && record.session == Session().MyPlayerId() && mWorld->GetEntity(entity, info)) {
        // Makes the new body the baseline for Refresh_Position and Refresh_State. Without it they
        // would compare with the pose and life of the old body and send the difference as a
        // change.
        SetStatusFrom(info);
    }
}

// The common path for first creation and respawn, on host and clients. It makes the entity, then
// the row, then settles the id, and only then tells the HUD, the peers and the score board, which
// need that id or row. When the world makes no entity it returns 0 and the roster stays as it was.
TMatchEntity CLevelMultiplayer::CreatePlayer(const TCreatePlayerInfo& record, bool respawn, bool broadcast) {
    const TMatchEntity entity = CreatePlayerEntity(record);
    if (entity == 0) return 0;
    AddPlayer(record, entity, respawn);
    TMatchPlayer* row = GetPlayerInfo(record.session);
    // A player keeps his game player id for the whole match.
    if (record.entityId != kNoEntityId) {
        // An id in the record wins, so a client takes over the one it was sent. Without one, the
        // row's own id stays, and only a row that holds 0 draws a new one.
        row->entityId = record.entityId;
    } else if (row->entityId == 0) {
        row->entityId = GetNextPlayerEntityId();
    }
    // The entity needs the settled id as well: Refresh_Position and Refresh_State take the player
    // byte of their messages from the entity, not from the row.
    mWorld->SetEntityId(entity, row->entityId);
    const uint8_t gamePlayerId = GamePlayerIdOf(row->entityId);
    const bool local = Session().IsOk() && record.session == Session().MyPlayerId();
    if (mWorld->IsNetPlayer(entity)) {
        mWorld->SetNetPlayerGameId(entity, gamePlayerId);
    } else {
        // A body that is no net player is the one played here. Its game player id is kept in the
        // roster, where NotifyReload and OnTeleport look it up.
        mRoster.SetOwnGamePlayerId(gamePlayerId);
    }
    // A HUD entry is made once, at the first creation, and not for the local player. A respawn
    // finds it already there.
    if (!respawn && !local) {
        TMatchEntityInfo info;
        mWorld->GetEntity(entity, info);
        GVec3<float> position = info.pose.mPos;
        position.z += info.floorHeight;
        const CMatchConfig* config = mWorld->GetMatchConfig();
        // Friendly needs a team game as well as equal teams; without a config nobody is marked as
        // a friend.
        const bool friendly = config != nullptr && config->IsTeamGame() &&
                              config->GetPlayerTeam(record.session) == config->GetPlayerTeam(Session().MyPlayerId());
        mWorld->AddHUDPlayer(row->entityId, GetPlayerName(record.session).c_str(), position, friendly);
    }
    if (broadcast) {
        if (respawn) {
            // A respawn travels as game player id and pose alone. The receiver's OnRespawn takes
            // the id and character from its own row and the weapon from its config.
            TRespawnInfo message;
            message.player = gamePlayerId;
            message.pose = record.pose;
            mLink.Broadcast(EMatchMessage::eRespawn, krtNetData_Create(EncodePlayerRespawn(message)));
            return entity;
        }
        // The record is copied because its id may have been missing and the row now holds the
        // final id and respawn count.
        TCreatePlayerInfo sent = record;
        sent.entityId = row->entityId;
        sent.respawnCount = row->respawns;
        mLink.Broadcast(EMatchMessage::eCreatePlayer, krtNetData_Create(EncodeCreatePlayer(sent)));
    } else if (respawn) {
        return entity;
    }
    const CMatchConfig* config = mWorld->GetMatchConfig();
    // Reached by first creations only, since both respawn branches have returned. Without a config
    // the team is -1.
    mWorld->GetScoreBoard().AddPlayer(record.session, config != nullptr ? config->GetPlayerTeam(record.session) : -1);
    return entity;
}

// --- joining ---

bool CLevelMultiplayer::ReadSenderId(const TMatchMessage& message, krtNetResponseParams& params, krtNetInt64& id) {
    // Requests of this kind are the host's business; any other machine drops them without a
    // refusal.
    if (!IsServer()) return false;
    if (!DecodeIdRecord(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), id)) {
        mLink.Refuse(message, params, "not a player id");
        return false;
    }
    // The id inside the record is not enough: it must also belong to the connection the message
    // came over, so that no peer can ask in another's name.
    if (mLink.IsFromSessionPlayer(params, id)) return true;
    mLink.Refuse(message, params, "not its own player");
    return false;
}

// A client reports that its level is loaded and the host lets it into the match, at once or later,
// depending on how far the host itself has come.
void CLevelMultiplayer::OnLevelLoaded(const TMatchMessage& message, krtNetResponseParams& params) {
    krtNetInt64 id;
    if (!ReadSenderId(message, params, id)) return;
    // A repeat re-creates nothing.
    const auto listed = [&id](const std::vector<krtNetInt64>& list) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // A joiner is known from the moment he is on the roster or in one of three lists: served,
    // early, or waiting for a free spot. A new list of joiners has to be tested here too, or a
    // repeated message would serve somebody twice.
    if (GetPlayerInfo(id) != nullptr || listed(mServedJoiners) || listed(mEarlyLoadedPlayers) ||
        listed(mWaitingJoiners)) {
        return;
    }
    if (mWorld->IsLoading() || !mLevelLoaded) {
        // The host's own level is not ready, so no body can be placed yet; the id is kept for
        // later.
        mEarlyLoadedPlayers.push_back(id);
    } else {
        ProcessRcvdLevelLoaded(id);
    }
}

// Places a joiner and brings him up to date. False means just one thing, that no spot was free and
// he waits; true also covers the cases with nothing to do, such as a player who is already on the
// roster. Each failed call appends the id to mWaitingJoiners, so a retry must first take it out or
// it is listed twice.
bool CLevelMultiplayer::ProcessRcvdLevelLoaded(const krtNetInt64& id) {
    if (!IsServer() || GetComPlayerInfo(id) == nullptr || GetPlayerInfo(id) != nullptr) return true;
    TCreatePlayerInfo record;
    if (!FillNewCreatePlayer(id, record)) {
        // Every spawn spot has a living player on it: the joiner waits, so
        // that his new body pushes nobody.
        mWaitingJoiners.push_back(id);
        return false;
    }
    // Noted before the creation, so a repeated message is ignored even after his roster row is
    // gone.
    mServedJoiners.push_back(id);
    // His own record must reach him before those of the others: OnCreatePlayer on a client without
    // its own player drops everybody else's. The loop below skips him because this broadcast
    // covers him.
    CreatePlayer(record, false, true);
    for (const TMatchPlayer& row : std::vector<TMatchPlayer>(mRoster.Players())) {
        if (row.id == id) continue;
        TCreatePlayerInfo existing;
        FillCreatePlayerInfo(&row, &existing);
        mLink.SendToPlayer(id, EMatchMessage::eCreatePlayer, krtNetData_Create(EncodeCreatePlayer(existing)));
    }
    // What is in flight and what lies around, pick-ups with their timers.
    for (const TMatchProjectile& projectile : std::vector<TMatchProjectile>(mActiveProjectiles)) {
        TProjectileInfo info;
        GVec3<float> velocity;
        // Pose and velocity are asked for now, not taken from the launch, so the joiner sees the
        // projectile where it currently is. One the world no longer has is skipped.
        if (!mWorld->GetProjectile(projectile.id, info.pose, velocity)) continue;
        // The launcher is not stored separately; his game player id is part of the projectile's
        // id.
        info.player = GamePlayerIdOf(projectile.id);
        info.projectile = projectile.id;
        info.velocity[0] = velocity.x;
        info.velocity[1] = velocity.y;
        info.velocity[2] = velocity.z;
        info.weapon = projectile.weapon;
        info.launched = false;
        mLink.SendToPlayer(id, EMatchMessage::eCreateProjectile, krtNetData_Create(EncodeCreateProjectile(info)));
    }
    std::vector<uint32_t> pickups;
    mWorld->GetPickups(pickups);
    for (uint32_t pickup : pickups) {
        // A level pick-up that was taken is left out here and reported by the loop below with its
        // id alone.
        if (!mPickups.IsTakenLevelPickup(pickup)) mPickups.SendCreatePickupWeapon(pickup, id);
    }
    for (uint32_t taken : mPickups.GetTakenLevelPickups()) {
        uint8_t bytes[kTakenPickupSize];
        mLink.SendToPlayer(id, EMatchMessage::eCreatePickupWeapon,
                     krtNetMakeData(bytes, int(EncodeTakenPickup(taken, bytes))));
    }
    mOutcome.SendScores(id);
    mOutcome.SendClock(id);
    mOutcome.OnScoresChanged();
    return true;
}

// Decides whether a received create record may change the roster. The player must belong to the
// session, and weapons, slot and character must exist here, because CreatePlayer uses them without
// a further test.
bool CLevelMultiplayer::IsAcceptableCreatePlayer(const TCreatePlayerInfo& record) const {
    if (GetComPlayerInfo(record.session) == nullptr) return false;
    const uint8_t gamePlayerId = GamePlayerIdOf(record.entityId);
    // A player's entity id has a game player id other than 0 and the sequence 0; an id with
    // another sequence does not name a player's body.
    if (gamePlayerId == 0 || EntitySequenceOf(record.entityId) != 0) return false;
    for (const TMatchPlayer& row : mRoster.Players()) {
        // The same id is fine for the same session, as a repeated record re-creates that player.
        // If one player holds the id, a record giving it to another is refused.
        if (row.entityId == record.entityId && row.id != record.session) return false;
    }
    TMatchWeapon weapon;
    if (record.primary != -1 && !mWorld->GetWeapon(record.primary, weapon)) return false;
    if (record.secondary != -1 && !mWorld->GetWeapon(record.secondary, weapon)) return false;
    return record.slot <= kMaxWeaponSlot && mWorld->IsCharacter(record.character);
}

void CLevelMultiplayer::OnCreatePlayer(const TMatchMessage& message, krtNetResponseParams& params) {
    TCreatePlayerInfo record;
    if (!DecodeCreatePlayer(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), record) ||
        !IsAcceptableCreatePlayer(record)) {
        mLink.Refuse(message, params, "not a player of this match");
        return;
    }
    // Read before CreatePlayer, which may add the own player; the comparison at the end needs the
    // state from before.
    const bool hadOwn = GetMyPlayerInfo() != nullptr;
    // Until the own player exists, others are passed over. The host sends the own record first, so
    // a joiner loses none of those that follow it.
    if (!hadOwn && record.session != Session().MyPlayerId()) return;
    const TMatchEntity entity = CreatePlayer(record, false, false);
    if (entity == 0) return;
    // The flags bring a net player's copy into the state the player was already in when the record
    // was made.
    if (record.flags != 0 && mWorld->IsNetPlayer(entity)) mWorld->UpdateNetPlayerFromFlags(entity, record.flags);
    if (!hadOwn && GetMyPlayerInfo() != nullptr) {
        // Runs only on the step from no own player to having one, so a later create record does
        // not queue the action again.
        mWaitingForOwnPlayer = false;
        mWorld->QueueAction("LoadingMP_Done");
    }
}

// --- respawn ---

void CLevelMultiplayer::RespawnPlayer() {
    if (!mInitialised || !Session().IsOk() || mOutcome.IsEnded()) return;
    if (IsServer()) {
        // The host needs no request: it picks its own spot. When none is free nothing happens, and
        // the call has to be made again.
        GPosQuat<float> position;
        if (mSpawns.Next(Session().MyPlayerId(), position)) DoRespawn(position);
        return;
    }
    // While an answer is pending, further calls send nothing; OnRespawnResponse takes the flag
    // down.
    if (mRespawnRequested) return;
    krtNetInt64 own = EncodeIdRecord(Session().MyPlayerId());
    mLink.SendToServer(EMatchMessage::eRespawnRequest, krtNetMakeData(&own, 1));
    mRespawnRequested = true;
}

// Gives the local player a new body at a spot the host chose. Id and character stay, while the
// weapon comes from the config again, not from what he carried when he died.
void CLevelMultiplayer::DoRespawn(const GPosQuat<float>& position) {
    TMatchPlayer* own = GetMyPlayerInfo();
    if (own == nullptr) return;
    TCreatePlayerInfo record;
    record.pose = position;
    record.session = own->id;
    record.entityId = own->entityId;
    record.primary = ConfiguredWeapon(own->id);
    record.character = own->character;
    // Sent to the peers too; the host checks it in OnRespawn against the spot it granted. The HUD
    // and the actions follow, since they concern the new body.
    CreatePlayer(record, true, true);
    mWorld->ResetHUD();
    mWorld->OnMPPlayerRespawn(record.primary);
    mWorld->RaiseAction("done");
}

void CLevelMultiplayer::OnRespawnRequest(const TMatchMessage& message, krtNetResponseParams& params) {
    krtNetInt64 id;
    if (!ReadSenderId(message, params, id)) return;
    TMatchPlayer* row = GetPlayerInfo(id);
    if (row == nullptr) return;
    // The host's held life decides, not what the client believes: a spot is given only to a player
    // the host counts as dead.
    if (row->authority.life > 0.0f) {
        mLink.Refuse(message, params, "a player who is alive");
        return;
    }
    TRespawnInfo answer;
    if (row->authority.spawnGranted) {
        // One spot a death: a request again is answered with it, and takes
        // no other area from the players who respawn next.
        answer.pose = row->authority.spawn;
    } else {
        if (!mSpawns.Next(id, answer.pose)) return;
        // His respawn is believed at this spot alone.
        row->authority.spawnGranted = true;
        row->authority.spawn = answer.pose;
    }
    // The answer's player field is left unset, since it goes to one player and OnRespawnResponse
    // reads only the pose.
    mLink.SendToPlayer(id, EMatchMessage::eRespawnResponse, krtNetData_Create(EncodePlayerRespawn(answer)));
}

void CLevelMultiplayer::OnRespawnResponse(const TMatchMessage& message, krtNetResponseParams& params) {
    TRespawnInfo answer;
    if (!DecodePlayerRespawn(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), answer)) {
        mLink.Refuse(message, params, "not a place");
        return;
    }
    mRespawnRequested = false;
    DoRespawn(answer.pose);
}

void CLevelMultiplayer::OnRespawn(const TMatchMessage& message, krtNetResponseParams& params) {
    TRespawnInfo respawn;
    if (!DecodePlayerRespawn(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), respawn)) {
        mLink.Refuse(message, params, "not a place");
        return;
    }
    TMatchPlayer* row = Speaker(message, params, respawn.player);
    if (row == nullptr) return;
    if (IsServer()) {
        // Only where the host granted him a respawn, once.
        TMatchAuthority& held = row->authority;
        const GVec3<float> off = respawn.pose.mPos - held.spawn.mPos;
        // A distance of exactly kSpawnSlack still passes. Without a grant the distance does not
        // matter, because held.spawn may be left from an earlier life.
        if (!held.spawnGranted ||
            std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z) > CMatchAuthority::kSpawnSlack) {
            mLink.Refuse(message, params, "not where the host granted its respawn");
            return;
        }
        // The grant is used up here, so a second respawn record for the same death is refused.
        held.spawnGranted = false;
    }
    TCreatePlayerInfo record;
    record.pose = respawn.pose;
    record.session = row->id;
    record.entityId = row->entityId;
    record.primary = ConfiguredWeapon(row->id);
    record.character = row->character;
    // No broadcast from here: the host passes on the received record itself, once it has held up,
    // so the peers get it a single time.
    CreatePlayer(record, true, false);
    if (IsServer()) mLink.RelayToOthers(message, params);
}

}  // namespace GR4
}  // namespace vdl
