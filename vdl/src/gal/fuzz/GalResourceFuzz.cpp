// Reads arbitrary bytes as a resource file and hands it to the texture and
// mesh readers on the null GL table. Validation must refuse whatever would
// read past the data: an accepted resource is uploaded (converted or decoded)
// and read in full without a fault.
#include <cstddef>
#include <cstdint>

#include "gal/CGeometry.h"
#include "gal/CTexture.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "vdltest/GLSeam.h"

namespace {
vdltest::gl::CTableLayer* gLayer = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::PropRegistryInit();
    vdl::krt::Stats_Init();
    gLayer = new vdltest::gl::CTableLayer(nullptr, &vdltest::gl::NullTable());
    vdl::sal::gAEGLLayer = gLayer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::LoadRes(&in, res) || !res.IsLoaded()) return 0;
    const vdl::res::CResLock root(&res);

    vdl::gal::CTexture texture("fuzz", nullptr);
    const bool valid = vdl::gal::CTexture::ValidateResource(root);
    if (texture.Init(root) && !valid) __builtin_trap();
    texture.End();

    vdl::dtl::CRefPtr<vdl::gal::CGeometryInfo> info =
        vdl::gal::CGeometryInfo::Create(0, vdl::gal::Geometry::PRIMITIVE_TRIANGLES, vdl::gal::Geometry::FORMAT_FLOAT);
    if (info->Init(root)) {
        // Every index and subset range lies inside the data.
        uint64_t sum = 0;
        for (uint16_t index : info->mIndexData) {
            if (index >= info->mVertexCount) __builtin_trap();
            sum += index;
        }
        for (const auto& subset : info->mSubsets) {
            if (subset.mIndexEnd > info->mIndexCount || subset.mVertexEnd > info->mVertexCount) __builtin_trap();
        }
        for (uint8_t byte : info->mVertexData) sum += byte;
        (void)sum;
    }
    return 0;
}
