// The match records against the bytes make_match_vectors.py writes with
// Python's struct module: each encoder gives the vector byte for byte and
// each decoder reads it back; short and cut records are read only as far as
// they reach; every half decodes as struct's "e" does.
#include "scene/multiplayer/MatchMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "utils/GameMath.h"
#include "HexVectors.h"
#include "TestPaths.h"

namespace {

using namespace vdl::GR4;
using Bytes = std::vector<uint8_t>;

// The vector file is loaded on the first call and kept until the program ends, so the tests share
// one copy and have to copy a vector before changing it.
const Bytes& Vector(const std::string& name) {
    static const gr4test::THexVectors vectors =
        gr4test::LoadHexVectors(std::string(VDL_TEST_SOURCE_DIR) + "/scene/multiplayer/tests/match_vectors.txt");
    return gr4test::HexVector(vectors, name);
}

// Takes the length from the array inside the record, so a record of the wrong size fails the
// comparison with its vector as well.
template <class T>
Bytes Of(const T& record) {
    return Bytes(record.mBytes, record.mBytes + sizeof record.mBytes);
}

// The rotation defaults to the identity, w = 1, so tests that care only about the position can
// leave it out.
vdl::GPosQuat<float> Pose(float x, float y, float z, float qx = 0, float qy = 0, float qz = 0, float qw = 1) {
    vdl::GPosQuat<float> pose;
    pose.mPos = vdl::GVec3<float>(x, y, z);
    pose.mQuat = GQuat(qx, qy, qz, qw);
    return pose;
}

vdl::krtNetInt64 Id(int64_t value) { return vdl::krtNetInt64(value); }

TEST(MatchMessages, TheTableRegistersThirtyMessagesInOrderWithTheirSizesAndSenders) {
    const TMatchMessage* rows = GetMatchMessages();
    using S = EMatchSender;
    // A sample of rows, not the whole table. The row is counted from zero, while the failure text
    // prints it from one. A size of 0 marks a variable-length message.
    const struct {
        uint32_t row;
        const char* name;
        uint16_t size;
        EMatchSender sender;
    } expected[] = {{0, "MsgId_POWMove", 0, S::eOwnPlayer},
                    {1, "MsgId_PlayerShoot", 8, S::eOwnPlayer},
                    {8, "MsgId_PlayerProjectileCollision", 48, S::eOwnPlayer},
                    {11, "MsgId_CreatePlayer", 64, S::eHost},
                    {12, "MsgId_POWTeleport", 32, S::eHost},
                    {15, "MsgId_PickupRequest", 8, S::eToHost},
                    {17, "MsgId_EndOfMatch", 28, S::eHost},
                    {18, "MsgId_CreatePickupWeapon", 0, S::eOwnPlayer},
                    {21, "MsgId_PlayerKilled", 2, S::eHost},
                    {22, "MsgId_LevelLoaded", 8, S::eToHost},
                    {25, "MsgId_PlayerScore", 0, S::eHost},
                    {27, "MsgId_ElapsedMatchTicks", 4, S::eHost},
                    {29, "MsgId_RespawnResponse", 32, S::eHost}};
    for (const auto& row : expected) {
        EXPECT_STREQ(rows[row.row].name, row.name) << "row " << row.row + 1;
        EXPECT_EQ(rows[row.row].size, row.size) << row.name;
        EXPECT_EQ(rows[row.row].sender, row.sender) << row.name;
    }
    EXPECT_EQ(rows[0].type, vdl::dtl::TypeId<unsigned char>()) << "variable records are bytes";
    EXPECT_EQ(rows[23].type, vdl::dtl::TypeId<TPlayerCreateProjectile>())
        << "the remote-player controller reads the same record type";
    for (uint32_t i = 0; i < kMatchMessageCount; ++i) {
        // Lets the id serve as an index into the table, so inserting or moving a row without
        // renumbering the ids fails here.
        EXPECT_EQ(uint32_t(rows[i].id), i) << rows[i].name << ": row i is message i";
        EXPECT_NE(rows[i].handler, nullptr) << rows[i].name << " has a handler";
        // Starting at i + 1 compares each pair of names once and never a row with itself.
        for (uint32_t j = i + 1; j < kMatchMessageCount; ++j) EXPECT_STRNE(rows[i].name, rows[j].name);
    }
}

TEST(MatchMessages, FixedRecordsEncodeAsThePeerAndDecodeBack) {
    TKillInfo kill;
    kill.killer = 3, kill.victim = 5, kill.weapon = 9, kill.headshot = true;
    EXPECT_EQ(Of(EncodePlayerKilled(kill)), Vector("killed_3_5_9_head")) << "killer 3, victim 5, weapon 9: 0x53 0x89";
    // Starts from a fresh value, so the headshot of the first kill does not carry over.
    kill = TKillInfo();
    // Bit 7 of the weapon byte belongs to the headshot, which leaves seven bits for the weapon:
    // 200 % 128 = 72.
    kill.killer = 1, kill.victim = 2, kill.weapon = 200;
    EXPECT_EQ(Of(EncodePlayerKilled(kill)), Vector("killed_1_2_200")) << "the weapon travels modulo 128";
    TKillInfo killRead;
    ASSERT_TRUE(DecodePlayerKilled(Vector("killed_3_5_9_head").data(), 2, killRead));
    EXPECT_EQ(killRead.killer, 3);
    EXPECT_EQ(killRead.victim, 5);
    EXPECT_EQ(killRead.weapon, 9);
    EXPECT_TRUE(killRead.headshot);

    TDamageInfo damage;
    // 40000 is 0x9C40 and needs bit 15, which the record uses for the headshot. The low 15 bits
    // are 0x1C40, so the count reads back as 7232.
    damage.attacker = 5, damage.victim = 2, damage.weapon = 7, damage.respawnCount = uint16_t(40000 % 65536);
    damage.headshot = true;
    const float v1[3] = {1.0f, -2.0f, 0.5f}, v2[3] = {0.25f, 0.0f, -0.0f};
    std::memcpy(damage.vector1, v1, sizeof v1);
    std::memcpy(damage.vector2, v2, sizeof v2);
    damage.amount = 25.0f, damage.life = 60.0f;
    EXPECT_EQ(Of(EncodePlayerDamage(damage)), Vector("damage")) << "respawn count modulo 32768, bit 15 headshot";
    TDamageInfo damageRead;
    ASSERT_TRUE(DecodePlayerDamage(Vector("damage").data(), 20, damageRead));
    EXPECT_EQ(damageRead.respawnCount, 40000 % 32768);
    // The sign bit is tested because -0.0f == 0.0f, so an equality check would pass with the sign
    // lost.
    EXPECT_TRUE(std::signbit(damageRead.vector2[2])) << "-0 keeps its sign";
    // Exact equality works because 60 fits a half without rounding.
    EXPECT_EQ(damageRead.life, 60.0f);

    TShootInfo shoot;
    shoot.player = 4, shoot.target[0] = 10.0f, shoot.target[1] = -0.5f, shoot.target[2] = 1.5f;
    EXPECT_EQ(Of(EncodePlayerShoot(shoot)), Vector("shoot"));
    TStateInfo state;
    state.player = 4, state.life = 75.5f;
    EXPECT_EQ(Of(EncodePlayerState(state)), Vector("state"));
    EXPECT_EQ(Of(EncodePlayerSwapWeapon({4, 2})), Vector("swap"));
    EXPECT_EQ(Of(EncodePlayerReload({4, 3})), Vector("reload"));

    TCreatePlayerInfo create;
    // A quarter turn about z. The pose travels as whole floats, so these components are not
    // rounded to halves.
    create.pose = Pose(4.0f, -8.0f, 0.5f, 0.0f, 0.0f, 0.70710677f, 0.70710677f);
    create.session = Id(0x0000000100000002);
    create.entityId = 3u << 28, create.respawnCount = 2, create.primary = 5, create.secondary = -1;
    create.slot = 1, create.character = 2, create.flags = 0b101;
    EXPECT_EQ(Of(EncodeCreatePlayer(create)), Vector("create_player"));
    TCreatePlayerInfo createRead;
    ASSERT_TRUE(DecodeCreatePlayer(Vector("create_player").data(), 64, createRead));
    EXPECT_EQ(createRead.session, create.session);
    EXPECT_EQ(createRead.secondary, -1);
    // The top four bits of the id must survive the trip; the shift is on an unsigned value, so no
    // sign is drawn in.
    EXPECT_EQ(createRead.entityId >> 28, 3u);

    TRespawnInfo respawn;
    respawn.player = 6, respawn.pose = Pose(-1.0f, 2.0f, 0.0f);
    EXPECT_EQ(Of(EncodePlayerRespawn(respawn)), Vector("respawn"));

    TPickupInfo pickup;
    pickup.player = 3, pickup.ammunitionOnly = true, pickup.entity = 0x42;
    EXPECT_EQ(Of(EncodePickupRequest(pickup)), Vector("pickup_request"));
    pickup.granted = true;
    EXPECT_EQ(Of(EncodePickupResponse(pickup)), Vector("pickup_response"));
    TPickupInfo pickupRead;
    // Feeds response bytes to the request decoder on purpose. Their flag byte has the granted bit
    // set, and the request decoder must ignore it.
    ASSERT_TRUE(DecodePickupRequest(Vector("pickup_response").data(), 8, pickupRead));
    EXPECT_FALSE(pickupRead.granted) << "a request has no granted flag";

    TVictoryInfo victory;
    victory.winner = Id(0x0000000100000002), victory.winningTeam = 2, victory.totalKills = 17;
    victory.teamAKills = 7, victory.teamBKills = 10, victory.forced = true;
    EXPECT_EQ(Of(EncodeVictoryConditions(victory)), Vector("victory"));

    TGrenadeInfo grenade;
    grenade.player = 5, grenade.grenade = (2u << 28) | 9;
    EXPECT_EQ(Of(EncodeReturnGrenadeRequest(grenade)), Vector("grenade_request"));
    grenade.granted = true;
    EXPECT_EQ(Of(EncodeReturnGrenadeResponse(grenade)), Vector("grenade_response"));
    // Player and granted flag share one byte, 0x85, so this checks that the decoder separates them
    // again and does not report player 133.
    TGrenadeInfo grenadeRead;
    ASSERT_TRUE(DecodeReturnGrenadeResponse(Vector("grenade_response").data(), 8, grenadeRead));
    EXPECT_EQ(grenadeRead.player, 5);
    EXPECT_TRUE(grenadeRead.granted);

    TProjectileInfo projectile;
    projectile.player = 3, projectile.projectile = (3u << 28) | 4, projectile.pose = Pose(0.0f, 1.0f, 2.0f);
    projectile.velocity[0] = 5.0f, projectile.velocity[2] = -1.0f, projectile.weapon = 12, projectile.launched = true;
    EXPECT_EQ(Of(EncodeCreateProjectile(projectile)), Vector("create_projectile"));
    // The same value is reused for the shorter state record. Weapon and launched are still set but
    // have no place in its 48 bytes; all three velocity components are written anew so that none
    // is left from the create message.
    projectile.velocity[0] = 0.5f, projectile.velocity[1] = 0.25f, projectile.velocity[2] = 0.0f;
    EXPECT_EQ(Of(EncodeProjectileState(projectile)), Vector("projectile_collision"));
}

// A fixed record is refused when it is even one byte short or when a float in it is not finite.
// Only the return value is checked, so the output structs can be reused between calls.
TEST(MatchMessages, ShortOrNonFiniteFixedRecordsAreRefused) {
    const Bytes& respawnNan = Vector("respawn_nan");
    TRespawnInfo respawn;
    EXPECT_FALSE(DecodePlayerRespawn(respawnNan.data(), uint32_t(respawnNan.size()), respawn)) << "NaN position";
    const Bytes& damage = Vector("damage");
    TDamageInfo damageRead;
    EXPECT_FALSE(DecodePlayerDamage(damage.data(), 19, damageRead)) << "one byte short";
    // A copy, because the vector is shared with the other tests.
    Bytes infinite = damage;
    // The life is the last half of the 20 bytes, low byte first, so 00 7C reads as 0x7C00,
    // positive infinity.
    infinite[19] = 0x7C, infinite[18] = 0x00;
    EXPECT_FALSE(DecodePlayerDamage(infinite.data(), 20, damageRead)) << "an infinite life after the hit";
    TKillInfo kill;
    EXPECT_FALSE(DecodePlayerKilled(Vector("killed_3_5_9_head").data(), 1, kill));
    TCreatePlayerInfo create;
    EXPECT_FALSE(DecodeCreatePlayer(Vector("create_player").data(), 63, create));
}

TEST(MatchMessages, POWMoveCarriesOnlyTheMaskedHalves) {
    uint8_t out[kMoveMaxSize];
    TMoveInfo move;
    // Mask bits 0 and 1 have no value behind them, so only the header of player, mask and ticks is
    // written.
    move.player = 2, move.mask = 0b011, move.ticks = 1;
    ASSERT_EQ(EncodePOWMove(move, out), 3u) << "only the moving state changed";
    EXPECT_EQ(Bytes(out, out + 3), Vector("move_state_only"));
    // Bits 2 and 7 select values[0] and values[5], so the record is 3 + 2 * 2 = 7 bytes. The 99.0f
    // would need bit 3.
    move.mask = 0b10000100, move.ticks = 4, move.values[0] = 2.5f, move.values[5] = -1.25f, move.values[1] = 99.0f;
    ASSERT_EQ(EncodePOWMove(move, out), 7u);
    EXPECT_EQ(Bytes(out, out + 7), Vector("move_x_az")) << "y is not masked and does not travel";
    const float all[6] = {1.0f, 2.0f, 3.0f, 0.5f, -0.5f, 0.25f};
    std::memcpy(move.values, all, sizeof all);
    // Bits 2 to 7 are all set, so the six halves follow the header: 3 + 6 * 2 = 15 bytes, the
    // longest record.
    move.mask = 0xFE, move.ticks = 1;
    ASSERT_EQ(EncodePOWMove(move, out), 15u);
    EXPECT_EQ(Bytes(out, out + 15), Vector("move_all"));

    // After the three header bytes a half counts only when both its bytes are there. At 14 bytes
    // five are whole, bits 2 to 6, 0x7C; at 8 bytes two are whole with one byte over, 0x0C; at 4
    // bytes none is.
    const struct {
        uint32_t size;
        uint8_t present;
    } cuts[] = {{15, 0xFC}, {14, 0x7C}, {8, 0x0C}, {4, 0x00}, {3, 0x00}};
    for (const auto& cut : cuts) {
        TMoveInfo read;
        // Starts with all bits set, so a decoder that left it untouched would fail every cut.
        uint8_t present = 0xFF;
        ASSERT_TRUE(DecodePOWMove(Vector("move_all").data(), cut.size, read, present)) << cut.size;
        EXPECT_EQ(present, cut.present) << "a record of " << cut.size << " bytes holds only whole halves";
        // The mask is reported as it was sent even when the record is cut. Code that uses the
        // values has to go by present, not by the mask.
        EXPECT_EQ(read.mask, 0xFE);
    }
    TMoveInfo read;
    uint8_t present;
    // Two bytes do not hold the header, so this is refused, unlike the 3-byte record, which is
    // valid without a single half.
    EXPECT_FALSE(DecodePOWMove(Vector("move_all").data(), 2, read, present));
}

TEST(MatchMessages, PlayerScorePacksFourteenBitCountsAndReadsOnlyWholeEntries) {
    uint8_t out[kScoreMaxSize];
    // 16383 is 2^14 - 1, the largest count an entry holds. With 4 bits of player and two counts of
    // 14 bits an entry fills 32 bits, so two entries and the count byte make 9 bytes.
    const TScoreEntry two[] = {{1, 16383, 16383}, {7, 2, 1}};
    ASSERT_EQ(EncodePlayerScore(two, 2, out), 9u);
    EXPECT_EQ(Bytes(out, out + 9), Vector("score_two"));
    // 16387 is 0x4003, which keeps only its low 14 bits and travels as 3. Bit 14 of the kills
    // would otherwise fall on bit 18 of the word, where the deaths begin.
    const TScoreEntry wrap[] = {{4, 16384 + 3, 5}};
    ASSERT_EQ(EncodePlayerScore(wrap, 1, out), 5u);
    EXPECT_EQ(Bytes(out, out + 5), Vector("score_wrap")) << "kills past 14 bits wrap, not into the deaths";
    EXPECT_EQ(EncodePlayerScore(two, 0, out), 0u) << "no entries: no message";

    TScoreEntry read[kScoreMaxEntries];
    ASSERT_EQ(DecodePlayerScore(Vector("score_two").data(), 9, read), 2u);
    EXPECT_EQ(read[0].kills, 16383u);
    EXPECT_EQ(read[0].deaths, 16383u);
    EXPECT_EQ(read[1].player, 7);
    // Eight bytes leave seven after the count byte, enough for one 4-byte entry; the three bytes
    // over are not read as a second.
    EXPECT_EQ(DecodePlayerScore(Vector("score_two").data(), 8, read), 1u) << "the second entry is cut";
    // The count byte claims 15 entries, but only four bytes follow it. The decoder must go by the
    // smaller number, or it would read past the end of the array.
    const uint8_t claimsFifteen[] = {0x0F, 0x11, 0x00, 0x00, 0x00};
    EXPECT_EQ(DecodePlayerScore(claimsFifteen, sizeof claimsFifteen, read), 1u) << "the count is bounded by the bytes";
    const uint8_t highNibble[] = {0xF1, 0x11, 0x00, 0x00, 0x00};
    EXPECT_EQ(DecodePlayerScore(highNibble, sizeof highNibble, read), 1u) << "only bits 3-0 count";

    // One entry more than the limit. The buffer has room for 15, 1 + 15 * 4 = 61 bytes, so writing
    // the sixteenth would run over its end.
    std::vector<TScoreEntry> sixteen(16, TScoreEntry{1, 1, 1});
    EXPECT_EQ(EncodePlayerScore(sixteen.data(), 16, out), kScoreMaxSize) << "at most 15 entries";
    EXPECT_EQ(out[0], 15);
}

TEST(MatchMessages, WeaponPickedUpHasTwelveTwentyOrTwentyFourBytes) {
    uint8_t out[kWeaponPickedUpMaxSize];
    TWeaponPickedUpInfo info;
    // Flags stay at their default of zero, so only player, taken and flags are written, four bytes
    // each.
    info.player = 3, info.taken = 0x41;
    ASSERT_EQ(EncodeWeaponPickedUp(info, out), 12u);
    EXPECT_EQ(Bytes(out, out + 12), Vector("picked_12"));
    // Flag bit 0 adds the weapon left behind: a 4-byte id and two 2-byte counts, 12 + 8 = 20
    // bytes.
    info.flags = 1, info.left = (3u << 28) | 2, info.rounds = 30, info.spare = 90;
    ASSERT_EQ(EncodeWeaponPickedUp(info, out), 20u);
    EXPECT_EQ(Bytes(out, out + 20), Vector("picked_20"));
    // Bit 1 adds the two secondary counts, four more bytes, and is set together with bit 0.
    info.flags = 3, info.secondaryRounds = 1, info.secondarySpare = 4;
    ASSERT_EQ(EncodeWeaponPickedUp(info, out), 24u);
    EXPECT_EQ(Bytes(out, out + 24), Vector("picked_24"));

    // The sent flags are 3 in every cut; the decoder clears the bit of each part that is not
    // whole. 23 bytes lose the secondary counts and 19 the weapon left as well. Nine bytes are
    // enough to be accepted, as the flag byte is at offset 8.
    const struct {
        uint32_t size;
        uint8_t flags;
    } cuts[] = {{24, 3}, {23, 1}, {20, 1}, {19, 0}, {9, 0}};
    for (const auto& cut : cuts) {
        TWeaponPickedUpInfo read;
        ASSERT_TRUE(DecodeWeaponPickedUp(Vector("picked_24").data(), cut.size, read)) << cut.size;
        EXPECT_EQ(read.flags, cut.flags) << "of " << cut.size << " bytes only whole parts count";
        EXPECT_EQ(read.taken, 0x41u);
    }
    TWeaponPickedUpInfo read;
    // Eight bytes end just before the flag byte, so there is nothing to tell which parts follow.
    EXPECT_FALSE(DecodeWeaponPickedUp(Vector("picked_24").data(), 8, read));
}

TEST(MatchMessages, CreatePickupWeaponIsFortyOneOrFortySixAndReadsWithinLengthLessThirtySix) {
    uint8_t out[kPickupWeaponMaxSize];
    TPickupWeaponRecord info;
    info.pose = Pose(5.0f, 6.0f, 0.0f), info.entity = (3u << 28) | 2, info.weapon = 6, info.rounds = 30;
    info.spare = 120;
    // Pose 28, entity 4, ticks and flags 2, weapon 1, rounds 2, spare 2 and two closing bytes make
    // 41.
    ASSERT_EQ(EncodeCreatePickupWeapon(info, out), 41u);
    EXPECT_EQ(Bytes(out, out + 41), Vector("pickup_weapon_41"));
    // Flag bit 0 announces the secondary weapon, whose index and two counts add 1 + 2 + 2 bytes
    // before the closing two, 46 in all.
    info.disabledTicks = 90, info.flags = 1, info.secondaryWeapon = 11, info.secondaryRounds = 1;
    info.secondarySpare = 3;
    ASSERT_EQ(EncodeCreatePickupWeapon(info, out), 46u);
    EXPECT_EQ(Bytes(out, out + 46), Vector("pickup_weapon_46"));

    TPickupWeaponRecord read;
    uint32_t fields = 0;
    ASSERT_TRUE(DecodeCreatePickupWeapon(Vector("pickup_weapon_41").data(), 41, read, fields));
    // The fields are counted against length - 36: 41 - 36 = 5 bytes hold the index and two counts,
    // three fields. For the 46-byte record 10 bytes hold all six.
    EXPECT_EQ(fields, 3u) << "41 bytes: index and both counts from offsets 34 to 38";
    EXPECT_EQ(read.spare, 120);
    // The ticks were never set on the encoding side, so this is the record's default coming back
    // through the byte at offset 32.
    EXPECT_EQ(read.disabledTicks, 255);
    ASSERT_TRUE(DecodeCreatePickupWeapon(Vector("pickup_weapon_46").data(), 46, read, fields));
    EXPECT_EQ(fields, 6u);
    EXPECT_EQ(read.secondaryWeapon, 11);
    EXPECT_EQ(read.secondarySpare, 3);
    // 38 bytes: 2 meant for the weapon fields, the index and one byte of the rounds.
    TPickupWeaponRecord cut;
    // A fresh record, so the zero rounds checked below are its default and not left over from an
    // earlier decode.
    ASSERT_TRUE(DecodeCreatePickupWeapon(Vector("pickup_weapon_cut").data(), 38, cut, fields));
    EXPECT_EQ(fields, 1u) << "the rounds are not read from beyond length - 36";
    EXPECT_EQ(cut.weapon, 6);
    EXPECT_EQ(cut.rounds, 0);
    // The 46-byte record cut to 44: the secondary spare count lies past length - 36.
    ASSERT_TRUE(DecodeCreatePickupWeapon(Vector("pickup_weapon_46").data(), 44, read, fields));
    // 44 - 36 = 8 bytes, which the index, two counts, second index and its rounds use up: 1 + 2 +
    // 2 + 1 + 2. That is five fields, although the bytes of the sixth are partly within the
    // record.
    EXPECT_EQ(fields, 5u) << "of 8 bytes for the fields, the secondary spare count is not read";
    // 33 bytes end before the flags at offset 33, so the record is refused outright instead of
    // being read with fewer fields.
    EXPECT_FALSE(DecodeCreatePickupWeapon(Vector("pickup_weapon_41").data(), 33, read, fields));
}

#ifdef GR4_HAVE_HALF_VECTORS
// Checks the whole 16-bit range, so zeros, subnormals, infinities and NaNs are all included.
TEST(MatchMessages, EveryHalfDecodesAsPythonStructDoes) {
    std::ifstream file(GR4_HALF_VECTORS);
    ASSERT_TRUE(file.good()) << GR4_HALF_VECTORS;
    std::string line;
    uint32_t half = 0;
    uint32_t mismatches = 0;
    while (std::getline(file, line)) {
        // Each half has eight hex digits, the bits of its float, packed without separators. The
        // half is not written in the file: it is the running position, which goes on from line to
        // line, so the order of the entries matters.
        for (size_t at = 0; at + 8 <= line.size(); at += 8, ++half) {
            const uint32_t expected = uint32_t(std::stoul(line.substr(at, 8), nullptr, 16));
            const uint16_t word = uint16_t(half);
            float decoded;
            Half2Float(&decoded, &word, 1);
            // Compared as bits, because a NaN is unequal to itself as a float and the two zeros
            // are equal.
            uint32_t bits;
            std::memcpy(&bits, &decoded, sizeof bits);
            // Every mismatch is counted but only the first five are printed, so one wrong rule
            // does not give thousands of messages.
            if (bits != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "half 0x" << std::hex << half << " gave 0x" << bits << ", struct 0x" << expected;
            }
        }
    }
    // A file that is cut short would otherwise pass with no mismatches, having checked only some
    // of the halves.
    EXPECT_EQ(half, 65536u);
    EXPECT_EQ(mismatches, 0u);
}
#endif

TEST(MatchMessages, FloatsEncodeToHalvesByTheRoundingSteps) {
    // Inputs are given as bits, so NaNs, subnormals and values next to a tie are exact. Ties go
    // away from zero: 1 + 2^-11 lies midway between 0x3C00 and 0x3C01 and gives 0x3C01, where
    // rounding to even would give 0x3C00. Every NaN becomes 0xFE00, whatever its sign or payload.
    const struct {
        uint32_t floatBits;
        uint16_t half;
        const char* what;
    } cases[] = {
        {0x3F800000u, 0x3C00, "1.0"},
        {0xC0000000u, 0xC000, "-2.0"},
        {0x80000000u, 0x8000, "-0 keeps its sign"},
        {0x00000001u, 0x0000, "a float subnormal flushes to zero"},
        {0x80000001u, 0x8000, "a negative float subnormal flushes to -0"},
        {0x477FE000u, 0x7BFF, "65504, the largest half"},
        {0x477FF000u, 0x7C00, "65520 rounds up into infinity"},
        {0x47800000u, 0x7C00, "65536 overflows"},
        {0x7F800000u, 0x7C00, "+infinity"},
        {0xFF800000u, 0xFC00, "-infinity"},
        {0x7FC00000u, 0xFE00, "NaN"},
        {0xFFC00001u, 0xFE00, "another NaN"},
        {0x322BCC77u, 0x0000, "1e-8 is below half the smallest subnormal"},
        {0x33800000u, 0x0001, "2^-24, the smallest subnormal"},
        {0x33000000u, 0x0001, "2^-25 rounds away from zero"},
        {0x387FF000u, 0x0400, "just below 2^-14 rounds up to the smallest normal"},
        {0x3F801000u, 0x3C01, "1 + 2^-11, a tie, rounds away from zero"},
        {0x3F800FFFu, 0x3C00, "just below the tie rounds down"},
    };
    for (const auto& c : cases) {
        float value;
        std::memcpy(&value, &c.floatBits, sizeof value);
        // A value that none of the cases expects, so a conversion that wrote nothing would fail
        // each of them.
        uint16_t half = 0x1234;
        Float2Half(&half, &value, 1);
        EXPECT_EQ(half, c.half) << c.what;
    }
}

}  // namespace
