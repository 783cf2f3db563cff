// The kernel's task queues and the network core on a clock the benchmark
// moves by 1 ms per frame (so that every frame is one round of the tasks),
// a listener and a talker connected on loopback, and a raw TCP pair.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>

#include "NetLoopback.h"
#include "krt/net/krtNetConnection.h"
#include "krt/net/krtNetMsg.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/time/Clock.h"
#include "krt/time/KernelQueueManager.h"

namespace netbench {

inline uint64_t gNanos = 0;
inline uint64_t ReadNanos() { return gNanos; }

inline void Frame() {
    gNanos += 1000000;
    vdl::krt::QueueManagerUpdate();
}

struct Kernel {
    Kernel() {
        vdl::krt::time::SetClockSource(&ReadNanos);
        vdl::krt::QueueManagerInit();
        vdl::krt::NetCoreInit();
    }
    ~Kernel() {
        // Sockets still closing are given their time-out before the end.
        for (int frame = 0; frame < 100; ++frame) Frame();
        vdl::krt::NetCoreEnd();
        vdl::krt::QueueManagerEnd();
        vdl::krt::time::SetClockSource(nullptr);
    }
};

// A listener and one talker online, the message `name` registered on both
// with its handler on each side.
struct EnginePair {
    template <class TOwner>
    EnginePair(const char* name, TOwner* owner, void (TOwner::*atListener)(vdl::krtNetResponseParams*),
               void (TOwner::*atTalker)(vdl::krtNetResponseParams*)) {
        const vdl::krt::HashString<vdl::krt::CHStrMgrNS> id(name);
        vdl::krtNetConnection_CreateLocalListener(mListener, 0, vdl::krtNetConnection::TResultListener());
        mListener.AddMsg(id, vdl::dtl::TypeId<unsigned char>(), vdl::krtNetMsgVariableSize, &vdl::krtNetDataRW_Raw)
            .AddResponse(vdl::TNetResponse(owner, atListener));
        Frame();
        vdl::krtNetConnection_CreateLocalTalker(mTalker, "127.0.0.1", mListener.Port(),
                                                vdl::krtNetConnection::TResultListener());
        mDesc = mTalker.AddMsg(id, vdl::dtl::TypeId<unsigned char>(), vdl::krtNetMsgVariableSize,
                               &vdl::krtNetDataRW_Raw);
        mDesc.AddResponse(vdl::TNetResponse(owner, atTalker));
        for (int frame = 0; frame < 200 && mDesc.MsgId() == vdl::krtNetMsgIdNone; ++frame) Frame();
        for (int frame = 0; frame < 20; ++frame) Frame();
    }
    bool IsOnline() const { return mDesc.MsgId() != vdl::krtNetMsgIdNone; }

    vdl::krtNetConnection mListener, mTalker;
    vdl::krtNetMsgDesc mDesc;
};

// Two connected, non-blocking loopback TCP descriptors without the
// small-write delay.
struct RawPair {
    RawPair() {
        uint16_t port = 0;
        const int listening = nettest::ListenOnLoopback(port);
        sockaddr_in address;
        std::memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mClient = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(mClient, reinterpret_cast<sockaddr*>(&address), sizeof address);
        mServer = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        close(listening);
        for (int descriptor : {mClient, mServer}) {
            fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
            const int one = 1;
            setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }
    ~RawPair() {
        close(mClient);
        close(mServer);
    }
    int mClient = -1;
    int mServer = -1;
};

inline int RunNetBenchmarks(int argc, char** argv) {
    vdl::krt::CHStrMgr::Holder().Init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vdl::krt::CHStrMgr::Holder().End();
    return 0;
}

}  // namespace netbench
