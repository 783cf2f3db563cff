// What the GUI fuzz targets share: the string manager and property registry
// started once, a resource manager with the binary factory, and a private
// folder where each input is written as a file so that it goes through the
// same loaders as real content.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace guifuzz {

struct TWorld {
    vdl::res::CResManager resources;
    std::string folder;
    uint32_t serial = 0;

    TWorld() {
        vdl::krt::CHStrMgr::Holder().Init();
        vdl::krt::PropRegistryInit();
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        folder = "/tmp/vdl-guifuzz-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
    }
    ~TWorld() {
        resources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Writes the bytes under a fresh name (the factory caches by name) and
    // returns the full name.
    std::string Write(const uint8_t* data, size_t size) {
        const std::string name = folder + "input" + std::to_string(serial++ % 64) + ".bin";
        resources.Garbage(0);
        if (FILE* out = std::fopen(name.c_str(), "wb")) {
            std::fwrite(data, 1, size, out);
            std::fclose(out);
        }
        return name;
    }
    // Lets the manager drop what the last input left.
    void Collect() {
        for (int pass = 0; pass < 8 && resources.Garbage(0) != 0; ++pass) {
        }
    }
};

inline TWorld& World() {
    static TWorld world;
    return world;
}

}  // namespace guifuzz
