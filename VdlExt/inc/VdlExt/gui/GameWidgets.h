// Registration of the game's own widgets with a GUI system.
#pragma once

namespace vdl {
namespace gui {

class CGuiSystem;

// Registers every game widget with `gui` under its type name (the class name
// without its leading "C"). Called once by the engine's user after the GUI
// system started and before any screen is loaded.
void RegisterGameWidgets(CGuiSystem& gui);

}  // namespace gui
}  // namespace vdl
