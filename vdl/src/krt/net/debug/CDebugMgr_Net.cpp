#include "krt/dbg/CDebugMgr_Net.h"
#include "krt/strings/StaticHashString.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "krt/dbg/CDebugService_Watches.h"
#include "krt/dbg/DebugMgr.h"
#include "krt/dbg/Notify.h"
#include "krt/net/connection/CNetConnectionListener.h"
#include "krt/net/krtNetBoundListener.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/Clock.h"
#include "sal/init.h"
#include "sal/libc/libc.h"
#include "sal/libc/PrintHook.h"
#include "sal/net/CNetiPhoneBase.h"
#include "sal/platform/InputFile.h"
#include "sal/platform/info.h"

namespace vdl {
namespace krt {
namespace dbg {

const char* const kConsoleTokenFileName = "remote_console.token";

bool TokenEquals(const std::string& a, const std::string& b) {
    unsigned difference = a.size() != b.size() ? 1u : 0u;
    const size_t length = std::max(a.size(), b.size());
    for (size_t index = 0; index < length; ++index) {
        const unsigned char left = index < a.size() ? uint8_t(a[index]) : 0;
        const unsigned char right = index < b.size() ? uint8_t(b[index]) : 0;
        difference |= unsigned(left ^ right);
    }
    return difference == 0;
}

std::string MakeConsoleToken() {
    uint8_t bits[16];
    size_t got = 0;
    while (got < sizeof bits) {
        const ssize_t read = getrandom(bits + got, sizeof bits - got, 0);
        if (read < 0) {
            if (errno == EINTR) continue;
            return std::string();
        }
        got += size_t(read);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (uint8_t byte : bits) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

bool IsAuthCommand(const void* data, int size, const std::string& token) {
    std::vector<std::string> words;
    if (size > CDebugMgr_Net::kMaxReceivedSize || !SplitRemoteCommand(data, size, words)) {
        return false;
    }
    const bool shape = words.size() == 2 && words[0] == "auth";
    return TokenEquals(shape ? words[1] : std::string(), token) && shape;
}

namespace {

bool IsLoopback(const char* address) {
    return address == nullptr || *address == 0 || std::strncmp(address, "127.", 4) == 0 ||
           std::strcmp(address, "localhost") == 0;
}

}  // namespace

CDebugMgr_Net::~CDebugMgr_Net() {
    CDebugMgr_Net::End();
    mClients.clear();
    mResponses.clear();
}

bool CDebugMgr_Net::Init(const char* name, const char* address, const std::string& token) {
    CDebugMgr::Init();
    const char* bind = address != nullptr && *address != 0 ? address : "127.0.0.1";
    mToken = token;
    if (mToken.size() < 16 ||
        !krtNetConnection_CreateLocalListener(
            mListener, 0, krtNetConnection::TResultListener(this, &CDebugMgr_Net::ConnectionResult), bind)) {
        End();
        return false;
    }
    if (!IsLoopback(bind)) {
        char serviceName[512];
        serviceName[0] = 0;
        salNetGetMyHostName(serviceName, sizeof serviceName);
        serviceName[sizeof serviceName - 1] = 0;
        sal::StrCat(serviceName, sizeof serviceName, "-", -1);
        const size_t used = std::strlen(serviceName);
        std::snprintf(serviceName + used, sizeof serviceName - used, "%s", name != nullptr ? name : "");
        if (!krtNetService_CreateLocal(&mService, mListener.Port(), "local", "_VDL_RemoteControl._tcp", serviceName,
                                       krtNetService::TResultListener(this, &CDebugMgr_Net::ServiceResult)) ||
            !mService.BeginPublish()) {
            End();
            return false;
        }
    }
    mAuthTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CDebugMgr_Net::AuthTask), dtl::any_ptr(),
        TName("CDebugMgr_Net auth"));
    return true;
}

void CDebugMgr_Net::End() {
    if (!mInitialised) {
        return;
    }
    if (mService.IsOk()) {
        mService.FinishPublish();
    }
    mService = krtNetService();
    if (mAuthTask.IsOk()) {
        krtQueueManager::DefaultAsyncQueueRemoveTask(mAuthTask);
    }
    mAuthTask = krtTask();
    if (mListener.IsOk()) {
        mListener.RemoveResultDelegate(krtNetConnection::TResultListener(this, &CDebugMgr_Net::ConnectionResult));
        if (krt::CNetConnection* listener = mListener.Get()) {
            listener->End();
        }
    }
    mListener = krtNetConnection();
    mClients.clear();
    mToken.clear();
    CDebugMgr::End();
}

void* CDebugMgr_Net::CreateMsgId(const char* name) {
    if (!mListener.IsOk() || name == nullptr) {
        return nullptr;
    }
    const krtNetMsgDesc desc =
        mListener.AddMsg(TName(name), dtl::TypeId<uint8_t>(), krtNetMsgVariableSize, &krtNetDataRW_Raw);
    return desc.Get();
}

void CDebugMgr_Net::Send(void* id, const void* data, int size) {
    if (id == nullptr || size < 0) {
        return;
    }
    if (size > kMaxSentSize) {
        VDL_ASSERT_MSG(LIB_KRT, size <= kMaxSentSize, "remote console: a message of %d bytes is above 65535", size);
        return;
    }
    bool any = false;
    for (const TClient& client : mClients) any = any || client.mAuthenticated;
    if (!any) {
        return;
    }
    const krtNetMsgDesc desc(static_cast<krt::CNetMsgDesc*>(id));
    const krtNetData block = krtNetMakeData(static_cast<const uint8_t*>(data), size);
    // Sending may report a lost client, which changes the list.
    const std::vector<TClient> clients = mClients;
    for (const TClient& client : clients) {
        if (client.mAuthenticated) {
            client.mConnection.Send(desc, block, 0);
        }
    }
}

void CDebugMgr_Net::Send(void* id, const void* data, int size, void* client) {
    if (id == nullptr || client == nullptr || size < 0) {
        return;
    }
    if (size > kMaxSentSize) {
        VDL_ASSERT_MSG(LIB_KRT, size <= kMaxSentSize, "remote console: a message of %d bytes is above 65535", size);
        return;
    }
    const krtNetConnection connection(static_cast<krt::CNetConnection*>(client));
    const TClient* known = FindClient(connection);
    if (known != nullptr && !known->mAuthenticated) {
        return;
    }
    connection.Send(krtNetMsgDesc(static_cast<krt::CNetMsgDesc*>(id)),
                    krtNetMakeData(static_cast<const uint8_t*>(data), size), 0);
}

void* CDebugMgr_Net::AddResponse(const char* name, const THandler& handler) {
    void* id = CreateMsgId(name);
    if (id == nullptr) {
        return nullptr;
    }
    const krtNetMsgDesc desc(static_cast<krt::CNetMsgDesc*>(id));
    auto found = std::find(mResponses.begin(), mResponses.end(), desc);
    if (found == mResponses.end()) {
        mResponses.push_back(TResponse{desc, {}});
        found = mResponses.end() - 1;
        desc.AddResponse(TNetResponse(this, &CDebugMgr_Net::MessagesResponse));
    }
    found->mHandlers.push_back(handler);
    return id;
}

void CDebugMgr_Net::RemoveResponse(void* id, const THandler& handler) {
    if (id == nullptr) {
        return;
    }
    const krtNetMsgDesc desc(static_cast<krt::CNetMsgDesc*>(id));
    const auto found = std::find(mResponses.begin(), mResponses.end(), desc);
    if (found == mResponses.end()) {
        return;
    }
    found->mHandlers.erase(std::remove(found->mHandlers.begin(), found->mHandlers.end(), handler),
                           found->mHandlers.end());
    if (found->mHandlers.empty()) {
        desc.RemoveResponse(TNetResponse(this, &CDebugMgr_Net::MessagesResponse));
        mResponses.erase(found);
    }
}

bool CDebugMgr_Net::ConnectedClients() const {
    if (!mListener.IsOk() || mListener.ClientsCount() <= 0) {
        return false;
    }
    for (const TClient& client : mClients) {
        if (client.mAuthenticated) return true;
    }
    return false;
}

CDebugMgr_Net::TClient* CDebugMgr_Net::FindClient(const krtNetConnection& connection) {
    for (TClient& client : mClients) {
        if (client.mConnection == connection) return &client;
    }
    return nullptr;
}

void CDebugMgr_Net::Drop(const krtNetConnection& connection) {
    const krtNetConnection kept = connection;
    mClients.erase(std::remove_if(mClients.begin(), mClients.end(),
                                  [&](const TClient& client) { return client.mConnection == kept; }),
                   mClients.end());
    if (kept.IsOk() && !kept.IsListener()) {
        static_cast<CNetConnectionAccepted*>(kept.Get())->Drop();
    }
}

void CDebugMgr_Net::ConnectionResult(krtNetConnection&, krtNetConnection& client, krtNetConnection::EResult result) {
    switch (result) {
        case krtNetConnection::eResult_NewClient:
            // Replay waits for the client's token.
            mClients.push_back(TClient{client, false, time::GetCurrentMili()});
            break;
        case krtNetConnection::eResult_ClientDisconnected:
            // Gone silent past the keep-alive watch, with or without a message
            // half sent: the listener forgets it but leaves its socket open.
            Drop(client);
            break;
        case krtNetConnection::eResult_ClientDropped:
            for (auto it = mClients.begin(); it != mClients.end(); ++it) {
                if (it->mConnection == client) {
                    mClients.erase(it);
                    break;
                }
            }
            break;
        default:
            break;
    }
}

void CDebugMgr_Net::ServiceResult(krtNetService&, krtNetService::EResult) {}

void CDebugMgr_Net::MessagesResponse(krtNetResponseParams* params) {
    if (params == nullptr || params->mHeader == nullptr) {
        return;
    }
    const uint8_t* data = params->mData.DataPtr();
    const int size = params->mData.DataSize();
    TClient* client = FindClient(params->mConnection);
    if (client == nullptr) {
        return;
    }
    if (!client->mAuthenticated) {
        // The accepted connection hands its own descriptor of the message.
        static const krt::StaticHashString<krt::CHStrMgrNS> kCommand("RemoteCommand");
        const bool command = params->mDesc.MsgStrId() == kCommand;
        if (!command || !IsAuthCommand(data, size, mToken)) {
            Drop(params->mConnection);
            return;
        }
        client->mAuthenticated = true;
        NewClientConnected(params->mConnection.Get());
        return;
    }
    if (size > kMaxReceivedSize) {
        return;
    }
    const uint16_t id = params->mDesc.MsgId();
    const auto found = std::find(mResponses.begin(), mResponses.end(), id);
    if (found == mResponses.end()) {
        return;
    }
    const std::vector<THandler> handlers = found->mHandlers;
    for (const THandler& handler : handlers) {
        handler(data, size);
    }
}

krtTask::EState CDebugMgr_Net::AuthTask(int, krtTask, dtl::any_ptr&) {
    const uint32_t now = time::GetCurrentMili();
    std::vector<krtNetConnection> late;
    for (const TClient& client : mClients) {
        if (!client.mAuthenticated && now - client.mSince >= kAuthTimeOutMs) late.push_back(client.mConnection);
    }
    for (const krtNetConnection& connection : late) Drop(connection);
    return krtTask::eRunning;
}

// ---- default set-up

namespace {

CDebugMgr_Net* sNetDebugMgr = nullptr;
CDebugService_Log* sServiceLog = nullptr;
CDebugService_Command* sServiceCmd = nullptr;
CDebugService_Watches* sServiceWatches = nullptr;
std::string sToken;

bool WriteTokenFile(const std::string& token) {
    const std::string path = std::string(sal::GetAppWritePath()) + kConsoleTokenFileName;
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        return false;
    }
    const std::string text = token + "\n";
    const bool written = fchmod(descriptor, 0600) == 0 &&
                         write(descriptor, text.data(), text.size()) == ssize_t(text.size());
    const bool closed = close(descriptor) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// One line of the game's log to the log service, as an application entry.
void ForwardLine(std::string line) {
    if (sServiceLog == nullptr || sServiceLog->Logger() == nullptr) {
        return;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    CLogger::TEntry entry;
    entry.mLibrary = 0x0FFFFF01u;
    entry.mType = CLogger::kApplication;
    entry.mTimeMs = time::GetCurrentMili();
    entry.mText = line.c_str();
    entry.mFile = "";
    sServiceLog->Logger()->AddEntry(entry);
}

// Forwards what the application prints, one log line per print (used
// without a log file to follow).
void ForwardPrinted(const char* text) {
    if (text != nullptr) {
        ForwardLine(text);
    }
}

// The game's log is everything standard output writes to the log file, most
// of it plain prints. The follower reads the file back from its start, once
// per kernel update, and forwards each whole line: the replay buffer thus
// holds the run's latest lines for a console that connects later.
class CLogFollower {
public:
    // Bytes read in one update at most, and the longest line forwarded (a
    // longer one goes in pieces of that length).
    static const size_t kReadBytes = 65536;
    static const size_t kLineBytes = 4000;

    bool Start(const char* path) {
        // The log's name may hold anything when the log was refused.
        std::string reason;
        if (sal::OpenRegularFile(path, O_RDONLY, mFile, reason) != sal::EFileOpen::OPENED) {
            mFile = -1;
            return false;
        }
        mTask = krtQueueManager::DefaultAsyncQueueAddTask(
            krtQueueManager::eNormal, krtTask::TDelegate(this, &CLogFollower::Follow), dtl::any_ptr(),
            krt::HashString<krt::CHStrMgrNS>("Remote console log"));
        return true;
    }
    void Stop() {
        if (mTask.IsOk()) {
            krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
        }
        mTask = krtTask();
        if (mFile >= 0) {
            close(mFile);
        }
        mFile = -1;
        mPending.clear();
    }
    ~CLogFollower() { Stop(); }

private:
    krtTask::EState Follow(int, krtTask, dtl::any_ptr&) {
        char chunk[4096];
        size_t total = 0;
        while (total < kReadBytes) {
            const ssize_t got = read(mFile, chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            total += size_t(got);
            for (ssize_t at = 0; at < got; ++at) {
                if (chunk[at] == '\n') {
                    ForwardLine(mPending);
                    mPending.clear();
                } else if (mPending.size() == kLineBytes) {
                    ForwardLine(mPending);
                    mPending.assign(1, chunk[at]);
                } else {
                    mPending += chunk[at];
                }
            }
        }
        return krtTask::eRunning;
    }

    int mFile = -1;
    std::string mPending;
    krtTask mTask;
};

CLogFollower sLogFollower;

void StopDefault() {
    sal::SetPrintHook(nullptr);
    sLogFollower.Stop();
    delete sServiceWatches;
    sServiceWatches = nullptr;
    delete sServiceCmd;
    sServiceCmd = nullptr;
    delete sServiceLog;
    sServiceLog = nullptr;
    if (sNetDebugMgr != nullptr) {
        if (CDebugMgr::s_pDefaultInstance == sNetDebugMgr) {
            CDebugMgr::s_pDefaultInstance = nullptr;
        }
        delete sNetDebugMgr;
        sNetDebugMgr = nullptr;
    }
    sToken.clear();
}

bool StartDefault(const char* name, const char* address) {
    StopDefault();
    const char* configured = GetRemoteConsoleConfig().mToken;
    sToken = configured != nullptr && *configured != 0 ? std::string(configured) : MakeConsoleToken();
    if (sToken.size() < 16) {
        sal::PrintString("Remote console: the access token must have at least 16 characters\n");
        sToken.clear();
        return false;
    }
    sNetDebugMgr = new CDebugMgr_Net();
    if (!sNetDebugMgr->Init(name, address, sToken)) {
        char line[300];
        sal::SPrintf(line, sizeof line, "Remote console: cannot listen on %s\n", address);
        sal::PrintString(line);
        sToken.clear();
        return false;
    }
    if (!WriteTokenFile(sToken)) {
        sal::PrintString("Remote console: the token file cannot be written; the console stays off\n");
        StopDefault();
        return false;
    }
    CDebugMgr::s_pDefaultInstance = sNetDebugMgr;
    sServiceLog = new CDebugService_Log();
    sServiceLog->Init(sNetDebugMgr);
    sServiceCmd = new CDebugService_Command();
    sServiceCmd->Init(sNetDebugMgr);
    sServiceWatches = new CDebugService_Watches();
    const bool started = sServiceWatches->Init(sNetDebugMgr);
    // Standard output goes to the log file: the follower reads every line
    // from there, prints included; otherwise only the prints can be had.
    if (!sal::host::GetLogRedirection() || !sLogFollower.Start(sal::host::GetLogPath())) {
        sal::SetPrintHook(&ForwardPrinted);
    }
    char line[300];
    sal::SPrintf(line, sizeof line, "Remote console: listening on %s port %u (token in %s)\n", address,
                 unsigned(sNetDebugMgr->Listener().Port()), kConsoleTokenFileName);
    sal::PrintString(line);
    return started;
}

}  // namespace

void RegisterRemoteConsole() { SetDebugMgrHooks({&StartDefault, &StopDefault}); }
const std::string& RemoteConsoleToken() { return sToken; }
CDebugMgr_Net* RemoteConsoleManager() { return sNetDebugMgr; }

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
