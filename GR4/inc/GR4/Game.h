// The game as its host sees it: the application object the platform layer
// creates (IApplication::Create, or a host's own factory after
// StartPublisherLibraries), starts, drives once per frame, feeds input and
// ends, and the hooks a host sets around it. Everything else of the game is
// private to it. Main thread only.
//
// The application owns the front end, mounts the content package
// ("core.pak", "lite.pak" in the lite edition, base folder "iphone"), picks
// the screen size of the edition, hands every input event to the game manager
// before the GUI, owns the game's loggers and offers the developer keys that
// switch render hints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GR4/PasswordKeyring.h"
#include "krt/app/CApplicationBase.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace krt {
namespace dbg {
class CLogger;
}
namespace io {
class IFileSystem;
}
namespace input {
union TInputEvent;
}
}  // namespace krt
namespace GR4 {
class CEngine;
class vdlEngine;
struct CApplicationProbe;
}  // namespace GR4

class CApplication : public krt::CApplicationBase {
public:
    // One line of the game's logs, without its newline; valid during the call only.
    using TLogLineSink = void (*)(const char* line);

    CApplication();
    ~CApplication() override;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // False only when the engine kernel did not start (or the front end had
    // no memory); the application has then ended and destroyed itself.
    bool Init() override;
    bool Update() override;
    // Saves, shuts down in order and destroys the object; with a failed Init
    // behind it, only what was started is ended.
    void End() override;
    const char* GetApplicationName() const override { return "GR4"; }
    const char* GetDataPath() const override;
    void AddLoggers() override;
    void RemoveLoggers() override;

    // The game manager first, then the GUI system.
    void InputCallback(krt::input::TInputEvent& event);
    // Developer keys 1 to 8: render hints.
    void UpdateVandrelHints();

    // The front end as the engine extensions see it (its GUI system, state
    // machine, settings, translations, display and graphics); owned, lives
    // as long as the object.
    GR4::vdlEngine& GetEngine();
    // The mounted content package (null when none was found); owned.
    krt::io::IFileSystem* GetPackage() const { return mPackage; }
    // The package's file name in the data folder, without the header's "h"
    // ("core.pak", or "lite.pak" in the lite edition); set by Init.
    const char* GetPackageName() const { return mLite ? "lite.pak" : "core.pak"; }
    // The screen the front end lays out for.
    GVec2<int> GetScreenSize() const;
    // The seed each level's logic draws start from at the level's start (1
    // unless set): a level retried, continued or played again replays its
    // ticks. Before Init.
    void SetRunSeed(uint32_t seed);
    // Ends the menus' backdrop scene, so that a host's own scene draws under
    // the GUI in its place (after Init).
    void EndMenuBackdrop();

    // The host's hooks, set before Init unless said otherwise.
    // The publisher libraries (news, telemetry) start before the application
    // object is made; IApplication::Create does it, a host's own factory
    // calls this first.
    static void StartPublisherLibraries();
    // The game's event log (a level loaded, an objective completed, a
    // checkpoint reached: nowhere without a sink) and its multiplayer log
    // (standard output without one) go to these sinks; null: none.
    static void SetLogSinks(TLogLineSink gameLog, TLogLineSink multiplayerLog);
    // The keyring the online login keeps a remembered password in (null,
    // the default: none, only the e-mail is kept); not owned, outlives the
    // game's end.
    static void SetPasswordKeyring(GR4::IPasswordKeyring* keyring);
    // The settings file the latest save could not write, and what that
    // loses if no later save succeeds ("" when it saved or nothing was saved).
    static const char* GetSaveFailure();
    static const char* GetSaveLoss();
    // The UI state machine the first frame loads ("gui/game.states.bin", or
    // "gui/game.states.lite.bin" in the lite edition).
    static const char* StateMachineFile();
    // A debug order of the host's input script ("entity NAME ...", without
    // "entity") for the running game mode's level; false with the reason in
    // `error` when no game mode runs or it refuses the order.
    static bool RunLevelOrder(const std::vector<std::string>& words, std::string& error);

    // A box of the GUI screen (480 x 320, 1024 x 768 on the iPad; origin top
    // left, y down); no size where the control is absent or not offered.
    struct TScreenRect {
        float mX = 0.0f, mY = 0.0f, mWidth = 0.0f, mHeight = 0.0f;
    };
    // Where the touch controls of the level being played stand.
    struct TTouchLayout {
        // The running game mode's pause button.
        TScreenRect mPause;
        // Whether the level has a local player; the rest is its input's, as
        // it reads its layout from the HUD (read here the same way before its
        // first touch), and stays empty without one.
        bool mPlayer = false;
        // 0: the look area fires by taps; 1 and 2: the fire button fires.
        int mMethod = 0;
        // The movement stick's centre and the radius of a full push.
        float mStickX = 0.0f, mStickY = 0.0f, mStickRadius = 0.0f;
        TScreenRect mLook, mFire, mReload, mGrenade, mCrouch, mAim;
        // Pick up or board, when offered; leave the vehicle or the special
        // weapon, when offered; throw the grenade at the player's feet back,
        // when offered.
        TScreenRect mContext, mLeave, mThrowBack;
        TScreenRect mSwap, mMessage;
    };
    // False when no single-player or match mode runs a level past its loading.
    static bool GetTouchLayout(TTouchLayout& layout);

    // One box of what the last frame drew: a HUD element's, a notice's over
    // it or a control's of the screens the GUI shows.
    struct TDrawnBox {
        enum ESource { eHud, eNotice, eScreen };
        ESource mSource = eHud;
        // The HUD element's name, the notice's part or "<screen>/<control>".
        std::string mName;
        // A screen control's kind ("button", "text" or its widget class), a
        // moving notice's "moving"; empty for the HUD.
        std::string mKind;
        // GUI screen units, left < right, top < bottom.
        float mLeft = 0.0f, mTop = 0.0f, mRight = 0.0f, mBottom = 0.0f;
    };
    // The boxes of the last frame, the HUD's first in their drawing order,
    // then the notices', then the screens' from the lowest layout up. False,
    // with the reason, when the HUD's record of its sprites does not match
    // its batch (the boxes given are then the others'). After Init.
    bool CollectFrameLayout(std::vector<TDrawnBox>& boxes, std::string& error) const;

private:
    friend struct GR4::CApplicationProbe;

    // Made by the constructor (null only when no memory could be had: Init
    // then fails), destroyed with the object.
    GR4::CEngine* mEngine = nullptr;
    krt::io::IFileSystem* mPackage = nullptr;
    // The loggers AddLoggers made and registered; owned, freed by RemoveLoggers.
    std::vector<krt::dbg::CLogger*> mLoggers;
    // Whether the front end started; End touches its GUI and settings only then.
    bool mFrontEndStarted = false;
    bool mKernelStarted = false;
    bool mLite = false;
};

}  // namespace vdl
