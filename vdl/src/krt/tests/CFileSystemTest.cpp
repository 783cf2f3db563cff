// The virtual file system over the real standard file system (a temporary
// folder) and recording stand-ins for mounted file systems.
#include "krt/io/CFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "krt/io/FileSystemServices.h"
#include "krt/io/IStdFileSystem.h"
#include "krt/streams/Streams.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::krt::IInputStream;
using vdl::krt::IOutputStream;
using vdl::krt::TDateTime;
using vdl::krt::THashValue;
using vdl::krt::io::CFileId;
using vdl::krt::io::CFileName;
using vdl::krt::io::CFileSystem;
using vdl::krt::io::CPath;
using vdl::krt::io::IFileSystem;

// A mounted file system that records what reaches it.
class FsTestMount : public IFileSystem {
public:
    explicit FsTestMount(const std::string& working) : mWorking(working.c_str(), true) {}
    // Frees the streams a test left open. Closed ones have already left the sets, so none is
    // deleted twice.
    ~FsTestMount() override {
        for (IInputStream* s : mOpenIn) delete s;
        for (IOutputStream* s : mOpenOut) delete s;
    }

    IInputStream* OpenInputStream(const CFileId& id) override {
        Record(id);
        auto* stream = new vdl::krt::CMemInputStream("mounted", 7);
        mOpenIn.insert(stream);
        return stream;
    }
    bool CloseInputStream(IInputStream* stream) override {
        // The erase doubles as the ownership check: a foreign pointer or a second close finds no
        // entry and is refused before anything is deleted.
        if (mOpenIn.erase(stream) == 0) return false;
        delete stream;
        return true;
    }
    IOutputStream* OpenOutputStream(const CFileId& id, vdl::krt::io::EOpenMode) override {
        Record(id);
        auto* stream = new vdl::krt::CMemOutputStream(nullptr, 0);
        mOpenOut.insert(stream);
        return stream;
    }
    bool CloseOutputStream(IOutputStream* stream) override {
        if (mOpenOut.erase(stream) == 0) return false;
        delete stream;
        // The stream is gone even when this reports failure, as with a file whose last write fails
        // on closing, so a caller must not try again.
        return mCloseResult;
    }
    bool RemoveFile(const CFileId& id) override { return Record(id); }
    bool FileExists(const CFileId& id) override { return Record(id); }
    bool GetUniqueId(const CFileId& id, vdl::krt::io::TUniqueId* out) override {
        out->mFileId = id;
        out->mContainerId = id;
        out->mOffset = 7;
        return Record(id);
    }
    bool GetFileMD5(const CFileId& id, THashValue<4>& digest) override {
        digest.Clear();
        digest.mBytes[0] = 0xAB;
        return Record(id);
    }
    bool GetFileModifiedTime(const CFileId& id, TDateTime& time) override {
        time = TDateTime::Make(2020, 1, 2, 3, 4, 5);
        return Record(id);
    }
    bool GetFileSize(const CFileId& id, unsigned& size) override {
        size = 1234;
        return Record(id);
    }
    bool EnumeratePath(const CPath&, vdl::dtl::vector<CFileName>&,
                       vdl::dtl::vector<CPath>&) const override {
        return false;
    }
    CPath GetWorkingFolder() const override { return mWorking; }
    bool Flush() override {
        ++mFlushes;
        return mFlushResult;
    }
    uint32_t GetChangeCount() const override { return mChanges; }

    // The calls that take a file id pass through here, so mLast holds the path as the mount
    // received it, after the virtual file system has resolved it. The result is always true: a
    // refusal seen by a test therefore comes from the layer above.
    bool Record(const CFileId& id) {
        mLast = id.GetFullNameNoCopy();
        ++mCalls;
        return true;
    }

    CPath mWorking;
    std::string mLast;
    int mCalls = 0;
    int mFlushes = 0;
    bool mFlushResult = true;
    bool mCloseResult = true;
    // Handed out by GetChangeCount. Nothing in the mount raises it; a test does so by hand to play
    // a change made behind the virtual file system's back.
    uint32_t mChanges = 0;
    std::set<IInputStream*> mOpenIn;
    std::set<IOutputStream*> mOpenOut;
};

class CFileSystemTest : public testing::Test {
protected:
    void SetUp() override {
        mFs = CFileSystem::GetInstance();
        ASSERT_NE(mFs, nullptr);
        mFs->Init(CPath(mDir.Path().c_str(), true));
    }
    // Ends the shared instance, so mounts and the base folder do not carry over to the next test.
    // Mounts local to a test are already destroyed by now, which is why tests unmount them before
    // they return.
    void TearDown() override { CFileSystem::End(); }

    static void WriteFile(const std::string& path, const std::string& content) {
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the next call looks at it.
        std::ofstream(path, std::ios::binary) << content;
    }
    static bool IsFolder(const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    vdltest::TempDir mDir;
    CFileSystem* mFs = nullptr;
};

TEST_F(CFileSystemTest, NothingMountedGoesToTheStandardFileSystemUnchanged) {
    const CFileId id(mDir.File("plain.txt").c_str());
    IOutputStream* out = mFs->OpenOutputStream(id, vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("hello", 5), 5u);
    EXPECT_TRUE(mFs->Close(out));
    EXPECT_TRUE(mFs->FileExists(id));
    EXPECT_EQ(mFs->GetFileSize(id), 5u);
    EXPECT_NE(mFs->GetFileModifiedTime(id), TDateTime::MIN_DATE);
    EXPECT_TRUE(mFs->GetFileMD5(id).IsZero()) << "the standard file system keeps no digests";

    IInputStream* in = mFs->OpenInputStream(id);
    ASSERT_NE(in, nullptr);
    char buffer[8] = {};
    // Asks for more than the file holds and gets the five bytes there are. The buffer was zeroed
    // beforehand, which supplies the terminator for the string comparison.
    EXPECT_EQ(in->Read(buffer, 8), 5u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_TRUE(mFs->Close(in));
    // The pointer is stale by now, so it can only be looked up by value in the table of open
    // streams, never followed.
    EXPECT_FALSE(mFs->Close(in)) << "closed already";

    CFileSystem::TUniqueId unique;
    EXPECT_TRUE(mFs->GetUniqueId(id, &unique));
    EXPECT_TRUE(unique.mFileId == id);
    EXPECT_EQ(unique.mOffset, 0u);

    EXPECT_TRUE(mFs->RemoveFile(id));
    EXPECT_FALSE(mFs->FileExists(id));
    // This form returns 0 for a missing file just as for an empty one. Where the difference
    // matters, the form with a size parameter and a bool result is needed.
    EXPECT_EQ(mFs->GetFileSize(id), 0u);
    EXPECT_EQ(mFs->GetFileModifiedTime(id), TDateTime::MIN_DATE);

    // A relative folder is not joined to the base folder for the standard file system.
    CPath relative("untouched", false);
    EXPECT_EQ(mFs->SearchFileSystem(CPath("data/", true), relative), mFs->mStdFilesystem);
    EXPECT_STREQ(relative.GetText(), "untouched");
}

TEST_F(CFileSystemTest, EmptyFileHasSizeZeroAndExists) {
    WriteFile(mDir.File("empty.bin"), "");
    const CFileId id(mDir.File("empty.bin").c_str());
    // Starts at a value other than 0, so the check below proves that the size was written and not
    // merely left alone.
    unsigned size = 99;
    EXPECT_TRUE(mFs->GetFileSize(id, size)) << "an existing empty file is measured";
    EXPECT_EQ(size, 0u);
}

TEST_F(CFileSystemTest, RenameReplacesWithinOneFileSystemOnly) {
    WriteFile(mDir.File("new.tmp"), "fresh");
    WriteFile(mDir.File("old.dat"), "stale");
    EXPECT_TRUE(mFs->RenameFile(CFileId(mDir.File("new.tmp").c_str()), CFileId(mDir.File("old.dat").c_str())));
    std::ifstream in(mDir.File("old.dat"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "fresh") << "the target is replaced";
    EXPECT_FALSE(mFs->FileExists(CFileId(mDir.File("new.tmp").c_str())));
    EXPECT_FALSE(mFs->RenameFile(CFileId(mDir.File("missing.tmp").c_str()), CFileId(mDir.File("old.dat").c_str())));

    // The mount covers only what lies under pak/, so old.dat still belongs to the standard file
    // system while pak/x.dat belongs to the mount.
    FsTestMount pak(mDir.Path() + "pak/");
    mFs->AddFileSystem(&pak);
    EXPECT_FALSE(mFs->RenameFile(CFileId(mDir.File("old.dat").c_str()), CFileId(mDir.File("pak/x.dat").c_str())))
        << "not across file systems";
    // Both names lie in the same mount, but FsTestMount defines no rename of its own, so this is
    // the answer of a file system without one.
    EXPECT_FALSE(mFs->RenameFile(CFileId(mDir.File("pak/a.dat").c_str()), CFileId(mDir.File("pak/b.dat").c_str())))
        << "a file system that cannot rename";
    EXPECT_TRUE(mFs->RemoveFileSystem(&pak));
}

TEST_F(CFileSystemTest, MountAtTheBaseFolderGetsRelativePaths) {
    FsTestMount pak(mDir.Path());
    mFs->AddFileSystem(&pak);
    const CFileId id("data/weapons_table.bin");
    EXPECT_TRUE(mFs->FileExists(id));
    EXPECT_EQ(pak.mLast, "data/weapons_table.bin");

    // The capital D must arrive unchanged: only the working folder is taken off the front, and the
    // rest of the name keeps its case.
    const CFileId upper((mDir.Path() + "Data/x.bin").c_str());
    unsigned size = 0;
    EXPECT_TRUE(mFs->GetFileSize(upper, size));
    EXPECT_EQ(size, 1234u) << "an absolute path below the working folder goes to the mount";
    EXPECT_EQ(pak.mLast, "Data/x.bin");

    const int calls = pak.mCalls;
    EXPECT_FALSE(mFs->FileExists(CFileId("/nonexistent-vdl-folder/x.bin")));
    EXPECT_EQ(pak.mCalls, calls) << "a path outside the mount reaches the standard file system";
    EXPECT_TRUE(mFs->RemoveFileSystem(&pak));
}

TEST_F(CFileSystemTest, ShortestRelativePathWinsAndTiesKeepMountOrder) {
    FsTestMount outer(mDir.Path());
    FsTestMount inner(mDir.Path() + "gui/");
    FsTestMount twin(mDir.Path() + "gui/");
    mFs->AddFileSystem(&outer);
    mFs->AddFileSystem(&inner);
    mFs->AddFileSystem(&twin);
    // The repeated mount and the null below are ignored, so five calls leave three entries.
    mFs->AddFileSystem(&inner);
    mFs->AddFileSystem(nullptr);
    EXPECT_EQ(mFs->mFileSystems.size(), 3u) << "no duplicates, no null";

    CPath relative;
    // Inside outer the path would be gui/tex/, inside inner and twin only tex/, so the two deeper
    // mounts win. They tie with each other, and inner comes first because it was mounted first.
    EXPECT_EQ(mFs->SearchFileSystem(CPath("gui/tex/", true), relative), &inner);
    EXPECT_STREQ(relative.GetText(), "tex/");
    EXPECT_EQ(mFs->SearchFileSystem(CPath("sound/", true), relative), &outer);
    EXPECT_STREQ(relative.GetText(), "sound/");

    EXPECT_TRUE(mFs->RemoveFileSystem(&outer));
    EXPECT_EQ(mFs->mFileSystems[0], &twin) << "the last mount moves into the removed place";
    // Removing outer put twin in place 0 ahead of inner, so the same tie now goes the other way.
    // Priority among equals follows the place in the array, and removal can change it.
    EXPECT_EQ(mFs->SearchFileSystem(CPath("gui/tex/", true)), &twin);
    EXPECT_FALSE(mFs->RemoveFileSystem(&outer));
    EXPECT_TRUE(mFs->RemoveFileSystem(&inner));
    EXPECT_TRUE(mFs->RemoveFileSystem(&twin));
}

TEST_F(CFileSystemTest, StreamsCloseThroughTheirOwnerInAnyOrder) {
    FsTestMount pak(mDir.Path());
    mFs->AddFileSystem(&pak);
    // Closing null counts as success, while an unknown stream is refused.
    EXPECT_TRUE(mFs->Close(static_cast<IInputStream*>(nullptr)));
    vdl::krt::CMemInputStream stranger;
    EXPECT_FALSE(mFs->Close(&stranger)) << "not opened here";

    std::vector<IInputStream*> streams;
    for (int i = 0; i < 40; ++i) {
        IInputStream* s = mFs->OpenInputStream(CFileId(("f" + std::to_string(i) + ".bin").c_str()));
        ASSERT_NE(s, nullptr);
        streams.push_back(s);
    }
    // Confirms that the table has a sorted part at this point, so the shuffled closes below remove
    // entries from arbitrary places in it and not just from a plain list.
    EXPECT_GT(mFs->mInputStreams.sorted_count(), 0u) << "the table was sorted on the way";
    std::mt19937 shuffle(42);
    std::shuffle(streams.begin(), streams.end(), shuffle);
    for (IInputStream* s : streams) EXPECT_TRUE(mFs->Close(s));
    EXPECT_TRUE(pak.mOpenIn.empty());
    EXPECT_EQ(mFs->mInputStreams.size(), 0u);

    IOutputStream* out = mFs->OpenOutputStream(CFileId("w.bin"), vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr);
    // The switch is set after opening, so it affects the close alone.
    pak.mCloseResult = false;
    EXPECT_FALSE(mFs->Close(out)) << "the owner's failure comes back";
    EXPECT_FALSE(mFs->Close(out)) << "and the stream left the table all the same";
    EXPECT_TRUE(mFs->RemoveFileSystem(&pak));
}

TEST_F(CFileSystemTest, FlushReachesEveryMount) {
    EXPECT_TRUE(mFs->Flush()) << "nothing mounted";
    FsTestMount a(mDir.Path() + "a/");
    FsTestMount b(mDir.Path() + "b/");
    // The mount that fails comes first, so a Flush that stopped at the first failure would leave
    // b's count at 0.
    a.mFlushResult = false;
    mFs->AddFileSystem(&a);
    mFs->AddFileSystem(&b);
    EXPECT_FALSE(mFs->Flush());
    EXPECT_EQ(a.mFlushes, 1);
    EXPECT_EQ(b.mFlushes, 1) << "flushed after an earlier failure";
    mFs->RemoveFileSystem(&a);
    mFs->RemoveFileSystem(&b);
}

TEST_F(CFileSystemTest, DataPathsCannotClimbOutOfTheRoots) {
    WriteFile(mDir.File("secret.txt"), "secret");
    ASSERT_EQ(::mkdir(mDir.File("base").c_str(), 0777), 0);
    // Moves the base one level down, so secret.txt lies directly above it. A path that climbed out
    // would find a real file, and a failure below can therefore not be put down to a missing one.
    mFs->Init(CPath(mDir.File("base").c_str(), true));
    FsTestMount pak(mDir.File("base/"));
    mFs->AddFileSystem(&pak);

    // The same climb in different shapes: plain, after first going down (data/../../ ends one
    // level up), in the folder part, and in the name part. A check of the folder alone would let
    // the last two through.
    std::vector<CFileId> hostile = {
        CFileId("../secret.txt"),
        CFileId("data/../../secret.txt"),
        CFileId(CPath("a/../..", false), CFileName("secret.txt")),
        CFileId(CPath("", false), CFileName("../secret", "txt")),
        CFileId(CPath("data/", true), CFileName("", ".")),  // full name ".."
    };
    for (const CFileId& id : hostile) {
        // Taken afresh for each id, since the mount answers true to whatever reaches it and its
        // counter is the only trace of a call that got through.
        const int calls = pak.mCalls;
        EXPECT_EQ(mFs->OpenInputStream(id), nullptr) << id.GetFullNameNoCopy();
        EXPECT_FALSE(mFs->FileExists(id)) << id.GetFullNameNoCopy();
        EXPECT_FALSE(mFs->RemoveFile(id)) << id.GetFullNameNoCopy();
        EXPECT_EQ(mFs->OpenOutputStream(id, vdl::krt::io::OPEN_WRITE), nullptr);
        EXPECT_EQ(pak.mCalls, calls) << "nothing reached a file system";
    }
    EXPECT_FALSE(mFs->CreatePath(CPath("../escaped/", true)));
    // Looks at the disk as well as the result, because a folder might have been made even though
    // the call reported failure.
    EXPECT_FALSE(IsFolder(mDir.File("escaped")));

    // ".." that stays inside is fine.
    EXPECT_TRUE(mFs->FileExists(CFileId("data/../gui/x.bin")));
    // The mount sees the path with data/.. already folded away, not the text that was asked for.
    EXPECT_EQ(pak.mLast, "gui/x.bin");
    mFs->RemoveFileSystem(&pak);
}

// Resolving keeps what it worked out per folder; random folders, mounts that
// come and go, working folders and a base folder that change must reach the
// file system that the uncached search names, with the same path inside it.
TEST_F(CFileSystemTest, RepeatedLookupsFollowMountsAndFoldersAsTheyChange) {
    const std::string base = mDir.Path();
    // The folders are nested, so several mounts often cover the same path with different
    // remainders. /elsewhere/ lies outside the base and is reached by an absolute path.
    const std::vector<std::string> workings = {base, base + "gui/", base + "gui/tex/", base + "data/", "/elsewhere/"};
    // Includes two spellings of one folder (gui/ and data/../gui/), one that differs only in case,
    // one that climbs out, and absolute ones, so remembered results for similar names must not be
    // mixed up.
    const std::vector<std::string> folders = {"", "gui/", "gui/tex/", "data/", "data/../gui/", "../x/", "Gui/",
                                              "sound/", base + "gui/", base + "data/a/", "/elsewhere/b/"};
    FsTestMount mounts[4] = {FsTestMount(workings[0]), FsTestMount(workings[1]), FsTestMount(workings[2]),
                             FsTestMount(workings[3])};
    std::mt19937 random(52);
    for (int step = 0; step < 3000; ++step) {
        // Four of the twenty values change something and the other sixteen look a file up, so most
        // lookups repeat a folder while changes still come between them.
        const uint32_t action = random() % 20;
        FsTestMount& mount = mounts[random() % 4];
        if (action == 0) {
            mFs->AddFileSystem(&mount);
        } else if (action == 1) {
            mFs->RemoveFileSystem(&mount);
        } else if (action == 2) {
            // Changes the mount directly without telling the virtual file system, so a remembered
            // result must be checked against the mount's present working folder.
            mount.mWorking = CPath(workings[random() % workings.size()].c_str(), true);
        } else if (action == 3) {
            mFs->Init(CPath(random() % 4 == 0 ? (base + "gui/").c_str() : base.c_str(), true));
        } else {
            const std::string& folder = folders[random() % folders.size()];
            const CFileId id(CPath(folder.c_str(), true), CFileName("x.bin"));
            // The expectation from the search itself, worked out afresh.
            vdl::krt::io::HStringCS normal;
            // Only relative paths can be refused. A normalised path that still begins with ..
            // leads above the base; rfind with position 0 tests just the start of the text.
            const bool refused = id.mPath.IsRelative() && (!CPath::NormalizePath(id.mPath.GetText(), normal) ||
                                                          std::string(normal.GetText()).rfind("..", 0) == 0);
            // Starts as the full path, because the search leaves it untouched when it falls back
            // to the standard file system; for a mount it becomes the path inside it.
            CPath inside = id.mPath;
            IFileSystem* owner = mFs->SearchFileSystem(id.mPath, inside);
            int calls[4];
            // Counts are kept for all four mounts, so the test notices a call that lands in the
            // wrong mount as well as one that is missing.
            for (int m = 0; m < 4; ++m) calls[m] = mounts[m].mCalls;
            const bool exists = mFs->FileExists(id);
            for (int m = 0; m < 4; ++m) {
                const bool reached = !refused && owner == &mounts[m];
                ASSERT_EQ(mounts[m].mCalls, calls[m] + (reached ? 1 : 0)) << "step " << step << " " << folder;
                if (reached) {
                    EXPECT_TRUE(exists);
                    EXPECT_EQ(mounts[m].mLast, std::string(inside.GetText()) + "x.bin") << "step " << step;
                }
            }
        }
    }
    // Some of these may not be mounted at this point; removing them merely returns false.
    for (FsTestMount& mount : mounts) mFs->RemoveFileSystem(&mount);
}

TEST_F(CFileSystemTest, CreatePathReportsTheTruth) {
    EXPECT_FALSE(mFs->CreatePath(CPath()));
    // Three missing levels are created in one call, below the base folder because the path is
    // relative.
    EXPECT_TRUE(mFs->CreatePath(CPath("a/b/c", true)));
    EXPECT_TRUE(IsFolder(mDir.File("a/b/c")));
    EXPECT_TRUE(mFs->CreatePath(CPath("a/b/c", true))) << "an existing folder is there";

    WriteFile(mDir.File("file"), "x");
    EXPECT_FALSE(mFs->CreatePath(CPath("file/sub", true))) << "a file stands in the way";
    // Something exists at this path, but it is a file, so mere existence must not count as
    // success.
    EXPECT_FALSE(mFs->CreatePath(CPath(mDir.File("file").c_str(), true)));
}

TEST(FileSystemServices, InitRootsAtAnExistingFolderOnly) {
    vdltest::TempDir dir;
    EXPECT_FALSE(vdl::krt::io::FileSystemInit(nullptr));
    EXPECT_FALSE(vdl::krt::io::FileSystemInit(""));
    EXPECT_FALSE(vdl::krt::io::FileSystemInit(dir.File("missing").c_str()));
    std::ofstream(dir.File("file.txt")) << "x";
    EXPECT_FALSE(vdl::krt::io::FileSystemInit(dir.File("file.txt").c_str())) << "a file is no folder";
    // sub does not exist, so the system itself could not follow this path; it works only if the ..
    // is folded away as text before the folder is checked.
    ASSERT_TRUE(vdl::krt::io::FileSystemInit((dir.Path() + "./sub/..").c_str()));
    // Both sides go through CPath, so they are compared in the same normal form, whatever form
    // TempDir gives its path in.
    EXPECT_EQ(std::string(CFileSystem::GetInstance()->mBaseFolder.GetText()),
              std::string(CPath(dir.Path().c_str(), true).GetText()));
    vdl::krt::io::FileSystemEnd();
    vdl::krt::io::FileSystemEnd();  // ending twice is harmless
}

}  // namespace

// The change stamp moves with every change that may alter a file's identity
// or digest, and with nothing that only reads.
TEST_F(CFileSystemTest, ChangeStampMovesWithEveryChangeAndNoRead) {
    FsTestMount mount(mDir.Path() + "m/");
    FsTestMount other(mDir.Path() + "o/");
    const CFileId inside((mDir.Path() + "m/f.txt").c_str());
    // A step's expected effect depends on those before it: mounting again does nothing only
    // because the first step has mounted, and the second unmount only because the first has
    // unmounted. Keep the order when adding steps.
    struct TStep {
        const char* what;
        std::function<void()> run;
        bool moves;
    };
    const TStep steps[] = {
        {"mounting", [&] { mFs->AddFileSystem(&mount); }, true},
        {"mounting it again", [&] { mFs->AddFileSystem(&mount); }, false},
        {"a second mount", [&] { mFs->AddFileSystem(&other); }, true},
        {"reading", [&] { mFs->Close(mFs->OpenInputStream(inside)); }, false},
        {"asking for ids, digests, sizes", [&] {
             // The answers are not looked at; what counts is that none of these queries moves the
             // stamp.
             vdl::krt::io::TUniqueId unique;
             THashValue<4> digest;
             mFs->GetUniqueId(inside, &unique);
             mFs->GetFileMD5(inside, digest);
             mFs->GetFileSize(inside);
             mFs->FileExists(inside);
         }, false},
        {"writing", [&] { mFs->Close(mFs->OpenOutputStream(inside, vdl::krt::io::OPEN_WRITE)); }, true},
        {"removing", [&] { mFs->RemoveFile(inside); }, true},
        {"renaming", [&] { mFs->RenameFile(inside, CFileId((mDir.Path() + "m/g.txt").c_str())); }, true},
        {"a change inside a mount", [&] { ++mount.mChanges; }, true},
        {"unmounting", [&] { mFs->RemoveFileSystem(&other); }, true},
        {"unmounting what is not mounted", [&] { mFs->RemoveFileSystem(&other); }, false},
        {"a new base folder", [&] { mFs->Init(CPath(mDir.Path().c_str(), true)); }, true},
    };
    for (const TStep& step : steps) {
        // Read anew for each step, so a change counts for the step that caused it. The comparison
        // below works both ways: a stamp that moves without need fails just like one that stands
        // still.
        const uint64_t before = mFs->GetChangeStamp();
        step.run();
        EXPECT_EQ(step.moves, mFs->GetChangeStamp() != before) << step.what;
    }
    mFs->RemoveFileSystem(&mount);
    // Taken after the last unmount, so it is the final stamp this instance gives out.
    const uint64_t last = mFs->GetChangeStamp();
    CFileSystem::End();
    // End has done away with the old instance, so the pointer must be fetched again before use.
    // TearDown then ends the new one.
    mFs = CFileSystem::GetInstance();
    EXPECT_NE(last, mFs->GetChangeStamp()) << "a new instance gives no stamp the last one gave";
}
