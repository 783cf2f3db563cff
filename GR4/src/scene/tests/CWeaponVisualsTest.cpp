// A weapon's visuals and animation tables are read on first use from the
// packaged content, through the level's graphics manager and the animation
// table library, and each only once: the unread nodes are released.
#include <gtest/gtest.h>

#include <string>

#include "scene/CWeapon.h"
#include "GuiResFixture.h"
#include "level/tests/LevelFixture.h"
#include "res/CResLock.h"

namespace {

using vdl::GR4::CWeapon;

const char* const kMesh = "@\"levels/arena/arena_scene.bin\"";
const char* const kTable = "@\"data/anim/soldier.bin\"";
const char* const kOtherTable = "@\"data/anim/rifle_fp.bin\"";

class WeaponVisuals : public leveltest::LevelFixture {};

// Each case: the template, the visual asked first; whether each type then
// has a description, and the two animation tables' files.
TEST_F(WeaponVisuals, LazyVisualsLoadOnce) {
    struct TCase {
        const char* name;
        std::string entry;
        CWeapon::EVisualType first;
        bool descs[2];
        const char* tables[2];
    };
    const std::string mesh = kMesh, table = kTable, other = kOtherTable;
    const TCase cases[] = {
        {"first person only: third person is empty but the weapon's table loads",
         "{ .firstperson { .weaponmesh " + mesh + " } .animations " + table + " }", CWeapon::eVisualThirdPerson,
         {true, false}, {"data/anim/soldier.bin", "data/anim/soldier.bin"}},
        {"a visual's table, then the weapon's replaces both",
         "{ .thirdperson { .weaponmesh " + mesh + " .animations " + other + " } .animations " + table + " }",
         CWeapon::eVisualThirdPerson, {false, true}, {"data/anim/soldier.bin", "data/anim/soldier.bin"}},
        {"a visual's table alone", "{ .thirdperson { .weaponmesh " + mesh + " .animations " + other + " } }",
         CWeapon::eVisualThirdPerson, {false, true}, {"", "data/anim/rifle_fp.bin"}},
        {"a mesh outside the content is refused", "{ .firstperson { .weaponmesh @\"/tmp/arena_scene.bin\" } }",
         CWeapon::eVisualFirstPerson, {false, false}, {"", ""}},
        {"a missing mesh file", "{ .firstperson { .weaponmesh @\"levels/arena/no_mesh.bin\" } }",
         CWeapon::eVisualFirstPerson, {false, false}, {"", ""}},
        {"a missing table file: the library's empty table stands for it",
         "{ .animations @\"data/anim/no_table.bin\" }", CWeapon::eVisualFirstPerson, {false, false},
         {"data/anim/no_table.bin", "data/anim/no_table.bin"}},
        {"a mesh that is no file reference", "{ .firstperson { .weaponmesh 3 } }", CWeapon::eVisualFirstPerson,
         {false, false}, {"", ""}},
    };
    vdl::GR4::CLevelImpl& level = Loaded("{ .entities [ { .name p .type player } ] }");
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        guitest::TextRes file(test.entry);
        CWeapon weapon;
        weapon.Load(file.Root(), level.GetGfxManager());
        EXPECT_TRUE(weapon.mMeshFiles[0].IsEmpty() && weapon.mMeshFiles[1].IsEmpty()) << "nothing read at load";
        EXPECT_TRUE(weapon.mAnimationTables[0].IsEmpty() && weapon.mAnimationTables[1].IsEmpty());
        const vdl::res::CResRef first = weapon.GetDesc(test.first);
        EXPECT_EQ(vdl::res::CResLock(first).IsOk(), test.descs[test.first]);
        EXPECT_FALSE(weapon.mVisualNodes[test.first].IsOk()) << "the asked visual is read once";
        EXPECT_FALSE(weapon.mAnimationsNode.IsOk()) << "the weapon's table is read once";
        // With no graphics manager left nothing could be looked up again:
        // what was read stays.
        weapon.mGraphics = nullptr;
        for (int type = 0; type < 2; ++type) {
            const vdl::res::CResRef desc = weapon.GetDesc(CWeapon::EVisualType(type));
            EXPECT_EQ(vdl::res::CResLock(desc).IsOk(), test.descs[type] && type == test.first) << type;
            EXPECT_STREQ(weapon.mAnimationTables[type].GetFullNameNoCopy(), test.tables[type]) << type;
        }
        EXPECT_TRUE(weapon.GetDesc(test.first) == first) << "the same description again";
    }
}

// A copy taken after the template read its visual shares the description;
// an empty node gives false and still reads the weapon's table.
TEST_F(WeaponVisuals, CopiesShareWhatWasReadAndAnEmptyNodeLoadsTheTable) {
    vdl::GR4::CLevelImpl& level = Loaded("{ .entities [ { .name p .type player } ] }");
    guitest::TextRes file(std::string("{ .firstperson { .weaponmesh ") + kMesh + " } .animations " + kTable + " }");
    CWeapon weapon;
    weapon.Load(file.Root(), level.GetGfxManager());
    const vdl::res::CResRef desc = weapon.GetDesc(CWeapon::eVisualFirstPerson);
    ASSERT_TRUE(vdl::res::CResLock(desc).IsOk());
    CWeapon copy(weapon);
    copy.mGraphics = nullptr;
    EXPECT_TRUE(copy.GetDesc(CWeapon::eVisualFirstPerson) == desc);

    CWeapon bare;
    guitest::TextRes tableOnly(std::string("{ .animations ") + kTable + " }");
    bare.Load(tableOnly.Root(), level.GetGfxManager());
    EXPECT_FALSE(bare.LoadVisuals(vdl::res::CResLock(), CWeapon::eVisualThirdPerson));
    EXPECT_STREQ(bare.mAnimationTables[1].GetFullNameNoCopy(), "data/anim/soldier.bin");
}

}  // namespace
