// The player's aiming and firing: the auto-aim cone and range, the three
// candidates tried, the aim point below a head hidden by its own body, the
// knife instead of a shot, burst and empty-weapon firing, and the crosshair
// offset of a projected point against glm's projection.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PlayerControllerFixture.h"

namespace {

using namespace vdl::GR4;
using gr4test::OwnedEntity;
using gr4test::PlayerFixture;
using vdl::GVec3;

constexpr float kHalfPi = 1.5707964f;

class PlayerAim : public PlayerFixture {
protected:
    // Alerted at the origin facing +y, eyes at (0, 0, 1.6).
    void Start() {
        State().SetHeading(gr4test::kHeadingNorth);
        Alert();
        Tick();
    }
    // Returns a handle to an entity that `others` keeps alive until the test ends. The entities
    // are held by pointer, so a growing vector does not move them.
    CEntity Enemy(const GVec3<float>& at, EEntityType type = eEntityEnemy) {
        others.emplace_back(new OwnedEntity());
        CEntity e = others.back()->entity;
        e.SetType(type);
        e.GetState().TeleportPhyPosition(at);
        return e;
    }
    std::vector<std::unique_ptr<OwnedEntity>> others;
};

// The range is compared in squares and its end is excluded: 31 * 31 = 961 passes, 32 * 32 = 1024
// does not. The cone's edge lies between 15 and 17 degrees off the view. The targets stand at eye
// height, so only the tested angle or distance counts.
TEST_F(PlayerAim, CandidatesInsideTheConeAndRangeOnly) {
    Start();
    const float rad17 = 17.0f * 3.14159265f / 180.0f;
    const float rad15 = 15.0f * 3.14159265f / 180.0f;
    struct Case {
        GVec3<float> at;
        EEntityType type;
        bool taken;
    } cases[] = {
        {{0.0f, 31.0f, 1.6f}, eEntityEnemy, true},
        {{0.0f, 32.0f, 1.6f}, eEntityEnemy, false},  // 1024 squared
        {{10.0f * std::sin(rad17), 10.0f * std::cos(rad17), 1.6f}, eEntityEnemy, false},
        {{10.0f * std::sin(rad15), 10.0f * std::cos(rad15), 1.6f}, eEntityEnemy, true},
        {{0.0f, 5.0f, 1.6f}, eEntityAlly, false},
        {{0.0f, 5.0f, 1.6f}, eEntityNetworkPlayer, true},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so a size of 1 can only come from the candidate just offered.
        controller->ClearAimCandidates();
        controller->UpdateAimTarget(Enemy(c.at, c.type));
        EXPECT_EQ(controller->mAimCandidates.size(), c.taken ? 1u : 0u) << gr4test::Vec(c.at);
    }
}

// The offers come out of order on purpose, at x 0.3, 0.0, 1.0 and 0.6, so the rays show whether
// the controller orders them by their distance from the centre line. The only enemy in clear sight
// is the one left over.
TEST_F(PlayerAim, OnlyTheThreeNearestTheCentreAreTried) {
    Start();
    // Further off the centre line in this order; the fourth is visible.
    const float xs[] = {0.3f, 0.0f, 1.0f, 0.6f};
    std::vector<CEntity> enemies;
    for (float x : xs) {
        enemies.push_back(Enemy(GVec3<float>(x, 10.0f, 1.6f)));
        controller->UpdateAimTarget(enemies.back());
    }
    const CEntity fourth = enemies[2];
    level.mRay = [&](const TTraceRayParameters& ray, TTraceRayResults& out) {
        const GVec3<float> end = ray.origin + ray.ray;
        // Only a ray that ends at x = 1 comes clear. If a fourth candidate were tried, the call
        // would return it and report a clear line.
        out.hit = std::fabs(end.x - 1.0f) > 1e-4f;  // a wall before all but the fourth
    };
    // Starts as the opposite of the expected answer, so the call has to write it.
    bool clear = true;
    EXPECT_FALSE(controller->EvaluateBestCandidate(Awareness(), nullptr, &clear));
    EXPECT_FALSE(clear);
    ASSERT_EQ(level.mRays.size(), 3u);
    const float tried[] = {0.0f, 0.3f, 0.6f};
    // The eyes are at x = 0, so a ray's x is that of the enemy it was sent to.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(level.mRays[i].ray.x, tried[i], 1e-5) << i;
    // The ray starts inside the player's own body, which would block it if it were not ignored.
    EXPECT_EQ(level.mRays[0].ignoredEntity, player.entity.GetImpl());

    level.mRays.clear();
    level.mRay = [&](const TTraceRayParameters& ray, TTraceRayResults& out) {
        // The second half shows the fallback: the ray to x = 0 is blocked, and the next nearest,
        // at 0.3, is the first enemy offered.
        out.hit = std::fabs(ray.ray.x) < 1e-4f;  // the centre one hidden, the next clear
    };
    EXPECT_EQ(controller->EvaluateBestCandidate(Awareness(), nullptr, &clear), enemies[0]);
    EXPECT_TRUE(clear);
    (void)fourth;
}

// Equal cosines: the one offered later is tried first, however many there are.
TEST_F(PlayerAim, OfEqualCosinesTheLaterOfferIsTriedFirst) {
    // With four equals and one blocked ray, index 3 is tried and fails and index 2 is chosen;
    // three blocked rays use up all tries and choose nobody. The runs of 20 and 40 matter because
    // a sort that is not stable may still keep equals in order while the range is short.
    Start();
    const struct {
        size_t same;     // offered at one point, straight ahead
        size_t blocked;  // rays hitting a wall before one comes clear
        int chosen;      // index among them, -1 none
    } cases[] = {{4, 0, 3}, {4, 1, 2}, {4, 2, 1}, {4, 3, -1}, {20, 0, 19}, {20, 2, 17}, {40, 1, 38}};
    for (const auto& c : cases) {
        controller->ClearAimCandidates();
        std::vector<CEntity> same;
        for (size_t i = 0; i < c.same; ++i) {
            // An off-centre one between the equal ones: never among the three.
            controller->UpdateAimTarget(Enemy(GVec3<float>(0.5f, 10.0f, 1.6f)));
            same.push_back(Enemy(GVec3<float>(0.0f, 10.0f, 1.6f)));
            controller->UpdateAimTarget(same.back());
        }
        size_t rays = 0;
        // Counts the rays while it blocks the first `blocked` of them, so the same counter later
        // tells how many were sent.
        level.mRay = [&](const TTraceRayParameters&, TTraceRayResults& out) { out.hit = rays++ < c.blocked; };
        bool clear = false;
        const CEntity chosen = controller->EvaluateBestCandidate(Awareness(), nullptr, &clear);
        EXPECT_EQ(chosen, c.chosen < 0 ? CEntity() : same[c.chosen]) << c.same << " " << c.blocked;
        EXPECT_EQ(clear, c.chosen >= 0);
        // The search ends at the first clear ray: none blocked takes 1 ray, one blocked takes 2,
        // and three blocked stop at the limit of 3.
        EXPECT_EQ(rays, std::min<size_t>(c.blocked + 1, 3));
    }
}

// When the ray meets the enemy's own body, the aim point drops by 0.2, from 1.7 to 1.5; with
// nothing in the way it stays on the head. Both cases use the same enemy, so only the ray's answer
// differs.
TEST_F(PlayerAim, AStandingEnemyWhoseBodyHidesTheHeadIsAimedBelowIt) {
    CWeapon* rifle = GiveWeapon(0, "rifle", 30, 60, true);
    rifle->mCanAim = true;
    controller->mTargetAssist = true;
    Start();
    const CEntity enemy = Enemy(GVec3<float>(0.0f, 10.0f, 1.7f));
    struct Case {
        bool bodyHit;
        float aimZ;
    } cases[] = {{true, 1.5f}, {false, 1.7f}};
    for (const Case& c : cases) {
        level.mRay = [&](const TTraceRayParameters&, TTraceRayResults& out) {
            out.hit = c.bodyHit;
            // A hit must also name the enemy, as any other entity in the way would be a wall and
            // not its body.
            out.entity = c.bodyHit ? enemy : CEntity();
        };
        controller->ClearAimCandidates();
        controller->UpdateAimTarget(enemy);
        Input().SetAim(true);
        const std::string line = Tick();
        EXPECT_NE(line.find("40:{mode_aim,on}"), std::string::npos) << line;
        EXPECT_EQ(controller->mAutoAimTarget, enemy);
        EXPECT_NEAR(controller->mLookAt.mTarget.z, c.aimZ, 1e-5);
        EXPECT_EQ(controller->mLookAt.mTicks, 10u);
        // Letting the aim go must clear the target. The look-at still runs for its remaining
        // ticks, and the loop below waits for its end so that the next case starts without one.
        Input().SetAim(false);
        EXPECT_NE(Tick().find("40:{mode_aim,off}"), std::string::npos);
        EXPECT_FALSE(controller->mAutoAimTarget);
        while (controller->mLookAt.mActive) Tick();
    }
}

// A tap shoots unless an enemy is in contact, and then it asks for the knife in place of the shot.
// An ally in contact changes nothing.
TEST_F(PlayerAim, FireTapShootsOrAsksForTheKnife) {
    struct Case {
        EEntityType contact;  // eEntityNone: nobody in contact
        bool knife;
    } cases[] = {{eEntityNone, false}, {eEntityEnemy, true}, {eEntityAlly, false}};
    for (const Case& c : cases) {
        // Given again in each case, so the shot fired by an earlier one does not lower the bullets
        // of the next.
        GiveWeapon(0, "rifle", 30, 60, true);
        Start();
        // The request of the enemy's case would otherwise still be set when the ally's case is
        // checked.
        controller->mKnifeRequest = false;
        if (c.contact != eEntityNone) {
            Awareness().SetInContactEntity(Enemy(GVec3<float>(0.0f, 1.0f, 0.0f), c.contact));
        } else {
            Awareness().ClearContactEntity();
        }
        for (int i = 0; i < 4; ++i) Tick();  // the single-shot cooldown has run out
        // Put into the input's command before the tick, because the tick reads a copy made when it
        // begins. The value and its change flag go together, as a real tap would leave them.
        Input().mCommand.fire = CPlayerInput::eFireTapped;
        Input().mCommand.fireChanged = true;
        const std::string line = Tick();
        EXPECT_EQ(controller->mKnifeRequest, c.knife) << c.contact;
        // Action 19 is the shot, so it has to be missing exactly when the knife was asked for.
        EXPECT_EQ(line.find("19:") != std::string::npos, !c.knife) << line;
        // The same for the knife as for the shot: the tap itself starts this count.
        EXPECT_EQ(controller->mAutoTargetTicks, 22);
        EXPECT_EQ(hud.PlayerState().mFireButtonValue, 2);
        Awareness().ClearContactEntity();
    }
}

TEST_F(PlayerAim, HeldFireAndAnEmptyWeapon) {
    struct Case {
        // Bullets in the clip and bullets in reserve, which together decide between firing,
        // holding back and reporting an empty weapon.
        uint32_t loaded, spare;
        int32_t fire;
        // The burst mode expected after the tick, which here is also whether a shot is expected.
        bool burst;
        const char* tag;  // "" none
        // Whether the fire is back to released in the input once the tick is over.
        bool invalidated;
    } cases[] = {
        {30, 60, CPlayerInput::eFireHeld, true, "", false},
        {0, 60, CPlayerInput::eFireHeld, false, "", false},   // empty clip, spare left: burst off
        {0, 0, CPlayerInput::eFireTapped, false, "39:shoot_no_ammo", true},
        {0, 0, CPlayerInput::eFireHeld, false, "39:shoot_no_ammo", true},
    };
    for (const Case& c : cases) {
        CWeapon* w = GiveWeapon(0, "rifle", c.loaded, c.spare, true);
        // With bullets the burst mode is switched either way; without bullets it stays.
        w->mBurst = c.loaded + c.spare > 0 ? !c.burst : false;
        Start();
        // Lets the cooldown of an earlier case run out, so that a missing shot is due to the
        // bullets alone.
        for (int i = 0; i < 4; ++i) Tick();
        Input().mCommand.fire = c.fire;
        Input().mCommand.fireChanged = true;
        const std::string line = Tick();
        EXPECT_EQ(w->mBurst, c.burst) << line;
        EXPECT_EQ(line.find("19:") != std::string::npos, c.burst) << line;
        if (*c.tag != 0) {
            EXPECT_NE(line.find(c.tag), std::string::npos) << line;
        }
        EXPECT_EQ(Input().mCommand.fire == CPlayerInput::eFireReleased, c.invalidated);
        // The first two cases leave the fire held; it is let go by hand, or the idle ticks of the
        // next case would already fire.
        Input().mCommand.fire = CPlayerInput::eFireReleased;
        Input().mCommand.fireChanged = false;
    }
}

// Sends the same points through glm and through the controller. The offset is made of whole
// pixels, so a difference of up to one is allowed.
TEST_F(PlayerAim, CrosshairOffsetMatchesGlmsWindowProjection) {
    const glm::mat4 proj = glm::perspective(0.8f, 1.5f, 0.1f, 500.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 1.6f), glm::vec3(0, 1, 1.6f), glm::vec3(0, 0, 1));
    const glm::vec4 viewport(0, 0, 480, 320);
    const glm::vec3 points[] = {{3, 20, 2.5f}, {-4, 10, 0.5f}, {0, 50, 1.6f}, {1.5f, 6, 3.0f}};
    for (const glm::vec3& p : points) {
        const glm::vec4 clip = proj * view * glm::vec4(p, 1.0f);
        const glm::vec3 window = glm::project(p, view, proj, viewport);
        // The third component is the clip w and not z, since w is the divisor that brings x and y
        // into the range of -1 to 1.
        const vdl::GVec2<int> got = CPlayerController::CrosshairOffset(GVec3<float>(clip.x, clip.y, clip.w));
        // Pixels from the centre, y down.
        EXPECT_NEAR(got.x, window.x - 240.0f, 1.0f);
        // The window's y grows upwards from its lower edge and the offset's grows downwards, so
        // the subtraction from the centre at 160 is turned round.
        EXPECT_NEAR(got.y, 160.0f - window.y, 1.0f);
    }
}

// In the plain case 0.5 of the half width 240 is 120, and 0.25 of the half height 160 is 40
// upwards, so -40. A divisor of 0, NaN and infinity give no offset at all. The quotient 1e30 /
// 1e-3 is still a finite float but far beyond an int, where a bare conversion is undefined, so
// each axis stops at the int limit on its own side.
TEST_F(PlayerAim, CrosshairOffsetOfADegenerateProjectionIsZeroOrSaturated) {
    struct Case {
        GVec3<float> projected;
        int x, y;
    } cases[] = {
        {{1.0f, 1.0f, 0.0f}, 0, 0},
        {{NAN, 1.0f, 1.0f}, 0, 0},
        {{INFINITY, 1.0f, 1.0f}, 0, 0},
        {{1e30f, -1e30f, 1e-3f}, INT_MAX, INT_MAX},
        {{-1e30f, 1e30f, 1e-3f}, INT_MIN, INT_MIN},
        {{0.5f, 0.25f, 1.0f}, 120, -40},
    };
    for (const Case& c : cases) {
        const vdl::GVec2<int> got = CPlayerController::CrosshairOffset(c.projected);
        EXPECT_EQ(got.x, c.x) << gr4test::Vec(c.projected);
        EXPECT_EQ(got.y, c.y) << gr4test::Vec(c.projected);
    }
}

}  // namespace
