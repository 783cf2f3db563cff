// The dynamic visual that every game effect fills with its own quads. It
// differs from the graphics library's dynamic visual only in how it goes:
// made with Create from the engine allocator (memory group 2) and, when the
// last reference is dropped, destroyed and returned there instead of being
// handed back to the scene manager.
#pragma once

#include "gfx/CVisualDyn.h"

namespace vdl {
namespace GR4 {

class CGameVisual : public gfx::CVisualDyn {
public:
    // Null when no memory could be had. The visual starts with no reference:
    // wrap it in a gfxVisual handle at once.
    static CGameVisual* Create(gfx::CManager* manager);

    void DeleteMe() override;

private:
    explicit CGameVisual(gfx::CManager* manager) : CVisualDyn(manager) {}
    ~CGameVisual() override = default;
};

}  // namespace GR4
}  // namespace vdl
