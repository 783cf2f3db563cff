// Every match message against its byte layout written out by hand below (one
// sample each, independent of the field tables): the encoder gives the bytes,
// the decoder reads them back into values that encode to the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scene/multiplayer/MatchMessages.h"
#include "utils/GameMath.h"

namespace {

using namespace vdl::GR4;
using Bytes = std::vector<uint8_t>;

// "0A ff 00" -> {0x0A, 0xFF, 0x00}; spaces and '|' separate fields.
Bytes Hex(const char* text) {
    // Digits are collected until two are held, so a pair becomes a byte wherever the separators
    // stand: "0380" and "03 80" both give 0x03, 0x80. Every character that is not a hex digit is
    // skipped.
    Bytes bytes;
    std::string digits;
    for (const char* at = text; *at != '\0'; ++at) {
        if (std::isxdigit(static_cast<unsigned char>(*at))) digits += *at;
        if (digits.size() == 2) {
            bytes.push_back(uint8_t(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    // A digit left without a partner is not turned into a byte. The check is non-fatal, so the
    // caller still gets the bytes before it and the byte comparison goes on.
    EXPECT_TRUE(digits.empty()) << "odd digit count in " << text;
    return bytes;
}

// Copies a fixed-size record as it travels. The length comes from sizeof, so mBytes has to be an
// array inside the record; variable-length messages use the length their encoder returns instead.
template <class T>
Bytes Of(const T& record) {
    return Bytes(record.mBytes, record.mBytes + sizeof record.mBytes);
}

// Copies the value's own memory, so T must be trivially copyable and the result has the host's
// byte order. The layouts in this test are little-endian: 1234u is 0x000004D2 and gives D2 04 00
// 00.
template <class T>
Bytes Raw(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Position (1, 2, 3), identity quaternion, as floats.
const char* const kPose = "0000803F 00000040 00004040 | 00000000 00000000 00000000 0000803F";

// Has to stay equal to kPose. 1.0f is 0x3F800000 and so stands there as 0000803F; the quaternion's
// w comes last, which is why the only non-zero word of the rotation is at the end.
vdl::GPosQuat<float> SamplePose() {
    vdl::GPosQuat<float> pose;
    pose.mPos = vdl::GVec3<float>(1.0f, 2.0f, 3.0f);
    pose.mQuat = GQuat(0.0f, 0.0f, 0.0f, 1.0f);
    return pose;
}

// The two 32-bit words differ, so an encoder that swapped them would be noticed. The low word 2
// comes first in the bytes.
const vdl::krtNetInt64 kSession(0x0000000100000002);
const char* const kSessionBytes = "02000000 01000000";

// The target travels as 16-bit halves: 1.0 is 0x3C00, -2.0 is 0xC000 and 0.5 is 0x3800, giving
// 003C 00C0 0038. The three values are exact in a half, so reading them back loses nothing.
TShootInfo SampleShoot() {
    TShootInfo info;
    info.player = 4, info.target[0] = 1.0f, info.target[1] = -2.0f, info.target[2] = 0.5f;
    return info;
}
// Unlike the shoot target, life travels here as a whole float: 2.0f is 0x40000000, bytes 00000040.
TStateInfo SampleState() {
    TStateInfo info;
    info.player = 4, info.life = 2.0f;
    return info;
}
// The id is 3 in the top four bits and 4 below, 0x30000004, bytes 04000030. velocity[1] is left at
// its default, which the layouts expect to be zero. Weapon and launched appear only in the create
// message; the state layout ends after the velocity.
TProjectileInfo SampleProjectile() {
    TProjectileInfo info;
    info.player = 3, info.projectile = (3u << 28) | 4, info.pose = SamplePose();
    info.velocity[0] = 0.5f, info.velocity[2] = -1.0f, info.weapon = 12, info.launched = true;
    return info;
}
// The -1 checks that the secondary weapon is a signed 32-bit field, FFFFFFFF. The small numbers of
// neighbouring fields mostly differ, so an exchange of two such fields changes the bytes.
TCreatePlayerInfo SampleCreatePlayer() {
    TCreatePlayerInfo info;
    info.pose = SamplePose(), info.session = kSession, info.entityId = 3u << 28, info.respawnCount = 2;
    info.primary = 5, info.secondary = -1, info.slot = 1, info.character = 2, info.flags = 5;
    return info;
}
TRespawnInfo SampleRespawn() {
    TRespawnInfo info;
    info.player = 6, info.pose = SamplePose();
    return info;
}
// Attacker 5 and victim 2 share the first byte as 0x52, attacker in the high four bits. The
// headshot is bit 15 of the respawn count's word: 3 | 0x8000 is 0x8003, bytes 03 80. Vectors,
// amount and life are halves, all exact.
TDamageInfo SampleDamage() {
    TDamageInfo info;
    info.attacker = 5, info.victim = 2, info.weapon = 7, info.respawnCount = 3, info.headshot = true;
    info.vector1[0] = 1.0f, info.vector1[1] = -2.0f, info.vector1[2] = 0.5f;
    info.vector2[0] = 0.25f, info.vector2[1] = 0.0f, info.vector2[2] = 4.0f;
    info.amount = 2.0f, info.life = 3.0f;
    return info;
}
// Both flags share the second byte: bit 0 is ammunitionOnly and bit 1 granted, so the request
// carries 01 and the granted response 03.
TPickupInfo SamplePickup(bool granted) {
    TPickupInfo info;
    info.player = 3, info.ammunitionOnly = true, info.granted = granted, info.entity = 0x42;
    return info;
}
TVictoryInfo SampleVictory() {
    TVictoryInfo info;
    info.winner = kSession, info.winningTeam = 2, info.totalKills = 17, info.teamAKills = 7, info.teamBKills = 10;
    info.forced = true;
    return info;
}
// Without the secondary weapon disabledTicks keeps its default of 255, the FF in the shorter
// layout. Setting flags to 1 is what makes the encoder add the five bytes of secondary weapon,
// rounds and spare, 46 bytes in place of 41.
TPickupWeaponRecord SamplePickupWeapon(bool secondary) {
    TPickupWeaponRecord info;
    info.pose = SamplePose(), info.entity = (3u << 28) | 2, info.weapon = 6, info.rounds = 30, info.spare = 120;
    if (secondary) info.disabledTicks = 90, info.flags = 1, info.secondaryWeapon = 11;
    if (secondary) info.secondaryRounds = 1, info.secondarySpare = 3;
    return info;
}
// A granted response sets bit 7 of the player byte, 0x80 | 5 = 0x85; the request for the same
// player starts with 05.
TGrenadeInfo SampleGrenade(bool granted) {
    TGrenadeInfo info;
    info.player = 5, info.granted = granted, info.grenade = (2u << 28) | 9;
    return info;
}
// The fields are filled whatever the flags are, so the shorter layouts also prove that the encoder
// leaves out the parts the flags do not name: 24 bytes for flags 3, 20 for 1 and 12 for 0.
TWeaponPickedUpInfo SamplePickedUp(uint8_t flags) {
    TWeaponPickedUpInfo info;
    info.player = 3, info.taken = 0x41, info.flags = flags, info.left = (3u << 28) | 2, info.rounds = 30;
    info.spare = 90, info.secondaryRounds = 1, info.secondarySpare = 4;
    return info;
}

// One message sample with its expected bytes. A message may have several cases, one for each
// length or form it can take. The two functions hide the message's own types, so one loop can run
// them all.
struct TCase {
    const char* message;
    std::string layout;
    std::function<Bytes()> encode;
    // Decodes the bytes (false when refused) and encodes what it read.
    std::function<bool(const Bytes&, Bytes&)> roundTrip;
};

// Builds the round trip for a message with a fixed-size record. The values pass through TInfo
// between decoding and encoding, so a field that the decoder drops shows up as a byte difference.
// On refusal the output is left as it was.
template <class TInfo, class TEncode, class TDecode>
std::function<bool(const Bytes&, Bytes&)> Fixed(TEncode encode, TDecode decode) {
    return [encode, decode](const Bytes& in, Bytes& out) {
        TInfo info;
        if (!decode(in.data(), uint32_t(in.size()), info)) return false;
        out = Of(encode(info));
        return true;
    };
}

// The round trip for a message that is a single plain value without an encoder of its own. The
// size must match exactly before the copy, as memcpy reads sizeof(T) bytes whatever the input
// holds.
template <class T>
std::function<bool(const Bytes&, Bytes&)> Native() {
    return [](const Bytes& in, Bytes& out) {
        if (in.size() != sizeof(T)) return false;
        T value;
        std::memcpy(&value, in.data(), sizeof value);
        out = Raw(value);
        return true;
    };
}

// The helper lambdas capture locals by reference, but they run only while the list is being built.
// The functions stored in the cases hold copies or capture nothing, so they stay valid after this
// returns.
std::vector<TCase> Cases() {
    const std::string pose = kPose;
    const std::string session = kSessionBytes;
    const auto idMessage = [&](const char* name) {
        return TCase{name, session, [] { return Raw(kSession); }, Native<vdl::krtNetInt64>()};
    };
    // Teleport, respawn and respawn response share one record: a 4-byte player and the 28-byte
    // pose, 32 bytes.
    const auto respawnMessage = [&](const char* name) {
        return TCase{name, "06 000000 | " + pose, [] { return Of(EncodePlayerRespawn(SampleRespawn())); },
                     Fixed<TRespawnInfo>(EncodePlayerRespawn, DecodePlayerRespawn)};
    };
    // Collision and explosion share this 48-byte record: player 4, id 4, pose 28 and velocity 12.
    const auto projectileState = [&](const char* name) {
        return TCase{name, "03 000000 | 04000030 | " + pose + " | 0000003F 00000000 000080BF",
                     [] { return Of(EncodeProjectileState(SampleProjectile())); },
                     Fixed<TProjectileInfo>(EncodeProjectileState, DecodeProjectileState)};
    };
    // The encoder's return value sets the length of the output. It runs while the constructor's
    // arguments are evaluated, so the buffer is filled before the bytes are copied from it.
    const auto pickupWeapon = [](const Bytes& in, Bytes& out) {
        TPickupWeaponRecord info;
        uint32_t fields = 0;
        if (!DecodeCreatePickupWeapon(in.data(), uint32_t(in.size()), info, fields)) return false;
        uint8_t bytes[kPickupWeaponMaxSize];
        out = Bytes(bytes, bytes + EncodeCreatePickupWeapon(info, bytes));
        return true;
    };
    const auto pickedUp = [](const Bytes& in, Bytes& out) {
        TWeaponPickedUpInfo info;
        if (!DecodeWeaponPickedUp(in.data(), uint32_t(in.size()), info)) return false;
        uint8_t bytes[kWeaponPickedUpMaxSize];
        out = Bytes(bytes, bytes + EncodeWeaponPickedUp(info, bytes));
        return true;
    };
    // These two return their bytes by value, since the buffer dies with the call.
    const auto encodePickedUp = [](uint8_t flags) {
        uint8_t bytes[kWeaponPickedUpMaxSize];
        return Bytes(bytes, bytes + EncodeWeaponPickedUp(SamplePickedUp(flags), bytes));
    };
    const auto encodePickupWeapon = [](bool secondary) {
        uint8_t bytes[kPickupWeaponMaxSize];
        return Bytes(bytes, bytes + EncodeCreatePickupWeapon(SamplePickupWeapon(secondary), bytes));
    };
    return {
        {kMsgPOWMove, "02 27 04 | 003C | 0038",
         [] {
             // Mask bits 2 to 7 select values[0] to values[5]. 0x27 has bits 0, 1, 2 and 5, so
             // after the three header bytes only values[0] (003C) and values[3] (0038) follow, 7
             // bytes in all.
             TMoveInfo move;
             move.player = 2, move.mask = 0x27, move.ticks = 4, move.values[0] = 1.0f, move.values[3] = 0.5f;
             move.values[1] = 7.0f;  // not masked: does not travel
             uint8_t bytes[kMoveMaxSize];
             return Bytes(bytes, bytes + EncodePOWMove(move, bytes));
         },
         [](const Bytes& in, Bytes& out) {
             TMoveInfo move;
             uint8_t present = 0;
             // 0x24 is the mask 0x27 without its two low bits, which have no half of their own.
             // Anything less would mean that a masked half was not read.
             if (!DecodePOWMove(in.data(), uint32_t(in.size()), move, present) || present != 0x24) return false;
             uint8_t bytes[kMoveMaxSize];
             out = Bytes(bytes, bytes + EncodePOWMove(move, bytes));
             return true;
         }},
        {kMsgPlayerShoot, "04 00 | 003C 00C0 0038", [] { return Of(EncodePlayerShoot(SampleShoot())); },
         Fixed<TShootInfo>(EncodePlayerShoot, DecodePlayerShoot)},
        {kMsgPlayerState, "04 000000 | 00000040", [] { return Of(EncodePlayerState(SampleState())); },
         Fixed<TStateInfo>(EncodePlayerState, DecodePlayerState)},
        {kMsgPlayerSwapWeapon, "04 02", [] { return Of(EncodePlayerSwapWeapon({4, 2})); },
         Fixed<TPlayerByteInfo>(EncodePlayerSwapWeapon, DecodePlayerSwapWeapon)},
        {kMsgPlayerReload, "04 03", [] { return Of(EncodePlayerReload({4, 3})); },
         Fixed<TPlayerByteInfo>(EncodePlayerReload, DecodePlayerReload)},
        idMessage(kMsgPlayerCrouch),
        idMessage(kMsgPlayerStand),
        idMessage(kMsgPlayerLaunchGrenade),
        projectileState(kMsgPlayerProjectileCollision),
        idMessage(kMsgPlayerAimModeOn),
        idMessage(kMsgPlayerAimModeOff),
        {kMsgCreatePlayer,
         pose + " | " + session + " | 00000030 | 02000000 | 05000000 | FFFFFFFF | 01000000 | 02000000 | 05 000000",
         [] { return Of(EncodeCreatePlayer(SampleCreatePlayer())); },
         Fixed<TCreatePlayerInfo>(EncodeCreatePlayer, DecodeCreatePlayer)},
        respawnMessage(kMsgPOWTeleport),
        {kMsgPlayerDamage, "52 07 | 0380 | 003C 00C0 0038 | 0034 0000 0044 | 0040 | 0042",
         [] { return Of(EncodePlayerDamage(SampleDamage())); },
         Fixed<TDamageInfo>(EncodePlayerDamage, DecodePlayerDamage)},
        respawnMessage(kMsgPlayerRespawn),
        {kMsgPickupRequest, "03 01 0000 | 42000000", [] { return Of(EncodePickupRequest(SamplePickup(false))); },
         Fixed<TPickupInfo>(EncodePickupRequest, DecodePickupRequest)},
        {kMsgPickupResponse, "03 03 0000 | 42000000", [] { return Of(EncodePickupResponse(SamplePickup(true))); },
         Fixed<TPickupInfo>(EncodePickupResponse, DecodePickupResponse)},
        {kMsgEndOfMatch, session + " | 02000000 | 11000000 | 07000000 | 0A000000 | 01 000000",
         [] { return Of(EncodeVictoryConditions(SampleVictory())); },
         Fixed<TVictoryInfo>(EncodeVictoryConditions, DecodeVictoryConditions)},
        {kMsgCreatePickupWeapon, pose + " | 02000030 | 5A 01 | 06 1E00 7800 | 0B 0100 0300 | 0000",
         [=] { return encodePickupWeapon(true); }, pickupWeapon},
        {kMsgCreatePickupWeapon, pose + " | 02000030 | FF 00 | 06 1E00 7800 | 0000",
         [=] { return encodePickupWeapon(false); }, pickupWeapon},
        {kMsgCreatePickupWeapon,
         "00000000 00000000 00000000 | 00000000 00000000 00000000 0000803F | 07000030 | 00 00 | 0000",
         [] {
             // A taken pickup keeps only its entity: zero position, identity rotation, zero ticks
             // and flags, and no weapon fields, 36 bytes.
             uint8_t bytes[kPickupWeaponMaxSize];
             return Bytes(bytes, bytes + EncodeTakenPickup((3u << 28) | 7, bytes));
         },
         [](const Bytes& in, Bytes& out) {
             TPickupWeaponRecord info;
             // Starts at a wrong value, so the decoder has to write the zero itself for the case
             // to pass.
             uint32_t fields = 1;
             if (!DecodeCreatePickupWeapon(in.data(), uint32_t(in.size()), info, fields) || fields != 0) return false;
             uint8_t bytes[kPickupWeaponMaxSize];
             out = Bytes(bytes, bytes + EncodeTakenPickup(info.entity, bytes));
             return true;
         }},
        {kMsgReturnGrenadeRequest, "05 000000 | 09000020",
         [] { return Of(EncodeReturnGrenadeRequest(SampleGrenade(false))); },
         Fixed<TGrenadeInfo>(EncodeReturnGrenadeRequest, DecodeReturnGrenadeRequest)},
        {kMsgReturnGrenadeResponse, "85 000000 | 09000020",
         [] { return Of(EncodeReturnGrenadeResponse(SampleGrenade(true))); },
         Fixed<TGrenadeInfo>(EncodeReturnGrenadeResponse, DecodeReturnGrenadeResponse)},
        {kMsgPlayerKilled, "53 89",
         [] {
             // Here the victim has the high four bits, 0x53, the reverse of the damage record,
             // where the attacker has them. The headshot is bit 7 of the weapon byte: 9 | 0x80 =
             // 0x89.
             TKillInfo kill;
             kill.victim = 5, kill.killer = 3, kill.weapon = 9, kill.headshot = true;
             return Of(EncodePlayerKilled(kill));
         },
         Fixed<TKillInfo>(EncodePlayerKilled, DecodePlayerKilled)},
        idMessage(kMsgLevelLoaded),
        {kMsgPlayerCreateProjectile, "03 000000 | 04000030 | " + pose + " | 0000003F 00000000 000080BF | 0C000000 | 01 000000",
         [] { return Of(EncodeCreateProjectile(SampleProjectile())); },
         Fixed<TProjectileInfo>(EncodeCreateProjectile, DecodeCreateProjectile)},
        projectileState(kMsgPlayerProjectileExplosion),
        {kMsgPlayerScore, "02 | 31000800 | 07000400",
         [] {
             // Each entry is one 32-bit word: player in bits 0-3, kills from bit 4, deaths from
             // bit 18. {1, 3, 2} gives 1 + 0x30 + 0x80000 = 0x00080031, bytes 31 00 08 00.
             const TScoreEntry entries[] = {{1, 3, 2}, {7, 0, 1}};
             uint8_t bytes[kScoreMaxSize];
             return Bytes(bytes, bytes + EncodePlayerScore(entries, 2, bytes));
         },
         [](const Bytes& in, Bytes& out) {
             TScoreEntry entries[kScoreMaxEntries];
             // This decoder returns the number of entries rather than a bool, so zero entries
             // stand for a refusal.
             const uint32_t count = DecodePlayerScore(in.data(), uint32_t(in.size()), entries);
             uint8_t bytes[kScoreMaxSize];
             out = Bytes(bytes, bytes + EncodePlayerScore(entries, count, bytes));
             return count != 0;
         }},
        {kMsgWeaponPickedUp, "03 000000 | 41000000 | 03 000000 | 02000030 | 1E00 5A00 | 0100 0400",
         [=] { return encodePickedUp(3); }, pickedUp},
        {kMsgWeaponPickedUp, "03 000000 | 41000000 | 01 000000 | 02000030 | 1E00 5A00",
         [=] { return encodePickedUp(1); }, pickedUp},
        {kMsgWeaponPickedUp, "03 000000 | 41000000 | 00 000000", [=] { return encodePickedUp(0); }, pickedUp},
        {kMsgElapsedMatchTicks, "D2040000", [] { return Raw(1234u); }, Native<unsigned int>()},
        idMessage(kMsgRespawnRequest),
        respawnMessage(kMsgRespawnResponse),
    };
}

// Comparing with handwritten bytes matters because an encoder and decoder with the same mistake
// would still agree with each other.
TEST(MatchMessageTables, EveryMessageEncodesAsItsLayoutAndDecodesBack) {
    // A set, so a message with several cases is still counted once below.
    std::set<std::string> covered;
    for (const TCase& test : Cases()) {
        covered.insert(test.message);
        const Bytes expected = Hex(test.layout.c_str());
        EXPECT_EQ(test.encode(), expected) << test.message << " encodes as " << test.layout;
        Bytes again;
        // A refused layout ends the whole test here, since there would be no output to compare;
        // the byte comparisons around it only record a failure and go on.
        ASSERT_TRUE(test.roundTrip(expected, again)) << test.message << " decodes its own layout";
        EXPECT_EQ(again, expected) << test.message << " reads back into the values it was made of";
    }
    const TMatchMessage* rows = GetMatchMessages();
    // Goes from the registered messages back to the cases, so a message added to the table fails
    // until Cases() has a layout for it.
    for (uint32_t index = 0; index < kMatchMessageCount; ++index) {
        EXPECT_EQ(covered.count(rows[index].name), 1u) << rows[index].name << " has a layout here";
    }
}

// Ties three lengths together: the handwritten layout, the size in the message's row and the size
// computed from its field table.
TEST(MatchMessageTables, EachRowsTableSpansItsLayout) {
    const TMatchMessage* rows = GetMatchMessages();
    for (const TCase& test : Cases()) {
        for (uint32_t index = 0; index < kMatchMessageCount; ++index) {
            const TMatchMessage& row = rows[index];
            // Compared as strings, because two equal names need not be the same pointer.
            if (std::string(row.name) != test.message) continue;
            // Fatal, as the field table is dereferenced just below.
            ASSERT_NE(row.fields, nullptr) << row.name << " has a field table";
            const uint32_t length = uint32_t(Hex(test.layout.c_str()).size());
            // Size 0 marks a message of variable length. A fixed message must match exactly, as
            // the 2 bytes of the kill record do, while a variable one only has to stay within the
            // table's maximum: the pickup layouts of 46, 41 and 36 bytes are all held to the same
            // limit.
            if (row.size != 0) {
                EXPECT_EQ(row.size, length) << row.name << ": the record's size";
                EXPECT_EQ(vdl::GR4::wire::MaxSize(*row.fields), length) << row.name << ": the table's size";
            } else {
                EXPECT_LE(length, vdl::GR4::wire::MaxSize(*row.fields)) << row.name << " fits its table";
            }
        }
    }
}

}  // namespace
