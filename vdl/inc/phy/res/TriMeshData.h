// Stored records of a physics mesh, read in place from a resource (all values
// little-endian). 0xFFFF in a neighbour or first-face field means "none".
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"

namespace vdl {
namespace phy {

// Edge classes (3 bits each).
enum EEdgeClass : uint16_t {
    eEdgeFlat = 0,
    eEdgeConvex = 1,
    eEdgeConcave = 2,
    eEdgeOpen = 4,
};

constexpr uint16_t kNoIndex = 0xFFFFu;

struct TVertexData {
    uint16_t mFirstFace;  // lowest face using the vertex, kNoIndex when unused
    uint16_t mEdgeClasses;
    GVec3<float> mPos;
    GVec3<float> mReserved;
};

struct TFaceData {
    uint16_t mVertex[3];     // counter-clockwise seen from the normal's side
    uint16_t mNeighbour[3];  // across v0->v1, v1->v2, v2->v0; kNoIndex when open
    uint16_t mEdgeClasses;   // 3 bits per edge, bits 9..11 their OR
    uint16_t mPad;
    GVec3<float> mNormal;
    float mD;  // n . p + d is the signed distance of p from the plane
};

static_assert(sizeof(TVertexData) == 28, "vertex records are 28 bytes");
static_assert(sizeof(TFaceData) == 32, "face records are 32 bytes");

}  // namespace phy
}  // namespace vdl
