// The inspectors of frames, visuals and scene animations: they show their
// subject's state in windows of the debug desktop (krtDebugDesktop), which a
// host must draw and feed for any of it to show. The scene graph's hooks make
// and drop them: a frame holds one reference on its CFrameDbgInfo and owns its
// CFrameDbgInspector; a scene animation owns its CAnimDbgInfo.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/delegate.h"
#include "dtl/svector.h"
#include "krt/dbg/krtDebugDesktop.h"
#include "krt/ptable/CPropTable.h"
#include "krt/strings/HashString.h"

namespace vdl {

class gfxScnFrame;
namespace krt {
namespace io {
class CFileId;
}
}  // namespace krt

namespace anm {
class CAnimState;
}

namespace gfx {

class CScnFrame;
class CScnAnim;
class CScnObj;
class CVisual;

// Describes what a scene animation plays as table entries (file, duration,
// sample, sample count, speed, loop, smooth) and loads another file onto it.
class CAnimDbgInfo {
public:
    CAnimDbgInfo();
    ~CAnimDbgInfo() { End(); }
    void Init(CScnAnim* anim) { mAnim = anim; }
    void End() { mAnim = nullptr; }
    CScnAnim* GetAnim() const { return mAnim; }

    // Adds or updates the entries (empty values while nothing plays); the
    // group tags carry the source file's name and full name.
    void ExportAnimation(CPropTable& table);
    // Refreshes the values at the exported indices while something plays.
    void SyncAnimation(CPropTable& table);
    // Plays the file from time 0 at speed 1, looping, unsmoothed.
    void SetAnimation(const krt::io::CFileId& file);
    // The sample shown for a state: its progress times the sample count
    // (n + 1 at the end time); 0 for an animation of one sample.
    static unsigned int CurrentSample(const anm::CAnimState& state);

    enum ESlot { SLOT_BEGIN, SLOT_DURATION, SLOT_SAMPLE, SLOT_SAMPLES, SLOT_SPEED, SLOT_LOOP, SLOT_SMOOTH, SLOT_END,
                 SLOT_COUNT };

private:
    CScnAnim* mAnim;
    int mEntries[SLOT_COUNT];
};

// Shows one visual's own exported state (CVisual::ExportDbgInfo and
// SyncDbgInfo) in a tweak panel.
class CVisualDbgInfo : public dtl::CRefCount {
public:
    CVisualDbgInfo(const krt::HashString<krt::CHStrMgrNS>& name, CVisual* visual);
    // Closes the panel without calling back.
    ~CVisualDbgInfo() override;

    // Opens the panel; nothing while it is open or without a visual.
    void Show();
    bool ExportTweaks(CPropTable& table);
    bool SyncTweaks(CPropTable& table);
    void OnClose(krtDebugWidget widget);
    void DestroyTweakPanel();

    const krt::HashString<krt::CHStrMgrNS>& GetName() const { return mName; }
    CVisual* GetVisual() const { return mVisual; }
    const krtDebugWidget& GetPanel() const { return mPanel; }
    CPropTable& GetTable() { return mTable; }

private:
    CVisual* mVisual;
    krt::HashString<krt::CHStrMgrNS> mName;
    krtDebugWidget mPanel;
    CPropTable mTable;
};

// Shows one frame in a tweak panel: position, rotation, scale and animable
// flag (live; edits are overwritten), and for an object its visibility,
// shadow and culling flags and its layer, whose edits apply to the object
// and every object below it. Foot buttons open the visuals' inspectors and
// run actions attached by name.
class CFrameDbgInfo : public dtl::CRefCount {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TAction = dtl::delegate<void(gfxScnFrame&)>;

    enum ESlot { SLOT_POSITION, SLOT_ROTATION, SLOT_SCALE, SLOT_ANIMABLE, SLOT_VISIBLE, SLOT_CASTER, SLOT_RECEIVER,
                 SLOT_CULLABLE, SLOT_LAYER, SLOT_COUNT };

    CFrameDbgInfo();
    ~CFrameDbgInfo() override;

    // Starts on the frame (null only resets): exports the table and opens the panel.
    void Init(CScnFrame* frame);
    // Forgets the frame and closes the windows without calling back.
    void End();
    CScnFrame* GetFrame() const { return mFrame; }

    bool ExportTweaks(CPropTable& table);
    void ExportFrame(CScnFrame* frame, CPropTable& table);
    void ExportObject(CScnObj* object, CPropTable& table);
    // The panel's change handler.
    bool SyncTweaks(CPropTable& table);
    void SyncFrame(CScnFrame* frame, CPropTable& table);
    void SyncObject(CScnObj* object, CPropTable& table);
    bool CanPlayAnimation() const;
    // The inspectors of the frame's hierarchy and property animations, or
    // null. An object without a controller gets a default one; one with a
    // controller of another kind gets it replaced only with `create`.
    CAnimDbgInfo* GetHierarchyAnim(bool create);
    CAnimDbgInfo* GetPropAnim();

    // A second button of the same name replaces the action only.
    void AddButton(const TName& name, const TAction& action);
    void RemoveButton(const TAction& action);
    void RemoveButtonByName(const TName& name);
    void OnCustomButton(void* key);
    // Loads the file the open-file dialog chooses (it never chooses one on
    // this platform) onto the frame's animations, then RebuildTable.
    void OnSetAnimation(void* unused);
    void OnShowVisuals(void* unused);
    void OnShowVisual(void* index);
    void OnClose(krtDebugWidget widget);
    // Rebuilds the table and re-creates an open panel on it (the panel's rows
    // point into the table's entries).
    void RebuildTable();
    void DestroyTweakPanel();

    const krtDebugWidget& GetPanel() const { return mPanel; }
    const krtDebugWidget& GetVisualSelector() const { return mVisualSelector; }
    CPropTable& GetTable() { return mTable; }
    int GetEntry(ESlot slot) const { return mEntries[slot]; }
    CVisualDbgInfo* GetVisualInfo(uint32_t index) const;

private:
    struct TButton {
        uintptr_t mKey = 0;
        TName mName;
        TAction mAction;
    };
    struct TVisualEntry {
        TName mName;
        CVisual* mVisual = nullptr;  // one reference held
        CVisualDbgInfo* mInfo = nullptr;  // one reference held, null until shown
    };
    static uintptr_t KeyOf(const TName& name);
    // The hierarchy animation GetHierarchyAnim inspects.
    CScnAnim* HierarchyAnim(bool create) const;
    uint32_t FindCustomButton(uintptr_t key) const;
    void OpenPanel();
    void ReleaseVisuals();

    CScnFrame* mFrame = nullptr;
    krtDebugWidget mPanel;
    krtDebugWidget mVisualSelector;
    CPropTable mTable;
    int mEntries[SLOT_COUNT];
    dtl::svector<TButton> mButtons;
    dtl::svector<TVisualEntry> mVisuals;
};

// A frame and everything below it in a tree window; each node's ">" opens a
// hierarchy inspector rooted there and "+" that frame's inspector panel.
class CFrameDbgInspector {
public:
    CFrameDbgInspector() = default;
    ~CFrameDbgInspector() { End(); }

    void Init(CScnFrame* frame);
    // Rebuilds the window and the tree from the current hierarchy.
    void Update();
    void End();
    void OnOpen(void* userData);
    void OnInfo(void* userData);
    void OnClose(krtDebugWidget widget);
    CScnFrame* GetFrame() const { return mFrame; }
    const krtDebugWidget& GetWindow() const { return mWindow; }
    // The frames below the root in tree order (a node's user data is its index).
    uint32_t GetListedCount() const { return mListed.size(); }
    CScnFrame* GetListed(uint32_t index) const { return index < mListed.size() ? mListed[index] : nullptr; }

private:
    void FillTreeView(CScnFrame* frame, uint32_t parent, unsigned depth);
    void CloseWindow();
    void ReleaseListed();

    CScnFrame* mFrame = nullptr;
    krtDebugWidget mWindow;
    dtl::svector<CScnFrame*> mListed;  // one reference held on each
};

}  // namespace gfx

// Counted handle of a frame's inspector; empty for none.
class gfxFrameDbgInfo {
public:
    gfxFrameDbgInfo() = default;
    explicit gfxFrameDbgInfo(gfx::CFrameDbgInfo* info) : mInfo(info) {}
    gfx::CFrameDbgInfo* Get() const { return mInfo.Get(); }
    bool IsEmpty() const { return mInfo.Get() == nullptr; }
    void AddButton(const gfx::CFrameDbgInfo::TName& name, const gfx::CFrameDbgInfo::TAction& action) {
        if (mInfo.Get() != nullptr) mInfo.Get()->AddButton(name, action);
    }
    void RemoveButton(const gfx::CFrameDbgInfo::TAction& action) {
        if (mInfo.Get() != nullptr) mInfo.Get()->RemoveButton(action);
    }
    void RemoveButtonByName(const gfx::CFrameDbgInfo::TName& name) {
        if (mInfo.Get() != nullptr) mInfo.Get()->RemoveButtonByName(name);
    }

private:
    dtl::CRefPtr<gfx::CFrameDbgInfo> mInfo;
};

}  // namespace vdl
