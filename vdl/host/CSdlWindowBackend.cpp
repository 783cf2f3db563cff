#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define VDL_HOST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VDL_HOST_TSAN 1
#endif
#endif
#ifdef VDL_HOST_TSAN
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

#include "HostOptions.h"
#include "InputScript.h"
#include "WindowBackend.h"
#include "gal/OpenGL_ES/CStateManager.h"
#include "krt/input/EKeyCode.h"
#include "krt/input/PlatformInput.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/display/iPhone/GLLayer.h"

namespace vdl {
namespace host {

namespace {

// The device's keys on a desktop keyboard; KEY_NONE for keys it lacks.
int32_t EngineKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP: return krt::input::KEY_UP;
        case SDLK_DOWN: return krt::input::KEY_DOWN;
        case SDLK_LEFT: return krt::input::KEY_LEFT;
        case SDLK_RIGHT: return krt::input::KEY_RIGHT;
        case SDLK_RETURN:
        case SDLK_SPACE: return krt::input::KEY_OK;
        case SDLK_F1: return krt::input::KEY_LSK;
        case SDLK_F2: return krt::input::KEY_RSK;
        case SDLK_ESCAPE: return krt::input::KEY_ESC;
        // The game's developer keys: 1 to 8 the render hints, F12 every level
        // opened or closed.
        case SDLK_1: return 1;
        case SDLK_2: return 2;
        case SDLK_3: return 3;
        case SDLK_4: return 4;
        case SDLK_5: return 5;
        case SDLK_6: return 6;
        case SDLK_7: return 7;
        case SDLK_8: return 8;
        case SDLK_F12: return 36;
        default: return krt::input::KEY_NONE;
    }
}

// The keys that play a level (DesktopControls.h); eCount for the others.
EDeskInput DeskInputOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_w:
        case SDLK_UP: return EDeskInput::eForward;
        case SDLK_s:
        case SDLK_DOWN: return EDeskInput::eBack;
        case SDLK_a:
        case SDLK_LEFT: return EDeskInput::eLeft;
        case SDLK_d:
        case SDLK_RIGHT: return EDeskInput::eRight;
        case SDLK_SPACE: return EDeskInput::eFire;
        case SDLK_r: return EDeskInput::eReload;
        case SDLK_g: return EDeskInput::eGrenade;
        case SDLK_t: return EDeskInput::eThrowBack;
        case SDLK_c:
        case SDLK_LCTRL:
        case SDLK_RCTRL: return EDeskInput::eCrouch;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return EDeskInput::eAim;
        case SDLK_e: return EDeskInput::eContext;
        case SDLK_f: return EDeskInput::eLeave;
        case SDLK_q: return EDeskInput::eSwap;
        case SDLK_TAB: return EDeskInput::eMessage;
        case SDLK_p: return EDeskInput::ePause;
        default: return EDeskInput::eCount;
    }
}

void* SdlLoader(const char* name) { return SDL_GL_GetProcAddress(name); }

// The ThreadSanitizer build leaves the calls of the GL driver (and of the
// shader compiler it links) untracked (scripts/tsan.supp's called_from_lib),
// and the checker ends the process when such a library is unloaded, which
// SDL does when the window closes. There the driver, once loaded, stays
// loaded until the process exits; its dependencies stay with it.
void KeepGlDriverLoaded() {
#ifdef VDL_HOST_TSAN
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int {
            const char* name = info->dlpi_name;
            if (name != nullptr && std::strstr(name, "_dri.so") != nullptr) {
                static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            }
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers) {
        // Never closed: the reference and the flag keep the library mapped.
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

int NextPowerOfTwo(int value) {
    int result = 1;
    while (result < value) {
        result <<= 1;
    }
    return result;
}

// Where the game's landscape picture lies in a window of `width` x `height`
// (window units or pixels): the largest rectangle of the picture's aspect,
// centred (letterboxed).
struct TPictureRect {
    float mX, mY, mWidth, mHeight;
};

TPictureRect PictureRect(int width, int height, int pictureWidth, int pictureHeight) {
    const float scale = std::min(float(width) / float(pictureWidth), float(height) / float(pictureHeight));
    const float w = float(pictureWidth) * scale, h = float(pictureHeight) * scale;
    return {(float(width) - w) * 0.5f, (float(height) - h) * 0.5f, w, h};
}

// The window's layer. The colour renderbuffer holds the device's surface:
// a phone's is portrait, the game's landscape screen drawn on it turned a
// quarter, a tablet's landscape already. Each present draws it onto the
// window as the device is held, the landscape picture the right way up,
// scaled to the window with its aspect kept.
class CSdlWindowLayer : public sal::IGLLayer, public IFrameCapture {
public:
    CSdlWindowLayer() : IGLLayer(&mFunctions) {}
    SDL_Window* mWindow = nullptr;
    SDL_GLContext mContext = nullptr;
    // The renderbuffer's size.
    int mWidth = 320;
    int mHeight = 480;
    // The surface is portrait: the picture is turned a quarter on it.
    bool Turned() const { return mHeight > mWidth; }
    // The landscape picture's size.
    int PictureWidth() const { return Turned() ? mHeight : mWidth; }
    int PictureHeight() const { return Turned() ? mWidth : mHeight; }
    unsigned mPresents = 0;
    // The input script's shots: the renderbuffer, as the headless layer's.
    unsigned mCaptureAt = 0;
    TFrameImage mCaptured;
    // --screenshot: the window's own pixels, as the player sees them.
    unsigned mWindowCaptureAt = 0;
    TFrameImage mWindowCaptured;

    void* CreateContext(int api) override { return api == 1 ? mContext : nullptr; }
    bool SetCurrentContext(void* context) override {
        if (context == nullptr || SDL_GL_MakeCurrent(mWindow, context) != 0) {
            return false;
        }
        if (mFunctions.GenFramebuffersOES == nullptr) {
            LoadGLESFunctions(&SdlLoader, mFunctions);
        }
        return true;
    }
    bool RenderbufferStorageFromDrawable(void*, uint32_t target) override {
        if (mFunctions.RenderbufferStorageOES == nullptr) {
            return false;
        }
        mFunctions.RenderbufferStorageOES(target, GL_RGBA8_OES, mWidth, mHeight);
        return glGetError() == GL_NO_ERROR;
    }
    bool PresentRenderbuffer(void*, uint32_t) override;
    void RequestCapture(unsigned present) override { mCaptureAt = present; }
    const TFrameImage& Captured() const override { return mCaptured; }
    unsigned PresentCount() const override { return mPresents; }
    void Release() {
        if (mTexture != 0) {
            glDeleteTextures(1, &mTexture);
            mTexture = 0;
        }
    }

private:
    sal::TGLESFunctions mFunctions = {};
    GLuint mTexture = 0;
    std::vector<uint8_t> mRows;
};

bool CSdlWindowLayer::PresentRenderbuffer(void*, uint32_t) {
    ++mPresents;
    if (mFunctions.BindFramebufferOES == nullptr) {
        return false;
    }
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    mRows.resize(static_cast<size_t>(mWidth) * mHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, mRows.data());
    if (mCaptureAt != 0 && mPresents == mCaptureAt) {
        ReadFramebuffer(mWidth, mHeight, mCaptured);
    }
    const int textureWidth = NextPowerOfTwo(mWidth);
    const int textureHeight = NextPowerOfTwo(mHeight);
    if (mTexture == 0) {
        glGenTextures(1, &mTexture);
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    mFunctions.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    mRows.data());
    int windowWidth = PictureWidth();
    int windowHeight = PictureHeight();
    SDL_GL_GetDrawableSize(mWindow, &windowWidth, &windowHeight);
    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const TPictureRect rect = PictureRect(windowWidth, windowHeight, PictureWidth(), PictureHeight());
    // GL's window rows run bottom-up; the rectangle is centred either way.
    glViewport(GLint(rect.mX + 0.5f), GLint(rect.mY + 0.5f), GLsizei(rect.mWidth + 0.5f),
               GLsizei(rect.mHeight + 0.5f));
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The frame's texels as they are, whatever the game's drawing left on
    // (lights, fog, a texture environment).
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const GLfloat u = static_cast<GLfloat>(mWidth) / textureWidth;
    const GLfloat v = static_cast<GLfloat>(mHeight) / textureHeight;
    // Bottom-left, bottom-right, top-left, top-right. Turned, the picture's
    // left edge is the surface's top row (t = v) and its top edge the
    // surface's right column (s = u).
    const GLfloat vertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat turned[] = {0.0f, v, 0.0f, 0.0f, u, v, u, 0.0f};
    const GLfloat straight[] = {0.0f, 0.0f, u, 0.0f, 0.0f, v, u, v};
    const GLfloat* coordinates = Turned() ? turned : straight;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (mWindowCaptureAt != 0 && mPresents == mWindowCaptureAt) {
        glViewport(0, 0, windowWidth, windowHeight);
        ReadFramebuffer(windowWidth, windowHeight, mWindowCaptured);
    }
    SDL_GL_SwapWindow(mWindow);
    mFunctions.BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));
    // The blit's texture, viewport and switches went past the graphics
    // library's record of the GL state.
    gal::GLES::CStateManager::ForgetGLState();
    return true;
}

class CSdlWindowBackend : public IWindowBackend {
public:
    const char* GetName() const override { return "window"; }
    void Configure(int width, int height, unsigned captureAt) override {
        mLayer.mWidth = width;
        mLayer.mHeight = height;
        mLayer.mWindowCaptureAt = captureAt;
    }
    void SetScreenSize(int width, int height) override {
        mScreenWidth = width;
        mScreenHeight = height;
    }
    const TFrameImage& Captured() const override { return mLayer.mWindowCaptured; }
    IFrameCapture& Capture() override { return mLayer; }
    void PlayOnFrameClock(FrameHook hook, void* context) override {
        mFrameClock = true;
        mFrameHook = hook;
        mFrameHookContext = context;
    }
    void SetControlSource(TControlSource source) override { mControlSource = std::move(source); }
    void SetTitleSource(std::function<std::string()> source) override { mTitleSource = std::move(source); }
    bool Record(const std::string& path, std::string& error) override { return mRecorder.Open(path, error); }
    int Run(sal::app::CAppShell& shell, int argc, char** argv,
            const sal::app::THostRunOptions& options) override;

private:
    bool Open();
    void Close();
    void HandleEvent(sal::app::CAppShell& shell, const SDL_Event& event, bool& quit);
    // A point of the window (window units, or 0..1 of it with `normalised`)
    // to a touch in the GUI screen's units; false outside the picture.
    bool WindowToScreen(float x, float y, bool normalised, float& screenX, float& screenY) const;
    void SendTouch(sal::app::CAppShell& shell, int phase, float x, float y, uintptr_t id);
    void SendKey(bool down, int32_t key);
    // Screen units per window unit of the picture as the window shows it.
    float ScreenUnitsPerWindowUnit() const;
    // Reads the level's controls; lets the keyboard's and mouse's fingers
    // go when no level takes touches any more.
    void FollowControls(sal::app::CAppShell& shell);
    // The frame clock time of what is handed over now, for the recorder.
    double RecordTime() const { return CScriptRecorder::TimeBeforeFrame(mFramesDrawn + 1); }

    CSdlWindowLayer mLayer;
    CDesktopControls mDesk;
    TControlSource mControlSource;
    TTouchControls mControls;
    // A level takes the player's touches: the keys and the mouse play it.
    bool mLive = false;
    // The left button fires, the right one looks (pressed in a level).
    bool mMouseFires = false;
    bool mMouseLooks = false;
    // Keys held and whether each went to the level's controls (true) or
    // to the game as a key: its release goes the same way.
    std::map<SDL_Keycode, bool> mHeldKeys;
    std::function<std::string()> mTitleSource;
    CScriptRecorder mRecorder;
    unsigned mFramesDrawn = 0;
    // The application is active: the window's focus changes resign and
    // activate it only across a change, as the device does (a focus gained
    // at the window's mapping would otherwise tell the game of a return it
    // never left for, and it would miss the next loss).
    bool mActive = false;
    bool mMouseDown = false;
    bool mFrameClock = false;
    int mScreenWidth = 480;
    int mScreenHeight = 320;
    FrameHook mFrameHook = nullptr;
    void* mFrameHookContext = nullptr;
};

bool CSdlWindowBackend::Open() {
    // EGL gives OpenGL ES 1 contexts on X11 where GLX may not.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // The driver's own SIGINT/SIGTERM handlers end the run.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "vdl-game: the window system cannot start: %s\n", SDL_GetError());
        return false;
    }
    SDL_InitSubSystem(SDL_INIT_SENSOR);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Landscape, as the device is held; the picture follows a resize.
    mLayer.mWindow = SDL_CreateWindow("vdl-game", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      mLayer.PictureWidth(), mLayer.PictureHeight(),
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (mLayer.mWindow == nullptr) {
        std::fprintf(stderr, "vdl-game: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    mLayer.mContext = SDL_GL_CreateContext(mLayer.mWindow);
    if (mLayer.mContext == nullptr) {
        std::fprintf(stderr, "vdl-game: no OpenGL ES 1.1 context for the window: %s\n",
                     SDL_GetError());
        KeepGlDriverLoaded();
        SDL_DestroyWindow(mLayer.mWindow);
        mLayer.mWindow = nullptr;
        SDL_Quit();
        return false;
    }
    KeepGlDriverLoaded();
    // Open the first accelerometer, where the machine has one.
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            SDL_SensorOpen(i);
            break;
        }
    }
    sal::gAEGLLayer = &mLayer;
    return true;
}

void CSdlWindowBackend::Close() {
    if (mLayer.mContext != nullptr) {
        SDL_GL_MakeCurrent(mLayer.mWindow, mLayer.mContext);
        mLayer.Release();
        SDL_GL_DeleteContext(mLayer.mContext);
        mLayer.mContext = nullptr;
    }
    if (mLayer.mWindow != nullptr) {
        SDL_DestroyWindow(mLayer.mWindow);
        mLayer.mWindow = nullptr;
    }
    if (sal::gAEGLLayer == &mLayer) {
        sal::gAEGLLayer = nullptr;
    }
    SDL_Quit();
}

enum : int { PHASE_BEGAN, PHASE_MOVED, PHASE_ENDED };

bool CSdlWindowBackend::WindowToScreen(float x, float y, bool normalised, float& screenX,
                                       float& screenY) const {
    int width = mLayer.PictureWidth(), height = mLayer.PictureHeight();
    SDL_GetWindowSize(mLayer.mWindow, &width, &height);
    if (normalised) {
        x *= float(width);
        y *= float(height);
    }
    const TPictureRect rect = PictureRect(width, height, mLayer.PictureWidth(), mLayer.PictureHeight());
    const float u = (x - rect.mX) / rect.mWidth, v = (y - rect.mY) / rect.mHeight;
    screenX = std::min(std::max(u, 0.0f), 1.0f) * float(mScreenWidth);
    screenY = std::min(std::max(v, 0.0f), 1.0f) * float(mScreenHeight);
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
}

void CSdlWindowBackend::SendTouch(sal::app::CAppShell& shell, int phase, float x, float y,
                                  uintptr_t id) {
    sal::app::iPhone::EAGLView* view = shell.View();
    if (view == nullptr) {
        return;
    }
    if (mRecorder.IsOpen()) mRecorder.Touch(RecordTime(), phase, x, y, id);
    // GUI screen units to view points, as the input script's touches.
    const GVec2<float> point = CInputScript::ScreenToView(x, y);
    const sal::app::iPhone::TViewTouch touch{point.x, point.y, id};
    switch (phase) {
        case PHASE_BEGAN:
            view->touchesBegan(&touch, 1);
            break;
        case PHASE_MOVED:
            view->touchesMoved(&touch, 1);
            break;
        default:
            view->touchesEnded(&touch, 1, 1);
            break;
    }
}

void CSdlWindowBackend::SendKey(bool down, int32_t key) {
    if (mRecorder.IsOpen()) mRecorder.Key(RecordTime(), down, key);
    krt::input::SendKeyEvent(down ? krt::input::KEYBOARD_EVENT_PRESSED : krt::input::KEYBOARD_EVENT_RELEASED, key);
}

float CSdlWindowBackend::ScreenUnitsPerWindowUnit() const {
    int width = mLayer.PictureWidth(), height = mLayer.PictureHeight();
    SDL_GetWindowSize(mLayer.mWindow, &width, &height);
    const TPictureRect rect = PictureRect(width, height, mLayer.PictureWidth(), mLayer.PictureHeight());
    return rect.mWidth > 0.0f ? float(mScreenWidth) / rect.mWidth : 1.0f;
}

void CSdlWindowBackend::FollowControls(sal::app::CAppShell& shell) {
    TTouchControls controls;
    controls.mScreenWidth = float(mScreenWidth);
    controls.mScreenHeight = float(mScreenHeight);
    const bool live = mControlSource && shell.HasApplication() && mControlSource(controls);
    if (mLive && !live) {
        mDesk.LiftAll([this, &shell](int32_t phase, float x, float y, uintptr_t id) { SendTouch(shell, phase, x, y, id); });
    }
    if (live) mControls = controls;
    mLive = live;
}

void CSdlWindowBackend::HandleEvent(sal::app::CAppShell& shell, const SDL_Event& event,
                                    bool& quit) {
    const uintptr_t kMouseTouch = 1;
    sal::app::iPhone::EAGLView* view = shell.View();
    switch (event.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (mActive) {
                        if (mRecorder.IsOpen()) mRecorder.Focus(RecordTime(), false);
                        shell.Resign();
                    }
                    mActive = false;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (!mActive) {
                        if (mRecorder.IsOpen()) mRecorder.Focus(RecordTime(), true);
                        mActive = shell.Activate();
                    }
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    shell.EnterBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    shell.EnterForeground();
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN: {
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            // A press on the letterbox's bars touches nothing; a touch begun
            // on the picture follows the mouse to its edge. In a level the
            // left button fires, unless it lands on one of the HUD's
            // buttons, and the right one looks.
            float x = 0.0f, y = 0.0f;
            const bool inside = WindowToScreen(float(event.button.x), float(event.button.y), false, x, y);
            if (event.button.button == SDL_BUTTON_RIGHT && mLive) {
                mMouseLooks = true;
                mDesk.Press(EDeskInput::eLook);
            } else if (event.button.button == SDL_BUTTON_LEFT && mLive &&
                       !(inside && CDesktopControls::OnButton(mControls, x, y))) {
                mMouseFires = true;
                mDesk.Press(EDeskInput::eFire);
            } else if (event.button.button == SDL_BUTTON_LEFT && inside) {
                mMouseDown = true;
                SendTouch(shell, PHASE_BEGAN, x, y, kMouseTouch);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            if (mMouseDown) {
                float x = 0.0f, y = 0.0f;
                WindowToScreen(float(event.motion.x), float(event.motion.y), false, x, y);
                SendTouch(shell, PHASE_MOVED, x, y, kMouseTouch);
            }
            if (mMouseFires || mMouseLooks) {
                const float scale = ScreenUnitsPerWindowUnit();
                mDesk.Move(float(event.motion.xrel) * scale, float(event.motion.yrel) * scale);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_RIGHT && mMouseLooks) {
                mMouseLooks = false;
                mDesk.Release(EDeskInput::eLook);
            } else if (event.button.button == SDL_BUTTON_LEFT && mMouseFires) {
                mMouseFires = false;
                mDesk.Release(EDeskInput::eFire);
            } else if (event.button.button == SDL_BUTTON_LEFT && mMouseDown) {
                mMouseDown = false;
                float x = 0.0f, y = 0.0f;
                WindowToScreen(float(event.button.x), float(event.button.y), false, x, y);
                SendTouch(shell, PHASE_ENDED, x, y, kMouseTouch);
            }
            break;
        case SDL_MOUSEWHEEL:
            if (mLive && event.wheel.y != 0) {
                mDesk.Press(EDeskInput::eSwap);
                mDesk.Release(EDeskInput::eSwap);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            float x = 0.0f, y = 0.0f;
            const bool inside = WindowToScreen(event.tfinger.x, event.tfinger.y, true, x, y);
            if (event.type == SDL_FINGERDOWN && !inside) break;
            // Finger ids are small numbers; keep them apart from the mouse's.
            const uintptr_t id = 0x100 + static_cast<uintptr_t>(event.tfinger.fingerId);
            const int phase = event.type == SDL_FINGERDOWN   ? PHASE_BEGAN
                              : event.type == SDL_FINGERUP   ? PHASE_ENDED
                                                             : PHASE_MOVED;
            SendTouch(shell, phase, x, y, id);
            break;
        }
        case SDL_TEXTINPUT:
            if (view && !view->textinput_isqueryfinished()) {
                view->TypeText(event.text.text);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = event.type == SDL_KEYDOWN;
            if (view && !view->textinput_isqueryfinished()) {
                if (down && event.key.keysym.sym == SDLK_BACKSPACE) {
                    view->DeleteBackward();
                } else if (down && event.key.keysym.sym == SDLK_RETURN) {
                    view->PressReturn();
                }
                break;
            }
            const SDL_Keycode sym = event.key.keysym.sym;
            if (event.key.repeat || !shell.HasApplication()) break;
            // A key's release goes where its press went.
            const auto held = mHeldKeys.find(sym);
            if (!down && held == mHeldKeys.end()) break;
            const EDeskInput desk = DeskInputOf(sym);
            const bool toLevel = down ? mLive && desk != EDeskInput::eCount : held->second;
            if (down) {
                mHeldKeys[sym] = toLevel;
            } else {
                mHeldKeys.erase(held);
            }
            if (toLevel) {
                if (down) {
                    mDesk.Press(desk);
                } else {
                    mDesk.Release(desk);
                }
                break;
            }
            const int32_t key = EngineKeyOf(sym);
            if (key != krt::input::KEY_NONE) SendKey(down, key);
            break;
        }
        case SDL_SENSORUPDATE: {
            // SDL reports m/s^2; the device reports g, pointing the other way.
            const double g = SDL_STANDARD_GRAVITY;
            shell.Accelerate(-event.sensor.data[0] / g, -event.sensor.data[1] / g,
                             -event.sensor.data[2] / g);
            break;
        }
        default:
            break;
    }
}

int CSdlWindowBackend::Run(sal::app::CAppShell& shell, int, char**,
                           const sal::app::THostRunOptions& options) {
    if (!Open()) {
        return 2;
    }
    std::unique_ptr<CFrameClock> clock;
    if (mFrameClock) clock = std::make_unique<CFrameClock>();
    shell.Launch(nullptr, mLayer.mWindow);
    if (!shell.Activate()) {
        shell.Terminate();
        Close();
        return 1;
    }
    mActive = true;
    SDL_StartTextInput();
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 nextFrame = SDL_GetPerformanceCounter();
    unsigned frames = 0;
    bool quit = false;
    while (!quit && (options.mFrameCount == 0 || frames < options.mFrameCount)) {
        if (options.mStopRequest != nullptr && *options.mStopRequest != 0) {
            break;
        }
        FollowControls(shell);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            HandleEvent(shell, event, quit);
        }
        if (!shell.TimerRunning()) {
            SDL_WaitEventTimeout(nullptr, 50);
            nextFrame = SDL_GetPerformanceCounter();
            continue;
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now < nextFrame) {
            const Uint64 waitMs = (nextFrame - now) * 1000 / frequency;
            SDL_Delay(static_cast<Uint32>(waitMs > 0 ? waitMs : 0));
            continue;
        }
        nextFrame += static_cast<Uint64>(shell.FrameInterval() * frequency);
        if (nextFrame < now) {
            nextFrame = now;  // never run to catch up
        }
        if (mLive) {
            const double milliseconds = mFrameClock ? double(mFramesDrawn) * shell.FrameInterval() * 1000.0
                                                    : double(SDL_GetTicks64());
            mDesk.Update(mControls, milliseconds, [this, &shell](int32_t phase, float x, float y, uintptr_t id) {
                SendTouch(shell, phase, x, y, id);
            });
        }
        if (clock) clock->Advance(shell.FrameInterval());
        if (shell.DrawFrame()) {
            ++mFramesDrawn;
            // The application reads its content as it starts, within its
            // first frames.
            if (mTitleSource) {
                const std::string title = mTitleSource();
                if (!title.empty()) {
                    SDL_SetWindowTitle(mLayer.mWindow, title.c_str());
                    mTitleSource = nullptr;
                }
            }
            if (mFrameHook != nullptr) mFrameHook(shell, frames, mFrameHookContext);
            ++frames;
        }
    }
    SDL_StopTextInput();
    shell.Resign();
    shell.EnterBackground();
    shell.Terminate();
    Close();
    return 0;
}

}  // namespace

std::unique_ptr<IWindowBackend> CreateWindowBackend(std::string& error) {
    if (!HasWindowSystem([](const char* name) -> const char* { return std::getenv(name); })) {
        error = kNoDisplayMessage;
        return nullptr;
    }
    return std::make_unique<CSdlWindowBackend>();
}

}  // namespace host
}  // namespace vdl
