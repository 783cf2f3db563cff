// The host's checks on their own, against a recorded level: a move's fall
// and climb, a shot's shooter, a launch's weapon and speed.
#include <gtest/gtest.h>

#include <string>

#include "scene/controllers/PlayerMove.h"
#include "scene/multiplayer/CMatchAuthority.h"
#include "RecordingMatchWorld.h"

namespace {

using namespace vdl::GR4;
using vdl::GVec3;

// The recorded level, with hand grenades that leave at 1 m a tick.
class LaunchingWorld : public gr4test::RecordingMatchWorld {
public:
    explicit LaunchingWorld(const uint32_t* ticks) : RecordingMatchWorld(nullptr, ticks) {}
    // Changes the launch speed of weapon 3 alone. An index the base class refuses stays refused.
    bool GetWeapon(int32_t index, TMatchWeapon& out) const override {
        if (!RecordingMatchWorld::GetWeapon(index, out)) return false;
        if (index == 3) out.launchSpeed = 1.0f;
        return true;
    }
};

class HostChecks : public ::testing::Test {
public:
    void SetUp() override {
        // Start hands over the world, so it comes before ReadRules, which takes no argument of its
        // own.
        mAuthority.Start(&mWorld);
        mAuthority.ReadRules();
    }
    // A remote player standing at the origin, as the host starts him.
    TMatchPlayer& Player() {
        TCreatePlayerInfo record;
        record.primary = 0;  // the pistol; the knife and the grenades too
        TMatchPlayer row;
        row.id = vdl::krtNetInt64(int64_t(7));
        row.entityId = 2u << 28;
        row.entity = mWorld.CreatePlayerEntity(record, "Hostile", false);
        // From here on the row in the roster counts, not the local copy. The reference returned is
        // valid for the tests until the roster is cleared for the next case.
        TMatchPlayer& added = mRoster.Add(row);
        mAuthority.StartPlayer(added, GVec3<float>(0.0f, 0.0f, 0.0f));
        return added;
    }
    // The metres a fresh player may move at once.
    static float Allowance() {
        // The reach of one tick times the latency window, plus the fixed slack. It is built from
        // the authority's own constants, so the cases follow when those are tuned.
        return PlayerMoveReach(TPlayerRules(), 1.0f) * float(CMatchAuthority::kLatencyTicks) + CMatchAuthority::kMoveSlack;
    }
    static TMoveInfo MoveTo(const GVec3<float>& to) {
        TMoveInfo move;
        move.values[0] = to.x;
        move.values[1] = to.y;
        move.values[2] = to.z;
        return move;
    }
    // Folds the result and its reason into one string, so a failed comparison shows which check
    // refused the move, shot or launch.
    static std::string Verdict(bool accepted, const char* reason) { return accepted ? "accepted" : reason; }

    // Stays at zero throughout, so no time passes between a player's start and his check. The
    // order of the members matters: the world takes the address of mTicks, and the authority takes
    // references to the link and the roster declared before it.
    uint32_t mTicks = 0;
    LaunchingWorld mWorld{&mTicks};
    CMatchLink mLink;
    CMatchRoster mRoster;
    CMatchAuthority mAuthority{mLink, mRoster};
};

TEST_F(HostChecks, AMoveSpendsItsAllowanceAcrossAndUpButFallsFasterThanItRuns) {
    const float allowance = Allowance();
    // The fall speed over the latency window, and a metre.
    const float fall = CMatchAuthority::kFallSpeed * float(CMatchAuthority::kLatencyTicks) /
                           float(CMatchAuthority::kTicksPerSecond) +
                       CMatchAuthority::kMoveSlack;
    // Also keeps the wall clear of both ends of the move: half of an allowance over 1 m puts its
    // middle beyond 0.25 m, and the box reaches 0.1 m to each side.
    ASSERT_GT(allowance, 1.0f);
    // Without this gap the case that falls 1.5 allowances would pass the fall limit too, and could
    // not show that falling has a limit of its own.
    ASSERT_LT(allowance * 1.5f, fall - 0.5f) << "a fall may go beyond the allowance";
    struct TCase {
        const char* name;
        GVec3<float> to;
        bool wall;
        const char* verdict;
    };
    // The fall combined with half the allowance across shows that the two are limited separately:
    // together they go further than the allowance, yet the move is accepted.
    const TCase cases[] = {
        {"half the allowance across", {allowance * 0.5f, 0.0f, 0.0f}, false, "accepted"},
        {"more than the allowance across", {allowance * 1.5f, 0.0f, 0.0f}, false, "faster than its player runs"},
        {"more than the allowance up", {0.0f, 0.0f, allowance * 1.5f}, false, "faster than its player runs"},
        {"a fall beyond the allowance", {0.0f, 0.0f, -(allowance * 1.5f)}, false, "accepted"},
        {"a fall and half the allowance across", {allowance * 0.5f, 0.0f, -(fall - 0.5f)}, false, "accepted"},
        {"a fall beyond the fall speed", {0.0f, 0.0f, -(fall + 0.5f)}, false, "faster than its player runs"},
        {"half the allowance through a wall", {allowance * 0.5f, 0.0f, 0.0f}, true, "through the level's geometry"},
        {"a fall through a floor", {0.0f, 0.0f, -(fall - 0.5f)}, true, "through the level's geometry"},
    };
    for (const TCase& c : cases) {
        // Each case starts with a fresh row at the origin and no wall left from the case before.
        mRoster.Clear();
        mWorld.mWalls.clear();
        // Between the origin and the move's end, crossing its line.
        const GVec3<float> middle = c.to * 0.5f, half(0.1f, 0.1f, 0.1f);
        if (c.wall) mWorld.mWalls.push_back({middle - half, middle + half});
        TMatchPlayer& row = Player();
        const char* reason = "";
        const bool accepted = mAuthority.CheckMove(row, MoveTo(c.to), reason);
        EXPECT_EQ(Verdict(accepted, reason), c.verdict) << c.name;
        GVec3<float> held;
        ASSERT_TRUE(mAuthority.Position(row, held)) << c.name;
        // An accepted move becomes the held place, while a refused one leaves the player at the
        // origin. y is not compared, as it is zero in every case.
        const GVec3<float> expected = accepted ? c.to : GVec3<float>(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(held.x, expected.x) << c.name << ": the place the host holds";
        EXPECT_EQ(held.z, expected.z) << c.name << ": the place the host holds";
    }
}

TEST_F(HostChecks, AShotNeedsALivingShooterHoldingAWeaponThatShoots) {
    struct TCase {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the fixture
        // comes in as an argument.
        void (*prepare)(HostChecks& t, TMatchPlayer& row);
        const char* verdict;
    };
    const TCase cases[] = {
        {"a pistol", [](HostChecks&, TMatchPlayer&) {}, "accepted"},
        {"his life gone", [](HostChecks& t, TMatchPlayer& row) { t.mAuthority.ApplyDamage(row, 100.0f); },
         "a shooter who is dead"},
        {"his body out of the level", [](HostChecks&, TMatchPlayer& row) { row.entity = 0; }, "a shooter who is dead"},
        {"a knife and grenades only",
         [](HostChecks& t, TMatchPlayer& row) {
             // Takes away the pistol, weapon 0, and weapon 2 wherever they are held, with -1
             // marking an empty slot. What remains cannot shoot.
             for (int32_t& held : t.mWorld.mEntities[row.entity].info.held) {
                 if (held == 0 || held == 2) held = -1;
             }
         },
         "no weapon that shoots"},
    };
    for (const TCase& c : cases) {
        mRoster.Clear();
        TMatchPlayer& row = Player();
        // Runs after Player(), since it spoils a row that would otherwise be accepted.
        c.prepare(*this, row);
        const char* reason = "";
        const bool accepted = mAuthority.CheckShot(row, reason);
        EXPECT_EQ(Verdict(accepted, reason), c.verdict) << c.name;
    }
}

TEST_F(HostChecks, ALaunchIsOfAProjectileWeaponHeldNoFasterThanItLeaves) {
    struct TCase {
        const char* name;
        uint32_t weapon;
        GVec3<float> from;
        float speed;
        bool holdsGrenades;
        const char* verdict;
    };
    // Weapon 3 leaves at 1.0 here, so 1.04 falls within the margin and 1.2 beyond it. Every
    // refused case differs from the first in one value, which ties each verdict to a single check.
    const TCase cases[] = {
        {"a grenade at its speed", 3, {0.0f, 0.0f, 1.5f}, 1.0f, true, "accepted"},
        {"a grenade within the speed's margin", 3, {0.0f, 0.0f, 1.5f}, 1.04f, true, "accepted"},
        {"a grenade faster than it leaves", 3, {0.0f, 0.0f, 1.5f}, 1.2f, true, "faster than its weapon launches"},
        {"the pistol", 0, {0.0f, 0.0f, 1.5f}, 1.0f, true, "no projectile weapon"},
        {"a weapon out of the table", 40, {0.0f, 0.0f, 1.5f}, 1.0f, true, "no projectile weapon"},
        {"grenades he does not hold", 3, {0.0f, 0.0f, 1.5f}, 1.0f, false, "a weapon it does not hold"},
        {"from far away", 3, {30.0f, 0.0f, 1.5f}, 1.0f, true, "from where its sender cannot be"},
    };
    for (const TCase& c : cases) {
        mRoster.Clear();
        TMatchPlayer& row = Player();
        // Empties the slot that holds the grenades. Weapon 3 is still a projectile weapon in the
        // table, so only the holding check can refuse.
        if (!c.holdsGrenades) mWorld.mEntities[row.entity].info.held[7] = -1;
        TProjectileInfo launch;
        launch.player = 2;
        // Carries the sender's number in the top bits, as the row's entityId does: 2 shifted by
        // 28, with 1 added, is 0x20000001.
        launch.projectile = (2u << 28) | 1u;
        launch.weapon = c.weapon;
        launch.pose.mPos = c.from;
        // Only x is set, so the case's speed is the launch's speed along one axis.
        launch.velocity[0] = c.speed;
        const char* reason = "";
        const bool accepted = mAuthority.CheckLaunch(row, launch, reason);
        EXPECT_EQ(Verdict(accepted, reason), c.verdict) << c.name;
    }
}

}  // namespace
