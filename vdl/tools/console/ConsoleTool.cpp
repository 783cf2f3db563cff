// vdl-console: connects to a game's remote console, prints what it sends
// (log lines, log trees, watches) and sends each line typed on standard input
// as a command. It runs as the application "TCPConsole", which starts no
// console of its own.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TokenFile.h"
#include "krt/app/CApplicationBase.h"
#include "krt/dbg/CConsoleClient.h"
#include "krt/dbg/DebugMgr.h"
#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/Clock.h"
#include "krt/time/KernelQueueManager.h"

using namespace vdl;

namespace {

class CConsoleApplication : public krt::CApplicationBase {
public:
    const char* GetDataPath() const override { return "./"; }
    const char* GetApplicationName() const override { return "TCPConsole"; }
};

const char* const kUsage =
    "usage: vdl-console [--token TOKEN | --token-file FILE] [--for-ms N] [--until TEXT] ADDRESS PORT\n"
    "  Prints the game's log lines, log trees and watches; each line typed is sent as a command.\n"
    "  The token is the text of remote_console.token in the game's write folder.\n"
    "  --for-ms N    stop after N milliseconds (default: run until the game closes the connection)\n"
    "  --until TEXT  stop once a line received holds TEXT (exit 0; with --for-ms, 1 when none came)\n";

int Run(int argc, char** argv) {
    std::string token, tokenFile, address, until;
    long port = -1, forMs = -1;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--token" && hasValue) {
            token = argv[++index];
        } else if (argument == "--token-file" && hasValue) {
            tokenFile = argv[++index];
        } else if (argument == "--for-ms" && hasValue) {
            forMs = std::strtol(argv[++index], nullptr, 10);
        } else if (argument == "--until" && hasValue) {
            until = argv[++index];
        } else if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (address.empty()) {
            address = argument;
        } else if (port < 0) {
            char* end = nullptr;
            port = std::strtol(argument.c_str(), &end, 10);
            if (*end != 0 || port <= 0 || port > 65535) port = 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (address.empty() || port <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!tokenFile.empty()) {
        std::string error;
        if (!vdltool::LoadConsoleToken(tokenFile, token, error)) {
            std::fprintf(stderr, "vdl-console: %s\n", error.c_str());
            return 2;
        }
    }
    if (token.empty()) {
        std::fprintf(stderr, "vdl-console: the console needs its token (--token or --token-file)\n");
        return 2;
    }
    CConsoleApplication application;
    krt::dbg::krtDebugMgrInit(&application);  // refuses: this tool is a console, not a game
    if (!krt::QueueManagerInit() || !krt::NetCoreInit()) {
        std::fprintf(stderr, "vdl-console: the network layer cannot start\n");
        return 1;
    }
    int status = 0;
    {
        krt::dbg::CConsoleClient client;
        if (!client.Connect(address.c_str(), uint16_t(port), token)) {
            std::fprintf(stderr, "vdl-console: cannot connect to %s port %ld\n", address.c_str(), port);
            status = 1;
        }
        const uint32_t start = krt::time::GetCurrentMili();
        std::string typed;
        bool inputOpen = true;
        bool seen = false;
        while (status == 0 && !seen && !client.IsClosed() &&
               (forMs < 0 || krt::time::GetCurrentMili() - start < uint32_t(forMs))) {
            krt::QueueManagerUpdate();
            for (const krt::dbg::CConsoleClient::TReceived& received : client.Received()) {
                std::printf("%s\n", received.mText.empty() ? ("(" + received.mKind + " that does not decode)").c_str()
                                                             : received.mText.c_str());
                seen = seen || (!until.empty() && received.mText.find(until) != std::string::npos);
            }
            std::fflush(stdout);
            client.Received().clear();
            pollfd input = {0, POLLIN, 0};
            if (inputOpen && poll(&input, 1, 5) > 0) {
                char buffer[512];
                const ssize_t read = ::read(0, buffer, sizeof buffer);
                if (read <= 0) {
                    inputOpen = false;
                } else {
                    typed.append(buffer, size_t(read));
                }
                for (size_t end; (end = typed.find('\n')) != std::string::npos; typed.erase(0, end + 1)) {
                    if (client.IsOnline()) client.SendCommand(typed.substr(0, end));
                }
            } else if (!inputOpen) {
                usleep(5000);
            }
        }
        if (client.IsClosed()) std::fprintf(stderr, "vdl-console: the game closed the connection\n");
        if (status == 0 && !until.empty() && !seen) {
            std::fprintf(stderr, "vdl-console: no line held \"%s\"\n", until.c_str());
            status = 1;
        }
        client.Close();
    }
    krt::NetCoreEnd();
    krt::QueueManagerEnd();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    krt::CHStrMgr::Holder().Init();
    const int status = Run(argc, argv);
    krt::CHStrMgr::Holder().End();
    return status;
}
