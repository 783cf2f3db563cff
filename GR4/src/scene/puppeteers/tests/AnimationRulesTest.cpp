// Rules run in place over resource cells against a recording animator; the
// nesting cap and malformed words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "entity/CEntityIntention.h"

namespace {

using namespace vdl::GR4;
using gr4test::RecordingAnimator;

// One row of the table below: the rule's text, the modes that are set, the frame and fire period
// the animator reports, and the calls expected in exactly that order. The last field is only
// printed when a row fails.
struct TRuleCase {
    const char* rule;
    std::vector<std::string> modes;
    uint32_t frame;
    uint32_t firePeriod;
    std::vector<std::string> calls;
    const char* why;
};

// Returns every call the animator has recorded so far, not just those of this rule. A caller that
// compares the result therefore needs a fresh animator for each run.
std::vector<std::string> RunRule(const std::string& rule, RecordingAnimator& animator, CEntityIntention& intention) {
    // Putting the rule under a key gives a cell that can be looked up by name, whether the rule is
    // a bare word or a bracketed list. The text object has to stay in scope while Execute walks
    // its cells.
    guitest::TextRes text("{ .rule_cell " + rule + " }");
    CAnimationLink::Execute(text.Root()(TEntityName("rule_cell")), animator, intention);
    return animator.mCalls;
}

TEST(AnimationRules, WordsAndConditions) {
    // The conditions compare strictly. With a fire period of 5, "after" fails at frame 5 (5 > 5)
    // and holds at frame 6; with a period of 0 it already holds at frame 1. In "if M A else B else
    // C" the flag stays false after the first else, so both B and C run. A rule writes the mode as
    // M, and it is found under m.
    const TRuleCase cases[] = {
        {"A", {}, 0, 0, {"goto A"}, "a bare identifier goes to it"},
        {"[ if M A else B ]", {"m"}, 0, 0, {"goto A"}, "mode set"},
        {"[ if M A else B ]", {}, 0, 0, {"goto B"}, "mode not set"},
        {"[ if not M A else B ]", {"m"}, 0, 0, {"goto B"}, "negated, set"},
        {"[ if not M A else B ]", {}, 0, 0, {"goto A"}, "negated, not set"},
        {"[ if M A else B else C ]", {}, 0, 0, {"goto B", "goto C"}, "else reads the flag without changing it"},
        {"[ else B ]", {}, 0, 0, {}, "else first never runs"},
        {"[ at f 10 [ fx_local E ] ]", {}, 10, 0, {"fx_local E"}, "at its frame"},
        {"[ at f 10 [ fx_local E ] ]", {}, 11, 0, {}, "not at another frame"},
        {"[ after f weaponfirerate R ]", {}, 5, 5, {}, "after is strictly greater"},
        {"[ after f weaponfirerate R ]", {}, 6, 5, {"goto R"}, "past the fire period"},
        {"[ after f weaponfirerate R ]", {}, 1, 0, {"goto R"}, "fire period 0: any frame above 0"},
        {"[ before f 3 R ]", {}, 2, 0, {"goto R"}, "before is strictly less"},
        {"[ before f 3 R ]", {}, 3, 0, {}, "not at the bound"},
        {"[ goto A goto B ]", {}, 0, 0, {"goto A", "goto B"}, "goto does not end the rule"},
        {"[ switchto A and restart cancel stop ]", {}, 0, 0, {"switchto A", "restart", "cancel", "stop"}, "plain words"},
        {"[ scope false binoculars ]", {}, 0, 0, {"scope 0", "binoculars 1"}, "bools; a missing one is true"},
        {"[ scope ]", {}, 0, 0, {"scope 1"}, "scope as the last element"},
        {"[ fx_global G fx_local L ]", {}, 0, 0, {"fx_global G", "fx_local L"}, "effects"},
        {"[ unknown goto A ]", {}, 0, 0, {"goto A"}, "an unknown word is skipped"},
        {"[ 5 \"text\" goto A ]", {}, 0, 0, {"goto A"}, "non-identifier word positions are skipped"},
        {"[ goto 5 goto A ]", {}, 0, 0, {"goto A"}, "a non-identifier name skips the word only"},
        {"[ at f ]", {}, 0, 0, {}, "arguments past the end are skipped"},
        {"[ at f -3 R ]", {}, 0, 0, {"goto R"}, "a negative frame reads as 0"},
        {"[ before f 10000000000000. R ]", {}, 7, 0, {"goto R"}, "a huge frame saturates"},
        {"[ goto ]", {}, 0, 0, {}, "goto without a name"},
    };
    for (const TRuleCase& c : cases) {
        // A new animator and intention for each row, since calls and requests pile up in them and
        // would leak into the next row.
        RecordingAnimator animator;
        for (const std::string& m : c.modes) animator.mModes.insert(m);
        animator.mFrame = c.frame;
        animator.mFirePeriod = c.firePeriod;
        CEntityIntention intention;
        EXPECT_EQ(RunRule(c.rule, animator, intention), c.calls) << c.rule << ": " << c.why;
    }
}

TEST(AnimationRules, SetFovAndCycle) {
    // The value becomes a float however it is written: none gives the idle field of view, true
    // gives 1, an unknown word gives 0, and an idle value of -1 comes out as 0.
    const struct {
        const char* rule;
        float fovIdle;
        float fov;
    } cases[] = {
        {"[ setfov 45 ]", 0.6f, 45.0f},
        {"[ setfov ]", 0.6f, 0.6f},
        {"[ setfov true ]", 0.6f, 1.0f},
        {"[ setfov other ]", 0.6f, 0.0f},
        {"[ setfov weaponFOV_idle ]", 0.7f, 0.7f},
        {"[ setfov weaponFOV_idle ]", -1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        RecordingAnimator animator;
        animator.mFovIdle = c.fovIdle;
        CEntityIntention intention;
        RunRule(c.rule, animator, intention);
        // The field of view leaves the rule as a request in the intention and not as a recorded
        // call, so it is read from there. The pointer is null when no float was requested, which
        // is why it is asserted before being read.
        const float* fov = intention.GetAction(eActionSetFov).Get<float>();
        ASSERT_NE(fov, nullptr) << c.rule;
        EXPECT_FLOAT_EQ(*fov, c.fov) << c.rule;
    }
    RecordingAnimator animator;
    CEntityIntention intention;
    // "cycle" only makes sure that one repeat is left: a count of 3 is kept, while 0 becomes 1.
    animator.mRepeat = 3;
    RunRule("[ cycle ]", animator, intention);
    EXPECT_EQ(animator.mRepeat, 3);
    animator.mRepeat = 0;
    RunRule("[ cycle ]", animator, intention);
    EXPECT_EQ(animator.mRepeat, 1);
}

// A rule nested 64 deep still runs at its innermost level; one level more
// is skipped, and nothing recurses without bound.
TEST(AnimationRules, NestingIsCapped) {
    // Wraps the word A in the given number of lists: 0 gives "A" and 2 gives "[ if M [ if M A ]
    // ]". The word inside counts as a level too, so kMaxDepth - 1 lists reach exactly the deepest
    // level that still runs.
    auto nested = [](int levels) {
        std::string rule = "A";
        for (int i = 0; i < levels; ++i) rule = "[ if M " + rule + " ]";
        return rule;
    };
    RecordingAnimator animator;
    animator.mModes.insert("m");
    CEntityIntention intention;
    EXPECT_EQ(RunRule(nested(CAnimationLink::kMaxDepth - 1), animator, intention), std::vector<std::string>{"goto A"});
    RecordingAnimator deeper;
    // The mode must be set in this animator as well. Otherwise the first condition would fail and
    // an empty call list would say nothing about the cap.
    deeper.mModes.insert("m");
    EXPECT_TRUE(RunRule(nested(CAnimationLink::kMaxDepth), deeper, intention).empty());
    RecordingAnimator deepest;
    deepest.mModes.insert("m");
    EXPECT_TRUE(RunRule(nested(1000), deepest, intention).empty());
}

}  // namespace
