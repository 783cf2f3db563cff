// The game's languages from "data/languages.bin": each language's name key,
// code, font family and legal pages. Loading hands every language's
// translation table to the translation service (the language number is the
// entry's index) and selects language 0. Also the list provider of the
// language menu (the names, translated on first use or by LockTranslations).
// The front end owns it and hands it to what reads it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/CFonts.h"
#include "VdlExt/gui/IListProvider.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace res {
class CResLock;
class CResManager;
}  // namespace res
namespace gui {
class CSettings;
class CTranslate;
}  // namespace gui
namespace GR4 {

class CLanguagesList : public gui::IListProvider {
public:
    using TText = krt::HashString<krt::CHStrMgrCS>;

    struct TEntry {
        TStr key;          // translation key of the language's name
        TText name;        // the name as last translated; empty until needed
        TText iso;         // the language code, compared case-sensitively
        TText termsUrl;
        TText licenceUrl;
        TText privacyUrl;
        int32_t fontClass = FONT_EUROPEAN;
    };

    // Element `index` (0 privacy, 1 terms, 2 licence) of the platform's legal
    // page list for the language code; null or "" when there is none. The
    // text may be overwritten by the next call.
    using TUrlReader = const char* (*)(const char* code, uint32_t index);

    // Stores both (neither owned) and loads the file. Without
    // a URL reader the legal pages stay empty.
    CLanguagesList(res::CResManager* resources, gui::CTranslate* translate, TUrlReader urls = nullptr);
    ~CLanguagesList() override;
    CLanguagesList(const CLanguagesList&) = delete;
    CLanguagesList& operator=(const CLanguagesList&) = delete;

    // Appends the languages of "data/languages.bin" (or of `file`); elements
    // without "key" or "iso" are skipped. A missing file or "languages" key
    // adds nothing. Language 0 is selected in every case.
    void LoadData();
    void LoadData(const resFileId& file);
    // The same from the root of a loaded file.
    void LoadLanguages(const res::CResLock& root);

    uint32_t GetCount() override { return uint32_t(mEntries.size()); }
    int32_t GetTimeStamp() override { return 0; }
    // The language's name: translated in the current language when not yet
    // translated, then kept. "" for an index out of range.
    const char* GetText(uint32_t index) override;
    // Translates every name anew in the current language.
    void LockTranslations();

    const std::vector<TEntry>& GetEntries() const { return mEntries; }
    // European for a number out of range.
    int32_t GetFontClass(uint32_t language) const;
    // The language to start in when the player has chosen none: the device's
    // language code as the platform gives it ("zh-Hans" becomes "zh", any
    // other code beginning with "zh" becomes "en", both ignoring case),
    // matched exactly against
    // the entries' codes; 0 when nothing matches.
    uint32_t FindStartLanguage(const char* deviceLanguage) const;

    // The front end's language operations, on the settings store:
    // LockLanguageSetting sets "language" to the current language number +
    // 0.5 and translates every name anew. ApplyLanguageSetting switches the
    // translation service by the real "language" (the slider rule), stores the
    // new language's code in "user_language_selected" and returns it; the
    // caller then reloads the fonts, logs, saves and raises its action. Null,
    // with nothing changed, without a translation service.
    void LockLanguageSetting(gui::CSettings& settings);
    const char* ApplyLanguageSetting(gui::CSettings& settings);

private:
    TText Url(const char* code, uint32_t index) const;

    res::CResManager* mResources;
    gui::CTranslate* mTranslate;
    TUrlReader mUrls;
    std::vector<TEntry> mEntries;
};

// The language's code; with `forNews` set, "en" for a language whose font
// family is not European (the news service serves European scripts only).
// "en" also without a list (null) or when the number is out of range.
const char* GetLanguage(const CLanguagesList* list, uint32_t language, bool forNews);

}  // namespace GR4
}  // namespace vdl
