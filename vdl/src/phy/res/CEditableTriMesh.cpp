/*
 * Holds a triangle mesh in growing arrays, derives the data a physics mesh needs and writes the
 * result as resource dictionaries. Vertices and faces come in one by one or from a graphics mesh
 * resource, and carry 16-bit indices. Rebuild then fills in neighbours, planes, edge classes, box,
 * mass data and radii, each step reading what earlier ones stored in the same vertex and face
 * records. Edits such as welding, subdividing or transforming change the raw arrays, so the
 * derived data has to be computed again before Compile writes it out.
 */
#include "phy/res/CEditableTriMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "res/BinArray.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/EditRes.h"

namespace vdl {
namespace phy {

namespace {


// Also used as the limit for counts: 65535 elements have 65534 as their highest index.
constexpr uint32_t kMaxIndex = 0xFFFFu;

// Arrays of pool 2 with their element count in the word ahead of them.
template <class T>
T* AllocCounted(uint32_t count) {
    // For 10 elements of 12 bytes this asks for 4 + 120 = 124 bytes. The returned pointer lies one
    // word past the start of the block, so it must go back through FreeCounted. The elements are
    // not initialised; callers fill them.
    void* block = krt::mem::Alloc(uint32_t(sizeof(uint32_t) + sizeof(T) * count), krt::mem::POOL_DEFAULT);
    static_cast<uint32_t*>(block)[0] = count;
    return reinterpret_cast<T*>(static_cast<uint32_t*>(block) + 1);
}

// Gives the count the array was allocated with, which for the vertex colours is a capacity and may
// exceed the number of vertices. Null counts as 0.
template <class T>
uint32_t CountOf(const T* array) {
    return array != nullptr ? reinterpret_cast<const uint32_t*>(array)[-1] : 0u;
}

// Steps back over the count word to the address Alloc returned. The pointer is taken by reference
// and nulled, so a repeated call does nothing.
template <class T>
void FreeCounted(T*& array) {
    if (array != nullptr) krt::mem::Free(reinterpret_cast<uint32_t*>(array) - 1);
    array = nullptr;
}

// Key of a directed edge.
uint32_t EdgeKey(uint16_t from, uint16_t to) { return uint32_t(from) << 16 | to; }

// Records only the pointer, so the data must stay alive and unchanged for as long as the returned
// array is being read.
res::BinArray Bin(const void* data, uint32_t elemSize, uint32_t count) {
    res::BinArray array;
    array.mData = data;
    array.mElemSize = elemSize;
    array.mCount = count;
    return array;
}

}  // namespace

CEditableTriMesh::CEditableTriMesh()
    : mVertexColors(nullptr),
      mWeldDistance(0.001f),
      mFlatnessTolerance(0.001f),
      mIsConnected(false),
      mIsClosed(false),
      mIsConvex(false),
      mVolume(0.0f),
      mNormalizedInertia(),
      mOuterRadius(0.0f),
      mInnerRadius(0.0f),
      mFaceDepths(nullptr) {
    // Entry 0 must exist from the start: AddFace gives new faces material 0, and
    // CreateFaceMaterial falls back to it when the palette is full.
    mPalette.push_back(TStr("phyMtl_Default"));
}

CEditableTriMesh::~CEditableTriMesh() {
    FreeCounted(mVertexColors);
    FreeCounted(mFaceDepths);
}

// The argument is the number of vertices still to come, not the total: with 100 present and n =
// 20, room for 120 is reserved.
void CEditableTriMesh::BeginVertices(unsigned int n) {
    if (n != 0) mVertices.reserve(mVertices.size() + n);
}

// The index is narrowed to 16 bits without a check here, so callers must bound the total first, as
// LoadGfxMesh and Subdivide do. Derived fields start empty until the next rebuild.
unsigned short CEditableTriMesh::AddVertex(const TVec& p) {
    TVertexData v{};
    v.mFirstFace = kNoIndex;
    v.mPos = p;
    mVertices.push_back(v);
    if (mVertexColors != nullptr) {
        // The vertex is already in the list, so its size is the count the colours must now cover.
        // A new vertex starts white.
        GrowColors(unsigned(mVertices.size()));
        mVertexColors[mVertices.size() - 1] = TVec(1.0f, 1.0f, 1.0f);
    }
    return (unsigned short)(mVertices.size() - 1);
}

void CEditableTriMesh::GrowColors(unsigned count) {
    const uint32_t capacity = CountOf(mVertexColors);
    if (count <= capacity) return;
    // Growing by half keeps repeated AddVertex calls from copying the array each time. With a
    // capacity of 100 and 101 wanted, the new capacity is max(101, 100 + 50 + 8) = 158.
    const uint32_t grown = std::max<uint32_t>(count, capacity + capacity / 2 + 8);
    TVec* colors = AllocCounted<TVec>(grown);
    // Slots past the old capacity are made white, so the spare room never holds uninitialised
    // values. The old block may be freed only after this copy.
    for (uint32_t i = 0; i < grown; ++i) colors[i] = i < capacity ? mVertexColors[i] : TVec(1.0f, 1.0f, 1.0f);
    FreeCounted(mVertexColors);
    mVertexColors = colors;
}

void CEditableTriMesh::BeginFaces(unsigned int n) {
    if (n != 0) mFaces.reserve(mFaces.size() + n);
}

// Keeps the face list and the material list the same length, with entry i of both describing face
// i. The corner order sets the direction of the three edges and the side the normal points to.
// Vertex indices are stored unchecked, while the rebuild steps use them directly as subscripts.
unsigned short CEditableTriMesh::AddFace(unsigned short a, unsigned short b, unsigned short c) {
    TFaceData f{};
    f.mVertex[0] = a;
    f.mVertex[1] = b;
    f.mVertex[2] = c;
    f.mNeighbour[0] = f.mNeighbour[1] = f.mNeighbour[2] = kNoIndex;
    mFaces.push_back(f);
    mFaceMaterials.push_back(0);
    return (unsigned short)(mFaces.size() - 1);
}

void CEditableTriMesh::BeginOptionalProperty(res_trimesh::EOptionalProperty property) {
    if (property != res_trimesh::eVertexColor) return;
    // A second call replaces the array (the earlier one is freed, not leaked).
    FreeCounted(mVertexColors);
    // On a mesh without vertices this still allocates a block with count 0. The pointer is then
    // not null, so the property counts as present and later vertices get colours.
    const uint32_t count = uint32_t(mVertices.size());
    mVertexColors = AllocCounted<TVec>(count);
    for (uint32_t i = 0; i < count; ++i) mVertexColors[i] = TVec(1.0f, 1.0f, 1.0f);
}

bool CEditableTriMesh::HasOptionalProperty(res_trimesh::EOptionalProperty property) const {
    return property == res_trimesh::eVertexColor && mVertexColors != nullptr;
}

// Looks the name up before adding it, so asking twice for one name gives the same index. Once the
// palette is full, an unknown name yields 0, the default entry.
unsigned char CEditableTriMesh::CreateFaceMaterial(const TStr& name) {
    for (size_t i = 0; i < mPalette.size(); ++i) {
        if (mPalette[i] == name) return (unsigned char)(i);
    }
    if (mPalette.size() >= kMaxPalette) return 0;
    mPalette.push_back(name);
    return (unsigned char)(mPalette.size() - 1);
}

bool CEditableTriMesh::FindFaceWithEdge(unsigned short a, unsigned short b, unsigned short& face,
                                        unsigned short& edge) const {
    return FindFaceWithEdgeInRange(a, b, 0, unsigned(mFaces.size()), face, edge);
}

// Matches the edge only in the given direction. For a face (4, 7, 9), the pair (7, 9) gives edge
// 1, but (9, 7) is not found there; the face across the edge would hold it. The range is half
// open, its end is clamped to the face count, and both outputs are kNoIndex on failure.
bool CEditableTriMesh::FindFaceWithEdgeInRange(unsigned short a, unsigned short b, unsigned int first,
                                               unsigned int end, unsigned short& face, unsigned short& edge) const {
    face = edge = kNoIndex;
    end = std::min<unsigned>(end, unsigned(mFaces.size()));
    for (unsigned f = first; f < end; ++f) {
        for (unsigned short e = 0; e < 3; ++e) {
            if (mFaces[f].mVertex[e] == a && mFaces[f].mVertex[(e + 1) % 3] == b) {
                face = (unsigned short)(f);
                edge = e;
                return true;
            }
        }
    }
    return false;
}

// Tests the point against the stored planes, so these must be current and their normals must point
// outwards. A point exactly on a plane counts as inside. A face of zero area has a zero plane and
// rejects nothing, and a mesh without faces accepts any point.
bool CEditableTriMesh::IsPointInside_Convex(const TVec& p) const {
    for (const TFaceData& f : mFaces) {
        if (Dot(f.mNormal, p) + f.mD > 0.0f) return false;
    }
    return true;
}

// Reads the neighbour links, so RebuildFaceAdjacency must have run. A mesh without faces counts as
// closed.
bool CEditableTriMesh::ComputeIsClosed() const {
    for (const TFaceData& f : mFaces) {
        if (f.mNeighbour[0] == kNoIndex || f.mNeighbour[1] == kNoIndex || f.mNeighbour[2] == kNoIndex) return false;
    }
    return true;
}

bool CEditableTriMesh::ComputeIsConvex() const {
    for (const TFaceData& f : mFaces) {
        // Bits 9 to 11 hold the classes of all three edges merged, as packed by
        // RebuildCurvatureFlags, which therefore has to run before this.
        const unsigned combined = (f.mEdgeClasses >> 9) & 7u;
        if ((combined & eEdgeConcave) != 0 && (combined & eEdgeConvex) == 0) return false;
    }
    return true;
}

// The order matters. Curvature flags compare the normals of neighbouring faces, so they need both
// links and planes. RebuildCCC comes last because it reads the links, the planes, the edge classes
// and the box.
void CEditableTriMesh::Rebuild() {
    RebuildFaceAdjacency();
    RebuildFacePlanes();
    RebuildVertexAdjacency();
    RebuildVertexNormals();
    RebuildCurvatureFlags();
    RebuildAABB();
    RebuildCCC();
}

void CEditableTriMesh::RebuildFaceAdjacency() {
    // For face i and edge j, the link goes to the first later face k (and its
    // first edge h) that runs the edge the other way. Directed edges are
    // listed once, sorted by (edge, face, h), so the search is a bisection
    // instead of a scan of all later faces; the writes happen in the same
    // order as the scan's, so the result is the same.
    struct TDirected {
        uint32_t mKey;
        uint32_t mFace;
        uint32_t mEdge;
        // The face is the second sort key, so within one directed edge the entries ascend by face
        // and the probe below can skip the earlier ones.
        bool operator<(const TDirected& o) const {
            return mKey != o.mKey ? mKey < o.mKey : (mFace != o.mFace ? mFace < o.mFace : mEdge < o.mEdge);
        }
    };
    const uint32_t numFaces = uint32_t(mFaces.size());
    std::vector<TDirected> edges;
    edges.reserve(3 * size_t(numFaces));
    for (uint32_t f = 0; f < numFaces; ++f) {
        for (uint32_t h = 0; h < 3; ++h) {
            edges.push_back(TDirected{EdgeKey(mFaces[f].mVertex[h], mFaces[f].mVertex[(h + 1) % 3]), f, h});
        }
    }
    std::sort(edges.begin(), edges.end());
    for (uint32_t i = 0; i < numFaces; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t reversed = EdgeKey(mFaces[i].mVertex[(j + 1) % 3], mFaces[i].mVertex[j]);
            // Starting at face i + 1 restricts the search to later faces; an earlier partner has
            // already written both links. With faces 0 = (0, 1, 2) and 1 = (2, 1, 3), edge 1 of
            // face 0 runs 1 to 2, the reversed key is 0x00020001, and the search finds face 1,
            // edge 0.
            const TDirected probe{reversed, i + 1, 0};
            const auto it = std::lower_bound(edges.begin(), edges.end(), probe);
            // The bisection returns the next larger entry when there is no match, so the key has
            // to be compared again.
            if (it == edges.end() || it->mKey != reversed) continue;
            mFaces[i].mNeighbour[j] = uint16_t(it->mFace);
            // The link back can be overwritten by a later face. If faces 0 and 1 both run a to b
            // and face 2 runs b to a, both link to 2, but 2 ends up linked to 1. Such one-sided
            // links are what Subdivide allows for.
            mFaces[it->mFace].mNeighbour[it->mEdge] = uint16_t(i);
        }
    }
}

void CEditableTriMesh::RebuildFacePlanes() {
    for (TFaceData& f : mFaces) {
        const TVec& a = mVertices[f.mVertex[0]].mPos;
        // The cross product of two edges follows the winding, so swapping two corners flips the
        // normal.
        const TVec n = Cross(mVertices[f.mVertex[1]].mPos - a, mVertices[f.mVertex[2]].mPos - a);
        const float length = std::sqrt(Dot(n, n));
        // A face of zero area has no plane: normal and offset 0.
        f.mNormal = length > 0.0f ? TVec(n.x / length, n.y / length, n.z / length) : TVec();
        // With this offset, Dot(normal, p) + mD is the signed distance of p from the plane. A face
        // at z = 2 facing up gets normal (0, 0, 1) and offset -2, so a point at z = 5 gives 3.
        f.mD = -Dot(f.mNormal, a);
    }
}

// Stores the lowest face index that uses each vertex. The comparison relies on kNoIndex being
// larger than any face index; a vertex that no face uses keeps it.
void CEditableTriMesh::RebuildVertexAdjacency() {
    for (TVertexData& v : mVertices) v.mFirstFace = kNoIndex;
    for (size_t i = 0; i < mFaces.size(); ++i) {
        for (uint16_t v : mFaces[i].mVertex) {
            if (i < mVertices[v].mFirstFace) mVertices[v].mFirstFace = uint16_t(i);
        }
    }
}

void CEditableTriMesh::RebuildCurvatureFlags() {
    // Cleared up front because the loop below merges bits into a vertex from all the faces around
    // it.
    for (TVertexData& v : mVertices) v.mEdgeClasses = 0;
    for (TFaceData& f : mFaces) {
        unsigned classes[3];
        for (unsigned j = 0; j < 3; ++j) {
            const uint16_t va = f.mVertex[j], vb = f.mVertex[(j + 1) % 3];
            const uint16_t other = f.mNeighbour[j];
            unsigned cls = eEdgeOpen;
            if (other != kNoIndex) {
                const TVec e = mVertices[vb].mPos - mVertices[va].mPos;
                const float length = std::sqrt(Dot(e, e));
                // For unit normals this is the sine of the angle between the two faces, signed by
                // the edge direction. On a box, the top normal (0, 0, 1), the side normal (1, 0,
                // 0) and an edge along +y give 1, hence convex. An edge of length 0 gives 0 and
                // counts as flat.
                const float c = length > 0.0f ? Dot(Cross(f.mNormal, mFaces[other].mNormal), e) / length : 0.0f;
                cls = c > mFlatnessTolerance ? eEdgeConvex : (c < -mFlatnessTolerance ? eEdgeConcave : eEdgeFlat);
            }
            classes[j] = cls;
            mVertices[va].mEdgeClasses = uint16_t(mVertices[va].mEdgeClasses | cls);
            mVertices[vb].mEdgeClasses = uint16_t(mVertices[vb].mEdgeClasses | cls);
        }
        // Each edge takes three bits: edge 0 bits 0 to 2, edge 1 bits 3 to 5, edge 2 bits 6 to 8.
        // Bits 9 to 11 hold the union of the three.
        f.mEdgeClasses = uint16_t(classes[0] | classes[1] << 3 | classes[2] << 6 |
                                  (classes[0] | classes[1] | classes[2]) << 9);
    }
}

void CEditableTriMesh::RebuildAABB() {
    // A mesh without vertices has the empty box at the origin.
    mAabbMin = mAabbMax = mVertices.empty() ? TVec() : mVertices[0].mPos;
    // The box was seeded with the first vertex rather than with zero, so a mesh far from the
    // origin is not stretched to include it.
    for (const TVertexData& v : mVertices) {
        mAabbMin = TVec(std::min(mAabbMin.x, v.mPos.x), std::min(mAabbMin.y, v.mPos.y), std::min(mAabbMin.z, v.mPos.z));
        mAabbMax = TVec(std::max(mAabbMax.x, v.mPos.x), std::max(mAabbMax.y, v.mPos.y), std::max(mAabbMax.z, v.mPos.z));
    }
}

// The flags are set first because RebuildClosedSpecific also tests mIsConvex. It must run before
// RebuildConvexSpecific, which measures its radii from the centre of mass. When a flag is false,
// the values of that group stay as they were, and CompilePhyMesh leaves the group out.
void CEditableTriMesh::RebuildCCC() {
    mIsConnected = ComputeIsConnected();
    mIsClosed = ComputeIsClosed();
    mIsConvex = ComputeIsConvex();
    if (mIsClosed) RebuildClosedSpecific();
    if (mIsConvex) RebuildConvexSpecific();
}

// Estimates volume, centre and inertia by testing 10 x 10 x 10 points, each at the low corner of a
// cell of the box. For a box of side 2 a cell has volume 0.2 * 0.2 * 0.2 = 0.008, and 1000 points
// inside add up to 8.
void CEditableTriMesh::RebuildClosedSpecific() {
    constexpr int kSteps = 10;
    const TVec extent = mAabbMax - mAabbMin;
    mVolume = 0.0f;
    // Written as a negated test so that a NaN extent is turned away too. On this return the volume
    // is 0, while centre and inertia keep their earlier values.
    if (!(extent.x > 0.0f && extent.y > 0.0f && extent.z > 0.0f) || !mIsConvex) return;
    const TVec step = extent * 0.1f;
    const double cell = double(step.x) * double(step.y) * double(step.z);
    double volume = 0.0, centre[3] = {}, inertia[9] = {};
    for (int i = 0; i < kSteps; ++i) {
        const float x = mAabbMin.x + float(i) * step.x;
        for (int j = 0; j < kSteps; ++j) {
            const float y = mAabbMin.y + float(j) * step.y;
            for (int k = 0; k < kSteps; ++k) {
                const float z = mAabbMin.z + float(k) * step.z;
                if (!IsPointInside_Convex(TVec(x, y, z))) continue;
                const double px = x, py = y, pz = z;
                volume += cell;
                centre[0] += cell * px;
                centre[1] += cell * py;
                centre[2] += cell * pz;
                // Each cell weighs as much as its volume, and the moments are taken about the
                // origin of the mesh's coordinates, not about the centre of mass.
                inertia[0] += cell * (py * py + pz * pz);
                inertia[4] += cell * (px * px + pz * pz);
                inertia[8] += cell * (px * px + py * py);
                inertia[1] -= cell * px * py;
                inertia[2] -= cell * px * pz;
                inertia[5] -= cell * py * pz;
            }
        }
    }
    // No point was inside, so the divisions by the volume below would be divisions by zero.
    if (volume <= 0.0) return;
    // The tensor is symmetric; only the entries above the diagonal were summed, and they are
    // mirrored here.
    inertia[3] = inertia[1];
    inertia[6] = inertia[2];
    inertia[7] = inertia[5];
    mVolume = float(volume);
    mCenterOfMass = TVec(float(centre[0] / volume), float(centre[1] / volume), float(centre[2] / volume));
    for (int e = 0; e < 9; ++e) mNormalizedInertia[e] = float(inertia[e]);
}

void CEditableTriMesh::RebuildConvexSpecific() {
    mOuterRadius = 0.0f;
    for (const TVertexData& v : mVertices) {
        const TVec d = v.mPos - mCenterOfMass;
        mOuterRadius = std::max(mOuterRadius, std::sqrt(Dot(d, d)));
    }
    // The outer radius is the distance to the farthest vertex. It is also the starting value and
    // upper bound for the inner one, so a mesh without faces gets equal radii.
    mInnerRadius = mOuterRadius;
    // The plane distance is negative for a centre behind the face, so it is negated to give a
    // length. The nearest plane decides.
    for (const TFaceData& f : mFaces) mInnerRadius = std::min(mInnerRadius, -(Dot(f.mNormal, mCenterOfMass) + f.mD));
    FreeCounted(mFaceDepths);
    mFaceDepths = AllocCounted<float>(uint32_t(mFaces.size()));
    for (size_t i = 0; i < mFaces.size(); ++i) {
        float depth = 0.0f;
        // Finds how far the mesh reaches behind this face. For the top of a unit cube, with normal
        // (0, 0, 1) and offset -1, a vertex at z = 0 gives -(0 - 1) = 1.
        for (const TVertexData& v : mVertices) depth = std::max(depth, -(Dot(mFaces[i].mNormal, v.mPos) + mFaces[i].mD));
        mFaceDepths[i] = depth;
    }
}

bool CEditableTriMesh::FixDuplicatedVertices() {
    const uint32_t count = uint32_t(mVertices.size());
    std::vector<uint16_t> remap(count);
    for (uint32_t i = 0; i < count; ++i) remap[i] = uint16_t(i);
    const float weld2 = mWeldDistance * mWeldDistance;
    // Written as i + 1 < count because count - 1 would wrap around for an empty mesh.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (remap[i] != i) continue;
        for (uint32_t j = i + 1; j < count; ++j) {
            const TVec d = mVertices[i].mPos - mVertices[j].mPos;
            // Squared lengths avoid a square root. The test is strict, so a weld distance of 0
            // merges nothing. Vertex i is known to be kept, hence remap[j] always names a
            // surviving vertex.
            if (Dot(d, d) < weld2) remap[j] = uint16_t(i);
        }
    }
    uint32_t removed = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Moves the kept vertices and their colours down in place; the target is never ahead of
        // the source, so nothing unread is overwritten.
        if (remap[k] == k) {
            remap[k] = uint16_t(k - removed);
            mVertices[k - removed] = mVertices[k];
            if (mVertexColors != nullptr) mVertexColors[k - removed] = mVertexColors[k];
        } else {
            ++removed;
            // The vertex this one merged into has a lower index, so its entry already holds the
            // new position. For remap {0, 1, 0, 3} the result is {0, 1, 0, 2}.
            remap[k] = remap[remap[k]];
        }
    }
    mVertices.resize(count - removed);
    for (TFaceData& f : mFaces) {
        for (uint16_t& v : f.mVertex) {
            if (v < count) v = remap[v];
        }
    }
    return removed > 0;
}

// Welds vertices but removes no face: one whose corners fell together stays with zero area and a
// zero normal. The rebuild runs even when nothing was merged.
bool CEditableTriMesh::FixDegeneracies() {
    const bool merged = FixDuplicatedVertices();
    Rebuild();
    return merged;
}

void CEditableTriMesh::Transform(const GMat3x4<float>& m) {
    for (TVertexData& v : mVertices) {
        const TVec p = v.mPos;
        // The matrix is stored row by row, with the translation in elements 3, 7 and 11.
        v.mPos = TVec(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                      m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
    EndChanges();
}

// Splits each face into four at the midpoints of its edges. The neighbour links must be current,
// since they decide which faces share a midpoint.
void CEditableTriMesh::Subdivide() {
    const size_t numFaces = mFaces.size();
    // Refused when the result would leave the 16-bit indices (at most one new
    // vertex per face edge).
    if (4 * numFaces > kMaxIndex || mVertices.size() + 3 * numFaces > kMaxIndex) return;
    // Slot 3 * i + j belongs to edge j of face i; kNoIndex marks a midpoint not made yet.
    std::vector<uint16_t> midpoint(3 * numFaces, kNoIndex);
    auto addMidpoint = [&](uint16_t a, uint16_t b) {
        const uint16_t m = AddVertex((mVertices[b].mPos + mVertices[a].mPos) * 0.5f);
        // Must follow AddVertex, which may reallocate the colours and sets the new one to white.
        if (mVertexColors != nullptr) mVertexColors[m] = (mVertexColors[a] + mVertexColors[b]) * 0.5f;
        return m;
    };
    for (size_t i = 0; i < numFaces; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            const uint16_t a = mFaces[i].mVertex[j], b = mFaces[i].mVertex[(j + 1) % 3];
            const uint16_t t = mFaces[i].mNeighbour[j];
            // A shared edge is handled from the face that runs it from the lower to the higher
            // index, so it gets one midpoint and not two. An open edge has no other side and is
            // always handled.
            if (t != kNoIndex && !(a < b)) continue;
            const uint16_t m = addMidpoint(a, b);
            midpoint[3 * i + j] = m;
            if (t == kNoIndex || t >= numFaces) continue;
            for (unsigned h = 0; h < 3; ++h) {
                // Stores the same vertex for the neighbour's matching edge, which keeps the two
                // faces joined after the split.
                if (mFaces[t].mVertex[h] == b && mFaces[t].mVertex[(h + 1) % 3] == a) {
                    midpoint[3 * size_t(t) + h] = m;
                    break;
                }
            }
        }
    }
    // An edge whose neighbour link is one-sided still gets its own midpoint.
    for (size_t i = 0; i < numFaces; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            if (midpoint[3 * i + j] == kNoIndex) {
                midpoint[3 * i + j] = addMidpoint(mFaces[i].mVertex[j], mFaces[i].mVertex[(j + 1) % 3]);
            }
        }
    }
    std::vector<TFaceData> old;
    std::vector<unsigned char> oldMaterials;
    // AddFace appends to the member arrays, so the old contents are moved out first and the new
    // faces are numbered from 0.
    old.swap(mFaces);
    oldMaterials.swap(mFaceMaterials);
    mFaces.reserve(4 * numFaces);
    mFaceMaterials.reserve(4 * numFaces);
    for (size_t i = 0; i < numFaces; ++i) {
        const uint16_t v0 = old[i].mVertex[0], v1 = old[i].mVertex[1], v2 = old[i].mVertex[2];
        const uint16_t m0 = midpoint[3 * i], m1 = midpoint[3 * i + 1], m2 = midpoint[3 * i + 2];
        const unsigned char material = i < oldMaterials.size() ? oldMaterials[i] : 0;
        // The four faces keep the winding of the old one. Face (0, 1, 2) with midpoints 3, 4 and 5
        // becomes (0, 3, 5), (3, 1, 4), (5, 4, 2) and (3, 4, 5). AddFace sets material 0, so the
        // old face's material is written afterwards.
        for (unsigned short f : {AddFace(v0, m0, m2), AddFace(m0, v1, m1), AddFace(m2, m1, v2), AddFace(m0, m1, m2)}) {
            mFaceMaterials[f] = material;
        }
    }
    EndChanges();
}

// Writes the keys that CTriMesh_Descriptor::Read looks up. Vertex and face records go out as raw
// memory, so changing the layout of TVertexData or TFaceData changes the stored format too.
res::EditResRef CEditableTriMesh::CompilePhyMesh(res::EditRes& res) const {
    res::EditResRef d = res.Create(res::eDict);
    const uint32_t numVertices = uint32_t(mVertices.size()), numFaces = uint32_t(mFaces.size());
    d.AddPair(TStr("version"), 3);
    d.AddPair(TStr("is_connected"), mIsConnected ? 1 : 0);
    d.AddPair(TStr("is_closed"), mIsClosed ? 1 : 0);
    d.AddPair(TStr("is_convex"), mIsConvex ? 1 : 0);
    // Kept unsigned, because the reader accepts only an eUInt count and takes any other type as 0.
    d.AddPair(TStr("num_vertices"), numVertices);
    d.AddPair(TStr("num_faces"), numFaces);
    d.AddPair(TStr("vec_vertex_data"), Bin(mVertices.data(), sizeof(TVertexData), numVertices));
    d.AddPair(TStr("vec_face_data"), Bin(mFaces.data(), sizeof(TFaceData), numFaces));
    d.AddPair(TStr("vec_face_local_mtl"), Bin(mFaceMaterials.data(), 1, uint32_t(mFaceMaterials.size())));
    res::EditResRef palette = res.Create(res::eArray);
    for (size_t i = 0; i < mPalette.size() && i < kMaxPalette; ++i) palette.Add(mPalette[i]);
    d.AddPair(TStr("material_palette"), palette);
    // The count is that of the vertices, since the colour array itself may be allocated larger.
    if (mVertexColors != nullptr) d.AddPair(TStr("optional_vec_vertex_color"), Bin(mVertexColors, 12, numVertices));
    d.AddPair(TStr("aabb_min"), Bin(&mAabbMin, 12, 1));
    d.AddPair(TStr("aabb_max"), Bin(&mAabbMax, 12, 1));
    if (mIsClosed) {
        res::EditResRef closed = res.Create(res::eDict);
        d.AddPair(TStr("closed_specific"), closed);
        closed.AddPair(TStr("volume"), mVolume);
        closed.AddPair(TStr("local_com"), Bin(&mCenterOfMass, 12, 1));
        closed.AddPair(TStr("normalized_local_inertia"), Bin(mNormalizedInertia, 36, 1));
    }
    if (mIsConvex) {
        res::EditResRef convex = res.Create(res::eDict);
        d.AddPair(TStr("convex_specific"), convex);
        convex.AddPair(TStr("outer_radius_ccd"), mOuterRadius);
        convex.AddPair(TStr("inner_radius_ccd"), mInnerRadius);
        // Depths exist after any convex rebuild; a mesh never rebuilt writes none.
        convex.AddPair(TStr("vec_face_depth"), Bin(mFaceDepths, 4, mFaceDepths != nullptr ? numFaces : 0u));
    }
    return d;
}

// Produces a drawable form with the layout LoadGfxMesh expects of a mesh: 12-byte positions and
// 32-bit indices. The normals are a constant (0, 0, 1), not the computed ones.
res::EditResRef CEditableTriMesh::CompileGfxMesh(res::EditRes& res) const {
    const uint32_t numVertices = uint32_t(mVertices.size()), numFaces = uint32_t(mFaces.size());
    res::EditResRef g = res.Create(res::eDict);
    g.AddPair(TStr("Format"), res.Create(res::eFloat));
    res::EditResRef arrays = res.Create(res::eDict);
    g.AddPair(TStr("Vertex_Arrays"), arrays);
    std::vector<TVec> staged(numVertices);
    for (uint32_t v = 0; v < numVertices; ++v) staged[v] = mVertices[v].mPos;
    arrays.AddPair(TStr("Positions"), Bin(staged.data(), 12, numVertices));
    // Reuses the position buffer, which requires that AddPair is done with its contents by now.
    std::fill(staged.begin(), staged.end(), TVec(0.0f, 0.0f, 1.0f));
    arrays.AddPair(TStr("Normals"), Bin(staged.data(), 12, numVertices));
    std::vector<uint32_t> indices(3 * size_t(numFaces));
    for (uint32_t f = 0; f < numFaces; ++f) {
        for (unsigned k = 0; k < 3; ++k) indices[3 * f + k] = mFaces[f].mVertex[k];
    }
    g.AddPair(TStr("Indices"), Bin(indices.data(), 4, 3 * numFaces));
    res::EditResRef properties = res.Create(res::eDict);
    g.AddPair(TStr("Properties"), properties);
    res::EditResRef bounds = res.Create(res::eDict);
    properties.AddPair(TStr("BV"), bounds);
    bounds.AddPair(TStr("Min"), Bin(&mAabbMin, 12, 1));
    bounds.AddPair(TStr("Max"), Bin(&mAabbMax, 12, 1));
    return g;
}

res::EditResRef CEditableTriMesh::Compile(res::EditRes& res) const {
    res::EditResRef g = CompileGfxMesh(res);
    g.AddPair(TStr("PhyMesh_Descriptor"), CompilePhyMesh(res));
    return g;
}

// Missing parts make it return false without a message; data of the wrong shape or size sets a
// reason that is reported at the end.
bool CEditableTriMesh::LoadGfxMesh(const res::CResRef& ref) {
    const res::CResLock node(ref);
    const res::CResLock mesh = node(TStr("Test_Mesh"));
    if (!mesh.IsOk()) return false;
    const res::CResLock arrays = mesh(TStr("Vertex_Arrays"));
    if (!arrays.IsOk()) return false;
    const res::CResLock positions = arrays(TStr("Positions"));
    if (!positions.IsOk()) return false;
    const char* why = nullptr;
    const res::BinArray pos = positions.GetCell()->IsTypedArray() ? positions.AsBinArray(res::BinArray()) : res::BinArray();
    // An empty array may have a null data pointer; any other must have data.
    if (!positions.GetCell()->IsTypedArray() || pos.mElemSize != 12 || (pos.mCount != 0 && pos.mData == nullptr)) {
        why = "\"Positions\" is not an array of 12-byte positions";
    } else if (mVertices.size() + pos.mCount > kMaxIndex) {
        why = "more than 65535 vertices";
    }
    if (why == nullptr) {
        BeginVertices(pos.mCount);
        for (uint32_t i = 0; i < pos.mCount; ++i) {
            TVec p;
            // Copied byte by byte, so the resource data need not be aligned for floats.
            std::memcpy(&p, static_cast<const uint8_t*>(pos.mData) + 12 * size_t(i), sizeof(p));
            AddVertex(p);
        }
        const res::CResLock indices = mesh(TStr("Indices"));
        if (!indices.IsOk()) return false;
        const res::BinArray idx =
            indices.GetCell()->IsTypedArray() ? indices.AsBinArray(res::BinArray()) : res::BinArray();
        if (!indices.GetCell()->IsTypedArray() || idx.mCount % 3 != 0) return false;
        if (idx.mElemSize != 4 || (idx.mCount != 0 && idx.mData == nullptr)) {
            why = "\"Indices\" is not an array of 32-bit indices";
        } else if (mFaces.size() + idx.mCount / 3 > kMaxIndex) {
            why = "more than 65535 faces";
        } else {
            const uint8_t* bytes = static_cast<const uint8_t*>(idx.mData);
            // All indices are checked before the first face is added. One that passes also fits 16
            // bits, because the vertex count is capped at 65535.
            for (uint32_t i = 0; i < idx.mCount && why == nullptr; ++i) {
                uint32_t v;
                std::memcpy(&v, bytes + 4 * size_t(i), sizeof(v));
                if (v >= mVertices.size()) why = "an index names no vertex";
            }
        }
        if (why == nullptr) {
            const uint8_t* bytes = static_cast<const uint8_t*>(idx.mData);
            BeginFaces(idx.mCount / 3);
            for (uint32_t i = 0; i < idx.mCount; i += 3) {
                uint32_t v[3];
                std::memcpy(v, bytes + 4 * size_t(i), sizeof(v));
                AddFace(uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]));
            }
            EndFaces();
            return true;
        }
    }
    const char* source = ref.GetRes() != nullptr ? ref.GetRes()->GetSourceInfo() : nullptr;
    VDL_NOTIFY(krt::dbg::LIB_PHY, "graphics mesh %s refused: %s", source != nullptr ? source : "?", why);
    return false;
}

}  // namespace phy
}  // namespace vdl
