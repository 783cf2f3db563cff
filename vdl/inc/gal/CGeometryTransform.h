// Per-primitive geometry transforms (CPU skinning). The render manager owns
// registered transforms and deletes them with their virtual destructor and
// krt::mem::Free.
#pragma once

namespace vdl {
namespace gal {

class CRenderManager;

class CGeometryTransform {
public:
    virtual ~CGeometryTransform() = default;
};

class CSkinningTransform : public CGeometryTransform {
public:
    ~CSkinningTransform() override = default;
};

// Creates the skinning transform in engine memory and registers it under
// gid_Skinning; the registration's result. A refused transform is deleted.
bool RegisterGeoTransforms(CRenderManager* manager);

}  // namespace gal
}  // namespace vdl
