// Internals of the NAT demangler client shared with its tests and fuzz
// target: the answer parser, free of sockets and state.
#pragma once

#include <cstdint>

constexpr int32_t PROTOMANGLE_MAXBLOCKS = 24;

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
