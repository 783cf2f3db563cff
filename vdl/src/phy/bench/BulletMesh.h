// A collision-mesh descriptor as Bullet's BVH triangle mesh, for the
// benchmarks' side-by-side anchors. Owns the arrays Bullet points into.
#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "phy/res/CTriMesh_Descriptor.h"

namespace phybench {

struct BulletMesh {
    std::vector<float> positions;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::unique_ptr<btBvhTriangleMeshShape> shape;

    void Build(const vdl::phy::CTriMesh_Descriptor& desc) {
        for (uint32_t v = 0; v < desc.mNumVertices; ++v) {
            const auto& p = desc.VertexPos(v);
            positions.insert(positions.end(), {p.x, p.y, p.z});
        }
        for (uint32_t f = 0; f < desc.mNumFaces; ++f) {
            for (int k = 0; k < 3; ++k) indices.push_back(int(desc.mFaces[f].mVertex[k]));
        }
        triangles = std::make_unique<btTriangleIndexVertexArray>(int(desc.mNumFaces), indices.data(), 3 * int(sizeof(int)),
                                                                 int(desc.mNumVertices), positions.data(),
                                                                 3 * int(sizeof(float)));
        shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true, true);
    }
};

}  // namespace phybench
