/*
 * Forwards the public client interface to the online layer's internal classes and settings
 * functions, keeping no state and adding no checks, so each call's preconditions and results are
 * those of its target.
 */
#include "GR4/OnlineClient.h"

#include "core/GameBundle.h"
#include "online/client/BundleSettings.h"
#include "online/client/GamePlay.h"
#include "online/client/Transmission.h"
#include "online/client/VexorCore.h"

namespace vdl {
namespace GR4 {

const char* OnlineClient::ServiceName() { return VexorServiceName(); }

const char* OnlineClient::SkuId() { return VexorSkuId(); }

const char* OnlineClient::ClientName() { return VexorCore::CLIENT_NAME; }

const char* OnlineClient::ClientVersion() { return VersionNumber(); }

// Language comes first here, while NetworkSession::connect takes the country first. Both are plain
// strings, so a swapped pair compiles without complaint.
uint32_t OnlineClient::LocaleOf(const char* language, const char* country) {
    return VexorCore::LocaleOf(language, country);
}

void OnlineClient::ApplyBundleService(Vexor::VexorHub::InitParameters& params) {
    VexorCore::applyBundleService(params);
}

uint16_t OnlineClient::GamePort() { return VexorCore::gamePort(); }

void OnlineClient::CreateGameManagerAPI(Vexor::VexorHub* hub, Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter,
                                        uint16_t port) {
    VexorCore::createGameManagerAPI(hub, adapter, port);
}

// The array is handed back exactly as GamePlay returns it, with no copy made here.
SampleUser** OnlineClient::ActivePlayers(const Game& game) { return GamePlay::ActivePlayers(game); }

void OnlineClient::AttachCounters(const Game* game) { Transmission::AttachCounters(game); }

void OnlineClient::ReleaseCounters(const Game* game) { Transmission::ReleaseCounters(game); }

void OnlineClient::ReceiveFromAll(Game* game, const ReceiveCb& receive) { Transmission::ReceiveFromAll(game, receive); }

}  // namespace GR4
}  // namespace vdl
