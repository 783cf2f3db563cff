/*
 * Defines one static hash string for each name that VDL_GFX_GIDS lists.
 */
#include "gfx/gfxGID.h"

namespace vdl {
namespace gfx {

#define VDL_GFX_DEFINE_GID(name) krt::StaticHashString<krt::CHStrMgrNS> gid_##name(#name);
VDL_GFX_GIDS(VDL_GFX_DEFINE_GID)
#undef VDL_GFX_DEFINE_GID

}  // namespace gfx
}  // namespace vdl
