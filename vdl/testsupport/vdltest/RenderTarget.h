// A frame drawn into an off-screen colour target of a live render API and
// read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CTextureBase.h"
#include "vdltest/ContentPackage.h"

namespace vdltest {

// Runs `draw` into a width x height colour target (with its depth buffer)
// after setting the camera matrices and clearing to opaque black; RGBA,
// bottom row first.
inline std::vector<uint8_t> RenderToTarget(vdl::gal::CRenderAPI& api, int width, int height,
                                           const vdl::GMat4x4<float>& cam2View,
                                           const vdl::GMat3x4<float>& world2Cam, const std::function<void()>& draw) {
    vdl::gal::CRenderTargetBase& target = *api.GetMainTarget();
    vdl::gal::CTextureBase* colour = api.GetRenderManager()->GetTarget(
        uint32_t(width), uint32_t(height), "R8G8B8A8", vdl::gal::FILTER_NEAREST, vdl::gal::FILTER_NEAREST,
        vdl::gal::WRAP_CLAMP, vdl::gal::WRAP_CLAMP);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    EXPECT_TRUE(target.BeginRender());
    EXPECT_TRUE(target.PushViewport());
    target.SetColorTarget(colour);
    EXPECT_TRUE(target.Validate());
    target.SetCam2View(cam2View);
    target.SetWorld2Cam(world2Cam);
    target.Clear(vdl::gal::TColor(0, 0, 0, 1), 1.0f, 0,
                 vdl::gal::CRenderTargetBase::CLEAR_COLOR | vdl::gal::CRenderTargetBase::CLEAR_DEPTH);
    draw();
    vdl::gal::CRenderTargetBase::TDump dump = {width, height, pixels.data()};
    target.DumpColorBuffer(dump);
    EXPECT_TRUE(target.PopViewport());
    target.EndRender(nullptr);
    api.GetRenderManager()->ReleaseTarget(colour);
    return pixels;
}

// The same into a size x size target.
inline std::vector<uint8_t> RenderToTarget(vdl::gal::CRenderAPI& api, int size, const vdl::GMat4x4<float>& cam2View,
                                           const vdl::GMat3x4<float>& world2Cam, const std::function<void()>& draw) {
    return RenderToTarget(api, size, size, cam2View, world2Cam, draw);
}

}  // namespace vdltest
