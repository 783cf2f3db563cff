// The surface materials: box names, floor names and material names to ids,
// as the table and the box-name rule give them.
#include "scene/CMaterialLibrary.h"

#include <gtest/gtest.h>

#include "core/CSingleton.h"
#include "GuiResFixture.h"
#include "PackageResources.h"
#include "phy/CMaterialManager.h"
#include "phy/phyAPI.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TName = CMaterialLibrary::TName;

// Ids follow the order of the entries: wood 0, metal 1, oak 2, mud 3. The tests compare against
// these numbers, so a new entry belongs at the end. The overlaps are deliberate inputs: oak
// repeats wood's box name and metal's floor name, and mud has an empty box name.
const char* const kTable =
    "{ .wood { .boxName wood .bulletImpact splinters .footsteps creak .floorWalk planks .floorWall crate }"
    "  .metal { .boxName metal .bulletImpactMax sparks_big .floorWall shared }"
    "  .oak { .boxName wood .floorWall shared }"
    "  .mud { .boxName '' .footsteps squelch .bulletImpactLow \"not an identifier\" } }";

TEST(MaterialLibrary, BoxNamesPickTheFirstMaterialOfAMatchingPart) {
    guitest::TextRes table(kTable);
    CMaterialLibrary library;
    library.Load(table.Root());
    ASSERT_EQ(library.GetMaterialCount(), 4u);
    const struct {
        const char* node;
        int32_t material;
        const char* why;
    } cases[] = {
        {"Box_Wood_03", 0, "the part Wood_03 begins with wood, ignoring case"},
        {"wood", 0, "the later oak also matches but loses to wood"},
        {"Crate_metalgrate", 1, "a box name matches a longer part"},
        {"Wall__Wood", 0, "two underscores: the part after the second one still matches"},
        {"Floor_Stone", 3, "the empty box name matches every non-empty node name"},
        {"", -1, "an empty node name has no part to compare"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library.GetBoxMaterialID(c.node), c.material) << c.node << ": " << c.why;
    }
    // With the shared table mud's empty box name catches "Floor_Stone" and gives 3, so a non-empty
    // name without a match needs this second table, where the same name gives -1.
    CMaterialLibrary withoutEmpty;
    guitest::TextRes two("{ .wood { .boxName wood } .metal { .boxName metal } }");
    withoutEmpty.Load(two.Root());
    EXPECT_EQ(withoutEmpty.GetBoxMaterialID("Floor_Stone"), -1) << "no part matches";
    EXPECT_EQ(withoutEmpty.GetBoxMaterialID("Metal"), 1);
}

TEST(MaterialLibrary, RecordsNamesAndFloors) {
    guitest::TextRes table(kTable);
    CMaterialLibrary library;
    library.Load(table.Root());
    // Material names are found whatever their case: "METAL" gives metal's id 1.
    EXPECT_EQ(library.GetMaterialID(TName("METAL")), 1);
    EXPECT_EQ(library.GetMaterialID(TName("glass")), -1);
    EXPECT_EQ(library.GetFloorMaterialID(TName("planks")), 0);
    EXPECT_EQ(library.GetFloorMaterialID(TName("crate")), 0);
    // Floor names resolve the opposite way to box names. "shared" stands in metal (1) and in oak
    // (2) and the later one wins, while the box name "wood" stays with the earlier of wood and
    // oak.
    EXPECT_EQ(library.GetFloorMaterialID(TName("shared")), 2) << "the later material takes the floor name over";
    EXPECT_STREQ(library.GetMaterialName(3).GetText(), "mud");
    // With four materials the valid ids are 0 to 3. An id outside them gives a placeholder name
    // that can still be read as text.
    EXPECT_STREQ(library.GetMaterialName(4).GetText(), "NO_MATERIAL") << "one past the last material";
    EXPECT_STREQ(library.GetMaterialName(-1).GetText(), "NO_MATERIAL");
    // The impact keys land at fixed indices: wood's "bulletImpact" is read at 2 and metal's
    // "bulletImpactMax" at 0. A key that is absent leaves its entry empty.
    const CMaterialLibrary::TMaterialInfo& wood = *library.GetMaterial(0);
    EXPECT_STREQ(wood.mImpacts[2].GetText(), "splinters");
    EXPECT_TRUE(wood.mImpacts[0].IsEmpty());
    EXPECT_STREQ(wood.mFootsteps.GetText(), "creak");
    EXPECT_STREQ(library.GetMaterial(1)->mImpacts[0].GetText(), "sparks_big");
    EXPECT_TRUE(library.GetMaterial(3)->mImpacts[3].IsEmpty()) << "a string is no identifier: empty";
    // The ids are set out of order and with a gap. Id 3 lies between 2 and 7 and was never set, so
    // it must give -1 and not a neighbour's material or material 0.
    library.SetPhysicsMaterial(7, 1);
    library.SetPhysicsMaterial(2, 0);
    EXPECT_EQ(library.FindPhysicsMaterial(7), 1);
    EXPECT_EQ(library.FindPhysicsMaterial(2), 0);
    EXPECT_EQ(library.FindPhysicsMaterial(3), -1);
}

// Each floor name becomes a physics material standing for the material that
// holds the name: walkable for "floorWalk", flags cleared for "floorWall".
TEST(MaterialLibrary, FloorNamesBecomePhysicsMaterials) {
    guitest::TextRes table(kTable);
    CMaterialLibrary library;
    library.Load(table.Root());
    phy::CMaterialManager physicsTable;
    const phyMaterialManager physics(&physicsTable);
    // "planks" exists beforehand with its flags cleared, so a walkable "planks" at the end can
    // come only from CreatePhysicsMaterials.
    const int before = physics.CreateMaterial(TName("planks"));
    physics.GetMaterial(before).SetFlags(0);
    library.CreatePhysicsMaterials(physics);
    const struct {
        const char* floor;
        int32_t material;
        int walkable;
    } cases[] = {{"planks", 0, 1}, {"crate", 0, 0}, {"shared", 2, 0}};
    for (const auto& c : cases) {
        const int id = physics.FindMaterial(TName(c.floor));
        ASSERT_GT(id, 0) << c.floor;
        EXPECT_EQ(library.FindPhysicsMaterial(id), c.material) << c.floor;
        // Bit 0 of the flags is the walkable one; the mask keeps other bits out of the comparison.
        EXPECT_EQ(physics.GetMaterial(id).GetFlags() & 1, c.walkable) << c.floor;
    }
    EXPECT_EQ(physics.FindMaterial(TName("planks")), before) << "an existing physics material is taken, made walkable";
    // "shared" is named by two materials but makes one physics material, and "planks" is not made
    // a second time: 1 + 3 = 4.
    EXPECT_EQ(physics.GetNumMaterials(), 4) << "the default and three floor names";
    EXPECT_EQ(library.FindPhysicsMaterial(0), -1) << "the default stands for no material";
    // An empty manager handle has no result to check; the call just has to return.
    library.CreatePhysicsMaterials(phyMaterialManager());
}

TEST(MaterialLibrary, RootsThatAreNoDictionaryLoadNothing) {
    // An array, a dictionary without entries and a plain number all leave the library empty, and a
    // lookup in an empty library gives -1.
    for (const char* text : {"[ 1 2 3 ]", "{ }", "5"}) {
        guitest::TextRes table(text);
        CMaterialLibrary library;
        library.Load(table.Root());
        EXPECT_EQ(library.GetMaterialCount(), 0u) << text;
        EXPECT_EQ(library.GetBoxMaterialID("wood"), -1);
    }
}

TEST(MaterialLibrary, ThePackagedTableNamesTheArenasSurfaces) {
    gr4test::PackageResources package;
    CMaterialLibrary library;
    library.Load(package.Root("data/materials_table.bin"));
    ASSERT_EQ(library.GetMaterialCount(), 3u);
    // Ids are looked up by name here, so the order of the packaged entries may change without
    // touching the test.
    const int32_t stone = library.GetMaterialID(TName("stone"));
    EXPECT_EQ(library.GetBoxMaterialID("wall_a"), stone);
    EXPECT_EQ(library.GetBoxMaterialID("cover_a"), library.GetMaterialID(TName("wood")));
    const int32_t floor = library.GetBoxMaterialID("floor");
    ASSERT_EQ(floor, library.GetMaterialID(TName("floor"))) << "the levels' floor plane";
    // The four levels are the indices 0 to 3 of mImpacts.
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(library.GetMaterial(floor)->mImpacts[level], library.GetMaterial(stone)->mImpacts[level])
            << "the plane's impacts are the stone ground's, impact level " << level;
    }
    EXPECT_EQ(library.GetFloorMaterialID(TName("mtl_floor")), stone) << "the arena floor's physics material";
    EXPECT_STREQ(library.GetMaterial(stone)->mFootsteps.GetText(), "step_stone");
}

}  // namespace
