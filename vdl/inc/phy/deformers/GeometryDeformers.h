// Geometry deformers: turn a particle system's positions into one pose per
// bone of a skinned mesh. A deformer points at its system's descriptor (not
// owned; the system outlives it). Main thread only.
#pragma once

#include "phy/CGeom.h"

namespace vdl {
namespace phy {

class CCPS_Descriptor;

class IGeometryDeformer {
public:
    virtual ~IGeometryDeformer() = default;
    // On entry poses[0] holds the root frame's world pose; writes the bone
    // poses. `positions` holds one position per particle.
    virtual void ComputeGD(TPosQuatPhy* poses, const col::TVec3* positions) const = 0;
};

// Turns `orientation`, whose x axis is `axis` (unit), by the least rotation
// in world axes that carries the axis onto the unit direction `dir`; nearly
// parallel or opposite directions give no turn or a half turn about world y.
numeric::TQuaternion<float> ShortestArcStep(const numeric::TQuaternion<float>& orientation, const col::TVec3& axis,
                                            const col::TVec3& dir);

// A rope: bone b on particle b, "num_bones" poses written at 0 .. B - 1.
class CCurveGD : public IGeometryDeformer {
public:
    explicit CCurveGD(const CCPS_Descriptor* descriptor) : mDescriptor(descriptor) {}
    void ComputeGD(TPosQuatPhy* poses, const col::TVec3* positions) const override;
    const CCPS_Descriptor* mDescriptor;
};

// A cloth of "num_branches" rows of "num_bones_per_branch" bones; row i's
// bones are the particles the external numbers 1 + i B + k name, and each
// pose is written at its particle's index. A row's first bone stays at its
// rest place under the root.
class CRectangularSurfaceGD : public IGeometryDeformer {
public:
    explicit CRectangularSurfaceGD(const CCPS_Descriptor* descriptor) : mDescriptor(descriptor) {}
    void ComputeGD(TPosQuatPhy* poses, const col::TVec3* positions) const override;
    const CCPS_Descriptor* mDescriptor;
};

}  // namespace phy
}  // namespace vdl
