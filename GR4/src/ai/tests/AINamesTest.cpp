/*
 * Checks the tables that turn AI enum values into names and back, for sounds, alertness levels and
 * the causes of an alertness change. Each test walks a list of texts whose index is the enum
 * value, then tries values and names outside the table. The fixture first makes sure the string
 * manager runs. What lies outside is answered differently: sounds give an empty text, the other
 * two "unknown".
 */
#include <gtest/gtest.h>

#include <string>

#include "ai/AINames.h"
#include "krt/strings/CHStrMgr.h"

using namespace vdl::GR4;

namespace {

class AINames : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is shared by the whole process and nothing here shuts it down, so the second
        // test finds it running and must not start it again.
        if (!vdl::krt::CHStrMgr::Holder().IsRunning()) vdl::krt::CHStrMgr::Holder().Init();
    }
};

}  // namespace

TEST_F(AINames, SoundsRoundTripAndOthersAreInvalid) {
    const char* const texts[] = {"player_shoot", "player_projectile", "player_step", "player_step_crouch", "ally_shoot"};
    for (int32_t value = 0; value < 5; ++value) {
        EXPECT_STREQ(GetAISoundNameByType(EAISound(value)).GetText(), texts[value]);
        EXPECT_EQ(GetAISoundByName(TAIName(texts[value])), EAISound(value)) << texts[value];
    }
    EXPECT_EQ(GetAISoundByName(TAIName("PLAYER_STEP")), eAISoundPlayerStep) << "names ignore case";
    EXPECT_STREQ(GetAISoundNameByType(eAISoundNone).GetText(), "invalid");
    EXPECT_STREQ(GetAISoundNameByType(EAISound(5)).GetText(), "") << "past the table: empty, not \"invalid\"";
    EXPECT_STREQ(GetAISoundNameByType(EAISound(-2)).GetText(), "");
    // The text "invalid" leads back to the value that produced it; an empty or unknown name ends
    // there too.
    for (const char* other : {"invalid", "", "player_run"}) {
        EXPECT_EQ(GetAISoundByName(TAIName(other)), eAISoundNone) << other;
    }
}

TEST_F(AINames, AlertnessAndChangeCauses) {
    // Values 4 and 5 lie past the last level and give the same text as 0.
    const char* const alertness[] = {"unknown", "sleeping", "awake", "alerted", "unknown", "unknown"};
    for (int32_t value = 0; value < 6; ++value) {
        EXPECT_STREQ(GetAlertnessNameByType(EAlertness(value)).GetText(), alertness[value]) << value;
    }
    EXPECT_STREQ(GetAlertnessNameByType(EAlertness(-1)).GetText(), "unknown");
    EXPECT_EQ(GetAlertnessByName(TAIName("awake")), eAlertnessAwake);
    EXPECT_EQ(GetAlertnessByName(TAIName("Alerted")), eAlertnessAlerted);
    // A caller cannot tell "unknown" from a misspelt name: both give 0.
    EXPECT_EQ(GetAlertnessByName(TAIName("unknown")), EAlertness(0));
    EXPECT_EQ(GetAlertnessByName(TAIName("dozing")), EAlertness(0));

    const char* const causes[] = {"player_created", "pickup_created", "ally_created",  "explosive_created",
                                  "projectile_created", "target_visible", "hit_received", "stage",
                                  "pickup_picked", "AI_param", "ally_enabled", "sound_heard", "laser_detection"};
    for (int32_t value = 0; value < 13; ++value) {
        EXPECT_STREQ(GetAlertnessChangeNameByType(EAlertnessChangeCause(value)).GetText(), causes[value]);
    }
    // 13 is the first value past the list.
    EXPECT_STREQ(GetAlertnessChangeNameByType(EAlertnessChangeCause(13)).GetText(), "unknown");
    EXPECT_STREQ(GetAlertnessChangeNameByType(EAlertnessChangeCause(-1)).GetText(), "unknown");
}
