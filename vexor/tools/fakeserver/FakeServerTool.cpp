// vexor-fakeserver: the loopback online service for driver runs and manual
// tries of the online screens.
//
//   vexor-fakeserver --accounts FILE [--port-file FILE] [--seconds N] [--terms HOST/PATH]
//                    [--fail COMPONENT:COMMAND:ERROR]... [--delay COMPONENT:COMMAND:MS]... [--message TEXT]...
//                    [--dynamic-server NAME:TOPOLOGY] [--ask-to-host network-info|create] [--late MS]
//                    [--end-on-start] [--hold-pre-game]
//
// Serves the accounts of FILE (see ReadFakeAccounts) on 127.0.0.1 (the terms
// of service, which an account's creation downloads, named as at HOST/PATH
// when given: an HTTP server of the caller's; each request named by a
// --fail answered with an error reply of that error number, the service's
// failure for a client's error paths; each answer to a request named by a
// --delay held that many milliseconds longer, a slow service; every answer
// held MS milliseconds longer with --late, a service late in everything
// (answers keep their order); each game that starts ended by the service
// right after its start with --end-on-start (FakeGameManager::endOnStart);
// each game left initialising, never ready to start, with --hold-pre-game
// (FakeGameManager::holdPreGame); with
// --dynamic-server, each signed-in client asked once to host a game named
// NAME of that topology as a dynamic dedicated server: see
// FakeGameManager::dynamicServerName; asked once its network info is in, or
// with --ask-to-host create in the answer to its first create or reset of a
// pooled server (FakeGameManager::dynamicServerAsk); the redirector's answer carrying
// each --message in order, the service's messages a client shows at its
// connection), prints
// "port N" (the redirector's port, which a client is given) and writes it to
// the port file as well, then runs until SIGINT or SIGTERM, or for N seconds
// (300 when not given). Each request is logged by component and command only:
// payloads hold passwords and tokens; so is each page a client asked of the
// QoS responder and each connection its client closed (a client that went
// away is removed from its games).
#include "online/FakeServerStack.h"

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t sStop = 0;

void RequestStop(int) { sStop = 1; }

const char kUsage[] =
    "usage: vexor-fakeserver --accounts FILE [--port-file FILE] [--seconds N] [--terms HOST/PATH]\n"
    "                        [--fail COMPONENT:COMMAND:ERROR]... [--delay COMPONENT:COMMAND:MS]...\n"
    "                        [--message TEXT]... [--dynamic-server NAME:TOPOLOGY]\n"
    "                        [--ask-to-host network-info|create] [--late MS] [--end-on-start]\n"
    "                        [--hold-pre-game]\n";

// A command's error number (--fail) or milliseconds (--delay).
struct TCommandValue {
    uint16_t component;
    uint16_t command;
    uint16_t value;
};

// A number from 1 to 65535 (0 as well with `zero`), all of `text`.
bool ReadNumber16(const std::string& text, bool zero, uint16_t& value) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
    if (number > 65535 || (number == 0 && !zero))
        return false;
    value = static_cast<uint16_t>(number);
    return true;
}

// COMPONENT:COMMAND:VALUE, each from 1 to 65535 (the command from 0).
bool ReadCommandValue(const std::string& text, TCommandValue& value) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    return ReadNumber16(text.substr(0, first), false, value.component) &&
           ReadNumber16(text.substr(first + 1, second - first - 1), true, value.command) &&
           ReadNumber16(text.substr(second + 1), false, value.value);
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "vexor-fakeserver: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// The port file appears whole: written beside, then renamed into place.
bool WritePortFile(const std::string& path, uint16_t port) {
    const std::string partial = path + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << port << "\n";
        if (!file.flush())
            return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string accountsPath, portPath, termsHost, termsPath, dynamicServer;
    uint16_t dynamicTopology = 0;
    bool askOnCreate = false;
    bool endOnStart = false;
    bool holdPreGame = false;
    std::vector<TCommandValue> failures, delays;
    std::vector<std::string> messages;
    long seconds = 300;
    uint16_t lateMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--end-on-start") {
            endOnStart = true;
            continue;
        }
        if (option == "--hold-pre-game") {
            holdPreGame = true;
            continue;
        }
        if (i + 1 >= argc)
            return Refuse("'" + option + "' needs a value");
        const std::string value = argv[++i];
        if (option == "--accounts") {
            accountsPath = value;
        } else if (option == "--port-file") {
            portPath = value;
        } else if (option == "--seconds") {
            char* end = nullptr;
            seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || seconds < 1 || seconds > 86400)
                return Refuse("--seconds takes a whole number from 1 to 86400");
        } else if (option == "--terms") {
            const size_t slash = value.find('/');
            if (slash == 0 || slash == std::string::npos || slash + 1 == value.size())
                return Refuse("--terms takes HOST/PATH");
            termsHost = value.substr(0, slash);
            termsPath = value.substr(slash);
        } else if (option == "--fail") {
            TCommandValue failure;
            if (!ReadCommandValue(value, failure))
                return Refuse("--fail takes COMPONENT:COMMAND:ERROR, numbers up to 65535");
            failures.push_back(failure);
        } else if (option == "--dynamic-server") {
            // NAME:TOPOLOGY, the name a game name (1 to 32 characters), the topology 0 to 132.
            const size_t colon = value.rfind(':');
            if (colon == 0 || colon == std::string::npos || colon > 32 ||
                !ReadNumber16(value.substr(colon + 1), true, dynamicTopology) || dynamicTopology > 132)
                return Refuse("--dynamic-server takes NAME:TOPOLOGY, a name of 1 to 32 characters and 0 to 132");
            dynamicServer = value.substr(0, colon);
        } else if (option == "--ask-to-host") {
            if (value != "network-info" && value != "create")
                return Refuse("--ask-to-host takes network-info or create");
            askOnCreate = value == "create";
        } else if (option == "--delay") {
            TCommandValue delay;
            if (!ReadCommandValue(value, delay))
                return Refuse("--delay takes COMPONENT:COMMAND:MS, numbers up to 65535");
            delays.push_back(delay);
        } else if (option == "--late") {
            if (!ReadNumber16(value, false, lateMs))
                return Refuse("--late takes MS, a number from 1 to 65535");
        } else if (option == "--message") {
            messages.push_back(value);
        } else {
            return Refuse("unknown option '" + option + "'");
        }
    }
    if (accountsPath.empty())
        return Refuse("--accounts is required");
    std::ifstream file(accountsPath, std::ios::binary);
    if (!file)
        return Refuse(accountsPath + ": cannot be read");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<vexortest::FakeAccount> accounts;
    std::string error;
    if (!vexortest::ReadFakeAccounts(text.str(), accounts, error)) {
        std::fprintf(stderr, "vexor-fakeserver: %s: %s\n", accountsPath.c_str(), error.c_str());
        return 2;
    }

    struct sigaction action = {};
    action.sa_handler = &RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    vexortest::FakeServerStack stack(accounts);
    stack.authentication().tosHost = termsHost;
    stack.authentication().tosUri = termsPath;
    if (!messages.empty()) {
        vexortest::FakeScript redirection;
        redirection.payload =
            vexortest::ServerInstanceInfoPayload("", 0x7F000001, stack.service().port(), false, messages);
        stack.redirector().script(5, 1, redirection);
    }
    stack.gameManager().dynamicServerName = dynamicServer;
    stack.gameManager().dynamicServerTopology = dynamicTopology;
    stack.gameManager().endOnStart = endOnStart;
    stack.gameManager().holdPreGame = holdPreGame;
    if (askOnCreate)
        stack.gameManager().dynamicServerAsk = vexortest::FakeGameManager::HostAsk::OnCreate;
    for (const TCommandValue& failure : failures)
        stack.service().script(failure.component, failure.command, vexortest::ErrorScript(failure.value));
    stack.redirector().delayEveryAnswer(lateMs);
    stack.service().delayEveryAnswer(lateMs);
    for (const TCommandValue& delay : delays) {
        stack.redirector().delay(delay.component, delay.command, delay.value);
        stack.service().delay(delay.component, delay.command, delay.value);
    }
    stack.setRequestObserver([](uint16_t component, uint16_t command) {
        std::printf("request: component %u command %u\n", unsigned(component), unsigned(command));
        std::fflush(stdout);
    });
    stack.service().addPeerClosedObserver([](uint32_t connection) {
        std::printf("closed by its client: connection %u\n", unsigned(connection));
        std::fflush(stdout);
    });
    std::printf("port %u\n", unsigned(stack.port()));
    std::fflush(stdout);
    if (!portPath.empty() && !WritePortFile(portPath, stack.port())) {
        std::fprintf(stderr, "vexor-fakeserver: %s: the port cannot be written\n", portPath.c_str());
        return 1;
    }
    std::fprintf(stderr, "vexor-fakeserver: %u accounts, serving on 127.0.0.1 for at most %ld s\n",
                 unsigned(accounts.size()), seconds);

    // The QoS responder answers on threads of its own: its pages are told
    // as the loop sees them.
    size_t qosSeen = 0;
    const auto start = std::chrono::steady_clock::now();
    const struct timespec pause = {0, 2 * 1000 * 1000};
    for (;;) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (sStop != 0) {
            std::fprintf(stderr, "vexor-fakeserver: stopped by a signal\n");
            return 0;
        }
        if (elapsed >= seconds * 1000) {
            std::fprintf(stderr, "vexor-fakeserver: stopped after %ld s\n", seconds);
            return 0;
        }
        stack.pump(static_cast<uint32_t>(elapsed));
        const std::vector<vexortest::THttpRequest> qos = stack.qos().Requests();
        for (; qosSeen < qos.size(); ++qosSeen) {
            std::printf("qos: %s\n", qos[qosSeen].mPath.c_str());
            std::fflush(stdout);
        }
        nanosleep(&pause, nullptr);
    }
}
