#include "gfx/CVisualStd.h"

#include <algorithm>
#include <cstring>
#include <memory>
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

namespace {

using TKnownVisual = CManager::TKnownVisual;

// Sets the flag for the scope when `own`; the flag stays as it was otherwise.
struct TBusy {
    TBusy(bool& flag, bool own) : mFlag(own ? &flag : nullptr) {
        if (mFlag != nullptr) *mFlag = true;
    }
    ~TBusy() {
        if (mFlag != nullptr) *mFlag = false;
    }
    bool* mFlag;
};

// 1 + the largest position, counted in cells from `cell`, of the cells that
// its dictionaries' entries and its references reach from it (every cell a
// reading of the description may look at); 0 when one of them lies before
// it or at `limit` or beyond, or the walk takes more than kCells steps.
// Cells are read only at positions below `limit`.
uint32_t Extent(const res::CResData* cell, uint32_t limit) {
    constexpr uint32_t kMost = TKnownVisual::kCells;
    limit = std::min(limit, kMost);
    ptrdiff_t pending[kMost];
    uint32_t waiting = 0, steps = 0;
    ptrdiff_t last = 0;
    pending[waiting++] = 0;
    const auto inside = [limit](int64_t position) { return position >= 0 && position < int64_t(limit); };
    while (waiting > 0) {
        const ptrdiff_t position = pending[--waiting];
        if (++steps > kMost) return 0;
        last = std::max(last, position);
        const res::CResData& at = cell[position];
        if (at.Type() == res::eRef) {
            const int64_t target = int64_t(position) + at.Offset();
            if (!inside(target) || waiting == kMost) return 0;
            pending[waiting++] = ptrdiff_t(target);
        } else if (at.Type() == res::eDict) {
            const int64_t children = int64_t(position) + at.Offset();
            const uint32_t entries = at.Count();
            if (!inside(children) || !inside(children + 2 * int64_t(entries) - 1)) {
                if (entries != 0) return 0;
                continue;
            }
            for (uint32_t k = 0; k < entries; ++k) {
                // Keys are looked at, not into.
                last = std::max(last, ptrdiff_t(children + 2 * k));
                if (waiting == kMost) return 0;
                pending[waiting++] = ptrdiff_t(children + 2 * k + 1);
            }
        }
    }
    return uint32_t(last) + 1;
}

// The reading that Parse does of `desc`, kept for the next description when
// the last one read began with the same cells and its cells allow (a
// context, a bounded extent, identifier indices inside the context's table,
// no key of "Materials" that is read through the resource's text tables).
void Read(const res::CResLock& desc, TKnownVisual& reading) {
    const res::CResData* base = desc.GetCell();
    const auto position = [base](const res::CResLock& lock) {
        return lock.IsOk() ? lock.GetCell() - base : TKnownVisual::kNone;
    };
    reading.known = false;
    reading.mesh = position(desc(Id(gid_Mesh)));
    const res::CResLock materials = desc(Id(gid_Materials));
    const uint32_t count = materials.Type() == res::eDict ? materials.Size() : 0u;
    if (reading.entries.size() < count) reading.entries.resize(count);
    reading.entryCount = count;
    bool keepable = true;
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock key = materials.DictKey(i);
        TKnownVisual::TEntry& entry = reading.entries[i];
        if (const krt::HashString<krt::CHStrMgrNS>* name = key.PeekStrId()) {
            entry.name = *name;
        } else {
            keepable = keepable && key.Type() != res::eString && key.Type() != res::eFile;
            entry.name = key.AsStrId(CVisual::TName());
        }
        const res::CResLock material = materials.DictVal(i);
        const res::CResLock type = material(Id(gid_ShaderType));
        entry.type = position(type);
        entry.typeType = type.Type();
        const krt::HashString<krt::CHStrMgrNS>* typeId = type.PeekStrId();
        entry.typePresent = typeId != nullptr;
        if (typeId != nullptr) entry.typeId = *typeId;
        entry.params = position(material(Id(gid_ShaderParams)));
    }
    const res::CRes* res = desc.GetRes();
    const res::CResContext* context = res->mContext;
    if (!keepable || context == nullptr || res->mRoot == nullptr || base < res->mRoot ||
        base - res->mRoot >= ptrdiff_t(res->mCellCount)) {
        return;
    }
    const uint32_t room = res->mCellCount - uint32_t(base - res->mRoot);
    if (room < TKnownVisual::kPrefix) {
        reading.hasPrefix = false;
        return;
    }
    const bool again = reading.hasPrefix && std::memcmp(reading.prefix, base, sizeof reading.prefix) == 0;
    std::memcpy(reading.prefix, base, sizeof reading.prefix);
    reading.hasPrefix = true;
    if (!again) return;
    const uint32_t extent = Extent(base, room);
    if (extent == 0) return;
    std::memcpy(reading.cells, base, extent * sizeof(res::CResData));
    reading.extent = extent;
    uint32_t ids = 0;
    for (uint32_t k = 0; k < extent; ++k) {
        if (base[k].Type() != res::eId) continue;
        const uint32_t index = base[k].mValue;
        bool seen = false;
        for (uint32_t j = 0; j < ids; ++j) seen = seen || reading.ids[j].index == index;
        if (seen) continue;
        const krt::HashString<krt::CHStrMgrNS>* named = context->GetID(index);
        if (named == nullptr) return;
        if (reading.ids.size() == ids) reading.ids.emplace_back();
        TKnownVisual::TId& id = reading.ids[ids++];
        id.index = index;
        id.id = *named;
        id.item = named->GetItem();
    }
    reading.idCount = ids;
    reading.known = true;
}

// The kept reading serves `desc`: its first cells are the kept ones, inside
// its resource, and their identifier indices name the same identifiers.
bool Matches(const TKnownVisual& reading, const res::CResLock& desc) {
    if (!reading.known) return false;
    const res::CRes* res = desc.GetRes();
    const res::CResData* base = desc.GetCell();
    const res::CResContext* context = res->mContext;
    if (context == nullptr || res->mRoot == nullptr || base < res->mRoot) return false;
    const ptrdiff_t offset = base - res->mRoot;
    if (offset >= ptrdiff_t(res->mCellCount) || res->mCellCount - uint32_t(offset) < reading.extent) return false;
    if (std::memcmp(base, reading.cells, reading.extent * sizeof(res::CResData)) != 0) return false;
    const krt::HashString<krt::CHStrMgrNS>* const named = context->mIds.data();
    const uint32_t size = context->mIds.size();
    for (uint32_t j = 0; j < reading.idCount; ++j) {
        const TKnownVisual::TId& id = reading.ids[j];
        if (id.index >= size || named[id.index].GetItem() != id.item) return false;
    }
    return true;
}

}  // namespace

CVisualStd::CVisualStd() : CVisual(nullptr), mBox(), mSphere() {}

CVisualStd::~CVisualStd() {
    // Materials first: their change callbacks point at this visual.
    ReleaseMaterials();
    mGeometry = nullptr;
}

void CVisualStd::DeleteMe() {
    if (mManager != nullptr) Factory().visual_delete(this);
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

    // A description of the same cells as the last one reads as that one did.
    // A Parse inside another one (none is known to happen) reads on its own.
    const bool outer = !manager->mKnownVisualBusy;
    const std::unique_ptr<TKnownVisual> nested(outer ? nullptr : new TKnownVisual());
    TKnownVisual& reading = outer ? manager->mKnownVisual : *nested;
    if (!outer || !Matches(reading, desc)) Read(desc, reading);
    const TBusy busy(manager->mKnownVisualBusy, outer);
    const res::CRes* res = desc.GetRes();
    const res::CResData* base = desc.GetCell();
    const auto at = [res, base](ptrdiff_t position) {
        return position != TKnownVisual::kNone ? res::CResLock(res, base + position) : res::CResLock();
    };

    // Without a mesh file or its bounds nothing is read further.
    const res::CResLock mesh = at(reading.mesh);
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
    const gal::CGeometryInfo* info = mGeometry ? mGeometry->GetInfo() : nullptr;
    if (info == nullptr) return false;
    // Subsets past the layout's list are never named.
    const uint32_t first = mGeometry->mFirstSubset;
    const uint32_t end = std::min<uint32_t>(mGeometry->mEndSubset, uint32_t(info->mSubsets.size()));

    gal::CRenderAPI* renderAPI = manager->GetAPI() != nullptr ? manager->GetAPI()->GetRenderAPI() : nullptr;
    gal::CRenderManager* render = renderAPI != nullptr ? renderAPI->GetRenderManager() : nullptr;
    const uint32_t count = reading.entryCount;
    // Never more entries than the dictionary has; usually one per subset.
    mMaterials.reserve(std::min(count, end > first ? end - first : 0u));
    // The subsets a material draws: all of them for a single material, else
    // those of its name.
    const auto draws = [&](uint32_t k, const TName& name) { return count == 1 || info->mSubsets[k].mName == name; };
    for (uint32_t i = 0; i < count; ++i) {
        const TKnownVisual::TEntry& read = reading.entries[i];
        const TName& name = read.name;
        dtl::CRefPtrConst<gal::CShader> shader;
        if (read.typeType == res::eId && render != nullptr) {
            shader = read.typePresent ? render->FindShader(read.typeId) : render->FindShader(TName());
        }
        if (read.typeType == res::eFile) shader = manager->GetShader(at(read.type).AsFile(resFileId()));
        if (!shader) continue;
        uint32_t drawn = 0;
        for (uint32_t k = first; k < end; ++k) drawn += draws(k, name) ? 1u : 0u;
        if (drawn == 0) continue;
        const res::CResLock params = at(read.params);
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
