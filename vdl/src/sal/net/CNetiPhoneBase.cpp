/*
 * Wraps the socket and resolver calls of the system in static functions: the machine's own name
 * and addresses, socket options, address conversion and texts for error codes. The salNet
 * functions at the top only forward to the class. Init and End count their users, and the
 * interface address list is set up for the first and freed after the last, so GetAddressNameList
 * belongs between them. The error texts come from constant tables; callers get pointers to
 * literals, which they must not free or change.
 */
#include "sal/net/CNetiPhoneBase.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sal/libc/libc.h"
#include "sal/net/NetInterfaces.h"

namespace vdl {

bool salNetInit() { return sal::CNetiPhoneBase::Init(); }
void salNetEnd() { sal::CNetiPhoneBase::End(); }
bool salNetGetMyHostName(char* buffer, int size) { return sal::CNetiPhoneBase::GetMyHostName(buffer, size); }
// Asks the resolver for the address of the host name, while the list below comes from ip_names, so
// the two need not agree.
bool salNetGetMyAddressName(char* buffer, int size) { return sal::CNetiPhoneBase::GetAddressName(buffer, size); }
bool salNetGetMyAddressNameList(char* buffer, int size) {
    return sal::CNetiPhoneBase::GetAddressNameList(buffer, size);
}

namespace sal {

// The number of Init calls not yet matched by an End.
int32_t CNetiPhoneBase::mCount = 0;

// Only the first user gathers the addresses; later ones share that list, which is not refreshed
// until the count has gone back to zero. After Init, Init and End the count is 1 and the list
// still stands.
bool CNetiPhoneBase::Init() {
    if (mCount == 0) {
        InitAddresses();
        GetIPAddresses();
    }
    ++mCount;
    return true;
}

void CNetiPhoneBase::End() {
    // A surplus End is ignored. Were the count to fall to -1, the next Init would skip the setup.
    if (mCount <= 0) {
        return;
    }
    if (--mCount == 0) {
        FreeAddresses();
    }
}

bool CNetiPhoneBase::GetMyHostName(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    char name[1025];
    if (gethostname(name, sizeof name) != 0) {
        return false;
    }
    // gethostname need not terminate a name that it had to cut, so the last byte is set by hand.
    name[sizeof name - 1] = 0;
    if (name[0] == 0) {
        return false;
    }
    return StrCopy(buffer, size, name, -1) != nullptr;
}

// Gives the first IPv4 address that the resolver knows for the own host name, so it fails where
// that name does not resolve, and it may wait for a name server. Without a buffer the lookup still
// runs, and the result tells whether there is an address.
bool CNetiPhoneBase::GetAddressName(char* buffer, int size) {
    char name[1025];
    if (gethostname(name, sizeof name) != 0) {
        return false;
    }
    name[sizeof name - 1] = 0;
    // The result lies in storage owned by the library and reused by later calls, as does the text
    // of inet_ntoa below; both are copied out at once.
    const hostent* host = gethostbyname(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list == nullptr ||
        host->h_addr_list[0] == nullptr) {
        return false;
    }
    in_addr address;
    // The entry is a plain char pointer, so its bytes are copied instead of being read through a
    // cast that assumes alignment.
    MemoryCopy(&address, host->h_addr_list[0], sizeof address);
    const char* text = inet_ntoa(address);
    if (text == nullptr) {
        return false;
    }
    if (buffer != nullptr && size > 0) {
        StrCopy(buffer, size, text, -1);
    }
    return true;
}

// Joins the interface addresses with semicolons. The result is true in every case, also without a
// buffer or when some address did not fit, so it says nothing about completeness.
bool CNetiPhoneBase::GetAddressNameList(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return true;
    }
    buffer[0] = 0;
    int length = 0;
    // The list ends at the first null entry or, when full, at kMaxInterfaceAddresses.
    for (int index = 0; index < kMaxInterfaceAddresses && ip_names[index] != nullptr; ++index) {
        const int needed = StrLength(ip_names[index]) + (length > 0 ? 1 : 0);
        if (length + needed + 1 > size) {
            continue;
        }
        if (length > 0) {
            buffer[length++] = ';';
        }
        StrCopy(buffer + length, size - length, ip_names[index], -1);
        length += StrLength(ip_names[index]);
    }
    return true;
}

// With the option on, small writes go out at once instead of being gathered while earlier data is
// unacknowledged. It exists for TCP only, so other sockets yield false.
bool CNetiPhoneBase::SetSocketNoDelay(int descriptor, bool enabled) {
    const int32_t value = enabled ? 1 : 0;
    return setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

// Once on, a call that would have to wait returns with an error such as EAGAIN or, for connect,
// EINPROGRESS, which callers must not take for a broken connection.
bool CNetiPhoneBase::SetSocketAsynchronous(int descriptor, bool enabled) {
    int value = enabled ? 1 : 0;
    return ioctl(descriptor, FIONBIO, &value) == 0;
}

// Tells a failed query (-1) from an empty buffer (0). A stream whose peer has closed also gives 0,
// so 0 does not prove that the connection is alive.
int CNetiPhoneBase::DataToReceive(int descriptor) {
    int count = 0;
    return ioctl(descriptor, FIONREAD, &count) == 0 ? count : -1;
}

bool CNetiPhoneBase::GetHostNameByAddr(const sockaddr* address, char* text, int size, uint16_t* port) {
    if (address == nullptr || address->sa_family != AF_INET) {
        return false;
    }
    sockaddr_in ipv4;
    MemoryCopy(&ipv4, address, sizeof ipv4);
    if (text != nullptr && size > 0) {
        // Writes the address in digits; no name is looked up. The longest IPv4 text takes 16 bytes
        // with its closing zero.
        inet_ntop(AF_INET, &ipv4.sin_addr, text, static_cast<socklen_t>(size));
    }
    if (port != nullptr) {
        *port = ntohs(ipv4.sin_port);
    }
    return false;
}

// On success the caller owns the list and must release it with freeaddrinfo.
bool CNetiPhoneBase::RetriveAddressList(addrinfo** result, const char* host, int port, const addrinfo* hints) {
    if (result == nullptr) {
        return false;
    }
    char service[8];
    // getaddrinfo takes the port as text; 65535, the highest, fills 6 of the 8 bytes with its
    // closing zero.
    SPrintf(service, sizeof service, "%d", port);
    *result = nullptr;
    return getaddrinfo(host, service, hints, result) == 0;
}

// Either buffer may be null, but not both. For a wanted part the numeric flag keeps getnameinfo
// from looking up names, so port 80 comes out as "80" and not "http", and no name server is asked.
bool CNetiPhoneBase::GetNameInfo(const addrinfo* entry, char* host, int hostSize, char* service, int serviceSize) {
    if (entry == nullptr || (host == nullptr && service == nullptr)) {
        return false;
    }
    int flags = 0;
    if (host != nullptr) flags |= NI_NUMERICHOST;
    if (service != nullptr) flags |= NI_NUMERICSERV;
    // A length of 0 tells getnameinfo that this part is not wanted, whatever size the caller
    // passed with a null buffer.
    return getnameinfo(entry->ai_addr, entry->ai_addrlen, host, host != nullptr ? hostSize : 0, service,
                       service != nullptr ? serviceSize : 0, flags) == 0;
}

// The port is returned in host byte order: the bytes 0x1F 0x90 give 8080. Any family other than
// AF_INET6 is read as IPv4, and the memory behind the pointer must hold the full structure of its
// family, since that much is copied.
uint16_t CNetiPhoneBase::GetPortBySockAddr(const sockaddr* address) {
    if (address == nullptr) {
        return 0;
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 ipv6;
        MemoryCopy(&ipv6, address, sizeof ipv6);
        return ntohs(ipv6.sin6_port);
    }
    sockaddr_in ipv4;
    MemoryCopy(&ipv4, address, sizeof ipv4);
    return ntohs(ipv4.sin_port);
}

namespace {

struct TErrorText {
    int mError;
    const char* mText;
};

// Keyed by the errno names, because their numbers differ between systems.
const TErrorText lSocketErrors[] = {
    {EINTR, "Its execution was interrupted by a signal."},
    {EBADF, "socket is not a valid descriptor."},
    {EACCES, "The destination address is a broadcast address and the socket option SO_BROADCAST is not set."},
    {EFAULT, "The address parameter specifies an area outside the process address space."},
    {ENODEV, "Operation not supported by device"},
    {EINVAL,
     "An invalid argument was detected (e.g., address_len is not valid for the address family, the specified "
     "address family is invalid)."},
    {EAGAIN, "Resource temporarily unavailable"},
    {EINPROGRESS,
     "The socket is non-blocking and the connection cannot be completed immediately.  It is possible to "
     "select(2) for completion by selecting the socket for writing."},
    {EALREADY, "The socket is non-blocking and a previous connection attempt has not yet been completed."},
    {ENOTSOCK, "socket is not a file descriptor for a socket."},
    {EPROTOTYPE, "address has a different type than the socket that is bound to the specified peer address."},
    {EAFNOSUPPORT, "Addresses in the specified address family cannot be used with this socket."},
    {EADDRINUSE, "The address is already in use."},
    {EADDRNOTAVAIL, "The specified address is not available on this machine."},
    {ENETDOWN, "The local network interface is not functioning."},
    {ENETUNREACH, "The network isn't reachable from this host."},
    {ENOBUFS, "The system call was unable to allocate a needed memory buffer."},
    {EISCONN, "The socket is already connected."},
    {ETIMEDOUT, "Connection establishment timed out without establish-ing establishing ing a connection."},
    {ECONNREFUSED,
     "The attempt to connect was ignored (because the target is not listening for connections) or explicitly "
     "rejected."},
    {EHOSTUNREACH, "The target host cannot be reached (e.g., down, discon-nected). disconnected)."},
    {EOPNOTSUPP, "Because socket is listening, no connection is allowed."},
};

// Codes of h_errno, which overlap those of errno with other meanings, so the two tables must stay
// apart.
const TErrorText lHostErrors[] = {
    {HOST_NOT_FOUND, "No such host is known."},
    {TRY_AGAIN,
     "This is usually a temporary error and means that the local server did not receive a response from an "
     "authori-tative authoritative tative server.  A retry at some later time may succeed."},
    {NO_RECOVERY, "Some unexpected server failure was encountered.  This is a non-recoverable error."},
    {NO_DATA,
     "The requested name is valid but does not have an IP address; this is not a temporary error.  This means "
     "that the name is known to the name server but there is no address associated with this name.  Another "
     "type of request to the name server using this domain name will result in an answer; for example, a "
     "mail-forwarder may be registered for this domain."},
};

// Keyed by the protocol number in the IP header, which is the same on every system.
const TErrorText lProtocols[] = {
    {0, "dummy for IP"},      {1, "control message protocol"}, {2, "group management protocol"},
    {3, "gateway^2 (deprecated)"}, {6, "tcp"},                 {12, "pup"},
    {17, "user datagram protocol"}, {22, "xns idp"},           {77, "UNOFFICIAL net disk proto"},
};

// Adjacent literals are joined when compiling, so each entry is one constant with prefix and
// quotes, and nothing is built at run time.
#define VDL_NET_SERVICES_TEXT(message) "CFStreamErrorDomainNetServices: \"" message "\""
const TErrorText lNetServicesErrors[] = {
    {-72000, VDL_NET_SERVICES_TEXT("An error of unknown type has occured.")},
    {-72001, VDL_NET_SERVICES_TEXT("The given registration has had a name collision.  Registration should be "
                                   "cancelled and should try again probably with a different name.")},
    {-72002, VDL_NET_SERVICES_TEXT("Error not found: Not used")},
    {-72003, VDL_NET_SERVICES_TEXT("There is already a register, resolve, browse, or monitor in progress on the "
                                   "given object.")},
    {-72004, VDL_NET_SERVICES_TEXT("Bad Argument: Not used")},
    {-72005, VDL_NET_SERVICES_TEXT("The register, resolve, or browse on the object has been cancelled.")},
    {-72006, VDL_NET_SERVICES_TEXT("The given CFNetServiceBrowser or CFNetServiceMonitor has already been "
                                   "invalidated and can no longer be used.")},
    {-72007, VDL_NET_SERVICES_TEXT("The given CFNetServiceResolveWithTimeout has hit the timeout before a "
                                   "successful resolve.")},
};
#undef VDL_NET_SERVICES_TEXT

// The table's length is deduced from the array, so rows can be added without keeping a count. The
// first match wins: protocol 6 gives "tcp", while 5 has no row and gives the fallback.
template <size_t N>
const char* FindText(const TErrorText (&table)[N], int error, const char* otherwise) {
    for (const TErrorText& entry : table) {
        if (entry.mError == error) return entry.mText;
    }
    return otherwise;
}

}  // namespace

const char* CNetiPhoneBase::GetErrorMsg(int error) { return FindText(lSocketErrors, error, "Unknown Socket Error"); }

// Call it straight after the failed call, as any library call in between may change errno.
const char* CNetiPhoneBase::GetLastErrorStr() { return GetErrorMsg(errno); }

// h_errno is set by gethostbyname, as used in GetAddressName; getaddrinfo reports through its
// return value instead.
const char* CNetiPhoneBase::GetLast_h_ErrorStr() { return FindText(lHostErrors, h_errno, "Unknown Socket Error"); }

const char* CNetiPhoneBase::GetSocketTypeStr(int) { return "*** Unknown Socket Type ***"; }

const char* CNetiPhoneBase::GetProtocolStr(int protocol) {
    return FindText(lProtocols, protocol, "*** Unknown Protocol ***");
}

// Only the net services domain has texts of its own; a code from another domain gets the general
// text, whatever its number.
const char* CNetiPhoneBase::GetCFStreamErrorStr(long domain, int code) {
    if (domain == kStreamErrorDomainNetServices) {
        return GetCFStreamErrorStr_kCFStreamErrorDomainNetServices(code);
    }
    return "Unknown Error";
}

const char* CNetiPhoneBase::GetCFStreamErrorStr_MacOSStatus(int) { return "Mac OS Status Error: Unknown Error"; }

const char* GetCFStreamErrorStr_kCFStreamErrorDomainNetServices(int code) {
    return FindText(lNetServicesErrors, code, "CFStreamErrorDomainNetServices: Unknown Error");
}

}  // namespace sal
}  // namespace vdl
