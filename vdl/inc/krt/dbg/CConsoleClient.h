// The remote console's client side: a talker connection to a game's console
// that authenticates with the access token, turns "LogLine", "LogTree" and
// "DebugWatchMsg" into text lines and sends typed lines as "RemoteCommand".
// The decoders check every length and offset against the bytes received.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "krt/net/krtNetConnection.h"

namespace vdl {
namespace krt {
namespace dbg {

struct TDecodedLogLine {
    std::string mTag, mText, mFile;
    uint32_t mLine = 0, mTimeMs = 0;
    uint8_t mColor[3] = {0, 0, 0};
};
struct TDecodedLogTree {
    std::string mFile;
    uint32_t mLine = 0;
    std::vector<std::string> mItems;  // the parts, then the leaf
};
struct TDecodedWatch {
    std::string mName, mValue;
    uint8_t mColor[3] = {0, 0, 0};
};

// False when the bytes are not a well-formed message of that kind.
bool DecodeLogLine(const uint8_t* data, int size, TDecodedLogLine& line);
bool DecodeLogTree(const uint8_t* data, int size, TDecodedLogTree& tree);
bool DecodeWatch(const uint8_t* data, int size, TDecodedWatch& watch);
// A typed line as a "RemoteCommand" block: words split at blanks, each with
// its terminator. Empty for a line without words.
std::vector<uint8_t> EncodeRemoteCommand(const std::string& line);

class CConsoleClient {
public:
    struct TReceived {
        std::string mKind;  // "LogLine", "LogTree" or "DebugWatchMsg"
        std::vector<uint8_t> mBytes;
        std::string mText;  // the printed form ("" when the bytes do not decode)
    };

    CConsoleClient();
    ~CConsoleClient();
    CConsoleClient(const CConsoleClient&) = delete;
    CConsoleClient& operator=(const CConsoleClient&) = delete;

    // Starts the connection; the token goes out as soon as it is online.
    // An empty token sends none.
    bool Connect(const char* address, uint16_t port, const std::string& token);
    void Close();
    bool IsOnline() const { return mOnline; }
    // Whether the game closed the connection (or it was lost).
    bool IsClosed() const { return mClosed; }
    bool SendCommand(const std::string& line);
    // Sends raw bytes as a "RemoteCommand".
    bool SendRaw(const std::vector<uint8_t>& bytes);
    std::vector<TReceived>& Received() { return mReceived; }
    krtNetConnection& Connection() { return mConnection; }

private:
    void OnResult(krtNetConnection& connection, krtNetConnection& client, krtNetConnection::EResult result);
    void OnMessage(krtNetResponseParams* params);

    krtNetConnection mConnection;
    krtNetMsgDesc mCommand, mLogLine, mLogTree, mWatch;
    std::string mToken;
    bool mOnline = false;
    bool mClosed = false;
    std::vector<TReceived> mReceived;
};

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
