// Loaders of physics resources by file id through the physics library's
// resource manager. All three load a binary resource and return a reference
// on its root (empty when the file cannot be loaded or the library has no
// resource manager); the name states the caller's intent only.
#pragma once

#include "res/CResRef.h"
#include "res/resFileId.h"

namespace vdl {

res::CResRef phyResLoad_Group(const resFileId& id);
res::CResRef phyResLoad_TriMesh(const resFileId& id);
res::CResRef phyResLoad_CPS(const resFileId& id);

}  // namespace vdl
