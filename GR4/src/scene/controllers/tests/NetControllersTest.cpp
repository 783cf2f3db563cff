// The remote player's, its projectiles' and its body's controllers as the
// match feeds them: the records are the vectors that make_net_vectors.py
// writes with Python's struct module, decoded by the decoders the match runs
// (moves over the values held, as the match holds them) and handed to the
// controllers' feeds. Who may send a record is the match's to check
// (CLevelMultiplayerTest).
#include "scene/controllers/CNetPlayerController.h"
#include "scene/controllers/CNetProjectileController.h"
#include "scene/controllers/NetPlayerMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "EntityFakes.h"
#include "HexVectors.h"
#include "entity/CEntityAwareness.h"
#include "entity/CEntityIntention.h"
#include "entity/CEntityState.h"
#include "SessionTestSupport.h"

namespace {

using namespace vdl::GR4;
using gr4test::FakeEntityLevel;
using gr4test::OwnedEntity;
using vdl::GPosQuat;
using vdl::GVec3;
using vdl::krtNetData;
using vdl::krtNetResponseParams;
using TName = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// This number reaches the tests three ways: as the controller's mGamePlayerId, as the first byte
// of the hand-written move records below, and as the top four bits of the projectile id.
constexpr uint8_t kGamePlayer = 2;
constexpr uint8_t kAttacker = 5;
// The owner sits in the top four bits and the projectile's own number below them: player 2 with
// 0x123 gives 0x20000123.
constexpr uint32_t kProjectileId = (uint32_t(kGamePlayer) << 28) | 0x123;

// The vector file is read once, on the first call, and the static keeps it for the tests that
// follow. Its path hangs on VDL_TEST_SOURCE_DIR, so the tests do not depend on the directory they
// are started from.
const std::vector<uint8_t>& Vector(const std::string& name) {
    static const gr4test::THexVectors vectors =
        gr4test::LoadHexVectors(std::string(VDL_TEST_SOURCE_DIR) + "/scene/controllers/tests/net_vectors.txt");
    return gr4test::HexVector(vectors, name);
}

// One item of T (or, for T = unsigned char, one item per byte).
template <class T>
krtNetData Data(const std::vector<uint8_t>& bytes) {
    krtNetData data(vdl::dtl::TypeId<T>(), uint16_t(sizeof(T)));
    const int items = int(bytes.size() / sizeof(T));
    data.BeginWriting(items);
    data.WriteRaw(bytes.data(), int(bytes.size()));
    return data;
}

// The tolerance holds per axis and includes the bound itself; it is not a distance. A NaN on
// either side fails its comparison, so a broken number cannot pass as near.
bool Near(const GVec3<float>& a, const GVec3<float>& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Null stands both for an action that was not posted and for one whose payload is not a vector.
// Read the result before the next Tick, which clears the intention first.
const GVec3<float>* VecOf(const CEntityIntention& intention, EActionType type) {
    return intention.GetAction(type).Get<GVec3<float>>();
}

// Stages one copy of a remote player as the host sees it: client 0 owns mBody, client 1 owns the
// attacker. The session supplies real player ids and links, but the records are handed straight to
// the controller instead of travelling over those links, so a test decides exactly which ones
// arrive between two ticks.
class NetControllers : public sessiontest::SessionFixture {
public:
    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(Host(4));
        ASSERT_TRUE(Join(0));
        ASSERT_TRUE(Join(1));
        // The wait is for the host itself and both clients, three players in all. The ids and
        // links read next are looked up in the host's list, so they must not be taken before
        // everyone is on it.
        ASSERT_TRUE(nettest::PumpUntil([&] { return mServer.Players().size() == 3; }));
        mRemote = mClients[0].MyPlayerId();
        mOther = mClients[1].MyPlayerId();
        mRemoteLink = HostLink(mRemote);
        mOtherLink = HostLink(mOther);
        // HostLink answers an unknown player with a default connection, so both links are checked
        // here before a test builds on them.
        ASSERT_TRUE(mRemoteLink.IsOk() && mOtherLink.IsOk());

        mLevel.mMultiplayer = true;
        mBody.entity.SetType(eEntityNetworkPlayer);
        mBody.entity.SetLevel(&mLevel);
        mController = new CNetPlayerController();
        mBody.entity.SetController(mController);
        // The controller learns two identities: the session's player id here, and on the next line
        // the small game number that the records and projectile ids carry.
        mController->ConfigureNetwork(mRemote, mServer);
        mController->mGamePlayerId = kGamePlayer;
        // Whatever the set-up posted is dropped, so a test starts with an empty intention.
        mBody->mIntention.AllDone();
    }
    void TearDown() override {
        // Both controllers were configured with mServer, so they come off their entities before
        // the session is torn down. For a test that did not call AddAttacker the second call
        // simply sets null over no controller.
        mBody.entity.SetController(nullptr);
        mAttacker.entity.SetController(nullptr);
        SessionFixture::TearDown();
    }

    vdl::krtNetConnection HostLink(const vdl::krtNetInt64& player) {
        for (const vdl::comPlayerInfo& info : mServer.Players()) {
            if (info.mPlayerId == player) return info.mConnection;
        }
        return vdl::krtNetConnection();
    }

    // The move vector decoded over the values held, as the match does, and
    // fed; false when the match would refuse it.
    bool Move(const std::string& vector) {
        const std::vector<uint8_t>& bytes = Vector(vector);
        // Decoding works on a copy, so a refused record leaves mHeld as it was and the next move
        // still builds on the last good values.
        TMoveInfo move = mHeld;
        // The ticks belong to one record and are not carried over as the values are: a record too
        // short to hold them must read 0, not the count of the move before.
        move.ticks = 0;
        if (!DecodePOWMoveOver(bytes.data(), uint32_t(bytes.size()), move)) return false;
        mHeld = move;
        mController->OnMove(move);
        return true;
    }
    // The values a fresh copy's moves start from: its pose, in halves.
    void Hold(const GPosQuat<float>& pose) {
        // The six values are held in the order x, y, z and then the three angles. They go to half
        // precision and back so that they equal what a record can carry: 0.1, for example, is held
        // as about 0.09998. The controller itself gets the unrounded pose through InitPosition.
        GVec3<float> euler;
        Euler_From_Quat(pose.mQuat, euler);
        const float start[6] = {pose.mPos.x, pose.mPos.y, pose.mPos.z, euler.x, euler.y, euler.z};
        uint16_t halves[6];
        Float2Half(halves, start, 6);
        // A fresh TMoveInfo first, so that nothing but the six values survives from earlier moves.
        mHeld = TMoveInfo();
        Half2Float(mHeld.values, halves, 6);
        mController->InitPosition(pose);
    }
    // True says only that the record decoded. A refused one returns before the controller is
    // touched, which holds for the other feeding helpers too.
    bool Shot(const std::string& vector) {
        TShootInfo shot;
        if (!DecodePlayerShoot(Vector(vector).data(), uint32_t(Vector(vector).size()), shot)) return false;
        mController->OnShot(GVec3<float>(shot.target[0], shot.target[1], shot.target[2]));
        return true;
    }
    // Takes the controller as an argument because one test feeds controllers of its own in place
    // of mController.
    bool Life(const std::string& vector, CNetPlayerController& controller) {
        TStateInfo state;
        if (!DecodePlayerState(Vector(vector).data(), uint32_t(Vector(vector).size()), state)) return false;
        controller.OnLife(state.life);
        return true;
    }
    // Uses the respawn record, of which only the pose is handed on.
    bool Teleport(const std::string& vector) {
        TRespawnInfo place;
        if (!DecodePlayerRespawn(Vector(vector).data(), uint32_t(Vector(vector).size()), place)) return false;
        mController->OnTeleport(place.pose);
        return true;
    }
    // The whole record goes to the controller, owner included. A projectile of another owner
    // therefore still returns true here, and it is the controller that passes it over.
    bool Launch(const std::string& vector) {
        TProjectileInfo projectile;
        if (!DecodeCreateProjectile(Vector(vector).data(), uint32_t(Vector(vector).size()), projectile)) return false;
        mController->OnCreateProjectile(projectile);
        return true;
    }

    // One update of the controller. Clearing first means the result shows this tick's actions
    // alone. The reference is to the same intention every time, so what an earlier Tick returned
    // changes with the next one. Nothing carries the actions out: the body stays where it is until
    // a test sets its pose.
    CEntityIntention& Tick() {
        mBody->mIntention.AllDone();
        mController->UpdateIntention(mBody->mAwareness, mBody->mIntention);
        return mBody->mIntention;
    }

    // The attacker: another remote player, the other client's.
    void AddAttacker() {
        mAttacker.entity.SetType(eEntityNetworkPlayer);
        // Built like the projectile id, with the owner in the top four bits: player 5 and number 1
        // give 0x50000001.
        mAttacker.entity.SetId(uint32_t(kAttacker) << 28 | 1);
        auto* controller = new CNetPlayerController();
        mAttacker.entity.SetController(controller);
        controller->ConfigureNetwork(mOther, mServer);
        controller->mGamePlayerId = kAttacker;
        mAttackerWeapon.mTemplateIndex = 0;
        mAttackerWeapon.mClass = 7;
    }

    FakeEntityLevel mLevel;
    OwnedEntity mBody;
    OwnedEntity mAttacker;
    // The attacker's weapon template.
    CWeapon mAttackerWeapon;
    CNetPlayerController* mController = nullptr;
    // The values the next move is decoded over. They change only through Hold and through moves
    // that decoded.
    TMoveInfo mHeld;
    vdl::krtNetInt64 mRemote;
    vdl::krtNetInt64 mOther;
    vdl::krtNetConnection mRemoteLink;
    vdl::krtNetConnection mOtherLink;
};

TEST_F(NetControllers, AMoveWithFlags1CUpdatesThePositionAndExtrapolatesAThirdPerTick) {
    GPosQuat<float> start;
    start.mPos = GVec3<float>(0.0f, 0.0f, 0.0f);
    start.mQuat = Yaw2Quat(0.5f);
    Hold(start);
    // Extrapolation has to be switched on by an earlier record, since the 1C flags leave bit 1
    // clear, and clear means no change rather than off.
    ASSERT_TRUE(Move("move_extrapolate_on"));
    EXPECT_TRUE(mController->mExtrapolate);
    ASSERT_TRUE(Move("move_1c_tick3"));
    // In the flags 0x04 stands for x, 0x08 for y and 0x10 for z, so 0x1C brings a full position
    // and no angles. From the origin to (1.5, 3, -0.75) a third of the way is (0.5, 1, -0.25).
    EXPECT_TRUE(Near(mController->mTargetPosition, GVec3<float>(1.5f, 3.0f, -0.75f)));
    EXPECT_TRUE(Near(mController->mVelocity, GVec3<float>(0.5f, 1.0f, -0.25f))) << "a third of the change";
    EXPECT_TRUE(mController->mExtrapolate) << "bit 1 clear keeps extrapolating";
    // The orientation is rebuilt from the last angles (half precision).
    const GVec3<float> facing = Quat2Direction(mController->mTargetOrientation);
    // Directions are compared rather than quaternions, because a quaternion and its negative
    // describe the same turn. The wider tolerance makes room for the angles' trip through half
    // precision.
    const GVec3<float> expected = Quat2Direction(start.mQuat);
    EXPECT_TRUE(Near(facing, expected, 1e-3f));

    // The squares add up to 2.25 + 9 + 0.5625 = 11.8125, well over the limit of 4, so the first
    // tick teleports although the copy is extrapolating.
    CEntityIntention& intention = Tick();
    EXPECT_NE(VecOf(intention, eActionTeleport), nullptr) << "1.5² + 3² + 0.75² is beyond 4";
}

// Each move applies over the one before: what a record lacks keeps the last
// value; a half the record cuts after its first byte takes that byte as its
// low byte over the last value's half.
TEST_F(NetControllers, AMoveCutShortKeepsWhatItLacks) {
    GPosQuat<float> start;
    start.mPos = GVec3<float>(1.0f, 2.0f, 3.0f);
    start.mQuat = GQuat(0.0f, 0.0f, 0.0f, 1.0f);
    Hold(start);
    // A record is the player, the flags, the ticks and then one half per flagged value, low byte
    // first: 0x00 0x40 is 0x4000, which is 2.0. With its low byte replaced by 0x01 it becomes
    // 0x4001, one step of 2/1024 higher, hence 2.001953125.
    const struct {
        std::vector<uint8_t> bytes;
        GVec3<float> target;
        const char* what;
    } moves[] = {
        {{kGamePlayer, 0x04}, {1.0f, 2.0f, 3.0f}, "no ticks and no half: x stays"},
        {{kGamePlayer, 0x0C, 1, 0x00, 0x40}, {2.0f, 2.0f, 3.0f}, "x whole (2.0), y beyond the end stays"},
        {{kGamePlayer, 0x04, 1, 0x01}, {2.001953125f, 2.0f, 3.0f}, "x cut: low byte 0x01 over 2.0's 0x4000"},
        {{kGamePlayer, 0x10, 1, 0x00, 0xC4}, {2.001953125f, 2.0f, -4.0f}, "z alone"},
    };
    // The rows build on one another through mHeld and must keep their order: the cut x of the
    // third needs the 2.0 of the second, and the fourth, bringing z only, still expects the x that
    // the third left.
    for (const auto& move : moves) {
        TMoveInfo decoded = mHeld;
        decoded.ticks = 0;
        ASSERT_TRUE(DecodePOWMoveOver(move.bytes.data(), uint32_t(move.bytes.size()), decoded)) << move.what;
        mHeld = decoded;
        mController->OnMove(decoded);
        EXPECT_TRUE(Near(mController->mTargetPosition, move.target)) << move.what;
    }
}

TEST_F(NetControllers, ASquaredDeviationOfFourTeleportsAndJustBelowWalks) {
    // The limit itself teleports: 2.0 squared is exactly 4. 1.9975 squared is about 3.99 and
    // walks. The body is not moved between the two cases, so both are measured from the same
    // place.
    const struct {
        const char* vector;
        EActionType action;
    } cases[] = {{"move_x_2_0", eActionTeleport}, {"move_x_1_9975", eActionMoveTo}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Move(c.vector));
        CEntityIntention& intention = Tick();
        EXPECT_NE(VecOf(intention, c.action), nullptr) << c.vector;
        EXPECT_FALSE(intention.HasAction(c.action == eActionMoveTo ? eActionTeleport : eActionMoveTo)) << c.vector;
        // The look target is posted whether the copy walks or teleports, so it is checked in both
        // cases.
        const GVec3<float>* look = VecOf(intention, eActionLookAt);
        ASSERT_NE(look, nullptr);
        EXPECT_NEAR(look->y, -10.0f, 1e-3f) << "10 units ahead along (0, -1, 0)";
    }
}

TEST_F(NetControllers, ExtrapolationStepsFromTheEntityEveryTickWithoutMessages) {
    ASSERT_TRUE(Move("move_extrapolate_on"));
    ASSERT_TRUE(Move("move_1c_tick3"));
    // This tick belongs to the move itself; the steps by velocity are looked at from the next one
    // on.
    Tick();
    GPosQuat<float> pose;
    pose.mPos = GVec3<float>(5.0f, 5.0f, 0.0f);
    mBody.entity.GetState().SetPhyPosQuat(pose);
    // Each tick adds the velocity to where the entity stands: (5, 5, 0) plus (0.5, 1, -0.25) is
    // (5.5, 6, -0.25). As the body is not moved here, the target must stay the same three times; a
    // sum kept inside the controller would drift away.
    for (int tick = 0; tick < 3; ++tick) {
        const GVec3<float>* target = VecOf(Tick(), eActionMoveTo);
        ASSERT_NE(target, nullptr) << tick;
        EXPECT_TRUE(Near(*target, GVec3<float>(5.5f, 6.0f, -0.25f)));
    }
}

// A copy whose walk to its owner's last place fell short (blocked, or cut
// by the owner's stop) is put there once its owner has sent nothing new for
// a settling time; one within the bound stays where it is, and an
// extrapolating copy is never put back.
TEST_F(NetControllers, ACopyThatFellShortOfItsOwnersPlaceIsPutThereOnceSettled) {
    // The owner's place is at x of about 1.9975. The second case is off by nearly 0.03 and is put
    // there, the third by less than 0.01 and is left, so the bound lies between them. The last is
    // half a unit off in z alone and stays too: height does not count towards the distance.
    const struct {
        const char* name;
        GVec3<float> at;  // where the copy stands
        bool put;
    } cases[] = {{"blocked a metre short", GVec3<float>(1.0f, 0.0f, 0.0f), true},
                 {"three centimetres off", GVec3<float>(1.97f, 0.0f, 0.0f), true},
                 {"a centimetre off", GVec3<float>(1.99f, 0.0f, 0.0f), false},
                 {"off in height only", GVec3<float>(1.9975f, 0.0f, 0.5f), false}};
    for (const auto& c : cases) {
        // Each case starts over from the same held values and pose, so the same record counts as a
        // new move again.
        Hold(GPosQuat<float>());
        ASSERT_TRUE(Move("move_x_1_9975"));
        ASSERT_NE(VecOf(Tick(), eActionMoveTo), nullptr) << c.name;
        GPosQuat<float> pose;
        pose.mPos = c.at;
        mBody.entity.GetState().SetPhyPosQuat(pose);
        int teleports = 0;
        // The loop runs to three settling times to show that the copy is put there once and not at
        // every interval. The body keeps standing off its place throughout, so a repeated teleport
        // would be counted.
        for (uint32_t tick = 0; tick < 3 * CNetPlayerController::kSettleTicks; ++tick) {
            CEntityIntention& intention = Tick();
            if (const GVec3<float>* to = VecOf(intention, eActionTeleport)) {
                ++teleports;
                EXPECT_EQ(tick + 1, CNetPlayerController::kSettleTicks) << c.name;
                EXPECT_TRUE(Near(*to, mController->mTargetPosition)) << c.name;
            }
        }
        EXPECT_EQ(teleports, c.put ? 1 : 0) << c.name;
    }
    // Extrapolating, the copy follows the velocity every tick instead.
    ASSERT_TRUE(Move("move_extrapolate_on"));
    ASSERT_TRUE(Move("move_1c_tick3"));
    // The body still stands at y = 0 from the last case while the move asks for y = 3, and 9 alone
    // exceeds 4, so tick 0 teleports. After that a step is one tick's velocity and stays below the
    // limit. Two settling times show that no settling teleport follows.
    for (uint32_t tick = 0; tick < 2 * CNetPlayerController::kSettleTicks; ++tick) {
        EXPECT_EQ(VecOf(Tick(), eActionTeleport) != nullptr, tick == 0) << "only the first step is beyond 2 m";
    }
}

// A teleport puts the copy there, and its owner's next moves walk it on
// (a copy once teleported used to ignore every move after).
TEST_F(NetControllers, ATeleportPutsTheCopyThereAndTheMovesAfterItCountAgain) {
    ASSERT_TRUE(Teleport("teleport"));
    // Move still returns true, because the record decodes. It is the controller that ignores it
    // while the teleport waits for its tick, which shows below as a teleport without a walk.
    ASSERT_TRUE(Move("move_x_1_9975")) << "a move before the teleport's tick is dropped";
    CEntityIntention& put = Tick();
    ASSERT_NE(VecOf(put, eActionTeleport), nullptr);
    EXPECT_FALSE(put.HasAction(eActionMoveTo));
    const GVec3<float> there = mController->mTargetPosition;
    GPosQuat<float> pose;
    // The test does by hand what the teleport asks for: the body is set at the place, and the held
    // values start again from that pose as for a fresh copy.
    pose.mPos = there;
    mBody.entity.GetState().SetPhyPosQuat(pose);
    Hold(pose);
    ASSERT_TRUE(Move("move_x_1_9975"));
    EXPECT_TRUE(mController->mNewPose) << "the move after the teleport is taken";
    EXPECT_NEAR(mController->mTargetPosition.x, 1.9975f, 1e-3f);
}

TEST_F(NetControllers, TheLastOfTwoShotsIsShownAndAReloadDropsThem) {
    // Both shots arrive before one tick, and only the target of the second, (20, 5, 1.5), may come
    // out as the aim.
    ASSERT_TRUE(Shot("shoot_1"));
    ASSERT_TRUE(Shot("shoot_2"));
    CEntityIntention& shots = Tick();
    ASSERT_NE(VecOf(shots, eActionAimAt), nullptr);
    EXPECT_TRUE(Near(*VecOf(shots, eActionAimAt), GVec3<float>(20.0f, 5.0f, 1.5f)));
    EXPECT_EQ(shots.GetAction(eActionSetAnimation).Get<TAnimationTag>()->mTag, TEntityName("shoot"));

    // The same two shots again, now with a reload fed in the same tick.
    ASSERT_TRUE(Shot("shoot_1"));
    ASSERT_TRUE(Shot("shoot_2"));
    TPlayerByteInfo reload;
    ASSERT_TRUE(DecodePlayerReload(Vector("reload_3").data(), 2, reload));
    mController->OnReload(reload.value);
    CEntityIntention& reloaded = Tick();
    // The shots were already turned into an aim this tick; the reload plays
    // after them and leaves no shot for the next tick.
    const TAnimationTag* tag = reloaded.GetAction(eActionPlayAnimation).Get<TAnimationTag>();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->mTag, TEntityName("tp_reload"));
    EXPECT_EQ(tag->mValue, 2u) << "three rounds loaded";
    EXPECT_FALSE(Tick().HasAction(eActionAimAt));
}

// In a match a remote player's life is what the match tells: a hit shows
// on the copy but leaves its life, the life the match hands it sets it.
TEST_F(NetControllers, AHitShowsOnARemoteCopyWhoseLifeTheMatchTells) {
    AddAttacker();
    // The hit holds its weapon counted, as a level's weapons are made.
    const vdl::dtl::CRefPtr<CWeapon> knife(new CWeapon(mAttackerWeapon));
    // The last argument says whether the hit came over the network; it is false here and true in
    // the second call. Both must leave the life alone.
    EXPECT_FALSE(mBody.entity.GetState().AddDamage(mAttacker.entity.GetId(), eEntityNetworkPlayer, 60.0f,
                                                   GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), knife.Get(), false,
                                                   false))
        << "no kill on a copy";
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 100.0f);
    EXPECT_EQ(mBody.entity.GetState().GetDamageReceived().mWeapon.Get(), knife.Get()) << "the hit shows";
    // 150 is more than the whole life of 100, so a copy that counted hits itself would be dead
    // after this one.
    EXPECT_FALSE(mBody.entity.GetState().AddDamage(mAttacker.entity.GetId(), eEntityNetworkPlayer, 150.0f,
                                                   GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), knife.Get(), false,
                                                   true));
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 100.0f) << "nor a hit that came over the network";
    ASSERT_TRUE(Life("state_50", *mController));
    Tick();
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 50.0f) << "the match's word";
}

TEST_F(NetControllers, ALateLifeDoesNotRaiseTheDeadAndTheCorpseGoesOnlyForALeaver) {
    ASSERT_TRUE(Life("state_50", *mController));
    Tick();
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 50.0f);
    // Both rounds use a fresh controller on a body that is already dead, so the waiting life of 50
    // meets a life of 0. The controller is not set on the entity; it is updated directly with the
    // body's awareness and intention.
    for (const bool connected : {true, false}) {
        mLevel.mConnected = connected;
        CNetPlayerController controller;
        controller.ConfigureNetwork(mRemote, mServer);
        controller.mGamePlayerId = kGamePlayer;
        mBody.entity.GetState().SetLife(0.0f);
        ASSERT_TRUE(Life("state_50", controller));
        mBody->mIntention.AllDone();
        controller.UpdateIntention(mBody->mAwareness, mBody->mIntention);
        EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 0.0f);
        IEntityController* const* next = mBody->mIntention.GetAction(eActionSetController).Get<IEntityController*>();
        ASSERT_NE(next, nullptr);
        // The type is asserted before the cast below, which does no check of its own.
        ASSERT_EQ((*next)->GetType(), eControllerNetCorpse);
        auto* corpse = static_cast<CNetCorpseController*>(*next);
        // 0 here means no countdown, not immediate removal: with the level connected the corpse
        // must outlast all the updates below. Without a connection it counts down from 60.
        EXPECT_EQ(corpse->mTicksLeft, connected ? 0u : 60u);
        int removedAt = 0;
        // A hundred updates go well past the countdown of 60. removedAt keeps the first update
        // that posts a destroy, so 0 at the end says that none did.
        for (int update = 1; update <= 100; ++update) {
            mBody->mIntention.AllDone();
            corpse->UpdateIntention(mBody->mAwareness, mBody->mIntention);
            if (update == 1) {
                EXPECT_EQ(*mBody->mIntention.GetAction(eActionSetPhysicsMode).Get<uint32_t>(), 0u);
            }
            if (removedAt == 0 && mBody->mIntention.HasAction(eActionDestroy)) removedAt = update;
        }
        EXPECT_EQ(removedAt, connected ? 0 : 60);
        // The corpse controller was only handed over through the intention. No entity takes it up
        // here, so the test has to delete it.
        delete corpse;
    }
}

// The match's decoders refuse non-finite numbers and orientations far from a
// unit quaternion (their direction would overflow to infinity): nothing of
// them reaches a copy. A teleport near a unit orientation is taken.
TEST_F(NetControllers, NonFiniteNumbersAndFarFromUnitOrientationsNeverReachTheCopy) {
    // The cases share one fixture. A refused record changes neither mHeld nor the controller, so
    // the next case starts from the same state. The accepted teleport stands in the middle on
    // purpose of the checks: the tick after it must show no teleport again.
    const struct {
        const char* vector;
        bool (*feed)(NetControllers&, const char*);
        bool taken;
    } cases[] = {
        {"move_x_inf", [](NetControllers& t, const char* v) { return t.Move(v); }, false},
        {"move_x_nan", [](NetControllers& t, const char* v) { return t.Move(v); }, false},
        {"teleport_nan", [](NetControllers& t, const char* v) { return t.Teleport(v); }, false},
        {"teleport_quat_huge", [](NetControllers& t, const char* v) { return t.Teleport(v); }, false},
        {"teleport_quat_zero", [](NetControllers& t, const char* v) { return t.Teleport(v); }, false},
        {"teleport_quat_near_unit", [](NetControllers& t, const char* v) { return t.Teleport(v); }, true},
        {"shoot_inf", [](NetControllers& t, const char* v) { return t.Shot(v); }, false},
        {"state_inf", [](NetControllers& t, const char* v) { return t.Life(v, *t.mController); }, false},
        {"create_nan", [](NetControllers& t, const char* v) { return t.Launch(v); }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.feed(*this, c.vector), c.taken) << c.vector;
        CEntityIntention& intention = Tick();
        // Only actions with a vector payload are looked at; for the others Get returns null and
        // they are passed over.
        for (const TAction& action : intention.GetActions()) {
            if (const GVec3<float>* v = action.Get<GVec3<float>>()) {
                EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z)) << c.vector;
            }
        }
        // Comparing with taken works because the single accepted case is itself a teleport.
        EXPECT_EQ(intention.HasAction(eActionTeleport), c.taken) << c.vector;
        EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 100.0f) << c.vector;
    }
}

TEST_F(NetControllers, SwapSlotsOfNineOrMoreAreRefusedAndASlotIsAskedFor) {
    CWeapon pistol;
    pistol.mSecondMode = true;
    mBody.entity.GetState().SetWeapon(1, new CWeapon(pistol));
    TPlayerByteInfo swap;
    // 9 is the first slot refused and 255 the largest a byte can hold.
    for (const char* vector : {"swap_9", "swap_255"}) {
        EXPECT_FALSE(DecodePlayerSwapWeapon(Vector(vector).data(), 2, swap)) << vector;
    }
    ASSERT_TRUE(DecodePlayerSwapWeapon(Vector("swap_1").data(), 2, swap));
    mController->OnSwapWeapon(swap.value);
    CEntityIntention& intention = Tick();
    EXPECT_EQ(mBody->mAwareness.GetSwapWeaponSlot(), 1) << "no animator: the slot is asked for at once";
    const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode).Get<TAnimationMode>();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->mMode, TEntityName("mode_weapon2"));
    EXPECT_TRUE(mode->mOn);
}

TEST_F(NetControllers, ALaunchCreatesTheOwnersProjectileWithItsIdAndNetworkController) {
    CWeapon launcher;
    launcher.mTemplateIndex = 0;
    mBody.entity.GetState().SetWeapon(0, new CWeapon(launcher));
    OwnedEntity grenade;
    auto* projectile = new CNetProjectileController();
    grenade.entity.SetController(projectile);
    // The level hands out this grenade when a projectile is created. Its controller is already a
    // network one, so the launch has somewhere to write the id and the owner.
    mLevel.mProjectile = grenade.entity;

    // Three launches, refused at different points: the first is passed over as soon as it arrives,
    // the second finds no held weapon of its template, and the third matches the weapon with
    // template 0 in slot 0.
    ASSERT_TRUE(Launch("create_other_owner"));
    EXPECT_FALSE(mController->mCreateProjectile) << "another owner's projectile";
    ASSERT_TRUE(Launch("create_unheld_template"));
    Tick();
    EXPECT_EQ(std::count(mLevel.mCalls.begin(), mLevel.mCalls.end(), "CreateProjectile 0"), 0);

    ASSERT_TRUE(Launch("create"));
    CEntityIntention& intention = Tick();
    // The level's calls add up over the whole test. The count was 0 after the tick before, so this
    // 1 can come only from the last launch.
    EXPECT_EQ(std::count(mLevel.mCalls.begin(), mLevel.mCalls.end(), "CreateProjectile 0"), 1);
    EXPECT_TRUE(Near(mLevel.mLaunchPose.mPos, GVec3<float>(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(Near(mLevel.mLaunchVelocity, GVec3<float>(0.5f, 0.0f, 0.25f)));
    EXPECT_EQ(intention.GetAction(eActionSetAnimation).Get<TAnimationTag>()->mTag, TEntityName("shoot"));
    EXPECT_EQ(grenade.entity.GetId(), kProjectileId);
    EXPECT_EQ(projectile->mProjectileId, kProjectileId);
    EXPECT_TRUE(projectile->mPlayerId == mRemote);
    // The grenade is local to the test, so its controller is taken off here; TearDown knows only
    // the fixture's two bodies.
    grenade.entity.SetController(nullptr);
}

// Drives a projectile's controller on the same session. mProjectile is a plain member that is not
// set on the grenade's entity; Tick, which hides the base's, passes it the grenade's awareness and
// intention directly.
class NetProjectile : public NetControllers {
protected:
    // The vector decoded as the match decodes it, then fed; false when the
    // match would refuse it.
    bool Deliver(bool explosion, const std::string& vector) {
        TProjectileInfo state;
        if (!DecodeProjectileState(Vector(vector).data(), uint32_t(Vector(vector).size()), state)) return false;
        if (explosion) {
            mProjectile.OnExplosion(state);
        } else {
            mProjectile.OnCollision(state);
        }
        return true;
    }
    void SetUp() override {
        NetControllers::SetUp();
        // Set by hand, as no launch takes place here. Records carrying another projectile's id are
        // ignored, so without it the vectors would not be applied.
        mProjectile.mProjectileId = kProjectileId;
        mGrenade.entity.SetLevel(&mLevel);
        // The name comes back in the marker call that the explosion test counts.
        mGrenade.entity.SetName(TEntityName("grenade"));
    }
    CEntityIntention& Tick() {
        mGrenade->mIntention.AllDone();
        mProjectile.UpdateIntention(mGrenade->mAwareness, mGrenade->mIntention);
        return mGrenade->mIntention;
    }
    // The teleport's first value holds the bits of a float, so they are copied rather than
    // converted. Without a teleport the result is NaN, which equals nothing, and the comparison in
    // the test fails instead of reading a null pointer.
    static float X(const CEntityIntention& intention) {
        const TProjectileTeleport* teleport = intention.GetAction(eActionTeleport).Get<TProjectileTeleport>();
        float x = NAN;
        if (teleport != nullptr) std::memcpy(&x, &teleport->mValues[0], sizeof x);
        return x;
    }

    CNetProjectileController mProjectile;
    OwnedEntity mGrenade;
};

TEST_F(NetProjectile, OnlyTheLastCollisionOfThisProjectileIsApplied) {
    EXPECT_EQ(*Tick().GetAction(eActionSetPhysicsMode).Get<uint32_t>(), 1u) << "physics on at first";
    ASSERT_TRUE(Deliver(false, "collision"));
    ASSERT_TRUE(Deliver(false, "collision_2"));
    // Sent last on purpose: if the id were not compared, this record would replace collision_2 and
    // the x of 5 expected below would be lost.
    ASSERT_TRUE(Deliver(false, "collision_other_projectile")) << "another projectile's: not this one's";
    EXPECT_FALSE(Deliver(false, "collision_inf"));
    CEntityIntention& intention = Tick();
    EXPECT_FLOAT_EQ(X(intention), 5.0f);
    EXPECT_FALSE(intention.HasAction(eActionDestroy));
    EXPECT_FALSE(Tick().HasAction(eActionTeleport)) << "applied once";
}

TEST_F(NetProjectile, CollisionThenExplosionInOneTickGoesOffAndIsRemoved) {
    // Takes the first tick, which switches physics on, out of the way of the one under test.
    Tick();
    ASSERT_TRUE(Deliver(false, "collision"));
    ASSERT_TRUE(Deliver(true, "explosion"));
    // Both records are handled in this one tick: the shot is at the explosion's place (6, 1, 0.5),
    // while the teleport keeps the collision's x of 4.
    CEntityIntention& intention = Tick();
    const GVec3<float>* shot = VecOf(intention, eActionShoot);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(Near(*shot, GVec3<float>(6.0f, 1.0f, 0.5f)));
    EXPECT_TRUE(intention.HasAction(eActionDestroy));
    EXPECT_FLOAT_EQ(X(intention), 4.0f) << "the collision's teleport comes last";
    EXPECT_EQ(std::count(mLevel.mCalls.begin(), mLevel.mCalls.end(), "RemoveGrenadeMarker grenade"), 1);
}

}  // namespace
