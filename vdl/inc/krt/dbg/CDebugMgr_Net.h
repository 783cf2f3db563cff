// The remote debug manager over the engine network layer: one listening
// connection (bound to the configured address, port chosen by the system),
// published as "_VDL_RemoteControl._tcp" when the address is not loopback.
//
// Access: a client is sent nothing and its messages are dropped until its
// first "RemoteCommand" is the words "auth" and the access token (compared in
// constant time); a wrong token, another first message or 10 s of silence
// closes it. Received blocks above 4096 bytes are dropped.
#pragma once

#include <string>
#include <vector>

#include "krt/dbg/CDebugMgr.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetService.h"

namespace vdl {
namespace krt {
namespace dbg {

class CDebugMgr_Net : public CDebugMgr {
public:
    enum : uint32_t { kAuthTimeOutMs = 10000 };
    enum : int { kMaxReceivedSize = 4096, kMaxSentSize = 65535 };

    struct TResponse {
        krtNetMsgDesc mDesc;
        std::vector<THandler> mHandlers;
        bool operator==(const krtNetMsgDesc& desc) const { return mDesc == desc; }
        bool operator==(unsigned short id) const { return mDesc.MsgId() == id; }
    };
    struct TClient {
        krtNetConnection mConnection;
        bool mAuthenticated;
        uint32_t mSince;
    };

    CDebugMgr_Net() = default;
    ~CDebugMgr_Net() override;
    void End() override;
    void* CreateMsgId(const char* name) override;
    // Sizes above 65535 bytes are refused with a report.
    void Send(void* id, const void* data, int size) override;
    void Send(void* id, const void* data, int size, void* client) override;
    void* AddResponse(const char* name, const THandler& handler) override;
    void RemoveResponse(void* id, const THandler& handler) override;
    // Whether an authenticated client is connected.
    bool ConnectedClients() const override;

    // Listens on `address` (IPv4 text; null or empty: loopback) with `token`
    // as the access token (at least 16 characters). Publishes unless the
    // address is loopback. False, nothing listening or published, on failure.
    bool Init(const char* name, const char* address, const std::string& token);

    const krtNetConnection& Listener() const { return mListener; }
    const krtNetService& Service() const { return mService; }
    const std::vector<TClient>& Clients() const { return mClients; }
    const std::vector<TResponse>& Responses() const { return mResponses; }

    void ConnectionResult(krtNetConnection& listener, krtNetConnection& client, krtNetConnection::EResult result);
    void ServiceResult(krtNetService& service, krtNetService::EResult result);
    void MessagesResponse(krtNetResponseParams* params);

private:
    krtTask::EState AuthTask(int count, krtTask task, dtl::any_ptr& userData);
    TClient* FindClient(const krtNetConnection& connection);
    void Drop(const krtNetConnection& connection);

    krtNetConnection mListener;
    krtNetService mService;
    std::vector<TResponse> mResponses;
    std::vector<TClient> mClients;
    std::string mToken;
    krtTask mAuthTask;
};

// Whether two texts are equal, in time that depends on their lengths only.
bool TokenEquals(const std::string& a, const std::string& b);
// 128 random bits as 32 lower-case hex digits; empty when the system gives none.
std::string MakeConsoleToken();
// Whether the "RemoteCommand" block is exactly the words "auth" and `token`.
bool IsAuthCommand(const void* data, int size, const std::string& token);
// The access token file's name in the write folder.
extern const char* const kConsoleTokenFileName;

// Registers the default set-up behind the kernel's console hooks: the
// manager with the log, command and watches services. The token is the
// setting's when one is given, else a new one; it is written (mode 0600) to
// the write folder and never logged.
void RegisterRemoteConsole();
// The token of the running console (empty when none runs).
const std::string& RemoteConsoleToken();
// The running default manager (null when none runs).
CDebugMgr_Net* RemoteConsoleManager();

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
