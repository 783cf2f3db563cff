#include "core/CGameEngine.h"

namespace vdl {
namespace GR4 {

CGameEngine* CGameEngine::sExisting = nullptr;

CGameEngine* CGameEngine::Existing() { return sExisting; }

}  // namespace GR4
}  // namespace vdl
