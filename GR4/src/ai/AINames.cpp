/*
 * Translates enumeration values to texts and back through three constant tables, so the order of
 * each table is part of its meaning: an entry inserted in the middle shifts the value of those
 * after it. Value to text is a bounds-checked index, text to value a search comparing names built
 * from the entries. Input that does not match gives a fixed fallback instead of an error.
 */
#include "ai/AINames.h"

namespace vdl {
namespace GR4 {

namespace {

// Index i holds the text of value i - 1.
const char* const kSoundTexts[] = {"invalid", "player_shoot", "player_projectile", "player_step",
                                   "player_step_crouch", "ally_shoot"};
const char* const kAlertnessTexts[] = {"unknown", "sleeping", "awake", "alerted"};
const char* const kChangeCauseTexts[] = {
    "player_created", "pickup_created", "ally_created", "explosive_created", "projectile_created",
    "target_visible", "hit_received",   "stage",        "pickup_picked",     "AI_param",
    "ally_enabled",   "sound_heard",    "laser_detection",
};

constexpr int32_t kSoundCount = int32_t(sizeof kSoundTexts / sizeof kSoundTexts[0]);
constexpr int32_t kAlertnessCount = int32_t(sizeof kAlertnessTexts / sizeof kAlertnessTexts[0]);
constexpr int32_t kChangeCauseCount = int32_t(sizeof kChangeCauseTexts / sizeof kChangeCauseTexts[0]);

}  // namespace

TAIName GetAISoundNameByType(EAISound sound) {
    // The shift by one makes room for -1: player_shoot is value 0 at index 1, and value 5 gives
    // index 6, which equals kSoundCount and is refused.
    const int32_t index = int32_t(sound) + 1;
    if (index < 0 || index >= kSoundCount) return TAIName();
    return TAIName(kSoundTexts[index]);
}

EAISound GetAISoundByName(const TAIName& name) {
    for (int32_t index = 1; index < kSoundCount; ++index) {
        if (name == TAIName(kSoundTexts[index])) return EAISound(index - 1);
    }
    return eAISoundNone;
}

TAIName GetAlertnessNameByType(EAlertness alertness) {
    const int32_t value = int32_t(alertness);
    return TAIName(kAlertnessTexts[value > 0 && value < kAlertnessCount ? value : 0]);
}

EAlertness GetAlertnessByName(const TAIName& name) {
    for (int32_t value = 1; value < kAlertnessCount; ++value) {
        if (name == TAIName(kAlertnessTexts[value])) return EAlertness(value);
    }
    return EAlertness(0);
}

TAIName GetAlertnessChangeNameByType(EAlertnessChangeCause cause) {
    const int32_t value = int32_t(cause);
    // Cause 0 is a real cause, so the table has no entry to spare for the fallback text.
    if (value < 0 || value >= kChangeCauseCount) return TAIName("unknown");
    return TAIName(kChangeCauseTexts[value]);
}

}  // namespace GR4
}  // namespace vdl
