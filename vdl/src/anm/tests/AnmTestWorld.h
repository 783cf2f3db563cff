// The animation library over a real resource manager with the binary
// factory, and animation files written from text resources into a lower-case
// temporary folder (the binary factory reads lower-cased names).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "anm/CAPI.h"
#include "anm/CAnimRes.h"
#include "anm/CManager.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/streams/Streams.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"

namespace anmtest {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

class World {
public:
    World() {
        static int counter = 0;
        folder = "/tmp/vdlanm-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(folder);
        vdl::krt::PropRegistryInit();
        manager.Init();
        manager.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                           new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        vdl::anmAPI::Create(&manager);
    }
    ~World() {
        vdl::anmAPI::Destroy();
        manager.Done();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Compiles `text` into folder/name; false (with a test failure) when the
    // text does not parse or the file cannot be written.
    bool Write(const std::string& name, const std::string& text) {
        vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
        vdl::res::CUnmanagedRes res;
        vdl::res::CTextParser::TError error;
        if (!vdl::res::CTextParser::Load(&stream, res, &error)) {
            ADD_FAILURE() << name << ": line " << error.mLine << " column " << error.mColumn << ": " << error.mMessage;
            return false;
        }
        const bool saved = vdl::res::SaveRes(vdl::resFileId(Path(name).c_str()), res, vdl::res::eCompressionNone, true);
        EXPECT_TRUE(saved) << name;
        return saved;
    }
    std::string Path(const std::string& name) const { return folder + name; }
    vdl::resFileId Id(const std::string& name) const { return vdl::resFileId(Path(name).c_str()); }
    vdl::res::CResRef Load(const std::string& name) const { return vdl::anmManager::GetAnim(Id(name)); }
    // Writes and loads in one step.
    vdl::res::CResRef Make(const std::string& name, const std::string& text) {
        return Write(name, text) ? Load(name) : vdl::res::CResRef();
    }
    static const vdl::anm::CAnimRes* Anim(const vdl::res::CResRef& ref) { return vdl::anm::AsAnimRes(ref.GetRes()); }

    std::string folder;
    vdl::res::CResManager manager;
};

// The built content package ("core.pak", its "iphone" folder) mounted in the
// file system for the object's life: content names such as "anim/walk.bin"
// resolve in it.
class ContentPackage {
public:
    ContentPackage() {
        vdl::krt::io::CFileSystem* fs = vdl::krt::io::CFileSystem::GetInstance();
        if (!fs->Init(vdl::krt::io::CPath((std::string(VDL_CONTENT_DIR) + "/").c_str(), true))) return;
        vdl::krt::io::CFileId packageId;
        packageId.SetFullName((std::string(VDL_CONTENT_DIR) + "/core.pak").c_str());
        mPackage = vdl::krt::io::CreatePackagerFilesystemForReading(packageId, vdl::krt::io::CPath("iphone"));
        if (mPackage != nullptr) fs->AddFileSystem(mPackage);
    }
    ~ContentPackage() {
        if (mPackage != nullptr) vdl::krt::io::DestroyPackagerFilesystem(mPackage);
        vdl::krt::io::CFileSystem::End();
    }
    ContentPackage(const ContentPackage&) = delete;
    ContentPackage& operator=(const ContentPackage&) = delete;
    bool Mounted() const { return mPackage != nullptr; }

private:
    vdl::krt::io::IFileSystem* mPackage = nullptr;
};

}  // namespace anmtest
