// A render API over the test binary's Mesa display, and the read-back of a
// texture through a frame buffer.
#pragma once

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <memory>
#include <vector>

#include "CEglHeadlessLayer.h"
#include "gal/CRenderAPI.h"
#include "gal/CTextureBase.h"
#include "gal/galHandles.h"
#include "sal/display/iPhone/CDisplay.h"
#include "sal/display/iPhone/GLLayer.h"
#include "vdltest/MesaDisplay.h"

namespace guitest {

// Null when no surfaceless context can be had. GL errors left by earlier
// users are cleared.
inline std::unique_ptr<vdl::gal::CRenderAPI> OpenMesaRenderAPI() {
    vdl::sal::CDisplay* display = vdltest::MesaDisplay();
    if (display == nullptr) return nullptr;
    vdl::sal::gAEGLLayer = vdltest::MesaLayer();
    auto api = std::make_unique<vdl::gal::CRenderAPI>(display);
    if (!api->IsUsable()) return nullptr;
    // glGetError hands back one recorded flag per call, so a single call could leave others
    // behind. A leftover would fail the error check at the end of ReadTexture.
    while (glGetError() != GL_NO_ERROR) {
    }
    return api;
}

// Takes the pointer by reference, so the caller's own copy is null afterwards. The API is
// destroyed while the layer global is still set.
inline void CloseMesaRenderAPI(std::unique_ptr<vdl::gal::CRenderAPI>& api) {
    api.reset();
    vdl::sal::gAEGLLayer = nullptr;
}

// The texture's level 0 read through a frame buffer, rows in texture
// order, RGBA bytes.
inline std::vector<uint8_t> ReadTexture(const vdl::galTexture& texture) {
    using TGen = void (*)(GLsizei, GLuint*);
    using TBind = void (*)(GLenum, GLuint);
    using TAttach = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
    using TStatus = GLenum (*)(GLenum);
    using TDelete = void (*)(GLsizei, const GLuint*);
    const auto gen = reinterpret_cast<TGen>(eglGetProcAddress("glGenFramebuffersOES"));
    const auto bind = reinterpret_cast<TBind>(eglGetProcAddress("glBindFramebufferOES"));
    const auto attach = reinterpret_cast<TAttach>(eglGetProcAddress("glFramebufferTexture2DOES"));
    const auto status = reinterpret_cast<TStatus>(eglGetProcAddress("glCheckFramebufferStatusOES"));
    const auto remove = reinterpret_cast<TDelete>(eglGetProcAddress("glDeleteFramebuffersOES"));
    const vdl::gal::CTextureBase* t = texture.GetConst();
    // This failure is non-fatal: the test goes on with an empty vector, so callers should check
    // the size before indexing.
    if (t == nullptr || gen == nullptr || bind == nullptr || attach == nullptr || status == nullptr ||
        remove == nullptr) {
        ADD_FAILURE() << "a texture and the frame-buffer entry points";
        return {};
    }
    // The caller's binding is saved here and put back below, so later drawing goes to the same
    // target as before.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    GLuint fbo = 0;
    gen(1, &fbo);
    bind(GL_FRAMEBUFFER_OES, fbo);
    attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, t->mGLName, 0);
    std::vector<uint8_t> pixels;
    if (status(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
        // Four bytes per pixel: a 3 by 2 texture takes 24. Widening to size_t first keeps the
        // product out of 32-bit arithmetic on 64-bit builds.
        pixels.resize(size_t(t->GetWidth()) * t->GetHeight() * 4);
        // Rows must be packed tightly to fit the buffer. With an alignment of 8, a 3-pixel row of
        // 12 bytes would advance by 16 and overrun it.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLsizei(t->GetWidth()), GLsizei(t->GetHeight()), GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
    } else {
        ADD_FAILURE() << "the text texture is a complete colour attachment";
    }
    // Runs on the incomplete path too. Rebinding comes first because deleting a bound frame buffer
    // resets the binding to 0.
    bind(GL_FRAMEBUFFER_OES, GLuint(previous));
    remove(1, &fbo);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the read-back left no GL error";
    return pixels;
}

}  // namespace guitest
