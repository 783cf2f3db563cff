// An IPv4 address (first octet in the most significant byte) and a port.
#pragma once

#include <cstdint>

namespace Vexor {

class InternetAddress {
public:
    InternetAddress() = default;
    InternetAddress(uint32_t ip, uint16_t port) : mIp(ip), mPort(port) {}
    ~InternetAddress() = default;

    uint32_t getIp() const { return mIp; }
    void setIP(uint32_t ip) { mIp = ip; }
    uint16_t getPort() const { return mPort; }
    void setPort(uint16_t port) { mPort = port; }
    bool isValid() const { return mIp != 0; }

    void setIpAndPort(uint32_t ip, uint16_t port) {
        mIp = ip;
        mPort = port;
    }
    // A text that is not a dotted address gives ip 0.
    void setIpAndPort(const char* ip, uint16_t port);
    // Dotted text without the port; the empty text when the buffer is too small.
    const char* asString(char* buffer, uint32_t bufferSize) const;

private:
    uint32_t mIp = 0;
    uint16_t mPort = 0;
};

}  // namespace Vexor
