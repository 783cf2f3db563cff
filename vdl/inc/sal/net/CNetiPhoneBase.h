// The platform network base: its counted start and end (which fill and free
// the interface table of sal/net/NetInterfaces.h), the device's host name and
// addresses, the socket utilities the platform sockets use on their
// descriptors, address resolution and diagnostic texts. All static; main
// thread only. The platform layer's start-up and the kernel's network start
// each count one start.
#pragma once

#include <cstdint>

struct addrinfo;
struct sockaddr;

namespace vdl {

// The same operations as CNetiPhoneBase::Init / End.
bool salNetInit();
void salNetEnd();
// The system host name; false when the system gives none.
bool salNetGetMyHostName(char* buffer, int size);
// The dotted text of the host name's first address; false (buffer as it
// was) when the name, its lookup or the conversion fails.
bool salNetGetMyAddressName(char* buffer, int size);
// The interface table's addresses joined by ";"; an address that does not
// fit any more, with its separator, is left out. Always true.
bool salNetGetMyAddressNameList(char* buffer, int size);

namespace sal {

class CNetiPhoneBase {
public:
    // When the start count is 0, fills the interface table; counts the start. True.
    static bool Init();
    // Counts the end; the end that takes the count from 1 to 0 frees the table.
    // An end without a start is ignored.
    static void End();
    static int GetInitCount() { return mCount; }

    static bool GetMyHostName(char* buffer, int size);
    static bool GetAddressName(char* buffer, int size);
    static bool GetAddressNameList(char* buffer, int size);

    // Socket utilities: true on success of the system call.
    static bool SetSocketNoDelay(int descriptor, bool enabled);
    static bool SetSocketAsynchronous(int descriptor, bool enabled);
    // Bytes waiting on the descriptor; -1 when the query fails.
    static int DataToReceive(int descriptor);
    // For an IPv4 address: its dotted text and, when `port` is given, its port
    // in host order; nothing for other families. Always false.
    static bool GetHostNameByAddr(const sockaddr* address, char* text, int size, uint16_t* port);
    // getaddrinfo of the host text and the port ("%d", at most 8 characters);
    // the result is null first. True on success.
    static bool RetriveAddressList(addrinfo** result, const char* host, int port, const addrinfo* hints);
    // getnameinfo of the entry's address, numeric host and service; false when
    // neither buffer is given or the call fails.
    static bool GetNameInfo(const addrinfo* entry, char* host, int hostSize, char* service, int serviceSize);
    static uint16_t GetPortBySockAddr(const sockaddr* address);

    // Diagnostic texts (Linux errno and h_errno values).
    static const char* GetErrorMsg(int error);
    static const char* GetLastErrorStr();
    static const char* GetLast_h_ErrorStr();
    static const char* GetSocketTypeStr(int type);
    static const char* GetProtocolStr(int protocol);
    // Stream error of a domain and a code (the domains below).
    static const char* GetCFStreamErrorStr(long domain, int code);
    static const char* GetCFStreamErrorStr_MacOSStatus(int code);

    // Stream error domains.
    enum : long {
        kStreamErrorDomainCustom = -1,
        kStreamErrorDomainPOSIX = 1,
        kStreamErrorDomainStatus = 2,
        kStreamErrorDomainNetDB = 12,
        kStreamErrorDomainNetServices = 10,
    };

private:
    static int32_t mCount;
};

// The net-services table of GetCFStreamErrorStr alone.
const char* GetCFStreamErrorStr_kCFStreamErrorDomainNetServices(int code);

}  // namespace sal
}  // namespace vdl
