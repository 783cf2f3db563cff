// The match messages about one remote player and its projectiles, as the
// wire carries them: fixed-size byte records, little-endian, halves in IEEE
// binary16 and floats in binary32. Each record is one item of its message;
// the item type tells the records apart within the process. Readers copy
// fields out with memcpy and check what they read.
#pragma once

#include <cstdint>
#include <cstring>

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

namespace netwire {

// Little-endian reads at a byte offset; the caller has checked the size.
inline uint16_t U16(const uint8_t* bytes, uint32_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
inline uint32_t U32(const uint8_t* bytes, uint32_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}
inline float F32(const uint8_t* bytes, uint32_t offset) {
    const uint32_t word = U32(bytes, offset);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}
// Little-endian writes at a byte offset; the caller has checked the size.
inline void PutU16(uint8_t* bytes, uint32_t offset, uint32_t value) {
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
}
inline void PutU32(uint8_t* bytes, uint32_t offset, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}
inline void PutF32(uint8_t* bytes, uint32_t offset, float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    PutU32(bytes, offset, word);
}
// `count` floats from offset on.
void PutFloats(uint8_t* bytes, uint32_t offset, const float* values, uint32_t count);
// `count` floats as halves from offset on.
void PutHalves(uint8_t* bytes, uint32_t offset, const float* values, uint32_t count);
// Position (3 floats) and quaternion (4 floats) from offset on.
void PutPose(uint8_t* bytes, uint32_t offset, const GPosQuat<float>& pose);
// `count` floats from offset on; false when one is not finite.
bool Floats(const uint8_t* bytes, uint32_t offset, float* out, uint32_t count);
// `count` halves from offset on, as floats; false when one is not finite.
bool Halves(const uint8_t* bytes, uint32_t offset, float* out, uint32_t count);
// Position (3 floats) and quaternion (4 floats) from offset on; false when one
// is not finite or the quaternion is far from unit length (an orientation's
// direction would overflow).
bool Pose(const uint8_t* bytes, uint32_t offset, GPosQuat<float>& out);

}  // namespace netwire

}  // namespace GR4
}  // namespace vdl
