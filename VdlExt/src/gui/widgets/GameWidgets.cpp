#include "VdlExt/gui/GameWidgets.h"

#include "gui/CGuiSystem.h"

namespace vdl {
namespace gui {

void RegisterGameWidgets(CGuiSystem&) {}

}  // namespace gui
}  // namespace vdl
