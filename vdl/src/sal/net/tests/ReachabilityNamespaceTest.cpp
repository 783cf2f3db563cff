// Reachability in a network namespace the test makes (a user namespace
// mapping the caller to root inside, so no privilege is needed where
// unprivileged namespaces are allowed): a veth going up and down changes the
// statuses. Skipped, saying why, where the namespaces are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TaskTestSupport.h"
#include "krt/time/KernelQueueManager.h"
#include "sal/net/CNetReachability.h"

namespace {

using vdl::sal::CNetReachability;

constexpr int kRefused = 77;
constexpr int kNoVeth = 78;

bool WriteText(const char* path, const std::string& text) {
    const int descriptor = open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool written = write(descriptor, text.data(), text.size()) == ssize_t(text.size());
    close(descriptor);
    return written;
}

std::string Statuses() {
    return std::to_string(CNetReachability::mLocalStatus) + std::to_string(CNetReachability::mInternetStatus) +
           std::to_string(CNetReachability::mHostNameStatus);
}

// Updates until the statuses read `expected` (the routing socket's news
// needs no more than one update); the statuses read last.
std::string Await(const std::string& expected) {
    for (int frame = 0; frame < 50 && Statuses() != expected; ++frame) {
        tasktest::HandClock::Advance(5);
        vdl::krt::QueueManagerUpdate();
    }
    return Statuses();
}

// Runs in the child, inside the namespaces: the trace of statuses seen, as
// local, internet and host-name digits, one group per step.
int RunInNamespace(int reportFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        if (!WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return kRefused;
        }
    } else if (unshare(CLONE_NEWNET) != 0) {
        return kRefused;
    }
    if (std::system("ip link add v0 type veth peer name v1 >/dev/null 2>&1 && "
                    "ip addr add 10.9.0.1/24 dev v0 >/dev/null 2>&1") != 0) {
        return kNoVeth;
    }
    tasktest::HandClock clock;
    vdl::krt::QueueManagerInit();
    std::string trace;
    CNetReachability::Start();
    trace += Statuses();
    std::system("ip link set v0 up");
    trace += " " + Await("333");
    std::system("ip link set v0 down");
    trace += " " + Await("111");
    CNetReachability::Stop();
    trace += CNetReachability::IsRunning() ? " running" : " stopped";
    std::system("ip link set v0 up");
    // The Wi-Fi monitor is stopped; the internet monitor's report sets all three.
    trace += " " + Await("333");
    vdl::krt::QueueManagerEnd();
    const bool written = write(reportFd, trace.data(), trace.size()) == ssize_t(trace.size());
    return written ? 0 : 1;
}

TEST(ReachabilityNamespace, AVethGoingUpAndDownChangesTheStatuses) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        _exit(RunInNamespace(report[1]));
    }
    close(report[1]);
    std::string trace;
    char chunk[256];
    for (ssize_t count; (count = read(report[0], chunk, sizeof chunk)) > 0;) trace.append(chunk, size_t(count));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the namespace child ended by a signal";
    if (WEXITSTATUS(status) == kRefused) {
        GTEST_SKIP() << "this machine refuses unprivileged user and network namespaces; reachability in a "
                        "namespace is not shown here";
    }
    if (WEXITSTATUS(status) == kNoVeth) {
        GTEST_SKIP() << "a veth pair could not be made in the namespace (iproute2 and veth support needed)";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(trace, "111 333 111 stopped 333")
        << "statuses (local, internet, host name): only loopback (down), veth up, veth down, after Stop, veth up";
}

}  // namespace
