/*
 * Drives the level's collision pass on an arena floor and checks who receives which record and who
 * is moved. Entities are written as text, loaded, and put into walking mode by Walk, after which
 * CheckCollisions or CheckLogicMapCollisions is called directly through a probe. Tests about
 * records swap the puppeteers for a Keeper, which stores what it is offered and moves nothing;
 * tests about the outcome leave the real puppeteers in and compare positions. Ground, boundary,
 * projectile sweeps, vehicle rams and logic areas are covered in turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TestProbes.h"
#include "entity/CEntityImpl.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "level/CSceneParser.h"
#include "scene/CVehicle.h"
#include "level/tests/LevelFixture.h"
#include "tests/ProgressRecorders.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

// Keeps the records it is given; takes them when `takes`, and settles at once.
class Keeper : public IEntityPuppeteer {
public:
    explicit Keeper(bool takes) : mTakes(takes) {}
    bool HandlesCollisions() const override { return true; }
    // The record is stored before the answer is given, so a refused record can still be inspected.
    // The answer decides whether the other entity of a touching pair is offered the mirrored
    // record.
    bool AddCollision(const TCollisionInfo& info) override {
        mSeen.push_back(info);
        return mTakes;
    }
    // Returning true reports the entity as settled, so the pass has no reason to come back to it;
    // mHandled shows how often it was asked.
    bool HandleCollisions(CEntityState&) override {
        ++mHandled;
        return true;
    }
    EPuppeteerType GetType() const override { return ePuppeteerCharacter; }

    bool mTakes;
    std::vector<TCollisionInfo> mSeen;
    int mHandled = 0;
};

// The arena's floor (20 x 20 on z = 0) as ground; soldiers as capsules.
class LevelCollisionsTest : public leveltest::LevelFixture {
protected:
    // Takes one or more Soldier texts joined together and loads them into a fresh level.
    CLevelImpl& Arena(const std::string& entities) {
        return Loaded("{ .ground @\"levels/arena/arena_ground.bin\" .entities [ " + entities + " ] }");
    }
    // The extra keys land just before the closing brace and must bring their own leading space, as
    // in " .counts_as_kill false".
    static std::string Soldier(const char* name, const V3& at, const char* type = "enemy", const char* keys = "") {
        // snprintf cuts a longer text short without an error, and the closing brace would be the
        // first thing lost. Longer names or keys need a larger buffer.
        char text[320];
        std::snprintf(text, sizeof(text),
                      "{ .name %s .type %s .position <%.4f %.4f %.4f> .geometry { .radius 0.3 .height 1.8 }"
                      " .logic { }%s }",
                      name, type, at.x, at.y, at.z, keys);
        return text;
    }
    // Looks the entity up in the level loaded last, so after another Arena call the same name
    // yields the new level's entity. The name must exist, as the result is dereferenced unchecked.
    CEntityImpl& Get(const char* name) const { return *mLevel->GetEntities().Find(TEntityName(name)).GetImpl(); }
    // Physics mode 1 (walking), collision shape on; its puppeteers swapped for
    // a keeper when one is given.
    // Physics mode 1; with a keeper in place of the factory's puppeteers
    // (which then take no step, so the body stays where it was put).
    void Walk(CEntityImpl& entity, Keeper* keeper = nullptr) {
        // The old puppeteers go before the physics update and the keeper joins after it, so
        // neither acts on a body that a test has placed by hand.
        if (keeper != nullptr) {
            while (CEntityImplProbe(entity).GetPuppeteerCount() > 0) {
                entity.RemovePuppeteer(entity.mPuppeteers[0].Get());
            }
        }
        // The mode is requested as an action on the entity's intention, and UpdatePhysics then
        // carries it out.
        entity.mIntention.AddAction(eActionSetPhysicsMode).mPayload = 1u;
        entity.UpdatePhysics();
        if (keeper != nullptr) {
            entity.AddPuppeteer(keeper);
        }
    }
    // Wraps the entity's physics geom in a handle. The entity must have one already, because the
    // pointer is used without a check.
    static phyGeom Geom(CEntityImpl& entity) { return phyGeom(entity.mState.GetPhyGeom()->mWeak); }
    V3 PhysicsPositionOf(const char* name) const { return Geom(Get(name)).GetPQ().mPos; }
    // The collision shape (and the logic sphere) to `to`; the state's pose too
    // unless only the shape moves.
    void Move(CEntityImpl& entity, const V3& to, bool shapeOnly = false) {
        // Starting from the current pose keeps the rotation; just the position is replaced.
        GPosQuat<float> pose = Geom(entity).GetPQ();
        pose.mPos = to;
        Geom(entity).SetPQ(pose);
        // An entity may have no logic sphere, so this one is tested where the physics geom is not.
        if (phy::CGeom* sphere = entity.mState.GetLogicSphere()) {
            phyGeom(sphere->mWeak).SetPQ(pose);
        }
        // With shapeOnly the state keeps its old pose while the shape is already at the new place,
        // the situation the projectile test needs.
        if (!shapeOnly) {
            entity.mState.SetPhyPosQuat(pose);
        }
    }
};

TEST_F(LevelCollisionsTest, TouchingSoldiersTheSecondOfTheReportFirstAndTheOtherOnlyWhenRefused) {
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "first takes" : "first refuses");
        // At 0.4 m apart, two capsules of radius 0.3 overlap by 0.2 m.
        CLevelImpl& level = Arena(Soldier("a", V3(0, 0, 0)) + Soldier("b", V3(0.4f, 0, 0)));
        dtl::CRefPtr<Keeper> a(new Keeper(takes));
        dtl::CRefPtr<Keeper> b(new Keeper(takes));
        Walk(Get("a"), a.Get());
        Walk(Get("b"), b.Get());
        CLevelImplProbe(level).GetCollisions().CheckCollisions();
        const size_t firstCount = a->mSeen.size() + b->mSeen.size();
        ASSERT_GE(firstCount, 1u);
        // Whoever got a record from the pair got it with the other as `other`.
        Keeper* first = nullptr;
        // Records of the ground have no other party and are skipped. In the refusing run both
        // keepers hold a record of the pair, so this settles on a; the checks below hold from
        // either side.
        for (Keeper* k : {a.Get(), b.Get()}) {
            for (const TCollisionInfo& info : k->mSeen) {
                if (info.mOther != nullptr && first == nullptr) {
                    first = k;
                }
            }
        }
        ASSERT_NE(first, nullptr);
        Keeper* second = first == a.Get() ? b.Get() : a.Get();
        // front() is the pair's record because a soldier with his feet at floor height gets no
        // ground record ahead of it.
        const TCollisionInfo& got = first->mSeen.front();
        // The kind says what mObject points to, so it is checked before the cast.
        EXPECT_EQ(got.mOther->mKind, TPhyUserData::eEntity);
        const CEntityImpl* other = static_cast<const CEntityImpl*>(got.mOther->mObject);
        EXPECT_EQ(other, &Get(first == a.Get() ? "b" : "a"));
        // Moving the receiver by the penetration takes it away from the other.
        const V3 away = PhysicsPositionOf(first == a.Get() ? "a" : "b") - PhysicsPositionOf(first == a.Get() ? "b" : "a");
        EXPECT_GT(Dot(got.mPenetration, away), 0.0f);
        EXPECT_FLOAT_EQ(got.mTime, 1.0f);
        EXPECT_EQ(got.mMaterial, -1);
        const bool mirrored = std::any_of(second->mSeen.begin(), second->mSeen.end(),
                                          [](const TCollisionInfo& i) { return i.mOther != nullptr; });
        EXPECT_EQ(mirrored, !takes) << "the other gets the mirrored record only when the first refused";
        if (mirrored) {
            // The mirrored record carries the same push with its sign turned, since it is told
            // from the other side.
            EXPECT_EQ(second->mSeen.front().mPenetration, -got.mPenetration);
        }
        EXPECT_EQ(a->mHandled, 1) << "every entity resolves once when all settle";
    }
}

TEST_F(LevelCollisionsTest, GroundAndBoundaryRecordsByTypeAndLife) {
    // Near the floor's west edge (x = -10): "sunk" stands 0.2 below the
    // floor, "edge" alive and "dead" dead 0.1 from the edge, the player too.
    CLevelImpl& level = Arena(Soldier("sunk", V3(0, 0, -0.2f)) + Soldier("edge", V3(-9.9f, 4, 0)) +
                              Soldier("dead", V3(-9.9f, -4, 0)) + Soldier("me", V3(-9.75f, 0, 0), "player"));
    // The keepers take every record and move nothing, so the positions set below still hold when
    // the records are judged.
    dtl::CRefPtr<Keeper> sunk(new Keeper(true)), edge(new Keeper(true)), dead(new Keeper(true)), me(new Keeper(true));
    Walk(Get("sunk"), sunk.Get());
    Walk(Get("edge"), edge.Get());
    Walk(Get("dead"), dead.Get());
    Walk(Get("me"), me.Get());
    // The player's controller walks it from the load tick on, and the floor's
    // boundary has already pushed it in: it goes back to the edge.
    V3 edgeOfFloor = PhysicsPositionOf("me");
    edgeOfFloor.x = -9.75f;
    edgeOfFloor.y = 0.0f;
    // This has to follow Walk and come right before the check, with no tick in between that could
    // push the player in again.
    Move(Get("me"), edgeOfFloor);
    // "edge" and "dead" stand equally close to the rim, 0.1 m away and thus nearer than their
    // radius of 0.3. The difference in their records can therefore come from life alone.
    Get("dead").mState.SetLife(0.0f);
    CLevelImplProbe(level).GetCollisions().CheckCollisions();
    // Ground and boundary records both lack another party, so they are told apart by the push:
    // straight up or down for the ground, with a sideways part for the boundary.
    auto ground = [](const Keeper& k) {
        std::vector<TCollisionInfo> out;
        for (const TCollisionInfo& i : k.mSeen) {
            if (i.mOther == nullptr && i.mPenetration.x == 0.0f && i.mPenetration.y == 0.0f) {
                out.push_back(i);
            }
        }
        return out;
    };
    auto boundary = [](const Keeper& k) {
        size_t n = 0;
        for (const TCollisionInfo& i : k.mSeen) {
            n += i.mOther == nullptr && (i.mPenetration.x != 0.0f || i.mPenetration.y != 0.0f) ? 1u : 0u;
        }
        return n;
    };
    const std::vector<TCollisionInfo> lifted = ground(*sunk);
    ASSERT_EQ(lifted.size(), 1u) << "feet below the ground";
    EXPECT_NEAR(lifted[0].mPenetration.z, 0.2f, 1e-4f);
    EXPECT_NEAR(lifted[0].mNormal.z, 1.0f, 1e-5f);
    EXPECT_TRUE(ground(*edge).empty()) << "feet on the ground need no record";
    EXPECT_EQ(boundary(*edge), 0u) << "a living enemy gets no boundary test";
    EXPECT_EQ(boundary(*dead), 1u) << "a dead one is kept inside with radius 0.3";
    EXPECT_EQ(boundary(*me), 1u) << "the player with radius 0.5";
    // The rim lies to the west, so a push back onto the floor has a positive x.
    for (const TCollisionInfo& i : dead->mSeen) {
        EXPECT_GT(i.mPenetration.x, 0.0f) << "pushed back onto the floor";
    }

    // The character puppeteer resolves: a sunk soldier (which also fell its
    // first 0.025) is back on the ground after one tick.
    CLevelImpl& again = Arena(Soldier("sunk", V3(0, 0, -0.3f)));
    CEntityImpl& soldier = Get("sunk");
    // No keeper this time: the entity's own puppeteers receive the record and move the body.
    Walk(soldier);
    // Read before the pass, this is the height of the physics position above the floor. As the
    // floor is at z = 0, it is also the z expected once the feet touch it.
    const float floorDistance = soldier.mState.GetPhy2Floor();
    CLevelImplProbe(again).GetCollisions().CheckCollisions();
    EXPECT_NEAR(Geom(soldier).GetPQ().mPos.z, floorDistance, 1e-4f) << "feet on the floor";
}

TEST_F(LevelCollisionsTest, CharacterPuppeteersPushTouchingSoldiersApart) {
    // The offset of 0.3 and 0.1 is about 0.32 m, well inside the 0.6 m of two radii, and lies off
    // both axes, so the push must follow the real direction between the two.
    CLevelImpl& level = Arena(Soldier("a", V3(0, 0, 0)) + Soldier("b", V3(0.3f, 0.1f, 0)));
    Walk(Get("a"));
    Walk(Get("b"));
    // Height is left out, because the capsules have to part sideways.
    auto gap = [&] {
        const V3 d = Geom(Get("a")).GetPQ().mPos - Geom(Get("b")).GetPQ().mPos;
        return std::sqrt(d.x * d.x + d.y * d.y);
    };
    EXPECT_LT(gap(), 0.6f);
    CLevelImplProbe(level).GetCollisions().CheckCollisions();
    EXPECT_GE(gap(), 0.6f - 1e-3f) << "two capsules of radius 0.3 no longer overlap";
}

// A remote player's copy stands where its owner's device put it: touching
// the local player, the local player alone is pushed out; two touching
// copies both stay.
TEST_F(LevelCollisionsTest, NoPlayerPushesARemotePlayersCopy) {
    const struct {
        const char* other;
        bool otherPushed;
    } cases[] = {{"player", true}, {"network_player", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        // Which of the two is offered the record first may depend on the listing, so both orders
        // have to give the same result.
        for (bool copyFirst : {true, false}) {
            SCOPED_TRACE(copyFirst ? "the copy listed first" : "the copy listed second");
            const std::string copy = Soldier("copy", V3(0, 0, 0), "network_player");
            const std::string other = Soldier("other", V3(0.3f, 0.1f, 0), c.other);
            CLevelImpl& level = Arena(copyFirst ? copy + other : other + copy);
            Walk(Get("copy"));
            Walk(Get("other"));
            // Taken after Walk, so that anything the change of physics mode does to the bodies is
            // not counted as a push.
            const V3 copyAt = PhysicsPositionOf("copy");
            const V3 otherAt = PhysicsPositionOf("other");
            CLevelImplProbe(level).GetCollisions().CheckCollisions();
            // Just x and y are compared, since the ground may still correct z.
            const V3 moved = PhysicsPositionOf("copy") - copyAt;
            EXPECT_NEAR(moved.x, 0.0f, 1e-6f);
            EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
            // The distance is measured from where the copy stood before the pass, so a copy that
            // had given way could not make the gap look large enough.
            const V3 d = PhysicsPositionOf("other") - copyAt;
            const float gap = std::sqrt(d.x * d.x + d.y * d.y);
            if (c.otherPushed) {
                EXPECT_GE(gap, 0.6f - 1e-3f) << "the local player is pushed clear of the copy";
            } else {
                const V3 stayed = PhysicsPositionOf("other") - otherAt;
                EXPECT_NEAR(stayed.x, 0.0f, 1e-6f);
                EXPECT_NEAR(stayed.y, 0.0f, 1e-6f);
            }
        }
    }
}

// In a match no player, local or copy, is pushed by an item lying around
// (a remote player's copy standing in one was pushed out by 0.27 m).
TEST_F(LevelCollisionsTest, InAMatchNoItemLyingAroundPushesAPlayer) {
    for (const char* player : {"player", "network_player"}) {
        SCOPED_TRACE(player);
        // Soldier and item are about 0.32 m apart with radii of 0.3, so they do overlap and a push
        // would show.
        CLevelImpl& level = Loaded("{ .ground @\"levels/arena/arena_ground.bin\" .entities [ " +
                                       Soldier("someone", V3(0, 0, 0), player) +
                                       Soldier("item", V3(0.3f, 0.1f, 0), "pickup_item") + " ] }",
                                   eLoadMultiplayer);
        // The rule is about matches; in a level loaded without the multiplayer flag the checks
        // below would say nothing about it.
        ASSERT_TRUE(level.IsMultiplayer());
        Walk(Get("someone"));
        Walk(Get("item"));
        const V3 at = PhysicsPositionOf("someone");
        CLevelImplProbe(level).GetCollisions().CheckCollisions();
        const V3 moved = PhysicsPositionOf("someone") - at;
        EXPECT_NEAR(moved.x, 0.0f, 1e-6f) << "the item pushes nobody";
        EXPECT_NEAR(moved.y, 0.0f, 1e-6f) << "the item pushes nobody";
    }
}

TEST_F(LevelCollisionsTest, ProjectilesSweepFromTheirLastPosition) {
    CLevelImpl& level = Arena(Soldier("shell", V3(-4, 0, 1)));
    phyGeom wall = level.GetPhyWorld().CreateGeomBox(V3(0.2f, 3, 3), GPosQuat<float>(), GPosQuat<float>(), 3);
    wall.SetPQ(GPosQuat<float>(V3(0, 0, 1), numeric::TQuaternion<float>(0, 0, 0, 1)));
    level.AddStaticGeom(wall);
    CEntityImpl& shell = Get("shell");
    // The entity is loaded as an enemy and turned into a projectile before Walk, so the collision
    // pass treats it by its new type.
    shell.mType = eEntityPlayerProjectile;
    dtl::CRefPtr<Keeper> keeper(new Keeper(true));
    Walk(shell, keeper.Get());
    // The height is read from the body itself, so that both ends of the sweep lie level and the
    // path runs along x.
    const float z = Geom(shell).GetPQ().mPos.z;
    // This part runs when nothing has recorded a pose yet; otherwise there would already be a
    // start point to sweep from.
    if (!shell.mState.IsPoseRecorded()) {
        CLevelImplProbe(level).GetCollisions().CheckCollisions();
        EXPECT_TRUE(keeper->mSeen.empty()) << "no previous position: no sweep";
    }
    // Last tick at x = -4, now at x = 4: the wall at x = 0 lies between.
    shell.mState.RecordPhyPose(GPosQuat<float>(V3(-4, 0, z), numeric::TQuaternion<float>(0, 0, 0, 1)));
    // The shape jumps from x = -4 to x = 4, and at neither end does it touch the wall. An overlap
    // test at the new place would miss it; the segment between the two poses does not.
    Move(shell, V3(4, 0, z), true);
    CLevelImplProbe(level).GetCollisions().CheckCollisions();
    ASSERT_EQ(keeper->mSeen.size(), 1u);
    const TCollisionInfo& hit = keeper->mSeen[0];
    EXPECT_NEAR(hit.mPenetration.x, -3.8f, 1e-3f) << "back along the segment to the wall's face";
    // The normal points towards -x, the side the shell came from.
    EXPECT_NEAR(hit.mNormal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.mPosition, V3(4, 0, z));
    keeper->mSeen.clear();
    // With the current pose recorded as the last one, the segment has no length. The list was
    // cleared above, so it stays empty unless a new hit is added.
    shell.mState.RecordPhyPose(Geom(shell).GetPQ());
    CLevelImplProbe(level).GetCollisions().CheckCollisions();
    EXPECT_TRUE(keeper->mSeen.empty()) << "an unmoved projectile traces nothing";
}

TEST_F(LevelCollisionsTest, LogicAreasTheEntityStandsInAndThePlayersMarks) {
    CLevelImpl& level = Arena(Soldier("me", V3(0, 0, 0), "player") + Soldier("a", V3(5, 5, 0)));
    CSceneParser parser(&level, nullptr, res::CResLock());
    // Areas are tied to their places by name: each primitive gives the size, and the static frame
    // of the same name the position. The player stands in trigger_b at the origin and the soldier
    // in patrol_a at (5, 5).
    guitest::TextRes file(
        "{ .primitives { .patrol_a { .type box .properties { .Width 2. .Length 2. .Height 2. } }"
        " .trigger_b { .type box .properties { .Width 4. .Length 4. .Height 2. } } }"
        " .staticframe { .patrol_a { .world { .position <5. 5. 0.> } } .trigger_b { .world { .position <0. 0. 0.> } } } }");
    parser.ParseCollision(level.GetPhyWorld(), level.GetLogicWorld(), file.Root());
    Walk(Get("me"));
    Walk(Get("a"));
    // The second round repeats the check with nobody moved. A list that was appended to would then
    // hold two entries.
    for (int round = 0; round < 2; ++round) {
        CLevelImplProbe(level).GetCollisions().CheckLogicMapCollisions(level.GetPlayerEntity());
        const std::vector<TArea*>& mine = Get("me").mAwareness.GetCurrentAreas();
        ASSERT_EQ(mine.size(), 1u) << "rebuilt, not appended to";
        EXPECT_STREQ(mine[0]->name.GetText(), "trigger_b");
        const std::vector<TArea*>& its = Get("a").mAwareness.GetCurrentAreas();
        ASSERT_EQ(its.size(), 1u);
        EXPECT_STREQ(its[0]->name.GetText(), "patrol_a");
    }
    EXPECT_TRUE(level.GetLogicMap().FindArea(TLevelStr("trigger_b"))->playerEntered);
    EXPECT_FALSE(level.GetLogicMap().FindArea(TLevelStr("patrol_a"))->playerEntered) << "only the player marks";
    // At (-8, -8) the player is outside both boxes. Move takes the logic sphere along with the
    // collision shape.
    Move(Get("me"), V3(-8, -8, 0));
    CLevelImplProbe(level).GetCollisions().CheckLogicMapCollisions(level.GetPlayerEntity());
    EXPECT_TRUE(Get("me").mAwareness.GetCurrentAreas().empty());
    EXPECT_TRUE(level.GetLogicMap().FindArea(TLevelStr("trigger_b"))->playerEntered) << "the mark stays";
}

// Soldiers made from the packaged templates whose behaviours fight from a
// cover or move from cover to cover know the cover they stand in: the
// arena's soldier, the fortress's watchman and the convoy's rocketeer.
TEST_F(LevelCollisionsTest, SoldiersOfThePackagedTemplatesKnowTheCoverTheyStandIn) {
    const char* const templates[] = {"soldier", "watchman", "rocketeer"};
    std::string entities = Soldier("me", V3(0, 0, 0), "player");
    for (size_t i = 0; i < std::size(templates); ++i) {
        char text[160];
        // The soldiers stand at x = -6, 0 and 6. The cast comes before the subtraction because i
        // is unsigned: for i = 0, subtracting 6 first would wrap round to a huge number.
        std::snprintf(text, sizeof(text), "{ .template %s .name s%zu .position <%d. 5. 0.> }", templates[i], i,
                      int(6 * i) - 6);
        entities += text;
    }
    CLevelImpl& level = Arena(entities);
    CSceneParser parser(&level, nullptr, res::CResLock());
    std::string primitives, frames;
    for (size_t i = 0; i < std::size(templates); ++i) {
        char primitive[160], frame[160];
        std::snprintf(primitive, sizeof(primitive),
                      " .cover_%zu { .type box .properties { .Width 2. .Length 2. .Height 2. } }", i);
        // The same formula as for the soldiers puts cover i around soldier i. Boxes 2 m wide at a
        // spacing of 6 m cannot overlap, so no soldier stands in a neighbour's cover.
        std::snprintf(frame, sizeof(frame), " .cover_%zu { .world { .position <%d. 5. 0.> } }", i, int(6 * i) - 6);
        primitives += primitive;
        frames += frame;
    }
    guitest::TextRes file("{ .primitives {" + primitives + " } .staticframe {" + frames + " } }");
    parser.ParseCollision(level.GetPhyWorld(), level.GetLogicWorld(), file.Root());
    for (size_t i = 0; i < std::size(templates); ++i) {
        SCOPED_TRACE(templates[i]);
        CEntityImpl& soldier = Get(("s" + std::to_string(i)).c_str());
        // Checked before the pass, so that a template without a logic volume fails here and not as
        // a missing cover further down.
        ASSERT_NE(soldier.mState.GetLogicSphere(), nullptr) << "a logic volume";
        Walk(soldier);
    }
    // The level runs three ticks first, so the soldiers must still be in their covers with their
    // behaviours active.
    for (int tick = 0; tick < 3; ++tick) level.OnTick();
    CLevelImplProbe(level).GetCollisions().CheckLogicMapCollisions(level.GetPlayerEntity());
    for (size_t i = 0; i < std::size(templates); ++i) {
        SCOPED_TRACE(templates[i]);
        const TArea* cover = Get(("s" + std::to_string(i)).c_str()).mAwareness.GetCurrentArea(AREA_COVER);
        ASSERT_NE(cover, nullptr) << "the cover he stands in";
        EXPECT_EQ(cover->name, TLevelStr(("cover_" + std::to_string(i)).c_str()));
    }
}

// A moving vehicle's ram (action 18) damages the character it touches with
// the level's "touch" weapon; only the player's vehicle killing an enemy
// that counts as a kill is a run-over in the statistics (a kill, a kill in
// a vehicle and a run-over).
TEST_F(LevelCollisionsTest, ThePlayersVehicleRunningAnEnemyOverCountsInTheStatistics) {
    // ram is the payload of the driver's action, and runOvers the value expected of all three
    // statistics.
    const struct {
        const char* name;
        const char* driver;
        bool inVehicle;
        const char* victim;
        const char* victimKeys;
        float ram;
        bool dies;
        float runOvers;
    } cases[] = {
        {"the player's vehicle kills an enemy", "player", true, "enemy", "", 1000.0f, true, 1.0f},
        {"a ram that leaves the enemy alive", "player", true, "enemy", "", 5.0f, false, 0.0f},
        {"an enemy that is no kill", "player", true, "enemy", " .counts_as_kill false", 1000.0f, true, 0.0f},
        {"a ram without a vehicle", "player", false, "enemy", "", 1000.0f, true, 0.0f},
        {"an enemy's vehicle kills an ally", "enemy", true, "ally", "", 1000.0f, true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLevelImpl& level = Arena(Soldier("driver", V3(0, 0, 0), c.driver) +
                                  Soldier("victim", V3(0.4f, 0, 0), c.victim, c.victimKeys));
        // Made anew for every case, so counts from one case do not reach the next, and bound
        // before the ram that may raise them.
        progresstest::StatsBinding stats;
        CEntityImpl& driver = Get("driver");
        CEntityImpl& victim = Get("victim");
        guitest::TextRes tank("{ }");
        dtl::CRefPtr<CVehicle> vehicle(new CVehicle());
        if (c.inVehicle) {
            // The empty text gives the vehicle no settings of its own; it is loaded and placed at
            // the driver before he is put in.
            vehicle->Load(tank.Root());
            vehicle->Init(TEntityName("tank"), driver.mState.GetPhyPosQuat());
            driver.mState.SetVehicle(vehicle.Get());
        }
        // Both keepers take their records without moving anyone, so the ram's damage is what the
        // case is left with.
        dtl::CRefPtr<Keeper> driverKeeper(new Keeper(true)), victimKeeper(new Keeper(true));
        Walk(driver, driverKeeper.Get());
        Walk(victim, victimKeeper.Get());
        // With 100 life and a multiplier of 1, the ram of 5 leaves the victim alive and the ram of
        // 1000 kills.
        victim.mState.SetLife(100.0f);
        victim.mState.SetDamageMultiplier(1.0f);  // an ally too
        driver.mIntention.AddAction(eActionVehicleMoving).mPayload = c.ram;
        CLevelImplProbe(level).GetCollisions().CheckCollisions();
        EXPECT_EQ(victim.mState.GetLife() <= 0.0f, c.dies) << "life " << victim.mState.GetLife();
        EXPECT_LT(victim.mState.GetLife(), 100.0f) << "the ram hurts";
        EXPECT_EQ(victim.mState.GetDamageReceived().mWeapon.Get(),
                  CLevelCollisionsProbe(CLevelImplProbe(level).GetCollisions()).GetTouchWeapon())
            << "with the touch weapon";
        // A run-over raises all three counts together, so one expected number serves them: 1 in
        // the first case and 0 in the rest, even where the victim dies.
        EXPECT_EQ(stats.Real("stat_sp_killrunoverwithvehicle"), c.runOvers);
        EXPECT_EQ(stats.Real("stat_sp_killsinvehicle"), c.runOvers);
        EXPECT_EQ(stats.Real("stat_sp_kills"), c.runOvers);
        // The driver stays in the level after this round's vehicle reference ends, so he is taken
        // out of it first.
        driver.mState.SetVehicle(nullptr);
    }
}

// A driver never collides with its own vehicle: a record whose other party
// is the vehicle's geom record goes to no puppeteer.
TEST(EntityCollisions, ARecordOfTheOwnVehicleIsRefused) {
    CEntity rider = CEntity::New();
    dtl::CRefPtr<Keeper> keeper(new Keeper(true));
    rider.AddPuppeteer(keeper.Get());
    phy::CGeomSphere vehicle(phy::TPosQuatPhy::Identity());
    TPhyUserData vehicleRecord{TPhyUserData::eEntity, nullptr};
    // The geom and the record below point to the same TPhyUserData. That shared address is what
    // marks the other party as the rider's own vehicle, as its object pointer is null.
    vehicle.mUserData = &vehicleRecord;
    rider.GetState().SetVehicleGeom(&vehicle);
    TCollisionInfo info;
    info.mOther = &vehicleRecord;
    // The keeper would accept anything, so a false result with an empty list means the entity
    // turned the record away before asking it.
    EXPECT_FALSE(rider.GetImpl()->AddCollision(info));
    EXPECT_TRUE(keeper->mSeen.empty());
    // The counter-check: the same entity and keeper accept a record whose other party is a
    // different one.
    TPhyUserData wall{TPhyUserData::eObstacle, nullptr};
    info.mOther = &wall;
    EXPECT_TRUE(rider.GetImpl()->AddCollision(info));
    // The sphere is a local of this test, so the entity lets go of it before being deleted.
    rider.GetState().SetVehicleGeom(nullptr);
    rider.Delete();
}

}  // namespace
