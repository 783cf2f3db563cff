/*
 * Runs the GUI screens: it creates the shared services and layers, opens and closes layouts, and
 * passes them ticks, rendering, input and actions. mActive holds the open layouts from bottom to
 * top, and its order decides both who gets the mouse first and where focus goes. A layout that
 * closes moves to mLeaving, is still rendered there, and is deleted once its animation has
 * finished. Init must come before LoadUI, which needs the resource manager and services, and
 * PreRender supplies the screen size that newly opened layouts receive.
 */
#include "gui/CGuiSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/gfxGui.h"
#include "gui/GuiConvert.h"
#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CControl.h"
#include "gui/CFontManager.h"
#include "gui/CGameDataManager.h"
#include "gui/CLayout.h"
#include "gui/CStateManager.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "gui/GfxCanvasTarget.h"
#include "gui/guiGID.h"
#include "krt/dbg/Notify.h"
#include "krt/io/CFileSystem.h"
#include "krt/time/Clock.h"
#include "res/CQNTFactory.h"
#include "sal/display/CDisplayBase.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

// Paths and names compare without regard to case.
bool SameGuiFile(const krt::io::CFileId& a, const krt::io::CFileId& b) {
    // The first name is copied before the second is requested, so the comparison holds even if
    // both calls return the same buffer.
    const std::string left = a.GetFullNameNoCopy();
    return strcasecmp(left.c_str(), b.GetFullNameNoCopy()) == 0;
}

bool SameGuiPath(const krt::io::CPath& a, const krt::io::CPath& b) {
    return strcasecmp(a.GetText(), b.GetText()) == 0;
}

// The file a file-reference (or string) cell names, lower-cased.
krt::io::CFileId GuiFileOf(const res::CResLock& cell) {
    // A cell of any other type yields an empty name. The unsigned char cast below keeps tolower
    // defined for bytes above 127.
    std::string name = cell.Type() == res::eFile || cell.Type() == res::eString ? cell.AsChar("") : "";
    for (char& c : name) c = char(tolower(static_cast<unsigned char>(c)));
    return krt::io::CFileId(name.c_str());
}

// Names of the screen layers, "0" to "16".
const char* const kScreenLayerNames[CGuiSystem::kScreenLayers] = {"0",  "1",  "2",  "3",  "4",  "5",
                                                                  "6",  "7",  "8",  "9",  "10", "11",
                                                                  "12", "13", "14", "15", "16"};

}  // namespace

// The graphics library's side: the GUI the layers live on and one canvas
// seam per layer this system created, in creation order.
struct CGuiSystem::TGraphics {
    gfxAPI mAPI;
    gfxGui mGui;
    struct TNamedLayer {
        // Only the pointer is kept, so names must outlive this object; those passed in Init are
        // literals or entries of kScreenLayerNames.
        const char* mName;
        // Owned here and deleted in the CGuiSystem destructor.
        CGfxGuiLayer* mLayer;
    };
    std::vector<TNamedLayer> mLayers;
};

CGuiSystem::CGuiSystem() { mContext.mGuiSystem = this; }

// Tears down users before what they use: layouts first, then canvases and layers, then the sprite
// source built on mAssets and the text provider that refers to mFonts.
CGuiSystem::~CGuiSystem() {
    DestroyScreens();
    while (!mCanvases.empty()) {
        // A local copy, because FreeCanvas erases the list element and then writes null through
        // its argument.
        CCanvas* canvas = mCanvases.back();
        FreeCanvas(canvas);
    }
    for (CCanvas* canvas : mFreeCanvases) {
        delete canvas;
    }
    if (mGraphics != nullptr) {
        for (TGraphics::TNamedLayer& layer : mGraphics->mLayers) {
            gfxGuiLayer(layer.mLayer->GetLayer()).RemoveAllObjs();
            delete layer.mLayer;
        }
        delete mGraphics;
    }
    delete mSpriteSource;
    if (mTextProvider != nullptr) mTextProvider->Done();
    delete mTextProvider;
    if (mFonts != nullptr) mFonts->Done();
    delete mFonts;
    delete mAssets;
}

bool CGuiSystem::Init(res::CResManager* resources, CGameDataManager* manager) {
    // Both managers belong to the caller and are not deleted by this class.
    mResManager = resources;
    mGameDataManager = manager;
    mFactory.Init();
    mContext.mGuiSystem = this;
    mContext.mResManager = resources;
    mClearActive = false;
    mClearColor = gal::TColor();
    MakeServices();
    return true;
}

// Creates only what is still missing, so a repeated Init keeps the existing services and just
// refreshes the links between them. mAssets must exist before the sprite source, which takes it in
// its constructor.
void CGuiSystem::MakeServices() {
    if (mAssets == nullptr) mAssets = new CAssetManager();
    if (mFonts == nullptr) mFonts = new CFontManager();
    mFonts->SetResManager(mResManager);
    if (mTextProvider == nullptr) mTextProvider = new CTextProvider();
    mTextProvider->SetFontManager(mFonts);
    if (mSpriteSource == nullptr) mSpriteSource = new CAssetSpriteSource(mAssets);
    mContext.mTextProvider = mTextProvider;
    mContext.mSprites = mSpriteSource;
}

bool CGuiSystem::Init(const gfxAPI& graphics, gal::CRenderAPI* renderAPI, res::CResManager* resources,
                      CGameDataManager* manager) {
    // Runs first because it creates mAssets, which is used a few lines below.
    Init(resources, manager);
    if (mGraphics == nullptr) mGraphics = new TGraphics();
    mGraphics->mAPI = graphics;
    gfx::CAPI* library = graphics.Get();
    mGraphics->mGui = gfxGui(library != nullptr ? library->GetGui() : nullptr);
    mAssets->SetGfxManager(library != nullptr ? library->GetManager() : nullptr);
    mContext.mRenderAPI = renderAPI;
    mContext.mGfxGui = &mGraphics->mGui;
    // Without a graphics GUI no layers are made, yet this counts as success; GetCanvasLayer then
    // returns null for every name.
    if (mGraphics->mGui.IsEmpty()) {
        return true;
    }
    // Does nothing for a name already made, so a second Init adds no duplicates. A layer that the
    // library already has is adopted instead of created.
    auto make = [this](const char* name) {
        for (const TGraphics::TNamedLayer& known : mGraphics->mLayers) {
            if (strcmp(known.mName, name) == 0) return;
        }
        gfxGuiLayer layer = mGraphics->mGui.FindLayer(gfxGuiLayer::TName(name));
        if (layer.IsEmpty()) layer = mGraphics->mGui.CreateLayer(gfxGuiLayer::TName(name), false);
        mGraphics->mLayers.push_back({name, new CGfxGuiLayer(mGraphics->mGui, layer, mAssets, &mContext)});
    };
    // The calls follow the same bottom-to-top order that SetLayersGuiMode restores: Background, 0,
    // GfxScene, HUD, then 1 to 16.
    make("Background");
    make(kScreenLayerNames[0]);
    const gfxGuiLayer scene = mGraphics->mGui.FindLayer(gfxGuiLayer::TName("GfxScene"));
    if (!scene.IsEmpty()) mGraphics->mGui.SendToTop(scene);
    make("HUD");
    for (int32_t i = 1; i < kScreenLayers; ++i) make(kScreenLayerNames[i]);
    for (int32_t i = 0; i < kScreenLayers; ++i) SetScreenLayer(i, GetCanvasLayer(kScreenLayerNames[i]));
    return true;
}

gfxGui* CGuiSystem::GetGfxGui() const { return mGraphics != nullptr ? &mGraphics->mGui : nullptr; }

// Asks the library by name, so it also finds layers this system did not make, such as GfxScene.
// GetCanvasLayer searches just the layers made in Init.
gfxGuiLayer CGuiSystem::GetLayer(const char* layerName) const {
    if (mGraphics == nullptr || layerName == nullptr) return gfxGuiLayer();
    return mGraphics->mGui.FindLayer(gfxGuiLayer::TName(layerName));
}

IGuiLayer* CGuiSystem::GetCanvasLayer(const char* layerName) const {
    if (mGraphics == nullptr || layerName == nullptr) return nullptr;
    for (const TGraphics::TNamedLayer& layer : mGraphics->mLayers) {
        if (strcmp(layer.mName, layerName) == 0) return layer.mLayer;
    }
    return nullptr;
}

// The clip covers the whole main display in its current orientation. With no display it is empty,
// 0 by 0.
CCanvas* CGuiSystem::CreateCanvas(const char* layerName) {
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    const float width = display != nullptr ? float(display->GetOrientedWidth()) : 0.0f;
    const float height = display != nullptr ? float(display->GetOrientedHeight()) : 0.0f;
    return GetNewCanvas(GetCanvasLayer(layerName), GVec2<float>(0, 0), GVec2<float>(0, 0),
                        GVec2<float>(width, height));
}

// Each layer goes above the previous one, so names are listed bottom to top and the last ends up
// highest. Names without a layer are skipped.
void CGuiSystem::SendLayersToTop(const char* const* names, uint32_t count) {
    if (mGraphics == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        const gfxGuiLayer layer = mGraphics->mGui.FindLayer(gfxGuiLayer::TName(names[i]));
        if (!layer.IsEmpty()) mGraphics->mGui.SendToTop(layer);
    }
}

void CGuiSystem::SetLayersGuiMode() {
    static const char* const kFirst[] = {"Background", "0", "GfxScene", "HUD"};
    SendLayersToTop(kFirst, 4);
    // Starts at name 1, since layer 0 was already placed by the first list.
    SendLayersToTop(kScreenLayerNames + 1, kScreenLayers - 1);
}

// Differs from the GUI mode in one point: GfxScene goes below Background and layer 0 instead of
// above them.
void CGuiSystem::SetLayersGameMode() {
    static const char* const kFirst[] = {"GfxScene", "Background", "0", "HUD"};
    SendLayersToTop(kFirst, 4);
    SendLayersToTop(kScreenLayerNames + 1, kScreenLayers - 1);
}

// Lists controls from the bottom layout to the top one, leaving out mLeaving. Each item points
// into mActive, so the result is valid only until layouts are opened, closed or reordered.
void CGuiSystem::GetShownControls(std::vector<TShownControl>& shown) const {
    shown.clear();
    for (const TLayout& entry : mActive) {
        if (entry.mLayout == nullptr) continue;
        for (uint32_t i = 0; i < entry.mLayout->GetControlCount(); ++i) {
            const CControl* control = entry.mLayout->GetControl(i);
            // Written as a negated comparison so that a NaN alpha is dropped too; the size test
            // below does the same.
            if (control == nullptr || !(control->GetVisiblePropertyTReal(PROP_ALPHA) > 0.0f)) continue;
            const GVec2<float> at = control->GetVisiblePosition(), size = control->GetVisibleSize();
            if (!(size.x > 0.0f) || !(size.y > 0.0f)) continue;
            TShownControl item;
            item.mLayout = &entry;
            item.mControl = control;
            item.mMin = at;
            item.mMax = GVec2<float>(at.x + size.x, at.y + size.y);
            shown.push_back(item);
        }
    }
}

// Clears the pointer, so a second call does nothing. The entry itself stays in its list, and the
// caller must remove it.
void CGuiSystem::DestroyLayout(TLayout& entry) {
    if (entry.mLayout != nullptr) {
        entry.mLayout->Done();
        delete entry.mLayout;
        entry.mLayout = nullptr;
    }
}

// Turns elapsed time into fixed steps. If a tick were 16 ms and 40 ms had passed, two ticks would
// run and the remaining 8 ms would carry over to the next call. Layouts in mLeaving get no ticks.
void CGuiSystem::Update() {
    if (mStateManager != nullptr) {
        mStateManager->PreUpdate(krt::time::GetCurrentMili());
        mStateManager->PostUpdate(krt::time::GetCurrentMili());
    }
    const uint32_t now = krt::time::GetCurrentMili();
    // The first call only starts the clock, so time before it produces no ticks.
    if (!mTicking) {
        mTicking = true;
        mTickClock = now;
        return;
    }
    // After a long pause the clock is pulled forward, limiting the catch-up to kMaxBacklog. The
    // signed test excludes a tick clock ahead of now, where the unsigned difference would be huge.
    if (now - mTickClock > kMaxBacklog && int32_t(now - mTickClock) > 0) {
        mTickClock = now - kMaxBacklog;
    }
    while (int32_t(now - (mTickClock + kTickMilliseconds)) >= 0) {
        for (TLayout& entry : mActive) {
            entry.mLayout->OnTick();
        }
        mTickClock += kTickMilliseconds;
    }
}

void CGuiSystem::OnRender() {
    for (TLayout& entry : mActive) {
        entry.mLayout->OnRender();
    }
    // The index advances only when nothing is erased, because an erase moves the next layout into
    // the same slot.
    for (size_t i = 0; i < mLeaving.size();) {
        mLeaving[i].mLayout->OnRender();
        if (mLeaving[i].mLayout->IsAnimationFinished()) {
            DestroyLayout(mLeaving[i]);
            mLeaving.erase(mLeaving.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// Has to run before LoadUI for new layouts to get a current size. Leaving layouts are resized as
// well, as they are still rendered.
void CGuiSystem::PreRender() {
    if (sal::ReferenceResolution::mEnabled) {
        // Negative sizes become 0 before the conversion to unsigned, where they would turn into
        // huge values.
        mScreenWidth = uint32_t(std::max(sal::ReferenceResolution::mReferenceWidth, 0));
        mScreenHeight = uint32_t(std::max(sal::ReferenceResolution::mReferenceHeight, 0));
    } else {
        mScreenWidth = uint32_t(std::max(sal::ReferenceResolution::GetDisplayWidth(), 0.0f));
        mScreenHeight = uint32_t(std::max(sal::ReferenceResolution::GetDisplayHeight(), 0.0f));
    }
    for (TLayout& entry : mActive) entry.mLayout->Resize(mScreenWidth, mScreenHeight, false);
    for (TLayout& entry : mLeaving) entry.mLayout->Resize(mScreenWidth, mScreenHeight, false);
    if (mStateManager != nullptr) {
        mStateManager->Render();
    }
}

// ---------------------------------------------------------------------------
// Screens

krt::io::CFileId CGuiSystem::GetRealGUIFile(const krt::io::CFileId& file) const {
    krt::io::CFileId result = file;
    for (const TVirtualGUI& gui : mVirtualGuis) {
        if (!SameGuiFile(gui.mFile, file)) {
            continue;
        }
        const CGameDataQuery* query = gui.mQuery;
        // A missing query or provider reads as 0, which selects the first file of the list.
        const float value =
            query != nullptr && query->mProvider != nullptr ? query->mProvider->QueryTReal(query) : 0.0f;
        const int64_t index = SaturateToInt(value);
        // An index outside the list keeps the requested file: with two files, 1 picks the second
        // and 2 changes nothing.
        if (index >= 0 && index < int64_t(gui.mFiles.size())) {
            result = gui.mFiles[size_t(index)];
        }
        // Only the first entry for a file counts, even when its index was out of range.
        break;
    }
    // Applied to the outcome of the virtual lookup, so a file chosen there can be replaced as
    // well. The replacement is used only if it exists.
    if (!mAlternativeFolder.IsEmpty() && SameGuiPath(result.GetPath(), mSourceFolder)) {
        const krt::io::CFileId candidate(mAlternativeFolder, result.GetFileName());
        krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
        if (fileSystem != nullptr && fileSystem->FileExists(candidate)) {
            result = candidate;
        }
    }
    return result;
}

// Moves an open layout to mLeaving, which takes over its pointer; OnRender deletes it later. The
// index must be valid, and entries above it shift down by one.
void CGuiSystem::Leave(uint32_t index) {
    if (mLeaving.size() >= kMaxLeaving) {
        // A full leaving list ends its oldest layout first.
        DestroyLayout(mLeaving.front());
        mLeaving.erase(mLeaving.begin());
    }
    mActive[index].mLayout->OffScreen(false);
    mLeaving.push_back(mActive[index]);
    mActive.erase(mActive.begin() + index);
    const int32_t count = int32_t(mActive.size());
    // Keeps the focus index within the shortened list: with three layouts and focus 2, removing
    // one gives 1. Removing the last layout gives -1, which OnInputEvent rejects.
    if (mFocusedLayout >= count - 1) {
        mFocusedLayout = count - 1;
    }
}

// Replaces what is open with this one file: it is not a pop-up, so all other layouts leave.
bool CGuiSystem::LoadUI(krt::io::CFileId file) {
    static std::vector<krt::io::CFileId> list;
    list.clear();
    list.push_back(file);
    const bool result = LoadUI(list, false);
    list.clear();
    return result;
}

// Makes the requested files the open screens. Without popup, every layout not requested leaves, so
// an empty list closes everything. With popup, layouts below the first requested one stay, and
// those above it leave unless requested. With A, B, C open, a pop-up request for B keeps A and B
// and closes C.
bool CGuiSystem::LoadUI(const std::vector<krt::io::CFileId>& files, bool popup) {
    std::vector<krt::io::CFileId> real;
    real.reserve(files.size());
    for (const krt::io::CFileId& file : files) {
        real.push_back(GetRealGUIFile(file));
    }
    // 1. Keep marks.
    uint32_t matched = 0;
    for (TLayout& entry : mActive) {
        entry.mKeep = std::any_of(real.begin(), real.end(), [&](const krt::io::CFileId& f) { return SameGuiFile(f, entry.mFile); });
        matched += entry.mKeep ? 1u : 0u;
    }
    const bool allPresent = matched == files.size();

    // Capacity, checked before anything changes.
    uint32_t staying = 0;
    bool seen = false;
    for (const TLayout& entry : mActive) {
        if (entry.mKeep) {
            ++staying;
            seen = seen || popup;
        } else if (popup && !seen) {
            ++staying;
        }
    }
    uint32_t added = 0;
    for (size_t k = 0; k < real.size(); ++k) {
        const bool open = std::any_of(mActive.begin(), mActive.end(), [&](const TLayout& e) { return e.mKeep && SameGuiFile(e.mFile, real[k]); });
        // A file listed twice is opened once, so only its first mention counts.
        const bool repeated = std::any_of(real.begin(), real.begin() + long(k), [&](const krt::io::CFileId& f) { return SameGuiFile(f, real[k]); });
        if (!open && !repeated) ++added;
    }
    if (staying + added > kMaxActive) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "LoadUI refused: %u layouts would be open, at most %u", staying + added, kMaxActive);
        return false;
    }

    // 2. Layouts that stay, get a background mark or leave.
    seen = false;
    for (uint32_t i = 0; i < mActive.size();) {
        TLayout& entry = mActive[i];
        if (entry.mKeep) {
            seen = seen || popup;
            ++i;
        } else if (popup && !seen) {
            // Marks are added only when something new is about to cover these layouts.
            if (!allPresent) entry.mLayout->AddBackgroundMark(true);
            ++i;
        } else {
            // The index stays put, since Leave erases this entry and the next one takes its place.
            // The entry reference is no longer valid afterwards.
            Leave(i);
        }
    }
    // 3. Every requested file is open: the marks of the last pop-up go.
    if (allPresent && !mActive.empty()) {
        // Removes the marks common to all open layouts. If closing a pop-up leaves A with 2 marks
        // and B with 1, one is taken from each: A stays in the background and B comes to the
        // front.
        int32_t least = mActive.front().mLayout->GetBackgroundMarks();
        for (const TLayout& entry : mActive) least = std::min(least, entry.mLayout->GetBackgroundMarks());
        for (TLayout& entry : mActive) {
            for (int32_t m = 0; m < least; ++m) entry.mLayout->AddBackgroundMark(false);
        }
    }
    // 4. Open or reorder.
    for (size_t k = 0; k < real.size(); ++k) {
        auto open = std::find_if(mActive.begin(), mActive.end(), [&](const TLayout& e) { return SameGuiFile(e.mFile, real[k]); });
        if (open != mActive.end()) {
            const size_t at = size_t(open - mActive.begin());
            // Swaps an open layout into its requested position: with A, B open and B, A requested,
            // one swap is enough. A pop-up request never reorders.
            if (!popup && at != k && k < mActive.size()) {
                std::swap(mActive[at], mActive[k]);
            }
            continue;
        }
        const std::string name = real[k].GetFullNameNoCopy();
        const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId(name.c_str()), mResManager).Load();
        const res::CResLock screen(ref);
        if (!screen.IsOk()) {
            // By now layouts may have left or opened, so unlike the capacity refusal, a false from
            // here does not mean the previous screens are intact.
            return false;
        }
        // A pop-up goes on the layer after all open layouts; otherwise the layer is the file's
        // position in the request.
        const int32_t layer = popup ? int32_t(mActive.size()) : int32_t(k);
        CLayout* layout = new CLayout(screen, this, layer);
        // Configuration and size are applied before the layout is shown, and it joins mActive only
        // after a first OnRender.
        layout->Reconfigure(mConfigurationWidth, mConfigurationHeight, mConfigurationNames);
        layout->Resize(mScreenWidth, mScreenHeight, true);
        layout->OffScreen(true);
        layout->OnScreen(false);
        layout->OnRender();
        TLayout entry;
        entry.mFile = real[k];
        entry.mLayout = layout;
        // Also guards the insert below, because a position past the end of mActive would be
        // invalid.
        if (popup || k >= mActive.size()) {
            mActive.push_back(entry);
        } else {
            mActive.insert(mActive.begin() + long(k), entry);
        }
        mFocusedLayout = int32_t(mActive.size()) - 1;
    }
    // 5. Focus: the top layout.
    for (size_t i = 0; i < mActive.size(); ++i) {
        // Only the last entry, the topmost, receives focus; the others are blurred.
        if (i + 1 < mActive.size()) {
            mActive[i].mLayout->Blur();
        } else {
            mActive[i].mLayout->Focus();
        }
    }
    return true;
}

// Reads a flat array of pairs: a file, then an array of candidate files whose last cell is the
// binding that chooses among them. For a, [b, c, q], the value 0 of q opens b in place of a, and 1
// opens c. Entries are appended to those already parsed, and malformed ones are skipped with a
// notice.
void CGuiSystem::ParseVirtualGUIs(const res::CResLock& value) {
    if (value.Type() != res::eArray || value.Size() == 0) {
        return;
    }
    if (value.Size() % 2 != 0) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "VirtualUIs holds %u cells, not pairs; the last one is skipped", value.Size());
    }
    // The bound i + 1 drops an unpaired last cell: five cells give pairs at 0 and 2.
    for (uint32_t i = 0; i + 1 < value.Size(); i += 2) {
        const res::CResLock files = value[i + 1];
        if (value[i].Type() != res::eFile && value[i].Type() != res::eString) {
            VDL_NOTIFY(krt::dbg::LIB_GUI, "VirtualUIs entry %u names no file; skipped", i / 2);
            continue;
        }
        // Needs at least one file plus the binding.
        if (files.Type() != res::eArray || files.Size() < 2) {
            VDL_NOTIFY(krt::dbg::LIB_GUI, "VirtualUIs entry %u has no files or no binding; skipped", i / 2);
            continue;
        }
        if (mVirtualGuis.size() >= kMaxVirtualGuis) {
            VDL_NOTIFY(krt::dbg::LIB_GUI, "more than %u virtual GUIs; entry %u skipped", kMaxVirtualGuis, i / 2);
            continue;
        }
        TVirtualGUI gui;
        gui.mFile = GuiFileOf(value[i]);
        const uint32_t last = files.Size() - 1;
        for (uint32_t f = 0; f < last; ++f) {
            if (gui.mFiles.size() >= kMaxVirtualFiles) {
                VDL_NOTIFY(krt::dbg::LIB_GUI, "virtual GUI %u lists more than %u files; the rest are skipped", i / 2,
                           kMaxVirtualFiles);
                break;
            }
            gui.mFiles.push_back(GuiFileOf(files[f]));
        }
        // Owned by the list entry: copying the entry copies just the pointer, and DestroyScreens
        // deletes the query.
        gui.mQuery = new CGameDataQuery();
        if (mGameDataManager != nullptr) {
            mGameDataManager->CreateQuery(gui.mQuery, files[last]);
        }
        mVirtualGuis.push_back(gui);
    }
}

// Affects files resolved from now on; layouts already open stay as they are. An empty alternative
// switches the replacement off.
void CGuiSystem::SetAlternativeFolder(krt::io::CPath source, krt::io::CPath alternative) {
    mSourceFolder = source;
    mAlternativeFolder = alternative;
}

void CGuiSystem::KillLeaving() {
    for (TLayout& entry : mLeaving) DestroyLayout(entry);
    mLeaving.clear();
}

// Ends active and leaving layouts at once, without waiting for animations. The virtual GUI entries
// go too, so they must be parsed again before they can redirect files.
void CGuiSystem::DestroyScreens() {
    for (TLayout& entry : mActive) DestroyLayout(entry);
    mActive.clear();
    KillLeaving();
    mFocusedLayout = 0;
    for (TVirtualGUI& gui : mVirtualGuis) {
        delete gui.mQuery;  // tells its provider
    }
    mVirtualGuis.clear();
}

// The settings are stored so that LoadUI can apply them to layouts opened later. Leaving layouts
// keep their old configuration.
void CGuiSystem::Reconfigure(uint32_t width, uint32_t height, const std::vector<TStr>& names) {
    mConfigurationWidth = width;
    mConfigurationHeight = height;
    mConfigurationNames = names;
    for (TLayout& entry : mActive) {
        entry.mLayout->Reconfigure(width, height, names);
    }
}

// ---------------------------------------------------------------------------
// Input, focus and actions

bool CGuiSystem::OnInputEvent(krt::input::TInputEvent& event) {
    using namespace krt::input;
    if (event.GetType() == INPUT_EVENT_KEYBOARD) {
        // Keyboard input goes to the focused layout alone. This check covers an empty list and a
        // focus index of -1.
        if (mFocusedLayout < 0 || uint32_t(mFocusedLayout) >= mActive.size()) {
            return false;
        }
        CLayout* layout = mActive[size_t(mFocusedLayout)].mLayout;
        TKeyboardEvent& key = event.mKeyboard;
        bool handled;
        if (key.mKind == KEYBOARD_EVENT_PRESSED && key.mHandled == 0) {
            handled = layout->OnKeyPress(EKeyCode(key.mKeyCode));
        } else if (key.mKind == KEYBOARD_EVENT_CHAR && key.mHandled == 0) {
            handled = layout->OnChar(uint32_t(key.mKeyCode));
        } else {
            handled = layout->OnKeyRelease(EKeyCode(key.mKeyCode));
        }
        // The event is passed by reference, so the mark is visible to whoever handles it next.
        if (handled) key.mHandled = 1;
        return handled;
    }
    if (event.GetType() != INPUT_EVENT_MOUSE) {
        return false;
    }
    const TMouseEvent& mouse = event.mMouse;
    // Offers the mouse event from the top layout down until one handles it. The decrement inside
    // the condition lets the unsigned index reach 0 without wrapping.
    for (size_t n = mActive.size(); n-- > 0;) {
        CLayout* layout = mActive[n].mLayout;
        bool handled = false;
        switch (mouse.mKind) {
            case MOUSE_EVENT_DOWN: handled = layout->OnMousePress(mouse.mX, mouse.mY, 0); break;
            case MOUSE_EVENT_UP: handled = layout->OnMouseRelease(mouse.mX, mouse.mY); break;
            case MOUSE_EVENT_MOVE: handled = layout->OnMouseMove(mouse.mX, mouse.mY, mouse.mButtons != 0); break;
            default: return false;
        }
        if (!handled) {
            continue;
        }
        // The layout that handled the event takes focus, whichever mouse event it was, even a
        // move.
        if (int32_t(n) != mFocusedLayout) {
            if (mFocusedLayout >= 0 && uint32_t(mFocusedLayout) < mActive.size()) {
                mActive[size_t(mFocusedLayout)].mLayout->Blur();
            }
            mFocusedLayout = int32_t(n);
            layout->Focus();
        }
        return true;
    }
    return false;
}

// Looks upward from the focused layout for one with focusable elements. If there is none, focus
// stays where it is; the request is counted either way.
void CGuiSystem::LayoutFocusNext() {
    ++mFocusNextCount;
    for (int32_t i = mFocusedLayout + 1; i < int32_t(mActive.size()); ++i) {
        if (i >= 0 && mActive[size_t(i)].mLayout->HasFocusableElements()) {
            mActive[size_t(i)].mLayout->ReceiveElementFocus(false);
            mFocusedLayout = i;
            return;
        }
    }
}

void CGuiSystem::LayoutFocusBack() {
    ++mFocusBackCount;
    // The minimum keeps a stale focus index from starting beyond the last layout.
    for (int32_t i = std::min(mFocusedLayout, int32_t(mActive.size())) - 1; i >= 0; --i) {
        if (mActive[size_t(i)].mLayout->HasFocusableElements()) {
            mActive[size_t(i)].mLayout->ReceiveElementFocus(true);
            mFocusedLayout = i;
            return;
        }
    }
}

void CGuiSystem::RaiseAction(TStr action) {
    if (mStateManager != nullptr) {
        mStateManager->RaiseAction(action);
    }
    // Taking the count first means that listeners added during the loop wait for the next action.
    // The second bound covers a list that became shorter, as when a listener raises another action
    // and the cleanup below runs.
    const size_t count = mListeners.size();
    for (size_t i = 0; i < count && i < mListeners.size(); ++i) {
        if (!mListeners[i].mRemoved) {
            // Copied before the call, since a listener that registers another can make the vector
            // reallocate.
            const TActionListener listener = mListeners[i].mListener;
            listener(action);
        }
    }
    mListeners.erase(std::remove_if(mListeners.begin(), mListeners.end(), [](const TListener& l) { return l.mRemoved; }),
                     mListeners.end());
}

// Registering a known listener adds no second entry. It also clears the removal mark, so a
// listener removed and added again keeps its place.
void CGuiSystem::RegisterActionListener(TActionListener listener) {
    for (TListener& entry : mListeners) {
        if (entry.mListener == listener) {
            entry.mRemoved = false;
            return;
        }
    }
    mListeners.push_back(TListener{listener, false});
}

// Only marks the entry, because erasing here would shift the list while RaiseAction is walking it.
// RaiseAction erases marked entries when it ends.
void CGuiSystem::UnregisterActionListener(TActionListener listener) {
    for (TListener& entry : mListeners) {
        if (entry.mListener == listener) {
            entry.mRemoved = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Services

CCanvas* CGuiSystem::GetNewCanvas(IGuiLayer* layer, const GVec2<float>& origin, const GVec2<float>& clipMin,
                                  const GVec2<float>& clipMax) {
    CCanvas* canvas;
    if (!mFreeCanvases.empty()) {
        canvas = mFreeCanvases.back();
        mFreeCanvases.pop_back();
    } else {
        canvas = new CCanvas();
        ++mCanvasesMade;
    }
    canvas->Init(&mContext, layer, origin, clipMin, clipMax);
    mCanvases.push_back(canvas);
    return canvas;
}

// Nulls the caller's pointer. A canvas not in mCanvases is left alone, so freeing one twice does
// not put it on the free list twice.
void CGuiSystem::FreeCanvas(CCanvas*& canvas) {
    if (canvas == nullptr) {
        return;
    }
    auto found = std::find(mCanvases.begin(), mCanvases.end(), canvas);
    if (found != mCanvases.end()) {
        mCanvases.erase(found);
        // Destroying and rebuilding in place resets the canvas to its default state while keeping
        // its memory for GetNewCanvas.
        canvas->~CCanvas();
        ::new (canvas) CCanvas();
        mFreeCanvases.push_back(canvas);
    }
    canvas = nullptr;
}

// Searches from the top layout down, so the highest match wins when several layouts use a name.
// Leaving layouts are not searched.
CControl* CGuiSystem::FindControl(const TStr& name) const {
    for (size_t n = mActive.size(); n-- > 0;) {
        if (CControl* control = mActive[n].mLayout->FindControl(name)) {
            return control;
        }
    }
    return nullptr;
}

// Looks the provider up on first use and keeps it. While none is found, or the one found is not a
// CTranslate, the result is null and the next call tries again.
CTranslate* CGuiSystem::GetTranslations() const {
    if (mTranslations == nullptr && mGameDataManager != nullptr) {
        mTranslations = dynamic_cast<CTranslate*>(mGameDataManager->FindProvider(Key(gid_translate)));
    }
    return mTranslations;
}

}  // namespace gui
}  // namespace vdl
