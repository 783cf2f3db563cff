#include "gal/CGeometry.h"

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace gal {

CGeometryInfo::~CGeometryInfo() { krt::mem::Free(mDuplicates); }

CGeometry::~CGeometry() = default;

void CGeometry::DeleteMe() {
    CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager == nullptr) {
        CResource::DeleteMe();
        return;
    }
    this->~CGeometry();
    manager->MeshPool().Free(this);
}

void CGeometry::End() {
    mInfo.Reset();
    CResource::End();
}

bool CGeometry::Init(Geometry::EPrimitiveType primitive, const Geometry::TComponent* components,
                     Geometry::EFormat format) {
    if (components == nullptr) return false;
    dtl::CRefPtr<CGeometryInfo> info(new CGeometryInfo());
    if (!info) return false;
    info->mFormat = format;
    info->mPrimitive = primitive == Geometry::PRIMITIVE_LINES ? Geometry::PRIMITIVE_LINES : Geometry::PRIMITIVE_TRIANGLES;
    bool hasPositions = false;
    for (const Geometry::TComponent* c = components; c->mSemantic != Geometry::SEM_END; ++c) {
        const uint32_t count =
            c->mBegin != nullptr && c->mStride != 0
                ? static_cast<uint32_t>((static_cast<const char*>(c->mEnd) - static_cast<const char*>(c->mBegin)) / c->mStride)
                : 0u;
        if (c->mSemantic == Geometry::SEM_INDICES) {
            info->mIndexCount = count;
            continue;
        }
        info->mMask |= c->mSemantic;
        if (c->mSemantic == Geometry::SEM_POSITION) {
            hasPositions = true;
            info->mVertexCount = count;
        }
    }
    if (!hasPositions) return false;
    CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager != nullptr) manager->ShareGeometryInfo(info);
    mInfo = info;
    return CResource::Init();
}

}  // namespace gal
}  // namespace vdl
