/*
 * Builds a render target together with the viewport stack and state manager it owns, and issues
 * its clears, pixel reads and projection loads. The objects come from pool memory and are
 * destroyed by explicit destructor call, then freed. GL state goes through the shared GLState
 * record, while the clear and the read are direct GL calls.
 */
#include "gal/OpenGL_ES/CRenderTarget.h"

#include <cstring>
#include <new>

#include "gal/CRenderAPI.h"
#include "gal/OpenGL_ES/CViewportStack.h"
#include "krt/mem/Mem.h"
#include "gal/OpenGL_ES/GLES.h"
#include "gal/OpenGL_ES/GLState.h"

namespace vdl {
namespace gal {

namespace {

template <class T, class... A>
T* NewInPool(A... args) {
    void* memory = krt::mem::Alloc(sizeof(T), 2);
    return memory != nullptr ? new (memory) T(args...) : nullptr;
}

template <class T>
void DeleteInPool(T* object) {
    if (object == nullptr) return;
    object->~T();
    krt::mem::Free(object);
}

}  // namespace

CRenderTargetBase* CRenderTargetBase::Create(CRenderAPI* api) {
    GLES::CViewportStack* stack = NewInPool<GLES::CViewportStack>(api);
    GLES::CStateManager* state = NewInPool<GLES::CStateManager>();
    // Either allocation may have failed alone; DeleteInPool ignores null, so both can be passed.
    if (stack == nullptr || state == nullptr) {
        DeleteInPool(stack);
        DeleteInPool(state);
        return nullptr;
    }
    GLES::CRenderTarget* target = NewInPool<GLES::CRenderTarget>(api, static_cast<CViewportStackBase*>(stack),
                                                                 static_cast<CStateManagerBase*>(state));
    // Until a target exists nothing else owns the two helpers; once constructed, its destructor
    // frees them.
    if (target == nullptr) {
        DeleteInPool(stack);
        DeleteInPool(state);
    }
    return target;
}

namespace GLES {

CRenderTarget::CRenderTarget(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* state)
    : CRenderTargetBase(api, stack, state) {
    // Dereferenced unchecked, so the state manager must not be null.
    state->Init(this);
}

CRenderTarget::~CRenderTarget() {
    DeleteInPool(mViewportStack);
    DeleteInPool(mStateManager);
    mViewportStack = nullptr;
    mStateManager = nullptr;
}

void CRenderTarget::Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags) {
    // glClear uses the clear values current at the call, so each is set before it. Without flags
    // the mask stays 0 and nothing is cleared.
    unsigned int mask = 0;
    if ((flags & CLEAR_COLOR) != 0) {
        GLState().ClearColor(color.r, color.g, color.b, color.a);
        mask |= ES_COLOR_BUFFER_BIT;
    }
    if ((flags & CLEAR_DEPTH) != 0) {
        GLState().ClearDepth(depth);
        mask |= ES_DEPTH_BUFFER_BIT;
    }
    if ((flags & CLEAR_STENCIL) != 0) {
        GLState().ClearStencil(static_cast<int>(stencil));
        mask |= ES_STENCIL_BUFFER_BIT;
    }
    VDL_GL(Clear, mask);
}

void CRenderTarget::DumpColorBuffer(TDump& dump) {
    // Rows are packed without padding: at alignment 8, a 3-pixel RGBA row of 12 bytes would take
    // 16. mPixels must hold width x height x 4 bytes.
    GLState().PixelStore(ES_PACK_ALIGNMENT, 1);
    VDL_GL(ReadPixels, 0, 0, dump.mWidth, dump.mHeight, ES_RGBA, ES_UNSIGNED_BYTE, dump.mPixels);
}

void CRenderTarget::_eWrld2View() {
    CRenderTargetBase::_eWrld2View();
    CGLState& gl = GLState();
    // The record holds the matrix loaded last while no matrix record has been
    // written since: loaded again, it would find it set.
    if (!mProjectionLoaded || gl.GetMatrixWrites() != mProjectionWrites || !gl.MatrixNotes() ||
        std::memcmp(mLoadedCam2View.m, mCam2View.m, sizeof mCam2View.m) != 0) {
        const GMat4x4<float> columnOrder = mCam2View.Transposed();
        gl.LoadMatrix(ES_PROJECTION, 0, columnOrder.m);
        mLoadedCam2View = mCam2View;
        // Read after the load, so that the load's own write does not count as a later change.
        mProjectionWrites = gl.GetMatrixWrites();
        mProjectionLoaded = true;
    }
    // Runs even when the load is skipped; draws check for this mode before treating texture
    // matrices as settled.
    gl.MatrixMode(ES_MODELVIEW);
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
