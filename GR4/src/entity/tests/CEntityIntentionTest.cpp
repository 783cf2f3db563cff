// The intention against a model: random posts, lookups and removals compared
// with a std::multimap of (type, posting number, payload), with the mask
// checked after every step.
#include "entity/CEntityIntention.h"
#include "entity/IEntityController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

using vdl::GR4::CEntityIntention;
using vdl::GR4::EActionType;
using vdl::GR4::eActionCount;
using vdl::GR4::eActionSetAnimationMode;
using vdl::GR4::gInvalidAction;
using vdl::GR4::TAction;

// (type, posting order) -> payload; multimap keeps each type's actions in
// posting order.
using TModel = std::multimap<std::pair<int32_t, uint64_t>, uint32_t>;

// A type sets its bit once however many of its actions are pending, so three animation modes and
// one give the same mask.
uint64_t ModelMask(const TModel& model) {
    uint64_t mask = 0;
    for (const auto& entry : model) {
        mask |= uint64_t{1} << entry.first.first;
    }
    return mask;
}

uint32_t ModelCount(const TModel& model, int32_t type) {
    uint32_t count = 0;
    for (const auto& entry : model) {
        count += entry.first.first == type ? 1u : 0u;
    }
    return count;
}

// The assertions leave just this function when they fail, so the caller has to ask for a fatal
// failure itself in order to stop.
void ExpectMatches(const CEntityIntention& intention, const TModel& model) {
    ASSERT_EQ(intention.GetMask(), ModelMask(model));
    ASSERT_EQ(intention.GetActions().size(), model.size());
    // The loop runs one past the last type on purpose: the model never holds that number, so the
    // lookups must report nothing for it.
    for (int32_t t = 0; t <= eActionCount; ++t) {
        const EActionType type = static_cast<EActionType>(t);
        const uint32_t count = ModelCount(model, t);
        ASSERT_EQ(intention.HasAction(type), count > 0) << "type " << t;
        ASSERT_EQ(intention.GetActionCount(type), count) << "type " << t;
        uint32_t index = 0;
        for (const auto& entry : model) {
            if (entry.first.first != t) {
                continue;
            }
            // The model's keys sort by type and then by posting number, so the nth entry of a type
            // must be the nth action the intention gives for it.
            const TAction& action = intention.GetAction(type, index++);
            ASSERT_EQ(action.mType, t);
            ASSERT_NE(action.Get<uint32_t>(), nullptr);
            ASSERT_EQ(*action.Get<uint32_t>(), entry.second);
        }
        // An index equal to the count is the first one out of range. The addresses are compared,
        // since callers must get the shared invalid action itself and not a copy that looks like
        // it.
        ASSERT_EQ(&intention.GetAction(type, count), &gInvalidAction);
        if (count == 0) {
            ASSERT_EQ(&intention.GetAction(type), &gInvalidAction);
        }
    }
}

TEST(EntityIntention, RandomSequencesMatchAMultimapModel) {
    // The fixed seed makes each run of the test draw the same sequence, so a reported run and step
    // can be reached again.
    std::mt19937 random(12345);
    for (int run = 0; run < 20; ++run) {
        CEntityIntention intention;
        TModel model;
        // Grows with each new entry and is not reused after a removal, so a later action of the
        // same type sorts behind the earlier ones.
        uint64_t posted = 0;
        for (int step = 0; step < 400; ++step) {
            // Few types, so that repeats and type 40 come up often.
            const int32_t pick = static_cast<int32_t>(random() % 6);
            // The first five picks give types 0, 7, 14, 21 and 28. The sixth gives the one type
            // that may be pending more than once.
            const int32_t type = pick == 5 ? eActionSetAnimationMode : pick * 7 % 50;
            const EActionType t = static_cast<EActionType>(type);
            const uint32_t value = static_cast<uint32_t>(random());
            switch (random() % 5) {
                case 0:
                case 1: {  // post
                    intention.AddAction(t).mPayload = value;
                    // The lowest key a type can have. If the type is absent, the search lands on a
                    // higher type or the end, and so both are ruled out before the entry is
                    // overwritten.
                    const auto first = model.lower_bound({type, 0});
                    if (type != eActionSetAnimationMode && first != model.end() && first->first.first == type) {
                        first->second = value;  // the last assignment wins
                    } else {
                        model.insert({{type, posted++}, value});
                    }
                    break;
                }
                case 2: {  // take one by address
                    const uint32_t count = ModelCount(model, type);
                    if (count == 0) {
                        // With nothing of the type pending, the shared invalid action is handed in
                        // instead. It belongs to no intention, so removing it must report false.
                        EXPECT_FALSE(intention.Done(gInvalidAction));
                        break;
                    }
                    const uint32_t index = static_cast<uint32_t>(random() % count);
                    EXPECT_TRUE(intention.Done(intention.GetAction(t, index)));
                    auto it = model.lower_bound({type, 0});
                    // The index is below the type's count, so the step cannot run into the entries
                    // of the next type.
                    std::advance(it, index);
                    model.erase(it);
                    break;
                }
                case 3: {  // consume the type
                    // Read before either side is changed, as the intention must report whether
                    // there was something to remove.
                    const bool had = ModelCount(model, type) > 0;
                    EXPECT_EQ(intention.Done(t), had);
                    // The range stops at the first possible key of the next type, so it takes out
                    // all posting numbers of this one.
                    model.erase(model.lower_bound({type, 0}), model.lower_bound({type + 1, 0}));
                    break;
                }
                default:
                    // About one step in a hundred, 1/5 times 1/20, clears everything, or some four
                    // times a run. More often would keep the intention from filling up.
                    if (random() % 20 == 0) {
                        intention.AllDone();
                        model.clear();
                    }
                    break;
            }
            ExpectMatches(intention, model);
            if (testing::Test::HasFatalFailure()) {
                FAIL() << "run " << run << " step " << step;
            }
        }
    }
}

TEST(EntityIntention, RepeatedPostOfOneTypeKeepsOneActionWithTheLastPayload) {
    CEntityIntention intention;
    intention.AddAction(vdl::GR4::eActionAimAt).mPayload = vdl::GVec3<float>(1.0f, 2.0f, 3.0f);
    intention.AddAction(vdl::GR4::eActionAimAt).mPayload = vdl::GVec3<float>(4.0f, 5.0f, 6.0f);
    EXPECT_EQ(intention.GetActionCount(vdl::GR4::eActionAimAt), 1u);
    const auto* aim = intention.GetAction(vdl::GR4::eActionAimAt).Get<vdl::GVec3<float>>();
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(*aim, vdl::GVec3<float>(4.0f, 5.0f, 6.0f));
}

TEST(EntityIntention, AnimationModeStaysPendingUntilItsLastActionGoes) {
    CEntityIntention intention;
    // Each payload is the action's place in the posting order, so the later checks can tell which
    // one was removed.
    for (uint32_t i = 0; i < 3; ++i) {
        intention.AddAction(eActionSetAnimationMode).mPayload = i;
    }
    intention.AddAction(vdl::GR4::eActionShoot);
    ASSERT_EQ(intention.GetActionCount(eActionSetAnimationMode), 3u);
    EXPECT_EQ(*intention.GetAction(eActionSetAnimationMode, 2).Get<uint32_t>(), 2u);

    EXPECT_TRUE(intention.Done(intention.GetAction(eActionSetAnimationMode, 1)));
    EXPECT_TRUE(intention.HasAction(eActionSetAnimationMode));
    EXPECT_EQ(*intention.GetAction(eActionSetAnimationMode, 0).Get<uint32_t>(), 0u);
    // With the middle one gone, the third action moves up to index 1. An index is good only until
    // the next removal.
    EXPECT_EQ(*intention.GetAction(eActionSetAnimationMode, 1).Get<uint32_t>(), 2u);
    EXPECT_TRUE(intention.Done(eActionSetAnimationMode));
    EXPECT_FALSE(intention.HasAction(eActionSetAnimationMode));
    EXPECT_TRUE(intention.HasAction(vdl::GR4::eActionShoot));
}

TEST(EntityIntention, LookupsOnAnEmptyIntentionGiveTheInvalidAction) {
    CEntityIntention intention;
    EXPECT_EQ(gInvalidAction.mType, 50);
    // The monostate payload stands for no value at all. It is checked here and again at the end,
    // to show that the stray posts did not write to the shared action.
    EXPECT_NE(gInvalidAction.Get<std::monostate>(), nullptr);
    for (int32_t t = 0; t < eActionCount; ++t) {
        const EActionType type = static_cast<EActionType>(t);
        EXPECT_EQ(&intention.GetAction(type), &gInvalidAction);
        EXPECT_EQ(&intention.GetExistingAction(type), &gInvalidAction);
        EXPECT_EQ(intention.GetActionCount(type), 0u);
        EXPECT_FALSE(intention.Done(type));
    }
    // Out of range: never pending, and the invalid action is not written.
    intention.AddAction(static_cast<EActionType>(50)).mPayload = 7u;
    intention.AddAction(static_cast<EActionType>(-1)).mPayload = 7u;
    EXPECT_EQ(intention.GetMask(), 0u);
    EXPECT_NE(gInvalidAction.Get<std::monostate>(), nullptr);
}

TEST(EntityIntention, UnconsumedActionStaysPendingAndAllDoneClearsEverything) {
    CEntityIntention intention;
    intention.AddAction(vdl::GR4::eActionUnused29).mPayload = 1.5f;
    intention.AddAction(vdl::GR4::eActionReload);
    intention.AddAction(vdl::GR4::eActionSetVehicleSpeed).mPayload = 2.0f;
    // The bits are the action numbers themselves, and 49 needs a 64-bit one to shift.
    EXPECT_EQ(intention.GetMask(), (uint64_t{1} << 29) | (uint64_t{1} << 20) | (uint64_t{1} << 49));
    intention.AllDone();
    EXPECT_EQ(intention.GetMask(), 0u);
    EXPECT_TRUE(intention.GetActions().empty());
}

}  // namespace

namespace {

// Counts its deletions.
class CountedController : public vdl::GR4::IEntityController {
public:
    explicit CountedController(int& deleted) : mDeleted(deleted) {}
    ~CountedController() override { ++mDeleted; }
    void UpdateIntention(vdl::GR4::CEntityAwareness&, CEntityIntention&) override {}
    vdl::GR4::EControllerType GetType() const override { return vdl::GR4::eControllerCorpse; }

private:
    // Refers to the test's own counter, which can therefore still be read after the controller is
    // gone. The counter must outlive the controller.
    int& mDeleted;
};

// A controller request owns its controller until the entity takes it: a
// later request in the same tick (a corpse's, then a match's "no controls")
// or a dropped request deletes it; asking again for the same one does not.
TEST(EntityIntentionControllers, APendingRequestOwnsItsControllerUntilTaken) {
    int deleted = 0;
    CEntityIntention intention;
    auto* corpse = new CountedController(deleted);
    intention.RequestController(corpse);
    // Replacing a request deletes the controller it held. For the same pointer that would leave
    // the new request with a deleted object, so this case has to be told apart.
    intention.RequestController(corpse);
    EXPECT_EQ(deleted, 0) << "the same controller asked for twice stays";
    intention.RequestController(nullptr);
    EXPECT_EQ(deleted, 1) << "replaced by a request for none";
    ASSERT_TRUE(intention.HasAction(vdl::GR4::eActionSetController));
    const auto* none = intention.GetAction(vdl::GR4::eActionSetController).Get<vdl::GR4::IEntityController*>();
    // A request for no controller is still a request: the payload is there, and the pointer inside
    // it is null. This differs from having nothing pending.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(*none, nullptr);
    auto* taken = new CountedController(deleted);
    intention.RequestController(taken);
    // The argument is the controller the entity now holds. The pending one is the same, so the
    // request goes and the object lives on.
    intention.DropControllerRequest(taken);
    EXPECT_EQ(deleted, 1) << "the controller the entity already holds stays";
    EXPECT_FALSE(intention.HasAction(vdl::GR4::eActionSetController));
    intention.RequestController(new CountedController(deleted));
    // Here the pending controller is not the one held, so nobody else would delete it and the
    // count goes from 1 to 2.
    intention.DropControllerRequest(taken);
    EXPECT_EQ(deleted, 2) << "a dropped request deletes its controller";
    EXPECT_FALSE(intention.HasAction(vdl::GR4::eActionSetController));
    intention.DropControllerRequest(nullptr);
    EXPECT_EQ(deleted, 2) << "nothing pending, nothing deleted";
    // The intention gave up this controller when its request was dropped, so the test, in the
    // entity's place, has to delete it.
    delete taken;
}

}  // namespace
