// The driver's --text-sprites file is outside input: any bytes must parse or
// be refused with a line number, and each request that parses must hold a
// file, a box inside the renderer's 4096 x 4096, one of the alignments and
// effects, and a text (a key names its translation).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TextSprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<vdl::driver::TTextSpriteRequest> requests;
    std::string error;
    if (!vdl::driver::ParseTextSprites(text, requests, error)) {
        if (error.rfind("line ", 0) != 0) std::abort();  // a refusal names its line
        return 0;
    }
    for (const vdl::driver::TTextSpriteRequest& request : requests) {
        if (request.mFile.empty() || request.mText.empty() || request.mLine == 0) std::abort();
        if (request.mBoxWidth < 1 || request.mBoxWidth > 4096 || request.mBoxHeight < 1 || request.mBoxHeight > 4096) {
            std::abort();
        }
        if (request.mFont > 4096 || int(request.mAlignment) < 0 || int(request.mAlignment) > 2 ||
            int(request.mEffect) < 0 || int(request.mEffect) > 4) {
            std::abort();
        }
    }
    return 0;
}
