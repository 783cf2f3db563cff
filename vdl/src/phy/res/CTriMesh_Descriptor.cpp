/*
 * Reads a compiled physics mesh from a resource dictionary, checks it and answers geometric
 * queries on it. Init clears the old state, has Read take over and validate the arrays, and then
 * builds a face tree that reads its triangles back through the descriptor. The arrays are used
 * where Read finds them, so the stored lock and the pointers are set and dropped together. Queries
 * index these arrays without checks of their own and depend on the validation done in Read.
 */
#include "phy/res/CTriMesh_Descriptor.h"

#include <cstring>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "phy/phyAPI.h"
#include "res/CRes.h"
#include "ResRead.h"

namespace vdl {
namespace phy {

namespace {

using TStr = krt::HashString<krt::CHStrMgrNS>;

using resread::Array;
using resread::Vec;

// A cell that cannot be read as an integer, such as a missing one, counts as false.
bool ReadFlag(const res::CResLock& cell) {
    int32_t value = 0;
    return resread::Int(cell, value) && value != 0;
}

}  // namespace

// This and the two accessors below go through mDesc without a null check, so they may be called
// only between Init and the descriptor's Reset, which nulls it.
unsigned CTriMesh_TreeWraper::NumFaces() const { return mDesc->mNumFaces; }

CTriMesh_TreeWraper::TVec CTriMesh_TreeWraper::GetNormal(unsigned face) const {
    return mDesc->mFaces[face].mNormal;
}

void CTriMesh_TreeWraper::GetFace(unsigned face, TVec& a, TVec& b, TVec& c) const {
    const TFaceData& f = mDesc->mFaces[face];
    a = mDesc->VertexPos(f.mVertex[0]);
    b = mDesc->VertexPos(f.mVertex[1]);
    c = mDesc->VertexPos(f.mVertex[2]);
}

bool CTriMesh_TreeWraper::Init(CTriMesh_Descriptor* desc, unsigned a, float b, bool c) {
    if (desc == nullptr) return false;
    // Set before _rebuild so that the accessors above have a descriptor to read from. The pointer
    // is only borrowed.
    mDesc = desc;
    const bool built = _rebuild(a, b, c);
    FaceArrays arrays;
    // An empty mesh has no record 0 to take an address from, so the arrays keep their default
    // values.
    if (desc->mNumFaces != 0 && desc->mNumVertices != 0) {
        arrays.mNumFaces = desc->mNumFaces;
        // Each position is followed by the record's reserved vector.
        arrays.mFaces = reinterpret_cast<const unsigned char*>(desc->mFaces[0].mVertex);
        // The strides are whole records, 32 bytes per face and 28 per vertex, so a reader can step
        // straight from one index triple or position to the next.
        arrays.mFaceStride = sizeof(TFaceData);
        arrays.mPositions = reinterpret_cast<const unsigned char*>(&desc->mVertices[0].mPos);
        arrays.mVertexStride = sizeof(TVertexData);
    }
    SetFaceArrays(arrays);
    return built;
}

// The pointer must be null before Reset runs, because Reset frees whatever it holds.
CTriMesh_Descriptor::CTriMesh_Descriptor() : mMaterials(nullptr) { Reset(); }

CTriMesh_Descriptor::~CTriMesh_Descriptor() { Reset(); }

void CTriMesh_Descriptor::Reset() {
    // The block starts one word before the table, at the count that Read stores there.
    if (mMaterials != nullptr) krt::mem::Free(mMaterials - 1);
    mMaterials = nullptr;
    mLock = res::CResLock();
    mValid = false;
    mNumVertices = mNumFaces = 0;
    mVertices = nullptr;
    mFaces = nullptr;
    mFaceMaterials = nullptr;
    mVertexColors = nullptr;
    mAabbMin = mAabbMax = TVec();
    mTree.Clear();
    mTree.mDesc = nullptr;
    mIsClosed = mIsConnected = mIsConvex = false;
    mVolume = 0.0f;
    mCenterOfMass = TVec();
    for (float& v : mNormalizedInertia) v = 0.0f;
    mOuterRadius = mInnerRadius = 0.0f;
    mFaceDepths = nullptr;
}

// A failed load leaves the descriptor as empty as a new one, and calling this again replaces the
// previous mesh.
bool CTriMesh_Descriptor::Init(const res::CResLock& lock) {
    Reset();
    if (lock.GetRes() == nullptr || !lock.IsOk()) return false;
    const char* why = nullptr;
    if (!Read(lock, why)) {
        const char* source = lock.GetRes()->GetSourceInfo();
        VDL_NOTIFY(krt::dbg::LIB_PHY, "physics mesh %s refused: %s", source != nullptr ? source : "?", why);
        // Read fills members as it goes, including mValid, so a refusal halfway has to be undone
        // here.
        Reset();
        return false;
    }
    mTree.Init(this, 4, 1.5f, true);
    return true;
}

// Every return of false sets the reason first, since Init prints it. World materials are created
// only after the last check, so a refused mesh adds none.
bool CTriMesh_Descriptor::Read(const res::CResLock& lock, const char*& why) {
    mLock = lock;
    mValid = true;
    mIsClosed = ReadFlag(lock(TStr("is_closed")));
    mIsConvex = ReadFlag(lock(TStr("is_convex")));
    mIsConnected = ReadFlag(lock(TStr("is_connected")));
    const res::CResLock numVertices = lock(TStr("num_vertices"));
    const res::CResLock numFaces = lock(TStr("num_faces"));
    // The counts come first because the array checks below compare against them. A count of
    // another type is taken as 0.
    mNumVertices = numVertices.Type() == res::eUInt ? numVertices.AsUnsigned(0) : 0u;
    mNumFaces = numFaces.Type() == res::eUInt ? numFaces.AsUnsigned(0) : 0u;
    if (mNumVertices > kMaxElements || mNumFaces > kMaxElements) {
        why = "more than 65535 vertices or faces";
        return false;
    }
    const void* data = nullptr;
    if (!Array(lock(TStr("vec_vertex_data")), sizeof(TVertexData), mNumVertices, data)) {
        why = "\"vec_vertex_data\" does not hold num_vertices 28-byte records";
        return false;
    }
    mVertices = static_cast<const TVertexData*>(data);
    if (!Array(lock(TStr("vec_face_data")), sizeof(TFaceData), mNumFaces, data)) {
        why = "\"vec_face_data\" does not hold num_faces 32-byte records";
        return false;
    }
    mFaces = static_cast<const TFaceData*>(data);
    if (!Array(lock(TStr("vec_face_local_mtl")), 1, mNumFaces, data)) {
        why = "\"vec_face_local_mtl\" does not hold one byte per face";
        return false;
    }
    mFaceMaterials = static_cast<const uint8_t*>(data);
    // kNoIndex is allowed here and marks a vertex that no face uses.
    for (uint32_t v = 0; v < mNumVertices; ++v) {
        const uint16_t first = mVertices[v].mFirstFace;
        if (first != kNoIndex && first >= mNumFaces) {
            why = "a vertex names a first face past the faces";
            return false;
        }
    }
    for (uint32_t f = 0; f < mNumFaces; ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint16_t n = mFaces[f].mNeighbour[k];
            // With 8 vertices, index 7 passes and 8 is refused. A neighbour may also be kNoIndex,
            // for an open edge.
            if (mFaces[f].mVertex[k] >= mNumVertices || (n != kNoIndex && n >= mNumFaces)) {
                why = "a face names a vertex or neighbour past the arrays";
                return false;
            }
        }
    }
    const res::CResLock palette = lock(TStr("material_palette"));
    // A missing palette counts as empty. The check of face materials below then refuses any mesh
    // that has faces, while one without faces passes.
    const uint32_t numMaterials = palette.IsOk() ? palette.Size() : 0u;
    if (palette.IsOk() && !palette.GetCell()->IsPlainArray()) {
        why = "\"material_palette\" is not an array";
        return false;
    }
    for (uint32_t i = 0; i < numMaterials; ++i) {
        if (palette[i].Type() != res::eId) {
            why = "a palette entry is not an identifier";
            return false;
        }
    }
    for (uint32_t f = 0; f < mNumFaces; ++f) {
        if (mFaceMaterials[f] >= numMaterials) {
            why = "a face names a material past the palette";
            return false;
        }
    }
    const res::CResLock colors = lock(TStr("optional_vec_vertex_color"));
    // Colours are optional: without them mVertexColors stays null, but an array that is present
    // must cover all vertices.
    if (colors.IsOk()) {
        if (!Array(colors, 12, mNumVertices, data)) {
            why = "\"optional_vec_vertex_color\" does not hold one colour per vertex";
            return false;
        }
        mVertexColors = static_cast<const TVec*>(data);
    }
    if (!Vec(lock(TStr("aabb_min")), mAabbMin) || !Vec(lock(TStr("aabb_max")), mAabbMax)) {
        why = "\"aabb_min\" or \"aabb_max\" is not one vector";
        return false;
    }
    if (mIsClosed) {
        const res::CResLock closed = lock(TStr("closed_specific"));
        // Without this dictionary the mesh is still accepted, and volume, centre and inertia stay
        // at the zeros from Reset. If it is there, all three values are required.
        if (closed.Type() == res::eDict) {
            const void* inertia = nullptr;
            if (!resread::Float(closed(TStr("volume")), mVolume) || !Vec(closed(TStr("local_com")), mCenterOfMass) ||
                !Array(closed(TStr("normalized_local_inertia")), 36, 1, inertia)) {
                why = "\"closed_specific\" lacks a float volume, a centre or an inertia tensor";
                return false;
            }
            // The 36 bytes are nine floats, copied into the member rather than referred to in
            // place.
            std::memcpy(mNormalizedInertia, inertia, sizeof(mNormalizedInertia));
        }
    }
    if (mIsConvex) {
        const res::CResLock convex = lock(TStr("convex_specific"));
        if (convex.Type() == res::eDict) {
            if (!resread::Float(convex(TStr("outer_radius_ccd")), mOuterRadius) ||
                !resread::Float(convex(TStr("inner_radius_ccd")), mInnerRadius)) {
                why = "\"convex_specific\" lacks float radii";
                return false;
            }
            const res::CResLock depths = convex(TStr("vec_face_depth"));
            // The depths may be missing even when the radii are given; mFaceDepths is then null.
            if (depths.IsOk()) {
                if (!Array(depths, 4, mNumFaces, data)) {
                    why = "\"vec_face_depth\" does not hold one float per face";
                    return false;
                }
                mFaceDepths = static_cast<const float*>(data);
            }
        }
    }
    // Validated: now the palette may create world materials.
    void* block = krt::mem::Alloc(uint32_t(sizeof(uint32_t) * (numMaterials + 1)), 2);
    mMaterials = static_cast<uint32_t*>(block) + 1;
    // The count goes into the word ahead of the table, so 3 materials take 16 bytes and an empty
    // palette still takes one word.
    mMaterials[-1] = numMaterials;
    const phyMaterialManager manager = phyAPI::GetMaterialManager();
    for (uint32_t i = 0; i < numMaterials; ++i) {
        // A full table (or no library) falls back to the default material.
        const int index = manager.IsNull() ? -1 : manager.CreateMaterial(palette[i].AsStrId(TStr()));
        mMaterials[i] = index >= 0 ? uint32_t(index) : 0u;
    }
    return true;
}

// Scans all vertices for the largest projection on dir. Only comparisons are made, so dir need not
// have unit length. On a tie the lowest index wins. An empty mesh also yields 0, which then names
// no vertex.
unsigned CTriMesh_Descriptor::GetSupportVID(const TVec& dir) const {
    if (mNumVertices <= 1) return 0;
    unsigned best = 0;
    float bestProj = Dot(dir, VertexPos(0));
    for (unsigned i = 1; i < mNumVertices; ++i) {
        const float p = Dot(dir, VertexPos(i));
        if (p > bestProj) {
            bestProj = p;
            best = i;
        }
    }
    return best;
}

// Finds both ends in one pass, keeping the first vertex on ties. Projections 2, 5, -1, 5 give vmin
// = 2 and vmax = 1.
void CTriMesh_Descriptor::GetExtremeVID(const TVec& dir, unsigned& vmin, unsigned& vmax) const {
    vmin = vmax = 0;
    if (mNumVertices <= 1) return;
    float lo = Dot(dir, VertexPos(0)), hi = lo;
    for (unsigned i = 1; i < mNumVertices; ++i) {
        const float p = Dot(dir, VertexPos(i));
        if (p > hi) {
            vmax = i;
            hi = p;
        }
        if (p < lo) {
            vmin = i;
            lo = p;
        }
    }
}

// Points on a plane count as inside, and a mesh without faces contains every point. The result has
// meaning only for convex meshes with outward normals.
bool CTriMesh_Descriptor::IsPointInside_Convex(const TVec& p) const {
    for (unsigned f = 0; f < mNumFaces; ++f) {
        if (Dot(mFaces[f].mNormal, p) + mFaces[f].mD > 0.0f) return false;
    }
    return true;
}

bool CTriMesh_Descriptor::IsPointInsideFacePrism(const TVec& p, unsigned face) const {
    const TFaceData& f = mFaces[face];
    const TVec corners[3] = {VertexPos(f.mVertex[0]), VertexPos(f.mVertex[1]), VertexPos(f.mVertex[2])};
    for (int e = 0; e < 3; ++e) {
        const TVec& start = corners[e];
        const TVec& end = corners[(e + 1) % 3];
        // The cross product of normal and edge points into the triangle: normal (0, 0, 1) and an
        // edge along +x give +y. The height above the face plays no part, and points on the border
        // count as inside.
        if (Dot(p - start, Cross(f.mNormal, end - start)) < 0.0f) return false;
    }
    return true;
}

// Follows a ray from p along dir to the face where it leaves the mesh. The distance is in units of
// dir's length, so dir should be a unit vector for the comparison with the limit to hold.
float CTriMesh_Descriptor::ComputeInternalPointDepth_Convex(const TVec& p, const TVec& dir) const {
    if (mNumFaces == 0) return 0.0f;
    // Two points of the mesh are at most two outer radii apart. If no radius was loaded, the limit
    // is 0 and the function returns 0.
    const float limit = 2.0f * mOuterRadius;
    for (unsigned face = 0; face < mNumFaces; ++face) {
        const TFaceData& f = mFaces[face];
        const TVec a = VertexPos(f.mVertex[0]);
        const TVec e1 = VertexPos(f.mVertex[1]) - a;
        const TVec e2 = VertexPos(f.mVertex[2]) - a;
        const float det = Dot(dir, Cross(e1, e2));
        // Positive only when dir leaves through the front of the face; faces that are entered or
        // nearly parallel are skipped, which also keeps the division below away from zero.
        if (det < 0.0001f) continue;
        const TVec t = p - a;
        // u and v are the weights of the third and second corner, both still multiplied by det.
        // They are therefore compared with det instead of 1, and the division waits until a hit is
        // certain.
        const float u = Dot(t, Cross(dir, e1));
        if (u < 0.0f || u > det) continue;
        const TVec q = Cross(t, e2);
        const float v = Dot(dir, q);
        if (v < 0.0f || u + v > det) continue;
        // For the triangle (0, 0, 1), (1, 0, 1), (0, 1, 1), p = (0.25, 0.25, 0) and dir = (0, 0,
        // 1), det is 1, u and v are 0.25 and the distance is 1.
        const float dist = Dot(e1, q) / det;
        if (dist < 0.0f) continue;
        // The first hit is returned without looking for a nearer one, since a ray from inside a
        // convex mesh leaves it only once.
        if (dist < limit) return dist;
    }
    return 0.0f;
}

}  // namespace phy
}  // namespace vdl
