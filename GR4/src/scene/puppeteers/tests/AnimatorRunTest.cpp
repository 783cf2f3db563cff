// Soldiers with a character puppeteer and an animator through random ticks
// (moves and gait speeds, requested and forced tags, modes, deaths), a weapon
// change, a weapon table change and a reload of re-written tables part way,
// checked against digests recorded from the animator and puppeteer as they
// were before their per-frame caches: what a soldier shows after each tick,
// its body's position to the bit, and where the logic's generator (the C
// library's rand() rule, seeded as the recording's rand()) stands, so that a
// cache that outlives its inputs, or a draw moved, fails.
//
// VDL_RECORD_ANIMATOR_RUN=FILE writes the digests of this build to FILE
// instead of comparing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "entity/CEntity.h"
#include "entity/CEntityImpl.h"
#include "scene/puppeteers/CAnimator.h"
#include "scene/puppeteers/CCharacterPuppeteer.h"
#include "scene/CWeapon.h"
#include "TestPaths.h"
#include "tests/TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::AnimationTablesTest;

// The soldier's table; `reread` is the version written before the reload:
// the walk's own links and actions differ, so that a link or an action kept
// from the freed entries plays otherwise.
std::string SoldierTable(bool reread) {
    // The first version inherits all of stand's links, steps every 7 frames and sets the field of
    // view at frame 3. The second sends the walk tag to run, steps every 5 frames and fires at the
    // weapon's rate instead.
    const std::string walk = reread ? ".links { .walk run .stop still } .actions { .sound_step { .name footstep .each 5 }"
                                      " .shoot { .each weaponfirerate } }"
                                    : ".actions { .sound_step { .name footstep .each 7 }"
                                      " .setfov { .value weaponFOV_aim .frame 3 } }";
    // Entries that inherit stand also get its enter, leave and if rules, so mode changes can act
    // while walking or running. From reload a shot is only taken once the frame is above 10, as
    // "after" is strict.
    return "{ .idle stand .animations {"
           "  .stand { .file @\"stand.anm\" .loop true .marks [ aim ]"
           "    .enter { .mode_crouch crouch_in } .leave { .mode_crouch stand } .if { .mode_aim aim }"
           "    .links { .walk walk .run run .stop still .death death .go_reload reload .go_shoot shoot"
           "      .hop [ goto walk ] } }"
           "  .still { .inherits stand .file @\"still.anm\" }"
           "  .crouch_in { .inherits stand .file @\"crouch.anm\" .links { .stop crouch_in } }"
           "  .walk { .inherits stand .file [ @\"walk_a.anm\" @\"walk_b.anm\" @\"walk_c.anm\" ] .loop true " +
           walk +
           " }"
           "  .run { .inherits stand .file @\"run.anm\" .loop true .links { .run run .walk walk }"
           "    .actions { .shoot { .each weaponfirerate } } }"
           "  .reload { .file @\"reload.anm\" .frames 19 .next stand"
           "    .links { .death death .go_shoot [ after f 10 shoot ] } }"
           "  .death { .file @\"death.anm\" .frames 40 .physics true }"
           "} }";
}

// Weapon tables: the aim and the shot differ between the two.
std::string WeaponTable(const char* name, int frames) {
    const std::string f = std::to_string(frames);
    // aim and shoot exist in the weapon tables only, while the stand, walk, crouch_in and death
    // they lead to exist in the soldier's table only. Their rules therefore need both tables set
    // on the animator. The frame count sets the length of the shot.
    return std::string("{ .animations {") + "  .aim { .file @\"" + name + "_aim.anm\" .loop true .ifnot { .mode_aim stand }" +
           "    .links { .death death .walk walk .go_shoot shoot } }" + "  .shoot { .file @\"" + name +
           "_shoot.anm\" .frames " + f + " .actions { .shoot { .frame 2 } }" +
           "    .next [ if mode_crouch crouch_in else stand ] .links { .death death } }" + "} }";
}

// The entity is a handle that has to be ended with Delete. The counted reference to the animator
// is kept so that its state can be read after each tick.
struct TSoldier {
    CEntity mEntity;
    vdl::dtl::CRefPtr<CAnimator> mAnimator;
};

// Make builds a soldier, Tick feeds it one tick of random input and returns one line of text, and
// Digest folds such lines into a number. Files and library come from the base fixture.
class AnimatorRun : public AnimationTablesTest {
protected:
    // Everything set here feeds the digests: life, physics mode, start position and the order in
    // which the two puppeteers are added. A change to any of them can alter the run from its first
    // tick.
    void Make(TSoldier& s, CAnimationsTable* table, float x) {
        s.mEntity = CEntity::New();
        s.mEntity.SetType(eEntityEnemy);
        CEntityState& state = s.mEntity.GetState();
        state.SetLife(100.0f);
        state.SetPhysicsMode(1);
        state.SetPhyPosQuat(vdl::GPosQuat<float>(vdl::GVec3<float>(x, 0.0f, 0.0f),
                                                 vdl::numeric::TQuaternion<float>(0, 0, 0, 1)));
        // On level ground: the moves alone set the gait.
        CCharacterPuppeteer* body = new CCharacterPuppeteer(&state);
        body->mFalls = false;
        s.mEntity.AddPuppeteer(body);
        s.mAnimator = new CAnimator();
        s.mAnimator->SetAnimationsTable(table, eAnimationsTableEntity);
        s.mEntity.AddPuppeteer(s.mAnimator.Get());
    }
    // Lets go of the test's own reference to the animator before the entity is ended.
    static void Delete(TSoldier& s) {
        s.mAnimator.Reset();
        s.mEntity.Delete();
    }
    // The tick's random inputs, the entity's phases, and what the soldier
    // shows after them.
    static std::string Tick(TSoldier& s, std::mt19937& random, int tick) {
        CEntityImpl& e = *s.mEntity.GetImpl();
        static const char* const kModes[] = {"mode_crouch", "mode_aim"};
        static const char* const kTags[] = {"go_reload", "hop", "go_shoot", "stop", "run"};
        static const float kSteps[] = {0.01f, 0.05f, 0.3f};
        // A single draw decides which inputs this tick gets, and one value can trigger several: 77
        // divides by 7 and by 11, so it brings both a move and a speed. Further draws happen only
        // inside the branches, so adding, removing or reordering one shifts every input that
        // follows.
        const uint32_t roll = random();
        if (roll % 7 == 0) {
            const vdl::GVec3<float> at = e.mState.GetPhyPosQuat().mPos;
            // The target lies between 100 back and 99 forward along x, and half as far the other
            // way along y. A draw of 150 gives +50 in x and -25 in y.
            const float far = float(random() % 200) - 100.0f;
            e.mIntention.AddAction(eActionMoveTo).mPayload = vdl::GVec3<float>(at.x + far, at.y - far * 0.5f, 0.0f);
        }
        if (roll % 11 == 0) {
            e.mIntention.AddAction(eActionSetSpeed).mPayload = kSteps[random() % 3];
        }
        if (roll % 13 == 0) {
            TAnimationMode m;
            m.mMode = TEntityName(kModes[random() % 2]);
            m.mOn = random() % 2 == 0;
            m.mFlag = random() % 2 == 0;
            e.mIntention.AddAction(eActionSetAnimationMode).mPayload = m;
        }
        if (roll % 10 == 1) {
            // A value from 0 to 9 holds both parts of the request: 7 gives the name at index 2,
            // go_shoot, and a second field of 1.
            const uint32_t tag = random() % 10;
            e.mIntention.AddAction(eActionSetAnimation).mPayload = TAnimationTag{TEntityName(kTags[tag % 5]),
                                                                                uint32_t(tag / 5)};
        }
        if (roll % 61 == 0) {
            // No entry in these tables is called "idle"; the soldier's table only has a setting of
            // that name which points to stand. The forced request is thus tried with an existing
            // name and with one that no entry has.
            e.mIntention.AddAction(eActionPlayAnimation).mPayload = TEntityName(random() % 2 ? "reload" : "idle");
        }
        if (roll % 97 == 0) {
            e.mIntention.AddAction(eActionSetAnimationSpeeds).mPayload =
                vdl::GVec3<float>(0.1f + float(random() % 3) * 0.1f, 0.02f, 0.0f);
        }
        // Both soldiers die at tick 560, which leaves ticks 560 to 599, forty in all, for the
        // death to play.
        if (tick == 560) {
            e.mState.SetLife(0.0f);
        }
        e.OnStartFrame();
        e.UpdateAwareness();
        const vdl::GPosQuat<float> before = e.mState.GetPhyPosQuat();
        e.UpdatePhysics();
        const vdl::GPosQuat<float> after = e.mState.GetPhyPosQuat();
        // The step has already moved the state, so the old pose is put back first. RecordPhyPose
        // then meets the pose from before the step and is given the new one, and the difference
        // between them is the tick's move.
        e.mState.SetPhyPosQuat(before);
        e.mState.RecordPhyPose(after);
        e.UpdateVisuals();
        const CAnimator& a = *s.mAnimator;
        // %a prints a float exactly in hexadecimal, so a change of a single bit changes the line.
        // A float takes at most 16 characters this way, so three of them with their spaces and "
        // at " need 54 of the 96 bytes, plus the terminator.
        char position[96];
        std::snprintf(position, sizeof position, " at %a %a %a", double(after.mPos.x), double(after.mPos.y),
                      double(after.mPos.z));
        // This text is what gets hashed. Changing a word, a space or the order of the fields
        // changes the digests even when the soldiers play the same, and the recording must then be
        // made again.
        return std::string(a.GetCurrentAnimation().GetText()) + " tag " + CAnimatorProbe(a).GetTag().GetText() +
               " frame " + std::to_string(a.GetFrame()) + "/" + std::to_string(CAnimatorProbe(a).GetLastFrame()) +
               " clip " + CAnimatorProbe(a).GetClip().mFile.mName.GetText() + " repeat " +
               std::to_string(a.GetRepeatCount()) + " physics " + std::to_string(e.mState.GetPhysicsMode()) +
               " pending " + std::to_string(e.mIntention.GetMask()) + " fov " + std::to_string(a.GetWeaponFovAim()) +
               " fire " + std::to_string(a.GetWeaponFirePeriod()) + position;
    }
    // This is 64-bit FNV-1a: exclusive-or with the byte first, then multiply by the prime. The
    // newline added to each line keeps "ab", "c" apart from "a", "bc", and the cast to uint8_t
    // stops a negative char from spreading its sign into the high bits.
    static uint64_t Digest(const std::vector<std::string>& lines) {
        uint64_t h = 14695981039346656037ull;
        for (const std::string& line : lines) {
            for (const char c : line + "\n") {
                h = (h ^ uint8_t(c)) * 1099511628211ull;
            }
        }
        return h;
    }
};

// 12 seeds of 600 ticks, two soldiers each, digests per block of 50 ticks.
TEST_F(AnimatorRun, RandomTicksPlayAsRecorded) {
    // 600 ticks in blocks of 50 give 12 digests per seed, so 144 for the 12 seeds.
    constexpr int kTicks = 600;
    constexpr int kBlock = 50;
    std::vector<std::string> digests;
    std::vector<std::string> blocks;
    uint32_t walking = 0, running = 0, aiming = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // The seed before this one rewrote the soldier file at tick 300, so the first version is
        // written again. EndLevel then makes the library drop its cached table; without it the
        // next lookup would return the old one.
        Save("soldier", SoldierTable(false));
        Library().EndLevel();
        CAnimationsTable* table = Library().GetAnimationsTable(File("soldier"));
        CAnimationsTable* rifle = Load("rifle", WeaponTable("rifle", 9));
        CAnimationsTable* pistol = Load("pistol", WeaponTable("pistol", 5));
        ASSERT_NE(table, nullptr);
        ASSERT_NE(rifle, nullptr);
        ASSERT_NE(pistol, nullptr);
        // Two separate generators: this one is the sequence the logic draws from, and the mt19937
        // below makes the inputs. Keeping them apart means that the inputs never use up the
        // logic's draws.
        LogicRandom(nullptr).Seed(seed);
        std::mt19937 random(seed);
        TSoldier soldiers[2];
        Make(soldiers[0], table, 0.0f);
        Make(soldiers[1], table, 3.0f);
        // Only the second soldier gets a weapon table, so only he can play aim and shoot. The
        // first gets a weapon object at tick 150 instead, which changes his fire period and field
        // of view but not his entries.
        soldiers[1].mAnimator->SetAnimationsTable(rifle, eAnimationsTableWeapon);
        vdl::dtl::CRefPtr<CWeapon> gun(new CWeapon());
        gun->mFireInterval = 4;
        gun->mAimFOV = 0.25f;
        std::vector<std::string> lines;
        for (int tick = 0; tick < kTicks; ++tick) {
            if (tick == 150) {
                soldiers[0].mEntity.GetState().SetWeapon(eWeaponPrimary0, gun.Get());
                soldiers[0].mEntity.GetState().SelectWeapon(eWeaponPrimary0);
            }
            if (tick == 230) {
                soldiers[1].mAnimator->SetAnimationsTable(pistol, eAnimationsTableWeapon);
            }
            // The files are rewritten before the reload, in the middle of play. The soldier's walk
            // changes and the pistol's shot grows from 5 to 7 frames, and both animators have to
            // carry on with the entries just read.
            if (tick == 300) {
                Save("soldier", SoldierTable(true));
                Save("pistol", WeaponTable("pistol", 7));
                Library().ReloadAnimations();
            }
            if (tick == 420) {
                soldiers[0].mEntity.GetState().RemoveWeapon(eWeaponPrimary0);
            }
            // Both soldiers draw from the same two generators, so the order of this loop decides
            // who gets which number.
            for (int i = 0; i < 2; ++i) {
                lines.push_back(std::to_string(tick) + " " + std::to_string(i) + " " +
                                Tick(soldiers[i], random, tick));
                const TEntityName& now = soldiers[i].mAnimator->GetCurrentAnimation();
                walking += now == TEntityName("walk") ? 1u : 0u;
                running += now == TEntityName("run") ? 1u : 0u;
                aiming += now == TEntityName("aim") ? 1u : 0u;
            }
            if ((tick + 1) % kBlock == 0) {
                // Where the shared sequence stands (the probe draws one too).
                lines.push_back("rand " + std::to_string(LogicRandom(nullptr).Next31()));
                // Ticks count from 0, so tick 49 closes block 1 and tick 599 block 12. The switch
                // to hexadecimal comes after the seed and block number, which therefore stay
                // decimal.
                std::ostringstream digest;
                digest << seed << " " << (tick + 1) / kBlock << " " << std::hex << Digest(lines);
                digests.push_back(digest.str());
                // The plain lines are kept beside the digest because a hash that differs can't say
                // what went otherwise.
                std::string block;
                for (const std::string& line : lines) block += line + "\n";
                blocks.push_back(block);
                lines.clear();
            }
        }
        Delete(soldiers[0]);
        Delete(soldiers[1]);
    }
    // Of 14400 soldier ticks (12 seeds, 600 ticks, 2 soldiers) enough must fall into these
    // entries. Otherwise matching digests would prove little about the links and actions under
    // test.
    EXPECT_GT(walking, 1000u) << "ticks spent walking, the walk's link taken again and again";
    EXPECT_GT(running, 2000u);
    EXPECT_GT(aiming, 300u) << "the weapon table's entries play";

    const std::string fixture =
        std::string(VDL_TEST_SOURCE_DIR) + "/scene/puppeteers/tests/recorded/animator_run.txt";
    // When recording, the test writes the digests and returns, so nothing is compared in that run.
    // The counts above have been checked by then.
    if (const char* record = std::getenv("VDL_RECORD_ANIMATOR_RUN")) {
        std::ofstream out(record);
        out << "# seed block digest (FNV-1a 64 of the block's lines)\n";
        for (const std::string& d : digests) out << d << "\n";
        return;
    }
    std::ifstream in(fixture);
    ASSERT_TRUE(in.good()) << fixture;
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') recorded.push_back(line);
    }
    // The loop below indexes the recording by the digests' count, so a shorter file has to stop
    // the test here.
    ASSERT_EQ(recorded.size(), digests.size());
    for (size_t i = 0; i < digests.size(); ++i) {
        // An assert and not an expect: once one block plays otherwise, the later blocks of that
        // seed usually differ as well, and the first one shows where it began.
        ASSERT_EQ(digests[i], recorded[i]) << "the first block that plays otherwise (seed block digest):\n"
                                           << blocks[i];
    }
}

}  // namespace
