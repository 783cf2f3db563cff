// The remote service: a connection (a remote listener behind a bridge)
// announced to a service registry over a local talker. The registry gives it
// a service id ("ResConnectService"), then learns its description
// ("InfServiceDesc") and user data ("InfServiceUserData").
#pragma once

#include <cstdint>
#include <string>

#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetService.h"
#include "krt/net/service/NetRegistryRecords.h"

namespace vdl {
namespace krt {

class CNetServiceRemote : public CNetService {
public:
    enum EState : int32_t {
        eState_Unpublished = 0,
        eState_WaitingId = 1,
        eState_Published = 2,
        eState_RegistryLost = 3
    };

    ~CNetServiceRemote() override;

    bool Init(const char* registryAddress, unsigned short registryPort, const krtNetConnection& publishing,
              const char* type, const char* name, const krtNetService::TResultListener& listener);
    void End() override;
    bool BeginPublish() override;
    void FinishPublish() override;
    void SetUserData(const void* bytes, unsigned short length) override;
    krtNetConnection* GetPublishConn() const override { return const_cast<krtNetConnection*>(&mPublishing); }

    void MsgResponses(krtNetResponseParams* params);
    void ForPublishResults(krtNetConnection& connection, krtNetConnection& client, krtNetConnection::EResult result);
    void RegistryResults(krtNetConnection& connection, krtNetConnection& client, krtNetConnection::EResult result);

    int32_t GetState() const { return mState; }
    const krtNetConnection& Registry() const { return mRegistry; }

private:
    void SendUserData();

    int32_t mState = eState_Unpublished;
    krtNetConnection mPublishing;
    krtNetConnection mRegistry;
    krtNetMsgDesc mInfServiceDesc;
    krtNetMsgDesc mInfRemoveService;
    krtNetMsgDesc mAskConnectService;
    krtNetMsgDesc mResConnectService;
    krtNetMsgDesc mInfServiceUserData;
    std::string mName;
    std::string mType;
};

}  // namespace krt
}  // namespace vdl
