#include "gui/CFontManager.h"

#include <algorithm>

#include "gui/guiGID.h"
#include "krt/dbg/Notify.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"

namespace vdl {
namespace gui {

namespace {

// First entry whose page is not below `page`.
template <class T, class F>
uint32_t FontLowerBound(const dtl::svector<T>& v, uint32_t page, F key) {
    uint32_t lo = 0, hi = v.size();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (key(v[mid]) < page) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

}  // namespace

CFontManager::CFontManager() : mResManager(nullptr), mClock(0), mMissingReported(0) {}

CFontManager::~CFontManager() { Done(); }

dtl::CRefPtr<CFont> CFontManager::LoadFont(const resFileId& file, bool& bound) const {
    bound = false;
    dtl::CRefPtr<CFont> font(new CFont());
    if (!font) return font;
    if (mResManager != nullptr) {
        const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, mResManager).Load();
        const res::CResLock lock(ref);
        bound = font->Init(lock);
    }
    return font;
}

bool CFontManager::AddFont(uint32_t id, resFileId file) {
    TFontPair* pair = const_cast<TFontPair*>(FindFontPair(id));
    if (pair == nullptr && mFonts.size() >= kMaxFonts) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "font id %u refused: %u fonts are registered already", id, kMaxFonts);
        return false;
    }
    bool bound = false;
    dtl::CRefPtr<CFont> font = LoadFont(file, bound);
    if (!bound) return false;
    if (pair != nullptr) {
        pair->mFont = font;
    } else {
        mFonts.push_back(TFontPair{id, font});
    }
    return true;
}

const CFontManager::TFontPair* CFontManager::FindFontPair(uint32_t id) const {
    for (const TFontPair& pair : mFonts) {
        if (pair.mId == id) return &pair;
    }
    return nullptr;
}

dtl::CRefPtr<CFont> CFontManager::GetFont(uint32_t id) const {
    const TFontPair* pair = FindFontPair(id);
    return pair != nullptr ? pair->mFont : dtl::CRefPtr<CFont>();
}

void CFontManager::ReportMissingFont(uint32_t id) {
    const uint32_t bit = id < 32 ? 1u << id : 0u;
    if (bit != 0 && (mMissingReported & bit) != 0) return;
    mMissingReported |= bit;
    VDL_NOTIFY(krt::dbg::LIB_GUI, "text asks for font id %u, which has no font: the text keeps its font", id);
}

dtl::CRefPtr<CFont> CFontManager::GetCharFont(uint32_t code) {
    const uint32_t page = (code >> 8) & 0xFFu;
    const int32_t now = mClock;
    mClock = int32_t(uint32_t(mClock) + 1u);  // wraps instead of overflowing
    const uint32_t at = FontLowerBound(mCache, page, [](const TPageFont& e) { return e.mPage; });
    if (at < mCache.size() && mCache[at].mPage == page) {
        mCache[at].mStamp = now;
        return mCache[at].mFont;
    }
    const uint32_t file = FontLowerBound(mPages, page, [](const TPageFile& e) { return e.mCodePage; });
    if (file < mPages.size() && mPages[file].mCodePage == page) {
        bool bound = false;  // a page whose file fails stays cached as an empty font
        TPageFont entry{page, LoadFont(mPages[file].mFile, bound), now};
        if (!entry.mFont) return entry.mFont;
        if (mCache.insert_array(mCache.begin() + at, 1, &entry) == nullptr) return entry.mFont;
        return entry.mFont;
    }
    if (code == 0x2019u) return GetCharFont(0x0027u);
    if (code == 0x30FBu) return GetCharFont(0x00B7u);
    return dtl::CRefPtr<CFont>();
}

void CFontManager::LoadMetaFont(resFileId file) {
    mPages.destroyall();
    mCache.destroyall();
    if (mResManager == nullptr) return;
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, mResManager).Load();
    const res::CResLock list = res::CResLock(ref)(Key(gid_metafont));
    const uint32_t n = list.IsOk() && list.Type() == res::eArray && list.GetCell()->IsPlainArray() ? list.Size() : 0u;
    mPages.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const res::CResLock entry = list[i];
        TPageFile page{entry(Key(gid_codepage)).AsUnsigned(0), entry(Key(gid_file)).AsFile(resFileId())};
        mPages.push_back(page);
    }
    if (mPages.size() > 1) {
        std::sort(mPages.begin(), mPages.end(),
                  [](const TPageFile& a, const TPageFile& b) { return a.mCodePage < b.mCodePage; });
    }
}

void CFontManager::ClearCache() {
    if (mResManager != nullptr) {
        while (mResManager->Garbage(-1) > 0) {
        }
    }
    while (mCache.size() > kCachedPages) {
        uint32_t oldest = 0;
        for (uint32_t i = 1; i < mCache.size(); ++i) {
            if (mCache[i].mStamp < mCache[oldest].mStamp) oldest = i;
        }
        mCache.erase(mCache.begin() + oldest);
    }
}

void CFontManager::Done() {
    mCache.destroyall();
    mPages.destroyall();
    mFonts.destroyall();
    mResManager = nullptr;
    mMissingReported = 0;
}

}  // namespace gui
}  // namespace vdl
