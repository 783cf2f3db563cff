/*
 * Checks what a level's rays hit and what they pass through. Small levels with hand-placed boxes
 * compare the traced points with distances worked out separately, and rows of soldiers show how
 * dead, sleeping, ignored and refused entities are treated. Visibility checks queued by the
 * entities are answered a tick at a time, which fixes their order. The last tests load the
 * packaged arena and shoot at its floor, walls, platform and cover. Levels made through the
 * fixture are reached by mLevel, while the arena is handed to the test, which must end it itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "scene/CMaterialLibrary.h"
#include "level/tests/LevelFixture.h"
#include "phy/phyAPI.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

using V3 = GVec3<float>;

// A pose at the point without rotation: (0, 0, 0, 1) is the identity quaternion.
GPosQuat<float> At(const V3& p) { return GPosQuat<float>(p, numeric::TQuaternion<float>(0, 0, 0, 1)); }

// The direction has to be of unit length: the sphere's formula relies on it, and only then are the
// results distances.
struct Ray {
    double o[3];
    double d[3];
};

// Closed-form entry distances in double, -1 for a miss.
double HitBox(const Ray& r, const double c[3], const double h[3]) {
    // Cuts the ray with the box's three pairs of faces, keeping the stretch [t0, t1] that lies
    // between all of them. With the centre at x = 10, a half size of 1 and a ray from x = 0.5
    // along +x, the first pair gives 8.5 to 10.5.
    double t0 = -1e300, t1 = 1e300;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces would divide by zero. It either runs outside them,
        // and misses, or stays between them and sets no limit.
        if (r.d[i] == 0.0) {
            if (std::fabs(r.o[i] - c[i]) > h[i]) {
                return -1.0;
            }
            continue;
        }
        double a = (c[i] - h[i] - r.o[i]) / r.d[i], b = (c[i] + h[i] - r.o[i]) / r.d[i];
        // Running towards the negative side, the ray meets the far face first, so the two are put
        // in order.
        if (a > b) {
            std::swap(a, b);
        }
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    // An empty stretch is a miss. So is a negative entry, where the ray starts inside the box or
    // has it behind.
    return t0 <= t1 && t0 >= 0.0 ? t0 : -1.0;
}

// Solves |w + t d| = radius for t and takes the smaller root, the entry. A negative root under the
// sign means the line passes by; a negative t means the sphere is behind or the ray starts in it,
// and both count as a miss.
double HitSphere(const Ray& r, const double c[3], double radius) {
    const double w[3] = {r.o[0] - c[0], r.o[1] - c[1], r.o[2] - c[2]};
    const double p = w[0] * r.d[0] + w[1] * r.d[1] + w[2] * r.d[2];
    const double disc = p * p - (w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - radius * radius);
    const double t = disc >= 0.0 ? -p - std::sqrt(disc) : -1.0;
    return t >= 0.0 ? t : -1.0;
}

// Meets the floor only on the way down; a level or rising ray counts as a miss. From a height of
// 0.75 to a floor at -5, a direction with z = -0.5 takes 5.75 / 0.5 = 11.5.
double HitFloor(const Ray& r, double z) { return r.d[2] < 0.0 ? (z - r.o[2]) / r.d[2] : -1.0; }

// A ray through a loaded level: a blocked one stops at `hit`, a free one
// reaches its end.
struct RayCase {
    const char* what;
    V3 origin;
    // The whole way from the origin, length included, not an end point or a unit direction.
    V3 ray;
    bool blocked;
    // Read for blocked rays only; the free ones leave it empty.
    V3 hit;
};

template <size_t N>
void ExpectRays(const CLevel& level, const RayCase (&cases)[N]) {
    // The level must be loaded and not null, since it is used without a check.
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTraceRayParameters params;
        params.origin = c.origin;
        params.ray = c.ray;
        const TTraceRayResults result = level->GetRays().TraceRay(params);
        EXPECT_EQ(result.hit, c.blocked) << result.point.x << ", " << result.point.y << ", " << result.point.z;
        // Compares the point only when a hit was both expected and found; otherwise the line above
        // has already told of the mismatch.
        if (c.blocked && result.hit) {
            EXPECT_NEAR(result.point.x, c.hit.x, 1e-3f);
            EXPECT_NEAR(result.point.y, c.hit.y, 1e-3f);
            EXPECT_NEAR(result.point.z, c.hit.z, 1e-3f);
        }
    }
}

class LevelRaysTest : public leveltest::LevelFixture {
protected:
    phyUniverse World() const { return mLevel->GetEntityPhyWorld(); }
    // Takes half sizes, so V3(1, 2, 3) is a box of 2 by 4 by 6. The default class has all bits set
    // and stops weapon and camera rays alike, as the class test below shows.
    phyGeom Box(const V3& centre, const V3& half, uint32_t cls = 0xFFFFFFFFu) {
        phyGeom g = World().CreateGeomBox(half, GPosQuat<float>(), GPosQuat<float>(), 0);
        g.SetPQ(At(centre));
        g.GetCOP().SetIntersectionClass(cls);
        mLevel->AddStaticGeom(g);
        return g;
    }
    // The packaged arena, loaded.
    CLevel LoadedArena() {
        CLevel level = CLevel::CreateLevel(*mEngine, CEngineProbe(*mEngine).GetHudResources(), resFileId("levels/arena/arena.bin"), eLoadNewGame);
        // Loads step by step until a step reports the end. The null test stands before the step,
        // so a level that could not be created is returned as it is, for the caller to check; the
        // limit of 100 keeps an endless load from hanging the test.
        for (int i = 0; i < 100 && !level.IsNull() && !level->LoadStep(); ++i) {
        }
        return level;
    }
    TTraceRayResults Trace(const V3& from, const V3& to, bool camera = false) const {
        TTraceRayParameters p;
        p.origin = from;
        // The tracer wants a vector, not an end point, so a fraction of 1 in the result stands for
        // `to`.
        p.ray = to - from;
        p.hitCameraCollision = camera;
        return mLevel->GetRays().TraceRay(p);
    }
};

// Sends 72 by 7 = 504 rays from one point, 5 degrees apart in yaw and 0.15 radians in pitch, and
// compares each with the nearest of three distances computed in double.
TEST_F(LevelRaysTest, HitsMatchClosedFormBoxSphereAndPlane) {
    Loaded("{ }");
    const double boxC[3] = {10, 0, 0}, boxH[3] = {1, 2, 3}, sphereC[3] = {0, 10, 1};
    Box(V3(10, 0, 0), V3(1, 2, 3));
    phyGeom sphere = World().CreateGeomSphere(2.0f, GPosQuat<float>(), GPosQuat<float>(), 0);
    sphere.SetPQ(At(V3(0, 10, 1)));
    mLevel->AddStaticGeom(sphere);
    mLevel->AddStaticGeom(World().CreateGeomPlane(V3(0, 0, -5), V3(0, 0, 1), true));
    const float length = 30.0f;
    int hits = 0;
    for (int a = 0; a < 72; ++a) {
        for (int e = -4; e <= 2; ++e) {
            const double yaw = a * 0.0872664626, pitch = e * 0.15;
            // The squares of the three parts add up to 1, the unit length that the closed forms
            // need.
            Ray r{{0.5, -0.25, 0.75}, {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)}};
            double best = -1.0;
            for (double t : {HitBox(r, boxC, boxH), HitSphere(r, sphereC, 2.0), HitFloor(r, -5.0)}) {
                // Keeps the nearest of the entries within the ray's length; a shape beyond 30 is
                // as good as missed, and best stays -1 if none is left.
                if (t >= 0.0 && t <= length && (best < 0.0 || t < best)) {
                    best = t;
                }
            }
            const V3 from(float(r.o[0]), float(r.o[1]), float(r.o[2]));
            const V3 dir(float(r.d[0]), float(r.d[1]), float(r.d[2]));
            const TTraceRayResults got = Trace(from, from + dir * length);
            SCOPED_TRACE("yaw step " + std::to_string(a) + " pitch step " + std::to_string(e));
            ASSERT_EQ(got.hit, best >= 0.0);
            if (!got.hit) {
                // A free ray reports its full length, so the fraction can be used without asking
                // for a hit first.
                EXPECT_FLOAT_EQ(got.fraction, 1.0f);
                continue;
            }
            ++hits;
            // At yaw 0 and pitch 0 the ray enters the box at x = 9, which is 8.5 from its start:
            // 8.5 / 30 = 0.283.
            EXPECT_NEAR(got.fraction, best / length, 1e-4);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(got.point[i], r.o[i] + r.d[i] * best, 2e-3);
            }
            // Shapes added by hand carry no surface material and belong to no entity.
            EXPECT_EQ(got.material, -1);
            EXPECT_FALSE(got.entity);
        }
    }
    // Keeps the comparison from passing on misses alone, should the shapes be out of the rays'
    // reach.
    EXPECT_GT(hits, 100);
    // A zero or NaN ray asks nothing.
    EXPECT_FALSE(Trace(V3(1, 1, 1), V3(1, 1, 1)).hit);
    // The end point makes the ray's x NaN; the trace must answer with no hit rather than carry it
    // on.
    EXPECT_FALSE(Trace(V3(0, 0, 0), V3(std::nanf(""), 0, 0)).hit);
}

TEST_F(LevelRaysTest, PlayerOnlyNeverStopsRaysCameraOnlyStopsCameraRays) {
    Loaded("{ }");
    // Three boxes in a row with their near faces at x = 4, 9 and 14, so the x of the hit tells
    // which one stopped the ray.
    Box(V3(5, 0, 0), V3(1, 5, 5), eTraceClassPlayerOnly);
    Box(V3(10, 0, 0), V3(1, 5, 5), eTraceClassCameraOnly);
    Box(V3(15, 0, 0), V3(1, 5, 5));
    EXPECT_NEAR(Trace(V3(0, 0, 0), V3(20, 0, 0)).point.x, 14.0f, 1e-3) << "a weapon passes both";
    EXPECT_NEAR(Trace(V3(0, 0, 0), V3(20, 0, 0), true).point.x, 9.0f, 1e-3) << "the camera stops at 512";
    EXPECT_NEAR(Trace(V3(5, 0, 0), V3(20, 0, 0)).point.x, 14.0f, 1e-3) << "starting inside the player-only box";
}

// Three awake soldiers in a row along +x before the player, bodies and
// logic volumes on.
class LineOfFireTest : public LevelRaysTest {
protected:
    void SetUp() override {
        LevelRaysTest::SetUp();
        const std::string body = " .geometry { .radius 0.3 .height 1.8 } }";
        Loaded("{ .entities [ { .name me .type player .position <0. 0. 0.>" + body +
               " { .name e1 .type enemy .position <3. 0. 0.>" + body + " { .name e2 .type enemy .position <6. 0. 0.>" +
               body + " { .name e3 .type enemy .position <9. 0. 0.>" + body + " ] }");
        for (const char* name : {"me", "e1", "e2", "e3"}) {
            CEntityImpl& e = Get(name);
            // The mode is asked for through the intention and UpdatePhysics carries it out at
            // once, without a tick that could move the row.
            e.mIntention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
            e.UpdatePhysics();
            // Needed for the rays to count them at all: sleeping entities are passed through.
            e.mState.SetAlertness(eAlertnessAwake, eAlertCauseNone, -1);
        }
        // The height of the player's body, so that a ray along +x meets the bodies standing in the
        // row.
        mZ = Get("me").mState.GetPhyGeom()->mPose.mPos.z;
    }
    // Takes the name on trust: one that is not in the level would be a null dereference.
    CEntityImpl& Get(const char* name) const { return *mLevel->GetEntities().Find(TEntityName(name)).GetImpl(); }
    // Reaches x = 12, beyond the last soldier at 9. The player is ignored because the ray starts
    // inside his body.
    TTraceRayParameters Along() const {
        TTraceRayParameters p;
        p.origin = V3(0, 0, mZ);
        p.ray = V3(12, 0, 0);
        p.ignoredEntity = &Get("me");
        return p;
    }
    static bool Refuse(const TTraceRayParameters&, TTraceRayResults*) { return false; }
    // A filter sees the hit that was found and returns false to refuse it.
    static bool RefuseE2(const TTraceRayParameters&, TTraceRayResults* r) {
        return r->entity.GetName() != TEntityName("e2");
    }
    float mZ = 0.0f;
};

// The steps build on one another: with e1 dead and then e2 asleep, the same ray gets one soldier
// farther each time.
TEST_F(LineOfFireTest, DeadSleepingAndIgnoredEntitiesArePassedThrough) {
    EXPECT_EQ(mLevel->GetRays().TraceRay(Along()).entity, CEntity(&Get("e1")));
    // His centre at 3 less his radius of 0.3.
    EXPECT_NEAR(mLevel->GetRays().TraceRay(Along()).point.x, 2.7f, 1e-3f) << "the surface of e1's body";
    TTraceRayParameters fromInside = Along();
    fromInside.ignoredEntity = nullptr;
    EXPECT_EQ(mLevel->GetRays().TraceRay(fromInside).entity, CEntity(&Get("me"))) << "the shooter's own body unless ignored";
    Get("e1").mState.SetLife(0.0f);
    EXPECT_EQ(mLevel->GetRays().TraceRay(Along()).entity, CEntity(&Get("e2"))) << "the dead";
    Get("e2").mState.SetAlertness(eAlertnessSleeping, eAlertCauseNone, -1);
    EXPECT_EQ(mLevel->GetRays().TraceRay(Along()).entity, CEntity(&Get("e3"))) << "the sleeping";
    TTraceRayParameters blind = Along();
    // e3 is still awake and in the way, so the miss comes from the flag alone.
    blind.ignoreEntities = true;
    EXPECT_FALSE(mLevel->GetRays().TraceRay(blind).hit);
}

// A refusal is not the same as passing through. The filter judges the nearest hit, and if it says
// no the search is over and the result is that of a free ray.
TEST_F(LineOfFireTest, ARefusedHitStillHidesWhatLiesBehindIt) {
    TTraceRayParameters p = Along();
    p.filter = &Refuse;
    const TTraceRayResults none = mLevel->GetRays().TraceRay(p);
    EXPECT_FALSE(none.hit);
    EXPECT_FALSE(none.entity);
    EXPECT_FLOAT_EQ(none.fraction, 1.0f);
    p.filter = &RefuseE2;
    // The dead e1 drops out before the filter is asked, which makes e2 the nearest hit.
    Get("e1").mState.SetLife(0.0f);
    EXPECT_FALSE(mLevel->GetRays().TraceRay(p).hit) << "e2 refused: e3 behind it is not reported";
}

TEST_F(LineOfFireTest, LogicVolumesNearestLastWithoutThePlayersOwn) {
    std::vector<TTraceRayResults> found;
    TTraceRayParameters p = Along();
    // The player is not ignored by the parameters, so his absence from the list must come from his
    // being passed as the second argument.
    p.ignoredEntity = nullptr;
    mLevel->GetRays().TraceRay2LogicMap(p, mLevel->GetPlayerEntity(), found);
    ASSERT_FALSE(found.empty());
    // The results run from the farthest to the nearest, so a caller wanting the nearest takes the
    // last.
    EXPECT_EQ(found.back().entity, CEntity(&Get("e1"))) << "the nearest is last";
    for (size_t i = 1; i < found.size(); ++i) {
        EXPECT_LE(found[i].fraction, found[i - 1].fraction) << "each no farther than the one before";
    }
    for (const TTraceRayResults& r : found) {
        EXPECT_NE(r.entity, CEntity(&Get("me"))) << "the player's own volume is never reported";
        EXPECT_EQ(r.material, -1);
    }
    const size_t count = found.size();
    Get("e1").mState.SetLife(0.0f);
    // Uses the same vector again without clearing it: the new results go behind the old ones, and
    // the last is now e2, since the dead e1 is left out.
    mLevel->GetRays().TraceRay2LogicMap(p, mLevel->GetPlayerEntity(), found);
    EXPECT_GT(found.size(), count) << "appended, not cleared";
    EXPECT_EQ(found.back().entity, CEntity(&Get("e2")));
}

// Enemies a, b, c (list order c, b, a) look at "t" across a wall at x = 5.
class VisibilityTest : public LevelRaysTest {
protected:
    void SetUp() override {
        LevelRaysTest::SetUp();
        const std::string body = " .type enemy .geometry { .radius 0.3 .height 1.8 } }";
        Loaded("{ .entities [ { .name a .position <0. 0. 0.>" + body + " { .name b .position <0. 1. 0.>" + body +
               " { .name c .position <0. -1. 0.>" + body + " { .name t .position <10. 0. 0.>" + body +
               " { .name open .position <0. 10. 0.>" + body + " { .name far .position <0. 40. 0.>" + body + " ] }");
        // Covers y from -3 to 3 at x = 5, so it cuts the line from a to t along y = 0. The targets
        // "open" and "far" stand on a's own side, at 10 and 40 along y, with no wall between.
        Box(V3(5, 0, 0), V3(0.2f, 3, 5));
    }
    CEntityAwareness& Aw(const char* name) const { return mLevel->GetEntities().Find(TEntityName(name)).GetImpl()->mAwareness; }
};

TEST_F(VisibilityTest, ReasonsAcrossTheWall) {
    struct TCase {
        const char* target = "";
        int32_t status = 0;
        int32_t reason = 0;
    };
    // Behind the wall, in plain view, too far off and not in the level: the three unseen ones
    // share a status and differ in the reason.
    const TCase cases[] = {{"t", 2, 5}, {"open", 1, 6}, {"far", 2, 4}, {"nobody", 2, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.target);
        Aw("a").VisibilityCheck(TEntityName(c.target), TVisibilityCheck());
        // Asking only queues the check; the answer comes with the next tick.
        EXPECT_EQ(Aw("a").GetVisibilityStatus(), eVisibilityPending);
        mLevel->OnTick();
        EXPECT_EQ(Aw("a").GetVisibilityStatus(), c.status);
        EXPECT_EQ(Aw("a").GetVisibilityReason(), c.reason);
    }
}

// A tick answers one check, so three askers take three ticks. Equal waits are settled by list
// order, longer ones go first, and therefore an entity that keeps asking cannot hold back the
// others.
TEST_F(VisibilityTest, OneAnswerATickLongestWaitingFirst) {
    for (const char* name : {"a", "b", "c"}) {
        Aw(name).VisibilityCheck(TEntityName("open"), TVisibilityCheck());
    }
    mLevel->OnTick();
    EXPECT_EQ(Aw("c").GetVisibilityStatus(), eVisibilityVisible) << "list order first on a tie";
    EXPECT_EQ(Aw("b").GetVisibilityStatus(), eVisibilityPending);
    EXPECT_EQ(Aw("a").GetVisibilityStatus(), eVisibilityPending);
    // c asks again: it has waited least, so b then a come first.
    Aw("c").VisibilityCheck(TEntityName("open"), TVisibilityCheck());
    mLevel->OnTick();
    EXPECT_EQ(Aw("b").GetVisibilityStatus(), eVisibilityVisible);
    EXPECT_EQ(Aw("a").GetVisibilityStatus(), eVisibilityPending);
    mLevel->OnTick();
    EXPECT_EQ(Aw("a").GetVisibilityStatus(), eVisibilityVisible);
    // c asked again before the second tick and is still waiting after the third, as b and a had
    // waited longer.
    EXPECT_EQ(Aw("c").GetVisibilityStatus(), eVisibilityPending);
    mLevel->OnTick();
    EXPECT_EQ(Aw("c").GetVisibilityStatus(), eVisibilityVisible) << "3 askers, each within 3 ticks";
}

// The packaged arena's floor mesh names its physics material "mtl_floor",
// the stone material's walkable floor: a shot into the floor reports stone,
// and the floor stays walkable.
TEST_F(LevelRaysTest, ArenaFloorReportsItsSurfaceMaterial) {
    CLevel level = LoadedArena();
    ASSERT_FALSE(level.IsNull());
    const CMaterialLibrary& materials = CSingleton<CMaterialLibrary>::Get();
    const int32_t stone = materials.GetMaterialID(CMaterialLibrary::TName("stone"));
    ASSERT_GE(stone, 0);
    const phyMaterialManager physics = phyAPI::GetMaterialManager();
    const int floor = physics.FindMaterial(CMaterialLibrary::TName("mtl_floor"));
    const int wall = physics.FindMaterial(CMaterialLibrary::TName("mtl_wall"));
    // Index 0 is not accepted as a found name, so both materials must have an entry of their own.
    ASSERT_GT(floor, 0);
    ASSERT_GT(wall, 0);
    // Two physics materials lead to the same surface: floor and wall differ in their flags, not in
    // what a shot reports.
    EXPECT_EQ(materials.FindPhysicsMaterial(floor), stone);
    EXPECT_EQ(materials.FindPhysicsMaterial(wall), stone);
    EXPECT_EQ(physics.GetMaterial(floor).GetFlags() & 1, 1) << "a floorWalk name is walkable";
    EXPECT_EQ(physics.GetMaterial(wall).GetFlags(), 0) << "a floorWall name is not";
    TTraceRayParameters down;
    down.origin = V3(5.0f, -2.0f, 2.0f);
    // From z = 2 down to -2, so the floor at 0 is met halfway.
    down.ray = V3(0.0f, 0.0f, -4.0f);
    const TTraceRayResults hit = level->GetRays().TraceRay(down);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.point.z, 0.0f, 1e-3f);
    EXPECT_EQ(hit.material, stone);
    level.End();
}

// The packaged arena's fighting ground blocks where a player would expect
// it: the low wall of the player's cover and the platform on the south
// wall's top stop rays at their faces; the ladder (climbed through its
// area) and the ammunition box (walked into) let them through.
TEST_F(LevelRaysTest, ArenaFightingGroundBlocksWhereItStands) {
    CLevel level = LoadedArena();
    ASSERT_FALSE(level.IsNull());
    // The free rays are cut to length so that nothing else can stop them: the one through the
    // ladder ends at y = -9.7, just before the south wall's face at -9.75, and the one through the
    // ammunition box ends at z = 0.1, above the floor.
    const RayCase cases[] = {
        {"the low wall's west face", V3(3.0f, -7.5f, 0.5f), V3(2.0f, 0.0f, 0.0f), true, V3(4.1f, -7.5f, 0.5f)},
        {"the low wall's top", V3(4.3f, -7.5f, 2.0f), V3(0.0f, 0.0f, -1.5f), true, V3(4.3f, -7.5f, 1.0f)},
        {"past the low wall's north end", V3(3.0f, -6.2f, 0.5f), V3(2.0f, 0.0f, 0.0f), false, {}},
        {"the platform's top", V3(6.0f, -10.0f, 4.0f), V3(0.0f, 0.0f, -1.5f), true, V3(6.0f, -10.0f, 3.0f)},
        {"the platform's east end", V3(8.0f, -10.0f, 2.5f), V3(-2.0f, 0.0f, 0.0f), true, V3(7.0f, -10.0f, 2.5f)},
        {"through the ladder", V3(6.0f, -8.5f, 1.0f), V3(0.0f, -1.2f, 0.0f), false, {}},
        {"through the ammunition box", V3(8.8f, -5.5f, 1.0f), V3(0.0f, 0.0f, -0.9f), false, {}},
    };
    ExpectRays(level, cases);
    // The arena is not the fixture's own level, so the test ends it.
    level.End();
}

// The packaged arena's level "geometry" boxes (its walls, pillars and the
// scenery cover) stop rays at their faces, each in its own place; a ray
// over the wall's top passes.
TEST_F(LevelRaysTest, ArenaLevelGeometryStopsRaysAtItsFaces) {
    CLevel level = LoadedArena();
    ASSERT_FALSE(level.IsNull());
    // The first ray starts where the ladder ray of the test above does but is 2 long instead of
    // 1.2, and so reaches the wall. The rays on and over the south wall are taken at x = 0, clear
    // of the platform standing on it at x = 6.
    const RayCase cases[] = {
        {"the south wall behind the ladder", V3(6.0f, -8.5f, 1.0f), V3(0.0f, -2.0f, 0.0f), true, V3(6.0f, -9.75f, 1.0f)},
        {"the north wall", V3(0.0f, 8.0f, 1.0f), V3(0.0f, 3.0f, 0.0f), true, V3(0.0f, 9.75f, 1.0f)},
        {"the east wall", V3(8.0f, 0.0f, 1.0f), V3(3.0f, 0.0f, 0.0f), true, V3(9.75f, 0.0f, 1.0f)},
        {"the west wall", V3(-8.0f, 0.0f, 1.0f), V3(-3.0f, 0.0f, 0.0f), true, V3(-9.75f, 0.0f, 1.0f)},
        {"the south wall's top", V3(0.0f, -10.0f, 3.0f), V3(0.0f, 0.0f, -2.0f), true, V3(0.0f, -10.0f, 2.0f)},
        {"over the south wall", V3(0.0f, -8.0f, 2.5f), V3(0.0f, -4.0f, 0.0f), false, {}},
        {"the north-east pillar", V3(5.0f, 8.0f, 1.0f), V3(4.0f, 0.0f, 0.0f), true, V3(7.6f, 8.0f, 1.0f)},
        {"the scenery cover", V3(2.0f, 1.0f, 0.5f), V3(0.0f, 2.0f, 0.0f), true, V3(2.0f, 2.6f, 0.5f)},
    };
    ExpectRays(level, cases);
    level.End();
}

// The packaged arena: its soldier sees the player from the east half and
// not from behind the wall "wall_a" that shields the west half.
TEST_F(LevelRaysTest, ArenaWallBlocksTheSoldiersSightFromTheWest) {
    // First makes sure that the names the soldier's fight hangs on are found: cover, path, patrol
    // area and wall. Then he is set down on either side of the wall and asked whether he sees the
    // player.
    CLevel level = LoadedArena();
    ASSERT_FALSE(level.IsNull());
    CLogicMap& map = level->GetLogicMap();
    const TArea* cover = map.FindCoverArea(TLevelStr("cover_a"));
    ASSERT_NE(cover, nullptr);
    // GetCoverType takes a pointer to a non-const area, while the search returns a const one.
    EXPECT_EQ(CLogicMap::GetCoverType(const_cast<TArea*>(cover)), COVER_MIDDLE);
    const TPath* path = map.FindPath(TLevelStr("line_2cover_a"), PATH_TO_COVER);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->endArea, cover) << "the soldier's path ends in the cover";
    EXPECT_NE(map.FindPatrolArea(TLevelStr("patrol_a")), nullptr);
    EXPECT_NE(map.FindCollisionBox(TLevelStr("wall_a")), nullptr);
    EXPECT_EQ(level->GetPhyWorld().GetNumGeomGround(), 1) << "the floor's ground mesh";
    CEntityImpl* soldier = level->GetEntities().Find(TEntityName("enemy_soldier1")).GetImpl();
    ASSERT_NE(soldier, nullptr);
    EXPECT_TRUE(soldier->mState.IsLevelEntity());
    level->OnTick();  // the stage's wake reaches the soldier
    // Has to hold before he is asked to look, so a soldier left asleep stops the test here.
    ASSERT_EQ(soldier->mState.GetAlertness(), eAlertnessAwake);
    struct {
        V3 at;
        int32_t reason;
    } const cases[] = {{V3(5, -2, 0), eVisibilityClear}, {V3(-5, 5, 0), eVisibilityBlocked}};
    for (const auto& c : cases) {
        GPosQuat<float> pose = soldier->mState.GetPhyPosQuat();
        // Moves him in x and y only; the height stays that of his body, so he is neither sunk into
        // the floor nor lifted off it.
        pose.mPos = V3(c.at.x, c.at.y, pose.mPos.z);
        soldier->mState.SetPhyPosQuat(pose);
        soldier->mAwareness.VisibilityCheck(TEntityName("player"), TVisibilityCheck());
        // Answers the queued check directly. A whole tick would also run the soldier's other
        // phases, which could move him from the spot under test.
        level->GetRays().DoVisibilityChecks();
        EXPECT_EQ(soldier->mAwareness.GetVisibilityReason(), c.reason) << c.at.x << ", " << c.at.y;
    }
    level.End();
}

}  // namespace
