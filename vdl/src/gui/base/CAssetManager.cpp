/*
 * Turns a file reference into a drawable sprite. GetSprite first lets the current skin replace the
 * reference, then takes the first piece of its folder as an atlas name and the rest as the
 * sprite's name in that atlas. When no atlas yields a texture, the file itself is loaded as a
 * texture through mGfxManager. An atlas reads only its description in Load; its texture is fetched
 * by the first sprite request that needs it. Empty descriptors, not errors, tell callers that
 * nothing was found.
 */
#include "gui/CAssetManager.h"

#include <cstring>

#include "dtl/TBaseStrideIterator.h"
#include "dtl/any.h"
#include "gal/CTextureBase.h"
#include "gfx/CManager.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "krt/dbg/Notify.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"

namespace vdl {
namespace gui {

namespace {

// Length of the atlas name of a folder: up to its first separator, 0 when the
// folder has none or starts with one.
uint32_t AtlasNameLength(const char* folder) {
    // Either slash ends the name: "hud/icons" gives 3, while "hud" and "/hud" both give 0.
    const char* end = std::strpbrk(folder, "/\\");
    return end != nullptr ? uint32_t(end - folder) : 0u;
}

// The pixel generator: one opaque white RGBA8 texel.
struct TPixelLoader {
    bool Generate(gal::CResource* resource, const dtl::any&) const {
        if (resource == nullptr) return false;
        // Static, so the texel bytes stay in place however often the generator runs.
        static const uint8_t lWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        const dtl::TBaseStrideIterator data = dtl::TBaseStrideIterator::Of(lWhite, 4, 1);
        return static_cast<gal::CTextureBase*>(resource)->Init2D(
            1, 1, 1, gal::TResName("R8G8B8A8"), gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP,
            gal::WRAP_CLAMP, &data);
    }
};
// The reload callback is built from this object's address, so it has static lifetime and outlasts
// the call that creates the texture.
const TPixelLoader gPixelLoader = {};

}  // namespace

TStrId GetAtlasNameFromFileId(const resFileId& id) {
    const char* folder = id.mPath.GetText();
    const uint32_t length = AtlasNameLength(folder);
    return length != 0 ? TStrId(folder, length) : TStrId();
}

TStrId GetSpriteIdFromFileId(const resFileId& id) {
    const TStrId full = CSkin::FullName(id);
    // The 1 steps over the separator: for a full name "hud/icons/ok" the atlas name takes 3
    // characters, 4 are skipped and "icons/ok" is left.
    const uint32_t skip = AtlasNameLength(id.mPath.GetText()) + 1;
    const uint32_t length = uint32_t(std::strlen(full.GetText()));
    // The length test keeps the offset inside the text; a name with nothing after the skipped part
    // gives an empty id.
    return length > skip ? TStrId(full.GetText() + skip) : TStrId();
}

// Folder and name stay the same, so an atlas description and its texture are expected side by
// side, differing in extension.
resFileId GetTextureFilename(const resFileId& id) {
    resFileId texture;
    texture.mPath = id.mPath;
    texture.mName = id.mName;
    texture.mExt = TStrId("tex");
    return texture;
}

CAtlas::CAtlas(res::CResManager* resManager, gfx::CManager* gfxManager, const TStrId& name)
    : mName(name), mResManager(resManager), mGfxManager(gfxManager), mSizeX(0), mSizeY(0) {}

// The fetched texture is not copied: the new atlas starts without one and gets it by mTextureId in
// its first GetSprite.
CAtlas::CAtlas(const CAtlas& other)
    : mName(other.mName),
      mResManager(other.mResManager),
      mGfxManager(other.mGfxManager),
      mTextureId(other.mTextureId),
      mSizeX(other.mSizeX),
      mSizeY(other.mSizeY),
      mSprites(other.mSprites) {}

CAtlas& CAtlas::operator=(const CAtlas& other) {
    if (this != &other) {
        mName = other.mName;
        mResManager = other.mResManager;
        mGfxManager = other.mGfxManager;
        mTextureId = other.mTextureId;
        // The old texture belongs to the previous mTextureId; dropping it makes the next GetSprite
        // fetch the right one.
        mTexture = galTexture();
        mSizeX = other.mSizeX;
        mSizeY = other.mSizeY;
        mSprites = other.mSprites;
    }
    return *this;
}

bool CAtlas::Load(const resFileId& id) {
    if (mResManager == nullptr) return false;
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(id, mResManager).Load();
    const res::CResLock lock(ref);
    if (!LoadDesc(lock, id)) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "atlas %s: no atlas description in %s", mName.GetText(),
                   id.GetFullNameNoCopy());
        return false;
    }
    return true;
}

bool CAtlas::LoadDesc(const res::CResLock& root, const resFileId& id) {
    const res::CResLock sizeX = root.DictFind(TStrId("SizeX"));
    const res::CResLock sizeY = root.DictFind(TStrId("SizeY"));
    const res::CResLock elements = root.DictFind(TStrId("Elements"));
    // Checked before any member is written, so a rejected description leaves the atlas as it was.
    if (!sizeX.IsOk() || !sizeY.IsOk() || elements.Type() != res::eDict) return false;
    mSizeX = sizeX.AsInt(0);
    mSizeY = sizeY.AsInt(0);
    for (uint32_t i = 0; i < elements.Size(); ++i) {
        const TStrId name = elements.DictKey(i).AsStrId(TStrId());
        if (name.IsEmpty()) continue;
        const res::CResLock entry = elements.DictVal(i);
        // A missing or unreadable number becomes 0; the entry is still added.
        const TSpriteInfo info = {entry.DictFind(TStrId("X")).AsInt(0), entry.DictFind(TStrId("Y")).AsInt(0),
                                  entry.DictFind(TStrId("Width")).AsInt(0), entry.DictFind(TStrId("Height")).AsInt(0)};
        mSprites.insert({name, info});
    }
    mTextureId = GetTextureFilename(id);
    return true;
}

const CAtlas::TSpriteInfo* CAtlas::FindSprite(const TStrId& name) const {
    const auto* found = mSprites.find(name);
    return found != nullptr ? &found->second : nullptr;
}

gfxGuiSpriteDesc CAtlas::GetSprite(const TStrId& name) {
    const TSpriteInfo* info = FindSprite(name);
    if (info == nullptr) return gfxGuiSpriteDesc();
    // Fetched once and then kept. A failed fetch leaves mTexture empty, so the next request tries
    // again.
    if (!mTexture && mGfxManager != nullptr) mTexture = galTexture(mGfxManager->GetTexture(mTextureId).Get());
    if (!mTexture) return gfxGuiSpriteDesc();
    return gfxGuiSpriteDesc(mTexture, float(info->mX), float(info->mY), float(info->mWidth), float(info->mHeight));
}

CAssetManager::CAssetManager() : mCurrentSkin(0), mGfxManager(nullptr), mPixelTextureMade(false) {
    // A default skin fills index 0, which makes the initial mCurrentSkin valid and uses up one of
    // the kMaxSkins places.
    mSkins.push_back(CSkin());
}

bool CAssetManager::AddAtlas(const CAtlas& atlas) { return mAtlases.push_back(atlas) != nullptr; }

bool CAssetManager::AddSkin(const CSkin& skin) {
    if (mSkins.size() >= kMaxSkins || mSkins.push_back(skin) == nullptr) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "skin refused: %u skins are registered already", kMaxSkins);
        return false;
    }
    return true;
}

// A refused index leaves the current skin unchanged.
bool CAssetManager::SetCurrentSkin(int32_t index) {
    if (index < 0 || uint32_t(index) >= mSkins.size()) return false;
    mCurrentSkin = index;
    return true;
}

// A linear search in order of adding, so the first of two atlases with the same name wins.
CAtlas* CAssetManager::FindAtlas(const TStrId& name) {
    for (uint32_t i = 0; i < mAtlases.size(); ++i) {
        if (mAtlases[i].GetName() == name) return &mAtlases[i];
    }
    return nullptr;
}

gfxGuiSpriteDesc CAssetManager::GetSprite(const resFileId& requested) {
    if (CSkin::FullName(requested).IsEmpty()) return gfxGuiSpriteDesc();
    resFileId id = requested;
    if (mSkins.size() != 0 && mCurrentSkin >= 0 && uint32_t(mCurrentSkin) < mSkins.size())
        id = mSkins[uint32_t(mCurrentSkin)].GetSource(id);
    gfxGuiSpriteDesc result;
    if (CAtlas* atlas = FindAtlas(GetAtlasNameFromFileId(id))) {
        const TStrId sprite = GetSpriteIdFromFileId(id);
        if (atlas->HasSprite(sprite)) result = atlas->GetSprite(sprite);
    }
    // Reached for an unknown atlas, an unknown sprite and an atlas whose texture could not be
    // fetched alike; the id is the one the skin has already replaced.
    if (!result.mTexture) result = LoadFromFileSystem(id);
    return result;
}

gfxGuiSpriteDesc CAssetManager::LoadFromFileSystem(const resFileId& id) {
    if (mGfxManager == nullptr) return gfxGuiSpriteDesc();
    const galTexture texture(mGfxManager->GetTexture(id).Get());
    return texture ? gfxGuiSpriteDesc(texture) : gfxGuiSpriteDesc();
}

galTexture CAssetManager::GetPixelTexture(CContext* context) {
    if (!mPixelTextureMade) {
        // Set before the attempt, so creation is tried once only; the first call has to bring a
        // context, as later ones just return what that call left.
        mPixelTextureMade = true;
        if (context != nullptr)
            mPixelTexture = context->CreateTexture(gal::TReloadFn(&gPixelLoader, &TPixelLoader::Generate), dtl::any());
    }
    return mPixelTexture;
}

}  // namespace gui
}  // namespace vdl
