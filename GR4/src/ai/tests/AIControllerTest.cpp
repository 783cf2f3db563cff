// The AI controller's behaviour changes: a request names the slot it
// replaces, and only the two slots there are take one.
#include <gtest/gtest.h>

#include "AIHarness.h"
#include "GR4/ai/CAILibrary.h"
#include "GR4/app/CSingleton.h"

namespace {

using namespace aitest;

TEST(AIController, ABehaviourChangeTakesSlotZeroOrOneAndIgnoresEveryOther) {
    guitest::TextRes first("{ .states { .hold { .type idle .params { .time [ 10. 0. ] } } } .initial_state hold }");
    guitest::TextRes second("{ .states { .wait { .type idle .params { .time [ 10. 0. ] } } } .initial_state wait }");
    CAILibrary& library = CSingleton<CAILibrary>::Get();
    library.AddBehaviour(TEntityName("first"), first.Root());
    library.AddBehaviour(TEntityName("second"), second.Root());
    struct TCase {
        uint32_t slot;
        const char* main;
        const char* secondary;
    };
    const TCase cases[] = {
        {0u, "second", ""},  {1u, "first", "second"}, {2u, "first", ""},
        {9u, "first", ""},   {255u, "first", ""},     {0x80000000u, "first", ""},
        {0xFFFFFFFFu, "first", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.slot);
        AIRun run;
        run.Soldier(At(0, 0));
        CAIController* controller = run.LoadController("{ .behaviour first }");
        ASSERT_NE(controller, nullptr);
        TBehaviourChange change;
        change.mBehaviour = TEntityName("second");
        change.mValue = c.slot;
        CEntityIntention& intention = run.mSoldier.GetIntention();
        intention.AddAction(eActionChangeBehaviour).mPayload = change;
        controller->UpdateIntention(run.mSoldier.GetAwareness(), intention);
        const CBehaviour* main = controller->GetBehaviour(eBehaviourMain);
        const CBehaviour* secondary = controller->GetBehaviour(eBehaviourSecond);
        ASSERT_NE(nullptr, main);
        EXPECT_EQ(TEntityName(c.main), main->GetName());
        EXPECT_EQ(TEntityName(c.secondary), secondary != nullptr ? secondary->GetName() : TEntityName());
        EXPECT_FALSE(intention.HasAction(eActionChangeBehaviour)) << "the request is taken";
        // A refused request does not stay pending for later ticks.
        controller->UpdateIntention(run.mSoldier.GetAwareness(), intention);
        EXPECT_EQ(TEntityName(c.main), controller->GetBehaviour(eBehaviourMain)->GetName());
    }
    library.Clear();
}

}  // namespace
