// Services beside the message path: this device's address names and their
// ordering by subnet, a plain socket address, the one-line trace of each sent
// or received message (filtered by the network log's name list,
// krt/net/NetLog.h), its byte dump, two URL percent-encoders and an on-screen
// status text. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/net/krtNetData.h"
#include "krt/net/NetLog.h"
#include "krt/net/krtNetMsgReg.h"
#include "krt/strings/HashString.h"

namespace vdl {

using TNetAddressNames = dtl::vector<krt::HashString<krt::CHStrMgrNS>>;

bool krtNetGetMyHostName(char* buffer, int size);
bool krtNetGetMyAddressName(char* buffer, int size);
bool krtNetGetMyAddressNameList(char* buffer, int size);

class krtNetSocketAddress {
public:
    krtNetSocketAddress() : mPort(0) { mAddress[0] = 0; }
    // An address of 64 bytes or more with its NUL is not copied (left empty).
    krtNetSocketAddress(const char* address, uint16_t port);

    bool operator==(const krtNetSocketAddress& other) const;
    bool operator!=(const krtNetSocketAddress& other) const { return !(*this == other); }
    // Compares the addresses alone (byte order).
    bool operator>(const krtNetSocketAddress& other) const;

    char mAddress[64];
    uint16_t mPort;
};

bool krtNetGetMySocketAddress(krtNetSocketAddress& address, uint16_t port);
// The names joined by ";", cut to `size` bytes with the NUL; nothing for size 0.
void krtNetFillAddressNameList(char* buffer, int size, const TNetAddressNames& names);
// Empties the vector, then splits the text at every ";" (an empty piece between
// two ";" is an empty name; nothing follows a final ";"). A text of 2048
// bytes or more with its NUL gives an empty vector.
void krtNetFillAddressNameList(TNetAddressNames& names, const char* text);
// True when b starts with a's text up to and including its third "."; false
// when a is null or has fewer than three.
bool krtNetSameSubRed(const char* a, const char* b);
// Reorders the names so that those of this device's subnets come first (each
// group in its order); true when the list holds one of this device's addresses.
bool krtNetShortAddressNameListByLocalFirst(TNetAddressNames& names);

// Every byte percent-encoded; false (output cut and terminated) when it does
// not fit.
bool krtNetMakeSafeURL(char* buffer, int size, const char* text);
// The 23 reserved characters percent-encoded, the others copied.
bool krtNetMakeSafeURL_old(char* buffer, int size, const char* text);

// The dump of a block's items: "(" each byte as itself (0x20..0x7E) or two
// hexadecimal digits, each followed by "." ") " per item, cut to fit.
char* krtNetGetPrintableBytes(char* buffer, char* end, const uint8_t* bytes, int itemCount, int itemSize);

// Shows the text on the debug overlay for at least `ms` milliseconds and 25 updates.
void krtNetPrintState(const char* text, int ms);

namespace krt {

extern StaticHashString<CHStrMgrNS> gid_PrintText;

// The trace line of one message: "[0x%08x] %s [MsgId:%s (%d)] [DataSize:%d]
// [ItemsCount:%d] [Data:%s]" with the object's trace serial and the text;
// written only for names the network log's filter lets through. The line
// goes to the installed trace sink (none by default: it is dropped).
void NetLogMessage(uint32_t traceId, const char* text, const krtNetMsgDesc& desc, const krtNetData& data);
using TNetTraceSink = void (*)(const char* line);
// Tests install a sink to read the lines; null drops them again.
void NetSetTraceSink(TNetTraceSink sink);
// A new serial for an object that writes trace lines (connections, dispatchers).
uint32_t NetNextTraceId();

}  // namespace krt
}  // namespace vdl
