// The effects manager's scripts, the level's ambient sound, pausing, the
// blinking highlights and the C4 objects, on the packaged arena's scenery
// and collision boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestProbes.h"
#include "FXFixture.h"
#include "logic/CLogicMap.h"

namespace {

using namespace vdl;
using namespace vdl::GR4;
using V3 = GVec3<float>;

// The names the tests look up, such as cover, wall_a and pillar_ne, are not declared here: they
// must exist in the two packaged files this text points to.
const char* const kArena =
    "{ .scene @\"levels/arena/arena_scene.bin\" .collision @\"levels/arena/arena_col.bin\""
    "  .entities [ { .name me .type player .position <0. -5. 0.> .geometry { .radius 0.3 .height 1.8 } } ] }";

// The echo effect starts itself, and ping and pong start each other, so a manager without a guard
// would recurse without end on them. The placed effect has no script, only a position of its own.
const char* const kEffects =
    "{ .placed { .position [ 4. 5. 6. ] .timeToLive 0 }"
    "  .echo { .timeToLive 0 .script [ trigger_effect echo ] }"
    "  .ping { .timeToLive 0 .script [ trigger_effect pong ] }"
    "  .pong { .timeToLive 0 .script [ trigger_effect ping ] } }";

class FXScriptTest : public fxtest::FXFixture {
protected:
    void SetUp() override {
        FXFixture::SetUp();
        Load(kEffects, kArena);
    }
    // Looks the object up afresh on each call and gives an empty handle when the group has none of
    // that name, so a test can tell that an object has left its group.
    gfxScnObj Object(const char* name) const {
        return mLevel->GetGfxScene().FindGroup(TName("Scene")).FindObject(TName(name));
    }
    void Play(const std::vector<const char*>& words, CEntity entity = CEntity()) {
        std::vector<TName> script;
        for (const char* word : words) {
            script.emplace_back(word);
        }
        Fx().PlayScript(script.data(), uint32_t(script.size()), entity);
    }
    // Ids are handed out from 1 upwards, so the scan runs up to but not including the next id. An
    // id may give null and is then passed over; the rest are counted by name.
    uint32_t Live(const char* name) {
        uint32_t count = 0;
        for (uint32_t id = 1; id < CFXManagerProbe(Fx()).GetNextId(); ++id) {
            const CFXManager::TActiveEffect* effect = CFXManagerProbe(Fx()).GetEffect(id);
            count += effect != nullptr && effect->mName == TName(name) ? 1u : 0u;
        }
        return count;
    }
};

TEST_F(FXScriptTest, WordsChangeTheScene) {
    ASSERT_FALSE(Object("cover").IsEmpty());
    ASSERT_TRUE(Object("cover").IsVisible());
    Play({"hide_mesh"});
    EXPECT_TRUE(Object("cover").IsVisible()) << "a command without its argument does nothing";
    // The 12 is used up as the argument of shake_camera, so hide_mesh is read as the next command
    // and not as a number.
    Play({"shake_camera", "12", "hide_mesh", "cover"});
    EXPECT_EQ(mCamera.mShakes, std::vector<uint32_t>{12});
    EXPECT_FALSE(Object("cover").IsVisible());
    Play({"nonsense", "show_mesh", "cover", "hide_mesh", "no_such_object"});
    EXPECT_TRUE(Object("cover").IsVisible()) << "an unknown word is skipped, an unknown object ignored";
    TArea* wall = mLevel->GetLogicMap().FindCollisionBox(TName("wall_a"));
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(wall->geom.IsOk());
    Play({"deactivate_collision", "wall_a"});
    EXPECT_FALSE(wall->geom.IsEnabled());
    Play({"activate_collision", "wall_a", "activate_collision", "no_such_box"});
    EXPECT_TRUE(wall->geom.IsEnabled());
    // A word that is no number still shakes the camera, with 0, which the list {12, 0} below
    // shows. The last command has no argument and must not disturb the ones before it.
    Play({"trigger_effect", "placed", "shake_camera", "not a number", "set_destroyed_mesh"});
    ASSERT_EQ(Live("placed"), 1u);
    EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(CFXManagerProbe(Fx()).GetNextId() - 1)->mPosition, V3(4.0f, 5.0f, 6.0f))
        << "started at the origin, so at its own position";
    EXPECT_EQ(mCamera.mShakes, (std::vector<uint32_t>{12, 0}));
}

// A script that starts its own effect, directly or through another, starts
// it once: the spawn that runs the script is not started again inside it.
TEST_F(FXScriptTest, ScriptsCannotStartTheEffectsThatRunThem) {
    EXPECT_NE(Fx().AddLocalEffect(V3(0, 0, 0), TName("echo"), false), 0u);
    EXPECT_EQ(Live("echo"), 1u);
    // ping starts pong, and pong asks for ping while ping is still being started. That last
    // request is refused, so the chain ends with one of each.
    EXPECT_NE(Fx().AddLocalEffect(V3(0, 0, 0), TName("ping"), false), 0u);
    EXPECT_EQ(Live("ping"), 1u);
    EXPECT_EQ(Live("pong"), 1u);
}

TEST_F(FXScriptTest, TheLevelAmbientSoundFadesIn) {
    // The fade is given in seconds and passed on in ticks, 30 to the second: 1.5 x 30 = 45, and
    // 0.05 x 30 = 1.5 is cut to 1. A missing or negative time gives 60 ticks, the same as 2
    // seconds.
    const struct {
        const char* keys;
        uint32_t ticks;
    } cases[] = {{".fadein_time 1.5", 45}, {".fadein_time 0.05", 1}, {"", 60}, {".fadein_time -3.", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Loading anew keeps the call log to this case's four calls, which are checked by index.
        Load(kEffects, kArena);
        guitest::TextRes ambient(std::string("{ .file @\"sounds/ambient/wind_loop.wav\" .volume 0.8 ") + c.keys + " }");
        Fx().SetLevelAmbientSound(ambient.Root());
        const uint32_t instance = Fx().GetAmbientInstance();
        ASSERT_NE(instance, CFXManager::kNoSound);
        const std::string i = std::to_string(instance);
        const std::vector<std::string> calls = Calls(CSoundManagerProbe(Sounds()).GetCalls());
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].rfind("RegisterSound sounds/ambient/wind_loop.wav -> ", 0), 0u) << calls[0];
        // The tag as the shared string spells it (identifiers ignore case).
        const std::string sound = std::to_string(CFXManagerProbe(Fx()).GetAmbientSound());
        EXPECT_EQ(calls[1], "PlaySound " + sound + " " + TName("ambient").GetText() + " -> " + i);
        EXPECT_EQ(calls[2], "SetSoundLoop " + i + " on");
        EXPECT_EQ(calls[3], "SetSoundVolumeFade " + i + " 0 0.8 " + std::to_string(c.ticks));
    }
}

TEST_F(FXScriptTest, ASecondAmbientSoundReplacesTheFirst) {
    guitest::TextRes wind("{ .file @\"sounds/ambient/wind_loop.wav\" .volume 0.5 .fadein_time 1. }");
    guitest::TextRes alarm("{ .file @\"sounds/fx/alarm.wav\" .fadein_time 2. }");
    guitest::TextRes empty("{ .volume 0.1 }");
    guitest::TextRes outside("{ .file @\"../../secret.wav\" }");
    Fx().SetLevelAmbientSound(wind.Root());
    const uint32_t first = Fx().GetAmbientInstance();
    const uint32_t firstSound = CFXManagerProbe(Fx()).GetAmbientSound();
    Fx().SetLevelAmbientSound(empty.Root());
    Fx().SetLevelAmbientSound(outside.Root());
    EXPECT_EQ(Fx().GetAmbientInstance(), first) << "no file, or one outside the content, changes nothing";
    // Cleared so that the indexes below count from the replacement: the old instance is stopped,
    // its sound unregistered, then the four calls of a new start follow, six in all.
    CSoundManagerProbe(Sounds()).ClearCalls();
    Fx().SetLevelAmbientSound(alarm.Root());
    const uint32_t second = Fx().GetAmbientInstance();
    const std::vector<std::string> calls = Calls(CSoundManagerProbe(Sounds()).GetCalls());
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "StopSound " + std::to_string(first));
    EXPECT_EQ(calls[1], "UnregisterSound " + std::to_string(firstSound));
    EXPECT_EQ(calls[5], "SetSoundVolumeFade " + std::to_string(second) + " 0 1 60") << "its own fade-in";
    EXPECT_FLOAT_EQ(CFXManagerProbe(Fx()).GetAmbientVolume(), 1.0f);
}

TEST_F(FXScriptTest, PausingAndAnAmbientSoundThatCouldNotPlay) {
    guitest::TextRes wind("{ .file @\"sounds/ambient/wind_loop.wav\" }");
    // The refusal covers only the play call, so the sound stays registered without an instance.
    // That registered sound is what unpausing needs to start it later.
    Sounds().mRefusePlay = true;
    Fx().SetLevelAmbientSound(wind.Root());
    Sounds().mRefusePlay = false;
    EXPECT_EQ(Fx().GetAmbientInstance(), CFXManager::kNoSound);
    EXPECT_NE(CFXManagerProbe(Fx()).GetAmbientSound(), CFXManager::kNoSound);
    mLevel->GetPause().Pause(0);
    EXPECT_TRUE(Fx().IsPaused());
    EXPECT_TRUE(CSoundManagerProbe(Sounds()).IsPaused());
    mLevel->GetPause().UnPause(0);
    EXPECT_FALSE(Fx().IsPaused());
    EXPECT_FALSE(CSoundManagerProbe(Sounds()).IsPaused());
    EXPECT_NE(Fx().GetAmbientInstance(), CFXManager::kNoSound) << "unpausing starts it";
}

// Three pulses between 0.25 and 1 at 6 a second, then a rest of 0.5 to 1.5 s.
TEST_F(FXScriptTest, BlinkingPulsesThenRests) {
    const gfxScnObj crate = Object("floor");
    ASSERT_FALSE(crate.IsEmpty());
    Fx().AddBlinkingToObject(crate);
    Frame(0);
    // A reference into the manager's list, not a copy, so later frames show through it. Entries
    // are added and removed only after its last use.
    const auto& entry = CFXManagerProbe(Fx()).GetBlinkingObjects().at(0);
    Frame(50);
    EXPECT_NEAR(entry.mIntensity, 0.8f, 1e-5f);
    EXPECT_EQ(entry.mState, 0);
    // At 6 a second a frame of 50 ms moves the intensity by 0.3. From 0.8 that would give 1.1, so
    // it stops at 1 and the state changes.
    Frame(50);
    EXPECT_FLOAT_EQ(entry.mIntensity, 1.0f) << "held at 1";
    EXPECT_EQ(entry.mState, 1);
    int rests = 0;
    float restLength = 0.0f;
    // One way between 0.25 and 1 takes 0.125 s, so three pulses need about 0.75 s and the 2 s of
    // this loop are enough. It stops at the first resting frame, before the rest has run down.
    for (int frame = 0; frame < 200 && rests == 0; ++frame) {
        Frame(10);
        if (entry.mState == 2) {
            ++rests;
            restLength = entry.mPauseLeft;
        }
    }
    ASSERT_EQ(rests, 1) << "a rest came";
    EXPECT_EQ(entry.mPulses, 0);
    EXPECT_GE(restLength, 0.5f);
    EXPECT_LT(restLength, 1.5f);
    EXPECT_FLOAT_EQ(entry.mIntensity, 0.25f);
    mLevel->GetVisibility().SetObjectVisibility(crate, false);
    gfxScnObj hidden = crate;
    hidden.SetVisible(false, false);
    const float before = entry.mIntensity;
    const int state = entry.mState;
    // Longer than the longest rest of 1.5 s, so an entry that was still being updated would have
    // begun to pulse again.
    Run(3000, 10);
    EXPECT_EQ(entry.mIntensity, before) << "a hidden object keeps its intensity";
    EXPECT_EQ(entry.mState, state);
    Fx().AddBlinkingToObject(crate);
    Fx().RemoveBlinkingToObject(crate);
    EXPECT_TRUE(CFXManagerProbe(Fx()).GetBlinkingObjects().empty()) << "both entries of the object go";
}

TEST_F(FXScriptTest, DetonatedChargesLeaveTheScene) {
    const gfxScnObj pillar = Object("pillar_ne");
    ASSERT_FALSE(pillar.IsEmpty());
    Fx().AddC4Object(pillar);
    Fx().AddBlinkingToObject(pillar);
    // Besides emptying its own list, this ends the blinking of the same object and hides it. The
    // handle held here stays usable, which is how the visibility can still be read.
    Fx().RemoveC4Objects();
    EXPECT_TRUE(CFXManagerProbe(Fx()).GetC4Objects().empty());
    EXPECT_TRUE(CFXManagerProbe(Fx()).GetBlinkingObjects().empty());
    EXPECT_FALSE(pillar.IsVisible());
    EXPECT_TRUE(Object("pillar_ne").IsEmpty()) << "released from its group";
}

}  // namespace
