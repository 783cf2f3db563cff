#include "anm/CWaveletCodec.h"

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

uint32_t TWaveletStream::Window(uint32_t start, uint64_t bit) const {
    const uint64_t word = uint64_t(start) + bit / 32;
    const uint32_t shift = uint32_t(bit % 32);
    const uint32_t high = Word(word) << shift;
    return shift == 0 ? high : high | (Word(word + 1) >> (32 - shift));
}

template <class Q>
uint32_t CWaveletDecoder<Q>::ReadSymbol(const TWaveletStream& stream, uint32_t start, uint64_t bit, int32_t& symbol) {
    const uint32_t w = stream.Window(start, bit);
    // Last entry whose first code is not above w (entries ascend, the first is 0).
    uint32_t low = 0, high = stream.huffEntries;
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
    const uint64_t index = uint64_t(base) + (length == 0 ? 0u : delta);
    symbol = 0;
    if (index < stream.huffCodes) {
        Q value;
        std::memcpy(&value, stream.huffCode + sizeof(Q) * index, sizeof(Q));
        symbol = int32_t(value);
    }
    return length;
}

template <class Q>
void CWaveletDecoder<Q>::DecodePair(const TWaveletStream& stream, uint32_t pair, dtl::svector<TChannelData>& states) {
    uint32_t p2 = 1;
    while (p2 < stream.samples && p2 < 0x80000000u) p2 <<= 1;
    uint32_t f = p2 / 2;
    uint32_t g = 0;
    for (uint32_t reach = 1; reach < stream.approximations; reach <<= 1) {
        g = 2 * g + ((pair & f) != 0 ? 1u : 0u);
        f /= 2;
    }
    const uint32_t b = stream.Word(g);
    const uint32_t c = stream.channels;
    if (states.size() != c) {
        states.destroyall();
        states.reserve(c);
        const TChannelData blank{0, 0, 0.0f, 0.0f, nullptr};
        for (uint32_t i = 0; i < c; ++i) states.push_back(blank);
    }
    const float scale = Scale(stream.radix);
    for (uint32_t i = 0; i < c; ++i) {
        TChannelData& state = states[i];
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
    TChannelData* active = c != 0 ? &states[0] : nullptr;
    auto constant = [&]() {
        for (TChannelData* s = active; s != nullptr; s = s->next) {
            s->even = s->odd = scale * float(int64_t(s->acc1) - s->acc0);
        }
    };
    auto decodePairNode = [&](uint32_t u) {
        if (u == 0) {
            constant();
            return;
        }
        uint64_t bit = 0;
        for (TChannelData* s = active; s != nullptr; s = s->next) {
            int32_t d = 0;
            bit += ReadSymbol(stream, u, bit, d);
            const int64_t v = int64_t(s->acc1) - s->acc0;
            s->even = scale * float(v - d);
            s->odd = scale * float(v + d);
        }
    };
    uint32_t u = stream.Word(b);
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
        TChannelData** link = &active;
        while (*link != nullptr) {
            TChannelData* s = *link;
            int32_t symbol = 0;
            bit += ReadSymbol(stream, u + 2, bit, symbol);
            // Accumulators wrap (a file can push them past 32 bits).
            int32_t& acc = h == 0 ? s->acc0 : s->acc1;
            acc = int32_t(uint32_t(acc) + uint32_t(symbol));
            if (symbol == 0) {
                const bool ends = (stream.Window(u + 2, bit) & 0x80000000u) != 0;
                ++bit;
                if (ends) {
                    s->even = s->odd = scale * float(int64_t(s->acc1) - s->acc0);
                    *link = s->next;
                    continue;
                }
            }
            link = &s->next;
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
    states.destroyall();
    pair = -1;
}

template <class Q, unsigned N>
void CWaveletCodec<Q, N>::OnEndPlay() {
    states.destroyall();
    pair = -1;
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
    for (uint32_t v = 0; v < s.channels / N; ++v) {
        int16_t slot;
        std::memcpy(&slot, static_cast<const uint8_t*>(slots.mData) + 2u * v, 2);
        if (slot < 0) return false;
    }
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
    auto sampleOf = [&](uint32_t v, bool odd) {
        TValue value;
        for (unsigned k = 0; k < N; ++k) {
            const auto& state = states[v * N + k];
            value[k] = odd ? state.odd : state.even;
        }
        return value;
    };
    uint32_t i;
    float x;
    SplitPosition(t, i, x);
    auto decode = [&](uint32_t k) {
        TDecoder::DecodePair(stream, k, states);
        pair = int32_t(k & 0x7FFFFFFFu);
    };
    if (pair < 0 || i < uint32_t(pair) || i > uint32_t(pair) + 1) decode(i & ~1u);
    if (states.size() != channelCount) return;
    const bool odd = i != uint32_t(pair);
    if (!(x > 0.0f)) {
        for (uint32_t v = 0; v < values; ++v) {
            const int32_t slot = slotOf(v);
            if (slot >= 0) StoreValue(out + slot, sampleOf(v, odd));
        }
    } else if (!odd) {
        for (uint32_t v = 0; v < values; ++v) {
            const int32_t slot = slotOf(v);
            if (slot >= 0) StoreValue(out + slot, BlendValue(sampleOf(v, false), sampleOf(v, true), x));
        }
    } else {
        for (uint32_t v = 0; v < values; ++v) {
            const int32_t slot = slotOf(v);
            if (slot >= 0) StoreValue(out + slot, sampleOf(v, true));
        }
        decode(uint32_t(pair) + 2);
        for (uint32_t v = 0; v < values; ++v) {
            const int32_t slot = slotOf(v);
            if (slot >= 0) StoreValue(out + slot, BlendValue(LoadValue<TValue>(out + slot), sampleOf(v, false), x));
        }
    }
}

template class CWaveletCodec<int32_t, 3>;
template class CWaveletCodec<int16_t, 4>;

}  // namespace anm
}  // namespace vdl
