// The standard file system on real files in a temporary folder.
#include "sal/io/POSIX/CPOSIXFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <string>

#include "krt/io/CFile.h"
#include "sal/io/POSIX/CPOSIXFile.h"
#include "vdltest/HostileFiles.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::krt::IInputStream;
using vdl::krt::IOutputStream;
using vdl::krt::TDateTime;
using vdl::krt::io::CFile;
using vdl::krt::io::CFileId;
using vdl::krt::io::CPath;
using vdl::krt::io::EOpenMode;
using vdl::krt::io::IStdFilesystem;

// GoogleTest builds a new fixture object for each test, so each one works in its own temporary
// folder. The file system behind mFs is a single shared instance, and tests have to close what
// they open on it.
class CPOSIXFilesystemTest : public testing::Test {
protected:
    CFileId Id(const std::string& name) const { return CFileId(mDir.File(name).c_str()); }
    // Reads the file back through the standard library instead of the file system under test, so
    // the comparison sees what really reached the disk. A file that cannot be opened reads as an
    // empty string.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    vdltest::TempDir mDir;
    IStdFilesystem* mFs = IStdFilesystem::Create();
};

TEST_F(CPOSIXFilesystemTest, CreateReturnsTheOneInstance) {
    EXPECT_EQ(IStdFilesystem::Create(), mFs);
    // Destroy must leave the shared instance usable: the same pointer comes back from Create and
    // is used again just below.
    IStdFilesystem::Destroy(mFs);
    EXPECT_EQ(IStdFilesystem::Create(), mFs);
    EXPECT_EQ(mFs->GetDriveCount(), 1);
    // There is one drive, so index 3 is out of range and yields an empty string, not a null
    // pointer.
    EXPECT_STREQ(mFs->GetDrivePath(3), "");
}

TEST_F(CPOSIXFilesystemTest, OpenModes) {
    IOutputStream* out = mFs->OpenOutputStream(Id("new.bin"), vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr) << "write mode creates a missing file";
    EXPECT_EQ(out->Write("abc", 3), 3u);
    EXPECT_TRUE(mFs->CloseOutputStream(out));
    EXPECT_EQ(Slurp(mDir.File("new.bin")), "abc");

    // Append mode keeps the three bytes already there and writes behind them, giving "abc" + "de".
    out = mFs->OpenOutputStream(Id("new.bin"), vdl::krt::io::OPEN_APPEND);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("de", 2), 2u);
    EXPECT_TRUE(mFs->CloseOutputStream(out));
    EXPECT_EQ(Slurp(mDir.File("new.bin")), "abcde");

    // Read mode is not refused when the output stream is opened; the refusal shows at Write, which
    // reports 0 bytes. The open must not truncate the file either, as the content check after the
    // close proves.
    out = mFs->OpenOutputStream(Id("new.bin"), vdl::krt::io::OPEN_READ);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("zz", 2), 0u) << "a read-only file takes no bytes";
    mFs->CloseOutputStream(out);
    EXPECT_EQ(Slurp(mDir.File("new.bin")), "abcde");

    // A mode outside the enumeration opens nothing, even though the file exists.
    EXPECT_EQ(mFs->OpenOutputStream(Id("new.bin"), EOpenMode(5)), nullptr);
    EXPECT_EQ(mFs->OpenInputStream(Id("missing.bin")), nullptr);
    // Read-write mode needs an existing file, unlike write mode, which creates one.
    EXPECT_EQ(mFs->OpenFile(Id("missing.bin"), vdl::krt::io::OPEN_READWRITE), nullptr);
}

TEST_F(CPOSIXFilesystemTest, ClosingChecksOwnershipAndReportsLostData) {
    std::ofstream(mDir.File("in.bin")) << "x";
    IInputStream* in = mFs->OpenInputStream(Id("in.bin"));
    ASSERT_NE(in, nullptr);
    // The same file is now open twice, once as a stream and once as a file, so each handle can be
    // offered to the wrong closing method.
    CFile* file = mFs->OpenFile(Id("in.bin"), vdl::krt::io::OPEN_READ);
    ASSERT_NE(file, nullptr);
    // The casts go down to the concrete class and up again to reach the same object as a CFile.
    // The refusal must leave the stream open, because the proper close that follows still has to
    // succeed.
    EXPECT_FALSE(mFs->CloseFile(static_cast<CFile*>(static_cast<vdl::krt::io::CPOSIXFile*>(in))))
        << "an input stream is not an open file";
    EXPECT_TRUE(mFs->CloseInputStream(in));
    // A successful close ends the file system's record of the handle, so closing it again is a
    // plain false.
    EXPECT_FALSE(mFs->CloseInputStream(in)) << "closed twice";
    EXPECT_TRUE(mFs->CloseFile(file));
    EXPECT_FALSE(mFs->CloseFile(file));
    EXPECT_FALSE(mFs->CloseOutputStream(nullptr));

    // A file that may not grow past 2 bytes (as a full disk) takes buffered
    // writes and fails them at the flush.
    vdltest::FileSizeLimit limit(2);
    IOutputStream* out = mFs->OpenOutputStream(Id("full.bin"), vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr);
    // The 4 bytes exceed the limit of 2 but only enter the buffer, so Write still reports success.
    // The loss becomes visible when the close flushes, which is why callers that write must check
    // the result of the close.
    EXPECT_EQ(out->Write("data", 4), 4u);
    EXPECT_FALSE(mFs->CloseOutputStream(out)) << "the data never reached the file";
    // This false has another cause than the one before: the failed close already gave up the
    // handle, so there is nothing left to close.
    EXPECT_FALSE(mFs->CloseOutputStream(out)) << "released all the same";
}

// Whatever stands at a name the file system opens, reading or writing, only
// a regular file is opened: the others are refused at once and logged with
// their name; a missing file is no news and is not logged.
TEST_F(CPOSIXFilesystemTest, OnlyRegularFilesOpenAndTheOthersAreNamedInTheLog) {
    const vdltest::THostileContents contents{"record", "oversized is for the readers above"};
    for (const vdltest::THostileFileKind& kind : vdltest::HostileFileKinds()) {
        for (const EOpenMode mode : {vdl::krt::io::OPEN_READ, vdl::krt::io::OPEN_WRITE, vdl::krt::io::OPEN_READWRITE,
                                     vdl::krt::io::OPEN_APPEND}) {
            SCOPED_TRACE(std::string(kind.mName) + " in mode " + std::to_string(int(mode)));
            const std::string path = mDir.File("hostile.bin");
            // The entry is put in place anew for each mode, because a write-mode open can change
            // the file the previous round used.
            ASSERT_TRUE(vdltest::PutHostileFile(path, kind.mKind, contents));
            // Size is no reason for refusal at this level: an oversized file is still a regular
            // file and must open.
            const bool regular =
                kind.mKind == vdltest::EHostileFile::VALID || kind.mKind == vdltest::EHostileFile::OVERSIZED;
            // Text still waiting in the stdout buffer would otherwise be flushed into the capture
            // and spoil the comparison with an empty log.
            std::fflush(stdout);
            testing::internal::CaptureStdout();
            CFile* file = nullptr;
            // Opening something like a named pipe can wait for its other end, so the open runs
            // under a time limit: a refusal has to come without blocking.
            vdltest::WithinSeconds(30, std::string("an open of ") + kind.mName,
                                   [&] { file = mFs->OpenFile(Id("hostile.bin"), mode); });
            const std::string log = testing::internal::GetCapturedStdout();
            if (regular) {
                EXPECT_NE(file, nullptr);
                EXPECT_EQ(log, "");
                mFs->CloseFile(file);
                continue;
            }
            EXPECT_EQ(file, nullptr) << "refused";
            // The space after the path makes sure the whole name was logged and not just the
            // beginning of a longer one.
            EXPECT_NE(log.find("file: " + path + " "), std::string::npos) << log;
            struct stat info;
            // Opening a dangling link with permission to create would make its target. lstat looks
            // at the entry itself, so even a link standing at that name would be noticed.
            EXPECT_NE(lstat((path + ".gone").c_str(), &info), 0) << "no link is followed to make its target";
        }
    }
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mFs->OpenFile(Id("missing.bin"), vdl::krt::io::OPEN_READ), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a missing file is no news";
}

TEST_F(CPOSIXFilesystemTest, FileSizeAndExistence) {
    // Starting from 77 makes the later 0 meaningful: it can only come from the call on the empty
    // file.
    unsigned size = 77;
    EXPECT_FALSE(mFs->GetFileSize(Id("missing.bin"), size));
    // The unnamed stream creates the file and closes it at the end of the statement, so the file
    // is complete before the next line looks at it.
    std::ofstream(mDir.File("empty.bin"));
    EXPECT_TRUE(mFs->GetFileSize(Id("empty.bin"), size)) << "an empty file exists";
    EXPECT_EQ(size, 0u);
    std::ofstream(mDir.File("five.bin")) << "12345";
    EXPECT_TRUE(mFs->GetFileSize(Id("five.bin"), size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(mFs->FileExists(Id("five.bin")));
    EXPECT_FALSE(mFs->FileExists(Id("missing.bin")));
    EXPECT_TRUE(mFs->RemoveFile(Id("five.bin")));
    EXPECT_FALSE(mFs->RemoveFile(Id("five.bin")));

    vdl::krt::io::TUniqueId unique;
    // The id is formed without the file having to exist: the container is the file's own id and
    // the offset is 0.
    EXPECT_TRUE(mFs->GetUniqueId(Id("missing.bin"), &unique));
    EXPECT_TRUE(unique.mContainerId == Id("missing.bin"));
    EXPECT_EQ(unique.mOffset, 0u);
    vdl::krt::THashValue<4> digest;
    EXPECT_FALSE(mFs->GetFileMD5(Id("empty.bin"), digest));
}

TEST_F(CPOSIXFilesystemTest, SeekTellAndSizeUse64BitOffsets) {
    std::ofstream(mDir.File("big.bin")) << "head";
    CFile* file = mFs->OpenFile(Id("big.bin"), vdl::krt::io::OPEN_READWRITE);
    ASSERT_NE(file, nullptr);
    const long long far = 0x100000000LL + 10;  // 4 GiB + 10: the low 32 bits are 10
    // Seek returns 0 for success, not the new position, so Tell is asked separately. An offset cut
    // to 32 bits would show up there as 10.
    ASSERT_EQ(file->Seek(far, vdl::krt::io::SEEKMODE_BEGIN), 0);
    EXPECT_EQ(file->Tell(), far);
    EXPECT_EQ(file->Write("x", 1), 1u);  // a sparse file beyond 4 GiB
    EXPECT_TRUE(file->Flush());
    // The file is now 4294967307 bytes long. GetSize has no way to report failure and answers with
    // the largest 32-bit value, whereas the file system's GetFileSize returns false for the same
    // file.
    EXPECT_EQ(file->GetSize(), 0xFFFFFFFFu) << "too large for 32 bits";
    EXPECT_EQ(file->Tell(), far + 1) << "GetSize leaves the position";

    ASSERT_EQ(file->Seek(0, vdl::krt::io::SEEKMODE_BEGIN), 0);
    char head[4];
    EXPECT_EQ(file->Read(head, 4), 4u);
    EXPECT_EQ(std::string(head, 4), "head");
    // The end lies at far + 1, so one byte back from it is far again.
    EXPECT_EQ(file->Seek(-1, vdl::krt::io::SEEKMODE_END), 0);
    EXPECT_EQ(file->Tell(), far);
    EXPECT_EQ(file->Seek(-100, vdl::krt::io::SEEKMODE_BEGIN), -1) << "before the start";
    EXPECT_EQ(file->Seek(5, vdl::krt::io::ESeekMode(9)), 0) << "unknown origin moves nothing";
    // Checked after both odd seeks: neither the refused one nor the one with an unknown origin may
    // have moved the position.
    EXPECT_EQ(file->Tell(), far);
    EXPECT_TRUE(mFs->CloseFile(file));

    unsigned size = 0;
    EXPECT_FALSE(mFs->GetFileSize(Id("big.bin"), size)) << "no 32-bit size for 4 GiB and more";
}

TEST_F(CPOSIXFilesystemTest, SmallFileReadsAndSize) {
    std::ofstream(mDir.File("s.bin")) << "0123456789";
    CFile* file = mFs->OpenFile(Id("s.bin"), vdl::krt::io::OPEN_READ);
    ASSERT_NE(file, nullptr);
    char buffer[16];
    EXPECT_EQ(file->Read(buffer, 3), 3u);
    // Asking for the size in the middle of a read must not disturb it: the position stays at 3,
    // and the next read gets the remaining 10 - 3 = 7 bytes although 16 were requested.
    EXPECT_EQ(file->GetSize(), 10u);
    EXPECT_EQ(file->Tell(), 3);
    EXPECT_EQ(file->Read(buffer, 16), 7u);
    EXPECT_TRUE(file->Eof());
    EXPECT_TRUE(file->GetFileId() == Id("s.bin"));
    EXPECT_TRUE(mFs->CloseFile(file));
}

TEST_F(CPOSIXFilesystemTest, DatesAreLocalCalendarTimes) {
    std::ofstream(mDir.File("dated.bin")) << "x";
    struct tm local = {};
    local.tm_year = 2001 - 1900;
    // Months count from 0 in struct tm, so 1 is February; TDateTime::Make below takes the same
    // month as 2.
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    // A negative value lets mktime work out whether daylight saving time applies, so the stamp
    // matches the local clock in whatever zone the test runs.
    local.tm_isdst = -1;
    const time_t stamp = mktime(&local);
    struct utimbuf times = {stamp, stamp};
    ASSERT_EQ(utime(mDir.File("dated.bin").c_str(), &times), 0);

    const TDateTime expected = TDateTime::Make(2001, 2, 3, 4, 5, 6);
    TDateTime modified;
    EXPECT_TRUE(mFs->GetFileModifiedTime(Id("dated.bin"), modified));
    EXPECT_EQ(modified, expected);
    EXPECT_FALSE(mFs->GetFileModifiedTime(Id("missing.bin"), modified));

    CFile* file = mFs->OpenFile(Id("dated.bin"), vdl::krt::io::OPEN_READ);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetDateModified(), expected);
    // Nothing has been read from the file yet; a read could move the access time away from the
    // stamp.
    EXPECT_EQ(file->GetDateAccessed(), expected);
    // utime sets the access and modification times but not this one, so the test can only require
    // that some date is given.
    EXPECT_NE(file->GetDateCreated(), TDateTime::MIN_DATE);
    EXPECT_TRUE(mFs->CloseFile(file));
}

TEST_F(CPOSIXFilesystemTest, FoldersAndWorkingFolder) {
    const CPath deep((mDir.Path() + "a/b/c").c_str(), true);
    // The parents a and a/b do not exist yet, so one call has to create all three levels.
    EXPECT_TRUE(mFs->CreateFolder(deep));
    struct stat info;
    EXPECT_EQ(::stat(mDir.File("a/b/c").c_str(), &info), 0);
    EXPECT_FALSE(mFs->CreateFolder(deep)) << "an existing folder is not created again";
    // The root exists as well, but unlike an existing ordinary folder it counts as success.
    EXPECT_TRUE(mFs->CreateFolder(CPath("/", true))) << "a root is always there";
    // The folder still contains b, and passing true as the second argument does not change the
    // refusal.
    EXPECT_FALSE(mFs->DeleteFolder(CPath((mDir.Path() + "a").c_str(), true), true))
        << "not empty: removal is never recursive";
    EXPECT_TRUE(mFs->DeleteFolder(deep, false));
    EXPECT_NE(::stat(mDir.File("a/b/c").c_str(), &info), 0);

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    // The expected text also goes through CPath, so both sides have the same form whatever the
    // class does to a folder's text.
    EXPECT_STREQ(mFs->GetWorkingFolder().GetText(), CPath(cwd, true).GetText());

    vdl::dtl::vector<vdl::krt::io::CFileName> files;
    vdl::dtl::vector<CPath> folders;
    // The list is given an entry beforehand, because clearing an empty list would prove nothing.
    folders.push_back(deep);
    EXPECT_FALSE(mFs->EnumeratePath(CPath(mDir.Path().c_str(), true), files, folders));
    EXPECT_EQ(folders.size(), 0u) << "the lists are emptied";
}

}  // namespace
