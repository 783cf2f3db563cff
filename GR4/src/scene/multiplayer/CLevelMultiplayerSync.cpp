// The local player's movement and state and the one-shot notifications; the
// remote players' movement, state, weapons and posture records.
#include <algorithm>

#include "scene/multiplayer/CLevelMultiplayer.h"
#include "entity/EntityIds.h"
#include "utils/GameMath.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

namespace {

// Compares values, not bits. The halves 0x0000 and 0x8000 are 0 and -0, which count as the same,
// so a mere change of sign at zero sends no move.
bool SameHalf(uint16_t a, uint16_t b) {
    float first, second;
    Half2Float(&first, &a, 1);
    Half2Float(&second, &b, 1);
    return first == second;
}

// Position x, y, z and Euler angles x, y, z, as floats and as the halves they travel as.
void PoseValues(const GPosQuat<float>& pose, float* values, uint16_t* halves) {
    GVec3<float> euler;
    Euler_From_Quat(pose.mQuat, euler);
    const float all[6] = {pose.mPos.x, pose.mPos.y, pose.mPos.z, euler.x, euler.y, euler.z};
    std::copy(all, all + 6, values);
    Float2Half(halves, values, 6);
}

}  // namespace

// Sets what the peers are taken to know of the own player. The moving flag and the last sent tick
// are left alone; Refresh_Position keeps those.
void CLevelMultiplayer::SetStatusFrom(const TMatchEntityInfo& entity) {
    float values[6];
    uint16_t halves[6];
    PoseValues(entity.pose, values, halves);
    std::copy(halves, halves + 3, mStatus.position);
    std::copy(halves + 3, halves + 6, mStatus.angles);
    mStatus.life = entity.life;
}

// Sends what changed in the pose since the last record and returns whether anything was sent. In
// the mask, 0x02 means that moving began or ended, 0x01 that it began, and bits 2 to 7 stand for
// x, y, z and the three angles. Starting to walk along x gives 0x02, 0x04 and 0x01, so 0x07; a
// change of x and the last angle on the way gives 0x84; stopping on the spot gives 0x02.
bool CLevelMultiplayer::Refresh_Position(TMatchPlayer& row, TPlayerStatus& status) {
    TMatchEntityInfo entity;
    if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity)) return false;
    const bool moving = entity.speed > 0.0f;
    uint8_t mask = moving != status.moving ? 0x02 : 0x00;
    TMoveInfo move;
    uint16_t halves[6];
    PoseValues(entity.pose, move.values, halves);
    uint16_t* last[6] = {&status.position[0], &status.position[1], &status.position[2],
                         &status.angles[0],   &status.angles[1],   &status.angles[2]};
    for (uint32_t index = 0; index < 6; ++index) {
        // The comparison is with the last value sent, not with the previous tick. A drift too
        // small for one half step therefore adds up and goes out once it reaches the next half.
        if (!SameHalf(halves[index], *last[index])) mask = uint8_t(mask | (1u << (index + 2)));
    }
    // Leaves before lastSentTick is touched, so the next record of a moving player counts the
    // skipped ticks too.
    if (mask == 0) return false;
    move.player = GamePlayerIdOf(entity.id);
    const uint32_t now = mWorld->GetElapsedTicks();
    // Ticks the step took: last sent at 100 and now at 103 gives 3. After standing still it is 1,
    // as the pause is not part of the movement. This needs the old status.moving, so it must come
    // before the update below.
    move.ticks = status.moving ? uint8_t(now - status.lastSentTick) : 1;
    status.lastSentTick = now;
    if (mask & 0x02) {
        status.moving = moving;
        if (moving) mask = uint8_t(mask | 0x01);
    }
    move.mask = mask;
    // Only what is in the mask is taken over, so the status stays equal to what was really sent.
    for (uint32_t index = 0; index < 6; ++index) {
        if ((mask & (1u << (index + 2))) != 0) *last[index] = halves[index];
    }
    uint8_t bytes[kMoveMaxSize];
    const uint32_t length = EncodePOWMove(move, bytes);
    mLink.Broadcast(EMatchMessage::eMove, krtNetMakeData(bytes, int(length)));
    return true;
}

// Sends the life whenever it differs at all from the last one sent, up or down. The host lets only
// a loss change what it holds; see OnState.
void CLevelMultiplayer::Refresh_State(TMatchPlayer& row, TPlayerStatus& status) {
    TMatchEntityInfo entity;
    if (row.entity == 0 || !mWorld->GetEntity(row.entity, entity) || entity.life == status.life) return;
    TStateInfo state;
    state.player = GamePlayerIdOf(entity.id);
    state.life = entity.life;
    mLink.Broadcast(EMatchMessage::eState, krtNetData_Create(EncodePlayerState(state)));
    status.life = entity.life;
}

void CLevelMultiplayer::NotifyShoot(uint32_t shooterId, const GVec3<float>& target) {
    // An id of 0 is no shooter, and after the end of the match no more shots are told.
    if (shooterId == 0 || mOutcome.IsEnded()) return;
    TShootInfo shot;
    shot.player = GamePlayerIdOf(shooterId);
    shot.target[0] = target.x;
    shot.target[1] = target.y;
    shot.target[2] = target.z;
    mLink.Broadcast(EMatchMessage::eShoot, krtNetData_Create(EncodePlayerShoot(shot)));
}

// The slot travels as one byte in the same record form as a reload; OnPlayerByte tells the two
// apart by the message id.
void CLevelMultiplayer::NotifySwapWeapon(uint32_t slot, uint32_t entityId) {
    if (entityId == 0) return;
    TPlayerByteInfo swap;
    swap.player = GamePlayerIdOf(entityId);
    swap.value = uint8_t(slot);
    mLink.Broadcast(EMatchMessage::eSwapWeapon, krtNetData_Create(EncodePlayerSwapWeapon(swap)));
}

// Tells the peers how much is being reloaded: the number of shells for a shotgun, 1 for other
// weapons. With no weapon selected, or with a grenade, there is nothing to tell.
void CLevelMultiplayer::NotifyReload() {
    TMatchPlayer* own = GetMyPlayerInfo();
    TMatchEntityInfo entity;
    if (own == nullptr || own->entity == 0 || !mWorld->GetEntity(own->entity, entity)) return;
    TMatchWeapon weapon;
    if (entity.selectedWeapon < 0 || !mWorld->GetWeapon(entity.selectedWeapon, weapon) ||
        weapon.weaponClass == kWeaponClassGrenade) {
        return;
    }
    uint32_t amount = 1;
    if (weapon.weaponClass == kWeaponClassShotgun) {
        // The test keeps the unsigned difference from wrapping: 9 loaded with a capacity of 8
        // gives room 0. With capacity 8, 5 loaded and 2 spare, the room is 3 and the amount 2.
        const uint32_t room = weapon.capacity > entity.loaded ? weapon.capacity - entity.loaded : 0;
        amount = std::min(room, entity.spare);
    }
    TPlayerByteInfo reload;
    reload.player = mRoster.OwnGamePlayerId();
    // Cut to what a byte holds; 300 would otherwise arrive as 44.
    reload.value = uint8_t(std::min<uint32_t>(amount, 255));
    mLink.Broadcast(EMatchMessage::eReload, krtNetData_Create(EncodePlayerReload(reload)));
}

// This and the next three name the player by his session id and carry no value: the message id
// alone says what he does. OnPosture receives them all.
void CLevelMultiplayer::NotifyCrouch() {
    if (!Session().IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(Session().MyPlayerId());
    mLink.Broadcast(EMatchMessage::eCrouch, krtNetMakeData(&own, 1));
}

void CLevelMultiplayer::NotifyStand() {
    if (!Session().IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(Session().MyPlayerId());
    mLink.Broadcast(EMatchMessage::eStand, krtNetMakeData(&own, 1));
}

void CLevelMultiplayer::NotifyGrenadeLaunch() {
    if (!Session().IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(Session().MyPlayerId());
    mLink.Broadcast(EMatchMessage::eLaunchGrenade, krtNetMakeData(&own, 1));
}

// On and off are two messages, not one with a flag.
void CLevelMultiplayer::NotifyAimMode(bool on) {
    if (!Session().IsOk()) return;
    krtNetInt64 own = EncodeIdRecord(Session().MyPlayerId());
    mLink.Broadcast(on ? EMatchMessage::eAimModeOn : EMatchMessage::eAimModeOff, krtNetMakeData(&own, 1));
}

// Finds the net player that shows a row's player here, or null when he has no body or is the local
// player, so each caller must test the result. The own row is known by its address: pass the
// roster's row itself, as a copy of the own row would not be recognised.
INetPlayerFeed* CLevelMultiplayer::CopyOf(const TMatchPlayer& row) {
    if (row.entity == 0 || &row == GetMyPlayerInfo()) return nullptr;
    return mWorld->GetNetPlayer(row.entity);
}

// Takes a partial move, completes it from the row, lets the host judge it, and only then relays,
// stores and shows it.
void CLevelMultiplayer::OnMove(const TMatchMessage& message, krtNetResponseParams& params) {
    const uint32_t size = uint32_t(params.mData.DataSize());
    const uint8_t* bytes = params.mData.DataPtr();
    // The first byte names the player and is read before any decoding, so the length has to be
    // tested first.
    if (size < 2) {
        mLink.Refuse(message, params, "cut short");
        return;
    }
    TMatchPlayer* row = Speaker(message, params, bytes[0]);
    if (row == nullptr) return;
    // What the record lacks stays as held.
    TMoveInfo move = row->moves;
    // Unlike the pose, the ticks belong to one record, so those of the last move must not carry
    // over.
    move.ticks = 0;
    if (!DecodePOWMoveOver(bytes, size, move)) {
        mLink.Refuse(message, params, "not a move");
        return;
    }
    if (IsServer()) {
        const char* reason = nullptr;
        if (!mAuthority.CheckMoveRecord(*row, reason)) {
            // A null reason means a move that was still on its way when its player died; it is
            // dropped without a refusal.
            if (reason != nullptr) mLink.Refuse(message, params, reason);
            return;
        }
        if (!mAuthority.CheckMove(*row, move, reason)) {
            mLink.Refuse(message, params, reason);
            // The sender has already moved on his own screen, so he is put back to the place the
            // host holds.
            mAuthority.Correct(*row);
            return;
        }
        mLink.RelayToOthers(message, params);
    }
    // Stored only now: a refused record leaves the row as it was, and the next partial one is
    // completed from the last accepted move.
    row->moves = move;
    if (INetPlayerFeed* copy = CopyOf(*row)) copy->OnMove(move);
}

// Checks the shot's rate on the host, passes it on, and shows it on the shooter's copy.
void CLevelMultiplayer::OnShot(const TMatchMessage& message, krtNetResponseParams& params) {
    TShootInfo shot;
    if (!DecodePlayerShoot(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), shot)) {
        mLink.Refuse(message, params, "not a shot");
        return;
    }
    TMatchPlayer* row = Speaker(message, params, shot.player);
    if (row == nullptr) return;
    const GVec3<float> target(shot.target[0], shot.target[1], shot.target[2]);
    if (IsServer()) {
        const char* reason = nullptr;
        if (!mAuthority.CheckShot(*row, reason)) {
            mLink.Refuse(message, params, reason);
            return;
        }
        mLink.RelayToOthers(message, params);
    }
    if (INetPlayerFeed* copy = CopyOf(*row)) copy->OnShot(target);
    // The host's hits of a shot wait for it (a device may send the hit first).
    if (IsServer()) {
        // The credit has to be there before the waiting hits are gone through, or a hit that
        // arrived ahead of its shot would find nothing to count against.
        mDamage.AddShotCredit(shot.player, target, -1);
        ProcessPendingDamage(false);
    }
}

// On the host a reported life can only lower the held one, and what goes on to the others is the
// held value. On a client the value is shown as received.
void CLevelMultiplayer::OnState(const TMatchMessage& message, krtNetResponseParams& params) {
    TStateInfo state;
    if (!DecodePlayerState(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), state)) {
        mLink.Refuse(message, params, "not a life");
        return;
    }
    TMatchPlayer* row = Speaker(message, params, state.player);
    if (row == nullptr) return;
    if (IsServer()) {
        // His own device may tell of less life than the host holds (a fall,
        // a blow from behind), never of more: the host's recovers as his.
        TMatchAuthority& held = row->authority;
        const bool lower = state.life < held.life;
        // After the end no life changes. A report of less is refused; any other is dropped
        // quietly, since it claims nothing new.
        if (mOutcome.IsEnded()) {
            if (lower) mLink.Refuse(message, params, "after the end of the match");
            return;
        }
        if (lower) {
            // With 60 held, a report of 40 makes it 40, a negative one makes it 0, and a report of
            // 90 changes nothing, so 60 is relayed.
            held.life = std::max(0.0f, state.life);
            // A loss starts the wait for recovery anew, as ApplyDamage does.
            held.stillTicks = 0;
        }
        state.life = held.life;
        // Built anew instead of relaying the message, because the held life may differ from the
        // one reported. The sender's connection is left out.
        mLink.RelayToOthers(message.id, krtNetData_Create(EncodePlayerState(state)), params.mConnection);
        if (INetPlayerFeed* copy = CopyOf(*row)) copy->OnLife(state.life);
        if (!(held.life > 0.0f)) OnVictimDeath(*row);
        return;
    }
    if (INetPlayerFeed* copy = CopyOf(*row)) copy->OnLife(state.life);
}

// Weapon swaps and reloads share one record, a player and a byte, so they share this handler; the
// message id picks the decoder and the call on the copy.
void CLevelMultiplayer::OnPlayerByte(const TMatchMessage& message, krtNetResponseParams& params) {
    const bool swap = message.id == EMatchMessage::eSwapWeapon;
    TPlayerByteInfo record;
    const uint8_t* bytes = params.mData.DataPtr();
    const uint32_t size = uint32_t(params.mData.DataSize());
    if (!(swap ? DecodePlayerSwapWeapon(bytes, size, record) : DecodePlayerReload(bytes, size, record))) {
        mLink.Refuse(message, params, swap ? "no such weapon slot" : "not a reload");
        return;
    }
    TMatchPlayer* row = Speaker(message, params, record.player);
    if (row == nullptr) return;
    // Relayed before the copy is looked up: the others must hear of it even when the player has no
    // body here.
    if (IsServer()) mLink.RelayToOthers(message, params);
    INetPlayerFeed* copy = CopyOf(*row);
    if (copy == nullptr) return;
    if (swap) {
        copy->OnSwapWeapon(record.value);
    } else {
        copy->OnReload(record.value);
    }
}

void CLevelMultiplayer::OnPosture(const TMatchMessage& message, krtNetResponseParams& params) {
    krtNetInt64 id;
    if (!DecodeIdRecord(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), id)) {
        mLink.Refuse(message, params, "not a player id");
        return;
    }
    // These records carry a session id, not a game player byte, hence the lookup by id.
    TMatchPlayer* row = SpeakerById(message, params, id);
    if (row == nullptr) return;
    if (IsServer()) mLink.RelayToOthers(message, params);
    INetPlayerFeed* copy = CopyOf(*row);
    if (copy == nullptr) return;
    switch (message.id) {
        case EMatchMessage::eCrouch: copy->OnCrouch(true); break;
        case EMatchMessage::eStand: copy->OnCrouch(false); break;
        case EMatchMessage::eAimModeOn: copy->OnAimMode(true); break;
        case EMatchMessage::eAimModeOff: copy->OnAimMode(false); break;
        // Stands for eLaunchGrenade. Another message routed to this handler needs its own case, or
        // it would launch a grenade.
        default: copy->OnLaunchGrenade(); break;
    }
}

// Moves a player without a walk in between. CMatchAuthority::Correct sends this record to put a
// player back after a refused move.
void CLevelMultiplayer::OnTeleport(const TMatchMessage& message, krtNetResponseParams& params) {
    TRespawnInfo teleport;
    if (!DecodePlayerRespawn(params.mData.DataPtr(), uint32_t(params.mData.DataSize()), teleport)) {
        mLink.Refuse(message, params, "not a place");
        return;
    }
    if (teleport.player == mRoster.OwnGamePlayerId()) {
        TMatchPlayer* own = GetMyPlayerInfo();
        // The position alone is used for the own player: the rotation in a correction is just the
        // identity, and applying it would turn his view.
        if (own != nullptr && own->entity != 0) mWorld->Teleport(own->entity, teleport.pose.mPos);
        return;
    }
    TMatchPlayer* row = mRoster.FindByGamePlayerId(teleport.player);
    if (row == nullptr) return;
    // A remote player's copy takes the whole pose, rotation included.
    if (INetPlayerFeed* copy = CopyOf(*row)) copy->OnTeleport(teleport.pose);
}

}  // namespace GR4
}  // namespace vdl
