// Entries read from text tables: clip choice by mode, stance, move physics,
// the reading of every key, frame actions and inheritance between entries.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "entity/CEntityIntention.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::AnimationTablesTest;
using gr4test::RecordingAnimator;

// The clip's file name without folder, or "-" for none.
std::string ClipName(const TAnimClip& clip) {
    // The resource name comes without its extension, so the cases expect "c" for c.anm.
    return clip.IsEmpty() ? "-" : std::string(clip.mFile.mName.GetText());
}

class AnimationEntries : public AnimationTablesTest {
protected:
    // Wraps the text as the single entry "e" of a new table. The counter gives each table its own
    // name (t0, t1 and so on), so no call gets the table of an earlier one. Returns null when the
    // table does not load.
    CAnimationData* Entry(const std::string& entry) {
        CAnimationsTable* table = Load("t" + std::to_string(mCount++), "{ .animations { .e " + entry + " } }");
        return table != nullptr ? table->FindAnimation(TEntityName("e")) : nullptr;
    }
    int mCount = 0;
};

// Each row is an entry text, the modes set on the animator, and the clip, stance and physics
// answers expected. Every row checks all three answers, so a row about clips also pins the stance
// and physics of an entry that names neither.
TEST_F(AnimationEntries, ClipStanceAndPhysicsByMode) {
    // The selector matters to the random list row alone: 4 mod 3 clips is 1, hence "r1".
    const struct {
        const char* entry;
        std::vector<std::string> modes;
        uint32_t selector;
        const char* clip;
        ECrouchMode stance;
        bool physics;
        const char* why;
    } cases[] = {
        {"{ .file { .mode_crouch @\"c.anm\" .others @\"o.anm\" } }", {"mode_crouch"}, 0, "c", eCrouchModeNone, false,
         "the set mode's clip"},
        {"{ .file { .mode_crouch @\"c.anm\" .others @\"o.anm\" } }", {}, 0, "o", eCrouchModeNone, false,
         "no mode set: others is default"},
        {"{ .file { .mode_a @\"a.anm\" .mode_b @\"b.anm\" } }", {"mode_a", "mode_b"}, 0, "a", eCrouchModeNone, false,
         "two candidates: the first in the file dictionary"},
        {"{ .file { .mode_b @\"b.anm\" .mode_a @\"a.anm\" } }", {"mode_a", "mode_b"}, 0, "b", eCrouchModeNone, false,
         "the order of the dictionary, not of the names"},
        {"{ .file @\"one.anm\" }", {"mode_a"}, 0, "one", eCrouchModeNone, false, "one mode: always default"},
        {"{ .file [ @\"r0.anm\" @\"r1.anm\" @\"r2.anm\" ] }", {}, 4, "r1", eCrouchModeNone, false,
         "a random list picks selector mod n"},
        {"{ .file { .mode_crouch @\"c.anm\" } }", {"mode_crouch"}, 0, "-", eCrouchModeNone, false,
         "only file with one mode: default is made empty and answers"},
        {"{ .loop true .file { .mode_crouch @\"c.anm\" } }", {"mode_crouch"}, 0, "c", eCrouchModeNone, false,
         "a key before file made default first"},
        {"{ .crouch partial .physics true }", {}, 0, "-", eCrouchModePartial, true, "default stance and physics"},
        {"{ .crouch { .mode_c stand .others crouch } .physics { .mode_c true } }", {"mode_c"}, 0, "-",
         eCrouchModeStand, true, "a set mode with the stance bit"},
        {"{ .crouch { .mode_c stand .others crouch } .physics { .mode_c true } }", {}, 0, "-", eCrouchModeCrouch,
         false, "no set mode: default"},
        {"{ .crouch banana }", {}, 0, "-", eCrouchModeCrouch, false, "another word crouches"},
        {"{ .crouch false }", {}, 0, "-", eCrouchModeStand, false, "false stands"},
    };
    for (const auto& c : cases) {
        CAnimationData* entry = Entry(c.entry);
        ASSERT_NE(entry, nullptr) << c.entry;
        // A new animator for each row keeps the modes of one case out of the next.
        RecordingAnimator animator;
        vdl::numeric::CAdditiveRandom draws;
        for (const std::string& m : c.modes) animator.mModes.insert(m);
        EXPECT_EQ(ClipName(entry->GetAnimationFile(animator, c.selector, draws)), c.clip) << c.entry << ": " << c.why;
        EXPECT_EQ(entry->GetCrouchMode(&animator), c.stance) << c.entry << ": " << c.why;
        // The four output pointers are optional; passing null asks only whether the physics moves
        // the entity.
        EXPECT_EQ(entry->GetMovePhysics(&animator, nullptr, nullptr, nullptr, nullptr), c.physics)
            << c.entry << ": " << c.why;
    }
}

// Both modes are set and both have a clip, but the one flagged as a random list is taken ahead of
// the ordinary candidate. It holds a single clip, so selector 1 picks index 1 mod 1, which is 0.
TEST_F(AnimationEntries, RandomListWinsOverCandidates) {
    CAnimationData* entry = Entry("{ .file { .mode_a @\"a.anm\" } }");
    ASSERT_NE(entry, nullptr);
    // The random mode is added by hand, next to the mode_a that came from the text.
    CAnimationData::TModeSettings& random = entry->FindOrCreateModeSettings(TEntityName("mode_r"));
    random.mFlags = CAnimationData::eRandomList;
    random.mFiles.push_back(TAnimClip{vdl::res::CResRef(), vdl::resFileId("x/r.anm")});
    RecordingAnimator animator;
    vdl::numeric::CAdditiveRandom draws;
    animator.mModes = {"mode_a", "mode_r"};
    EXPECT_EQ(ClipName(entry->GetAnimationFile(animator, 1, draws)), "r");
}

TEST_F(AnimationEntries, KeysAndDefaults) {
    // An entry that names no mode still gets exactly one, "default", with priority -1 because no
    // file dictionary gave it a position.
    CAnimationData* links = Entry("{ .links { .walk W } }");
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->mModeSettings.size(), 1u);
    const CAnimationData::TModeSettings& mode = links->mModeSettings.begin()->second;
    EXPECT_EQ(links->mModeSettings.begin()->first, TEntityName("default"));
    EXPECT_EQ(mode.mPriority, -1);
    EXPECT_FALSE(mode.mMovePhysics);
    EXPECT_FLOAT_EQ(mode.mPhysicsStart, 0.0f);
    EXPECT_FLOAT_EQ(mode.mPhysicsEnd, 0.35f);

    // The priority is the position in the file dictionary, counted from 0, and "others" is stored
    // under "default". That position decides between several set modes in the clip test above.
    CAnimationData* priorities = Entry("{ .file { .mode_crouch @\"c.anm\" .others @\"o.anm\" .mode_aim @\"a.anm\" } }");
    ASSERT_NE(priorities, nullptr);
    EXPECT_EQ(priorities->mModeSettings[TEntityName("mode_crouch")].mPriority, 0);
    EXPECT_EQ(priorities->mModeSettings[TEntityName("default")].mPriority, 1);
    EXPECT_EQ(priorities->mModeSettings[TEntityName("mode_aim")].mPriority, 2);

    // Starting at -1 shows that the calls below really write the values.
    float start = -1, end = -1;
    // A window with one number sets only the start; the end keeps its default of 0.35. A plain
    // true, next, stretches the end to 1.
    CAnimationData* window = Entry("{ .physics [ 0.2 ] }");
    ASSERT_TRUE(window->GetMovePhysics(nullptr, &start, &end, nullptr, nullptr));
    EXPECT_FLOAT_EQ(start, 0.2f);
    EXPECT_FLOAT_EQ(end, 0.35f);
    CAnimationData* whole = Entry("{ .physics true }");
    ASSERT_TRUE(whole->GetMovePhysics(nullptr, &start, &end, nullptr, nullptr));
    EXPECT_FLOAT_EQ(end, 1.0f);
    // The single word over_obstacles turns on both the cover orientation and the obstacle flag.
    bool cover = false, obstacles = false;
    ASSERT_TRUE(Entry("{ .physics over_obstacles }")->GetMovePhysics(nullptr, &start, &end, &cover, &obstacles));
    EXPECT_TRUE(cover && obstacles);

    // A number gives the blend time, while an unknown word keeps the default time of 0.2; both end
    // in the same blend mode. Only "out" gives a different one here.
    CAnimationData* blend = Entry("{ .blend 0.5 }");
    EXPECT_EQ(blend->mBlendMode, 17u);
    EXPECT_FLOAT_EQ(blend->mBlendTime, 0.5f);
    CAnimationData* word = Entry("{ .blend sometimes }");
    EXPECT_EQ(word->mBlendMode, 17u);
    EXPECT_FLOAT_EQ(word->mBlendTime, 0.2f);
    EXPECT_EQ(Entry("{ .blend out }")->mBlendMode, 16u);

    // The key and the "next" inside links fill the same mNextLink. The key wins although links
    // follows it in the text; without the key the link is used.
    CAnimationData* next = Entry("{ .next N .links { .next L } }");
    EXPECT_EQ(CAnimationLinkProbe(next->mNextLink).GetRule().AsStrId(TEntityName()), TEntityName("N")) << "the key wins";
    CAnimationData* linkNext = Entry("{ .links { .next L } }");
    EXPECT_EQ(CAnimationLinkProbe(linkNext->mNextLink).GetRule().AsStrId(TEntityName()), TEntityName("L"));

    // Ten million million does not fit in 32 bits, so the count stops at the largest value, and a
    // negative count below becomes 0. Of the three marks the number 5 is dropped, and COVER finds
    // "cover" because names compare without case.
    CAnimationData* frames = Entry("{ .frames 10000000000000. .marks [ aim 5 cover ] }");
    EXPECT_EQ(frames->mFrames, 0xFFFFFFFFu) << "frame counts saturate";
    EXPECT_EQ(frames->mMarks.size(), 2u) << "a non-identifier mark is skipped";
    EXPECT_TRUE(frames->GetHasMark(TEntityName("COVER")));
    EXPECT_TRUE(Entry("{ .frames -5 }")->mFrames == 0u);

    // A sound key is stored as a local effect rather than as an entity action, while setweapon2
    // still maps to eActionSetWeapon despite its suffix.
    CAnimationData* actions = Entry("{ .actions { .sound_step { .name step .frame 1 } .setweapon2 { .frame 1 } } }");
    ASSERT_EQ(actions->mActions.size(), 2u);
    EXPECT_EQ(actions->mActions[0].mClass, CAnimationData::eActionClassLocalEffect);
    EXPECT_EQ(actions->mActions[1].mType, int32_t(eActionSetWeapon));
}

// Which frames fire: each case lists the frames 0..50 at which an action is due.
TEST_F(AnimationEntries, ActionTriggers) {
    // A loop length of 20 repeats a single .frame at 5, 25 and 45, but a .frames list fires at its
    // listed frames only, so 23 is not due. A period counts from frame 0 and a period of 0 never
    // fires. The word weaponfirerate takes its period from the animator, and an action without
    // timing is never due.
    const struct {
        const char* timing;
        bool loop;
        uint32_t firePeriod;
        std::vector<uint32_t> due;
    } cases[] = {
        {".frame 5", true, 0, {5, 25, 45}},
        {".frame 5", false, 0, {5}},
        {".frames [ 3 7 ]", true, 0, {3, 7}},
        {".each 4", false, 0, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48}},
        {".each 0", false, 0, {}},
        {".each weaponfirerate", false, 0, {}},
        {".each weaponfirerate", false, 25, {0, 25, 50}},
        {"", false, 0, {}},
    };
    for (const auto& c : cases) {
        CAnimationData* entry = Entry(std::string("{ .actions { .reload { ") + c.timing + " } } }");
        ASSERT_EQ(entry->mActions.size(), 1u) << c.timing;
        RecordingAnimator animator;
        animator.mFirePeriod = c.firePeriod;
        std::vector<uint32_t> due;
        for (uint32_t f = 0; f <= 50; ++f) {
            // A new intention for every frame, otherwise an action fired earlier would still be
            // found and make later frames look due.
            CEntityIntention intention;
            // A loop length of 0 stands for an animation that does not loop.
            entry->TriggerActions(animator, f, c.loop ? 20u : 0u, intention);
            if (intention.HasAction(eActionReload)) due.push_back(f);
        }
        EXPECT_EQ(due, c.due) << c.timing << (c.loop ? " looping" : "");
    }
}

// The next due frame against every frame's due check: none due strictly
// between, one due at it (below 0xFFFFFFFF), for random action lists, loop
// lengths, fire periods and frames, near the counter's end too.
TEST(AnimationEntryActions, NextDueFrameIsTheFirstFrameAnActionIsDueAfter) {
    using TAction = CAnimationData::TAction;
    // The fixed seed makes every run draw the same rounds, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    // Gives 0 to below - 1; below must not be 0.
    const auto pick = [&random](uint32_t below) { return uint32_t(random() % below); };
    // The plain reference: it asks every action about one frame, with none of the search that
    // NextDueFrame does.
    const auto anyDue = [](const CAnimationData& entry, uint32_t frame, uint32_t loop, uint32_t fire) {
        for (const TAction& action : entry.mActions) {
            if (action.IsDue(frame, loop, fire)) return true;
        }
        return false;
    };
    for (int round = 0; round < 400; ++round) {
        CAnimationData entry;
        const uint32_t actions = pick(4);
        for (uint32_t i = 0; i < actions; ++i) {
            TAction action;
            action.mTrigger = CAnimationData::ETriggerMode(pick(5));
            // Zero is drawn more often than the rest because it is the edge case, both as a frame
            // and as a period.
            action.mTriggerFrame = pick(3) == 0 ? 0u : pick(24);
            // The list may be empty, unsorted or hold duplicates, and is filled whatever the
            // trigger mode is.
            for (uint32_t n = pick(4); n > 0; --n) action.mTriggerFrames.push_back(pick(60));
            entry.mActions.push_back(action);
        }
        const uint32_t loop = pick(3) == 0 ? 0u : 1u + pick(20);
        const uint32_t fire = pick(3) == 0 ? 0u : 1u + pick(9);
        // A quarter of the rounds start within 40 frames of the counter's end. The highest start
        // is 0xFFFFFFFE, so a later frame always exists and start + 1 cannot wrap to 0.
        const uint32_t start = pick(4) == 0 ? 0xFFFFFFFEu - pick(40) : pick(80);
        const uint32_t next = entry.NextDueFrame(start, loop, fire);
        ASSERT_GT(next, start) << "round " << round << " from " << start;
        // The scan stops after 200 frames, as the next due frame may be as far off as 0xFFFFFFFF.
        // All drawn periods, loops and listed frames are below 60, so the skipped frames that
        // matter lie well inside it.
        for (uint32_t frame = start + 1; frame != next && frame - start <= 200; ++frame) {
            ASSERT_FALSE(anyDue(entry, frame, loop, fire))
                << "round " << round << ": due at " << frame << " before the next due frame " << next;
        }
        // 0xFFFFFFFF is also the answer when no action is due any more, so nothing need be due
        // there.
        if (next != 0xFFFFFFFFu) {
            EXPECT_TRUE(anyDue(entry, next, loop, fire)) << "round " << round << ": nothing due at " << next;
        }
    }
}

// One entry holds many kinds of action, so a single trigger at frame 0 shows where each goes:
// entity actions into the intention, effects and view changes as calls on the animator. Only
// setweaponB waits for frame 1.
TEST_F(AnimationEntries, ActionPayloads) {
    CAnimationData* entry = Entry(
        "{ .actions { .shoot { .frame 0 } .setweapon { .frame 0 .weapon PreviousWeapon }"
        " .setweaponB { .frame 1 .value 3.7 } .setfov { .frame 0 .value weaponFOV_aim }"
        " .setcameraoffset { .frame 0 .point [ 1 2 3 ] } .setanimation { .frame 0 .name tp_reload }"
        " .scope { .frame 0 .value 0 } .fx_global { .frame 0 .name boom } .show_destroyed_mesh { .frame 0 }"
        " .nonsense { .frame 0 } } }");
    ASSERT_EQ(entry->mActions.size(), 9u) << "unknown keys are ignored";
    RecordingAnimator animator;
    // Differs from the fixture's default of 0.3, which shows that weaponFOV_aim is looked up in
    // the animator when the action fires.
    animator.mFovAim = 0.25f;
    CEntityIntention intention;
    // Both points are present before the trigger, so the shot has to choose between them.
    intention.AddAction(eActionLookAt).mPayload = vdl::GVec3<float>{1.0f, 0.0f, 0.0f};
    intention.AddAction(eActionAimAt).mPayload = vdl::GVec3<float>{9.0f, 8.0f, 7.0f};
    entry->TriggerActions(animator, 0, 0, intention);
    const vdl::GVec3<float>* shot = intention.GetAction(eActionShoot).Get<vdl::GVec3<float>>();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->x, 9.0f) << "the aim point wins over the look-at point";
    // This is the result of PreviousWeapon, since setweaponB is not yet due: value 2 and no slot.
    const TWeaponSet* set = intention.GetAction(eActionSetWeapon).Get<TWeaponSet>();
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->mSlotGiven);
    EXPECT_EQ(set->mValue, 2);
    EXPECT_FLOAT_EQ(*intention.GetAction(eActionSetFov).Get<float>(), 0.25f);
    EXPECT_EQ(intention.GetAction(eActionSetCameraOffset).Get<vdl::GVec3<float>>()->z, 3.0f);
    EXPECT_EQ(*intention.GetAction(eActionSetAnimation).Get<TEntityName>(), TEntityName("tp_reload"));
    // The animator's calls come in the order of the actions in the text; the value 0 switches the
    // scope off.
    EXPECT_EQ(animator.mCalls, (std::vector<std::string>{"scope 0", "fx_global boom", "destroyed_mesh"}));
    // At frame 1 only setweaponB fires. Its suffix marks a slot as given, and 3.7 is cut to 3
    // instead of being rounded to 4.
    CEntityIntention second;
    entry->TriggerActions(animator, 1, 0, second);
    set = second.GetAction(eActionSetWeapon).Get<TWeaponSet>();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->mSlotGiven);
    EXPECT_EQ(set->mValue, 3);
    // With neither an aim nor a look-at point the shot is still requested, but its payload holds
    // nothing.
    CEntityIntention none;
    entry->TriggerActions(animator, 0, 0, none);
    EXPECT_TRUE(none.HasAction(eActionShoot));
    EXPECT_NE(none.GetAction(eActionShoot).Get<std::monostate>(), nullptr) << "no aim and no look-at: the payload stays";
}

// Links merge key by key: the child keeps its own "a" and takes "b" from the parent. Enter links
// are inherited as well. mInherits is empty once the table is loaded, which shows that the parent
// has been resolved by then.
TEST_F(AnimationEntries, InheritanceOfEntries) {
    CAnimationsTable* table = Load("inh",
                                   "{ .animations { .parent { .links { .a PA .b PB } .if { .m PI } .enter { .e PE } }"
                                   " .child { .inherits parent .links { .a CA } } } }");
    ASSERT_NE(table, nullptr);
    const CAnimationData* child = table->FindAnimation(TEntityName("child"));
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->mLinks.size(), 2u);
    EXPECT_EQ(CAnimationLinkProbe(child->mLinks.at(TEntityName("a"))).GetRule().AsStrId(TEntityName()), TEntityName("CA"));
    EXPECT_EQ(CAnimationLinkProbe(child->mLinks.at(TEntityName("b"))).GetRule().AsStrId(TEntityName()), TEntityName("PB"));
    EXPECT_EQ(child->mEnterLinks.size(), 1u);
    EXPECT_TRUE(child->mIfLinks.empty()) << "if rules are not inherited";
    EXPECT_TRUE(child->mInherits.IsEmpty());
}

}  // namespace
