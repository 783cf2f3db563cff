// A render API over the null GL table and a resource manager with the QNT
// factory, with a per-test folder of resource files written from text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "GfxResText.h"
#include "gal/CRenderAPI.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"

namespace gfxtest {

// A 1 x 1 RGBA8 texture resource holding the hex pixel.
inline std::string Texture(const char* rgba) {
    return std::string("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .Mips [ [! 4 ") + rgba + " ] ] }";
}

class GfxLibrary : public testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        mFolder = "/tmp/vdlgfx-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mFolder);
        mResManager.Init();
        mResManager.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                               new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mLayer = std::make_unique<vdltest::gl::CTableLayer>(nullptr, &vdltest::gl::NullTable());
        vdl::sal::gAEGLLayer = mLayer.get();
        mRender = std::make_unique<vdl::gal::CRenderAPI>(&mDisplay);
        ASSERT_TRUE(mRender->IsUsable());
    }
    void TearDown() override {
        mRender.reset();
        vdl::sal::gAEGLLayer = nullptr;
        mResManager.Done();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    vdl::resFileId Write(const std::string& name, const std::string& text) {
        const vdl::resFileId id((mFolder + name).c_str());
        if (text.empty()) {
            FILE* f = std::fopen((mFolder + name).c_str(), "wb");
            std::fputs("not a resource", f);
            std::fclose(f);
            return id;
        }
        auto res = gfxtest::ResFromText(text);
        EXPECT_TRUE(res && vdl::res::SaveRes(id, *res, vdl::res::eCompressionNone, true)) << name;
        return id;
    }

    std::string mFolder;
    vdl::res::CResManager mResManager;
    vdltest::CSingleModeDisplay mDisplay{480, 320};
    std::unique_ptr<vdltest::gl::CTableLayer> mLayer;
    std::unique_ptr<vdl::gal::CRenderAPI> mRender;
};

}  // namespace gfxtest
