#include "gfx/CVisualStd.h"

#include <algorithm>
#include <new>
#include <vector>

#include "dtl/objectPool.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/gfxGID.h"
#include "krt/mem/Mem.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "gfx/visuals/VisualFactory.h"

namespace vdl {
namespace gfx {

template class CVisualFactory<CVisualStd>;

CVisualStd::CVisualStd() : CVisual(nullptr), mBox(), mSphere() {}

CVisualStd::~CVisualStd() {
    // Materials first: their change callbacks point at this visual.
    mMaterials.clear();
    mGeometry = nullptr;
}

void CVisualStd::DeleteMe() {
    if (mManager != nullptr) Factory().visual_delete(this);
}

CVisualFactory<CVisualStd>& CVisualStd::Factory() {
    static CVisualFactory<CVisualStd> sFactory;
    return sFactory;
}

bool CVisualStd::RegisterFactory(CManager* manager) {
    CVisualFactory<CVisualStd>& factory = Factory();
    return manager->RegisterVisualFactory(
        Id(gid_visStd), CManager::TVisualCreate(&factory, &CVisualFactory<CVisualStd>::visual_create),
        CManager::TVisualDelete(&factory, &CVisualFactory<CVisualStd>::visual_delete));
}

CVisual::TName CVisualStd::GetType() const { return Id(gid_visStd); }

const gal::CGeometry* CVisualStd::GetGeometry() const { return mGeometry.Get(); }

bool CVisualStd::IsSkinned() const {
    const uint32_t both = gal::Geometry::SEM_BONE | gal::Geometry::SEM_WEIGHT;
    return mGeometry && (mGeometry->GetSemanticMask() & both) == both;
}

bool CVisualStd::Parse(const res::CResLock& desc, CManager* manager) {
    if (!desc.IsOk() || manager == nullptr) return false;
    mManager = manager;
    _SetDirty();

    // Without a mesh file or its bounds nothing is read further.
    const res::CResLock mesh = desc(Id(gid_Mesh));
    if (mesh.Type() != res::eFile) return false;
    // The id as the resource holds it, when its answer is kept: no copy to make.
    const res::CResContext* context = mesh.GetRes()->mContext;
    const resFileId* held = context != nullptr ? context->GetFile(mesh.GetCell()->mValue) : nullptr;
    const CManager::TMeshFile* meshFile = held != nullptr ? manager->FindMeshFile(*held) : nullptr;
    if (meshFile == nullptr) meshFile = manager->GetMeshFile(mesh.AsFile(resFileId()));
    if (meshFile == nullptr || !meshFile->bounded) return false;
    const float* lo = meshFile->min;
    const float* hi = meshFile->max;
    const float* sphere = meshFile->sphere;
    mBox[0] = GVec3<float>(lo[0], lo[1], lo[2]);
    mBox[1] = GVec3<float>(hi[0], hi[1], hi[2]);
    mSphere = TBoundingSphere<float>(GVec3<float>(sphere[0], sphere[1], sphere[2]), sphere[3]);

    mGeometry = meshFile->mesh;
    const res::CResLock materials = desc(Id(gid_Materials));
    const gal::CGeometryInfo* info = mGeometry ? mGeometry->GetInfo() : nullptr;
    if (info == nullptr) return false;
    // Subsets past the layout's list are never named.
    const uint32_t first = mGeometry->mFirstSubset;
    const uint32_t end = std::min<uint32_t>(mGeometry->mEndSubset, uint32_t(info->mSubsets.size()));

    gal::CRenderAPI* renderAPI = manager->GetAPI() != nullptr ? manager->GetAPI()->GetRenderAPI() : nullptr;
    gal::CRenderManager* render = renderAPI != nullptr ? renderAPI->GetRenderManager() : nullptr;
    const uint32_t count = materials.Type() == res::eDict ? materials.Size() : 0u;
    // Never more entries than the dictionary has; usually one per subset.
    mMaterials.reserve(std::min(count, end > first ? end - first : 0u));
    // The subsets a material draws: all of them for a single material, else
    // those of its name.
    const auto draws = [&](uint32_t k, const TName& name) { return count == 1 || info->mSubsets[k].mName == name; };
    for (uint32_t i = 0; i < count; ++i) {
        const TName name = materials.DictKey(i).AsStrId(TName());
        const res::CResLock material = materials.DictVal(i);
        const res::CResLock type = material(Id(gid_ShaderType));
        dtl::CRefPtrConst<gal::CShader> shader;
        if (type.Type() == res::eId && render != nullptr) {
            const TName* typeId = type.PeekStrId();
            shader = typeId != nullptr ? render->FindShader(*typeId) : render->FindShader(TName());
        }
        if (type.Type() == res::eFile) shader = manager->GetShader(type.AsFile(resFileId()));
        if (!shader) continue;
        uint32_t drawn = 0;
        for (uint32_t k = first; k < end; ++k) drawn += draws(k, name) ? 1u : 0u;
        if (drawn == 0) continue;
        const res::CResLock params = material(Id(gid_ShaderParams));
        const gfxMaterial made =
            manager->CreateMaterial(shader, params.IsOk() ? res::CResRef(params) : res::CResRef(), mGeometry.Get());
        if (made.IsEmpty()) continue;
        CMaterial* entry = made.Get();
        mMaterials.emplace_back(name, dtl::CRefPtr<CMaterial>(entry));
        entry->mCallback = CMaterial::TCallback(static_cast<CVisual*>(this), &CVisual::_SetDirty);
        entry->mCallback();
        entry->mDrawList.reserve(drawn);
        for (uint32_t k = first; k < end; ++k) {
            if (draws(k, name)) entry->mDrawList.push_back(k - first);
        }
    }
    return !mMaterials.empty();
}

}  // namespace gfx
}  // namespace vdl
