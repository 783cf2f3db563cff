// The remote player's, its projectiles' and its body's controllers on a real
// session host with two clients on loopback: the messages are the vectors
// that make_net_vectors.py writes with Python's struct module, handed to the
// handlers with the connection they would come over, and once sent for real.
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
#include "GR4/entity/CEntityAwareness.h"
#include "GR4/entity/CEntityIntention.h"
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

constexpr uint8_t kGamePlayer = 2;
constexpr uint8_t kAttacker = 5;
constexpr uint32_t kProjectileId = (uint32_t(kGamePlayer) << 28) | 0x123;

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

bool Near(const GVec3<float>& a, const GVec3<float>& b, float tolerance = 1e-5f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

const GVec3<float>* VecOf(const CEntityIntention& intention, EActionType type) {
    return intention.GetAction(type).Get<GVec3<float>>();
}

class NetControllers : public sessiontest::SessionFixture {
public:
    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(Host(4));
        ASSERT_TRUE(Join(0));
        ASSERT_TRUE(Join(1));
        ASSERT_TRUE(nettest::PumpUntil([&] { return mServer.Players().size() == 3; }));
        mRemote = mClients[0].MyPlayerId();
        mOther = mClients[1].MyPlayerId();
        mRemoteLink = HostLink(mRemote);
        mOtherLink = HostLink(mOther);
        ASSERT_TRUE(mRemoteLink.IsOk() && mOtherLink.IsOk());

        mLevel.mMultiplayer = true;
        mBody.entity.SetType(eEntityNetworkPlayer);
        mBody.entity.SetLevel(&mLevel);
        mController = new CNetPlayerController();
        mBody.entity.SetController(mController);
        mController->ConfigureNetwork(mRemote, mServer);
        mController->mGamePlayerId = kGamePlayer;
        mBody->mIntention.AllDone();
    }
    void TearDown() override {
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

    // Hands the vector to the handler as if it came over `link`.
    template <class T>
    void Deliver(void (CNetPlayerController::*handler)(krtNetResponseParams*), const std::string& vector,
                 const vdl::krtNetConnection& link, const char* name = nullptr) {
        krtNetResponseParams params{link, nullptr, Data<T>(Vector(vector)),
                                    name != nullptr ? mController->mMessages[TName(name)] : vdl::krtNetMsgDesc()};
        (mController->*handler)(&params);
    }
    void Move(const std::string& vector) { Deliver<unsigned char>(&CNetPlayerController::Callback_POWMove, vector, mRemoteLink); }

    CEntityIntention& Tick() {
        mBody->mIntention.AllDone();
        mController->UpdateIntention(mBody->mAwareness, mBody->mIntention);
        return mBody->mIntention;
    }

    // The attacker: another remote player, the other client's.
    void AddAttacker() {
        mAttacker.entity.SetType(eEntityNetworkPlayer);
        mAttacker.entity.SetId(uint32_t(kAttacker) << 28 | 1);
        auto* controller = new CNetPlayerController();
        mAttacker.entity.SetController(controller);
        controller->ConfigureNetwork(mOther, mServer);
        controller->mGamePlayerId = kAttacker;
        mLevel.mGamePlayers.resize(16);
        mLevel.mGamePlayers[kAttacker] = mAttacker.entity;
        mAttackerWeapon.mTemplateIndex = 0;
        mAttackerWeapon.mClass = 7;
    }

    FakeEntityLevel mLevel;
    OwnedEntity mBody;
    OwnedEntity mAttacker;
    // The attacker's weapon template.
    CWeapon mAttackerWeapon;
    CNetPlayerController* mController = nullptr;
    vdl::krtNetInt64 mRemote;
    vdl::krtNetInt64 mOther;
    vdl::krtNetConnection mRemoteLink;
    vdl::krtNetConnection mOtherLink;
};

TEST_F(NetControllers, AMoveWithFlags1CUpdatesThePositionAndExtrapolatesAThirdPerTick) {
    GPosQuat<float> start;
    start.mPos = GVec3<float>(0.0f, 0.0f, 0.0f);
    start.mQuat = Yaw2Quat(0.5f);
    mController->InitPosition(start);
    Move("move_extrapolate_on");
    EXPECT_TRUE(mController->mExtrapolate);
    Move("move_1c_tick3");
    EXPECT_TRUE(Near(mController->mTargetPosition, GVec3<float>(1.5f, 3.0f, -0.75f)));
    EXPECT_TRUE(Near(mController->mVelocity, GVec3<float>(0.5f, 1.0f, -0.25f))) << "a third of the change";
    EXPECT_TRUE(mController->mExtrapolate) << "bit 1 clear keeps extrapolating";
    // The orientation is rebuilt from the last angles (half precision).
    const GVec3<float> facing = Quat2Direction(mController->mTargetOrientation);
    const GVec3<float> expected = Quat2Direction(start.mQuat);
    EXPECT_TRUE(Near(facing, expected, 1e-3f));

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
    mController->InitPosition(start);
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
    for (const auto& move : moves) {
        krtNetResponseParams params{mRemoteLink, nullptr, Data<unsigned char>(move.bytes), vdl::krtNetMsgDesc()};
        mController->Callback_POWMove(&params);
        EXPECT_TRUE(Near(mController->mTargetPosition, move.target)) << move.what;
    }
    EXPECT_EQ(mController->mRefusals.GetCount(), 0u) << "a cut move is no refusal";
}

TEST_F(NetControllers, ASquaredDeviationOfFourTeleportsAndJustBelowWalks) {
    const struct {
        const char* vector;
        EActionType action;
    } cases[] = {{"move_x_2_0", eActionTeleport}, {"move_x_1_9975", eActionMoveTo}};
    for (const auto& c : cases) {
        mController->mTeleport = false;
        Move(c.vector);
        CEntityIntention& intention = Tick();
        EXPECT_NE(VecOf(intention, c.action), nullptr) << c.vector;
        EXPECT_FALSE(intention.HasAction(c.action == eActionMoveTo ? eActionTeleport : eActionMoveTo)) << c.vector;
        const GVec3<float>* look = VecOf(intention, eActionLookAt);
        ASSERT_NE(look, nullptr);
        EXPECT_NEAR(look->y, -10.0f, 1e-3f) << "10 units ahead along (0, -1, 0)";
    }
}

TEST_F(NetControllers, ExtrapolationStepsFromTheEntityEveryTickWithoutMessages) {
    Move("move_extrapolate_on");
    Move("move_1c_tick3");
    Tick();
    GPosQuat<float> pose;
    pose.mPos = GVec3<float>(5.0f, 5.0f, 0.0f);
    mBody.entity.GetState().SetPhyPosQuat(pose);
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
    const struct {
        const char* name;
        GVec3<float> at;  // where the copy stands
        bool put;
    } cases[] = {{"blocked a metre short", GVec3<float>(1.0f, 0.0f, 0.0f), true},
                 {"three centimetres off", GVec3<float>(1.97f, 0.0f, 0.0f), true},
                 {"a centimetre off", GVec3<float>(1.99f, 0.0f, 0.0f), false},
                 {"off in height only", GVec3<float>(1.9975f, 0.0f, 0.5f), false}};
    for (const auto& c : cases) {
        mController->mTeleport = false;
        mController->InitPosition(GPosQuat<float>());
        Move("move_x_1_9975");
        ASSERT_NE(VecOf(Tick(), eActionMoveTo), nullptr) << c.name;
        GPosQuat<float> pose;
        pose.mPos = c.at;
        mBody.entity.GetState().SetPhyPosQuat(pose);
        int teleports = 0;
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
    Move("move_extrapolate_on");
    Move("move_1c_tick3");
    for (uint32_t tick = 0; tick < 2 * CNetPlayerController::kSettleTicks; ++tick) {
        EXPECT_EQ(VecOf(Tick(), eActionTeleport) != nullptr, tick == 0) << "only the first step is beyond 2 m";
    }
}

TEST_F(NetControllers, TheLastOfTwoShotsIsShownAndAReloadDropsThem) {
    Deliver<TPlayerShootMsg>(&CNetPlayerController::Callback_PlayerShoot, "shoot_1", mRemoteLink);
    Deliver<TPlayerShootMsg>(&CNetPlayerController::Callback_PlayerShoot, "shoot_2", mRemoteLink);
    CEntityIntention& shots = Tick();
    ASSERT_NE(VecOf(shots, eActionAimAt), nullptr);
    EXPECT_TRUE(Near(*VecOf(shots, eActionAimAt), GVec3<float>(20.0f, 5.0f, 1.5f)));
    EXPECT_EQ(shots.GetAction(eActionSetAnimation).Get<TAnimationTag>()->mTag, TEntityName("shoot"));

    Deliver<TPlayerShootMsg>(&CNetPlayerController::Callback_PlayerShoot, "shoot_1", mRemoteLink);
    Deliver<TPlayerShootMsg>(&CNetPlayerController::Callback_PlayerShoot, "shoot_2", mRemoteLink);
    Deliver<TPlayerReload>(&CNetPlayerController::Callback_PlayerReload, "reload_3", mRemoteLink);
    CEntityIntention& reload = Tick();
    // The shots were already turned into an aim this tick; the reload plays
    // after them and leaves no shot for the next tick.
    const TAnimationTag* tag = reload.GetAction(eActionPlayAnimation).Get<TAnimationTag>();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->mTag, TEntityName("tp_reload"));
    EXPECT_EQ(tag->mValue, 2u) << "three rounds loaded";
    EXPECT_FALSE(Tick().HasAction(eActionAimAt));
}

// In a match a remote player's life is what its own device reports: a hit
// shows on the copy but leaves its life, the player's state message sets it.
TEST_F(NetControllers, AHitShowsOnARemoteCopyWhoseLifeItsOwnDeviceTells) {
    AddAttacker();
    // The hit holds its weapon counted, as a level's weapons are made.
    const vdl::dtl::CRefPtr<CWeapon> knife(new CWeapon(mAttackerWeapon));
    EXPECT_FALSE(mBody.entity.GetState().AddDamage(mAttacker.entity.GetId(), eEntityNetworkPlayer, 60.0f,
                                                   GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), knife.Get(), false,
                                                   false))
        << "no kill on a copy";
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 100.0f);
    EXPECT_EQ(mBody.entity.GetState().GetDamageReceived().mWeapon.Get(), knife.Get()) << "the hit shows";
    EXPECT_FALSE(mBody.entity.GetState().AddDamage(mAttacker.entity.GetId(), eEntityNetworkPlayer, 150.0f,
                                                   GVec3<float>(0, 0, 0), GVec3<float>(1, 0, 0), knife.Get(), false,
                                                   true));
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 100.0f) << "nor a hit that came over the network";
    Deliver<TPlayerStateMsg>(&CNetPlayerController::Callback_PlayerState, "state_50", mRemoteLink);
    Tick();
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 50.0f) << "its own device's word";
}

TEST_F(NetControllers, ALateLifeDoesNotRaiseTheDeadAndTheCorpseGoesOnlyForALeaver) {
    Deliver<TPlayerStateMsg>(&CNetPlayerController::Callback_PlayerState, "state_50", mRemoteLink);
    Tick();
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 50.0f);
    for (const bool connected : {true, false}) {
        mLevel.mConnected = connected;
        CNetPlayerController controller;
        controller.ConfigureNetwork(mRemote, mServer);
        controller.mGamePlayerId = kGamePlayer;
        mBody.entity.GetState().SetLife(0.0f);
        krtNetResponseParams params{mRemoteLink, nullptr, Data<TPlayerStateMsg>(Vector("state_50")), vdl::krtNetMsgDesc()};
        controller.Callback_PlayerState(&params);
        mBody->mIntention.AllDone();
        controller.UpdateIntention(mBody->mAwareness, mBody->mIntention);
        EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 0.0f);
        IEntityController* const* next = mBody->mIntention.GetAction(eActionSetController).Get<IEntityController*>();
        ASSERT_NE(next, nullptr);
        ASSERT_EQ((*next)->GetType(), eControllerNetCorpse);
        auto* corpse = static_cast<CNetCorpseController*>(*next);
        EXPECT_EQ(corpse->mTicksLeft, connected ? 0u : 60u);
        int removedAt = 0;
        for (int update = 1; update <= 100; ++update) {
            mBody->mIntention.AllDone();
            corpse->UpdateIntention(mBody->mAwareness, mBody->mIntention);
            if (update == 1) {
                EXPECT_EQ(*mBody->mIntention.GetAction(eActionSetPhysicsMode).Get<uint32_t>(), 0u);
            }
            if (removedAt == 0 && mBody->mIntention.HasAction(eActionDestroy)) removedAt = update;
        }
        EXPECT_EQ(removedAt, connected ? 0 : 60);
        delete corpse;
    }
}

TEST_F(NetControllers, NonFiniteNumbersDropTheMessage) {
    using Self = CNetPlayerController;
    struct TCase {
        const char* vector;
        void (*deliver)(NetControllers&, const char*);
    };
    const TCase cases[] = {
        {"move_x_inf", [](NetControllers& t, const char* v) { t.Move(v); }},
        {"move_x_nan", [](NetControllers& t, const char* v) { t.Move(v); }},
        {"teleport_nan", [](NetControllers& t, const char* v) { t.Deliver<TPlayerRespawn>(&Self::Callback_POWTeleport, v, t.mRemoteLink); }},
        {"shoot_inf", [](NetControllers& t, const char* v) { t.Deliver<TPlayerShootMsg>(&Self::Callback_PlayerShoot, v, t.mRemoteLink); }},
        {"state_inf", [](NetControllers& t, const char* v) { t.Deliver<TPlayerStateMsg>(&Self::Callback_PlayerState, v, t.mRemoteLink); }},
        {"create_nan", [](NetControllers& t, const char* v) { t.Deliver<TPlayerCreateProjectile>(&Self::Callback_PlayerCreateProjectile, v, t.mRemoteLink); }},
    };
    for (const TCase& c : cases) {
        const uint32_t refused = mController->mRefusals.GetCount();
        c.deliver(*this, c.vector);
        EXPECT_EQ(mController->mRefusals.GetCount(), refused + 1) << c.vector;
        EXPECT_FALSE(mController->mNewPose || !mController->mShootMessages.empty() ||
                     !mController->mStateMessages.empty() || mController->mCreateProjectile.IsOk())
            << c.vector;
    }
}

// A teleport's orientation is a unit quaternion; a finite one far from unit
// length (its direction would overflow to infinity) drops the message, one
// near it is taken.
TEST_F(NetControllers, ATeleportFarFromAUnitOrientationIsRefused) {
    const struct {
        const char* vector;
        bool taken;
    } cases[] = {{"teleport_quat_huge", false}, {"teleport_quat_zero", false}, {"teleport_quat_near_unit", true},
                 {"teleport", true}};
    for (const auto& c : cases) {
        mController->mNewPose = mController->mTeleport = false;
        const uint32_t refused = mController->mRefusals.GetCount();
        Deliver<TPlayerRespawn>(&CNetPlayerController::Callback_POWTeleport, c.vector, mRemoteLink);
        EXPECT_EQ(mController->mRefusals.GetCount(), refused + (c.taken ? 0 : 1)) << c.vector;
        EXPECT_EQ(mController->mNewPose, c.taken) << c.vector;
        mBody->mIntention.AllDone();
        mController->UpdateIntention(mBody->mAwareness, mBody->mIntention);
        const GVec3<float>* look = mBody->mIntention.GetAction(eActionLookAt).Get<GVec3<float>>();
        ASSERT_EQ(look != nullptr, c.taken) << c.vector;
        if (look != nullptr) {
            EXPECT_TRUE(std::isfinite(look->x) && std::isfinite(look->y) && std::isfinite(look->z)) << c.vector;
        }
    }
}

TEST_F(NetControllers, SwapSlotsOfNineOrMoreAreIgnored) {
    CWeapon pistol;
    pistol.mSecondMode = true;
    mBody.entity.GetState().SetWeapon(1, new CWeapon(pistol));
    for (const char* vector : {"swap_9", "swap_255"}) {
        Deliver<TPlayerSwapWeapon>(&CNetPlayerController::Callback_PlayerSwapWeapon, vector, mRemoteLink);
        Tick();
        EXPECT_EQ(mBody->mAwareness.GetSwapWeaponSlot(), eWeaponNone) << vector;
    }
    Deliver<TPlayerSwapWeapon>(&CNetPlayerController::Callback_PlayerSwapWeapon, "swap_1", mRemoteLink);
    CEntityIntention& intention = Tick();
    EXPECT_EQ(mBody->mAwareness.GetSwapWeaponSlot(), 1) << "no animator: the slot is asked for at once";
    const TAnimationMode* mode = intention.GetAction(eActionSetAnimationMode).Get<TAnimationMode>();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->mMode, TEntityName("mode_weapon2"));
    EXPECT_TRUE(mode->mOn);
}

TEST_F(NetControllers, BeforeTheGamePlayerIdIsSetOnlyTheIdMessagesCount) {
    mController->mGamePlayerId = CNetPlayerController::kGamePlayerIdUnset;
    Move("move_unset_id");
    Move("move_x_2_0");
    Deliver<TPlayerStateMsg>(&CNetPlayerController::Callback_PlayerState, "state_50", mRemoteLink);
    EXPECT_FALSE(mController->mNewPose);
    EXPECT_TRUE(mController->mStateMessages.empty());
    krtNetResponseParams crouch{mRemoteLink, nullptr, vdl::krtNetMakeData(&mRemote, 1), vdl::krtNetMsgDesc()};
    mController->Callback_PlayerCrouch(&crouch);
    EXPECT_TRUE(mController->mCrouchChanged && mController->mCrouch);
}

TEST_F(NetControllers, EveryPlayerMessageFromAnotherDeviceIsRefusedAndCounted) {
    using Self = CNetPlayerController;
    Deliver<unsigned char>(&Self::Callback_POWMove, "move_x_2_0", mOtherLink);
    Deliver<TPlayerRespawn>(&Self::Callback_POWTeleport, "teleport", mOtherLink);
    Deliver<TPlayerShootMsg>(&Self::Callback_PlayerShoot, "shoot_1", mOtherLink);
    Deliver<TPlayerStateMsg>(&Self::Callback_PlayerState, "state_0", mOtherLink);
    Deliver<TPlayerSwapWeapon>(&Self::Callback_PlayerSwapWeapon, "swap_1", mOtherLink);
    Deliver<TPlayerReload>(&Self::Callback_PlayerReload, "reload_1", mOtherLink);
    Deliver<TPlayerCreateProjectile>(&Self::Callback_PlayerCreateProjectile, "create", mOtherLink);
    CNetPlayerController* const controller = mController;
    for (int handler = 0; handler < 3; ++handler) {
        krtNetResponseParams params{mOtherLink, nullptr, vdl::krtNetMakeData(&mRemote, 1), vdl::krtNetMsgDesc()};
        if (handler == 0) controller->Callback_PlayerCrouch(&params);
        if (handler == 1) controller->Callback_PlayerStand(&params);
        if (handler == 2) controller->Callback_PlayerLaunchGrenade(&params);
    }
    krtNetResponseParams aim{mOtherLink, nullptr, vdl::krtNetMakeData(&mRemote, 1),
                             mController->mMessages[TName(kMsgPlayerAimModeOn)]};
    mController->Callback_PlayerAimModeChanged(&aim);
    EXPECT_EQ(mController->mRefusals.GetCount(), 11u);
    EXPECT_FALSE(mController->mNewPose || mController->mTeleport || mController->mCrouchChanged ||
                 mController->mAimChanged || mController->mLaunchGrenade || mController->mReloadCount != 0 ||
                 mController->mCreateProjectile.IsOk());
    Tick();
    EXPECT_FLOAT_EQ(mBody.entity.GetState().GetLife(), 100.0f);

    // The same from the player's own device is taken.
    mController->Callback_PlayerAimModeChanged(&aim);
    krtNetResponseParams own{mRemoteLink, nullptr, vdl::krtNetMakeData(&mRemote, 1),
                             mController->mMessages[TName(kMsgPlayerAimModeOn)]};
    mController->Callback_PlayerAimModeChanged(&own);
    EXPECT_TRUE(mController->mAimChanged && mController->mAim);
}

TEST_F(NetControllers, ALaunchCreatesTheOwnersProjectileWithItsIdAndNetworkController) {
    CWeapon launcher;
    launcher.mTemplateIndex = 0;
    mBody.entity.GetState().SetWeapon(0, new CWeapon(launcher));
    OwnedEntity grenade;
    auto* projectile = new CNetProjectileController();
    grenade.entity.SetController(projectile);
    mLevel.mProjectile = grenade.entity;

    Deliver<TPlayerCreateProjectile>(&CNetPlayerController::Callback_PlayerCreateProjectile, "create_other_owner",
                                     mRemoteLink);
    EXPECT_FALSE(mController->mCreateProjectile.IsOk()) << "another owner's projectile";
    Deliver<TPlayerCreateProjectile>(&CNetPlayerController::Callback_PlayerCreateProjectile, "create_unheld_template",
                                     mRemoteLink);
    Tick();
    EXPECT_EQ(std::count(mLevel.mCalls.begin(), mLevel.mCalls.end(), "CreateProjectile 0"), 0);

    Deliver<TPlayerCreateProjectile>(&CNetPlayerController::Callback_PlayerCreateProjectile, "create", mRemoteLink);
    CEntityIntention& intention = Tick();
    EXPECT_EQ(std::count(mLevel.mCalls.begin(), mLevel.mCalls.end(), "CreateProjectile 0"), 1);
    EXPECT_TRUE(Near(mLevel.mLaunchPose.mPos, GVec3<float>(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(Near(mLevel.mLaunchVelocity, GVec3<float>(0.5f, 0.0f, 0.25f)));
    EXPECT_EQ(intention.GetAction(eActionSetAnimation).Get<TAnimationTag>()->mTag, TEntityName("shoot"));
    EXPECT_EQ(grenade.entity.GetId(), kProjectileId);
    EXPECT_EQ(projectile->mProjectileId, kProjectileId);
    EXPECT_TRUE(projectile->mPlayerId == mRemote);
    EXPECT_TRUE(projectile->mMessages.IsOk());
    grenade.entity.SetController(nullptr);
}

class NetProjectile : public NetControllers {
protected:
    void Deliver(bool explosion, const std::string& vector, const vdl::krtNetConnection& link) {
        krtNetResponseParams params{link, nullptr, Data<TPlayerProjectileState>(Vector(vector)), vdl::krtNetMsgDesc()};
        if (explosion) {
            mProjectile.Callback_PlayerProjectileExplosion(&params);
        } else {
            mProjectile.Callback_PlayerProjectileCollision(&params);
        }
    }
    void SetUp() override {
        NetControllers::SetUp();
        mProjectile.mProjectileId = kProjectileId;
        mProjectile.ConfigureNetwork(mRemote, mServer);
        mGrenade.entity.SetLevel(&mLevel);
        mGrenade.entity.SetName(TEntityName("grenade"));
    }
    void TearDown() override {
        vdl::comGameSession none;
        mProjectile.ConfigureNetwork(mRemote, none);  // lets the host go
        NetControllers::TearDown();
    }
    CEntityIntention& Tick() {
        mGrenade->mIntention.AllDone();
        mProjectile.UpdateIntention(mGrenade->mAwareness, mGrenade->mIntention);
        return mGrenade->mIntention;
    }
    static float X(const CEntityIntention& intention) {
        const TProjectileTeleport* teleport = intention.GetAction(eActionTeleport).Get<TProjectileTeleport>();
        float x = NAN;
        if (teleport != nullptr) std::memcpy(&x, &teleport->mValues[0], sizeof x);
        return x;
    }

    CNetProjectileController mProjectile;
    OwnedEntity mGrenade;
};

TEST_F(NetProjectile, OnlyTheLastCollisionIsAppliedAndOnlyFromTheOwner) {
    EXPECT_EQ(*Tick().GetAction(eActionSetPhysicsMode).Get<uint32_t>(), 1u) << "physics on at first";
    Deliver(false, "collision", mRemoteLink);
    Deliver(false, "collision_2", mRemoteLink);
    Deliver(false, "collision_other_projectile", mRemoteLink);
    EXPECT_EQ(mProjectile.mRefusals.GetCount(), 0u) << "another projectile's message is simply not ours";
    Deliver(false, "collision_wrong_sender_byte", mRemoteLink);
    Deliver(false, "collision", mOtherLink);
    Deliver(false, "collision_inf", mRemoteLink);
    EXPECT_EQ(mProjectile.mRefusals.GetCount(), 3u);
    CEntityIntention& intention = Tick();
    EXPECT_FLOAT_EQ(X(intention), 5.0f);
    EXPECT_FALSE(intention.HasAction(eActionDestroy));
    EXPECT_FALSE(Tick().HasAction(eActionTeleport)) << "applied once";
}

TEST_F(NetProjectile, CollisionThenExplosionInOneTickGoesOffAndIsRemoved) {
    Tick();
    Deliver(false, "collision", mRemoteLink);
    Deliver(true, "explosion", mOtherLink);
    EXPECT_EQ(mProjectile.mRefusals.GetCount(), 1u) << "only the owner explodes it";
    Deliver(true, "explosion", mRemoteLink);
    CEntityIntention& intention = Tick();
    const GVec3<float>* shot = VecOf(intention, eActionShoot);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(Near(*shot, GVec3<float>(6.0f, 1.0f, 0.5f)));
    EXPECT_TRUE(intention.HasAction(eActionDestroy));
    EXPECT_FLOAT_EQ(X(intention), 4.0f) << "the collision's teleport comes last";
    EXPECT_EQ(std::count(mLevel.mCalls.begin(), mLevel.mCalls.end(), "RemoveGrenadeMarker grenade"), 1);
}

TEST_F(NetControllers, OverLoopbackTheHostTakesThePlayersMovesAndRefusesAnImpostors) {
    vdl::krtNetMsgDescContainer own, impostor;
    ASSERT_TRUE(mClients[0].CreateMsgDescContainer(&own));
    ASSERT_TRUE(mClients[1].CreateMsgDescContainer(&impostor));
    own.AddMsgVariable(TName(kMsgPOWMove));
    impostor.AddMsgVariable(TName(kMsgPOWMove));
    ASSERT_TRUE(nettest::PumpUntil([&] {
        return own[TName(kMsgPOWMove)].MsgId() != vdl::krtNetMsgIdNone &&
               impostor[TName(kMsgPOWMove)].MsgId() != vdl::krtNetMsgIdNone;
    }));
    krtNetData spoof = Data<unsigned char>(Vector("move_x_2_0"));
    ASSERT_TRUE(mClients[1].Send(impostor[TName(kMsgPOWMove)], spoof));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mController->mRefusals.GetCount() == 1; }));
    EXPECT_FALSE(mController->mNewPose);
    krtNetData move = Data<unsigned char>(Vector("move_x_1_9975"));
    ASSERT_TRUE(mClients[0].Send(own[TName(kMsgPOWMove)], move));
    ASSERT_TRUE(nettest::PumpUntil([&] { return mController->mNewPose; }));
    EXPECT_NEAR(mController->mTargetPosition.x, 1.9975f, 1e-3f);
    EXPECT_EQ(mController->mRefusals.GetCount(), 1u);
    own.End();
    impostor.End();
}

}  // namespace
