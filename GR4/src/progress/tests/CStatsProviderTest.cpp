// The statistics over a settings store of the test's own and a small weapons
// table: what each sink counts, the thresholds that unlock achievements, the
// collectible masks past 24 bits, and weapon numbers from another device.
#include "progress/CStatsProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "entity/EntityTypes.h"
#include "level/CLevel.h"
#include "progress/CAchievementsProvider.h"
#include "scene/CWeaponLibrary.h"
#include "GuiResFixture.h"
#include "ProgressRecorders.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using TStr = CStatsProvider::TStr;

// The names and links matter to the rules under test. Of the pistols, the mp412 counts as the
// revolver and the beretta does not. Three weapons are marked multiplayer and together make up the
// full set to pick up. The m79_mp names m79_blast as its projectile's weapon, which ties that
// blast to a launcher, while barrel_blast belongs to none.
const char* const kWeapons =
    "{ .weapons {"
    "  .mp412 { .class pistol }"
    "  .beretta { .class pistol }"
    "  .rpg { .class rocket }"
    "  .dragunov { .class sniper }"
    "  .knife { .class knife }"
    "  .handgrenade { .class grenade }"
    "  .mp412_mp { .class pistol .multiplayer true }"
    "  .ump45_mp { .class assault .multiplayer true }"
    "  .m79_mp { .class grenade_launcher .multiplayer true .projectile { .weapon m79_blast } }"
    "  .m79_blast { .class explosion }"
    "  .barrel_blast { .class explosion }"
    "} }";

// The binding is given a pointer to the weapon library, so the library is declared before it and
// outlives it. The table is loaded in the constructor's body, before a test makes its first call.
// The level index goes in as a function that reads mLevelIndex when called, so a test can change
// the level between two missions.
class Stats : public testing::Test {
protected:
    Stats() : mTable(kWeapons), mLibrary(false), mBinding([this]() { return mLevelIndex; }, &mLibrary) {
        mLibrary.Load(mTable.Root());
    }

    CWeaponLibrary& Library() { return mLibrary; }
    // Weapon numbers are places in the loaded table, so tests look them up by name and keep
    // working when the table grows.
    int32_t Weapon(const char* name) { return Library().GetWeaponTemplateIndex(TEntityName(name)); }
    CStatsProvider& Provider() { return mBinding.Stats(); }
    float Real(const char* key) const { return mBinding.Real(key); }
    void Set(const char* key, float value) { mBinding.Set(key, value); }

    uint32_t mLevelIndex = 0;
    guitest::TextRes mTable;
    CWeaponLibrary mLibrary;
    progresstest::StatsBinding mBinding;
    progresstest::AchievementRecorder mAchievements;
};

TEST_F(Stats, ShotsMissesAndAccuracy) {
    CStatsProvider& stats = Provider();
    // The start comes first because it tells the provider whether the following shots belong to a
    // mission or to a match, and so which set of keys they go to.
    stats.OnMissionStart(eLoadNewGame, TStr("jungle"));
    const int32_t rifle = Weapon("dragunov");
    stats.OnPlayerShootResult(rifle, 0, eWeaponClassSniper, CStatsProvider::eShotMissed);
    EXPECT_EQ(Real("stat_sp_shoots"), 1.0f);
    EXPECT_EQ(Real("stat_sp_misses"), 1.0f);
    EXPECT_TRUE(mBinding.Has("stat_sp_level_accuracy")) << "written after every shot";
    EXPECT_EQ(Real("stat_sp_level_accuracy"), 0.0f) << "a first shot that misses";
    // Flags of 0 make these shots hits although they kill nobody. With the first miss that is 3
    // hits of 4 shots, or 75 percent, both overall and for the level.
    for (int i = 0; i < 3; ++i) stats.OnPlayerShootResult(rifle, 0, eWeaponClassSniper, 0);
    EXPECT_EQ(Real("stat_sp_accuracy"), 75.0f);
    EXPECT_EQ(Real("stat_sp_level_accuracy"), 75.0f);
    EXPECT_EQ(stats.GetWeaponShoots(rifle), 4u) << "the weapon's own shot key";
    EXPECT_EQ(Real("stat_weapon_dragunov"), 4.0f);
    EXPECT_TRUE(mAchievements.mUnlocked.empty());

    // A match counts only its own keys.
    stats.OnMissionStart(eLoadMultiplayer, TStr("arena"));
    // Only the weapons' own shot keys are cleared by the match's start; the single-player total of
    // 4 shots is still there further down.
    EXPECT_EQ(stats.GetWeaponShoots(rifle), 0u) << "a start clears the weapons' shot keys";
    stats.OnPlayerShootResult(rifle, 1, eWeaponClassSniper, CStatsProvider::eShotHeadshot);
    stats.OnPlayerShootResult(rifle, 0, eWeaponClassSniper, CStatsProvider::eShotMissed);
    EXPECT_EQ(Real("stat_mp_shoots"), 2.0f);
    // One hit and one miss in the match give 50 percent, without the four shots of the mission
    // mixed in.
    EXPECT_EQ(Real("stat_mp_accuracy"), 50.0f);
    EXPECT_EQ(Real("stat_sp_shoots"), 4.0f);
    EXPECT_EQ(Real("stat_sp_headshots"), 0.0f) << "a match's shot is no single-player headshot";
    EXPECT_EQ(Real("stat_sp_kills"), 0.0f);
    EXPECT_TRUE(mAchievements.mUnlocked.empty());
}

TEST_F(Stats, KillsAndTheirThresholds) {
    // The keys in before are set on top of a fresh mission and only the keys in after are
    // compared, so a case names just those its rule touches. The list in heard has to match in
    // full, order included, so an extra unlock fails the case.
    struct TCase {
        const char* what;
        std::vector<std::pair<const char*, float>> before;
        uint32_t count;
        const char* weapon;
        int32_t weaponClass;
        uint32_t flags;
        std::vector<std::pair<const char*, float>> after;
        std::vector<int> heard;
    };
    const uint32_t headshot = CStatsProvider::eShotHeadshot, vehicle = CStatsProvider::eShotInVehicle;
    // A headshot counts once per shot, however many it kills, and also with a kill count of 0.
    // Thresholds are met by reaching or passing them, so one shot can unlock several: 598 + 2 =
    // 600 kills unlock the steps at 150, 300 and 600 together. Rocket Boy needs two kills with one
    // rocket. The grenade key holds the best single throw and no sum, so 2 kills leave a 3 alone
    // and 4 kills replace a 1.
    const TCase cases[] = {
        {"a rocket headshot killing 2", {}, 2, "rpg", eWeaponClassRocket, headshot,
         {{"stat_sp_headshots", 1}, {"stat_sp_level_headshots", 1}, {"stat_sp_kills", 2}, {"stat_sp_level_kills", 2}},
         {SP_LuckyStrike, SP_RocketBoy}},
        {"one rocket kill is no rocket boy", {}, 1, "rpg", eWeaponClassRocket, 0, {{"stat_sp_kills", 1}}, {}},
        {"the 15th and the 50th headshot", {{"stat_sp_headshots", 49}}, 0, "dragunov", eWeaponClassSniper, headshot,
         {{"stat_sp_headshots", 50}, {"stat_sp_kills", 0}}, {SP_LuckyStrike, SP_ShootEmUp, SP_Marksman}},
        {"kills reach 150, 300 and 600 at once", {{"stat_sp_kills", 598}}, 2, "beretta", eWeaponClassPistol, 0,
         {{"stat_sp_kills", 600}, {"stat_sp_killswithrevolver", 0}},
         {SP_TakeNoPrisoners, SP_OneManArmy, SP_Extintion}},
        {"the revolver's 6th kill", {{"stat_sp_killswithrevolver", 5}}, 1, "mp412", eWeaponClassPistol, 0,
         {{"stat_sp_killswithrevolver", 6}}, {SP_Cowboy}},
        {"50 in a row", {{"stat_sp_killsinarow", 49}}, 1, "knife", eWeaponClassKnife, 0,
         {{"stat_sp_killsinarow", 50}, {"stat_sp_killswithknife", 1}}, {SP_IronMan}},
        {"the 25th knife kill", {{"stat_sp_killswithknife", 24}}, 1, "knife", eWeaponClassKnife, 0,
         {{"stat_sp_killswithknife", 25}}, {SP_HackAndSlash}},
        {"a grenade keeps its best", {{"stat_sp_killswithgrenade", 3}}, 2, "handgrenade", eWeaponClassGrenade, 0,
         {{"stat_sp_killswithgrenade", 3}}, {}},
        {"a better grenade", {{"stat_sp_killswithgrenade", 1}}, 4, "handgrenade", eWeaponClassGrenade, 0,
         {{"stat_sp_killswithgrenade", 4}}, {}},
        {"a rocket from a vehicle still counts as a rocket", {{"stat_sp_killsinvehicle", 48}}, 2, "rpg",
         eWeaponClassRocket, vehicle, {{"stat_sp_killsinvehicle", 50}}, {SP_Stampide, SP_RocketBoy}},
    };
    for (const TCase& c : cases) {
        // Keys and achievements both carry over within one store and recorder, so each case gets
        // its own pair. One unlocked in an earlier case might otherwise not be heard again.
        progresstest::StatsBinding binding({}, &mLibrary);
        progresstest::AchievementRecorder achievements;
        CStatsProvider& stats = binding.Stats();
        stats.OnMissionStart(eLoadNewGame, TStr("jungle"));
        // The keys are set after the start because a start clears some of them, the level's kills
        // and the weapons' shots among them.
        for (const auto& key : c.before) binding.Set(key.first, key.second);
        stats.OnPlayerShootResult(Weapon(c.weapon), c.count, c.weaponClass, c.flags);
        for (const auto& key : c.after) EXPECT_EQ(binding.Real(key.first), key.second) << c.what << ": " << key.first;
        EXPECT_EQ(achievements.mUnlocked, c.heard) << c.what;
    }
}

TEST_F(Stats, RunningOverAnEnemy) {
    CStatsProvider& stats = Provider();
    stats.OnMissionStart(eLoadNewGame, TStr("jungle"));
    // One short of the tenth enemy run over, so the single call below reaches the threshold.
    Set("stat_sp_killrunoverwithvehicle", 9.0f);
    // The knife is passed on purpose: the kill goes to the total, the vehicle and the run-over
    // keys, and the knife's own key has to stay at 0.
    stats.OnPlayerRunOverEnemy(Weapon("knife"), eWeaponClassOnTouch);
    EXPECT_EQ(Real("stat_sp_kills"), 1.0f);
    EXPECT_EQ(Real("stat_sp_killsinvehicle"), 1.0f);
    EXPECT_EQ(Real("stat_sp_killrunoverwithvehicle"), 10.0f);
    EXPECT_EQ(Real("stat_sp_killswithknife"), 0.0f) << "no class rule applies to running over";
    EXPECT_EQ(mAchievements.mUnlocked, std::vector<int>{SP_Rush});
}

TEST_F(Stats, ExplosionsAndAllies) {
    CStatsProvider& stats = Provider();
    stats.OnMissionStart(eLoadNewGame, TStr("jungle"));
    // The cases run in order on one provider, because the allies' run builds up across them: the
    // first launcher blast makes it 1 and the second makes it 2, which unlocks. The last case adds
    // its 5 kills to the total, 3 + 1 + 1 + 5 = 10, and leaves the run at 2.
    const struct {
        const char* what;
        int32_t killer;
        const char* weapon;
        uint32_t count;
        std::vector<int> heard;
    } cases[] = {
        {"a barrel kills 3", eEntityExplosive, "barrel_blast", 3, {SP_TripleDynamite}},
        {"an allied grenade-launcher blast kills 1: the ally's run starts", eEntityAlly, "m79_blast", 1, {}},
        {"the ally's second kill in a row", eEntityAlly, "m79_blast", 1, {SP_GiveMeAHand}},
        {"an unknown weapon counts the kills only", eEntityAlly, nullptr, 5, {}},
    };
    float total = 0.0f;
    for (const auto& c : cases) {
        mAchievements.mUnlocked.clear();
        // The number 12345 lies far past the weapons table and stands for a weapon that cannot be
        // looked up.
        stats.OnEntitiesKilled(c.killer, c.weapon != nullptr ? Weapon(c.weapon) : 12345, c.count);
        total += float(c.count);
        EXPECT_EQ(Real("stat_sp_total_kills"), total) << c.what;
        EXPECT_EQ(mAchievements.mUnlocked, c.heard) << c.what;
    }
    EXPECT_EQ(CStatsProviderProbe(stats).GetAllyKillRun(), 2u) << "an unknown weapon stops before the run";
    stats.OnEnemiesKilled(1, Weapon("knife"), eWeaponClassKnife, 0);
    EXPECT_EQ(CStatsProviderProbe(stats).GetAllyKillRun(), 0u) << "the player's kill ends the allies' run";
}

// Indexes 0, 23, 24 and 31 each count once, also after a restart from the
// saved keys; 32 and past have no bit and count nothing.
TEST_F(Stats, PickupsCountOnceWhateverTheirBit) {
    CStatsProvider& stats = Provider();
    stats.OnMissionStart(eLoadNewGame, TStr("jungle"));
    // The second round reports the same pickups again, so the count of 4 shows that a set bit is
    // not counted twice.
    for (int round = 0; round < 2; ++round) {
        for (uint32_t index : {0u, 23u, 24u, 31u, 32u, 40u}) {
            stats.OnPickupAcquired(CStatsProvider::eCollectibleDogTag, index);
        }
    }
    EXPECT_EQ(Real("level_dogtag_count"), 4.0f) << "four collectibles, each once";
    // A float holds whole numbers exactly only up to 2 to the 24th, so a full 32-bit mask would
    // lose bits in one key. The first key therefore takes bits 0 to 23, and here indexes 0 and 23
    // give 0x800001.
    EXPECT_EQ(Real("jungle_dogtag_bitflags"), float(0x800001)) << "bits 0 to 23 stay in the first key";
    // Index 24 becomes bit 0 and index 31 becomes bit 7 of the second key, which makes 0x81.
    EXPECT_EQ(Real("jungle_dogtag_bitflags_hi"), float(0x81)) << "bits 24 to 31, shifted down";
    EXPECT_EQ(Real("jungle_radio_bitflags"), 0.0f) << "another type has its own mask";

    // Setting the total also works the count out again from the bits already set, which is why the
    // count is checked after it.
    stats.SetPickupCount(CStatsProvider::eCollectibleDogTag, 30);
    EXPECT_EQ(Real("jungle_dogtag_total"), 30.0f);
    EXPECT_EQ(Real("level_dogtag_total"), 30.0f);
    EXPECT_EQ(Real("level_dogtag_count"), 4.0f) << "the set bits, without one more";

    // The next run of the level starts from the saved keys.
    CStatsProvider restarted;
    // A second provider on the same store has no memory of the first one's pickups, so what it
    // knows as found must come from the saved keys.
    restarted.Init(&mBinding.Settings());
    // The level's name begins the mask keys, so the restart has to give the same name to find the
    // earlier pickups.
    restarted.OnMissionStart(eRestartLevel, TStr("jungle"));
    restarted.SetPickupCount(CStatsProvider::eCollectibleDogTag, 30);
    for (uint32_t index : {31u, 24u, 0u}) restarted.OnPickupAcquired(CStatsProvider::eCollectibleDogTag, index);
    EXPECT_EQ(Real("level_dogtag_count"), 4.0f) << "nothing found twice";
    // Index 30 is new and becomes bit 6 of the second key: 0x81 + 0x40 = 0xC1.
    restarted.OnPickupAcquired(CStatsProvider::eCollectibleDogTag, 30);
    EXPECT_EQ(Real("level_dogtag_count"), 5.0f);
    EXPECT_EQ(Real("jungle_dogtag_bitflags_hi"), float(0xC1));
}

TEST_F(Stats, MissionStartsAndVictories) {
    CStatsProvider& stats = Provider();
    // A start from a checkpoint continues the mission under way and keeps its kills and damage,
    // while a new game or a restart clears them. A null method stands for a control method that is
    // not counted.
    struct TCase {
        const char* what;
        int32_t loadType;
        float difficulty, control;
        bool keepsMission;
        const char* played;
        const char* method;
    };
    // Difficulty 0, 1 and 2 pick the easy, normal and difficult keys, and control 0, 1 and 2 the
    // methods A, B and C; control 5 has no key. The order matters too: damage adds up over a start
    // that keeps the mission, so the two checkpoint cases are set apart by a restart that clears
    // it. Two of them in a row would show 6 where 3 is expected.
    const TCase cases[] = {
        {"a new game", eLoadNewGame, 0, 1, false, "stat_sp_missions_played_easy", "stat_control_method_B"},
        {"from a checkpoint", eLoadContinue, 1, 0, true, "stat_sp_missions_played_normal", "stat_control_method_A"},
        {"a restart", eRestartLevel, 2, 2, false, "stat_sp_missions_played_difficult", "stat_control_method_C"},
        {"from a checkpoint again", eRestartFromCheckPoint, 2, 5, true, "stat_sp_missions_played_difficult",
         nullptr},
    };
    float starts = 0.0f;
    for (const TCase& c : cases) {
        Set("difficulty", c.difficulty);
        Set("control_method", c.control);
        Set("stat_sp_level_kills", 7.0f);
        // The counters are read before the start and compared by their difference, because the
        // last two cases share the key for the difficult setting.
        const float played = c.played != nullptr ? Real(c.played) : 0.0f;
        const float method = c.method != nullptr ? Real(c.method) : 0.0f;
        // The damage is dealt before the start, so what is left afterwards shows whether the start
        // kept the mission or cleared it.
        stats.OnPlayerDamage(3.0f);
        stats.OnMissionStart(c.loadType, TStr("jungle"));
        EXPECT_EQ(Real("stat_sp_level_kills"), c.keepsMission ? 7.0f : 0.0f) << c.what;
        EXPECT_EQ(CStatsProviderProbe(stats).GetDamageTaken(), c.keepsMission ? 3.0f : 0.0f) << c.what;
        EXPECT_EQ(Real(c.played), played + 1.0f) << c.what;
        if (c.method != nullptr) {
            EXPECT_EQ(Real(c.method), method + 1.0f) << c.what;
        }
        EXPECT_EQ(Real("stat_level_jungle"), ++starts) << c.what;
    }
    EXPECT_EQ(Real("stat_control_method_A") + Real("stat_control_method_B") + Real("stat_control_method_C"), 3.0f)
        << "an unknown control method counts nothing";

    // Victories: unharmed and alive, hurt, and after a death.
    Set("max_level_completed", 4.0f);
    // The victory takes the level index through the fixture's function. Here it offers 3, which is
    // below the 4 stored above; the win on index 6 further down does raise the key.
    mLevelIndex = 3;
    stats.OnMissionStart(eLoadNewGame, TStr("jungle"));
    stats.OnMissionVictory(900);
    EXPECT_EQ(mAchievements.mUnlocked, (std::vector<int>{SP_DieHard, SP_Untouchable}));
    EXPECT_EQ(Real("stat_level_time_jungle"), 900.0f);
    EXPECT_EQ(Real("max_level_completed"), 4.0f) << "the larger stays";
    EXPECT_EQ(CStatsProviderProbe(stats).GetResult(), CStatsProvider::eMPWon);
    // The achievements are locked again so that the next victory can be heard unlocking the same
    // ones. The recorder's list is separate from that and has to be emptied as well.
    mAchievements.Provider().ResetAchievements();
    mAchievements.mUnlocked.clear();
    mLevelIndex = 6;
    stats.OnMissionStart(eLoadNextLevel, TStr("snow"));
    // Half a point of damage already counts as hurt, so the victory below unlocks only the
    // achievement for staying alive.
    stats.OnPlayerDamage(0.5f);
    stats.OnMissionVictory(1200);
    EXPECT_EQ(mAchievements.mUnlocked, std::vector<int>{SP_DieHard}) << "hurt: not untouchable";
    EXPECT_EQ(Real("max_level_completed"), 6.0f);
    mAchievements.Provider().ResetAchievements();
    mAchievements.mUnlocked.clear();
    // The restart clears the damage of the mission before, without which the last victory could
    // not count as untouched.
    stats.OnMissionStart(eRestartLevel, TStr("snow"));
    stats.OnPlayerDeath(40);
    EXPECT_EQ(CStatsProviderProbe(stats).GetResult(), CStatsProvider::eMPLost);
    // Continuing from the checkpoint keeps the death in the mission, so the achievement for
    // surviving is not given. The death added no damage of its own, so the one for being unharmed
    // still is.
    stats.OnMissionStart(eRestartFromCheckPoint, TStr("snow"));
    stats.OnMissionVictory(1500);
    EXPECT_EQ(mAchievements.mUnlocked, std::vector<int>{SP_Untouchable}) << "the death stays in the mission";
}

TEST_F(Stats, MatchKillsStreaksAndForeignWeapons) {
    CStatsProvider& stats = Provider();
    const CStatsProvider::TMatch team{CStatsProvider::TMatch::eOnline, true};
    stats.OnMissionStart(eLoadMultiplayer, TStr("arena"), &team);
    EXPECT_EQ(CStatsProviderProbe(stats).GetSessionKindName(), TStr("GameCenter"));
    // After kill 2 the death sets the streak to 0 and two more knife kills bring it back to 2, so
    // from kill 3 on the streak equals the loop number while the knife's count is two ahead. Kill
    // 3 thus makes a streak of 3, kill 8 is the tenth with the knife, and kill 10 makes a streak
    // of 10. What the two extra kills raise is not looked at, since the next pass empties the list
    // first.
    for (int kill = 1; kill <= 10; ++kill) {
        mAchievements.mUnlocked.clear();
        stats.OnMPPlayerKill(eWeaponClassKnife, Weapon("knife"), false);
        // The streak restarts at the death after kill 2; the knife's count does not.
        const std::vector<int> expected = kill == 3    ? std::vector<int>{MP_Rookie}
                                          : kill == 8  ? std::vector<int>{MP_Ninja}
                                          : kill == 10 ? std::vector<int>{MP_Legendary}
                                                       : std::vector<int>{};
        EXPECT_EQ(mAchievements.mUnlocked, expected) << "kill " << kill;
        if (kill == 2) {
            stats.OnMPPlayerDeath(eWeaponClassShotgun, 0);
            EXPECT_EQ(CStatsProviderProbe(stats).GetKillStreak(), 0u);
            for (int again = 0; again < 2; ++again) stats.OnMPPlayerKill(eWeaponClassKnife, Weapon("knife"), false);
        }
    }
    EXPECT_EQ(Real("stat_mp_killswithknife"), 12.0f);
    // Deaths are filed under the class of the weapon that killed the player.
    EXPECT_EQ(CStatsProviderProbe(stats).GetDeathsByClass()[eWeaponClassShotgun], 1u);

    // A grenade launcher's blast: the caller's class by class, the launcher's for the keys.
    stats.OnMPPlayerKill(eWeaponClassExplosion, Weapon("m79_blast"), true);
    EXPECT_EQ(CStatsProviderProbe(stats).GetKillsByClass()[eWeaponClassExplosion], 1u);
    // The blast itself is no launcher. It is credited to one because the m79_mp template names
    // m79_blast as its projectile's weapon.
    EXPECT_EQ(stats.GetMPKillsGrenadeLauncher(), 1u);
    EXPECT_EQ(Real("stat_mp_headshots"), 1.0f);
    // The multiplayer version of the mp412 counts as the revolver too, in the match's own key.
    stats.OnMPPlayerKill(eWeaponClassPistol, Weapon("mp412_mp"), false);
    EXPECT_EQ(Real("stat_mp_killswithrevolver"), 1.0f);

    // Weapon numbers from another device that name no template.
    const float kills = Real("stat_mp_kills");
    // These are the edges of a valid index: below zero, the first number past the last template,
    // and the largest 32-bit value. Another device may send a number that this table does not
    // have, so it must be checked before it is used as an index.
    for (int32_t foreign : {-1, int32_t(Library().GetTemplateCount()), 0x7FFFFFFF}) {
        stats.OnMPPlayerRespawn(foreign);
        stats.OnMPPlayerKill(eWeaponClassKnife, foreign, false);
    }
    // A respawn takes its class from the weapon's template, so a number without a template leaves
    // the counts of all classes at 0.
    for (uint32_t c = 0; c < CStatsProvider::kWeaponClassCount; ++c) {
        EXPECT_EQ(CStatsProviderProbe(stats).GetSpawnsByClass()[c], 0u) << c;
    }
    EXPECT_EQ(Real("stat_mp_kills"), kills + 3.0f) << "the kill itself still counts";
    EXPECT_EQ(Real("stat_mp_killswithknife"), 12.0f) << "no template, no weapon key";
    stats.OnMPPlayerRespawn(Weapon("ump45_mp"));
    EXPECT_EQ(CStatsProviderProbe(stats).GetSpawnsByClass()[eWeaponClassAssault], 1u);
    stats.OnMPPlayerKill(eWeaponClassExplosion, 99, false);  // and a class past the array is left out
    stats.OnMPPlayerDeath(99, 0);
}

TEST_F(Stats, PickupsOfEveryMultiplayerWeaponAndMatchEnds) {
    CStatsProvider& stats = Provider();
    const CStatsProvider::TMatch deathmatch{CStatsProvider::TMatch::eWifi, false};
    stats.OnMissionStart(eLoadMultiplayer, TStr("arena"), &deathmatch);
    // Two short of 50, so the two pickups below reach the threshold with the second.
    Set("stat_mp_pickup_count", 48.0f);
    stats.OnMPPlayerPickedUpWeapon(Weapon("mp412_mp"));
    // The same weapon again adds to the total number of pickups but brings the full set no closer,
    // as that asks for each weapon marked multiplayer at least once.
    stats.OnMPPlayerPickedUpWeapon(Weapon("mp412_mp"));
    EXPECT_EQ(mAchievements.mUnlocked, std::vector<int>{MP_Scavenger}) << "the 50th pickup";
    stats.OnMPPlayerPickedUpWeapon(Weapon("ump45_mp"));
    EXPECT_EQ(Real("stat_weapon_pickup_ump45_mp"), 1.0f);
    EXPECT_EQ(mAchievements.mUnlocked.size(), 1u) << "the launcher is still missing";
    // The launcher is the last of the three multiplayer weapons in the table, after the mp412_mp
    // and the ump45_mp, so the set is now full.
    stats.OnMPPlayerPickedUpWeapon(Weapon("m79_mp"));
    EXPECT_EQ(mAchievements.mUnlocked, (std::vector<int>{MP_Scavenger, MP_Pirate}));

    mAchievements.mUnlocked.clear();
    stats.OnMPLevelEnd(CStatsProvider::eMPNone);
    EXPECT_TRUE(mAchievements.mUnlocked.empty()) << "a match without a result counts nothing";
    EXPECT_EQ(Real("stat_mp_wins") + Real("stat_mp_loses"), 0.0f);
    // The match was started without teams, so the win below counts as a deathmatch win and becomes
    // the fifteenth. That one result unlocks three achievements, heard in the order listed.
    Set("stat_mp_deathmatch_wins", 14.0f);
    stats.OnMPLevelEnd(CStatsProvider::eMPWon);
    EXPECT_EQ(mAchievements.mUnlocked, (std::vector<int>{MP_15MinOfFame, MP_TheBest, MP_RisingCareer}));
    EXPECT_EQ(Real("stat_mp_wins"), 1.0f);
    stats.OnMPLevelEnd(CStatsProvider::eMPLost);
    EXPECT_EQ(Real("stat_mp_loses"), 1.0f);
    EXPECT_EQ(CStatsProviderProbe(stats).GetResult(), CStatsProvider::eMPLost);
}

TEST_F(Stats, ReadingsRoundAndTheResetKeepsProgress) {
    CStatsProvider& stats = Provider();
    // A half rounds up, so 2.5 reads 3, and a negative value reads 0. A value past the range, such
    // as 1e12, reads as the largest 32-bit number, because converting a float that does not fit
    // into an unsigned integer is undefined in C++. The value 16777216 is 2 to the 24th, which a
    // float still holds exactly.
    const struct {
        float stored;
        uint32_t read;
    } readings[] = {{0.0f, 0}, {2.4f, 2}, {2.5f, 3}, {2.6f, 3}, {-3.0f, 0}, {16777216.0f, 16777216}, {1e12f, 0xFFFFFFFFu}};
    for (const auto& r : readings) {
        Set("stat_sp_kills", r.stored);
        EXPECT_EQ(stats.GetStat(TStr("stat_sp_kills")), r.read) << r.stored;
    }
    // The call returns the new value, and a key that was not there before starts from 0.
    EXPECT_EQ(stats.IncreaseStatSetting(TStr("stat_custom"), 2.0f), 2.0f);
    // This is the key under which a victory stores the level's time, so readers can ask for the
    // name and need not build it themselves.
    EXPECT_EQ(stats.GetStatNameLevelPlayTime(TStr("jungle")), TStr("stat_level_time_jungle"));

    // The beginning of a key does not decide whether it is reset: stat_sp_kills goes to 0 while
    // stat_sp_level_kills stays, as do the campaign's progress, the level's own count and the
    // crouch count.
    for (const char* key : {"stat_sp_kills", "stat_mp_pickup_count", "stat_sp_level_kills", "max_level_completed",
                            "stat_level_jungle", "stat_crouch_count"}) {
        Set(key, 5.0f);
    }
    stats.ResetStats();
    EXPECT_EQ(Real("stat_sp_kills"), 0.0f);
    EXPECT_EQ(Real("stat_mp_pickup_count"), 0.0f);
    for (const char* key : {"stat_sp_level_kills", "max_level_completed", "stat_level_jungle", "stat_crouch_count"}) {
        EXPECT_EQ(Real(key), 5.0f) << key << " stays";
    }
    // Deaths in death zones: the tenth unlocks.
    Set("stat_sp_deaths_by_deathzone", 9.0f);
    stats.OnPlayerKilledByDeathzone();
    EXPECT_EQ(stats.GetSPDeathsByDeathzone(), 10u);
    EXPECT_EQ(mAchievements.mUnlocked, std::vector<int>{SP_Lost});

    // Unbound, every sink does nothing.
    stats.Init(nullptr);
    // With a store bound, a headshot rocket that kills 3 would unlock two achievements. The list
    // keeping its single entry shows that the call stopped before the rules.
    stats.OnPlayerShootResult(Weapon("rpg"), 3, eWeaponClassRocket, CStatsProvider::eShotHeadshot);
    stats.OnPickupAcquired(0, 1);
    EXPECT_EQ(mAchievements.mUnlocked, std::vector<int>{SP_Lost});
}

}  // namespace
