/*
 * Draws triangles or quads whose vertices the owner rewrites while the geometry object stays the
 * same. _initGeometry sizes the vertex and index arrays, creates the geometry that reads them and
 * fills in the indices; the owner then writes vertices and calls _update with bounds and a
 * primitive count. _initMaterial builds a textured material and _addMaterial ties it to the visual
 * and to the geometry held at that moment, so the geometry has to be initialised first. The
 * geometry points straight into the arrays, which must therefore outlive it.
 */
#include "gfx/CVisualDyn.h"

#include <algorithm>

#include "dtl/any.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/gfxGID.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "numeric/GVec4.h"
#include "res/CResRef.h"
#include "sal/display/GVec2.h"

#include <cstring>

namespace vdl {
namespace gfx {

namespace {

constexpr int kDynamicArrayMemory = 2;
const CVisual::TName kDynamicGeometryName("CVisualDyn");
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

// Arrays are one engine block: a 32-bit element count, then the elements,
// zeroed: a draw before the owner fills every element (a particle system's
// first frame) sees degenerate primitives, never what the heap held.
template <class T>
T* AllocCounted(uint32_t count) {
    // Callers pass 16-bit counts, so the sum cannot overflow: 65535 vertices of 24 bytes plus the
    // count come to 1572844.
    const uint32_t bytes = uint32_t(sizeof(T)) * count + 4u;
    void* block = krt::mem::Alloc(bytes, kDynamicArrayMemory);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, bytes);
    *static_cast<uint32_t*>(block) = count;
    // The result points 4 bytes into the block, so it must be released through FreeCounted, and T
    // may not need more than 4-byte alignment.
    return reinterpret_cast<T*>(static_cast<uint8_t*>(block) + 4);
}

// Steps back over the count to the address the allocator returned. The caller's pointer is cleared
// through the reference, so a second call does nothing.
template <class T>
void FreeCounted(T*& elements) {
    if (elements != nullptr) krt::mem::Free(reinterpret_cast<uint8_t*>(elements) - 4);
    elements = nullptr;
}

// Gives null when the manager or a link on the way to the render manager is absent, which callers
// have to check.
gal::CRenderManager* RenderManagerOf(CManager* manager) {
    if (manager == nullptr || manager->GetAPI() == nullptr || manager->GetAPI()->GetRenderAPI() == nullptr) {
        return nullptr;
    }
    return manager->GetAPI()->GetRenderAPI()->GetRenderManager();
}

// Vertices and indices `count` primitives need, 0 when over the 16-bit limit.
void PrimitiveCounts(bool quads, uint32_t count, uint32_t& vertices, uint32_t& indices) {
    // _initGeometry narrows both results to 16 bits, so the limits must keep the larger one in
    // range; for quads that is the index count, and 10922 * 6 = 65532 is the last that fits. A
    // count of 0 also yields zeros, so callers test the count to tell it from an excess.
    const uint32_t limit = quads ? CVisualDyn::kMaxQuads : CVisualDyn::kMaxTriangles;
    if (count > limit) {
        vertices = indices = 0;
        return;
    }
    vertices = (quads ? 4u : 3u) * count;
    indices = (quads ? 6u : 3u) * count;
}

// A parameter write: private instance first, the change callback, the marks.
template <class T>
void WriteParam(CMaterial& material, int32_t index, const T& value) {
    void* slot = material.BeginChange(index, CPropTypeBuilder<T>::Type());
    if (slot != nullptr) PropValueOps<T>::Assign(slot, &value);
}

}  // namespace

CVisualDyn::CVisualDyn(CManager* manager)
    : CVisual(manager),
      mSphere(),
      mBox(),
      mVertices(nullptr),
      mIndices(nullptr),
      mVertexCapacity(0),
      mIndexCapacity(0),
      mQuads(false) {}

CVisualDyn::~CVisualDyn() {
    // Materials first: their change callbacks point at this visual. The
    // geometry goes before the arrays it reads.
    ReleaseMaterials();
    mGeometry = nullptr;
    FreeCounted(mIndices);
    FreeCounted(mVertices);
    mVertexCapacity = 0;
    mIndexCapacity = 0;
}

CVisual::TName CVisualDyn::GetType() const { return Id(gid_visDyn); }

// Describes one interleaved array of 24-byte vertices: position at byte 0, texture coordinates at
// 12, colour at 20. Each end pointer carries the same offset as its start, so every component
// spans the same number of strides. The first description goes through Init, later ones only
// update the existing info. A change to the vertex layout must be matched in these offsets.
void CVisualDyn::PointComponents(uint32_t vertices, uint32_t indices, bool init, gal::CGeometry* geometry) {
    const char* base = reinterpret_cast<const char*>(mVertices);
    const char* end = reinterpret_cast<const char*>(mVertices + vertices);
    const gal::Geometry::TComponent list[] = {
        {gal::Geometry::SEM_INDICES, dtl::TypeId<uint16_t>(), mIndices, mIndices + indices, 2},
        {gal::Geometry::SEM_POSITION, dtl::TypeId<GVec3<float>>(), base, end, 24},
        {gal::Geometry::SEM_TEXUV0, dtl::TypeId<GVec2<float>>(), base + 12, end + 12, 24},
        {gal::Geometry::SEM_COLOR0, dtl::TypeId<GVec4<unsigned char>>(), base + 20, end + 20, 24},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    if (init) {
        geometry->Init(gal::Geometry::PRIMITIVE_TRIANGLES, list, gal::Geometry::FORMAT_FLOAT);
    } else if (geometry->mInfo.Get() != nullptr) {
        geometry->mInfo->UpdateComponents(list);
    }
}

// Called by the render manager to fill the geometry it creates. It describes the full capacity,
// since the number of primitives to draw is not known until _update.
bool CVisualDyn::_RegenerateGeometry(gal::CResource* geometry, const dtl::any&) {
    if (geometry == nullptr) return false;
    PointComponents(mVertexCapacity, mIndexCapacity, true, static_cast<gal::CGeometry*>(geometry));
    return true;
}

bool CVisualDyn::_allocGeometry(uint16_t vertexCount, uint16_t indexCount) {
    // The arrays only grow; a smaller request keeps the larger block. Growing discards the old
    // contents, and the capacity is zeroed first so that a failed allocation leaves a null pointer
    // with capacity 0.
    if (mVertexCapacity < vertexCount) {
        FreeCounted(mVertices);
        mVertexCapacity = 0;
        mVertices = AllocCounted<TVertex>(vertexCount);
        if (mVertices != nullptr) mVertexCapacity = vertexCount;
    }
    if (mIndexCapacity < indexCount) {
        FreeCounted(mIndices);
        mIndexCapacity = 0;
        mIndices = AllocCounted<uint16_t>(indexCount);
        if (mIndices != nullptr) mIndexCapacity = indexCount;
    }
    gal::CRenderManager* render = RenderManagerOf(mManager);
    // Made at once (the generator describes the arrays to it) before the
    // previous geometry goes.
    dtl::CRefPtr<gal::CGeometry> made;
    if (render != nullptr) {
        made = render->CreateGeometry(kDynamicGeometryName, gal::TReloadFn(this, &CVisualDyn::_RegenerateGeometry),
                                      dtl::any(this), true);
    }
    mGeometry = made;
    // Capacities are tested as well as the geometry, so a first call with a count of 0 reports
    // failure.
    return mGeometry.Get() != nullptr && mVertexCapacity != 0 && mIndexCapacity != 0;
}

bool CVisualDyn::_initGeometry(uint16_t count, bool quads) {
    uint32_t vertices = 0, indices = 0;
    PrimitiveCounts(quads, count, vertices, indices);
    // Leaves before anything is changed, so a refused count keeps the previous arrays, geometry
    // and primitive kind.
    if (vertices == 0 && count != 0) {
        VDL_NOTIFY(krt::dbg::LIB_GFX, "CVisualDyn: %u primitives pass the 16-bit indices (at most %u %s)",
                   unsigned(count), unsigned(quads ? kMaxQuads : kMaxTriangles), quads ? "quads" : "triangles");
        return false;
    }
    // _update reads this to turn its count into vertices and indices, so it must be set before the
    // call at the end.
    mQuads = quads;
    const bool made = _allocGeometry(uint16_t(vertices), uint16_t(indices));
    if (made && quads) {
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t b = 4 * k;
            // Texture coordinates are the same for every quad and are written once here, leaving
            // position and colour to the owner. Corners 0 and 1 have v = 1, corners 2 and 3 have v
            // = 0, which fixes the order in which the owner must place them.
            static const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            for (uint32_t v = 0; v < 4; ++v) {
                mVertices[b + v].mUV[0] = uv[v][0];
                mVertices[b + v].mUV[1] = uv[v][1];
            }
            // The two triangles share the diagonal and wind the same way. Quad 1 starts at vertex
            // 4 and gets 4, 5, 6 and 5, 7, 6.
            const uint16_t quad[6] = {uint16_t(b), uint16_t(b + 1), uint16_t(b + 2),
                                      uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
            std::copy(quad, quad + 6, mIndices + 6 * k);
        }
    } else if (made) {
        // Triangles share no vertices, so each index is its own position.
        for (uint32_t i = 0; i < indices; ++i) mIndices[i] = uint16_t(i);
    }
    // Sets wide bounds until the owner supplies real ones. The count of 0 skips the re-pointing,
    // so the geometry keeps the full-capacity description from its creation.
    _update(GVec3<float>(-1000.0f, -1000.0f, -1000.0f), GVec3<float>(1000.0f, 1000.0f, 1000.0f), 0);
    return made;
}

void CVisualDyn::_update(const GVec3<float>& min, const GVec3<float>& max, uint16_t count) {
    uint32_t vertices = 0, indices = 0;
    PrimitiveCounts(mQuads, count, vertices, indices);
    if (vertices == 0 && count != 0) {
        VDL_NOTIFY(krt::dbg::LIB_GFX, "CVisualDyn: %u primitives pass the 16-bit indices; the drawn count stays",
                   unsigned(count));
    }
    // When the count is 0, exceeds the capacity or there is no geometry, the described range stays
    // as it was; the bounds and the dirty mark below are still updated.
    if (vertices != 0 && indices != 0 && vertices <= mVertexCapacity && indices <= mIndexCapacity &&
        mGeometry.Get() != nullptr) {
        const gal::CGeometryInfo* info = mGeometry->mInfo.Get();
        // A steady count re-points nothing: the slots already hold these
        // arrays and counts, and no one changed the info since.
        const bool same = info != nullptr && info == mPointed.mInfo && info->mVersion == mPointed.mVersion &&
                          vertices == mPointed.mVertices && indices == mPointed.mIndices &&
                          mVertices == mPointed.mVertexArray && mIndices == mPointed.mIndexArray;
        if (!same) {
            PointComponents(vertices, indices, false, mGeometry.Get());
            // Cleared first so that a geometry without info never matches on the next call. The
            // version is read after the update so that it includes any change the update itself
            // made.
            mPointed = TPointed();
            if (info != nullptr) {
                mPointed.mInfo = info;
                mPointed.mVersion = info->mVersion;
                mPointed.mVertices = vertices;
                mPointed.mIndices = indices;
                mPointed.mVertexArray = mVertices;
                mPointed.mIndexArray = mIndices;
            }
        }
    }
    // The margin gives flat contents some thickness: particles all at z = 5 get a box from 4.9 to
    // 5.1.
    const GVec3<float> grow(0.1f, 0.1f, 0.1f);
    mBox[0] = min - grow;
    mBox[1] = max + grow;
    const GVec3<float> half = (max - min) * 0.5f;
    mSphere = TBoundingSphere<float>((min + max) * 0.5f, std::max(half.x, std::max(half.y, half.z)));
    _SetDirty();
}

// Returns an empty reference when the render manager, shader or material is unavailable. The
// texture goes into every parameter of texture type, found by type and not by name.
dtl::CRefPtr<CMaterial> CVisualDyn::_initMaterial(const TTextureRef& texture, bool additive) {
    gal::CRenderManager* render = RenderManagerOf(mManager);
    if (render == nullptr) return dtl::CRefPtr<CMaterial>();
    const dtl::CRefPtrConst<gal::CShader>& shader = render->GetShader(gal::gid_Texture);
    if (shader.Get() == nullptr) return dtl::CRefPtr<CMaterial>();
    const gfxMaterial made = mManager->CreateMaterial(shader, res::CResRef(), nullptr);
    dtl::CRefPtr<CMaterial> material(made.Get());
    if (!material) return material;
    const int32_t blend = material->Find(PropDefOf<TName>(Id(gid_BlendMode)));
    if (blend >= 0) WriteParam(*material, blend, additive ? Id(gid_Additive) : Id(gid_Modulate));
    const gal::CShaderInstance* instance = material->GetInstance();
    const uint32_t params = instance != nullptr ? instance->mParams.GetSize() : 0u;
    for (uint32_t i = 0; i < params; ++i) {
        // The instance is fetched again on each pass because WriteParam may have given the
        // material a private one, leaving the pointer read before the loop out of date.
        if (material->GetInstance()->mParams.GetType(i) == CPropTypeBuilder<TTextureRef>::Type()) {
            WriteParam(*material, int32_t(i), texture);
        }
    }
    return material;
}

bool CVisualDyn::_addMaterial(const TName& name, const dtl::CRefPtr<CMaterial>& material) {
    // An empty material counts as success, so the result of _initMaterial can be passed on
    // unchecked.
    if (!material) return true;
    mMaterials.emplace_back(name, material);
    // The callback holds a plain pointer to this visual, which is why the destructor releases the
    // materials first. Calling it once by hand marks the visual dirty for the new material.
    material->mCallback = CMaterial::TCallback(static_cast<CVisual*>(this), &CVisual::_SetDirty);
    material->mCallback();
    // The reference type is spelled out because WriteParam derives the property type from its
    // argument, and a non-const reference would name a different type.
    WriteParam(*material, 0, dtl::CRefPtrConst<gal::CGeometry>(mGeometry.Get()));
    material->mDrawList.push_back(0);
    return true;
}

}  // namespace gfx
}  // namespace vdl
