// The character puppeteer tick by tick: walking at its step, stopping by its
// blend, falling and climbing, the delayed and fast turns, the turn to the
// view's yaw, and a teleport.
#include "scene/puppeteers/CCharacterPuppeteer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "utils/GameMath.h"
#include "PuppeteerFixture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

class CharacterPuppeteer : public gr4test::PuppeteerFixture {
protected:
    // Gives the body physics mode 1 and a mesh under eMeshCharacter. That mesh is what makes
    // HasMainObject() true, so the visual tests have something to turn and place; an entity
    // straight from Make has none.
    CEntityImpl& Soldier(const GVec3<float>& at, EEntityType type = eEntityEnemy) {
        CEntityImpl& e = Make(type, at, "soldier");
        e.mState.SetPhysicsMode(1);
        e.mState.SetGfxScnObj(eMeshCharacter, gr4test::MakeSceneObject("soldier"));
        return e;
    }
    // The body on the ground: the next physics step does not fall.
    static void Grounded(CEntityImpl& e) { e.mState.SetOnFloor(true, GVec3<float>(0, 0, 1)); }
};

// Covers 1 m in 20 steps of 0.05 m. The request is still pending when tick 20 starts, and that
// tick lands on the target without ending it; the 21st update finds the target reached, clears the
// request and must not drift on.
TEST_F(CharacterPuppeteer, WalksAtItsStepUntilTheTargetIsReached) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
    CCharacterPuppeteer walker(&e.mState);
    // Falling is switched off so that the step holds the walk alone; otherwise the fall speed
    // would be blended into the same velocity.
    walker.mFalls = false;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(1, 0, 0);
    for (int tick = 1; tick <= 20; ++tick) {
        ASSERT_TRUE(e.mIntention.HasAction(eActionMoveTo)) << "tick " << tick;
        walker.UpdatePhysics(e.mIntention, e.mState);
        EXPECT_NEAR(BodyAt(e).x, 0.05f * tick, 1e-5f) << "0.05 m a tick, tick " << tick;
    }
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_FALSE(e.mIntention.HasAction(eActionMoveTo)) << "reached: the move is done";
    EXPECT_NEAR(BodyAt(e).x, 1.0f, 1e-5f);
}

// One walking tick leaves a velocity of 0.05, and the following ticks without a request keep half
// of it: 0.025, 0.0125, 0.00625 and so on. The body therefore glides to a stop instead of halting
// at once.
TEST_F(CharacterPuppeteer, ReleasedVelocityHalvesEveryTick) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
    CCharacterPuppeteer walker(&e.mState);
    walker.mFalls = false;
    // The target is 10 m off, so the first step is a full 0.05 and arrival plays no part in the
    // slowing down.
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(10, 0, 0);
    walker.UpdatePhysics(e.mIntention, e.mState);
    // Only the request is removed here. The velocity lives in the puppeteer, not in the intention,
    // so it outlasts the request and has to fade by the blend.
    e.mIntention.Done(eActionMoveTo);
    float expected = 0.05f;
    for (int tick = 0; tick < 5; ++tick) {
        expected *= 0.5f;
        const float before = BodyAt(e).x;
        walker.UpdatePhysics(e.mIntention, e.mState);
        // Compares the distance covered and then the stored velocity with the same number, so a
        // body moved by something other than mVelocity would fail even if the velocity itself were
        // right.
        EXPECT_NEAR(BodyAt(e).x - before, expected, 1e-6f) << "tick " << tick;
        EXPECT_NEAR(walker.mVelocity.x, expected, 1e-6f);
    }
}

// Recomputes the fall beside the puppeteer and compares both values each tick. The fall speed
// grows in a straight line while the real velocity lags behind it: after tick 1 they are 0.025 and
// 0.0125, after tick 2 they are 0.05 and 0.03125.
TEST_F(CharacterPuppeteer, FallsFasterEachTickUntilTheGround) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 100));
    CCharacterPuppeteer walker(&e.mState);
    float speed = 0.0f;
    float velocity = 0.0f;
    // The limit of 1 is reached after 40 ticks (40 * 0.025), so the last five ticks show that the
    // speed stays there.
    for (int tick = 1; tick <= 45; ++tick) {
        const float before = BodyAt(e).z;
        walker.UpdatePhysics(e.mIntention, e.mState);
        // The speed is raised before it is blended, so the first tick already moves the body by
        // 0.0125. With the two steps swapped the expected motion would lag by one tick.
        speed = std::min(speed + 0.025f, 1.0f);
        // The fall is blended like the rest of the velocity (0.5 while not
        // walking).
        velocity = 0.5f * speed + 0.5f * velocity;
        EXPECT_NEAR(walker.mFallSpeed, speed, 1e-5f) << "0.025 faster every tick, tick " << tick;
        EXPECT_NEAR(before - BodyAt(e).z, velocity, 1e-4f) << "tick " << tick;
    }
    EXPECT_FLOAT_EQ(walker.mFallSpeed, 1.0f) << "at most 1 m a tick";
    Grounded(e);
    walker.UpdatePhysics(e.mIntention, e.mState);
    // Expects 0.025 rather than 0, because the reset comes first and the same tick then adds its
    // own increment.
    EXPECT_NEAR(walker.mFallSpeed, 0.025f, 1e-6f) << "a ground contact starts the fall again from 0";
}

// A ladder payload of 1 switches falling off and a payload of 0 switches it on again. The setting
// is kept in mFalls, so it lasts after the request has been handled.
TEST_F(CharacterPuppeteer, ClimbingDoesNotFallAndMovesUpToTheTarget) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
    CCharacterPuppeteer walker(&e.mState);
    e.mIntention.AddAction(eActionSetLadder).mPayload = 1.0f;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(0, 0, 2);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_FALSE(walker.mFalls);
    EXPECT_NEAR(BodyAt(e).z, 0.05f, 1e-6f) << "up the ladder at the step";
    e.mIntention.AddAction(eActionSetLadder).mPayload = 0.0f;
    e.mIntention.Done(eActionMoveTo);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_TRUE(walker.mFalls) << "off the ladder it falls again";
    // The bound tells a fall from mere gliding. Halving the climb velocity alone would add 0.025
    // and end at 0.075; with the first fall step blended in, the tick adds 0.5 * 0.05 - 0.5 *
    // 0.025 = 0.0125 and ends at 0.0625.
    EXPECT_LT(BodyAt(e).z, 0.05f + 0.025f);
}

// Six updates for a small, a middle and a large turn. The small one moves 0.05 a tick at once, the
// middle one stands still for four ticks and then moves 0.2, and the large one starts with 0.4.
TEST_F(CharacterPuppeteer, MiddleTurnsWaitLargeTurnsAreFast) {
    // The step follows the angle still left. From 2.0 the rest goes 1.6, 1.2, 1.0, 0.8, 0.75, 0.7,
    // so the steps drop from 0.4 to 0.2 to 0.05. At 1.2 left this turn does not pause, although a
    // turn that begins at 1.2 waits first.
    const struct {
        float angle;
        float steps[6];
    } cases[] = {{0.5f, {0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f}},
                 {1.2f, {0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.2f}},
                 {2.0f, {0.4f, 0.4f, 0.2f, 0.2f, 0.05f, 0.05f}}};
    for (const auto& c : cases) {
        CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
        CCharacterPuppeteer walker(&e.mState);
        // Uses up the first turn before there is anything to look at. A first turn takes its
        // heading in one go, so without this update the look-at below would be reached at once and
        // no step sizes would be seen.
        walker.UpdateVisuals(e.mIntention, e.mState);
        EXPECT_FALSE(walker.mFirstTurn);
        EXPECT_FLOAT_EQ(walker.mYaw, 0.0f) << "the first turn takes the entity's heading";
        // The payload is a point, not an angle. The soldier stands at the origin, so a point 5 m
        // out along the direction lies exactly c.angle away from his heading of 0.
        e.mIntention.AddAction(eActionLookAt).mPayload = Yaw2Direction(c.angle) * 5.0f;
        float yaw = 0.0f;
        for (float step : c.steps) {
            walker.UpdateVisuals(e.mIntention, e.mState);
            // The plain difference needs no wrapping, since the yaw starts at 0 and the largest
            // sum of steps is 1.3 rad, well below half a turn.
            EXPECT_NEAR(walker.mYaw - yaw, step, 1e-4f) << c.angle << " rad off, at yaw " << yaw;
            yaw = walker.mYaw;
        }
        const GQuat placed = e.mState.GetVisualPosQuat(eMeshCharacter, false).mQuat;
        EXPECT_NEAR(Quat2Yaw(placed), walker.mYaw, 1e-4f) << "the mesh takes the visual yaw";
    }
}

// The view's yaw (0 along +y, the direction (x, y) at atan2(x, y)) turns the
// body to look the same way: the placed mesh faces the view direction.
TEST_F(CharacterPuppeteer, ViewAnglesTurnTheBodyToFaceTheView) {
    // Covers zero, both signs, a quarter turn and a value close to half a turn, where a wrong sign
    // or a missing wrap would show. A view yaw of 1.5707964 must face (1, 0), and a yaw of 0 must
    // face (0, 1).
    for (const float yaw : {0.0f, 0.5f, 1.5707964f, -2.0f, 3.0f}) {
        SCOPED_TRACE(yaw);
        CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
        CCharacterPuppeteer walker(&e.mState);
        // The yaw is the y of the payload. The 0.2 in x must not reach the body: a facing tilted
        // by it would shrink x and y by a factor of about 0.98 and miss the 1e-5 tolerance.
        e.mIntention.AddAction(eActionSetViewAngles).mPayload = GVec3<float>(0.2f, yaw, 0.0f);
        walker.UpdateVisuals(e.mIntention, e.mState);
        // Two updates at the fastest turning step of 0.4 would cover only 0.8 rad, so the far yaws
        // pass only because the heading is taken directly. The second update must also leave it
        // where it is.
        walker.UpdateVisuals(e.mIntention, e.mState);
        const GVec3<float> facing = Quat2Direction(e.mState.GetVisualPosQuat(eMeshCharacter, false).mQuat);
        EXPECT_NEAR(facing.x, std::sin(yaw), 1e-5f);
        EXPECT_NEAR(facing.y, std::cos(yaw), 1e-5f);
        // Converting twice may return the angle a full turn away, hence the comparison with the
        // clamped yaw.
        EXPECT_NEAR(ViewYaw2Heading(ViewYaw2Heading(yaw)), ClampAngle(yaw), 1e-6f) << "its own inverse";
    }
}

// A blend request sets the rate and is done, with a main mesh or without
// one; a payload that is no rate leaves the rate and is done too.
TEST_F(CharacterPuppeteer, ABlendRequestIsTakenWithOrWithoutAMainMesh) {
    const struct {
        bool mesh;
        bool rate;  // the payload is a rate
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mesh " << c.mesh << ", rate " << c.rate);
        // Without a mesh the entity comes straight from Make, and the assertion below checks that
        // the two setups really differ before anything is concluded from them.
        CEntityImpl& e = c.mesh ? Soldier(GVec3<float>(0, 0, 0)) : Make(eEntityEnemy, GVec3<float>(0, 0, 0));
        e.mState.SetPhysicsMode(1);
        ASSERT_EQ(e.mState.HasMainObject(), c.mesh);
        CCharacterPuppeteer walker(&e.mState);
        const float before = walker.mRate;
        if (c.rate) {
            e.mIntention.AddAction(eActionSetVisualBlend).mPayload = 0.25f;
        } else {
            // Carries the same 0.25 in its first component, so the type of the payload is all that
            // sets this case apart from the one above.
            e.mIntention.AddAction(eActionSetVisualBlend).mPayload = GVec3<float>(0.25f, 0.0f, 0.0f);
        }
        walker.UpdateVisuals(e.mIntention, e.mState);
        EXPECT_EQ(walker.mRate, c.rate ? 0.25f : before) << "the rate the request gives";
        EXPECT_FALSE(e.mIntention.HasAction(eActionSetVisualBlend)) << "the request is done";
        // The request is gone by now, so this update shows that the rate is a lasting setting and
        // does not return to its former value.
        walker.UpdateVisuals(e.mIntention, e.mState);
        EXPECT_EQ(walker.mRate, c.rate ? 0.25f : before) << "kept without a request";
    }
}

// Makes a swept player walk first, then puts a new walk and a teleport into the same step. The
// teleport must win, drop both requests and leave no motion behind, neither in the velocity nor in
// the previous position.
TEST_F(CharacterPuppeteer, TeleportPlacesWithoutSweepingAndForgetsTheVelocity) {
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0), eEntityPlayer);
    CCharacterPuppeteer walker(&e.mState);
    walker.mFalls = false;
    // Raises the step limit out of the way, so a walk that wrongly survived the teleport would
    // carry the body far off instead of by a few centimetres.
    walker.mMaxStep = 100.0f;
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(0.5f, 0, 0);
    walker.UpdatePhysics(e.mIntention, e.mState);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_GT(e.mState.GetPhyGeom()->mMovementInterval, 0.0f) << "the player sweeps";
    // The order of adding does not favour the teleport's result by itself: the walk to (9, 9) is
    // still pending when the step begins, and the step has to discard it.
    e.mIntention.AddAction(eActionMoveTo).mPayload = GVec3<float>(9, 9, 0);
    e.mIntention.AddAction(eActionTeleport).mPayload = GVec3<float>(5, 5, 0);
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_EQ(BodyAt(e), GVec3<float>(5, 5, 0));
    EXPECT_EQ(e.mState.GetPhyGeom()->mMovementInterval, 0.0f) << "placed, not swept";
    EXPECT_EQ(walker.mVelocity, GVec3<float>(0, 0, 0));
    EXPECT_FALSE(e.mIntention.HasAction(eActionTeleport));
    EXPECT_FALSE(e.mIntention.HasAction(eActionMoveTo)) << "a teleport ends the walk";
    // The previous position moves along with the body. If it kept the old place, the difference
    // between the two would look like a motion of several metres.
    EXPECT_EQ(e.mState.GetPrevPhyPosition(), GVec3<float>(5, 5, 0));
    // With no request, no velocity and no fall, another step has to leave the body exactly in
    // place, so the comparison needs no tolerance.
    walker.UpdatePhysics(e.mIntention, e.mState);
    EXPECT_EQ(BodyAt(e), GVec3<float>(5, 5, 0)) << "nothing carries on after it";
}

// A level whose lighting ramps its entities read.
class LitLevel : public gr4test::FakeEntityLevel {
public:
    const TLevelLighting* GetLighting() const override { return &mLighting; }
    TLevelLighting mLighting;
};

// The lighting ramps and the look-at measure from where the main mesh stands
// in the world, here under a moved and turned parent frame, not from its
// place in the parent or the body's.
TEST_F(CharacterPuppeteer, LightAndLookMeasureFromTheMeshInTheWorld) {
    LitLevel level;
    level.mLighting.mCentre = GVec3<float>(1.0f, -2.0f, 0.5f);
    // The limits are squared distances, as the expected values below use q without a root: this
    // ramp begins at q = 1 and runs over the next 100.
    level.mLighting.mRamps[0] = TLevelLightRamp{1.0f, 100.0f, vdl::gal::TColor(0.1f, 0.0f, 0.0f, 1.0f),
                                                vdl::gal::TColor(0.5f, 1.0f, 0.5f, 1.0f)};
    level.mLighting.mRamps[1] = TLevelLightRamp{2.0f, 1.0f, vdl::gal::TColor(1.0f, 1.0f, 1.0f, 1.0f),
                                                vdl::gal::TColor(0.5f, 0.25f, 1.0f, 1.0f)};
    CEntityImpl& e = Soldier(GVec3<float>(0, 0, 0));
    e.mLevel = &level;
    vdl::gfxScnObj carrier = gr4test::MakeSceneObject("carrier");
    carrier.GetFrame().SetPosRot(GVec3<float>(3.0f, 4.0f, 0.0f), Yaw2Quat(1.0f));
    const vdl::gfxScnObj mesh = e.mState.GetCharacterObject();
    // Linked first and placed afterwards, so the local position counts in the carrier's frame and
    // the world position comes out moved and turned.
    carrier.GetFrame().Link(mesh.GetFrame());
    mesh.GetFrame().SetLocalPos(GVec3<float>(2.0f, 0.0f, 1.0f));
    const GVec3<float> meshAt = mesh.GetFrame().GetPos();
    // Guards the setup. If the carrier had no effect, local and world position would agree and the
    // test could not tell which one was measured from.
    ASSERT_GT(Length(meshAt - GVec3<float>(2.0f, 0.0f, 1.0f)), 1.0f) << "the parent moves the mesh";
    e.mState.GetLighting().mColor = vdl::gal::TColor(1.0f, 0.5f, 0.25f, 1.0f);
    e.mState.GetLighting().mValid = true;
    // The point is given relative to the mesh in the world. Its offset of 7 upwards must not
    // matter, which is why the yaw expected below is built from (-3, 1, 0).
    e.mIntention.AddAction(eActionLookAt).mPayload = meshAt + GVec3<float>(-3.0f, 1.0f, 7.0f);
    CCharacterPuppeteer walker(&e.mState);
    walker.UpdateVisuals(e.mIntention, e.mState);

    const GVec3<float> d = meshAt - level.mLighting.mCentre;
    const float q = d.x * d.x + d.y * d.y + d.z * d.z;
    ASSERT_GT(q, 2.0f) << "both ramps apply";
    // This one t drives both the added and the scaling colour. With q = 51, for example, t is 0.5,
    // add is (0.3, 0.5, 0.25) and scale is (0.75, 0.625, 1).
    const float t = std::min(1.0f, (q - 1.0f) / 100.0f);
    const float add[3] = {0.1f + 0.4f * t, t, 0.5f * t};
    const float scale[3] = {1.0f - 0.5f * t, 1.0f - 0.75f * t, 1.0f};
    const float colour[3] = {1.0f, 0.5f, 0.25f};
    const vdl::gal::TColor ambient = CEntityStateProbe(e.mState).GetAmbientColor();
    const float got[3] = {ambient.r, ambient.g, ambient.b};
    for (int i = 0; i < 3; ++i) {
        // The order of the terms matters: a fifth of the colour plus the added part is scaled, and
        // the constant 0.3 comes last and stays unscaled. With t = 0.5 the red channel is (0.2 +
        // 0.3) * 0.75 + 0.3 = 0.675.
        EXPECT_NEAR(got[i], (colour[i] * 0.2f + add[i]) * scale[i] + 0.3f, 1e-5f) << "channel " << i;
    }
    // A single update reaches the full yaw because it is this puppeteer's first turn.
    EXPECT_NEAR(walker.mYaw, ClampAngle(Direction2Yaw(GVec3<float>(-3.0f, 1.0f, 0.0f))), 1e-6f)
        << "the body turns to the point as seen from the mesh";
    // The carrier is local to this test while the mesh belongs to the soldier, so the link is
    // taken off before the carrier goes out of scope.
    mesh.GetFrame().UnLink();
}

// Deterministic on every platform, unlike the standard distributions.
class TickRandom {
public:
    explicit TickRandom(uint64_t seed) : mState(seed) {}
    // Adds a fixed step to the state and returns a mixed copy of it. The mixing never feeds back,
    // so the sequence depends on the seed and the number of calls alone; the unsigned overflow
    // wraps as defined.
    uint64_t Next() {
        uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Draws one number per call, whatever the answer. 0 is never true and 100 always is.
    bool Chance(uint32_t percent) { return Next() % 100u < percent; }
    // Uses the top 24 bits, which a float holds exactly, as a fraction from 0 up to just below 1.
    // Between(-10, 10) with half of the range drawn gives 0.
    float Between(float low, float high) { return low + (high - low) * float(Next() >> 40) / float(1u << 24); }

private:
    uint64_t mState;
};

// FNV-1a over the bits of what a step leaves.
class Digest {
public:
    // Takes the bytes by shifting, lowest first, so the result does not depend on the byte order
    // of the machine. The hash depends on order, so the same values added in another sequence give
    // another digest.
    void Add(uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            mHash = (mHash ^ ((value >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
        }
    }
    // Hashes the bit pattern and not the value: 0.0 and -0.0 count as different, and a change in
    // the last bit of a result is enough to alter the digest.
    void Add(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Add(uint64_t{bits});
    }
    void Add(const GVec3<float>& v) { Add(v.x), Add(v.y), Add(v.z); }
    void Add(const vdl::GPosQuat<float>& pose) {
        Add(pose.mPos);
        Add(pose.mQuat.x), Add(pose.mQuat.y), Add(pose.mQuat.z), Add(pose.mQuat.w);
    }
    uint64_t Value() const { return mHash; }

private:
    uint64_t mHash = 0xCBF29CE484222325ull;
};

// Random ticks of walkers with and without a body (a player's is swept), with
// and without a logic body and a target volume: moves to points near and
// far, to where the walker stands and to non-finite points, teleports (also
// with a payload of another type), speed and ladder requests, floor contacts,
// a disabled body, a riding walker and physics mode changes. The digest of
// every pose, report type, velocity, fall, setting and pending request the
// steps leave is the one this sequence gives with the step written out
// plainly: a step taken differently changes it.
TEST_F(CharacterPuppeteer, RandomTicksLeaveTheSameStates) {
    // The geoms are handles that the test destroys itself at the end. The puppeteer sits behind a
    // pointer, so it keeps its address when the vector grows.
    struct TWalker {
        CEntityImpl* entity;
        std::unique_ptr<CCharacterPuppeteer> puppeteer;
        vdl::phyGeom logic;
        vdl::phyGeom target;
    };
    TickRandom random(20270101u);
    std::vector<TWalker> walkers;
    // The remainders mix the setups: 0 and 4 are players, 1, 4 and 7 lose their body, the even
    // ones get logic volumes, and 0 and 4 also a target. Walker 4 is thus a player with volumes
    // but no body.
    for (int i = 0; i < 8; ++i) {
        CEntityImpl& e = Soldier(GVec3<float>(float(i), 0.0f, 1.0f), i % 4 == 0 ? eEntityPlayer : eEntityEnemy);
        TWalker w{&e, std::make_unique<CCharacterPuppeteer>(&e.mState), {}, {}};
        // Turned, so that a pose given the wrong rotation shows.
        const vdl::GPosQuat<float> turned(e.mState.GetPhyPosQuat().mPos, Yaw2Quat(0.7f * float(i + 1)));
        e.mState.SetPhyPosQuat(turned);
        // State and body start from the same pose. This has to come before the body is taken away
        // below, since it goes through GetPhyGeom().
        vdl::phyGeom(e.mState.GetPhyGeom()->mWeak).SetPQ(turned);
        if (i % 3 == 1) {
            CEntityStateProbe::SetPhyGeom(e.mState, nullptr);
        }
        if (i % 2 == 0) {
            w.logic = mPhysics.mLogic.CreateGeomSphere(0.5f, vdl::GPosQuat<float>(), vdl::GPosQuat<float>(), 0);
            w.target = mPhysics.mLogic.CreateGeomSphere(0.4f, vdl::GPosQuat<float>(), vdl::GPosQuat<float>(), 0);
            // Walkers 2 and 6 own a target volume that their state is not told about. It is still
            // part of the digest, so a step that moved it would show.
            CEntityStateProbe::SetLogicVolumes(e.mState, vdl::phyGeom::GetImp(w.logic),
                                               i % 4 == 0 ? vdl::phyGeom::GetImp(w.target) : nullptr);
        }
        // The body's centre is 0.9 above the floor, so the points at z - 0.9 below lie at the
        // walker's own feet.
        e.mState.SetPhy2Floor(0.9f);
        walkers.push_back(std::move(w));
    }
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    Digest digest;
    for (int tick = 0; tick < 400; ++tick) {
        for (TWalker& w : walkers) {
            CEntityState& state = w.entity->mState;
            CEntityIntention& intention = w.entity->mIntention;
            if (random.Chance(30)) {
                const GVec3<float> at = state.GetPhyPosQuat().mPos;
                const GVec3<float> points[] = {
                    GVec3<float>(random.Between(-20, 20), random.Between(-20, 20), random.Between(-2, 2)),
                    GVec3<float>(at.x + random.Between(-0.1f, 0.1f), at.y, at.z - 0.9f),
                    GVec3<float>(at.x, at.y, at.z - 0.9f),
                    GVec3<float>(nan, 0, 0),
                    GVec3<float>(0, inf, 0)};
                const uint64_t pick = random.Next() % 8u;
                // Picks 5 to 7 fall back to the first point, so the far random point comes up in
                // half of the cases and each of the other four in one of eight.
                intention.AddAction(eActionMoveTo).mPayload = points[pick < 5 ? pick : 0];
            }
            if (random.Chance(4)) {
                if (random.Chance(75)) {
                    intention.AddAction(eActionTeleport).mPayload =
                        GVec3<float>(random.Between(-10, 10), random.Chance(10) ? nan : random.Between(-10, 10), 0);
                } else {
                    // A number where a point is expected, to drive the step through a teleport it
                    // cannot carry out.
                    intention.AddAction(eActionTeleport).mPayload = 1.0f;
                }
            }
            if (random.Chance(5)) {
                intention.AddAction(eActionSetSpeed).mPayload = random.Chance(20) ? nan : random.Between(0.01f, 0.3f);
            }
            if (random.Chance(5)) {
                intention.AddAction(eActionSetLadder).mPayload = random.Chance(50) ? 0.0f : 1.0f;
            }
            // Set in only a fifth of the ticks, so a contact or its absence carries over into the
            // following steps.
            if (random.Chance(20)) {
                state.SetOnFloor(random.Chance(50), GVec3<float>(0, 0, 1));
            }
            if (random.Chance(3)) {
                state.SetPhysicsMode(random.Chance(70) ? 1 : 0);
            }
            if (random.Chance(4)) {
                state.SetRiding(random.Chance(50));
            }
            if (random.Chance(5)) {
                w.puppeteer->mMoveBlend = random.Between(0.2f, 1.0f);
                w.puppeteer->mSpeedFactor = random.Between(0.5f, 2.0f);
            }
            // The null check stands first on purpose of the sequence: a walker without a body
            // draws no number here. Swapping the operands would shift every later draw and change
            // the digest.
            if (state.GetPhyGeom() != nullptr && random.Chance(5)) {
                vdl::phyGeom(state.GetPhyGeom()->mWeak).SetEnabled(random.Chance(70));
            }
            w.puppeteer->UpdatePhysics(intention, state);
            digest.Add(state.GetPhyPosQuat());
            digest.Add(state.GetPrevPhyPosition());
            if (state.GetPhyGeom() != nullptr) {
                digest.Add(BodyAt(*w.entity));
                digest.Add(state.GetPhyGeom()->mMovementInterval);
                digest.Add(uint64_t{state.GetPhyGeom()->mCOP.mIntersectionReportType});
            }
            if (w.logic.IsOk()) {
                digest.Add(w.logic.GetPQ());
                digest.Add(w.target.GetPQ());
                digest.Add(uint64_t{vdl::phyGeom::GetImp(w.logic)->mCOP.mIntersectionReportType});
            }
            digest.Add(w.puppeteer->mVelocity);
            digest.Add(w.puppeteer->mFallSpeed);
            digest.Add(w.puppeteer->mMaxStep);
            // Packs three flags into bits 0 to 2; the shifts bind tighter than the ors.
            digest.Add(uint64_t{w.puppeteer->mFalls} | uint64_t{w.puppeteer->mTeleported} << 1 |
                       uint64_t{state.GetLighting().mValid} << 2);
            digest.Add(intention.GetMask());
            digest.Add(uint64_t{intention.GetActions().size()});
        }
    }
    for (TWalker& w : walkers) {
        // The state is made to let go of the volumes before they are destroyed, so it keeps no
        // pointer to a destroyed geom.
        CEntityStateProbe::SetLogicVolumes(w.entity->mState, nullptr, nullptr);
        w.logic.Destroy();
        w.target.Destroy();
    }
    // The value belongs to this seed, these walkers and this order of draws and additions. Editing
    // any of them changes it as well, not just a different step; the failure message prints the
    // new digest in hex.
    EXPECT_EQ(digest.Value(), 0x1bf95ef4eaebb9e8ull) << std::hex << "the states the plain step leaves, not " << digest.Value();
}

}  // namespace
