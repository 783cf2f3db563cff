#include "VdlExt/game/GameGlobals.h"

namespace vdl {

bool gIpadVersion = false;
bool gLiteVersion = false;

}  // namespace vdl
