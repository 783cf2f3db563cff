// The texts of the AI's sound kinds, alertness levels and alertness change
// causes (the enumerations of EntityTypes.h), as the AI behaviour files write
// them. Names are case-insensitive interned strings compared by identity; the
// shared-string manager must be running.
#pragma once

#include <cstdint>

#include "entity/EntityTypes.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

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
