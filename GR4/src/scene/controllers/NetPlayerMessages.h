// The match messages about one remote player and its projectiles, as the
// wire carries them: fixed-size byte records, little-endian, halves in IEEE
// binary16 and floats in binary32. Each record is one item of its message;
// the item type tells the records apart within the process. The codecs below
// run each record through its field table (GR4/utils/WireTable.h): a fixed
// record shorter than its size is refused, and so is a non-finite float or
// half, a pose whose quaternion is far from unit length, or a value past its
// field's bound.
#pragma once

#include <cstdint>

#include "krt/net/krtNetInt64.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {

// The message names, as registered by the match and by the controllers.
extern const char* const kMsgPOWTeleport;
extern const char* const kMsgPOWMove;
extern const char* const kMsgPlayerShoot;
extern const char* const kMsgPlayerDamage;
extern const char* const kMsgPlayerState;
extern const char* const kMsgPlayerSwapWeapon;
extern const char* const kMsgPlayerReload;
extern const char* const kMsgPlayerCrouch;
extern const char* const kMsgPlayerStand;
extern const char* const kMsgPlayerLaunchGrenade;
extern const char* const kMsgPlayerCreateProjectile;
extern const char* const kMsgPlayerAimModeOn;
extern const char* const kMsgPlayerAimModeOff;
extern const char* const kMsgPlayerProjectileExplosion;
extern const char* const kMsgPlayerProjectileCollision;

// byte 0 game player id; 4: position (3 floats); 16: quaternion x, y, z, w.
struct TPlayerRespawn {
    uint8_t mBytes[32];
};
// byte 0 game player id; 2: the point shot at, three halves.
struct TPlayerShootMsg {
    uint8_t mBytes[8];
};
// byte 0 attacker (high nibble) and victim (low nibble); 1 weapon template;
// 2: respawn count (bits 0..14) and hit flag (bit 15); 4 source and 10
// impact, three halves each; 16 damage and 18 the life after it, halves.
struct TPlayerDamageMsg {
    uint8_t mBytes[20];
};
// byte 0 game player id; 4: the life, float.
struct TPlayerStateMsg {
    uint8_t mBytes[8];
};
// byte 0 game player id; byte 1 the weapon slot.
struct TPlayerSwapWeapon {
    uint8_t mBytes[2];
};
// byte 0 game player id; byte 1 the reload count.
struct TPlayerReload {
    uint8_t mBytes[2];
};
// byte 0 game player id; 4 projectile id; 8 position; 20 quaternion; 36
// velocity (floats); 48 weapon template index; 52 shooting animation flag.
struct TPlayerCreateProjectile {
    uint8_t mBytes[56];
};
// byte 0 the sender's game player id; 4 projectile id; 8 position; 20
// quaternion; 36 velocity (floats).
struct TPlayerProjectileState {
    uint8_t mBytes[48];
};

static_assert(sizeof(TPlayerRespawn) == 32, "wire record");
static_assert(sizeof(TPlayerShootMsg) == 8, "wire record");
static_assert(sizeof(TPlayerDamageMsg) == 20, "wire record");
static_assert(sizeof(TPlayerStateMsg) == 8, "wire record");
static_assert(sizeof(TPlayerSwapWeapon) == 2, "wire record");
static_assert(sizeof(TPlayerReload) == 2, "wire record");
static_assert(sizeof(TPlayerCreateProjectile) == 56, "wire record");
static_assert(sizeof(TPlayerProjectileState) == 48, "wire record");

// --- encoding and decoding: each through its record's field table ---

struct TDamageInfo {
    uint8_t attacker = 0;  // game player ids, 4 bits each
    uint8_t victim = 0;
    uint8_t weapon = 0;
    uint16_t respawnCount = 0;  // 15 bits travel
    bool headshot = false;
    float vector1[3] = {0, 0, 0};
    float vector2[3] = {0, 0, 0};
    float amount = 0;
    float life = 0;
};
TPlayerDamageMsg EncodePlayerDamage(const TDamageInfo& info);
bool DecodePlayerDamage(const uint8_t* bytes, uint32_t size, TDamageInfo& out);

struct TShootInfo {
    uint8_t player = 0;
    float target[3] = {0, 0, 0};
};
TPlayerShootMsg EncodePlayerShoot(const TShootInfo& info);
bool DecodePlayerShoot(const uint8_t* bytes, uint32_t size, TShootInfo& out);

struct TStateInfo {
    uint8_t player = 0;
    float life = 0;
};
TPlayerStateMsg EncodePlayerState(const TStateInfo& info);
bool DecodePlayerState(const uint8_t* bytes, uint32_t size, TStateInfo& out);

// Swap weapon (byte 1 the slot) and reload (byte 1 the amount).
struct TPlayerByteInfo {
    uint8_t player = 0;
    uint8_t value = 0;
};
TPlayerSwapWeapon EncodePlayerSwapWeapon(const TPlayerByteInfo& info);
TPlayerReload EncodePlayerReload(const TPlayerByteInfo& info);
// False for a slot past the last weapon slot.
bool DecodePlayerSwapWeapon(const uint8_t* bytes, uint32_t size, TPlayerByteInfo& out);
bool DecodePlayerReload(const uint8_t* bytes, uint32_t size, TPlayerByteInfo& out);

// Respawn and teleport; the respawn response leaves the player byte unused.
struct TRespawnInfo {
    uint8_t player = 0;
    GPosQuat<float> pose;
};
TPlayerRespawn EncodePlayerRespawn(const TRespawnInfo& info);
bool DecodePlayerRespawn(const uint8_t* bytes, uint32_t size, TRespawnInfo& out);

// Create projectile (weapon and launched) and projectile state (collision,
// explosion: no weapon).
struct TProjectileInfo {
    uint8_t player = 0;
    uint32_t projectile = 0;
    GPosQuat<float> pose;
    float velocity[3] = {0, 0, 0};
    uint32_t weapon = 0;
    bool launched = false;
};
TPlayerCreateProjectile EncodeCreateProjectile(const TProjectileInfo& info);
TPlayerProjectileState EncodeProjectileState(const TProjectileInfo& info);
bool DecodeCreateProjectile(const uint8_t* bytes, uint32_t size, TProjectileInfo& out);
bool DecodeProjectileState(const uint8_t* bytes, uint32_t size, TProjectileInfo& out);

// POWMove: 3 + 2·k bytes. mask bit 0 moving, bit 1 moving state changed,
// bits 2-7 position x, y, z and Euler angles x, y, z present.
struct TMoveInfo {
    uint8_t player = 0;
    uint8_t mask = 0;
    uint8_t ticks = 1;
    float values[6] = {0, 0, 0, 0, 0, 0};  // x, y, z, angle x, y, z; only the masked ones travel
};
constexpr uint32_t kMoveMaxSize = 3 + 2 * 6;
// The length written (3 to 15); `out` holds kMoveMaxSize bytes.
uint32_t EncodePOWMove(const TMoveInfo& info, uint8_t* out);
// Reads the header and the present halves the bytes hold; `present` gets the
// mask bits 2-7 of the values actually read. False for fewer than 3 bytes or
// a non-finite half.
bool DecodePOWMove(const uint8_t* bytes, uint32_t size, TMoveInfo& out, uint8_t& present);

// The remote-player controller's reading: a record of 2 bytes or more whose
// fields the bytes lack keep `move`'s values (one cut short takes its first
// byte from the record); false for a non-finite half, those kept included.
bool DecodePOWMoveOver(const uint8_t* bytes, uint32_t size, TMoveInfo& move);

// The network-player-id records (crouch, stand, grenade launch, aim mode on and
// off, level loaded, respawn request): the id, low word first.
krtNetInt64 EncodeIdRecord(const krtNetInt64& id);
bool DecodeIdRecord(const uint8_t* bytes, uint32_t size, krtNetInt64& out);

}  // namespace GR4
}  // namespace vdl
