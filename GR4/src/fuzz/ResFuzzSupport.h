// The shared start of the game's resource fuzz targets: the shared-string
// manager made once, inputs above 1 MiB skipped, the bytes loaded as a binary
// resource file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

namespace gr4fuzz {

inline bool LoadFuzzedRes(const uint8_t* data, size_t size, vdl::res::CUnmanagedRes& res) {
    static const bool started = [] {
        vdl::krt::CHStrMgr::Holder().Init();
        return true;
    }();
    (void)started;
    if (size > (1u << 20)) return false;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    return vdl::res::LoadRes(&in, res);
}

}  // namespace gr4fuzz
