// The HUD's sprite registry: the fixed sprites of the HUD resource in their
// places, then the ones the level's weapons, vehicles and effects register
// by file. Entries are shared by file and lock, counted, and their ids
// reused once free; at most kMaxSprites entries (a registration past it
// gives -1). Unlocked entries are loaded on demand: at most a few textures
// at once, the one drawn longest ago released to load another.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {
class CAssetManager;
struct CContext;
}  // namespace gui
namespace GR4 {

class CHUDSprites {
public:
    static constexpr int32_t kMaxSprites = 1024;

    struct TSprite {
        gfxGuiSpriteDesc mDesc;
        resFileId mFile;
        bool mLocked = true;
        uint32_t mLastDrawn = 0;
        int32_t mReferences = 1;
        bool mDoubleResolution = false;
    };

    // The context whose asset manager the textures come from (none: nothing
    // registers or loads) and whether an entry's "file_ipad" form is tried.
    void SetContext(gui::CContext* context) { mContext = context; }
    void SetTabletSprites(bool tablet) { mTabletSprites = tablet; }

    // Drops every entry.
    void Clear();
    // The next fixed sprite: like the resource-entry registration, but never
    // shared, and kept (empty) when it fails, so that each keeps its id.
    void RegisterFixed(const res::CResLock& entry);
    int32_t Register(const resFileId& file, bool locked, bool doubleResolution);
    // A file reference or a dictionary of the forms ("file", "file2x",
    // "file_ipad"), the lock, the pivot and the size.
    int32_t Register(const res::CResLock& entry, bool locked);
    void Load(int32_t id);
    void Unregister(int32_t id);
    // What a draw of the sprite does first: loads it when unloaded and
    // stamps it with the frame counter.
    void PrepareForDraw(int32_t id);
    // The entry's description, an empty one for an id outside the registry.
    gfxGuiSpriteDesc Desc(int32_t id) const;
    // One drawn frame more (the draw stamps' clock).
    void NextFrame() { ++mFrame; }

    std::vector<TSprite> mSprites;
    std::vector<uint32_t> mFreeSpriteIds;
    std::vector<uint32_t> mUnlockedSprites;
    int32_t mLoadedUnlocked = 0;
    uint32_t mFrame = 0;

private:
    int32_t NewId();
    gui::CAssetManager* Assets() const;

    gui::CContext* mContext = nullptr;
    bool mTabletSprites = false;
    // The unlocked textures kept loaded at most.
    int32_t mMaxLoadedUnlocked = 8;
    // While set, the file registration makes a new entry for every call.
    bool mRegisteringFixed = false;
};

}  // namespace GR4
}  // namespace vdl
