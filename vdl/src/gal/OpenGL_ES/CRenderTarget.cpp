#include "gal/OpenGL_ES/CRenderTarget.h"

#include <new>

#include "gal/CRenderAPI.h"
#include "gal/OpenGL_ES/CViewportStack.h"
#include "krt/mem/Mem.h"
#include "gal/OpenGL_ES/GLES.h"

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

unsigned int GLFunction(uint32_t function) { return GLES::ES_NEVER + (function & 7u); }

unsigned int GLStencilOp(uint32_t op) {
    switch (op) {
        case TPixelMode::Zero: return GLES::ES_ZERO;
        case TPixelMode::Replace: return GLES::ES_REPLACE;
        case TPixelMode::Incr:
        case TPixelMode::Incr_Wrap: return GLES::ES_INCR;
        case TPixelMode::Decr:
        case TPixelMode::Decr_Wrap: return GLES::ES_DECR;
        case TPixelMode::Invert: return GLES::ES_INVERT;
        default: return GLES::ES_KEEP;
    }
}

void SetCapability(unsigned int capability, bool on) {
    if (on) {
        VDL_GL(Enable, capability);
    } else {
        VDL_GL(Disable, capability);
    }
}

}  // namespace

CRenderTargetBase* CRenderTargetBase::Create(CRenderAPI* api) {
    GLES::CViewportStack* stack = NewInPool<GLES::CViewportStack>(api);
    GLES::CStateManager* state = NewInPool<GLES::CStateManager>();
    if (stack == nullptr || state == nullptr) {
        DeleteInPool(stack);
        DeleteInPool(state);
        return nullptr;
    }
    GLES::CRenderTarget* target = NewInPool<GLES::CRenderTarget>(api, static_cast<CViewportStackBase*>(stack),
                                                                 static_cast<CStateManagerBase*>(state));
    if (target == nullptr) {
        DeleteInPool(stack);
        DeleteInPool(state);
    }
    return target;
}

namespace GLES {

void CStateManager::_SetPixelMode(const TPixelMode& mode) {
    CStateManagerBase::_SetPixelMode(mode);
    VDL_GL(DepthMask, static_cast<unsigned char>(mode.mDepthWrite ? 1 : 0));
    SetCapability(ES_DEPTH_TEST, mode.mDepthFunction != TPixelMode::Always || mode.mDepthWrite);
    VDL_GL(DepthFunc, GLFunction(mode.mDepthFunction));
    SetCapability(ES_BLEND, mode.mBlendMode != TPixelMode::None);
    switch (mode.mBlendMode) {
        case TPixelMode::Modulate: VDL_GL(BlendFunc, ES_SRC_ALPHA, ES_ONE_MINUS_SRC_ALPHA); break;
        case TPixelMode::Additive: VDL_GL(BlendFunc, ES_SRC_ALPHA, ES_ONE); break;
        case TPixelMode::Burn: VDL_GL(BlendFunc, ES_DST_COLOR, ES_ONE); break;
        default: break;
    }
    SetCapability(ES_ALPHA_TEST, mode.mAlphaTest);
    VDL_GL(AlphaFunc, GLFunction(mode.mAlphaFunction), static_cast<float>(mode.mAlphaReference) / 255.0f);
    SetCapability(ES_CULL_FACE, true);
    VDL_GL(CullFace, mode.mCullFace == TPixelMode::Front          ? ES_FRONT
                     : mode.mCullFace == TPixelMode::FrontAndBack ? ES_FRONT_AND_BACK
                                                                  : ES_BACK);
    const unsigned char write = mode.mColorMask != 0 ? 1 : 0;
    VDL_GL(ColorMask, write, write, write, write);
    SetCapability(ES_STENCIL_TEST, mode.mStencilTest);
    const TPixelMode::TStencilMode& stencil = mode.mFrontStencil;
    VDL_GL(StencilFunc, GLFunction(stencil.mFunction), static_cast<int>(stencil.mReference), stencil.mMask);
    VDL_GL(StencilOp, GLStencilOp(stencil.mFail), GLStencilOp(stencil.mDepthFail), GLStencilOp(stencil.mDepthPass));
}

CRenderTarget::CRenderTarget(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* state)
    : CRenderTargetBase(api, stack, state) {
    state->Init(this);
}

CRenderTarget::~CRenderTarget() {
    DeleteInPool(mViewportStack);
    DeleteInPool(mStateManager);
    mViewportStack = nullptr;
    mStateManager = nullptr;
}

void CRenderTarget::Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags) {
    unsigned int mask = 0;
    if ((flags & CLEAR_COLOR) != 0) {
        VDL_GL(ClearColor, color.r, color.g, color.b, color.a);
        mask |= ES_COLOR_BUFFER_BIT;
    }
    if ((flags & CLEAR_DEPTH) != 0) {
        VDL_GL(ClearDepthf, depth);
        mask |= ES_DEPTH_BUFFER_BIT;
    }
    if ((flags & CLEAR_STENCIL) != 0) {
        VDL_GL(ClearStencil, static_cast<int>(stencil));
        mask |= ES_STENCIL_BUFFER_BIT;
    }
    VDL_GL(Clear, mask);
}

void CRenderTarget::DumpColorBuffer(TDump& dump) {
    VDL_GL(PixelStorei, ES_PACK_ALIGNMENT, 1);
    VDL_GL(ReadPixels, 0, 0, dump.mWidth, dump.mHeight, ES_RGBA, ES_UNSIGNED_BYTE, dump.mPixels);
}

void CRenderTarget::_eWrld2View() {
    CRenderTargetBase::_eWrld2View();
    const GMat4x4<float> columnOrder = mCam2View.Transposed();
    VDL_GL(MatrixMode, ES_PROJECTION);
    VDL_GL(LoadMatrixf, columnOrder.m);
    VDL_GL(MatrixMode, ES_MODELVIEW);
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
