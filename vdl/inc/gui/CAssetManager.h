// Pictures of the GUI by file id: skin aliases first, then the sprite atlas
// named after the id's top folder, else the whole texture of the file through
// the graphics manager's texture cache; and the 1 x 1 white texture of filled
// rectangles. Atlas descriptions may come from user-writable packages: the
// reader takes any dictionary. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/fvector.h"
#include "dtl/map.h"
#include "dtl/svector.h"
#include "gal/galHandles.h"
#include "gui/CSkin.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
class gfxGuiSpriteDesc;
namespace gfx {
class CManager;
}
namespace res {
class CResLock;
class CResManager;
}  // namespace res
namespace gui {

struct CContext;

using TStrId = krt::HashString<krt::CHStrMgrNS>;

// The id's folder up to its first '/' or '\'; empty when the folder is empty,
// has no separator or starts with one.
TStrId GetAtlasNameFromFileId(const resFileId& id);
// The id's full name without the atlas name and the separator after it.
TStrId GetSpriteIdFromFileId(const resFileId& id);
// Same folder and name, extension "tex", no file-system id yet.
resFileId GetTextureFilename(const resFileId& id);

// One texture holding many sprites, each a named pixel rectangle. The
// texture loads on the first sprite request; a copy starts without it.
class CAtlas {
public:
    struct TSpriteInfo {
        int32_t mX, mY, mWidth, mHeight;  // pixels, top-left corner first
    };

    CAtlas(res::CResManager* resManager, gfx::CManager* gfxManager, const TStrId& name);
    CAtlas(const CAtlas& other);
    CAtlas& operator=(const CAtlas& other);
    ~CAtlas() = default;

    // Reads the description file `id` through the resource manager; false when
    // it cannot be had or is not a description (the atlas is then unchanged).
    bool Load(const resFileId& id);
    // Reads a description: "SizeX", "SizeY" and the "Elements" dictionary of
    // sprites, each with "X", "Y", "Width" and "Height"; a repeated name keeps
    // its first rectangle, an entry whose key is no identifier is skipped.
    // False (nothing changed) without the three keys or when "Elements" is no
    // dictionary. The texture becomes GetTextureFilename(id).
    bool LoadDesc(const res::CResLock& root, const resFileId& id);

    bool HasSprite(const TStrId& name) const { return mSprites.find(name) != nullptr; }
    const TSpriteInfo* FindSprite(const TStrId& name) const;
    // The sprite's rectangle of the atlas texture; the empty description when
    // the atlas has no such sprite.
    gfxGuiSpriteDesc GetSprite(const TStrId& name);

    const TStrId& GetName() const { return mName; }
    const resFileId& GetTextureId() const { return mTextureId; }
    const galTexture& GetTexture() const { return mTexture; }
    int32_t GetSizeX() const { return mSizeX; }
    int32_t GetSizeY() const { return mSizeY; }
    uint32_t GetSpriteCount() const { return mSprites.size(); }

private:
    TStrId mName;
    res::CResManager* mResManager;
    gfx::CManager* mGfxManager;
    resFileId mTextureId;
    galTexture mTexture;
    int32_t mSizeX;
    int32_t mSizeY;
    dtl::map<TStrId, TSpriteInfo> mSprites;
};

class CAssetManager {
public:
    static constexpr uint32_t kMaxSkins = 4;

    // One default skin (no aliases), the current one; no atlas.
    CAssetManager();
    CAssetManager(const CAssetManager&) = delete;
    CAssetManager& operator=(const CAssetManager&) = delete;

    void SetGfxManager(gfx::CManager* manager) { mGfxManager = manager; }
    gfx::CManager* GetGfxManager() const { return mGfxManager; }

    bool AddAtlas(const CAtlas& atlas);
    // False (reported) beyond the fourth skin.
    bool AddSkin(const CSkin& skin);
    // The first atlas of that name, or null.
    CAtlas* FindAtlas(const TStrId& name);
    // The skin that resolves aliases; false (unchanged) for an index with no skin.
    bool SetCurrentSkin(int32_t index);
    int32_t GetCurrentSkin() const { return mCurrentSkin; }
    uint32_t GetSkinCount() const { return mSkins.size(); }
    uint32_t GetAtlasCount() const { return mAtlases.size(); }

    // The picture of `id`: the current skin's source for it, then its atlas's
    // sprite, else the whole texture of the file. Empty for an empty id or a
    // file nobody can supply.
    gfxGuiSpriteDesc GetSprite(const resFileId& id);
    // The whole texture of the file, without skin or atlas.
    gfxGuiSpriteDesc LoadFromFileSystem(const resFileId& id);
    // The 1 x 1 opaque white texture, made through the context on the first
    // call only; every call returns the same texture (empty when that failed).
    galTexture GetPixelTexture(CContext* context);

private:
    dtl::fvector<CSkin, kMaxSkins> mSkins;
    int32_t mCurrentSkin;
    dtl::svector<CAtlas> mAtlases;
    gfx::CManager* mGfxManager;
    galTexture mPixelTexture;
    bool mPixelTextureMade;
};

}  // namespace gui
}  // namespace vdl
