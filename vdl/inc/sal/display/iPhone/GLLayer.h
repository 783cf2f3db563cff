// The drawable layer of the GL view as the display sees it: the host creates
// the OpenGL ES context, gives the colour renderbuffer its storage and
// presents it. The display reaches OpenGL ES only through the entry points the
// layer hands out, so the platform layer links no GL library itself.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {

// OpenGL ES 1.1 names and values the display uses (OES framebuffer extension).
enum : uint32_t {
    GLES_FRAMEBUFFER_OES = 0x8D40,
    GLES_RENDERBUFFER_OES = 0x8D41,
    GLES_RENDERBUFFER_WIDTH_OES = 0x8D42,
    GLES_RENDERBUFFER_HEIGHT_OES = 0x8D43,
    GLES_COLOR_ATTACHMENT0_OES = 0x8CE0,
    GLES_DEPTH_ATTACHMENT_OES = 0x8D00,
    GLES_DEPTH_COMPONENT16_OES = 0x81A5,
    GLES_RGBA8_OES = 0x8058,
    GLES_FRAMEBUFFER_COMPLETE_OES = 0x8CD5
};

// Entry points with the types of the OpenGL ES headers (GLenum and GLuint are
// unsigned int, GLsizei and GLint int).
struct TGLESFunctions {
    void (*GenFramebuffersOES)(int count, unsigned int* names);
    void (*BindFramebufferOES)(unsigned int target, unsigned int name);
    void (*GenRenderbuffersOES)(int count, unsigned int* names);
    void (*BindRenderbufferOES)(unsigned int target, unsigned int name);
    void (*RenderbufferStorageOES)(unsigned int target, unsigned int format, int width,
                                   int height);
    void (*FramebufferRenderbufferOES)(unsigned int target, unsigned int attachment,
                                       unsigned int renderbufferTarget, unsigned int name);
    void (*GetRenderbufferParameterivOES)(unsigned int target, unsigned int name, int* value);
    unsigned int (*CheckFramebufferStatusOES)(unsigned int target);
};

class IGLLayer {
public:
    virtual ~IGLLayer() = default;
    // A context for the given OpenGL ES API version; null when none can be had.
    virtual void* CreateContext(int api) = 0;
    virtual bool SetCurrentContext(void* context) = 0;
    // Gives the bound renderbuffer colour storage of the drawable's size.
    virtual bool RenderbufferStorageFromDrawable(void* context, uint32_t target) = 0;
    // Shows the bound colour renderbuffer.
    virtual bool PresentRenderbuffer(void* context, uint32_t target) = 0;
    // Null entries mean the context offers no framebuffer objects.
    virtual const TGLESFunctions& Functions() const = 0;
};

// The GL view's layer, published by the host; null without one.
extern IGLLayer* gAEGLLayer;

}  // namespace sal
}  // namespace vdl
