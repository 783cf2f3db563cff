// Codecs of uncompressed channels: interpolated raw samples, constants and the
// identity codecs. Stateless: one shared instance per class. The channel
// dictionary holds "Data" at position 1 (elements of the stored type S) and
// the target slots at position 2 (signed 16-bit). Reads stay inside "Data"
// and writes inside the frame whatever the channel holds; the codec manager
// drops channels whose shape is wrong before they reach a codec.
#pragma once

#include <cstdint>
#include <cstring>

#include "anm/IAnimCodec.h"
#include "anm/TFrameOps.h"
#include "numeric/TFixedPoint.h"
#include "res/CResLock.h"

namespace vdl {
namespace anm {

using TFixedPos = GVec3<numeric::TFixedPoint<12u, int>>;
using TFixedRot = numeric::TQuaternion<numeric::TFixedPoint<14u, short>>;

template <class S, class O>
struct TSampleConvert {
    static O Convert(const S& s) { return s; }
};
template <>
struct TSampleConvert<TFixedPos, GVec3<float>> {
    static GVec3<float> Convert(const TFixedPos& s) { return GVec3<float>(s.x.ToFloat(), s.y.ToFloat(), s.z.ToFloat()); }
};
template <>
struct TSampleConvert<TFixedRot, numeric::TQuaternion<float>> {
    static numeric::TQuaternion<float> Convert(const TFixedRot& s) {
        return numeric::TQuaternion<float>(s.x.ToFloat(), s.y.ToFloat(), s.z.ToFloat(), s.w.ToFloat());
    }
};

// The two arrays a raw channel is read from; empty views when the entries do
// not have the element sizes the codec expects.
struct TRawChannel {
    res::BinArray data;
    res::BinArray slots;

    TRawChannel(const res::CResLock& channel, uint32_t elemSize) {
        const res::BinArray none;
        res::BinArray d = channel.DictVal(1).AsBinArray(none);
        res::BinArray s = channel.DictVal(2).AsBinArray(none);
        if (s.mElemSize == 2 && (d.mElemSize == elemSize || elemSize == 0)) {
            data = d;
            slots = s;
        }
    }
    // Slot i, or -1 for a slot that is negative or outside the frame.
    int32_t Slot(uint32_t i, uint32_t frameLength) const {
        int16_t slot;
        std::memcpy(&slot, static_cast<const uint8_t*>(slots.mData) + 2u * i, 2);
        return slot >= 0 && uint32_t(slot) < frameLength ? int32_t(slot) : -1;
    }
};

// Sample index and fraction of a position; negative and NaN give (0, 0).
inline void SplitPosition(float t, uint32_t& index, float& fraction) {
    if (!(t > 0.0f)) {
        index = 0;
        fraction = 0.0f;
        return;
    }
    if (t >= 4294967040.0f) t = 4294967040.0f;
    index = static_cast<uint32_t>(t);
    fraction = t - float(index);
}

template <class S, class O>
class CRawCodec : public IAnimCodec {
public:
    static IAnimCodec* Create() {
        static CRawCodec sShared;
        return &sShared;
    }
    void OnBeginPlay(unsigned int) override {}
    void OnEndPlay() override {}
    void Release() override {}
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float t) const override {
        const TRawChannel raw(channel, uint32_t(sizeof(S)));
        const uint32_t n = raw.slots.mCount;
        if (n == 0 || frame.data == nullptr) return;
        uint32_t k;
        float f;
        SplitPosition(t, k, f);
        const uint64_t samples = raw.data.mCount / n;
        if (samples == 0) return;
        if (k >= samples) {
            k = uint32_t(samples - 1);
            f = 0.0f;
        }
        if (k + 1 >= samples) f = 0.0f;
        const S* in = static_cast<const S*>(raw.data.mData);
        O* out = static_cast<O*>(frame.data);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t slot = raw.Slot(i, frame.length);
            if (slot < 0) continue;
            const O a = TSampleConvert<S, O>::Convert(LoadValue<S>(in + uint64_t(k) * n + i));
            if (f > 0.0f) {
                const O b = TSampleConvert<S, O>::Convert(LoadValue<S>(in + uint64_t(k + 1) * n + i));
                StoreValue(out + slot, BlendValue(a, b, f));
            } else {
                StoreValue(out + slot, a);
            }
        }
    }
};

template <class S, class O>
class CRawStaticCodec : public IAnimCodec {
public:
    static IAnimCodec* Create() {
        static CRawStaticCodec sShared;
        return &sShared;
    }
    void OnBeginPlay(unsigned int) override {}
    void OnEndPlay() override {}
    void Release() override {}
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float) const override {
        const TRawChannel raw(channel, uint32_t(sizeof(S)));
        if (frame.data == nullptr) return;
        const uint32_t n = raw.slots.mCount < raw.data.mCount ? raw.slots.mCount : raw.data.mCount;
        const S* in = static_cast<const S*>(raw.data.mData);
        O* out = static_cast<O*>(frame.data);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t slot = raw.Slot(i, frame.length);
            if (slot >= 0) StoreValue(out + slot, TSampleConvert<S, O>::Convert(LoadValue<S>(in + i)));
        }
    }
};

// Writes a neutral value into every target slot; "Data" is not read.
template <class O>
class CIdentityCodec : public IAnimCodec {
public:
    void OnBeginPlay(unsigned int) override {}
    void OnEndPlay() override {}
    void Release() override {}
    void GetFrame(TArray<void>& frame, const res::CResLock& channel, float) const override {
        const TRawChannel raw(channel, 0);
        if (frame.data == nullptr) return;
        O* out = static_cast<O*>(frame.data);
        for (uint32_t i = 0; i < raw.slots.mCount; ++i) {
            const int32_t slot = raw.Slot(i, frame.length);
            if (slot >= 0) StoreValue(out + slot, Neutral());
        }
    }
    virtual O Neutral() const = 0;
};

template <class T>
class CIdentityPosCodec : public CIdentityCodec<GVec3<T>> {
public:
    static IAnimCodec* Create() {
        static CIdentityPosCodec sShared;
        return &sShared;
    }
    GVec3<T> Neutral() const override { return GVec3<T>(); }
};

template <class T>
class CIdentityRotCodec : public CIdentityCodec<numeric::TQuaternion<T>> {
public:
    static IAnimCodec* Create() {
        static CIdentityRotCodec sShared;
        return &sShared;
    }
    numeric::TQuaternion<T> Neutral() const override { return numeric::TQuaternion<T>::Identity(); }
};

}  // namespace anm
}  // namespace vdl
