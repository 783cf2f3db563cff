// An engine on the null GL table with the built content package, for one
// benchmark: what the level and effects benchmarks start from.
#pragma once

#include "GR4/app/CSingleton.h"
#include "GR4/frontend/CEngine.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "krt/strings/CHStrMgr.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/platform/info.h"
#include "vdltest/ContentPackage.h"
#include "vdltest/GLSeam.h"

namespace vdl {
namespace GR4 {

class CLevelBench {
public:
    CLevelBench() : mLayer(nullptr, &vdltest::gl::NullTable()) {
        krt::CHStrMgr::Holder().Init();
        krt::PropRegistryInit();
        krt::Stats_Init();
        vdltest::gl::SetNullRenderbufferSize(320, 480);
        sal::gAEGLLayer = &mLayer;
        sal::host::SetAppFolders(VDL_CONTENT_DIR, "/tmp");
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        if (mPackage != nullptr) {
            mEngine.Init(GVec2<int>(480, 320));
        }
    }
    ~CLevelBench() {
        if (mPackage != nullptr) {
            CSingletonRepository::GetInstance().DestroyAll();
            mEngine.End();
        }
        vdltest::UnmountContentPackage(mPackage);
        sal::gAEGLLayer = nullptr;
    }
    bool Ok() const { return mPackage != nullptr; }

    vdltest::gl::CTableLayer mLayer;
    krt::io::IFileSystem* mPackage = nullptr;
    CEngine mEngine;
};

}  // namespace GR4
}  // namespace vdl
