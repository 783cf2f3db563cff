#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "frontend/CEngine.h"
#include "frontend/CFrontEndModules.h"
#include "level/CLevelImpl.h"
#include "level/tests/support/TickPhaseNames.h"
#include "EntityFakes.h"
#include "utils/GameMath.h"
#include "krt/input/TInputEvent.h"
#include "entity/IPlayerView.h"
#include "LevelFixture.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CFXLibrary.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "gfx/CAPI.h"
#include "gfx/CWorld.h"
#include "krt/ptable/CPropTable.h"
#include "phy/phyAPI.h"
#include "TestProbes.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using leveltest::LevelFixture;

class LevelTest : public LevelFixture {};

// Three inline enemies with a body: the factory makes them without templates.
const char* const kThreeEnemies =
    " .entities [ { .name a .type enemy .position <1. 0. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    " { .name b .type enemy .position <2. 0. 0.> .geometry { .radius 0.3 .height 1.8 } }"
    " { .name c .type enemy .position <3. 0. 0.> .geometry { .radius 0.3 .height 1.8 } } ]";

TEST_F(LevelTest, HandleCreatesFromTheFileAndOnlyTheEndedCopyBecomesNull) {
    EXPECT_TRUE(CLevel::CreateLevel(*mEngine, CEngineProbe(*mEngine).GetHudResources(), resFileId("levels/arena/missing.bin"), eLoadNewGame).IsNull());
    CLevel level = CLevel::CreateLevel(*mEngine, CEngineProbe(*mEngine).GetHudResources(), resFileId("levels/arena/arena.bin"), eRestartLevel);
    ASSERT_FALSE(level.IsNull());
    EXPECT_STREQ(level.GetName().GetText(), "arena") << "no folder, no extension";
    EXPECT_EQ(level.GetLoadType(), eRestartLevel);
    EXPECT_TRUE(level.Loading());
    EXPECT_FALSE(level.IsMultiplayer());
    const CLevel copy = level;
    level.End();
    EXPECT_TRUE(level.IsNull());
    EXPECT_FALSE(copy.IsNull()) << "copies are not counted";
    level.End();  // nothing on a null handle
}

// Loads a level made over the front end's HUD resources to the end of its
// intro's hold and skips it, so that its player plays.
CLevel PlayedArena(CEngine& engine) {
    CLevel level = CLevel::CreateLevel(engine, CEngineProbe(engine).GetHudResources(),
                                       resFileId("levels/arena/arena.bin"), eLoadNewGame);
    if (level.IsNull()) return level;
    bool loaded = false;
    for (int i = 0; i < 1000 && !loaded; ++i) loaded = level->LoadStep();
    for (int tick = 0; loaded && tick < 10 && !level->GetCutscenes().IsHolding(); ++tick) level.OnTick();
    if (level->GetCutscenes().IsHolding()) level->GetCutscenes().Skip(0);
    for (int i = 0; i < 3; ++i) {
        level.OnTick();
        level.OnFrame(33, 0.0f);
    }
    return level;
}

// A level draws into a HUD of its own from its start to its end, and so do
// the parts it makes: its player's controller feeds that HUD, the weapons
// it takes register their pictures with the registry every level's HUD
// shares.
TEST_F(LevelTest, ALevelItsWeaponsAndItsPlayerDrawIntoTheHudItMakes) {
    CHUDResources& shared = CEngineProbe(*mEngine).GetHudResources();
    CLevel level = PlayedArena(*mEngine);
    ASSERT_FALSE(level.IsNull());
    CHUD* own = level->GetWorldServices().mHud;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(level->GetHUD(), own);
    EXPECT_EQ(&own->Sprites(), &shared.Sprites()) << "one registry for every level's HUD";
    ASSERT_NE(level->GetWeaponTable(), nullptr);
    EXPECT_EQ(CWeaponLibraryProbe(*level->GetWeaponTable()).GetSprites(), &shared.Sprites());
    CPlayerController* player = PlayerControllerOf(level->GetPlayerEntity());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(&player->Hud(), &own->PlayerFace());
    EXPECT_EQ(CHUDIconsProbe(own->Icons()).HealthNumber(), 100u) << "the player's life";
    const int32_t rifle = own->PlayerState().mWeaponIcons[0];
    ASSERT_GE(rifle, 0) << "the rifle's picture";
    EXPECT_TRUE(shared.Sprites().Desc(rifle).mTexture) << "registered with the shared registry";
    EXPECT_EQ(own->GetPlayerInput(), &player->mInput);
    level.End();
    EXPECT_EQ(mEngine->GetHud(), nullptr) << "no game mode runs it";
}

// Two levels alive at once draw into two HUDs: what each shows stays its
// own through the other's start and end, and a level ended takes its HUD
// with it, so nothing of it reaches the next level's, Reset or none.
TEST_F(LevelTest, EachLevelsHudIsItsOwnAndEndsWithIt) {
    CHUDResources& shared = CEngineProbe(*mEngine).GetHudResources();
    CLevel first = PlayedArena(*mEngine);
    ASSERT_FALSE(first.IsNull());
    CHUD& one = *first->GetWorldServices().mHud;
    one.Messages().Add(false, CHUD::TName("Objective_Accomplished"), 600, CHUDMessages::eMessageObjective, 0);
    one.Markers().AddObjectiveMarker(CHUD::TName("left"), GVec3<float>(1.0f, 2.0f, 0.0f), true);
    one.Markers().SetObjectiveVisibilityDistance(80.0f);
    one.Fades().Fade(GVec3<float>(1.0f, 0.0f, 0.0f), 0.0f, 1.0f, 5.0f, 0.0f);
    one.ShowIcon(CHUDIcons::eIconLeaveSpecialWeapon);
    one.SetCountdown(900);
    one.SetInGameCutscene(true);
    one.PlayerState().mAirStrikeProgress = 0.75f;
    one.PlayerState().mMoveAllowed = false;
    one.PlayerState().mTankBodyAngle = 1.25f;
    ASSERT_TRUE(one.Messages().ListsObjectives());
    const size_t markers = one.Markers().mObjectiveMarkers.size();

    {
        CLevel second = CLevel::CreateLevel(*mEngine, shared, resFileId("levels/arena/arena.bin"), eLoadNewGame);
        ASSERT_FALSE(second.IsNull());
        CHUD* two = second->GetWorldServices().mHud;
        ASSERT_NE(two, nullptr);
        EXPECT_NE(two, &one) << "two levels, two HUDs";
        EXPECT_FALSE(two->Messages().ListsObjectives());
        EXPECT_TRUE(two->Markers().mObjectiveMarkers.empty());
        EXPECT_FALSE(two->Icons().IsButtonShown(CHUDIcons::eIconLeaveSpecialWeapon));
        EXPECT_FALSE(CHUDProbe(*two).InGameCutscene());
        EXPECT_EQ(CHUDProbe(*two).GetCountdown(), -1);
        EXPECT_TRUE(one.Messages().ListsObjectives()) << "the other's start leaves the first's HUD";
        EXPECT_EQ(one.Markers().mObjectiveMarkers.size(), markers);
        EXPECT_EQ(CHUDProbe(one).GetCountdown(), 900);
        EXPECT_TRUE(one.Fades().IsFading());
        two->SetCountdown(300);
        second.End();
        EXPECT_TRUE(one.Messages().ListsObjectives()) << "and so does its end";
        EXPECT_TRUE(one.Icons().IsButtonShown(CHUDIcons::eIconLeaveSpecialWeapon));
        EXPECT_TRUE(CHUDProbe(one).InGameCutscene());
    }
    first.End();

    CLevel next = PlayedArena(*mEngine);
    ASSERT_FALSE(next.IsNull());
    CHUD& three = *next->GetWorldServices().mHud;
    EXPECT_FALSE(CHUDProbe(three).InGameCutscene()) << "the last level's cutscene mode stays with it";
    EXPECT_FLOAT_EQ(CHUDMarkersProbe(three.Markers()).ObjectiveVisibilityDistance(),
                    CSingleton<TGameParams>::Get().mDefaultObjectiveVisibilityDistance);
    EXPECT_FALSE(three.Icons().IsButtonShown(CHUDIcons::eIconLeaveSpecialWeapon));
    EXPECT_EQ(CHUDProbe(three).GetCountdown(), -1);
    CPlayerController* player = PlayerControllerOf(next->GetPlayerEntity());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(&three.PlayerState(), &player->mHudState);
    EXPECT_EQ(three.PlayerState().mAirStrikeProgress, 0.0f) << "the player starts from a HUD of its level's";
    EXPECT_TRUE(three.PlayerState().mMoveAllowed);
    EXPECT_EQ(three.PlayerState().mTankBodyAngle, 0.0f);
    next.End();
}

// A level the front end loads is stepped by its loading module from Load on,
// and lets go of it when destroyed; a level the module does not step leaves
// the module's level alone.
// A level made with the front end's weapons table builds its weapons in it:
// none the menus built before, and all of them, the templates the effects and
// the checkpoints take included, dropped at its end; the next level builds
// its own again.
TEST_F(LevelTest, ALevelsWeaponsInTheFrontEndsTableStartAndEndWithTheLevel) {
    CWeaponLibrary* table = CEngineProbe(*mEngine).GetWeaponTable();
    ASSERT_NE(table, nullptr);
    const int32_t grenade = table->GetWeaponTemplateIndex(TEntityName("handgrenade"));
    ASSERT_GE(grenade, 0);
    // Held, so that no later weapon can take its address.
    std::vector<dtl::CRefPtr<CWeapon>> built{table->GetWeaponTemplate(grenade)};
    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE(play);
        CLevelImpl* arena = LoadPackagedArena(table);
        ASSERT_NE(arena, nullptr);
        EXPECT_EQ(arena->GetWeaponTable(), table) << "one table";
        const dtl::CRefPtr<CWeapon> inLevel = table->GetWeaponTemplate(grenade);
        ASSERT_TRUE(inLevel);
        EXPECT_NE(inLevel.Get(), built.back().Get()) << "built again by the level";
        EXPECT_EQ(table->GetWeaponTemplate(grenade).Get(), inLevel.Get()) << "kept while the level lasts";
        built.push_back(inLevel);
        CLevel(arena).End();
        EXPECT_NE(table->GetWeaponTemplate(grenade).Get(), inLevel.Get()) << "dropped at the level's end";
        built.push_back(table->GetWeaponTemplate(grenade));
    }
}

// The arena's own effects table hides the game's "startup" in the arena's
// effects only: the game's library keeps its template, the arena's goes with
// it, and the next arena reads its own again.
TEST_F(LevelTest, ALevelsEffectTemplatesAreItsOwnAndGoWithIt) {
    CFXLibrary& game = CSingleton<CFXLibrary>::Get();
    const CFXLibrary::TName startup("startup");
    const CFXLibrary::TKnownEffect* global = game.GetEffect(startup);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->mLifeTime, 1500u);
    const uint32_t globals = CFXLibraryProbe(game).GetGlobalCount();
    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE(play);
        CLevelImpl* arena = LoadPackagedArena();
        ASSERT_NE(arena, nullptr);
        const CFXLibrary::TKnownEffect* own = arena->GetEffectsLibrary().GetEffect(startup);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, global);
        EXPECT_EQ(own->mLifeTime, 2000u) << "the arena's own";
        EXPECT_EQ(CFXLibraryProbe(arena->GetEffectsLibrary()).GetLevelCount(), 1u);
        EXPECT_EQ(arena->GetEffectsLibrary().GetEffect(CFXLibrary::TName("impact_stone")),
                  game.GetEffect(CFXLibrary::TName("impact_stone")))
            << "the game's templates through the arena's";
        EXPECT_EQ(game.GetEffect(startup), global) << "the game's library holds none of the arena's";
        EXPECT_EQ(CFXLibraryProbe(game).GetLevelCount(), 0u);
        CLevel(arena).End();
        EXPECT_EQ(game.GetEffect(startup), global);
        EXPECT_EQ(CFXLibraryProbe(game).GetGlobalCount(), globals);
    }
}

// An effects manager of no level (a recording fake) reads an empty library of
// its own: what a test parses through it never reaches the game's library.
TEST_F(LevelTest, AnEffectsManagerOfNoLevelKnowsNoneOfTheGamesTemplates) {
    CFXLibrary& game = CSingleton<CFXLibrary>::Get();
    const CFXLibrary::TName startup("startup");
    ASSERT_NE(game.GetEffect(startup), nullptr);
    const uint32_t globals = CFXLibraryProbe(game).GetGlobalCount();
    gr4test::TCallLog log;
    gr4test::RecordingFX fx(log);
    EXPECT_NE(&fx.GetLibrary(), &game);
    EXPECT_EQ(fx.GetLibrary().GetEffect(startup), nullptr);
    guitest::TextRes table("{ .fake_only { } }");
    fx.GetLibrary().ParseEffectsTable(table.Root(), nullptr);
    EXPECT_NE(fx.GetLibrary().GetEffect(CFXLibrary::TName("fake_only")), nullptr);
    EXPECT_EQ(game.GetEffect(CFXLibrary::TName("fake_only")), nullptr);
    EXPECT_EQ(CFXLibraryProbe(game).GetGlobalCount(), globals);
}

TEST_F(LevelTest, TheLoadingModuleStepsTheLoadingLevelUntilItGoes) {
    CLoadingModule* loading = CLoadingModule::GetExistingInstance();
    ASSERT_NE(loading, nullptr) << "the front end made its loading module";
    CLevelImpl& level = NewLevel("{ }");
    EXPECT_EQ(loading->GetLevel(), &level);
    EndLevel();
    EXPECT_EQ(loading->GetLevel(), nullptr) << "a destroyed level is not stepped";

    struct CStill : ILoadingLevel {
        bool IsPaused() const override { return false; }
        bool LoadStep() override { return true; }
    } still;
    NewLevel("{ }");
    loading->SetLevel(&still);
    EndLevel();
    EXPECT_EQ(loading->GetLevel(), &still);
    loading->SetLevel(nullptr);
}

TEST_F(LevelTest, FourteenSceneryChildrenAndThreeEntitiesLoadInEighteenCalls) {
    const std::string scene = ArenaScene();
    CLevelImpl& level = NewLevel("{ .scene @\"" + scene + "\"" + kThreeEnemies + " }");
    // Step 0, then the parser: steps 1..11 one call each, the visuals
    // 14 / 5 + 1 = 3 calls, the entities 3 / 5 + 1 = 1 call (14 calls),
    // then steps 2, 3 and 4.
    EXPECT_EQ(LoadAll(), 18u);
    EXPECT_FALSE(level.Loading());
    EXPECT_TRUE(CLevelImplProbe(level).IsInputEnabled());
    EXPECT_EQ(level.GetEntityCount(), 3u);
    EXPECT_EQ(level.GetElapsedTicks(), 1u) << "the last load step runs one tick";
    uint32_t children = 0;
    gfxScnGrp group = level.GetLevelGroup();
    for (gfxScnFrame f = group.FirstFrame(); f.Get() != nullptr; f = group.NextFrame(f)) {
        ++children;
    }
    EXPECT_EQ(children, 15u) << "the 14 scenery children and the HUD's compass arrow";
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
    const std::string scene = ArenaScene();
    CLevelImpl& level = Loaded("{ .scene @\"" + scene + "\"" + kThreeEnemies +
                               " .geometry { .floor { .shape { .plane { } } } .box { .shape { .box { .sizes <1. 2. 3.> } } } } }");
    EXPECT_EQ(level.GetEntityCount(), 3u);
    EXPECT_EQ(CLevelImplProbe(level).GetStaticGeomCount(), 2u);
    EXPECT_GT(world->GetLiveNodeCount(), nodesBefore);
    EXPECT_TRUE(phyAPI::GetFirstUniverse().IsOk());
    level.End();
    EXPECT_EQ(level.GetEntityCount(), 0u);
    EXPECT_EQ(level.GetEntities().First(), nullptr);
    EXPECT_EQ(CLevelImplProbe(level).GetStaticGeomCount(), 0u);
    EXPECT_FALSE(phyAPI::GetFirstUniverse().IsOk()) << "both universes are destroyed";
    EXPECT_EQ(world->GetLiveNodeCount(), nodesBefore) << "every scene node of the level is gone";
    EXPECT_EQ(level.GetLoadType(), eLoadNone);
    mLevel.reset();
}

// Each level makes its entities with a factory of its own from Init to End:
// another level's start and end leave this one's factory, and what it
// makes, bound to this level.
TEST_F(LevelTest, EachLevelMakesItsEntitiesWithItsOwnFactory) {
    CLevelImpl& first = NewLevel("{ }");
    ASSERT_NE(first.GetEntityFactory(), nullptr) << "Init makes the level's factory";
    EXPECT_EQ(first.GetEntityMaker(), static_cast<IEntityMaker*>(first.GetEntityFactory()))
        << "the factory is the level's maker";
    {
        CLevelImpl second(CLevel::TStr("second"));
        EXPECT_EQ(second.GetEntityMaker(), nullptr) << "no maker before Init";
        second.Init(*mEngine, CEngineProbe(*mEngine).GetHudResources(), eLoadNewGame);
        ASSERT_NE(second.GetEntityFactory(), nullptr);
        EXPECT_NE(second.GetEntityFactory(), first.GetEntityFactory());
        second.End();
        EXPECT_EQ(second.GetEntityMaker(), nullptr) << "no maker after End";
    }
    ASSERT_NE(first.GetEntityFactory(), nullptr) << "another level's End leaves this one's factory";
    EXPECT_EQ(CEntityFactoryProbe(*first.GetEntityFactory()).GetLevel(), &first);
    guitest::TextRes node("{ .name made .type enemy }");
    first.AddEntityFromNode(node.Root());
    const CEntity made = first.GetEntities().Find(TEntityName("made"));
    ASSERT_TRUE(made) << "the node's entity joins the level";
    EXPECT_EQ(made.GetLevel(), &first);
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

// Each phase of the tick, logged before it runs beside the entities' calls.
class CPhaseRecorder : public ITickPhaseObserver {
public:
    explicit CPhaseRecorder(gr4test::TCallLog& log) : mLog(log) {}
    void OnTickPhase(ETickPhase phase) override { mLog.push_back(TickPhaseName(phase)); }

private:
    gr4test::TCallLog& mLog;
};

TEST_F(LevelTest, TickRunsItsPhasesInOrderOverEntitiesNewestFirst) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    gr4test::TCallLog log;
    CPhaseRecorder recorder(log);
    gr4test::RecordingServices services(log);
    CLevelImplProbe(level).SetWorldServices(services.Services());
    for (const char* name : {"a", "b", "c"}) {
        const CEntity entity = level.GetEntities().Find(TEntityName(name));
        ASSERT_TRUE(entity) << name;
        entity.SetController(new gr4test::RecordingController(log, name));
        entity.GetState().SetPhysicsMode(1);  // a moving body: its visuals follow
        entity.AddPuppeteer(new gr4test::RecordingPuppeteer(log, name, EPuppeteerType(0)));
    }
    CLevelImplProbe(level).SetPhaseObserver(&recorder);
    level.OnTick();
    CLevelImplProbe(level).SetPhaseObserver(nullptr);
    const gr4test::TCallLog expected = {
        "cutscene check", "vulnerability", "elapsed ticks", "sounds", "logic map", "start frame", "awareness",
        "c.UpdateAwareness", "b.UpdateAwareness", "a.UpdateAwareness", "script", "spawns", "spawns.Update", "chatter",
        "intention",
        "c.UpdateIntention", "b.UpdateIntention", "a.UpdateIntention", "frame rotator", "physics",
        "c.UpdatePhysics", "b.UpdatePhysics", "a.UpdatePhysics", "collisions", "visuals", "c.UpdateVisuals",
        "b.UpdateVisuals", "a.UpdateVisuals", "clear damage", "shot records", "requests and events", "stages",
        "objectives", "objectives.Update", "camera", "HUD", "hud.OnTick", "destroy entities", "multiplayer"};
    EXPECT_EQ(log, expected);
    CLevelImplProbe(level).SetWorldServices(TWorldServices());
}

// A local player's controller that records the phases and calls the level
// makes on it, and shows the stance and view it is given.
class CPhasesController : public gr4test::RecordingController, public ILocalPlayerPhases, public IPlayerView {
public:
    CPhasesController(gr4test::TCallLog& log, EControllerType type)
        : RecordingController(log, "p"), mLog(log), mType(type) {}
    EControllerType GetType() const override { return mType; }
    ILocalPlayerPhases* GetLocalPlayerPhases() override { return this; }
    const IPlayerView* GetPlayerView() const override { return this; }
    void ClearAimCandidates() override { mLog.push_back("p.ClearAimCandidates"); }
    void OfferCharacter(CEntity entity, EEntityType type, const GVec3<float>& position) override {
        char at[64];
        std::snprintf(at, sizeof(at), " %d (%.0f, %.0f)", int(type), position.x, position.y);
        mLog.push_back(std::string("p.Offer ") + entity.GetName().GetText() + at);
    }
    void AfterMove(CEntityAwareness&, CEntityIntention&) override { mLog.push_back("p.AfterMove"); }
    void UpdateHUD(CEntityAwareness&) override { mLog.push_back("p.UpdateHUD"); }
    void UpdateCameraView(float seconds) override {
        mLog.push_back("p.UpdateCameraView " + std::to_string(int(seconds * 1000.0f + 0.5f)));
    }
    void ReleaseInput(const krt::input::TInputEvent&) override { mLog.push_back("p.ReleaseInput"); }
    void UpdateFromSettings(bool targetAssist) override {
        mLog.push_back(std::string("p.UpdateFromSettings assist ") + (targetAssist ? "on" : "off"));
    }
    EStance GetStance() const override { return mStance; }
    GVec3<float> GetViewAngles() const override { return GVec3<float>(0.25f, 1.5f, 0.0f); }
    bool IsAiming() const override { return mAiming; }

    EStance mStance = EStance::Standing;
    bool mAiming = false;

private:
    gr4test::TCallLog& mLog;
    EControllerType mType;
};

// The calls of `log` made on the player's controller.
gr4test::TCallLog PlayerCalls(const gr4test::TCallLog& log) {
    gr4test::TCallLog calls;
    for (const std::string& call : log) {
        if (call.compare(0, 2, "p.") == 0 && call != "p.UpdateIntention") calls.push_back(call);
    }
    return calls;
}

// The HUD's draw in the same log.
struct CDrawnHud : gr4test::RecordingHud {
    explicit CDrawnHud(gr4test::TCallLog& log) : RecordingHud(log), mLog(log) {}
    void Render(bool hideGameLayers, bool) override {
        mLog.push_back(hideGameLayers ? "hud.Render hidden" : "hud.Render");
    }
    gr4test::TCallLog& mLog;
};

// The level runs the local player's phases through its controller's face:
// after the collisions of the tick, and each frame the HUD's update and the
// camera's view after the effects' frame, before the HUD is drawn; a paused
// level only draws the HUD; a controller of another type is not run.
TEST_F(LevelTest, TheLocalPlayersPhasesRunAtTheirPlacesInTheTickAndTheFrame) {
    struct TCase {
        EControllerType type;
        gr4test::TCallLog tick;
        gr4test::TCallLog frame;
    };
    const TCase cases[] = {
        {eControllerPlayer,
         {"collisions", "p.AfterMove", "visuals"},
         {"fx.OnFrame", "p.UpdateHUD", "p.UpdateCameraView 33", "hud.Render"}},
        {eControllerAI, {"collisions", "visuals"}, {"fx.OnFrame", "hud.Render"}},
    };
    for (const TCase& c : cases) {
        CLevelImpl& level = Loaded("{ .entities [ { .name p .type player } ] }");
        ASSERT_NE(level.GetPlayerEntity(), nullptr);
        gr4test::TCallLog log;
        gr4test::RecordingServices services(log);
        CDrawnHud hud(log);
        TWorldServices world = services.Services();
        world.mHud = &hud;
        CLevelImplProbe(level).SetWorldServices(world);
        CEntity(level.GetPlayerEntity()).SetController(new CPhasesController(log, c.type));
        CPhaseRecorder recorder(log);
        CLevelImplProbe(level).SetPhaseObserver(&recorder);
        level.OnTick();
        CLevelImplProbe(level).SetPhaseObserver(nullptr);
        // From the collisions phase to the visuals phase.
        const auto from = std::find(log.begin(), log.end(), "collisions");
        const auto to = std::find(from, log.end(), "visuals");
        ASSERT_NE(to, log.end()) << c.type;
        EXPECT_EQ(gr4test::TCallLog(from, to + 1), c.tick) << c.type;
        EXPECT_EQ(std::count(log.begin(), log.end(), "p.AfterMove"),
                  std::count(c.tick.begin(), c.tick.end(), "p.AfterMove"))
            << c.type;
        log.clear();
        level.OnFrame(33, 0.5f);
        EXPECT_EQ(log, c.frame) << c.type;
        level.GetPause().Pause(0);
        log.clear();
        level.OnFrame(33, 0.5f);
        EXPECT_EQ(log, gr4test::TCallLog{"hud.Render hidden"}) << c.type;
        level.GetPause().UnPause(0);
        CLevelImplProbe(level).SetWorldServices(TWorldServices());
    }
}

// The tick's visuals phase clears the local player's aim candidates, then
// offers it each awake, living ally, enemy and network player in the
// entity order, where it stands; sleepers, the dead, the player and other
// kinds are not offered, and a controller of another type is offered none.
TEST_F(LevelTest, TheVisualsPhaseOffersTheLocalPlayerTheAwakeLivingCharacters) {
    struct TCase {
        EControllerType type;
        gr4test::TCallLog calls;
    };
    const auto offer = [](const char* name, EEntityType type, int x) {
        return std::string("p.Offer ") + name + " " + std::to_string(int(type)) + " (" + std::to_string(x) + ", 0)";
    };
    // Newest first.
    const TCase cases[] = {
        {eControllerPlayer,
         {"p.ClearAimCandidates", offer("net", eEntityNetworkPlayer, 6), offer("ally", eEntityAlly, 5),
          offer("enemy", eEntityEnemy, 1)}},
        {eControllerAI, {}},
    };
    for (const TCase& c : cases) {
        CLevelImpl& level = Loaded(
            "{ .entities [ { .name p .type player } { .name enemy .type enemy .position <1. 0. 0.> }"
            " { .name sleeper .type enemy .position <2. 0. 0.> } { .name dead .type enemy .position <3. 0. 0.> }"
            " { .name box .type pickup_item .position <4. 0. 0.> } { .name ally .type ally .position <5. 0. 0.> }"
            " { .name net .type network_player .position <6. 0. 0.> } ] }");
        ASSERT_NE(level.GetPlayerEntity(), nullptr);
        for (const char* name : {"enemy", "sleeper", "dead", "box", "ally", "net"}) {
            CEntity entity = level.GetEntities().Find(TEntityName(name));
            ASSERT_TRUE(entity) << name;
            entity.GetState().SetAlertness(std::string(name) == "sleeper" ? eAlertnessSleeping : eAlertnessAwake, 0,
                                           0);
            entity.GetState().SetLife(std::string(name) == "dead" ? 0.0f : 100.0f);
        }
        level.GetPlayerEntity()->mState.SetAlertness(eAlertnessAwake, 0, 0);
        gr4test::TCallLog log;
        CEntity(level.GetPlayerEntity()).SetController(new CPhasesController(log, c.type));
        level.OnTick();
        gr4test::TCallLog offers;
        for (const std::string& call : PlayerCalls(log)) {
            if (call != "p.AfterMove") offers.push_back(call);
        }
        EXPECT_EQ(offers, c.calls) << c.type;
    }
}

// What a paused level holds back from its local player reaches it as a
// release, as does the game mode's held-back input; the settings update hands it the target assistance read from the level's
// kind of setting.
TEST_F(LevelTest, TheLocalPlayerIsReleasedHeldBackInputAndTakesTheSettingsTargetAssist) {
    CLevelImpl& level = Loaded("{ .entities [ { .name p .type player } ] }");
    ASSERT_NE(level.GetPlayerEntity(), nullptr);
    gr4test::TCallLog log;
    CEntity(level.GetPlayerEntity()).SetController(new CPhasesController(log, eControllerPlayer));
    krt::input::TInputEvent event{};
    level.ProcessInput(event);
    EXPECT_EQ(PlayerCalls(log), gr4test::TCallLog{}) << "a running level passes the event on";
    level.GetPause().Pause(0);
    log.clear();
    level.ProcessInput(event);
    level.ReleaseInput(event);
    EXPECT_EQ(PlayerCalls(log), (gr4test::TCallLog{"p.ReleaseInput", "p.ReleaseInput"}));
    level.GetPause().UnPause(0);
    const struct {
        float setting;
        const char* call;
    } assists[] = {{1.0f, "p.UpdateFromSettings assist on"},
                   {0.0f, "p.UpdateFromSettings assist off"},
                   {-1.0f, "p.UpdateFromSettings assist on"},
                   {0.5f, "p.UpdateFromSettings assist off"}};
    for (const auto& a : assists) {
        Settings().SetTReal("target_assist", a.setting);
        Settings().SetTReal("multiplayer_auto_target", a.setting > 0.5f || a.setting < -0.5f ? 0.0f : 1.0f);
        log.clear();
        level.UpdateFromSettings();
        EXPECT_EQ(PlayerCalls(log), gr4test::TCallLog{a.call}) << a.setting;
    }
    Settings().SetTReal("target_assist", 0.0f);
    Settings().SetTReal("multiplayer_auto_target", 0.0f);
}

// Each second the level's log prints the local player's stance, view angles
// and aim as its controller tells them.
TEST_F(LevelTest, ThePlayersLogLineTellsTheControllersStanceViewAndAim) {
    using EStance = ILocalPlayerPhases::EStance;
    const struct {
        EStance stance;
        bool aiming;
        const char* text;
    } cases[] = {{EStance::Standing, false, "yaw 1.500 pitch 0.250 life 100 standing ammo"},
                 {EStance::Crouched, true, "yaw 1.500 pitch 0.250 life 100 crouched aiming ammo"},
                 {EStance::Ladder, false, "yaw 1.500 pitch 0.250 life 100 ladder ammo"}};
    for (const auto& c : cases) {
        CLevelImpl& level = Loaded("{ .entities [ { .name p .type player } ] }");
        ASSERT_NE(level.GetPlayerEntity(), nullptr);
        level.GetPlayerEntity()->mState.SetLife(100.0f);
        gr4test::TCallLog log;
        auto* controller = new CPhasesController(log, eControllerPlayer);
        controller->mStance = c.stance;
        controller->mAiming = c.aiming;
        CEntity(level.GetPlayerEntity()).SetController(controller);
        testing::internal::CaptureStdout();
        while (level.GetElapsedTicks() % 30 != 0 || level.GetElapsedTicks() == 0) level.OnTick();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("player at second"), std::string::npos) << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
    }
}

// The world services from the first load step to the end: a pick-up with a
// mesh blinks, the spawn manager loads at step 2, the opening effect,
// checkpoints and HUD at step 4, then the one tick; a destroyed entity is
// announced to effects, spawns and HUD.
TEST_F(LevelTest, WorldServicesAreCalledAtTheirPlacesFromLoadToEnd) {
    gr4test::TCallLog log;
    gr4test::RecordingServices services(log);
    CLevelImpl& level = NewLevel(
        "{ .objectives @\"levels/arena/objectives.bin\" .checkpoints [ ] .entities [ { .name b .type enemy }"
        " { .name gift .type pickup_item .visuals { .mesh @\"levels/arena/arena_scene.bin\" } } ] }");
    CLevelImplProbe(level).SetWorldServices(services.Services());
    ASSERT_NE(LoadAll(), 0u);
    const gr4test::TCallLog loading = {"fx.PrepareEffects", "fx.AddBlinkingToObject",
                                       "objectives.Init levels/arena/objectives.bin",
                                       "spawns.Load", "fx.AddGlobalEffect startup", "checkpoints.Load",
                                       "hud.LoadLevel", "spawns.Update", "objectives.Update", "hud.OnTick"};
    EXPECT_EQ(log, loading);
    log.clear();
    level.GetEntities().Find(TEntityName("b")).GetIntention().AddAction(eActionDestroy);
    level.OnTick();
    const gr4test::TCallLog tick = {"spawns.Update", "objectives.Update", "hud.OnTick", "fx.OnEntityDeath b",
                                    "spawns.OnEntityDeath b", "hud.OnEntityDeath b"};
    EXPECT_EQ(log, tick);
    log.clear();
    level.OnFrame(16, 0.0f);
    EXPECT_EQ(log, gr4test::TCallLog{"fx.OnFrame"});
    log.clear();
    level.End();
    EXPECT_EQ(log, (gr4test::TCallLog{"objectives.End", "spawns.End", "hud.EndLevel"}));
    mLevel.reset();
}

// The radio chatter plays through the level's effects manager: its own from
// the level's start, a world's services' one once they are set, its own
// again once they are dropped.
TEST_F(LevelTest, TheChatterPlaysThroughTheLevelsEffectsManager) {
    CLevelImpl& level = Loaded("{ .entities [ { .name b .type enemy } ] }");
    vdl::GR4::CChatterManager* chatter = level.GetChatterManager();
    ASSERT_NE(chatter, nullptr);
    ASSERT_NE(level.GetFX(), nullptr);
    EXPECT_EQ(chatter->GetFXManager(), level.GetFX()) << "the level's own effects";
    vdl::GR4::CFXManager* own = level.GetFX();
    gr4test::TCallLog log;
    gr4test::RecordingServices services(log);
    CLevelImplProbe(level).SetWorldServices(services.Services());
    EXPECT_NE(level.GetFX(), own);
    EXPECT_EQ(chatter->GetFXManager(), level.GetFX()) << "the services' effects";
    CLevelImplProbe(level).SetWorldServices(TWorldServices());
    EXPECT_EQ(chatter->GetFXManager(), own) << "the level's own effects again";
}

// A destroyed entity takes its shapes out of both worlds and its meshes out
// of the scene at once, not at the level's end.
TEST_F(LevelTest, DestroyedEntityLeavesTheWorldsAndTheScene) {
    gfx::CWorld* world = mEngine->mGraphics.Get()->GetWorld();
    CLevelImpl& level = Loaded(
        "{ .entities [ { .name m .type enemy .logic 1 .geometry { .radius 0.3 .height 1.8 }"
        " .visuals { .mesh @\"levels/arena/arena_scene.bin\" } } ] }");
    const CEntity m = level.GetEntities().Find(TEntityName("m"));
    ASSERT_TRUE(m);
    ASSERT_FALSE(m.GetState().GetGfxScnObj(eMeshCharacter).IsEmpty()) << "the factory makes the level's meshes";
    EXPECT_TRUE(level.GetPhyWorld().GetFirstGeom().IsOk());
    EXPECT_TRUE(level.GetLogicWorld().GetFirstGeom().IsOk());
    const uint32_t nodes = world->GetLiveNodeCount();
    m.GetIntention().AddAction(eActionDestroy);
    level.OnTick();
    EXPECT_EQ(level.GetEntityCount(), 0u);
    EXPECT_FALSE(level.GetPhyWorld().GetFirstGeom().IsOk()) << "the body and target volume are gone";
    EXPECT_FALSE(level.GetLogicWorld().GetFirstGeom().IsOk()) << "the logic sphere is gone";
    EXPECT_LT(world->GetLiveNodeCount(), nodes) << "the mesh left the scene";
}

// The character puppeteer carries the body with it, so the visual step
// records the walked place, not the body's old one. The level has no floor:
// the soldier falls as it walks.
TEST_F(LevelTest, AnEntityWithABodyWalksToItsMoveTarget) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    const CEntity a = level.GetEntities().Find(TEntityName("a"));
    a.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 1u;
    a.GetIntention().AddAction(eActionSetSpeed).mPayload = 0.5f;
    a.GetIntention().AddAction(eActionMoveTo).mPayload = GVec3<float>(1.0f, 2.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        level.OnTick();
    }
    const GVec3<float> body = a.GetState().GetPhyGeom()->mPose.mPos;
    EXPECT_NEAR(body.y, 1.5f, 1e-4f) << "three steps of 0.5 from y = 0";
    EXPECT_NEAR(body.z, 0.3f + 0.9f - (0.025f + 0.05f + 0.075f), 1e-4f) << "three ticks of falling without a floor";
    EXPECT_EQ(a.GetState().GetPhyPosQuat().mPos, body) << "the visual step records the body";
    EXPECT_NEAR(a.GetState().GetMovedDistance(), 0.5f, 1e-4f);
}

// The sky dome follows the eye and turns by its speed times the seconds.
TEST_F(LevelTest, SkyDomeFollowsTheEyeAndTurns) {
    const std::string scene = ArenaScene();
    CLevelImpl& level = Loaded("{ .scene @\"" + scene + "\" .skydome pillar_ne .skydome_rotation_speed 0.5 }");
    const gfxScnObj dome = level.GetGfxScene().FindGroup(CLevel::TStr("skydome group")).FindObject(
        CLevel::TStr("pillar_ne"));
    ASSERT_FALSE(dome.IsEmpty());
    CLevelImplProbe(level).GetCameras().SetView(GVec3<float>(1.0f, 2.0f, 3.0f), GVec3<float>(1.0f, 3.0f, 3.0f));
    const GQuat before = dome.GetFrame().GetRot();
    level.OnFrame(1000, 0.0f);
    const GQuat after = dome.GetFrame().GetRot();
    const GQuat expected = GQuat::FromAxisAngle(GVec3<float>(0.0f, 0.0f, 1.0f), 0.5f) * before;
    EXPECT_NEAR(after.z, expected.z, 1e-5f);
    EXPECT_NEAR(after.w, expected.w, 1e-5f);
}

// Pausing and unpausing raise their actions; a single-player level whose
// player is dead stays paused; input reaches the player's controller only
// while the level runs.
TEST_F(LevelTest, PauseInputAndTheDeadPlayer) {
    CLevelImpl& level = Loaded("{ .entities [ { .name p .type player } ] }");
    CEntityImpl* player = level.GetPlayerEntity();
    ASSERT_NE(player, nullptr);
    gr4test::TCallLog log;
    struct CInputController : gr4test::RecordingController {
        using RecordingController::RecordingController;
        void ProcessInput(const krt::input::TInputEvent&) override { mInputs++; }
        int mInputs = 0;
    };
    auto* controller = new CInputController(log, "p");
    CEntity(player).SetController(controller);
    krt::input::TInputEvent event{};
    level.ProcessInput(event);
    EXPECT_EQ(controller->mInputs, 1);
    level.GetPause().Pause(0);
    EXPECT_TRUE(level.IsPaused());
    level.ProcessInput(event);
    EXPECT_EQ(controller->mInputs, 1) << "nothing while paused";
    player->mState.SetLife(0.0f);
    level.GetPause().UnPause(0);
    EXPECT_TRUE(level.IsPaused()) << "the dead player's level stays paused";
    player->mState.SetLife(10.0f);
    level.GetPause().UnPause(0);
    EXPECT_FALSE(level.IsPaused());
    // A match goes on for the others: its dead player's level resumes.
    CLevelImpl& match = Loaded("{ .entities [ { .name p .type player } ] }", eLoadMultiplayer);
    ASSERT_NE(match.GetPlayerEntity(), nullptr);
    match.GetPause().Pause(0);
    match.GetPlayerEntity()->mState.SetLife(0.0f);
    match.GetPause().UnPause(0);
    EXPECT_FALSE(match.IsPaused()) << "a match level resumes whoever is dead";
}

// Gives the awake, walking entity a character mesh whose last two visual
// poses are `old`, then `now`; the caller takes the mesh away again.
gfxScnObj MeshBetween(CEntityImpl& entity, const GVec3<float>& old, const GVec3<float>& now) {
    entity.mState.SetPhysicsMode(1);
    entity.mState.SetAlertness(eAlertnessAwake, 0, 0);  // sleeping entities are not drawn
    const gfxScnObj mesh = gr4test::MakeSceneObject("a_mesh");
    entity.mState.SetGfxScnObj(eMeshCharacter, mesh);
    entity.mState.SetVisualPosQuat(eMeshCharacter, GPosQuat<float>(old, numeric::TQuaternion<float>(0, 0, 0, 1)));
    entity.mState.SetVisualPosQuat(eMeshCharacter, GPosQuat<float>(now, numeric::TQuaternion<float>(0, 0, 0, 1)));
    return mesh;
}

// The frame places each entity's visuals at (1 - f) old + f new with the
// fraction the frame was given.
TEST_F(LevelTest, FramePlacesVisualsBetweenTheLastTwoPoses) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    CEntityImpl* a = level.GetEntities().Find(TEntityName("a")).GetImpl();
    const GVec3<float> old(2.0f, 4.0f, 0.0f);
    const GVec3<float> now(6.0f, -4.0f, 1.0f);
    const gfxScnObj mesh = MeshBetween(*a, old, now);
    for (float f : {0.0f, 0.25f, 1.0f}) {
        level.OnFrame(16, f);
        const GVec3<float> placed = mesh.GetFrame().GetPos();
        const GVec3<float> expected = old * (1.0f - f) + now * f;
        EXPECT_NEAR(placed.x, expected.x, 1e-5f) << f;
        EXPECT_NEAR(placed.y, expected.y, 1e-5f) << f;
        EXPECT_NEAR(placed.z, expected.z, 1e-5f) << f;
    }
    EXPECT_EQ(level.GetGameClock(), 48);
    a->mState.SetGfxScnObj(eMeshCharacter, gfxScnObj());
}

// A paused level's frame places the visuals only in a match, whose world goes
// on under the pause for the other players; a paused single-player level
// only draws its HUD.
TEST_F(LevelTest, APausedMatchLevelKeepsPlacingItsVisuals) {
    const struct {
        ELevelLoadType type;
        bool placed;
    } cases[] = {{eLoadNewGame, false}, {eLoadMultiplayer, true}};
    for (const auto& c : cases) {
        CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }", c.type);
        ASSERT_EQ(level.IsMultiplayer(), c.type == eLoadMultiplayer);
        CEntityImpl* a = level.GetEntities().Find(TEntityName("a")).GetImpl();
        const GVec3<float> old(2.0f, 4.0f, 0.0f);
        const GVec3<float> now(6.0f, -4.0f, 1.0f);
        const gfxScnObj mesh = MeshBetween(*a, old, now);
        level.OnFrame(16, 0.0f);
        ASSERT_NEAR(mesh.GetFrame().GetPos().x, old.x, 1e-5f) << "a running level places the old pose at 0";
        level.GetPause().Pause(0);
        level.OnFrame(16, 1.0f);
        const float expected = c.placed ? now.x : old.x;
        EXPECT_NEAR(mesh.GetFrame().GetPos().x, expected, 1e-5f)
            << (c.placed ? "the match's frame goes on while paused" : "a paused single-player frame places nothing");
        level.GetPause().UnPause(0);
        a->mState.SetGfxScnObj(eMeshCharacter, gfxScnObj());
    }
}

// Hiding twice records the entities once; showing reveals exactly them, and
// one that was invisible before stays invisible. A removed entity leaves the
// record.
TEST_F(LevelTest, EntitiesVisibilityShowsExactlyWhatItHid) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    CEntityImpl* a = level.GetEntities().Find(TEntityName("a")).GetImpl();
    CEntityImpl* b = level.GetEntities().Find(TEntityName("b")).GetImpl();
    CEntityImpl* c = level.GetEntities().Find(TEntityName("c")).GetImpl();
    a->mState.SetVisible(false);
    b->mState.SetVisible(true);
    c->mState.SetVisible(true);
    level.SetEntitiesVisibility(false);
    EXPECT_FALSE(b->mState.IsVisible());
    b->mState.SetVisible(true);  // shown by someone else meanwhile
    level.SetEntitiesVisibility(false);
    EXPECT_TRUE(b->mState.IsVisible()) << "the second call records nothing";
    c->mIntention.AddAction(eActionDestroy);
    level.OnTick();
    level.SetEntitiesVisibility(true);
    EXPECT_FALSE(a->mState.IsVisible()) << "invisible before, invisible after";
    EXPECT_TRUE(b->mState.IsVisible());
}

TEST_F(LevelTest, RemovalClearsEveryHandleToTheRemovedEntity) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    const CEntity a = level.GetEntities().Find(TEntityName("a"));
    const CEntity b = level.GetEntities().Find(TEntityName("b"));
    const CEntity c = level.GetEntities().Find(TEntityName("c"));
    ASSERT_TRUE(a && b && c);
    b.GetAwareness().SetTarget(a);
    c.GetAwareness().SetTarget(a);
    a.GetIntention().AddAction(eActionDestroy);
    level.OnTick();
    EXPECT_FALSE(level.GetEntities().Find(TEntityName("a")));
    EXPECT_EQ(level.GetEntityCount(), 2u);
    EXPECT_FALSE(b.GetAwareness().GetTarget()) << "no handle to freed memory";
    EXPECT_FALSE(c.GetAwareness().GetTarget());
    // Destroying the last entities leaves an empty list.
    b.GetIntention().AddAction(eActionDestroy);
    c.GetIntention().AddAction(eActionDestroy);
    level.OnTick();
    EXPECT_EQ(level.GetEntities().First(), nullptr);
    EXPECT_EQ(level.GetEntityCount(), 0u);
}

// Finding an entity by name or by id answers as a walk of the list from its
// front does (the newest of that key), while entities come, go (destroyed in
// a tick or removed), are renamed and take other ids (a peer's may repeat
// one), listed or not.
TEST_F(LevelTest, FindByNameAndByIdAnswerAsAWalkOfTheListWhateverComesGoesOrChangesKey) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    const char* const names[] = {"a", "b", "c", "d", "e"};
    const uint32_t peerIds[] = {7000001u, 7000002u, 7000003u};
    const auto walk = [&](const auto& matches) {
        for (CEntityImpl* entity = level.GetEntities().First(); entity != nullptr; entity = entity->mNext) {
            if (matches(entity)) return entity;
        }
        return static_cast<CEntityImpl*>(nullptr);
    };
    std::mt19937 random(8123);
    std::vector<CEntity> loose;  // removed or never added: the test deletes them
    std::vector<uint32_t> everId(std::begin(peerIds), std::end(peerIds));
    for (int step = 0; step < 800; ++step) {
        std::vector<CEntityImpl*> listed;
        for (CEntityImpl* entity = level.GetEntities().First(); entity != nullptr; entity = entity->mNext) listed.push_back(entity);
        const TEntityName name(names[random() % 5]);
        // A peer's id, or one an entity had.
        const uint32_t id = random() % 2 == 0 ? peerIds[random() % 3] : everId[random() % everId.size()];
        const int what = int(random() % 8);
        if (what <= 1 || listed.empty()) {
            const CEntity entity = CEntity::New();
            entity.SetName(name);
            everId.push_back(entity.GetId());
            level.AddEntity(entity.GetImpl());
        } else if (what == 2) {
            CEntityImpl* gone = listed[random() % listed.size()];
            level.RemoveEntity(gone);
            loose.push_back(CEntity(gone));
        } else if (what == 3) {
            listed[random() % listed.size()]->mIntention.AddAction(eActionDestroy);
            level.DestroyEntities();
        } else if (what == 4) {
            CEntity(listed[random() % listed.size()]).SetName(name);
        } else if (what == 5) {
            CEntity(listed[random() % listed.size()]).SetId(id);
        } else if (!loose.empty()) {
            // A removed entity's name or id moves nothing.
            CEntity(loose[random() % loose.size()]).SetName(name);
            CEntity(loose[random() % loose.size()]).SetId(id);
        }
        for (const char* each : names) {
            const TEntityName asked(each);
            ASSERT_EQ(level.GetEntities().Find(asked).GetImpl(), walk([&](const CEntityImpl* e) { return e->mName == asked; }))
                << "step " << step << ", name " << each;
        }
        for (const uint32_t asked : everId) {
            ASSERT_EQ(level.GetEntities().Find(asked), walk([&](const CEntityImpl* e) { return e->mId == asked; }))
                << "step " << step << ", id " << asked;
        }
    }
    for (CEntity& entity : loose) entity.Delete();
}

// The log's first lines, which the driver's tests read: one line per kind,
// name (ignoring case) and concerned type, until the level ends.
TEST_F(LevelTest, FirstLinesAreLoggedOncePerKindNameAndConcernedTypeUntilTheLevelEnds) {
    struct TCase {
        EFirst kind;
        const char* name;
        int32_t concerns;
        const char* line;  // null: nothing logged
    };
    const TCase cases[] = {
        {EFirst::Shot, "rifle", eEntityPlayer, "level: first shot rifle (player) at tick 1\n"},
        {EFirst::Shot, "rifle", eEntityPlayer, nullptr},
        {EFirst::Shot, "RIFLE", eEntityPlayer, nullptr},
        {EFirst::Shot, "rifle", eEntityEnemy, "level: first shot rifle (enemy) at tick 1\n"},
        {EFirst::Pickup, "rifle", eEntityPlayer, "level: first pickup rifle (player) at tick 1\n"},
        {EFirst::Entity, "rifle", eEntityPlayer, "level: first entity rifle (player) at tick 1\n"},
        {EFirst::Boarding, "tank_01", eEntityPlayer, "level: first boarding tank_01 (player) at tick 1\n"},
        {EFirst::Boarding, "tank_02", eEntityPlayer, "level: first boarding tank_02 (player) at tick 1\n"},
        {EFirst::Pickup, "rifle", eEntityPlayer, nullptr},
    };
    CLevelImpl& level = Loaded("{ }");
    for (const TCase& each : cases) {
        testing::internal::CaptureStdout();
        level.GetFirsts().Note(each.kind, TEntityName(each.name), each.concerns);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), each.line != nullptr ? each.line : "")
            << GetFirstName(each.kind) << ' ' << each.name << ' ' << GetEntityTypeName(each.concerns);
    }
    CLevelImpl& next = Loaded("{ }");
    testing::internal::CaptureStdout();
    next.GetFirsts().Note(EFirst::Shot, TEntityName("rifle"), eEntityPlayer);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "level: first shot rifle (player) at tick 1\n")
        << "a new level logs its firsts again";
}

TEST_F(LevelTest, SinglePlayerRequestsAreGrantedInTheSameTick) {
    CLevelImpl& level = Loaded(std::string("{") + kThreeEnemies + " }");
    CEntityImpl* a = level.GetEntities().Find(TEntityName("a")).GetImpl();
    TPickupWeaponQuery query;
    query.mPickupId = 7;
    a->mIntention.AddAction(eActionPickupWeaponQuery).mPayload = query;
    CLevelImplProbe(level).GetEntityPhases().ProcessRequests(*a);
    EXPECT_FALSE(a->mIntention.HasAction(eActionPickupWeaponQuery));
    const TPickupWeaponQuery* answer = a->mIntention.GetAction(eActionPickupWeaponAnswer).Get<TPickupWeaponQuery>();
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->mGranted);
    EXPECT_EQ(answer->mPickupId, 7);
    // A grenade return, answered by the tick itself, keeps the grenade's id.
    TReturnGrenadeQuery grenade;
    grenade.mGrenadeId = 41;
    a->mIntention.AddAction(eActionReturnGrenadeQuery).mPayload = grenade;
    level.OnTick();
    EXPECT_FALSE(a->mIntention.HasAction(eActionReturnGrenadeQuery));
    const TReturnGrenadeQuery* returned =
        a->mIntention.GetAction(eActionReturnGrenadeAnswer).Get<TReturnGrenadeQuery>();
    ASSERT_NE(returned, nullptr);
    EXPECT_TRUE(returned->mGranted);
    EXPECT_EQ(returned->mGrenadeId, 41u);
}

// A delay of n ticks makes the entity vulnerable at the (n + 1)-th tick;
// of two entities of one name the newest is the one; a record whose entity
// is gone is dropped when it falls due.
TEST_F(LevelTest, DelayedVulnerabilityFallsDueAfterItsTicks) {
    CLevelImpl& level = Loaded(
        "{ .entities [ { .name twin .type enemy } { .name twin .type enemy } { .name late .type enemy }"
        " { .name gone .type enemy } ] }");
    CEntityImpl* newest = level.GetEntities().Find(TEntityName("twin")).GetImpl();
    CEntityImpl* oldest = newest->mNext;
    ASSERT_EQ(oldest->mName, TEntityName("twin"));
    CEntityImpl* late = level.GetEntities().Find(TEntityName("late")).GetImpl();
    CEntityImpl* gone = level.GetEntities().Find(TEntityName("gone")).GetImpl();
    for (CEntityImpl* e : {newest, oldest, late, gone}) {
        e->mState.SetInvulnerable(true);
    }
    level.GetVulnerabilityDelays().Add(newest, 0);
    level.GetVulnerabilityDelays().Add(late, 2);
    level.GetVulnerabilityDelays().Add(gone, 1);
    gone->mIntention.AddAction(eActionDestroy);
    const struct {
        bool twinNewest, twinOldest, late;
    } after[] = {{false, true, true}, {false, true, true}, {false, true, false}};
    for (int tick = 0; tick < 3; ++tick) {
        level.OnTick();
        EXPECT_EQ(CEntityStateProbe(newest->mState).IsInvulnerable(), after[tick].twinNewest) << "tick " << tick + 1;
        EXPECT_EQ(CEntityStateProbe(oldest->mState).IsInvulnerable(), after[tick].twinOldest) << "tick " << tick + 1;
        EXPECT_EQ(CEntityStateProbe(late->mState).IsInvulnerable(), after[tick].late) << "tick " << tick + 1;
    }
    EXPECT_EQ(level.GetEntityCount(), 3u);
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
    };
    for (const TFogCase& c : cases) {
        CLevelImpl& level = NewLevel(c.text);
        gal::TFogParams fog;
        EXPECT_EQ(CLevelImplProbe(level).GetFog().Get(fog), c.present) << c.text;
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
