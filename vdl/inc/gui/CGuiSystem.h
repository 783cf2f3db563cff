// The root of the 2D user interface: the stack of open layouts (active ones,
// bottom first, and leaving ones that still play their exit animation), the
// layout ticks on a fixed 33 ms clock, input routing and keyboard focus
// between layouts, screen loading with virtual GUIs and an alternative
// folder, and the delivery of actions to the state machine and listeners.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/delegate.h"
#include "gal/TColor.h"
#include "gui/CContext.h"
#include "gui/CControlFactory.h"
#include "gui/IGameDataProvider.h"
#include "krt/input/TInputEvent.h"
#include "krt/io/CFileId.h"
#include "krt/strings/HashString.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

namespace vdl {
class gfxAPI;
class gfxGui;
class gfxGuiLayer;
namespace gal {
class CRenderAPI;
}
namespace res {
class CResManager;
}
namespace gui {

class CAssetManager;
class CCanvas;
class CControl;
class CGameDataManager;
class CLayout;
class IGuiLayer;
class CFontManager;
class CStateManager;
class CTextProvider;
class CTranslate;

class CGuiSystem {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    using TActionListener = dtl::delegate<bool(const TStr&)>;

    static constexpr uint32_t kMaxActive = 8;
    static constexpr uint32_t kMaxLeaving = 8;
    static constexpr uint32_t kMaxVirtualGuis = 10;
    static constexpr uint32_t kMaxVirtualFiles = 8;
    static constexpr uint32_t kTickMilliseconds = 33;
    static constexpr uint32_t kMaxBacklog = 198;

    struct TLayout {
        krt::io::CFileId mFile;
        bool mKeep = false;
        CLayout* mLayout = nullptr;
    };
    // A control of an active layout as it shows: the layout's file, the
    // control and its box (visible position to visible position + size).
    struct TShownControl {
        const TLayout* mLayout = nullptr;
        const CControl* mControl = nullptr;
        GVec2<float> mMin, mMax;
    };
    struct TVirtualGUI {
        krt::io::CFileId mFile;
        std::vector<krt::io::CFileId> mFiles;
        CGameDataQuery* mQuery = nullptr;
    };

    CGuiSystem();
    virtual ~CGuiSystem();
    CGuiSystem(const CGuiSystem&) = delete;
    CGuiSystem& operator=(const CGuiSystem&) = delete;

    // Registers the stock widgets, keeps the managers and makes the asset
    // manager, font manager and text provider; always true.
    bool Init(res::CResManager* resources, CGameDataManager* manager);
    // The same, and the GUI layers on the graphics library's GUI: "Background"
    // and "0", "GfxScene" sent to the top when it exists, "HUD", then "1" to
    // "16"; a layer of an existing name is reused. Screens draw on the
    // numbered layers. An empty graphics handle gives no layers.
    bool Init(const gfxAPI& graphics, gal::CRenderAPI* renderAPI, res::CResManager* resources,
              CGameDataManager* manager);
    void SetStateManager(CStateManager* states) { mStateManager = states; }
    void Update();
    void OnRender();
    void PreRender();

    // Screens: every file of a screen list replaces the open layouts; a
    // pop-up opens over them. False, changing nothing, when the request would
    // exceed the active layouts; false when a file cannot be loaded. Virtual
    // (with ParseVirtualGUIs) so that tests can record what the state machine
    // hands over.
    virtual bool LoadUI(const std::vector<krt::io::CFileId>& files, bool popup);
    bool LoadUI(krt::io::CFileId file);
    virtual void ParseVirtualGUIs(const res::CResLock& value);
    void SetAlternativeFolder(krt::io::CPath source, krt::io::CPath alternative);
    void KillLeaving();
    // Destroys every screen, active and leaving, and the virtual screens
    // with their queries: all that holds game-data queries. The system stays
    // for what ends after it (canvases, layers). Its owner calls it before
    // the providers those queries name are destroyed.
    void DestroyScreens();
    void Reconfigure(uint32_t width, uint32_t height, const std::vector<TStr>& names);
    krt::io::CFileId GetRealGUIFile(const krt::io::CFileId& file) const;

    // Input, focus and actions. Sets the event's handled mark for keys.
    bool OnInputEvent(krt::input::TInputEvent& event);
    void LayoutFocusNext();
    void LayoutFocusBack();
    void RaiseAction(TStr action);
    void RegisterActionListener(TActionListener listener);
    void UnregisterActionListener(TActionListener listener);

    // Canvases, controls and services.
    // A canvas from the pool on the layer with its geometry; FreeCanvas
    // destroys it and nulls the pointer.
    CCanvas* GetNewCanvas(IGuiLayer* layer, const GVec2<float>& origin, const GVec2<float>& clipMin,
                          const GVec2<float>& clipMax);
    void FreeCanvas(CCanvas*& canvas);
    // A canvas from the pool on the named layer (no layer when there is none)
    // at (0, 0), clipped to the main display's oriented size; FreeCanvas
    // returns it.
    CCanvas* CreateCanvas(const char* layerName);
    // The graphics GUI layer of that name; empty without one.
    gfxGuiLayer GetLayer(const char* layerName) const;
    // The canvas seam of a layer this system created; null for any other.
    IGuiLayer* GetCanvasLayer(const char* layerName) const;
    // Reorder the GUI layers: the scene layer "GfxScene" above "Background"
    // and "0" (GUI mode) or below them (game mode); "HUD" and "1" to "16"
    // stay on top in that order. Layers of other names stay below.
    void SetLayersGuiMode();
    void SetLayersGameMode();
    // The screen layers "0" to "16" (null until the graphics GUI provides them).
    static constexpr int32_t kScreenLayers = 17;
    void SetScreenLayer(int32_t index, IGuiLayer* layer) {
        if (index >= 0 && index < kScreenLayers) mScreenLayers[index] = layer;
    }
    IGuiLayer* GetScreenLayer(int32_t index) const {
        return index >= 0 && index < kScreenLayers ? mScreenLayers[index] : nullptr;
    }
    // Canvases made by the pool so far (inspection: steady frames make none).
    uint32_t GetCanvasesMade() const { return mCanvasesMade; }
    CControl* FindControl(const TStr& name) const;
    void RegisterControl(const TStr& name, CControlFactory::TCreate create) { mFactory.RegisterControl(name, create); }
    CTranslate* GetTranslations() const;
    void SetClearActive(bool active, const gal::TColor& colour) {
        mClearActive = active;
        mClearColor = colour;
    }
    bool IsClearActive() const { return mClearActive; }
    const gal::TColor& GetClearColor() const { return mClearColor; }
    uint32_t GetScreenWidth() const { return mScreenWidth; }
    uint32_t GetScreenHeight() const { return mScreenHeight; }
    uint32_t GetLayoutCount() const { return uint32_t(mActive.size()); }
    CLayout* GetLayout(uint32_t index) const { return index < mActive.size() ? mActive[index].mLayout : nullptr; }
    const TLayout* GetLayoutEntry(uint32_t index) const { return index < mActive.size() ? &mActive[index] : nullptr; }
    // The controls of the active layouts that show (alpha above 0, a width
    // and a height), the lowest layout's first, each layout's in its order.
    void GetShownControls(std::vector<TShownControl>& shown) const;
    uint32_t GetLeavingCount() const { return uint32_t(mLeaving.size()); }
    CLayout* GetLeaving(uint32_t index) const { return index < mLeaving.size() ? mLeaving[index].mLayout : nullptr; }
    int32_t GetFocusedLayout() const { return mFocusedLayout; }
    uint32_t GetVirtualGuiCount() const { return uint32_t(mVirtualGuis.size()); }
    const TVirtualGUI& GetVirtualGui(uint32_t index) const { return mVirtualGuis[index]; }
    uint32_t GetListenerCount() const { return uint32_t(mListeners.size()); }
    res::CResManager* GetResManager() const { return mResManager; }
    CGameDataManager* GetGameDataManager() const { return mGameDataManager; }
    void SetGameDataManager(CGameDataManager* manager) { mGameDataManager = manager; }
    CContext* GetContext() { return &mContext; }
    CAssetManager* GetAssetManager() const { return mAssets; }
    CFontManager* GetFontManager() const { return mFonts; }
    CTextProvider* GetTextProvider() const { return mTextProvider; }
    // The graphics GUI the layers live on; null before the graphics Init.
    gfxGui* GetGfxGui() const;
    CControlFactory& GetControlFactory() { return mFactory; }
    // Keyboard focus hand-overs asked for by layouts (inspection).
    uint32_t GetFocusMoves(bool forward) const { return forward ? mFocusNextCount : mFocusBackCount; }

private:
    struct TListener {
        TActionListener mListener;
        bool mRemoved;
    };
    // Sends the active entry at `index` to the leaving list.
    void Leave(uint32_t index);
    void DestroyLayout(TLayout& entry);
    void MakeServices();
    void SendLayersToTop(const char* const* names, uint32_t count);

    struct TGraphics;
    TGraphics* mGraphics = nullptr;  // owned; the graphics handles and layer seams
    CAssetManager* mAssets = nullptr;  // owned
    CFontManager* mFonts = nullptr;    // owned
    CTextProvider* mTextProvider = nullptr;  // owned
    ISpriteSource* mSpriteSource = nullptr;  // owned; pictures through the asset manager

    res::CResManager* mResManager = nullptr;
    std::vector<TLayout> mActive;
    std::vector<TLayout> mLeaving;
    uint32_t mTickClock = 0;
    bool mTicking = false;
    bool mClearActive = false;
    gal::TColor mClearColor;
    uint32_t mScreenWidth = 480;
    uint32_t mScreenHeight = 320;
    std::vector<TVirtualGUI> mVirtualGuis;
    CGameDataManager* mGameDataManager = nullptr;
    CContext mContext;
    CStateManager* mStateManager = nullptr;
    CControlFactory mFactory;
    std::vector<TStr> mConfigurationNames;
    uint32_t mConfigurationWidth = 480;
    uint32_t mConfigurationHeight = 320;
    int32_t mFocusedLayout = 0;
    mutable CTranslate* mTranslations = nullptr;
    std::vector<TListener> mListeners;
    std::vector<CCanvas*> mCanvases;   // live canvases of the pool
    std::vector<CCanvas*> mFreeCanvases;  // returned ones, reused before new ones
    uint32_t mCanvasesMade = 0;
    IGuiLayer* mScreenLayers[kScreenLayers] = {};
    krt::io::CPath mSourceFolder;
    krt::io::CPath mAlternativeFolder;
    uint32_t mFocusNextCount = 0;
    uint32_t mFocusBackCount = 0;
};

}  // namespace gui
}  // namespace vdl
