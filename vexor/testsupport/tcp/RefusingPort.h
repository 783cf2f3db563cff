// A TCP port on 127.0.0.1 where connections are refused for the holder's
// life: bound, never listening, so that no socket made meanwhile (a test
// server on port 0 included) can take it. A port whose socket was closed is
// free to be handed out again at once, to the next server started.
#pragma once

#include <cstdint>

namespace vexortest {

class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // 0 when no port could be bound.
    uint16_t port() const { return mPort; }

private:
    int mSocket = -1;
    uint16_t mPort = 0;
};

}  // namespace vexortest
