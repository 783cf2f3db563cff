/*
 * Defines the two instance pointers; each destructor clears its own only while it still points to
 * the dying object, so a newer instance stays registered.
 */
#include "standin/CMultiplayerModules.h"

namespace vdl {
namespace GR4 {

CGR4MultiplayerSelectorModule* CGR4MultiplayerSelectorModule::gInstance = nullptr;
CGR4MultiplayerGameModule* CGR4MultiplayerGameModule::gInstance = nullptr;

CGR4MultiplayerSelectorModule::~CGR4MultiplayerSelectorModule() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

CGR4MultiplayerGameModule::~CGR4MultiplayerGameModule() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

}  // namespace GR4
}  // namespace vdl
