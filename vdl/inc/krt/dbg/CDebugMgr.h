// The remote debug console without its transport: the manager interface with
// its list of named services, the service base with its replay buffer, and
// the log and command services. The network manager (CDebugMgr_Net.h) derives
// from CDebugMgr; the watches service is in CDebugService_Watches.h. Message
// ids are opaque descriptor pointers (null: none) and clients opaque
// connection pointers. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dtl/delegate.h"
#include "krt/dbg/CLogger.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {
namespace dbg {

class CDebugService;

class CDebugMgr {
public:
    using TName = HashString<CHStrMgrNS>;
    using THandler = dtl::delegate<void(const void*, int)>;

    CDebugMgr() = default;
    CDebugMgr(const CDebugMgr&) = delete;
    CDebugMgr& operator=(const CDebugMgr&) = delete;
    virtual ~CDebugMgr();
    virtual void End();
    virtual void* CreateMsgId(const char* name);
    // Sends to every client that may receive.
    virtual void Send(void* id, const void* data, int size);
    // Sends to that client only.
    virtual void Send(void* id, const void* data, int size, void* client);
    virtual void* AddResponse(const char* name, const THandler& handler);
    virtual void RemoveResponse(void* id, const THandler& handler);
    virtual bool ConnectedClients() const;

    // End(), then marks the manager running; true.
    bool Init();
    bool IsInitialised() const { return mInitialised; }
    void RegisterService(CDebugService* service);
    void UnregisterService(CDebugService* service);
    CDebugService* FindService(const TName& name) const;
    // Lets every service replay what it keeps to the client.
    void NewClientConnected(void* client);

    static CDebugMgr* s_pDefaultInstance;

protected:
    bool mInitialised = false;
    std::vector<CDebugService*> mServices;
};

class CDebugService {
public:
    using TName = CDebugMgr::TName;
    using THandler = CDebugMgr::THandler;
    enum : int { kReplayCapacity = 200 };

    CDebugService() = default;
    CDebugService(const CDebugService&) = delete;
    CDebugService& operator=(const CDebugService&) = delete;
    virtual ~CDebugService();
    virtual void End();
    virtual void NewClient(void* client) { SendBufferedMessages(client); }
    virtual void* CreateMsgId(const char* name);
    // Keeps a copy for replay, then sends to all clients.
    virtual void Send(void* id, const void* data, int size);
    // Sends to one client; not kept.
    virtual void Send(void* id, const void* data, int size, void* client);
    virtual void* AddResponse(const char* name, const THandler& handler);
    virtual void RemoveResponse(void* id, const THandler& handler);

    // False (stopped) without a manager or with an empty name.
    bool Init(CDebugMgr* manager, const TName& name, bool buffered);
    const TName& Name() const { return mName; }
    bool ConnectedClients() const;
    CDebugMgr* Manager() const { return mManager; }
    void SaveToBuffer(void* id, const void* data, int size);
    void SendBufferedMessages(void* client);
    // Messages kept for replay (at most kReplayCapacity - 1).
    int BufferedCount() const;

protected:
    struct TEntry {
        void* mId = nullptr;
        int mSize = 0;
        std::vector<uint8_t> mData;
    };

    bool mInitialised = false;
    CDebugMgr* mManager = nullptr;
    TName mName;
    std::vector<TEntry> mReplay;
    int mHead = 0;
    int mTail = 0;
};

// Wire layouts (little-endian 32-bit words, text offsets from the start of the
// text area).
enum : int {
    kLogLineHeaderSize = 44,
    kLogTreeHeaderSize = 28,
    kDebugTextAreaSize = 4096,
    kLogTreeMaxParts = 50,
    kLogTreeWorkSize = 6500
};

struct TLogLine {
    const char* mTag = "";
    const char* mText = "";
    uint32_t mTimeMs = 0;
    int32_t mMemory[2] = {0, 0};
    uint8_t mColor[3] = {0, 0, 0};
    const char* mFile = "";
    int32_t mLine = 0;
};

struct TLogTree {
    const char* mParts[kLogTreeMaxParts] = {};
    int mPartCount = 0;
    const char* mLeaf = "";
    uint8_t mColor[3] = {0, 0, 0};
    const char* mFile = "";
    int32_t mLine = 0;
    uint32_t mReserved = 0;
};

// The "LogLine" bytes (at most 44 + 4096). A text area that would overflow
// cuts the message text first, then the file name, at UTF-8 boundaries.
std::vector<uint8_t> BuildLogLineMsg(const TLogLine& line);
// The "LogTree" bytes (at most 28 + 4096). Cuts the leaf and then the parts
// from the last, then the file name, at UTF-8 boundaries.
std::vector<uint8_t> BuildLogTreeMsg(const TLogTree& tree);
// Splits `text` (its copy goes to `work`, cut to 6500 characters) at up to 50
// slashes; the pointers in `tree` point into `work`.
void SplitLogTree(const char* text, std::string& work, TLogTree& tree);
const char* VdlLibToStr(uint32_t library);
// The longest length <= `length` of `text` that does not end inside a UTF-8 sequence.
size_t Utf8CutLength(const char* text, size_t length);

class CDebugService_Log : public CDebugService {
public:
    class CDbgServLogger : public CLogger {
    public:
        explicit CDbgServLogger(CDebugService_Log* service) : mService(service) {}
        int32_t AddEntry(const TEntry& entry) override;
        int32_t BeginBlock() override;
        int32_t EndBlock() override;
        int32_t LogTree(const char* file, int line, const char* text) override;
        static void FillColor(uint32_t type, uint8_t color[3]);
        const std::string& Indent() const { return mIndent; }

    private:
        CDebugService_Log* mService;
        std::string mIndent;
        bool mBusy = false;
    };

    ~CDebugService_Log() override;
    void End() override;
    bool Init(CDebugMgr* manager);
    void LogLine(const TLogLine& line);
    void LogTree(const TLogTree& tree);
    void LogTree(const char* file, int line, const char* text);
    // The installed sink (null when stopped).
    CDbgServLogger* Logger() const { return mLogger; }

private:
    void* mLogLineId = nullptr;
    void* mLogTreeId = nullptr;
    CDbgServLogger* mLogger = nullptr;
};

// Splits a "RemoteCommand" block into its words: the name, then arguments up
// to the block's end or an empty word. Every read stops at the end; a word
// without terminator is dropped (without the name's, the whole block). False
// when there is no name.
bool SplitRemoteCommand(const void* data, int size, std::vector<std::string>& words);

class CDebugService_Command : public CDebugService {
public:
    using TWords = std::vector<TName>;
    using TListener = dtl::delegate<void(const TWords&)>;
    struct TListening {
        TName mName;
        std::vector<TListener> mHandlers;
        bool operator==(const TName& name) const { return mName == name; }
    };

    ~CDebugService_Command() override;
    void End() override;
    bool Init(CDebugMgr* manager);
    void AddListener(const TName& name, const TListener& handler);
    void RemoveListener(const TName& name, const TListener& handler);
    void RemoveListener(const TListener& handler);
    void ResponseCommand(const void* data, int size);
    void HelpCommand(const TWords& words);
    const std::vector<TListening>& Listeners() const { return mListeners; }
    // Runs of the built-in "help".
    int HelpCount() const { return mHelpCount; }

private:
    void* mCommandId = nullptr;
    std::vector<TListening> mListeners;
    int mHelpCount = 0;
};

// Through the default manager's "Log" service; nothing without one.
void DoDefaultLogTree(const char* file, int line, const char* text);

}  // namespace dbg
}  // namespace krt

using krtDebugCommandWords = std::vector<krt::HashString<krt::CHStrMgrNS>>;
using krtDebugCommandDelegate = dtl::delegate<void(const krtDebugCommandWords&)>;
// Through the default manager's "Command" service; nothing without one.
void krtDebugCommand_Add(const krt::HashString<krt::CHStrMgrNS>& name, const krtDebugCommandDelegate& handler);
void krtDebugCommand_Remove(const krt::HashString<krt::CHStrMgrNS>& name, const krtDebugCommandDelegate& handler);
void krtDebugCommand_Remove(const krtDebugCommandDelegate& handler);

}  // namespace vdl
