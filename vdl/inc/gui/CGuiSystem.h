// The GUI system: owns the control factory and the GUI context, finds the
// translations among the game-data providers and hands actions raised by
// controls to the UI state machine and then to the registered listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "gal/TColor.h"
#include "gui/CContext.h"
#include "gui/CControlFactory.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace gui {

class CCanvas;
class CGameDataManager;
class CTranslate;

class CGuiSystem {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    // An action listener; true when it acted on the action.
    using TActionListener = std::function<bool(const TStr&)>;

    CGuiSystem();
    ~CGuiSystem();
    CGuiSystem(const CGuiSystem&) = delete;
    CGuiSystem& operator=(const CGuiSystem&) = delete;

    void SetGameDataManager(CGameDataManager* manager) { mGameDataManager = manager; }
    CGameDataManager* GetGameDataManager() const { return mGameDataManager; }
    // The "translate" provider of the game-data manager; null without one.
    CTranslate* GetTranslations() const;
    CControlFactory& GetControlFactory() { return mFactory; }
    CContext* GetContext() { return &mContext; }
    void RegisterControl(const TStr& name, CControlFactory::TCreate create) { mFactory.RegisterControl(name, create); }

    // A canvas for a new layout, owned by the system until released.
    CCanvas* GetNewCanvas();
    void ReleaseCanvas(CCanvas* canvas);
    // The colour the screens ask the frame to be cleared with.
    void SetClearActive(bool active, const gal::TColor& colour) {
        mClearActive = active;
        mClearColor = colour;
    }
    bool IsClearActive() const { return mClearActive; }
    const gal::TColor& GetClearColor() const { return mClearColor; }
    // Keyboard focus leaves the layout for the next (previous) layout.
    void LayoutFocusNext();
    void LayoutFocusBack();
    uint32_t GetFocusMoves(bool forward) const { return forward ? mFocusNextCount : mFocusBackCount; }

    // Returns an id for RemoveActionListener.
    uint32_t AddActionListener(TActionListener listener);
    void RemoveActionListener(uint32_t id);
    // Every listener hears the action, in registration order; listeners may
    // be removed (their own included) while it is delivered.
    void RaiseAction(const TStr& action);

private:
    struct TListener {
        uint32_t mId;
        TActionListener mCall;
    };
    CGameDataManager* mGameDataManager = nullptr;
    CControlFactory mFactory;
    CContext mContext;
    std::vector<TListener> mListeners;
    uint32_t mNextListenerId = 1;
    std::vector<CCanvas*> mCanvases;
    bool mClearActive = false;
    gal::TColor mClearColor;
    uint32_t mFocusNextCount = 0;
    uint32_t mFocusBackCount = 0;
};

}  // namespace gui
}  // namespace vdl
