#include "krt/net/krtNetNames.h"

#include <cstdio>
#include <cstring>

#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "krt/time/CQueueManager.h"
#include "krt/time/CTemplateTimer.h"
#include "sal/libc/libc.h"
#include "sal/net/CNetiPhoneBase.h"

namespace vdl {

bool krtNetGetMyHostName(char* buffer, int size) { return salNetGetMyHostName(buffer, size); }
bool krtNetGetMyAddressName(char* buffer, int size) { return salNetGetMyAddressName(buffer, size); }
bool krtNetGetMyAddressNameList(char* buffer, int size) { return salNetGetMyAddressNameList(buffer, size); }

krtNetSocketAddress::krtNetSocketAddress(const char* address, uint16_t port) : mPort(port) {
    mAddress[0] = 0;
    if (address != nullptr && std::strlen(address) + 1 < sizeof mAddress) {
        std::memcpy(mAddress, address, std::strlen(address) + 1);
    }
}

bool krtNetSocketAddress::operator==(const krtNetSocketAddress& other) const {
    return mPort == other.mPort && std::strncmp(mAddress, other.mAddress, sizeof mAddress) == 0;
}

bool krtNetSocketAddress::operator>(const krtNetSocketAddress& other) const {
    return std::strncmp(mAddress, other.mAddress, sizeof mAddress) > 0;
}

bool krtNetGetMySocketAddress(krtNetSocketAddress& address, uint16_t port) {
    address.mPort = port;
    return salNetGetMyAddressName(address.mAddress, sizeof address.mAddress);
}

void krtNetFillAddressNameList(char* buffer, int size, const TNetAddressNames& names) {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    int length = 0;
    buffer[0] = 0;
    for (uint32_t index = 0; index < names.size(); ++index) {
        const char* pieces[2] = {index > 0 ? ";" : "", names[index].GetText()};
        for (const char* piece : pieces) {
            for (; *piece != 0 && length + 1 < size; ++piece) buffer[length++] = *piece;
        }
    }
    buffer[length] = 0;
}

void krtNetFillAddressNameList(TNetAddressNames& names, const char* text) {
    names = TNetAddressNames();
    if (text == nullptr) {
        return;
    }
    char copy[2048];
    const size_t length = std::strlen(text);
    if (length + 1 > sizeof copy) {
        return;
    }
    std::memcpy(copy, text, length + 1);
    const char* start = copy;
    const char* end = copy + length;
    while (start < end) {
        const char* stop = start;
        while (stop < end && *stop != ';') ++stop;
        names.push_back(krt::HashString<krt::CHStrMgrNS>(start, stop));
        start = stop + 1;
    }
}

bool krtNetSameSubRed(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    int dots = 0;
    size_t prefix = 0;
    for (size_t index = 0; a[index] != 0; ++index) {
        if (a[index] == '.' && ++dots == 3) {
            prefix = index + 1;
            break;
        }
    }
    return dots == 3 && std::strncmp(a, b, prefix) == 0;
}

bool krtNetShortAddressNameListByLocalFirst(TNetAddressNames& names) {
    char list[2048];
    list[0] = 0;
    salNetGetMyAddressNameList(list, sizeof list);
    TNetAddressNames own;
    krtNetFillAddressNameList(own, list);
    bool found = false;
    TNetAddressNames local;
    TNetAddressNames others;
    for (uint32_t index = 0; index < names.size(); ++index) {
        const char* name = names[index].GetText();
        bool isLocal = false;
        for (uint32_t mine = 0; mine < own.size(); ++mine) {
            if (sal::StrCaseCompare(name, own[mine].GetText(), -1) == 0) {
                isLocal = true;
                found = true;
            } else if (krtNetSameSubRed(name, own[mine].GetText())) {
                isLocal = true;
            }
        }
        (isLocal ? local : others).push_back(names[index]);
    }
    for (uint32_t index = 0; index < others.size(); ++index) local.push_back(others[index]);
    names = local;
    return found;
}

namespace {

bool AppendEncoded(char* buffer, int size, int& length, unsigned char character) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (length + 3 >= size) return false;
    buffer[length++] = '%';
    buffer[length++] = kDigits[character >> 4];
    buffer[length++] = kDigits[character & 15];
    return true;
}

}  // namespace

bool krtNetMakeSafeURL(char* buffer, int size, const char* text) {
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    int length = 0;
    for (const char* at = text != nullptr ? text : ""; *at != 0; ++at) {
        if (!AppendEncoded(buffer, size, length, static_cast<unsigned char>(*at))) {
            buffer[length] = 0;
            return false;
        }
    }
    buffer[length] = 0;
    return true;
}

bool krtNetMakeSafeURL_old(char* buffer, int size, const char* text) {
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    static const char kReserved[] = " \"#$%&+,/:;<=>?@[\\]^`{|}~";
    int length = 0;
    for (const char* at = text != nullptr ? text : ""; *at != 0; ++at) {
        const bool reserved = std::strchr(kReserved, *at) != nullptr;
        if (reserved) {
            if (!AppendEncoded(buffer, size, length, static_cast<unsigned char>(*at))) {
                buffer[length] = 0;
                return false;
            }
        } else if (length + 1 < size) {
            buffer[length++] = *at;
        } else {
            buffer[length] = 0;
            return false;
        }
    }
    buffer[length] = 0;
    return true;
}

char* krtNetGetPrintableBytes(char* buffer, char* end, const uint8_t* bytes, int itemCount, int itemSize) {
    if (buffer == nullptr) {
        return buffer;
    }
    if (itemCount <= 0 || end - 5 - buffer <= 0 || bytes == nullptr) {
        if (end > buffer) buffer[0] = 0;
        return buffer;
    }
    static const char kDigits[] = "0123456789abcdef";
    char* at = buffer;
    for (int item = 0; item < itemCount && at < end - 5; ++item) {
        *at++ = '(';
        for (int index = 0; index < itemSize && at < end - 7; ++index) {
            const uint8_t byte = bytes[size_t(item) * size_t(itemSize) + size_t(index)];
            if (byte >= 0x20 && byte <= 0x7E) {
                *at++ = char(byte);
            } else {
                *at++ = kDigits[byte >> 4];
                *at++ = kDigits[byte & 15];
            }
            *at++ = '.';
        }
        *at++ = ')';
        *at++ = ' ';
    }
    *at = 0;
    return buffer;
}

namespace krt {

StaticHashString<CHStrMgrNS> gid_PrintText("PrintText");

namespace {

TNetTraceSink sTraceSink = nullptr;
uint32_t sNextTraceId = 0;

}  // namespace

void NetSetTraceSink(TNetTraceSink sink) { sTraceSink = sink; }

uint32_t NetNextTraceId() { return ++sNextTraceId; }

void NetLogMessage(uint32_t traceId, const char* text, const krtNetMsgDesc& desc, const krtNetData& data) {
    if (sTraceSink == nullptr || !NetLogIsMsgIdWritten(desc.MsgStrId())) {
        return;
    }
    static char sDump[8192];
    sDump[0] = 0;
    int dataSize = 0;
    int itemCount = 0;
    if (data.IsOk() && data.DataPtr() != nullptr && data.DataSize() > 0) {
        dataSize = data.DataSize();
        itemCount = data.ItemsCount();
        krtNetGetPrintableBytes(sDump, sDump + sizeof sDump, data.DataPtr(), itemCount, data.TypeSize());
    }
    // Cut at 3072 characters.
    char line[3072];
    sal::SPrintf(line, sizeof line, "[0x%08x] %s [MsgId:%s (%d)] [DataSize:%d] [ItemsCount:%d] [Data:%s]", traceId,
                  text != nullptr ? text : "", desc.MsgStrId().GetText(), int(desc.MsgId()), dataSize, itemCount,
                  sDump);
    sTraceSink(line);
}

namespace {

struct TPrintState {
    time::CTemplateTimer<int> mTimer;
    int mDuration = 0;
    int mUpdateCount = 25;
    char mText[256] = "";
};

TPrintState& PrintState() {
    static auto* sState = new TPrintState();
    return *sState;
}

class CPrintTextTask {
public:
    krtTask::EState Update(int, krtTask, dtl::any_ptr&) {
        TPrintState& state = PrintState();
        if (state.mTimer.GetElapsed() >= state.mDuration && state.mUpdateCount > 24) {
            return krtTask::eFinished;
        }
        if (dbg::IGuiDebugObj* debug = dbg::GetFirstGuiDebugObj()) {
            const dbg::IGuiDebugObj::TColor white = {1.0f, 1.0f, 1.0f, 1.0f};
            const float scale = 1.0f;
            debug->DrawText(dbg::IGuiDebugObj::TVector2{10.0f, 10.0f}, state.mText, false, white, scale);
        }
        ++state.mUpdateCount;
        return krtTask::eRunning;
    }
};

CPrintTextTask sPrintTextTask;

}  // namespace
}  // namespace krt

void krtNetPrintState(const char* text, int ms) {
    krt::TPrintState& state = krt::PrintState();
    krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal,
                                              krtTask::TDelegate(&krt::sPrintTextTask, &krt::CPrintTextTask::Update),
                                              dtl::any_ptr(), krt::gid_PrintText);
    state.mDuration = ms;
    state.mText[0] = 0;
    if (text != nullptr) {
        std::strncpy(state.mText, text, sizeof state.mText - 1);
        state.mText[sizeof state.mText - 1] = 0;
    }
    state.mTimer.Restart();
    state.mUpdateCount = 0;
}

}  // namespace vdl
