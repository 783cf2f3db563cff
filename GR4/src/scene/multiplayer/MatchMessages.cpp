#include "GR4/scene/multiplayer/MatchMessages.h"

#include <cmath>
#include <cstring>

#include "GR4/utils/GameMath.h"

namespace vdl {
namespace GR4 {

const char* const kMsgCreatePlayer = "MsgId_CreatePlayer";
const char* const kMsgPlayerRespawn = "MsgId_PlayerRespawn";
const char* const kMsgPickupRequest = "MsgId_PickupRequest";
const char* const kMsgPickupResponse = "MsgId_PickupResponse";
const char* const kMsgEndOfMatch = "MsgId_EndOfMatch";
const char* const kMsgCreatePickupWeapon = "MsgId_CreatePickupWeapon";
const char* const kMsgReturnGrenadeRequest = "MsgId_ReturnGrenadeRequest";
const char* const kMsgReturnGrenadeResponse = "MsgId_ReturnGrenadeResponse";
const char* const kMsgPlayerKilled = "MsgId_PlayerKilled";
const char* const kMsgLevelLoaded = "MsgId_LevelLoaded";
const char* const kMsgPlayerScore = "MsgId_PlayerScore";
const char* const kMsgWeaponPickedUp = "MsgId_WeaponPickedUp";
const char* const kMsgElapsedMatchTicks = "MsgId_ElapsedMatchTicks";
const char* const kMsgRespawnRequest = "MsgId_RespawnRequest";
const char* const kMsgRespawnResponse = "MsgId_RespawnResponse";

using namespace netwire;

namespace {

template <class T>
TMatchMessage Fixed(const char* name, bool handled) {
    return TMatchMessage{name, dtl::TypeId<T>(), uint16_t(sizeof(T)), handled};
}
TMatchMessage Variable(const char* name, bool handled) {
    return TMatchMessage{name, dtl::TypeId<unsigned char>(), 0, handled};
}

// Reads little-endian fields while the bytes last.
class CBoundedReader {
public:
    CBoundedReader(const uint8_t* bytes, uint32_t size, uint32_t offset) : mBytes(bytes), mSize(size), mAt(offset) {}
    bool U8(uint8_t& out) {
        if (!Has(1)) return false;
        out = mBytes[mAt++];
        return true;
    }
    bool U16Field(uint16_t& out) {
        if (!Has(2)) return false;
        out = U16(mBytes, mAt);
        mAt += 2;
        return true;
    }
    bool Half(float& out) {
        uint16_t half;
        if (!U16Field(half)) return false;
        Half2Float(&out, &half, 1);
        return true;
    }

private:
    bool Has(uint32_t count) const { return mAt <= mSize && mSize - mAt >= count; }

    const uint8_t* mBytes;
    uint32_t mSize;
    uint32_t mAt;
};

krtNetInt64 ReadId(const uint8_t* bytes, uint32_t offset) {
    krtNetInt64 id;
    id.mLow = U32(bytes, offset);
    id.mHigh = U32(bytes, offset + 4);
    return id;
}

void PutId(uint8_t* bytes, uint32_t offset, const krtNetInt64& id) {
    PutU32(bytes, offset, id.mLow);
    PutU32(bytes, offset + 4, id.mHigh);
}

template <class T>
T Zeroed() {
    T record;
    std::memset(&record, 0, sizeof record);
    return record;
}

}  // namespace

const TMatchMessage* GetMatchMessages() {
    static const TMatchMessage messages[kMatchMessageCount] = {
        Variable(kMsgPOWMove, false),
        Fixed<TPlayerShootMsg>(kMsgPlayerShoot, false),
        Fixed<TPlayerStateMsg>(kMsgPlayerState, false),
        Fixed<TPlayerSwapWeapon>(kMsgPlayerSwapWeapon, false),
        Fixed<TPlayerReload>(kMsgPlayerReload, false),
        Fixed<krtNetInt64>(kMsgPlayerCrouch, false),
        Fixed<krtNetInt64>(kMsgPlayerStand, false),
        Fixed<krtNetInt64>(kMsgPlayerLaunchGrenade, false),
        Fixed<TPlayerProjectileState>(kMsgPlayerProjectileCollision, false),
        Fixed<krtNetInt64>(kMsgPlayerAimModeOn, false),
        Fixed<krtNetInt64>(kMsgPlayerAimModeOff, false),
        Fixed<TCreatePlayer>(kMsgCreatePlayer, true),
        Fixed<TPlayerRespawn>(kMsgPOWTeleport, true),
        Fixed<TPlayerDamageMsg>(kMsgPlayerDamage, true),
        Fixed<TPlayerRespawn>(kMsgPlayerRespawn, true),
        Fixed<TNetworkPickupRequest>(kMsgPickupRequest, true),
        Fixed<TNetworkPickupResponse>(kMsgPickupResponse, true),
        Fixed<TVictoryConditions>(kMsgEndOfMatch, true),
        Variable(kMsgCreatePickupWeapon, true),
        Fixed<TReturnGrenadeRequest>(kMsgReturnGrenadeRequest, true),
        Fixed<TReturnGrenadeResponse>(kMsgReturnGrenadeResponse, true),
        Fixed<TPlayerKilled>(kMsgPlayerKilled, true),
        Fixed<krtNetInt64>(kMsgLevelLoaded, true),
        Fixed<TPlayerCreateProjectile>(kMsgPlayerCreateProjectile, true),
        Fixed<TPlayerProjectileState>(kMsgPlayerProjectileExplosion, true),
        Variable(kMsgPlayerScore, true),
        Variable(kMsgWeaponPickedUp, true),
        Fixed<unsigned int>(kMsgElapsedMatchTicks, true),
        Fixed<krtNetInt64>(kMsgRespawnRequest, true),
        Fixed<TPlayerRespawn>(kMsgRespawnResponse, true),
    };
    return messages;
}

// --- fixed records ---

TPlayerKilled EncodePlayerKilled(const TKillInfo& info) {
    TPlayerKilled record;
    record.mBytes[0] = uint8_t((info.victim & 0xF) << 4 | (info.killer & 0xF));
    record.mBytes[1] = uint8_t((info.weapon & 0x7F) | (info.headshot ? 0x80 : 0));
    return record;
}

bool DecodePlayerKilled(const uint8_t* bytes, uint32_t size, TKillInfo& out) {
    if (bytes == nullptr || size < sizeof(TPlayerKilled)) return false;
    out.victim = bytes[0] >> 4;
    out.killer = bytes[0] & 0xF;
    out.weapon = bytes[1] & 0x7F;
    out.headshot = (bytes[1] & 0x80) != 0;
    return true;
}

TPlayerDamageMsg EncodePlayerDamage(const TDamageInfo& info) {
    TPlayerDamageMsg record;
    record.mBytes[0] = uint8_t((info.attacker & 0xF) << 4 | (info.victim & 0xF));
    record.mBytes[1] = info.weapon;
    PutU16(record.mBytes, 2, (info.respawnCount & 0x7FFFu) | (info.headshot ? 0x8000u : 0u));
    PutHalves(record.mBytes, 4, info.vector1, 3);
    PutHalves(record.mBytes, 10, info.vector2, 3);
    PutHalves(record.mBytes, 16, &info.amount, 1);
    PutHalves(record.mBytes, 18, &info.life, 1);
    return record;
}

bool DecodePlayerDamage(const uint8_t* bytes, uint32_t size, TDamageInfo& out) {
    if (bytes == nullptr || size < sizeof(TPlayerDamageMsg)) return false;
    out.attacker = bytes[0] >> 4;
    out.victim = bytes[0] & 0xF;
    out.weapon = bytes[1];
    const uint16_t word = U16(bytes, 2);
    out.respawnCount = word & 0x7FFF;
    out.headshot = (word & 0x8000) != 0;
    return Halves(bytes, 4, out.vector1, 3) && Halves(bytes, 10, out.vector2, 3) && Halves(bytes, 16, &out.amount, 1) &&
           Halves(bytes, 18, &out.life, 1);
}

TPlayerShootMsg EncodePlayerShoot(const TShootInfo& info) {
    TPlayerShootMsg record = Zeroed<TPlayerShootMsg>();
    record.mBytes[0] = info.player;
    PutHalves(record.mBytes, 2, info.target, 3);
    return record;
}

bool DecodePlayerShoot(const uint8_t* bytes, uint32_t size, TShootInfo& out) {
    if (bytes == nullptr || size < sizeof(TPlayerShootMsg)) return false;
    out.player = bytes[0];
    return Halves(bytes, 2, out.target, 3);
}

TPlayerStateMsg EncodePlayerState(const TStateInfo& info) {
    TPlayerStateMsg record = Zeroed<TPlayerStateMsg>();
    record.mBytes[0] = info.player;
    PutF32(record.mBytes, 4, info.life);
    return record;
}

bool DecodePlayerState(const uint8_t* bytes, uint32_t size, TStateInfo& out) {
    if (bytes == nullptr || size < sizeof(TPlayerStateMsg)) return false;
    out.player = bytes[0];
    return Floats(bytes, 4, &out.life, 1);
}

TPlayerSwapWeapon EncodePlayerSwapWeapon(const TPlayerByteInfo& info) { return TPlayerSwapWeapon{{info.player, info.value}}; }

TPlayerReload EncodePlayerReload(const TPlayerByteInfo& info) { return TPlayerReload{{info.player, info.value}}; }

bool DecodePlayerByte(const uint8_t* bytes, uint32_t size, TPlayerByteInfo& out) {
    if (bytes == nullptr || size < 2) return false;
    out.player = bytes[0];
    out.value = bytes[1];
    return true;
}

TCreatePlayer EncodeCreatePlayer(const TCreatePlayerInfo& info) {
    TCreatePlayer record = Zeroed<TCreatePlayer>();
    PutPose(record.mBytes, 0, info.pose);
    PutId(record.mBytes, 28, info.session);
    PutU32(record.mBytes, 36, info.entityId);
    PutU32(record.mBytes, 40, info.respawnCount);
    PutU32(record.mBytes, 44, uint32_t(info.primary));
    PutU32(record.mBytes, 48, uint32_t(info.secondary));
    PutU32(record.mBytes, 52, info.slot);
    PutU32(record.mBytes, 56, uint32_t(info.character));
    record.mBytes[60] = info.flags & 0x7;
    return record;
}

bool DecodeCreatePlayer(const uint8_t* bytes, uint32_t size, TCreatePlayerInfo& out) {
    if (bytes == nullptr || size < sizeof(TCreatePlayer) || !Pose(bytes, 0, out.pose)) return false;
    out.session = ReadId(bytes, 28);
    out.entityId = U32(bytes, 36);
    out.respawnCount = U32(bytes, 40);
    out.primary = int32_t(U32(bytes, 44));
    out.secondary = int32_t(U32(bytes, 48));
    out.slot = U32(bytes, 52);
    out.character = int32_t(U32(bytes, 56));
    out.flags = bytes[60] & 0x7;
    return true;
}

TPlayerRespawn EncodePlayerRespawn(const TRespawnInfo& info) {
    TPlayerRespawn record = Zeroed<TPlayerRespawn>();
    record.mBytes[0] = info.player;
    PutPose(record.mBytes, 4, info.pose);
    return record;
}

bool DecodePlayerRespawn(const uint8_t* bytes, uint32_t size, TRespawnInfo& out) {
    if (bytes == nullptr || size < sizeof(TPlayerRespawn)) return false;
    out.player = bytes[0];
    return Pose(bytes, 4, out.pose);
}

namespace {

void PutPickup(uint8_t* bytes, const TPickupInfo& info, bool response) {
    bytes[0] = info.player;
    bytes[1] = uint8_t((info.ammunitionOnly ? 1 : 0) | (response && info.granted ? 2 : 0));
    PutU32(bytes, 4, info.entity);
}

bool ReadPickup(const uint8_t* bytes, uint32_t size, TPickupInfo& out, bool response) {
    if (bytes == nullptr || size < 8) return false;
    out.player = bytes[0];
    out.ammunitionOnly = (bytes[1] & 1) != 0;
    out.granted = response && (bytes[1] & 2) != 0;
    out.entity = U32(bytes, 4);
    return true;
}

}  // namespace

TNetworkPickupRequest EncodePickupRequest(const TPickupInfo& info) {
    TNetworkPickupRequest record = Zeroed<TNetworkPickupRequest>();
    PutPickup(record.mBytes, info, false);
    return record;
}

TNetworkPickupResponse EncodePickupResponse(const TPickupInfo& info) {
    TNetworkPickupResponse record = Zeroed<TNetworkPickupResponse>();
    PutPickup(record.mBytes, info, true);
    return record;
}

bool DecodePickupRequest(const uint8_t* bytes, uint32_t size, TPickupInfo& out) {
    return ReadPickup(bytes, size, out, false);
}

bool DecodePickupResponse(const uint8_t* bytes, uint32_t size, TPickupInfo& out) {
    return ReadPickup(bytes, size, out, true);
}

TVictoryConditions EncodeVictoryConditions(const TVictoryInfo& info) {
    TVictoryConditions record = Zeroed<TVictoryConditions>();
    PutId(record.mBytes, 0, info.winner);
    PutU32(record.mBytes, 8, info.winningTeam);
    PutU32(record.mBytes, 12, info.totalKills);
    PutU32(record.mBytes, 16, info.teamAKills);
    PutU32(record.mBytes, 20, info.teamBKills);
    record.mBytes[24] = info.forced ? 1 : 0;
    return record;
}

bool DecodeVictoryConditions(const uint8_t* bytes, uint32_t size, TVictoryInfo& out) {
    if (bytes == nullptr || size < sizeof(TVictoryConditions)) return false;
    out.winner = ReadId(bytes, 0);
    out.winningTeam = U32(bytes, 8);
    out.totalKills = U32(bytes, 12);
    out.teamAKills = U32(bytes, 16);
    out.teamBKills = U32(bytes, 20);
    out.forced = bytes[24] != 0;
    return true;
}

TReturnGrenadeRequest EncodeReturnGrenadeRequest(const TGrenadeInfo& info) {
    TReturnGrenadeRequest record = Zeroed<TReturnGrenadeRequest>();
    record.mBytes[0] = info.player;
    PutU32(record.mBytes, 4, info.grenade);
    return record;
}

TReturnGrenadeResponse EncodeReturnGrenadeResponse(const TGrenadeInfo& info) {
    TReturnGrenadeResponse record = Zeroed<TReturnGrenadeResponse>();
    record.mBytes[0] = uint8_t((info.player & 0x7F) | (info.granted ? 0x80 : 0));
    PutU32(record.mBytes, 4, info.grenade);
    return record;
}

bool DecodeReturnGrenadeRequest(const uint8_t* bytes, uint32_t size, TGrenadeInfo& out) {
    if (bytes == nullptr || size < 8) return false;
    out.player = bytes[0];
    out.granted = false;
    out.grenade = U32(bytes, 4);
    return true;
}

bool DecodeReturnGrenadeResponse(const uint8_t* bytes, uint32_t size, TGrenadeInfo& out) {
    if (bytes == nullptr || size < 8) return false;
    out.player = bytes[0] & 0x7F;
    out.granted = (bytes[0] & 0x80) != 0;
    out.grenade = U32(bytes, 4);
    return true;
}

TPlayerCreateProjectile EncodeCreateProjectile(const TProjectileInfo& info) {
    TPlayerCreateProjectile record = Zeroed<TPlayerCreateProjectile>();
    record.mBytes[0] = info.player;
    PutU32(record.mBytes, 4, info.projectile);
    PutPose(record.mBytes, 8, info.pose);
    PutFloats(record.mBytes, 36, info.velocity, 3);
    PutU32(record.mBytes, 48, info.weapon);
    record.mBytes[52] = info.launched ? 1 : 0;
    return record;
}

TPlayerProjectileState EncodeProjectileState(const TProjectileInfo& info) {
    TPlayerProjectileState record = Zeroed<TPlayerProjectileState>();
    record.mBytes[0] = info.player;
    PutU32(record.mBytes, 4, info.projectile);
    PutPose(record.mBytes, 8, info.pose);
    PutFloats(record.mBytes, 36, info.velocity, 3);
    return record;
}

bool DecodeProjectileState(const uint8_t* bytes, uint32_t size, TProjectileInfo& out) {
    if (bytes == nullptr || size < sizeof(TPlayerProjectileState)) return false;
    out.player = bytes[0];
    out.projectile = U32(bytes, 4);
    return Pose(bytes, 8, out.pose) && Floats(bytes, 36, out.velocity, 3);
}

bool DecodeCreateProjectile(const uint8_t* bytes, uint32_t size, TProjectileInfo& out) {
    if (bytes == nullptr || size < sizeof(TPlayerCreateProjectile) || !DecodeProjectileState(bytes, size, out)) {
        return false;
    }
    out.weapon = U32(bytes, 48);
    out.launched = bytes[52] != 0;
    return true;
}

// --- variable records ---

uint32_t EncodePOWMove(const TMoveInfo& info, uint8_t* out) {
    out[0] = info.player;
    out[1] = info.mask;
    out[2] = info.ticks;
    // The present values in order, made halves in one pass.
    float present[6];
    uint32_t count = 0;
    for (uint32_t field = 0; field < 6; ++field) {
        if ((info.mask & (4u << field)) != 0) present[count++] = info.values[field];
    }
    uint16_t halves[6];
    Float2Half(halves, present, count);
    for (uint32_t index = 0; index < count; ++index) PutU16(out, 3 + 2 * index, halves[index]);
    return 3 + 2 * count;
}

bool DecodePOWMove(const uint8_t* bytes, uint32_t size, TMoveInfo& out, uint8_t& present) {
    present = 0;
    if (bytes == nullptr || size < 3) return false;
    out.player = bytes[0];
    out.mask = bytes[1];
    out.ticks = bytes[2];
    // The halves the bytes hold, in field order, made floats in one pass.
    uint16_t halves[6];
    uint8_t fields[6];
    uint32_t count = 0;
    for (uint32_t field = 0, at = 3; field < 6; ++field) {
        if ((out.mask & (4u << field)) == 0) continue;
        if (size - at < 2) break;  // at <= size: it moves by the 2 bytes just read
        halves[count] = uint16_t(bytes[at] | bytes[at + 1] << 8);
        fields[count++] = uint8_t(field);
        at += 2;
    }
    float values[6];
    Half2Float(values, halves, count);
    for (uint32_t index = 0; index < count; ++index) {
        if (!std::isfinite(values[index])) return false;
        out.values[fields[index]] = values[index];
        present |= uint8_t(4u << fields[index]);
    }
    return true;
}

uint32_t EncodePlayerScore(const TScoreEntry* entries, uint32_t count, uint8_t* out) {
    if (count > kScoreMaxEntries) count = kScoreMaxEntries;
    if (count == 0 || entries == nullptr) return 0;
    out[0] = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const TScoreEntry& entry = entries[i];
        PutU32(out, 1 + 4 * i, (entry.player & 0xFu) | ((entry.kills << 4) & 0x3FFFFu) | (entry.deaths << 18));
    }
    return 1 + 4 * count;
}

uint32_t DecodePlayerScore(const uint8_t* bytes, uint32_t size, TScoreEntry* out) {
    if (bytes == nullptr || size < 1) return 0;
    const uint32_t claimed = bytes[0] & 0xFu;
    const uint32_t whole = (size - 1) / 4;
    const uint32_t count = claimed < whole ? claimed : whole;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = U32(bytes, 1 + 4 * i);
        out[i].player = uint8_t(word & 0xF);
        out[i].kills = (word >> 4) & 0x3FFF;
        out[i].deaths = word >> 18;
    }
    return count;
}

uint32_t EncodeWeaponPickedUp(const TWeaponPickedUpInfo& info, uint8_t* out) {
    std::memset(out, 0, kWeaponPickedUpMaxSize);
    out[0] = info.player;
    PutU32(out, 4, info.taken);
    const bool left = (info.flags & 1) != 0, secondary = left && (info.flags & 2) != 0;
    out[8] = uint8_t((left ? 1 : 0) | (secondary ? 2 : 0));
    if (!left) return 12;
    PutU32(out, 12, info.left);
    PutU16(out, 16, info.rounds);
    PutU16(out, 18, info.spare);
    if (!secondary) return 20;
    PutU16(out, 20, info.secondaryRounds);
    PutU16(out, 22, info.secondarySpare);
    return 24;
}

bool DecodeWeaponPickedUp(const uint8_t* bytes, uint32_t size, TWeaponPickedUpInfo& out) {
    if (bytes == nullptr || size < 9) return false;
    out.player = bytes[0];
    out.taken = U32(bytes, 4);
    out.flags = 0;
    if ((bytes[8] & 1) != 0 && size >= 20) {
        out.flags = 1;
        out.left = U32(bytes, 12);
        out.rounds = U16(bytes, 16);
        out.spare = U16(bytes, 18);
        if ((bytes[8] & 2) != 0 && size >= 24) {
            out.flags |= 2;
            out.secondaryRounds = U16(bytes, 20);
            out.secondarySpare = U16(bytes, 22);
        }
    }
    return true;
}

uint32_t EncodeCreatePickupWeapon(const TPickupWeaponRecord& info, uint8_t* out) {
    std::memset(out, 0, kPickupWeaponMaxSize);
    PutPose(out, 0, info.pose);
    PutU32(out, 28, info.entity);
    out[32] = info.disabledTicks;
    const bool secondary = (info.flags & 1) != 0;
    out[33] = secondary ? 1 : 0;
    out[34] = info.weapon;
    PutU16(out, 35, info.rounds);
    PutU16(out, 37, info.spare);
    if (!secondary) return 41;
    out[39] = info.secondaryWeapon;
    PutU16(out, 40, info.secondaryRounds);
    PutU16(out, 42, info.secondarySpare);
    return 46;
}

uint32_t EncodeTakenPickup(uint32_t entity, uint8_t* out) {
    std::memset(out, 0, kTakenPickupSize);
    PutPose(out, 0, GPosQuat<float>());
    PutU32(out, 28, entity);
    return kTakenPickupSize;
}

bool DecodeCreatePickupWeapon(const uint8_t* bytes, uint32_t size, TPickupWeaponRecord& out, uint32_t& fields) {
    fields = 0;
    if (bytes == nullptr || size < 34 || !Pose(bytes, 0, out.pose)) return false;
    out.entity = U32(bytes, 28);
    out.disabledTicks = bytes[32];
    out.flags = bytes[33] & 1;
    // The sender's length is 2 more than its fields.
    const uint32_t available = size >= 36 ? size - 36 : 0;
    CBoundedReader reader(bytes, 34 + available, 34);
    if (!reader.U8(out.weapon)) return true;
    fields = 1;
    if (!reader.U16Field(out.rounds)) return true;
    fields = 2;
    if (!reader.U16Field(out.spare)) return true;
    fields = 3;
    if ((out.flags & 1) == 0 || !reader.U8(out.secondaryWeapon)) return true;
    fields = 4;
    if (!reader.U16Field(out.secondaryRounds)) return true;
    fields = 5;
    if (!reader.U16Field(out.secondarySpare)) return true;
    fields = 6;
    return true;
}

}  // namespace GR4
}  // namespace vdl
