// The settings store: reads and writes by kind, time stamps, defaults, the
// settings file round trip, and secret keys kept out of the file.
#include "gui/CSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
// The source answers in nanoseconds while gSettingsClock counts milliseconds, so 100 becomes
// 100000000. The widening to 64 bits comes before the multiplication; in 32 bits the product would
// wrap from 4295 ms on.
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
        // The temporary directory becomes the root for relative names, so a save to "settings.dat"
        // lands where FileText looks for it. Each test has a directory of its own, as gtest builds
        // a new fixture per test.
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
    // A file that can't be opened gives an empty string and no failure. A test that looks for the
    // absence of some bytes must first show that others are there.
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

// Each case prepares one key and then reads it as real, text and flag, both by name and through a
// bound query. A read of a kind the entry doesn't hold gives 0, an empty text or false; a real is
// the exception, since it also answers as a flag.
TEST_F(SettingsTest, ReadsConvertByTheStoredKind) {
    struct Case {
        const char* what;
        std::function<void(CSettings&, CGameDataQuery*)> write;
        float real;
        const char* text;
        bool flag;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The reals mark out the flag rule: 0.9 and -2 are false and 1.0 is true, so the test is "at
    // least 1" and not "other than 0" or "rounds to 1".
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
             // Storing 0 first makes the kind change visible: had the entry stayed a real, the
             // flag would be read from 0, which is below 1 and so false.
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
    // This query is filled in by hand with a key and no manager; QueryBool needs no more than mKey
    // to find the entry. NaN fails the comparison with 1 as it does any ordered comparison, hence
    // false.
    CGameDataQuery query;
    query.mKey = TStr("n");
    EXPECT_FALSE(settings.QueryBool(&query)) << "NaN is false";
}

// The clock moves between writes so that the stamp tells which write set it last. The volume goes
// in at 100, the repeat at 200 leaves 100 standing, the name goes in at 200 and its repeat at 300
// moves the stamp to 300.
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

    // Has to run before the default is set. Interning "Zulu-Spelled" first fixes the spelling of
    // the name, so the default given as "zulu-spelled" reads back with the capitals. The odd word
    // makes it unlikely that other code in the process interned it earlier.
    const TStr spelled("Zulu-Spelled");
    mSettings.SetDefaultString(TStr("lang"), "zulu-spelled");
    EXPECT_STREQ(mSettings.GetString(TStr("lang")), spelled.GetText()) << "names read as first interned";
}

// One entry of each stored kind goes through the file: a real, a text, a name and a flag. The load
// goes into a second store, so nothing can be answered from the memory of the first.
TEST_F(SettingsTest, RoundTripThroughTheSettingsFile) {
    mSettings.SetTReal(TStr("volume"), 0.75f);
    mSettings.SetString(TStr("player_name"), "Ada");
    mSettings.SetDefaultString(TStr("language"), "english");
    auto flag = Bind("vibrate");
    mSettings.UpdateBool(flag.get(), true);
    ASSERT_TRUE(mManager.Save(CFileId("settings.dat")));

    CSettings loaded{TStr("option")};
    // Set before the load to show the order callers must keep: a load that brings data drops
    // earlier defaults, so defaults have to be set after it to fill the gaps.
    loaded.SetDefaultTReal(TStr("lost"), 1.0f);
    CGameDataManager manager;
    manager.AddProvider(&loaded);
    // Moved after the default was written and before the load, so a stamp of 900 can only come
    // from the load.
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
    // The mark comes before the key has a value. It holds for the name, so the entry made by the
    // later write is secret too.
    mSettings.MarkSecret(TStr("password"));
    auto password = Bind("password");
    mSettings.UpdateString(password.get(), "hunter2-secret");
    mSettings.SetString(TStr("player_name"), "Ada");
    EXPECT_STREQ(mSettings.QueryString(password.get()), "hunter2-secret") << "held in memory";
    ASSERT_TRUE(mManager.Save(CFileId("settings.dat")));
    const std::string bytes = FileText("settings.dat");
    // Also shows that texts stand in the file as plain bytes. Without this the two searches below
    // would pass on an empty or packed file and prove nothing.
    ASSERT_NE(bytes.find("Ada"), std::string::npos) << "the file was written";
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos) << "the password is not in the file";
    EXPECT_EQ(bytes.find("password"), std::string::npos) << "nor its key";

    // A file made by hand with a value for the secret key beside an ordinary one. The ordinary one
    // is taken over, so the load as a whole isn't refused; the secret key alone is skipped and
    // keeps its value from memory.
    TextRes planted("{ .option { .data { .password \"planted\" .player_name \"Bob\" } } .version 1.0 }");
    ASSERT_TRUE(mManager.Load(planted.Root()));
    EXPECT_STREQ(mSettings.GetString(TStr("password")), "hunter2-secret") << "a file's value for a secret key is dropped";
    EXPECT_STREQ(mSettings.GetString(TStr("player_name")), "Bob");
}

namespace {

// The store as a list searched from the front: what every read answers.
struct TModelEntry {
    std::string mKey;
    int mKind = 4;  // 0 real, 1 text, 2 flag, 3 name, 4 other
    // The value fields aren't cleared on every change of kind; mKind decides which one a read may
    // use, so a leftover is ignored.
    float mReal = 0.0f;
    uint32_t mFlag = 0;
    std::string mText;
};

struct TModel {
    std::vector<TModelEntry> mEntries;
    std::vector<std::string> mSecrets;

    TModelEntry* Find(const std::string& key) {
        for (TModelEntry& entry : mEntries) {
            if (entry.mKey == key) return &entry;
        }
        return nullptr;
    }
    TModelEntry& FindOrAdd(const std::string& key) {
        if (TModelEntry* found = Find(key)) return *found;
        mEntries.emplace_back();
        mEntries.back().mKey = key;
        return mEntries.back();
    }
    // A default: stored only when the key is missing.
    void SetDefault(const std::string& key, int kind, float real, const std::string& text) {
        // An entry of kind 4 refuses a default too, although it reads as 0, "" and false.
        if (Find(key) != nullptr) return;
        TModelEntry& entry = FindOrAdd(key);
        entry.mKind = kind;
        entry.mReal = real;
        entry.mText = text;
    }
    bool IsSecret(const std::string& key) const {
        return std::find(mSecrets.begin(), mSecrets.end(), key) != mSecrets.end();
    }
};

}  // namespace

// Runs 1500 random operations on the store and on the model, then compares every key after each
// one. The model searches a plain list, so it stays correct where a faster look-up could lose a
// key after an insertion, a load or a compaction.
TEST_F(SettingsTest, LookUpsMatchASearchOfTheEntriesInOrder) {
    std::mt19937 random(20270101u);
    const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    constexpr uint32_t kKeys = 40;
    const auto keyText = [](uint32_t i) { return "s" + std::to_string(i); };
    // The store folds case: "S7" names the entry of "s7".
    const auto spelled = [&](uint32_t i) { return pick(2) == 0 ? keyText(i) : "S" + std::to_string(i); };
    const float reals[] = {0.0f, 0.5f, 1.0f, 2.5f, -3.0f};
    TModel model;
    for (int step = 0; step < 1500; ++step) {
        const uint32_t k = pick(kKeys);
        const std::string key = keyText(k);
        const TStr name(spelled(k).c_str());
        const float real = reals[pick(5)];
        std::string what;
        switch (pick(9)) {
            case 0:
            case 1: {
                what = "SetTReal " + key;
                mSettings.SetTReal(name, real);
                TModelEntry* found = model.Find(key);
                if (found != nullptr && found->mKind == 0 && found->mReal == real) break;
                TModelEntry& entry = model.FindOrAdd(key);
                entry.mKind = 0;
                entry.mReal = real;
                entry.mText.clear();
                break;
            }
            case 2:
                what = "SetDefaultTReal " + key;
                mSettings.SetDefaultTReal(name, real);
                model.SetDefault(key, 0, real, "");
                break;
            case 3: {
                const std::string text = "text" + std::to_string(pick(4));
                what = "SetString " + key;
                mSettings.SetString(name, text.c_str());
                TModelEntry& entry = model.FindOrAdd(key);
                entry.mKind = 1;
                entry.mText = text;
                break;
            }
            case 4: {
                // One name per key, so that every spelling of it is the first interned.
                const std::string text = "name" + std::to_string(k);
                what = "SetDefaultString " + key;
                mSettings.SetDefaultString(name, text.c_str());
                model.SetDefault(key, 3, 0.0f, text);
                break;
            }
            case 5: {
                const bool on = pick(2) == 0;
                what = "UpdateBool " + key;
                CGameDataQuery query;
                query.mKey = name;
                mSettings.UpdateBool(&query, on);
                TModelEntry& entry = model.FindOrAdd(key);
                entry.mKind = 2;
                entry.mFlag = on ? 1u : 0u;
                entry.mText.clear();
                break;
            }
            case 6: {
                // A loaded table: secret entries stay, the file's entries
                // follow in its order (a text file names a key once).
                std::vector<TModelEntry> kept;
                for (const TModelEntry& entry : model.mEntries) {
                    if (model.IsSecret(entry.mKey)) kept.push_back(entry);
                }
                model.mEntries = kept;
                std::string text = "{ .option { .data { ";
                std::vector<uint32_t> order(kKeys);
                for (uint32_t i = 0; i < kKeys; ++i) order[i] = i;
                // Shuffling the key numbers and taking the first few gives distinct keys in random
                // order. With pairs = 3 and an order starting 17, 4, 30 the file names s17, s4 and
                // s30.
                std::shuffle(order.begin(), order.end(), random);
                const uint32_t pairs = pick(12);
                for (uint32_t i = 0; i < pairs; ++i) {
                    const uint32_t p = order[i];
                    const std::string pairKey = keyText(p);
                    TModelEntry entry;
                    entry.mKey = pairKey;
                    // Kind 4 writes an array. The entry exists and counts, yet each typed read
                    // treats it as having no value.
                    entry.mKind = int(pick(5));
                    text += "." + spelled(p) + " ";
                    switch (entry.mKind) {
                        case 0: entry.mReal = 2.5f; text += "2.5 "; break;
                        case 1: entry.mText = "loaded"; text += "\"loaded\" "; break;
                        case 2: entry.mFlag = 7; text += "7 "; break;
                        case 3: entry.mText = "name" + std::to_string(p); text += entry.mText + " "; break;
                        default: text += "[ 1 2 ] "; break;
                    }
                    // A secret key in the file is dropped even when the store holds no entry for
                    // it: if "s5" is marked without ever having a value, a file with .s5 leaves
                    // Has false.
                    if (model.Find(pairKey) == nullptr && !model.IsSecret(pairKey)) model.mEntries.push_back(entry);
                }
                text += "} } .version 1.0 }";
                what = "Load " + text;
                TextRes file(text);
                ASSERT_TRUE(mManager.Load(file.Root())) << what;
                break;
            }
            case 7:
                what = "MarkSecret " + key;
                mSettings.MarkSecret(name);
                if (!model.IsSecret(key)) model.mSecrets.push_back(key);
                break;
            default:
                what = "Compact";
                // The model does nothing here: compaction may move entries around but must not
                // change any answer.
                mSettings.Compact();
                break;
        }
        // Compared first, because a duplicate entry for a key would go unseen by the reads, which
        // find one of the two.
        ASSERT_EQ(mSettings.GetCount(), model.mEntries.size()) << "step " << step << ": " << what;
        // All 40 keys are probed after each step, not just the one touched, so damage to a
        // neighbour shows up at the step that did it.
        for (uint32_t i = 0; i < kKeys; ++i) {
            const TStr probe(spelled(i).c_str());
            const TModelEntry* entry = model.Find(keyText(i));
            const float real = entry != nullptr && entry->mKind == 0 ? entry->mReal : 0.0f;
            const std::string text = entry != nullptr && (entry->mKind == 1 || entry->mKind == 3) ? entry->mText : "";
            // A real counts from 1 up and a flag when it isn't 0: 2.5 is true, 0.5 and -3 are
            // false, and the 7 from a loaded file is true.
            const bool flag = entry != nullptr &&
                              (entry->mKind == 0 ? entry->mReal >= 1.0f : entry->mKind == 2 && entry->mFlag != 0);
            CGameDataQuery query;
            query.mKey = probe;
            ASSERT_EQ(mSettings.Has(probe), entry != nullptr) << "step " << step << ": " << what << ", key " << i;
            ASSERT_EQ(mSettings.GetTReal(probe), real) << "step " << step << ": " << what << ", key " << i;
            ASSERT_STREQ(mSettings.GetString(probe), text.c_str()) << "step " << step << ": " << what << ", key " << i;
            ASSERT_EQ(mSettings.QueryBool(&query), flag) << "step " << step << ": " << what << ", key " << i;
        }
    }
}

// Every change takes a new revision, on the clock's same millisecond too;
// reads, refused defaults and a real written again keep it; no two stores
// share one.
TEST_F(SettingsTest, EveryChangeTakesARevisionNoOtherStoreHas) {
    EXPECT_EQ(mSettings.GetRevision(), 0u) << "never changed";
    auto flag = Bind("flag");
    struct TStep {
        const char* name;
        std::function<void()> apply;
        bool changes;
    };
    // The steps share one store and build on each other: "same real" needs the write before it,
    // and "refused default" needs the text under "name". Moving a step changes what it tests.
    const std::vector<TStep> steps = {
        {"real", [&] { mSettings.SetTReal(TStr("volume"), 0.5f); }, true},
        {"same real", [&] { mSettings.SetTReal(TStr("VOLUME"), 0.5f); }, false},
        {"read", [&] { mSettings.GetTReal(TStr("volume")); }, false},
        {"text", [&] { mSettings.SetString(TStr("name"), "a"); }, true},
        {"same text", [&] { mSettings.SetString(TStr("name"), "a"); }, true},
        {"refused default", [&] { mSettings.SetDefaultTReal(TStr("name"), 1.0f); }, false},
        {"default real", [&] { mSettings.SetDefaultTReal(TStr("music"), 0.25f); }, true},
        {"default name", [&] { mSettings.SetDefaultString(TStr("lang"), "en"); }, true},
        {"bound flag", [&] { mSettings.UpdateBool(flag.get(), true); }, true},
        {"bound real", [&] { mSettings.UpdateTReal(flag.get(), 2.0f); }, true},
        {"file", [&] { mSettings.UnSerialize(TextRes("{ .data { .volume 0.75 } }").Root(), 1.0f); }, true},
        {"secret mark", [&] { mSettings.MarkSecret(TStr("volume")); }, false},
    };
    CSettings other{TStr("other")};
    std::vector<uint32_t> seen;
    for (const TStep& step : steps) {
        const uint32_t before = mSettings.GetRevision();
        step.apply();
        if (step.changes) {
            EXPECT_NE(mSettings.GetRevision(), before) << step.name;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), mSettings.GetRevision()), 0) << step.name << ": a new one";
            // The value has to differ each time, because the same real written again would take no
            // revision. seen grows by two per changing step, so x becomes 0, 2, 4 and so on.
            other.SetTReal(TStr("x"), float(seen.size()));
            EXPECT_NE(other.GetRevision(), mSettings.GetRevision()) << "another store takes its own";
            seen.push_back(mSettings.GetRevision());
            seen.push_back(other.GetRevision());
        } else {
            EXPECT_EQ(mSettings.GetRevision(), before) << step.name;
        }
    }
}
