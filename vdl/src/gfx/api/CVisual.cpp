#include "gfx/CVisual.h"

#include <functional>

#include "anm/anmTypes.h"
#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gfx/CManager.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/bvutils.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gfx {

namespace {

using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;

}  // namespace

const gal::CGeometry* CVisual::BoundGeometry(const gal::CShaderInstance& instance) {
    const CPropTableConst& table = instance.mParams;
    const ptable* params = table.GetTable();
    if (params == nullptr || params->size() == 0 || params->get_type(0) != CPropTypeBuilder<TGeometryRef>::Type()) {
        return nullptr;
    }
    // The type is stored directly, so the value is its slot: GetValuePtr
    // would look the type up again.
    return static_cast<const TGeometryRef*>(params->slot(0))->Get();
}

CVisual::CVisual(CManager* manager)
    : mManager(manager), mFlags(4), mPasses(0), mDirty(true), mOwner(nullptr) {}

void CVisual::DeleteMe() {
    if (mManager != nullptr) mManager->DeleteVisual(this);
}

bool CVisual::Update(float) {
    if (!mDirty) return true;
    mPasses = 0;
    for (const TMaterialEntry& entry : mMaterials) {
        const CMaterial* material = entry.second.Get();
        if (material == nullptr || material->GetInstance() == nullptr) continue;
        gal::CShaderInstance* instance = const_cast<gal::CShaderInstance*>(material->GetInstance());
        if (instance->mDirty) instance->_Update(false);
        mPasses |= instance->mPassMask;
    }
    mDirty = false;
    return true;
}

void CVisual::Commit(gal::CRenderTargetBase*) {}

uint32_t AddPropsGroup(CPropRange& range, const CVisual::TName& name, const std::function<void()>& add) {
    const uint32_t header = range.AddValue<anmPropsGroup>(name, anmPropsGroup());
    if (header == CPropRange::INVALID_PROPERTY) return header;
    const uint32_t before = range.GetTable().GetSize();
    add();
    anmPropsGroup group;
    group.count = range.GetTable().GetSize() - before;
    range.GetTable().SetValue<anmPropsGroup>(header, group);
    return header;
}

void CVisual::AddAnimProps(CPropRange& range) {
    for (const TMaterialEntry& entry : mMaterials) {
        CMaterial* material = entry.second.Get();
        if (material == nullptr) continue;
        AddPropsGroup(range, entry.first, [&] { material->AddAnimProps(range); });
    }
}

void CVisual::ExportDbgInfo(CPropTable& table) {
    for (const TMaterialEntry& entry : mMaterials) {
        const gal::CShaderInstance* instance = entry.second ? entry.second->GetInstance() : nullptr;
        if (instance == nullptr) continue;
        const CPropTable& params = instance->mParams;
        for (uint32_t i = 0, count = params.GetSize(); i < count; ++i) {
            const uint32_t at = table.Insert(table.GetSize(), params.GetDef(i), params.GetValuePtr(i));
            if (at != CPropTable::INVALID_PROPERTY) table.SetModified(at, false);
        }
    }
}

void CVisual::Disown(CMaterial& material) {
    if (material.mCallback == CMaterial::TCallback(this, &CVisual::_SetDirty)) {
        material.mCallback = CMaterial::TCallback();
    }
}

void CVisual::SyncDbgInfo(CPropTable& table) {
    uint32_t k = 0;
    for (const TMaterialEntry& entry : mMaterials) {
        CMaterial* material = entry.second.Get();
        const gal::CShaderInstance* instance = material != nullptr ? material->GetInstance() : nullptr;
        if (instance == nullptr) continue;
        for (uint32_t i = 0, count = instance->mParams.GetSize(); i < count && k < table.GetSize(); ++i, ++k) {
            const CPropType* type = instance->mParams.GetType(i);
            if (table.GetType(k) != type) continue;  // a table from another visual: left alone
            void* value = material->BeginChange(int32_t(i), type);  // private copy, callback, marks
            void* shown = const_cast<void*>(table.GetValuePtr(k));
            if (value == nullptr || shown == nullptr) continue;
            if (table.IsModified(k)) {
                type->Copy(value, shown);
                table.SetModified(k, false);
            } else {
                type->Copy(shown, value);
            }
            instance = material->GetInstance();
        }
    }
}

int CVisual::FindMaterial(const TName& name) const {
    for (size_t i = 0; i < mMaterials.size(); ++i) {
        if (mMaterials[i].first == name) return int(i);
    }
    return -1;
}

void CVisual::_SetDirty() {
    mDirty = true;
    if (mOwner == nullptr) return;
    MarkSpatialMoved(mOwner->mSpatialItem);
    mOwner->MarkStale();
}

bool CVisual::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const {
    bool hit = false;
    for (const TMaterialEntry& entry : mMaterials) {
        const CMaterial* material = entry.second.Get();
        if (material == nullptr || material->GetInstance() == nullptr) continue;
        const gal::CGeometry* geometry = BoundGeometry(*material->GetInstance());
        const gal::CGeometryInfo* info = geometry != nullptr ? geometry->GetInfo() : nullptr;
        if (info == nullptr) continue;
        const gal::Geometry::TComponent& positions = info->mComponents[1];
        const gal::Geometry::TComponent& indices = info->mComponents[0];
        if (positions.mType != dtl::TypeId<GVec3<float> >() || indices.mType != dtl::TypeId<uint16_t>()) continue;
        if (positions.mBegin == nullptr || indices.mBegin == nullptr) continue;
        const uint32_t vertexCount = positions.Count();
        const uint32_t indexCount = indices.Count();
        const char* const vertexBytes = static_cast<const char*>(positions.mBegin);
        const char* const indexBytes = static_cast<const char*>(indices.mBegin);
        auto vertex = [&](uint32_t i) {
            return *reinterpret_cast<const GVec3<float>*>(vertexBytes + size_t(i) * positions.mStride);
        };
        auto index = [&](uint32_t i) { return *reinterpret_cast<const uint16_t*>(indexBytes + size_t(i) * indices.mStride); };
        for (uint32_t id : material->mDrawList) {
            const uint64_t subsetIndex = uint64_t(geometry->mFirstSubset) + id;
            if (subsetIndex >= geometry->mEndSubset || subsetIndex >= info->mSubsets.size()) continue;
            const gal::CGeometryInfo::CSubSet& subset = info->mSubsets[size_t(subsetIndex)];
            const uint32_t end = subset.mIndexEnd < indexCount ? subset.mIndexEnd : indexCount;
            for (uint32_t k = subset.mIndexBegin; k + 3 <= end; k += 3) {
                const uint16_t a = index(k), b = index(k + 1), c = index(k + 2);
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
                float t = 0.0f;
                if (math::TestIntersection(origin, dir, vertex(a), vertex(b), vertex(c), t) && t < distance) {
                    distance = t;
                    hit = true;
                }
            }
        }
    }
    return hit;
}

}  // namespace gfx

gfxMaterial gfxVisual::GetMaterial(int index) const {
    if (!mVisual || index < 0 || size_t(index) >= mVisual->mMaterials.size()) return gfxMaterial();
    return gfxMaterial(mVisual->mMaterials[size_t(index)].second.Get());
}

}  // namespace vdl
