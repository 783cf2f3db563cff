/*
 * Checks how game data providers are registered by id, how queries obtain and release provider
 * data, and how the providers' values are loaded from and saved to one settings file. A small
 * provider holds a single number and writes its calls to a log shared through the fixture, so a
 * test can see who was called, in what order and with which version. The fixture roots the global
 * file system in a temporary folder before a test and ends it afterwards. For failing saves, a
 * mount with a byte budget is added on top, and the files on disk are compared with their earlier
 * contents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GuiResFixture.h"
#include "gui/CGameDataManager.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/IFileSystem.h"
#include "krt/streams/Streams.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/EditResRef.h"
#include "vdltest/TempDir.h"

using guitest::TStr;
using vdl::gui::CGameDataManager;
using vdl::gui::CGameDataQuery;
using vdl::gui::IGameDataProvider;
using vdl::krt::io::CFileId;

namespace {

// A provider that keeps one unsigned value and records its calls.
class GdmTestProvider : public IGameDataProvider {
public:
    // The log is borrowed and can be shared by several providers, so its entries show the order of
    // calls across them. It has to outlive the provider.
    GdmTestProvider(const char* id, std::vector<std::string>* log) : mId(id), mName(id), mLog(log) {}
    TStr GetId() const override { return mId; }
    void CreateQuery(CGameDataQuery* query, vdl::res::CResLock description) override {
        mLog->push_back(mName + ".create");
        query->mKey = description[1u].AsStrId(TStr());
        // The query carries this allocation but cannot free it by itself: DestroyQuery has to cast
        // mData back to int before deleting it.
        query->mData = new int(7);
    }
    void DestroyQuery(CGameDataQuery* query) override {
        delete static_cast<int*>(query->mData);
        query->mData = nullptr;
    }
    // The value is taken before the answer is given, so a provider with mAccept false refuses and
    // still holds the new number. Without a "value" entry it keeps the old one.
    bool UnSerialize(const vdl::res::CResLock& dictionary, float version) override {
        mLog->push_back(mName + ".load v" + std::to_string(int(version)));
        mValue = dictionary.DictFind(TStr("value")).AsUnsigned(mValue);
        return mAccept;
    }
    void Serialize(vdl::res::EditResRef& dictionary) override { dictionary.AddPair(TStr("value"), mValue); }

    TStr mId;
    std::string mName;  // as given; the id's spelling is the first one interned
    std::vector<std::string>* mLog;
    unsigned mValue = 0;
    bool mAccept = true;
};

class GameDataManagerTest : public testing::Test {
protected:
    void SetUp() override {
        mFs = vdl::krt::io::CFileSystem::GetInstance();
        ASSERT_NE(mFs, nullptr);
        // Makes the temporary folder the root, so a plain name such as settings.dat resolves into
        // it.
        mFs->Init(vdl::krt::io::CPath(mDir.Path().c_str(), true));
    }
    void TearDown() override { vdl::krt::io::CFileSystem::End(); }

    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    vdltest::TempDir mDir;
    vdl::krt::io::CFileSystem* mFs = nullptr;
    std::vector<std::string> mLog;
};

}  // namespace

// Ids compare without regard to case: alpha, Alpha and ALPHA name one entry, which is why the
// count is 2 after three additions.
TEST_F(GameDataManagerTest, RegistersByIdAndCreatesQueries) {
    CGameDataManager manager;
    GdmTestProvider a("alpha", &mLog), b("beta", &mLog), a2("ALPHA", &mLog);
    manager.AddProvider(&a);
    manager.AddProvider(&b);
    EXPECT_EQ(manager.FindProvider(TStr("Alpha")), &a);
    manager.AddProvider(&a2);
    EXPECT_EQ(manager.FindProvider(TStr("alpha")), &a2) << "a later provider with the same id replaces";
    EXPECT_EQ(manager.GetProviderCount(), 2u);
    manager.RemoveProvider(&a);
    EXPECT_EQ(manager.FindProvider(TStr("alpha")), nullptr) << "removal goes by id, whichever provider holds it";

    guitest::TextRes descriptions("[ [ beta speed ] [ gamma speed ] [ ] ]");
    {
        CGameDataQuery query;
        manager.CreateQuery(&query, descriptions.Root()[0u]);
        EXPECT_EQ(query.mProvider, &b);
        EXPECT_STREQ(query.mKey.GetText(), "speed");
        ASSERT_NE(query.mData, nullptr);
        std::vector<CGameDataQuery> list;
        list.reserve(1);
        // The move empties the source, so two queries cannot both hand the same int to
        // DestroyQuery.
        list.push_back(std::move(query));
        EXPECT_EQ(query.mData, nullptr) << "a move takes the data along";
        CGameDataQuery copy(list[0]);
        EXPECT_EQ(copy.mData, nullptr) << "a copy carries no data";
        copy.mProvider = nullptr;
    }
    for (uint32_t i = 1; i < 3; ++i) {
        CGameDataQuery query;
        manager.CreateQuery(&query, descriptions.Root()[i]);
        EXPECT_EQ(query.mProvider, nullptr) << "unknown provider or empty description, case " << i;
    }
    // The single entry shows that moving, copying and the two failed creations called no
    // provider's CreateQuery.
    EXPECT_EQ(mLog, std::vector<std::string>{"beta.create"});
}

TEST_F(GameDataManagerTest, LoadRules) {
    CGameDataManager manager;
    GdmTestProvider a("alpha", &mLog), b("beta", &mLog), c("gamma", &mLog);
    manager.AddProvider(&a);
    manager.AddProvider(&b);
    manager.AddProvider(&c);
    a.mValue = b.mValue = c.mValue = 99;

    guitest::TextRes noVersion("{ .alpha { .value 1 } .gamma { .value 3 } }");
    EXPECT_TRUE(manager.Load(noVersion.Root()));
    EXPECT_EQ(a.mValue, 1u);
    EXPECT_EQ(b.mValue, 99u) << "a provider without an entry is not called";
    EXPECT_EQ(c.mValue, 3u);
    EXPECT_EQ(mLog, (std::vector<std::string>{"alpha.load v0", "gamma.load v0"})) << "version 0 without \"version\"";

    // The first provider in list order (identity order) refuses: no later one is called.
    std::vector<GdmTestProvider*> order;
    // The order of interned ids cannot be told from their spelling, so the providers are sorted
    // here by the same ids and the first is picked at run time. All three have an entry in the
    // text below, so a call after the refusal would show in the log.
    for (GdmTestProvider* p : {&a, &b, &c}) order.push_back(p);
    std::sort(order.begin(), order.end(), [](GdmTestProvider* x, GdmTestProvider* y) { return x->mId < y->mId; });
    order[0]->mAccept = false;
    mLog.clear();
    guitest::TextRes all("{ .alpha { .value 5 } .beta { .value 6 } .gamma { .value 7 } .version 3.0 }");
    EXPECT_FALSE(manager.Load(all.Root()));
    EXPECT_EQ(mLog.size(), 1u) << "only the refusing provider was asked";
    EXPECT_EQ(mLog[0], order[0]->mName + ".load v3");
}

TEST_F(GameDataManagerTest, SettingsFileRoundTrip) {
    CGameDataManager empty;
    ASSERT_TRUE(empty.Save(CFileId("empty.dat")));
    {
        const std::string bytes = ReadFile(mDir.File("empty.dat"));
        vdl::krt::CMemInputStream stream(bytes.data(), unsigned(bytes.size()));
        vdl::res::CUnmanagedRes read;
        ASSERT_TRUE(vdl::res::LoadRes(&stream, read));
        vdl::res::CResLock root(&read);
        EXPECT_EQ(root.Size(), 1u) << "only \"version\" with no providers";
        EXPECT_TRUE(root.DictFind(TStr("version")).IsOk());
    }

    CGameDataManager manager;
    GdmTestProvider a("alpha", &mLog), b("beta", &mLog);
    manager.AddProvider(&a);
    manager.AddProvider(&b);
    a.mValue = 11;
    b.mValue = 22;
    ASSERT_TRUE(manager.Save(CFileId("settings.dat")));
    EXPECT_FALSE(std::ifstream(mDir.File("settings.dat.tmp")).good()) << "no temporary left behind";
    a.mValue = b.mValue = 0;
    ASSERT_TRUE(manager.Load(CFileId((mDir.Path() + "settings.dat").c_str())));
    EXPECT_EQ(a.mValue, 11u);
    EXPECT_EQ(b.mValue, 22u);
    EXPECT_FALSE(manager.Load(CFileId((mDir.Path() + "missing.dat").c_str())));

    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // Load opens it.
    std::ofstream(mDir.File("garbage.dat"), std::ios::binary) << "QNT1 not really";
    EXPECT_FALSE(manager.Load(CFileId((mDir.Path() + "garbage.dat").c_str()))) << "unreadable file";
    EXPECT_EQ(a.mValue, 11u) << "providers keep their data";
}

namespace {

// Real files below a folder; output streams fail after a byte budget.
class GdmFailingMount : public vdl::krt::io::IFileSystem {
public:
    GdmFailingMount(const std::string& folder, unsigned budget) : mFolder(folder), mBudget(budget) {}

    class Out : public vdl::krt::IOutputStream {
    public:
        Out(const std::string& path, unsigned budget) : mFile(path, std::ios::binary), mBudget(budget) {}
        // Accepts what is left of the budget and returns that count, a short write that the saving
        // code has to notice. With a budget of 40, writes of 30 and 20 bytes are taken as 30 and
        // 10, and later ones as 0.
        unsigned Write(const void* data, unsigned length) override {
            const unsigned taken = length < mBudget ? length : mBudget;
            mFile.write(static_cast<const char*>(data), taken);
            mBudget -= taken;
            return taken;
        }
        std::ofstream mFile;
        unsigned mBudget;
    };

    // The folder and the name are joined without a separator, so mFolder has to end in one.
    std::string Path(const CFileId& id) const { return mFolder + id.GetFullNameNoCopy(); }
    vdl::krt::IInputStream* OpenInputStream(const CFileId&) override { return nullptr; }
    bool CloseInputStream(vdl::krt::IInputStream*) override { return false; }
    vdl::krt::IOutputStream* OpenOutputStream(const CFileId& id, vdl::krt::io::EOpenMode) override {
        mOut.reset(new Out(Path(id), mBudget));
        return mOut.get();
    }
    // The pointers are compared before the reset, which destroys the stream and so closes the real
    // file; after that it can be renamed or removed.
    bool CloseOutputStream(vdl::krt::IOutputStream* stream) override {
        const bool ok = stream == mOut.get();
        mOut.reset();
        return ok;
    }
    // Removing, renaming and looking up act on the real folder, so what a failed save leaves
    // behind can be checked on disk.
    bool RemoveFile(const CFileId& id) override { return std::remove(Path(id).c_str()) == 0; }
    bool RenameFile(const CFileId& from, const CFileId& to) override {
        return std::rename(Path(from).c_str(), Path(to).c_str()) == 0;
    }
    bool FileExists(const CFileId& id) override { return std::ifstream(Path(id)).good(); }
    bool GetUniqueId(const CFileId&, vdl::krt::io::TUniqueId*) override { return false; }
    bool GetFileMD5(const CFileId&, vdl::krt::THashValue<4>&) override { return false; }
    bool GetFileModifiedTime(const CFileId&, vdl::krt::TDateTime&) override { return false; }
    bool GetFileSize(const CFileId&, unsigned&) override { return false; }
    bool EnumeratePath(const vdl::krt::io::CPath&, vdl::dtl::vector<vdl::krt::io::CFileName>&,
                       vdl::dtl::vector<vdl::krt::io::CPath>&) const override {
        return false;
    }
    vdl::krt::io::CPath GetWorkingFolder() const override { return vdl::krt::io::CPath(mFolder.c_str(), true); }

    std::string mFolder;
    unsigned mBudget;
    std::unique_ptr<Out> mOut;
};

}  // namespace

TEST_F(GameDataManagerTest, AFailedWriteKeepsTheOldFile) {
    CGameDataManager manager;
    GdmTestProvider a("alpha", &mLog);
    manager.AddProvider(&a);
    a.mValue = 1;
    ASSERT_TRUE(manager.Save(CFileId("settings.dat")));
    const std::string before = ReadFile(mDir.File("settings.dat"));
    ASSERT_FALSE(before.empty());

    // Differs from the saved 1, so overwriting the old file would change its bytes.
    a.mValue = 2;
    // The budgets cut the write before its first byte, early on, and one byte short of the first
    // file's length.
    for (unsigned budget : {0u, 4u, 40u, unsigned(before.size()) - 1}) {
        GdmFailingMount mount(mDir.Path(), budget);
        mFs->AddFileSystem(&mount);
        EXPECT_FALSE(manager.Save(CFileId("settings.dat"))) << "a write cut after " << budget << " bytes fails";
        // Taken out before the mount goes out of scope at the end of the pass, since the file
        // system was given its address.
        mFs->RemoveFileSystem(&mount);
        EXPECT_EQ(ReadFile(mDir.File("settings.dat")), before) << "the old file is kept, budget " << budget;
        EXPECT_FALSE(std::ifstream(mDir.File("settings.dat.tmp")).good()) << "the temporary is removed";
    }
}

// A query's reset lets its provider free the query's data.
TEST(GameDataQuery, AResetQueryIsFreedByItsProvider) {
    std::vector<std::string> log;
    GdmTestProvider live("live", &log);
    CGameDataQuery query;
    query.mProvider = &live;
    // Allocated with new because the provider's DestroyQuery deletes it as an int. Reset has to
    // reach the provider while mProvider is still set and clear that pointer afterwards.
    query.mData = new int(3);
    query.Reset();
    EXPECT_EQ(query.mData, nullptr) << "the provider freed its data";
    EXPECT_EQ(query.mProvider, nullptr);
}
