// A fresh folder of binary resource files written from resource text, and a
// resource manager with the binary factory that loads them. The path is
// lower-case: resource files are opened by their lower-cased names.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "GuiResFixture.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/resFileId.h"

namespace gr4test {

class ResFolder {
public:
    explicit ResFolder(const std::string& tag) {
        static int counter = 0;
        mFolder = "/tmp/gr4-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mFolder);
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
    }
    ~ResFolder() {
        mResources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    ResFolder(const ResFolder&) = delete;
    ResFolder& operator=(const ResFolder&) = delete;

    // Writes the text as "<name>.bin"; "@F(x)" in the text stands for the
    // file reference of "x.bin" in the folder.
    vdl::resFileId Save(const std::string& name, std::string text) {
        for (size_t at = text.find("@F("); at != std::string::npos; at = text.find("@F(", at)) {
            const size_t end = text.find(')', at);
            text.replace(at, end - at + 1, "@\"" + Path(text.substr(at + 3, end - at - 3)) + "\"");
        }
        EXPECT_TRUE(guitest::SaveTextRes(Path(name), text)) << name;
        return File(name);
    }
    std::string Path(const std::string& name) const { return mFolder + name + ".bin"; }
    vdl::resFileId File(const std::string& name) const { return vdl::resFileId(Path(name).c_str()); }
    vdl::res::CResManager& Resources() { return mResources; }

private:
    std::string mFolder;
    vdl::res::CResManager mResources;
};

}  // namespace gr4test
