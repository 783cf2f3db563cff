// The dynamic visual ("visDyn"): textured, coloured quads or triangles whose
// vertices the owner writes at run time into arrays this visual owns, drawn
// with one "Texture" material. No factory makes it: owners derive from it and
// construct the derived object themselves, then call _initGeometry,
// _initMaterial, _addMaterial and, whenever the number drawn changes,
// _update. The geometry reads the arrays in place, so vertex data written
// between calls is drawn without a further call. Main thread only.
//
// Counts are 16-bit: at most kMaxQuads quads or kMaxTriangles triangles.
// _initGeometry and _update refuse larger counts (a notify report; nothing
// drawn changes).
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "gfx/CVisual.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace dtl {
class any;
}
namespace gal {
class CResource;
class CTextureBase;
}  // namespace gal
namespace gfx {

class CVisualDyn : public CVisual {
public:
    // 24 bytes, the layout the geometry's components describe.
    struct TVertex {
        float mPosition[3];
        float mUV[2];
        uint8_t mColor[4];
    };
    static_assert(sizeof(TVertex) == 24, "vertex layout is 24 bytes");

    static constexpr uint16_t kMaxQuads = 10922;      // 65,532 indices
    static constexpr uint16_t kMaxTriangles = 21845;  // 65,535 indices

    explicit CVisualDyn(CManager* manager);
    ~CVisualDyn() override;

    TName GetType() const override;
    const gal::CGeometry* GetGeometry() const override { return mGeometry.Get(); }
    const GVec3<float>* GetBBox() const override { return mBox; }
    const TBoundingSphere<float>* GetBSphere() const override { return &mSphere; }

    // Allocates for `count` primitives, fills the default texture coordinates
    // (quads) and indices, and sets the wide default bound. False when the
    // count is zero or over the limit, or no geometry could be made.
    bool _initGeometry(uint16_t count, bool quads);
    // Grows the arrays (never shrinks them) and makes a new geometry over
    // their whole capacities. True with a geometry and both capacities set.
    bool _allocGeometry(uint16_t vertexCount, uint16_t indexCount);
    // Generator of the geometry (also after a context rebuild).
    bool _RegenerateGeometry(gal::CResource* geometry, const dtl::any& argument);
    // A "Texture" material with the texture in every texture parameter and
    // BlendMode "Additive" or "Modulate"; empty when none can be made.
    dtl::CRefPtr<CMaterial> _initMaterial(const dtl::CRefPtrConst<gal::CTextureBase>& texture, bool additive);
    // Appends the material, makes it mark this visual dirty and draw the
    // geometry's one subset. Needs the geometry. True.
    bool _addMaterial(const TName& name, const dtl::CRefPtr<CMaterial>& material);
    // Number of primitives drawn (kept when zero, over the capacity or over
    // the limit) and the bounds: box grown by 0.1, sphere from the given box
    // with the largest half extent as radius. Marks the visual dirty.
    void _update(const GVec3<float>& min, const GVec3<float>& max, uint16_t count);

    TVertex* Vertices() const { return mVertices; }
    const uint16_t* Indices() const { return mIndices; }
    uint16_t VertexCapacity() const { return mVertexCapacity; }
    uint16_t IndexCapacity() const { return mIndexCapacity; }
    bool Quads() const { return mQuads; }

protected:
    TBoundingSphere<float> mSphere;
    GVec3<float> mBox[2];
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    TVertex* mVertices;
    uint16_t* mIndices;
    uint16_t mVertexCapacity;
    uint16_t mIndexCapacity;
    bool mQuads;

private:
    // Re-points the geometry's components at `vertices` and `indices`
    // elements of the arrays.
    void PointComponents(uint32_t vertices, uint32_t indices, bool init, gal::CGeometry* geometry);

    // What the last re-pointing of _update wrote: the info, the version it
    // left (every change of the info's contents draws a new one), the counts
    // and the arrays. An _update that would write the same into an info still
    // at that version leaves it alone.
    struct TPointed {
        const void* mInfo = nullptr;
        uint32_t mVersion = 0;
        uint32_t mVertices = 0, mIndices = 0;
        const void* mVertexArray = nullptr;
        const void* mIndexArray = nullptr;
    };
    TPointed mPointed;
};

}  // namespace gfx
}  // namespace vdl
