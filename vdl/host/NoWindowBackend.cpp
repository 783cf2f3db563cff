/*
 * Without SDL2, creating a window backend always yields null and overwrites error with the reason.
 */
#include "WindowBackend.h"

namespace vdl {
namespace host {

std::unique_ptr<IWindowBackend> CreateWindowBackend(std::string& error) {
    error = "this build has no window backend (SDL2 was not found when it was configured)";
    return nullptr;
}

}  // namespace host
}  // namespace vdl
