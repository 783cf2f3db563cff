/*
 * Builds the language entries from a resource file, registers a translation table for each, and
 * carries the chosen language between the translation service and the settings store. An entry's
 * index is its language number in the service too, so entries are only appended, never reordered.
 * Translated names are cached in the entries and stay in the old language after a switch until
 * LockTranslations renews them. Without a translation service the entries still load, but
 * untranslated names stay empty and the settings operations do nothing.
 */
#include "data/CLanguagesList.h"

#include <cstring>

#include "ids/GIDs.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "gui/guiGID.h"
#include "sal/libc/libc.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {


namespace {

// The code of the language the player chose; empty until one is chosen.
TGID gid_user_language_selected("user_language_selected");

// The comparison is exact, and any other text, including the "" of a missing font cell, counts as
// European.
int32_t FontClassOf(const char* font) {
    if (std::strcmp(font, "chinese") == 0) return FONT_CHINESE;
    if (std::strcmp(font, "korean") == 0) return FONT_KOREAN;
    if (std::strcmp(font, "japanese") == 0) return FONT_JAPANESE;
    return FONT_EUROPEAN;
}

// Text of a string or identifier cell; "" for anything else.
const char* TextOf(const res::CResLock& lock) {
    // The type is checked first and null is mapped to "", so callers can dereference the result or
    // pass it to strcmp without a test.
    if (lock.Type() != res::eString && lock.Type() != res::eId) return "";
    const char* text = lock.AsChar("");
    return text != nullptr ? text : "";
}

}  // namespace

CLanguagesList::CLanguagesList(res::CResManager* resources, gui::CTranslate* translate, TUrlReader urls)
    : mResources(resources), mTranslate(translate), mUrls(urls) {
    LoadData();
}

CLanguagesList::~CLanguagesList() = default;

void CLanguagesList::LoadData() { LoadData(resFileId("data/languages.bin")); }

void CLanguagesList::LoadData(const resFileId& file) {
    const res::CResRef ref = res::CResIdQNT<res::CBinRes>(file, mResources).Load();
    LoadLanguages(res::CResLock(ref));
}

void CLanguagesList::LoadLanguages(const res::CResLock& root) {
    const res::CResLock languages = root(Key(gid_languages));
    const uint32_t count = languages.Type() == res::eArray ? languages.Size() : 0u;
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = languages[i];
        const char* key = TextOf(element(Key(gid_key)));
        const char* iso = TextOf(element(Key(gid_iso)));
        // Skipping happens before a number is given out, so numbers have no gaps: if the second of
        // three elements lacks a code, the third becomes language 1.
        if (*key == '\0' || *iso == '\0') continue;
        TEntry entry;
        entry.key = TStr(key);
        entry.iso = TText(iso);
        entry.fontClass = FontClassOf(TextOf(element(Key(gid_font))));
        // Each address is turned into a TText before the next call, because the reader may reuse
        // its buffer.
        entry.privacyUrl = Url(iso, 0);
        entry.termsUrl = Url(iso, 1);
        entry.licenceUrl = Url(iso, 2);
        // Taken before the push, so it is the index of the new entry; loading a second file
        // continues the numbering.
        const uint32_t number = uint32_t(mEntries.size());
        mEntries.push_back(entry);
        if (mTranslate != nullptr) {
            const resFileId table = ReadResFileId(element(Key(gid_translations)), resFileId());
            mTranslate->AddLanguageTable(number, krt::io::CFileId(table));
        }
    }
    if (mTranslate != nullptr) mTranslate->SetLanguage(0);
}

CLanguagesList::TText CLanguagesList::Url(const char* code, uint32_t index) const {
    const char* url = mUrls != nullptr ? mUrls(code, index) : nullptr;
    return TText(url != nullptr ? url : "");
}

const char* CLanguagesList::GetText(uint32_t index) {
    if (index >= mEntries.size()) return "";
    TEntry& entry = mEntries[index];
    // An empty name means not translated yet. A name that is already filled is returned as it is,
    // even if the language has changed since.
    if (entry.name.GetLength() == 0 && mTranslate != nullptr) entry.name = TText(mTranslate->Translate(entry.key));
    return entry.name.GetText();
}

void CLanguagesList::LockTranslations() {
    if (mTranslate == nullptr) return;
    for (TEntry& entry : mEntries) entry.name = TText(mTranslate->Translate(entry.key));
}

void CLanguagesList::LockLanguageSetting(gui::CSettings& settings) {
    if (mTranslate == nullptr) return;
    // Language 2 is stored as 2.5, in the middle of its span, so a small change to the real value
    // cannot tip truncation into the neighbouring language.
    settings.SetTReal(gui::Key(gui::gid_language), float(mTranslate->GetCurrentLanguage()) + 0.5f);
    LockTranslations();
}

const char* CLanguagesList::ApplyLanguageSetting(gui::CSettings& settings) {
    if (mTranslate == nullptr) return nullptr;
    mTranslate->SetCurrentLanguage(settings.GetTReal(gui::Key(gui::gid_language)));
    // Asked back from the service instead of being computed from the setting, so the stored code
    // belongs to the language really in use. A number without an entry stores "".
    const uint32_t language = mTranslate->GetCurrentLanguage();
    const char* code = language < mEntries.size() ? mEntries[language].iso.GetText() : "";
    settings.SetString(Key(gid_user_language_selected), code);
    return code;
}

int32_t CLanguagesList::GetFontClass(uint32_t language) const {
    return language < mEntries.size() ? mEntries[language].fontClass : FONT_EUROPEAN;
}

uint32_t CLanguagesList::FindStartLanguage(const char* deviceLanguage) const {
    const char* code = deviceLanguage != nullptr ? deviceLanguage : "";
    // Only the first two characters count here: "zh-Hans" goes on as "zh", while "zh-Hant" and a
    // plain "zh" go on as "en".
    if (sal::StrCaseCompare(code, "zh", 2) == 0) {
        code = sal::StrCaseCompare(code, "zh-Hans", -1) == 0 ? "zh" : "en";
    }
    for (uint32_t i = 0; i < mEntries.size(); ++i) {
        // There is no fallback from a regional code to its base: "fr-FR" does not match an entry
        // "fr" and ends at language 0.
        if (std::strcmp(mEntries[i].iso.GetText(), code) == 0) return i;
    }
    return 0;
}

const char* GetLanguage(const CLanguagesList* list, uint32_t language, bool forNews) {
    if (list == nullptr || language >= list->GetEntries().size()) return "en";
    const CLanguagesList::TEntry& entry = list->GetEntries()[language];
    // The news case depends on the font family, not on the code, so a Korean entry gives "en" for
    // news and its own code otherwise.
    if (forNews && entry.fontClass != FONT_EUROPEAN) return "en";
    return entry.iso.GetText();
}

}  // namespace GR4
}  // namespace vdl
