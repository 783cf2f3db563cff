// Session fixtures: a recorder of session results and a host with clients on
// loopback, on the networking tests' kernel and hand clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "com/comGameSession.h"
#include "com/comMatchMaking.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace sessiontest {

using vdl::comGameSession;

// Results as a session reported them, with the player's id (invalid for none).
struct SessionLog {
    struct TEntry {
        comGameSession::EResult mResult;
        vdl::krtNetInt64 mPlayerId;
        int32_t mPing;
    };

    void OnResult(comGameSession&, vdl::comPlayerInfo* player, comGameSession::EResult result,
                  const comGameSession::TStr&) {
        mEntries.push_back({result, player != nullptr ? player->mPlayerId : vdl::comPlayerIdInvalid,
                            player != nullptr ? player->mPing : 0});
    }
    comGameSession::TResultListener Listener() { return comGameSession::TResultListener(this, &SessionLog::OnResult); }
    int Count(comGameSession::EResult result) const {
        int count = 0;
        for (const TEntry& entry : mEntries) count += entry.mResult == result ? 1 : 0;
        return count;
    }
    std::vector<vdl::krtNetInt64> Players(comGameSession::EResult result) const {
        std::vector<vdl::krtNetInt64> players;
        for (const TEntry& entry : mEntries) {
            if (entry.mResult == result) players.push_back(entry.mPlayerId);
        }
        return players;
    }

    std::vector<TEntry> mEntries;
};

// A client's own container on its session's connection, for messages a
// well-behaved client never sends.
struct RogueClient {
    void Attach(comGameSession& session) {
        using namespace vdl;
        mConnection = session.Get()->Connection();
        mContainer.Init(mConnection);
        mContainer.AddMsg(com::gid_AskJoinGame, dtl::TypeId<comPlayerGameInfo>(), sizeof(comPlayerGameInfo));
        mContainer.AddMsg(com::gid_KickPlayer, dtl::TypeId<com::CGameSession::TTypeKickPlayer>(), 4);
        mContainer.BindResponse(com::gid_ResJoinGame, dtl::TypeId<com::TJoinGameResult>(),
                                sizeof(com::TJoinGameResult), mLog.Response());
    }
    // Logs every "KickPlayer" that reaches the connection, flagged or not.
    void ListenForKicks() {
        mContainer.BindResponse(vdl::com::gid_KickPlayer, vdl::dtl::TypeId<vdl::com::CGameSession::TTypeKickPlayer>(),
                                4, mLog.Response());
    }
    // A "KickPlayer" flagged as broadcast, which only a rogue client sends.
    bool SendFlaggedKick() {
        const vdl::com::CGameSession::TTypeKickPlayer kick = {0};
        return mConnection.Send(mContainer[vdl::com::gid_KickPlayer], vdl::krtNetData_Create(kick),
                                vdl::krtNetMsgFlag_Broadcast);
    }

    vdl::krtNetConnection mConnection;
    vdl::krtNetMsgDescContainer mContainer;
    nettest::MessageLog mLog;
};

// The game's own "Chat" message (4-byte int) on a host and its clients, each
// logging what it receives.
template <int kCount>
struct ChatChannel {
    // True once every client knows the message's id from the host.
    bool Open(comGameSession& host, comGameSession (&clients)[kCount]) {
        if (!host.CreateMsgDescContainer(&mHost)) return false;
        mHost.BindResponse(nettest::TName("Chat"), vdl::dtl::TypeId<int>(), 4, mAtHost.Response());
        for (int index = 0; index < kCount; ++index) {
            if (!clients[index].CreateMsgDescContainer(&mGames[index])) return false;
            mGames[index].BindResponse(nettest::TName("Chat"), vdl::dtl::TypeId<int>(), 4, mAt[index].Response());
        }
        return nettest::PumpUntil([&] {
            for (vdl::krtNetMsgDescContainer& game : mGames) {
                if (game["Chat"].MsgId() == vdl::krtNetMsgIdNone) return false;
            }
            return true;
        });
    }
    bool Broadcast(comGameSession& from, vdl::krtNetMsgDescContainer& container, int word) {
        vdl::krtNetData data = vdl::krtNetMakeData(&word, 1);
        return from.Broadcast(container["Chat"], data);
    }

    vdl::krtNetMsgDescContainer mHost;
    vdl::krtNetMsgDescContainer mGames[kCount];
    nettest::MessageLog mAtHost;
    nettest::MessageLog mAt[kCount];
};

inline std::vector<vdl::krtNetInt64> Ids(const comGameSession& session) {
    std::vector<vdl::krtNetInt64> ids;
    for (const vdl::comPlayerInfo& player : session.Players()) ids.push_back(player.mPlayerId);
    return ids;
}

// A host on a port the system chose and up to kClients clients.
class SessionFixture : public nettest::NetKernel {
protected:
    static constexpr int kClients = 3;

    // The sessions close their connections before the network core ends.
    void TearDown() override {
        for (comGameSession& client : mClients) client = comGameSession();
        mServer = comGameSession();
        nettest::NetKernel::TearDown();
    }

    bool Host(int32_t maxPlayers) {
        vdl::comMatchMaking none;
        return vdl::comGameSession_CreateLocalServer(&mServer, none, "Harbour", maxPlayers, 0, "Host",
                                                     mServerLog.Listener()) &&
               nettest::PumpUntil([&] { return mServer.State() == comGameSession::eStateConnected; });
    }
    // Starts client `index` and waits for the join's answer.
    bool Join(int index) {
        vdl::comServerAddr address;
        address.Set("127.0.0.1", mServer.Get()->Connection().Port(), vdl::krtNetConnectionIdInvalid);
        const std::string name = "Client" + std::to_string(index);
        if (!vdl::comGameSession_CreateLocalClient(&mClients[index], &address, mServer.ServiceId(), name.c_str(),
                                                   mClientLogs[index].Listener())) {
            return false;
        }
        return nettest::PumpUntil([&] { return mClients[index].State() >= comGameSession::eStateConnected; });
    }
    // Joins every client and waits until each lists every player.
    bool JoinAll() {
        for (int index = 0; index < kClients; ++index) {
            if (!Join(index)) return false;
        }
        return nettest::PumpUntil([&] {
            for (const comGameSession& client : mClients) {
                if (client.Players().size() != size_t(kClients + 1)) return false;
            }
            return true;
        });
    }

    comGameSession mServer;
    SessionLog mServerLog;
    comGameSession mClients[kClients];
    SessionLog mClientLogs[kClients];
};

}  // namespace sessiontest
