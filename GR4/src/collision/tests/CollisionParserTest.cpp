#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision/CollisionNodeRules.h"
#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "level/CSceneParser.h"
#include "scene/CMaterialLibrary.h"
#include "level/tests/LevelFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using leveltest::LevelFixture;

class CollisionParserTest : public LevelFixture {
protected:
    // Parses a collision file of one node into an empty loaded level.
    CLevelImpl& ParseNode(const std::string& name, const std::string& type, const std::string& properties,
                          const std::string& world) {
        CLevelImpl& level = Loaded("{ }");
        const std::string text = "{ .primitives { ." + name + " { .type " + type + " .properties { " + properties +
                                 " } } } .staticframe { ." + name + " { .world { " + world + " } } } }";
        Parse(level, text);
        return level;
    }
    void Parse(CLevelImpl& level, const std::string& text) {
        guitest::TextRes file(text);
        CSceneParser parser(&level, nullptr, res::CResLock());
        parser.ParseCollision(level.GetPhyWorld(), level.GetLogicWorld(), file.Root());
    }
};

struct TNameCase {
    const char* name = "";
    const char* type = "box";
    // Area type in the general list, 0 for none.
    uint32_t area = 0;
    bool collisionBox = false;
    bool deathZone = false;
    int32_t stage = -1;
    // Intersection class of the collision box's geom (collision boxes only).
    uint32_t geomClass = 0;
    // Entities made, each marked as a level entity.
    uint32_t entities = 0;
};

TEST_F(CollisionParserTest, NodeNamesDecideWhatTheyMake) {
    const TNameCase cases[] = {
        {"checkpoint_1", "box", AREA_CHECKPOINT},
        {"airstrike_a", "box", AREA_AIRSTRIKE},
        {"deathzone_pit", "box", 0, false, true},
        {"PATROL_7", "box", AREA_PATROL},
        {"patro", "box", 0, true, false, -1, 1},
        {"stage3_a", "box", 0, false, false, 3},
        {"stage_b", "box", 0, false, false, 0},
        {"stage255", "box", 0, false, false, 255},
        {"coverplayer_2", "box", AREA_PLAYER_COVER},
        {"cover_2", "box", AREA_COVER},
        {"cover_2", "sphere"},
        {"AmmoBox_1", "box", AREA_AMMO_BOX},
        {"trigger_door", "box", AREA_TRIGGER},
        {"spawn_a", "box", AREA_SPAWN},
        {"motor_1", "box", AREA_MOTOR},
        {"ladder_1", "box", AREA_LADDER},
        {"bullseye_1", "box", AREA_BULLSEYE},
        {"C4_bridgeDetonator", "box", AREA_DETONATOR},
        {"C4_bridge", "box", AREA_C4},
        {"AmbientSound_wind", "box", AREA_AMBIENT_SOUND},
        {"FX_Trigger_door", "box", AREA_FX_TRIGGER},
        {"FX_LogicTrigger_door", "box", AREA_FX_LOGIC_TRIGGER},
        {"FX_fire", "box", AREA_FX},
        {"DeathAnimation_fall_a", "box", AREA_DEATH_ANIMATION},
        {"collisionplayer_wall", "box", 0, true, false, -1, 0x100},
        {"CollisionCamera_roof", "box", 0, true, false, -1, 0x200},
        {"wall", "box", 0, true, false, -1, 1},
        {"wall", "sphere"},
        {"trigger_door", "capsule"},
        {"wall", "cone"},
        {"enemy_soldier1", "box", 0, false, false, -1, 0, 1},
        {"enemy_soldier1", "sphere", 0, false, false, -1, 0, 1},
        {"vehicle_soldier2", "capsule", 0, false, false, -1, 0, 1},
        {"enemy_01", "box"},
        {"stage_c", "sphere"},
    };
    for (const TNameCase& c : cases) {
        CLevelImpl& level = ParseNode(c.name, c.type, ".Width 2. .Length 2. .Height 2.", "");
        CLogicMap& map = level.GetLogicMap();
        const TLevelStr name(c.name);
        const TArea* area = map.FindArea(name);
        EXPECT_EQ(area != nullptr ? uint32_t(area->type) : 0u, c.area) << c.name << " " << c.type;
        EXPECT_EQ(map.FindCollisionBox(name) != nullptr, c.collisionBox) << c.name << " " << c.type;
        EXPECT_EQ(map.mDeathZones.size(), c.deathZone ? 1u : 0u) << c.name;
        const TArea* box = map.FindCollisionBox(name);
        if (box != nullptr) {
            ASSERT_TRUE(box->geom.IsOk()) << c.name;
            EXPECT_EQ(box->geom.GetCOP().GetIntersectionClass(), c.geomClass) << c.name;
            const TPhyUserData* data = static_cast<const TPhyUserData*>(box->geom.GetUserData());
            ASSERT_NE(data, nullptr) << c.name;
            EXPECT_EQ(data->mKind, TPhyUserData::eObstacle) << c.name;
            EXPECT_EQ(static_cast<const TObstacleInfo*>(data->mObject)->name, name) << c.name;
        }
        EXPECT_EQ(level.GetEntityCount(), c.entities) << c.name << " " << c.type;
        for (CEntityImpl* e = level.GetEntities().First(); e != nullptr; e = e->mNext) {
            EXPECT_TRUE(e->mState.IsLevelEntity()) << c.name;
        }
        if (c.stage >= 0) {
            const CStageMap::TStage* stage = level.GetStages().Map().GetStage(c.stage);
            ASSERT_NE(stage, nullptr) << c.name;
            EXPECT_TRUE(stage->mDefined) << c.name;
        }
    }
}

TEST_F(CollisionParserTest, IntersectionClassesAndTemplatesFollowTheName) {
    EXPECT_EQ(CollisionGeomClass("collisionplayer_wall"), 0x100u);
    EXPECT_EQ(CollisionGeomClass("CollisionCamera_roof"), 0x200u);
    EXPECT_EQ(CollisionGeomClass("wall"), 1u);
    EXPECT_EQ(EntityTemplateName("enemy_rifleman02"), "rifleman");
    EXPECT_EQ(EntityTemplateName("enemy_sniper_3"), "sniper_") << "the underscore before the digit stays";
    EXPECT_EQ(EntityTemplateName("enemy_01"), "");
    std::vector<std::string> groups;
    EXPECT_TRUE(OcclusionTriggerGroups("Occlusor_trigger(hall-yard)", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"hall", "yard"}));
    EXPECT_TRUE(OcclusionTriggerGroups("Oclusor_trigger(hall--yard)", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"hall", "yard"}));
    EXPECT_FALSE(OcclusionTriggerGroups("Occlusor_trigger_main", groups));
}

TEST_F(CollisionParserTest, HalfTurnedBoxIsCentredBelowItsPositionAndStageAbove) {
    // Half a turn about x: the box's up axis points down.
    const std::string world = ".position <0. 0. 10.> .rotation <1. 0. 0. 0.>";
    CLevelImpl& level = ParseNode("trigger_t", "box", ".Height 2.", world);
    const TArea* area = level.GetLogicMap().FindArea(TLevelStr("trigger_t"));
    ASSERT_NE(area, nullptr);
    EXPECT_NEAR(area->pose.mPos.z, 9.0f, 1e-5f) << "centre = position + rotation (0, 0, half height)";
    EXPECT_NEAR(area->halfExtents.z, 1.0f, 1e-6f);

    CLevelImpl& staged = ParseNode("stage2", "box", ".Height 2.", world);
    const CStageMap::TStage* stage = staged.GetStages().Map().GetStage(2);
    ASSERT_NE(stage, nullptr);
    EXPECT_NEAR(stage->mPose.mPos.z, 11.0f, 1e-5f) << "a stage is raised without the rotation";
}

TEST_F(CollisionParserTest, HugeStageNumbersAreRefused) {
    for (const char* name : {"stage256", "stage4000000000", "stage99999999999999999999"}) {
        CLevelImpl& level = Loaded("{ }");
        // A refused stage beside a good one in the same file.
        Parse(level, std::string("{ .primitives { .") + name + " { .type box .properties { } } .stage2 { .type box "
                     ".properties { } } } .staticframe { ." + name + " { .world { } } .stage2 { .world { } } } }");
        EXPECT_EQ(level.GetStages().Map().GetStageCount(), 3u) << name << " must not grow the stage array";
        ASSERT_NE(level.GetStages().Map().GetStage(2), nullptr);
        EXPECT_TRUE(level.GetStages().Map().GetStage(2)->mDefined) << "the good stage is kept";
    }
}

TEST_F(CollisionParserTest, NonPositiveSizesMakeNoGeom) {
    for (const char* properties : {".Width -1.", ".Height 0.", ".Length -0.5"}) {
        CLevelImpl& level = ParseNode("cover_x", "box", properties, "");
        EXPECT_EQ(level.GetLogicMap().FindArea(TLevelStr("cover_x")), nullptr) << properties;
        EXPECT_EQ(CLevelImplProbe(level).GetStaticGeomCount(), 0u) << properties;
    }
    CLevelImpl& sphere = ParseNode("ball", "sphere", ".radius -2.", "");
    EXPECT_EQ(CLevelImplProbe(sphere).GetStaticGeomCount(), 0u);
    CLevelImpl& good = ParseNode("ball", "sphere", ".radius 1.", "");
    EXPECT_EQ(CLevelImplProbe(good).GetStaticGeomCount(), 1u);
}

TEST_F(CollisionParserTest, NodesNeedAFrameAndFilesNeedBothKeys) {
    CLevelImpl& level = Loaded("{ }");
    Parse(level,
          "{ .primitives { .cover_a { .type box .properties { } } .cover_b { .type box .properties { } } }"
          "  .staticframe { .cover_a { .world { } } } }");
    EXPECT_NE(level.GetLogicMap().FindArea(TLevelStr("cover_a")), nullptr);
    EXPECT_EQ(level.GetLogicMap().FindArea(TLevelStr("cover_b")), nullptr) << "no frame, no area";
    CLevelImpl& noFrames = Loaded("{ }");
    Parse(noFrames,
          "{ .primitives { .cover_a { .type box .properties { } } } .shapes { .line_patrol { .vertices [ <0. 0. 0.> "
          "<1. 0. 0.> ] } } }");
    EXPECT_TRUE(noFrames.GetLogicMap().Areas().empty());
    EXPECT_TRUE(noFrames.GetLogicMap().Paths().empty()) << "a file without staticframe makes nothing at all";
}

TEST_F(CollisionParserTest, FileReferencesStayInsideTheContent) {
    CLevelImpl& level = Loaded("{ }");
    CSceneParser parser(&level, level.GetResManager(), res::CResLock());
    for (const char* outside : {"../levels/arena/arena_col.bin", "/levels/arena/arena_col.bin",
                                "levels/../../arena_col.bin"}) {
        parser.ParseCollision(level.GetPhyWorld(), level.GetLogicWorld(), resFileId(outside));
        EXPECT_TRUE(level.GetLogicMap().Areas().empty()) << outside;
    }
    parser.ParseCollision(level.GetPhyWorld(), level.GetLogicWorld(), resFileId("levels/arena/arena_col.bin"));
    EXPECT_NE(level.GetLogicMap().FindCoverArea(TLevelStr("cover_a")), nullptr) << "the arena's own file reads";

    const uint32_t before = CLevelImplProbe(level).GetStaticGeomCount();
    guitest::TextRes escaping(
        "{ .Scene { .Childs { .floor { .visuals { .a { .mesh @\"../levels/arena/arena_floor.bin\" } } } } } }");
    parser.AddGround(level.GetPhyWorld(), escaping.Root());
    EXPECT_EQ(CLevelImplProbe(level).GetStaticGeomCount(), before) << "a mesh outside the content makes no ground";
    guitest::TextRes inside("{ .Scene { .Childs { .floor { .visuals { .a { .mesh @\"levels/arena/arena_floor.bin\" } } } } } }");
    parser.AddGround(level.GetPhyWorld(), inside.Root());
    EXPECT_EQ(CLevelImplProbe(level).GetStaticGeomCount(), before + 1u);
    EXPECT_EQ(level.GetPhyWorld().GetNumGeomGround(), 1);
}

TEST_F(CollisionParserTest, CollisionBoxesCarryTheirObstacleRecord) {
    CLevelImpl& sounding = ParseNode("wall", "box", ".sound knock", "");
    const TArea* box = sounding.GetLogicMap().FindCollisionBox(TLevelStr("wall"));
    ASSERT_NE(box, nullptr);
    const TPhyUserData* data = static_cast<const TPhyUserData*>(box->geom.GetUserData());
    ASSERT_NE(data, nullptr);
    const TObstacleInfo* obstacle = static_cast<const TObstacleInfo*>(data->mObject);
    EXPECT_STREQ(obstacle->sound.GetText(), "knock");
    const CMaterialLibrary& materials = CSingleton<CMaterialLibrary>::Get();
    EXPECT_EQ(obstacle->material, materials.GetMaterialID(CMaterialLibrary::TName("stone")))
        << "the packaged materials table's box name \"wall\" picks stone";
    EXPECT_NE(obstacle->material, -1);
}

TEST_F(CollisionParserTest, CoverShootPositionsFollowTheLevelsRays) {
    // A cover 3 wide facing +x; a wall on its right (+y) blocks that side.
    const std::string cover =
        ".cover_w { .type box .properties { .Width 1. .Length 3. .Height 1. } }"
        " .cover_n { .type box .properties { .Width 1. .Length 2.42 .Height 1. } }";
    const std::string frames =
        ".cover_w { .world { .position <0. 0. 0.> } } .cover_n { .world { .position <0. 20. 0.> } }";
    struct {
        const char* wall;
        uint8_t wide;
    } const cases[] = {
        {"", 0x1F},
        {".wall_r { .type box .properties { .Width 2. .Length 0.2 .Height 2. } }", 0x0B},
    };
    for (const auto& c : cases) {
        CLevelImpl& level = Loaded("{ }");
        Parse(level, "{ .primitives { " + cover + " " + c.wall + " } .staticframe { " + frames +
                         " .wall_r { .world { .position <0. 1.2 0.> } } } }");
        CLogicMap& map = level.GetLogicMap();
        TArea* wide = map.FindArea(TLevelStr("cover_w"));
        TArea* narrow = map.FindArea(TLevelStr("cover_n"));
        ASSERT_NE(wide, nullptr);
        ASSERT_NE(narrow, nullptr);
        EXPECT_EQ(map.GetCoverShootPosFlags(wide), c.wide) << c.wall;
        EXPECT_EQ(map.GetCoverShootPosFlags(narrow), SHOOT_POS_CROUCH_CENTER) << "half width 1.21 is too narrow";
        const GVec3<float> standLeft = map.GetCoverShootPosition(wide, SHOOT_POS_STAND_LEFT);
        EXPECT_NEAR(standLeft.x, 0.2f, 1e-5f);
        EXPECT_NEAR(standLeft.y, -(1.5f - 1.22f), 1e-5f);
        EXPECT_NEAR(standLeft.z, 0.5f, 1e-5f) << "the base point's height";
        const GVec3<float> crouchLeft = map.GetCoverShootPosition(wide, SHOOT_POS_CROUCH_LEFT);
        EXPECT_NEAR(crouchLeft.y, standLeft.y, 1e-6f) << "crouch left is the stand-left point when that exists";
    }
}

}  // namespace
