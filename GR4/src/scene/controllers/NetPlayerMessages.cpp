/*
 * Each match record is described once as a table of fields in wire order, and the codecs are thin
 * calls that run a struct through its table, so writing and reading share one layout. Fixed
 * records go through EncodeAs and DecodeInto; the move, whose length depends on its mask, has an
 * unrolled pair and a second reader that fills gaps from values already held. Size checks between
 * the tables and the codecs tie each table to its byte struct. Nothing is kept between calls.
 */
#include "scene/controllers/NetPlayerMessages.h"

#include <cmath>
#include <cstring>

#include "entity/EntityTypes.h"
#include "scene/controllers/NetPlayerTables.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

// A const at namespace scope has internal linkage by default; the extern declarations in the
// included header are what let other sources link to these names.
const char* const kMsgPOWTeleport = "MsgId_POWTeleport";
const char* const kMsgPOWMove = "MsgId_POWMove";
const char* const kMsgPlayerShoot = "MsgId_PlayerShoot";
const char* const kMsgPlayerDamage = "MsgId_PlayerDamage";
const char* const kMsgPlayerState = "MsgId_PlayerState";
const char* const kMsgPlayerSwapWeapon = "MsgId_PlayerSwapWeapon";
const char* const kMsgPlayerReload = "MsgId_PlayerReload";
const char* const kMsgPlayerCrouch = "MsgId_PlayerCrouch";
const char* const kMsgPlayerStand = "MsgId_PlayerStand";
const char* const kMsgPlayerLaunchGrenade = "MsgId_PlayerLaunchGrenade";
const char* const kMsgPlayerCreateProjectile = "MsgId_PlayerCreateProjectile";
const char* const kMsgPlayerAimModeOn = "MsgId_PlayerAimModeOn";
const char* const kMsgPlayerAimModeOff = "MsgId_PlayerAimModeOff";
const char* const kMsgPlayerProjectileExplosion = "MsgId_PlayerProjectileExplosion";
const char* const kMsgPlayerProjectileCollision = "MsgId_PlayerProjectileCollision";

namespace nettables {

using namespace wire;

namespace {

// The pad puts the pose at byte 4: 1 + 3 + 28 (seven floats) makes the 32 bytes of TPlayerRespawn.
constexpr TField kRespawnFields[] = {
    Field<&TRespawnInfo::player>("player", EWire::eU8),
    Pad(3),
    Field<&TRespawnInfo::pose>("pose", EWire::ePose),
};
constexpr TField kShootFields[] = {
    Field<&TShootInfo::player>("player", EWire::eU8),
    Pad(1),
    Field<&TShootInfo::target>("target", EWire::eHalf),
};
// A shared field lies in the same byte or word as the entry before it, so it has to follow its
// partner directly and adds nothing to the size. Attacker 3 and victim 5 make the byte 0x35;
// respawn count 2 with the flag set makes 0x8002. The whole is 1 + 1 + 2 + 6 + 6 + 2 + 2 = 20
// bytes.
constexpr TField kDamageFields[] = {
    Field<&TDamageInfo::attacker>("attacker", EWire::eU8).Bits(4, 4),
    Field<&TDamageInfo::victim>("victim", EWire::eU8).Bits(0, 4).Shared(),
    Field<&TDamageInfo::weapon>("weapon", EWire::eU8),
    Field<&TDamageInfo::respawnCount>("respawn count", EWire::eU16).Bits(0, 15),
    Field<&TDamageInfo::headshot>("headshot", EWire::eU16).Bits(15, 1).Shared(),
    Field<&TDamageInfo::vector1>("source", EWire::eHalf),
    Field<&TDamageInfo::vector2>("impact", EWire::eHalf),
    Field<&TDamageInfo::amount>("amount", EWire::eHalf),
    Field<&TDamageInfo::life>("life", EWire::eHalf),
};
constexpr TField kStateFields[] = {
    Field<&TStateInfo::player>("player", EWire::eU8),
    Pad(3),
    Field<&TStateInfo::life>("life", EWire::eF32),
};
// The bound refuses eWeaponCount itself and anything above it. The reload record has the same
// two-byte layout but takes any count from 0 to 255.
constexpr TField kSwapWeaponFields[] = {
    Field<&TPlayerByteInfo::player>("player", EWire::eU8),
    Field<&TPlayerByteInfo::value>("slot", EWire::eU8).Below(eWeaponCount),
};
constexpr TField kReloadFields[] = {
    Field<&TPlayerByteInfo::player>("player", EWire::eU8),
    Field<&TPlayerByteInfo::value>("count", EWire::eU8),
};
// The create record starts with these same five entries, so the first 48 bytes of both are laid
// out alike; a change meant for both has to be made in both lists.
constexpr TField kProjectileStateFields[] = {
    Field<&TProjectileInfo::player>("player", EWire::eU8),
    Pad(3),
    Field<&TProjectileInfo::projectile>("projectile", EWire::eU32),
    Field<&TProjectileInfo::pose>("pose", EWire::ePose),
    Field<&TProjectileInfo::velocity>("velocity", EWire::eF32),
};
// The closing pad brings 53 bytes up to 56; without it the size check fails to compile.
constexpr TField kCreateProjectileFields[] = {
    Field<&TProjectileInfo::player>("player", EWire::eU8),
    Pad(3),
    Field<&TProjectileInfo::projectile>("projectile", EWire::eU32),
    Field<&TProjectileInfo::pose>("pose", EWire::ePose),
    Field<&TProjectileInfo::velocity>("velocity", EWire::eF32),
    Field<&TProjectileInfo::weapon>("weapon", EWire::eU32),
    Field<&TProjectileInfo::launched>("launched", EWire::eU8),
    Pad(3),
};
// The halves follow in mask bit order, only those whose bit is set.
constexpr TField kMoveFields[] = {
    Field<&TMoveInfo::player>("player", EWire::eU8),
    Field<&TMoveInfo::mask>("mask", EWire::eU8),
    Field<&TMoveInfo::ticks>("ticks", EWire::eU8),
    Element<&TMoveInfo::values, 0>("x", EWire::eHalf).When(1u << 2),
    Element<&TMoveInfo::values, 1>("y", EWire::eHalf).When(1u << 3),
    Element<&TMoveInfo::values, 2>("z", EWire::eHalf).When(1u << 4),
    Element<&TMoveInfo::values, 3>("angle x", EWire::eHalf).When(1u << 5),
    Element<&TMoveInfo::values, 4>("angle y", EWire::eHalf).When(1u << 6),
    Element<&TMoveInfo::values, 5>("angle z", EWire::eHalf).When(1u << 7),
};
// A table entry names a member of a struct, so the bare id is wrapped to give it one.
struct TIdRecord {
    krtNetInt64 id;
};
constexpr TField kIdFields[] = {
    Field<&TIdRecord::id>("network player id", EWire::eId),
};

}  // namespace

// The tables stand outside the unnamed namespace because NetPlayerTables.h declares them extern;
// the field arrays they are built from stay private to this source.
constexpr TTable kRespawn = Table("player respawn", kRespawnFields);
constexpr TTable kShoot = Table("player shoot", kShootFields);
constexpr TTable kDamage = Table("player damage", kDamageFields);
constexpr TTable kState = Table("player state", kStateFields);
constexpr TTable kSwapWeapon = Table("player swap weapon", kSwapWeaponFields);
constexpr TTable kReload = Table("player reload", kReloadFields);
constexpr TTable kProjectileState = Table("projectile state", kProjectileStateFields);
constexpr TTable kCreateProjectile = Table("create projectile", kCreateProjectileFields);
// The one record of varying length: 3 bytes with no value bit set, 15 with all six. Mask 0x0C, for
// example, carries x and y in 3 + 2 × 2 = 7 bytes.
constexpr TTable kMove = Variable("POW move", kMoveFields, 3, 1);
constexpr TTable kId = Table("network player id", kIdFields);

// A field added, dropped or widened without its struct stops the build here. Only the total is
// compared, so two fields of equal size that swap places still pass and would silently change the
// wire.
static_assert(MaxSize(kRespawn) == sizeof(TPlayerRespawn), "the fields fill the record");
static_assert(MaxSize(kShoot) == sizeof(TPlayerShootMsg), "the fields fill the record");
static_assert(MaxSize(kDamage) == sizeof(TPlayerDamageMsg), "the fields fill the record");
static_assert(MaxSize(kState) == sizeof(TPlayerStateMsg), "the fields fill the record");
static_assert(MaxSize(kSwapWeapon) == sizeof(TPlayerSwapWeapon), "the fields fill the record");
static_assert(MaxSize(kReload) == sizeof(TPlayerReload), "the fields fill the record");
static_assert(MaxSize(kProjectileState) == sizeof(TPlayerProjectileState), "the fields fill the record");
static_assert(MaxSize(kCreateProjectile) == sizeof(TPlayerCreateProjectile), "the fields fill the record");
// The move has no byte struct; its longest form is held against the size that callers give their
// buffers.
static_assert(MaxSize(kMove) == kMoveMaxSize, "three bytes and six halves");
static_assert(MaxSize(kId) == sizeof(krtNetInt64), "the id's two words");

}  // namespace nettables

TPlayerDamageMsg EncodePlayerDamage(const TDamageInfo& info) {
    return wire::EncodeAs<TPlayerDamageMsg>(nettables::kDamage, info);
}
// Nothing here resets `out` on a refusal, so its content counts only after a true result.
bool DecodePlayerDamage(const uint8_t* bytes, uint32_t size, TDamageInfo& out) {
    return wire::DecodeInto(nettables::kDamage, bytes, size, out);
}

// The target travels as halves and comes back rounded: between 512 and 1024 a half moves in steps
// of 0.5.
TPlayerShootMsg EncodePlayerShoot(const TShootInfo& info) {
    return wire::EncodeAs<TPlayerShootMsg>(nettables::kShoot, info);
}
bool DecodePlayerShoot(const uint8_t* bytes, uint32_t size, TShootInfo& out) {
    return wire::DecodeInto(nettables::kShoot, bytes, size, out);
}

// The life is a full float here but a half in the damage record, so the two can differ slightly
// for the same life.
TPlayerStateMsg EncodePlayerState(const TStateInfo& info) {
    return wire::EncodeAs<TPlayerStateMsg>(nettables::kState, info);
}
bool DecodePlayerState(const uint8_t* bytes, uint32_t size, TStateInfo& out) {
    return wire::DecodeInto(nettables::kState, bytes, size, out);
}

TPlayerSwapWeapon EncodePlayerSwapWeapon(const TPlayerByteInfo& info) {
    return wire::EncodeAs<TPlayerSwapWeapon>(nettables::kSwapWeapon, info);
}
TPlayerReload EncodePlayerReload(const TPlayerByteInfo& info) {
    return wire::EncodeAs<TPlayerReload>(nettables::kReload, info);
}
bool DecodePlayerSwapWeapon(const uint8_t* bytes, uint32_t size, TPlayerByteInfo& out) {
    return wire::DecodeInto(nettables::kSwapWeapon, bytes, size, out);
}
bool DecodePlayerReload(const uint8_t* bytes, uint32_t size, TPlayerByteInfo& out) {
    return wire::DecodeInto(nettables::kReload, bytes, size, out);
}

TPlayerRespawn EncodePlayerRespawn(const TRespawnInfo& info) {
    return wire::EncodeAs<TPlayerRespawn>(nettables::kRespawn, info);
}
bool DecodePlayerRespawn(const uint8_t* bytes, uint32_t size, TRespawnInfo& out) {
    return wire::DecodeInto(nettables::kRespawn, bytes, size, out);
}

TPlayerCreateProjectile EncodeCreateProjectile(const TProjectileInfo& info) {
    return wire::EncodeAs<TPlayerCreateProjectile>(nettables::kCreateProjectile, info);
}
// The state table has no entry for `weapon` and `launched`, so whatever `info` holds there is left
// out.
TPlayerProjectileState EncodeProjectileState(const TProjectileInfo& info) {
    return wire::EncodeAs<TPlayerProjectileState>(nettables::kProjectileState, info);
}
bool DecodeCreateProjectile(const uint8_t* bytes, uint32_t size, TProjectileInfo& out) {
    return wire::DecodeInto(nettables::kCreateProjectile, bytes, size, out);
}
// `weapon` and `launched` take nothing from this record; only a create record brings them.
bool DecodeProjectileState(const uint8_t* bytes, uint32_t size, TProjectileInfo& out) {
    return wire::DecodeInto(nettables::kProjectileState, bytes, size, out);
}

// Every player's move goes every tick: the move table runs unrolled.
uint32_t EncodePOWMove(const TMoveInfo& info, uint8_t* out) { return wire::EncodeUnrolled<nettables::kMove>(&info, out); }

// A record may end before all the values its mask announces. With mask 0x1C (x, y, z) and 7 bytes
// only x and y are there, so `present` is 0x0C, and it, not the mask, tells which values to use.
bool DecodePOWMove(const uint8_t* bytes, uint32_t size, TMoveInfo& out, uint8_t& present) {
    const wire::TRead read = wire::DecodeUnrolled<nettables::kMove>(bytes, size, &out);
    // Zero on failure, so a caller that goes by `present` alone applies no value.
    present = uint8_t(read.ok ? read.present : 0);
    return read.ok;
}

// `move` is input as well as output: it comes in with the values held so far and is overlaid with
// what the record brings.
bool DecodePOWMoveOver(const uint8_t* bytes, uint32_t size, TMoveInfo& move) {
    // The pointer and length are tested first, so Decode never runs on less than player and mask.
    // A record of exactly 2 bytes passes and keeps the held `ticks`.
    if (bytes == nullptr || size < 2 || !wire::Decode(nettables::kMove, bytes, size, &move, wire::ECut::eKeepHeld).ok) {
        return false;
    }
    // Checks all six values, not just those the record brought, because the caller goes on with
    // the full set. Decode has already written by now, so a false from here doesn't mean `move` is
    // unchanged.
    for (float value : move.values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

krtNetInt64 EncodeIdRecord(const krtNetInt64& id) {
    return wire::EncodeAs<krtNetInt64>(nettables::kId, nettables::TIdRecord{id});
}

// Reads into a local record first, so `out` keeps its old id when the bytes are refused.
bool DecodeIdRecord(const uint8_t* bytes, uint32_t size, krtNetInt64& out) {
    nettables::TIdRecord record;
    if (!wire::DecodeInto(nettables::kId, bytes, size, record)) return false;
    out = record.id;
    return true;
}

}  // namespace GR4
}  // namespace vdl
