/*
 * Runs the title sequence by counting frames, turns touches into the "touch" action and loads a
 * level one step per frame. The modules report to the state machine through actions and leave
 * details such as progress or an error text in the settings. Raised actions may change the state
 * during the call, while queued ones wait, and the loading code depends on that difference. A
 * level has to register with the loading module after its state is entered, because entering and
 * leaving both forget it.
 */
#include "frontend/CFrontEndModules.h"

#include "VdlExt/game/GameGlobals.h"

#include <new>
#include <string>

#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "krt/mem/Mem.h"
#include "ids/GIDs.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace GR4 {

namespace {

// Set by GetInstance and cleared by End, so a level can find the loading module without being
// handed a pointer.
CLoadingModule* sLoadingInstance = nullptr;

// Seconds a multiplayer level may wait for the host before the join fails.
constexpr double kHostWaitLimit = 30.0;

// Runs the destructor and returns the memory to krt::mem. When a module passes itself, its End
// must touch no member afterwards.
template <class T>
void DestroyModule(T* module) {
    module->~T();
    krt::mem::Free(module);
}

}  // namespace

// Rises for 30 frames and falls for 30. Frame 60 gives 1/30, frame 89 gives 30/30 = 1, frame 104
// gives 2 - 45/30 = 0.5 and frame 119 gives 0.
float CSplashScreenAnimations::MessageAlpha(uint32_t frame) {
    const float t = float((frame + 1) % 60) / 30.0f;
    return t <= 1.0f ? t : 2.0f - t;
}

void CSplashScreenAnimations::Update(uint32_t) {
    // The step is the count before the increment, so the first call runs case 0. Steps are frames,
    // not time: the sequence runs slower at a lower frame rate.
    const uint32_t n = mFrame++;
    using TStr = gui::IGameModule::TStr;
    // Applies to the horizontal offsets only: -36 becomes about -76.8 on the iPad.
    const float scale = gIpadVersion ? 2.1333334f : 1.0f;
    // A control the current GUI lacks is skipped.
    auto set = [this](const char* name, uint32_t property, float value, bool force) {
        gui::CControl* control = mGui != nullptr ? mGui->FindControl(TStr(name)) : nullptr;
        if (control != nullptr) {
            control->SetPropertyTReal(property, value, force);
        }
    };
    const uint32_t alpha = gui::PROP_ALPHA;
    switch (n) {
        case 0:
            if (mSettings != nullptr) {
                mSettings->SetTReal(TStr("main_menu_option"), 0.5f);
            }
            break;
        case 4: set("chopter1", alpha, 1.0f, false); break;
        case 9: set("tank1", alpha, 1.0f, false); break;
        case 14: set("chopter2", alpha, 1.0f, false); break;
        case 19: set("soldier1", alpha, 1.0f, false); break;
        case 24:
            set("logo", alpha, 1.0f, false);
            set("logo2", alpha, 1.0f, false);
            set("logo3", alpha, 1.0f, false);
            break;
        // A flash: the white logo goes to full and "black" to half in this step, and step 26 sets
        // both back to 0.
        case 25:
            set("logo_white", alpha, 0.0f, false);
            set("logo_white", alpha, 1.0f, true);
            set("black", alpha, 0.5f, true);
            break;
        case 26:
            set("logo_white", alpha, 0.0f, false);
            set("black", alpha, 0.0f, false);
            set("logo2", alpha, 0.0f, false);
            set("logo2", gui::PROP_X, -36.0f * scale, false);
            set("logo3", alpha, 0.0f, false);
            set("logo3", gui::PROP_X, 6.0f * scale, false);
            break;
        case 39:
            set("blackbar", alpha, 1.0f, false);
            set("message", alpha, 1.0f, false);
            break;
        default:
            // Steps 40 to 59 also land here and leave the message at the alpha of 1 set in step
            // 39; the pulse begins at step 60.
            if (n >= 60) {
                set("message", alpha, MessageAlpha(n), false);
            }
            break;
    }
}

void CSplashScreenAnimations::OnMouseEvent(const krt::input::TMouseEvent& event) {
    if (event.mKind == krt::input::MOUSE_EVENT_UP && mStates != nullptr) {
        mStates->RaiseAction(gui::CStateManager::TStr("touch"));
    }
}

void CSplashScreenAnimations::End() { DestroyModule(this); }

const gui::IGameModule::TStr& CSplashScreenAnimations::GetModuleName() { return gid_SplashScreen; }

// The release of the touch that opened the state finds mPressed false and is ignored. mPressed
// then stays set until the next OnEnter.
void CTouchDetectionModule::OnMouseEvent(const krt::input::TMouseEvent& event) {
    if (event.mKind == krt::input::MOUSE_EVENT_DOWN && mArmed) mPressed = true;
    if (event.mKind == krt::input::MOUSE_EVENT_UP && mPressed && mStates != nullptr) {
        mStates->QueueAction(gui::CStateManager::TStr("touch"));
    }
}

void CTouchDetectionModule::End() { DestroyModule(this); }

const gui::IGameModule::TStr& CTouchDetectionModule::GetModuleName() { return gid_TouchDetection; }

// Each call replaces the current instance, and End frees only the current one, so call it once per
// End. A failed allocation returns null and leaves no instance.
CLoadingModule* CLoadingModule::GetInstance(gui::CStateManager* states, gui::CSettings* settings) {
    void* memory = krt::mem::Alloc(sizeof(CLoadingModule));
    sLoadingInstance = memory != nullptr ? new (memory) CLoadingModule(states, settings) : nullptr;
    return sLoadingInstance;
}

CLoadingModule* CLoadingModule::GetExistingInstance() { return sLoadingInstance; }

void CLoadingModule::OnEnter() {
    mLevel = nullptr;
    // -1.0 means that no wait for the host has begun.
    mWaitStart = -1.0;
}

void CLoadingModule::OnLeave() { mLevel = nullptr; }

void CLoadingModule::Update(uint32_t) {
    if (mLevel == nullptr) {
        return;
    }
    using TStr = gui::CStateManager::TStr;
    if (mLevel->IsWaitingForHost()) {
        const double now = krt::time::GetCurrentSec();
        // The clock starts at the first update that finds the level waiting, not on entering the
        // state. A wait begun at 100.0 s fails at 130.0 s.
        if (mWaitStart == -1.0) {
            mWaitStart = now;
        }
        if (now - mWaitStart >= kHostWaitLimit) {
            if (mSettings != nullptr) {
                mSettings->SetString(TStr("error_message"), "ERR_TIMEOUT");
            }
            // Queued, not raised: leaving the state at once would clear mLevel through OnLeave,
            // and the lines below still use it.
            mStates->QueueAction(TStr("JoinLocalGame_error"));
        }
    }
    // Read before the step, which may change the paused state.
    const bool wasPaused = mLevel->IsPaused();
    const bool loaded = mLevel->LoadStep();
    // The loading screen's bar, in per cent.
    if (mSettings != nullptr) {
        // The level reports a fraction, so 0.25 shows as 25; a finished load writes exactly 100.
        mSettings->SetTReal(TStr("loading_progress"), loaded ? 100.0f : 100.0f * mLevel->GetLoadProgress());
    }
    if (loaded) {
        // Leaving the loading state forgets the level: asked first.
        const std::string unplayable = mLevel->GetUnplayableFile();
        // This may leave the state and clear mLevel, so only the local copies are read from here
        // on. An unplayable file takes precedence over "Paused".
        mStates->RaiseAction(TStr("LoadFinished"));
        if (!unplayable.empty()) {
            if (mSettings != nullptr) {
                mSettings->SetString(TStr("level_error_file"), unplayable.c_str());
            }
            mStates->RaiseAction(TStr("level_error"));
        } else if (wasPaused) {
            mStates->RaiseAction(TStr("Paused"));
        }
    }
}

void CLoadingModule::End() {
    CLoadingModule* instance = sLoadingInstance;
    // Cleared before the destruction, so GetExistingInstance never returns a module being
    // destroyed, and a further call finds nothing to free.
    sLoadingInstance = nullptr;
    if (instance != nullptr) {
        DestroyModule(instance);
    }
}

const gui::IGameModule::TStr& CLoadingModule::GetModuleName() { return gid_LoadingModule; }

}  // namespace GR4
}  // namespace vdl
