// The languages list over files written into a fresh file-system root and a
// real translation service: entries and their font families, skipped
// elements, names translated on first use and locked, the start language
// from the device's code, the news code, and the packaged list.
#include "data/CLanguagesList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GuiResFixture.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "gui/guiGID.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "PackageResources.h"

namespace {

using vdl::GR4::CLanguagesList;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// The list with its tables in `folder`.
std::string ListText(const std::string& folder) {
    // The piece also closes the element's brace, so each line below opens one and leaves the
    // closing to this call. With folder "/tmp/x/" and code "zh" it gives .translations
    // @"/tmp/x/zh.bin" and the brace.
    auto table = [&folder](const char* code) { return " .translations @\"" + folder + code + ".bin\" } "; };
    // Of the eight elements the third lacks a key and the fifth an iso code. Both stand between
    // good ones, so a skipped element that still used up a number would shift ko from 2 and ja
    // from 3. The last two have an unknown font and none at all.
    return "{ .languages [ "
           "{ .key \"lang.en\" .iso \"en\" .font european" + table("en") +
           "{ .key \"lang.zh\" .iso \"zh\" .font chinese" + table("zh") +
           "{ .iso \"xx\" .font korean" + table("en") +
           "{ .key \"lang.ko\" .iso \"ko\" .font korean" + table("ko") +
           "{ .key \"lang.none\" .font korean" + table("en") +
           "{ .key \"lang.ja\" .iso \"ja\" .font japanese" + table("ja") +
           "{ .key \"lang.fr\" .iso \"fr\" .font klingon" + table("fr") +
           "{ .key \"lang.de\" .iso \"de\"" + table("de") + "] }";
}

// A fresh folder whose path is in small letters: resource files are opened
// by their lower-cased names.
class LowerCaseFolder {
public:
    LowerCaseFolder() {
        // Counts the folders within one process, while the process id keeps parallel runs apart.
        // Both are needed, as each test makes its own folder.
        static int counter = 0;
        // The path ends in a slash because file names are appended to it by plain joining, here
        // and in the list text.
        mPath = "/tmp/gr4-languages-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mPath);
    }
    ~LowerCaseFolder() {
        // With an error code a failed removal is ignored instead of being thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + name; }

private:
    std::string mPath;
};

class LanguagesTest : public testing::Test {
protected:
    void SetUp() override {
        // The resource manager is initialised and given its factory before the data manager gets
        // hold of it, so the tests start with a chain that is ready to load. The factory is built
        // in memory from the engine's own allocator, not by plain new, and the fixture keeps no
        // pointer to it.
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        mManager.SetResManager(&mResources);
    }
    // Runs before the members are destroyed, so the resources are shut down while the folder still
    // exists.
    void TearDown() override { mResources.Done(); }
    void Save(const std::string& name, const std::string& text) {
        // A failed assertion leaves only this helper; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(guitest::SaveTextRes(mFolder.File(name), text)) << name;
    }
    // The test's list and tables written, and a list made over `translate`
    // that loads them.
    std::unique_ptr<CLanguagesList> Open(vdl::gui::CTranslate& translate,
                                         CLanguagesList::TUrlReader urls = nullptr) {
        // The tables have to be on disk before the list is loaded, since the list text refers to
        // them by path.
        SaveTables();
        Save("languages.bin", ListText(mFolder.Path()));
        // The list goes on using the translation service for names and language changes, so
        // `translate` has to outlive it. The tests declare it first for that reason.
        auto list = std::make_unique<CLanguagesList>(&mResources, &translate, urls);
        Load(*list);
        return list;
    }
    // A list whose constructor found no "data/languages.bin", then loads the
    // test's file.
    void Load(CLanguagesList& list) {
        // Makes sure the entries counted later come from the test's file alone. Assertions need a
        // function returning void, which is why this is apart from Open.
        ASSERT_EQ(list.GetCount(), 0u);
        list.LoadData(vdl::resFileId(mFolder.File("languages.bin").c_str()));
    }
    // Every table names English and French in its own language.
    void SaveTables() {
        // One table for each entry that is kept. They hold only lang.en and lang.fr, so names such
        // as lang.de stay without text.
        const char* const codes[] = {"en", "zh", "ko", "ja", "fr", "de"};
        for (const char* code : codes) {
            // The code in the text shows which table answered: fr.bin turns lang.en into
            // "English-fr".
            Save(std::string(code) + ".bin",
                 guitest::TranslationTableText({{"lang.en", std::string("English-") + code},
                                                {"lang.fr", std::string("French-") + code}}));
        }
    }

    // Members are destroyed from the last to the first, so the data manager goes before the
    // resource manager it points to, and the folder goes last.
    LowerCaseFolder mFolder;
    vdl::res::CResManager mResources;
    vdl::gui::CGameDataManager mManager;
};

const char* Urls(const char* code, uint32_t index) {
    // One buffer serves all calls, so a returned pointer is good only until the next call. The
    // list must copy each address before asking for the next, or its three addresses would end up
    // alike.
    static std::string url;
    url = "https://example.invalid/" + std::string(code) + "/" + std::to_string(index);
    return url.c_str();
}

}  // namespace

TEST_F(LanguagesTest, EntriesFontFamiliesAndTables) {
    vdl::gui::CTranslate translate(&mManager);
    const std::unique_ptr<CLanguagesList> opened = Open(translate, &Urls);
    CLanguagesList& list = *opened;
    ASSERT_EQ(list.GetCount(), 6u) << "elements without key or iso are skipped";
    struct TRow {
        const char* iso = "";
        int32_t font = 0;
    };
    // The unknown font "klingon" and the missing font both fall back to family 0, so fr and de
    // read as European.
    const TRow rows[] = {{"en", 0}, {"zh", 1}, {"ko", 2}, {"ja", 3}, {"fr", 0}, {"de", 0}};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(list.GetEntries()[i].iso.GetText(), rows[i].iso);
        EXPECT_EQ(list.GetFontClass(i), rows[i].font) << rows[i].iso;
    }
    EXPECT_EQ(list.GetFontClass(6), vdl::GR4::FONT_EUROPEAN) << "out of range";
    // The reader is asked with the entry's code and an index: 0 for privacy, 1 for the terms, 2
    // for the licence.
    EXPECT_STREQ(list.GetEntries()[3].privacyUrl.GetText(), "https://example.invalid/ja/0");
    EXPECT_STREQ(list.GetEntries()[3].termsUrl.GetText(), "https://example.invalid/ja/1");
    EXPECT_STREQ(list.GetEntries()[3].licenceUrl.GetText(), "https://example.invalid/ja/2");
    EXPECT_EQ(translate.GetLanguageCount(), 6u) << "one table per kept entry, numbered as the entries";
    EXPECT_EQ(translate.GetCurrentLanguage(), 0u);
    // Table 4 is the French one only if the skipped elements added no table; otherwise the numbers
    // of entries and tables would drift apart.
    translate.SetLanguage(4);
    EXPECT_STREQ(translate.Translate("lang.en"), "English-fr") << "language 4's table is the French one";
}

TEST_F(LanguagesTest, NamesAreTranslatedOnFirstUseAndKeptUntilLocked) {
    vdl::gui::CTranslate translate(&mManager);
    const std::unique_ptr<CLanguagesList> opened = Open(translate);
    CLanguagesList& list = *opened;
    // This first call translates the name and stores it, which the check after the language change
    // depends on. Name 4 is left unread until then.
    EXPECT_STREQ(list.GetText(0), "English-en");
    translate.SetLanguage(4);
    EXPECT_STREQ(list.GetText(0), "English-en") << "a name translated before keeps its text";
    EXPECT_STREQ(list.GetText(4), "French-fr") << "a name not yet translated takes the current language";
    // Translates all names anew in the current language, including those already stored, so name 0
    // moves from "English-en" to "English-fr".
    list.LockTranslations();
    EXPECT_STREQ(list.GetText(0), "English-fr");
    EXPECT_STREQ(list.GetText(5), "lang.de") << "a key without text comes back as spelt";
    // An index past the end gives an empty text, not null, so it can be shown as it is.
    EXPECT_STREQ(list.GetText(9), "");
    EXPECT_EQ(list.GetTimeStamp(), 0);
}

TEST_F(LanguagesTest, LockingAndApplyingTheLanguageSetting) {
    vdl::gui::CTranslate translate(&mManager);
    const std::unique_ptr<CLanguagesList> opened = Open(translate);
    CLanguagesList& list = *opened;
    vdl::gui::CSettings settings(vdl::gui::gid_option);
    EXPECT_STREQ(list.GetText(0), "English-en");
    translate.SetLanguage(4);
    list.LockLanguageSetting(settings);
    // The language number is stored plus a half, the middle of its range: 4.5 reads back as 4 once
    // the fraction is dropped, and a small shift either way does no harm.
    EXPECT_EQ(settings.GetTReal(vdl::gui::Key(vdl::gui::gid_language)), 4.5f);
    EXPECT_STREQ(list.GetText(0), "English-fr") << "names translated anew";

    // Any value from 3 up to 4 stands for entry 3, so 3.2 selects Japanese.
    settings.SetTReal(vdl::gui::Key(vdl::gui::gid_language), 3.2f);
    // Applying does three things, checked in turn: it returns the entry's code, switches the
    // translation service and stores the code in the settings.
    EXPECT_STREQ(list.ApplyLanguageSetting(settings), "ja");
    EXPECT_EQ(translate.GetCurrentLanguage(), 3u);
    EXPECT_STREQ(settings.GetString(TStr("user_language_selected")), "ja");
    EXPECT_STREQ(list.GetText(0), "English-fr") << "locked names stay until the next lock";

    // Without a service there is no language to switch, and the null return tells the caller that
    // nothing was applied.
    CLanguagesList none(&mResources, nullptr);
    EXPECT_EQ(none.ApplyLanguageSetting(settings), nullptr) << "no translation service";
    EXPECT_STREQ(settings.GetString(TStr("user_language_selected")), "ja");
}

TEST_F(LanguagesTest, MissingFileOrKeyGivesAnEmptyList) {
    {
        vdl::gui::CTranslate translate(&mManager);
        CLanguagesList list(&mResources, &translate);
        list.LoadData(vdl::resFileId(mFolder.File("absent.bin").c_str()));
        EXPECT_EQ(list.GetCount(), 0u) << "no file";
    }
    // The key is spelt in the singular, so the file loads but the lookup of "languages" finds
    // nothing.
    Save("languages.bin", "{ .language [ { .key \"k\" .iso \"en\" } ] }");
    vdl::gui::CTranslate translate(&mManager);
    CLanguagesList list(&mResources, &translate);
    Load(list);
    EXPECT_EQ(list.GetCount(), 0u) << "no \"languages\" key";
    // With no entry to take a code from, the answer is still a usable one, for an empty list and
    // for a null list alike.
    EXPECT_STREQ(vdl::GR4::GetLanguage(&list, 0, false), "en");
    EXPECT_STREQ(vdl::GR4::GetLanguage(nullptr, 0, false), "en") << "no list";
}

TEST_F(LanguagesTest, StartLanguageAndNewsCode) {
    vdl::gui::CTranslate translate(&mManager);
    const std::unique_ptr<CLanguagesList> opened = Open(translate);
    CLanguagesList& list = *opened;
    // Codes are compared exactly, so "JA" and "fr-CA" miss and give 0, the first entry. Only
    // simplified Chinese is matched in any case: "ZH-HANS" gives 1, while the traditional
    // "zh-Hant" and "zh-HK" give 0. Null and empty codes give 0 as well.
    const std::pair<const char*, uint32_t> starts[] = {
        {"zh-Hans", 1}, {"zh-Hant", 0}, {"zh-HK", 0}, {"fr-CA", 0},   {"fr", 4},      {"ja", 3},
        {"JA", 0},      {"", 0},        {nullptr, 0}, {"ZH-HANS", 1}, {"Zh-hans", 1}, {"ZH-Hant", 0},
    };
    for (const auto& start : starts) {
        EXPECT_EQ(list.FindStartLanguage(start.first), start.second) << (start.first ? start.first : "null");
    }
    // Only the code for the news service replaces Japanese; the same entry gives "ja" otherwise,
    // and French passes through unchanged.
    EXPECT_STREQ(vdl::GR4::GetLanguage(&list, 3, true), "en") << "Japanese to the news service";
    EXPECT_STREQ(vdl::GR4::GetLanguage(&list, 3, false), "ja");
    EXPECT_STREQ(vdl::GR4::GetLanguage(&list, 4, true), "fr");
    EXPECT_STREQ(vdl::GR4::GetLanguage(&list, 40, false), "en");
}

// The start language from the locale variables, through the platform's
// display language: simplified Chinese in "zh", traditional Chinese in
// English, any code the list lacks in its first language.
TEST_F(LanguagesTest, StartLanguageFromTheLocale) {
    vdl::gui::CTranslate translate(&mManager);
    const std::unique_ptr<CLanguagesList> opened = Open(translate);
    // The first three take precedence over LANG, so all four are cleared and the cases then set
    // LANG alone. Otherwise the result would depend on the machine's own locale.
    const char* const variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[4];
    // Tells a variable that was unset from one that was set but empty, which the saved text alone
    // cannot.
    bool present[4] = {};
    for (int i = 0; i < 4; ++i) {
        const char* value = std::getenv(variables[i]);
        present[i] = value != nullptr;
        // Copied at once, because the pointer from getenv may no longer be valid after the
        // environment is changed.
        saved[i] = value != nullptr ? value : "";
        unsetenv(variables[i]);
    }
    // Encoding and region are cut off after an underscore, so "fr_CA.UTF-8" becomes "fr" and finds
    // entry 4. "fr-CA" with a hyphen passes unchanged, matches no entry and gives 0. Of "de:fr"
    // the first name counts, entry 5.
    struct Case {
        const char* locale;
        const char* device;
        uint32_t language;
    } const cases[] = {
        {"zh_CN.UTF-8", "zh-Hans", 1}, {"zh-Hans", "zh-Hans", 1}, {"zh_TW.UTF-8", "zh-Hant", 0},
        {"zh-Hant", "zh-Hant", 0},     {"zh_HK", "zh-Hant", 0},   {"fr_CA.UTF-8", "fr", 4},
        {"en_US", "en", 0},         {"fr-CA", "fr-CA", 0},         {"C", "en", 0},            {"POSIX", "en", 0},
        {"fr", "fr", 4},               {"de:fr", "de", 5},
    };
    for (const Case& c : cases) {
        setenv("LANG", c.locale, 1);
        // Asked again for every case, as the answer has to follow the variable just set.
        const char* device = vdl::sal::app::iPhone::GetDefaultDisplayLanguage();
        EXPECT_STREQ(device, c.device) << c.locale;
        EXPECT_EQ(opened->FindStartLanguage(device), c.language) << c.locale;
    }
    // The environment belongs to the whole process, so later tests would see the changes. The
    // checks in the loop above do not leave the test on failure, so this point is reached.
    for (int i = 0; i < 4; ++i) {
        if (present[i]) {
            setenv(variables[i], saved[i].c_str(), 1);
        } else {
            unsetenv(variables[i]);
        }
    }
}

TEST(LanguagesPackage, EnglishAndFrenchWithTheirTables) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    vdl::gui::CGameDataManager manager;
    manager.SetResManager(package.Resources());
    vdl::gui::CTranslate translate(&manager);
    // Unlike in the tests above, nothing loads a file by hand: the constructor finds the list in
    // the package's resources.
    CLanguagesList list(package.Resources(), &translate);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list.GetEntries()[0].iso.GetText(), "en");
    EXPECT_STREQ(list.GetEntries()[1].iso.GetText(), "fr");
    EXPECT_STREQ(list.GetText(0), "English");
    EXPECT_STREQ(list.GetText(1), "French");
    translate.SetLanguage(1);
    // The names were already translated into English above and would stay so after the language
    // change alone.
    list.LockTranslations();
    EXPECT_STREQ(list.GetText(0), "Anglais");
    EXPECT_STREQ(list.GetText(1), "Français");
}
