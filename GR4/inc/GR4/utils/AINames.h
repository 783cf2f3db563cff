// The texts of the AI's sound kinds, alertness levels and alertness change
// causes, as the AI behaviour files write them. Names are case-insensitive
// interned strings compared by identity; the shared-string manager must be
// running.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

enum EAISound : int32_t {
    AISOUND_INVALID = -1,
    AISOUND_PLAYER_SHOOT = 0,
    AISOUND_PLAYER_PROJECTILE = 1,
    AISOUND_PLAYER_STEP = 2,
    AISOUND_PLAYER_STEP_CROUCH = 3,
    AISOUND_ALLY_SHOOT = 4,
};

// 0 has no enumerator: it reads as "unknown", as does any value not listed.
enum EAlertness : int32_t {
    ALERTNESS_SLEEPING = 1,
    ALERTNESS_AWAKE = 2,
    ALERTNESS_ALERTED = 3,
};

enum EAlertnessChangeCause : int32_t {
    ALERTNESS_CHANGE_PLAYER_CREATED = 0,
    ALERTNESS_CHANGE_PICKUP_CREATED = 1,
    ALERTNESS_CHANGE_ALLY_CREATED = 2,
    ALERTNESS_CHANGE_EXPLOSIVE_CREATED = 3,
    ALERTNESS_CHANGE_PROJECTILE_CREATED = 4,
    ALERTNESS_CHANGE_TARGET_VISIBLE = 5,
    ALERTNESS_CHANGE_HIT_RECEIVED = 6,
    ALERTNESS_CHANGE_STAGE = 7,
    ALERTNESS_CHANGE_PICKUP_PICKED = 8,
    ALERTNESS_CHANGE_AI_PARAM = 9,
    ALERTNESS_CHANGE_ALLY_ENABLED = 10,
    ALERTNESS_CHANGE_SOUND_HEARD = 11,
    ALERTNESS_CHANGE_LASER_DETECTION = 12,
};

using TAIName = krt::HashString<krt::CHStrMgrNS>;

// The text of -1 ("invalid") to 4; the empty name for any other value.
TAIName GetAISoundNameByType(EAISound sound);
// -1 for "invalid", the empty name and any text not in the table.
EAISound GetAISoundByName(const TAIName& name);
// "sleeping", "awake", "alerted" for 1 to 3; "unknown" for any other value.
TAIName GetAlertnessNameByType(EAlertness alertness);
// 1 to 3 for their texts; 0 for any other name.
EAlertness GetAlertnessByName(const TAIName& name);
// The cause's text, or "unknown".
TAIName GetAlertnessChangeNameByType(EAlertnessChangeCause cause);

}  // namespace GR4
}  // namespace vdl
