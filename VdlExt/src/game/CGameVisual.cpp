#include "VdlExt/game/CGameVisual.h"

#include <new>

#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

namespace {
constexpr int kGameVisualMemoryGroup = 2;
}

CGameVisual* CGameVisual::Create(gfx::CManager* manager) {
    void* block = krt::mem::Alloc(uint32_t(sizeof(CGameVisual)), kGameVisualMemoryGroup);
    return block != nullptr ? ::new (block) CGameVisual(manager) : nullptr;
}

void CGameVisual::DeleteMe() {
    this->~CGameVisual();
    krt::mem::Free(this);
}

}  // namespace GR4
}  // namespace vdl
