// Arbitrary bytes as a colour channel: byte 0 picks the codec (bit 0) and
// whether the samples have the colour size (bit 1), byte 1 the frame length
// (0..31 colours), bytes 2..5 the time, byte 6 the slot count (0..63), then
// the 16-bit slots and the sample bytes. The channel goes through the text
// parser as the resource compiler would store it; decoding writes into a heap
// frame of exactly the frame length, so any read or write outside the
// sample array or the frame trips the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfxColorAnim.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace {

std::string HexArray(const uint8_t* data, size_t bytes, size_t elemSize) {
    std::string out = "[!" + std::to_string(elemSize);
    for (size_t i = 0; i + elemSize <= bytes; i += elemSize) {
        out += ' ';
        for (size_t k = 0; k < elemSize; ++k) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", data[i + k]);
            out += pair;
        }
    }
    return out + " ]";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    vdl::krt::PropRegistryInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7 || size > 4096) return 0;
    const bool sampled = (data[0] & 1) != 0;
    const size_t elemSize = (data[0] & 2) != 0 ? 12 : 16;
    const uint32_t frameLength = data[1] % 32;
    float time;
    std::memcpy(&time, data + 2, sizeof time);
    const size_t slots = data[6] % 64;
    if (size < 7 + 2 * slots) return 0;
    const uint8_t* samples = data + 7 + 2 * slots;
    const size_t sampleBytes = size - 7 - 2 * slots;
    const std::string text = "{ .Type RawFloatSample .Data " + HexArray(samples, sampleBytes, elemSize) +
                             " .Offset " + HexArray(data + 7, 2 * slots, 2) + " }";
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::CTextParser::Load(&stream, res, nullptr) || !res.IsLoaded()) return 0;
    std::vector<vdl::gal::TColor> frame(frameLength);
    vdl::anm::TArray<void> view{frameLength != 0 ? frame.data() : nullptr, frameLength, sizeof(vdl::gal::TColor)};
    vdl::anm::IAnimCodec* codec = sampled ? vdl::anm::CRawCodec<vdl::gal::TColor, vdl::gal::TColor>::Create()
                                          : vdl::anm::CRawStaticCodec<vdl::gal::TColor, vdl::gal::TColor>::Create();
    codec->GetFrame(view, vdl::res::CResLock(&res), time);
    return 0;
}
