// The engine object: brings the engine libraries up in order, owns the GUI
// system and its data services (game data, settings, formatter, translations,
// UI state machine), runs one frame and takes everything down again. The
// game's front-end controller derives from it and reads the members directly.
// Also: the render-scale setting, the network-availability tests and RGBA
// textures written to and read from texture resource files on the ordinary
// file system.
#pragma once

#include "gal/galHandles.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGuiDebugObj.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "krt/io/CFileId.h"
#include "krt/strings/StaticHashString.h"
#include "res/CResManager.h"
#include "sal/display/GVec2.h"

struct ifaddrs;

namespace vdl {
namespace dtl {
class any;
}
namespace gal {
class CRenderAPI;
class CResource;
}  // namespace gal
namespace sal {
class IDisplay;
}
namespace gui {
struct CContext;
class CFormat;
class CGameDataManager;
class CGuiSystem;
class CSettings;
class CStateManager;
class CTranslate;
}  // namespace gui

namespace GR4 {


class vdlEngine {
public:
    vdlEngine() = default;
    // Runs this class's End when anything Init started is still up (an
    // engine gone without End must not leave physics or the libraries over
    // its freed resource manager); otherwise releases the handles only.
    virtual ~vdlEngine();
    vdlEngine(const vdlEngine&) = delete;
    vdlEngine& operator=(const vdlEngine&) = delete;

    // Starts everything for a screen of `screenSize` (width, height). False,
    // with the later steps not taken, when the resource manager, one of its
    // factories or physics did not start; End then releases what was made.
    virtual bool Init(const GVec2<int>& screenSize);
    // One frame: UpdateGui then Render; the elapsed time is not used.
    virtual void Update(double elapsed);
    // The GUI's update (states, modules, widgets): what a frame changes
    // before anything is drawn.
    void UpdateGui();
    // Draws the GUI's layers bottom first and presents them; a frame whose
    // BeginRender fails draws and presents nothing.
    void Render();
    // Stops everything Init made, in reverse; safe after a failed Init and
    // a second time.
    virtual void End();

    // The "RenderScale" float of the first scene drawer's parameters; the
    // setter does nothing and the getter gives 1.0 without that parameter.
    void SetRenderScale(float scale);
    float GetRenderScale() const;
    // Resource-manager garbage passes until one collects nothing.
    void Garbage();

    // The reachability monitor's status says mobile network or Wi-Fi.
    bool IsNetworkAvailable() const;
    // The interface scan finds the Wi-Fi interface, or the monitor says Wi-Fi.
    bool IsLocalWifiAvailable() const;

    // An empty handle when the file cannot be opened or holds no texture.
    // The texture rereads the file when the render manager reloads it.
    galTexture LoadTextureFromStdFilesystem(const krt::io::CFileId& file);
    // RGBA pixels (4 bytes a pixel, rows of `width` pixels, no gaps) padded
    // with zeros to power-of-two sizes. Nothing is written (and nothing is
    // reported) when the file cannot be opened.
    void SaveTextureToStdFilesystem(const krt::io::CFileId& file, const char* pixels, int width, int height);

    res::CResManager mResManager;
    sal::IDisplay* mDisplay = nullptr;
    gal::CRenderAPI* mRenderAPI = nullptr;
    gfxAPI mGraphics;
    gfxGuiDebugObj mDebugText;
    gfxGuiSceneDrawObj mSceneDrawer;
    gfxGuiSceneDrawObj mSceneDrawer2;
    gui::CGuiSystem* mGuiSystem = nullptr;
    gui::CFormat* mFormat = nullptr;
    gui::CGameDataManager* mGameDataManager = nullptr;
    gui::CTranslate* mTranslate = nullptr;
    gui::CContext* mGuiContext = nullptr;  // the GUI system's, not owned
    gui::CStateManager* mStateManager = nullptr;
    gui::CSettings* mSettings = nullptr;
    galTexture mWhiteTexture;
    // Depth and stencil are cleared again before the layer "PlayerGfxScene".
    bool mClearPlayerScene = false;

private:
    void ClearDepthAndStencil();

    // What Init started, so that End stops only that.
    bool mResourcesStarted = false;
    bool mPhysicsStarted = false;
    bool mAnimationStarted = false;
    bool mReachabilityStarted = false;
};

// The interface scan alone: an IPv4, non-loopback interface carries the
// Wi-Fi interface's name (the host setting "WiFiInterface" of the bundle
// section, "en0" by default). False when the list cannot be read.
bool localWiFiAvailable();
// The same test over a list already read.
bool HasWifiInterface(const ifaddrs* list, const char* name);
// The Wi-Fi interface's name as configured.
const char* GetWifiInterfaceName();
// Replaces getifaddrs/freeifaddrs for the scan (null: the system's).
using TInterfaceReader = int (*)(ifaddrs** list);
using TInterfaceRelease = void (*)(ifaddrs* list);
void SetInterfaceScan(TInterfaceReader reader, TInterfaceRelease release);

// Writes a texture resource file of an image whose sizes are used unchanged;
// a relative path is taken below the file system's working folder.
void CreateTextureFile(const krt::io::CFileId& file, const char* pixels, int width, int height);

// The creation callback of textures read by LoadTextureFromStdFilesystem:
// the argument holds the file's id, read again at every (re)load.
struct TCallback {
    bool LoadFromRes(gal::CResource* texture, const dtl::any& argument) const;
};

}  // namespace GR4
}  // namespace vdl
