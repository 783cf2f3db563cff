// The UI state machine: the states of a state file (screens or pop-ups with
// their UI files, game modules and the actions that lead on), the triggers
// that game code binds to names, the per-state clock and the frame's pre- and
// post-update that hand input and actions to the current state and its
// modules. A handle to a private record; copies get their own record and
// share the modules. Main thread only.
//
// Cycles in the data are cut: at most kMaxStateChanges state changes nest in
// one call (a "START" chain that loops stops there), and one pre-update raises
// "clock" at most kMaxClockRaises times (the seconds left are raised at the
// next pre-updates); both report when they cut.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dtl/delegate.h"
#include "krt/io/CFileId.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace res {
class CResManager;
}
namespace gui {

class CGuiSystem;
class IGameModule;

class CStateManager {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    using TTrigger = dtl::delegate<void()>;

    static constexpr uint32_t kMaxStateChanges = 32;
    static constexpr uint32_t kMaxClockRaises = 32;
    // Modules past this many in registration order get no bit in a module set.
    static constexpr uint32_t kModuleSetBits = 64;

    // `gui` receives the entered states' UI files and the file's "VirtualUIs";
    // it may be null. Not owned.
    explicit CStateManager(CGuiSystem* gui);
    CStateManager(const CStateManager& other);
    CStateManager& operator=(const CStateManager& other);
    // Calls End on every registered module; never deletes them.
    virtual ~CStateManager();

    void SetResManager(res::CResManager* resources);
    // Registers a module under its name; a second module of a name is ignored.
    // Modules must be registered before the state file that names them is loaded.
    void AddModule(IGameModule* module);
    // Detaches the module of the name without calling it (not even OnLeave or
    // End) and returns it (null when none); its name stays taken and its
    // states run without it. For an owner that ends the module itself.
    IGameModule* RemoveModule(const TStr& name);
    // Adds the file's states; a missing or unreadable file, or one that is no
    // dictionary of states, adds nothing and gives false.
    bool Load(krt::io::CFileId file);

    void SetState(const TStr& name);
    // True when the current state took the action ("resetclock" always).
    virtual bool RaiseAction(const TStr& action);
    // Raised at the start of the next post-update, in order.
    void QueueAction(const TStr& action);
    // The newest trigger of a name shadows older ones and a state of the name.
    void AddTrigger(const TStr& name, TTrigger trigger);
    void RemoveTrigger(const TStr& name);
    // Makes the module belong to every state; re-enters the current state.
    void ActivateModule(const TStr& name);
    void DeactivateModule(const TStr& name);
    bool IsModuleActive(const TStr& name) const;

    // Between HoldActions and the ReleaseActions that matches the first
    // (they nest), SetState, RaiseAction (which then answers false),
    // ActivateModule and DeactivateModule change nothing: they are kept, in
    // order, and carried out by that ReleaseActions. For a caller that runs
    // callbacks which must not see modules enter or leave under them (a
    // library's callbacks from its own pump that raise actions).
    void HoldActions();
    void ReleaseActions();

    // Engine clock in milliseconds.
    virtual void PreUpdate(uint32_t milliseconds);
    virtual void PostUpdate(uint32_t milliseconds);
    virtual void Render();

    TStr GetCurrentStateName() const;
    TStr GetPreviousStateName() const;
    // Called with each state as it is entered (re-entries included, and
    // states left again within the same call), for an observer that must see
    // every state and not only the one a frame ends in. Empty: none.
    using TEnteredObserver = std::function<void(const TStr& state)>;
    void SetEnteredObserver(TEnteredObserver observer);

    // Inspection.
    bool IsPopupState(const TStr& name) const;
    std::vector<krt::io::CFileId> GetStateFiles(const TStr& name) const;
    uint64_t GetStateModuleSet(const TStr& name) const;
    uint64_t GetCurrentModuleSet() const;
    uint32_t GetModuleCount() const;
    int32_t FindModuleIndex(const TStr& name) const;
    // The registered module of the name; null when none (or it was removed).
    IGameModule* FindModule(const TStr& name) const;
    // The action's target and seconds, by position in the state's list; false
    // past the end.
    bool GetStateAction(const TStr& state, uint32_t index, TStr& name, TStr& target, int32_t& seconds) const;

    struct Impl;

private:
    Impl* mImpl;
};

}  // namespace gui
}  // namespace vdl
