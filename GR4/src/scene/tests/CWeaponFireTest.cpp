// Shots on a small test level: rays with their spread, distance factors,
// walls, the blade, the shotgun cone, blasts, lobs and what is counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "TestProbes.h"
#include "core/CSingleton.h"
#include "data/CDifficultySettings.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "scene/CFXLibrary.h"
#include "scene/CFXManager.h"
#include "scene/CMaterialLibrary.h"
#include "scene/CShield.h"
#include "scene/CVehicle.h"
#include "utils/GameMath.h"
#include "scene/CWeaponLibrary.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/controllers/CProjectileController.h"
#include "scene/multiplayer/CLevelMatchWorld.h"
#include "scene/multiplayer/CLevelMultiplayer.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "scene/puppeteers/CProjectilePuppeteer.h"
#include "VdlExt/game/CBulletTrace.h"
#include "sense/AreaDamage.h"
#include "entity/TraceRay.h"
#include "progress/CStatsProvider.h"
#include "GuiResFixture.h"
#include "ProgressRecorders.h"
#include "level/tests/LevelFixture.h"
#include "tests/EntityFakes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

TEST(WeaponFire, DamageFactorFallsFromTheFullDistanceToTheMinimum) {
    const struct {
        float x, full, range, minimum, factor;
    } cases[] = {
        {0.0f, 50.0f, 100.0f, 0.2f, 1.0f},    {50.0f, 50.0f, 100.0f, 0.2f, 1.0f},
        {75.0f, 50.0f, 100.0f, 0.2f, 0.6f},   {100.0f, 50.0f, 100.0f, 0.2f, 0.2f},
        {150.0f, 50.0f, 100.0f, 0.2f, 0.2f},  // the ally's 20 / 40: full to 20, the minimum from 40
        {20.0f, 20.0f, 40.0f, 0.0f, 1.0f},    {40.0f, 20.0f, 40.0f, 0.0f, 0.0f},
        {30.0f, 20.0f, 40.0f, 0.0f, 0.5f},
        // Degenerate ranges: full up to the distance, the minimum beyond.
        {0.0f, 0.0f, 0.0f, 0.2f, 1.0f},       {5.0f, 0.0f, 0.0f, 0.2f, 0.2f},
        {60.0f, 50.0f, 50.0f, 0.3f, 0.3f},    {50.0f, 50.0f, 50.0f, 0.3f, 1.0f},
    };
    for (const auto& c : cases) {
        const float f = CWeapon::DamageFactor(c.x, c.full, c.range, c.minimum);
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_NEAR(f, c.factor, 1e-6) << c.x << " in " << c.full << ".." << c.range;
    }
}

TEST(WeaponFire, ShotgunFactorIsFullToItsDistanceAndNoneAtTheRange) {
    const struct {
        float distance, full, range, factor;
    } cases[] = {
        {2.0f, 4.0f, 10.0f, 1.0f}, {4.0f, 4.0f, 10.0f, 1.0f}, {10.0f, 4.0f, 10.0f, 0.0f},
        {7.0f, 4.0f, 10.0f, 1.0f + (49.0f - 16.0f) / (16.0f - 100.0f)},
        // "distance" equal to the range: a head beyond it gets nothing.
        {12.0f, 10.0f, 10.0f, 0.0f}, {9.0f, 10.0f, 10.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const float f = CWeapon::ShotgunFactor(c.distance * c.distance, c.full, c.range);
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_NEAR(f, c.factor, 1e-6) << c.distance;
    }
}

TEST(WeaponFire, HeadSphereCases) {
    const GVec3<float> head(10.0f, 0.0f, 1.7f);
    const struct {
        const char* name;
        GVec3<float> origin, ray;
        bool hits;
    } cases[] = {
        {"straight through the centre", {0, 0, 1.7f}, {20, 0, 0}, true},
        {"grazing inside the radius", {0, 0, 1.79f}, {20, 0, 0}, true},
        {"just outside the radius", {0, 0, 1.81f}, {20, 0, 0}, false},
        {"the head behind the origin", {11, 0, 1.7f}, {20, 0, 0}, false},
        {"a short ray reaching on (parameter up to 1000)", {0, 0, 1.7f}, {0.5f, 0, 0}, true},
        {"too far even at parameter 1000", {0, 0, 1.7f}, {0.001f, 0, 0}, false},
        {"starting inside the sphere", {10.05f, 0, 1.7f}, {1, 0, 0}, true},
        {"a zero ray", {0, 0, 1.7f}, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RayHitsHeadSphere(c.origin, c.ray, head), c.hits) << c.name;
    }
}

// A lob at the launch angle and speed lands where the closed-form range under
// the weapon's gravity puts it: within 0.5 of the target.
TEST(WeaponFire, GrenadeLaunchLandsOnItsTarget) {
    guitest::TextRes res("{ .weapons { .g { .class grenade .direct_trajectory false .gravity 9.81"
                         " .max_distance 40 .out_angle 35 .speed 0.5 } } }");
    CWeaponLibrary table(false);
    table.Load(res.Root());
    dtl::CRefPtr<CWeapon> grenade = table.CreateWeapon(0);
    ASSERT_TRUE(grenade);
    const double g = 9.81;
    const struct {
        float distance, height, angleDegrees;
    } cases[] = {{5, 0, 35}, {15, 0, 35}, {30, 0, 35}, {12, -3, 35}, {20, 4, 35}, {8, 2, 60}, {25, -6, 20}};
    for (const auto& c : cases) {
        const GVec3<float> origin(1.0f, 2.0f, 1.8f);
        const float yaw = 0.7f;
        const GVec3<float> target = origin + GVec3<float>(std::cos(yaw) * c.distance, std::sin(yaw) * c.distance, c.height);
        const float theta = c.angleDegrees * 3.14159265f / 180.0f;
        const float perTick = grenade->CalculateGrenadeLaunchSpeed(eEntityEnemy, origin, target, theta, 0);
        const double v = double(perTick) * 30.0;
        const double vx = v * std::cos(double(theta));
        const double vz = v * std::sin(double(theta));
        // Where the rising then falling path meets the target's height.
        const double t = (vz + std::sqrt(vz * vz - 2.0 * g * double(c.height))) / g;
        EXPECT_NEAR(vx * t, double(c.distance), 0.5) << c.distance << " at height " << c.height;
    }
    // No lob reaches a point above the launch line: the weapon's speed.
    const GVec3<float> origin(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(grenade->CalculateGrenadeLaunchSpeed(eEntityEnemy, origin, GVec3<float>(5, 0, 10), 0.3f, 0), 0.5f);
}

class WeaponFireLevel : public leveltest::LevelFixture {
protected:
    // The player at the origin and enemies, awake, on stage 1; walls are
    // static boxes the caller adds, or the level file's "geometry" entries.
    CLevelImpl& Level(const std::string& enemies, ELevelLoadType type = eLoadNewGame,
                      const std::string& geometry = "") {
        CLevelImpl& level = NewLevel("{ .geometry { " + geometry +
                                         " } .entities [ { .name me .type player .position <0. 0. 0.> } " + enemies +
                                         " ] }",
                                     type);
        level.GetStages().Map().AddStage(1, GPosQuat<float>(), GVec3<float>(60.0f, 60.0f, 10.0f));
        EXPECT_NE(LoadAll(), 0u);
        level.OnTick();
        // Bodies on, so that rays meet them.
        for (CEntityImpl* e = level.GetEntities().First(); e != nullptr; e = e->mNext) {
            e->mIntention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
            e->UpdatePhysics();
        }
        // The player's eye level with its shoot origin, looking along +x.
        CEntityState& me = Entity(level, "me").mState;
        const GVec3<float> body = me.GetShootOrigin();
        me.SetEyeData(GVec3<float>(0.0f, 0.0f, body.z), GVec3<float>(1.0f, 0.0f, body.z));
        const CDifficultySettings& difficulty = level.GetDifficulty();
        mHealth = difficulty.mAI.health[std::min(difficulty.GetLevel(), CDifficultySettings::kLevels - 1)];
        return level;
    }
    static std::string Enemy(const char* name, float x, float y, const char* type = "enemy") {
        return std::string("{ .name ") + name + " .type " + type + " .position <" + std::to_string(x) + " " +
               std::to_string(y) + " 0.> .geometry { .radius 0.3 .height 1.8 } } ";
    }
    // A weapon of that template, the current weapon of the entity.
    CWeapon& Arm(CLevelImpl& level, const char* name, const std::string& keys) {
        // The table's templates and the weapon armed before lock the previous
        // text: it goes only once both have let it go, at the end.
        std::unique_ptr<guitest::TextRes> previous = std::move(mWeapons);
        mWeapons.reset(new guitest::TextRes("{ .weapons { .w { " + keys + " } } }"));
        level.GetWeaponTable()->Clear();
        level.GetWeaponTable()->Load(mWeapons->Root());
        dtl::CRefPtr<CWeapon> weapon = level.GetWeaponTable()->CreateWeapon(0);
        EXPECT_TRUE(weapon);
        CEntityState& state = Entity(level, name).mState;
        state.SetWeapon(eWeaponPrimary0, weapon.Get());
        state.SelectWeapon(eWeaponPrimary0);
        return *weapon;
    }
    static CEntityImpl& Entity(CLevelImpl& level, const char* name) {
        return *level.GetEntities().Find(TEntityName(name)).GetImpl();
    }
    static float Life(CLevelImpl& level, const char* name) { return Entity(level, name).mState.GetLife(); }
    // A vehicle of the template text, set up at `pose`; the text lives as
    // long as the fixture (the vehicle keeps locks on it).
    dtl::CRefPtr<CVehicle> Vehicle(const std::string& keys, const GPosQuat<float>& pose) {
        mVehicleKeys.emplace_back(new guitest::TextRes(keys));
        dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
        vehicle->Load(mVehicleKeys.back()->Root());
        vehicle->Init(TEntityName("vehicle"), pose);
        return vehicle;
    }
    // The newest live effect of that name, null when none.
    static const CFXManager::TActiveEffect* Newest(const CFXManager& fx, const char* name) {
        const CFXManager::TActiveEffect* found = nullptr;
        for (uint32_t id = 1; id < 4096; ++id) {
            const CFXManager::TActiveEffect* e = CFXManagerProbe(fx).GetEffect(id);
            if (e != nullptr && e->mName == CFXManager::TName(name)) found = e;
        }
        return found;
    }
    // The own effects of the text of the next level made within the
    // scope's life, which builds their tracers.
    struct LevelEffects {
        LevelEffects(WeaponFireLevel& fixture, const char* text) : mText(text) {
            fixture.mNextLevelEffects.push_back(mText.Root());
        }
        guitest::TextRes mText;
    };
    void TearDown() override {
        if (mLevel != nullptr) {
            mLevel->GetWeaponTable()->Clear();
        }
        LevelFixture::TearDown();
    }
    std::unique_ptr<guitest::TextRes> mWeapons;
    std::vector<std::unique_ptr<guitest::TextRes>> mVehicleKeys;
    // Enemies' damage is divided by the difficulty's health factor.
    float mHealth = 1.0f;
};

// Each shot along one axis from the player's body: damage by the distance
// factor, a wall takes the bullet, a miss is counted and recorded at the full
// range.
TEST_F(WeaponFireLevel, InstantRaysScaleDamageByDistanceAndStopAtWalls) {
    CLevelImpl& level = Level(Enemy("near", 3, 0) + Enemy("mid", 0, 12.5f) + Enemy("walled", -10, 0) +
                              Enemy("far", 0, -25));
    AddWall(level, GVec3<float>(-5.0f, 0.0f, 0.0f), GVec3<float>(0.2f, 3.0f, 3.0f));
    CWeapon& rifle = Arm(level, "me", ".class assault .damage 40 .distance 5 .max_distance 20 .minimum_damage_factor 0.2");
    CEntityImpl& me = Entity(level, "me");
    const GVec3<float> from = me.mState.GetShootOrigin();
    const float lives[] = {Life(level, "near"), Life(level, "mid"), Life(level, "walled"), Life(level, "far")};
    const struct {
        const char* name;
        GVec3<float> direction;
        bool hit;
        float lowShare, highShare;  // of 40
    } cases[] = {
        {"near", {1, 0, 0}, true, 1.0f, 1.0f},
        // 12.2 to the capsule: 0.2 + 0.8 (1 - 7.2 / 15), about 0.62.
        {"mid", {0, 1, 0}, true, 0.55f, 0.68f},
        {"walled", {-1, 0, 0}, false, 0.0f, 0.0f},
        {"far", {0, -1, 0}, false, 0.0f, 0.0f},
    };
    progresstest::StatsBinding stats;
    stats.Stats().OnMissionStart(eLoadNewGame, CStatsProvider::TStr("fire"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const float shots = stats.Real("stat_sp_shoots");
        const float misses = stats.Real("stat_sp_misses");
        level.GetHearing().ResetShots();
        EXPECT_EQ(rifle.Shoot(me, from + cases[i].direction * 10.0f, level, false), cases[i].hit);
        const float lost = (lives[i] - Life(level, cases[i].name)) * mHealth;
        EXPECT_GE(lost, cases[i].lowShare * 40.0f - 1e-3f);
        EXPECT_LE(lost, cases[i].highShare * 40.0f + 1e-3f);
        EXPECT_EQ(stats.Real("stat_sp_shoots"), shots + 1.0f) << "the player's shot is counted";
        EXPECT_EQ(stats.Real("stat_sp_misses"), misses + (cases[i].hit ? 0.0f : 1.0f));
    }
    // A remote shot shows itself but hurts nobody.
    const float before = Life(level, "near");
    EXPECT_TRUE(rifle.Shoot(me, from + GVec3<float>(10, 0, 0), level, true));
    EXPECT_EQ(Life(level, "near"), before);
}

// A bullet into the level's geometry, whose rays carry no surface material,
// makes the impact of the material its name gives (the packaged table's
// stone for "wall", wood for "cover"), and none for a name no material
// claims.
TEST_F(WeaponFireLevel, AWorldHitWithoutARayMaterialMakesTheImpactOfItsGeometrysMaterial) {
    const struct {
        const char* name;
        const char* impact;  // null: neither
    } cases[] = {{"wall_ahead", "impact_stone"}, {"cover_ahead", "impact_wood"}, {"crate_ahead", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level("", eLoadNewGame,
                                  std::string(".") + c.name + " { .pos <5. 0. 1.> .shape { .box { .sizes <0.2 3. 3.> } } }");
        CWeapon& rifle = Arm(level, "me", ".class assault .max_distance 30 .bullet_impact high");
        CEntityImpl& me = Entity(level, "me");
        CFXManager& fx = *level.GetFX();
        fx.KillAllEffects();
        const GVec3<float> from = me.mState.GetShootOrigin();
        EXPECT_FALSE(rifle.Shoot(me, from + GVec3<float>(10.0f, 0.0f, 0.0f), level, false)) << "no entity hit";
        for (const char* impact : {"impact_stone", "impact_wood"}) {
            const CFXManager::TActiveEffect* started = Newest(fx, impact);
            const bool expected = c.impact != nullptr && std::string(c.impact) == impact;
            ASSERT_EQ(started != nullptr, expected) << impact;
            if (started != nullptr) {
                EXPECT_NEAR(started->mPosition.x, 4.8f, 1e-3f) << "on the box's face";
            }
        }
        fx.KillAllEffects();
    }
}

// Shots at the campaign levels' floors, from the player's shoot origin out
// to 30 m in every direction: every one that meets the floor makes the
// floor's stone impact there, whether its ray met the ground mesh or the
// level's floor plane in the same surface.
TEST_F(WeaponFireLevel, EveryShotAtACampaignFloorMakesTheFloorsImpact) {
    for (const char* file : {"levels/arena/arena.bin", "levels/village/village.bin", "levels/convoy/convoy.bin",
                             "levels/fortress/fortress.bin"}) {
        SCOPED_TRACE(file);
        CLevel handle = CLevel::CreateLevel(*mEngine, CEngineProbe(*mEngine).GetHudResources(), resFileId(file), eLoadNewGame);
        for (int calls = 0; calls < 1000 && !handle.IsNull() && !handle->LoadStep(); ++calls) {
        }
        ASSERT_FALSE(handle.IsNull());
        CLevelImpl& level = *handle.Get();
        CEntityImpl* me = level.GetPlayerEntity();
        ASSERT_NE(me, nullptr);
        CWeapon& rifle = Arm(level, me->mName.GetText(), ".class assault .max_distance 60");
        CFXManager& fx = *level.GetFX();
        // The shots leave at a standing player's eye, 1.65 above his feet.
        const GVec3<float> body = me->mState.GetPhyPosQuat().mPos;
        const GVec3<float> feet(body.x, body.y, body.z - me->mState.GetPhy2Floor());
        const GVec3<float> from(feet.x, feet.y, feet.z + 1.65f);
        me->mState.SetShootOrigin(eShootOriginPoint, from);
        uint32_t floorShots = 0, impacts = 0;
        for (int step = 0; step < 240; ++step) {
            const float yaw = float(step) * 0.61803f * 6.2831853f;
            const float reach = 2.0f + float(step % 29);
            const GVec3<float> target(from.x + std::cos(yaw) * reach, from.y + std::sin(yaw) * reach, feet.z);
            TTraceRayParameters sight;
            TTraceRayResults seen;
            rifle.TraceShootRay(*me, me->mState.GetShootOrigin(), target, GVec3<float>(0.0f, 0.0f, 0.0f), false, level,
                                sight, seen);
            // Not a wall's or a house's face, nor the bottom of one.
            if (!seen.hit || seen.entity || std::fabs(seen.point.z - feet.z) > 1e-3f || seen.normal.z < 0.99f) continue;
            ++floorShots;
            fx.KillAllEffects();
            rifle.Shoot(*me, target, level, false);
            const CFXManager::TActiveEffect* impact = Newest(fx, "impact_stone");
            if (impact != nullptr && std::fabs(impact->mPosition.z - feet.z) < 0.02f) ++impacts;
        }
        EXPECT_GT(floorShots, 40u) << "many shots reach the floor";
        EXPECT_EQ(impacts, floorShots) << "each shot at the floor makes its impact";
        fx.KillAllEffects();
        level.GetWeaponTable()->Clear();
        handle.End();
    }
}

// The spread: three draws after the player's crosshair noise, each component
// within the dispersion, added to the unit direction before the range scales
// it; the same seed draws the same end point.
TEST_F(WeaponFireLevel, DispersionDrawsInOrderAndRepeatsForOneSeed) {
    CLevelImpl& level = Level("");
    CWeapon& rifle = Arm(level, "me", ".class assault .max_distance 30 .dispersion 0.2 .dispersion_player 0.1"
                                      " .target_fire_dispersion 0.5");
    CEntityImpl& me = Entity(level, "me");
    const GVec3<float> from = me.mState.GetShootOrigin();
    const GVec3<float> target = from + GVec3<float>(0.0f, -10.0f, 0.0f);
    std::vector<TTraceRayParameters> seen;
    for (int run = 0; run < 2; ++run) {
        level.GetLogicRandom().Seed(1234);
        EXPECT_FALSE(rifle.Shoot(me, target, level, false));
        numeric::CAdditiveRandom oracle(1234);
        const float noise = 0.5f * (float(oracle.Next31()) * (1.0f / 2147483648.0f));
        EXPECT_FLOAT_EQ(rifle.mCrosshairNoise, noise) << "the crosshair's draw comes first";
        float r[3];
        for (float& x : r) {
            x = float(oracle.Next31()) * (1.0f / 2147483648.0f);
        }
        EXPECT_EQ(level.GetLogicRandom(), oracle) << "the level's generator drew the four";
        const float d = 0.1f;
        const GVec3<float> spread(2 * d * r[0] - d, 2 * d * r[1] - d, 2 * d * r[2] - d);
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(std::fabs(spread[k]), d);
        }
        TTraceRayParameters query;
        TTraceRayResults result;
        EXPECT_FALSE(rifle.TraceShootRay(me, from, target, spread, false, level, query, result));
        const GVec3<float> expected = from + (GVec3<float>(0, -1, 0) + spread) * 30.0f;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(query.origin[k] + query.ray[k], expected[k], 1e-4);
        }
        seen.push_back(query);
    }
    EXPECT_EQ(seen[0].ray.x, seen[1].ray.x);
    EXPECT_EQ(seen[0].ray.z, seen[1].ray.z);
    // Without dispersion no number is drawn but the crosshair's.
    CWeapon& steady = Arm(level, "me", ".class assault .max_distance 30");
    level.GetLogicRandom().Seed(99);
    steady.Shoot(me, target, level, false);
    numeric::CAdditiveRandom one(99);
    one.Next31();
    EXPECT_EQ(level.GetLogicRandom(), one);
}

TEST_F(WeaponFireLevel, KnifeHurtsTheAwareTargetOnly) {
    CLevelImpl& level = Level(Enemy("foe", 1, 0));
    CWeapon& knife = Arm(level, "me", ".class knife .damage 30");
    CEntityImpl& me = Entity(level, "me");
    const float life = Life(level, "foe");
    EXPECT_FALSE(knife.Shoot(me, GVec3<float>(1, 0, 0), level, false)) << "no aware target";
    EXPECT_EQ(Life(level, "foe"), life);
    me.mAwareness.SetTarget(level.GetEntities().Find(TEntityName("foe")));
    EXPECT_FALSE(knife.Shoot(me, GVec3<float>(1, 0, 0), level, false)) << "hurt, not killed";
    EXPECT_NEAR((life - Life(level, "foe")) * mHealth, 30.0f, 1e-3);
    Entity(level, "foe").mState.SetLife(10.0f);
    EXPECT_TRUE(knife.Shoot(me, GVec3<float>(1, 0, 0), level, false));
    EXPECT_FALSE(Life(level, "foe") > 0.0f);
}

// A remote player's copy shows the shots its animations fire at its aware
// target, and hurts nobody (its device tells of its hits); an ally's same
// shots hurt.
TEST_F(WeaponFireLevel, ARemotePlayersCopyFiresAtItsTargetAndHurtsNobody) {
    const struct {
        const char* keys;
        const char* what;
    } weapons[] = {{".class assault .max_distance 30 .damage 30 .damage_player 30", "a rifle"},
                   {".class knife .damage 30", "a knife"}};
    for (const auto& weapon : weapons) {
        for (const char* type : {"network_player", "ally"}) {
            CLevelImpl& level = Level(Enemy("shooter", 1, 0, type) + Enemy("foe", 2, 0));
            CWeapon& held = Arm(level, "shooter", weapon.keys);
            CEntityImpl& shooter = Entity(level, "shooter");
            CEntityImpl& foe = Entity(level, "foe");
            shooter.mAwareness.SetTarget(level.GetEntities().Find(TEntityName("foe")));
            const float life = foe.mState.GetLife();
            held.Shoot(shooter, &foe, level);
            const bool remote = std::string(type) == "network_player";
            EXPECT_EQ(foe.mState.GetLife() == life, remote) << weapon.what << " of a " << type;
        }
    }
}

// The cone from the player along +x: full damage to "distance", none at the
// range or behind a wall; the pick-up and whatever lies outside are spared.
TEST_F(WeaponFireLevel, ShotgunHitsEveryEntityOfItsCone) {
    CLevelImpl& level = Level(Enemy("close", 3, 0) + Enemy("half", 8, 0.2f) + Enemy("edge", 12.55f, 0) +
                              Enemy("aside", 5, 5) + Enemy("walled", 6, -0.3f) + Enemy("item", 4, 0.3f, "pickup_item"));
    AddWall(level, GVec3<float>(4.5f, -0.2f, 0.0f), GVec3<float>(0.1f, 0.15f, 3.0f));
    CWeapon& shotgun = Arm(level, "me", ".class shotgun .damage 50 .distance 4 .max_distance 12.5");
    CEntityImpl& me = Entity(level, "me");
    const char* names[] = {"close", "half", "edge", "aside", "walled"};
    std::vector<float> lives;
    for (const char* n : names) {
        lives.push_back(Life(level, n));
    }
    const GVec3<float> from = me.mState.GetShootOrigin();
    EXPECT_TRUE(shotgun.Shoot(me, from + GVec3<float>(10, 0, 0), level, false));
    auto lost = [&](size_t i) { return (lives[i] - Life(level, names[i])) * mHealth; };
    EXPECT_NEAR(lost(0), 50.0f, 1e-3) << "within distance";
    EXPECT_GT(lost(1), 0.0f);
    EXPECT_LT(lost(1), 50.0f);
    EXPECT_NEAR(lost(2), 0.0f, 1.0f) << "at the range";
    EXPECT_EQ(lost(3), 0.0f) << "outside the cone";
    EXPECT_EQ(lost(4), 0.0f) << "behind the wall";
}

// A blast at the shooter's shoot origin: full inside the inner radius, none
// beyond the outer; remote, it hurts nobody and counts as a hit.
TEST_F(WeaponFireLevel, ExplosionDamagesWithinItsRadii) {
    CLevelImpl& level = Level(Enemy("inside", 1.5f, 0) + Enemy("between", 0, 4) + Enemy("beyond", -7, 0));
    CWeapon& blast = Arm(level, "me", ".class explosion .damage 60 .distance 2 .max_distance 6");
    CEntityImpl& me = Entity(level, "me");
    const char* names[] = {"inside", "between", "beyond"};
    std::vector<float> lives;
    for (const char* n : names) {
        lives.push_back(Life(level, n));
    }
    EXPECT_TRUE(blast.Shoot(me, GVec3<float>(0, 0, 1), level, true));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Life(level, names[i]), lives[i]) << "remote: " << names[i];
    }
    EXPECT_FALSE(blast.Shoot(me, GVec3<float>(0, 0, 1), level, false)) << "nobody killed";
    const float full = lives[0] - Life(level, "inside");
    EXPECT_GT(full, 0.0f);
    EXPECT_GT(lives[1] - Life(level, "between"), 0.0f);
    EXPECT_LT(lives[1] - Life(level, "between"), full);
    EXPECT_EQ(Life(level, "beyond"), lives[2]);
    Entity(level, "inside").mState.SetLife(1.0f);
    EXPECT_TRUE(blast.Shoot(me, GVec3<float>(0, 0, 1), level, false)) << "a kill is a hit";
}

// A grenade leaves 1.8 above the floor and 0.25 back along its launch; a
// template that makes no entity is a miss.
TEST_F(WeaponFireLevel, ProjectilesAreLaunchedAsEntities) {
    CLevelImpl& level = Level("");
    CWeapon& launcher = Arm(level, "me", ".class grenade_launcher .speed 0.8 .timetolive 2"
                                         " .projectile { .name shell .type enemy .geometry { .radius 0.1 .height 0.2 } }");
    CEntityImpl& me = Entity(level, "me");
    const uint32_t before = level.GetEntityCount();
    const GVec3<float> from = me.mState.GetShootOrigin();
    EXPECT_TRUE(launcher.Shoot(me, from + GVec3<float>(10, 0, 0), level, false));
    ASSERT_EQ(level.GetEntityCount(), before + 1);
    CEntityImpl* shell = level.GetEntities().First();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->mType, eEntityPlayerProjectile);
    EXPECT_EQ(shell->mState.GetLife(), 1000.0f);
    EXPECT_NEAR(shell->mState.GetPhyPosQuat().mPos.x, from.x - 0.25f, 1e-4);
    EXPECT_EQ(shell->mState.GetDamageCreditId(), me.mId);
    CWeapon& dud = Arm(level, "me", ".class rocket");
    EXPECT_FALSE(dud.Shoot(me, from + GVec3<float>(10, 0, 0), level, false)) << "no projectile template";
    EXPECT_EQ(level.GetEntityCount(), before + 1);
}

// A launched projectile burns its weapon's fuse in whole ticks, at least one:
// a fuse shorter than a tick still goes off by fuse; none at all is a contact
// fuse of 150 ticks.
TEST_F(WeaponFireLevel, ALaunchedProjectilesFuseIsWholeTicksAndAtLeastOne) {
    const struct {
        const char* timeToLive;
        uint32_t ticks;
        bool onContact;
    } cases[] = {{"0.001", 1, false}, {"0.02", 1, false}, {"0.0333", 1, false}, {"0.034", 1, false},
                 {"0.05", 1, false},  {"0.067", 2, false}, {"0.7", 21, false},    {"2", 60, false},
                 {"0", 150, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeToLive);
        CLevelImpl& level = Level("");
        CWeapon& launcher =
            Arm(level, "me", std::string(".class grenade_launcher .speed 0.8 .timetolive ") + c.timeToLive +
                                 " .projectile { .name shell .type enemy .geometry { .radius 0.1 .height 0.2 } }");
        CEntityImpl& me = Entity(level, "me");
        ASSERT_TRUE(launcher.Shoot(me, me.mState.GetShootOrigin() + GVec3<float>(10, 0, 0), level, false));
        const auto* fuse = dynamic_cast<const CProjectileController*>(level.GetEntities().First()->mController);
        ASSERT_NE(fuse, nullptr);
        EXPECT_EQ(fuse->mTicksLeft, c.ticks);
        EXPECT_EQ(fuse->mFuseTicks, c.ticks);
        EXPECT_EQ(fuse->mExplodeOnContact, c.onContact);
        const dtl::CRefPtr<IEntityPuppeteer> flight = level.GetEntities().First()->GetPuppeteerByType(ePuppeteerProjectile);
        ASSERT_TRUE(flight);
        EXPECT_EQ(static_cast<const CProjectilePuppeteer*>(flight.Get())->mStopOnContact, c.onContact);
    }
}

// A projectile the player launches is the player's shot of the launcher
// (what a script's wait for that weapon and the listeners' sounds read), not
// only of the blast it sets off later.
TEST_F(WeaponFireLevel, APlayersProjectileLaunchIsRecordedAsTheLaunchersShot) {
    const char* const projectile = " .projectile { .name shell .type enemy .geometry { .radius 0.1 .height 0.2 } }";
    for (const char* keys : {".class rocket .direct_trajectory true .speed 0.8 .timetolive 2",
                             ".class grenade_launcher .speed 0.8 .timetolive 2"}) {
        SCOPED_TRACE(keys);
        CLevelImpl& level = Level("");
        CWeapon& launcher = Arm(level, "me", std::string(keys) + projectile);
        level.GetHearing().ResetShots();
        CEntityImpl& me = Entity(level, "me");
        ASSERT_TRUE(launcher.Shoot(me, me.mState.GetShootOrigin() + GVec3<float>(10, 0, 0), level, false));
        EXPECT_EQ(level.GetHearing().GetPlayerShot().weaponIndex, level.GetWeaponTable()->GetWeaponTemplateIndex(TEntityName("w")));
        EXPECT_EQ(level.GetHearing().GetPlayerShot().shooterType, eEntityPlayer);
    }
}

// The player's aim-assist target: a ray through its head sphere that gets
// there before the wall it hits is a headshot on the target at its head; a
// head behind the wall, or no target held, leaves the wall's hit.
TEST_F(WeaponFireLevel, AimAssistTargetTakesTheHeadshotBeforeTheWall) {
    CLevelImpl& level = Level(Enemy("foe", 10, 0));
    CEntityImpl& me = Entity(level, "me");
    CEntityImpl& foe = Entity(level, "foe");
    auto* controller = dynamic_cast<CPlayerController*>(me.mController);
    ASSERT_NE(controller, nullptr);
    const GVec3<float> from = me.mState.GetShootOrigin();
    // A head beside the body, so that the ray through it misses the capsule.
    const GVec3<float> wanted(10.0f, 1.0f, from.z);
    gfxScnObj body = gr4test::MakeSceneObject("body");
    gfxScnObj head = gr4test::MakeSceneObject("head");
    body.GetFrame().Link(head.GetFrame());
    head.GetFrame().SetPos(wanted - GVec3<float>(0.13f, 0.0f, 0.0f));
    foe.mState.SetGfxScnObj(eMeshCharacter, body);
    ASSERT_TRUE(foe.mState.HasHead());
    const GVec3<float> at = foe.mState.GetHeadPosition();
    ASSERT_NEAR(Length(at - wanted), 0.0f, 1e-5f);
    CWeapon& rifle = Arm(level, "me", ".class assault .damage 10 .headshot_multiplier 3 .distance 40"
                                      " .max_distance 40 .max_distance_player 40 .distance_player 40");
    const struct {
        const char* name;
        bool held;
        float wallX;
        bool headshot;
    } cases[] = {
        {"held, the wall behind the head", true, 15.0f, true},
        {"no target held", false, 15.0f, false},
        {"held, the wall before the head", true, 5.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddWall(level, GVec3<float>(c.wallX, 0.0f, 0.0f), GVec3<float>(0.2f, 4.0f, 4.0f));
        controller->mAutoAimTarget = c.held ? CEntity(&foe) : CEntity();
        TTraceRayParameters query;
        TTraceRayResults result;
        EXPECT_TRUE(rifle.TraceShootRay(me, from, at, GVec3<float>(0, 0, 0), false, level, query, result));
        EXPECT_EQ(result.headHit, c.headshot);
        EXPECT_EQ(result.entity.GetImpl(), c.headshot ? &foe : nullptr);
        const float reach = Length(at - query.origin) / Length(query.ray);
        if (c.headshot) {
            EXPECT_NEAR(result.fraction, reach, 1e-5f);
            EXPECT_NEAR(Length(result.point - at), 0.0f, 1e-5f);
        } else {
            EXPECT_NE(result.fraction, reach);
        }
        // The shot itself: the headshot multiplier's damage, or none.
        const float life = foe.mState.GetLife();
        EXPECT_EQ(rifle.Shoot(me, at, level, false), c.headshot);
        EXPECT_NEAR((life - foe.mState.GetLife()) * mHealth, c.headshot ? 30.0f : 0.0f, 1e-3f);
    }
    // The level's removal of the target clears the controller's handle and
    // its aim candidates, so that no later aim chooses it again; the next
    // shot meets the wall.
    controller->mAutoAimTarget = CEntity(&foe);
    controller->ClearAimCandidates();
    controller->mAimCandidates.emplace_back(1.0f, CPlayerController::TAutoAimTarget{CEntity(&foe), 1.0f, 100.0f});
    level.RemoveEntity(&foe);
    EXPECT_FALSE(controller->mAutoAimTarget);
    EXPECT_TRUE(controller->mAimCandidates.empty());
    bool clear = false;
    EXPECT_FALSE(controller->EvaluateBestCandidate(me.mAwareness, nullptr, &clear));
    CEntity(&foe).Delete();
    EXPECT_FALSE(rifle.Shoot(me, at, level, false));
}

// An ally's shot at a mark goes to the centre of an active bullseye
// that takes it (any class, or a listed shooter whatever its weapon) and is
// counted there; a bullseye for another class, and the player's own shot,
// keep their aim.
TEST_F(WeaponFireLevel, ActiveBullseyeTakesTheShotsItAffects) {
    CLevelImpl& level = Level(Enemy("gunner", -6, 0, "ally") + Enemy("mark", 6, 0) + Enemy("dummy", 0, 8));
    CLogicMap& map = level.GetLogicMap();
    map.AddArea(AREA_BULLSEYE, TLogicStr("bullseye_post"), GPosQuat<float>(GVec3<float>(0, 8, 1), numeric::TQuaternion<float>(0, 0, 0, 1)),
                GVec3<float>(1, 1, 1));
    const char* rifleKeys = ".class assault .damage 10 .damage_player 10 .dispersion 0 .dispersion_player 0"
                            " .distance 30 .max_distance 30 .distance_player 30 .max_distance_player 30";
    CEntityImpl& gunner = Entity(level, "gunner");
    CEntityImpl& me = Entity(level, "me");
    CEntityImpl& mark = Entity(level, "mark");
    CEntityImpl& dummy = Entity(level, "dummy");
    const struct {
        const char* name;
        bool playerShoots;
        bool active;
        std::vector<EWeaponClass> classes;
        std::vector<TLogicStr> shooters;
        bool redirected;
    } cases[] = {
        {"no bullseye", false, false, {}, {}, false},
        {"any class", false, true, {}, {}, true},
        {"rockets only", false, true, {eWeaponClassRocket}, {}, false},
        {"the gunner listed, rockets only", false, true, {eWeaponClassRocket}, {TLogicStr("gunner")}, true},
        {"the player's shot", true, true, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map.mBullseyeAreas.clear();
        if (c.active) {
            map.SetBullseyeActive(TLogicStr("bullseye_post"), c.classes, c.shooters, -1, 1);
            ASSERT_TRUE(map.IsBullseyeActive(TLogicStr("bullseye_post")));
        }
        CEntityImpl& shooter = c.playerShoots ? me : gunner;
        CWeapon& rifle = Arm(level, c.playerShoots ? "me" : "gunner", rifleKeys);
        mark.mState.SetLife(100.0f);
        dummy.mState.SetLife(100.0f);
        GVec3<float> aim = mark.mState.GetPhyPosQuat().mPos;
        aim.z = shooter.mState.GetShootOrigin().z;
        EXPECT_TRUE(rifle.Shoot(shooter, aim, level, false));
        EXPECT_EQ(dummy.mState.GetLife() < 100.0f, c.redirected) << "the post's dummy";
        EXPECT_EQ(mark.mState.GetLife() < 100.0f, !c.redirected) << "the mark";
        EXPECT_EQ(map.IsBullseyeActive(TLogicStr("bullseye_post")), c.active && !c.redirected)
            << "a bullseye of one shot ends with the shot it takes";
    }
}

// A charge planted by the player shows its mesh in the level's scene and
// marks its area planted; the controller's countdown makes it about to
// explode; the detonator fires it only from its detonator area, the charges
// then exploded and their meshes gone.
TEST_F(WeaponFireLevel, C4IsPlantedThenDetonatedFromItsDetonatorArea) {
    CLevelImpl& level = Level("");
    // The group a level file's scenery comes in.
    level.GetGfxScene().CreateGroup(gfxScnFrame::TName("Scene"), res::CResRef(), true);
    CLogicMap& map = level.GetLogicMap();
    const numeric::TQuaternion<float> upright(0, 0, 0, 1);
    map.AddArea(AREA_C4, TLogicStr("C4_Bridge1"), GPosQuat<float>(GVec3<float>(5, 0, 1), upright), GVec3<float>(1, 1, 1));
    TArea* detonator = map.AddArea(AREA_DETONATOR, TLogicStr("C4_BridgeDetonator"),
                                   GPosQuat<float>(GVec3<float>(0, 0, 1), upright), GVec3<float>(1, 1, 1));
    map.ConnectC4Areas();
    CEntityImpl& me = Entity(level, "me");
    guitest::TextRes charges("{ .class c4_explosive .firstperson { .weaponmesh @\"levels/arena/arena_scene.bin\" } }");
    guitest::TextRes trigger("{ .class c4_detonator }");
    dtl::CRefPtr<CWeapon> charge(new CWeapon());
    charge->Load(charges.Root(), level.GetGfxManager());
    dtl::CRefPtr<CWeapon> detonate(new CWeapon());
    detonate->Load(trigger.Root(), level.GetGfxManager());
    const TLogicStr bridge("C4_Bridge1");
    ASSERT_EQ(map.GetC4AreaState(bridge), uint32_t(CLogicMap::eC4Empty));

    me.mAwareness.SetC4AreaName(TEntityName("C4_Bridge1"));
    EXPECT_FALSE(charge->Shoot(me, GVec3<float>(5, 0, 0), level, false)) << "planting is no hit";
    EXPECT_EQ(map.GetC4AreaState(bridge), uint32_t(CLogicMap::eC4Planted));
    const std::vector<gfxScnObj>& placed = CFXManagerProbe(*level.GetFX()).GetC4Objects();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].GetName(), gfxScnFrame::TName("c4_explosive"));
    EXPECT_FALSE(placed[0].GetParentGroup().IsEmpty()) << "in the level's scene";

    // The player controller's countdown, as its detonation starts.
    map.SetC4AreaState(bridge, CLogicMap::eC4Ready);
    EXPECT_FALSE(detonate->Shoot(me, GVec3<float>(5, 0, 0), level, false));
    EXPECT_EQ(map.GetC4AreaState(bridge), uint32_t(CLogicMap::eC4Ready)) << "outside the detonator area: nothing";
    EXPECT_EQ(CFXManagerProbe(*level.GetFX()).GetC4Objects().size(), 1u);

    me.mAwareness.GetCurrentAreas().push_back(detonator);
    EXPECT_FALSE(detonate->Shoot(me, GVec3<float>(5, 0, 0), level, false)) << "detonating is no hit";
    EXPECT_EQ(map.GetC4AreaState(bridge), uint32_t(CLogicMap::eC4Detonated));
    EXPECT_TRUE(map.IsDetonatorFired(TLogicStr("C4_BridgeDetonator")));
    EXPECT_TRUE(CFXManagerProbe(*level.GetFX()).GetC4Objects().empty());
    me.mAwareness.GetCurrentAreas().clear();
}

// In a match level each class's local shot tells the match what it must
// know: a ray or a cone where it ended, a launch with its velocity and
// whether it is no hand grenade, a blast where it went off; the blade and
// remote shots tell nothing.
// What a match would hear, as lines: "NotifyShoot <shooter> x y z",
// "NotifyProjectileCreated <template> <projectile> vx vy vz <0|1>",
// "NotifyProjectileExplosion <shooter> x y z".
class RecordedShots : public IShotListener {
public:
    explicit RecordedShots(CLevelImpl& level) : mLevel(level) { mLevel.SetShotListener(this); }
    ~RecordedShots() override { mLevel.SetShotListener(nullptr); }
    void OnShoot(uint32_t shooter, const GVec3<float>& at) override {
        mCalls.push_back("NotifyShoot " + std::to_string(shooter) + Point(at));
    }
    void OnProjectileCreated(int32_t templateIndex, uint32_t projectile, const GVec3<float>& velocity,
                             bool notGrenade) override {
        mCalls.push_back("NotifyProjectileCreated " + std::to_string(templateIndex) + " " + std::to_string(projectile) +
                         Point(velocity) + (notGrenade ? " 1" : " 0"));
    }
    void OnProjectileExplosion(uint32_t shooter, const GPosQuat<float>& at) override {
        mCalls.push_back("NotifyProjectileExplosion " + std::to_string(shooter) + Point(at.mPos));
    }
    static std::string Point(const GVec3<float>& p) {
        char text[96];
        std::snprintf(text, sizeof text, " %.3f %.3f %.3f", double(p.x), double(p.y), double(p.z));
        return text;
    }
    std::vector<std::string> mCalls;

private:
    CLevelImpl& mLevel;
};

TEST_F(WeaponFireLevel, MatchNotificationsPerClass) {
    CLevelImpl& level = Level(Enemy("foe", 5, 0), eLoadMultiplayer);
    ASSERT_TRUE(level.IsMultiplayer());
    ASSERT_EQ(level.GetShotListener(), nullptr) << "no match is running";
    RecordedShots recorded(level);
    CEntityImpl& me = Entity(level, "me");
    me.mAwareness.SetTarget(level.GetEntities().Find(TEntityName("foe")));
    const std::string shell = " .projectile { .name shell .type enemy .geometry { .radius 0.1 .height 0.2 } }";
    const struct {
        const char* name;
        std::string keys;
        bool remote;
        const char* call;  // the one recorded call's start; empty: none
        const char* tail;  // its end
    } cases[] = {
        {"assault", ".class assault .max_distance_player 30", false, "NotifyShoot ", ""},
        {"shotgun", ".class shotgun .max_distance_player 12", false, "NotifyShoot ", ""},
        {"rocket", ".class rocket .direct_trajectory true .speed 1" + shell, false, "NotifyProjectileCreated 0 ", " 1"},
        {"grenade", ".class grenade .speed 0.5" + shell, false, "NotifyProjectileCreated 0 ", " 0"},
        {"explosion", ".class explosion .damage 1 .distance 1 .max_distance 2", false, "NotifyProjectileExplosion ", ""},
        {"knife", ".class knife .damage 1", false, "", ""},
        {"remote assault", ".class assault .max_distance_player 30", true, "", ""},
        {"remote explosion", ".class explosion .damage 1 .distance 1 .max_distance 2", true, "", ""},
    };
    const GVec3<float> at = me.mState.GetShootOrigin() + GVec3<float>(5, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWeapon& weapon = Arm(level, "me", c.keys);
        recorded.mCalls.clear();
        weapon.Shoot(me, c.name == std::string("explosion") ? GVec3<float>(0, 0, 1) : at, level, c.remote);
        const std::vector<std::string>& calls = recorded.mCalls;
        if (*c.call == 0) {
            EXPECT_TRUE(calls.empty()) << (calls.empty() ? "" : calls[0]);
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind(c.call, 0), 0u) << calls[0];
        const std::string tail = c.tail;
        EXPECT_EQ(calls[0].substr(calls[0].size() - tail.size()), tail) << calls[0];
    }
}

// A match's world listens to its own level's shots only, while its match
// runs: another level's shots and a level after its match reach nobody.
TEST_F(WeaponFireLevel, AMatchWorldHearsItsOwnLevelWhileItsMatchRuns) {
    CLevelImpl& level = Level(Enemy("foe", 5, 0), eLoadMultiplayer);
    CLevelImpl other(CLevel::TStr("other"));
    CScoreBoard board;
    CLevelMultiplayer match;
    {
        CLevelMatchWorld world(other, board, nullptr);
        EXPECT_EQ(other.GetShotListener(), nullptr) << "no match yet";
        world.SetMatch(&match);
        EXPECT_EQ(other.GetShotListener(), &world);
        EXPECT_EQ(level.GetShotListener(), nullptr) << "another level's match hears none of this one's shots";
        RecordedShots recorded(level);
        world.SetMatch(nullptr);
        EXPECT_EQ(level.GetShotListener(), &recorded) << "ending another level's match leaves this one's ear";
        EXPECT_EQ(other.GetShotListener(), nullptr);
        world.SetMatch(&match);
    }
    EXPECT_EQ(other.GetShotListener(), nullptr) << "the world goes with its ear";
    EXPECT_EQ(level.GetShotListener(), nullptr);
}

// A rider behind a gun shield, shot from the player along +x at chosen
// heights above its body: the arc stops what arrives inside it and outside
// the slit, with no damage and the material's impact on the shield's circle;
// the slit and the open sides let the shot through.
TEST_F(WeaponFireLevel, ShieldsStopShotsInsideTheArcAndOutsideTheSlit) {
    guitest::TextRes materials("{ .shield_armour { .boxName shield_armour .bulletImpactMax shield_sparks"
                               " .bulletImpactHigh shield_sparks .bulletImpact shield_sparks"
                               " .bulletImpactLow shield_sparks } }");
    CMaterialLibrary& library = CSingleton<CMaterialLibrary>::Get();
    if (library.GetMaterialID(CMaterialLibrary::TName("shield_armour")) < 0) {
        library.Load(materials.Root());
    }
    LevelEffects effects(*this, "{ .shield_sparks { } }");

    CLevelImpl& level = Level(Enemy("gunner", 10, 0));
    CWeapon& rifle = Arm(level, "me", ".class assault .damage 40 .distance 30 .max_distance 50");
    CEntityImpl& me = Entity(level, "me");
    CEntityImpl& gunner = Entity(level, "gunner");
    dtl::CRefPtr<CVehicle> gun =
        Vehicle("{ .shield true .shield_material shield_armour .hide_original_mesh false }", gunner.mState.GetPhyPosQuat());
    ASSERT_TRUE(gun->mShield);
    gunner.mState.SetVehicle(gun.Get());
    ASSERT_TRUE(gunner.mState.IsInVehicle());
    CShield& shield = *gun->mShield;
    CFXManager& fx = *level.GetFX();

    const GVec3<float> body = gunner.mState.GetPhyPosQuat().mPos;
    // Shots arrive from the gunner's -x side: yaw -pi/2 from its body.
    const float toward = Direction2Yaw(GVec3<float>(-1.0f, 0.0f, 0.0f));
    const struct {
        const char* name;
        float facing;  // relative to the shot's arrival yaw
        float height;  // above the body
        const char* material;
        bool stopped;
    } cases[] = {
        {"through the slit, straight ahead", 0.0f, 0.4f, "shield_armour", false},
        {"above the slit, straight ahead", 0.0f, 0.8f, "shield_armour", true},
        {"below the slit, straight ahead", 0.0f, 0.05f, "shield_armour", true},
        {"beside the slit, inside the arc", 0.5f, 0.4f, "shield_armour", true},
        {"beside the slit on the other side", -0.5f, 0.4f, "shield_armour", true},
        {"outside the arc", 0.6f, 0.8f, "shield_armour", false},
        {"from behind", 3.14159265f, 0.8f, "shield_armour", false},
        {"a material the library lacks", 0.0f, 0.8f, "no_such_material", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shield.mFacingYaw = ClampAngle(toward + c.facing);
        shield.mMaterial = TEntityName(c.material);
        gunner.mState.SetLife(100.0f);
        const GVec3<float> aim(body.x, body.y, body.z + c.height);
        EXPECT_EQ(rifle.Shoot(me, aim, level, false), !c.stopped) << "a stopped shot is no hit";
        EXPECT_EQ(gunner.mState.GetLife() < 100.0f, !c.stopped);
        EXPECT_NEAR(DiffAngles(shield.mLastImpactYaw, toward), 0.0f, 1e-3f) << "the shield was asked";
        const CFXManager::TActiveEffect* spark = Newest(fx, "shield_sparks");
        const bool sparked = spark != nullptr;
        EXPECT_EQ(sparked, c.stopped && std::string(c.material) == "shield_armour");
        if (sparked) {
            // On the shield's circle, 1.25 from the body toward the shooter,
            // at the hit's height.
            EXPECT_NEAR(spark->mPosition.x, body.x - 1.25f, 1e-3f);
            EXPECT_NEAR(spark->mPosition.y, body.y, 1e-3f);
            EXPECT_NEAR(spark->mPosition.z, body.z + c.height, 0.05f);
            EXPECT_NEAR(spark->mDirection.x, -1.0f, 1e-3f);
        }
        fx.KillAllEffects();
    }
    // A remote shot shows the impact and hurts nobody either way.
    shield.mFacingYaw = toward;
    shield.mMaterial = TEntityName("shield_armour");
    gunner.mState.SetLife(100.0f);
    EXPECT_FALSE(rifle.Shoot(me, GVec3<float>(body.x, body.y, body.z + 0.8f), level, true));
    EXPECT_NE(Newest(fx, "shield_sparks"), nullptr);
    EXPECT_EQ(gunner.mState.GetLife(), 100.0f);
    fx.KillAllEffects();
    gunner.mState.SetVehicle(nullptr);
}

// Pellets and blades that arrive inside a rider's shield arc, above the
// slit, are stopped like bullets; from behind they hurt.
TEST_F(WeaponFireLevel, ShieldsStopShotgunPelletsAndKnivesArrivingFromTheFront) {
    const struct {
        const char* name;
        const char* weapon;
        float facing;  // relative to the arrival yaw
        bool stopped;
    } cases[] = {
        {"shotgun from the front", ".class shotgun .damage 50 .distance 4 .max_distance 12.5", 0.0f, true},
        {"shotgun from behind", ".class shotgun .damage 50 .distance 4 .max_distance 12.5", 3.14159265f, false},
        {"knife from the front", ".class knife .damage 30", 0.0f, true},
        {"knife from the side", ".class knife .damage 30", 1.5707964f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level(Enemy("gunner", 3, 0));
        CWeapon& weapon = Arm(level, "me", c.weapon);
        CEntityImpl& me = Entity(level, "me");
        CEntityImpl& gunner = Entity(level, "gunner");
        dtl::CRefPtr<CVehicle> gun = Vehicle("{ .shield true .hide_original_mesh false }", gunner.mState.GetPhyPosQuat());
        gunner.mState.SetVehicle(gun.Get());
        ASSERT_TRUE(gunner.mState.IsInVehicle());
        gun->mShield->mFacingYaw = ClampAngle(Direction2Yaw(GVec3<float>(-1.0f, 0.0f, 0.0f)) + c.facing);
        me.mAwareness.SetTarget(level.GetEntities().Find(TEntityName("gunner")));
        const float life = gunner.mState.GetLife();
        weapon.Shoot(me, me.mState.GetShootOrigin() + GVec3<float>(3, 0, 0), level, false);
        EXPECT_EQ(gunner.mState.GetLife() < life, !c.stopped);
        gunner.mState.SetVehicle(nullptr);
    }
}

// A gun fired from a vehicle: the vehicle's suspension takes the kick, and a
// miss's trace leaves from the vehicle's muzzle frame as it moves; a hit's
// trace and a shot on foot are not linked.
TEST_F(WeaponFireLevel, AVehicleGunKicksItsSuspensionAndLinksItsMissesToTheMuzzle) {
    LevelEffects effects(*this, "{ .tracer { .timeToLive 0 .trace { .max_traces 4 .visible 1. .speed 0. } } }");
    CLevelImpl& level = Level(Enemy("target", 6, 0));
    CWeapon& gun = Arm(level, "me", ".class assault .damage 10 .max_distance 30 .player_effect tracer");
    CEntityImpl& me = Entity(level, "me");
    dtl::CRefPtr<CVehicle> tank =
        Vehicle("{ .suspension_shoot [ 0.3 0.1 ] .hide_original_mesh false }", me.mState.GetPhyPosQuat());
    const gfxScnObj muzzle = gr4test::MakeSceneObject("Helper_VH_FireA");
    CFXManager& fx = *level.GetFX();
    // The trace of the newest "tracer" effect.
    auto newestTrace = [&fx]() -> const CBulletTrace::TTrace* {
        const CFXManager::TActiveEffect* found = Newest(fx, "tracer");
        return found != nullptr && found->mTracer != nullptr ? found->mTracer->GetTrace(found->mTraceSlot) : nullptr;
    };
    const GVec3<float> from = me.mState.GetShootOrigin();
    const struct {
        const char* name;
        bool riding;
        GVec3<float> direction;
        bool linked;
    } cases[] = {
        {"a miss from the vehicle", true, {0, 1, 0}, true},
        {"a hit from the vehicle", true, {1, 0, 0}, false},
        {"a miss on foot", false, {0, 1, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        me.mState.SetVehicle(c.riding ? tank.Get() : nullptr);
        ASSERT_EQ(me.mState.IsInVehicle(), c.riding);
        // Boarding binds the meshes: the muzzle helper afterwards.
        tank->mSets[CVehicle::eSetNormal].mFrames[CVehicle::eRolePrimaryMuzzle] = muzzle.GetFrame();
        tank->mSuspensionResetPending = false;
        const GVec3<float> follower = tank->mSuspensionFollower;
        gun.Shoot(me, from + c.direction * 10.0f, level, false);
        // The third-person kick along the hull's heading.
        EXPECT_NEAR(Length(tank->mSuspensionFollower - follower), c.riding ? 0.3f : 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(Dot(tank->mSuspensionFollower - follower, Yaw2Direction(tank->mHeadingYaw))),
                    c.riding ? 0.3f : 0.0f, 1e-5f);
        const CBulletTrace::TTrace* trace = newestTrace();
        ASSERT_NE(trace, nullptr);
        EXPECT_EQ(trace->originFrame.Get() == muzzle.GetFrame().Get(), c.linked);
        EXPECT_EQ(trace->linkUpdates, c.linked ? 2 : 0);
        fx.KillAllEffects();
    }
    me.mState.SetVehicle(nullptr);
}

// Rockets and vehicles: a rider's rocket leaves from its barrel's end,
// "shoot_origin_offset" along the gun, and is held for its first physics
// step; an enemy's rocket keeps after a player whose vehicle runs on its
// animation, aimed at the same point of it.
TEST_F(WeaponFireLevel, RocketsLeaveFromTheBarrelAndFollowARailVehicle) {
    const char* const rocket = ".class rocket .direct_trajectory true .speed 0.8 .timetolive 2"
                               " .projectile { .name shell .type enemy .geometry { .radius 0.1 .height 0.2 } }";
    const struct {
        const char* name;
        const char* shooter;
        bool riding;         // the player rides the vehicle
        bool railVehicle;    // "vehicle_follows_animation"
        bool follows, held;  // the rocket's puppeteer
    } cases[] = {
        {"the player on foot", "me", false, false, false, false},
        {"the player riding", "me", true, false, false, true},
        {"an enemy at a player on rails", "gunner", true, true, true, false},
        {"an enemy at a player driving", "gunner", true, false, false, false},
        {"an enemy at a player on foot", "gunner", false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level(Enemy("gunner", 10, 0));
        CWeapon& launcher = Arm(level, c.shooter, rocket);
        CEntityImpl& me = Entity(level, "me");
        CEntityImpl& shooter = Entity(level, c.shooter);
        dtl::CRefPtr<CVehicle> tank =
            Vehicle(std::string("{ .shoot_origin_offset 2 .hide_original_mesh false .vehicle_follows_animation ") +
                        (c.railVehicle ? "true" : "false") + " }",
                    me.mState.GetPhyPosQuat());
        if (c.riding) {
            me.mState.SetVehicle(tank.Get());
        }
        // Unbound to meshes, the gun points along the hull's -y.
        const GVec3<float> gunWay = tank->GetActiveWeaponDirection();
        ASSERT_NEAR(gunWay.y, -1.0f, 1e-5f);
        const GVec3<float> from = shooter.mState.GetShootOrigin();
        const GVec3<float> aim = from + GVec3<float>(0.0f, -10.0f, 0.0f);
        ASSERT_TRUE(launcher.Shoot(shooter, aim, level, false));
        CEntityImpl* shell = level.GetEntities().First();
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(shell->mType == eEntityPlayerProjectile || shell->mType == eEntityAIProjectile);
        const dtl::CRefPtr<IEntityPuppeteer> flight = shell->GetPuppeteerByType(ePuppeteerProjectile);
        const auto* puppeteer = static_cast<const CProjectilePuppeteer*>(flight.Get());
        ASSERT_NE(puppeteer, nullptr);
        // 0.25 back along the launch from the barrel's end (2 along the gun)
        // for the rider, from the shoot origin otherwise.
        const bool barrel = c.riding && std::string(c.shooter) == "me";
        const GVec3<float> start = from + (barrel ? gunWay * 2.0f : GVec3<float>()) + GVec3<float>(0.0f, 0.25f, 0.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(shell->mState.GetPhyPosQuat().mPos[k], start[k], 1e-4f) << k;
        }
        EXPECT_NEAR(puppeteer->mVelocity.y, -0.8f, 1e-5f) << "toward the aimed point";
        EXPECT_EQ(puppeteer->mFollowPlayer, c.follows);
        EXPECT_EQ(puppeteer->mSkipMove, c.held);
        if (c.follows) {
            const GVec3<float> offset = aim - me.mState.GetPhyPosQuat().mPos;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(puppeteer->mFollowOffset[k], offset[k], 1e-5f) << k;
            }
        }
        me.mState.SetVehicle(nullptr);
    }
}

// A blast reaches a rider as a shot from its centre would: the shield facing
// the centre stops it above and below the slit; through the slit, from
// behind, beside the arc or on foot it hurts in full.
TEST_F(WeaponFireLevel, BlastsMeetARidersShieldFromTheirCentre) {
    const struct {
        const char* name;
        GVec3<float> offset;  // of the blast's centre from the rider's body
        bool riding;
        bool stopped;
    } cases[] = {
        {"in front, above the slit", {-2.0f, 0.0f, 1.0f}, true, true},
        {"in front, on the ground", {-2.0f, 0.0f, -0.8f}, true, true},
        {"in front, at the slit", {-2.0f, 0.0f, 0.4f}, true, false},
        {"behind", {2.0f, 0.0f, 1.0f}, true, false},
        {"beside, outside the arc", {0.0f, -2.0f, 1.0f}, true, false},
        {"in front, on foot", {-2.0f, 0.0f, 1.0f}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Level(Enemy("gunner", 10, 0));
        Arm(level, "me", ".class explosion .damage 30 .distance 3 .max_distance 6");
        CEntityImpl& gunner = Entity(level, "gunner");
        dtl::CRefPtr<CVehicle> gun = Vehicle("{ .shield true .hide_original_mesh false }", gunner.mState.GetPhyPosQuat());
        if (c.riding) {
            gunner.mState.SetVehicle(gun.Get());
        }
        gun->mShield->mFacingYaw = Direction2Yaw(GVec3<float>(-1.0f, 0.0f, 0.0f));
        TAreaDamage blast;
        blast.attackerId = Entity(level, "me").mId;
        blast.centre = gunner.mState.GetPhyPosQuat().mPos + c.offset;
        blast.innerRadius = 3.0f;
        blast.outerRadius = 6.0f;
        blast.damage = 30.0f;
        blast.playerDamage = 30.0f;
        const float life = gunner.mState.GetLife();
        std::vector<CEntity> damaged;
        level.GetBlasts().ApplyAreaDamage(blast, &damaged);
        EXPECT_NEAR((life - gunner.mState.GetLife()) * mHealth, c.stopped ? 0.0f : 30.0f, 1e-3f);
        EXPECT_EQ(damaged.size(), 1u) << "within the radius either way";
        gunner.mState.SetVehicle(nullptr);
    }
}

}  // namespace
