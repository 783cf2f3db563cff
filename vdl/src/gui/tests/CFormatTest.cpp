// The formatter: directives and their parameters, real printing, stamps and a
// format text that changes with the language.
#include "gui/CFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "GuiResFixture.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "krt/time/Clock.h"

using guitest::TextRes;
using guitest::TStr;
using vdl::gui::CFormat;
using vdl::gui::CGameDataManager;
using vdl::gui::CGameDataQuery;

namespace {

// In nanoseconds: 1000000000 here gives the stamp 1000, which is in milliseconds.
uint64_t gFormatClock = 0;
uint64_t FormatClock() { return gFormatClock; }

// ["value", key]: a real and a text per key, with one stamp for all.
class ValueSource : public vdl::gui::IGameDataProvider {
public:
    TStr GetId() const override { return TStr("value"); }
    // Element 0 of the description names the provider and element 1 is the key, which the query
    // keeps. Values are looked up by that key at read time, so a later Set shows without making
    // the query again.
    void CreateQuery(CGameDataQuery* query, vdl::res::CResLock description) override {
        query->mKey = description[1u].AsStrId(TStr());
    }
    float QueryTReal(const CGameDataQuery* query) const override {
        auto found = reals.find(query->mKey.GetText());
        return found != reals.end() ? found->second : 0.0f;
    }
    const char* QueryString(const CGameDataQuery* query) const override {
        auto found = texts.find(query->mKey.GetText());
        return found != texts.end() ? found->second.c_str() : "";
    }
    // The stamp belongs to the provider, not to the key, so a change to one key makes the others
    // look newer too. A stamp of 0 has a meaning of its own: a format does not read such a
    // parameter yet.
    void Set(const std::string& key, float value, int32_t stamp) {
        reals[key] = value;
        mTimeStamp = stamp;
    }
    void SetText(const std::string& key, const std::string& value, int32_t stamp) {
        texts[key] = value;
        mTimeStamp = stamp;
    }
    std::map<std::string, float> reals;
    std::map<std::string, std::string> texts;
};

class FormatTest : public testing::Test {
protected:
    void SetUp() override {
        mManager.AddProvider(&mFormat);
        mManager.AddProvider(&mValues);
    }
    // The stamp is asked for before the text, an order that the tests here keep throughout.
    // Returning a std::string copies the text before the query and its description go away.
    std::string Run(const std::string& description) {
        TextRes text(description);
        CGameDataQuery query;
        mManager.CreateQuery(&query, text.Root());
        mFormat.GetTimeStamp(&query);
        return mFormat.QueryString(&query);
    }

    CFormat mFormat;
    ValueSource mValues;
    CGameDataManager mManager;
};

}  // namespace

TEST_F(FormatTest, BuildsTextsFromDirectives) {
    mValues.Set("a", 12.7f, 5);
    mValues.Set("p", 57.25f, 5);
    mValues.Set("q", 57.0f, 5);
    mValues.Set("big", 1e20f, 5);
    mValues.Set("nan", std::numeric_limits<float>::quiet_NaN(), 5);
    mValues.SetText("s", "Ada", 5);
    struct Case {
        const char* description;
        const char* expected;
    };
    // %d drops the fraction (12.7 gives 12), values too large for an int stop at 2147483647, and
    // NaN gives 0. An ampersand after %f prints as a percent sign, a lone % at the end takes a
    // parameter as %f does, and a directive with no parameter left prints nothing. Without any
    // parameter the result is empty, even for fixed text.
    const Case cases[] = {
        {"[ format \"Score %d\" [ value a ] ]", "Score 12"},
        {"[ format \"%f&\" [ value p ] ]", "57.25%"},
        {"[ format \"%f&\" [ value q ] ]", "57%"},
        {"[ format \"100%% done\" ]", ""},
        {"[ format \"%% %s\" [ value s ] ]", "% Ada"},
        {"[ format \"%d of %d\" [ value a ] ]", "12 of "},
        {"[ format \"x %d y %\" [ value a ] [ value p ] ]", "x 12 y 57.25"},
        {"[ format \"%d|%f\" [ value big ] [ value big ] ]", "2147483647|2147483647"},
        {"[ format \"%d|%f\" [ value nan ] [ value nan ] ]", "0|0"},
        {"[ format \"%d\" [ nobody a ] ]", ""},
        {"[ format 5 [ value a ] ]", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.description), c.expected) << c.description;
}

TEST_F(FormatTest, PrintsRealsWithTwoDecimals) {
    // Two decimals appear together or not at all: 3.5 gives 3.50, but 2.999 gives 3 and 0.004
    // gives 0. The negative cases print whole numbers, -1.25 as -1, and values outside the int
    // range stop at its ends.
    const std::pair<float, const char*> cases[] = {
        {57.25f, "57.25"}, {3.5f, "3.50"}, {3.05f, "3.05"}, {2.999f, "3"}, {0.004f, "0"},
        {-1.25f, "-1"},    {-0.5f, "0"},   {1e10f, "2147483647"}, {-1e10f, "-2147483648"},
    };
    for (const auto& c : cases) {
        std::string text;
        CFormat::PrintReal(c.first, text);
        EXPECT_EQ(text, c.second) << c.first;
    }
}

TEST_F(FormatTest, RebuildsWhenAnInputStampGrows) {
    mValues.Set("n", 3.0f, 0);
    TextRes fixed("[ format \"v=%d\" [ value n ] ]");
    CGameDataQuery waiting;
    mManager.CreateQuery(&waiting, fixed.Root());
    EXPECT_EQ(mFormat.GetTimeStamp(&waiting), 0);
    EXPECT_STREQ(mFormat.QueryString(&waiting), "") << "stamp 0: the parameter is not read yet";
    mValues.Set("n", 3.0f, 5);
    EXPECT_EQ(mFormat.GetTimeStamp(&waiting), 5);
    EXPECT_STREQ(mFormat.QueryString(&waiting), "v=3");

    // From here the format text comes from a provider as well. The parameter n still holds 3 from
    // above, but the shared stamp is now 10, and that is what the query reports.
    mValues.SetText("fmt", "Score %d", 10);
    TextRes nested("[ format [ value fmt ] [ value n ] ]");
    CGameDataQuery query;
    mManager.CreateQuery(&query, nested.Root());
    EXPECT_EQ(mFormat.GetTimeStamp(&query), 10);
    EXPECT_STREQ(mFormat.QueryString(&query), "Score 3");
    EXPECT_FLOAT_EQ(mFormat.QueryTReal(&query), 0.0f) << "the text read as a real";

    mValues.SetText("fmt", "Punkte: %d!", 20);  // a language switch
    EXPECT_EQ(mFormat.GetTimeStamp(&query), 20);
    EXPECT_STREQ(mFormat.QueryString(&query), "Punkte: 3!");
    mValues.SetText("fmt", "%d %d", 30);
    mFormat.GetTimeStamp(&query);
    EXPECT_STREQ(mFormat.QueryString(&query), "3 ") << "parameters stay those made at creation";

    TextRes number("[ format \"%f\" [ value n ] ]");
    CGameDataQuery real;
    mManager.CreateQuery(&real, number.Root());
    mFormat.GetTimeStamp(&real);
    EXPECT_FLOAT_EQ(mFormat.QueryTReal(&real), 3.0f);
}

// The lobby's case: a setting written in the very millisecond in which the
// format read it (the same frame) keeps the stamp the format saw; the next
// read after that millisecond takes it all the same.
TEST_F(FormatTest, ASettingWrittenInTheMillisecondOfTheLastReadIsTakenAtTheNextRead) {
    gFormatClock = 0;
    vdl::krt::time::SetClockSource(&FormatClock);
    // Read once while the clock stands at 0, so the stamp 1000 expected below is the same whether
    // milliseconds count from zero or from this first reading.
    vdl::krt::time::GetCurrentMili();
    gFormatClock = 1000u * 1000000u;
    vdl::gui::CSettings settings(TStr("option"));
    mManager.AddProvider(&settings);
    settings.SetTReal(TStr("kills_limit"), 0.0f);
    TextRes text("[ format 'KILLS_%d' [ option kills_limit ] ]");
    CGameDataQuery query;
    mManager.CreateQuery(&query, text.Root());
    EXPECT_EQ(mFormat.GetTimeStamp(&query), 1000);
    EXPECT_STREQ(mFormat.QueryString(&query), "KILLS_0");
    settings.SetTReal(TStr("kills_limit"), 2.0f);
    gFormatClock = 1016u * 1000000u;
    EXPECT_EQ(mFormat.GetTimeStamp(&query), 1000) << "the stamp did not grow";
    EXPECT_STREQ(mFormat.QueryString(&query), "KILLS_2") << "yet the text follows the setting";
    // The settings object is local while the manager belongs to the fixture, and the clock source
    // is global, so both are undone here. The checks above are EXPECTs, which do not leave the
    // test early and skip this.
    mManager.RemoveProvider(&settings);
    vdl::krt::time::SetClockSource(nullptr);
}
