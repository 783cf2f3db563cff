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
    GLES_FRAMEBUFFER_COMPLETE_OES = 0x8CD5,
    GLES_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES = 0x8CD6
};

// Entry points with the types of the OpenGL ES headers (GLenum, GLbitfield
// and GLuint are unsigned int, GLsizei and GLint int, GLfloat and GLclampf
// float, GLboolean unsigned char). The host fills the core entries from
// libGLESv1_CM and the OES ones through its loader; the engine's graphics code
// calls OpenGL ES only through this table.
struct TGLESFunctions {
    // OES framebuffer objects.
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
    void (*FramebufferTexture2DOES)(unsigned int target, unsigned int attachment,
                                    unsigned int textureTarget, unsigned int texture, int level);
    void (*DeleteFramebuffersOES)(int count, const unsigned int* names);
    void (*DeleteRenderbuffersOES)(int count, const unsigned int* names);
    // OpenGL ES 1.1.
    void (*Clear)(unsigned int mask);
    void (*ClearColor)(float red, float green, float blue, float alpha);
    void (*ClearDepthf)(float depth);
    void (*ClearStencil)(int value);
    void (*ReadPixels)(int x, int y, int width, int height, unsigned int format,
                       unsigned int type, void* pixels);
    void (*PixelStorei)(unsigned int name, int value);
    void (*MatrixMode)(unsigned int mode);
    void (*LoadMatrixf)(const float* matrix);
    void (*Viewport)(int x, int y, int width, int height);
    void (*Scissor)(int x, int y, int width, int height);
    void (*Enable)(unsigned int capability);
    void (*Disable)(unsigned int capability);
    void (*DepthRangef)(float nearValue, float farValue);
    void (*DepthMask)(unsigned char write);
    void (*DepthFunc)(unsigned int function);
    void (*BlendFunc)(unsigned int source, unsigned int destination);
    void (*AlphaFunc)(unsigned int function, float reference);
    void (*CullFace)(unsigned int face);
    void (*ColorMask)(unsigned char red, unsigned char green, unsigned char blue,
                      unsigned char alpha);
    void (*StencilFunc)(unsigned int function, int reference, unsigned int mask);
    void (*StencilOp)(unsigned int fail, unsigned int depthFail, unsigned int depthPass);
    void (*GenTextures)(int count, unsigned int* names);
    void (*DeleteTextures)(int count, const unsigned int* names);
    void (*BindTexture)(unsigned int target, unsigned int name);
    void (*TexImage2D)(unsigned int target, int level, int internalFormat, int width, int height,
                       int border, unsigned int format, unsigned int type, const void* pixels);
    void (*TexParameteri)(unsigned int target, unsigned int name, int value);
    unsigned int (*GetError)();
    // Texture units, combiners, fog, client vertex arrays and queries.
    void (*ActiveTexture)(unsigned int unit);
    void (*ClientActiveTexture)(unsigned int unit);
    void (*TexEnvf)(unsigned int target, unsigned int name, float value);
    void (*TexEnvfv)(unsigned int target, unsigned int name, const float* values);
    void (*LoadIdentity)();
    void (*FrontFace)(unsigned int mode);
    void (*Fogf)(unsigned int name, float value);
    void (*Fogfv)(unsigned int name, const float* values);
    void (*EnableClientState)(unsigned int array);
    void (*DisableClientState)(unsigned int array);
    void (*VertexPointer)(int size, unsigned int type, int stride, const void* pointer);
    void (*NormalPointer)(unsigned int type, int stride, const void* pointer);
    void (*ColorPointer)(int size, unsigned int type, int stride, const void* pointer);
    void (*TexCoordPointer)(int size, unsigned int type, int stride, const void* pointer);
    void (*DrawElements)(unsigned int mode, int count, unsigned int type, const void* indices);
    void (*CompressedTexImage2D)(unsigned int target, int level, unsigned int internalFormat, int width,
                                 int height, int border, int imageSize, const void* data);
    void (*GetIntegerv)(unsigned int name, int* values);
    const unsigned char* (*GetString)(unsigned int name);
    void (*DeleteBuffers)(int count, const unsigned int* names);
    void (*DrawArrays)(unsigned int mode, int first, int count);
    // The current vertex colour, used while the colour array is disabled.
    void (*Color4f)(float red, float green, float blue, float alpha);
    // Waits until every earlier command has completed.
    void (*Finish)();
};

// Every entry of TGLESFunctions, for code that handles the table generically.
#define VDL_GLES_ENTRY_POINTS(X)                                                              \
    X(GenFramebuffersOES) X(BindFramebufferOES) X(GenRenderbuffersOES) X(BindRenderbufferOES) \
    X(RenderbufferStorageOES) X(FramebufferRenderbufferOES) X(GetRenderbufferParameterivOES)  \
    X(CheckFramebufferStatusOES) X(FramebufferTexture2DOES) X(DeleteFramebuffersOES)          \
    X(DeleteRenderbuffersOES) X(Clear) X(ClearColor) X(ClearDepthf) X(ClearStencil)           \
    X(ReadPixels) X(PixelStorei) X(MatrixMode) X(LoadMatrixf) X(Viewport) X(Scissor)          \
    X(Enable) X(Disable) X(DepthRangef) X(DepthMask) X(DepthFunc) X(BlendFunc) X(AlphaFunc)   \
    X(CullFace) X(ColorMask) X(StencilFunc) X(StencilOp) X(GenTextures) X(DeleteTextures)     \
    X(BindTexture) X(TexImage2D) X(TexParameteri) X(GetError) X(ActiveTexture)                \
    X(ClientActiveTexture) X(TexEnvf) X(TexEnvfv) X(LoadIdentity) X(FrontFace) X(Fogf) X(Fogfv) \
    X(EnableClientState) X(DisableClientState) X(VertexPointer) X(NormalPointer)              \
    X(ColorPointer) X(TexCoordPointer) X(DrawElements) X(CompressedTexImage2D) X(GetIntegerv)  \
    X(GetString) X(DeleteBuffers) X(DrawArrays) X(Color4f) X(Finish)

class IGLLayer {
public:
    virtual ~IGLLayer() = default;
    IGLLayer(const IGLLayer&) = delete;
    IGLLayer& operator=(const IGLLayer&) = delete;
    // A context for the given OpenGL ES API version; null when none can be had.
    virtual void* CreateContext(int api) = 0;
    virtual bool SetCurrentContext(void* context) = 0;
    // Gives the bound renderbuffer colour storage of the drawable's size.
    virtual bool RenderbufferStorageFromDrawable(void* context, uint32_t target) = 0;
    // Shows the bound colour renderbuffer.
    virtual bool PresentRenderbuffer(void* context, uint32_t target) = 0;
    // The entry points in force; null OES entries mean the context offers no
    // framebuffer objects. Read on every GL call, so a field and no virtual
    // call: the next read after SetFunctions answers the new table.
    const TGLESFunctions& Functions() const { return *mFunctions; }

protected:
    // `functions` stays valid until the layer is destroyed or names another
    // table (a layer's own member qualifies).
    explicit IGLLayer(const TGLESFunctions* functions) : mFunctions(functions) {}
    void SetFunctions(const TGLESFunctions* functions) { mFunctions = functions; }

private:
    const TGLESFunctions* mFunctions;
};

// The GL view's layer, published by the host; null without one.
extern IGLLayer* gAEGLLayer;

}  // namespace sal
}  // namespace vdl
