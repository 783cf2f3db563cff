// Root of the graphics abstraction over one display: opens the OpenGL ES
// context and the video mode, owns the render manager and the main render
// target, and publishes the "gal_Hints" tunables. A failed construction
// leaves display, render manager and main render target null.
#pragma once

#include <cstdint>

#include "krt/stats/CStatAddHold.h"
#include "sal/display/IDisplay.h"

namespace vdl {
namespace gal {

class CRenderManager;
class CRenderTargetBase;

class CRenderAPI {
public:
    explicit CRenderAPI(sal::IDisplay* display);
    ~CRenderAPI();
    CRenderAPI(const CRenderAPI&) = delete;
    CRenderAPI& operator=(const CRenderAPI&) = delete;

    // Size of the current video mode: each dimension that differs from the
    // display's current one is given as -1; true when both match.
    bool Validate(int& width, int& height);
    bool SetCustomVideoMode(unsigned int width, unsigned int height, sal::IDisplay::EPixelFormat format);
    bool InitContext();
    bool EndContext();

    bool IsUsable() const { return mDisplay != nullptr && mRenderManager != nullptr && mMainTarget != nullptr; }
    sal::IDisplay* GetDisplay() const { return mDisplay; }
    CRenderManager* GetRenderManager() const { return mRenderManager; }
    CRenderTargetBase* GetMainTarget() const { return mMainTarget; }
    int GetVideoMode() const { return mVideoMode; }
    // Adds one GL draw call to the statistic "RenderAPI"/"PolyDCalls". Between
    // HoldDrawCalls() and the matching ReleaseDrawCalls() (nested pairs allowed)
    // the calls are summed and reach the statistic at the outermost release, so
    // that a run of draws updates it once; nothing reads it in between.
    void CountDrawCall() const {
        static constexpr int kOne = 1;
        mDrawCallHold.Add(TDrawCallsId{this}, &kOne);
    }
    void HoldDrawCalls() const { mDrawCallHold.Hold(); }
    void ReleaseDrawCalls() const { mDrawCallHold.Release(TDrawCallsId{this}); }
    // Between GatherGLCalls() and the matching IssueGLCalls() the GL calls of
    // a run of draws are gathered and issued together at the outermost
    // IssueGLCalls, in their order; a call that answers, or reads an array at
    // once other than a matrix, issues them first. The vertex arrays and
    // indices drawn must stay unchanged until the issue, so a pair spans one
    // batcher commit: a commit reuses the last one's joined index lists, and
    // a new frame the skinning scratch.
    void GatherGLCalls() const;
    void IssueGLCalls() const;

    sal::IDisplay* mDisplay;
    CRenderManager* mRenderManager;
    CRenderTargetBase* mMainTarget;
    int mVideoMode;

private:
    void DestroyParts();

    struct TDrawCallsId {
        const CRenderAPI* mAPI;
        const uint32_t* operator()() const { return &mAPI->mStatDrawCalls; }
    };

    // Id of "RenderAPI"/"PolyDCalls", resolved at construction.
    uint32_t mStatDrawCalls;
    mutable krt::CStatAddHold<1> mDrawCallHold;
};

}  // namespace gal
}  // namespace vdl
