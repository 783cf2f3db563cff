// Difficulty settings read from resource text: the factors with their
// defaults for short and missing arrays, the load's stop at the first bad
// key, the spawn tables and their lookups, and the level from the settings.
#include "data/CDifficultySettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ids/GIDs.h"
#include "GuiResFixture.h"
#include "PackageResources.h"
#include "gui/CSettings.h"
#include "gui/guiGID.h"
#include "vdltest/NotifyCapture.h"
#include "TestProbes.h"

namespace {

using vdl::GR4::CDifficultySettings;
using vdl::GR4::CDifficultySettingsProbe;
using guitest::TextRes;

// No vehicle_health key here, so loading this text also exercises the copy of the health factors.
// The health and accuracy rows rise from level to level, so a value stored under the wrong level
// shows up.
const char* const kAI =
    ".ai { .health [ 1.0 2.0 3.0 4.0 ] .accuracy [ 0.5 0.6 0.7 0.8 ] .hand_grenade_accuracy [ 1 1 1 1 ] "
    ".hand_grenade_damage [ 2 2 2 2 ] .main_weapon_damage [ 3 3 3 3 ] }";
const char* const kAlly = ".ally { .health [ 5 6 7 8 ] .accuracy [ 1.5 1.5 1.5 1.5 ] .main_weapon_damage [ 1 1 1 1 ] }";
// The rows are chosen for the lookups. The number_spawned counts are out of order, 4 occurs twice
// with different modifiers so that the first match can be told from the second, and 2.7 tests the
// conversion of a fractional count.
const char* const kSpawns =
    ".spawn_points { .max_enemies [ { .value 1 .modifiers [ 1 1 1 1 ] } { .value 2 .modifiers [ 2 2 2 2 ] } "
    "{ .value 3 .modifiers [ 0 0 1 2 ] } ] .number_spawned [ { .value 4 .modifiers [ -1 +0 +1 +2 ] } "
    "{ .value 4 .modifiers [ 9 9 9 9 ] } { .value 2.7 .modifiers [ 5 5 5 5 ] } { .value 8 .modifiers [ 7 7 7 7 ] } ] }";

// Each argument is a whole key and value, so a case can replace one section with a malformed one
// and leave the other two valid.
std::string File(const std::string& ai, const std::string& ally, const std::string& spawns) {
    return "{ " + ai + " " + ally + " " + spawns + " }";
}

// Copies exactly four floats, one per level, so the pointer must lead to at least four. As
// vectors, whole rows are compared and printed in one check.
std::vector<float> Row(const float* values) { return std::vector<float>(values, values + 4); }

// Sets the level the way the settings do, through a store. The store ends with this function, so
// the level read by later calls has to be held by the settings object itself.
void SetDifficulty(CDifficultySettings& settings, float value) {
    vdl::gui::CSettings store(vdl::gui::gid_option);
    store.SetTReal(vdl::GR4::Key(vdl::GR4::gid_difficulty), value);
    settings.UpdateFromSettings(&store);
}

}  // namespace

TEST(DifficultySettings, ReadsEveryTableOfAWholeFile) {
    TextRes file(File(kAI, kAlly, kSpawns));
    CDifficultySettings settings;
    ASSERT_TRUE(settings.Load(file.Root()));
    EXPECT_EQ(Row(settings.mAI.health), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Row(settings.mAI.vehicleHealth), (std::vector<float>{1, 2, 3, 4}))
        << "without vehicle_health the vehicle factors copy the health factors";
    EXPECT_EQ(Row(settings.mAI.accuracy), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(Row(settings.mAI.mainWeaponDamage), (std::vector<float>{3, 3, 3, 3}));
    EXPECT_EQ(Row(settings.mAlly.health), (std::vector<float>{5, 6, 7, 8}));
    // Asserted rather than expected, because the checks below index into the tables and would read
    // past the end of a shorter one.
    ASSERT_EQ(CDifficultySettingsProbe(settings).GetMaxEnemiesTable().size(), 3u);
    ASSERT_EQ(CDifficultySettingsProbe(settings).GetNumberSpawnedTable().size(), 4u);
    // Modifiers are signed: the text has -1 for level 0, and an unsigned field would turn it into
    // a huge number.
    EXPECT_EQ(CDifficultySettingsProbe(settings).GetNumberSpawnedTable()[0].modifiers[0], -1);
    EXPECT_EQ(CDifficultySettingsProbe(settings).GetNumberSpawnedTable()[2].count, 2u) << "a count of 2.7 is stored as 2";
}

TEST(DifficultySettings, MissingShortAndNonPositiveFactorsReadOneWithAReport) {
    struct TCase {
        const char* health = "";
        std::vector<float> expected;
        size_t reports = 0;
    };
    // Each slot that is absent or not above zero reads 1 and gives one report. Three values leave
    // one slot, hence 1 report; in the second row slots 0, 1 and 3 fail, hence 3; the empty array
    // gives 4. In the last row true counts as 1, and the fifth value is ignored without a report.
    const TCase cases[] = {
        {"[ 1.0 2.0 3.0 ]", {1, 2, 3, 1}, 1},
        {"[ 0.0 -1.0 2.0 +0 ]", {1, 1, 2, 1}, 3},
        {"[ ]", {1, 1, 1, 1}, 4},
        {"[ true 0.5 0.5 0.5 5 ]", {1, 0.5f, 0.5f, 0.5f}, 0},
    };
    for (const TCase& c : cases) {
        // The other arrays are valid throughout, so every report counted comes from health. The
        // vehicle factors copied from it add none: the empty array gives 4 reports, not 8.
        TextRes file(File(std::string(".ai { .health ") + c.health +
                              " .accuracy [ 1 1 1 1 ] .hand_grenade_accuracy [ 1 1 1 1 ] .hand_grenade_damage "
                              "[ 1 1 1 1 ] .main_weapon_damage [ 1 1 1 1 ] }",
                          kAlly, kSpawns));
        // Made anew for each case and before the load, so the count covers this case's reports
        // alone.
        vdltest::NotifyCapture notes;
        CDifficultySettings settings;
        // A bad number inside an array is repaired and reported; it does not fail the load, unlike
        // a value of the wrong type.
        EXPECT_TRUE(settings.Load(file.Root())) << c.health;
        EXPECT_EQ(Row(settings.mAI.health), c.expected) << c.health;
        EXPECT_EQ(Row(settings.mAI.vehicleHealth), c.expected) << c.health;
        EXPECT_EQ(notes.Count(), c.reports) << c.health;
        if (c.reports > 0) {
            EXPECT_TRUE(notes.Contains("ai.health")) << "the report names the array";
        }
    }
}

// The sections are read in the order ai, ally, spawn_points, and what was read before the bad key
// stays in place. The level 0 factors and the row counts show how far each load got.
TEST(DifficultySettings, AFailedLoadStopsAtTheFirstBadKeyAndKeepsFactorsUsable) {
    struct TCase {
        std::string text;
        float aiHealth = 0.0f;   // level 0 after the load
        float allyHealth = 0.0f;
        size_t maxEnemiesRows = 0;
        size_t numberSpawnedRows = 0;
    };
    // The second row has a number where the modifiers array belongs. Its row has already been
    // added when the load stops and the third is not reached, which gives 2 rows.
    const std::string bad = ".spawn_points { .max_enemies [ { .value 1 .modifiers [ 1 1 1 1 ] } "
                            "{ .value 2 .modifiers 7 } { .value 3 .modifiers [ 3 3 3 3 ] } ] }";
    // With ".ai 5" the ally section is not reached, so ally health is 1 although the text says 5.
    // With only health in ai, that 2 is kept and the missing accuracy ends the load. In the fourth
    // case ally health 9 is read before accuracy fails.
    const TCase cases[] = {
        {"[ 1 2 3 ]", 1, 1, 0, 0},
        {File(".ai 5", kAlly, kSpawns), 1, 1, 0, 0},
        {File(".ai { .health [ 2 2 2 2 ] }", kAlly, kSpawns), 2, 1, 0, 0},
        {File(kAI, ".ally { .health [ 9 9 9 9 ] .accuracy 1 }", kSpawns), 1, 9, 0, 0},
        {File(kAI, kAlly, ".spawn_points [ 1 2 ]"), 1, 5, 0, 0},
        {File(kAI, kAlly, bad), 1, 5, 2, 0},
        {File(kAI, kAlly, ".spawn_points { .max_enemies [ ] }"), 1, 5, 0, 0},
    };
    for (const TCase& c : cases) {
        TextRes file(c.text);
        vdltest::NotifyCapture notes;
        CDifficultySettings settings;
        EXPECT_FALSE(settings.Load(file.Root())) << c.text;
        EXPECT_EQ(settings.mAI.health[0], c.aiHealth) << c.text;
        EXPECT_EQ(settings.mAlly.health[0], c.allyHealth) << c.text;
        // A load can stop between any two arrays, so every factor array is checked at all four
        // levels, whichever case is running.
        for (const float* factors : {settings.mAI.health, settings.mAI.vehicleHealth, settings.mAI.accuracy,
                                     settings.mAI.handGrenadeAccuracy, settings.mAI.handGrenadeDamage,
                                     settings.mAI.mainWeaponDamage, settings.mAlly.health, settings.mAlly.accuracy,
                                     settings.mAlly.mainWeaponDamage}) {
            for (int level = 0; level < 4; ++level) {
                EXPECT_GT(factors[level], 0.0f) << c.text << ": a factor never read is 1.0, never 0";
            }
        }
        EXPECT_EQ(CDifficultySettingsProbe(settings).GetMaxEnemiesTable().size(), c.maxEnemiesRows) << c.text;
        EXPECT_EQ(CDifficultySettingsProbe(settings).GetNumberSpawnedTable().size(), c.numberSpawnedRows) << c.text;
    }
    // Both keys are present here with empty arrays, which passes. The last case above fails
    // because number_spawned is missing, not because max_enemies is empty.
    TextRes empty(File(kAI, kAlly, ".spawn_points { .max_enemies [ ] .number_spawned [ ] }"));
    CDifficultySettings settings;
    EXPECT_TRUE(settings.Load(empty.Root())) << "empty spawn tables are accepted";
}

TEST(DifficultySettings, ASecondLoadReplacesTheTables) {
    TextRes file(File(kAI, kAlly, kSpawns));
    CDifficultySettings settings;
    ASSERT_TRUE(settings.Load(file.Root()));
    // Set between the two loads, so that a load which reset the level to 0 would be noticed at the
    // end.
    SetDifficulty(settings, 2.0f);
    ASSERT_TRUE(settings.Load(file.Root()));
    EXPECT_EQ(CDifficultySettingsProbe(settings).GetMaxEnemiesTable().size(), 3u) << "rows are not appended a second time";
    EXPECT_EQ(CDifficultySettingsProbe(settings).GetNumberSpawnedTable().size(), 4u);
    EXPECT_EQ(settings.GetLevel(), 2u) << "the level stays with the settings";
}

TEST(DifficultySettings, LevelFromTheSetting) {
    // The fraction is dropped and the result held to 0 to 3: 2.9 gives 2, 7.9 gives 3, -1 gives 0.
    // 1e30 does not fit an integer, so the limit has to apply before the conversion, which C++
    // leaves undefined for such a value.
    const std::pair<float, uint32_t> cases[] = {{7.9f, 3}, {2.9f, 2}, {-1.0f, 0}, {0.0f, 0}, {3.0f, 3}, {1e30f, 3}};
    for (const auto& c : cases) {
        CDifficultySettings settings;
        SetDifficulty(settings, c.first);
        EXPECT_EQ(settings.GetLevel(), c.second) << c.first;
    }
    CDifficultySettings settings;
    SetDifficulty(settings, 2.0f);
    settings.UpdateFromSettings(nullptr);
    EXPECT_EQ(settings.GetLevel(), 2u) << "no store leaves the level";
}

TEST(DifficultySettings, SpawnLookups) {
    TextRes file(File(kAI, kAlly, kSpawns));
    CDifficultySettings settings;
    ASSERT_TRUE(settings.Load(file.Root()));
    struct TCase {
        float difficulty = 0.0f;
        uint32_t count = 0;
        int32_t maxEnemies = 0;
        int32_t toKill = 0;
    };
    // Level 3 with count 10 lies above the last rows, 3 and 8, and takes their modifiers 2 and 7.
    // Level 1 with count 2 finds the row written as 2.7 and gives 5. For count 3 number_spawned
    // has no row and 3 is below its last row, 8, so the result is 0.
    const TCase cases[] = {
        {3, 10, 2, 7},   // above the last row: the last row's value
        {3, 0, 0, 0},    // no row of count 0
        {2, 3, 1, 0},    // below the last row and no row of count 3
        {0, 4, 0, -1},   // two rows of count 4: the first one wins
        {1, 2, 2, 5},
        {2, 1, 1, 0},
    };
    for (const TCase& c : cases) {
        // The tables stay loaded while the level changes, since the lookups pick the modifier by
        // the current level at each call.
        SetDifficulty(settings, c.difficulty);
        EXPECT_EQ(settings.GetSpawnMaxEnemiesModifier(c.count), c.maxEnemies) << c.difficulty << " " << c.count;
        EXPECT_EQ(settings.GetSpawnToKillModifier(c.count), c.toKill) << c.difficulty << " " << c.count;
    }
    // Without a load there is no last row to fall back on, so even a high count must give 0.
    CDifficultySettings empty;
    EXPECT_EQ(empty.GetSpawnMaxEnemiesModifier(5), 0);
    EXPECT_EQ(empty.GetSpawnToKillModifier(0), 0);
}

TEST(DifficultySettings, PackagedFileLoadsWhole) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    // In place before the load, so that a factor replaced by 1 in the packaged file would be
    // counted.
    vdltest::NotifyCapture notes;
    CDifficultySettings settings;
    EXPECT_TRUE(settings.Load(package.Root("data/difficulty_settings.bin")));
    EXPECT_EQ(notes.Count(), 0u) << "every factor of the package is positive";
    EXPECT_EQ(CDifficultySettingsProbe(settings).GetMaxEnemiesTable().size(), 3u);
    EXPECT_EQ(CDifficultySettingsProbe(settings).GetNumberSpawnedTable().size(), 3u);
    // Compares two levels instead of fixed numbers, so the packaged factors can be tuned without
    // touching this test.
    EXPECT_LT(settings.mAI.health[0], settings.mAI.health[3]) << "enemies grow harder with the level";
}
