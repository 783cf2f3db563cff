/*
 * Tests translation lookup from table files up to queries and saved settings. Tables are written
 * as text, turned into binary resources in a temporary folder and handed to CTranslate by file id;
 * it loads them through the game data manager, so that manager needs its resource manager first.
 * Texts are then read by key directly, or through queries the manager builds from a bracketed
 * description, for which the providers must be registered beforehand. A settable clock, shared by
 * the tests, drives the time stamps, so they are compared by difference.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ControlFixture.h"
#include "TestPaths.h"
#include "gui/CGameDataManager.h"
#include "gui/CTranslate.h"
#include "krt/io/CFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "res/BinArray.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/EditRes.h"
#include "res/EditResIO.h"
#include "res/EditResRef.h"
#include "res/ResFile.h"
#include "vdltest/NotifyCapture.h"

using guitest::TextRes;
using guitest::TStr;
using vdl::gui::CGameDataQuery;
using vdl::gui::CTranslate;
using vdl::krt::io::CFileId;

namespace {

// The readable list, read here independently of the content generator.
std::vector<std::vector<std::string>> ReadTextList() {
    // Returns one row per entry, with the key first and the English and French texts after it.
    // Blank lines and lines whose first visible character is # are skipped.
    std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/lang/texts.txt");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits at " | " with its spaces: in "a | b | c" the separator is found at 1 and 5, so
        // the fields start at 0, 4 and 8. The last field has no bar after it and ends the loop.
        for (;;) {
            const size_t bar = line.find(" | ", start);
            std::string field = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            // A field of spaces alone becomes empty here, since npos erases everything; the next
            // line then finds npos too, and npos + 1 wraps to 0, which erases from the start of an
            // empty string.
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(' ') + 1);
            fields.push_back(field);
            if (bar == std::string::npos) break;
            start = bar + 3;
        }
        rows.push_back(fields);
    }
    return rows;
}

// Time stamps count in the same unit as this value. It carries over from one test to the next.
int32_t gTranslateClock = 1000;
// Widened before multiplying: from 2148 on the product would exceed the 32-bit limit of
// 2147483647.
uint64_t TranslateTestClock() { return uint64_t(gTranslateClock) * 1000000u; }

class TranslateTest : public testing::Test {
protected:
    TranslateTest() {
        // The counter gives each fixture in this process its own folder, so a table name used by
        // two tests never means the same file.
        static int counter = 0;
        mFolder = "/tmp/vdlgui-tr-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(mFolder);
        mResources.Init();
        mResources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                              new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        // CTranslate is given nothing but mManager, so this has to be set before the first
        // AddLanguageTable.
        mManager.SetResManager(&mResources);
        vdl::krt::time::SetClockSource(&TranslateTestClock);
    }
    ~TranslateTest() override {
        mResources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    CFileId Id(const std::string& name) const { return CFileId((mFolder + name).c_str()); }
    // Parses the text into a resource, saves it and returns the id of the same path. EXPECT_TRUE
    // is used because a fatal assertion cannot stand in a function that returns a value.
    CFileId SaveText(const std::string& name, const std::string& text) {
        TextRes res(text);
        EXPECT_TRUE(vdl::res::SaveRes(vdl::resFileId((mFolder + name).c_str()), res.Res(),
                                      vdl::res::eCompressionNone, true))
            << name;
        return Id(name);
    }
    CFileId SaveContent(const std::string& language) {
        std::ifstream in(std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/gui/lang/" + language + ".txt");
        std::stringstream text;
        text << in.rdbuf();
        return SaveText(language + ".bin", text.str());
    }
    // A table of (key, text) pairs in this order.
    CFileId SaveTable(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        return SaveText(name, guitest::TranslationTableText(entries));
    }
    // The first word of the description names the provider, which must be registered with mManager
    // by then. The parsed description ends with this call, while the query is used afterwards.
    CGameDataQuery Query(CTranslate& translate, const std::string& description) {
        TextRes res(description);
        CGameDataQuery query;
        mManager.CreateQuery(&query, res.Root());
        (void)translate;
        return query;
    }

    std::string mFolder;
    vdl::res::CResManager mResources;
    vdl::gui::CGameDataManager mManager;
};

}  // namespace

TEST_F(TranslateTest, GeneratedTablesMatchTheReadableList) {
    CTranslate translate(&mManager);
    EXPECT_EQ(translate.GetCurrentLanguage(), CTranslate::kNoLanguage);
    // Adding a table stores its file id, and just the first one is also made current.
    translate.AddLanguageTable(0, SaveContent("english"));
    EXPECT_EQ(translate.GetCurrentLanguage(), 0u) << "the first table loads at once";
    translate.AddLanguageTable(1, SaveContent("french"));
    EXPECT_EQ(translate.GetCurrentLanguage(), 0u) << "later tables only append";
    const auto rows = ReadTextList();
    // Keeps the loop below from passing on a list that is missing or nearly empty.
    ASSERT_GE(rows.size(), 10u);
    for (uint32_t language = 0; language < 2; ++language) {
        translate.SetLanguage(language);
        ASSERT_TRUE(translate.HasTable());
        // Together with the lookup of every row this catches both a listed key the table lacks and
        // a table key the list lacks.
        EXPECT_EQ(translate.GetKeyCount(), rows.size());
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 3u);
            // Column 0 is the key, so language 0 reads column 1 and language 1 column 2.
            EXPECT_EQ(std::string(translate.Translate(row[0].c_str())), row[1 + language])
                << row[0] << " in language " << language;
        }
    }
    EXPECT_EQ(translate.GetMissingKeyCount(), 0u);
    // The loop ended on language 1, hence the French text.
    EXPECT_STREQ(translate.Translate("TITLE.PLAY"), "Jouer") << "keys ignore case";
}

TEST_F(TranslateTest, LookupsAndMissingKeys) {
    CTranslate translate(&mManager);
    // This lookup fails too and is counted among the missing keys, which the total of 2 below
    // relies on.
    EXPECT_STREQ(translate.Translate("before"), "before") << "no table: the key";
    translate.AddLanguageTable(0, SaveTable("one.bin", {{"only", "single"}}));
    EXPECT_STREQ(translate.Translate("only"), "single") << "a table with one key";
    // Stored in descending order, so a lookup that trusted the file's order would miss keys.
    translate.AddLanguageTable(1, SaveTable("rev.bin", {{"zeta", "Z"}, {"mid", "M"}, {"alpha", "A"}}));
    translate.SetLanguage(1);
    EXPECT_STREQ(translate.Translate("alpha"), "A") << "keys out of order in the file";
    EXPECT_STREQ(translate.Translate("zeta"), "Z");
    // An empty or null key gives an empty text and does not count as missing.
    EXPECT_STREQ(translate.Translate(""), "");
    EXPECT_STREQ(translate.Translate(static_cast<const char*>(nullptr)), "");
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(translate.Translate("absent.key"), "absent.key");
    EXPECT_EQ(translate.GetMissingKeyCount(), 2u) << "\"before\" and \"absent.key\", each once";
    // A missing text comes back as written even when another spelling of
    // it was interned first (a menu's "English" must not read "english").
    const CTranslate::TStr lower("spelt.name");
    EXPECT_STREQ(translate.Translate("Spelt.Name"), "Spelt.Name");
    EXPECT_STREQ(translate.Translate(lower), "spelt.name") << "the name form gives its own spelling";

    const int32_t stamp = translate.GetTimeStamp(nullptr);
    // The clock moves before the two calls that must change nothing, so a stamp renewed by mistake
    // would differ by 500.
    gTranslateClock += 500;
    translate.SetLanguage(1);
    translate.SetLanguage(7);
    EXPECT_EQ(translate.GetTimeStamp(nullptr), stamp) << "the current language or one past the end change nothing";
    translate.SetLanguage(0);
    EXPECT_EQ(translate.GetTimeStamp(nullptr), stamp + 500);
}

// Covers the query forms: a quoted key, a bare word, the current language, the number of
// languages, a key supplied by another provider, and a choice by index.
TEST_F(TranslateTest, QueriesOfEveryKind) {
    CTranslate translate(&mManager);
    // Both providers are registered before the queries are built, since the descriptions refer to
    // them by name.
    mManager.AddProvider(&translate);
    guitest::ValueProvider values;
    mManager.AddProvider(&values);
    translate.AddLanguageTable(0, SaveTable("a.bin", {{"k0", "zero"}, {"k1", "one"}, {"k2", "two"}}));
    translate.AddLanguageTable(1, SaveTable("b.bin", {{"k0", "null"}, {"k1", "eins"}, {"k2", "zwei"}}));
    translate.AddLanguageTable(2, SaveTable("c.bin", {{"k0", "zéro"}}));

    CGameDataQuery key = Query(translate, "[ translate \"k1\" ]");
    CGameDataQuery word = Query(translate, "[ translate k2 ]");
    CGameDataQuery language = Query(translate, "[ translate language ]");
    CGameDataQuery count = Query(translate, "[ translate languagecount ]");
    CGameDataQuery nested = Query(translate, "[ translate [ values which ] ]");
    // The 5 is no key and ends the list, so there are three keys and the last k0 does not count.
    // Index -0.5 shows this: it rounds down to -1, which is 2 modulo 3 and gives k2; with four
    // keys it would give k0.
    CGameDataQuery oneOf = Query(translate, "[ translate oneof [ k0 k1 \"k2\" 5 k0 ] [ values index ] ]");
    CGameDataQuery empty = Query(translate, "[ translate oneof [ ] [ values index ] ]");
    EXPECT_STREQ(translate.QueryString(&key), "one");
    EXPECT_STREQ(translate.QueryString(&word), "two");
    EXPECT_STREQ(translate.QueryString(&language), "");
    EXPECT_EQ(translate.QueryTReal(&count), 3.0f);
    // Set after the query was built, so the nested key is read when the query runs; the capital K
    // also shows that case is ignored here.
    values.texts["which"] = "K0";
    EXPECT_STREQ(translate.QueryString(&nested), "zero") << "a key computed by another provider";

    struct Pick {
        // The index is rounded down and wrapped into the number of keys, also below zero: 2.9
        // gives 2, 3 gives 0, and -7 gives -7 + 9 = 2. NaN counts as 0.
        float index;
        const char* text;
    } picks[] = {  // 1e30 saturates to 2147483647, which is 1 modulo 3
                {0.0f, "zero"}, {1.5f, "one"}, {2.9f, "two"}, {3.0f, "zero"}, {-0.5f, "two"},
                 {-7.0f, "two"}, {1e30f, "one"}, {std::nanf(""), "zero"}};
    for (const Pick& p : picks) {
        values.reals["index"] = p.index;
        EXPECT_STREQ(translate.QueryString(&oneOf), p.text) << "oneof at " << p.index;
    }
    EXPECT_STREQ(translate.QueryString(&empty), "") << "oneof without keys";

    // The rows depend on their order. A value that switches the language is replaced by the new
    // language's number, while one that selects the current language is kept as given: the first
    // 3.0 changes 2 to 0 and reads back 0, the second leaves 0 in place and reads back 3.
    struct Select {
        float value;
        uint32_t language;
        float shown;
    } selections[] = {{1.0f, 1, 1.0f}, {-0.5f, 2, 2.0f}, {3.0f, 0, 0.0f}, {3.0f, 0, 3.0f},
                      {std::nanf(""), 0, std::nanf("")}, {-1e30f, 2, 2.0f}};
    for (const Select& s : selections) {
        translate.UpdateTReal(&language, s.value);
        EXPECT_EQ(translate.GetCurrentLanguage(), s.language) << "selection " << s.value;
        const float shown = translate.QueryTReal(&language);
        // NaN never compares equal to itself, so it needs its own check.
        if (std::isnan(s.shown)) {
            EXPECT_TRUE(std::isnan(shown)) << "the value as given when the language stays";
        } else {
            EXPECT_EQ(shown, s.shown) << "selection " << s.value;
        }
    }

    // The last selection left language 2, so this is a real switch and renews the stamp.
    translate.SetLanguage(1);
    const int32_t switched = translate.GetTimeStamp(nullptr);
    values.SetStamp(switched + 40);
    // This query involves no other provider, so the newer stamp of values does not affect it.
    EXPECT_EQ(translate.GetTimeStamp(&key), switched);
    EXPECT_EQ(translate.GetTimeStamp(&nested), switched + 40) << "the newer of the two";
    EXPECT_EQ(translate.GetTimeStamp(&oneOf), switched + 40);
    // mManager is a fixture member and outlives both local providers, so they are taken out before
    // they end.
    mManager.RemoveProvider(&values);
    mManager.RemoveProvider(&translate);
}

// Each table breaks one rule of the format: a dictionary with data, keys and offsets, where every
// key is an identifier with an offset, offsets are unsigned and lie inside the data, and the last
// text ends in a zero.
TEST_F(TranslateTest, MalformedTablesAreRefused) {
    struct Case {
        const char* text;
        const char* what;
    } cases[] = {
        {"{ .keys [ a ] .offsets [ 0 ] }", "no data"},
        {"{ .data [! 1 6100 ] .keys [ a b ] .offsets [ 0 ] }", "more keys than offsets"},
        {"{ .data [! 1 6100 ] .keys [ a ] .offsets [ 2 ] }", "offset outside data"},
        {"{ .data [! 1 6161 ] .keys [ a ] .offsets [ 0 ] }", "last text without its zero"},
        {"{ .data [! 1 6100 ] .keys [ a ] .offsets [ +0 ] }", "a signed offset"},
        {"{ .data [! 1 6100 ] .keys [ 5 ] .offsets [ 0 ] }", "a key that is no identifier"},
        {"{ .data [! 1 6100 ] .offsets [ 0 ] }", "no keys"},
        {"[ 1 2 3 ]", "not a dictionary"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Created before the table is added so that it catches the report, and anew for each case
        // so that an earlier report cannot satisfy the check.
        vdltest::NotifyCapture notes;
        CTranslate translate(&mManager);
        // The running number gives each case its own file.
        translate.AddLanguageTable(0, SaveText("bad" + std::to_string(index++) + ".bin", c.text));
        EXPECT_FALSE(translate.HasTable()) << c.what;
        EXPECT_TRUE(notes.Contains("translation table")) << c.what << ": refused with a report";
        EXPECT_STREQ(translate.Translate("a"), "a") << c.what << ": keys show as themselves";
        // The language number is taken even though its table was refused.
        EXPECT_EQ(translate.GetCurrentLanguage(), 0u) << c.what;
    }
    vdltest::NotifyCapture notes;
    CTranslate missing(&mManager);
    missing.AddLanguageTable(0, Id("nowhere.bin"));
    EXPECT_FALSE(missing.HasTable());
    EXPECT_STREQ(missing.Translate("x"), "x");
}

// Compares lookups with a reference map on a large table in random order. The fixed seed makes
// every run use the same keys.
TEST_F(TranslateTest, LookupsAgreeWithAStdMapOnTenThousandKeys) {
    std::mt19937 random(4321);
    std::map<std::string, std::string> reference;
    std::vector<std::pair<std::string, std::string>> entries;
    while (entries.size() < 10000) {
        std::string key = "k";
        // Keys are k and 3 to 12 more characters out of 37: 26 letters, the underscore and 10
        // digits. n is drawn once, before the loop.
        for (int i = 0, n = 3 + int(random() % 10); i < n; ++i) key.push_back("abcdefghijklmnopqrstuvwxyz_0123456789"[random() % 37]);
        // A repeated key is drawn again, so the table ends up with exactly 10000 different ones.
        if (reference.count(key)) continue;
        // Zero to four trailing marks vary the text lengths, so offsets do not follow from the key
        // lengths alone.
        std::string text = "text of " + key + std::string(random() % 5, '!');
        reference[key] = text;
        entries.push_back({key, text});
    }
    CTranslate translate(&mManager);
    translate.AddLanguageTable(0, SaveTable("big.bin", entries));
    ASSERT_EQ(translate.GetKeyCount(), 10000u);
    for (const auto& e : reference) {
        ASSERT_EQ(std::string(translate.Translate(e.first.c_str())), e.second) << e.first;
    }
    EXPECT_EQ(translate.GetMissingKeyCount(), 0u);
    // The exclamation mark is not among the 37 characters, so this key cannot have been generated.
    EXPECT_STREQ(translate.Translate("kabsent!"), "kabsent!");
}

TEST_F(TranslateTest, LanguageGoesThroughTheSettingsFile) {
    vdl::krt::io::CFileSystem* fs = vdl::krt::io::CFileSystem::GetInstance();
    // Makes the test folder the base for relative names: Save below gets a bare file name, and
    // Load finds the result under the full path.
    fs->Init(vdl::krt::io::CPath(mFolder.c_str(), true));
    CTranslate translate(&mManager);
    // Save and Load reach the language through the registered providers.
    mManager.AddProvider(&translate);
    for (int i = 0; i < 3; ++i) {
        translate.AddLanguageTable(i, SaveTable("l" + std::to_string(i) + ".bin", {{"k", std::to_string(i)}}));
    }
    translate.SetLanguage(2);
    ASSERT_TRUE(mManager.Save(CFileId("settings.dat")));
    // Moves away from the saved language so that the 2 checked below can come from the file alone.
    translate.SetLanguage(0);
    ASSERT_TRUE(mManager.Load(CFileId((mFolder + "settings.dat").c_str())));
    EXPECT_EQ(translate.GetCurrentLanguage(), 2u);
    EXPECT_STREQ(translate.Translate("k"), "2");

    TextRes without("{ .other 1 }");
    // A null query still sets the language: 7.5 rounds down to 7, which is 1 modulo 3.
    translate.UpdateTReal(nullptr, 7.5f);
    EXPECT_TRUE(translate.UnSerialize(without.Root(), 0.0f));
    EXPECT_EQ(translate.GetLanguageValue(), float(translate.GetCurrentLanguage()))
        << "no \"language\": the language value follows the current language";
    TextRes outOfRange("{ .language 9 }");
    // A stored number is not wrapped as a selected one is: 9 modulo 3 would be language 0, but the
    // current language stays.
    EXPECT_TRUE(translate.UnSerialize(outOfRange.Root(), 0.0f));
    EXPECT_EQ(translate.GetCurrentLanguage(), 1u) << "7.5 selected language 1; 9 is ignored";
    mManager.RemoveProvider(&translate);
    vdl::krt::io::CFileSystem::End();
}
