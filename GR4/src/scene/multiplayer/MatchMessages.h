// The match messages: the 30 messages the match logic registers on the match
// session, in registration order, and the records the match logic itself
// writes and reads (the remote-player records are in NetPlayerMessages.h).
// Every size, offset and bit is fixed: all devices of a match speak it.
// Little-endian, halves in IEEE binary16, floats in binary32.
//
// Every record has one field table (GR4/utils/WireTable.h) that its encoder,
// its decoder and its row of the message table share. Decoders take the bytes
// received and their count: a fixed record shorter than its size is refused,
// a variable record is read only as far as it reaches, and a record carrying
// a non-finite position, quaternion, float or half, or a value past its
// field's bound, is refused. Decoders check no ids against tables; the
// handlers do.
#pragma once

#include <cstdint>

#include "scene/controllers/NetPlayerMessages.h"
#include "utils/WireTable.h"
#include "dtl/any_ptr.h"
#include "krt/net/krtNetInt64.h"
#include "numeric/GPosQuat.h"

namespace vdl {
struct krtNetResponseParams;
namespace GR4 {

extern const char* const kMsgCreatePlayer;
extern const char* const kMsgPlayerRespawn;
extern const char* const kMsgPickupRequest;
extern const char* const kMsgPickupResponse;
extern const char* const kMsgEndOfMatch;
extern const char* const kMsgCreatePickupWeapon;
extern const char* const kMsgReturnGrenadeRequest;
extern const char* const kMsgReturnGrenadeResponse;
extern const char* const kMsgPlayerKilled;
extern const char* const kMsgLevelLoaded;
extern const char* const kMsgPlayerScore;
extern const char* const kMsgWeaponPickedUp;
extern const char* const kMsgElapsedMatchTicks;
extern const char* const kMsgRespawnRequest;
extern const char* const kMsgRespawnResponse;

class CLevelMultiplayer;
struct TMatchMessage;

// The match messages in registration order: a message has a row here or is
// neither sent nor received by the match.
enum class EMatchMessage : uint8_t {
    eMove,
    eShoot,
    eState,
    eSwapWeapon,
    eReload,
    eCrouch,
    eStand,
    eLaunchGrenade,
    eProjectileCollision,
    eAimModeOn,
    eAimModeOff,
    eCreatePlayer,
    eTeleport,
    eDamage,
    eRespawn,
    ePickupRequest,
    ePickupResponse,
    eEndOfMatch,
    eCreatePickupWeapon,
    eReturnGrenadeRequest,
    eReturnGrenadeResponse,
    eKilled,
    eLevelLoaded,
    eCreateProjectile,
    eProjectileExplosion,
    eScore,
    eWeaponPickedUp,
    eElapsedTicks,
    eRespawnRequest,
    eRespawnResponse,
    eCount
};
constexpr uint32_t kMatchMessageCount = uint32_t(EMatchMessage::eCount);

// Who may send a message; the match checks it before the message's handler
// runs, from the connection it came over.
enum class EMatchSender : uint8_t {
    // Each device about its own player and what he owns (his projectiles,
    // the pick-ups he drops, his grenades' throw-backs): a client sends it to
    // the host, which checks it and relays it to the others itself; a
    // client takes it from the host's link only.
    eOwnPlayer,
    // The host alone; the host refuses it from a client.
    eHost,
    // A client's request or notice to the host, never relayed; a client
    // refuses it.
    eToHost,
};

// A message's handler: the record as it came and its row, run on the match
// or on the match's part that owns the message. The handler decodes the
// record once through the row's field table.
using TMatchHandler = void (*)(CLevelMultiplayer& match, const TMatchMessage& message, krtNetResponseParams& params);

// One row of the match's message table: every binding, every decode and
// every send of a match message goes through its row.
struct TMatchMessage {
    EMatchMessage id;
    const char* name;
    dtl::TTypeId type;  // unsigned char for the variable messages
    uint16_t size;      // 0: variable
    EMatchSender sender;
    // The record may move the match's state (shots, hits, respawns, pick-up
    // grants, launches): the host takes it from a client only while the
    // match runs. What follows from earlier records (a burst, a weapon
    // dropped or taken, a throw-back) may still come in after the end, and
    // hurts nobody then.
    bool live;
    const wire::TTable* fields;  // the record's layout and checks
    TMatchHandler handler;
};
// The rows in registration order, row i for EMatchMessage i.
const TMatchMessage* GetMatchMessages();
const TMatchMessage& MatchMessage(EMatchMessage id);

// 0-27 pose; 28 session id; 36 entity id; 40 respawn count; 44 primary and 48
// secondary weapon template (-1 none); 52 slot; 56 character; 60 flags.
struct TCreatePlayer {
    uint8_t mBytes[64];
};
// 0: victim (bits 7-4), killer (bits 3-0); 1: weapon mod 128, bit 7 headshot.
struct TPlayerKilled {
    uint8_t mBytes[2];
};
// 0 requester; 1 flags (bit 0 ammunition only); 4 pick-up entity id.
struct TNetworkPickupRequest {
    uint8_t mBytes[8];
};
// As the request, flags bit 1 granted.
struct TNetworkPickupResponse {
    uint8_t mBytes[8];
};
// 0 winner's session id; 8 winning team (0 none, 1 A, 2 B); 12 total kills;
// 16 team A's, 20 team B's; 24 forced.
struct TVictoryConditions {
    uint8_t mBytes[28];
};
// 0 requester; 4 grenade entity id.
struct TReturnGrenadeRequest {
    uint8_t mBytes[8];
};
// 0: requester (bits 6-0), bit 7 granted; 4 grenade entity id.
struct TReturnGrenadeResponse {
    uint8_t mBytes[8];
};
static_assert(sizeof(TCreatePlayer) == 64, "wire record");
static_assert(sizeof(TPlayerKilled) == 2, "wire record");
static_assert(sizeof(TNetworkPickupRequest) == 8, "wire record");
static_assert(sizeof(TNetworkPickupResponse) == 8, "wire record");
static_assert(sizeof(TVictoryConditions) == 28, "wire record");
static_assert(sizeof(TReturnGrenadeRequest) == 8, "wire record");
static_assert(sizeof(TReturnGrenadeResponse) == 8, "wire record");

// --- fixed records ---

struct TKillInfo {
    uint8_t victim = 0;  // game player ids, 4 bits each
    uint8_t killer = 0;
    uint8_t weapon = 0;  // template index; 7 bits travel
    bool headshot = false;
};
TPlayerKilled EncodePlayerKilled(const TKillInfo& info);
bool DecodePlayerKilled(const uint8_t* bytes, uint32_t size, TKillInfo& out);

struct TCreatePlayerInfo {
    GPosQuat<float> pose;
    krtNetInt64 session;
    uint32_t entityId = 0xFFFFFFFFu;  // 0xFFFFFFFF: the server assigns one
    uint32_t respawnCount = 0;
    int32_t primary = -1;
    int32_t secondary = -1;
    uint32_t slot = 0;
    int32_t character = -1;
    uint8_t flags = 0;  // bit 0 crouched, 1 aim mode, 2 secondary mode
};
TCreatePlayer EncodeCreatePlayer(const TCreatePlayerInfo& info);
bool DecodeCreatePlayer(const uint8_t* bytes, uint32_t size, TCreatePlayerInfo& out);

struct TPickupInfo {
    uint8_t player = 0;
    bool ammunitionOnly = false;
    bool granted = false;  // responses only
    uint32_t entity = 0;
};
TNetworkPickupRequest EncodePickupRequest(const TPickupInfo& info);
TNetworkPickupResponse EncodePickupResponse(const TPickupInfo& info);
bool DecodePickupRequest(const uint8_t* bytes, uint32_t size, TPickupInfo& out);
bool DecodePickupResponse(const uint8_t* bytes, uint32_t size, TPickupInfo& out);

struct TVictoryInfo {
    krtNetInt64 winner;
    uint32_t winningTeam = 0;
    uint32_t totalKills = 0;
    uint32_t teamAKills = 0;
    uint32_t teamBKills = 0;
    bool forced = false;
};
TVictoryConditions EncodeVictoryConditions(const TVictoryInfo& info);
bool DecodeVictoryConditions(const uint8_t* bytes, uint32_t size, TVictoryInfo& out);

struct TGrenadeInfo {
    uint8_t player = 0;    // 7 bits travel in a response
    bool granted = false;  // responses only
    uint32_t grenade = 0;
};
TReturnGrenadeRequest EncodeReturnGrenadeRequest(const TGrenadeInfo& info);
TReturnGrenadeResponse EncodeReturnGrenadeResponse(const TGrenadeInfo& info);
bool DecodeReturnGrenadeRequest(const uint8_t* bytes, uint32_t size, TGrenadeInfo& out);
bool DecodeReturnGrenadeResponse(const uint8_t* bytes, uint32_t size, TGrenadeInfo& out);

// ElapsedMatchTicks: the host's tick count, one word.
unsigned int EncodeElapsedTicks(uint32_t ticks);
bool DecodeElapsedTicks(const uint8_t* bytes, uint32_t size, uint32_t& out);

// --- variable records ---

// PlayerScore: 1 + 4·n bytes, n of 1 to 15 entries.
struct TScoreEntry {
    uint8_t player = 0;   // 4 bits
    uint32_t kills = 0;   // 14 bits travel
    uint32_t deaths = 0;  // 14 bits travel
};
constexpr uint32_t kScoreMaxEntries = 15;
constexpr uint32_t kScoreMaxSize = 1 + 4 * kScoreMaxEntries;
// The length written, 0 for no entries; at most 15 entries are written.
uint32_t EncodePlayerScore(const TScoreEntry* entries, uint32_t count, uint8_t* out);
// The entries the bytes hold whole (at most the count byte's), up to 15.
uint32_t DecodePlayerScore(const uint8_t* bytes, uint32_t size, TScoreEntry* out);

// WeaponPickedUp: 12, 20 or 24 bytes.
struct TWeaponPickedUpInfo {
    uint8_t player = 0;
    uint32_t taken = 0;
    uint8_t flags = 0;  // bit 0 a pick-up left, bit 1 it holds a secondary-mode weapon
    uint32_t left = 0;
    uint16_t rounds = 0, spare = 0;
    uint16_t secondaryRounds = 0, secondarySpare = 0;
};
constexpr uint32_t kWeaponPickedUpMaxSize = 24;
uint32_t EncodeWeaponPickedUp(const TWeaponPickedUpInfo& info, uint8_t* out);
// False below 9 bytes (player, taken, flags); `flags` keeps only the parts
// whose fields were all received.
bool DecodeWeaponPickedUp(const uint8_t* bytes, uint32_t size, TWeaponPickedUpInfo& out);

// CreatePickupWeapon: 41 or 46 bytes; the last two are unused.
struct TPickupWeaponRecord {
    GPosQuat<float> pose;
    uint32_t entity = 0;
    uint8_t disabledTicks = 255;  // 255: available
    uint8_t flags = 0;            // bit 0 a secondary-mode weapon follows
    uint8_t weapon = 0;
    uint16_t rounds = 0, spare = 0;
    uint8_t secondaryWeapon = 0;
    uint16_t secondaryRounds = 0, secondarySpare = 0;
};
constexpr uint32_t kPickupWeaponMaxSize = 46;
uint32_t EncodeCreatePickupWeapon(const TPickupWeaponRecord& info, uint8_t* out);
// The host's word to a late joiner that a pick-up placed in the level was
// taken: the record without weapon fields (36 bytes, ticks 0).
constexpr uint32_t kTakenPickupSize = 36;
uint32_t EncodeTakenPickup(uint32_t entity, uint8_t* out);
// False below 34 bytes (pose, entity, ticks, flags) or for a non-finite
// pose. The weapon fields are read from offset 34 within the length − 36
// bytes the sender meant for them; `fields` gets how many of the six (weapon,
// rounds, spare, and the three of the secondary mode) were read.
bool DecodeCreatePickupWeapon(const uint8_t* bytes, uint32_t size, TPickupWeaponRecord& out, uint32_t& fields);

}  // namespace GR4
}  // namespace vdl
