// A triangle mesh held in memory while it is built, cleaned and analysed:
// face planes and neighbours, edge classes, bounds, the connected, closed and
// convex flags, the mass data of a closed convex solid and the radii and face
// depths of a convex one, compiled into the physics mesh dictionary that
// CTriMesh_Descriptor reads. Append vertices and faces, then EndFaces; after
// direct changes call EndChanges. Indices are 16-bit (at most 65535 vertices
// and faces) and palette indices 8-bit (at most 256 names). One thread.
//
// The geometry builders below fill an empty mesh with generated shapes.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "phy/res/TriMeshData.h"
#include "res/EditResRef.h"

namespace vdl {
namespace res {
class EditRes;
class CResRef;
}  // namespace res

namespace phy {

namespace res_trimesh {
enum EOptionalProperty { eVertexColor = 0 };
}  // namespace res_trimesh

class CEditableTriMesh {
public:
    using TVec = GVec3<float>;
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    using TVertexData = phy::TVertexData;
    using TFaceData = phy::TFaceData;
    static constexpr unsigned kMaxPalette = 256;

    CEditableTriMesh();
    ~CEditableTriMesh();
    CEditableTriMesh(const CEditableTriMesh&) = delete;
    CEditableTriMesh& operator=(const CEditableTriMesh&) = delete;

    // Building. Indices given to AddFace are trusted.
    void BeginVertices(unsigned int n);
    unsigned short AddVertex(const TVec& p);
    unsigned EndVertices() const { return unsigned(mVertices.size()); }
    void BeginFaces(unsigned int n);
    // Material 0, no neighbours; derived fields follow at the next rebuild.
    unsigned short AddFace(unsigned short a, unsigned short b, unsigned short c);
    void EndFaces() { Rebuild(); }
    void BeginChanges() {}
    void EndChanges() { Rebuild(); }

    // Vertex colours: begun once, then they follow every vertex added (new
    // vertices are white; subdivision midpoints take the mean of their ends).
    void BeginOptionalProperty(res_trimesh::EOptionalProperty property);
    void SetOptionalProperty_Vertex_Color(unsigned short v, const TVec& color) { mVertexColors[v] = color; }
    TVec GetOptionalProperty_Vertex_Color(unsigned short v) const { return mVertexColors[v]; }
    bool HasOptionalProperty(res_trimesh::EOptionalProperty property) const;
    void EndOptionalProperty() {}

    // Palette index of `name` (appended when missing); a full palette of 256
    // names gives the default material 0 for a new name.
    unsigned char CreateFaceMaterial(const TStr& name);
    void SetFaceMaterial(unsigned short face, unsigned char index) { mFaceMaterials[face] = index; }
    void SetFaceMaterial(unsigned short face, const TStr& name) { SetFaceMaterial(face, CreateFaceMaterial(name)); }

    // The first face (in index order) with the directed edge a -> b, its edge
    // index in `edge`; false with both outputs 0xFFFF when there is none.
    bool FindFaceWithEdge(unsigned short a, unsigned short b, unsigned short& face, unsigned short& edge) const;
    bool FindFaceWithEdgeInRange(unsigned short a, unsigned short b, unsigned int first, unsigned int end,
                                 unsigned short& face, unsigned short& edge) const;
    bool IsPointInside_Convex(const TVec& p) const;
    bool IsPointInside_Closed(const TVec&) const { return false; }
    bool ComputeIsConnected() const { return true; }
    bool ComputeIsClosed() const;
    bool ComputeIsConvex() const;

    // Rebuild steps, in pipeline order.
    void RebuildFaceAdjacency();
    void RebuildFacePlanes();
    void RebuildVertexAdjacency();
    void RebuildVertexNormals() {}
    void RebuildCurvatureFlags();
    void RebuildAABB();
    void RebuildCCC();
    void RebuildConnectedSpecific() {}
    // Volume, centre of mass and unit-density inertia about the origin from a
    // grid of ten samples per axis over the box (each sample at its cell's
    // minimum corner); a box without extent on some axis has volume 0.
    void RebuildClosedSpecific();
    void RebuildConvexSpecific();

    // True when at least one vertex was merged into another.
    bool FixDuplicatedVertices();
    bool FixDegeneratedFaces() { return false; }
    bool FixDegeneracies();
    void Transform(const GMat3x4<float>& m);
    // Every face into four; children keep their parent's material.
    void Subdivide();

    // Nodes of `res`, not linked to any parent.
    res::EditResRef CompilePhyMesh(res::EditRes& res) const;
    res::EditResRef CompileGfxMesh(res::EditRes& res) const;
    res::EditResRef Compile(res::EditRes& res) const;
    // Appends the graphics mesh under "Test_Mesh" of the referenced node and
    // runs EndFaces. False for missing keys, positions that are not 12-byte
    // records, an index count that is not a multiple of 3, indices that are
    // not 32-bit or name no vertex, and counts past 65535; vertices appended
    // before such a failure stay, and no face is added.
    bool LoadGfxMesh(const res::CResRef& ref);

    std::vector<TVertexData> mVertices;
    std::vector<TFaceData> mFaces;
    std::vector<TStr> mPalette;
    std::vector<unsigned char> mFaceMaterials;  // one per face
    TVec* mVertexColors;                        // pool 2, count word ahead; null without the property
    float mWeldDistance;
    float mFlatnessTolerance;
    TVec mAabbMin;
    TVec mAabbMax;
    bool mIsConnected;
    bool mIsClosed;
    bool mIsConvex;
    float mVolume;
    TVec mCenterOfMass;
    float mNormalizedInertia[9];
    float mOuterRadius;
    float mInnerRadius;
    float* mFaceDepths;  // one per face, pool 2, count word ahead; null until a convex rebuild

private:
    void Rebuild();
    void GrowColors(unsigned count);
};

}  // namespace phy

// Geometry builders: each appends to an empty mesh and leaves it rebuilt.
// Random ones draw from the C library's rand(), which they never seed.
void geoBuildIcosahedron(float radius, phy::CEditableTriMesh& mesh);
// A jittered nx x ny grid over (0, 0)..(size.x, size.y) with random heights,
// smoothed `passes` times; nx and ny are at least 2.
void geoBuildRandomGroundMesh(int nx, int ny, const GVec3<float>& size, float jitter, int passes, float smoothing,
                              phy::CEditableTriMesh& mesh);
// The hull of `count` random points in the box of extent `size` about the origin.
void geoBuildRandomConvexMesh(unsigned int count, const GVec3<float>& size, phy::CEditableTriMesh& mesh);
// The hull of the points; the mesh is left untouched when no hull exists.
void geoBuildConvexTriMesh(std::vector<GVec3<float>> points, phy::CEditableTriMesh& mesh);
void geoBuildConvexTriMesh(const phy::CEditableTriMesh& source, phy::CEditableTriMesh& mesh);

}  // namespace vdl
