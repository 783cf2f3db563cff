// Geometry builders of CEditableTriMesh.h.
#include "phy/res/CEditableTriMesh.h"

#include <cstdlib>

#include "phy/ext/CQuickHull3D.h"

namespace vdl {

namespace {

using TGeoVec = GVec3<float>;

// rand() x 2^-31: [0, 1) with glibc's RAND_MAX of 2^31 - 1.
float UniformUnit() { return float(std::rand()) * 4.656613e-10f; }

// [-h, h) in the float form of the random builders.
float UniformOffset(float h) { return -h + (h - (-h)) * UniformUnit(); }

}  // namespace

// The twelve corners are the cyclic shifts of (0, ±1, ±phi), each at distance sqrt(1 + phi²) =
// 1.9021131 from the origin, so dividing by that number puts every corner on the sphere of
// `radius`.
void geoBuildIcosahedron(float radius, phy::CEditableTriMesh& mesh) {
    const float phi = 1.618034f;
    const float s = radius / 1.9021131f;
    const float corners[12][3] = {{0, phi, -1}, {-phi, 1, 0}, {0, phi, 1},  {phi, 1, 0},   {1, 0, -phi}, {-1, 0, -phi},
                                  {0, -phi, 1}, {phi, -1, 0}, {1, 0, phi},  {-1, 0, phi},  {-phi, -1, 0}, {0, -phi, -1}};
    mesh.BeginVertices(12);
    for (const auto& c : corners) mesh.AddVertex(TGeoVec(s * c[0], s * c[1], s * c[2]));
    mesh.EndVertices();
    // Indices name positions in `corners`, so the two tables change together. Corners run
    // counter-clockwise seen from outside: face 0, 1, 2 has its normal towards (-1.236, 3.236, 0).
    static const unsigned short faces[20][3] = {{0, 1, 2},  {0, 2, 3},  {0, 3, 4},   {0, 4, 5},   {0, 5, 1},
                                                {1, 9, 2},  {2, 9, 8},  {2, 8, 3},   {3, 8, 7},   {3, 7, 4},
                                                {4, 7, 11}, {4, 11, 5}, {5, 11, 10}, {5, 10, 1},  {1, 10, 9},
                                                {6, 7, 8},  {6, 8, 9},  {6, 9, 10},  {6, 10, 11}, {6, 11, 7}};
    mesh.BeginFaces(20);
    for (const auto& f : faces) mesh.AddFace(f[0], f[1], f[2]);
    mesh.EndFaces();
}

// Lays an nx by ny grid from the origin to (size.x, size.y), shifts its vertices at random and
// then smooths the heights.
void geoBuildRandomGroundMesh(int nx, int ny, const GVec3<float>& size, float jitter, int passes, float smoothing,
                              phy::CEditableTriMesh& mesh) {
    // Outside the contract (a grid needs two rows and columns, and its
    // indices are 16-bit): nothing is built.
    if (nx < 2 || ny < 2 || long(nx) * long(ny) > 0xFFFFL || 2L * (nx - 1) * (ny - 1) > 0xFFFFL) return;
    // A quarter of a cell at jitter 1, so neighbouring columns cannot cross: with cells 4 wide,
    // each moves by at most 1 and they stay about 2 or more apart.
    const float hx = jitter * (size.x / float(nx - 1)) * 0.25f;
    const float hy = jitter * (size.y / float(ny - 1)) * 0.25f;
    const float hz = jitter * (size.z * 0.5f);
    mesh.BeginVertices(unsigned(nx * ny));
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            // Separate statements fix the order of the rand() draws; as constructor arguments
            // their order would be unspecified, and a seed could give another mesh.
            const float ox = UniformOffset(hx);
            const float oy = UniformOffset(hy);
            const float oz = UniformOffset(hz);
            mesh.AddVertex(TGeoVec(float(i) * size.x / float(nx - 1) + ox, float(j) * size.y / float(ny - 1) + oy, oz));
        }
    }
    mesh.EndVertices();
    mesh.BeginFaces(unsigned((ny - 1) * (2 * nx - 2)));
    // Follows the vertex loop, where j runs fastest: with ny = 4, vertex (2, 1) is 9. The size
    // check above keeps the result within 16 bits.
    auto at = [ny](int i, int j) { return (unsigned short)(i * ny + j); };
    for (int i = 0; i + 1 < nx; ++i) {
        for (int j = 0; j + 1 < ny; ++j) {
            mesh.AddFace(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.AddFace(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    mesh.EndFaces();
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 1; i + 1 < nx; ++i) {
            for (int j = 1; j + 1 < ny; ++j) {
                // Heights change in place, so later vertices of a pass already see the new values
                // of earlier ones. Border vertices keep their height. With z = 2, a neighbour sum
                // of 4 and smoothing 0.5, z becomes 1.5.
                float& z = mesh.mVertices[at(i, j)].mPos.z;
                const float sum = mesh.mVertices[at(i + 1, j)].mPos.z +
                                  (mesh.mVertices[at(i, j - 1)].mPos.z + mesh.mVertices[at(i, j + 1)].mPos.z +
                                   mesh.mVertices[at(i - 1, j)].mPos.z);
                z = z + smoothing * (sum * 0.25f - z);
            }
        }
    }
    mesh.EndChanges();
}

// Scatters `count` points in a box centred on the origin and keeps their hull, so points that fall
// inside it do not become vertices.
void geoBuildRandomConvexMesh(unsigned int count, const GVec3<float>& size, phy::CEditableTriMesh& mesh) {
    const TGeoVec h = size * 0.5f;
    std::vector<TGeoVec> points;
    points.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const float x = UniformOffset(h.x);
        const float y = UniformOffset(h.y);
        const float z = UniformOffset(h.z);
        points.push_back(TGeoVec(x, y, z));
    }
    geoBuildConvexTriMesh(std::move(points), mesh);
}

// When the hull fails or is too large, the function returns before its first call on `mesh`, which
// stays as it was.
void geoBuildConvexTriMesh(std::vector<GVec3<float>> points, phy::CEditableTriMesh& mesh) {
    phy::CQuickHull3D hull;
    if (!hull.Compute(points.data(), unsigned(points.size()), false, true, -1, 0.0f)) return;
    const unsigned numVertices = hull.GetNumHullVertices();
    // Hull vertices and faces past the 16-bit indices cannot be stored.
    if (numVertices > 0xFFFFu || hull.GetNumHullFaces() > 0xFFFFu) return;
    mesh.BeginVertices(numVertices);
    for (unsigned i = 0; i < numVertices; ++i) mesh.AddVertex(*hull.GetPoint(hull.GetVertexPID(i)));
    mesh.EndVertices();
    mesh.BeginFaces(hull.GetNumHullFaces());
    for (unsigned f = 0; f < hull.GetNumAllocFaces(); ++f) {
        // Face slots may include dead ones, so the loop runs over the allocated slots while
        // BeginFaces got the count of live faces.
        if (!hull.IsValidFace(f)) continue;
        unsigned a = 0, b = 0, c = 0;
        hull.GetFacePID(f, a, b, c);
        // Faces name input points, but the mesh holds hull vertices only. If hull vertex 2 is
        // point 7, a corner 7 is stored as 2.
        mesh.AddFace((unsigned short)hull.GetPointVID(a), (unsigned short)hull.GetPointVID(b),
                     (unsigned short)hull.GetPointVID(c));
    }
    mesh.EndFaces();
}

void geoBuildConvexTriMesh(const phy::CEditableTriMesh&, phy::CEditableTriMesh&) {}

}  // namespace vdl
