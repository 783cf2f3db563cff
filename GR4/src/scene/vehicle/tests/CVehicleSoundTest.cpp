/*
 * Steps a vehicle's engine sounds through the player's ticks and checks, after each request, both
 * the state name and the live effect template. Board loads effects and vehicle, gives the one-shot
 * sounds a length in ticks and puts the vehicle into the player's state; then Ticks moves time and
 * SetSoundState asks for changes. Playing turns the vehicle's effect id back into a template name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/tests/FXFixture.h"
#include "scene/CVehicle.h"
#include "TestProbes.h"

using vdl::GR4::CFXManagerProbe;
using vdl::GR4::CVehicle;
using vdl::GR4::TEntityName;

namespace {

// Several templates share a wave file, so the tests tell sounds apart by template name. Idle and
// move loop; the other three are one-shots.
const char* const kTankSounds =
    "{ .tank_start { .sound @\"sounds/fx/debris.wav\" .timeToLive 0 }"
    "  .tank_idle { .sound { .file @\"sounds/fx/alarm.wav\" .loop true } .timeToLive 0 }"
    "  .tank_move { .sound { .file @\"sounds/fx/alarm.wav\" .loop true } .timeToLive 0 }"
    "  .tank_up { .sound @\"sounds/fx/explosion.wav\" .timeToLive 0 }"
    "  .tank_down { .sound @\"sounds/fx/debris.wav\" .timeToLive 0 } }";

const char* const kTank =
    "{ .sounds { .startup tank_start .idle tank_idle .moving tank_move .accelerate tank_up .deaccelerate tank_down } }";

class VehicleSound : public fxtest::FXFixture {
protected:
    void Board() {
        Load(kTankSounds);
        mText.reset(new guitest::TextRes(kTank));
        vehicle = vdl::dtl::CRefPtr<CVehicle>(new CVehicle());
        vehicle->Load(mText->Root());
        vehicle->Init(TEntityName("tank"), vdl::GPosQuat<float>());
        // The sound stand-in reports no lengths: the one-shots get theirs here.
        vehicle->mEngineSounds[0].mDuration = 40;
        // Slot 3 is the ramp up and slot 4 the ramp down; slot 0 above is the start-up.
        vehicle->mEngineSounds[3].mDuration = 40;
        vehicle->mEngineSounds[4].mDuration = 30;
        Player()->mState.SetVehicle(vehicle.Get());
    }
    void TearDown() override {
        // The player's state lets go of the vehicle before the fixture drops its own reference and
        // the effects are torn down.
        if (Player() != nullptr) Player()->mState.SetVehicle(nullptr);
        vehicle = vdl::dtl::CRefPtr<CVehicle>();
        FXFixture::TearDown();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Player()->mState.OnTick();
    }
    // The live engine effect's template, "" when none.
    std::string Playing() {
        // An id whose effect has vanished reads as "gone", not as silence, so a stale id fails the
        // comparison.
        if (vehicle->mEngineEffect == -1) return "";
        const auto* effect = CFXManagerProbe(Fx()).GetEffect(uint32_t(vehicle->mEngineEffect));
        return effect != nullptr ? effect->mName.GetText() : "gone";
    }
    std::unique_ptr<guitest::TextRes> mText;
    vdl::dtl::CRefPtr<CVehicle> vehicle;
};

}  // namespace

TEST_F(VehicleSound, EngineStatesRampBetweenIdleAndMoving) {
    Board();
    struct Step {
        int ticks;  // before the request
        int request;
        const char* state;
        const char* playing;
    } steps[] = {
        {0, -1, "eSoundStartup", "tank_start"},        // boarding: OnStart(true)
        {5, 2, "eSoundStartup", "tank_start"},         // start-up plays to its end first
        {40, 2, "eSoundIdle", "tank_idle"},
        {1, 4, "eSoundMovingUp", "tank_up"},
        {5, 2, "eSoundMovingUp", "tank_up"},           // shortened to 10 ticks: still waits
        {5, 2, "eSoundMovingDown", "tank_down"},       // 10 ticks passed
        {3, 4, "eSoundMovingDown", "tank_down"},       // ramp sounds are not cut
        {3, 2, "eSoundMovingDown", "tank_down"},
        {30, 2, "eSoundIdle", "tank_idle"},            // ramp level 0 again
        {1, 4, "eSoundMovingUp", "tank_up"},
        {40, 4, "eSoundMoving", "tank_move"},
        {1, 4, "eSoundMoving", "tank_move"},           // the same state: nothing
        {1, 2, "eSoundMovingDown", "tank_down"},       // looping sounds stop at once
        {30, 2, "eSoundIdle", "tank_idle"},
        {1, 0, "eSoundNone", ""},
    };
    vehicle->OnStart(true);
    for (const Step& s : steps) {
        // Time runs before the request, so a row shows the state right after asking. The 40-tick
        // ramp up, asked to end at tick 5, is cut to 10 and gives way at 5 + 5; the 30-tick ramp
        // down still plays after 3 + 3.
        Ticks(s.ticks);
        if (s.request >= 0) vehicle->SetSoundState(CVehicle::ESoundState(s.request));
        EXPECT_EQ(std::string(vehicle->mSoundState.GetText()), s.state) << "after " << s.ticks << " ask " << s.request;
        EXPECT_EQ(Playing(), s.playing) << "after " << s.ticks << " ask " << s.request;
    }
    EXPECT_EQ(std::string(CVehicle::GetSoundStateNameByType(6).GetText()), "");
}

TEST_F(VehicleSound, MovingRightAfterStartUpLeavesTheStartUpSoundPlaying) {
    Board();
    vehicle->OnStart(true);
    // The id is kept because mEngineEffect moves on to the new sound; the old id later shows that
    // the start-up effect is still alive.
    const uint32_t startup = uint32_t(vehicle->mEngineEffect);
    ASSERT_NE(CFXManagerProbe(Fx()).GetEffect(startup), nullptr);
    EXPECT_EQ(CFXManagerProbe(Fx()).GetEffect(startup)->mSoundTag, TEntityName("player_vehicle"))
        << "the player's engine";
    Ticks(1);
    vehicle->SetSoundState(CVehicle::eSoundMoving);
    EXPECT_EQ(Playing(), "tank_move");
    EXPECT_NE(CFXManagerProbe(Fx()).GetEffect(startup), nullptr) << "not stopped";
}
