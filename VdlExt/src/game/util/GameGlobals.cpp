#include "VdlExt/game/GameGlobals.h"

namespace vdl {

bool gIpadVersion = false;

}  // namespace vdl
