// The game's owner of the online SDK's hub: fills the start-up parameters
// from the bundle settings and the player's locale, starts the hub with the
// network adapter and the eight feature APIs, connects, pumps the network
// library and the hub once per frame and shuts everything down again. Keeps
// the last SDK error a request reported and the duplicate-login flag.
#pragma once

#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexorstateprovider.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"

#include <cstdint>

namespace Vexor {
namespace VexorNetworkAdapter {
class ConnApiAdapter;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

class VexorCore : public Vexor::VexorStateEventHandler {
public:
    using State = Vexor::VexorStateProvider::VexorState;
    enum : uint16_t { GAME_PORT = 22000 };
    static const char* const CLIENT_NAME;

    static VexorCore* get();

    Vexor::VexorHub* getVexorHub() const { return mHub; }
    Vexor::VexorNetworkAdapter::ConnApiAdapter* getConnApiAdapter() const { return mConnApiAdapter; }
    bool isUsingNetGameDist() const { return mUseNetGameDist; }
    // Keeps its own copy: the caller's text may go first (the packet
    // session's is freed by a disconnect while games still ask isHost).
    void setUserName(const char* name);
    bool isHost() const;

    void initializePlatform();
    void actionStartupVexor(const char* country, const char* language);
    void runInitialize(const char* serviceName, const char* unused1, const char* unused2, bool useNetGameDist,
                       bool adapterSwitch, const char* country, const char* language);
    void runConnect();
    void onIdle();
    void runShutdown();

    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex, State prevState, State newState,
                            Vexor::VexorError error) override;
    void registerAdditionalVexorStateEventHandlers();
    // -1 replays the current state.
    void recallAllAdditionalVexorStateEventHandlers(int32_t state);
    // -1 stands for the current (newState) and previous (prevState) state.
    void recallVexorStateEventHandler(Vexor::VexorStateEventHandler* handler, int32_t newState, int32_t prevState);

    static void reportVexorError(Vexor::VexorError error);
    void onConnectionMessages(Vexor::VexorError error, const Vexor::TdfPrimitiveVector<Vexor::TdfString<1025>>* messages);
    static void VexorSDKLogFunction(const char* text, void* data);

    // The locale word of a language and country: language[0], language[1],
    // country[0], country[1] from the high byte down.
    static uint32_t LocaleOf(const char* language, const char* country);

    // Whether the hub may speak without TLS: the bundle asks for it
    // ("VexorLoopbackPlain" = 1) and the redirector is "localhost" or an
    // IPv4 literal in 127.0.0.0/8. Any other redirector stays secure.
    static bool isPlainLoopbackAllowed();
    static bool isLoopbackHost(const char* hostAndPort);
    // Names the bundle's service to the hub (its redirector for the bundle's
    // environment, the bundle lookup) and drops TLS from `params` only
    // where isPlainLoopbackAllowed holds; QoS runs either way.
    static void applyBundleService(Vexor::VexorHub::InitParameters& params);
    // The game's listen port: [defaults] "VexorGamePort" when it is a port
    // number (two games on one machine), else GAME_PORT.
    static uint16_t gamePort();
    // Starts the hub's game manager on `adapter`, games listening on `port`,
    // with the game's protocol ("match_any_protocol") and no further limits.
    static void createGameManagerAPI(Vexor::VexorHub* hub, Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter,
                                     uint16_t port);

    // Called with the start-up parameters just before the hub starts; for the
    // loopback tests and tools (a plain server, QoS off). Null: none.
    typedef void (*ParameterHook)(Vexor::VexorHub::InitParameters& params);
    static void setParameterHook(ParameterHook hook) { sParameterHook = hook; }
    // Called when the hub has shut down, before its adapter goes: the game
    // sessions' requests the hub would have answered are dropped there (the
    // online game session sets it). Null: none.
    typedef void (*HubShutdownHook)();
    static void setHubShutdownHook(HubShutdownHook hook) { sHubShutdownHook = hook; }

    // What the service's connection messages tell the client: the texts to
    // show (null-terminated, texts and array from new[]; null: none) and
    // whether the client must be upgraded. setServiceMessages takes the array
    // and releases the one it replaces.
    static void setServiceMessages(char** messages);
    static char** sServiceMessages;
    static bool sClientNeedsToUpgrade;

    Vexor::VexorError mLastError = Vexor::ERR_OK;
    bool mDuplicateLogin = false;
    State mPrevState = Vexor::VexorStateProvider::DEACTIVATED;
    State mCurrentState = Vexor::VexorStateProvider::DEACTIVATED;

private:
    friend struct VexorCoreProbe;
    VexorCore() = default;
    // The online layer's handlers, in registration order; those not built are skipped.
    int32_t additionalHandlers(Vexor::VexorStateEventHandler** handlers) const;

    static VexorCore* mGlobalVexorCore;
    static ParameterHook sParameterHook;
    static HubShutdownHook sHubShutdownHook;
    Vexor::VexorHub* mHub = nullptr;
    Vexor::VexorNetworkAdapter::ConnApiAdapter* mConnApiAdapter = nullptr;
    bool mUseNetGameDist = false;
    char* mUserName = nullptr;
    Vexor::VexorHub::InitParameters mLastParameters;
};

}  // namespace GR4
}  // namespace vdl
