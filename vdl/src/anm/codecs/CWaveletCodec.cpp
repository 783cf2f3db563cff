#include "anm/CWaveletCodec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "anm/CAnimRes.h"
#include "anm/CRawCodec.h"
#include "anm/TFrameOps.h"
#include "anm/anmIds.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace anm {

namespace {

constexpr uint32_t kMaxRadix = 30;
constexpr uint32_t kMaxApproximations = 1u << 16;
constexpr uint32_t kMaxScalarChannels = 4u * 32768u;

uint32_t LoadWord(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool ReadUnsigned(const res::CResLock& dict, const krt::HashString<krt::CHStrMgrNS>& key, uint32_t& out) {
    const res::CResLock value = dict.DictFind(key);
    if (value.Type() != res::eUInt || value.Size() != 0) return false;
    out = value.AsUnsigned(0);
    return true;
}

}  // namespace

uint32_t TWaveletStream::Word(uint64_t index) const { return index < words ? LoadWord(data + 4 * index) : 0u; }

bool TWaveletStream::HuffmanTableFits() const {
    if (huffEntries == 0 || huffSize == nullptr) return false;
    for (uint32_t i = 0; i < huffEntries; ++i) {
        const uint8_t* entry = huffSize + 16u * i;
        const uint64_t first = LoadWord(entry);
        const uint32_t length = LoadWord(entry + 4);
        const uint64_t base = LoadWord(entry + 12);
        if (length < 1 || length > 32) return false;
        if (i == 0 ? first != 0 : first <= LoadWord(entry - 16)) return false;
        const uint64_t limit = i + 1 < huffEntries ? LoadWord(entry + 16) : (uint64_t(1) << 32);
        const uint64_t step = uint64_t(1) << (32 - length);
        if (base + (limit - first + step - 1) / step > huffCodes) return false;
    }
    return true;
}

namespace {

// TWaveletStream::Window, kept inline for the decode loops.
inline uint32_t WindowAt(const TWaveletStream& s, uint32_t start, uint64_t bit) {
    const uint64_t word = uint64_t(start) + bit / 32;
    const uint32_t shift = uint32_t(bit % 32);
    if (word + 1 < s.words) {
        // Both words inside "Data": one 64-bit shift instead of two bounded reads.
        const uint64_t both = uint64_t(LoadWord(s.data + 4 * word)) << 32 | LoadWord(s.data + 4 * (word + 1));
        return uint32_t((both << shift) >> 32);
    }
    const uint32_t high = s.Word(word) << shift;
    return shift == 0 ? high : high | (s.Word(word + 1) >> (32 - shift));
}

// Windows read in order along the bits of one node (from word `start`): the
// two words under the cursor are loaded once for all the windows that begin
// in the first, which gives the windows WindowAt gives.
class CWindowCursor {
public:
    CWindowCursor(const TWaveletStream& s, uint32_t start) : mStream(s), mStart(start) {}
    uint32_t At(uint64_t bit) {
        const uint64_t word = uint64_t(mStart) + bit / 32;
        if (word != mLoaded) Load(word);
        return uint32_t((mBoth << (bit % 32)) >> 32);
    }

private:
    void Load(uint64_t word) {
        mLoaded = word;
        mBoth = word + 1 < mStream.words
                    ? uint64_t(LoadWord(mStream.data + 4 * word)) << 32 | LoadWord(mStream.data + 4 * (word + 1))
                    : uint64_t(mStream.Word(word)) << 32 | mStream.Word(word + 1);
    }
    const TWaveletStream& mStream;
    const uint32_t mStart;
    uint64_t mLoaded = ~uint64_t(0);  // no word index reaches it (start and bits stay far below)
    uint64_t mBoth = 0;
};

// The Huffman table's entry for window `w`, the last whose first code is not
// above it, searched among entries [low, high) (entries ascend, the first is
// 0), and the code's index in HuffCode.
inline uint32_t LocateCode(const TWaveletStream& stream, uint32_t w, uint32_t low, uint32_t high, uint32_t& entryIndex,
                           uint64_t& index) {
    while (high - low > 1) {
        const uint32_t middle = (low + high) / 2;
        if (LoadWord(stream.huffSize + 16u * middle) <= w) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const uint8_t* entry = stream.huffSize + 16u * low;
    const uint32_t first = LoadWord(entry);
    const uint32_t length = LoadWord(entry + 4);
    const uint32_t base = LoadWord(entry + 12);
    const uint32_t delta = length >= 32 ? (w - first) : (w - first) >> (32 - length);
    entryIndex = low;
    index = uint64_t(base) + (length == 0 ? 0u : delta);
    return length;
}

template <class Q>
inline int32_t SymbolAt(const TWaveletStream& stream, uint64_t index) {
    if (index >= stream.huffCodes) return 0;
    Q value;
    std::memcpy(&value, stream.huffCode + sizeof(Q) * index, sizeof(Q));
    return int32_t(value);
}

// A symbol from window `w`: through the prefixes when the stream has them (a
// prefix of one entry gives the entry and the length, an open one the entries
// to search), else by a search of the whole table.
template <class Q>
inline uint32_t SymbolOf(const TWaveletStream& stream, uint32_t w, int32_t& symbol) {
    uint32_t low = 0, high = stream.huffEntries;
    if (stream.prefixes != nullptr) {
        const TWaveletPrefix& known = stream.prefixes[w >> (32 - TWaveletPrefix::kPrefixBits)];
        if (known.length != 0) {
            // LocateCode's index for this entry.
            const uint8_t* entry = stream.huffSize + 16u * known.entry;
            const uint32_t first = LoadWord(entry);
            const uint32_t delta = known.length >= 32 ? (w - first) : (w - first) >> (32 - known.length);
            symbol = SymbolAt<Q>(stream, uint64_t(LoadWord(entry + 12)) + delta);
            return known.length;
        }
        if (known.span != TWaveletPrefix::kWholeTable) {
            low = known.entry;
            high = low + known.span + 1u;
        }
    }
    uint32_t entry;
    uint64_t index;
    const uint32_t length = LocateCode(stream, w, low, high, entry, index);
    symbol = SymbolAt<Q>(stream, index);
    return length;
}

}  // namespace

uint32_t TWaveletStream::Window(uint32_t start, uint64_t bit) const { return WindowAt(*this, start, bit); }

template <class Q>
uint32_t CWaveletDecoder<Q>::ReadSymbol(const TWaveletStream& stream, uint32_t start, uint64_t bit, int32_t& symbol) {
    return SymbolOf<Q>(stream, WindowAt(stream, start, bit), symbol);
}

template <class Q>
void CWaveletDecoder<Q>::BuildPrefixes(const TWaveletStream& stream, TWaveletPrefix* out) {
    constexpr uint32_t kBits = TWaveletPrefix::kPrefixBits;
    // The last entry whose first code is not above w, for w that never falls
    // (first codes ascend from 0 in a table that fits).
    uint32_t entry = 0;
    auto entryOf = [&](uint32_t w) {
        while (entry + 1 < stream.huffEntries && LoadWord(stream.huffSize + 16u * (entry + 1)) <= w) ++entry;
        return entry;
    };
    for (uint32_t p = 0; p < (1u << kBits); ++p) {
        // The entry grows with the window: equal for the first and the last
        // window of the prefix, it is the entry of all between; else the
        // prefix's windows lie in the entries between those two.
        const uint32_t first = p << (32 - kBits), last = first | ((1u << (32 - kBits)) - 1u);
        uint32_t entryFirst, entryLast;
        uint64_t indexFirst, indexLast;
        const uint32_t length = LocateCode(stream, first, entryOf(first), entryOf(first) + 1, entryFirst, indexFirst);
        LocateCode(stream, last, entryOf(last), entryOf(last) + 1, entryLast, indexLast);
        if (entryFirst == entryLast && length != 0) {
            out[p] = TWaveletPrefix{entryFirst, uint16_t(length), 0};
        } else if (entryLast - entryFirst < TWaveletPrefix::kWholeTable) {
            out[p] = TWaveletPrefix{entryFirst, 0, uint16_t(entryLast - entryFirst)};
        } else {
            out[p] = TWaveletPrefix{0, 0, TWaveletPrefix::kWholeTable};
        }
    }
}

template <class Q>
void CWaveletDecoder<Q>::TPath::Clear() {
    if (active != nullptr) krt::mem::Free(active);
    active = nullptr;
    states = nullptr;
    capacity = levels = channels = 0;
}

template <class Q>
uint32_t CWaveletDecoder<Q>::TPath::Shared(uint32_t wanted, uint32_t wantedBlock, uint32_t wantedChannels,
                                           uint32_t topBit) const {
    if (block != wantedBlock || channels != wantedChannels) return 0;
    // Level k reads the k-th bit from the top one.
    uint32_t n = 0;
    for (uint32_t bit = topBit; n < levels && bit > 1 && ((wanted ^ pair) & bit) == 0; bit /= 2) ++n;
    return n;
}

template <class Q>
uint32_t CWaveletDecoder<Q>::PathStart(const TWaveletStream& stream, uint32_t pair, uint32_t& block) {
    uint32_t p2 = 1;
    while (p2 < stream.samples && p2 < 0x80000000u) p2 <<= 1;
    uint32_t f = p2 / 2;
    block = 0;
    for (uint32_t reach = 1; reach < stream.approximations; reach <<= 1) {
        block = 2 * block + ((pair & f) != 0 ? 1u : 0u);
        f /= 2;
    }
    return f;
}

template <class Q>
void CWaveletDecoder<Q>::DecodePair(const TWaveletStream& streamIn, uint32_t pair, dtl::svector<TChannelData>& states,
                                    TPath* path) {
    // A copy the stores to `states` cannot alias: its fields stay in registers.
    const TWaveletStream stream = streamIn;
    uint32_t g;
    uint32_t f = PathStart(stream, pair, g);
    const uint32_t b = stream.Word(g);
    const uint32_t c = stream.channels;
    if (states.size() != c) {
        states.destroyall();
        states.reserve(c);
        const TChannelData blank{0, 0, 0.0f, 0.0f, nullptr};
        for (uint32_t i = 0; i < c; ++i) states.push_back(blank);
        if (path != nullptr) path->levels = 0;  // the values it spoke for are gone
        if (states.size() != c) return;
    }
    const float scale = Scale(stream.radix);
    TChannelData* const first = c != 0 ? &states[0] : nullptr;
    if (path != nullptr && path->states != first) {
        path->states = first;
        path->levels = 0;
    }
    const uint32_t topBit = f;
    uint32_t nodes = 0;  // levels above the pair node
    for (uint32_t bit = topBit; bit > 1; bit /= 2) ++nodes;
    if (path != nullptr && (path->capacity < nodes || path->channels != c)) {
        path->Clear();
        const uint64_t entries = uint64_t(nodes) * c;
        if (entries != 0 && entries * sizeof(typename TPath::TActive) < 0x80000000u) {
            path->active = static_cast<typename TPath::TActive*>(krt::mem::Alloc(
                uint32_t(entries * sizeof(typename TPath::TActive)), krt::mem::POOL_DEFAULT));
        }
        if (path->active == nullptr) {
            path = nullptr;
        } else {
            path->capacity = nodes;
            path->channels = c;
        }
    }
    const uint32_t shared = path != nullptr ? path->Shared(pair, g, c, topBit) : 0u;
    TChannelData* active = nullptr;
    uint32_t level = 0;
    uint32_t u;
    if (shared > 0) {
        // After the deepest level both paths share: the channels still
        // reading, in channel order as the walk leaves them; the others
        // stopped above it and hold the values they stopped with.
        level = shared;
        const typename TPath::TActive* list = path->active + size_t(level - 1) * c;
        TChannelData** link = &active;
        for (uint32_t j = 0; j < path->count[level - 1]; ++j) {
            TChannelData& state = *list[j].channel;
            state.acc0 = list[j].acc0;
            state.acc1 = list[j].acc1;
            *link = &state;
            link = &state.next;
        }
        *link = nullptr;
        u = path->next[level - 1];
        f = topBit >> level;
        path->pair = pair;
        path->levels = level;
    } else {
        for (uint32_t i = 0; i < c; ++i) {
            TChannelData& state = first[i];
            state.acc0 = 0;
            if (sizeof(Q) == 4) {
                state.acc1 = int32_t(stream.Word(uint64_t(b) + 1 + i));
            } else {
                const uint32_t word = stream.Word(uint64_t(b) + 1 + i / 2);
                state.acc1 = int32_t(int16_t(uint16_t((i % 2) == 0 ? (word & 0xFFFFu) : (word >> 16))));
            }
            state.even = state.odd = scale * float(state.acc1);
            state.next = i + 1 < c ? &states[i + 1] : nullptr;
        }
        active = first;
        u = stream.Word(b);
        if (path != nullptr) {
            path->pair = pair;
            path->block = g;
            path->levels = 0;
        }
    }
    auto constant = [&]() {
        for (TChannelData* s = active; s != nullptr; s = s->next) {
            s->even = s->odd = scale * float(int64_t(s->acc1) - s->acc0);
        }
    };
    auto decodePairNode = [&](uint32_t node) {
        if (node == 0) {
            constant();
            return;
        }
        uint64_t bit = 0;
        CWindowCursor at(stream, node);
        for (TChannelData* s = active; s != nullptr; s = s->next) {
            int32_t d = 0;
            bit += SymbolOf<Q>(stream, at.At(bit), d);
            const int64_t v = int64_t(s->acc1) - s->acc0;
            s->even = scale * float(v - d);
            s->odd = scale * float(v + d);
        }
    };
    if (f <= 1) {
        decodePairNode(u);
        return;
    }
    for (;;) {
        if (u == 0) {
            constant();
            return;
        }
        const uint32_t h = (pair & f) != 0 ? 1u : 0u;
        const uint32_t next = stream.Word(uint64_t(u) + h);
        uint64_t bit = 0;
        CWindowCursor at(stream, u + 2);
        // This level's entry of the path: the channels that go on reading, as
        // the walk leaves them.
        typename TPath::TActive* const record =
            path != nullptr && level + 1 <= path->capacity ? path->active + size_t(level) * c : nullptr;
        uint32_t recorded = 0;
        TChannelData** link = &active;
        while (*link != nullptr) {
            TChannelData* s = *link;
            int32_t symbol = 0;
            bit += SymbolOf<Q>(stream, at.At(bit), symbol);
            // Accumulators wrap (a file can push them past 32 bits). Both are
            // kept in registers: the path's record of them must not read back
            // the one just stored.
            int32_t acc0 = s->acc0, acc1 = s->acc1;
            int32_t& acc = h == 0 ? acc0 : acc1;
            acc = int32_t(uint32_t(acc) + uint32_t(symbol));
            s->acc0 = acc0;
            s->acc1 = acc1;
            if (symbol == 0) {
                const bool ends = (at.At(bit) & 0x80000000u) != 0;
                ++bit;
                if (ends) {
                    s->even = s->odd = scale * float(int64_t(acc1) - acc0);
                    *link = s->next;
                    continue;
                }
            }
            if (record != nullptr) record[recorded++] = typename TPath::TActive{s, acc0, acc1};
            link = &s->next;
        }
        ++level;
        if (record != nullptr) {
            path->count[level - 1] = recorded;
            path->next[level - 1] = next;
            path->levels = level;
        }
        if (active == nullptr) return;
        f /= 2;
        if (f <= 1) {
            decodePairNode(next);
            return;
        }
        u = next;
    }
}

template class CWaveletDecoder<int32_t>;
template class CWaveletDecoder<int16_t>;

template <class Q, unsigned N>
CWaveletCodec<Q, N>::~CWaveletCodec() {
    for (auto& held : states) held.destroyall();
    FreeCache();
    pair = -1;
}

template <class Q, unsigned N>
void CWaveletCodec<Q, N>::OnEndPlay() {
    for (auto& held : states) held.destroyall();
    FreeCache();
    pair = -1;
}

template <class Q, unsigned N>
void CWaveletCodec<Q, N>::FreeCache() const {
    if (cached != nullptr) krt::mem::Free(cached);
    if (prefixes != nullptr) krt::mem::Free(prefixes);
    cached = nullptr;
    prefixes = nullptr;
    for (typename TDecoder::TPath& path : paths) path.Clear();
    for (uint32_t k = 0; k < kCachedPairs; ++k) cachedUse[k] = 0;
    // Path uses count on the same clock: a use left from before would hold
    // its path as the more recent one for ever.
    pathUse[0] = pathUse[1] = 0;
    useClock = 0;
}

template <class Q, unsigned N>
const float* CWaveletCodec<Q, N>::Samples(uint32_t wanted) const {
    const uint32_t floats = 2u * channelCount;  // channelCount is bounded by Make
    if (cached == nullptr) {
        cached = static_cast<float*>(
            krt::mem::Alloc(uint32_t(sizeof(float)) * floats * kCachedPairs, krt::mem::POOL_DEFAULT));
        if (cached == nullptr) return nullptr;
        for (uint32_t k = 0; k < kCachedPairs; ++k) cachedUse[k] = 0;
    }
    if (prefixes == nullptr) {
        // Without the table (no memory) symbols are searched: the same symbols.
        prefixes = static_cast<TWaveletPrefix*>(krt::mem::Alloc(
            uint32_t(sizeof(TWaveletPrefix)) << TWaveletPrefix::kPrefixBits, krt::mem::POOL_DEFAULT));
        if (prefixes != nullptr) TDecoder::BuildPrefixes(stream, prefixes);
    }
    // A used entry (use > 0) holding the pair, else the least recently used.
    uint32_t slot = 0;
    for (uint32_t k = 0; k < kCachedPairs; ++k) {
        if (cachedUse[k] != 0 && cachedPair[k] == wanted) {
            cachedUse[k] = NextUse();
            return cached + size_t(k) * floats;
        }
        if (cachedUse[k] < cachedUse[slot]) slot = k;
    }
    TWaveletStream withPrefixes = stream;
    withPrefixes.prefixes = prefixes;
    // The path sharing most nodes with the wanted pair's, the other one kept
    // for a second player; when neither shares one, the one used less recently.
    uint32_t block;
    const uint32_t topBit = TDecoder::PathStart(stream, wanted, block);
    const uint32_t shared0 = paths[0].Shared(wanted, block, channelCount, topBit);
    const uint32_t shared1 = paths[1].Shared(wanted, block, channelCount, topBit);
    const uint32_t chosen = std::max(shared0, shared1) > 0 ? (shared1 > shared0 ? 1u : 0u)
                                                             : (pathUse[1] < pathUse[0] ? 1u : 0u);
    const uint32_t use = NextUse();
    pathUse[chosen] = use;
    dtl::svector<typename TDecoder::TChannelData>& decoded = states[chosen];
    TDecoder::DecodePair(withPrefixes, wanted, decoded, &paths[chosen]);
    if (decoded.size() != channelCount) {
        cachedUse[slot] = 0;
        return nullptr;
    }
    float* values = cached + size_t(slot) * floats;
    for (uint32_t c = 0; c < channelCount; ++c) {
        values[2 * c] = decoded[c].even;
        values[2 * c + 1] = decoded[c].odd;
    }
    cachedPair[slot] = wanted;
    cachedUse[slot] = use;
    return values;
}

template <class Q, unsigned N>
uint32_t CWaveletCodec<Q, N>::NextUse() const {
    if (++useClock == 0) {
        // After 2^32 uses: every entry and path used so far starts again as
        // used once, and this use comes after them.
        for (uint32_t k = 0; k < kCachedPairs; ++k) cachedUse[k] = cachedUse[k] != 0 ? 1u : 0u;
        for (uint32_t& path : pathUse) path = path != 0 ? 1u : 0u;
        useClock = 2;
    }
    return useClock;
}

template <class Q, unsigned N>
void CWaveletCodec<Q, N>::Release() {
    this->~CWaveletCodec();
    krt::mem::Free(this);
}

template <class Q, unsigned N>
bool CWaveletCodec<Q, N>::ReadStream(const res::CResLock& channel, TWaveletStream& out) {
    const CAnimRes* anim = AsAnimRes(channel.GetRes());
    if (anim == nullptr || anim->mDuration == 0 || channel.Type() != res::eDict || channel.Size() < 3) return false;
    if (channel.DictKey(1).AsStrId(krt::HashString<krt::CHStrMgrNS>()) != gid_Data ||
        channel.DictKey(2).AsStrId(krt::HashString<krt::CHStrMgrNS>()) != gid_Offset) {
        return false;
    }
    const res::CResLock props = channel(Key(gid_Properties));
    TWaveletStream s;
    if (!ReadUnsigned(props, gid_CompressChannels, s.channels) || !ReadUnsigned(props, gid_NumAproximations, s.approximations) ||
        !ReadUnsigned(props, gid_QuantizedRadix, s.radix)) {
        return false;
    }
    if (s.channels == 0 || s.channels % N != 0 || s.channels > kMaxScalarChannels || s.radix > kMaxRadix) return false;
    if (s.approximations == 0) s.approximations = 1;
    if (!IsPowerOfTwo(s.approximations) || s.approximations > kMaxApproximations) return false;
    const res::BinArray none;
    const res::BinArray huffSize = props(Key(gid_HuffSize)).AsBinArray(none);
    const res::BinArray huffCode = props(Key(gid_HuffCode)).AsBinArray(none);
    const res::BinArray data = channel.DictVal(1).AsBinArray(none);
    const res::BinArray slots = channel.DictVal(2).AsBinArray(none);
    if (huffSize.mElemSize != 16 || huffSize.mCount == 0 || huffCode.mElemSize != sizeof(Q) || huffCode.mCount == 0 ||
        data.mElemSize != 4 || data.mCount == 0 || slots.mElemSize != 2 || slots.mCount < s.channels / N) {
        return false;
    }
    s.huffSize = static_cast<const uint8_t*>(huffSize.mData);
    s.huffEntries = huffSize.mCount;
    s.huffCode = static_cast<const uint8_t*>(huffCode.mData);
    s.huffCodes = huffCode.mCount;
    if (!s.HuffmanTableFits()) return false;
    uint64_t seen[32768 / 64] = {};
    s.slotsRepeat = false;
    for (uint32_t v = 0; v < s.channels / N; ++v) {
        int16_t slot;
        std::memcpy(&slot, static_cast<const uint8_t*>(slots.mData) + 2u * v, 2);
        if (slot < 0) return false;
        const uint32_t bit = uint32_t(slot);
        s.slotsRepeat = s.slotsRepeat || ((seen[bit / 64] >> (bit % 64)) & 1u) != 0;
        seen[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    s.slots = static_cast<const uint8_t*>(slots.mData);
    s.data = static_cast<const uint8_t*>(data.mData);
    s.words = data.mCount;
    s.samples = anim->mDuration;
    out = s;
    return true;
}

template <class Q, unsigned N>
CWaveletCodec<Q, N>* CWaveletCodec<Q, N>::Make(const res::CResLock& channel, bool& malformed) {
    malformed = false;
    if (!channel(Key(gid_Properties)).IsOk()) return nullptr;
    TWaveletStream stream;
    if (!ReadStream(channel, stream)) {
        malformed = true;
        return nullptr;
    }
    void* memory = krt::mem::Alloc(uint32_t(sizeof(CWaveletCodec)), krt::mem::POOL_DEFAULT);
    if (memory == nullptr) return nullptr;
    CWaveletCodec* codec = new (memory) CWaveletCodec();
    codec->stream = stream;
    codec->channelCount = stream.channels;
    codec->approximations = stream.approximations;
    codec->radix = stream.radix;
    codec->scale = TDecoder::Scale(stream.radix);
    return codec;
}

template <class Q, unsigned N>
void CWaveletCodec<Q, N>::GetFrame(TArray<void>& frame, const res::CResLock& channel, float t) const {
    if (N == 3) {
        VDL_ASSERT(krt::dbg::LIB_UNKNOWN, channel.DictKey(1).AsStrId(krt::HashString<krt::CHStrMgrNS>()) == gid_Data &&
                                              channel.DictKey(2).AsStrId(krt::HashString<krt::CHStrMgrNS>()) == gid_Offset);
    }
    const res::BinArray none;
    const res::BinArray data = channel.DictVal(1).AsBinArray(none);
    const res::BinArray slots = channel.DictVal(2).AsBinArray(none);
    // The arrays were checked when the codec was made; a lock on another
    // channel of another shape decodes nothing.
    if (frame.data == nullptr || data.mElemSize != 4 || data.mData != stream.data || slots.mElemSize != 2) return;
    using TValue = typename std::conditional<N == 3, GVec3<float>, numeric::TQuaternion<float>>::type;
    TValue* out = static_cast<TValue*>(frame.data);
    const uint32_t values = channelCount / N < slots.mCount ? channelCount / N : slots.mCount;
    auto slotOf = [&](uint32_t v) -> int32_t {
        int16_t slot;
        std::memcpy(&slot, static_cast<const uint8_t*>(slots.mData) + 2u * v, 2);
        return slot >= 0 && uint32_t(slot) < frame.length ? int32_t(slot) : -1;
    };
    // Even and odd samples of a pair, channel by channel. Built whole from its
    // components: a value stored component by component and then read back
    // whole stalls on the partial stores.
    auto sampleOf = [&](const float* samples, uint32_t v, bool odd) {
        const float* at = samples + 2 * v * N + (odd ? 1 : 0);
        if constexpr (N == 3) {
            return TValue(at[0], at[2], at[4]);
        } else {
            return TValue(at[0], at[2], at[4], at[6]);
        }
    };
    uint32_t i;
    float x;
    SplitPosition(t, i, x);
    // The pair number decoded is kept whole; `pair` keeps 31 bits of it.
    if (pair < 0 || i < uint32_t(pair) || i > uint32_t(pair) + 1) {
        pairKey = i & ~1u;
        pair = int32_t(pairKey & 0x7FFFFFFFu);
    }
    const float* current = Samples(pairKey);
    if (current == nullptr) return;
    const bool odd = i != uint32_t(pair);
    if (!(x > 0.0f)) {
        for (uint32_t v = 0; v < values; ++v) {
            const int32_t slot = slotOf(v);
            if (slot >= 0) StoreValue(out + slot, sampleOf(current, v, odd));
        }
    } else if (!odd) {
        for (uint32_t v = 0; v < values; ++v) {
            const int32_t slot = slotOf(v);
            if (slot >= 0) StoreValue(out + slot, BlendValue(sampleOf(current, v, false), sampleOf(current, v, true), x));
        }
    } else {
        // The odd sample blended with the next pair's even one. Where slots
        // repeat, each blend reads the slot back: the odd samples are stored
        // first and the blends made over what the slots hold.
        // A lock whose slot array is not the one checked may repeat slots.
        const bool repeat = stream.slotsRepeat || slots.mData != stream.slots;
        if (repeat) {
            for (uint32_t v = 0; v < values; ++v) {
                const int32_t slot = slotOf(v);
                if (slot >= 0) StoreValue(out + slot, sampleOf(current, v, true));
            }
        }
        pairKey = uint32_t(pair) + 2;
        pair = int32_t(pairKey & 0x7FFFFFFFu);
        // `current` stays valid: it was used last, so the next pair takes
        // another entry.
        const float* next = Samples(pairKey);
        if (repeat) {
            if (next == nullptr) return;
            for (uint32_t v = 0; v < values; ++v) {
                const int32_t slot = slotOf(v);
                if (slot >= 0) StoreValue(out + slot, BlendValue(LoadValue<TValue>(out + slot), sampleOf(next, v, false), x));
            }
            return;
        }
        for (uint32_t v = 0; v < values; ++v) {
            const int32_t slot = slotOf(v);
            if (slot < 0) continue;
            const TValue odd = sampleOf(current, v, true);
            StoreValue(out + slot, next != nullptr ? BlendValue(odd, sampleOf(next, v, false), x) : odd);
        }
    }
}

template class CWaveletCodec<int32_t, 3>;
template class CWaveletCodec<int16_t, 4>;

}  // namespace anm
}  // namespace vdl
