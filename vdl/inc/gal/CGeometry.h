// Meshes and the vertex layouts they share. This layer keeps a mesh's layout
// (component mask, format, primitive type, vertex count, duplicate list); the
// vertex data streams come with the geometry layout code.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/any_ptr.h"
#include "gal/CResource.h"

namespace vdl {
namespace gal {

namespace Geometry {

enum EPrimitiveType : uint32_t { PRIMITIVE_TRIANGLES = 0, PRIMITIVE_LINES = 1 };
enum EFormat : uint32_t { FORMAT_DEFAULT = 0 };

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
    SEM_END = 2048,  // ends a component list
};

struct TComponent {
    uint32_t mSemantic;
    dtl::TTypeId mType;
    const void* mBegin;
    const void* mEnd;
    uint32_t mStride;
};

}  // namespace Geometry

class CGeometryInfo : public dtl::CRefCount {
public:
    // Bit 0x200 marks an info that is never shared.
    static constexpr uint32_t kNeverShared = 0x200;

    CGeometryInfo() = default;
    ~CGeometryInfo() override;

    // Adds the other's vertices to this one.
    void Append(const CGeometryInfo& other) { mVertexCount += other.mVertexCount; }

    uint32_t mMask = 0;  // semantic bits of the components (indices excluded)
    Geometry::EFormat mFormat = Geometry::FORMAT_DEFAULT;
    Geometry::EPrimitiveType mPrimitive = Geometry::PRIMITIVE_TRIANGLES;
    uint32_t mVertexCount = 0;
    uint32_t mIndexCount = 0;
    uint16_t* mDuplicates = nullptr;  // one entry per vertex or null; pool 2, owned
};

class CGeometry : public CResource {
public:
    CGeometry(const TResName& name, CRenderAPI* api) : CResource(name, api) {}
    ~CGeometry() override;

    // Back to the mesh pool of the render API's manager.
    void DeleteMe() override;
    // Drops the geometry info.
    void End() override;
    using CResource::Init;
    // Builds the layout from a component list ended by SEM_END and shares it
    // through the render manager. False for a list without positions.
    bool Init(Geometry::EPrimitiveType primitive, const Geometry::TComponent* components, Geometry::EFormat format);

    const CGeometryInfo* GetInfo() const { return mInfo.Get(); }
    uint32_t GetSemanticMask() const { return mInfo ? mInfo->mMask : 0u; }

    dtl::CRefPtr<CGeometryInfo> mInfo;
};

}  // namespace gal
}  // namespace vdl
