/*
 * Turns the stack's current level into GL calls: its rectangle becomes the viewport and scissor,
 * and its colour and depth targets become the attachments of one framebuffer object. That object
 * is generated on first need and refitted for each set of targets, while a level with neither
 * target goes back to the display's own framebuffer. mBoundFramebuffer tells which of the two is
 * bound, 0 standing for the display's.
 */
#include "gal/OpenGL_ES/CViewportStack.h"

#include "dtl/CRefPtr.h"
#include "gal/CRenderAPI.h"
#include "gal/OpenGL_ES/GLES.h"
#include "gal/OpenGL_ES/GLState.h"
#include "sal/display/IDisplay.h"

namespace vdl {
namespace gal {
namespace GLES {

CViewportStack::CViewportStack(CRenderAPI* api) : CViewportStackBase(api), mFramebuffer(0), mBoundFramebuffer(0) {}

CViewportStack::~CViewportStack() {
    // The name is still 0 if no level has had a texture target; GL ignores 0 in a delete.
    VDL_GL(DeleteFramebuffersOES, 1, &mFramebuffer);
    for (const TDepthRB& buffer : mDepthBuffers) {
        if (buffer.mRenderbuffer != 0) VDL_GL(DeleteRenderbuffersOES, 1, &buffer.mRenderbuffer);
    }
}

void CViewportStack::SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin,
                                 float depthMax) {
    StoreViewport(x, y, width, height, depthMin, depthMax);
    CViewportStack::_ApplyViewport();
}

void CViewportStack::_ApplyViewport() {
    const TLevel& level = Current();
    const int height = static_cast<int>(level.mHeight);
    // Levels measure y from the top edge, GL from the bottom one. In a target 480 high, a
    // rectangle at y 10 with height 100 lands at 480 - 10 - 100 = 370.
    const int glY = static_cast<int>(level.mTargetHeight) - level.mY - height;
    GLState().ViewportAndScissor(level.mX, glY, static_cast<int>(level.mWidth), height, level.mDepthMin,
                                 level.mDepthMax);
}

bool CViewportStack::_BindTargets() {
    const dtl::CRefPtrConst<CTextureBase> color = Current().mColorTarget;
    const dtl::CRefPtrConst<CTextureBase> depth = Current().mDepthTarget;
    if (!color && !depth) {
        if (mBoundFramebuffer != 0) {
            mBoundFramebuffer = 0;
            sal::IDisplay* display = GetRenderAPI() != nullptr ? GetRenderAPI()->GetDisplay() : nullptr;
            if (display != nullptr) display->SetDefaultFBO();
        }
        return true;
    }
    if (mBoundFramebuffer == 0) {
        if (mFramebuffer == 0) VDL_GL(GenFramebuffersOES, 1, &mFramebuffer);
        mBoundFramebuffer = mFramebuffer;
        VDL_GL(BindFramebufferOES, sal::GLES_FRAMEBUFFER_OES, mFramebuffer);
    }
    // A depth-only level passes texture 0, which detaches the colour texture an earlier level may
    // have left on the shared object.
    VDL_GL(FramebufferTexture2DOES, sal::GLES_FRAMEBUFFER_OES, sal::GLES_COLOR_ATTACHMENT0_OES, ES_TEXTURE_2D,
           color ? color->mGLName : 0u, 0);
    if (depth) {
        VDL_GL(FramebufferTexture2DOES, sal::GLES_FRAMEBUFFER_OES, sal::GLES_DEPTH_ATTACHMENT_OES, ES_TEXTURE_2D,
               depth->mGLName, 0);
    } else {
        // The colour target exists here, since two null targets returned above. The size match
        // below is exact, so colour targets of equal size share one renderbuffer and its depth
        // contents.
        const int32_t width = static_cast<int32_t>(color->GetWidth());
        const int32_t height = static_cast<int32_t>(color->GetHeight());
        const TDepthRB* found = nullptr;
        for (const TDepthRB& buffer : mDepthBuffers) {
            if (buffer.mWidth == width && buffer.mHeight == height) {
                found = &buffer;
                break;
            }
        }
        if (found == nullptr) {
            TDepthRB buffer = {0, width, height};
            VDL_GL(GenRenderbuffersOES, 1, &buffer.mRenderbuffer);
            VDL_GL(BindRenderbufferOES, sal::GLES_RENDERBUFFER_OES, buffer.mRenderbuffer);
            VDL_GL(RenderbufferStorageOES, sal::GLES_RENDERBUFFER_OES, sal::GLES_DEPTH_COMPONENT16_OES, width, height);
            sal::IDisplay* display = GetRenderAPI() != nullptr ? GetRenderAPI()->GetDisplay() : nullptr;
            if (display != nullptr) display->RenderbufferRebound();
            found = mDepthBuffers.push_back(buffer);
            if (found == nullptr) return false;
        }
        VDL_GL(FramebufferRenderbufferOES, sal::GLES_FRAMEBUFFER_OES, sal::GLES_DEPTH_ATTACHMENT_OES,
               sal::GLES_RENDERBUFFER_OES, found->mRenderbuffer);
    }
    // If the table lacks this entry the call answers 0, which is not the complete status, so the
    // result is false.
    return VDL_GL(CheckFramebufferStatusOES, sal::GLES_FRAMEBUFFER_OES) == sal::GLES_FRAMEBUFFER_COMPLETE_OES;
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
