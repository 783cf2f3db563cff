// The world's ground and boundary queries.
#include "phy/phyQueries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "phy/CMaterialManager.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {

namespace {

using TQueryVec = GVec3<float>;

// A list that keeps its first 64 entries in place and the rest on the heap.
template <class T>
class TSmallList {
public:
    void push_back(const T& v) {
        if (mCount < kInline) {
            mInline[mCount] = v;
        } else {
            mMore.push_back(v);
        }
        ++mCount;
    }
    T pop_back() {
        --mCount;
        if (mCount < kInline) return mInline[mCount];
        const T v = mMore.back();
        mMore.pop_back();
        return v;
    }
    bool empty() const { return mCount == 0; }
    bool contains(const T& v) const {
        for (size_t i = 0; i < std::min(mCount, kInline); ++i) {
            if (mInline[i] == v) return true;
        }
        return std::find(mMore.begin(), mMore.end(), v) != mMore.end();
    }

private:
    static constexpr size_t kInline = 64;
    T mInline[kInline];
    size_t mCount = 0;
    std::vector<T> mMore;
};

struct TEdgeItem {
    uint32_t face;
    uint32_t edge;
    bool operator==(const TEdgeItem& o) const { return face == o.face && edge == o.edge; }
};

bool IsWalkable(const phy::CTriMesh_Descriptor& mesh, uint32_t face) {
    const uint32_t local = mesh.mFaceMaterials != nullptr ? mesh.mFaceMaterials[face] : 0u;
    if (local >= mesh.GetNumMaterials()) return false;
    return (phyAPI::GetMaterialManager().GetMaterial(int(mesh.mMaterials[local])).GetFlags() & 1) != 0;
}

}  // namespace

bool phyUniverse::QueryGround(phyQueryGroundReport& report, const GVec3<float>& point, float maxDistance,
                              int flags) const {
    if (!IsOk()) return false;
    phy::CUniverse* world = Imp();
    report.flags = flags;
    if (world->mGroundGeoms.empty()) return false;
    bool found = false;
    for (phy::CGeomGroundTriMesh* geom : world->mGroundGeoms) {
        const phy::TShapeGroundTriMesh& shape = geom->mTypedShape;
        unsigned face = report.shape == &shape && report.face < shape.mMesh->mNumFaces ? report.face : 0u;
        float distance = 0.0f;
        TQueryVec hit, normal;
        if (shape.TestRayWithCache(point, TQueryVec(0.0f, 0.0f, -1.0f), maxDistance, distance, hit, normal, face) &&
            distance < maxDistance) {
            report.point = hit;
            report.normal = normal;
            report.shape = &shape;
            report.face = face;
            found = true;
        }
    }
    if (!found) {
        report.shape = nullptr;
        report.face = 0;
        return false;
    }
    const phy::CTriMesh_Descriptor& mesh = *report.shape->mMesh;
    const phy::TFaceData& f = mesh.mFaces[report.face];
    if ((flags & phyQueryGroundReport::eMaterial) != 0) {
        const uint32_t local = mesh.mFaceMaterials != nullptr ? mesh.mFaceMaterials[report.face] : 0u;
        report.material = local < mesh.GetNumMaterials() ? int(mesh.mMaterials[local]) : 0;
    }
    if ((flags & phyQueryGroundReport::eColor) != 0) {
        float d[3], sum = 0.0f;
        for (int k = 0; k < 3; ++k) {
            d[k] = Length(report.point - mesh.VertexPos(f.mVertex[k]));
            sum += d[k];
        }
        const TQueryVec plain[3] = {TQueryVec(1, 0, 0), TQueryVec(0, 1, 0), TQueryVec(0, 0, 1)};
        float w[3], total = 0.0f;
        for (int k = 0; k < 3; ++k) {
            w[k] = sum > 0.0f ? std::max(0.0f, std::min(1.0f, 1.0f - d[k] / sum)) : 1.0f;
            total += w[k];
        }
        TQueryVec color;
        for (int k = 0; k < 3; ++k) {
            const TQueryVec c = mesh.mVertexColors != nullptr ? mesh.mVertexColors[f.mVertex[k]] : plain[k];
            color = color + c * (w[k] / total);
        }
        report.color = color;
    }
    return true;
}

bool phyUniverse::QueryBoundary(phyMultiPointContactReport& report, const GVec3<float>& point, float radius,
                                const phyQueryGroundReport& ground) const {
    if (!IsOk()) return false;
    phy::CUniverse* world = Imp();
    if (world->mGroundGeoms.empty()) return false;
    report.count = 0;
    // The report may come from a failed query or name a mesh since removed.
    const bool known = std::any_of(world->mGroundGeoms.begin(), world->mGroundGeoms.end(),
                                   [&](const phy::CGeomGroundTriMesh* g) { return &g->mTypedShape == ground.shape; });
    if (!known || ground.face >= ground.shape->mMesh->mNumFaces) return false;
    const phy::CTriMesh_Descriptor& mesh = *ground.shape->mMesh;
    TSmallList<TEdgeItem> stack;
    TSmallList<uint32_t> visited;
    for (uint32_t k = 0; k < 3; ++k) stack.push_back(TEdgeItem{ground.face, k});
    visited.push_back(ground.face);
    while (!stack.empty() && report.count < phyMultiPointContactReport::kMaxContacts) {
        const TEdgeItem item = stack.pop_back();
        const phy::TFaceData& f = mesh.mFaces[item.face];
        const TQueryVec a = mesh.VertexPos(f.mVertex[item.edge]);
        const TQueryVec b = mesh.VertexPos(f.mVertex[(item.edge + 1) % 3]);
        const TQueryVec e = Normalize(Cross(f.mNormal, b - a));
        const float dist = Dot(e, point - a);
        if (dist - radius >= 0.0f) continue;
        const uint32_t g = f.mNeighbour[item.edge];
        if (g != phy::kNoIndex && g < mesh.mNumFaces && IsWalkable(mesh, g)) {
            if (!visited.contains(g)) {
                visited.push_back(g);
                const phy::TFaceData& n = mesh.mFaces[g];
                const uint32_t back = n.mNeighbour[0] == item.face ? 0u : n.mNeighbour[1] == item.face ? 1u : 2u;
                stack.push_back(TEdgeItem{g, (back + 1) % 3});
                stack.push_back(TEdgeItem{g, (back + 2) % 3});
            }
            continue;
        }
        const int i = report.count++;
        report.points[i][0] = point + e * radius;
        report.points[i][1] = point + e * dist;
        report.normals[i] = e;
        report.depths[i] = radius - dist;
    }
    if (report.count == 0) return false;
    TQueryVec normal;
    float depth = 0.0f;
    for (int i = 0; i < report.count; ++i) {
        normal = normal + report.normals[i];
        depth += report.depths[i];
    }
    normal = normal * (1.0f / float(report.count));
    if (Dot(normal, normal) > 1e-6f) normal = Normalize(normal);
    report.normal = normal;
    report.depth = depth / float(report.count);
    return true;
}

}  // namespace vdl
