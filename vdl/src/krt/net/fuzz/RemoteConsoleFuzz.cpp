// Arbitrary bytes as a client's "RemoteCommand" block (the command parser, the
// token gate and the command service) and as a game's "LogLine", "LogTree" and
// "DebugWatchMsg" (the console's decoders). Every read must stay inside the
// block; the words handed to a handler are the block's terminated texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "krt/dbg/CConsoleClient.h"
#include "krt/dbg/CDebugMgr.h"
#include "krt/dbg/CDebugMgr_Net.h"
#include "krt/strings/CHStrMgr.h"

namespace {

struct TCounter {
    size_t words = 0;
    void Run(const vdl::krtDebugCommandWords& received) { words = received.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vdl::krt::dbg;
    if (size > 8192) return 0;
    // An exact copy, so that a read past the block is seen.
    std::vector<uint8_t> block(data, data + size);
    const uint8_t* bytes = block.empty() ? nullptr : block.data();
    const int length = int(block.size());

    std::vector<std::string> words;
    const bool named = SplitRemoteCommand(bytes, length, words);
    size_t used = 0;
    for (const std::string& word : words) {
        if (word.empty() || word.find('\0') != std::string::npos) __builtin_trap();
        used += word.size() + 1;
    }
    if (used > block.size() || named != !words.empty()) __builtin_trap();
    const std::string token = "0123456789abcdef0123456789abcdef";
    const bool admitted = IsAuthCommand(bytes, length, token);
    if (admitted != (words.size() == 2 && words[0] == "auth" && words[1] == token)) __builtin_trap();

    CDebugMgr manager;
    manager.Init();
    CDebugService_Command commands;
    commands.Init(&manager);
    TCounter counter;
    if (!words.empty()) {
        commands.AddListener(vdl::krt::HashString<vdl::krt::CHStrMgrNS>(words[0].c_str()),
                             CDebugService_Command::TListener(&counter, &TCounter::Run));
    }
    commands.ResponseCommand(bytes, length);
    if (counter.words != words.size()) __builtin_trap();

    TDecodedLogLine line;
    TDecodedLogTree tree;
    TDecodedWatch watch;
    DecodeLogLine(bytes, length, line);
    DecodeLogTree(bytes, length, tree);
    DecodeWatch(bytes, length, watch);
    return 0;
}
