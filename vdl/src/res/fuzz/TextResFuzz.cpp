// Parses arbitrary bytes as a text resource. A refused text must leave no
// report behind but false; an accepted one must write back as text (or be
// refused by the writer), binarize or be refused, and text that was written
// must read back, and writing what was read back must be stable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace {

// Inputs are bounded so that one run stays short.
constexpr size_t kMaxInput = 64 * 1024;

std::string Write(const vdl::res::EditResRef& ref, bool& ok) {
    vdl::krt::CDynamicMemOutputStream out(1024);
    ok = vdl::res::CTextParser::Save(&out, ref);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = vdl::krt::CHStrMgr::Holder().Init();
    (void)started;
    if (size > kMaxInput) return 0;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::res::EditRes tree;
    if (!vdl::res::CTextParser::Load(&in, tree)) return 0;

    vdl::res::CUnmanagedRes binary;
    const bool binarized = tree.Binarize(binary);
    if (binarized) {
        vdl::res::EditRes back(binary);
        (void)(vdl::res::CResLock(&binary) == vdl::res::CResLock(&binary));
    }

    // Written text must read back, and from then on writing is stable (the
    // first pass may normalise file names, which the file-id parser splits).
    bool ok = false;
    const std::string text = Write(tree.GetRoot(), ok);
    if (!ok) return 0;
    std::string previous = text;
    for (int pass = 0; pass < 2; ++pass) {
        vdl::krt::CMemInputStream again(previous.data(), unsigned(previous.size()));
        vdl::res::EditRes reread;
        if (!vdl::res::CTextParser::Load(&again, reread)) __builtin_trap();
        bool okAgain = false;
        const std::string next = Write(reread.GetRoot(), okAgain);
        if (!okAgain || (pass == 1 && next != previous)) __builtin_trap();
        previous = next;
    }
    return 0;
}
