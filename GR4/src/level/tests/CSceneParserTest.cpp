/*
 * Feeds small level texts through the scene parser and checks what arrives on the other side:
 * level settings, render hints, statistics, logic map areas and paths, static geometry, detail
 * sets and occlusion groups. Most tests pass a dictionary to the fixture's Loaded and inspect the
 * level it returns, while the arena tests create a level from content and step it until it reports
 * completion. One test drives the parser by hand to pin down its step count. The visibility tests
 * add their sets and groups straight to a loaded level and then call the update functions with
 * chosen viewer positions. Render hints and statistics are read by key rather than through the
 * level, so the order of loads within those tests matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestProbes.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "level/CSceneParser.h"
#include "progress/CStatsProvider.h"
#include "EntityFakes.h"
#include "krt/stats/Stats.h"
#include "level/tests/LevelFixture.h"
#include "ProgressRecorders.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using leveltest::LevelFixture;

class SceneParserTest : public LevelFixture {};

// The initial values are the settings expected when a key is absent or rejected, so a row spells
// out values just up to the field it changes. Rows are filled by position: inserting or reordering
// a field shifts the meaning of the existing rows.
struct TSettingsCase {
    const char* text = "";
    float lodRatio = 0.125f;
    uint32_t maxEnemies = 0;
    float killDistance = 30.0f;
    bool removeDropped = false;
    // Stands for the x component alone; the w component is expected to be 1 in every row,
    // including the one whose text gives three components.
    float ambientRed = 0.5f;
    float viewDistance = 0.0f;
};

TEST_F(SceneParserTest, LevelSettingsKeys) {
    // The detail ratio is size over distance: 20 / 80 gives 0.25. With the distance 0 there is no
    // usable ratio, so 0.125 stays.
    const TSettingsCase cases[] = {
        {"{ }"},
        {"{ .max_enemies_alive 4 }", 0.125f, 4},
        // Only an unsigned cell counts.
        {"{ .max_enemies_alive -4 }"},
        {"{ .max_enemies_alive 4. }"},
        // Only a real cell counts.
        {"{ .kill_distance 50 }"},
        {"{ .kill_distance 50. }", 0.125f, 0, 50.0f},
        {"{ .remove_dropped_weapons 1 }", 0.125f, 0, 30.0f, true},
        {"{ .LOD { .reference_size 20. .reference_distance 80. } }", 0.25f},
        {"{ .LOD { } }", 0.125f},
        // A ratio that is not a positive number keeps the default.
        {"{ .LOD { .reference_distance 0. } }", 0.125f},
        {"{ .Entities_AmbientColor { .Default <0.1 0.2 0.3> } }", 0.125f, 0, 30.0f, false, 0.1f},
        {"{ .viewdistance 60. }", 0.125f, 0, 30.0f, false, 0.5f, 60.0f},
    };
    for (const TSettingsCase& c : cases) {
        // Every field is compared for each row, so a key that disturbs a setting other than its
        // own fails as well. The reference points into the level just loaded and is read before
        // the next row loads another.
        const TLevelSettings& s = Loaded(c.text).Settings();
        EXPECT_FLOAT_EQ(s.lodRatio, c.lodRatio) << c.text;
        EXPECT_EQ(s.maxEnemiesAlive, c.maxEnemies) << c.text;
        EXPECT_FLOAT_EQ(s.killDistance, c.killDistance) << c.text;
        EXPECT_EQ(s.removeDroppedWeapons, c.removeDropped) << c.text;
        EXPECT_FLOAT_EQ(s.ambientColor.x, c.ambientRed) << c.text;
        EXPECT_FLOAT_EQ(s.ambientColor.w, 1.0f) << c.text;
        EXPECT_FLOAT_EQ(s.viewDistance, c.viewDistance) << c.text;
    }
}

TEST_F(SceneParserTest, ColourByDistanceAndContribution) {
    const TLevelSettings& s =
        Loaded("{ .Entities_AmbientColor { .Additive { .MinDistance 5. .EndColor <0.5 0.5 0.5> } .Modulate { } }"
               "  .contribution { .enable 0 .mindistance 10. .factor 0.5 } }")
            .Settings();
    // The colour distances are stored squared: the text's 5 becomes 25. The maximum is not in the
    // text, so 1600, the square of 40, is the default.
    EXPECT_FLOAT_EQ(s.additive.minDistanceSq, 25.0f);
    EXPECT_FLOAT_EQ(s.additive.maxDistanceSq, 1600.0f);
    EXPECT_FLOAT_EQ(s.additive.startColor.x, 0.0f) << "additive starts black";
    EXPECT_FLOAT_EQ(s.additive.endColor.y, 0.5f);
    // The empty Modulate dictionary still yields a usable ramp, whose start differs from the
    // additive one: white leaves a product unchanged as black leaves a sum unchanged.
    EXPECT_FLOAT_EQ(s.modulate.startColor.x, 1.0f) << "modulating starts white";
    // Switching contribution off does not discard the other two values; they are read as written,
    // and this minimum distance is not squared.
    EXPECT_FALSE(s.contributionEnabled);
    EXPECT_FLOAT_EQ(s.contributionMinDistance, 10.0f);
    EXPECT_FLOAT_EQ(s.contributionFactor, 0.5f);
}

// "contribution" reaches the render-service hints; without it the hint is
// off and the level's settings stay.
TEST_F(SceneParserTest, ContributionSetsTheRenderHints) {
    // Asking for the entries by find-or-create gives the test their ids before a level is loaded,
    // and the same ids are read again after the later loads.
    const uint32_t enable = krt::Stats_FindOrCreate<bool>("RenderService_Hints", "EnableContribution");
    const uint32_t factor = krt::Stats_FindOrCreate<float>("RenderService_Hints", "ContributionFactor");
    const uint32_t minDistance = krt::Stats_FindOrCreate<float>("RenderService_Hints", "ContributionMinDistance");
    // There is no "enable" key here: the presence of the dictionary is enough to turn the hint on.
    CLevelImpl& level = Loaded("{ .contribution { .mindistance 12. .factor 0.25 } }");
    EXPECT_TRUE(krt::stat_get<bool>(enable));
    EXPECT_FLOAT_EQ(krt::stat_get<float>(factor), 0.25f);
    EXPECT_FLOAT_EQ(krt::stat_get<float>(minDistance), 12.0f);
    // The scope turns contribution culling off while it is up.
    level.SetScopeRenderMode(true);
    EXPECT_FALSE(krt::stat_get<bool>(enable));
    level.SetScopeRenderMode(false);
    // Leaving the scope puts back the level's own choice instead of simply switching the hint on.
    // The last check of this test makes the same call on a level without contribution and expects
    // false.
    EXPECT_TRUE(krt::stat_get<bool>(enable));
    // This load gives the fixture a new current level, so the checks below go through mLevel and
    // no longer through the earlier reference.
    Loaded("{ .contribution 1 }");
    EXPECT_FALSE(krt::stat_get<bool>(enable)) << "not a dictionary: the hint goes off";
    EXPECT_FALSE(mLevel->Settings().contributionEnabled);
    mLevel->SetScopeRenderMode(false);
    EXPECT_FALSE(krt::stat_get<bool>(enable)) << "a level without contribution keeps it off";
}

// Special covers join the logic map's areas by name, path animations its
// paths: a dictionary's "position" as a path parameter, an array element's
// as a distance along the path, a name at 0 with chance 1. Names of no
// area or path are left out.
TEST_F(SceneParserTest, SpecialCoversAndPathAnimationsJoinTheLogicMap) {
    // A lone name such as "lookout" is accepted where a list could stand and counts as a list of
    // one. "nowhere" matches neither an area nor a path, and loading must carry on past it.
    CLevelImpl& level = Loaded(
        "{ .collision @\"levels/arena/arena_col.bin\""
        "  .special_covers { .cover_a [ nest roof ] .patrol_a lookout .nowhere lost }"
        "  .path_animations { .line_2cover_a [ { .animation jump .position 3. .chance 0.5 } wave ]"
        "                     .nowhere wave } }");
    const TArea* cover = level.GetLogicMap().FindArea(TLevelStr("cover_a"));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->specialCovers, (std::vector<TLevelStr>{TLevelStr("nest"), TLevelStr("roof")}));
    const TArea* patrol = level.GetLogicMap().FindArea(TLevelStr("patrol_a"));
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ(patrol->specialCovers, std::vector<TLevelStr>{TLevelStr("lookout")});
    TPath* path = level.GetLogicMap().FindPath(TLevelStr("line_2cover_a"), EPathType(0));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->animations.size(), 2u);
    EXPECT_EQ(path->animations[0].animation, TLevelStr("jump"));
    // The expected value goes through the path's own conversion, so it follows the path's length.
    // The array is what makes position a distance: the lone dictionary further down keeps its 0.75
    // unconverted.
    EXPECT_FLOAT_EQ(path->animations[0].delta, path->Distance2Delta(3.0f));
    EXPECT_FLOAT_EQ(path->animations[0].chance, 0.5f);
    EXPECT_EQ(path->animations[1].animation, TLevelStr("wave"));
    EXPECT_FLOAT_EQ(path->animations[1].delta, 0.0f);
    EXPECT_FLOAT_EQ(path->animations[1].chance, 1.0f);
    // A dictionary alone keeps its position as the parameter.
    CLevelImpl& single = Loaded(
        "{ .collision @\"levels/arena/arena_col.bin\""
        "  .path_animations { .line_2cover_a { .animation jump .position 0.75 } } }");
    const TPath* again = single.GetLogicMap().FindPath(TLevelStr("line_2cover_a"), EPathType(0));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->animations.size(), 1u);
    EXPECT_FLOAT_EQ(again->animations[0].delta, 0.75f);
}

// Collectibles are counted afresh for each level file.
TEST_F(SceneParserTest, CollectibleNumbersStartAgainWithEachLevel) {
    const char* const text =
        "{ .entities [ { .name d0 .type pickup_item .collectible document }"
        " { .name d1 .type pickup_item .collectible document } { .name t0 .type pickup_item .collectible dogtag } ] }";
    // The same text is loaded twice on purpose. If numbering ran on from the first load, d0 would
    // come out as 2 in the second pass instead of 0.
    for (int load = 0; load < 2; ++load) {
        CLevelImpl& level = Loaded(text);
        EXPECT_EQ(level.GetEntities().Find(TEntityName("d0")).GetState().GetCollectibleIndex(), 0) << load;
        EXPECT_EQ(level.GetEntities().Find(TEntityName("d1")).GetState().GetCollectibleIndex(), 1) << load;
        // The dog tag follows two documents and still gets 0, because each kind has its own
        // numbering.
        EXPECT_EQ(level.GetEntities().Find(TEntityName("t0")).GetState().GetCollectibleIndex(), 0) << load;
    }
}

// A loaded level tells the statistics how many collectibles of each kind it
// holds: its documents and dog tags as the factory numbered them, its
// "radios" as the level says; the found counts come from the stored bits.
TEST_F(SceneParserTest, TheLevelsCollectibleTotalsReachTheStatistics) {
    progresstest::StatsBinding stats;
    // The mission name given here becomes the prefix of the "pickups_" keys below, so it has to be
    // set before the level loads.
    stats.Stats().OnMissionStart(eLoadNewGame, CStatsProvider::TStr("pickups"));
    // The found count is the number of set bits, not the stored value: 2 is binary 10, one bit,
    // hence a level_document_count of 1. It must be stored before the load, which reads it.
    stats.Set("pickups_document_bitflags", 2.0f);
    // The radio total drops its fraction, so 3.7 is reported as 3.
    Loaded("{ .radios 3.7 .entities [ { .name d0 .type pickup_item .collectible document }"
           " { .name d1 .type pickup_item .collectible document } { .name t0 .type pickup_item .collectible dogtag } ] }");
    const struct {
        const char* key;
        float value;
    } expected[] = {
        {"pickups_document_total", 2.0f}, {"level_document_total", 2.0f}, {"level_document_count", 1.0f},
        {"pickups_dogtag_total", 1.0f},   {"level_dogtag_total", 1.0f},   {"level_dogtag_count", 0.0f},
        {"pickups_radio_total", 3.0f},    {"level_radio_total", 3.0f},    {"level_radio_count", 0.0f},
    };
    for (const auto& e : expected) {
        // Checked apart from the value so that an expected 0, as for the found dog tags, proves a
        // written entry and not just a missing one.
        EXPECT_TRUE(stats.Has(e.key)) << e.key << " is written at the load";
        EXPECT_EQ(stats.Real(e.key), e.value) << e.key;
    }
    // Loading an empty level must overwrite the totals with 0; the 2 documents and 3 radios of the
    // previous level may not linger.
    Loaded("{ }");
    EXPECT_EQ(stats.Real("pickups_document_total"), 0.0f) << "a level without collectibles holds none";
    EXPECT_EQ(stats.Real("pickups_radio_total"), 0.0f);
}

TEST_F(SceneParserTest, GeometryEntriesMakeOneGeomEachShape) {
    struct {
        const char* entry;
        uint32_t geoms;
    } const cases[] = {
        {".g { .shape { .plane { .normal <0. 0. 1.> } } }", 1},
        {".g { .pos <1. 2. 3.> .shape { .sphere { .radius 2. } } }", 1},
        {".g { .shape { .capsule { .radius 0.5 .height 2. } } }", 1},
        {".g { .shape { .box { .sizes <1. 2. 3.> } } }", 1},
        // None of the four kinds, no shape, an empty entry: no geom.
        {".g { .shape { .cone { } } }", 0},
        {".g { .pos <1. 2. 3.> }", 0},
        {".g { }", 0},
        // Sizes that are no positive number fall back to the defaults.
        {".g { .shape { .sphere { .radius -1. } } }", 1},
        {".g { .shape { .box { .sizes <0. -1. 2.> } } }", 1},
        {".a { .shape { .box { } } } .b { .shape { .sphere { } } }", 2},
    };
    for (const auto& c : cases) {
        // The entry is wrapped in a "geometry" dictionary, whose keys name the geoms. The last row
        // therefore has two keys and makes two geoms.
        const std::string text = std::string("{ .geometry { ") + c.entry + " } }";
        EXPECT_EQ(CLevelImplProbe(Loaded(text)).GetStaticGeomCount(), c.geoms) << c.entry;
    }
    // "sizes" are the box's half extents as they stand, placed at "pos"; the
    // box is collision geometry: an obstacle of its name that rays meet where
    // it stands.
    CLevelImpl& level = Loaded(
        "{ .geometry { .b { .pos <4. 5. 6.> .sound clank .shape { .box { .sizes <1. 2. 3.> } } } } }");
    ASSERT_EQ(CLevelImplProbe(level).GetStaticGeomCount(), 1u);
    const phyGeomBox box(phyGeom::GetImp(CLevelImplProbe(level).GetStaticGeoms()[0])->mWeak);
    EXPECT_EQ(box.GetHalfSizes(), GVec3<float>(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(box.GetPQ().mPos, GVec3<float>(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(box.GetCOP().GetIntersectionClass(), 1u);
    EXPECT_EQ(box.GetCOP().GetIntersectionClassFilter(), 2u);
    // The user data is an untyped pointer, so its kind is checked before mObject is cast to an
    // obstacle. Casting on another kind would read unrelated memory.
    const TPhyUserData* data = static_cast<const TPhyUserData*>(box.GetUserData());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->mKind, TPhyUserData::eObstacle);
    const TObstacleInfo* obstacle = static_cast<const TObstacleInfo*>(data->mObject);
    EXPECT_EQ(obstacle->name, TLevelStr("b"));
    EXPECT_EQ(obstacle->sound, TLevelStr("clank"));
    // The ray starts below the box and runs straight up through its centre. With the centre at z 6
    // and a half height of 3 the box spans 3 to 9, so the first hit is at 3. Were the sizes full
    // extents, the bottom would lie at 4.5.
    TTraceRayParameters up;
    up.origin = GVec3<float>(4.0f, 5.0f, 0.0f);
    up.ray = GVec3<float>(0.0f, 0.0f, 10.0f);
    const TTraceRayResults hit = level.GetRays().TraceRay(up);
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(hit.point.z, 3.0f, 1e-4f) << "the box's bottom face";
}

TEST_F(SceneParserTest, FileReferencesMustStayInTheContent) {
    // The refused forms are a leading parent step, parent steps that climb out after entering a
    // folder, a rooted path and a drive letter. In the second, one folder is entered and two are
    // left, which ends above the content root.
    for (const char* ref : {"../scene.bin", "levels/../../scene.bin", "/etc/scene.bin", "c:/scene.bin"}) {
        const res::CResLock none;
        guitest::TextRes node(std::string("{ .f @\"") + ref + "\" }");
        EXPECT_TRUE(ReadContentFile(node.Root()(CLevel::TStr("f")), "scene").IsEmpty()) << ref;
    }
    guitest::TextRes good("{ .f @\"levels/arena/arena_scene.bin\" .n 3 }");
    EXPECT_FALSE(ReadContentFile(good.Root()(CLevel::TStr("f")), "scene").IsEmpty());
    EXPECT_TRUE(ReadContentFile(good.Root()(CLevel::TStr("n")), "scene").IsEmpty()) << "not a reference";
}

TEST_F(SceneParserTest, ParseReturnsOneOnlyAfterTheLastStep) {
    guitest::TextRes text("{ }");
    CLevelImpl& level = NewLevel("{ }");
    // The parser is built directly on a level from NewLevel, so that its return values can be
    // counted one call at a time.
    CSceneParser parser(&level, &mEngine->mResManager, text.Root());
    int calls = 0;
    // The cap of 100 stops a parser that never finishes from hanging the test; the count check
    // then fails instead. Just the calls that return 0 are counted, so the final one, which
    // returns 1, is not among the 12.
    while (parser.Parse() == 0 && calls < 100) {
        ++calls;
    }
    EXPECT_EQ(calls, 12) << "steps 0 to 11 once each: no scenery children, no entities";
    // Calling again after the end is allowed: it returns 1 once more, and the step stays one past
    // the last.
    EXPECT_EQ(parser.Parse(), 1);
    EXPECT_EQ(CSceneParserProbe(parser).GetStep(), CSceneParser::kLastStep + 1);
}

// The arena's crate: its two levels of detail switch at (radius / ratio)^2
// from the high-detail object's bounding sphere.
TEST_F(SceneParserTest, ArenaCrateSwitchesLevelOfDetailAtItsDistance) {
    CLevel level = CLevel::CreateLevel(*mEngine, CEngineProbe(*mEngine).GetHudResources(), resFileId("levels/arena/arena.bin"), eLoadNewGame);
    ASSERT_FALSE(level.IsNull());
    // LoadStep returns true when loading is complete. The bound keeps a stalled load from looping
    // forever, and the checks that follow then report it.
    for (int i = 0; i < 100 && !level->LoadStep(); ++i) {
    }
    ASSERT_EQ(CLevelVisibilityProbe(level->GetVisibility()).GetLODs().size(), 1u);
    // Held by reference so that current and hidden show the effect of the later updates; a copy
    // would keep the values from right after loading. It must not be used once the level has
    // ended.
    const TLOD& lod = CLevelVisibilityProbe(level->GetVisibility()).GetLODs()[0];
    ASSERT_EQ(lod.objects.size(), 2u);
    EXPECT_STRCASEEQ(lod.objects[0].GetName().GetText(), "crate_LW");
    EXPECT_STRCASEEQ(lod.objects[1].GetName().GetText(), "crate_HG");
    GVec3<float> centre;
    float radius = 0.0f;
    ASSERT_TRUE(lod.objects[1].GetBSphere(centre, radius));
    const float ratio = 10.0f / 80.0f;
    // One distance separates two objects: index 0 is shown from that distance outwards, index 1
    // nearer than it.
    ASSERT_EQ(lod.distances.size(), 1u);
    // Distances are kept squared. For a radius of 1 and the ratio 10 / 80 = 0.125, the switch lies
    // at 8 and is stored as 64.
    EXPECT_FLOAT_EQ(lod.distances[0], (radius / ratio) * (radius / ratio));
    EXPECT_FALSE(lod.hidden);
    const float d = radius / ratio;
    // The middle rows sit one percent to either side of the switch. The exact boundary is left to
    // the test with a round distance of 256, where squaring is exact.
    struct {
        float distance;
        int shown;
    } const cases[] = {{d * 0.5f, 1}, {d * 0.99f, 1}, {d * 1.01f, 0}, {d * 3.0f, 0}};
    for (const auto& c : cases) {
        level->GetVisibility().UpdateLODs(lod.position + GVec3<float>(c.distance, 0.0f, 0.0f));
        EXPECT_EQ(lod.current, c.shown) << c.distance;
        EXPECT_EQ(lod.objects[1].IsVisible(), c.shown == 1) << c.distance;
        EXPECT_EQ(lod.objects[0].IsVisible(), c.shown == 0) << c.distance;
    }
    // While the scene is hidden, the selection leaves the set alone.
    level->SetSceneVisibility(false);
    // A viewer at the object's centre would select index 1, so current staying at 0, left by the
    // last row, shows that the update skipped the set.
    level->GetVisibility().UpdateLODs(lod.position);
    EXPECT_EQ(lod.current, 0);
    level->SetSceneVisibility(true);
    // No update runs in between: the high-detail object becomes visible through SetSceneVisibility
    // itself, although the last selection was index 0.
    EXPECT_TRUE(lod.objects[1].IsVisible()) << "showing the scene shows level 1";
    // This level was created by the test and not by the fixture, so the test ends it itself, which
    // also leaves the handle null.
    level.End();
    EXPECT_TRUE(level.IsNull());
}

// The arena's fighting areas: each by its name's type, holding a point of
// its box; the detonator fires both charges; the air strike's static gun
// stands in the level.
TEST_F(SceneParserTest, ArenaHoldsTheFightingAreas) {
    CLevel level = CLevel::CreateLevel(*mEngine, CEngineProbe(*mEngine).GetHudResources(), resFileId("levels/arena/arena.bin"), eLoadNewGame);
    ASSERT_FALSE(level.IsNull());
    for (int i = 0; i < 100 && !level->LoadStep(); ++i) {
    }
    CLogicMap& map = level->GetLogicMap();
    struct {
        const char* name;
        EAreaType type;
        GVec3<float> inside;
    } const cases[] = {
        {"ladder_south", AREA_LADDER, {6.45f, -9.3f, 2.5f}},
        {"cover_fight", AREA_COVER, {5.0f, -7.0f, 0.5f}},
        {"coverplayer_fight", AREA_PLAYER_COVER, {5.0f, -7.0f, 0.5f}},
        {"AmmoBox_fight", AREA_AMMO_BOX, {8.8f, -5.5f, 0.5f}},
        {"C4_depot_1", AREA_C4, {7.0f, -6.5f, 0.5f}},
        {"C4_depot_2", AREA_C4, {9.0f, -7.5f, 0.5f}},
        {"C4_depot_Detonator", AREA_DETONATOR, {6.0f, -5.0f, 0.5f}},
        {"airstrike_fight", AREA_AIRSTRIKE, {4.0f, -9.0f, 1.0f}},
    };
    // Each area is found twice, by name with type and by point with type, and both must give the
    // same object. cover_fight and coverplayer_fight use the same point, so there the type alone
    // tells them apart.
    for (const auto& c : cases) {
        const TArea* area = map.FindArea(TLogicStr(c.name), c.type);
        ASSERT_NE(area, nullptr) << c.name;
        EXPECT_EQ(map.CheckPointInsideArea(c.inside, c.type), area) << c.name;
    }
    // The climber faces the ladder's depth axis: south, into the wall.
    const TArea* ladder = map.FindArea(TLogicStr("ladder_south"), AREA_LADDER);
    EXPECT_NEAR(ladder->axisX.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ladder->axisX.y, -1.0f, 1e-5f);
    EXPECT_EQ(CLogicMap::GetCoverType(const_cast<TArea*>(map.FindArea(TLogicStr("cover_fight"), AREA_COVER))),
              COVER_MIDDLE);
    std::vector<TLogicStr> charges;
    map.GetC4DetonationAreas(TLogicStr("C4_depot_Detonator"), charges);
    // The comparison is of vectors, so the order of the charges counts as well as their names.
    EXPECT_EQ(charges, (std::vector<TLogicStr>{TLogicStr("C4_depot_1"), TLogicStr("C4_depot_2")}));
    EXPECT_EQ(map.GetC4AreaState(TLogicStr("C4_depot_1")), 0u);
    EXPECT_FALSE(map.IsDetonatorFired(TLogicStr("C4_depot_Detonator")));
    // Death zones are read from a list of their own, not looked up by area type like the others.
    ASSERT_EQ(map.mDeathZones.size(), 1u);
    const TArea& zone = map.mDeathZones.front();
    EXPECT_EQ(zone.name, TLogicStr("deathzone_corner"));
    EXPECT_TRUE(zone.Contains(GVec3<float>(-9.2f, -9.2f, 1.0f)));
    const CEntity gun = level->GetEntities().Find(TEntityName("vehicle_static_gun"));
    ASSERT_TRUE(gun) << "the air strike's target";
    EXPECT_EQ(gun.GetTemplateName(), TEntityName("static_gun"));
    level.End();
}

// One switch distance of 256: index 1 strictly inside 16, index 0 from 16 on.
TEST_F(SceneParserTest, LODSelectionSwitchesStrictlyBelowItsDistance) {
    CLevelImpl& level = Loaded("{ }");
    const gfxScnObj low = gr4test::MakeSceneObject("low");
    const gfxScnObj high = gr4test::MakeSceneObject("high");
    // The list runs from low to high detail, and its distance is squared: 256 is 16 times 16. The
    // local handles share the objects with the set, which is why their visibility can be checked
    // below.
    level.GetVisibility().AddLODObject(CLevel::TStr("LOD_a"), GVec3<float>(0.0f, 0.0f, 0.0f), {low, high}, {256.0f});
    level.GetVisibility().AddLODObject(CLevel::TStr("LOD_none"), GVec3<float>(0.0f, 0.0f, 0.0f), {gr4test::MakeSceneObject("only")}, {});
    struct {
        float distance;
        int32_t shown;
    } const cases[] = {{0.0f, 1}, {15.0f, 1}, {16.0f, 0}, {17.0f, 0}};
    // At 15 the square is 225, below 256, so the high object shows. At 16 it is 256, not strictly
    // below, so the low one does.
    for (const auto& c : cases) {
        level.GetVisibility().UpdateLODs(GVec3<float>(0.0f, c.distance, 0.0f));
        EXPECT_EQ(CLevelVisibilityProbe(level.GetVisibility()).GetLODs()[0].current, c.shown) << c.distance;
        EXPECT_EQ(high.IsVisible(), c.shown == 1) << c.distance;
        EXPECT_EQ(low.IsVisible(), c.shown == 0) << c.distance;
        EXPECT_EQ(CLevelVisibilityProbe(level.GetVisibility()).GetLODs()[1].current, 0) << "no distances: always index 0";
    }
    // Hiding one object hides the whole set; the selection leaves it alone.
    level.GetVisibility().SetObjectVisibility(high, false);
    level.GetVisibility().UpdateLODs(GVec3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(high.IsVisible());
    EXPECT_FALSE(low.IsVisible());
    EXPECT_EQ(CLevelVisibilityProbe(level.GetVisibility()).GetLODs()[0].current, 0);
    level.GetVisibility().SetObjectVisibility(high, true);
    // Showing the set again is followed by an update, which picks by distance once more: high
    // visible, low hidden.
    level.GetVisibility().UpdateLODs(GVec3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(high.IsVisible());
    EXPECT_FALSE(low.IsVisible());
}

// Groups hide while the player stands in a trigger naming them; explicitly
// hidden objects stay hidden when the group shows again.
TEST_F(SceneParserTest, OcclusionGroupsFollowThePlayerThroughTheirTriggers) {
    CLevelImpl& level = Loaded("{ .entities [ { .name me .type player } ] }");
    CEntityImpl* player = level.GetPlayerEntity();
    ASSERT_NE(player, nullptr);
    const gfxScnObj wall = gr4test::MakeSceneObject("wall");
    const gfxScnObj roof = gr4test::MakeSceneObject("roof");
    // Returns the group's index, which is how objects are added to it. With a single group, the
    // next index is out of range.
    const int32_t hall = level.GetVisibility().AddOcclusionGroup(CLevel::TStr("Hall"));
    level.GetVisibility().AddOcclusionGroupObject(hall, wall);
    level.GetVisibility().AddOcclusionGroupObject(hall, roof);
    level.GetVisibility().AddOcclusionGroupObject(hall + 1, wall);  // no such group: ignored
    // Sine and cosine of 45 degrees in z and w make a turn of 90 degrees about z.
    const numeric::TQuaternion<float> quarter(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    // A box 4 long in x, 1 wide in y, turned a quarter about z; it names the
    // group twice and a group that does not exist.
    level.GetVisibility().AddOcclusionTrigger(GPosQuat<float>(GVec3<float>(10.0f, 0.0f, 0.0f), quarter), GVec3<float>(2.0f, 0.5f, 1.0f),
                              {CLevel::TStr("hall"), CLevel::TStr("Hall"), CLevel::TStr("Kitchen")});
    struct {
        GVec3<float> position;
        // The count rises once per mention in an entered trigger. "hall" and "Hall" both match the
        // group, since case is ignored, giving 2; "Kitchen" matches none. The group is hidden
        // while the count is above 0.
        int32_t count;
    } const cases[] = {
        {{10.0f, 1.5f, 0.0f}, 2},  // inside the turned box
        {{11.5f, 0.0f, 0.0f}, 0},  // inside the box before its turn only
        {{10.0f, 1.5f, 0.0f}, 2},
    };
    for (const auto& c : cases) {
        // The player has to be moved before the update, which works from the position passed to
        // it. The third row enters again and must reach 2, not 4, so leaving has to take back both
        // mentions.
        player->mState.SetPhyPosQuat(GPosQuat<float>(c.position, numeric::TQuaternion<float>(0, 0, 0, 1)));
        level.GetVisibility().UpdateOcclusionGroups(&player->mState.GetPhyPosQuat().mPos);
        EXPECT_EQ(CLevelVisibilityProbe(level.GetVisibility()).GetOcclusionGroups()[0].count, c.count);
        EXPECT_EQ(CLevelVisibilityProbe(level.GetVisibility()).GetOcclusionGroups()[0].hidden, c.count > 0);
        EXPECT_EQ(wall.IsVisible(), c.count == 0);
    }
    // The group is still hidden here, because the last row left the player inside. Hiding the roof
    // now has to be remembered separately, so that leaving the trigger brings back the wall alone.
    level.GetVisibility().SetObjectVisibility(roof, false);
    player->mState.SetPhyPosQuat(GPosQuat<float>(GVec3<float>(0.0f, 0.0f, 0.0f), numeric::TQuaternion<float>(0, 0, 0, 1)));
    level.GetVisibility().UpdateOcclusionGroups(&player->mState.GetPhyPosQuat().mPos);
    EXPECT_TRUE(wall.IsVisible());
    EXPECT_FALSE(roof.IsVisible()) << "hidden explicitly, it stays hidden";
}

TEST_F(SceneParserTest, OverrideLODDistanceSquaresItAndIgnoresUnknownNames) {
    CLevelImpl& level = Loaded("{ }");
    level.GetVisibility().AddLODObject(CLevel::TStr("LOD_a"), GVec3<float>(0.0f, 0.0f, 0.0f),
                       {gr4test::MakeSceneObject("a_LW"), gr4test::MakeSceneObject("a_HG")}, {256.0f});
    // No set has this name, so the call must leave the existing distance at 256.
    level.GetVisibility().OverrideLODDistance(CLevel::TStr("LOD_b"), 20.0f);
    EXPECT_FLOAT_EQ(CLevelVisibilityProbe(level.GetVisibility()).GetLODs()[0].distances[0], 256.0f);
    // The override is given as a plain distance and stored squared, 20 becoming 400, to match what
    // UpdateLODs compares against.
    level.GetVisibility().OverrideLODDistance(CLevel::TStr("lod_A"), 20.0f);
    EXPECT_FLOAT_EQ(CLevelVisibilityProbe(level.GetVisibility()).GetLODs()[0].distances[0], 400.0f) << "names ignore case";
}

}  // namespace
