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
    // The log is a pipe: with its reader gone a write fails (EPIPE); with a
    // new reader the end's retry succeeds, as on a disk that has room again.
    const std::string log = folder.Path() + "vdl_log.txt";
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    int reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    {
        CKeptStdout kept;
        vdl::sal::host::SetLogRedirection(true);
        vdl::sal::Init(true, false, 0, 0);
        std::printf("a line the reader takes\n");
        close(reader);
        std::printf("a line that finds no reader\n");
        reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

}  // namespace
