// The arena's soldier from the content package, animated by its table: it
// stands idle, walks to a point and stands again, plays its death when its
// life goes to 0 and loses its physics about two seconds after the fall;
// the level's log names each animation entered. With two arenas alive, the
// end of one leaves the other's log and animation tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/CEntityImpl.h"
#include "scene/CAnimationsTable.h"
#include "scene/puppeteers/CAnimator.h"
#include "StandInController.h"
#include "LevelFixture.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;

class ArenaSoldier : public leveltest::LevelFixture {
protected:
    void TearDown() override {
        if (mArena != nullptr) CLevel(mArena).End();
        LevelFixture::TearDown();
    }
    CLevelImpl* mArena = nullptr;
};

// The template's visuals give the soldier its skinned body and the
// low-detail one, each with the skeleton's bones: the body stands on the
// soldier's floor point, the head about 1.65 m above it and the weapon's
// "Prop1" before the chest; and its blob shadow.
TEST_F(ArenaSoldier, GetsItsCharacterBodyWithTheSkeletonsBones) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    CEntity soldier = mArena->GetEntities().Find(TEntityName("enemy_soldier1"));
    ASSERT_TRUE(soldier);
    CEntityState& state = soldier.GetState();
    for (int32_t kind : {int32_t(eMeshCharacter), int32_t(eMeshCharacterLow)}) {
        const gfxScnObj body = state.GetGfxScnObj(kind);
        ASSERT_FALSE(body.IsEmpty()) << "mesh kind " << kind << ": the template's visuals make a scene object";
        const GVec3<float> feet = body.GetFrame().GetPos();
        EXPECT_NEAR(feet.x, 2.0f, 0.05f) << "kind " << kind;
        EXPECT_NEAR(feet.y, 5.0f, 0.05f) << "kind " << kind;
        EXPECT_NEAR(feet.z, 0.0f, 0.05f) << "kind " << kind << ": the body stands on the floor";
        const gfxScnFrame head = body.GetFrame().FindChild("Head", true);
        const gfxScnFrame prop = body.GetFrame().FindChild("Prop1", true);
        ASSERT_FALSE(head.IsEmpty()) << "kind " << kind;
        ASSERT_FALSE(prop.IsEmpty()) << "kind " << kind << ": the weapon hangs under Prop1";
        EXPECT_NEAR(head.GetPos().z - feet.z, 1.65f, 0.1f) << "kind " << kind;
        EXPECT_NEAR(prop.GetPos().z - feet.z, 1.45f, 0.1f) << "kind " << kind;
    }
    EXPECT_EQ(state.GetCharacterObject().Get(), state.GetGfxScnObj(eMeshCharacter).Get())
        << "the player, 11 m away, sees the full-detail body";
    EXPECT_FALSE(state.GetGfxScnObj(eMeshShadow).IsEmpty()) << "the template's visuals give the soldier a blob shadow";
}

// The root-motion sidestep (2 m along the clip's x over its 50 frames) moves
// the body while its window [0.2, 0.8] holds: about 1.2 m, turned by the
// soldier's facing, none of it on the window's first frame.
TEST_F(ArenaSoldier, RootMotionMovesTheBodyInsideItsWindow) {
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    CEntity soldier = mArena->GetEntities().Find(TEntityName("enemy_soldier1"));
    ASSERT_TRUE(soldier);
    soldier.GetImpl()->SetController(new CStandInController(eControllerAI));
    // The soldier is still switched off (alertness 1), so no AI has put it on
    // its feet: the test does, as the AI controller does once it is awake.
    soldier.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 1u;
    for (int i = 0; i < 3; ++i) mArena->OnTick();
    const GVec3<float> start = soldier.GetState().GetPhyPosQuat().mPos;
    const GVec3<float> side = soldier.GetState().GetPhyPosQuat().mQuat.Rotate(GVec3<float>(1.0f, 0.0f, 0.0f));
    soldier.GetIntention().AddAction(eActionPlayAnimation).mPayload = TAnimationTag{TEntityName("move"), 0};
    uint32_t sawMode2 = 0;
    for (int i = 0; i < 70; ++i) {
        mArena->OnTick();
        sawMode2 += soldier.GetState().GetPhysicsMode() == 2 ? 1u : 0u;
    }
    const GVec3<float> moved = soldier.GetState().GetPhyPosQuat().mPos - start;
    EXPECT_GT(sawMode2, 25u) << "the animation drove the body";
    const float along = moved.x * side.x + moved.y * side.y + moved.z * side.z;
    EXPECT_NEAR(along, 1.2f, 0.2f);
}

TEST_F(ArenaSoldier, IdleWalkIdleDeathAndNoPhysicsAfterTheFall) {
    testing::internal::CaptureStdout();
    mArena = LoadPackagedArenaPastItsIntro();
    ASSERT_NE(mArena, nullptr);
    CEntity soldier = mArena->GetEntities().Find(TEntityName("enemy_soldier1"));
    ASSERT_TRUE(soldier);
    CAnimator* animator = dynamic_cast<CAnimator*>(soldier.GetImpl()->GetAnimator());
    ASSERT_NE(animator, nullptr) << "the template's table gives the soldier the animator";
    // A controller that posts nothing: the test gives the orders, the first
    // to stand (physics mode 1) as the awake soldier's AI would.
    soldier.GetImpl()->SetController(new CStandInController(eControllerAI));
    soldier.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 1u;
    std::vector<std::string> seen;
    auto tick = [&] {
        mArena->OnTick();
        const std::string now = animator->GetCurrentAnimation().GetText();
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    };
    for (int i = 0; i < 10; ++i) tick();
    ASSERT_EQ(seen, std::vector<std::string>{"idle"});
    const GVec3<float> start = soldier.GetState().GetPhyPosQuat().mPos;
    const GVec3<float> goal = start + GVec3<float>(0.0f, 2.0f, 0.0f);
    for (int i = 0; i < 90; ++i) {
        soldier.GetIntention().AddAction(eActionMoveTo).mPayload = goal;
        tick();
    }
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_NEAR(soldier.GetState().GetPhyPosQuat().mPos.y, goal.y, 0.3f) << "it walked to the point";
    EXPECT_EQ(seen, (std::vector<std::string>{"idle", "walk", "idle"}));
    soldier.GetState().SetLife(0.0f);
    int ticks = 0;
    for (; ticks < 300 && soldier.GetState().GetPhysicsMode() != 0; ++ticks) tick();
    EXPECT_EQ(seen.back(), "death");
    EXPECT_EQ(soldier.GetState().GetPhysicsMode(), 0u);
    // The death clip has 40 frames: its last is 39; the body goes 60 frames
    // after it (give or take the tick that applies the change).
    EXPECT_GE(ticks, 39 + 60);
    EXPECT_LE(ticks, 39 + 64);
    const std::string log = testing::internal::GetCapturedStdout();
    for (const char* line : {"animation enemy_soldier1: idle", "animation enemy_soldier1: walk",
                             "animation enemy_soldier1: death"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

// Two arenas alive at once, one ended while the other plays on.
class TwoArenas : public ArenaSoldier {
protected:
    // Loads both, then ends the first after ticking it past the second.
    void LoadBothAndEndTheFirst() {
        CLevelImpl* first = LoadPackagedArenaPastItsIntro();
        ASSERT_NE(first, nullptr);
        mArena = LoadPackagedArenaPastItsIntro();
        ASSERT_NE(mArena, nullptr);
        for (int i = 0; i < 40; ++i) first->OnTick();
        CLevel(first).End();
    }
};

// The other arena's log still names each animation its soldier enters, at
// its own ticks.
TEST_F(TwoArenas, TheLiveOnesLogOutlivesTheOtherOne) {
    LoadBothAndEndTheFirst();
    ASSERT_NE(mArena, nullptr);
    CEntity soldier = mArena->GetEntities().Find(TEntityName("enemy_soldier1"));
    ASSERT_TRUE(soldier);
    soldier.GetImpl()->SetController(new CStandInController(eControllerAI));
    soldier.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 1u;
    const uint32_t from = mArena->GetElapsedTicks();
    testing::internal::CaptureStdout();
    const GVec3<float> goal = soldier.GetState().GetPhyPosQuat().mPos + GVec3<float>(0.0f, 2.0f, 0.0f);
    for (int i = 0; i < 30; ++i) {
        soldier.GetIntention().AddAction(eActionMoveTo).mPayload = goal;
        mArena->OnTick();
    }
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string line = "animation enemy_soldier1: walk at tick ";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    const unsigned long tick = std::stoul(log.substr(at + line.size()));
    EXPECT_GE(tick, from);
    EXPECT_LE(tick, mArena->GetElapsedTicks());
}

// A table read for the other arena after the end reads from the package: a
// table none of its entities had read, handed to its soldier's animator.
TEST_F(TwoArenas, TheLiveOneReadsTablesAfterTheOthersEnd) {
    LoadBothAndEndTheFirst();
    ASSERT_NE(mArena, nullptr);
    CEntity soldier = mArena->GetEntities().Find(TEntityName("enemy_soldier1"));
    ASSERT_TRUE(soldier);
    CAnimator* animator = dynamic_cast<CAnimator*>(soldier.GetImpl()->GetAnimator());
    ASSERT_NE(animator, nullptr);
    animator->SetWeaponTable(resFileId("data/anim/remote_player.bin"));
    const CAnimationsTable* table = animator->GetAnimationsTable(eAnimationsTableWeapon);
    ASSERT_NE(table, nullptr);
    for (const char* entry : {"idle", "crouched"}) {
        EXPECT_NE(table->FindAnimation(TEntityName(entry)), nullptr) << entry;
    }
}

}  // namespace
