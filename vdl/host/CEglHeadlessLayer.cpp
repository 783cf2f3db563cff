/*
 * Gives the engine an OpenGL ES 1 context without any window and turns finished frames into
 * picture files. Open starts a surfaceless EGL display, CreateContext makes contexts on it, and
 * the first successful SetCurrentContext fills the table of GL functions. Each present counts a
 * frame, copies it if it is the one asked for, and lets UpdateDrawing decide whether the next
 * frame is drawn or its drawing calls are dropped. Captured pixels are RGBA with the top row
 * first; WriteImage turns them into a PNG or PPM file.
 */
#include "CEglHeadlessLayer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sal/platform/InputFile.h"

namespace vdl {
namespace host {

// The sal constants are written out apart from the GL headers, so these checks stop the build if a
// value ever differs from the header's.
static_assert(sal::GLES_FRAMEBUFFER_OES == GL_FRAMEBUFFER_OES, "OES names");
static_assert(sal::GLES_RENDERBUFFER_OES == GL_RENDERBUFFER_OES, "OES names");
static_assert(sal::GLES_RENDERBUFFER_WIDTH_OES == GL_RENDERBUFFER_WIDTH_OES, "OES names");
static_assert(sal::GLES_RENDERBUFFER_HEIGHT_OES == GL_RENDERBUFFER_HEIGHT_OES, "OES names");
static_assert(sal::GLES_COLOR_ATTACHMENT0_OES == GL_COLOR_ATTACHMENT0_OES, "OES names");
static_assert(sal::GLES_DEPTH_ATTACHMENT_OES == GL_DEPTH_ATTACHMENT_OES, "OES names");
static_assert(sal::GLES_DEPTH_COMPONENT16_OES == GL_DEPTH_COMPONENT16_OES, "OES names");
static_assert(sal::GLES_RGBA8_OES == GL_RGBA8_OES, "OES names");
static_assert(sal::GLES_FRAMEBUFFER_COMPLETE_OES == GL_FRAMEBUFFER_COMPLETE_OES, "OES names");

// T is taken from the table's field, so each entry gets its signature from there. The entry is
// written even when the lookup gives null.
template <class T>
static bool LoadOne(void* (*loader)(const char*), const char* name, T& entry) {
    entry = reinterpret_cast<T>(loader(name));
    return entry != nullptr;
}

// The result speaks for the OES extension entries alone; the core entries are filled in either
// case.
bool LoadGLESFunctions(void* (*loader)(const char* name), sal::TGLESFunctions& f) {
    bool ok = true;
    // "&=" does not short-circuit, so each name is looked up even after one has failed.
    ok &= LoadOne(loader, "glGenFramebuffersOES", f.GenFramebuffersOES);
    ok &= LoadOne(loader, "glBindFramebufferOES", f.BindFramebufferOES);
    ok &= LoadOne(loader, "glGenRenderbuffersOES", f.GenRenderbuffersOES);
    ok &= LoadOne(loader, "glBindRenderbufferOES", f.BindRenderbufferOES);
    ok &= LoadOne(loader, "glRenderbufferStorageOES", f.RenderbufferStorageOES);
    ok &= LoadOne(loader, "glFramebufferRenderbufferOES", f.FramebufferRenderbufferOES);
    ok &= LoadOne(loader, "glGetRenderbufferParameterivOES", f.GetRenderbufferParameterivOES);
    ok &= LoadOne(loader, "glCheckFramebufferStatusOES", f.CheckFramebufferStatusOES);
    ok &= LoadOne(loader, "glFramebufferTexture2DOES", f.FramebufferTexture2DOES);
    ok &= LoadOne(loader, "glDeleteFramebuffersOES", f.DeleteFramebuffersOES);
    ok &= LoadOne(loader, "glDeleteRenderbuffersOES", f.DeleteRenderbuffersOES);
    if (!ok) {
        // Makes the OES set all or nothing, which lets the layer test a single entry to know about
        // the whole set. It wipes the entire table, so it has to come before the core entries are
        // assigned.
        f = sal::TGLESFunctions{};
    }
    // The core entry points come straight from libGLESv1_CM.
    f.Clear = &glClear;
    f.ClearColor = &glClearColor;
    f.ClearDepthf = &glClearDepthf;
    f.ClearStencil = &glClearStencil;
    f.ReadPixels = &glReadPixels;
    f.PixelStorei = &glPixelStorei;
    f.MatrixMode = &glMatrixMode;
    f.LoadMatrixf = &glLoadMatrixf;
    f.Viewport = &glViewport;
    f.Scissor = &glScissor;
    f.Enable = &glEnable;
    f.Disable = &glDisable;
    f.DepthRangef = &glDepthRangef;
    f.DepthMask = &glDepthMask;
    f.DepthFunc = &glDepthFunc;
    f.BlendFunc = &glBlendFunc;
    f.AlphaFunc = &glAlphaFunc;
    f.CullFace = &glCullFace;
    f.ColorMask = &glColorMask;
    f.StencilFunc = &glStencilFunc;
    f.StencilOp = &glStencilOp;
    f.GenTextures = &glGenTextures;
    f.DeleteTextures = &glDeleteTextures;
    f.BindTexture = &glBindTexture;
    f.TexImage2D = &glTexImage2D;
    f.TexParameteri = &glTexParameteri;
    f.GetError = &glGetError;
    f.ActiveTexture = &glActiveTexture;
    f.ClientActiveTexture = &glClientActiveTexture;
    f.TexEnvf = &glTexEnvf;
    f.TexEnvfv = &glTexEnvfv;
    f.LoadIdentity = &glLoadIdentity;
    f.FrontFace = &glFrontFace;
    f.Fogf = &glFogf;
    f.Fogfv = &glFogfv;
    f.EnableClientState = &glEnableClientState;
    f.DisableClientState = &glDisableClientState;
    f.VertexPointer = &glVertexPointer;
    f.NormalPointer = &glNormalPointer;
    f.ColorPointer = &glColorPointer;
    f.TexCoordPointer = &glTexCoordPointer;
    f.DrawElements = &glDrawElements;
    f.DrawArrays = &glDrawArrays;
    f.Color4f = &glColor4f;
    f.CompressedTexImage2D = &glCompressedTexImage2D;
    f.GetIntegerv = &glGetIntegerv;
    f.GetString = &glGetString;
    f.DeleteBuffers = &glDeleteBuffers;
    f.Finish = &glFinish;
    return ok;
}

// eglGetProcAddress returns a function pointer type of its own; this wrapper gives it the void*
// form that LoadGLESFunctions takes.
static void* EglLoader(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Needs a current context with the wanted framebuffer bound. On failure image keeps its old
// content, because it is written only after the read has succeeded.
bool ReadFramebuffer(int width, int height, TFrameImage& image) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    // The buffer has no room for row padding. With an alignment of 8 left set, a row of 3 pixels,
    // 12 bytes, would take 16 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // This also picks up an error left unread by an earlier GL call, so such a frame is refused
    // too.
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    image.mWidth = width;
    image.mHeight = height;
    image.mPixels.resize(rows.size());
    // GL rows run bottom-up.
    const size_t stride = static_cast<size_t>(width) * 4;
    // At height 320, picture row 0 is copied from GL row 319 and row 319 from GL row 0.
    for (int y = 0; y < height; ++y) {
        std::copy(rows.begin() + (height - 1 - y) * stride, rows.begin() + (height - y) * stride,
                  image.mPixels.begin() + y * stride);
    }
    return true;
}

namespace {

// Drops the alpha byte of each pixel. The loop runs over mPixels while the result is sized from
// width and height, so the two must agree; WriteImage checks that before it calls the writers.
std::vector<uint8_t> RgbOf(const TFrameImage& image) {
    std::vector<uint8_t> rgb(static_cast<size_t>(image.mWidth) * image.mHeight * 3);
    for (size_t i = 0, j = 0; i < image.mPixels.size(); i += 4, j += 3) {
        rgb[j] = image.mPixels[i];
        rgb[j + 1] = image.mPixels[i + 1];
        rgb[j + 2] = image.mPixels[i + 2];
    }
    return rgb;
}

// Writes the surface as it lies; the quarter turn of AsHeld is applied to PNG files only.
bool PutPpm(const TFrameImage& image, FILE* file) {
    const std::vector<uint8_t> rgb = RgbOf(image);
    return std::fprintf(file, "P6\n%d %d\n255\n", image.mWidth, image.mHeight) > 0 &&
           std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
}

// Rows of 8-bit RGB as a PNG; false when libpng reports an error (a write
// that failed). No object with a destructor lives here: libpng's errors
// return through longjmp.
bool PutPngRows(FILE* file, png_bytepp rows, png_uint_32 width, png_uint_32 height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // info stays null when png is null, so the one test below covers both allocations.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp gives 0 on the first pass. An error in a later libpng call jumps back here with
    // another value, and the structures are freed. png and info are not changed after this point,
    // so they still hold their values after the jump.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_rows(png, rows, height);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Keeps the vectors in this function, outside the reach of libpng's longjmp. rows points into rgb,
// so rgb must not be resized once the pointers are set.
bool PutPng(const TFrameImage& surface, FILE* file) {
    const TFrameImage image = AsHeld(surface);
    std::vector<uint8_t> rgb = RgbOf(image);
    std::vector<png_bytep> rows(static_cast<size_t>(image.mHeight));
    for (int y = 0; y < image.mHeight; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * image.mWidth * 3;
    return PutPngRows(file, rows.data(), png_uint_32(image.mWidth), png_uint_32(image.mHeight));
}

}  // namespace

TFrameImage AsHeld(const TFrameImage& surface) {
    // Landscape and square surfaces are returned as they are; only an upright one is turned.
    if (surface.mHeight <= surface.mWidth) return surface;
    // The landscape picture's top row is the surface's right column.
    TFrameImage held;
    held.mWidth = surface.mHeight;
    held.mHeight = surface.mWidth;
    held.mPixels.resize(surface.mPixels.size());
    for (int y = 0; y < held.mHeight; ++y) {
        for (int x = 0; x < held.mWidth; ++x) {
            // Going right in the result goes down the surface, and going down goes from its right
            // edge to its left. For a 320 x 480 surface, result pixel (0, 0) comes from column 319
            // of row 0, and (479, 319) from column 0 of row 479.
            const size_t from = (static_cast<size_t>(x) * surface.mWidth + (surface.mWidth - 1 - y)) * 4;
            std::copy_n(surface.mPixels.begin() + from, 4,
                        held.mPixels.begin() + (static_cast<size_t>(y) * held.mWidth + x) * 4);
        }
    }
    return held;
}

bool IsPngPath(const std::string& path) {
    // Without this test size() - 4 would wrap around for a shorter path, and substr would throw.
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    // tolower is undefined for negative values, which a plain char above 127 can have, hence the
    // cast to unsigned char.
    for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

// error is set on each false result and left alone on success.
bool WriteImage(const TFrameImage& image, const std::string& path, std::string& error) {
    if (image.mWidth <= 0 || image.mHeight <= 0 ||
        image.mPixels.size() != static_cast<size_t>(image.mWidth) * image.mHeight * 4) {
        // Reached when no present filled the image, and also when pixels and dimensions do not
        // match, which the writers rely on.
        error = "no frame was captured";
        return false;
    }
    // Written beside the file under a temporary name and renamed over it, so
    // that a failed write (a full disk) leaves no partial picture.
    const std::string temporary = path + ".tmp";
    int descriptor = -1;
    std::string reason;
    FILE* file = nullptr;
    if (sal::OpenNewFile(temporary.c_str(), descriptor, reason) == sal::EFileOpen::OPENED) {
        // After a successful fdopen the stream owns the descriptor and fclose closes it. After a
        // failed one it is still ours to close, and the message is built first because close may
        // change errno.
        file = fdopen(descriptor, "wb");
        if (file == nullptr) {
            reason = std::string("cannot be written: ") + std::strerror(errno);
            close(descriptor);
        }
    }
    if (file == nullptr) {
        error = "cannot write " + path + ": " + temporary + " " + reason;
        return false;
    }
    // libpng can fail without setting errno. Starting from 0, such a failure gives a message
    // without a reason instead of an unrelated old one.
    errno = 0;
    // The flush is part of the test because a full disk may show up only when the buffered bytes
    // are really written.
    bool written = (IsPngPath(path) ? PutPng(image, file) : PutPpm(image, file)) && std::fflush(file) == 0;
    int failure = written ? 0 : errno;
    // fclose stands first in the condition so that the stream is closed after a failed write too.
    // Its own error counts only if all went well before, which keeps the first cause.
    if (std::fclose(file) != 0 && written) {
        written = false;
        failure = errno;
    }
    // The temporary name is in the same folder, so this is a rename within it and replaces an
    // older picture in one step.
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written) {
        // Whatever stood at path before is still there, since only the temporary file was written.
        std::remove(temporary.c_str());
        error = "cannot write " + path + (failure != 0 ? std::string(": ") + std::strerror(failure) : "");
        return false;
    }
    return true;
}

CEglHeadlessLayer::~CEglHeadlessLayer() { Close(); }

// Calling it again while open does nothing and succeeds. mDisplay is set as the last step, so
// after a failure it stays null and the other methods refuse to work.
bool CEglHeadlessLayer::Open(std::string& error) {
    if (mDisplay != nullptr) {
        return true;
    }
    // Asked without a display, EGL lists its client extensions, or returns null if it does not
    // support such a query; the null test below is for that case.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr ||
        getPlatformDisplay == nullptr) {
        error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        char text[96];
        std::snprintf(text, sizeof text, "EGL surfaceless display failed to start (0x%x)",
                      eglGetError());
        error = text;
        return false;
    }
    mDisplay = display;
    return true;
}

void CEglHeadlessLayer::Close() {
    if (mDisplay == nullptr) {
        return;
    }
    EGLDisplay display = static_cast<EGLDisplay>(mDisplay);
    // A context that is still current would only be marked for deletion by eglDestroyContext, so
    // it is released first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (void* context : mContexts) {
        eglDestroyContext(display, static_cast<EGLContext>(context));
    }
    mContexts.clear();
    // The display stays initialised for the process: terminating it unloads
    // the driver while the driver's own allocations are still live.
    eglReleaseThread();
    mDisplay = nullptr;
}

// Accepts API 1 alone. The context is returned without being made current, and it belongs to the
// layer: Close destroys it, so the caller must not.
void* CEglHeadlessLayer::CreateContext(int api) {
    if (mDisplay == nullptr || api != 1) {
        return nullptr;
    }
    EGLDisplay display = static_cast<EGLDisplay>(mDisplay);
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        return nullptr;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The attributes name no surface type, and EGL then looks for window support, which a
    // surfaceless display may lack. No match is therefore an ordinary result, and the context is
    // tried without a config.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
        config = nullptr;  // EGL_KHR_no_config_context
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    mContexts.push_back(context);
    return context;
}

bool CEglHeadlessLayer::SetCurrentContext(void* context) {
    if (mDisplay == nullptr) {
        return false;
    }
    // No EGL surface is bound for drawing or reading: the pictures go to framebuffer objects.
    if (!eglMakeCurrent(static_cast<EGLDisplay>(mDisplay), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context))) {
        return false;
    }
    // This entry marks whether the table is loaded. Loading waits for a current context and is
    // skipped on later calls, which also keeps the saved driver entries from being overwritten by
    // the dropped versions.
    if (mFunctions.GenFramebuffersOES == nullptr) {
        LoadGLESFunctions(&EglLoader, mFunctions);
        // Saved before UpdateDrawing, which may put the empty functions in their place.
        mDriverClear = mFunctions.Clear;
        mDriverDrawElements = mFunctions.DrawElements;
        mDriverDrawArrays = mFunctions.DrawArrays;
        UpdateDrawing();
    }
    return true;
}

namespace {

// Stand in for the driver's entries with the same signatures, so callers through the table need no
// test of their own.
void DroppedClear(unsigned int) {}
void DroppedDrawElements(unsigned int, int, unsigned int, const void*) {}
void DroppedDrawArrays(unsigned int, int, int) {}

}  // namespace

// Only clears and draw calls are exchanged. State changes and texture uploads still reach the
// driver, so the frame that is kept finds the state it needs. Code that calls glClear directly,
// not through the table, is not affected.
void CEglHeadlessLayer::UpdateDrawing() {
    if (mDriverClear == nullptr) {
        return;  // the driver's entries come with the first current context
    }
    // mPresents counts finished frames, so the frame about to be drawn is mPresents + 1. With a
    // capture at 3, drawing comes back on after the second present.
    const bool drawn = !mKeptFramesOnly || mCaptureAt == mPresents + 1;
    mFunctions.Clear = drawn ? mDriverClear : &DroppedClear;
    mFunctions.DrawElements = drawn ? mDriverDrawElements : &DroppedDrawElements;
    mFunctions.DrawArrays = drawn ? mDriverDrawArrays : &DroppedDrawArrays;
}

bool CEglHeadlessLayer::RenderbufferStorageFromDrawable(void*, uint32_t target) {
    // Null when the OES entries could not be loaded.
    if (mFunctions.RenderbufferStorageOES == nullptr) {
        return false;
    }
    // The drawable is ignored; the layer's own size is used for the renderbuffer that is bound at
    // the time.
    mFunctions.RenderbufferStorageOES(target, GL_RGBA8_OES, mWidth, mHeight);
    return glGetError() == GL_NO_ERROR;
}

bool CEglHeadlessLayer::PresentRenderbuffer(void*, uint32_t) {
    // With no surface to swap nothing else hands the frame's commands to the
    // driver: unflushed, the software rasteriser gathers tens of frames and
    // draws them all inside one, a long frame every few dozen.
    glFlush();
    // Counted before the comparison, so mCaptureAt numbers frames from 1 and 0 asks for no
    // capture.
    ++mPresents;
    if (mCaptureAt != 0 && mPresents == mCaptureAt) {
        // If the read fails, mCaptured keeps what it had; when that is still empty, WriteImage
        // reports that no frame was captured.
        ReadFramebuffer(mWidth, mHeight, mCaptured);
    }
    // Comes after the count and the capture, because it sets up the table for the frame that
    // follows.
    UpdateDrawing();
    return true;
}

}  // namespace host
}  // namespace vdl
