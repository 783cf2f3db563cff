// The weapons' meshes from the content package: every mesh the weapons
// tables and the pick-up templates name is packaged, textured and lit, and
// every multiplayer weapon has its lobby pictures; the
// arena's player holds his rifle at his first-person view's "Prop1" with
// its muzzle ahead of the eye, a character with a "Prop1" holds the rifle's
// third-person mesh, a match's players show the chosen character and hold
// their chosen weapons' meshes, and the arena's pick-ups lie visible on the
// floor.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "scene/CCharacterLibrary.h"
#include "scene/CWeapon.h"
#include "scene/CWeaponLibrary.h"
#include "LevelFixture.h"
#include "VdlExt/util/ResReaders.h"
#include "PackageResources.h"
#include "gal/CGeometry.h"
#include "gfx/CManager.h"
#include "gfx/CScnObj.h"
#include "gfx/gfxScnFrame.h"
#include "res/CQNTFactory.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using TStr = krt::HashString<krt::CHStrMgrNS>;

// The vertex format bits of a lit, textured mesh: normals and TexUV0.
constexpr uint32_t kNormals = 4;
constexpr uint32_t kTexUV0 = 64;

std::string FileName(const res::CResLock& cell) {
    const resFileId file = cell.AsFile(resFileId());
    return file.IsEmpty() ? std::string() : std::string(file.GetFullNameNoCopy());
}

// What one object description holds: its visuals' failures, the number of
// visuals and the names of its nodes.
struct TObjectCheck {
    std::vector<std::string> failures;
    int visuals = 0;
    std::set<std::string> nodes;
};

void CheckVisual(gr4test::PackageResources& package, const std::string& where, const res::CResLock& visual,
                 TObjectCheck& out) {
    const std::string mesh = FileName(visual(TStr("Mesh")));
    res::CResLock root = package.Root(mesh.c_str());
    gal::CGeometryInfo info;
    if (mesh.empty() || !root.IsOk() || !info.Init(root)) {
        out.failures.push_back(where + ": the mesh \"" + mesh + "\" is not a packaged mesh");
        return;
    }
    ++out.visuals;
    if (info.mVertexCount == 0 || info.mIndexCount < 3) {
        out.failures.push_back(where + ": " + mesh + " is empty");
    }
    if ((info.mMask & kTexUV0) == 0 || (info.mMask & kNormals) == 0) {
        out.failures.push_back(where + ": " + mesh + " lacks texture coordinates or normals");
    }
    const res::CResLock materials = visual(TStr("Materials"));
    for (const gal::CGeometryInfo::CSubSet& subset : info.mSubsets) {
        const res::CResLock material = materials(subset.mName);
        const std::string subsetName = where + ": " + mesh + " subset " + subset.mName.GetText();
        if (!material.IsOk()) {
            out.failures.push_back(subsetName + " has no material");
            continue;
        }
        const std::string shader = FileName(material(TStr("ShaderType")));
        if (!package.Root(shader.c_str()).IsOk()) {
            out.failures.push_back(subsetName + ": no packaged shader \"" + shader + "\"");
        }
        const std::string texture = FileName(material(TStr("ShaderParams"))(TStr("Diffuse")));
        res::CResLock picture = package.Root(texture.c_str());
        if (!picture.IsOk() || picture(TStr("SizeX")).AsUnsigned(0) == 0 || picture(TStr("SizeY")).AsUnsigned(0) == 0) {
            out.failures.push_back(subsetName + ": no packaged texture \"" + texture + "\"");
        }
    }
}

void CheckNodes(gr4test::PackageResources& package, const std::string& where, const res::CResLock& node,
                TObjectCheck& out, int depth) {
    const res::CResLock visuals = node(TStr("Visuals"));
    for (uint32_t i = 0; i < visuals.Size(); ++i) {
        CheckVisual(package, where, visuals.DictVal(i), out);
    }
    const res::CResLock childs = node(TStr("Childs"));
    for (uint32_t i = 0; i < childs.Size() && depth < 8; ++i) {
        out.nodes.insert(childs.DictKey(i).AsStrId(TStr()).GetText());
        CheckNodes(package, where, childs.DictVal(i), out, depth + 1);
    }
}

TObjectCheck CheckObject(gr4test::PackageResources& package, const std::string& where, const std::string& file) {
    TObjectCheck out;
    res::CResLock root = package.Root(file.c_str());
    if (!root.IsOk()) {
        out.failures.push_back(where + ": \"" + file + "\" is not in the package");
        return out;
    }
    CheckNodes(package, where + " (" + file + ")", root, out, 0);
    if (out.visuals == 0) {
        out.failures.push_back(where + ": \"" + file + "\" shows no mesh");
    }
    return out;
}

TEST(ArenaWeaponMeshes, EveryMeshTheTablesNameIsPackagedTexturedAndLit) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    std::set<std::string> held;
    std::vector<std::string> failures;
    for (const char* table : {"data/weapons_table.bin", "data/weapons_shared.bin"}) {
        res::CResLock weapons = package.Root(table)(TStr("weapons"));
        ASSERT_TRUE(weapons.IsOk()) << table;
        for (uint32_t i = 0; i < weapons.Size(); ++i) {
            const std::string name = weapons.DictKey(i).AsStrId(TStr()).GetText();
            const res::CResLock entry = weapons.DictVal(i);
            for (const char* view : {"firstperson", "thirdperson"}) {
                const res::CResLock mesh = entry(TStr(view))(TStr("weaponmesh"));
                if (!mesh.IsOk()) continue;
                held.insert(name);
                TObjectCheck check = CheckObject(package, name + " " + view, FileName(mesh));
                failures.insert(failures.end(), check.failures.begin(), check.failures.end());
                const TStr kind = entry(TStr("class")).AsStrId(TStr());
                const bool bullets = kind == TStr("assault") || kind == TStr("pistol") || kind == TStr("sniper") ||
                                     kind == TStr("shotgun") || kind == TStr("grenade_launcher") ||
                                     kind == TStr("rocket");
                EXPECT_EQ(check.nodes.count("Helper_WeaponFireA"), bullets ? 1u : 0u)
                    << name << ": a weapon that fires has its muzzle helper, the others none";
            }
        }
    }
    for (const char* weapon :
         {"rifle", "enemy_rifle", "pistol", "handgrenade", "knife", "grenade_launcher", "rocket_launcher"}) {
        EXPECT_EQ(held.count(weapon), 1u) << weapon << " has a held mesh";
    }
    std::set<std::string> pickups;
    res::CResLock templates = package.Root("data/enemy_table.bin");
    ASSERT_TRUE(templates.IsOk());
    for (uint32_t i = 0; i < templates.Size(); ++i) {
        const res::CResLock entry = templates.DictVal(i);
        const std::string name = templates.DictKey(i).AsStrId(TStr()).GetText();
        const res::CResLock mesh = entry(TStr("visuals"))(TStr("mesh"));
        const bool player = entry(TStr("type")).AsStrId(TStr()) == TStr("player");
        if (!mesh.IsOk() || !(entry(TStr("type")).AsStrId(TStr()) == TStr("pickup_item") || player)) continue;
        pickups.insert(name);
        TObjectCheck check = CheckObject(package, name, FileName(mesh));
        failures.insert(failures.end(), check.failures.begin(), check.failures.end());
        if (player) {
            EXPECT_EQ(check.nodes.count("Prop1"), 1u) << name << ": the first-person view holds the weapon at its Prop1";
        }
    }
    for (const char* name : {"player", "player_mp", "pickup_rifle", "pickup_grenade"}) {
        EXPECT_EQ(pickups.count(name), 1u) << name << " shows a mesh";
    }
    EXPECT_EQ(pickups.count("pickup_weapon"), 0u)
        << "the template of dropped weapons shows the weapon given to it, not a mesh of its own";
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// Each multiplayer weapon shows a picture in the lobby's players rows and
// the weapon chooser: a packaged texture that fits a players-table row (21
// high) and its weapon column (50 wide), and its double-size form.
TEST(ArenaWeaponMeshes, EveryMultiplayerWeaponHasItsPackagedLobbyPictures) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    std::set<std::string> multiplayer;
    for (const char* table : {"data/weapons_table.bin", "data/weapons_shared.bin"}) {
        res::CResLock weapons = package.Root(table)(TStr("weapons"));
        ASSERT_TRUE(weapons.IsOk()) << table;
        for (uint32_t i = 0; i < weapons.Size(); ++i) {
            const res::CResLock entry = weapons.DictVal(i);
            if (!ReadBool(entry(TStr("multiplayer")), false)) continue;  // the identifier "true"
            const std::string name = weapons.DictKey(i).AsStrId(TStr()).GetText();
            multiplayer.insert(name);
            uint32_t sizes[2][2] = {};
            const char* const cells[2] = {"multiplayer_icon_big", "multiplayer_icon_big_2x"};
            for (int form = 0; form < 2; ++form) {
                const std::string file = FileName(entry(TStr(cells[form])));
                res::CResLock picture = package.Root(file.c_str());
                ASSERT_TRUE(!file.empty() && picture.IsOk()) << name << ": \"" << cells[form] << "\" names \""
                                                             << file << "\", not a packaged picture";
                sizes[form][0] = picture(TStr("SizeX")).AsUnsigned(0);
                sizes[form][1] = picture(TStr("SizeY")).AsUnsigned(0);
            }
            EXPECT_TRUE(sizes[0][0] > 0 && sizes[0][0] <= 50 && sizes[0][1] > 0 && sizes[0][1] <= 21)
                << name << ": " << sizes[0][0] << " x " << sizes[0][1] << " does not fit a lobby row's weapon cell";
            EXPECT_EQ(sizes[1][0], 2 * sizes[0][0]) << name << ": the double-size form";
            EXPECT_EQ(sizes[1][1], 2 * sizes[0][1]) << name << ": the double-size form";
        }
    }
    EXPECT_EQ(multiplayer.count("pistol"), 1u) << "the pistol is a multiplayer weapon";
}

class ArenaWeaponVisuals : public leveltest::LevelFixture {
protected:
    void TearDown() override {
        if (mArena != nullptr) CLevel(mArena).End();
        LevelFixture::TearDown();
    }
    // A name of its own for each match player a test makes.
    std::string NextPlayerName() { return "match_player_" + std::to_string(mPlayersMade++); }
    // Made and owned by the level, as it owns a match's players (a new
    // player replaces the one before).
    bool Adopted(CEntity entity) { return entity && mArena->AdoptEntity(entity); }
    CLevelImpl* mArena = nullptr;
    int mPlayersMade = 0;
};

TEST_F(ArenaWeaponVisuals, ThePlayerHoldsHisRifleAtTheFirstPersonViewsProp) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    mArena->OnTick();
    mArena->OnFrame(33, 1.0f);
    CEntityState& player = mArena->GetEntities().Find(TEntityName("player")).GetState();
    const gfxScnObj view = player.GetCharacterObject();
    ASSERT_FALSE(view.IsEmpty()) << "the player's character mesh is the first-person view";
    const gfxScnFrame prop = view.GetFrame().FindChild("Prop1", true);
    ASSERT_FALSE(prop.IsEmpty());
    ASSERT_EQ(player.GetCurrentSlot(), eWeaponPrimary0);
    const gfxScnObj& rifle = player.GetWeaponMesh(eWeaponPrimary0);
    ASSERT_FALSE(rifle.IsEmpty()) << "the rifle's first-person mesh";
    EXPECT_EQ(rifle.GetFrame().GetParent().Get(), prop.Get()) << "held at the prop";
    EXPECT_TRUE(rifle.IsVisible()) << "the current weapon shows";
    for (int32_t slot : {int32_t(eWeaponSecondary), int32_t(eWeaponHandGrenade)}) {
        const gfxScnObj& other = player.GetWeaponMesh(slot);
        EXPECT_FALSE(other.IsEmpty()) << "slot " << slot << " (knife, grenades) has its mesh";
        EXPECT_FALSE(other.IsVisible()) << "slot " << slot << " is not the current weapon: hidden";
    }
    // The shots leave from the rifle's muzzle: ahead of the eye along the
    // view, a little to the right and below, so that the barrel points at
    // the crosshair.
    const gfxScnFrame muzzle = rifle.GetFrame().FindChild("Helper_WeaponFireA", true);
    ASSERT_FALSE(muzzle.IsEmpty());
    const GVec3<float> origin = player.GetShootOrigin();
    EXPECT_LT(Length(origin - muzzle.GetPos()), 1e-4f) << "the shoot origin is the muzzle";
    const GVec3<float> eye = player.GetEye();
    const GVec3<float> ahead = Normalize(player.GetLookAt(false) - eye);
    const GVec3<float> out = origin - eye;
    const float along = Dot(out, ahead);
    EXPECT_GT(along, 1.0f) << "the muzzle is ahead of the eye";
    EXPECT_LT(Length(out - ahead * along) / along, std::tan(0.2f)) << "within the view's half height of its axis";
    EXPECT_LT(out.z, 0.0f) << "below the eye";
}

// Right after loading, before any tick: every weapon of the player hangs at
// the one prop, and only the current one shows.
TEST_F(ArenaWeaponVisuals, OnlyTheCurrentWeaponShowsFromTheStart) {
    mArena = LoadPackagedArena();
    ASSERT_NE(mArena, nullptr);
    CEntityState& player = mArena->GetEntities().Find(TEntityName("player")).GetState();
    ASSERT_EQ(player.GetCurrentSlot(), eWeaponPrimary0);
    int meshes = 0;
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        const gfxScnObj& mesh = player.GetWeaponMesh(slot);
        if (mesh.IsEmpty()) continue;
        ++meshes;
        EXPECT_EQ(mesh.IsVisible(), slot == eWeaponPrimary0 && player.IsVisible())
            << "slot " << slot << ": only the current weapon shows";
    }
    EXPECT_EQ(meshes, 3) << "the rifle, the knife and the grenades";
}

// The mesh of the first visual of the object's node `node` ("" for the
// object itself).
const gal::CGeometry* NodeGeometry(const gfxScnObj& object, const char* node) {
    const gfxScnFrame frame = node[0] == '\0' ? object.GetFrame() : object.GetFrame().FindChild(node, true);
    if (frame.IsEmpty() || frame.GetType() != gfx::CScnFrame::eObject) return nullptr;
    const gfx::CScnObj* holder = static_cast<const gfx::CScnObj*>(frame.Get());
    return holder->GetNumVisuals() > 0 ? holder->GetVisual(0)->GetGeometry() : nullptr;
}

// The rifle and the rocket launcher alike: the weapon's third-person mesh
// under the character's "Prop1", its body node holding the mesh and the
// muzzle helper ahead of the grip (the launcher's at the front of its tube).
TEST_F(ArenaWeaponVisuals, ACharacterWithAPropHoldsTheThirdPersonWeapon) {
    const struct {
        const char* weapon;
        const char* body;
        float reach;  // the muzzle ahead of the grip, at the least
    } cases[] = {{"rifle", "Rifle_Body", 0.6f}, {"rocket_launcher", "RocketLauncher_Body", 0.6f}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.weapon);
        CLevelImpl& level = Loaded(std::string("{ .entities [ { .name p .type player }"
                                               " { .name s .type enemy .weapon ") +
                                   one.weapon + " .visuals { .mesh @\"characters/GR4_FP_arms.obj\" } } ] }");
        CEntityState& soldier = level.GetEntities().Find(TEntityName("s")).GetState();
        const gfxScnObj body = soldier.GetCharacterObject();
        ASSERT_FALSE(body.IsEmpty());
        const gfxScnObj& weapon = soldier.GetWeaponMesh(eWeaponPrimary0);
        ASSERT_FALSE(weapon.IsEmpty()) << "the weapon's third-person mesh at the character's prop";
        EXPECT_EQ(weapon.GetFrame().GetParent().Get(), body.GetFrame().FindChild("Prop1", true).Get());
        const gfxScnFrame node = weapon.GetFrame().FindChild(one.body, true);
        ASSERT_FALSE(node.IsEmpty()) << "the weapon's body node";
        ASSERT_NE(NodeGeometry(weapon, one.body), nullptr) << "the body node shows the weapon's mesh";
        const gfxScnFrame muzzle = node.FindChild("Helper_WeaponFireA", true);
        ASSERT_FALSE(muzzle.IsEmpty());
        EXPECT_LT(muzzle.GetLocalPos().y, -one.reach) << "the muzzle lies ahead of the grip, along -y";
    }
}

// A player made with a character selected shows that character's
// first-person view (a character without one the default arms), holding
// the weapon at its "Prop1", the match's own player as the single player;
// a remote player its body. Each selection
// serves one entity; without one the templates' meshes stay, and a
// selection past the library is spent and ignored.
TEST_F(ArenaWeaponVisuals, PlayersMadeWithASelectedCharacterShowItsMeshes) {
    mArena = LoadPackagedArena();
    ASSERT_NE(mArena, nullptr);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    library.Load(res::CResLock(
        res::CResIdQNT<res::CBinRes>(resFileId("data/multiplayer_characters.bin"), &mEngine->mResManager).Load()));
    auto indexOf = [&library](const char* name) {
        for (size_t i = 0; i < library.GetCharacters().size(); ++i) {
            if (library.GetCharacters()[i].mName == TStr(name)) return int32_t(i);
        }
        return int32_t(-1);
    };
    ASSERT_GE(indexOf("ranger"), 0);
    ASSERT_GE(indexOf("sniper"), 0);
    gfx::CManager* manager = mArena->GetGfxManager();
    ASSERT_NE(manager, nullptr);
    const struct {
        const char* templateName;
        int32_t character;
        const char* node;  // where the expected mesh shows
        const char* mesh;  // the mesh shown there
        bool view;         // a first-person view holding the weapon
    } cases[] = {
        {"player", indexOf("ranger"), "FP_ArmsMesh", "characters/ranger_fp_mesh.bin", true},
        {"player", indexOf("sniper"), "FP_ArmsMesh", "characters/GR4_FP_arms_mesh.bin", true},
        {"player", -1, "FP_ArmsMesh", "characters/GR4_FP_arms_mesh.bin", true},
        {"remote_player", indexOf("ranger"), "", "characters/ranger_body.bin", false},
        {"remote_player", -1, "", "characters/soldier_body.bin", false},
        {"player", 99, "FP_ArmsMesh", "characters/GR4_FP_arms_mesh.bin", true},
        {"player_mp", indexOf("ranger"), "FP_ArmsMesh", "characters/ranger_fp_mesh.bin", true},
        {"player_mp", -1, "FP_ArmsMesh", "characters/GR4_FP_arms_mesh.bin", true},
    };
    ASSERT_NE(mArena->GetEntityFactory(), nullptr) << "a loaded level has its factory";
    CEntityFactory& factory = *mArena->GetEntityFactory();
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.templateName) + " as character " + std::to_string(one.character));
        library.mCurrentCharacter = one.character;
        CEntity entity = factory.CreateEntity(TEntityName(NextPlayerName().c_str()), TEntityName(one.templateName),
                                              GPosQuat<float>(), nullptr);
        ASSERT_TRUE(Adopted(entity));
        EXPECT_EQ(library.mCurrentCharacter, -1) << "a selection serves one entity";
        const gfxScnObj object = entity.GetState().GetCharacterObject();
        ASSERT_FALSE(object.IsEmpty()) << "the player shows a mesh";
        const dtl::CRefPtr<gal::CGeometry> expected = manager->GetMesh(resFileId(one.mesh));
        ASSERT_TRUE(expected) << one.mesh << " is packaged";
        EXPECT_EQ(NodeGeometry(object, one.node), expected.Get()) << "the shown mesh is " << one.mesh;
        const gfxScnFrame prop = object.GetFrame().FindChild("Prop1", true);
        ASSERT_FALSE(prop.IsEmpty()) << "the weapon's prop";
        if (one.view) {
            const gfxScnObj& weapon = entity.GetState().GetWeaponMesh(entity.GetState().GetCurrentSlot());
            ASSERT_FALSE(weapon.IsEmpty()) << "the current weapon's mesh";
            EXPECT_EQ(weapon.GetFrame().GetParent().Get(), prop.Get()) << "held at the view's prop";
        }
    }
}

// A match's players made with chosen weapons: the chosen weapon, full, and
// fresh hand grenades of the match's own template replace the template's pistol and grenades before
// the visuals, so the meshes held are theirs and the player's weapons have
// their first-person animation tables from the start; no choice, or one
// past the table, keeps the template's.
TEST_F(ArenaWeaponVisuals, AMatchPlayersChosenWeaponsComeWithTheirMeshesAndTables) {
    mArena = LoadPackagedArena();
    ASSERT_NE(mArena, nullptr);
    ASSERT_NE(mArena->GetEntityFactory(), nullptr);
    ASSERT_NE(mArena->GetWeaponTable(), nullptr);
    CEntityFactory& factory = *mArena->GetEntityFactory();
    const int32_t rifle = mArena->GetWeaponTable()->GetWeaponTemplateIndex(TEntityName("rifle"));
    ASSERT_GE(rifle, 0);
    const int32_t past = int32_t(mArena->GetWeaponTable()->GetTemplateCount());
    const struct {
        const char* templateName;
        int32_t primary;
        const char* held;  // slot 0's weapon
        const char* body;  // its mesh's body node
        const char* table;  // its first-person animation table, for the player
    } cases[] = {
        {"player_mp", rifle, "rifle", "Rifle_Body", "data/anim/fp_rifle.bin"},
        {"player_mp", -1, "pistol", "Pistol_Body", "data/anim/fp_pistol.bin"},
        {"player_mp", past, "pistol", "Pistol_Body", "data/anim/fp_pistol.bin"},
        {"remote_player", rifle, "rifle", "Rifle_Body", nullptr},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.templateName) + " choosing " + std::to_string(one.primary));
        TPlayerWeapons chosen;
        chosen.mPrimary = one.primary;
        CEntity entity = factory.CreatePlayerEntity(TEntityName(NextPlayerName().c_str()),
                                                    TEntityName(one.templateName), GPosQuat<float>(), chosen);
        ASSERT_TRUE(Adopted(entity));
        CEntityState& state = entity.GetState();
        const dtl::CRefPtr<CWeapon> held = SceneWeapon(state.GetWeapon(eWeaponPrimary0));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->mName, TEntityName(one.held));
        EXPECT_TRUE(held->IsFull());
        EXPECT_EQ(state.GetCurrentSlot(), eWeaponPrimary0);
        const dtl::CRefPtr<CWeapon> grenades = SceneWeapon(state.GetWeapon(eWeaponHandGrenade));
        ASSERT_TRUE(grenades) << "fresh hand grenades";
        EXPECT_EQ(grenades->mName, TEntityName("handgrenade_mp")) << "the match's own hand grenades";
        const gfxScnFrame prop = state.GetCharacterObject().GetFrame().FindChild("Prop1", true);
        ASSERT_FALSE(prop.IsEmpty());
        const gfxScnObj& mesh = state.GetWeaponMesh(eWeaponPrimary0);
        ASSERT_FALSE(mesh.IsEmpty()) << "the held weapon's mesh";
        EXPECT_EQ(mesh.GetFrame().GetParent().Get(), prop.Get());
        EXPECT_FALSE(mesh.GetFrame().FindChild(one.body, true).IsEmpty()) << "the mesh is the " << one.held << "'s";
        const gfxScnObj& grenadeMesh = state.GetWeaponMesh(eWeaponHandGrenade);
        ASSERT_FALSE(grenadeMesh.IsEmpty()) << "the grenades' mesh";
        EXPECT_FALSE(grenadeMesh.IsVisible());
        if (one.table != nullptr) {
            EXPECT_EQ(held->mAnimationTables[CWeapon::eVisualFirstPerson], resFileId(one.table));
            EXPECT_EQ(grenades->mAnimationTables[CWeapon::eVisualFirstPerson], resFileId("data/anim/fp_grenade.bin"))
                << "the swap to the grenades finds their table";
        }
    }
}

TEST_F(ArenaWeaponVisuals, ThePickupsLieVisibleOnTheFloorWhereTheyArePlaced) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    for (int tick = 0; tick < 3; ++tick) mArena->OnTick();
    mArena->OnFrame(33, 1.0f);
    const struct {
        const char* name;
        GVec3<float> at;
        const char* body;
    } pickups[] = {{"rifle_pickup", GVec3<float>(3.0f, -4.5f, 0.0f), "Rifle_Body"},
                   {"grenade_pickup", GVec3<float>(-1.5f, -5.0f, 0.0f), "Handgrenade_Body"}};
    for (const auto& pickup : pickups) {
        SCOPED_TRACE(pickup.name);
        const CEntity item = mArena->GetEntities().Find(TEntityName(pickup.name));
        ASSERT_TRUE(item);
        const gfxScnObj& object = item.GetState().GetGfxScnObj(eMeshCharacter);
        ASSERT_FALSE(object.IsEmpty()) << "the pick-up shows its weapon";
        EXPECT_TRUE(object.IsVisible());
        EXPECT_FALSE(object.GetFrame().FindChild(pickup.body, true).IsEmpty());
        EXPECT_LT(Length(object.GetFrame().GetPos() - pickup.at), 0.01f)
            << "the mesh stands on the floor at the placed position: " << object.GetFrame().GetPos().x << ' '
            << object.GetFrame().GetPos().y << ' ' << object.GetFrame().GetPos().z;
    }
}

}  // namespace
