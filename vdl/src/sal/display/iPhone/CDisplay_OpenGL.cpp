/*
 * Builds the framebuffer that the display draws into and presents its colour buffer through the
 * drawable layer. InitGL has to succeed first; then SetDefaultFBO selects the framebuffer for
 * drawing and EndRender shows the result. The surface record holds the context and the buffer
 * names, and its mColorBound flag lets EndRender skip a bind. Code that binds another renderbuffer
 * must call RenderbufferRebound, or the next EndRender presents whatever is bound.
 */
#include "sal/display/iPhone/CDisplay.h"

#include <cstdio>

#include "krt/mem/Mem.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace sal {

IGLLayer* gAEGLLayer = nullptr;

static float sDisplayScale = 1.0f;

float GetDisplayScale() { return sDisplayScale; }

// InitGL calls these entry points without testing them one by one, so a single null among them has
// to stop it here.
static bool HasFramebufferFunctions(const TGLESFunctions& gl) {
    return gl.GenFramebuffersOES && gl.BindFramebufferOES && gl.GenRenderbuffersOES &&
           gl.BindRenderbufferOES && gl.RenderbufferStorageOES && gl.FramebufferRenderbufferOES &&
           gl.GetRenderbufferParameterivOES && gl.CheckFramebufferStatusOES;
}

bool CDisplay::InitGL(int, int) {
    const float screenScale = app::iPhone::DeviceProfile().mScale;
    // A device that fails the iOS 4 test stays at 1 even if its profile says 2, and so does a
    // profile scale of 0 or less. The value is set before the steps that can fail, so it holds
    // even when InitGL returns false.
    sDisplayScale = app::iPhone::IsIOS4Device() && screenScale > 0.0f ? screenScale : 1.0f;
    if (mSurface == nullptr) {
        mSurface = static_cast<TGLSurface*>(krt::mem::Alloc(sizeof(TGLSurface), krt::mem::POOL_DEFAULT));
        if (mSurface == nullptr) {
            return false;
        }
    }
    // Clearing also sets mColorBound to false, which makes the first EndRender bind the colour
    // buffer. When a later step fails the record is kept, and the destructor frees it.
    MemorySet(mSurface, 0, sizeof(TGLSurface));
    IGLLayer* layer = gAEGLLayer;
    if (layer == nullptr) {
        std::printf("no drawable layer for the OpenGL ES context\n");
        return false;
    }
    mSurface->mContext = layer->CreateContext(1);
    if (mSurface->mContext == nullptr || !layer->SetCurrentContext(mSurface->mContext)) {
        return false;
    }
    const TGLESFunctions& gl = layer->Functions();
    if (!HasFramebufferFunctions(gl)) {
        std::printf("the OpenGL ES context has no framebuffer objects\n");
        return false;
    }
    gl.GenFramebuffersOES(1, &mSurface->mFramebuffer);
    gl.GenRenderbuffersOES(1, &mSurface->mColorRenderbuffer);
    gl.BindFramebufferOES(GLES_FRAMEBUFFER_OES, mSurface->mFramebuffer);
    gl.BindRenderbufferOES(GLES_RENDERBUFFER_OES, mSurface->mColorRenderbuffer);
    // The storage comes from the layer's drawable and goes to the renderbuffer bound at this
    // point, so the colour buffer must be bound first. Its size is known only afterwards and is
    // read back below.
    layer->RenderbufferStorageFromDrawable(mSurface->mContext, GLES_RENDERBUFFER_OES);
    gl.FramebufferRenderbufferOES(GLES_FRAMEBUFFER_OES, GLES_COLOR_ATTACHMENT0_OES,
                                  GLES_RENDERBUFFER_OES, mSurface->mColorRenderbuffer);
    gl.GetRenderbufferParameterivOES(GLES_RENDERBUFFER_OES, GLES_RENDERBUFFER_WIDTH_OES,
                                     &mSurface->mWidth);
    gl.GetRenderbufferParameterivOES(GLES_RENDERBUFFER_OES, GLES_RENDERBUFFER_HEIGHT_OES,
                                     &mSurface->mHeight);
    // The depth buffer comes after the size query because its storage must match the colour
    // buffer: this extension counts a framebuffer with attachments of different sizes as
    // incomplete.
    gl.GenRenderbuffersOES(1, &mSurface->mDepthRenderbuffer);
    // From here the depth buffer is the bound renderbuffer, and it is still bound when InitGL
    // returns.
    gl.BindRenderbufferOES(GLES_RENDERBUFFER_OES, mSurface->mDepthRenderbuffer);
    gl.RenderbufferStorageOES(GLES_RENDERBUFFER_OES, GLES_DEPTH_COMPONENT16_OES, mSurface->mWidth,
                              mSurface->mHeight);
    gl.FramebufferRenderbufferOES(GLES_FRAMEBUFFER_OES, GLES_DEPTH_ATTACHMENT_OES,
                                  GLES_RENDERBUFFER_OES, mSurface->mDepthRenderbuffer);
    gl.BindFramebufferOES(GLES_FRAMEBUFFER_OES, mSurface->mFramebuffer);
    const unsigned int status = gl.CheckFramebufferStatusOES(GLES_FRAMEBUFFER_OES);
    if (status != GLES_FRAMEBUFFER_COMPLETE_OES) {
        std::printf("failed to make complete framebuffer object %x\n", status);
        return false;
    }
    return true;
}

void CDisplay::SetDefaultFBO() {
    if (mSurface == nullptr || gAEGLLayer == nullptr) {
        return;
    }
    const TGLESFunctions& gl = gAEGLLayer->Functions();
    if (gl.BindFramebufferOES) {
        gl.BindFramebufferOES(GLES_FRAMEBUFFER_OES, mSurface->mFramebuffer);
    }
}

void CDisplay::EndRender() {
    if (mSurface == nullptr || gAEGLLayer == nullptr) {
        return;
    }
    const TGLESFunctions& gl = gAEGLLayer->Functions();
    // The bind is done once and then remembered, so frames that follow without a
    // RenderbufferRebound go straight to the present call.
    if (gl.BindRenderbufferOES && !mSurface->mColorBound) {
        gl.BindRenderbufferOES(GLES_RENDERBUFFER_OES, mSurface->mColorRenderbuffer);
        mSurface->mColorBound = true;
    }
    gAEGLLayer->PresentRenderbuffer(mSurface->mContext, GLES_RENDERBUFFER_OES);
}

void CDisplay::RenderbufferRebound() {
    if (mSurface != nullptr) {
        mSurface->mColorBound = false;
    }
}

bool CDisplay::ReleaseGL() {
    if (mSurface == nullptr || gAEGLLayer == nullptr) {
        return true;
    }
    // The binds below end with the depth buffer, so the flag is cleared to make the next EndRender
    // bind the colour buffer again.
    mSurface->mColorBound = false;
    const TGLESFunctions& gl = gAEGLLayer->Functions();
    if (!HasFramebufferFunctions(gl)) {
        return true;
    }
    gl.BindFramebufferOES(GLES_FRAMEBUFFER_OES, mSurface->mFramebuffer);
    gl.BindRenderbufferOES(GLES_RENDERBUFFER_OES, mSurface->mColorRenderbuffer);
    gl.BindRenderbufferOES(GLES_RENDERBUFFER_OES, mSurface->mDepthRenderbuffer);
    gl.FramebufferRenderbufferOES(GLES_FRAMEBUFFER_OES, GLES_DEPTH_ATTACHMENT_OES,
                                  GLES_RENDERBUFFER_OES, mSurface->mDepthRenderbuffer);
    return true;
}

}  // namespace sal
}  // namespace vdl
