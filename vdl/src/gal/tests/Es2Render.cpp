// A test-only OpenGL ES 2.0 context beside the engine's ES 1.1 one: draws one
// textured, vertex-coloured quad with a program made of shading-language
// texts. Entry points come from eglGetProcAddress so the binary links no
// second GL library.
#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "GalTestSupport.h"

namespace galtest {
namespace {

// Draws a quad off screen with caller-supplied shader texts and returns the pixels. RenderEs2Quad
// remembers the current context, switches to a separate ES 2.0 one, fills this table of entry
// points, builds the program, renders into a texture and reads it back. It then deletes the
// objects it made and makes the earlier context current again. The later GL calls go through this
// table, so it must be completely loaded before any of them is made. Error text gathers in a
// string owned by the caller.
struct TGL2 {
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM1FPROC Uniform1f;
    PFNGLUNIFORM4FVPROC Uniform4fv;
    PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLCLEARCOLORPROC ClearColor;
    PFNGLCLEARPROC Clear;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLREADPIXELSPROC ReadPixels;
    PFNGLPIXELSTOREIPROC PixelStorei;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLDELETESHADERPROC DeleteShader;
};

// F is deduced from the table member, so the cast always fits the pointer being filled.
template <class F>
bool Load(F& entry, const char* name) {
    entry = reinterpret_cast<F>(eglGetProcAddress(name));
    return entry != nullptr;
}

// The chain stops at the first entry that cannot be found and leaves the later pointers unset, so
// after a false result the table must not be used.
bool LoadAll(TGL2& gl) {
    return Load(gl.CreateShader, "glCreateShader") && Load(gl.ShaderSource, "glShaderSource") &&
           Load(gl.CompileShader, "glCompileShader") && Load(gl.GetShaderiv, "glGetShaderiv") &&
           Load(gl.GetShaderInfoLog, "glGetShaderInfoLog") && Load(gl.CreateProgram, "glCreateProgram") &&
           Load(gl.AttachShader, "glAttachShader") && Load(gl.BindAttribLocation, "glBindAttribLocation") &&
           Load(gl.LinkProgram, "glLinkProgram") && Load(gl.GetProgramiv, "glGetProgramiv") &&
           Load(gl.GetProgramInfoLog, "glGetProgramInfoLog") && Load(gl.UseProgram, "glUseProgram") &&
           Load(gl.GetUniformLocation, "glGetUniformLocation") && Load(gl.Uniform1i, "glUniform1i") &&
           Load(gl.Uniform1f, "glUniform1f") && Load(gl.Uniform4fv, "glUniform4fv") &&
           Load(gl.UniformMatrix4fv, "glUniformMatrix4fv") &&
           Load(gl.EnableVertexAttribArray, "glEnableVertexAttribArray") &&
           Load(gl.VertexAttribPointer, "glVertexAttribPointer") && Load(gl.GenTextures, "glGenTextures") &&
           Load(gl.BindTexture, "glBindTexture") && Load(gl.TexImage2D, "glTexImage2D") &&
           Load(gl.TexParameteri, "glTexParameteri") && Load(gl.GenFramebuffers, "glGenFramebuffers") &&
           Load(gl.BindFramebuffer, "glBindFramebuffer") && Load(gl.FramebufferTexture2D, "glFramebufferTexture2D") &&
           Load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus") && Load(gl.Viewport, "glViewport") &&
           Load(gl.ClearColor, "glClearColor") && Load(gl.Clear, "glClear") && Load(gl.DrawArrays, "glDrawArrays") &&
           Load(gl.ReadPixels, "glReadPixels") && Load(gl.PixelStorei, "glPixelStorei") &&
           Load(gl.ActiveTexture, "glActiveTexture") && Load(gl.DeleteTextures, "glDeleteTextures") &&
           Load(gl.DeleteFramebuffers, "glDeleteFramebuffers") && Load(gl.DeleteProgram, "glDeleteProgram") &&
           Load(gl.DeleteShader, "glDeleteShader");
}

// Returns the shader name even when compilation fails and appends the log to error. The caller
// needs no check here, because a program with an uncompiled shader fails to link and is caught
// there.
GLuint Compile(const TGL2& gl, GLenum stage, const std::string& text, std::string& error) {
    const GLuint shader = gl.CreateShader(stage);
    const char* source = text.c_str();
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Longer logs are cut to fit and stay terminated.
        char log[2048] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        error += log;
    }
    return shader;
}

// The current ES 2.0 context of the process, made once.
EGLContext Es2Context(EGLDisplay display) {
    // The lambda runs on the first call alone, so the context belongs to the display passed then,
    // and a failed creation is remembered as well.
    static EGLContext sContext = [display] {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Without a match the config stays null; eglCreateContext then either accepts that, where
        // EGL allows contexts without a config, or returns EGL_NO_CONTEXT, which the caller
        // reports.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) config = nullptr;
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        // Nothing is shared with another context, so object names made here are separate from the
        // engine's.
        return eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    }();
    return sContext;
}

}  // namespace

// Returns true when the program linked, the frame buffer was complete and the quad was drawn; on
// failure pixels is left as it was. A context must already be current on the calling thread, since
// the display is taken from it.
bool RenderEs2Quad(const TEs2Quad& quad, std::vector<uint8_t>& pixels, std::string& error) {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext previous = eglGetCurrentContext();
    if (display == EGL_NO_DISPLAY) {
        error = "no current EGL display";
        return false;
    }
    EGLContext context = Es2Context(display);
    // No surface is bound, which needs surfaceless context support from EGL; drawing goes to a
    // frame buffer object instead. If the switch fails, the previous context is still current, so
    // returning here needs no restore.
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "no OpenGL ES 2.0 context";
        return false;
    }
    TGL2 gl;
    bool ok = LoadAll(gl);
    if (ok) {
        const GLuint vs = Compile(gl, GL_VERTEX_SHADER, quad.vs, error);
        const GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, quad.fs, error);
        const GLuint program = gl.CreateProgram();
        gl.AttachShader(program, vs);
        gl.AttachShader(program, fs);
        // Locations have to be bound before linking to take effect. The numbers 0, 1 and 2 are the
        // ones used for the vertex arrays below.
        gl.BindAttribLocation(program, 0, "g_vPosData");
        gl.BindAttribLocation(program, 1, "g_vColor0Data");
        gl.BindAttribLocation(program, 2, "g_vTexUV0Data");
        gl.LinkProgram(program);
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        // Reached for compile errors too, so error may already hold the shader logs, and the link
        // log is added after them.
        if (!linked) {
            char log[2048] = {};
            gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
            error += log;
            ok = false;
        }
        // Zero means not created. glDeleteTextures ignores zeros, so the shared cleanup works even
        // when linking failed.
        GLuint textures[2] = {0, 0};
        GLuint framebuffer = 0;
        if (ok) {
            gl.GenTextures(2, textures);
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(GL_TEXTURE_2D, textures[1]);
            // Null data reserves storage without filling it; this texture is the render target,
            // size by size pixels.
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, quad.size, quad.size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.GenFramebuffers(1, &framebuffer);
            gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
            ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            if (!ok) error += "incomplete frame buffer";
        }
        if (ok) {
            // Replaces the render target on unit 0, so the shader does not sample the texture it
            // is drawing into. The parameters below then apply to the source texture.
            gl.BindTexture(GL_TEXTURE_2D, textures[0]);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, quad.texSide, quad.texSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          quad.texels);
            // The default minifying filter expects mipmaps, and with a single level the texture
            // would be incomplete and sample as black. Nearest filtering also keeps texel values
            // unblended.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // ES 2.0 requires clamping for textures whose sides are not powers of two, so texSide
            // can be any size.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.Viewport(0, 0, quad.size, quad.size);
            // Blending is not enabled here, so the background remains visible just where the
            // fragment shader discards or the quad does not reach.
            gl.ClearColor(quad.background[0], quad.background[1], quad.background[2], quad.background[3]);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            // Uniform calls act on the program in use, so this must come before them.
            gl.UseProgram(program);
            // With identity matrices the positions below are already clip coordinates and span the
            // whole viewport.
            static const float lIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            gl.UniformMatrix4fv(gl.GetUniformLocation(program, "g_mWorld2View"), 1, GL_FALSE, lIdentity);
            gl.UniformMatrix4fv(gl.GetUniformLocation(program, "g_mObj2World"), 1, GL_FALSE, lIdentity);
            // A name the program lacks gives location -1, which the uniform calls ignore, so the
            // supplied shaders may leave out any of these.
            gl.Uniform1i(gl.GetUniformLocation(program, "g_sTexture0"), 0);
            gl.Uniform4fv(gl.GetUniformLocation(program, "g_vConstant0"), 1, quad.constant);
            gl.Uniform1f(gl.GetUniformLocation(program, "g_fRGBScale0"), 1.0f);
            // Corners run counter-clockwise from the lower left, and the fan makes triangles 0-1-2
            // and 0-2-3. The first texel row lies at the bottom, where glReadPixels also starts,
            // so the image comes back unflipped. With texSide 2 and size 4, each texel covers 2 by
            // 2 pixels.
            static const float lPositions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
            static const float lUVs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            // The same colour at all four corners, so interpolation leaves it constant over the
            // quad.
            const uint8_t colours[16] = {quad.colour[0], quad.colour[1], quad.colour[2], quad.colour[3],
                                         quad.colour[0], quad.colour[1], quad.colour[2], quad.colour[3],
                                         quad.colour[0], quad.colour[1], quad.colour[2], quad.colour[3],
                                         quad.colour[0], quad.colour[1], quad.colour[2], quad.colour[3]};
            gl.EnableVertexAttribArray(0);
            gl.EnableVertexAttribArray(1);
            gl.EnableVertexAttribArray(2);
            // No buffer object is bound, so these are client pointers read at draw time; the
            // arrays must stay alive until glDrawArrays.
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, lPositions);
            // Normalised, so a byte of 255 reaches the shader as 1.0.
            gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours);
            gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, lUVs);
            gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
            // Four bytes per pixel, so size 4 gives 64 bytes. The buffer needs its full length
            // before glReadPixels writes into it.
            pixels.assign(size_t(quad.size) * quad.size * 4, 0);
            gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.ReadPixels(0, 0, quad.size, quad.size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        // Link and frame buffer failures come through here as well, so the objects are released on
        // those paths too.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (framebuffer != 0) gl.DeleteFramebuffers(1, &framebuffer);
        gl.DeleteTextures(2, textures);
        gl.DeleteProgram(program);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
    } else {
        error = "OpenGL ES 2.0 entry points missing";
    }
    // Past the switch there is no early return, so each outcome leads here and the caller gets its
    // context back.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, previous);
    return ok;
}

}  // namespace galtest
