/*
 * Ties the kernel, input, the package file system and the game's front end into one application
 * object. Init starts them in that order and passes a failed start to End, which takes them down
 * in reverse and frees the object itself, so the pointer is dead after End or a failed Init.
 * Update runs a frame in a fixed order: statistics, kernel, input events, developer keys, front
 * end. The other calls pass settings to the engine and its helpers, or report the touch controls
 * and drawn boxes in types of the application's own.
 */
#include "GR4/Game.h"

#include <cstdio>
#include <new>
#include <utility>

#include "game/CGameManager.h"
#include "core/CSingleton.h"
#include "core/GameLog.h"
#include "core/MpLog.h"
#include "debug/CGR4Logger.h"
#include "frontend/CEngine.h"
#include "frontend/CSettingsFile.h"
#include "game/CGameMode.h"
#include "game/CFPSGame.h"
#include "frontend/FrameLayout.h"
#include "level/CLevelImpl.h"
#include "scene/CHUD.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/input/TouchDetectors.h"
#include "frontend/News.h"
#include "telemetry/Telemetry.h"
#include "VdlExt/game/GameGlobals.h"
#include "core/GameBundle.h"
#include "gui/CGuiSystem.h"
#include "gui/CStateManager.h"
#include "krt/app/KernelServices.h"
#include "krt/dbg/Debug.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/input/input.h"
#include "krt/io/CFileId.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/stats/Stats.h"
#include "krt/time/Clock.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/libc/libc.h"
#include "sal/platform/info.h"
#include "sal/platform/iPhone/info.h"

namespace vdl {

namespace {

using TStatName = krt::TStatName;

// A developer key and the boolean render hint it toggles.
struct THintKey {
    int32_t mKey;
    const char* mGroup;
    const char* mHint;
};

// In key-code order. Keys 1, 4 and 5 toggle a group that nothing draws with.
const THintKey kHintKeys[] = {
    {1, "RenderAPI_Hints", "ForceLines"},
    {2, "RenderService_Hints", "EnableOcclusion"},
    {3, "RenderService_Hints", "MergeOccluders"},
    {4, "RenderAPI_Hints", "DelaySwap"},
    {5, "RenderAPI_Hints", "EnableBatches"},
    {6, "RenderService_Hints", "EnableContribution"},
    {8, "RenderService_Hints", "EnableDrawOccluders"},
};
constexpr int32_t kContributionKey = 6;
// Has no row in the table because it toggles no hint; UpdateVandrelHints handles it on the way to
// key 8.
constexpr int32_t kMemoryDataKey = 7;
constexpr float kContributionFactor = 0.02f;

// A hint's new setting holds from now on: its value for this frame and its
// default, which the per-frame reset of the statistics groups restores.
template <class T>
void SetHint(uint32_t statId, const T& value) {
    // Both calls are needed: the value serves the current frame, and without the default the reset
    // at the start of the next Update would undo it.
    krt::stat_set<T>(statId, value);
    krt::Stats_SetDefault<T>(statId, value);
}

void ToggleHint(uint32_t statId) { SetHint<bool>(statId, !krt::stat_get<bool>(statId)); }

}  // namespace

CApplication::CApplication() {
    // From the pool the application object itself comes from, as when the
    // front end was a part of it.
    void* memory = krt::mem::Alloc(sizeof(GR4::CEngine), krt::mem::POOL_DEFAULT);
    // A failed allocation leaves the engine null. The constructor cannot report that, so Init
    // checks for it and refuses to start.
    mEngine = memory != nullptr ? new (memory) GR4::CEngine() : nullptr;
}

CApplication::~CApplication() {
    if (mEngine != nullptr) {
        // The engine was built by placement new in pool memory, so it is destroyed by hand and its
        // memory given back to the pool; delete would not match.
        mEngine->~CEngine();
        krt::mem::Free(mEngine);
    }
}

// Needs an engine. Init frees the application when there is none, so this holds after a successful
// start.
GR4::vdlEngine& CApplication::GetEngine() { return *mEngine; }

void CApplication::SetRunSeed(uint32_t seed) {
    // Unlike GetEngine this accepts a missing engine, so it can be called before Init has checked
    // for one.
    if (mEngine != nullptr) mEngine->SetRunSeed(seed);
}

void CApplication::EndMenuBackdrop() { mEngine->GetMenuBackdrop().End(); }

// Runs before the application object is allocated, so it can use no member. End3rdPartyLibs is its
// counterpart, called by End and by the early exit of Init.
void CApplication::StartPublisherLibraries() { GR4::Init3rdPartyLibs(&GR4::MTXStore_EventHandlerCallback); }

void CApplication::SetLogSinks(TLogLineSink gameLog, TLogLineSink multiplayerLog) {
    GR4::SetGameLogSink(gameLog);
    GR4::SetMpLogSink(multiplayerLog);
}

void CApplication::SetPasswordKeyring(GR4::IPasswordKeyring* keyring) { GR4::CEngine::SetPasswordKeyring(keyring); }

const char* CApplication::GetSaveFailure() { return GR4::CSettingsFile::GetSaveFailure(); }

const char* CApplication::GetSaveLoss() { return GR4::CSettingsFile::GetSaveLoss(); }

const char* CApplication::StateMachineFile() { return GR4::CFrontEndScreens::StateMachineFile(); }

bool CApplication::RunLevelOrder(const std::vector<std::string>& words, std::string& error) {
    GR4::CGameManager* manager = GR4::CSingleton<GR4::CGameManager>::GetPointer();
    // A missing manager and a manager without a mode end in the same error; otherwise the mode
    // fills in the text itself.
    GR4::CGameMode* mode = manager != nullptr ? manager->GetGameMode() : nullptr;
    if (mode == nullptr) {
        error = "no game mode is running";
        return false;
    }
    return mode->RunOrder(words, error);
}

namespace {

// Turns two corners into a position and a size: (10, 20) and (50, 80) give 10, 20, 40 wide and 60
// high. The corners become floats before the subtraction, so it cannot overflow an int.
CApplication::TScreenRect RectOf(const GVec2<int>& min, const GVec2<int>& max) {
    CApplication::TScreenRect rect;
    rect.mX = float(min.x);
    rect.mY = float(min.y);
    rect.mWidth = float(max.x) - float(min.x);
    rect.mHeight = float(max.y) - float(min.y);
    return rect;
}

// The area in which a touch may start the button is what counts as its rectangle.
CApplication::TScreenRect ButtonOf(const GR4::CSimpleDragDetector& button) {
    return RectOf(button.mStartMin, button.mStartMax);
}

}  // namespace

bool CApplication::GetTouchLayout(TTouchLayout& controls) {
    // Cleared first, because each early return below leaves the remaining fields as they are here.
    controls = TTouchLayout();
    GR4::CGameManager* manager = GR4::CSingleton<GR4::CGameManager>::GetPointer();
    // A missing manager, no mode and a mode of another type all end as null here, since a
    // dynamic_cast of null gives null.
    const auto* mode = dynamic_cast<const GR4::CFPSGame*>(manager != nullptr ? manager->GetGameMode() : nullptr);
    if (mode == nullptr || mode->GetLevel().IsNull() || mode->GetLevel().Loading()) return false;
    controls.mPause = ButtonOf(mode->GetPauseButton());
    const GR4::CPlayerController* player = GR4::PlayerControllerOf(mode->GetLevel()->GetPlayerEntity());
    // The pause button is already filled in and does not need a player, so this counts as success;
    // mPlayer stays at its default to tell the caller.
    if (player == nullptr) return true;
    const GR4::CPlayerInput& input = player->mInput;
    // The input reads its layout at its first touch; until then it is read
    // here the same way.
    GR4::CHandedControls read;
    GR4::CHUD* hud = mode->GetLevel()->GetWorldServices().mHud;
    // The input's own layout is used only if it was read from the HUD now in place; one read from
    // an earlier HUD is read anew. The result goes into a local, so asking for the layout does not
    // change the input.
    if (!input.mControlsRead || input.mControlsLayout != hud) {
        if (hud == nullptr) return true;
        read.UpdateHandedControls(*hud, input.mControlMethod, input.mOnRails, GR4::ReferenceScreenSize());
    }
    const GR4::CHandedControls& layout = input.mControlsRead && input.mControlsLayout == hud ? input.mControls : read;
    controls.mPlayer = true;
    controls.mMethod = input.mControlMethod;
    const GR4::TMovementStick& stick = layout.mMovementStick;
    // The centre of the stick is the mean of its corners: 20 and 140 give 80.
    controls.mStickX = (float(stick.mMin.x) + float(stick.mMax.x)) * 0.5f;
    controls.mStickY = (float(stick.mMin.y) + float(stick.mMax.y)) * 0.5f;
    controls.mStickRadius = stick.mRadius;
    controls.mLook = RectOf(layout.mLookStick.mMin, layout.mLookStick.mMax);
    // With control method 0 no fire button is reported, and its rectangle stays cleared.
    if (input.mControlMethod != 0) controls.mFire = ButtonOf(layout.mFireB);
    controls.mReload = ButtonOf(layout.mReload);
    controls.mGrenade = ButtonOf(layout.mHandGrenade);
    controls.mCrouch = ButtonOf(layout.mCrouch);
    controls.mAim = ButtonOf(layout.mAim);
    if (input.mPickupAvailable) controls.mContext = ButtonOf(layout.mPickup);
    // One rectangle serves both ways of leaving, and the vehicle goes first if both are on offer.
    if (input.mLeaveVehicleAvailable) {
        controls.mLeave = ButtonOf(layout.mLeaveVehicle);
    } else if (input.mLeaveSpecialAvailable) {
        controls.mLeave = ButtonOf(layout.mLeaveSpecialWeapon);
    }
    // The list is checked before front() is used, which is undefined on an empty vector. With
    // several grenades the first one's button is reported.
    if (input.mOfferThrowBack && !input.mGrenadeButtons.empty()) {
        controls.mThrowBack = ButtonOf(input.mGrenadeButtons.front().mButton);
    }
    controls.mSwap.mX = float(input.mSwapPosition.x);
    controls.mSwap.mY = float(input.mSwapPosition.y);
    controls.mSwap.mWidth = float(input.mSwapSize.x);
    controls.mSwap.mHeight = float(input.mSwapSize.y);
    controls.mMessage = ButtonOf(layout.mSkip);
    return true;
}

bool CApplication::CollectFrameLayout(std::vector<TDrawnBox>& boxes, std::string& error) const {
    boxes.clear();
    std::vector<GR4::TDrawnBox> drawn;
    // The boxes are copied out whatever this returns, so a caller can look at them after a
    // mismatch too.
    const bool matched = GR4::CollectFrameLayout(*mEngine, drawn, error);
    boxes.reserve(drawn.size());
    for (GR4::TDrawnBox& box : drawn) {
        TDrawnBox out;
        // A source that is neither the HUD nor a notice is reported as a screen.
        out.mSource = box.mSource == GR4::TDrawnBox::eHud      ? TDrawnBox::eHud
                      : box.mSource == GR4::TDrawnBox::eNotice ? TDrawnBox::eNotice
                                                               : TDrawnBox::eScreen;
        // The strings are moved, since the local list is thrown away afterwards.
        out.mName = std::move(box.mName);
        out.mKind = std::move(box.mKind);
        out.mLeft = box.mLeft;
        out.mTop = box.mTop;
        out.mRight = box.mRight;
        out.mBottom = box.mBottom;
        boxes.push_back(std::move(out));
    }
    return matched;
}

const char* CApplication::GetDataPath() const {
    return sal::UseDocumentsFolder() ? sal::GetAppWritePath() : sal::GetAppReadPath();
}

GVec2<int> CApplication::GetScreenSize() const {
    // Depends on gIpadVersion, so Init sets that flag before it passes this size to the engine.
    return gIpadVersion ? GVec2<int>(1024, 768) : GVec2<int>(480, 320);
}

bool CApplication::Init() {
    // Without an engine nothing but the publisher libraries has been started, so this path ends
    // those and frees the object without going through End. No member may be touched after the
    // Free.
    if (mEngine == nullptr) {
        GR4::End3rdPartyLibs();
        this->~CApplication();
        krt::mem::Free(this);
        return false;
    }
    bool started = CApplicationBase::Init();
    mKernelStarted = started;
    // Runs even if the kernel failed to start; End shuts input down in either case.
    krt::input::Init(true, true, false);
    gIpadVersion = GR4::IsIpadVersion();
    gLiteVersion = GR4::IsLiteVersion();
    mLite = gLiteVersion;

    char packageName[1100];
    // The path and the name are joined as they are, without a separator, so one of them has to
    // bring it.
    sal::SPrintf(packageName, sizeof packageName, "%s%s", GetDataPath(), GetPackageName());
    krt::io::CFileId packageId;
    packageId.SetFullName(packageName);
    mPackage = krt::io::CreatePackagerFilesystemForReading(packageId, krt::io::CPath("iphone"));
    // A missing package does not fail the start by itself; it is reported in the line printed
    // below and the start goes on.
    if (mPackage != nullptr) {
        krt::io::CFileSystem::GetInstance()->AddFileSystem(mPackage);
        // The engine is told of the package only when it was opened from the writable folder; 0
        // means the two paths are equal.
        if (sal::StrCompare(GetDataPath(), sal::GetAppWritePath(), -1) == 0) {
            mEngine->mWriteFolderPackage = mPackage;
        }
    }
    std::printf("%s: %s %s\n", GetApplicationName(), packageName, mPackage != nullptr ? "mounted" : "not found");

    if (started) {
        started = mEngine->Init(GetScreenSize());
        // Tells End whether there is a front end to save and shut down; it stays unset when the
        // kernel failed and the engine was not started.
        mFrontEndStarted = started;
    }
    if (gIpadVersion && mFrontEndStarted && mEngine->mGuiSystem != nullptr) {
        mEngine->mGuiSystem->SetAlternativeFolder(krt::io::CPath("gui/ui"), krt::io::CPath("gui/ipad"));
    }
    if (mFrontEndStarted && mEngine->mStateManager != nullptr) {
        // From here the state machine calls the game manager as a module, so End has to take it
        // out again before the singletons go.
        mEngine->mStateManager->AddModule(&GR4::CSingleton<GR4::CGameManager>::Get());
    }
    if (!started) {
        // End destroys and frees this object, so the return has to follow at once.
        End();
        return false;
    }
    // Contribution starts switched off, as value and as default, so the per-frame reset does not
    // bring it back. Key 6 toggles it.
    SetHint<bool>(krt::Stats_FindOrCreate<bool>(TStatName("RenderService_Hints"), TStatName("EnableContribution")),
                  false);
    sal::app::iPhone::gDisableIdleTimer = false;
    return true;
}

void CApplication::InputCallback(krt::input::TInputEvent& event) {
    // The game manager gets the event before the GUI does, and both are handed the same object.
    GR4::CSingleton<GR4::CGameManager>::Get().AddInputEvent(event);
    if (mEngine->mGuiSystem != nullptr) {
        mEngine->mGuiSystem->OnInputEvent(event);
    }
}

bool CApplication::Update() {
    // Comes before the rest of the frame, so what the kernel and the front end count below belongs
    // to this frame.
    krt::Stats_ResetStats(0xFFFFFFFFu);
    // The kernel's answer is kept and returned at the end, so a false one still lets the frame
    // finish.
    const bool result = CApplicationBase::Update();
    const double seconds = krt::time::GetCurrentSec();
    // Seconds become whole milliseconds, cutting off the rest: 12.3456 becomes 12345.
    krt::input::Update(uint32_t(seconds * 1000.0));
    // This frame's events, keys first, as the devices published them.
    const krt::input::TKeyboardEvent* keys = nullptr;
    const uint32_t keyCount = krt::input::Keyboard::GetEvents(&keys);
    for (uint32_t i = 0; i < keyCount; ++i) {
        krt::input::TInputEvent event(keys[i]);
        InputCallback(event);
    }
    const krt::input::TMouseEvent* touches = nullptr;
    const uint32_t touchCount = krt::input::Mouse::GetEvents(&touches);
    for (uint32_t i = 0; i < touchCount; ++i) {
        krt::input::TInputEvent event(touches[i]);
        InputCallback(event);
    }
    // Runs after the input update, so it sees this frame's released keys, and before the engine,
    // so a toggled hint already holds for this frame.
    UpdateVandrelHints();
    mEngine->Update(seconds);
    return result;
}

void CApplication::UpdateVandrelHints() {
    // Each hint is found or created once and its id kept.
    static uint32_t sHintIds[sizeof kHintKeys / sizeof kHintKeys[0]] = {};
    static bool sFound[sizeof kHintKeys / sizeof kHintKeys[0]] = {};
    static uint32_t sFactorId = 0;
    static bool sFactorFound = false;
    for (size_t i = 0; i < sizeof kHintKeys / sizeof kHintKeys[0]; ++i) {
        const THintKey& hint = kHintKeys[i];
        // Checked in the row of key 8, so that 7 takes its turn in key order, and ahead of the
        // test for key 8 itself, so it works when that key is not released.
        if (hint.mKey == 8 && krt::input::Keyboard::IsKeyReleased(kMemoryDataKey)) {
            LogMemoryData(0);
        }
        if (!krt::input::Keyboard::IsKeyReleased(hint.mKey)) {
            continue;
        }
        // A flag of its own marks a found hint, so no id value, 0 included, has to stand for "not
        // yet found".
        if (!sFound[i]) {
            sHintIds[i] = krt::Stats_FindOrCreate<bool>(TStatName(hint.mGroup), TStatName(hint.mHint));
            sFound[i] = true;
        }
        ToggleHint(sHintIds[i]);
        if (hint.mKey == kContributionKey) {
            if (!sFactorFound) {
                sFactorId = krt::Stats_FindOrCreate<float>(TStatName("RenderService_Hints"),
                                                           TStatName("ContributionFactor"));
                sFactorFound = true;
            }
            // The factor is set on each toggle, whether key 6 has just switched contribution on or
            // off.
            SetHint<float>(sFactorId, kContributionFactor);
        }
    }
}

void CApplication::AddLoggers() {
    // Taken out and added again, so that it stands once in the list and ahead of the game's own
    // logger.
    krt::dbg::RemoveLogger(krt::dbg::GetDefaultDebugLogger());
    krt::dbg::AddLogger(krt::dbg::GetDefaultDebugLogger());
    krt::dbg::CLogger* gameLogger = new (std::nothrow) GR4::CGR4Logger();
    if (gameLogger != nullptr) {
        krt::dbg::AddLogger(gameLogger);
        // Only loggers created here go into mLoggers, because RemoveLoggers deletes what it finds
        // there. The default logger belongs to the kernel and stays out.
        mLoggers.push_back(gameLogger);
    }
}

void CApplication::RemoveLoggers() {
    while (!mLoggers.empty()) {
        krt::dbg::CLogger* logger = mLoggers.back();
        // Unregistered before it is deleted, so the kernel does not hold a pointer to a dead
        // logger.
        krt::dbg::RemoveLogger(logger);
        delete logger;
        mLoggers.pop_back();
    }
    // Popping leaves the vector's memory allocated; swapping with an empty one gives that back
    // too.
    std::vector<krt::dbg::CLogger*>().swap(mLoggers);
}

void CApplication::End() {
    // After a failed start nothing of the front end, its GUI or its settings
    // exists to be saved or ended.
    if (mFrontEndStarted) {
        // Saving comes first, while the state machine, the GUI and the game manager are still
        // there.
        mEngine->SaveGameData();
        if (mEngine->mStateManager != nullptr) {
            mEngine->mStateManager->SetState(gui::CStateManager::TStr("leaving"));
        }
        if (mEngine->mGuiSystem != nullptr) {
            mEngine->mGuiSystem->KillLeaving();
        }
        GR4::CGameManager& manager = GR4::CSingleton<GR4::CGameManager>::Get();
        // The game ends before its module is removed and before EndWithSingletons destroys the
        // manager this reference points to.
        manager.End();
        // The singleton goes with the others below; the state machine must not
        // call it as a module when the front end ends.
        if (mEngine->mStateManager != nullptr) {
            mEngine->mStateManager->RemoveModule(manager.GetModuleName());
        }
        mEngine->EndWithSingletons();
    }
    // The package goes after the front end, because the engine may hold the same pointer in
    // mWriteFolderPackage.
    krt::io::DestroyPackagerFilesystem(mPackage);
    mPackage = nullptr;
    krt::input::End();
    CApplicationBase::End();
    GR4::End3rdPartyLibs();
    // The object was built by placement new in pool memory, so it destroys itself by hand, which
    // also frees the engine, and then returns its own memory. Nothing may use a member after this.
    this->~CApplication();
    krt::mem::Free(this);
}

}  // namespace vdl
