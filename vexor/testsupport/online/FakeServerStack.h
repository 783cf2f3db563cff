// The whole loopback online service in one object: a redirector that names
// the service, and the service with every fake component served over one
// account table (authentication, util, user sessions, stats and lists,
// messaging, playgroups, rooms, game manager; each client the game manager
// sees is the account and persona signed in on its connection, reached where
// its create or join request says it listens), and a QoS responder on
// loopback that util's configuration names as the one ping site and the
// bandwidth site, so that a client's QoS pass runs and learns the address
// the service sees it at. Clients connect to the redirector's port. Single-threaded and pumped by its owner, like the
// servers it is made of; the owner's clock is the service's clock.
#pragma once

#include "online/FakeAuthentication.h"
#include "online/FakeGameManager.h"
#include "online/FakeMessaging.h"
#include "online/FakeOnlineServer.h"
#include "online/FakePlaygroups.h"
#include "online/FakeRooms.h"
#include "online/FakeStatsLists.h"
#include "online/FakeUserSessions.h"
#include "qos/FakeQosServer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexortest {

// Reads an accounts file: one account a line, three fields separated by "|"
// (blanks around a field are dropped), blank lines and lines starting with
// "#" skipped:
//
//   e-mail | password | persona [persona ...]
//
// The password may hold blanks; persona names are words of letters, digits,
// "_", "-" and ".". The first persona is the one a login picks. False with
// "line N: reason" in `error` at the first bad line; the reason never quotes
// the line, which holds a password.
bool ReadFakeAccounts(const std::string& text, std::vector<FakeAccount>& accounts, std::string& error);

class FakeServerStack {
public:
    explicit FakeServerStack(const std::vector<FakeAccount>& accounts, uint32_t seed = 7);
    ~FakeServerStack() { mQos.Stop(); }
    FakeServerStack(const FakeServerStack&) = delete;
    FakeServerStack& operator=(const FakeServerStack&) = delete;

    // The port clients are given (the redirector's), on 127.0.0.1.
    uint16_t port() const { return mRedirector.port(); }
    // Both servers at virtual time `nowMs`; never blocks.
    void pump(uint32_t nowMs);
    // Told of every request the service or the redirector read, after it was
    // read: only its component and command, never its payload.
    void setRequestObserver(std::function<void(uint16_t component, uint16_t command)> observer) {
        mObserver = std::move(observer);
    }

    FakeAuthentication& authentication() { return mAuthentication; }
    FakeGameManager& gameManager() { return mGameManager; }
    FakeStatsLists& statsLists() { return mStatsLists; }
    FakeOnlineServer& service() { return mService; }
    FakeOnlineServer& redirector() { return mRedirector; }
    // The QoS responder (its own threads); null ping sites when it could
    // not start, and a client's QoS pass then ends at once.
    FakeQosServer& qos() { return mQos; }
    bool qosRunning() const { return mQosRunning; }

private:
    void report(FakeOnlineServer& server);

    FakeQosServer mQos;
    bool mQosRunning = false;
    FakeOnlineServer mRedirector;
    FakeOnlineServer mService;
    FakeAuthentication mAuthentication;
    FakeUserSessions mUserSessions;
    FakeStatsLists mStatsLists;
    FakeMessaging mMessaging;
    FakePlaygroups mPlaygroups;
    FakeRooms mRooms;
    FakeGameManager mGameManager;
    std::function<void(uint16_t, uint16_t)> mObserver;
};

}  // namespace vexortest
