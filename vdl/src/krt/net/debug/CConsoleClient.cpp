#include "krt/dbg/CConsoleClient.h"

#include <cstdio>
#include <cstring>

namespace vdl {
namespace krt {
namespace dbg {

namespace {

using TName = HashString<CHStrMgrNS>;

uint32_t Word(const uint8_t* data, int offset) {
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
           uint32_t(data[offset + 3]) << 24;
}

// The text of `length` bytes at `offset` of the area, which must end in a terminator.
bool AreaText(const uint8_t* area, uint32_t areaSize, uint32_t offset, uint32_t length, std::string& text) {
    if (offset > areaSize || length >= areaSize - offset || area[offset + length] != 0 ||
        std::memchr(area + offset, 0, length) != nullptr) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(area + offset), length);
    return true;
}

}  // namespace

bool DecodeLogLine(const uint8_t* data, int size, TDecodedLogLine& line) {
    if (data == nullptr || size < 44) return false;
    const uint8_t* area = data + 44;
    const uint32_t areaSize = uint32_t(size - 44);
    line.mLine = Word(data, 16);
    line.mTimeMs = Word(data, 32);
    std::memcpy(line.mColor, data + 28, 3);
    return AreaText(area, areaSize, Word(data, 12), Word(data, 8), line.mText) &&
           AreaText(area, areaSize, Word(data, 24), Word(data, 20), line.mFile) &&
           AreaText(area, areaSize, Word(data, 4), Word(data, 0), line.mTag);
}

bool DecodeLogTree(const uint8_t* data, int size, TDecodedLogTree& tree) {
    if (data == nullptr || size < 28) return false;
    const uint8_t* area = data + 28;
    const uint32_t areaSize = uint32_t(size - 28);
    tree.mLine = Word(data, 0);
    tree.mItems.clear();
    if (!AreaText(area, areaSize, Word(data, 8), Word(data, 4), tree.mFile)) return false;
    const uint32_t items = Word(data, 20);
    uint32_t position = Word(data, 24);
    // Each item takes at least 9 bytes.
    if (items == 0 || items > areaSize / 9) return false;
    for (uint32_t item = 0; item < items; ++item) {
        if (position > areaSize || areaSize - position < 8) return false;
        const uint32_t textSize = Word(area, int(position));
        const uint32_t offset = Word(area, int(position + 4));
        std::string text;
        if (textSize == 0 || offset != position + 8 || !AreaText(area, areaSize, offset, textSize - 1, text)) {
            return false;
        }
        tree.mItems.push_back(text);
        position = offset + textSize;
    }
    return true;
}

bool DecodeWatch(const uint8_t* data, int size, TDecodedWatch& watch) {
    if (data == nullptr || size < 20) return false;
    const uint8_t* area = data + 20;
    const uint32_t areaSize = uint32_t(size - 20);
    std::memcpy(watch.mColor, data, 3);
    const uint32_t nameSize = Word(data, 8), valueSize = Word(data, 16);
    return nameSize > 0 && valueSize > 0 && AreaText(area, areaSize, Word(data, 4), nameSize - 1, watch.mName) &&
           AreaText(area, areaSize, Word(data, 12), valueSize - 1, watch.mValue);
}

std::vector<uint8_t> EncodeRemoteCommand(const std::string& line) {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    while (position < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r\n", position);
        if (start == std::string::npos) break;
        size_t end = line.find_first_of(" \t\r\n", start);
        if (end == std::string::npos) end = line.size();
        bytes.insert(bytes.end(), line.begin() + long(start), line.begin() + long(end));
        bytes.push_back(0);
        position = end;
    }
    return bytes;
}

CConsoleClient::CConsoleClient() = default;

CConsoleClient::~CConsoleClient() { Close(); }

bool CConsoleClient::Connect(const char* address, uint16_t port, const std::string& token) {
    Close();
    mToken = token;
    mOnline = mClosed = false;
    if (!krtNetConnection_CreateLocalTalker(mConnection, address, port,
                                            krtNetConnection::TResultListener(this, &CConsoleClient::OnResult))) {
        return false;
    }
    const dtl::TTypeId raw = dtl::TypeId<uint8_t>();
    mCommand = mConnection.AddMsg(TName("RemoteCommand"), raw, krtNetMsgVariableSize, &krtNetDataRW_Raw);
    mLogLine = mConnection.AddMsg(TName("LogLine"), raw, krtNetMsgVariableSize, &krtNetDataRW_Raw);
    mLogTree = mConnection.AddMsg(TName("LogTree"), raw, krtNetMsgVariableSize, &krtNetDataRW_Raw);
    mWatch = mConnection.AddMsg(TName("DebugWatchMsg"), raw, krtNetMsgVariableSize, &krtNetDataRW_Raw);
    for (const krtNetMsgDesc* desc : {&mLogLine, &mLogTree, &mWatch}) {
        desc->AddResponse(TNetResponse(this, &CConsoleClient::OnMessage));
    }
    return true;
}

void CConsoleClient::Close() {
    if (!mConnection.IsOk()) return;
    for (const krtNetMsgDesc* desc : {&mLogLine, &mLogTree, &mWatch}) {
        desc->RemoveResponse(TNetResponse(this, &CConsoleClient::OnMessage));
    }
    mConnection.RemoveResultDelegate(krtNetConnection::TResultListener(this, &CConsoleClient::OnResult));
    if (krt::CNetConnection* connection = mConnection.Get()) connection->End();
    mConnection = krtNetConnection();
    mOnline = false;
}

bool CConsoleClient::SendRaw(const std::vector<uint8_t>& bytes) {
    if (!mConnection.IsOk()) return false;
    return mConnection.Send(mCommand, krtNetMakeData(bytes.data(), int(bytes.size())), 0);
}

bool CConsoleClient::SendCommand(const std::string& line) {
    const std::vector<uint8_t> bytes = EncodeRemoteCommand(line);
    return !bytes.empty() && SendRaw(bytes);
}

void CConsoleClient::OnResult(krtNetConnection&, krtNetConnection&, krtNetConnection::EResult result) {
    switch (result) {
        case krtNetConnection::eResult_Online:
            mOnline = true;
            if (!mToken.empty()) SendCommand("auth " + mToken);
            break;
        case krtNetConnection::eResult_Closed:
        case krtNetConnection::eResult_Lost:
        case krtNetConnection::eResult_Error:
        case krtNetConnection::eResult_ConnectError:
        case krtNetConnection::eResult_VersionError:
        case krtNetConnection::eResult_KeepAliveTimeOut:
            mOnline = false;
            mClosed = true;
            break;
        default:
            break;
    }
}

void CConsoleClient::OnMessage(krtNetResponseParams* params) {
    TReceived received;
    received.mKind = params->mDesc.MsgStrId().GetText();
    const uint8_t* data = params->mData.DataPtr();
    const int size = params->mData.DataSize();
    if (data != nullptr && size > 0) received.mBytes.assign(data, data + size);
    char buffer[64];
    if (params->mDesc == mLogLine) {
        TDecodedLogLine line;
        if (DecodeLogLine(data, size, line)) {
            std::snprintf(buffer, sizeof buffer, "[%s] ", line.mTag.c_str());
            received.mText = buffer + line.mText;
        }
    } else if (params->mDesc == mLogTree) {
        TDecodedLogTree tree;
        if (DecodeLogTree(data, size, tree)) {
            for (size_t item = 0; item < tree.mItems.size(); ++item) {
                received.mText += (item > 0 ? "/" : "") + tree.mItems[item];
            }
            received.mText = "[tree] " + received.mText;
        }
    } else if (params->mDesc == mWatch) {
        TDecodedWatch watch;
        if (DecodeWatch(data, size, watch)) received.mText = "[watch] " + watch.mName + " = " + watch.mValue;
    }
    mReceived.push_back(received);
}

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
