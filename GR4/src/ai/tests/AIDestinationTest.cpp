// The destination evaluators over a small logic map, and the progress along
// a path against the values of nav_delta_reference.py.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "AIHarness.h"
#include "ai/TEvalDstArea.h"
#include "ai/TNavInfo.h"

namespace {

using namespace aitest;

// Evaluators come from TEvalDstArea::Create and go back through Destroy, so the unique_ptr needs
// this deleter in place of a plain delete. It isn't called for a null pointer, which is what an
// unknown name yields.
struct EvalDeleter {
    void operator()(TEvalDstArea* e) const { TEvalDstArea::Destroy(e); }
};
using TEval = std::unique_ptr<TEvalDstArea, EvalDeleter>;

// Null arguments pass an empty lock, the way an evaluator is named without parameters. Otherwise
// the text is parsed into a resource that lives only until the return, so it is gone by the time a
// caller runs Eval.
TEval Make(const char* name, const char* arguments) {
    if (arguments == nullptr) {
        return TEval(TEvalDstArea::Create(TEntityName(name), res::CResLock()));
    }
    guitest::TextRes res(arguments);
    return TEval(TEvalDstArea::Create(TEntityName(name), res.Root()));
}

// A cover at (x, y) facing along `facing` (x axis turned by the yaw).
TArea* Cover(AIRun& run, const char* name, float x, float y, float yaw, ECoverType type) {
    // The centre is raised by 0.5, the same as the box's vertical extent below, so that the cover
    // stands on z = 0 like the soldier and the player.
    GPosQuat<float> pose = At(x, y, 0.5f);
    pose.mQuat = Yaw2Quat(yaw);
    TArea* area = run.mLevel.mMap.AddArea(AREA_COVER, TLogicStr(name), pose, GVec3<float>(0.5f, 1.5f, 0.5f));
    area->coverType = type;
    return area;
}

// Runs one table of cases through Make and Eval, where 10 accepts a candidate and -1 rejects it.
// The checks after the table change the weapon and the occupied marks, so they must stay behind
// it: "far" passes both rules before those changes.
TEST(AIDestination, EachEvaluatorAcceptsAndRejectsAsItsRuleSays) {
    AIRun run;
    run.Soldier(At(0, 0));
    run.Player(At(10, 0));
    // The current cover faces +x; candidates around the player.
    TArea* current = Cover(run, "current", 0, 0, 0.0f, COVER_HIGH);
    TArea* near = Cover(run, "near", 8, 0, 0.0f, COVER_HIGH);       // 2 from the player, facing it
    TArea* far = Cover(run, "far", 5, 3, 0.0f, COVER_MIDDLE);       // ~5.8 away, facing +x
    TArea* back = Cover(run, "back", 4, 0, 3.1415927f, COVER_HIGH);  // facing away, 6 from the player
    TArea* low = Cover(run, "low", 3, 0, 3.1415927f, COVER_LOW);     // facing away but low
    TArea* behind = Cover(run, "behind", -5, 0, 0.0f, COVER_HIGH);   // farther than the current one
    // With ticks at 1000 the death is 50 ticks old, about 1.67 s at 30 ticks a second. So the
    // limits 1.0 and 1.5 (45 ticks) have passed, while 1.7 (51 ticks) has not. The other covers
    // keep their default mark.
    back->deathMark = 950;
    run.mLevel.mTicks = 1000;
    CLogicMap& map = run.mLevel.mMap;
    CEntityAwareness& awareness = run.mSoldier.GetAwareness();
    struct TCase {
        const char* name;
        const char* arguments;
        // The candidate is the area being judged and the origin the one the soldier came from. A
        // null origin can equal no candidate, so same_as_origin accepts it.
        const TArea* candidate;
        const TArea* origin;
        int32_t score;
    };
    // The player at (10, 0) is the target. "far" is about 5.8 away, so near_target accepts it by
    // default but rejects it with a limit of 6. The current cover is 10 away: further_from_target
    // takes "near" at 2 and refuses "behind" at 15, and "adv" makes it refuse "near". Unknown
    // words in cover_type match nothing but don't spoil a known one beside them.
    const TCase cases[] = {
        {"same_as_origin", nullptr, far, far, -1},
        {"same_as_origin", nullptr, far, near, 10},
        {"same_as_origin", nullptr, far, nullptr, 10},
        {"facing_opposite_dir", nullptr, far, nullptr, 10},
        {"facing_opposite_dir", nullptr, back, nullptr, -1},
        {"facing_opposite_dir", nullptr, low, nullptr, 10},
        {"near_target", nullptr, near, nullptr, -1},
        {"near_target", nullptr, far, nullptr, 10},
        {"near_target", "[ 6. ]", far, nullptr, -1},
        {"near_target", "[ 6. ]", back, nullptr, 10},
        {"facing_opposite_target", nullptr, near, nullptr, 10},
        {"facing_opposite_target", nullptr, back, nullptr, -1},
        {"facing_opposite_target", nullptr, low, nullptr, 10},
        {"further_from_target", nullptr, near, nullptr, 10},
        {"further_from_target", nullptr, behind, nullptr, -1},
        {"further_from_target", "[ adv ]", near, nullptr, -1},
        {"cover_type", "[ high nonsense ]", near, nullptr, 10},
        {"cover_type", "[ high nonsense ]", far, nullptr, -1},
        {"cover_type", "[ nonsense ]", near, nullptr, -1},
        {"target_within_weapon_range", nullptr, far, nullptr, 10},
        // The death was 50 ticks ago.
        {"time_from_last_AI_death", "[ 1. ]", back, nullptr, 10},
        {"time_from_last_AI_death", "[ 1.5 ]", back, nullptr, 10},
        {"time_from_last_AI_death", "[ 1.7 ]", back, nullptr, -1},
        {"time_from_last_AI_death", "[ 1.0 ]", far, nullptr, 10},
        {"time_from_last_AI_death", nullptr, back, nullptr, 10},
        {"area_occupied", nullptr, far, nullptr, 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.arguments ? c.arguments : "") + " on " + c.candidate->name.GetText());
        TEval eval = Make(c.name, c.arguments);
        // An assertion rather than an expectation, since the next line dereferences the evaluator.
        ASSERT_TRUE(eval);
        EXPECT_EQ(c.score, eval->Eval(c.candidate, c.origin, current, map, awareness));
    }
    // Out of the weapon's 60 units.
    TArea* remote = Cover(run, "remote", 90, 0, 0.0f, COVER_HIGH);
    // The remote cover at x = 90 is 80 from the player at x = 10, past the mMaxDistance of 60 that
    // AIRun::Weapon sets.
    EXPECT_EQ(-1, Make("target_within_weapon_range", nullptr)->Eval(remote, nullptr, current, map, awareness));
    // With the slot emptied there is no range to measure against, and even "far", accepted in the
    // table, is rejected.
    run.mSoldier.GetState().SetWeapon(eWeaponPrimary0, nullptr);
    EXPECT_EQ(-1, Make("target_within_weapon_range", nullptr)->Eval(far, nullptr, current, map, awareness));
    // A cover another soldier holds.
    map.MarkOccupiedArea(far, 100, TLogicStr("other"));
    // The mark carries another name than the soldier's, and no map update runs here to wear it
    // down.
    EXPECT_EQ(-1, Make("area_occupied", nullptr)->Eval(far, nullptr, current, map, awareness));
}

// No Player call is made, so there is nothing to measure against. Without a target
// further_from_target accepts, while the other three rules reject.
TEST(AIDestination, WithoutTargetOrPlayerTheTargetRulesDecideAsDefined) {
    AIRun run;
    run.Soldier(At(0, 0));
    TArea* current = Cover(run, "current", 0, 0, 0.0f, COVER_HIGH);
    TArea* candidate = Cover(run, "candidate", 5, 0, 0.0f, COVER_HIGH);
    CLogicMap& map = run.mLevel.mMap;
    CEntityAwareness& awareness = run.mSoldier.GetAwareness();
    EXPECT_EQ(10, Make("further_from_target", nullptr)->Eval(candidate, nullptr, current, map, awareness));
    EXPECT_EQ(-1, Make("near_target", nullptr)->Eval(candidate, nullptr, current, map, awareness));
    EXPECT_EQ(-1, Make("facing_opposite_target", nullptr)->Eval(candidate, nullptr, current, map, awareness));
    EXPECT_EQ(-1, Make("target_within_weapon_range", nullptr)->Eval(candidate, nullptr, current, map, awareness));
}

TEST(AIDestination, UnknownOrEmptyKindsMakeNoEvaluator) {
    EXPECT_FALSE(Make("", nullptr));
    EXPECT_FALSE(Make("nearest_cover", nullptr));
    // Walks the evaluators' own name table, so a name added there must also be one that Create can
    // build without arguments.
    for (uint32_t i = 0; i < TEvalDstArea::kNameCount; ++i) {
        EXPECT_TRUE(Make(TEvalDstArea::kNames[i], nullptr)) << TEvalDstArea::kNames[i];
    }
}

// Each row of the case file gives a path name, a point index, a position, the expected progress
// and the expected point on the path, or "-" where GetDelta leaves the point alone.
TEST(AINavInfo, ProgressAlongAPathMatchesTheReference) {
    // The rows' expected values hold for exactly these points. A row naming a path not listed here
    // makes at() throw, which fails the test instead of skipping the row.
    const std::map<std::string, std::vector<GVec3<float>>> paths = {
        {"three", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}},
        {"slope", {{1, 1, 0}, {3, 5, 2}, {-2, 6, 2.5f}, {-6, 0.5f, 1}}},
        {"two", {{2, -1, 0.5f}, {2, -1, 6.5f}}},
    };
    std::ifstream in(std::string(VDL_TEST_SOURCE_DIR) + "/ai/tests/nav_delta_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    size_t rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        // The point's coordinates are read as text because "-" may stand in their place; they are
        // converted only once that is ruled out.
        std::string name, px, py, pz;
        uint32_t index = 0;
        GVec3<float> position;
        double expected = 0.0;
        row >> name >> index >> position.x >> position.y >> position.z >> expected >> px >> py >> pz;
        SCOPED_TRACE(line);
        TPath path;
        path.points = paths.at(name);
        TNavInfo nav;
        nav.SetCurrentPath(&path, eFollowPathCover, index);
        // A value far from the paths above, so that an untouched output can be told from a written
        // one.
        GVec3<float> point(-99.0f, -99.0f, -99.0f);
        const float delta = nav.GetDelta(position, &point);
        // The tolerance grows with the value but never drops below 1e-5: an expected 0.5 allows
        // 1e-5, an expected 20 allows 2e-4.
        EXPECT_NEAR(expected, delta, 1e-5 * std::max(1.0, std::fabs(expected)));
        if (px == "-") {
            EXPECT_EQ(-99.0f, point.x) << "not written at the first point";
        } else {
            EXPECT_NEAR(std::stod(px), point.x, 1e-4);
            EXPECT_NEAR(std::stod(py), point.y, 1e-4);
            EXPECT_NEAR(std::stod(pz), point.z, 1e-4);
        }
        ++rows;
    }
    // Without this a case file holding only comments would pass with nothing compared.
    EXPECT_GT(rows, 0u);
    TNavInfo none;
    EXPECT_EQ(1.0f, none.GetDelta(GVec3<float>(1, 2, 3)));
}

TEST(AINavInfo, PathsDirectPathsAndResets) {
    AIRun run;
    TArea* area = Cover(run, "goal", 3, 4, 0.0f, COVER_HIGH);
    TPath path;
    path.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    path.startArea = nullptr;
    path.endArea = area;
    TNavInfo nav;
    // Index 2 is the last of the three points, so the destination is the path's endArea.
    nav.SetCurrentPath(&path, eFollowPathPatrol, 2);
    EXPECT_TRUE(nav.IsLastPointInPath());
    EXPECT_EQ(area, nav.GetCurrentDestinationArea());
    nav.CreateDirectPath(nullptr, eFollowPathCover);
    EXPECT_EQ(&path, nav.mCurrentPath) << "no area: nothing changes";
    // The direct path replaces the current one, which is kept as the previous path. It leads to
    // the area's own position and has no origin area.
    nav.CreateDirectPath(area, eFollowPathCover);
    EXPECT_EQ(&path, nav.mPreviousPath);
    EXPECT_EQ(area, nav.GetCurrentDestinationArea());
    EXPECT_EQ(nullptr, nav.GetCurrentOriginArea());
    EXPECT_EQ(area->pose.mPos, nav.GetCurrentDestinationPoint());
    nav.ResetState(eFollowPathCover);
    EXPECT_NE(nullptr, nav.mCurrentPath) << "same follow type: kept";
    // A different follow type drops the path and resets the type to none; with no path left the
    // destination point reads as zero.
    nav.ResetState(eFollowPathPatrol);
    EXPECT_EQ(nullptr, nav.mCurrentPath);
    EXPECT_EQ(int32_t(eFollowPathNone), nav.mFollowType);
    EXPECT_EQ(GVec3<float>(0, 0, 0), nav.GetCurrentDestinationPoint());
}

}  // namespace
