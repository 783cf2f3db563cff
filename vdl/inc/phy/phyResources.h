// Physics resources by file id, and physics resources made in code.
//
// The loaders load a binary resource through the physics library's resource
// manager and return a reference on its root (empty when the file cannot be
// loaded or the library has no resource manager); the name states the
// caller's intent only.
//
// The procedural builders fill an editable builder, compile it under the key
// the readers expect ("phyCPS_Descriptor" or "phyMesh_Descriptor") and publish
// it as a new binary resource of the library's resource manager, numbered by
// sUniqueResourceId. The result holds one reference; it is empty without a
// resource manager or for arguments outside a builder's contract. Main thread
// only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace vdl {

namespace phy {
class CEditableCPSD;
}  // namespace phy

res::CResRef phyResLoad_Group(const resFileId& id);
res::CResRef phyResLoad_TriMesh(const resFileId& id);
res::CResRef phyResLoad_CPS(const resFileId& id);

// Serial number of the last published resource (0 before the first).
extern uint32_t sUniqueResourceId;

// A rope of n >= 2 particles from origin to origin + extent; fixedEnds 1 fixes
// the first particle, 2 or more both ends. Sets: neighbours, second neighbours.
res::CResRef phyBuildLineCPS(int numParticles, int fixedEnds, const GVec3<float>& origin, const GVec3<float>& extent,
                             float totalMass, float airDragCoeff, float rigidity, float particleRadius,
                             float neighbourIntensity, float secondNeighbourIntensity);
// A ball: the centre and the vertices of an icosahedron subdivided
// min(level, 4) times, on the sphere of `radius`. Sets: surface edges, spokes.
// The last two values are not read.
res::CResRef phyBuildSoftBallCPS(int level, int fixedCentre, float radius, float totalMass, float airDragCoeff,
                                 float rigidity, float particleRadius, float spokeIntensity, float surfaceIntensity,
                                 float unused0, float unused1);
// A cloth of rows x columns (each >= 2) particles on the parallelogram
// origin + s firstAxis + t secondAxis; fixedCorners fixes up to four corners.
// Sets: structural, shear, bend.
res::CResRef phyBuildRectangleCPS(int rows, int columns, int fixedCorners, const GVec3<float>& origin,
                                  const GVec3<float>& firstAxis, const GVec3<float>& secondAxis, float totalMass,
                                  float airDragCoeff, float rigidity, float particleRadius, float structuralIntensity,
                                  float shearIntensity, float bendIntensity);
res::CResRef phyBuildRandomConvexMesh(unsigned int count, const GVec3<float>& size);
res::CResRef phyBuildRandomGroundMesh(int nx, int ny, const GVec3<float>& size, float jitter, int passes,
                                      float smoothing);

// Standard constraint sets, appended after the builder's existing sets;
// called between BeginConstraintsDefinition and EndConstraintsDefinition.
// Particle (r, c) of a grid is definition index r * columns + c.
void AddCurveConstraints(phy::CEditableCPSD& builder, int numParticles);
void AddRectangularSurfaceConstraints(phy::CEditableCPSD& builder, int rows, int columns);

}  // namespace vdl
