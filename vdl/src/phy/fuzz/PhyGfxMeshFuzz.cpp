// Arbitrary bytes as the positions and indices of a graphics mesh, loaded into
// an editable mesh, analysed, subdivided and compiled; the compiled physics
// mesh is read back by CTriMesh_Descriptor. A refused load must add no face;
// an accepted one must keep every face inside the vertices.
//
// Input (little-endian): u8 flags (bit 0 omit "Indices", bit 1 omit
// "Positions", bit 2 subdivide), u8 position element size, u8 index element
// size, u16 positions, u16 indices, then the position and index bytes, each
// cut short where the input ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "krt/strings/CHStrMgr.h"
#include "phy/phyAPI.h"
#include "phy/res/CEditableTriMesh.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

using GfxReader = phyfuzz::Input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::phyAPI::Init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    using vdl::res::BinArray;
    GfxReader in{data, size};
    const uint32_t flags = in.U8();
    const uint32_t posSize = std::max(1u, in.U8() % 17), indexSize = std::max(1u, in.U8() % 9);
    uint32_t numPositions = in.U16(), numIndices = in.U16();
    const std::vector<uint8_t> positions = in.Records(numPositions, posSize);
    const std::vector<uint8_t> indices = in.Records(numIndices, indexSize);

    vdl::res::EditRes res;
    vdl::res::EditResRef mesh = res.Create(vdl::res::eDict);
    vdl::res::EditResRef arrays = res.Create(vdl::res::eDict);
    if (!(flags & 2)) arrays.AddPair(TStr("Positions"), BinArray{positions.data(), posSize, numPositions});
    mesh.AddPair(TStr("Vertex_Arrays"), arrays);
    if (!(flags & 1)) mesh.AddPair(TStr("Indices"), BinArray{indices.data(), indexSize, numIndices});
    res.GetRoot().AddPair(TStr("Test_Mesh"), mesh);
    vdl::res::CUnmanagedRes bin;
    if (!res.Binarize(bin)) return 0;

    vdl::phy::CEditableTriMesh editable;
    const bool loaded = editable.LoadGfxMesh(vdl::res::CResRef(&bin, 0));
    if (!loaded && !editable.mFaces.empty()) __builtin_trap();
    for (const auto& f : editable.mFaces) {
        for (uint16_t v : f.mVertex) {
            if (v >= editable.mVertices.size()) __builtin_trap();
        }
    }
    if (!loaded) return 0;
    if ((flags & 4) && editable.mFaces.size() < 512) editable.Subdivide();
    if (editable.mFaceMaterials.size() != editable.mFaces.size()) __builtin_trap();

    vdl::res::EditRes out;
    out.GetRoot().AddPair(TStr("phyMesh_Descriptor"), editable.CompilePhyMesh(out));
    vdl::res::CUnmanagedRes compiled;
    if (!out.Binarize(compiled)) return 0;
    vdl::phy::CTriMesh_Descriptor desc;
    if (!desc.Init(vdl::res::CResLock(&compiled)(TStr("phyMesh_Descriptor")))) __builtin_trap();
    if (desc.mNumFaces != editable.mFaces.size()) __builtin_trap();
    return 0;
}
