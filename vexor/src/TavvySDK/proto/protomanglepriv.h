// Internals of the NAT demangler client shared with its tests and fuzz
// target: the answer parser, free of sockets and state.
#pragma once

#include <cstdint>

// A round orders at most one block per index digit (0 to 9), each of at most
// 31 datagrams. An attempt carries out at most PROTOMANGLE_MAXROUNDS full
// rounds' worth of datagrams: an answer ordering more ends it as failed.
constexpr int32_t PROTOMANGLE_MAXBLOCKS = 10;
constexpr int32_t PROTOMANGLE_MAXSENDCOUNT = 31;
constexpr int32_t PROTOMANGLE_MAXROUNDS = 2;
constexpr int32_t PROTOMANGLE_MAXPROBES = PROTOMANGLE_MAXBLOCKS * PROTOMANGLE_MAXSENDCOUNT * PROTOMANGLE_MAXROUNDS;

struct ProtoMangleProbeBlockT {
    int32_t sent;
    int32_t sendCount;  // 2 to 31
    uint32_t targetAddr;
    int32_t targetPort;
    int32_t sourcePort;  // -1 when absent
    int32_t index;       // the digit behind "-" in the block's keys
    char tag[64];
};

struct ProtoMangleAnswerT {
    int32_t type;  // -1 none, 0 success, 1 probe, 2 failure
    int32_t peerValid;
    uint32_t peerAddr;
    int32_t peerPort;
};

// Parses an answer of `length` bytes (no terminator needed); gives the
// number of valid probe blocks stored, which stop at the first invalid one.
int32_t _ProtoMangleParseAnswer(const char* text, int32_t length, ProtoMangleAnswerT* answer,
                                ProtoMangleProbeBlockT* blocks, int32_t maxBlocks);
