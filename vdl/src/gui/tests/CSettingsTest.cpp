// The settings store: reads and writes by kind, time stamps, defaults, the
// settings file round trip, and secret keys kept out of the file.
#include "gui/CSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "GuiResFixture.h"
#include "gui/CGameDataManager.h"
#include "krt/io/CFileSystem.h"
#include "krt/time/Clock.h"
#include "vdltest/TempDir.h"

using guitest::TextRes;
using guitest::TStr;
using vdl::gui::CGameDataManager;
using vdl::gui::CGameDataQuery;
using vdl::gui::CSettings;
using vdl::krt::io::CFileId;

namespace {

uint32_t gSettingsClock = 0;
uint64_t SettingsTestClock() { return uint64_t(gSettingsClock) * 1000000u; }

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // The clock reads 0 at the first query after the source is installed;
        // from then on it reads gSettingsClock.
        gSettingsClock = 0;
        vdl::krt::time::SetClockSource(&SettingsTestClock);
        vdl::krt::time::GetCurrentMili();
        gSettingsClock = 100;
        mFs = vdl::krt::io::CFileSystem::GetInstance();
        ASSERT_NE(mFs, nullptr);
        mFs->Init(vdl::krt::io::CPath(mDir.Path().c_str(), true));
        mManager.AddProvider(&mSettings);
    }
    void TearDown() override {
        vdl::krt::io::CFileSystem::End();
        vdl::krt::time::SetClockSource(nullptr);
    }
    // A query bound to ["option", key].
    std::unique_ptr<CGameDataQuery> Bind(const char* key) {
        TextRes description(std::string("[ option ") + key + " ]");
        auto query = std::make_unique<CGameDataQuery>();
        mManager.CreateQuery(query.get(), description.Root());
        return query;
    }
    std::string FileText(const std::string& name) {
        std::ifstream in(mDir.File(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    vdltest::TempDir mDir;
    vdl::krt::io::CFileSystem* mFs = nullptr;
    CSettings mSettings{TStr("option")};
    CGameDataManager mManager;
};

}  // namespace

TEST_F(SettingsTest, ReadsConvertByTheStoredKind) {
    struct Case {
        const char* what;
        std::function<void(CSettings&, CGameDataQuery*)> write;
        float real;
        const char* text;
        bool flag;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"real 0.5", [](CSettings& s, CGameDataQuery*) { s.SetTReal(TStr("k"), 0.5f); }, 0.5f, "", false},
        {"real 0.9", [](CSettings& s, CGameDataQuery*) { s.SetTReal(TStr("k"), 0.9f); }, 0.9f, "", false},
        {"real 1.0", [](CSettings& s, CGameDataQuery*) { s.SetTReal(TStr("k"), 1.0f); }, 1.0f, "", true},
        {"real -2", [](CSettings& s, CGameDataQuery*) { s.SetTReal(TStr("k"), -2.0f); }, -2.0f, "", false},
        {"string", [](CSettings& s, CGameDataQuery*) { s.SetString(TStr("k"), "Hello"); }, 0.0f, "Hello", false},
        {"string over a real", [](CSettings& s, CGameDataQuery*) {
             s.SetTReal(TStr("k"), 4.0f);
             s.SetString(TStr("K"), "x");
         }, 0.0f, "x", false},
        {"bool over a real 0", [](CSettings& s, CGameDataQuery* q) {
             s.SetTReal(TStr("k"), 0.0f);
             s.UpdateBool(q, true);
         }, 0.0f, "", true},
        {"bool false", [](CSettings& s, CGameDataQuery* q) { s.UpdateBool(q, false); }, 0.0f, "", false},
        {"default name", [](CSettings& s, CGameDataQuery*) { s.SetDefaultString(TStr("k"), "english"); }, 0.0f,
         "english", false},
        {"missing", [](CSettings&, CGameDataQuery*) {}, 0.0f, "", false},
    };
    for (const Case& c : cases) {
        CSettings settings{TStr("option")};
        CGameDataManager manager;
        manager.AddProvider(&settings);
        TextRes description("[ option k ]");
        CGameDataQuery query;
        manager.CreateQuery(&query, description.Root());
        c.write(settings, &query);
        EXPECT_FLOAT_EQ(settings.GetTReal(TStr("K")), c.real) << c.what;
        EXPECT_FLOAT_EQ(settings.QueryTReal(&query), c.real) << c.what;
        EXPECT_STREQ(settings.GetString(TStr("k")), c.text) << c.what;
        EXPECT_STREQ(settings.QueryString(&query), c.text) << c.what;
        EXPECT_EQ(settings.QueryBool(&query), c.flag) << c.what;
    }
    CSettings settings{TStr("option")};
    settings.SetTReal(TStr("n"), nan);
    CGameDataQuery query;
    query.mKey = TStr("n");
    EXPECT_FALSE(settings.QueryBool(&query)) << "NaN is false";
}

TEST_F(SettingsTest, TimeStampsAndDefaults) {
    mSettings.SetTReal(TStr("volume"), 0.5f);
    EXPECT_EQ(mSettings.GetTimeStampValue(), 100);
    gSettingsClock = 200;
    mSettings.SetTReal(TStr("VOLUME"), 0.5f);
    EXPECT_EQ(mSettings.GetTimeStampValue(), 100) << "the same real changes nothing";
    mSettings.SetString(TStr("name"), "a");
    gSettingsClock = 300;
    mSettings.SetString(TStr("name"), "a");
    EXPECT_EQ(mSettings.GetTimeStampValue(), 300) << "a text write always counts";
    mSettings.SetDefaultTReal(TStr("name"), 3.0f);
    mSettings.SetDefaultString(TStr("volume"), "x");
    EXPECT_STREQ(mSettings.GetString(TStr("name")), "a") << "defaults leave present keys alone";
    EXPECT_FLOAT_EQ(mSettings.GetTReal(TStr("volume")), 0.5f);
    mSettings.SetDefaultTReal(TStr("music"), 0.25f);
    EXPECT_FLOAT_EQ(mSettings.GetTReal(TStr("music")), 0.25f);
    EXPECT_EQ(mSettings.GetCount(), 3u) << "keys in other letter case are one key";

    const TStr spelled("Zulu-Spelled");
    mSettings.SetDefaultString(TStr("lang"), "zulu-spelled");
    EXPECT_STREQ(mSettings.GetString(TStr("lang")), spelled.GetText()) << "names read as first interned";
}

TEST_F(SettingsTest, RoundTripThroughTheSettingsFile) {
    mSettings.SetTReal(TStr("volume"), 0.75f);
    mSettings.SetString(TStr("player_name"), "Ada");
    mSettings.SetDefaultString(TStr("language"), "english");
    auto flag = Bind("vibrate");
    mSettings.UpdateBool(flag.get(), true);
    ASSERT_TRUE(mManager.Save(CFileId("settings.dat")));

    CSettings loaded{TStr("option")};
    loaded.SetDefaultTReal(TStr("lost"), 1.0f);
    CGameDataManager manager;
    manager.AddProvider(&loaded);
    gSettingsClock = 900;
    ASSERT_TRUE(manager.Load(CFileId((mDir.Path() + "settings.dat").c_str())));
    EXPECT_FLOAT_EQ(loaded.GetTReal(TStr("volume")), 0.75f);
    EXPECT_STREQ(loaded.GetString(TStr("player_name")), "Ada");
    EXPECT_STREQ(loaded.GetString(TStr("language")), "english");
    CGameDataQuery query;
    query.mKey = TStr("vibrate");
    EXPECT_TRUE(loaded.QueryBool(&query));
    EXPECT_FLOAT_EQ(loaded.GetTReal(TStr("lost")), 0.0f) << "a loaded table replaces defaults set before";
    EXPECT_EQ(loaded.GetTimeStampValue(), 900);

    TextRes noData("{ .option { } .version 1.0 }");
    loaded.SetTReal(TStr("volume"), 0.1f);
    gSettingsClock = 1000;
    ASSERT_TRUE(manager.Load(noData.Root()));
    EXPECT_FLOAT_EQ(loaded.GetTReal(TStr("volume")), 0.1f) << "no \"data\": the values stay";
    EXPECT_EQ(loaded.GetTimeStampValue(), 1000) << "and the stamp is renewed";
}

TEST_F(SettingsTest, SecretKeysNeverReachTheFile) {
    mSettings.MarkSecret(TStr("password"));
    auto password = Bind("password");
    mSettings.UpdateString(password.get(), "hunter2-secret");
    mSettings.SetString(TStr("player_name"), "Ada");
    EXPECT_STREQ(mSettings.QueryString(password.get()), "hunter2-secret") << "held in memory";
    ASSERT_TRUE(mManager.Save(CFileId("settings.dat")));
    const std::string bytes = FileText("settings.dat");
    ASSERT_NE(bytes.find("Ada"), std::string::npos) << "the file was written";
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos) << "the password is not in the file";
    EXPECT_EQ(bytes.find("password"), std::string::npos) << "nor its key";

    TextRes planted("{ .option { .data { .password \"planted\" .player_name \"Bob\" } } .version 1.0 }");
    ASSERT_TRUE(mManager.Load(planted.Root()));
    EXPECT_STREQ(mSettings.GetString(TStr("password")), "hunter2-secret") << "a file's value for a secret key is dropped";
    EXPECT_STREQ(mSettings.GetString(TStr("player_name")), "Bob");
}
