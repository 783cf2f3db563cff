// Vertex layouts (CGeometryInfo) and the meshes that hold them (CGeometry).
//
// A geometry info either references arrays its creator keeps alive (dynamic
// geometry, re-pointed with UpdateComponents) or owns one interleaved vertex
// block with a padded stride (a multiple of 32 bytes) and one 16-bit index
// list, into which data are appended and converted to its own format. Meshes
// read from resources own their data in the float format; those of equal
// layout without weights share one geometry info through the render manager,
// each owning a run of its subsets.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefPtr.h"
#include "dtl/any_ptr.h"
#include "gal/CResource.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace gal {

namespace Geometry {

enum EPrimitiveType : uint32_t { PRIMITIVE_TRIANGLES = 0, PRIMITIVE_LINES = 1, PRIMITIVE_POINTS = 2 };
// Element forms of the components: floats, or fixed point (16 fraction bits
// for positions, 13 for normals and texture coordinates, 7 for weights).
enum EFormat : uint32_t { FORMAT_FLOAT = 0, FORMAT_FIXED = 1, FORMAT_DEFAULT = FORMAT_FLOAT };

// Component kinds: bit n is slot n of the component table.
enum ESemantic : uint32_t {
    SEM_INDICES = 1,
    SEM_POSITION = 2,
    SEM_NORMAL = 4,
    SEM_TANGENT = 8,
    SEM_BITANGENT = 16,
    SEM_COLOR0 = 32,
    SEM_TEXUV0 = 64,
    SEM_TEXUV1 = 128,
    SEM_BONE = 256,
    SEM_WEIGHT = 512,
    SEM_SKINROT = 1024,
    SEM_END = 2048,  // ends a component list; kind of an empty slot
};

constexpr uint32_t kSlotCount = 11;

// One component or list entry: `end` lies one stride past the last element.
struct TComponent {
    uint32_t mSemantic;
    dtl::TTypeId mType;
    const void* mBegin;
    const void* mEnd;
    uint32_t mStride;

    // (end - begin) / stride; 0 for an empty or malformed range.
    uint32_t Count() const;
};

// Bytes of one element of kind bit `bit` (1..10) in a format; 0 for none.
uint32_t ElementSize(uint32_t bit, EFormat format);
// Element type id of kind bit `bit` in a format; null for none.
dtl::TTypeId ElementType(uint32_t bit, EFormat format);
// Unpadded vertex stride of a component mask (positions always counted); 0
// for a format other than float or fixed.
uint32_t VertexStride(uint32_t mask, EFormat format);
// Byte offset of kind bit `bit` within a vertex of the own layout.
uint32_t LayoutOffset(uint32_t mask, EFormat format, uint32_t bit);

}  // namespace Geometry

class CGeometryInfo : public dtl::CRefCount {
public:
    // Weights mark an info that is never shared.
    static constexpr uint32_t kNeverShared = Geometry::SEM_WEIGHT;
    // Index values are 16-bit.
    static constexpr uint32_t kMaxVertices = 65536;

    struct CSubSet {
        TResName mName;  // material id; the null name when not read from a resource
        uint32_t mIndexBegin = 0;
        uint32_t mIndexEnd = 0;
        uint32_t mVertexBegin = 0;
        uint32_t mVertexEnd = 0;
        std::vector<uint8_t> mPalette;  // bone number b means matrix mPalette[b]; empty: direct
    };

    // The OpenGL ES form, from the engine allocator.
    static dtl::CRefPtr<CGeometryInfo> Create(uint32_t mask, Geometry::EPrimitiveType primitive,
                                              Geometry::EFormat format);

    explicit CGeometryInfo(uint32_t mask = 0, Geometry::EPrimitiveType primitive = Geometry::PRIMITIVE_TRIANGLES,
                           Geometry::EFormat format = Geometry::FORMAT_FLOAT);
    ~CGeometryInfo() override;

    // Replaces the contents by a component list ended by SEM_END (null: empty).
    // Without `append` the slots reference the list's arrays; with it the data
    // are copied into the own block in the float format. False only when the
    // copy would pass the 16-bit index range.
    bool Init(Geometry::EPrimitiveType primitive, const Geometry::TComponent* list, Geometry::EFormat format,
              bool append);
    // Reads a mesh resource (Format, VertexFormat, Indices, Vertices, Subsets).
    // False, leaving the info empty, for a resource that fails ValidateResource.
    bool Init(const res::CResLock& mesh);
    // Checks a mesh resource before anything is read from it: the vertex
    // stride covers the components, every index lies below the vertex count
    // and every subset range lies inside the lists.
    static bool ValidateResource(const res::CResLock& mesh);
    // Re-points slots at new arrays of kinds already in the mask and recounts;
    // false at the first entry of another kind.
    bool UpdateComponents(const Geometry::TComponent* list);
    // Appends another info with its subsets; false (nothing changed) for
    // another mask or primitive type, an info that references outside arrays,
    // or more than kMaxVertices vertices in all.
    bool Append(const CGeometryInfo& other);
    // Appends raw data given as a component table (slot n of kind 1 << n) in
    // `source` format; same refusals as Append.
    bool _Append(const Geometry::TComponent* table, Geometry::EFormat source, uint32_t indices, uint32_t vertices);
    // For skinned geometry (bones and weights present): duplicates[v] is a
    // lower-numbered vertex at exactly the same position, or 0xFFFF.
    void _SearchDuplicates();
    // Recomputes mSkinMatrices (after subsets or palettes changed).
    void ComputeSkinMatrices();
    uint32_t _MemSize() const;
    // Called after every change of contents.
    virtual bool _UpdateBuffers() { return true; }

    const Geometry::TComponent& Slot(uint32_t bit) const { return mComponents[bit]; }
    const uint16_t* GetDuplicates() const { return mDuplicates.empty() ? nullptr : mDuplicates.data(); }

    uint32_t mIndexCount = 0;
    uint32_t mVertexCount = 0;
    Geometry::EFormat mFormat;
    // Names the contents: a value of one process-wide count, drawn at
    // construction and at every change of contents (never 0), so that two
    // infos of one value hold the same slots (a copy shares its original's
    // until either changes).
    uint32_t mVersion;
    uint32_t mPaddedStride = 0;
    uint32_t mVertexStride = 0;
    std::vector<uint16_t> mIndexData;
    std::vector<uint8_t> mVertexData;
    std::vector<CSubSet> mSubsets;
    std::vector<uint16_t> mDuplicates;
    uint32_t mMask;  // component mask (indices excluded unless present)
    // Bone matrices that skinning this layout selects (highest matrix number
    // + 1, through the subsets' palettes); kBadSkin when a bone number lies
    // past its subset's palette. Recomputed on every change of contents.
    static constexpr uint32_t kBadSkin = 0xFFFFFFFFu;
    uint32_t mSkinMatrices = 0;
    Geometry::EPrimitiveType mPrimitive;
    Geometry::TComponent mComponents[Geometry::kSlotCount];

protected:
    void ComputeStrides();
    void SetSingleSubset();
    void Changed();
};

class CGeometry : public CResource {
public:
    struct TSkinPose {
        TResName mName;  // bone name
        float mTransform[12] = {};    // 3 x 4, by rows
        float mRotation[4] = {};      // quaternion x, y, z, w
        float mPosition[3] = {};
        uint16_t mPositionProperty = 0;
        uint16_t mRotationProperty = 0;
    };

    CGeometry(const TResName& name, CRenderAPI* api);
    ~CGeometry() override;

    // Back to the mesh pool of the render API's manager.
    void DeleteMe() override;
    // Drops the geometry info and the poses.
    void End() override;
    using CResource::Init;
    // Dynamic geometry over the caller's arrays (kept alive by the caller).
    bool Init(Geometry::EPrimitiveType primitive, const Geometry::TComponent* components, Geometry::EFormat format);
    // A mesh resource with its subsets and skeleton, shared through the
    // render manager when it has no weights. False for a resource that fails
    // validation (its geometry or a skeleton array shorter than Names).
    bool Init(const res::CResLock& mesh);

    // Position in the info's subset list of this mesh's first subset of that
    // material name, or -1.
    int FindSubSet(const TResName& name) const;

    const CGeometryInfo* GetInfo() const { return mInfo.Get(); }
    uint32_t GetSemanticMask() const { return mInfo ? mInfo->mMask : 0u; }

    dtl::CRefPtr<CGeometryInfo> mInfo;
    std::vector<TSkinPose> mSkinPoses;
    uint32_t mFirstSubset = 0;
    uint32_t mEndSubset = 0;
};

}  // namespace gal
}  // namespace vdl
