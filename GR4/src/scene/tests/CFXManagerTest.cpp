// The effects manager on a headless level with a virtual frame clock: live
// effects from spawn to end, children, removal with fades, the sound and
// statistics calls the recording stand-ins give, and the mended faults.
#include "TestProbes.h"
#include "scene/CFXManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FXFixture.h"
#include "frontend/CEngine.h"
#include "scene/CHUD.h"
#include "scene/CMaterialLibrary.h"
#include "scene/puppeteers/CAnimator.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "telemetry/Telemetry.h"
#include "VdlExt/game/GameGlobals.h"
#include "gfx/CScnCam.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

// Templates most tests load by name. A timeToLive of 0 sets no time limit, so an effect that must
// outlast the checks uses it, while one whose end is tested gets a few hundred milliseconds. The
// text must keep the outer closing brace as its very last character: two tests cut that one
// character off, append templates of their own and close the list again.
const char* const kEffects =
    "{ .plain { .timeToLive 400 }"
    "  .forever { .timeToLive 0 }"
    "  .limited { .maxCount 2 .timeToLive 0 }"
    "  .placed { .position [ 4. 5. 6. ] }"
    "  .sparks { .timeToLive 0 .max_instances 2 .particle_params { .max_particles 8 .particles_second [ 100 100 ] "
    "            .life_time 500 } }"
    "  .loud { .sound @\"sounds/fx/debris.wav\" .tag crash .timeToLive 300 }"
    "  .looping { .sound { .file @\"sounds/fx/alarm.wav\" .loop true } .timeToLive 300 }"
    "  .flash { .fade_screen { .start_alpha 1. .end_alpha 0. .time 0.5 } }"
    "  .boom { .timeToLive 0 .area_damage { .weapon rifle .damage 500. .distance 3. .max_distance 6. }"
    "          .script [ shake_camera '7' ] .vibrate true .vibration_distance 100."
    "          .sound @\"sounds/fx/explosion.wav\" .tag explosion .fade_screen { .start_alpha 0.5 }"
    "          .max_instances 1 .particle_params { .max_particles 4 .particles_second [ 50 50 ] } }"
    "  .spawner { .timeToLive 0 .childs { .plain { .count 0 .time [ 100 200 ] } } }"
    "  .picky { .timeToLive 0 .random_child true .childs { .plain { .count 0 .time 50 } .forever { .count 0 .time 50 }"
    "           .loud { .count 0 .time 50 } } }"
    "  .lonely { .timeToLive 0 .random_child true }"
    "  .late { .timeToLive 0 .childs { .forever [ 300 ] } }"
    "  .family { .timeToLive 0 .childs { .a_child 0 .c_child 20 } }"
    "  .a_child { .timeToLive 0 .childs { .b_child 10 } }"
    "  .b_child { .timeToLive 0 }"
    "  .c_child { .timeToLive 0 }"
    "  .loop_a { .timeToLive 0 .childs { .loop_b 0 } }"
    "  .loop_b { .timeToLive 0 .childs { .loop_a 0 } }"
    "  .follower { .timeToLive 0 .max_instances 1 .particle_params { .max_particles 8 .particles_second [ 200 200 ]"
    "              .life_time 2000 } }"
    "  .tracer { .timeToLive 0 .trace { .max_traces 4 .visible 1. .speed 0. } } }";

// Thin helpers over the fixture's manager and its recorded sound calls. They keep no state of
// their own, so a case may call Load at any time and go on using them.
class FXManagerTest : public fxtest::FXFixture {
protected:
    // Gives the id of the new effect, or 0 when the manager refuses the spawn, so a case that
    // dereferences GetEffect(Spawn(...)) relies on the spawn succeeding. The last argument, false,
    // asks for an ordinary spawn rather than a fast-forwarded one. The default position matters
    // too: the exact origin lets a template's own position take over.
    uint32_t Spawn(const char* name, const V3& at = V3(0.0f, 0.0f, 0.0f)) {
        return Fx().AddLocalEffect(at, TName(name), false);
    }
    // Yields 0 both for an effect without a particle system and for one that has emitted nothing
    // yet. A case that wants to show that emission stopped therefore first checks that the count
    // was above 0.
    uint32_t Emitted(uint32_t id) {
        const CParticleSystem* system = Fx().GetEffectParticleSystem(id);
        return system != nullptr ? uint32_t(system->GetEmittedCount()) : 0u;
    }
    // Compares only the start of each recorded call, so a caller can leave out trailing arguments
    // it does not know, such as the instance number after the arrow in a PlaySound entry.
    bool Called(const std::string& prefix) {
        for (const std::string& call : CSoundManagerProbe(Sounds()).GetCalls()) {
            if (call.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }
};

// The body is stored and run later, after the loop has loaded a level for it; anything it reads
// through the fixture is thus that new level's.
struct TCase {
    const char* what;
    std::function<void()> run;
};

// The cases of live effects, each on a level of its own.
TEST_F(FXManagerTest, LiveEffectCases) {
    // The lambdas hold only the fixture pointer, so they look up mLevel, the manager and the
    // sounds when they run. A failed ASSERT inside one returns from that lambda alone, and the
    // loop goes on to the next case.
    const std::vector<TCase> cases = {
        {"an unknown name gives 0 and no effect", [this] {
             EXPECT_EQ(Spawn("nothing_of_that_name"), 0u);
             EXPECT_EQ(CFXManagerProbe(Fx()).GetLiveCount(), 0u);
         }},
        {"maxCount 2 refuses a third until one ends", [this] {
             // With maxCount 2 the third spawn gets 0. No frame runs between the removal and the
             // last spawn, so the freed place must be usable as soon as RemoveEffect returns.
             const uint32_t first = Spawn("limited");
             EXPECT_NE(first, 0u);
             EXPECT_NE(Spawn("limited"), 0u);
             EXPECT_EQ(Spawn("limited"), 0u);
             Fx().RemoveEffect(first);
             EXPECT_NE(Spawn("limited"), 0u);
         }},
        {"a template position places an effect spawned at the origin", [this] {
             // The template position replaces the spawn position only for a spawn at the exact
             // origin. At (0, 0, 1) the given point is kept as it is; adding the two would give
             // (4, 5, 7).
             const V3 atOrigin = CFXManagerProbe(Fx()).GetEffect(Spawn("placed"))->mPosition;
             EXPECT_EQ(atOrigin, V3(4.0f, 5.0f, 6.0f));
             const V3 above = CFXManagerProbe(Fx()).GetEffect(Spawn("placed", V3(0.0f, 0.0f, 1.0f)))->mPosition;
             EXPECT_EQ(above, V3(0.0f, 0.0f, 1.0f));
         }},
        {"fast-forward: no sound, particles, fade or damage; script and vibration run", [this] {
             CHUD& hud = *mLevel->GetWorldServices().mHud;
             // Cleared before the spawn, so that the check below sees only what the spawn itself
             // does to the flag.
             hud.Fades().mFadeActive = false;
             // Remembered as a starting count because the device record may already hold
             // vibrations from earlier; the case checks for one more, not for a total.
             const uint32_t vibrations = DeviceRecord().vibrations;
             const uint32_t id = Fx().AddLocalEffect(V3(0.0f, 0.0f, 0.0f), TName("boom"), true);
             ASSERT_NE(id, 0u);
             EXPECT_TRUE(CSoundManagerProbe(Sounds()).GetCalls().empty()) << "no sound";
             // A blast reports this statistic even when it kills nobody, as the blast test further
             // down shows with a value of 0, so its absence means that no area damage ran.
             EXPECT_FALSE(mStats.Has("stat_sp_total_kills")) << "no area damage";
             EXPECT_EQ(Fx().GetEffectParticleSystem(id), nullptr);
             EXPECT_FALSE(hud.Fades().mFadeActive);
             // The order counts as well as the values: the 7 comes from the template's script,
             // which has to run before the vibration adds its 3.
             EXPECT_EQ(mCamera.mShakes, (std::vector<uint32_t>{7, 3})) << "the script's shake, then the vibration's";
             EXPECT_EQ(DeviceRecord().vibrations, vibrations + 1);
         }},
        {"removal at once, and after a fade that a second removal does not change", [this] {
             const uint32_t now = Spawn("forever");
             // The arguments are the id, the fade time in milliseconds and whether the children go
             // too. With a fade of 0 no frame is needed for the effect to be gone.
             Fx().RemoveEffect(now, 0.0f, false);
             EXPECT_FALSE(Fx().EffectExist(now)) << "ended in the same call";
             const uint32_t fading = Spawn("sparks");
             Frame(0);
             Run(99);
             // Must be above 0, or the later equality would also hold for a system that never
             // emitted.
             const uint32_t emitted = Emitted(fading);
             EXPECT_GT(emitted, 0u);
             Fx().RemoveEffect(fading, 500.0f, false);
             Frame(250);
             // A second removal halfway through. If it restarted the fade, the effect would last
             // until 250 + 500 = 750 ms; the frames below add up to 250 + 249 + 1 = 500 and expect
             // it gone there.
             Fx().RemoveEffect(fading, 500.0f, false);
             Frame(249);
             EXPECT_TRUE(Fx().EffectExist(fading)) << "499 ms after the removal";
             EXPECT_EQ(Emitted(fading), emitted) << "no particle emitted since the removal";
             Frame(1);
             EXPECT_FALSE(Fx().EffectExist(fading)) << "ended in the frame 500 ms after the first removal";
         }},
        {"lifetime 400 ends when the frames reach 400 ms; 0 never", [this] {
             const uint32_t plain = Spawn("plain");
             const uint32_t forever = Spawn("forever");
             Frame(0);
             Frame(200);
             // 200 + 199 leaves the effect at 399 of its 400 ms, so GetTimeToLive must give
             // exactly 1 and the next frame of 1 ms ends it. An off-by-one in the comparison would
             // show on one side or the other.
             Frame(199);
             EXPECT_TRUE(Fx().EffectExist(plain));
             EXPECT_EQ(Fx().GetTimeToLive(plain), 1u);
             Frame(1);
             EXPECT_FALSE(Fx().EffectExist(plain));
             Frame(100000);
             EXPECT_TRUE(Fx().EffectExist(forever));
         }},
        {"a sound that does not loop plays on, a looping one stops", [this] {
             const uint32_t loud = Spawn("loud");
             const uint32_t looping = Spawn("looping");
             // Both sound instances are read while the effects live; once the effects have ended,
             // their records can no longer be asked.
             const uint32_t quiet = CFXManagerProbe(Fx()).GetEffect(loud)->mSound;
             const uint32_t loop = CFXManagerProbe(Fx()).GetEffect(looping)->mSound;
             Frame(0);
             // Both templates live 300 ms, so one frame ends the two effects together and only the
             // loop flag can account for what happens to their sounds.
             Frame(300);
             EXPECT_FALSE(Fx().EffectExist(loud));
             EXPECT_TRUE(CSoundManagerProbe(Sounds()).IsInstance(quiet)) << "left to play out";
             EXPECT_FALSE(CSoundManagerProbe(Sounds()).IsInstance(loop)) << "stopped and forgotten";
             EXPECT_TRUE(Called("StopSound " + std::to_string(loop)));
             EXPECT_FALSE(Called("StopSound " + std::to_string(quiet)));
         }},
        {"a count-0 child keeps spawning between its delays", [this] {
             const uint32_t parent = Spawn("spawner");
             Frame(0);
             std::vector<uint32_t> times;
             // Steps of 10 ms set the precision of the recorded times: a child can be seen no
             // sooner than the first frame at or after its due time. The upper bound below is
             // therefore 200 + 10 = 210 ms, while the lower one stays at the template's 100.
             for (uint32_t ms = 0; ms < 3000; ms += 10) {
                 const size_t before = CFXManagerProbe(Fx()).GetEffect(parent)->mChildIds.size();
                 Frame(10);
                 if (CFXManagerProbe(Fx()).GetEffect(parent)->mChildIds.size() > before) {
                     times.push_back(ms);
                 }
             }
             // With gaps of at most 210 ms, 3000 ms hold some 14 spawns, so more than ten shows
             // that a count of 0 puts no limit on them.
             ASSERT_GT(times.size(), 10u);
             for (size_t i = 1; i < times.size(); ++i) {
                 EXPECT_GE(times[i] - times[i - 1], 100u);
                 EXPECT_LE(times[i] - times[i - 1], 210u);
             }
         }},
        {"with random_child one child of the list ever spawns", [this] {
             const uint32_t parent = Spawn("picky");
             Frame(0);
             Run(1000);
             std::set<std::string> names;
             for (const uint32_t child : CFXManagerProbe(Fx()).GetEffect(parent)->mChildIds) {
                 // Ids of children that have already ended give null and are skipped. Names are
                 // thus collected from children still alive, and the short delay of 50 ms makes
                 // sure there are some.
                 if (const CFXManager::TActiveEffect* effect = CFXManagerProbe(Fx()).GetEffect(child)) {
                     names.insert(effect->mName.GetText());
                 }
             }
             EXPECT_EQ(names.size(), 1u);
             // About twenty spawns fall due in 1000 ms. More than five shows that the one chosen
             // child goes on spawning, rather than being drawn once and used up.
             EXPECT_GT(CFXManagerProbe(Fx()).GetEffect(parent)->mChildIds.size(), 5u);
         }},
        {"an effect that followed a dead entity stays in place and stops emitting", [this] {
             CEntityImpl* player = Player();
             ASSERT_NE(player, nullptr);
             // Spawned on an entity instead of a point, so that the effect has something to
             // follow. GetEffect must later show that this link was cut.
             const uint32_t id = Fx().AddLocalEffect(CEntity(player), TName("follower"), false);
             Frame(0);
             Run(100);
             const V3 before = CFXManagerProbe(Fx()).GetEffect(id)->mPosition;
             // The manager is told of the death directly and the player object itself stays in the
             // level, which lets the case move it afterwards.
             Fx().OnEntityDeath(CEntity(player));
             const uint32_t emitted = Emitted(id);
             GPosQuat<float> pose = player->mState.GetPhyPosQuat();
             // A shift of 3 along x after the death: an effect still tied to the entity would be
             // carried along, so the unchanged position below proves it was let go.
             pose.mPos = pose.mPos + V3(3.0f, 0.0f, 0.0f);
             player->mState.SetPhyPosQuat(pose);
             Run(300);
             ASSERT_TRUE(Fx().EffectExist(id));
             EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(id)->mEntity, nullptr);
             EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(id)->mPosition, before) << "no longer follows";
             EXPECT_EQ(Emitted(id), emitted);
         }},
        {"children come depth first; an id that is not live has none", [this] {
             const uint32_t family = Spawn("family");
             Frame(0);
             // One long frame lets a_child appear; the second gives the b_child it spawns, with
             // its own delay of up to 10 ms, time to follow.
             Frame(33);
             Frame(33);
             std::vector<uint32_t> children;
             Fx().GetChildEffects(family, children);
             ASSERT_EQ(children.size(), 3u);
             std::vector<std::string> names;
             for (const uint32_t child : children) {
                 names.push_back(CFXManagerProbe(Fx()).GetEffect(child)->mName.GetText());
             }
             // Depth first means that b_child, a grandchild under a_child, is listed before
             // c_child, although c_child is a direct child of the family.
             EXPECT_EQ(names, (std::vector<std::string>{"a_child", "b_child", "c_child"}));
             // The result is a signed 64-bit number while ids are unsigned 32-bit, hence the
             // conversion of the expected id.
             EXPECT_EQ(Fx().FindParentActiveEffect(children[1]), int64_t(children[0]));
             std::vector<uint32_t> none;
             Fx().GetChildEffects(9999, none);
             EXPECT_TRUE(none.empty());
             // The parent goes with its children, though one of them ended before.
             Fx().RemoveEffect(children[1]);
             // The last argument takes the whole tree along. One grandchild is already gone, so
             // the walk has to cope with an ended child, and the live count must still come down
             // to 0.
             Fx().RemoveEffect(family, 0.0f, true);
             EXPECT_EQ(CFXManagerProbe(Fx()).GetLiveCount(), 0u);
         }},
        {"a vibration on the iPad drops the render scale and brings it back over 3 s", [this] {
             // The flag is global, so it is put back straight after the spawn to keep it from
             // reaching later cases. The spawn reads it; the frames that bring the scale back run
             // with it off.
             gIpadVersion = true;
             Spawn("boom");
             gIpadVersion = false;
             EXPECT_EQ(CFXManagerProbe(Fx()).GetRenderScaleTimer(), 3000u);
             CGameEngine& engine = mLevel->GetEngine();
             Frame(0);
             EXPECT_FLOAT_EQ(engine.GetRenderScale(), 0.25f) << "at once";
             Frame(1500);
             Frame(0);
             // Halfway through the 3000 ms the scale is 0.25 + 0.75 * 1500 / 3000 = 0.625. The
             // empty frame before each of these checks gives the manager a pass in which the long
             // frame's time has already been counted.
             EXPECT_NEAR(engine.GetRenderScale(), 0.625f, 1e-6f);
             Frame(1500);
             Frame(0);
             EXPECT_FLOAT_EQ(engine.GetRenderScale(), 1.0f);
         }},
        {"a tracer effect keeps a slot of its descriptor's tracer", [this] {
             const uint32_t id = Spawn("tracer");
             ASSERT_NE(CFXManagerProbe(Fx()).GetEffect(id)->mTracer, nullptr);
             Fx().SetTraceInfo(id, V3(0.0f, 0.0f, 1.0f), V3(0.0f, 10.0f, 1.0f));
             const int32_t slot = CFXManagerProbe(Fx()).GetEffect(id)->mTraceSlot;
             ASSERT_GE(slot, 0);
             EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(id)->mTracer->GetActiveCount(), 1);
             // Kept apart from the effect because it is used after RemoveEffect, when the effect's
             // record is gone while the tracer lives on with the descriptor.
             CBulletTrace* tracer = CFXManagerProbe(Fx()).GetEffect(id)->mTracer;
             Frame(0);
             Frame(33);
             EXPECT_EQ(tracer->GetActiveCount(), 1);
             Fx().RemoveEffect(id);
             // The count is read only after another frame, so the case does not require the trace
             // to vanish within RemoveEffect itself.
             Frame(33);
             EXPECT_EQ(tracer->GetActiveCount(), 0) << "the trace went with its effect";
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new level for each case: live counts, ids and recorded sound calls of one case would
        // otherwise spoil the next one's exact expectations.
        Load(kEffects);
        c.run();
    }
}

// The exact calls of the sound stand-in, and the statistics, for one blast.
TEST_F(FXManagerTest, ABlastsSoundAndStatistics) {
    Load(kEffects);
    // The spawn updates the listener before it plays the sound, and the expected first call is
    // built from this position.
    const V3 player = Player()->mState.GetPhyPosQuat().mPos;
    const uint32_t id = Spawn("boom", V3(1.0f, 2.0f, 3.0f));
    ASSERT_NE(id, 0u);
    const uint32_t sound = SoundOf("boom");
    const uint32_t instance = CFXManagerProbe(Fx()).GetEffect(id)->mSound;
    char listener[96];
    // Written with %g to match the text of the recorded call.
    std::snprintf(listener, sizeof(listener), "UpdateListenerParameters %g %g %g", double(player.x), double(player.y),
                  double(player.z));
    // The whole list is compared, so an extra call, a missing one or a changed order fails. The
    // position is the spawn point, and the volume is 1 because the template gives none.
    EXPECT_EQ(Calls(CSoundManagerProbe(Sounds()).GetCalls()),
              (std::vector<std::string>{listener,
                                        "PlaySound " + std::to_string(sound) + " explosion -> " + std::to_string(instance),
                                        "SetSoundPosition " + std::to_string(instance) + " 1 2 3",
                                        "SetSoundVolume " + std::to_string(instance) + " 1"}));
    // Makes sure the weapon named in the template's area damage exists in the loaded table, so
    // that the statistics below rest on a real weapon.
    const int32_t rifle = mLevel->GetWeaponTable()->GetWeaponTemplateIndex(TName("rifle"));
    ASSERT_GE(rifle, 0);
    // Has and Real are checked apart: the entry must have been reported, and its value must be 0.
    // Real alone might not tell a reported 0 from no report.
    EXPECT_TRUE(mStats.Has("stat_sp_total_kills")) << "the blast's kills are counted";
    EXPECT_EQ(mStats.Real("stat_sp_total_kills"), 0.0f) << "it killed nobody";
    EXPECT_TRUE(mLevel->GetWorldServices().mHud->Fades().mFadeActive) << "the template's fade started";
}

// The override belongs to the spawn that comes next, whatever becomes of it.
TEST_F(FXManagerTest, TheSoundTagOverrideIsConsumedByEverySpawn) {
    Load(kEffects);
    // Three spawns that play no sound. The fast-forwarded one does create an effect, while the
    // other two return 0; the loop ignores the result because only the cleared override matters.
    const struct {
        const char* what;
        std::function<uint32_t()> spawn;
    } refused[] = {
        {"an unknown name", [this] { return Spawn("nothing_of_that_name"); }},
        {"a fast-forwarded spawn", [this] { return Fx().AddLocalEffect(V3(0, 0, 0), TName("forever"), true); }},
        {"a live-count refusal", [this] {
             Spawn("limited");
             Spawn("limited");
             CSoundManagerProbe(Sounds()).ClearCalls();
             // Set again here because the two spawns above have already consumed the value the
             // loop set. Without this line the refused third spawn would find nothing to clear.
             Fx().mSoundTagOverride = TName("player_shoot");
             return Spawn("limited");
         }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Fx().mSoundTagOverride = TName("player_shoot");
        c.spawn();
        EXPECT_TRUE(Fx().mSoundTagOverride.IsEmpty()) << "cleared when the spawn started";
        CSoundManagerProbe(Sounds()).ClearCalls();
        // An ordinary spawn right after the silent one shows whether anything of the override was
        // left over: it must carry the template's tag, crash, and not player_shoot.
        const uint32_t loud = Spawn("loud");
        EXPECT_STREQ(CFXManagerProbe(Fx()).GetEffect(loud)->mSoundTag.GetText(), "crash") << "the template's own tag";
        EXPECT_FALSE(Called("PlaySound " + std::to_string(SoundOf("loud")) + " player_shoot"));
    }
    // The opposite check: without a spawn in between, the override does reach the sound. It keeps
    // the test from passing merely because overrides are ignored.
    Fx().mSoundTagOverride = TName("player_shoot");
    const uint32_t loud = Spawn("loud");
    EXPECT_STREQ(CFXManagerProbe(Fx()).GetEffect(loud)->mSoundTag.GetText(), "player_shoot")
        << "the spawn that plays uses it";
}

// A random child is drawn only from children that exist, and child delays
// given as one number lie between it and 0.
TEST_F(FXManagerTest, ChildDrawsStayInsideTheirBounds) {
    Load(kEffects);
    // Repeated because the values are drawn at random; one lucky draw would prove little about the
    // bounds.
    for (int i = 0; i < 20; ++i) {
        const uint32_t lonely = Spawn("lonely");
        // The draw has to be skipped for an empty list, and -1 marks that no child was chosen.
        EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(lonely)->mRandomChild, -1) << "no children: no index";
        const uint32_t late = Spawn("late");
        ASSERT_EQ(CFXManagerProbe(Fx()).GetEffect(late)->mChildren.size(), 1u);
        EXPECT_LE(CFXManagerProbe(Fx()).GetEffect(late)->mChildren[0].mNextDue, 300u) << "drawn between 0 and 300";
    }
    Frame(0);
    Run(400);
    // Ids start at 1, as 0 stands for a refused spawn, and GetNextId is the first one not yet
    // given out. The walk also meets the lonely effects and the children, which the name check
    // passes over.
    for (uint32_t id = 1; id < CFXManagerProbe(Fx()).GetNextId(); ++id) {
        if (const CFXManager::TActiveEffect* effect = CFXManagerProbe(Fx()).GetEffect(id)) {
            if (effect->mName == TName("late")) {
                // The child has no count in its template and comes exactly once; 400 ms of frames
                // leave room for the longest delay of 300.
                EXPECT_EQ(effect->mChildIds.size(), 1u) << "every late child came within 300 ms";
            }
        }
    }
}

// A child whose chain comes back to its own effect spawns nothing.
TEST_F(FXManagerTest, ChildrenLeadingBackSpawnNothing) {
    Load(kEffects);
    const uint32_t a = Spawn("loop_a");
    const uint32_t b = Spawn("loop_b");
    Frame(0);
    // Both links have a delay of 0, so a loop that was let through would have filled the level
    // long before 500 ms. The two effects spawned by hand must be the only ones alive.
    Run(500);
    EXPECT_TRUE(CFXManagerProbe(Fx()).GetEffect(a)->mChildIds.empty());
    EXPECT_TRUE(CFXManagerProbe(Fx()).GetEffect(b)->mChildIds.empty());
    EXPECT_EQ(CFXManagerProbe(Fx()).GetLiveCount(), 2u);
}

// The ambient replacement gives the level's ambient sound back however it
// ends: removed, run out, killed with the rest or dropped when the pools are
// rebuilt.
TEST_F(FXManagerTest, AnAmbientReplacementGivesTheAmbientBackOnEveryEnd) {
    // Drops the last character, the outer closing brace, so that one more template fits inside the
    // same list. Its volume of 0.6 differs from the ambient's 0.5, which keeps the two sounds
    // apart in the checks.
    const std::string table = std::string(kEffects).substr(0, std::string(kEffects).size() - 1) +
                              " .alarm { .sound { .file @\"sounds/fx/alarm.wav\" .loop true } .tag ambient2"
                              " .timeToLive 1000 .volume 0.6 } }";
    const struct {
        const char* what;
        std::function<void(uint32_t)> end;
    } ends[] = {
        {"RemoveEffect", [this](uint32_t id) {
             // A fade of 0 is asked for, yet the effect must still exist after the call. The 1000
             // ms frame that follows brings the fade to its end.
             Fx().RemoveEffect(id, 0.0f, false);
             EXPECT_TRUE(Fx().EffectExist(id)) << "a replacement with a sound fades out over a second";
             Frame(0);
             Frame(1000);
         }},
        {"its lifetime", [this](uint32_t) {
             Frame(0);
             Frame(1000);
         }},
        {"KillAllEffects", [this](uint32_t) { Fx().KillAllEffects(); }},
        {"PrepareEffects", [this](uint32_t) { Fx().PrepareEffects(); }},
    };
    guitest::TextRes ambient("{ .file @\"sounds/ambient/wind_loop.wav\" .volume 0.5 .fadein_time 1. }");
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        Load(table);
        // Set after Load, since the new level's manager has to receive it, and before the alarm,
        // since the alarm needs an ambient sound to replace.
        Fx().SetLevelAmbientSound(ambient.Root());
        const uint32_t level = Fx().GetAmbientInstance();
        ASSERT_NE(level, CFXManager::kNoSound);
        // The ambient's fadein_time of 1 s takes 30 ticks, so this many bring it to its full 0.5
        // before the alarm starts.
        CSoundManagerProbe(Sounds()).AdvanceFades(30);
        EXPECT_FLOAT_EQ(Sounds().GetSoundVolume(level), 0.5f);
        const uint32_t id = Spawn("alarm");
        const uint32_t alarm = CFXManagerProbe(Fx()).GetEffect(id)->mSound;
        CSoundManagerProbe(Sounds()).AdvanceFades(30);
        EXPECT_FLOAT_EQ(Sounds().GetSoundVolume(level), 0.0f) << "the alarm replaced it";
        EXPECT_FLOAT_EQ(Sounds().GetSoundVolume(alarm), 0.6f);
        // Leaves only the calls made by the ending, so that the count below does not take in the
        // fades from the start of the level.
        CSoundManagerProbe(Sounds()).ClearCalls();
        e.end(id);
        EXPECT_FALSE(Fx().EffectExist(id));
        const std::string back = "SetSoundVolumeFade " + std::to_string(level) + " 0 0.5 30";
        const std::deque<std::string>& calls = CSoundManagerProbe(Sounds()).GetCalls();
        // Counted instead of merely searched for, because an ending that gives the ambient back
        // twice should fail as well.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), back), 1)
            << "back over 30 ticks, once";
        CSoundManagerProbe(Sounds()).AdvanceFades(30);
        EXPECT_FLOAT_EQ(Sounds().GetSoundVolume(level), 0.5f);
    }
}

// Three glows of ten still quads of half-size 1 at the origin, seen from 4 m
// along +y through a view whose half-height is half its depth and whose width
// is twice its height: each quad covers 1/4 x 1/2 of the view (0.125). The
// first glow draws the four of its half-view share, the second what is left
// of the frame's 0.75 (two) and the third none; without a projection all
// draw.
TEST_F(FXManagerTest, TheFillBudgetSharesAFrameAmongTheEffects) {
    // 1000 particles per second fill the ten slots within 10 ms, well inside the first frame, and
    // a life of 60 s keeps them all. Equal initial and final sizes hold the covered area constant,
    // and three instances give every glow a particle system of its own.
    const char* const glows =
        "{ .glow { .timeToLive 0 .max_instances 3 .particle_params { .max_particles 10 .particles_second [ 1000 1000 ]"
        "          .life_time 60000 .initial_size 1.0 .final_size 1.0 .additive_blend true } } }";
    // Both shares are exact in binary, so comparing floats with == is sound here. A change to
    // either constant stops the build, as a reminder to work out the counts 4, 2 and 0 again.
    static_assert(CFXManager::kMaxEffectFill == 0.5f && CFXManager::kMaxFrameFill == 0.75f,
                  "the expected counts below follow from these shares");
    const struct {
        const char* what;
        bool projected;
        uint16_t drawn[3];
        float fill;
    } cases[] = {{"through the camera's projection", true, {4, 2, 0}, 0.75f},
                 {"without a projection", false, {10, 10, 10}, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(glows);
        Fx().SetCameraParams(V3(0.0f, -4.0f, 0.0f), V3(0.0f, 1.0f, 0.0f), V3(0.0f, 0.0f, 1.0f));
        // An angle of 2 * atan(0.5) gives a half-height of 2 at depth 4, and the shape of 2 a
        // half-width of 4. A quad of 2 x 2 in a view of 8 x 4 covers 4 / 32 = 0.125: the first
        // glow fits 0.5 / 0.125 = 4, the second 0.25 / 0.125 = 2. An angle of 0 means no
        // projection, and then no fill is counted.
        Fx().SetCameraProjection(c.projected ? 2.0f * std::atan(0.5f) : 0.0f, 2.0f);
        const uint32_t ids[3] = {Spawn("glow"), Spawn("glow"), Spawn("glow")};
        Frame(33);
        Frame(33);
        for (int i = 0; i < 3; ++i) {
            const CParticleSystem* system = Fx().GetEffectParticleSystem(ids[i]);
            ASSERT_NE(system, nullptr);
            uint32_t live = 0;
            // Adds 1 for each occupied slot. Counting the live particles separately from the drawn
            // quads shows that the budget limits drawing only and removes no particle.
            for (uint32_t slot = 0; slot < system->GetSlotCount(); ++slot) live += system->GetParticle(slot) != nullptr;
            EXPECT_EQ(live, 10u) << "every glow keeps its particles, drawn or not";
            EXPECT_EQ(system->GetDrawnQuads(), c.drawn[i]) << "glow " << i;
        }
        EXPECT_NEAR(CFXManagerProbe(Fx()).GetFrameFill(), c.fill, 1e-5f) << "the frame's fill, in views";
    }
}

// The level's frame gives the manager its camera's projection: the budget
// the particles are drawn with follows the level camera's field of view as
// the frame left it (the player's, 0.39 rad) and its shape.
TEST_F(FXManagerTest, TheLevelGivesItsCamerasProjection) {
    Load(kEffects);
    const gfx::CScnCam* camera = CLevelImplProbe(*mLevel).GetCamera().Get();
    ASSERT_NE(camera, nullptr);
    // The budget is a static member and may still hold values from an earlier test; resetting it
    // makes sure that what is read below was set by this frame.
    CParticleSystem::mFillBudget = CParticleSystem::TFillBudget();
    // Named with its class, so that the level fixture's own frame runs and it is the level that
    // hands over the camera.
    leveltest::LevelFixture::Frame(33);
    const CParticleSystem::TFillBudget& budget = CParticleSystem::mFillBudget;
    // Read after the frame, since the frame itself may change the field of view and the budget has
    // to match the value it left.
    const float vertical = camera->GetFOV(true);
    EXPECT_GT(vertical, 0.0f);
    EXPECT_NEAR(budget.tanHalfHeight, std::tan(0.5f * vertical), 1e-5f)
        << "tan of half the camera's vertical field of view";
    EXPECT_EQ(budget.aspect, camera->GetAspect());
    EXPECT_EQ(budget.perSystem, CFXManager::kMaxEffectFill);
}

// Every draw an effect makes (its placement, its sound among several, its
// random child and the children's delays, its particles and tracer) comes
// from the level's effects stream: the logic's rand(), which the AI, the
// spawns and the weapons' spread draw from, is where it was; and a level
// loaded again replays its effects from the same draws.
TEST_F(FXManagerTest, EffectsLeaveTheLogicsDrawsWhereTheyWere) {
    const std::string effects = std::string(kEffects).substr(0, std::string(kEffects).size() - 1) +
                                "  .clatter { .timeToLive 0 .sounds [ @\"sounds/fx/impact_stone.wav\" "
                                "@\"sounds/fx/impact_wood.wav\" @\"sounds/fx/debris.wav\" ] }"
                                "  .puffs { .timeToLive 0 .max_instances 2 .particle_params { .max_particles 16"
                                "           .particles_second [ 20 200 ] .life_time 300 .initial_size [ 0.1 0.5 ]"
                                "           .final_size [ 0.2 0.9 ] .angle_speed [ 10 90 ] .dispersion 0.7"
                                "           .position_dispersion 0.3 .reset_time [ 100 400 ] } }"
                                "  .steady { .timeToLive 0 .max_instances 1 .particle_params { .max_particles 12"
                                "           .particles_second [ 30 90 ] .life_time 1500 .initial_size [ 0.1 0.4 ]"
                                "           .dispersion 0.5 .position_dispersion 0.2 } }"
                                "  .patchy { .timeToLive 0 .trace { .max_traces 4 .visible 0.5 .speed 10."
                                "           .offset [ 0.2 1.5 ] } } }";
    // What one run leaves for comparison. Sounds are kept by file name, so that the comparison
    // does not depend on the numbers a load gives them.
    struct TRun {
        std::vector<std::string> sounds;
        std::vector<float> particles;
        std::vector<uint32_t> childDues;
    };
    auto play = [&] {
        Load(effects);
        TRun run;
        // Seeded after Load, so draws made while loading do not count. From here on, one draw
        // taken by an effect leaves the generator different from a fresh one with the same seed.
        mLevel->GetLogicRandom().Seed(23);
        std::vector<uint32_t> ids;
        // Six rounds give the choice among three sounds, the random child and the child delays
        // several draws each; a single draw could come out equal by chance.
        for (int i = 0; i < 6; ++i) {
            ids.push_back(Spawn("clatter", V3(float(i), 0.0f, 0.0f)));
            ids.push_back(Spawn("picky"));
            ids.push_back(Spawn("spawner"));
        }
        ids.push_back(Spawn("puffs", V3(0.0f, 2.0f, 1.0f)));
        ids.push_back(Spawn("sparks", V3(1.0f, 2.0f, 1.0f)));
        // Its dozen particles are out within 400 ms and live 1.5 s, so the
        // sample below always holds some: the puffs may have just restarted
        // and the sparks spent their eight.
        ids.push_back(Spawn("steady", V3(2.0f, 1.0f, 0.0f)));
        const uint32_t trace = Spawn("patchy");
        for (int i = 0; i < 8; ++i) {
            // Repeated shots, because this tracer shows a trace only half the time and draws its
            // offset from a range.
            Fx().SetTraceInfo(trace, V3(0.0f, 0.0f, 1.0f), V3(float(i), 20.0f, 1.0f));
        }
        Frame(0);
        Run(1000);
        EXPECT_EQ(mLevel->GetLogicRandom(), vdl::numeric::CAdditiveRandom(23))
            << "the effects drew nothing from the logic's generator";
        for (uint32_t id : ids) {
            if (const CFXManager::TActiveEffect* effect = CFXManagerProbe(Fx()).GetEffect(id)) {
                for (const CFXManager::TEffectChild& child : effect->mChildren) run.childDues.push_back(child.mNextDue);
                // Shifted by one so that -1, no random child, becomes 0 and fits the unsigned
                // list.
                run.childDues.push_back(uint32_t(effect->mRandomChild + 1));
            }
            // Asked for separately from the effect, because most of these effects have no particle
            // system and give null here.
            if (const CParticleSystem* system = Fx().GetEffectParticleSystem(id)) {
                for (uint32_t slot = 0; slot < system->GetSlotCount(); ++slot) {
                    if (const CParticleSystem::TParticle* p = system->GetParticle(slot)) {
                        run.particles.insert(run.particles.end(), {p->position.x, p->position.y, p->size, p->life});
                    }
                }
            }
        }
        for (const std::string& call : CSoundManagerProbe(Sounds()).GetCalls()) {
            // The trailing space belongs to the prefix of ten characters, so only calls of exactly
            // this name pass. What follows starts with the sound's number, where stoul stops at
            // the next space.
            if (call.compare(0, 10, "PlaySound ") != 0) continue;
            const resFileId* file = Sounds().GetSoundFile(uint32_t(std::stoul(call.substr(10))));
            run.sounds.push_back(file != nullptr ? file->GetFullNameNoCopy() : "?");
        }
        return run;
    };
    const TRun first = play();
    // Two empty runs would also be equal, so the first one must have produced particles, and more
    // than two different sounds, before the comparison means anything.
    EXPECT_FALSE(first.particles.empty()) << "the particles were drawn";
    EXPECT_GT(std::set<std::string>(first.sounds.begin(), first.sounds.end()).size(), 2u)
        << "the sounds were drawn among several";
    const TRun again = play();
    EXPECT_EQ(again.sounds, first.sounds) << "the level played again picks the same sounds";
    EXPECT_EQ(again.childDues, first.childDues) << "and schedules the same children";
    // The floats are compared exactly: the same draws and the same frames must give the same bits,
    // and a tolerance would hide a stream that drifted.
    EXPECT_EQ(again.particles, first.particles) << "and throws the same particles";
}

// A step of the player plays his surface's footstep effect, its sound scaled
// by the crouch footstep volume while he crouches; other entities' steps and
// steps on no known surface are silent.
TEST_F(FXManagerTest, ThePlayersStepsSoundTheSurfaceHeWalksOn) {
    Load("{ .tread { .timeToLive 300 .sound @\"sounds/fx/debris.wav\" .tag footsteps .volume 0.4 } }");
    // Two materials that differ in one point, a footstep effect or none. Their ids are looked up
    // by name and checked, so a failed load cannot pass for the case of no known surface, which
    // uses -1.
    guitest::TextRes table("{ .steps_test_stone { .footsteps tread } .steps_test_bare { .boxName bare } }");
    CMaterialLibrary& materials = CSingleton<CMaterialLibrary>::Get();
    materials.Load(table.Root());
    const int32_t stone = materials.GetMaterialID(CMaterialLibrary::TName("steps_test_stone"));
    const int32_t bare = materials.GetMaterialID(CMaterialLibrary::TName("steps_test_bare"));
    ASSERT_GE(stone, 0);
    ASSERT_GE(bare, 0);
    const float crouched = mLevel->GetGameParams().mCrouchFootstepVolume;
    // The volume must lie strictly between 0 and 1, or the crouched cases could not be told from
    // silence or from standing.
    ASSERT_GT(crouched, 0.0f);
    ASSERT_LT(crouched, 1.0f);
    // A crouch of 0.3 expects the same volume as 1: the factor applies in full as soon as
    // crouching begins and is not blended in by the amount.
    const struct {
        EEntityType type;
        int32_t surface;
        float crouch;
        float volume;  // 0: no sound
        const char* why;
    } cases[] = {
        {eEntityPlayer, stone, 0.0f, 0.4f, "standing: the effect's own volume"},
        {eEntityPlayer, stone, 1.0f, 0.4f * crouched, "crouched: softer"},
        {eEntityPlayer, stone, 0.3f, 0.4f * crouched, "crouching down already counts"},
        {eEntityPlayer, bare, 0.0f, 0.0f, "a material without a footstep effect"},
        {eEntityPlayer, -1, 0.0f, 0.0f, "no known surface"},
        {eEntityEnemy, stone, 0.0f, 0.0f, "a soldier's steps are not played"},
    };
    CEntityImpl& player = *Player();
    // The one player entity serves all cases, the soldier's too, by changing its type; the
    // original type is put back at the end.
    const EEntityType type = player.mType;
    for (const auto& c : cases) {
        // Ends the tread of the previous case, which would otherwise live on for its 300 ms. The
        // call list is cleared after that, so it also loses anything recorded while the effects
        // were ended.
        Fx().KillAllEffects();
        CSoundManagerProbe(Sounds()).ClearCalls();
        player.mType = c.type;
        player.mState.SetGroundSurface(c.surface);
        player.mState.SetCrouch(c.crouch);
        CAnimator::MakeFootstepSound(player.mState);
        float volume = 0.0f;
        bool played = false;
        for (const std::string& call : CSoundManagerProbe(Sounds()).GetCalls()) {
            played = played || call.compare(0, 10, "PlaySound ") == 0;
            // The space after the name keeps SetSoundVolumeFade out. The value is the text after
            // the last space, and the last such call wins; with no call the volume stays 0, which
            // is what the silent cases expect.
            if (call.compare(0, 15, "SetSoundVolume ") == 0) volume = std::stof(call.substr(call.rfind(' ') + 1));
        }
        EXPECT_EQ(played, c.volume > 0.0f) << c.why;
        EXPECT_NEAR(volume, c.volume, 1e-4f) << c.why;
    }
    player.mType = type;
    player.mState.SetCrouch(0.0f);
}

}  // namespace
