// Standard output redirected to the log by the platform layer's start, and
// the reason a log write failed, as the layer's end reports it.
#include "sal/init.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "sal/platform/info.h"
#include "vdltest/HostileFiles.h"
#include "vdltest/TempDir.h"

namespace {

// The test runner's own standard output, put back whatever the layer did.
class CKeptStdout {
public:
    CKeptStdout() : mSaved(dup(STDOUT_FILENO)) { std::fflush(stdout); }
    ~CKeptStdout() {
        std::fflush(stdout);
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
        std::clearerr(stdout);
    }

private:
    int mSaved;
};

TEST(LogRedirection, TheFirstFailedWriteKeepsItsReasonThroughALaterWriteThatSucceeds) {
    vdltest::TempDir folder;
    ASSERT_TRUE(vdl::sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str()));
    const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    int reader = -1;
    {
        CKeptStdout kept;
        vdl::sal::host::SetLogRedirection(true);
        vdl::sal::Init(true, false, 0, 0);
        // The log's descriptor becomes a pipe: with its reader gone a write
        // fails (EPIPE); with a new pipe the end's retry succeeds, as on a
        // disk that has room again.
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::fflush(stdout);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        std::printf("a line the reader takes\n");
        std::fflush(stdout);
        close(ends[0]);
        std::printf("a line that finds no reader\n");
        ASSERT_EQ(pipe(ends), 0);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        reader = ends[0];
        fcntl(reader, F_SETFL, O_NONBLOCK);
        vdl::sal::End();
        error = vdl::sal::host::GetLogError();
    }
    std::signal(SIGPIPE, pipeSignal);
    char got[256] = {};
    const ssize_t length = read(reader, got, sizeof got - 1);
    close(reader);
    EXPECT_EQ(error, std::strerror(EPIPE)) << "the reason of the write that failed, not of the retry";
    EXPECT_GE(length, 0) << "the end's retry reached the new reader";
}

// Only a regular file (or none, then made) becomes the log: anything else at
// its name is refused at once, named on standard error, and standard output
// stays where it was; an old log is emptied and taken.
TEST(LogRedirection, OnlyARegularFileBecomesTheLog) {
    vdltest::TempDir folder;
    ASSERT_TRUE(vdl::sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str()));
    const std::string log = folder.Path() + "vdl_log.txt";
    const vdltest::THostileContents contents{"the last run's log\n", std::string(1 << 20, 'x')};
    for (const vdltest::THostileFileKind& kind : vdltest::HostileFileKinds()) {
        SCOPED_TRACE(kind.mName);
        ASSERT_TRUE(vdltest::PutHostileFile(log, kind.mKind, contents));
        const bool taken = kind.mKind == vdltest::EHostileFile::VALID || kind.mKind == vdltest::EHostileFile::OVERSIZED;
        std::string error, refusal;
        {
            CKeptStdout kept;
            testing::internal::CaptureStderr();
            vdl::sal::host::SetLogRedirection(true);
            vdltest::WithinSeconds(30, std::string("the log's start on ") + kind.mName,
                                   [] { vdl::sal::Init(true, false, 0, 0); });
            std::printf("this run's line\n");
            vdl::sal::End();
            error = vdl::sal::host::GetLogError();
            refusal = testing::internal::GetCapturedStderr();
        }
        if (taken) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(vdltest::ReadFile(log).find("the last run"), std::string::npos) << "emptied";
            EXPECT_EQ(vdltest::ReadFile(log).find('x'), std::string::npos) << "emptied";
            EXPECT_NE(vdltest::ReadFile(log).find("this run's line"), std::string::npos);
            continue;
        }
        EXPECT_NE(error, "") << "refused";
        EXPECT_NE(refusal.find("cannot open the log file " + log), std::string::npos) << refusal;
        if (kind.mKind == vdltest::EHostileFile::FIFO || kind.mKind == vdltest::EHostileFile::FOLDER) {
            EXPECT_NE(refusal.find(std::string("is ") + kind.mName + ", not a regular file"), std::string::npos)
                << refusal;
        }
        struct stat info;
        if (kind.mKind == vdltest::EHostileFile::DANGLING_LINK) {
            EXPECT_NE(refusal.find("which does not exist"), std::string::npos) << refusal;
            EXPECT_NE(lstat((log + ".gone").c_str(), &info), 0) << "the link's target was not made";
        }
        if (kind.mKind == vdltest::EHostileFile::LINK_TO_DEVICE) {
            EXPECT_NE(refusal.find("is a character device, not a regular file"), std::string::npos) << refusal;
        }
    }
}

}  // namespace
