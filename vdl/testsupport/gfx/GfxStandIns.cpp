#include "GfxStandIns.h"

#include <new>

#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gfx/CCullPhase.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScnObj.h"
#include "gfx/gfxGID.h"

namespace gfxtest {

using namespace vdl;

namespace {

int gLiveMeshVisuals = 0;

struct TMeshVisualFactory {
    gfx::CVisual* Create(const res::CResRef& desc, const gfx::CVisual::TName&, gfx::CManager* manager) {
        auto* visual = new CMeshVisual(nullptr);
        if (visual == nullptr) return nullptr;
        ++gLiveMeshVisuals;
        if (!visual->Parse(res::CResLock(desc), manager)) {
            Delete(visual);
            return nullptr;
        }
        return visual;
    }
    void Delete(gfx::CVisual* visual) {
        if (visual == nullptr) return;
        --gLiveMeshVisuals;
        delete static_cast<CMeshVisual*>(visual);
    }
};

TMeshVisualFactory gFactory;

}  // namespace

CMeshVisual::~CMeshVisual() {
    // Materials first: their callbacks point at this visual.
    mMaterials.clear();
    mGeometry = nullptr;
}

CMeshVisual::TName CMeshVisual::GetType() const { return gfx::Id(gfx::gid_visStd); }

bool CMeshVisual::IsSkinned() const {
    const gal::CGeometryInfo* info = mGeometry ? mGeometry->GetInfo() : nullptr;
    const uint32_t both = gal::Geometry::SEM_BONE | gal::Geometry::SEM_WEIGHT;
    return info != nullptr && (info->mMask & both) == both;
}

bool CMeshVisual::Parse(const res::CResLock& desc, gfx::CManager* manager) {
    if (!desc.IsOk() || manager == nullptr) return false;
    mManager = manager;
    _SetDirty();
    const res::CResLock mesh = desc(gfx::Id(gfx::gid_Mesh));
    if (mesh.Type() != res::eFile) return false;
    const resFileId file = mesh.AsFile(resFileId());
    const res::CResLock bv = res::CResLock(manager->GetDesc(file))(gfx::Id(gfx::gid_Properties))(gfx::Id(gfx::gid_BV));
    const res::CResLock min = bv(gfx::Id(gfx::gid_Min)), max = bv(gfx::Id(gfx::gid_Max)),
                        sphere = bv(gfx::Id(gfx::gid_Sphere));
    if (!min.IsOk() || !max.IsOk() || !sphere.IsOk()) return false;
    mBox[0] = min.AsVec3(GVec3<float>());
    mBox[1] = max.AsVec3(GVec3<float>());
    const GVec4<float> s = sphere.AsVec4(GVec4<float>());
    mSphere = gfx::TBoundingSphere<float>(GVec3<float>(s.x, s.y, s.z), s.w);
    mGeometry = manager->GetMesh(file);
    const gal::CGeometryInfo* info = mGeometry ? mGeometry->GetInfo() : nullptr;
    if (info == nullptr) return false;
    const res::CResLock materials = desc(gfx::Id(gfx::gid_Materials));
    gal::CRenderManager* render = manager->GetAPI() != nullptr && manager->GetAPI()->GetRenderAPI() != nullptr
                                      ? manager->GetAPI()->GetRenderAPI()->GetRenderManager()
                                      : nullptr;
    const uint32_t count = materials.Type() == res::eDict ? materials.Size() : 0u;
    for (uint32_t i = 0; i < count; ++i) {
        const TName name = materials.DictKey(i).AsStrId(TName());
        const res::CResLock material = materials.DictVal(i);
        const res::CResLock type = material(gfx::Id(gfx::gid_ShaderType));
        dtl::CRefPtrConst<gal::CShader> shader;
        if (type.Type() == res::eId && render != nullptr) shader = render->GetShader(type.AsStrId(TName()));
        if (type.Type() == res::eFile) shader = manager->GetShader(type.AsFile(resFileId()));
        if (!shader) continue;
        std::vector<uint32_t> ids;
        for (uint32_t k = mGeometry->mFirstSubset; k < mGeometry->mEndSubset && k < info->mSubsets.size(); ++k) {
            if (count == 1 || info->mSubsets[k].mName == name) ids.push_back(k - mGeometry->mFirstSubset);
        }
        if (ids.empty()) continue;
        const res::CResLock params = material(gfx::Id(gfx::gid_ShaderParams));
        const gfxMaterial made = manager->CreateMaterial(shader, params.IsOk() ? res::CResRef(params) : res::CResRef(),
                                                         mGeometry.Get());
        if (made.IsEmpty()) continue;
        mMaterials.emplace_back(name, dtl::CRefPtr<gfx::CMaterial>(made.Get()));
        made.Get()->mCallback = gfx::CMaterial::TCallback(static_cast<gfx::CVisual*>(this), &gfx::CVisual::_SetDirty);
        made.Get()->mCallback();
        made.Get()->mDrawList = ids;
    }
    return !mMaterials.empty();
}

CFixedVisual::CFixedVisual(const GVec3<float>& lo, const GVec3<float>& hi) : CVisual(nullptr) {
    mBox[0] = lo;
    mBox[1] = hi;
    mSphere = gfx::TBoundingSphere<float>((lo + hi) * 0.5f, Length(hi - lo) * 0.5f);
}

CFixedVisual::TName CFixedVisual::GetType() const { return TName("visFixed"); }

void RegisterMeshVisual(gfx::CManager& manager) {
    manager.RegisterVisualFactory(gfx::Id(gfx::gid_visStd),
                                  gfx::CManager::TVisualCreate(&gFactory, &TMeshVisualFactory::Create),
                                  gfx::CManager::TVisualDelete(&gFactory, &TMeshVisualFactory::Delete));
}

int LiveMeshVisuals() { return gLiveMeshVisuals; }

const gfx::CSpatialMgr::TQueryInfo (&kCullTable)[gfx::CSpatialMgr::kNumTypes] = gfx::CCullPhase::kQuery;

void DrawVisible(const gfx::CSpatialMgr& index, gal::CRenderTargetBase& target, const std::vector<galPass>& passes,
                 std::vector<const gfx::CScnFrame*>& frames, std::vector<gfx::CScnObj*>& objects) {
    frames.clear();
    objects.clear();
    index.Query(kCullTable, frames, gfx::TFrustum(target.GetWorld2View()));
    for (const gfx::CScnFrame* frame : frames) {
        if (frame->mType == gfx::CScnFrame::eObject) {
            objects.push_back(static_cast<gfx::CScnObj*>(const_cast<gfx::CScnFrame*>(frame)));
        }
    }
    for (const galPass& pass : passes) {
        if (!target.BeginBlock(pass)) continue;
        gfx::CScnObj::Commit(objects.data(), objects.data() + objects.size(), pass, &target,
                             gfx::CScnObj::TBatchIdSource());
        target.EndBlock();
    }
}

}  // namespace gfxtest
