#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GR4/entity/CEntityImpl.h"
#include "GR4/frontend/CEngine.h"
#include "GR4/level/CLevelImpl.h"
#include "LevelFixture.h"
#include "gfx/CAPI.h"
#include "gfx/CWorld.h"
#include "krt/ptable/CPropTable.h"
#include "phy/phyAPI.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using leveltest::LevelFixture;

class LevelTest : public LevelFixture {};

// Three inline enemies: the factory makes them without templates.
const char* const kThreeEnemies =
    " .entities [ { .name a .type enemy .position <1. 0. 0.> } { .name b .type enemy .position <2. 0. 0.> }"
    " { .name c .type enemy .position <3. 0. 0.> } ]";

TEST_F(LevelTest, TwelveSceneryChildrenAndThreeEntitiesLoadInEighteenCalls) {
    const std::string scene = SceneFile("twelve.bin", 12);
    CLevelImpl& level = NewLevel("{ .scene @\"" + scene + "\"" + kThreeEnemies + " }");
    // Step 0, then the parser: steps 1..11 one call each, the visuals
    // 12 / 5 + 1 = 3 calls, the entities 3 / 5 + 1 = 1 call (14 calls),
    // then steps 2, 3 and 4.
    EXPECT_EQ(LoadAll(), 18u);
    EXPECT_FALSE(level.Loading());
    EXPECT_TRUE(level.IsInputEnabled());
    EXPECT_EQ(level.GetEntityCount(), 3u);
    EXPECT_EQ(level.GetElapsedTicks(), 1u) << "the last load step runs one tick";
    uint32_t children = 0;
    gfxScnGrp group = level.GetLevelGroup();
    for (gfxScnFrame f = group.FirstFrame(); f.Get() != nullptr; f = group.NextFrame(f)) {
        ++children;
    }
    EXPECT_EQ(children, 12u);
    EXPECT_TRUE(level.LoadStep()) << "a later call reports completion again";
}

TEST_F(LevelTest, LevelWithoutSceneFinishesItsVisualsAtOnce) {
    CLevelImpl& level = NewLevel("{ }");
    EXPECT_EQ(LoadAll(), 1u + 12u + 3u);
    EXPECT_TRUE(level.GetLevelGroup().IsEmpty());
    // A scene file that leaves the content is refused; the load goes on.
    NewLevel("{ .scene @\"../outside/scene.bin\" }");
    EXPECT_EQ(LoadAll(), 16u);
    EXPECT_TRUE(mLevel->GetLevelGroup().IsEmpty());
}

TEST_F(LevelTest, EndLeavesNoEntityGeomOrSceneObject) {
    gfx::CWorld* world = mEngine->mGraphics.Get()->GetWorld();
    const uint32_t nodesBefore = world->GetLiveNodeCount();
    const std::string scene = SceneFile("five.bin", 5);
    CLevelImpl& level = Loaded("{ .scene @\"" + scene + "\"" + kThreeEnemies +
                               " .geometry { .floor { .shape { .plane { } } } .box { .shape { .box { .sizes <1. 2. 3.> } } } } }");
    EXPECT_EQ(level.GetEntityCount(), 3u);
    EXPECT_EQ(level.GetStaticGeomCount(), 2u);
    EXPECT_GT(world->GetLiveNodeCount(), nodesBefore);
    EXPECT_FALSE(phyAPI::GetFirstUniverse().IsNull());
    level.End();
    EXPECT_EQ(level.GetEntityCount(), 0u);
    EXPECT_EQ(level.GetFirstEntity(), nullptr);
    EXPECT_EQ(level.GetStaticGeomCount(), 0u);
    EXPECT_TRUE(phyAPI::GetFirstUniverse().IsNull()) << "both universes are destroyed";
    EXPECT_EQ(world->GetLiveNodeCount(), nodesBefore) << "every scene node of the level is gone";
    EXPECT_EQ(level.GetLoadType(), eLoadNone);
    mLevel.reset();
}

TEST_F(LevelTest, LevelWithoutPlayerKeepsTicking) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    ASSERT_EQ(level.GetPlayerEntity(), nullptr);
    for (int i = 0; i < 30; ++i) {
        level.OnTick();
        level.OnFrame(33, 0.5f);
    }
    EXPECT_EQ(level.GetElapsedTicks(), 31u);
    EXPECT_EQ(level.GetEntityCount(), 3u);
}

// The phases of one tick, and per entity phase the entities it reached.
class CPhaseRecorder : public ITickPhaseObserver {
public:
    void OnTickPhase(ETickPhase phase) override { mLog.push_back(TickPhaseName(phase)); }
    std::vector<std::string> mLog;
};

class CRecordingController : public IEntityController {
public:
    CRecordingController(std::vector<std::string>& log, const char* name) : mLog(log), mName(name) {}
    void UpdateIntention(CEntityAwareness&, CEntityIntention&) override { mLog.push_back(std::string("intention ") + mName); }
    EControllerType GetType() const override { return EControllerType(0); }

private:
    std::vector<std::string>& mLog;
    const char* mName;
};

TEST_F(LevelTest, TickRunsItsPhasesInOrderOverEntitiesNewestFirst) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    CPhaseRecorder recorder;
    CRecordingController ca(recorder.mLog, "a"), cb(recorder.mLog, "b"), cc(recorder.mLog, "c");
    level.FindEntity(TEntityName("a")).SetController(&ca);
    level.FindEntity(TEntityName("b")).SetController(&cb);
    level.FindEntity(TEntityName("c")).SetController(&cc);
    level.SetPhaseObserver(&recorder);
    level.OnTick();
    level.SetPhaseObserver(nullptr);
    const std::vector<std::string> expected = {
        "cutscene check", "vulnerability", "elapsed ticks", "sounds", "logic map", "start frame",
        "awareness", "script", "spawns", "chatter", "intention", "intention c", "intention b", "intention a",
        "frame rotator", "physics", "collisions", "visuals", "clear damage", "shot records",
        "requests and events", "stages", "objectives", "camera", "HUD", "destroy entities", "multiplayer"};
    EXPECT_EQ(recorder.mLog, expected);
    for (const char* name : {"a", "b", "c"}) {
        level.FindEntity(TEntityName(name)).SetController(nullptr);
    }
}

TEST_F(LevelTest, RemovalClearsEveryHandleToTheRemovedEntity) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    const CEntity a = level.FindEntity(TEntityName("a"));
    const CEntity b = level.FindEntity(TEntityName("b"));
    const CEntity c = level.FindEntity(TEntityName("c"));
    ASSERT_TRUE(a && b && c);
    b.GetAwareness().SetTarget(a);
    c.GetAwareness().SetTarget(a);
    a.GetIntention().AddAction(eActionDestroy);
    level.OnTick();
    EXPECT_FALSE(level.FindEntity(TEntityName("a")));
    EXPECT_EQ(level.GetEntityCount(), 2u);
    EXPECT_FALSE(b.GetAwareness().GetTarget()) << "no handle to freed memory";
    EXPECT_FALSE(c.GetAwareness().GetTarget());
    // Destroying the last entities leaves an empty list.
    b.GetIntention().AddAction(eActionDestroy);
    c.GetIntention().AddAction(eActionDestroy);
    level.OnTick();
    EXPECT_EQ(level.GetFirstEntity(), nullptr);
    EXPECT_EQ(level.GetEntityCount(), 0u);
}

TEST_F(LevelTest, DelayedVulnerabilityFallsDueAfterItsTicks) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    CEntityImpl* a = level.FindEntity(TEntityName("a")).GetImpl();
    a->mState.SetInvulnerable(true);
    level.SetVulnerableWithDelay(a, 2);
    level.OnTick();
    level.OnTick();
    EXPECT_TRUE(a->mState.IsInvulnerable());
    level.OnTick();
    EXPECT_FALSE(a->mState.IsInvulnerable()) << "2 ticks of delay: vulnerable at the third tick";
}

TEST_F(LevelTest, SinglePlayerRequestsAreGrantedInTheSameTick) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    CEntityImpl* a = level.FindEntity(TEntityName("a")).GetImpl();
    TPickupWeaponQuery query;
    query.mPickupId = 7;
    a->mIntention.AddAction(eActionPickupWeaponQuery).mPayload = query;
    level.ProcessEntityRequests(a);
    EXPECT_FALSE(a->mIntention.HasAction(eActionPickupWeaponQuery));
    const TPickupWeaponQuery* answer = a->mIntention.GetAction(eActionPickupWeaponAnswer).Get<TPickupWeaponQuery>();
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->mGranted);
    EXPECT_EQ(answer->mPickupId, 7);
}

struct TFogCase {
    const char* text = "";
    bool present = false;
    uint32_t mode = 0;
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

TEST_F(LevelTest, FogIsReadFromTheLevelFileAndPushedToTheDrawer) {
    const float g = 128.0f / 255.0f;
    const TFogCase cases[] = {
        {"{ }", false, 0, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"{ .fog { } }", true, 1, 0.6f, 1.0f, 0.03f, {g, 1.0f, g, 1.0f}},
        {"{ .fog { .start 5. .end 50. .density 0.5 .color <255. 0. 51. 255.> } }", true, 1, 5.0f, 50.0f, 0.5f,
         {1.0f, 0.0f, 0.2f, 1.0f}},
        // Non-finite numbers keep their defaults.
        {"{ .fog { .start nan .end inf } }", true, 1, 0.6f, 1.0f, 0.03f, {g, 1.0f, g, 1.0f}},
    };
    for (const TFogCase& c : cases) {
        CLevelImpl& level = NewLevel(c.text);
        const gal::TFogParams& fog = level.GetFog();
        EXPECT_EQ(level.HasFog(), c.present) << c.text;
        EXPECT_EQ(fog.mMode, c.mode) << c.text;
        EXPECT_FLOAT_EQ(fog.mStart, c.start) << c.text;
        EXPECT_FLOAT_EQ(fog.mEnd, c.end) << c.text;
        EXPECT_FLOAT_EQ(fog.mDensity, c.density) << c.text;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(fog.mColor[i], c.colour[i], 1e-6f) << c.text << " component " << i;
        }
        CPropTable params = mEngine->mSceneDrawer.GetParams();
        const uint32_t index = params.Find(CLevel::TStr("FogEnabled"), CPropTypeBuilder<bool>::Type());
        ASSERT_NE(index, CPropTable::INVALID_PROPERTY);
        EXPECT_EQ(params.GetValue<bool>(index), c.present) << c.text;
    }
}

}  // namespace
