#include "gal/CGeometryTransform.h"

#include <new>

#include "gal/CRenderManager.h"
#include "gal/galGID.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace gal {

bool RegisterGeoTransforms(CRenderManager* manager) {
    if (manager == nullptr) return false;
    void* memory = krt::mem::Alloc(sizeof(CSkinningTransform), 2);
    if (memory == nullptr) return false;
    CSkinningTransform* skinning = new (memory) CSkinningTransform();
    if (manager->RegisterGeoTransform(gid_Skinning, skinning)) return true;
    skinning->~CSkinningTransform();
    krt::mem::Free(memory);
    return false;
}

}  // namespace gal
}  // namespace vdl
