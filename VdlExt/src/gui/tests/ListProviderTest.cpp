// List registry and list data providers: the documented cases, and random
// sequences of registrations, replacements, unregistrations and live queries
// checked against a std::map model. Lists are deleted by their owner as soon
// as they leave the registry, so a provider still serving one is a
// use-after-free under ASan.
#include "VdlExt/gui/CListDataProvider.h"
#include "VdlExt/gui/IListProvider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "gui/CGameDataManager.h"

namespace {

using namespace vdl;
using namespace vdl::gui;
using guitest::TStr;
using guitest::TextRes;

// A list with predictable rows: each text carries the list's tag and the row number, such as
// "lv#1", so an answer shows which list and which row it came from. The texts are stored as
// members because GetText and GetDescription hand out pointers that must outlive the call.
class TestList : public IListProvider {
public:
    TestList(const std::string& tag, uint32_t count) : mTag(tag), mCount(count) {
        for (uint32_t i = 0; i < count; ++i) {
            mTexts.push_back(Text(tag, i));
            mDescriptions.push_back("about " + Text(tag, i));
        }
    }
    // Static, so that the random test can work out the expected text from a tag after the list
    // itself has been deleted.
    static std::string Text(const std::string& tag, uint32_t row) { return tag + "#" + std::to_string(row); }
    static std::string Icon(const std::string& tag, uint32_t row) { return "icons/" + Text(tag, row) + ".tex"; }

    uint32_t GetCount() override { return mCount; }
    int32_t GetTimeStamp() override { return 1; }
    // at() throws on a row outside the list, so a provider that failed to check the row against
    // GetCount would fail the test rather than read past the end.
    const char* GetText(uint32_t row) override { return mTexts.at(row).c_str(); }
    const char* GetDescription(uint32_t row) override { return mDescriptions.at(row).c_str(); }
    resFileId GetIcon(uint32_t row) override { return resFileId(Icon(mTag, row).c_str()); }

    std::string mTag;
    uint32_t mCount;
    std::vector<std::string> mTexts, mDescriptions;
};

// [ row X ] answers X: the nested row source of list queries.
class RowSource : public IGameDataProvider {
public:
    TStr GetId() const override { return TStr("row"); }
    // Keeps the row number in the query itself by copying the float's bytes into mKind. Nothing is
    // allocated, so there is nothing to free, and QueryTReal copies the bytes back the same way.
    void CreateQuery(CGameDataQuery* query, res::CResLock description) override {
        const float row = description[1u].AsFloat(0.0f);
        std::memcpy(&query->mKind, &row, sizeof row);
    }
    float QueryTReal(const CGameDataQuery* query) const override {
        float row;
        std::memcpy(&row, &query->mKind, sizeof row);
        return row;
    }
};

// Indexed by the provider's query kind, so the words must stand in the order of that enumeration.
// The empty entries leave the third element out.
const char* const kKindWords[] = {"", "", "description", "icon"};

// Builds the source text of a query: for "levels", the icon kind and row "2" it gives "[ levels [
// row 2 ] icon ]". The row is ignored for a count.
std::string Description(const std::string& list, int kind, const std::string& row) {
    if (kind == CListDataProvider::eCount) return "[ " + list + " count ]";
    return "[ " + list + " [ row " + row + " ] " + kKindWords[kind] + " ]";
}

// Gives each test a manager that knows the "row" source and is set as the one lists are registered
// with.
class ListProviders : public testing::Test {
protected:
    void SetUp() override {
        mManager.AddProvider(&mRows);
        IListProvider::SetGameDataManager(&mManager);
    }
    void TearDown() override {
        // Frees the lists a test left registered; a name without a list gives null, which delete
        // accepts. This must run before the manager is reset below, because the data providers are
        // taken out of the manager only while it is still set.
        for (const char* name : {"levels", "icons", "langs", "maps", "other"}) delete IListProvider::Unregister(TStr(name));
        IListProvider::SetGameDataManager(nullptr);
    }
    // Makes a query from source text. The parsed resource dies on return, so the query has to
    // answer without its description. When nothing could be made, the query is still returned,
    // with a null mProvider.
    std::unique_ptr<CGameDataQuery> Query(const std::string& description) {
        TextRes res(description);
        auto query = std::make_unique<CGameDataQuery>();
        mManager.CreateQuery(query.get(), res.Root());
        return query;
    }

    CGameDataManager mManager;
    RowSource mRows;
};

}  // namespace

// Each query is asked for both its number and its text. The number is the list's row count
// whatever the kind, and the text depends on the nested row source.
TEST_F(ListProviders, CountTextDescriptionAndIcon) {
    IListProvider::Register(TStr("levels"), new TestList("lv", 3));
    const struct {
        std::string description;
        float real;
        std::string text;
    } cases[] = {
        {"[ levels count ]", 3.0f, ""},
        {"[ levels other ]", 3.0f, ""},
        {"[ levels [ row 1 ] ]", 3.0f, "lv#1"},
        {"[ levels [ row 2.7 ] ]", 3.0f, "lv#2"},
        {"[ levels [ row 0 ] description ]", 3.0f, "about lv#0"},
        {"[ levels [ row 2 ] icon ]", 3.0f, "icons/lv#2.tex"},
        {"[ levels [ row 1 ] anything ]", 3.0f, "lv#1"},
        {"[ levels [ row 3 ] ]", 3.0f, ""},
        {"[ levels [ row -1.0 ] ]", 3.0f, ""},
        {"[ levels [ missing 0 ] ]", 3.0f, ""},
    };
    // Row 2.7 is cut to 2. Row -1.0 becomes a huge unsigned number and so fails the same range
    // check as row 3. A word that is neither "description" nor "icon" falls back to the row's
    // text.
    for (const auto& c : cases) {
        auto query = Query(c.description);
        ASSERT_NE(query->mProvider, nullptr) << c.description;
        EXPECT_EQ(query->mProvider->QueryTReal(query.get()), c.real) << c.description;
        EXPECT_EQ(std::string(query->mProvider->QueryString(query.get())), c.text) << c.description;
    }
}

TEST_F(ListProviders, MalformedSourcesMakeNoQuery) {
    IListProvider::Register(TStr("levels"), new TestList("lv", 3));
    EXPECT_EQ(Query("[ levels ]")->mProvider, nullptr) << "no element 1 makes no query";
    // A row source that reaches back into itself stops at a fixed depth.
    auto self = Query("[ levels >[ ] ]");
    // A query is made even though its source is itself. The nested query answers with the count,
    // 3, which is one past the last row, so the text is empty.
    ASSERT_NE(self->mProvider, nullptr);
    EXPECT_STREQ(self->mProvider->QueryString(self.get()), "");
    EXPECT_EQ(IListProvider::GetProvider(TStr("never")), nullptr);
}

// Follows lists through registering before and after the manager is set, unregistering, and
// registering again once the registry is empty.
TEST_F(ListProviders, RegistrationLifecycle) {
    IListProvider::SetGameDataManager(nullptr);
    TestList* early = new TestList("early", 1);
    IListProvider::Register(TStr("maps"), early);
    IListProvider::SetGameDataManager(&mManager);
    EXPECT_EQ(mManager.FindProvider(TStr("maps")), nullptr) << "lists registered before the manager stay outside";

    TestList* levels = new TestList("lv", 2);
    IListProvider::Register(TStr("levels"), levels);
    EXPECT_EQ(mManager.FindProvider(TStr("levels")), IListProvider::GetDataProvider(TStr("levels")));
    // "maps" never reached the manager, so unregistering it has nothing to remove there, and
    // "levels" keeps the registry alive.
    EXPECT_EQ(IListProvider::Unregister(TStr("maps")), early);
    delete early;
    EXPECT_EQ(IListProvider::Unregister(TStr("levels")), levels) << "the list is handed back, not destroyed";
    // Reading the count proves that the list still exists after it was handed back.
    EXPECT_EQ(levels->GetCount(), 2u);
    delete levels;
    EXPECT_EQ(IListProvider::GetProvider(TStr("levels")), nullptr);
    EXPECT_EQ(IListProvider::Unregister(TStr("levels")), nullptr) << "the registry went with its last list";
    EXPECT_EQ(mManager.FindProvider(TStr("levels")), nullptr);

    TestList* again = new TestList("again", 4);
    IListProvider::Register(TStr("levels"), again);
    EXPECT_EQ(IListProvider::GetProvider(TStr("levels")), again) << "registering after the registry was freed";
}

// A provider with live queries has to outlive its list: after the list is deleted the queries
// still answer, but as if it were empty.
TEST_F(ListProviders, UnregisterWithLiveQueriesDetachesTheList) {
    TestList* list = new TestList("lv", 3);
    IListProvider::Register(TStr("levels"), list);
    auto count = Query("[ levels count ]");
    auto text = Query("[ levels [ row 1 ] ]");
    auto nestedSelf = Query("[ levels [ levels count ] ]");  // row 3 of 3: ""
    CListDataProvider* provider = IListProvider::GetDataProvider(TStr("levels"));
    // The query on "row" inside the second one belongs to another provider and is not counted,
    // while the inner "levels count" of the third is.
    EXPECT_EQ(provider->GetLiveQueryCount(), 4u) << "three queries and the nested one";

    delete IListProvider::Unregister(TStr("levels"));
    EXPECT_EQ(mManager.FindProvider(TStr("levels")), nullptr) << "the provider left the manager";
    EXPECT_EQ(count->mProvider->QueryTReal(count.get()), 0.0f) << "a detached list has no rows";
    EXPECT_STREQ(text->mProvider->QueryString(text.get()), "");
    // Each reset lowers the provider's count. The last one destroys its nested query first, while
    // it still counts itself, and only then lets the count reach zero.
    count.reset();
    text.reset();
    nestedSelf.reset();  // the last query frees the provider (LSan checks)
}

// Replacing a list under the same name must cut off queries made against the old one, while new
// queries reach the new list.
TEST_F(ListProviders, ReRegisterRetiresTheOldProvider) {
    TestList* first = new TestList("one", 2);
    IListProvider::Register(TStr("levels"), first);
    auto old = Query("[ levels [ row 1 ] ]");
    TestList* second = new TestList("two", 5);
    IListProvider::Register(TStr("levels"), second);
    delete first;  // its owner is done with it
    EXPECT_STREQ(old->mProvider->QueryString(old.get()), "") << "the replaced provider must not serve the old list";
    EXPECT_EQ(old->mProvider->QueryTReal(old.get()), 0.0f);
    auto fresh = Query("[ levels [ row 4 ] ]");
    EXPECT_STREQ(fresh->mProvider->QueryString(fresh.get()), "two#4");
    EXPECT_EQ(mManager.FindProvider(TStr("levels")), IListProvider::GetDataProvider(TStr("levels")));
}

// Applies random operations to the registry and to a plain model side by side, and after each step
// compares all live queries and all four names with the model.
TEST_F(ListProviders, RandomSequencesAgainstAModel) {
    struct ModelList {
        std::string tag;
        uint32_t count;
    };
    struct LiveQuery {
        std::unique_ptr<CGameDataQuery> query;
        std::string name, tag;  // the list it was made against
        int kind;
        float row;
    };
    const char* const names[] = {"levels", "icons", "langs", "maps"};
    std::map<std::string, ModelList> model;
    std::map<std::string, TestList*> owned;
    std::vector<LiveQuery> live;
    // The fixed seed repeats the same sequence on each run, so the step number in a failure
    // message can be found again.
    std::mt19937 random(20261217);
    int serial = 0;

    for (int step = 0; step < 1500; ++step) {
        const std::string name = names[random() % 4];
        // Of ten values, three register, two unregister, three make a query and two drop one.
        const uint32_t op = random() % 10;
        if (op < 3) {
            // The serial number makes each tag unique, so a later list under the same name is not
            // mistaken for the one a query was made against.
            const std::string tag = "t" + std::to_string(serial++);
            TestList* list = new TestList(tag, random() % 6);
            IListProvider::Register(TStr(name.c_str()), list);
            // Deleted only after Register has detached the old provider from it. For a new name
            // the lookup yields null.
            delete owned[name];  // a replaced list goes with its owner
            owned[name] = list;
            model[name] = {tag, list->mCount};
        } else if (op < 5) {
            IListProvider* gone = IListProvider::Unregister(TStr(name.c_str()));
            EXPECT_EQ(gone, owned.count(name) ? owned[name] : nullptr) << "step " << step;
            delete owned[name];
            owned.erase(name);
            model.erase(name);
        } else if (op < 8) {
            const int kind = int(random() % 4);
            // Gives rows from -1.5 to 4.5 in steps of 0.75, so negative, fractional and too large
            // rows all occur with lists of up to five rows. Two decimals print each of them
            // exactly.
            const float row = float(int(random() % 9) - 2) * 0.75f;
            char rowText[32];
            std::snprintf(rowText, sizeof rowText, "%.2f", double(row));
            LiveQuery q{Query(Description(name, kind, rowText)), name, "", kind, row};
            const auto present = model.find(name);
            // A query has a provider exactly when its name is registered; one without is not kept,
            // as the checks below call through mProvider.
            ASSERT_EQ(q.query->mProvider != nullptr, present != model.end()) << "step " << step;
            if (present != model.end()) {
                q.tag = present->second.tag;
                live.push_back(std::move(q));
            }
        } else if (!live.empty()) {
            // May drop the last query of a replaced or unregistered list, which is when its
            // detached provider is freed.
            live.erase(live.begin() + long(random() % live.size()));
        }

        for (const LiveQuery& q : live) {
            const auto present = model.find(q.name);
            // The name alone is not enough: it may hold a newer list by now, and a query against
            // the old one must stay empty.
            const bool attached = present != model.end() && present->second.tag == q.tag;
            const uint32_t count = attached ? present->second.count : 0u;
            std::string expected;
            // The conversion cuts towards zero, so -0.75 counts as row 0 and has a text, while
            // -1.5 becomes -1 and has none.
            const int32_t row = int32_t(q.row);
            if (attached && q.kind != CListDataProvider::eCount && row >= 0 && uint32_t(row) < count) {
                if (q.kind == CListDataProvider::eText) expected = TestList::Text(q.tag, uint32_t(row));
                if (q.kind == CListDataProvider::eDescription) expected = "about " + TestList::Text(q.tag, uint32_t(row));
                if (q.kind == CListDataProvider::eIcon) expected = TestList::Icon(q.tag, uint32_t(row));
            }
            ASSERT_EQ(q.query->mProvider->QueryTReal(q.query.get()), float(count)) << "step " << step << " " << q.name;
            ASSERT_EQ(std::string(q.query->mProvider->QueryString(q.query.get())), expected)
                << "step " << step << " " << q.name << " row " << q.row;
        }
        for (const char* n : names) {
            const auto present = owned.find(n);
            ASSERT_EQ(IListProvider::GetProvider(TStr(n)), present != owned.end() ? present->second : nullptr);
            ASSERT_EQ(mManager.FindProvider(TStr(n)) != nullptr, model.count(n) != 0) << "step " << step << " " << n;
        }
    }
    // With no live queries left, each provider is freed as soon as its list is unregistered below.
    live.clear();
    for (auto& entry : owned) {
        EXPECT_EQ(IListProvider::Unregister(TStr(entry.first.c_str())), entry.second);
        delete entry.second;
    }
}
