/*
 * Supplies the platform's display and keyboard as new objects for the caller to delete, and no
 * gamepad service.
 */
#include "VexorOS/rev/VirtualConsolePC.h"

namespace VexorOS {

VirtualDisplay* VirtualDisplay::Create() { return new VirtualDisplayPC(); }

VirtualKeyboard* VirtualKeyboard::Create() { return new VirtualKeyboardPC(); }

GamepadService* GamepadService::Create() { return nullptr; }

}  // namespace VexorOS
