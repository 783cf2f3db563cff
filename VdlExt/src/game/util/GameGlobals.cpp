#include "VdlExt/game/GameGlobals.h"

namespace vdl {

bool gIpadVersion = false;
bool gLiteVersion = false;

namespace GR4 {

int32_t TICKS_PER_SECOND = 30;

}  // namespace GR4
}  // namespace vdl
