// The GUI's fonts: fonts registered under small numeric ids (at most 10), and
// meta-fonts, a table of font files by 256-code-point page whose fonts are
// loaded on first use into a small cache trimmed by ClearCache. Fonts handed
// out are counted references: a font replaced or dropped here lives on while
// a text holds it. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/fvector.h"
#include "dtl/svector.h"
#include "gui/CFont.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResManager;
}
namespace gui {

class CFontManager {
public:
    static constexpr uint32_t kMaxFonts = 10;
    // Page fonts kept by ClearCache.
    static constexpr uint32_t kCachedPages = 14;

    struct TFontPair {
        uint32_t mId;
        dtl::CRefPtr<CFont> mFont;
    };
    struct TPageFile {
        uint32_t mCodePage;  // high byte of the code points the page serves
        resFileId mFile;
    };
    struct TPageFont {
        uint32_t mPage;
        dtl::CRefPtr<CFont> mFont;
        int32_t mStamp;  // use clock at the last use
    };

    CFontManager();
    ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // Not owned; every font file is loaded through it.
    void SetResManager(res::CResManager* manager) { mResManager = manager; }
    res::CResManager* GetResManager() const { return mResManager; }

    // Loads `file` and registers it under `id`, replacing the id's font. False
    // (the id keeps its font) when the file does not load or bind, or when
    // `id` would be an eleventh id (reported).
    bool AddFont(uint32_t id, resFileId file);
    const TFontPair* FindFontPair(uint32_t id) const;
    dtl::CRefPtr<CFont> GetFont(uint32_t id) const;
    // Reports, once per id until Done, that a text asked for an id that has
    // no font.
    void ReportMissingFont(uint32_t id);

    // The font of the code point's page (bits 8 to 15), loaded on first use;
    // U+2019 and U+30FB fall back to the pages of U+0027 and U+00B7. Null
    // without such a page. The font need not hold the character.
    dtl::CRefPtr<CFont> GetCharFont(uint32_t code);
    // Replaces the page table with the "metafont" list of `file` and empties
    // the page-font cache. A missing file or list leaves both empty.
    void LoadMetaFont(resFileId file);
    // Collects unused resources, then trims the cache to kCachedPages page
    // fonts, least recently used first (the lowest page on a tie).
    void ClearCache();
    // Drops every font and table and forgets the resource manager.
    void Done();

    uint32_t GetFontCount() const { return mFonts.size(); }
    const dtl::svector<TPageFile>& GetPageTable() const { return mPages; }
    const dtl::svector<TPageFont>& GetPageCache() const { return mCache; }

private:
    dtl::CRefPtr<CFont> LoadFont(const resFileId& file, bool& bound) const;

    res::CResManager* mResManager;
    dtl::fvector<TFontPair, kMaxFonts> mFonts;
    dtl::svector<TPageFile> mPages;
    dtl::svector<TPageFont> mCache;
    int32_t mClock;
    uint32_t mMissingReported;  // bit n: id n was reported missing (ids 0 to 31)
};

}  // namespace gui
}  // namespace vdl
