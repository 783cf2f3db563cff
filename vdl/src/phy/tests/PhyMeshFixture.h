// Physics mesh dictionaries written straight from positions and triangles for
// the tests: neighbours, planes and first faces are derived here, apart from
// the library's own code, and the dictionary is binarized into a standalone
// resource.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include "phy/CShapeManager.h"
#include "phy/phyAPI.h"
#include "phy/res/TriMeshData.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace phytest {

using Vec = vdl::GVec3<float>;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using Tri = std::array<uint16_t, 3>;

// Input for WriteMesh. Positions and triangles are the source of all derived records, but the
// flags, mass data and radii are written as given and not checked against the geometry, so a test
// can also describe a mesh that contradicts itself.
struct MeshSpec {
    std::vector<Vec> pos;
    std::vector<Tri> tris;
    std::vector<uint8_t> mtl;  // empty: material 0 everywhere
    // The values in mtl are indices into this list.
    std::vector<std::string> palette{"phyMtl_Default"};
    bool closed = false;
    bool convex = false;
    float volume = 0.0f;
    Vec com;
    float inertia[9] = {};
    float outer = 0.0f;
    float inner = 0.0f;
    bool colors = false;
    // Works for keys written through put in WriteMesh. An inner key such as "volume" cannot be
    // left out by itself; omit "closed_specific" to drop the whole group.
    std::set<std::string> omit;  // top-level keys left out
};

// Records of the mesh description: neighbours by shared (reversed) edge, unit normals,
// plane offsets, first faces.
inline void MakeRecords(const MeshSpec& m, std::vector<vdl::phy::TVertexData>& verts,
                        std::vector<vdl::phy::TFaceData>& faces) {
    verts.assign(m.pos.size(), vdl::phy::TVertexData{});
    for (size_t v = 0; v < m.pos.size(); ++v) {
        // A vertex that no triangle uses keeps this marker.
        verts[v].mFirstFace = vdl::phy::kNoIndex;
        verts[v].mPos = m.pos[v];
    }
    std::map<std::pair<int, int>, int> edgeFace;
    for (size_t f = 0; f < m.tris.size(); ++f) {
        // Maps each directed edge to its face. If two triangles run along the same edge in the
        // same direction, the later one replaces the earlier.
        for (int k = 0; k < 3; ++k) edgeFace[{m.tris[f][k], m.tris[f][(k + 1) % 3]}] = int(f);
    }
    faces.assign(m.tris.size(), vdl::phy::TFaceData{});
    for (size_t f = 0; f < m.tris.size(); ++f) {
        vdl::phy::TFaceData& d = faces[f];
        for (int k = 0; k < 3; ++k) {
            d.mVertex[k] = m.tris[f][k];
            // Two triangles of consistent winding run along their common edge in opposite
            // directions, hence the reversed lookup. In Cube, face 0 is (0, 2, 3) and face 1 is
            // (0, 3, 1): edge 2 of face 0 runs 3 to 0, the reverse 0 to 3 belongs to face 1, so
            // mNeighbour[2] is 1. An edge without a partner gets kNoIndex.
            auto it = edgeFace.find({m.tris[f][(k + 1) % 3], m.tris[f][k]});
            d.mNeighbour[k] = it != edgeFace.end() ? uint16_t(it->second) : vdl::phy::kNoIndex;
            // Damaged fixtures may name vertices past the array: derive nothing from those.
            if (d.mVertex[k] < verts.size() && verts[d.mVertex[k]].mFirstFace == vdl::phy::kNoIndex) {
                // Faces are visited in ascending order and a set value is kept, so this is the
                // lowest face index that uses the vertex.
                verts[d.mVertex[k]].mFirstFace = uint16_t(f);
            }
        }
        auto at = [&](uint16_t v) { return v < m.pos.size() ? m.pos[v] : Vec(); };
        const Vec a = at(d.mVertex[0]), b = at(d.mVertex[1]), c = at(d.mVertex[2]);
        // Counter-clockwise corners, seen from the front, give a normal that points toward the
        // viewer.
        d.mNormal = vdl::Normalize(vdl::Cross(b - a, c - a));
        // Makes Dot(normal, p) + mD zero on the plane and negative behind it; the face depths in
        // WriteMesh rely on that sign.
        d.mD = -vdl::Dot(d.mNormal, a);
    }
}

// Writes the physics mesh dictionary into `dict`.
inline void WriteMesh(vdl::res::EditRes& res, vdl::res::EditResRef dict, const MeshSpec& m) {
    using vdl::res::BinArray;
    // Every top-level key goes through here, so that `omit` applies to it.
    auto put = [&](const char* key, const auto& value) {
        if (!m.omit.count(key)) dict.AddPair(TStr(key), value);
    };
    std::vector<vdl::phy::TVertexData> verts;
    std::vector<vdl::phy::TFaceData> faces;
    MakeRecords(m, verts, faces);
    std::vector<uint8_t> mtl = m.mtl.empty() ? std::vector<uint8_t>(m.tris.size(), 0) : m.mtl;
    // Starting from the first position keeps the box tight for meshes away from the origin; an
    // empty mesh writes the same default vector for both corners.
    Vec lo = m.pos.empty() ? Vec() : m.pos[0], hi = lo;
    for (const Vec& p : m.pos) {
        lo = Vec(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vec(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    put("version", 3);
    put("is_connected", 1);
    put("is_closed", m.closed ? 1 : 0);
    put("is_convex", m.convex ? 1 : 0);
    put("num_vertices", unsigned(m.pos.size()));
    put("num_faces", unsigned(m.tris.size()));
    // BinArray takes the data, the bytes per element and the element count. The 28 here and the 32
    // below have to match the sizes of TVertexData and TFaceData, or the records would be cut at
    // the wrong places.
    put("vec_vertex_data", BinArray{verts.data(), 28, uint32_t(verts.size())});
    put("vec_face_data", BinArray{faces.data(), 32, uint32_t(faces.size())});
    put("vec_face_local_mtl", BinArray{mtl.data(), 1, uint32_t(mtl.size())});
    vdl::res::EditResRef palette = res.Create(vdl::res::eArray);
    for (const std::string& name : m.palette) palette.Add(TStr(name.c_str()));
    put("material_palette", palette);
    std::vector<Vec> colors(m.pos.size(), Vec(0.25f, 0.5f, 1.0f));
    if (m.colors) put("optional_vec_vertex_color", BinArray{colors.data(), 12, uint32_t(colors.size())});
    put("aabb_min", BinArray{&lo, 12, 1});
    put("aabb_max", BinArray{&hi, 12, 1});
    if (m.closed) {
        vdl::res::EditResRef closed = res.Create(vdl::res::eDict);
        closed.AddPair(TStr("volume"), m.volume);
        closed.AddPair(TStr("local_com"), BinArray{&m.com, 12, 1});
        // All nine floats form a single element of 36 bytes, just as a vector is one element of
        // 12.
        closed.AddPair(TStr("normalized_local_inertia"), BinArray{m.inertia, 36, 1});
        put("closed_specific", closed);
    }
    if (m.convex) {
        std::vector<float> depth(faces.size());
        for (size_t f = 0; f < faces.size(); ++f) {
            float deepest = 0.0f;
            // Signed distances behind the face are negative, so the sign is flipped and the
            // largest value is kept. For Cube(0.5f), face 0 has the normal (0, 0, -1) and mD =
            // -0.5; a top vertex gives -(-0.5 - 0.5) = 1, the full side.
            for (const Vec& p : m.pos) deepest = std::max(deepest, -(vdl::Dot(faces[f].mNormal, p) + faces[f].mD));
            depth[f] = deepest;
        }
        vdl::res::EditResRef convex = res.Create(vdl::res::eDict);
        convex.AddPair(TStr("outer_radius_ccd"), m.outer);
        convex.AddPair(TStr("inner_radius_ccd"), m.inner);
        convex.AddPair(TStr("vec_face_depth"), BinArray{depth.data(), 4, uint32_t(depth.size())});
        put("convex_specific", convex);
    }
}

// A resource whose root holds the mesh under "PhyMesh_Descriptor".
inline bool BuildResource(const MeshSpec& m, vdl::res::CUnmanagedRes& out) {
    // The editable tree lives only for this call; what the caller keeps is the binarized form in
    // `out`.
    vdl::res::EditRes res;
    vdl::res::EditResRef dict = res.Create(vdl::res::eDict);
    WriteMesh(res, dict, m);
    res.GetRoot().AddPair(TStr("PhyMesh_Descriptor"), dict);
    return res.Binarize(out);
}

// The unit cube [-h, h]^3 as 12 counter-clockwise outward triangles.
inline MeshSpec Cube(float h = 0.5f) {
    MeshSpec m;
    // The bits of the index choose the signs: bit 0 is x, bit 1 is y, bit 2 is z. Vertex 5, binary
    // 101, is (h, -h, h).
    for (int i = 0; i < 8; ++i) m.pos.push_back(Vec(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    // Sides in the order -z, +z, -y, +y, -x, +x, each counter-clockwise as seen from outside.
    // Reordering the corners of a row would turn its normals inward.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        // Both halves share the diagonal from q[0] to q[2] and keep the winding; side s becomes
        // faces 2s and 2s + 1.
        m.tris.push_back(Tri{uint16_t(q[0]), uint16_t(q[1]), uint16_t(q[2])});
        m.tris.push_back(Tri{uint16_t(q[0]), uint16_t(q[2]), uint16_t(q[3])});
    }
    m.closed = m.convex = true;
    const float s = 2 * h;
    m.volume = s * s * s;
    // A box has m (b^2 + c^2) / 12 about each axis, which for equal sides is m s^2 / 6, with the
    // volume as the mass. At h = 0.5 that gives 1/6.
    const float i = m.volume * s * s / 6.0f;
    m.inertia[0] = m.inertia[4] = m.inertia[8] = i;
    // The outer radius reaches a corner, about 0.866 at h = 0.5, and the inner one the middle of a
    // side.
    m.outer = std::sqrt(3.0f) * h;
    m.inner = h;
    return m;
}

// The regular icosahedron of circumradius `r`, faces outward.
inline MeshSpec Icosahedron(float r = 1.0f) {
    MeshSpec m;
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float raw[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    // The raw vertices are all sqrt(1 + t^2), about 1.902, from the origin, so this factor puts
    // them at distance r.
    const float scale = r / std::sqrt(1 + t * t);
    for (const auto& p : raw) m.pos.push_back(Vec(p[0] * scale, p[1] * scale, p[2] * scale));
    const int f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (const auto& tri : f) m.tris.push_back(Tri{uint16_t(tri[0]), uint16_t(tri[1]), uint16_t(tri[2])});
    // The volume and inertia keep their zero defaults here, unlike in Cube; a test that depends on
    // mass data has to fill them in.
    m.closed = m.convex = true;
    m.outer = r;
    m.inner = r * 0.7946544f;  // inradius / circumradius of the icosahedron
    return m;
}

// `n` random triangles in a box of side `extent` (an open, unconnected soup).
inline MeshSpec RandomSoup(unsigned n, float extent, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, extent), d(-1.0f, 1.0f);
    MeshSpec m;
    for (unsigned i = 0; i < n; ++i) {
        const Vec c(u(rng), u(rng), u(rng));
        // The corners lie within 1 of the centre on each axis, so a triangle can reach past the
        // box by that much. No vertex is shared, so no face has a neighbour.
        for (int k = 0; k < 3; ++k) m.pos.push_back(c + Vec(d(rng), d(rng), d(rng)));
        // Indices are 16 bits wide: the last one is 3n - 1, so n may not exceed 21845 or the casts
        // wrap.
        m.tris.push_back(Tri{uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)});
    }
    return m;
}

// An n x n-quad heightfield of cell size `cell` (two faces per quad, normals
// up) with random heights in [0, height].
inline MeshSpec Heightfield(unsigned n, float cell, float height, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> h(0.0f, height);
    MeshSpec m;
    for (unsigned y = 0; y <= n; ++y) {
        // Vertices are stored row by row, n + 1 to a row, so (x, y) is at y * (n + 1) + x; the
        // quad loop below depends on this layout.
        for (unsigned x = 0; x <= n; ++x) m.pos.push_back(Vec(float(x) * cell, float(y) * cell, h(rng)));
    }
    for (unsigned y = 0; y < n; ++y) {
        for (unsigned x = 0; x < n; ++x) {
            // Corners of the quad: a, b to its right, c above a, d above b. For n = 8, quad (1, 0)
            // has 1, 2, 10 and 11. At n = 256 the grid has 66049 vertices and the 16-bit indices
            // would wrap.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            // Both triangles run counter-clockwise seen from +z, which keeps the normals up
            // whatever the heights are.
            m.tris.push_back(Tri{a, b, d});
            m.tris.push_back(Tri{a, d, c});
        }
    }
    return m;
}

// A ground mesh of `world` built from `spec`, registered with the shape
// manager; `keep` holds the resource, which must outlive the world.
inline vdl::phyGeomGroundTriMesh AddGroundMesh(const vdl::phyUniverse& world, const MeshSpec& spec,
                                               std::vector<std::unique_ptr<vdl::res::CUnmanagedRes>>& keep) {
    // Each resource is its own heap object, so its address stays the same when `keep` grows, and
    // the lock taken below remains good. The entry is added before the build and stays even if the
    // build fails.
    keep.emplace_back(new vdl::res::CUnmanagedRes());
    // A failed build gives a default-constructed geometry handle, which the caller can test.
    if (!BuildResource(spec, *keep.back())) return vdl::phyGeomGroundTriMesh();
    const unsigned id = vdl::phyShapeManager::GetImp(vdl::phyAPI::GetShapeManager())
                            ->RegisterShape(vdl::res::CResLock(keep.back().get()), false, nullptr);
    return world.CreateGeomGroundTriMesh(id);
}

}  // namespace phytest
