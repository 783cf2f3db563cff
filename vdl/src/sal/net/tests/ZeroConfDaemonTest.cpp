// Zero-configuration publishing and browsing against the real DNS-SD daemon.
// The test's child makes a mount and network namespace (multicast on its
// loopback, a private /run), starts a private message bus and the daemon
// there, and checks our services with the daemon's own command-line tools.
// Skipped, saying why, where the namespaces are refused or the daemon and
// its tools are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TaskTestSupport.h"
#include "krt/net/krtNetServiceBrowser.h"
#include "krt/time/KernelQueueManager.h"
#include "sal/net/CNetZeroConf.h"

namespace {

// Exit status with which the child asks the parent to skip. It must stay distinct from 0 and 1,
// which RunInNamespace returns for a finished run and a failed one.
constexpr int kRefused = 77;
constexpr const char* kType = "_gr4game._tcp";

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts a program that dies with the test's child.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logPath) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // A fork clears this setting but execvp keeps it, so it has to be made here, between the two.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Opened for appending because two publishing programs write to the same log one after the
    // other. The copies made by dup2 do not carry the close-on-exec flag, so output and error
    // output stay open in the new program while the extra descriptor closes.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    std::vector<char*> argv;
    // The pointers refer into `arguments`, which lives until execvp has replaced the process.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Returns only when the program could not be started. _exit then ends the copy without running
    // the test process's exit handlers; 127 is the shell's status for a command not found.
    execvp(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t pid) {
    // Keeps a failed fork's -1 away from kill, where it would signal every process the caller may
    // signal; 0 would mean the caller's own process group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[512];
    for (size_t count; (count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, count);
    pclose(pipe);
    return output;
}

void Frame() {
    // Hand clock and real time advance by the same 10 ms: our tasks run on the first, the daemon
    // on the second.
    tasktest::HandClock::Advance(10);
    vdl::krt::QueueManagerUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Updates (and waits in real time, the daemon's pace) until `done` holds,
// at most `seconds`.
template <class TDone>
bool Await(TDone done, int seconds) {
    // The condition is tested before the deadline, so one that already holds costs no frame. The
    // deadline is looked at between calls only, and a slow condition such as BrowseToolSees can
    // run past it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Frame();
    }
    return true;
}

// The tool's parsable output writes "\DDD" (decimal) for bytes of a name.
std::string Unescape(const std::string& text) {
    std::string plain;
    for (size_t index = 0; index < text.size(); ++index) {
        // "Our\032Game" becomes "Our Game": 032 is decimal 32, the space. The length test makes
        // sure that three characters follow the backslash, and skipping three more, besides the
        // loop's own step, passes the whole escape.
        if (text[index] == '\\' && index + 3 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[index + 1]))) {
            plain += char(std::stoi(text.substr(index + 1, 3)));
            index += 3;
        } else {
            plain += text[index];
        }
    }
    return plain;
}

// Whether `avahi-browse -rpt` resolves a service of that name with that port:
// its resolved lines are "=;interface;protocol;name;type;domain;host;address;port;text".
bool BrowseToolSees(const std::string& name, int port) {
    // The tool ends by itself after listing what is known; the time limit covers one that gets no
    // answer. No frame runs while this call waits.
    const std::string output = Run(std::string("timeout 10 avahi-browse -rpt ") + kType + " 2>/dev/null");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
        // Nine fields make index 8, the port, valid. A line with an empty text ends in a separator
        // and splits into exactly nine, so asking for ten would miss it. The "=" leaves out lines
        // that announce a service without resolving it.
        if (fields.size() >= 9 && fields[0] == "=" && Unescape(fields[3]) == name &&
            fields[8] == std::to_string(port)) {
            return true;
        }
    }
    return false;
}

struct FoundLog {
    void OnResult(vdl::krtNetServiceBrowser&, vdl::krtNetServiceDesc* desc, vdl::krtNetServiceBrowser::EResult result) {
        if (std::string(desc->mName.GetText()) != mWanted) return;
        if (result == vdl::krtNetServiceBrowser::eServiceFound) {
            mFound = std::string(desc->mAddress) + ":" + std::to_string(desc->mPort);
        } else {
            mLost = true;
        }
    }
    std::string mWanted;
    std::string mFound;
    bool mLost = false;
};

// Runs in the forked child and writes down each stage as a word in one trace, which goes to the
// parent at the end. A failed stage leaves a different word instead of stopping the run, so the
// clean-up is still reached.
int RunInNamespace(int reportFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return kRefused;
    // The mounts are made private first; otherwise the new /run could spread to the mount
    // namespace the child came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) {
        return kRefused;
    }
    // A new network namespace starts with its loopback down, and service discovery needs multicast
    // on it.
    if (std::system("ip link set lo up && ip link set lo multicast on") != 0) return kRefused;

    // mkdtemp replaces the X characters in place, so this must be a writable array, and `folder`
    // points into it.
    char folderTemplate[] = "/tmp/vdl-zeroconf-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) return 1;
    const std::string dir = folder;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // bus is started with it.
    std::ofstream(dir + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:path="
        << dir
        << "/bus</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    std::ofstream(dir + "/avahi.conf") << "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                                          "ratelimit-interval-usec=0\n[publish]\npublish-hinfo=no\n"
                                          "publish-workstation=no\n[wide-area]\nenable-wide-area=no\n";
    // Set before the first attempt to reach the daemon, and inherited by the programs started
    // later, so that they all meet on the private bus and not on the machine's own.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/bus").c_str(), 1);

    tasktest::HandClock clock;
    vdl::krt::QueueManagerInit();
    std::string trace;

    // No daemon yet: both answer false, reported once.
    {
        // Flushed before the switch so that earlier output stays out of the file, and again before
        // switching back so that the report lands in it.
        std::fflush(stdout);
        const int saved = dup(1);
        const int captured = open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(captured, 1);
        vdl::salNetZeroConfService service;
        vdl::salNetZeroConfServiceBrowser browser;
        const bool published = service.BeginPublish(4567, "local", kType, "Our Game");
        const bool searched = browser.BeginSearch("local", kType);
        // A third attempt, after a failed publish and a failed search on two separate objects,
        // must still leave a single report line: the expected "nodaemon:false:1".
        const bool again = service.BeginPublish(4567, "local", kType, "Our Game");
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(captured);
        std::ifstream text(dir + "/stdout");
        int reports = 0;
        for (std::string line; std::getline(text, line);) {
            reports += line.find("no zero-configuration daemon") != std::string::npos ? 1 : 0;
        }
        trace += std::string("nodaemon:") + (published || searched || again ? "answered" : "false") + ":" +
                 std::to_string(reports);
    }

    const pid_t bus =
        Spawn({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork", "--nopidfile"}, dir + "/bus.log");
    // The bus is up once its socket is there.
    struct stat status;
    // Waits up to 500 times 10 ms, or 5 s. If the socket does not appear, the run goes on and the
    // probe below ends in "down".
    for (int wait = 0; wait < 500 && stat((dir + "/bus").c_str(), &status) != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const pid_t daemon = Spawn(
        {"avahi-daemon", "-f", dir + "/avahi.conf", "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title"},
        dir + "/avahi.log");
    vdl::salNetZeroConfServiceBrowser probe;
    // BeginSearch answers false until the daemon can be reached, so repeating it is the readiness
    // test. It also shows that the failures before the daemon's start do not stick.
    const bool up = Await([&] { return probe.BeginSearch("local", kType); }, 10);
    probe.FinishSearch();
    trace += up ? " up" : " down";

    if (up) {
        // Our service, seen by the daemon's browse tool with its port.
        vdl::krtNetService ours;
        vdl::krtNetService_CreateLocal(&ours, 4567, "local", kType, "Our Game", vdl::krtNetService::TResultListener());
        const bool published = ours.BeginPublish();
        const bool seen = published && Await([] { return BrowseToolSees("Our Game", 4567); }, 15);
        trace += std::string(" ours:") + (seen ? "seen" : published ? "unseen" : "refused");

        // A name taken by another program: ours gets the next alternative.
        const pid_t taken = Spawn({"avahi-publish", "-s", "Taken Game", kType, "4600"}, dir + "/publish.log");
        // The other program must hold the name before ours asks for it; otherwise ours could win
        // it and there would be no collision to resolve.
        const bool takenSeen = Await([] { return BrowseToolSees("Taken Game", 4600); }, 15);
        vdl::salNetZeroConfService second;
        second.BeginPublish(4601, "local", kType, "Taken Game");
        const bool renamed =
            takenSeen && Await([&] { return std::string(second.RegisteredName()) == "Taken Game #2"; }, 15);
        const bool renamedSeen = renamed && Await([] { return BrowseToolSees("Taken Game #2", 4601); }, 15);
        trace += std::string(" collision:") + second.RegisteredName() + (renamedSeen ? ":seen" : ":unseen");
        Stop(taken);

        // Their service, found by our browser with address and port, and lost
        // when the publishing program ends.
        FoundLog log;
        log.mWanted = "Their Game";
        vdl::krtNetServiceBrowser browser;
        vdl::krtNetServiceBrowser_CreateLocal(&browser, "local", kType,
                                              vdl::krtNetServiceBrowser::TResultListener(&log, &FoundLog::OnResult));
        // The search starts before their service exists, so the find has to arrive as news during
        // the updates.
        browser.BeginSearch();
        const pid_t theirs = Spawn({"avahi-publish", "-s", "Their Game", kType, "5678"}, dir + "/publish.log");
        // The answer is not used: after a time-out the address stays empty and the trace shows it.
        Await([&] { return !log.mFound.empty(); }, 15);
        trace += " found:" + log.mFound;
        Stop(theirs);
        Await([&] { return log.mLost; }, 15);
        trace += log.mLost ? " lost" : " kept";
        browser.FinishSearch();
        ours.FinishPublish();
        second.FinishPublish();
    }
    // The daemon is a client of the bus, so it is stopped while the bus still runs.
    Stop(daemon);
    Stop(bus);
    vdl::krt::QueueManagerEnd();
    std::system(("rm -rf " + dir).c_str());
    const bool written = write(reportFd, trace.data(), trace.size()) == ssize_t(trace.size());
    return written ? 0 : 1;
}

TEST(ZeroConfDaemon, PublishesFindsAndLosesServicesWithTheRealDaemon) {
    for (const char* program : {"avahi-daemon", "avahi-browse", "avahi-publish", "dbus-daemon", "ip"}) {
        if (!OnPath(program)) {
            GTEST_SKIP() << program
                         << " is not installed (scripts/deps.sh installs avahi-daemon, avahi-utils, "
                            "dbus-daemon and iproute2); the real-daemon checks are not shown here";
        }
    }
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        // _exit keeps the child from returning into the test runner and going on with the tests
        // there.
        _exit(RunInNamespace(report[1]));
    }
    // Without this the loop below would not see the end of the pipe, as the parent itself would
    // still hold a write end. The programs the child starts inherit one as well, so reading ends
    // once they are gone too.
    close(report[1]);
    std::string trace;
    char chunk[256];
    // The pipe is emptied before the wait for the child, so the child cannot block on a full pipe
    // while the parent waits for its exit.
    for (ssize_t count; (count = read(report[0], chunk, sizeof chunk)) > 0;) trace.append(chunk, size_t(count));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the namespace child ended by a signal";
    if (WEXITSTATUS(status) == kRefused) {
        GTEST_SKIP() << "mount and network namespaces are refused here (they need root or CAP_SYS_ADMIN); the "
                        "real-daemon checks are not shown here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(trace, "nodaemon:false:1 up ours:seen collision:Taken Game #2:seen found:127.0.0.1:5678 lost")
        << "no daemon: false and one report; daemon up; our service seen by avahi-browse with its port; a taken "
           "name moved to the next alternative; their service found with address and port, then lost";
}

}  // namespace
