// The 7 x 7 table of overlap and contact functions per ordered pair of shape
// types (index typeA * 7 + typeB). Pairs are tested with the smaller type
// first; a swapped contact is mirrored so that the manifold always describes
// A against B. Init must run once before any use (phyAPI::Init does). The
// ground-mesh adapters share static face lists: not reentrant.
#pragma once

#include <cstdint>

#include "phy/shapes/Shapes.h"

namespace vdl {
namespace phy {

using TOverlapFunc = bool (*)(const IShape*, const col::TMat34&, const IShape*, const col::TMat34&, col::TPairCache*);
using TContactFunc = bool (*)(const IShape*, const col::TMat34&, const IShape*, const col::TMat34&,
                              col::TContactManifold&, col::TPairCache*);

struct SPairwiseTestDispatcher {
    struct TEntry {
        TOverlapFunc mOverlap;
        TContactFunc mContact;
    };
    static TEntry mTable[IShape::kNumTypes * IShape::kNumTypes];

    static void Init();
    static const TEntry* Lookup(IShape::EType a, IShape::EType b) { return &mTable[a * IShape::kNumTypes + b]; }
    static bool Overlap(const IShape* a, const col::TMat34& ta, const IShape* b, const col::TMat34& tb,
                        col::TPairCache* cache);
    // The manifold is valid only on true; callers clear its point count first.
    static bool Contact(const IShape* a, const col::TMat34& ta, const IShape* b, const col::TMat34& tb,
                        col::TContactManifold& m, col::TPairCache* cache);
};

// A primitive or convex mesh against listed faces of a ground mesh (the
// mesh's transform is not read).
bool ContactSubMesh(const TShapeSphere* a, const col::TMat34& ta, const TShapeGroundTriMesh* mesh,
                    const col::TMat34& tm, const uint16_t* faces, unsigned count, col::TContactManifold& m,
                    col::TPairCache* cache);
bool ContactSubMesh(const TShapeCapsule* a, const col::TMat34& ta, const TShapeGroundTriMesh* mesh,
                    const col::TMat34& tm, const uint16_t* faces, unsigned count, col::TContactManifold& m,
                    col::TPairCache* cache);
bool ContactSubMesh(const TShapeBox* a, const col::TMat34& ta, const TShapeGroundTriMesh* mesh, const col::TMat34& tm,
                    const uint16_t* faces, unsigned count, col::TContactManifold& m, col::TPairCache* cache);
bool ContactSubMesh(const TShapeConvexTriMesh* a, const col::TMat34& ta, const TShapeGroundTriMesh* mesh,
                    const col::TMat34& tm, const uint16_t* faces, unsigned count, col::TContactManifold& m,
                    col::TPairCache* cache);
bool OverlapSubMesh(const TShapeSphere* a, const col::TMat34& ta, const TShapeGroundTriMesh* mesh,
                    const col::TMat34& tm, const uint16_t* faces, unsigned count);
bool OverlapSubMesh(const TShapeCapsule* a, const col::TMat34& ta, const TShapeGroundTriMesh* mesh,
                    const col::TMat34& tm, const uint16_t* faces, unsigned count);
bool OverlapSubMesh(const TShapeBox* a, const col::TMat34& ta, const TShapeGroundTriMesh* mesh, const col::TMat34& tm,
                    const uint16_t* faces, unsigned count);

}  // namespace phy
}  // namespace vdl
