#include "gui/CStateManager.h"

#include <algorithm>
#include <utility>

#include "gui/CGuiSystem.h"
#include "gui/IGameModule.h"
#include "krt/dbg/Notify.h"
#include "krt/input/CKeyboard.h"
#include "krt/input/CMouse.h"
#include "krt/time/Clock.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"

namespace vdl {
namespace gui {

namespace {

using TStr = CStateManager::TStr;

uint64_t ModuleBit(int32_t index) {
    return index >= 0 && uint32_t(index) < CStateManager::kModuleSetBits ? uint64_t(1) << uint32_t(index) : 0u;
}

bool SameItem(const TStr& a, const TStr& b) { return a == b; }

}  // namespace

struct CStateManager::Impl {
    struct TModule {
        TStr mName;
        IGameModule* mModule = nullptr;
        bool mActive = false;
    };
    struct TAction {
        TStr mName;
        TStr mTarget;
        int32_t mSeconds = 0;
    };
    struct TState {
        TStr mName;
        std::vector<TAction> mActions;
        std::vector<krt::io::CFileId> mFiles;
        uint64_t mModuleSet = 0;
        TTrigger mTrigger;
        bool mPopup = false;

        bool IsTrigger() const { return !mTrigger.empty(); }
    };

    explicit Impl(CGuiSystem* gui) : mGui(gui) {}

    CGuiSystem* mGui;
    std::vector<TModule> mModules;
    std::vector<TState> mStates;
    int32_t mPrevious = -1;
    int32_t mCurrent = -1;
    uint32_t mClockStart = 0;
    int32_t mLastClockSecond = -1;
    uint64_t mCurrentModuleSet = 0;
    res::CResManager* mResManager = nullptr;
    std::vector<TStr> mQueue;
    std::vector<TStr> mActivated;
    int32_t mFrameState = -1;
    TEnteredObserver mEnteredObserver;
    // Nesting of SetState calls that change the state.
    uint32_t mChangeDepth = 0;
    // HoldActions nesting, and the calls held meanwhile, in order.
    struct THeld {
        enum EKind { eState, eAction, eActivate, eDeactivate } mKind;
        TStr mName;
    };
    uint32_t mHoldDepth = 0;
    std::vector<THeld> mHeld;
    bool Hold(THeld::EKind kind, const TStr& name) {
        if (mHoldDepth == 0) return false;
        mHeld.push_back(THeld{kind, name});
        return true;
    }

    TStr mStart{"START"};
    TStr mClock{"clock"};
    TStr mResetClock{"resetclock"};
    TStr mPreviousState{"previous_state"};
    TStr mAnyKey{"ANYKEY"};
    TStr mPopupMode{"popup"};

    // Index of the first record of a name: the states are ordered by name
    // identity, and a new record goes before the older ones of its name.
    int32_t FindState(const TStr& name) const {
        auto at = std::lower_bound(mStates.begin(), mStates.end(), name,
                                   [](const TState& state, const TStr& key) { return state.mName < key; });
        return at != mStates.end() && SameItem(at->mName, name) ? int32_t(at - mStates.begin()) : -1;
    }
    int32_t FindModule(const TStr& name) const {
        for (size_t i = 0; i < mModules.size(); ++i) {
            if (SameItem(mModules[i].mName, name)) return int32_t(i);
        }
        return -1;
    }
    TState& AddState(const TStr& name) {
        auto at = std::lower_bound(mStates.begin(), mStates.end(), name,
                                   [](const TState& state, const TStr& key) { return state.mName < key; });
        const int32_t index = int32_t(at - mStates.begin());
        TState state;
        state.mName = name;
        mStates.insert(at, state);
        for (int32_t* held : {&mCurrent, &mPrevious, &mFrameState}) {
            if (*held >= index) ++*held;
        }
        return mStates[size_t(index)];
    }
    void RemoveState(int32_t index) {
        mStates.erase(mStates.begin() + index);
        for (int32_t* held : {&mCurrent, &mPrevious, &mFrameState}) {
            if (*held > index) --*held;
        }
    }
    TStr NameOf(int32_t index) const { return index >= 0 ? mStates[size_t(index)].mName : TStr(); }

    bool Load(krt::io::CFileId file);
    void SetState(const TStr& name);
    bool RaiseAction(const TStr& action);
    void PreUpdate();
    void PostUpdate(uint32_t milliseconds);
};

bool CStateManager::Impl::Load(krt::io::CFileId file) {
    if (mResManager == nullptr) return false;
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId(file.GetFullNameNoCopy()), mResManager).Load();
    const res::CResLock root(ref);
    if (!root.IsOk() || root.Type() != res::eDict || root.Size() == 0) return false;
    const TStr virtualUIs("VirtualUIs");
    const TStr modeKey("mode"), uiKey("ui"), actionsKey("Actions"), modulesKey("Modules");
    for (uint32_t entry = 0; entry < root.Size(); ++entry) {
        const res::CResLock key = root.DictKey(entry);
        const res::CResLock value = root.DictVal(entry);
        const TStr name = key.AsStrId(TStr());
        if (key.Type() == res::eId && SameItem(name, virtualUIs)) {
            if (mGui != nullptr) mGui->ParseVirtualGUIs(value);
            continue;
        }
        TState& state = AddState(name);
        if (value.Type() != res::eDict) continue;
        const res::CResLock mode = value(modeKey);
        state.mPopup = mode.Type() == res::eId && SameItem(mode.AsStrId(TStr()), mPopupMode);
        const res::CResLock ui = value(uiKey);
        if (ui.Type() == res::eFile) {
            state.mFiles.emplace_back(ui.AsChar(""));
        } else if (ui.Type() == res::eArray) {
            state.mFiles.reserve(ui.Size());
            for (uint32_t i = 0; i < ui.Size(); ++i) state.mFiles.emplace_back(ui[i].AsChar(""));
        }
        const res::CResLock actions = value(actionsKey);
        if (actions.Type() == res::eDict) {
            for (uint32_t i = 0; i < actions.Size(); ++i) {
                const res::CResLock actionKey = actions.DictKey(i);
                TAction action;
                action.mTarget = actions.DictVal(i).AsStrId(TStr());
                if (actionKey.Type() == res::eId) {
                    action.mName = actionKey.AsStrId(TStr());
                } else if (actionKey.Type() == res::eUInt) {
                    action.mName = mClock;
                    // Seconds past the signed range can never be reached.
                    const uint32_t seconds = actionKey.AsUnsigned(0);
                    action.mSeconds = seconds > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(seconds);
                }
                state.mActions.push_back(action);
            }
        }
        const res::CResLock modules = value(modulesKey);
        if (modules.Type() == res::eArray) {
            for (uint32_t i = 0; i < modules.Size(); ++i) {
                state.mModuleSet |= ModuleBit(FindModule(modules[i].AsStrId(TStr())));
            }
        }
    }
    return true;
}

void CStateManager::Impl::SetState(const TStr& name) {
    int32_t index = FindState(name);
    if (index < 0) return;
    if (mStates[size_t(index)].IsTrigger()) {
        const TTrigger trigger = mStates[size_t(index)].mTrigger;
        trigger();
        return;
    }
    if (mChangeDepth >= kMaxStateChanges) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "state \"%s\" not entered: %u state changes nest in one call (a START cycle?)",
                   name.GetText(), kMaxStateChanges);
        return;
    }
    ++mChangeDepth;
    mPrevious = mCurrent;
    mCurrent = index;
    mCurrentModuleSet = mStates[size_t(index)].mModuleSet;
    if (mEnteredObserver) mEnteredObserver(mStates[size_t(index)].mName);
    mClockStart = krt::time::GetCurrentMili();
    mLastClockSecond = -1;
    for (const TStr& activated : mActivated) mCurrentModuleSet |= ModuleBit(FindModule(activated));
    for (bool added = true; added;) {
        added = false;
        for (size_t i = 0; i < mModules.size() && i < kModuleSetBits; ++i) {
            if ((mCurrentModuleSet & ModuleBit(int32_t(i))) == 0) continue;
            IGameModule* module = mModules[i].mModule;
            if (module == nullptr) continue;
            for (uint32_t d = module->GetDependencyCount(); d-- > 0;) {
                const uint64_t bit = ModuleBit(FindModule(module->GetDependency(d)));
                if ((mCurrentModuleSet & bit) != bit) {
                    mCurrentModuleSet |= bit;
                    added = true;
                }
            }
        }
    }
    const uint64_t set = mCurrentModuleSet;
    for (size_t i = 0; i < mModules.size(); ++i) {
        const bool member = (set & ModuleBit(int32_t(i))) != 0 && mModules[i].mModule != nullptr;
        if (member && !mModules[i].mActive) {
            mModules[i].mActive = true;
            mModules[i].mModule->OnEnter();
        } else if (!member && mModules[i].mActive) {
            mModules[i].mActive = false;
            mModules[i].mModule->OnLeave();
        }
    }
    index = FindState(name);
    if (index >= 0 && mGui != nullptr) {
        const std::vector<krt::io::CFileId> files = mStates[size_t(index)].mFiles;
        mGui->LoadUI(files, mStates[size_t(index)].mPopup);
    }
    RaiseAction(mStart);
    --mChangeDepth;
}

bool CStateManager::Impl::RaiseAction(const TStr& action) {
    if (SameItem(action, mResetClock)) {
        mLastClockSecond = -1;
        mClockStart = krt::time::GetCurrentMili();
        return true;
    }
    if (mCurrent < 0) return false;
    const bool clock = SameItem(action, mClock);
    const TState& state = mStates[size_t(mCurrent)];
    TStr target;
    bool found = false;
    for (const TAction& candidate : state.mActions) {
        if (SameItem(candidate.mName, action) && (!clock || candidate.mSeconds == mLastClockSecond)) {
            target = candidate.mTarget;
            found = true;
            break;
        }
    }
    if (!found) return false;
    if (SameItem(target, mPreviousState) && mPrevious >= 0) target = NameOf(mPrevious);
    SetState(target);
    return true;
}

void CStateManager::Impl::PreUpdate() {
    mFrameState = mCurrent;
    if (mCurrent < 0) return;
    const uint32_t now = krt::time::GetCurrentMili();
    int32_t seconds = int32_t((now - mClockStart) / 1000u);
    for (uint32_t raised = 0; seconds > mLastClockSecond; ++raised) {
        if (raised == kMaxClockRaises) {
            VDL_NOTIFY(krt::dbg::LIB_GUI, "state \"%s\": %u clock actions in one update; the rest waits (a clock cycle?)",
                       NameOf(mCurrent).GetText(), kMaxClockRaises);
            return;
        }
        ++mLastClockSecond;
        RaiseAction(mClock);
        if (mCurrent != mFrameState) return;
        seconds = int32_t((now - mClockStart) / 1000u);
    }
}

void CStateManager::Impl::PostUpdate(uint32_t milliseconds) {
    while (!mQueue.empty()) {
        const TStr action = mQueue.front();
        mQueue.erase(mQueue.begin());
        RaiseAction(action);
    }
    if (mCurrent != mFrameState) return;
    const krt::input::TMouseEvent* touches = nullptr;
    const uint32_t touchCount = krt::input::Mouse::GetEvents(&touches);
    for (uint32_t e = 0; e < touchCount; ++e) {
        const krt::input::TMouseEvent& touch = touches[e];
        if (touch.mKind != krt::input::MOUSE_EVENT_DOWN && touch.mKind != krt::input::MOUSE_EVENT_UP) continue;
        for (size_t i = 0; i < mModules.size() && mCurrent == mFrameState; ++i) {
            if (mModules[i].mActive) mModules[i].mModule->OnMouseEvent(touch);
        }
        if (touch.mKind == krt::input::MOUSE_EVENT_DOWN) RaiseAction(mAnyKey);
        if (mCurrent != mFrameState) break;
    }
    static const char* const kKeyActions[] = {"LEFT", "RIGHT", "OK", nullptr, nullptr, "LSK", "RSK", nullptr, nullptr, "ESC"};
    const krt::input::TKeyboardEvent* keys = nullptr;
    const uint32_t keyCount = krt::input::Keyboard::GetEvents(&keys);
    // The published events are the keyboard's own array; the handled mark is
    // written back into it.
    krt::input::TKeyboardEvent* writable = const_cast<krt::input::TKeyboardEvent*>(keys);
    bool anyKey = false;
    for (uint32_t e = 0; e < keyCount; ++e) {
        krt::input::TKeyboardEvent& key = writable[e];
        for (size_t i = 0; i < mModules.size(); ++i) {
            if (mModules[i].mActive) mModules[i].mModule->OnKeyEvent(key);
            if (mCurrent != mFrameState) break;
        }
        if (key.mKind != krt::input::KEYBOARD_EVENT_PRESSED || key.mHandled != 0) continue;
        anyKey = true;
        if (key.mKeyCode >= 14 && key.mKeyCode <= 23 && kKeyActions[key.mKeyCode - 14] != nullptr) {
            if (RaiseAction(TStr(kKeyActions[key.mKeyCode - 14]))) key.mHandled = 1;
        }
    }
    for (size_t i = 0; i < mModules.size(); ++i) {
        if (mModules[i].mActive) mModules[i].mModule->Update(milliseconds);
    }
    if (anyKey) RaiseAction(mAnyKey);
}

CStateManager::CStateManager(CGuiSystem* gui) : mImpl(new Impl(gui)) {}

CStateManager::CStateManager(const CStateManager& other) : mImpl(new Impl(*other.mImpl)) {}

CStateManager& CStateManager::operator=(const CStateManager& other) {
    if (this != &other) {
        Impl* copy = new Impl(*other.mImpl);
        delete mImpl;
        mImpl = copy;
    }
    return *this;
}

CStateManager::~CStateManager() {
    for (Impl::TModule& module : mImpl->mModules) {
        if (module.mModule != nullptr) module.mModule->End();
    }
    delete mImpl;
}

void CStateManager::SetResManager(res::CResManager* resources) { mImpl->mResManager = resources; }

void CStateManager::AddModule(IGameModule* module) {
    if (module == nullptr) return;
    const TStr name = module->GetModuleName();
    if (mImpl->FindModule(name) >= 0) return;
    Impl::TModule entry;
    entry.mName = name;
    entry.mModule = module;
    mImpl->mModules.push_back(entry);
}

IGameModule* CStateManager::RemoveModule(const TStr& name) {
    const int32_t index = mImpl->FindModule(name);
    if (index < 0) return nullptr;
    Impl::TModule& entry = mImpl->mModules[size_t(index)];
    IGameModule* module = entry.mModule;
    entry.mModule = nullptr;
    entry.mActive = false;
    return module;
}

bool CStateManager::Load(krt::io::CFileId file) { return mImpl->Load(file); }

void CStateManager::SetState(const TStr& name) {
    if (!mImpl->Hold(Impl::THeld::eState, name)) mImpl->SetState(name);
}

bool CStateManager::RaiseAction(const TStr& action) {
    return !mImpl->Hold(Impl::THeld::eAction, action) && mImpl->RaiseAction(action);
}

void CStateManager::QueueAction(const TStr& action) { mImpl->mQueue.push_back(action); }

void CStateManager::AddTrigger(const TStr& name, TTrigger trigger) { mImpl->AddState(name).mTrigger = trigger; }

void CStateManager::RemoveTrigger(const TStr& name) {
    const int32_t index = mImpl->FindState(name);
    if (index >= 0 && mImpl->mStates[size_t(index)].IsTrigger()) mImpl->RemoveState(index);
}

void CStateManager::ActivateModule(const TStr& name) {
    if (mImpl->Hold(Impl::THeld::eActivate, name)) return;
    mImpl->mActivated.push_back(name);
    if (mImpl->mCurrent >= 0) mImpl->SetState(mImpl->NameOf(mImpl->mCurrent));
}

void CStateManager::DeactivateModule(const TStr& name) {
    if (mImpl->Hold(Impl::THeld::eDeactivate, name)) return;
    std::vector<TStr>& list = mImpl->mActivated;
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
    if (mImpl->mCurrent >= 0) mImpl->SetState(mImpl->NameOf(mImpl->mCurrent));
}

void CStateManager::HoldActions() { ++mImpl->mHoldDepth; }

void CStateManager::ReleaseActions() {
    if (mImpl->mHoldDepth == 0 || --mImpl->mHoldDepth > 0) return;
    // What the held calls set off runs unheld, as it would have then.
    while (!mImpl->mHeld.empty() && mImpl->mHoldDepth == 0) {
        const Impl::THeld held = mImpl->mHeld.front();
        mImpl->mHeld.erase(mImpl->mHeld.begin());
        switch (held.mKind) {
            case Impl::THeld::eState: SetState(held.mName); break;
            case Impl::THeld::eAction: mImpl->RaiseAction(held.mName); break;
            case Impl::THeld::eActivate: ActivateModule(held.mName); break;
            case Impl::THeld::eDeactivate: DeactivateModule(held.mName); break;
        }
    }
}

bool CStateManager::IsModuleActive(const TStr& name) const {
    const int32_t index = mImpl->FindModule(name);
    return index >= 0 && mImpl->mModules[size_t(index)].mActive;
}

void CStateManager::PreUpdate(uint32_t /*milliseconds*/) { mImpl->PreUpdate(); }

void CStateManager::PostUpdate(uint32_t milliseconds) { mImpl->PostUpdate(milliseconds); }

void CStateManager::Render() {
    for (Impl::TModule& module : mImpl->mModules) {
        if (module.mActive) module.mModule->Render();
    }
}

TStr CStateManager::GetCurrentStateName() const { return mImpl->NameOf(mImpl->mCurrent); }

void CStateManager::SetEnteredObserver(TEnteredObserver observer) { mImpl->mEnteredObserver = std::move(observer); }

TStr CStateManager::GetPreviousStateName() const { return mImpl->NameOf(mImpl->mPrevious); }

bool CStateManager::IsPopupState(const TStr& name) const {
    const int32_t index = mImpl->FindState(name);
    return index >= 0 && mImpl->mStates[size_t(index)].mPopup;
}

std::vector<krt::io::CFileId> CStateManager::GetStateFiles(const TStr& name) const {
    const int32_t index = mImpl->FindState(name);
    return index >= 0 ? mImpl->mStates[size_t(index)].mFiles : std::vector<krt::io::CFileId>();
}

uint64_t CStateManager::GetStateModuleSet(const TStr& name) const {
    const int32_t index = mImpl->FindState(name);
    return index >= 0 ? mImpl->mStates[size_t(index)].mModuleSet : 0u;
}

uint64_t CStateManager::GetCurrentModuleSet() const { return mImpl->mCurrentModuleSet; }

uint32_t CStateManager::GetModuleCount() const { return uint32_t(mImpl->mModules.size()); }

int32_t CStateManager::FindModuleIndex(const TStr& name) const { return mImpl->FindModule(name); }

IGameModule* CStateManager::FindModule(const TStr& name) const {
    const int32_t at = mImpl->FindModule(name);
    return at >= 0 ? mImpl->mModules[size_t(at)].mModule : nullptr;
}

bool CStateManager::GetStateAction(const TStr& state, uint32_t index, TStr& name, TStr& target, int32_t& seconds) const {
    const int32_t at = mImpl->FindState(state);
    if (at < 0 || index >= mImpl->mStates[size_t(at)].mActions.size()) return false;
    const Impl::TAction& action = mImpl->mStates[size_t(at)].mActions[index];
    name = action.mName;
    target = action.mTarget;
    seconds = action.mSeconds;
    return true;
}

}  // namespace gui
}  // namespace vdl
