// Per-type blends and the five table operations of the property registry.
// Bindings are checked against the frame and the tables they address: a
// binding outside them is skipped, so a malformed header can never make a
// copy read or write past a table.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "anm/anmTypes.h"
#include "krt/ptable/ptable.h"

namespace vdl {
namespace anm {

// (1 - t) a + t b per component, for any value type with scalar operators.
template <class T>
inline T BlendValue(const T& a, const T& b, float t) {
    return a * (1.0f - t) + b * t;
}
inline float BlendValue(const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; }
inline GVec3<float> BlendValue(const GVec3<float>& a, const GVec3<float>& b, float t) {
    const float s = 1.0f - t;
    return GVec3<float>(s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z);
}
inline GMat4x4<float> BlendValue(const GMat4x4<float>& a, const GMat4x4<float>& b, float t) {
    GMat4x4<float> r;
    const float s = 1.0f - t;
    for (unsigned int i = 0; i < 16; ++i) r.m[i] = s * a.m[i] + t * b.m[i];
    return r;
}
// Per byte: floor of the blend in float, negative values give 0.
inline GVec3<unsigned char> BlendValue(const GVec3<unsigned char>& a, const GVec3<unsigned char>& b,
                                       float t) {
    GVec3<unsigned char> r;
    const float s = 1.0f - t;
    for (unsigned int i = 0; i < 3; ++i) {
        const float v = std::floor(s * float(a[i]) + t * float(b[i]));
        r[i] = v <= 0.0f ? 0 : static_cast<unsigned char>(static_cast<uint32_t>(v) & 0xFFu);
    }
    return r;
}
// Normalised linear interpolation on the shorter arc (b negated when a.b < 0).
inline numeric::TQuaternion<float> BlendValue(const numeric::TQuaternion<float>& a,
                                              const numeric::TQuaternion<float>& b, float t) {
    const float s = 1.0f - t;
    const float u = numeric::Dot(a, b) < 0.0f ? -t : t;
    numeric::TQuaternion<float> r(s * a.x + u * b.x, s * a.y + u * b.y, s * a.z + u * b.z, s * a.w + u * b.w);
    const float len2 = ((r.x * r.x + r.y * r.y) + r.z * r.z) + r.w * r.w;
    const float inv = 1.0f / std::sqrt(len2);
    return r * inv;
}

template <class T>
inline T LoadValue(const void* at) {
    T value;
    std::memcpy(static_cast<void*>(&value), at, sizeof(T));
    return value;
}
template <class T>
inline void StoreValue(void* at, const T& value) {
    std::memcpy(at, static_cast<const void*>(&value), sizeof(T));
}

// The writable value of entry `index` (null when it stores none); flags it modified.
inline void* TargetOf(ptable& table, uint32_t index) {
    if (index >= table.size()) return nullptr;
    table.entry(index).mModified = 1;
    return table.get_value(index);
}
inline const void* SourceOf(const ptable& table, uint32_t index) {
    return index < table.size() ? table.get_value(index) : nullptr;
}

template <class T>
void CopyFrame(ptable& out, const TArray<const void>& frame, const TArray<const TBindAnim>& binds) {
    for (uint32_t i = 0; i < binds.length; ++i) {
        const TBindAnim& bind = binds.data[i];
        if (frame.data == nullptr || bind.offset >= frame.length || bind.entry >= out.size()) continue;
        void* target = TargetOf(out, bind.entry);
        if (target == nullptr) continue;
        std::memcpy(target, static_cast<const uint8_t*>(frame.data) + size_t(bind.offset) * sizeof(T), sizeof(T));
    }
}

template <class T>
void CopyBlendFrame(ptable& out, const TArray<const void>& frame, const TArray<const TBindAnim>& binds,
                    float weight) {
    for (uint32_t i = 0; i < binds.length; ++i) {
        const TBindAnim& bind = binds.data[i];
        if (frame.data == nullptr || bind.offset >= frame.length || bind.entry >= out.size()) continue;
        void* target = TargetOf(out, bind.entry);
        if (target == nullptr) continue;
        const T b = LoadValue<T>(static_cast<const uint8_t*>(frame.data) + size_t(bind.offset) * sizeof(T));
        StoreValue(target, BlendValue(LoadValue<T>(target), b, weight));
    }
}

template <class T>
void CopyTables(ptable& out, const ptable& source, const TArray<const TBindAnim>& binds) {
    for (uint32_t i = 0; i < binds.length; ++i) {
        const TBindAnim& bind = binds.data[i];
        const void* from = SourceOf(source, bind.offset);
        if (from == nullptr || bind.entry >= out.size()) continue;
        void* target = TargetOf(out, bind.entry);
        if (target != nullptr) std::memcpy(target, from, sizeof(T));
    }
}

template <class T>
void BlendTables(ptable& out, const ptable& input, const TArray<const TBindMixer>& binds) {
    for (uint32_t i = 0; i < binds.length; ++i) {
        const TBindMixer& bind = binds.data[i];
        const void* from = SourceOf(input, bind.source);
        if (from == nullptr || bind.entry >= out.size()) continue;
        void* target = TargetOf(out, bind.entry);
        if (target == nullptr) continue;
        if (bind.weight >= 1.0f) {
            std::memcpy(target, from, sizeof(T));
        } else {
            StoreValue(target, BlendValue(LoadValue<T>(target), LoadValue<T>(from), bind.weight));
        }
    }
}

// Blends by fade x weight, the factor clamped to [0, 1] so that heavy nodes
// never extrapolate.
template <class T>
void BlendTablesWithFade(ptable& out, const ptable& input, const TArray<const TBindMixer>& binds, float fade) {
    for (uint32_t i = 0; i < binds.length; ++i) {
        const TBindMixer& bind = binds.data[i];
        const void* from = SourceOf(input, bind.source);
        if (from == nullptr || bind.entry >= out.size()) continue;
        void* target = TargetOf(out, bind.entry);
        if (target == nullptr) continue;
        float factor = fade * bind.weight;
        factor = factor > 1.0f ? 1.0f : (factor > 0.0f ? factor : 0.0f);
        StoreValue(target, BlendValue(LoadValue<T>(target), LoadValue<T>(from), factor));
    }
}

}  // namespace anm
}  // namespace vdl
