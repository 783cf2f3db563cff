// Decodes arbitrary bytes as a wavelet channel: the first bytes choose the
// sample count, channel count, radix and blocks; the rest is split into the
// Huffman table, the symbols and the coefficient words. The table is checked
// as the codec checks it before decoding; decoding itself must stay inside
// every array whatever the words say, and decoding as a playing codec does
// (symbol prefixes, resumed paths) must give the same states.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anm/CWaveletCodec.h"

namespace {

template <class Q>
void Decode(const vdl::anm::TWaveletStream& stream) {
    using TDecoder = vdl::anm::CWaveletDecoder<Q>;
    vdl::dtl::svector<typename TDecoder::TChannelData> states, played;
    // As a playing codec decodes: symbol prefixes and a path resumed from
    // pair to pair, forwards then backwards; the same states as the plain decode.
    std::vector<vdl::anm::TWaveletPrefix> prefixes(size_t(1) << vdl::anm::TWaveletPrefix::kPrefixBits);
    TDecoder::BuildPrefixes(stream, prefixes.data());
    vdl::anm::TWaveletStream fast = stream;
    fast.prefixes = prefixes.data();
    typename TDecoder::TPath path;
    const uint32_t last = stream.samples + 2 < 64 ? stream.samples + 2 : 64;
    for (uint32_t step = 0; step < 2 * last; step += 2) {
        const uint32_t k = step < last ? step : 2 * last - 2 - step;
        TDecoder::DecodePair(stream, k & ~1u, states);
        TDecoder::DecodePair(fast, k & ~1u, played, &path);
        if (states.size() != played.size()) __builtin_trap();
        for (uint32_t c = 0; c < states.size(); ++c) {
            if (std::memcmp(&states[c], &played[c], offsetof(typename TDecoder::TChannelData, next)) != 0) __builtin_trap();
        }
    }
    path.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 16)) return 0;
    vdl::anm::TWaveletStream s;
    s.samples = 1 + data[0] % 64;
    s.channels = 3 * (1 + data[1] % 4);
    s.radix = data[2] % 31;
    s.approximations = 1u << (data[3] % 4);
    const bool rotation = (data[4] & 1) != 0;
    if (rotation) s.channels = 4 * (1 + data[1] % 3);
    const uint32_t entries = 1 + data[5] % 8;
    const uint32_t codes = 1 + data[6] % 16;
    const size_t symbolBytes = rotation ? 2 : 4;
    const size_t tableBytes = 16u * entries, codeBytes = symbolBytes * codes;
    if (size < 8 + tableBytes + codeBytes + 4) return 0;
    std::vector<uint8_t> table(data + 8, data + 8 + tableBytes);
    std::vector<uint8_t> symbols(data + 8 + tableBytes, data + 8 + tableBytes + codeBytes);
    const size_t rest = size - 8 - tableBytes - codeBytes;
    std::vector<uint8_t> words(data + 8 + tableBytes + codeBytes, data + size - rest % 4);
    s.huffSize = table.data();
    s.huffEntries = entries;
    s.huffCode = symbols.data();
    s.huffCodes = codes;
    s.data = words.data();
    s.words = uint32_t(words.size() / 4);
    if (!s.HuffmanTableFits()) return 0;
    if (rotation) {
        Decode<int16_t>(s);
    } else {
        Decode<int32_t>(s);
    }
    return 0;
}
