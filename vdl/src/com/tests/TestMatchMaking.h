// A match-making back end for tests: a CMatchMaking whose connection is a
// talker to an in-process listener that plays the directory, with the six
// match-server messages declared on both sides. The directory records what
// arrives; the test acknowledges through NotifyResult.
#pragma once

#include <utility>

#include "NetTestSupport.h"
#include "com/comMatchMaking.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace sessiontest {

class TestMatchMaking : public vdl::com::CMatchMaking {
public:
    // Starts the directory and connects to it; true once the talker knows
    // every message's id.
    bool Start() {
        using namespace vdl;
        if (!krtNetConnection_CreateLocalListener(mDirectory, 0, krtNetConnection::TResultListener())) return false;
        mDirectoryMessages.Init(mDirectory);
        Listen();
        nettest::Pump(2);
        if (!krtNetConnection_CreateLocalTalker(mConnection, "127.0.0.1", mDirectory.Port(),
                                                krtNetConnection::TResultListener())) {
            return false;
        }
        mContainer.Init(mConnection);
        mContainer.AddMsg(com::gid_NewServer, dtl::TypeId<comMsgServerInfo>(), sizeof(comMsgServerInfo));
        mContainer.AddMsg(com::gid_ServerLost, dtl::TypeId<comServerInfo>(), sizeof(comServerInfo));
        mContainer.AddMsg(com::gid_ServerCreatesMatch, dtl::TypeId<comMsgMatch>(), sizeof(comMsgMatch));
        mContainer.AddMsg(com::gid_MatchLost, dtl::TypeId<comMatchInServer>(), sizeof(comMatchInServer));
        mContainer.AddMsg(com::gid_NewPlayer, dtl::TypeId<comPlayerGameInfo>(), sizeof(comPlayerGameInfo));
        mContainer.AddMsg(com::gid_PlayerLost, dtl::TypeId<comPlayerGameInfo>(), sizeof(comPlayerGameInfo));
        return nettest::PumpUntil([&] { return mContainer[com::gid_PlayerLost].MsgId() != krtNetMsgIdNone; });
    }
    void Stop() {
        mContainer.End();
        mDirectoryMessages.End();
        mConnection = vdl::krtNetConnection();
        mDirectory = vdl::krtNetConnection();
    }

    bool CreateServer(vdl::comMatchServer* server, const vdl::comServerInfo& info,
                      const vdl::comMatchMaking::TMatchServerListener& listener) override {
        return server != nullptr && server->Init(vdl::comMatchMaking(this), info, listener);
    }
    vdl::krtNetConnection* GetMatchMakingConnection() override { return &mConnection; }
    vdl::krtNetMsgDescContainer* GetMsgDescContainer() override { return &mContainer; }

    nettest::MessageLog mArrived;  // what the directory received

private:
    // The directory reads the records as raw bytes, as the wire holds them.
    void Listen() {
        using namespace vdl;
        const std::pair<const com::TStaticName*, uint16_t> messages[] = {
            {&com::gid_NewServer, uint16_t(sizeof(comMsgServerInfo))},
            {&com::gid_ServerLost, uint16_t(sizeof(comServerInfo))},
            {&com::gid_ServerCreatesMatch, uint16_t(sizeof(comMsgMatch))},
            {&com::gid_MatchLost, uint16_t(sizeof(comMatchInServer))},
            {&com::gid_NewPlayer, uint16_t(sizeof(comPlayerGameInfo))},
            {&com::gid_PlayerLost, uint16_t(sizeof(comPlayerGameInfo))}};
        for (const auto& message : messages) {
            mDirectoryMessages.BindResponse(*message.first, dtl::TypeId<unsigned char>(), message.second,
                                            mArrived.Response());
        }
    }

    vdl::krtNetConnection mDirectory;
    vdl::krtNetMsgDescContainer mDirectoryMessages;
    vdl::krtNetConnection mConnection;
    vdl::krtNetMsgDescContainer mContainer;
};

}  // namespace sessiontest
