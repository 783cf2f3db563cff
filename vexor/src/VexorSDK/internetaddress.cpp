/*
 * Converts between dotted IPv4 text and the packed address.
 */
#include "VexorSDK/internetaddress.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <TavvySDK/tavvysock/tavvynet.h>

namespace Vexor {

void InternetAddress::setIpAndPort(const char* ip, uint16_t port) {
    mIp = ip ? SocketInTextGetAddr(ip) : 0;
    mPort = port;
}

const char* InternetAddress::asString(char* buffer, uint32_t bufferSize) const {
    // 0xC0A80001 prints as 192.168.0.1. The longest text has 15 characters, so 16 bytes with the
    // terminator hold every address.
    vexor_snzprintf(buffer, bufferSize, "%hu.%hu.%hu.%hu", static_cast<unsigned short>(mIp >> 24),
                    static_cast<unsigned short>((mIp >> 16) & 0xFF), static_cast<unsigned short>((mIp >> 8) & 0xFF),
                    static_cast<unsigned short>(mIp & 0xFF));
    return buffer;
}

}  // namespace Vexor
