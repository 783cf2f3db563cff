// The abstract render target: camera matrices, the geometry batcher, the
// viewport stack and the state manager, and the draw-block protocol
// (BeginBlock, Commit, EndBlock) inside BeginRender and EndRender. It
// publishes Cam2View, World2View and Frame as render globals. Main thread.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/TBaseStrideIterator.h"
#include "gal/CGeometry.h"
#include "gal/TColor.h"
#include "gal/galPass.h"
#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gal {

class CGeometryBatcher;
class CRenderAPI;
class CRenderManager;
class CShaderInstance;
class CStateManagerBase;
class CTextureBase;
class CViewportStackBase;

// "DelaySwap" of "gal_Hints" as BeginRender or EndRender read it last.
extern bool bDelaySwap;

class CRenderTargetBase {
public:
    struct TDump {
        int32_t mWidth;
        int32_t mHeight;
        void* mPixels;  // width x height x 4 bytes, RGBA, bottom row first
    };

    enum EClearFlags : uint32_t { CLEAR_COLOR = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4 };

    // Makes the OpenGL ES render target (pool 2); null when no memory.
    static CRenderTargetBase* Create(CRenderAPI* api);

    CRenderTargetBase(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* state);
    virtual ~CRenderTargetBase();
    CRenderTargetBase(const CRenderTargetBase&) = delete;
    CRenderTargetBase& operator=(const CRenderTargetBase&) = delete;

    virtual void Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags) = 0;
    virtual bool BeginRender();
    virtual void EndRender(TDump* dump);
    virtual bool SetVideoMode(unsigned int mode);
    virtual void DumpColorBuffer(TDump& dump) = 0;
    // Brings the world-to-view product and its back-end copy up to date. A
    // second call with no matrix write in between does nothing.
    virtual void _eWrld2View();

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    CRenderManager* GetRenderManager() const { return mRenderManager; }
    CViewportStackBase* GetViewportStack() const { return mViewportStack; }
    CStateManagerBase* GetStateManager() const { return mStateManager; }
    CGeometryBatcher* GetBatcher() const { return mBatcher; }

    uint32_t GetDebugModeCount() const;
    // The empty name for an index not below the count.
    krt::HashString<krt::CHStrMgrNS> GetDebugMode(unsigned int index) const;

    // Viewport, target, block, commit and blit calls are virtual so that a
    // test target can log them before passing them on.
    virtual void SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin, float depthMax);
    void GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& depthMin, float& depthMax) const;
    virtual bool PushViewport();
    virtual bool PopViewport();
    void ResetViewport(bool toBase);
    virtual void SetColorTarget(const CTextureBase* texture);
    virtual void SetDepthTarget(const CTextureBase* texture);
    bool Validate();

    void SetWorld2Cam(const GMat3x4<float>& matrix);
    void SetCam2View(const GMat4x4<float>& matrix);
    // SetWorld2Cam(world2Cam) then SetCam2View(cam2View), with one update of
    // the product when cam2View leaves the camera-to-view matrix as it was.
    void SetCameraMatrices(const GMat3x4<float>& world2Cam, const GMat4x4<float>& cam2View);
    const GMat3x4<float>& GetWorld2Cam() const { return mWorld2Cam; }
    const GMat4x4<float>& GetCam2View() const { return mCam2View; }
    const GMat4x4<float>& GetWorld2View() const { return mWorld2View; }

    virtual bool BeginBlock(const galPass& pass);
    // Immediate draw of primitives [range.x, range.y). Refused (reported)
    // outside a block.
    virtual void Commit(const CShaderInstance& instance, const GVec2<unsigned int>& range, const GMat3x4<float>* world);
    // Queued draw, sorted and drawn at EndBlock. Refused (reported) outside a
    // block. A caller that has read the instance's mesh (CVariation::MeshOf of
    // its table, not null) passes it as `mesh` and writes no parameter 0 before
    // EndBlock: the batcher then draws it without reading the table again.
    // Null: the mesh is read at EndBlock.
    virtual void Commit(const CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* world,
                const dtl::TBaseStrideIterator& bones, const char* data, unsigned int sortKey,
                const CGeometry* mesh = nullptr);
    // Commit(instance, id, world, bones, data, sortKey, mesh) for each id of
    // [ids, idsEnd) below `subsets`, in order, the instance's pass entries
    // read once.
    virtual void CommitSubsets(const CShaderInstance& instance, const uint32_t* ids, const uint32_t* idsEnd,
                               uint32_t subsets, const GMat3x4<float>* world, const dtl::TBaseStrideIterator& bones,
                               const char* data, unsigned int sortKey, const CGeometry* mesh);
    // Draws what the block queued and ends its pass: no pass is current
    // until the next BeginBlock. The default pixel mode is restored unless
    // the mode is held.
    virtual void EndBlock();
    // Between HoldPixelMode and the matching ReleasePixelMode (nested pairs
    // allowed) EndBlock leaves the pixel mode its draws set, so the next
    // block's draws change only the GL state that differs. The outermost
    // release restores the default mode. Only code that draws through
    // blocks alone (no clear, no GL of its own) runs inside a hold.
    void HoldPixelMode() { ++mPixelModeHolds; }
    void ReleasePixelMode();

    void SetGlobalParam(const galGlobal& global, const void* value);
    uint32_t GetFrame() const;

    virtual bool Blit(const CShaderInstance& instance, const galPass& pass, const CTextureBase* target, bool clear,
              const GMat3x4<float>& world2Cam);
    bool _CreateBlitGeo(CResource* geometry, const dtl::any& argument);
    const CGeometry* GetBlitGeometry() const { return mBlitGeometry.Get(); }

    const galPass& GetCurrentPass() const { return mCurrentPass; }

protected:
    CViewportStackBase* mViewportStack;
    CRenderAPI* mRenderAPI;
    CRenderManager* mRenderManager;
    CStateManagerBase* mStateManager;
    CGeometryBatcher* mBatcher;
    GMat3x4<float> mWorld2Cam;
    GMat4x4<float> mCam2View;
    GMat4x4<float> mWorld2View;
    galPass mCurrentPass;
    uint32_t mFrameSlot;
    dtl::CRefPtr<CGeometry> mBlitGeometry;

private:
    // mWorld2View is the product of the current mWorld2Cam and mCam2View;
    // cleared wherever either is written with other bits.
    bool mWorld2ViewCurrent = false;
    uint32_t mPixelModeHolds = 0;

    void RestoreDefaultPixelMode();

    // The last screen-level cam-to-view product and the two factors it was
    // made from; reused while both factors are equal bit for bit.
    GMat4x4<float> mOrientedInput;
    GMat4x4<float> mOrientation;
    GMat4x4<float> mOriented;
    bool mOrientedKept = false;

    // The display's orientation transform; nullptr without a display.
    const float* DisplayOrientationMatrix() const;
    // Display orientation transform (identity without a display).
    GMat4x4<float> DisplayOrientation() const;
    // DisplayOrientation() * matrix, kept between calls.
    const GMat4x4<float>& Oriented(const GMat4x4<float>& matrix);
    // Stores the camera-to-view matrix for `matrix` (oriented on the screen
    // level); true when its bits changed.
    bool StoreCam2View(const GMat4x4<float>& matrix);
    // True inside a draw block; outside one `what` is reported as refused.
    bool InBlock(const char* what) const { return mCurrentPass.mIndex != -1 || RefuseOutsideBlock(what); }
    // Reports `what` refused outside a draw block; false.
    bool RefuseOutsideBlock(const char* what) const;
};

}  // namespace gal
}  // namespace vdl
