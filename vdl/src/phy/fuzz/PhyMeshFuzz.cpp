// Arbitrary bytes as the stored arrays and counts of a physics mesh, registered
// with the shape manager. A refused mesh must leave the empty descriptor; an
// accepted one must survive its tree, box queries and convex queries.
//
// Input (little-endian): u8 flags (bit 0 closed, 1 convex, 2 colours), u16
// declared vertices, u16 declared faces, u8 palette size, u16 stored
// vertices, u16 stored faces, then the vertex records, face records and
// one material byte per stored face, each cut short where the input ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/CShapeManager.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using Vec = vdl::GVec3<float>;

using Reader = phyfuzz::Input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::phyAPI::Init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    using vdl::res::BinArray;
    Reader in{data, size};
    const uint32_t flags = in.U8();
    const uint32_t numVertices = in.U16(), numFaces = in.U16(), paletteSize = in.U8() % 9;
    uint32_t storedVertices = in.U16(), storedFaces = in.U16();
    const std::vector<uint8_t> verts = in.Records(storedVertices, 28);
    const std::vector<uint8_t> faces = in.Records(storedFaces, 32);
    uint32_t storedMtl = storedFaces;
    const std::vector<uint8_t> mtl = in.Records(storedMtl, 1);

    vdl::res::EditRes res;
    vdl::res::EditResRef dict = res.Create(vdl::res::eDict);
    dict.AddPair(TStr("is_closed"), int(flags & 1));
    dict.AddPair(TStr("is_convex"), int((flags >> 1) & 1));
    dict.AddPair(TStr("num_vertices"), numVertices);
    dict.AddPair(TStr("num_faces"), numFaces);
    dict.AddPair(TStr("vec_vertex_data"), BinArray{verts.data(), 28, storedVertices});
    dict.AddPair(TStr("vec_face_data"), BinArray{faces.data(), 32, storedFaces});
    dict.AddPair(TStr("vec_face_local_mtl"), BinArray{mtl.data(), 1, storedMtl});
    vdl::res::EditResRef palette = res.Create(vdl::res::eArray);
    for (uint32_t i = 0; i < paletteSize; ++i) palette.Add(TStr(("m" + std::to_string(i)).c_str()));
    dict.AddPair(TStr("material_palette"), palette);
    const std::vector<Vec> colors(storedVertices, Vec(1, 1, 1));
    if (flags & 4) dict.AddPair(TStr("optional_vec_vertex_color"), BinArray{colors.data(), 12, storedVertices});
    const Vec lo(-1, -1, -1), hi(1, 1, 1);
    dict.AddPair(TStr("aabb_min"), BinArray{&lo, 12, 1});
    dict.AddPair(TStr("aabb_max"), BinArray{&hi, 12, 1});
    vdl::res::EditResRef convex = res.Create(vdl::res::eDict);
    convex.AddPair(TStr("outer_radius_ccd"), 2.0f);
    convex.AddPair(TStr("inner_radius_ccd"), 0.5f);
    dict.AddPair(TStr("convex_specific"), convex);
    res.GetRoot().AddPair(TStr("phyMesh_Descriptor"), dict);
    vdl::res::CUnmanagedRes bin;
    if (!res.Binarize(bin)) return 0;

    vdl::phy::CShapeManager shapes;
    const unsigned id = shapes.RegisterShape(vdl::res::CResLock(&bin), false, nullptr);
    const vdl::phy::CTriMesh_Descriptor* desc = shapes.AsTriMesh(id);
    if (!desc->mValid) {
        if (desc->mFaces != nullptr || desc->mNumFaces != 0 || !desc->mTree.IsEmpty()) __builtin_trap();
        return 0;
    }
    const auto& slots = desc->mTree.GetFaceSlots();
    for (uint16_t f : slots) {
        if (f >= desc->mNumFaces) __builtin_trap();
    }
    desc->mTree.DrawDebug();
    const Vec dir(0.3f, -0.5f, 0.8f), p(0.1f, 0.2f, -0.1f);
    unsigned a = 0, b = 0;
    desc->GetExtremeVID(dir, a, b);
    if (desc->GetSupportVID(dir) >= std::max(1u, desc->mNumVertices)) __builtin_trap();
    (void)desc->IsPointInside_Convex(p);
    (void)desc->ComputeInternalPointDepth_Convex(p, dir);
    for (unsigned f = 0; f < std::min(desc->mNumFaces, 64u); ++f) (void)desc->IsPointInsideFacePrism(p, f);
    for (uint32_t m = 0; m < desc->GetNumMaterials(); ++m) {
        if (desc->mMaterials[m] >= 32u) __builtin_trap();
    }
    shapes.ReleaseShape(id);
    return 0;
}
