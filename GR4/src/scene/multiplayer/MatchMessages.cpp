/*
 * Defines the byte layout of the match's network messages and the list that ties each message to
 * its handler. Field tables map the members of the unpacked records to bytes and bits; the Encode
 * and Decode functions run a record through its table in one direction or the other.
 * GetMatchMessages builds one row per message, holding its name, payload type and size, expected
 * sender, table and handler, and MatchMessage picks a row by its id. A handler receives its row
 * and the network parameters and runs on the match or on its pick-ups or outcome part. Rows have
 * to stand in the order of EMatchMessage, since the id is used as the index.
 */
#include "scene/multiplayer/MatchMessages.h"

#include <algorithm>
#include <cstring>

#include "scene/controllers/NetPlayerTables.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "utils/WireTable.h"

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

namespace matchtables {

using namespace wire;

namespace {

// Wraps the bare tick count because table fields are described by pointers to members, which a
// plain integer cannot offer.
struct TTicksRecord {
    uint32_t ticks;
};
// The count in bits 3-0 of the first byte; the entries follow.
struct TScoreRecord {
    // Starts at 0 so that a record nothing was decoded into counts no entries. Four bits hold at
    // most 15, which is also the most entries the message carries, so a decoded count stays within
    // the array.
    uint8_t count = 0;
    TScoreEntry entries[kScoreMaxEntries];
};

// The three bits of the flags are crouched, aim mode and secondary mode; higher bits are not
// carried. The padding after them belongs to the layout: without it the size check against
// TCreatePlayer further down fails to compile.
constexpr TField kCreatePlayerFields[] = {
    Field<&TCreatePlayerInfo::pose>("pose", EWire::ePose),
    Field<&TCreatePlayerInfo::session>("session", EWire::eId),
    Field<&TCreatePlayerInfo::entityId>("entity id", EWire::eU32),
    Field<&TCreatePlayerInfo::respawnCount>("respawn count", EWire::eU32),
    Field<&TCreatePlayerInfo::primary>("primary", EWire::eU32),
    Field<&TCreatePlayerInfo::secondary>("secondary", EWire::eU32),
    Field<&TCreatePlayerInfo::slot>("slot", EWire::eU32),
    Field<&TCreatePlayerInfo::character>("character", EWire::eU32),
    Field<&TCreatePlayerInfo::flags>("flags", EWire::eU8).Bits(0, 3),
    Pad(3),
};
// Two bytes in all. A field marked Shared lies in the same byte as the field before it, so the
// order of the rows matters. Victim 2 killed by player 5 gives 0x25; weapon 12 with a headshot
// gives 12 + 128 = 0x8C. Player ids therefore have to stay within 0 to 15 and weapon indexes
// within 0 to 127.
constexpr TField kKilledFields[] = {
    Field<&TKillInfo::victim>("victim", EWire::eU8).Bits(4, 4),
    Field<&TKillInfo::killer>("killer", EWire::eU8).Bits(0, 4).Shared(),
    Field<&TKillInfo::weapon>("weapon", EWire::eU8).Bits(0, 7),
    Field<&TKillInfo::headshot>("headshot", EWire::eU8).Bits(7, 1).Shared(),
};
// Has no row for the granted member of TPickupInfo, which is why DecodePickupRequest sets that
// member itself.
constexpr TField kPickupRequestFields[] = {
    Field<&TPickupInfo::player>("player", EWire::eU8),
    Field<&TPickupInfo::ammunitionOnly>("ammunition only", EWire::eU8).Bits(0, 1),
    Pad(2),
    Field<&TPickupInfo::entity>("entity", EWire::eU32),
};
// Same layout as the request, with the answer added in bit 1 of the second byte: 1 is ammunition
// only and refused, 2 a granted weapon, 3 ammunition only and granted.
constexpr TField kPickupResponseFields[] = {
    Field<&TPickupInfo::player>("player", EWire::eU8),
    Field<&TPickupInfo::ammunitionOnly>("ammunition only", EWire::eU8).Bits(0, 1),
    Field<&TPickupInfo::granted>("granted", EWire::eU8).Bits(1, 1).Shared(),
    Pad(2),
    Field<&TPickupInfo::entity>("entity", EWire::eU32),
};
// The kill totals take a full 32 bits, unlike the 14 bits of a score entry: 15 players at 16383
// kills each would sum to 245745, far more than 14 bits hold.
constexpr TField kVictoryFields[] = {
    Field<&TVictoryInfo::winner>("winner", EWire::eId),
    Field<&TVictoryInfo::winningTeam>("winning team", EWire::eU32),
    Field<&TVictoryInfo::totalKills>("total kills", EWire::eU32),
    Field<&TVictoryInfo::teamAKills>("team A kills", EWire::eU32),
    Field<&TVictoryInfo::teamBKills>("team B kills", EWire::eU32),
    Field<&TVictoryInfo::forced>("forced", EWire::eU8),
    Pad(3),
};
// The player takes the whole first byte here but only seven bits of it in the response, so an id
// has to stay below 128 to survive both directions.
constexpr TField kGrenadeRequestFields[] = {
    Field<&TGrenadeInfo::player>("player", EWire::eU8),
    Pad(3),
    Field<&TGrenadeInfo::grenade>("grenade", EWire::eU32),
};
// The answer sits in the top bit of the player's byte: player 3 gives 0x03 when refused and 0x83
// when granted.
constexpr TField kGrenadeResponseFields[] = {
    Field<&TGrenadeInfo::player>("player", EWire::eU8).Bits(0, 7),
    Field<&TGrenadeInfo::granted>("granted", EWire::eU8).Bits(7, 1).Shared(),
    Pad(3),
    Field<&TGrenadeInfo::grenade>("grenade", EWire::eU32),
};
constexpr TField kTicksFields[] = {
    Field<&TTicksRecord::ticks>("elapsed ticks", EWire::eU32),
};
// One 32-bit word per player: 4 bits of id, 14 of kills and 14 of deaths. Player 3 with 12 kills
// and 5 deaths is 3 + 12 × 16 + 5 × 262144 = 1310915. Kills and deaths can each reach 16383, and
// widening one field means taking bits from another.
constexpr TField kScoreEntryFields[] = {
    Field<&TScoreEntry::player>("player", EWire::eU32).Bits(0, 4),
    Field<&TScoreEntry::kills>("kills", EWire::eU32).Bits(4, 14).Shared(),
    Field<&TScoreEntry::deaths>("deaths", EWire::eU32).Bits(18, 14).Shared(),
};
constexpr TTable kScoreEntry = Table("score entry", kScoreEntryFields);
constexpr TField kScoreFields[] = {
    Field<&TScoreRecord::count>("count", EWire::eU8).Bits(0, 4),
    Repeat<&TScoreRecord::entries, TScoreEntry>("entries", kScoreEntry, kScoreMaxEntries, 0),
};
// Bit 0 of the flags: a pick-up was left; bit 1 with it: it holds a secondary-mode weapon.
constexpr TField kWeaponPickedUpFields[] = {
    Field<&TWeaponPickedUpInfo::player>("player", EWire::eU8),
    Pad(3),
    Field<&TWeaponPickedUpInfo::taken>("taken", EWire::eU32),
    Field<&TWeaponPickedUpInfo::flags>("flags", EWire::eU8).Bits(0, 2),
    Pad(3),
    Field<&TWeaponPickedUpInfo::left>("left", EWire::eU32).When(1),
    Field<&TWeaponPickedUpInfo::rounds>("rounds", EWire::eU16).When(1),
    Field<&TWeaponPickedUpInfo::spare>("spare", EWire::eU16).When(1),
    Field<&TWeaponPickedUpInfo::secondaryRounds>("secondary rounds", EWire::eU16).When(3),
    Field<&TWeaponPickedUpInfo::secondarySpare>("secondary spare", EWire::eU16).When(3),
};
// The weapon indexes take one byte each, so only templates 0 to 255 can be named. The three
// secondary fields are present only when bit 0 of the flags is set; the flags come before them so
// that a reader knows whether to expect them.
constexpr TField kPickupWeaponFields[] = {
    Field<&TPickupWeaponRecord::pose>("pose", EWire::ePose),
    Field<&TPickupWeaponRecord::entity>("entity", EWire::eU32),
    Field<&TPickupWeaponRecord::disabledTicks>("disabled ticks", EWire::eU8),
    Field<&TPickupWeaponRecord::flags>("flags", EWire::eU8).Bits(0, 1),
    Field<&TPickupWeaponRecord::weapon>("weapon", EWire::eU8),
    Field<&TPickupWeaponRecord::rounds>("rounds", EWire::eU16),
    Field<&TPickupWeaponRecord::spare>("spare", EWire::eU16),
    Field<&TPickupWeaponRecord::secondaryWeapon>("secondary weapon", EWire::eU8).When(1),
    Field<&TPickupWeaponRecord::secondaryRounds>("secondary rounds", EWire::eU16).When(1),
    Field<&TPickupWeaponRecord::secondarySpare>("secondary spare", EWire::eU16).When(1),
};

}  // namespace

// The message rows keep the addresses of these tables, so they have to last as long as the
// program; constants at namespace scope do.
constexpr TTable kCreatePlayer = Table("create player", kCreatePlayerFields);
constexpr TTable kKilled = Table("player killed", kKilledFields);
constexpr TTable kPickupRequest = Table("pick-up request", kPickupRequestFields);
constexpr TTable kPickupResponse = Table("pick-up response", kPickupResponseFields);
constexpr TTable kVictory = Table("end of match", kVictoryFields);
constexpr TTable kGrenadeRequest = Table("return grenade request", kGrenadeRequestFields);
constexpr TTable kGrenadeResponse = Table("return grenade response", kGrenadeResponseFields);
constexpr TTable kTicks = Table("elapsed match ticks", kTicksFields);
// The length follows the number of entries: one byte for the count and four for each entry, so 3
// players take 13 bytes and 15 take 61.
constexpr TTable kScore = Variable("player score", kScoreFields, 1);
// Parts are read whole: the flags keep only the parts received.
constexpr TTable kWeaponPickedUp = Variable("weapon picked up", kWeaponPickedUpFields, 4, 3, 0, true);
// The sender's length is 2 more than its fields.
constexpr TTable kPickupWeapon = Variable("create pick-up weapon", kPickupWeaponFields, 4, 3, 2);

// These checks tie each table to the size of the record that is sent. Adding, dropping or resizing
// a field on one side alone stops the build. They compare total sizes only, so two fields of equal
// width that change places still pass; the order has to be kept by hand.
static_assert(MaxSize(kCreatePlayer) == sizeof(TCreatePlayer), "the fields fill the record");
static_assert(MaxSize(kKilled) == sizeof(TPlayerKilled), "the fields fill the record");
static_assert(MaxSize(kPickupRequest) == sizeof(TNetworkPickupRequest), "the fields fill the record");
static_assert(MaxSize(kPickupResponse) == sizeof(TNetworkPickupResponse), "the fields fill the record");
static_assert(MaxSize(kVictory) == sizeof(TVictoryConditions), "the fields fill the record");
static_assert(MaxSize(kGrenadeRequest) == sizeof(TReturnGrenadeRequest), "the fields fill the record");
static_assert(MaxSize(kGrenadeResponse) == sizeof(TReturnGrenadeResponse), "the fields fill the record");
static_assert(MaxSize(kTicks) == sizeof(unsigned int), "one word");
// Callers size their buffers for the variable messages by these constants, so the constants have
// to cover the longest form of each table.
static_assert(MaxSize(kScore) == kScoreMaxSize, "the count and 15 entries");
static_assert(MaxSize(kWeaponPickedUp) == kWeaponPickedUpMaxSize, "both parts");
static_assert(MaxSize(kPickupWeapon) == kPickupWeaponMaxSize, "the secondary mode and the 2 unused bytes");

}  // namespace matchtables

namespace {

using TSelf = CLevelMultiplayer;
using TParams = krtNetResponseParams;

// A row's handler on the match, or on its part.
template <void (CLevelMultiplayer::*Handler)(const TMatchMessage&, TParams&)>
void Match(CLevelMultiplayer& match, const TMatchMessage& message, TParams& params) {
    (match.*Handler)(message, params);
}
// The part is fetched from the match at each call, so handlers of three different classes all fit
// the one handler type the rows store, and a row needs no object of its own.
template <void (CMatchPickups::*Handler)(const TMatchMessage&, TParams&)>
void Pickups(CLevelMultiplayer& match, const TMatchMessage& message, TParams& params) {
    (match.Pickups().*Handler)(message, params);
}
template <void (CMatchOutcome::*Handler)(const TMatchMessage&, TParams&)>
void Outcome(CLevelMultiplayer& match, const TMatchMessage& message, TParams& params) {
    (match.Outcome().*Handler)(message, params);
}
// Short names for the sender column of the rows. Pick-ups go through the host, with a kToHost
// request and a kHost answer, while both grenade return messages are kOwn.
constexpr EMatchSender kOwn = EMatchSender::eOwnPlayer;
constexpr EMatchSender kHost = EMatchSender::eHost;
constexpr EMatchSender kToHost = EMatchSender::eToHost;
// The live column. It is set for shots, damage, new projectiles, and the respawn and pick-up
// requests with their answers. Kills, scores, the end of the match and the players' movement and
// state are marked for any time.
constexpr bool kLive = true;
constexpr bool kAnyTime = false;

// Builds the row of a message whose payload is one T, recording T's type id and exact size. The
// size is stored in 16 bits, so T has to stay below 65536 bytes. The row keeps the table's
// address, so a temporary table must not be passed.
template <class T>
TMatchMessage Fixed(EMatchMessage id, const char* name, EMatchSender sender, bool live, const wire::TTable& table,
                    TMatchHandler handler) {
    return TMatchMessage{id, name, dtl::TypeId<T>(), uint16_t(sizeof(T)), sender, live, &table, handler};
}
// Builds the row of a message of varying length: the payload type is a plain byte and the size 0,
// which stands for no fixed size. The builder of the same name used for the tables above takes a
// field array instead, so the argument types keep the two apart.
TMatchMessage Variable(EMatchMessage id, const char* name, EMatchSender sender, bool live, const wire::TTable& table,
                       TMatchHandler handler) {
    return TMatchMessage{id, name, dtl::TypeId<unsigned char>(), 0, sender, live, &table, handler};
}

}  // namespace

// The rows are built once, on the first call, and the returned pointer stays valid from then on. A
// new message needs its enumerator, the count and its row changed together, with the row at the
// enumerator's position; otherwise MatchMessage returns some other message's row.
const TMatchMessage* GetMatchMessages() {
    using namespace nettables;
    using namespace matchtables;
    using E = EMatchMessage;
    // Several messages share a handler and a table: crouch, stand, grenade launch and both aim
    // mode messages carry just an id and go to OnPosture, and weapon swap and reload go to
    // OnPlayerByte. Their payloads look alike, so it is the row passed along that tells them
    // apart.
    static const TMatchMessage messages[kMatchMessageCount] = {
        Variable(E::eMove, kMsgPOWMove, kOwn, kAnyTime, kMove, &Match<&TSelf::OnMove>),
        Fixed<TPlayerShootMsg>(E::eShoot, kMsgPlayerShoot, kOwn, kLive, kShoot, &Match<&TSelf::OnShot>),
        Fixed<TPlayerStateMsg>(E::eState, kMsgPlayerState, kOwn, kAnyTime, kState, &Match<&TSelf::OnState>),
        Fixed<TPlayerSwapWeapon>(E::eSwapWeapon, kMsgPlayerSwapWeapon, kOwn, kAnyTime, kSwapWeapon,
                                 &Match<&TSelf::OnPlayerByte>),
        Fixed<TPlayerReload>(E::eReload, kMsgPlayerReload, kOwn, kAnyTime, kReload, &Match<&TSelf::OnPlayerByte>),
        Fixed<krtNetInt64>(E::eCrouch, kMsgPlayerCrouch, kOwn, kAnyTime, kId, &Match<&TSelf::OnPosture>),
        Fixed<krtNetInt64>(E::eStand, kMsgPlayerStand, kOwn, kAnyTime, kId, &Match<&TSelf::OnPosture>),
        Fixed<krtNetInt64>(E::eLaunchGrenade, kMsgPlayerLaunchGrenade, kOwn, kAnyTime, kId, &Match<&TSelf::OnPosture>),
        Fixed<TPlayerProjectileState>(E::eProjectileCollision, kMsgPlayerProjectileCollision, kOwn, kAnyTime,
                                      kProjectileState, &Match<&TSelf::OnProjectileCollision>),
        Fixed<krtNetInt64>(E::eAimModeOn, kMsgPlayerAimModeOn, kOwn, kAnyTime, kId, &Match<&TSelf::OnPosture>),
        Fixed<krtNetInt64>(E::eAimModeOff, kMsgPlayerAimModeOff, kOwn, kAnyTime, kId, &Match<&TSelf::OnPosture>),
        Fixed<TCreatePlayer>(E::eCreatePlayer, kMsgCreatePlayer, kHost, kAnyTime, kCreatePlayer,
                             &Match<&TSelf::OnCreatePlayer>),
        Fixed<TPlayerRespawn>(E::eTeleport, kMsgPOWTeleport, kHost, kAnyTime, kRespawn, &Match<&TSelf::OnTeleport>),
        Fixed<TPlayerDamageMsg>(E::eDamage, kMsgPlayerDamage, kOwn, kLive, kDamage, &Match<&TSelf::OnDamage>),
        Fixed<TPlayerRespawn>(E::eRespawn, kMsgPlayerRespawn, kOwn, kLive, kRespawn, &Match<&TSelf::OnRespawn>),
        Fixed<TNetworkPickupRequest>(E::ePickupRequest, kMsgPickupRequest, kToHost, kLive, kPickupRequest,
                                     &Pickups<&CMatchPickups::OnPickupRequest>),
        Fixed<TNetworkPickupResponse>(E::ePickupResponse, kMsgPickupResponse, kHost, kLive, kPickupResponse,
                                      &Pickups<&CMatchPickups::OnPickupResponse>),
        Fixed<TVictoryConditions>(E::eEndOfMatch, kMsgEndOfMatch, kHost, kAnyTime, kVictory, &Outcome<&CMatchOutcome::OnEndOfMatch>),
        Variable(E::eCreatePickupWeapon, kMsgCreatePickupWeapon, kOwn, kAnyTime, kPickupWeapon,
                 &Pickups<&CMatchPickups::OnCreatePickupWeapon>),
        Fixed<TReturnGrenadeRequest>(E::eReturnGrenadeRequest, kMsgReturnGrenadeRequest, kOwn, kAnyTime,
                                     kGrenadeRequest, &Pickups<&CMatchPickups::OnReturnGrenadeRequest>),
        Fixed<TReturnGrenadeResponse>(E::eReturnGrenadeResponse, kMsgReturnGrenadeResponse, kOwn, kAnyTime,
                                      kGrenadeResponse, &Pickups<&CMatchPickups::OnReturnGrenadeResponse>),
        Fixed<TPlayerKilled>(E::eKilled, kMsgPlayerKilled, kHost, kAnyTime, kKilled, &Match<&TSelf::OnPlayerKilled>),
        Fixed<krtNetInt64>(E::eLevelLoaded, kMsgLevelLoaded, kToHost, kAnyTime, kId, &Match<&TSelf::OnLevelLoaded>),
        Fixed<TPlayerCreateProjectile>(E::eCreateProjectile, kMsgPlayerCreateProjectile, kOwn, kLive,
                                       kCreateProjectile, &Match<&TSelf::OnCreateProjectile>),
        Fixed<TPlayerProjectileState>(E::eProjectileExplosion, kMsgPlayerProjectileExplosion, kOwn, kAnyTime,
                                      kProjectileState, &Match<&TSelf::OnProjectileExplosion>),
        Variable(E::eScore, kMsgPlayerScore, kHost, kAnyTime, kScore, &Outcome<&CMatchOutcome::OnPlayerScore>),
        Variable(E::eWeaponPickedUp, kMsgWeaponPickedUp, kOwn, kAnyTime, kWeaponPickedUp, &Pickups<&CMatchPickups::OnWeaponPickedUp>),
        Fixed<unsigned int>(E::eElapsedTicks, kMsgElapsedMatchTicks, kHost, kAnyTime, kTicks,
                            &Outcome<&CMatchOutcome::OnElapsedMatchTicks>),
        Fixed<krtNetInt64>(E::eRespawnRequest, kMsgRespawnRequest, kToHost, kLive, kId, &Match<&TSelf::OnRespawnRequest>),
        Fixed<TPlayerRespawn>(E::eRespawnResponse, kMsgRespawnResponse, kHost, kLive, kRespawn,
                              &Match<&TSelf::OnRespawnResponse>),
    };
    return messages;
}

// Looks a row up by position. An id outside the list yields row 0, the movement message, so the
// reference is valid for any value but the caller gets no sign that the id was unknown.
const TMatchMessage& MatchMessage(EMatchMessage id) {
    const uint32_t index = uint32_t(id) < kMatchMessageCount ? uint32_t(id) : 0;
    return GetMatchMessages()[index];
}

// The record goes through kKilled in both directions, so a change to that table changes sender and
// receiver together. The decoded record is meant to be used only when the result is true.
TPlayerKilled EncodePlayerKilled(const TKillInfo& info) { return wire::EncodeAs<TPlayerKilled>(matchtables::kKilled, info); }
bool DecodePlayerKilled(const uint8_t* bytes, uint32_t size, TKillInfo& out) {
    return wire::DecodeInto(matchtables::kKilled, bytes, size, out);
}

TCreatePlayer EncodeCreatePlayer(const TCreatePlayerInfo& info) {
    return wire::EncodeAs<TCreatePlayer>(matchtables::kCreatePlayer, info);
}
bool DecodeCreatePlayer(const uint8_t* bytes, uint32_t size, TCreatePlayerInfo& out) {
    return wire::DecodeInto(matchtables::kCreatePlayer, bytes, size, out);
}

// The granted member of the info is not sent, whatever it holds.
TNetworkPickupRequest EncodePickupRequest(const TPickupInfo& info) {
    return wire::EncodeAs<TNetworkPickupRequest>(matchtables::kPickupRequest, info);
}
TNetworkPickupResponse EncodePickupResponse(const TPickupInfo& info) {
    return wire::EncodeAs<TNetworkPickupResponse>(matchtables::kPickupResponse, info);
}
// The request carries no answer, so granted is cleared here; otherwise a reused record would keep
// the answer of an earlier message. It is cleared even when the decoding then fails.
bool DecodePickupRequest(const uint8_t* bytes, uint32_t size, TPickupInfo& out) {
    out.granted = false;
    return wire::DecodeInto(matchtables::kPickupRequest, bytes, size, out);
}
bool DecodePickupResponse(const uint8_t* bytes, uint32_t size, TPickupInfo& out) {
    return wire::DecodeInto(matchtables::kPickupResponse, bytes, size, out);
}

TVictoryConditions EncodeVictoryConditions(const TVictoryInfo& info) {
    return wire::EncodeAs<TVictoryConditions>(matchtables::kVictory, info);
}
bool DecodeVictoryConditions(const uint8_t* bytes, uint32_t size, TVictoryInfo& out) {
    return wire::DecodeInto(matchtables::kVictory, bytes, size, out);
}

// As with pick-ups, a request leaves the granted member out; only the response carries it.
TReturnGrenadeRequest EncodeReturnGrenadeRequest(const TGrenadeInfo& info) {
    return wire::EncodeAs<TReturnGrenadeRequest>(matchtables::kGrenadeRequest, info);
}
TReturnGrenadeResponse EncodeReturnGrenadeResponse(const TGrenadeInfo& info) {
    return wire::EncodeAs<TReturnGrenadeResponse>(matchtables::kGrenadeResponse, info);
}
// Clears granted first because the request's table never writes it, and a value left in the
// caller's record would look like an answer.
bool DecodeReturnGrenadeRequest(const uint8_t* bytes, uint32_t size, TGrenadeInfo& out) {
    out.granted = false;
    return wire::DecodeInto(matchtables::kGrenadeRequest, bytes, size, out);
}
bool DecodeReturnGrenadeResponse(const uint8_t* bytes, uint32_t size, TGrenadeInfo& out) {
    return wire::DecodeInto(matchtables::kGrenadeResponse, bytes, size, out);
}

// The message is a single word, but it still goes through a table so that its byte order is
// settled in the same place as for all other messages.
unsigned int EncodeElapsedTicks(uint32_t ticks) {
    return wire::EncodeAs<unsigned int>(matchtables::kTicks, matchtables::TTicksRecord{ticks});
}
// Decodes into a local record first, so the caller's tick count keeps its old value when the
// message cannot be read.
bool DecodeElapsedTicks(const uint8_t* bytes, uint32_t size, uint32_t& out) {
    matchtables::TTicksRecord record{0};
    if (!wire::DecodeInto(matchtables::kTicks, bytes, size, record)) return false;
    out = record.ticks;
    return true;
}

// Returns the number of bytes written, or 0 without touching the buffer when there are no entries.
// The buffer needs room for kScoreMaxSize bytes. Entries past the limit are dropped silently: of
// 20 entries the first 15 are sent, so a caller with more has to split them over several messages.
uint32_t EncodePlayerScore(const TScoreEntry* entries, uint32_t count, uint8_t* out) {
    if (count > kScoreMaxEntries) count = kScoreMaxEntries;
    if (count == 0 || entries == nullptr) return 0;
    matchtables::TScoreRecord record;
    record.count = uint8_t(count);
    std::copy(entries, entries + count, record.entries);
    return wire::Encode(matchtables::kScore, &record, out);
}

// Returns the number of entries copied out. The output needs room for kScoreMaxEntries, since the
// count comes from the message. A result of 0 means either an unreadable message or one with no
// entries; in both cases the output is left as it was.
uint32_t DecodePlayerScore(const uint8_t* bytes, uint32_t size, TScoreEntry* out) {
    matchtables::TScoreRecord record;
    if (!wire::Decode(matchtables::kScore, bytes, size, &record).ok) return 0;
    // Copies only the counted entries, so the unused tail of the record never reaches the caller.
    std::copy(record.entries, record.entries + record.count, out);
    return record.count;
}

// The flags in the info decide what is written. With 0 the message ends after the flags and their
// padding; 1 adds the pick-up left and its rounds, 8 bytes; 3 adds 4 more for the secondary mode.
// The buffer needs kWeaponPickedUpMaxSize bytes.
uint32_t EncodeWeaponPickedUp(const TWeaponPickedUpInfo& info, uint8_t* out) {
    return wire::Encode(matchtables::kWeaponPickedUp, &info, out);
}

// A message may end before a part its flags announce, and this is not an error by itself; callers
// have to test the resulting flags before using the optional members.
bool DecodeWeaponPickedUp(const uint8_t* bytes, uint32_t size, TWeaponPickedUpInfo& out) {
    const wire::TRead read = wire::Decode(matchtables::kWeaponPickedUp, bytes, size, &out);
    // Replaces the flags that were sent by the parts that arrived: a message with flags 3 that
    // stops after the first part comes out with flags 1, so the secondary rounds are not mistaken
    // for received values.
    out.flags = uint8_t(read.present);
    return read.ok;
}

// The secondary weapon is written only with bit 0 of the flags set, so filling in its members
// alone does not send it. The buffer has to hold kPickupWeaponMaxSize bytes.
uint32_t EncodeCreatePickupWeapon(const TPickupWeaponRecord& info, uint8_t* out) {
    return wire::Encode(matchtables::kPickupWeapon, &info, out);
}

// Writes the short form of the create pick-up message, which names an entity but no weapon. Only
// the table's required fields go out, so the weapon members of the local record can stay at their
// defaults. DecodeCreatePickupWeapon reports such a message with fields at 0.
uint32_t EncodeTakenPickup(uint32_t entity, uint8_t* out) {
    TPickupWeaponRecord taken;
    taken.pose = GPosQuat<float>();
    taken.entity = entity;
    taken.disabledTicks = 0;
    return wire::EncodeRequired(matchtables::kPickupWeapon, &taken, out);
}

// Besides the record it reports how many fields arrived beyond the required ones, which lets a
// caller tell a pick-up with a weapon from the short form written by EncodeTakenPickup. A failed
// read also gives 0, so the result has to be checked before the count.
bool DecodeCreatePickupWeapon(const uint8_t* bytes, uint32_t size, TPickupWeaponRecord& out, uint32_t& fields) {
    const wire::TRead read = wire::Decode(matchtables::kPickupWeapon, bytes, size, &out);
    const uint32_t required = matchtables::kPickupWeapon.required;
    // The comparison comes before the subtraction because both numbers are unsigned: with 4
    // required, 7 fields read give 3, while 2 read would wrap to a huge count instead of giving 0.
    fields = read.ok && read.fields > required ? read.fields - required : 0;
    return read.ok;
}

}  // namespace GR4
}  // namespace vdl
