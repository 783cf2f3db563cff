// The HUD's sprite registry.
#include "scene/CHUDSprites.h"

#include <algorithm>

#include "utils/DataReaders.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/CAssetManager.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "krt/strings/HashString.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {
namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

// A pivot of an entry: a number, or a word for the middle ("center") or an
// end of the side `size` long; another word keeps the current one.
float Pivot(const res::CResLock& node, float current, float size, const char* low, const char* high) {
    // Only an unknown word keeps the current pivot; a node that is no id is read as a number, with
    // 0 as the fallback.
    if (node.Type() != res::eId) return ReadFiniteReal(node, 0.0f);
    const TName word = node.AsStrId(TName());
    // On a side 64 long, "center" gives 32, the low word 0 and the high word 64.
    if (word == TName("center")) return size * 0.5f;
    if (word == TName(low)) return 0.0f;
    if (word == TName(high)) return size;
    return current;
}

}  // namespace

gui::CAssetManager* CHUDSprites::Assets() const {
    return mContext != nullptr && mContext->mGuiSystem != nullptr ? mContext->mGuiSystem->GetAssetManager() : nullptr;
}

// Every id given out before is void afterwards. The frame counter, the context and the tablet flag
// stay.
void CHUDSprites::Clear() {
    mSprites.clear();
    mFreeSpriteIds.clear();
    mUnlockedSprites.clear();
    mLoadedUnlocked = 0;
}

// Each fixed sprite keeps the id of its place: entries that share a file get
// entries of their own, and one that cannot be read leaves an empty entry.
void CHUDSprites::RegisterFixed(const res::CResLock& entry) {
    // The size before the call is the id this sprite must get. With the flag set, Register neither
    // shares an entry nor takes a freed id, so a success can only append.
    const size_t before = mSprites.size();
    mRegisteringFixed = true;
    const int32_t id = Register(entry, true);
    mRegisteringFixed = false;
    if (id < 0 || mSprites.size() == before) {
        // A failure at place 7 leaves an empty entry 7, so the next sprite still gets 8. Having no
        // file, the empty entry is never loaded or shared.
        mSprites.resize(before);
        mSprites.emplace_back();
        mUnlockedSprites.erase(std::remove(mUnlockedSprites.begin(), mUnlockedSprites.end(), uint32_t(before)),
                               mUnlockedSprites.end());
    }
}

// May grow mSprites and so move its entries: references to a TSprite taken before this call must
// not be used after it.
int32_t CHUDSprites::NewId() {
    if (!mFreeSpriteIds.empty() && !mRegisteringFixed) {
        const uint32_t id = mFreeSpriteIds.back();
        mFreeSpriteIds.pop_back();
        return int32_t(id);
    }
    if (mSprites.size() >= size_t(kMaxSprites)) {
        return -1;
    }
    mSprites.emplace_back();
    return int32_t(mSprites.size() - 1);
}

int32_t CHUDSprites::Register(const resFileId& file, bool locked, bool doubleResolution) {
    if (file.IsEmpty() || !IsSafeContentReference(file)) {
        return -1;
    }
    if (!mRegisteringFixed) {
        for (size_t i = 0; i < mSprites.size(); ++i) {
            TSprite& sprite = mSprites[i];
            // Freed entries have no references and are passed over. The resolution is not
            // compared, so a match keeps the size its first registration gave it.
            if (sprite.mReferences > 0 && sprite.mFile == file && sprite.mLocked == locked) {
                ++sprite.mReferences;
                return int32_t(i);
            }
        }
    }
    gui::CAssetManager* assets = Assets();
    if (assets == nullptr) {
        return -1;
    }
    // The picture is fetched before an id is taken, so a missing one uses up no entry.
    gfxGuiSpriteDesc desc = assets->GetSprite(file);
    if (!desc.mTexture) {
        return -1;
    }
    // A double picture of 128 by 64 is described as 64 by 32, the size it is drawn at.
    if (doubleResolution) {
        desc.mWidth *= 0.5f;
        desc.mHeight *= 0.5f;
    }
    const int32_t id = NewId();
    if (id < 0) {
        return -1;
    }
    TSprite& sprite = mSprites[size_t(id)];
    sprite.mDesc = desc;
    sprite.mFile = file;
    sprite.mLocked = locked;
    sprite.mLastDrawn = mFrame;
    sprite.mReferences = 1;
    sprite.mDoubleResolution = doubleResolution;
    if (!locked) {
        mUnlockedSprites.push_back(uint32_t(id));
        // With 8 unlocked textures loaded, a ninth sprite is still registered, but its texture is
        // dropped at once and the count returns to 8. Its size and pivot stay for the later Load.
        if (++mLoadedUnlocked > mMaxLoadedUnlocked) {
            sprite.mDesc.mTexture = galTexture();
            --mLoadedUnlocked;
        }
    }
    return id;
}

int32_t CHUDSprites::Register(const res::CResLock& entry, bool locked) {
    if (entry.Type() != res::eDict) {
        return Register(ReadContentReference(entry), locked, false);
    }
    // The caller's lock is only the default; the entry's own "locked" overrides it.
    locked = ReadBool(entry(TName("locked")), locked);
    int32_t id = -1;
    bool doubleResolution = false;
    // Tried in order: the double file, the tablet file, the plain one. Each failure falls through
    // to the next, and doubleResolution stays set only if the double file was registered.
    if (sal::ReferenceResolution::mDoubleResolutionSprites) {
        id = Register(ReadContentReference(entry(TName("file2x"))), locked, true);
        doubleResolution = id >= 0;
    }
    if (id < 0 && mTabletSprites) {
        id = Register(ReadContentReference(entry(TName("file_ipad"))), locked, false);
    }
    if (id < 0) {
        id = Register(ReadContentReference(entry(TName("file"))), locked, false);
    }
    if (id < 0) {
        return -1;
    }
    TSprite& sprite = mSprites[size_t(id)];
    gfxGuiSpriteDesc& desc = sprite.mDesc;
    desc.mPivotX = Pivot(entry(TName("CenterX")), desc.mPivotX, desc.mWidth, "left", "right");
    desc.mPivotY = Pivot(entry(TName("CenterY")), desc.mPivotY, desc.mHeight, "top", "bottom");
    const float scale = doubleResolution ? 2.0f : 1.0f;
    if (entry(TName("height")).IsOk()) {
        // Dividing the fallback by the scale cancels the multiplication after it: 64 / 2 * 2
        // leaves 64 when the value cannot be read.
        desc.mHeight = ReadNonNegativeReal(entry(TName("height")), desc.mHeight / scale) * scale;
    }
    if (entry(TName("width")).IsOk()) {
        desc.mWidth = ReadNonNegativeReal(entry(TName("width")), desc.mWidth / scale) * scale;
    }
    // Rebuilt so that the texture coordinates match the size just read. An entry registered
    // without its texture is skipped here; Load does the same from the kept size.
    if (!doubleResolution && desc.mTexture) {
        desc = gfxGuiSpriteDesc(desc.mTexture, 0.0f, 0.0f, desc.mWidth, desc.mHeight, desc.mPivotX, desc.mPivotY);
    }
    return id;
}

void CHUDSprites::Load(int32_t id) {
    if (id < 0 || size_t(id) >= mSprites.size()) {
        return;
    }
    TSprite& sprite = mSprites[size_t(id)];
    // Freed and empty fixed entries stop here, as do those already loaded.
    if (sprite.mDesc.mTexture || sprite.mFile.IsEmpty() || sprite.mReferences <= 0) {
        return;
    }
    // Makes room before loading. Locked sprites are not in the list, so they are never released.
    // With draw stamps 10, 7 and 7 the first 7 goes, since only a smaller stamp replaces the one
    // found.
    if (mLoadedUnlocked >= mMaxLoadedUnlocked) {
        TSprite* oldest = nullptr;
        for (const uint32_t unlocked : mUnlockedSprites) {
            TSprite& candidate = mSprites[unlocked];
            if (candidate.mDesc.mTexture && (oldest == nullptr || candidate.mLastDrawn < oldest->mLastDrawn)) {
                oldest = &candidate;
            }
        }
        if (oldest != nullptr) {
            oldest->mDesc.mTexture = galTexture();
            --mLoadedUnlocked;
        }
    }
    gui::CAssetManager* assets = Assets();
    const gfxGuiSpriteDesc loaded = assets != nullptr ? assets->GetSprite(sprite.mFile) : gfxGuiSpriteDesc();
    if (!loaded.mTexture) {
        return;
    }
    // A double sprite keeps its halved size and its coordinates and takes only the texture;
    // another is rebuilt from its old size and pivot, so what the resource entry set survives the
    // reload.
    if (sprite.mDoubleResolution) {
        sprite.mDesc.mTexture = loaded.mTexture;
    } else {
        const gfxGuiSpriteDesc& old = sprite.mDesc;
        sprite.mDesc = gfxGuiSpriteDesc(loaded.mTexture, 0.0f, 0.0f, old.mWidth, old.mHeight, old.mPivotX, old.mPivotY);
    }
    ++mLoadedUnlocked;
}

// Whatever the load state: an entry evicted from the loaded set still frees
// its id and its registration.
void CHUDSprites::Unregister(int32_t id) {
    // An entry without references is already free; letting it through would put its id on the free
    // list twice and give two sprites the same entry.
    if (id < 0 || size_t(id) >= mSprites.size() || mSprites[size_t(id)].mReferences <= 0) {
        return;
    }
    TSprite& sprite = mSprites[size_t(id)];
    if (--sprite.mReferences > 0) {
        return;
    }
    // Must be read before the description is reset, or the loaded count would never go down.
    const bool loaded = bool(sprite.mDesc.mTexture);
    sprite.mDesc = gfxGuiSpriteDesc();
    sprite.mFile = resFileId();
    if (!sprite.mLocked) {
        if (loaded) {
            --mLoadedUnlocked;
        }
        const auto at = std::find(mUnlockedSprites.begin(), mUnlockedSprites.end(), uint32_t(id));
        if (at != mUnlockedSprites.end()) {
            mUnlockedSprites.erase(at);
        }
    }
    // The entry stays in the vector, so the other ids keep their places.
    mFreeSpriteIds.push_back(uint32_t(id));
}

void CHUDSprites::PrepareForDraw(int32_t id) {
    if (id < 0 || size_t(id) >= mSprites.size()) {
        return;
    }
    if (!mSprites[size_t(id)].mDesc.mTexture) {
        Load(id);
    }
    // Stamped even if the load failed; the stamp is what Load compares when it picks a texture to
    // release.
    mSprites[size_t(id)].mLastDrawn = mFrame;
}

// Returns a copy and loads nothing: an unlocked sprite may come back without a texture unless
// PrepareForDraw ran first.
gfxGuiSpriteDesc CHUDSprites::Desc(int32_t id) const {
    return id >= 0 && size_t(id) < mSprites.size() ? mSprites[size_t(id)].mDesc : gfxGuiSpriteDesc();
}

}  // namespace GR4
}  // namespace vdl
