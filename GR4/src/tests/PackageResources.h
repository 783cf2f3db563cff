// The built content package mounted for one test, with a resource manager
// that loads its binary resource files.
#pragma once

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/resFileId.h"
#include "vdltest/ContentPackage.h"

namespace gr4test {

class PackageResources {
public:
    PackageResources() {
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        EXPECT_NE(mPackage, nullptr) << "the built content package";
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
    }
    ~PackageResources() {
        mResources.Done();
        vdltest::UnmountContentPackage(mPackage);
    }
    PackageResources(const PackageResources&) = delete;
    PackageResources& operator=(const PackageResources&) = delete;

    bool Mounted() const { return mPackage != nullptr; }
    vdl::res::CResManager* Resources() { return &mResources; }
    // The root of a packaged binary resource; empty when it does not load.
    // Drop the lock before the object goes.
    vdl::res::CResLock Root(const char* name) {
        const vdl::res::CResRef ref =
            vdl::res::CResIdQNT<vdl::res::CBinRes>(vdl::resFileId(name), &mResources).Load();
        return vdl::res::CResLock(ref);
    }

private:
    vdl::krt::io::IFileSystem* mPackage = nullptr;
    vdl::res::CResManager mResources;
};

}  // namespace gr4test
