// Start-up of fuzz targets that run the graphics library without a GPU: the
// kernel services (shared strings, property registry, statistics), the null
// GL table as the process's GL layer and a render API over a square display
// double. Everything made here lives until the process ends.
#pragma once

#include "gal/CRenderAPI.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"

namespace vdltest {

inline vdl::gal::CRenderAPI* StartNullRenderAPI(int side) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::PropRegistryInit();
    vdl::krt::Stats_Init();
    vdl::sal::gAEGLLayer = new gl::CTableLayer(nullptr, &gl::NullTable());
    return new vdl::gal::CRenderAPI(new CSingleModeDisplay(side, side));
}

}  // namespace vdltest
