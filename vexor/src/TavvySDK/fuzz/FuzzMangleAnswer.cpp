// Feeds arbitrary text to the NAT demangler's answer parser: every read
// stays within the answer and every probe block it gives is valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "proto/protomanglepriv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024)
        return 0;
    ProtoMangleAnswerT answer;
    ProtoMangleProbeBlockT blocks[PROTOMANGLE_MAXBLOCKS];
    const int32_t count = _ProtoMangleParseAnswer(reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                                                  &answer, blocks, PROTOMANGLE_MAXBLOCKS);
    for (int32_t index = 0; index < count; ++index) {
        const ProtoMangleProbeBlockT& block = blocks[index];
        if (block.sendCount < 2 || block.sendCount > 31 || block.targetAddr == 0 || block.targetPort <= 0 ||
            block.targetPort > 65535 || block.tag[63] != 0)
            abort();
    }
    if (answer.peerValid && (answer.peerAddr == 0 || answer.peerPort < 0 || answer.peerPort > 65535))
        abort();
    return 0;
}
