#include <algorithm>
#include "krt/strings/StaticHashString.h"
#include <cstdio>
#include <cstring>

#include "krt/dbg/CDebugMgr.h"
#include "krt/dbg/Debug.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {

CDebugMgr* CDebugMgr::s_pDefaultInstance = nullptr;

CDebugMgr::~CDebugMgr() { CDebugMgr::End(); }

void CDebugMgr::End() {
    if (!mInitialised) {
        return;
    }
    mServices.clear();
    mInitialised = false;
}

void* CDebugMgr::CreateMsgId(const char*) { return nullptr; }
void CDebugMgr::Send(void*, const void*, int) {}
void CDebugMgr::Send(void*, const void*, int, void*) {}
void* CDebugMgr::AddResponse(const char*, const THandler&) { return nullptr; }
void CDebugMgr::RemoveResponse(void*, const THandler&) {}
bool CDebugMgr::ConnectedClients() const { return false; }

bool CDebugMgr::Init() {
    End();
    mInitialised = true;
    return true;
}

void CDebugMgr::RegisterService(CDebugService* service) { mServices.push_back(service); }

void CDebugMgr::UnregisterService(CDebugService* service) {
    mServices.erase(std::remove(mServices.begin(), mServices.end(), service), mServices.end());
}

CDebugService* CDebugMgr::FindService(const TName& name) const {
    for (CDebugService* service : mServices) {
        if (service->Name() == name) {
            return service;
        }
    }
    return nullptr;
}

void CDebugMgr::NewClientConnected(void* client) {
    // A service may unregister while replaying; walk a copy.
    const std::vector<CDebugService*> services = mServices;
    for (CDebugService* service : services) {
        service->NewClient(client);
    }
}

CDebugService::~CDebugService() { CDebugService::End(); }

void CDebugService::End() {
    if (!mInitialised) {
        return;
    }
    if (mManager != nullptr) {
        mManager->UnregisterService(this);
    }
    mName = TName();
    mReplay.clear();
    mReplay.shrink_to_fit();
    mHead = mTail = 0;
    mManager = nullptr;
    mInitialised = false;
}

bool CDebugService::Init(CDebugMgr* manager, const TName& name, bool buffered) {
    End();
    mManager = nullptr;
    mName = TName();
    mInitialised = true;
    if (manager == nullptr || name.GetLength() == 0) {
        End();
        return false;
    }
    mName = name;
    mManager = manager;
    manager->RegisterService(this);
    if (buffered) {
        mReplay.assign(kReplayCapacity, TEntry());
        mHead = mTail = 0;
    }
    return true;
}

bool CDebugService::ConnectedClients() const { return mManager != nullptr && mManager->ConnectedClients(); }

void* CDebugService::CreateMsgId(const char* name) { return mManager ? mManager->CreateMsgId(name) : nullptr; }

void CDebugService::Send(void* id, const void* data, int size) {
    SaveToBuffer(id, data, size);
    if (mManager != nullptr) {
        mManager->Send(id, data, size);
    }
}

void CDebugService::Send(void* id, const void* data, int size, void* client) {
    if (mManager != nullptr) {
        mManager->Send(id, data, size, client);
    }
}

void* CDebugService::AddResponse(const char* name, const THandler& handler) {
    return mManager ? mManager->AddResponse(name, handler) : nullptr;
}

void CDebugService::RemoveResponse(void* id, const THandler& handler) {
    if (mManager != nullptr) {
        mManager->RemoveResponse(id, handler);
    }
}

void CDebugService::SaveToBuffer(void* id, const void* data, int size) {
    if (mReplay.empty() || size < 0 || (size > 0 && data == nullptr)) {
        return;
    }
    TEntry& entry = mReplay[size_t(mTail)];
    entry.mId = id;
    entry.mSize = size;
    entry.mData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    mTail = (mTail + 1) % kReplayCapacity;
    if (mTail == mHead) {
        mHead = (mHead + 1) % kReplayCapacity;
    }
}

void CDebugService::SendBufferedMessages(void* client) {
    if (mReplay.empty()) {
        return;
    }
    for (int index = mHead; index != mTail; index = (index + 1) % kReplayCapacity) {
        const TEntry& entry = mReplay[size_t(index)];
        Send(entry.mId, entry.mData.data(), entry.mSize, client);
    }
}

int CDebugService::BufferedCount() const {
    return mReplay.empty() ? 0 : (mTail - mHead + kReplayCapacity) % kReplayCapacity;
}

// ---- messages

namespace {

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) {
        bytes[offset + size_t(byte)] = uint8_t(value >> (8 * byte));
    }
}

void PutText(std::vector<uint8_t>& bytes, const char* text, size_t length) {
    bytes.insert(bytes.end(), text, text + length);
    bytes.push_back(0);
}

size_t Length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }
const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

size_t Utf8CutLength(const char* text, size_t length) {
    const size_t full = Length(text);
    if (length >= full) {
        return full;
    }
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

std::vector<uint8_t> BuildLogLineMsg(const TLogLine& line) {
    const char* text = Text(line.mText);
    const char* file = Text(line.mFile);
    const char* tag = Text(line.mTag);
    size_t tagLength = Utf8CutLength(tag, 256);
    size_t fileLength = Length(file);
    size_t textLength = Length(text);
    const size_t room = kDebugTextAreaSize - 3 - tagLength;
    if (textLength + fileLength > room) {
        textLength = fileLength >= room ? 0 : Utf8CutLength(text, room - fileLength);
        if (fileLength > room) {
            fileLength = Utf8CutLength(file, room);
        }
    }
    std::vector<uint8_t> bytes(kLogLineHeaderSize, 0);
    PutWord(bytes, 0, uint32_t(tagLength));
    PutWord(bytes, 4, uint32_t(textLength + fileLength + 2));
    PutWord(bytes, 8, uint32_t(textLength));
    PutWord(bytes, 12, 0);
    PutWord(bytes, 16, uint32_t(line.mLine));
    PutWord(bytes, 20, uint32_t(fileLength));
    PutWord(bytes, 24, uint32_t(textLength + 1));
    bytes[28] = line.mColor[0];
    bytes[29] = line.mColor[1];
    bytes[30] = line.mColor[2];
    PutWord(bytes, 32, line.mTimeMs);
    PutWord(bytes, 36, uint32_t(line.mMemory[0]));
    PutWord(bytes, 40, uint32_t(line.mMemory[1]));
    PutText(bytes, text, textLength);
    PutText(bytes, file, fileLength);
    PutText(bytes, tag, tagLength);
    return bytes;
}

std::vector<uint8_t> BuildLogTreeMsg(const TLogTree& tree) {
    const int parts = std::max(0, std::min(tree.mPartCount, int(kLogTreeMaxParts)));
    const int items = parts + 1;
    std::vector<const char*> texts(static_cast<size_t>(items));
    std::vector<size_t> lengths(static_cast<size_t>(items));
    for (int item = 0; item < items; ++item) {
        texts[size_t(item)] = Text(item < parts ? tree.mParts[item] : tree.mLeaf);
        lengths[size_t(item)] = Length(texts[size_t(item)]);
    }
    const char* file = Text(tree.mFile);
    size_t fileLength = Length(file);
    // Each item costs 8 bytes of header and a terminator besides its text.
    const size_t fixed = size_t(items) * 9;
    if (fileLength + 1 + fixed > kDebugTextAreaSize) {
        fileLength = Utf8CutLength(file, kDebugTextAreaSize - 1 - fixed);
    }
    size_t room = kDebugTextAreaSize - fileLength - 1 - fixed;
    size_t used = 0;
    for (size_t length : lengths) used += length;
    for (int item = items - 1; item >= 0 && used > room; --item) {
        const size_t over = used - room;
        size_t& length = lengths[size_t(item)];
        const size_t cut = Utf8CutLength(texts[size_t(item)], length > over ? length - over : 0);
        used -= length - cut;
        length = cut;
    }
    std::vector<uint8_t> bytes(kLogTreeHeaderSize, 0);
    PutWord(bytes, 0, uint32_t(tree.mLine));
    PutWord(bytes, 4, uint32_t(fileLength));
    PutWord(bytes, 8, 0);
    PutWord(bytes, 12, tree.mReserved);
    bytes[16] = tree.mColor[0];
    bytes[17] = tree.mColor[1];
    bytes[18] = tree.mColor[2];
    PutWord(bytes, 20, uint32_t(items));
    PutWord(bytes, 24, uint32_t(fileLength + 1));
    PutText(bytes, file, fileLength);
    for (int item = 0; item < items; ++item) {
        const size_t position = bytes.size() - kLogTreeHeaderSize;
        bytes.resize(bytes.size() + 8);
        PutWord(bytes, kLogTreeHeaderSize + position, uint32_t(lengths[size_t(item)] + 1));
        PutWord(bytes, kLogTreeHeaderSize + position + 4, uint32_t(position + 8));
        PutText(bytes, texts[size_t(item)], lengths[size_t(item)]);
    }
    return bytes;
}

void SplitLogTree(const char* text, std::string& work, TLogTree& tree) {
    work.assign(Text(text), std::min(Length(text), size_t(kLogTreeWorkSize - 1)));
    tree = TLogTree();
    int slashes = 0;
    for (char c : work) {
        slashes += c == '/' ? 1 : 0;
    }
    slashes = std::min(slashes, int(kLogTreeMaxParts));
    char* position = &work[0];
    for (int part = 0; part < slashes; ++part) {
        char* slash = std::strchr(position, '/');
        *slash = 0;
        tree.mParts[part] = position;
        position = slash + 1;
    }
    tree.mPartCount = slashes;
    tree.mLeaf = work.empty() ? "" : position;
}

const char* VdlLibToStr(uint32_t library) {
    static const char* const kTags[] = {"unknown", "krt", "sal", "dtl", "gla", "numeric", "phy", "gal",
                                        "gfx",     "anm", "res", "gui", "com", "snd",     "gut"};
    if (library >= 256 && library <= 270) {
        return kTags[library - 256];
    }
    if (library == 0xFFF02) return "3rd party: unknown";
    if (library == 0xFFF03) return "3rd party: zlib";
    if (library >= 0x0FFFFF01u && library <= 0xFFFFFF00u) return "application";
    return "(no VdlLibToStr)";
}

// ---- log service

void CDebugService_Log::CDbgServLogger::FillColor(uint32_t type, uint8_t color[3]) {
    static const uint8_t kColors[6][3] = {{0, 0, 0}, {0, 0, 192}, {255, 0, 0}, {255, 190, 50}, {0, 170, 0}, {65, 65, 65}};
    const uint8_t* chosen = type < 6 ? kColors[type] : kColors[0];
    std::memcpy(color, chosen, 3);
}

int32_t CDebugService_Log::CDbgServLogger::AddEntry(const TEntry& entry) {
    if (mBusy) {
        return mStatus;
    }
    mBusy = true;
    const char* text = Text(entry.mText);
    if (entry.mPrefixLength > 0 && size_t(entry.mPrefixLength) + 2 <= Length(text)) {
        text += entry.mPrefixLength + 2;
    }
    static char sIndented[1024];
    if (!mIndent.empty()) {
        sal::SPrintf(sIndented, sizeof sIndented, "%s%s", mIndent.c_str(), text);
        sIndented[Utf8CutLength(sIndented, sizeof sIndented - 1)] = 0;
        text = sIndented;
    }
    TLogLine line;
    // This platform reports no free-memory figures.
    FillColor(uint32_t(entry.mType), line.mColor);
    line.mTag = VdlLibToStr(entry.mLibrary);
    line.mText = text;
    line.mTimeMs = entry.mTimeMs;
    line.mFile = Text(entry.mFile);
    line.mLine = int32_t(entry.mLine);
    mService->LogLine(line);
    mBusy = false;
    return mStatus;
}

int32_t CDebugService_Log::CDbgServLogger::BeginBlock() {
    if (mIndent.size() + 2 <= 254) {
        mIndent += "  ";
    }
    return mStatus;
}

int32_t CDebugService_Log::CDbgServLogger::EndBlock() {
    mIndent.resize(mIndent.size() >= 2 ? mIndent.size() - 2 : 0);
    return mStatus;
}

int32_t CDebugService_Log::CDbgServLogger::LogTree(const char* file, int line, const char* text) {
    mService->LogTree(file, line, text);
    return mStatus;
}

CDebugService_Log::~CDebugService_Log() { CDebugService_Log::End(); }

void CDebugService_Log::End() {
    if (!mInitialised) {
        return;
    }
    if (mLogger != nullptr) {
        RemoveLogger(mLogger);
        delete mLogger;
        mLogger = nullptr;
    }
    mLogLineId = mLogTreeId = nullptr;
    CDebugService::End();
}

bool CDebugService_Log::Init(CDebugMgr* manager) {
    End();
    if (!CDebugService::Init(manager, TName("Log"), true)) {
        End();
        return false;
    }
    mLogLineId = CreateMsgId("LogLine");
    mLogTreeId = CreateMsgId("LogTree");
    mLogger = new CDbgServLogger(this);
    AddLogger(mLogger);
    return true;
}

void CDebugService_Log::LogLine(const TLogLine& line) {
    const std::vector<uint8_t> bytes = BuildLogLineMsg(line);
    Send(mLogLineId, bytes.data(), int(bytes.size()));
}

void CDebugService_Log::LogTree(const TLogTree& tree) {
    const std::vector<uint8_t> bytes = BuildLogTreeMsg(tree);
    Send(mLogTreeId, bytes.data(), int(bytes.size()));
    if (ConnectedClients()) {
        return;
    }
    char printed[4096];
    printed[0] = 0;
    for (int part = 0; part < tree.mPartCount; ++part) {
        sal::StrCat(printed, sizeof printed, Text(tree.mParts[part]), -1);
        sal::StrCat(printed, sizeof printed, " ", -1);
    }
    const char* leaf = Text(tree.mLeaf);
    sal::StrCat(printed, sizeof printed, leaf, -1);
    const size_t leafLength = Length(leaf);
    if (leafLength > 0 && leaf[leafLength - 1] != '\n') {
        sal::StrCat(printed, sizeof printed, "\n", -1);
    }
    sal::PrintString(printed);
}

void CDebugService_Log::LogTree(const char* file, int line, const char* text) {
    std::string work;
    TLogTree tree;
    SplitLogTree(text, work, tree);
    tree.mFile = Text(file);
    tree.mLine = line;
    LogTree(tree);
}

void DoDefaultLogTree(const char* file, int line, const char* text) {
    CDebugMgr* manager = CDebugMgr::s_pDefaultInstance;
    if (manager == nullptr) {
        return;
    }
    static const krt::StaticHashString<krt::CHStrMgrNS> gid_LogTree("Log");
    auto* service = static_cast<CDebugService_Log*>(manager->FindService(gid_LogTree));
    if (service != nullptr) {
        service->LogTree(file, line, text);
    }
}

// ---- command service

bool SplitRemoteCommand(const void* data, int size, std::vector<std::string>& words) {
    words.clear();
    const auto* bytes = static_cast<const char*>(data);
    if (bytes == nullptr || size <= 0 || bytes[0] == 0) {
        return false;
    }
    const char* end = bytes + size;
    const char* position = bytes;
    while (position < end && *position != 0) {
        const char* terminator = static_cast<const char*>(std::memchr(position, 0, size_t(end - position)));
        if (terminator == nullptr) {
            break;
        }
        words.emplace_back(position, terminator);
        position = terminator + 1;
    }
    return !words.empty();
}

CDebugService_Command::~CDebugService_Command() {
    CDebugService_Command::End();
    mListeners.clear();
}

void CDebugService_Command::End() {
    if (!mInitialised) {
        return;
    }
    RemoveListener(TListener(this, &CDebugService_Command::HelpCommand));
    RemoveResponse(mCommandId, THandler(this, &CDebugService_Command::ResponseCommand));
    mCommandId = nullptr;
    CDebugService::End();
}

bool CDebugService_Command::Init(CDebugMgr* manager) {
    End();
    if (!CDebugService::Init(manager, TName("Command"), true)) {
        End();
        return false;
    }
    mCommandId = AddResponse("RemoteCommand", THandler(this, &CDebugService_Command::ResponseCommand));
    AddListener(TName("help"), TListener(this, &CDebugService_Command::HelpCommand));
    return true;
}

void CDebugService_Command::AddListener(const TName& name, const TListener& handler) {
    auto found = std::find(mListeners.begin(), mListeners.end(), name);
    if (found == mListeners.end()) {
        mListeners.push_back(TListening{name, {}});
        found = mListeners.end() - 1;
    }
    found->mHandlers.push_back(handler);
}

void CDebugService_Command::RemoveListener(const TName& name, const TListener& handler) {
    auto found = std::find(mListeners.begin(), mListeners.end(), name);
    if (found == mListeners.end()) {
        return;
    }
    found->mHandlers.erase(std::remove(found->mHandlers.begin(), found->mHandlers.end(), handler),
                           found->mHandlers.end());
    if (found->mHandlers.empty()) {
        mListeners.erase(found);
    }
}

void CDebugService_Command::RemoveListener(const TListener& handler) {
    for (size_t index = mListeners.size(); index-- > 0;) {
        RemoveListener(TName(mListeners[index].mName), handler);
    }
}

void CDebugService_Command::ResponseCommand(const void* data, int size) {
    std::vector<std::string> texts;
    if (!SplitRemoteCommand(data, size, texts)) {
        return;
    }
    const TName name(texts[0].c_str());
    const auto found = std::find(mListeners.begin(), mListeners.end(), name);
    if (found == mListeners.end()) {
        return;
    }
    TWords words;
    words.reserve(texts.size());
    for (const std::string& text : texts) {
        words.emplace_back(text.c_str());
    }
    // A handler may add or remove handlers: call a copy.
    const std::vector<TListener> handlers = found->mHandlers;
    for (const TListener& handler : handlers) {
        handler(words);
    }
}

void CDebugService_Command::HelpCommand(const TWords&) { ++mHelpCount; }

}  // namespace dbg
}  // namespace krt

namespace {
krt::dbg::CDebugService_Command* DefaultCommandService() {
    krt::dbg::CDebugMgr* manager = krt::dbg::CDebugMgr::s_pDefaultInstance;
    if (manager == nullptr) {
        return nullptr;
    }
    static const krt::StaticHashString<krt::CHStrMgrNS> kCommand("Command");
    return static_cast<krt::dbg::CDebugService_Command*>(manager->FindService(kCommand));
}
}  // namespace

void krtDebugCommand_Add(const krt::HashString<krt::CHStrMgrNS>& name, const krtDebugCommandDelegate& handler) {
    if (krt::dbg::CDebugService_Command* service = DefaultCommandService()) {
        service->AddListener(name, handler);
    }
}

void krtDebugCommand_Remove(const krt::HashString<krt::CHStrMgrNS>& name, const krtDebugCommandDelegate& handler) {
    if (krt::dbg::CDebugService_Command* service = DefaultCommandService()) {
        service->RemoveListener(name, handler);
    }
}

void krtDebugCommand_Remove(const krtDebugCommandDelegate& handler) {
    if (krt::dbg::CDebugService_Command* service = DefaultCommandService()) {
        service->RemoveListener(handler);
    }
}

}  // namespace vdl
