// vexor-sample-client: the online SDK's console sample client.
//
//   vexor-sample-client --settings FILE --email E --password-file FILE
//                       (--create NAME [--capacity N] | --join ID | --list) [--seconds N]
//
// The settings file is the game's (vdl_settings.txt): its [bundle] names the
// service and its redirector, [defaults] "VexorGamePort" the game port. The
// client connects, logs in, then creates a peer-hosted game (printing
// "game id = N"), joins the game of that id or lists the service's games
// ("listed game N: NAME, P players" each), and pumps the SDK until N
// seconds (60 when not given) have passed. The password is read from its
// file and never printed.
#include "GR4/OnlineClient.h"
#include "BaseSampleApp.h"
#include "GameController.h"
#include "VexorSDK/connectionmanager.h"
#include "sal/platform/CHostSettings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char kUsage[] =
    "usage: vexor-sample-client --settings FILE --email E --password-file FILE\n"
    "                           (--create NAME [--capacity N] | --join ID | --list) [--seconds N]\n";

struct Plan {
    std::string email;
    std::string password;
    std::string createName;
    uint32_t joinId = 0;
    uint16_t capacity = 4;
    bool list = false;
    bool loginStarted = false;
    bool gameAsked = false;
};

Plan sPlan;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "vexor-sample-client: %s\n%s", message.c_str(), kUsage);
    return 2;
}

bool WholeNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 10);
    return !text.empty() && text[0] != '-' && *end == 0 && value >= low && value <= high;
}

// The console's turn of each loop pass: the login once connected, then the
// one game request once logged in and the connection's first QoS pass is
// done (the game manager refuses games before it).
void TerminalUpdate() {
    using vdl::GR4::BaseSampleApp;
    if (BaseSampleApp::loginController == nullptr || BaseSampleApp::gameController == nullptr)
        return;
    if (!sPlan.loginStarted && BaseSampleApp::mLastState == Vexor::VexorStateProvider::CONNECTED) {
        sPlan.loginStarted = true;
        BaseSampleApp::loginController->startLoginProcess(sPlan.email.c_str(), sPlan.password.c_str());
    }
    Vexor::VexorHub* hub = BaseSampleApp::getVexorHub();
    if (!sPlan.gameAsked && BaseSampleApp::loginController->mLoginStatus == 3 && hub != nullptr &&
        hub->getConnectionManager() != nullptr && hub->getConnectionManager()->initialQosPingSiteLatencyRetrieved()) {
        sPlan.gameAsked = true;
        if (sPlan.list) {
            vdl::GR4::SampleGame** games = BaseSampleApp::gameController->getGames();
            for (vdl::GR4::SampleGame** game = games; game != nullptr && *game != nullptr; ++game)
                std::printf("listed game %d: %s, %d players\n", int((*game)->mGameId),
                            (*game)->mName != nullptr ? (*game)->mName : "", int((*game)->mPlayerCount));
            std::printf("listed games: end\n");
            BaseSampleApp::gameController->deleteSampleGameList(games);
        } else if (!sPlan.createName.empty()) {
            BaseSampleApp::gameController->createGame(sPlan.createName.c_str(), sPlan.capacity);
        } else {
            BaseSampleApp::gameController->joinGame(sPlan.joinId);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string settingsPath, passwordPath;
    unsigned long seconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--list") {
            sPlan.list = true;
            continue;
        }
        if (i + 1 >= argc)
            return Refuse("'" + option + "' needs a value");
        const std::string value = argv[++i];
        unsigned long number = 0;
        if (option == "--settings") {
            settingsPath = value;
        } else if (option == "--email") {
            sPlan.email = value;
        } else if (option == "--password-file") {
            passwordPath = value;
        } else if (option == "--create") {
            sPlan.createName = value;
        } else if (option == "--join") {
            if (!WholeNumber(value, 1, 0xFFFFFFFFul, number))
                return Refuse("--join takes a game id");
            sPlan.joinId = static_cast<uint32_t>(number);
        } else if (option == "--capacity") {
            if (!WholeNumber(value, 2, 32, number))
                return Refuse("--capacity takes a whole number from 2 to 32");
            sPlan.capacity = static_cast<uint16_t>(number);
        } else if (option == "--seconds") {
            if (!WholeNumber(value, 1, 86400, number))
                return Refuse("--seconds takes a whole number from 1 to 86400");
            seconds = number;
        } else {
            return Refuse("unknown option '" + option + "'");
        }
    }
    if (settingsPath.empty() || sPlan.email.empty() || passwordPath.empty())
        return Refuse("--settings, --email and --password-file are required");
    if (int(!sPlan.createName.empty()) + int(sPlan.joinId != 0) + int(sPlan.list) != 1)
        return Refuse("give one of --create, --join and --list");
    if (!vdl::sal::CHostSettings::Get().Load(settingsPath.c_str()))
        return Refuse(settingsPath + ": " + vdl::sal::CHostSettings::Get().Error());
    {
        std::ifstream file(passwordPath, std::ios::binary);
        if (!file)
            return Refuse(passwordPath + ": cannot be read");
        std::getline(file, sPlan.password);
        if (!sPlan.password.empty() && sPlan.password.back() == '\r')
            sPlan.password.pop_back();
        if (sPlan.password.empty())
            return Refuse(passwordPath + ": the first line holds no password");
    }

    vdl::GR4::BaseSampleApp::mTerminalUpdate = &TerminalUpdate;
    vdl::GR4::BaseSampleApp::mRunLimitMs = static_cast<uint32_t>(seconds * 1000);
    vdl::GR4::BaseSampleApp::Run();
    vdl::GR4::WipeBytes(&sPlan.password[0], sPlan.password.size());
    return 0;
}
