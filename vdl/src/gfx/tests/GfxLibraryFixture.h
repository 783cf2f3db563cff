// A render API over the null GL table (or Mesa's OpenGL ES 1.1) and a
// resource manager with the QNT factory, with a per-test folder of resource
// files written from text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "GfxResText.h"
#include "TestPaths.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CTextureBase.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/RenderTarget.h"
#include "CEglHeadlessLayer.h"
#include "vdltest/GLSeam.h"
#include "vdltest/MesaDisplay.h"

namespace gfxtest {

// A 1 x 1 RGBA8 texture resource holding the hex pixel.
inline std::string Texture(const char* rgba) {
    return std::string("{ .Type Texture2D .SizeX 1 .SizeY 1 .Format R8G8B8A8 .MinFilter Nearest .MagFilter Nearest .Mips [ [! 4 ") + rgba + " ] ] }";
}

// A shader with one parameter of every kind a material dictionary may set,
// plus a colour and a matrix that it may not. It draws texture "Detail"
// (texture coordinates 0) times colour "Tint", with Tint's alpha.
inline const char* const kTintShaderText = R"({
    .Constants {
        .Fade      [ Float 1 0.5 ]
        .Mode      [ StrId 1 Opaque ]
        .Layer     [ Unsigned 1 7 ]
        .Projector [ Mat4x4 1 ]
    }
    .Programs {
        .Inline {
            .Samplers [ {
                .Combiner {
                    .RGB   { .Operation Modulate .Src0 Texture .Src1 Constant }
                    .Alpha { .Operation Replace .Src0 Constant }
                }
                .Texture  [ Detail 1 TexUV0 ]
                .Constant [ Tint 1 [ 1.0 1.0 1.0 1.0 ] ]
            } ]
        }
    }
    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { .DiffuseOpaque ( Return +0 ) }
})";

// A shader drawing one flat colour `rgba` ("r g b a", floats) in each of
// `passes` (".ZFill ( Return +0 ) ...").
inline std::string FlatShader(const std::string& rgba, const std::string& passes) {
    return R"({
    .Programs { .Inline { .Samplers [ {
        .Combiner { .RGB { .Operation Replace .Src0 Constant } .Alpha { .Operation Replace .Src0 Constant } }
        .Constant [ Tint 1 [ )" + rgba + R"( ] ] } ] } }
    .PixelModes { .Opaque { .ColorMask [ Red Green Blue Alpha ] } }
    .Variations [ [ None [ Inline Opaque ] ] ]
    .Passes { )" + passes + R"( }
})";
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
        vdl::sal::IDisplay* display = &mDisplay;
        if (mOnMesa) {
            display = vdltest::MesaDisplay();
            ASSERT_NE(display, nullptr) << "a surfaceless OpenGL ES 1.1 context from Mesa";
            mLayer = std::make_unique<vdltest::gl::CTableLayer>(vdltest::MesaLayer(), &vdltest::MesaLayer()->Functions());
        } else {
            mLayer = std::make_unique<vdltest::gl::CTableLayer>(nullptr, &vdltest::gl::NullTable());
        }
        vdl::sal::gAEGLLayer = mLayer.get();
        mRender = std::make_unique<vdl::gal::CRenderAPI>(display);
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

    // Mounts the built content package (core.pak's "iphone" folder) as the
    // file system; UnmountContent undoes it.
    void MountContent() {
        mPackage = vdltest::MountContentPackage(VDL_CONTENT_DIR);
        ASSERT_NE(mPackage, nullptr) << "the content package was built";
    }
    void UnmountContent() { vdltest::UnmountContentPackage(mPackage); }
    // Runs `draw` into a size x size colour target (with its depth buffer)
    // after setting the camera matrices and clearing to opaque black; RGBA,
    // bottom row first.
    std::vector<uint8_t> RenderToTexture(int size, const vdl::GMat4x4<float>& cam2View,
                                         const vdl::GMat3x4<float>& world2Cam, const std::function<void()>& draw) {
        return vdltest::RenderToTarget(*mRender, size, cam2View, world2Cam, draw);
    }

    bool mOnMesa = false;  // set by fixtures that draw on Mesa
    vdl::krt::io::IFileSystem* mPackage = nullptr;
    std::string mFolder;
    vdl::res::CResManager mResManager;
    vdltest::CSingleModeDisplay mDisplay{480, 320};
    std::unique_ptr<vdltest::gl::CTableLayer> mLayer;
    std::unique_ptr<vdl::gal::CRenderAPI> mRender;
};

}  // namespace gfxtest
