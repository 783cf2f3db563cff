#include "VdlExt/util/ResReaders.h"

#include <cmath>
#include <cstring>

#include "gui/GuiConvert.h"
#include "krt/strings/StaticHashString.h"
#include "res/CRes.h"
#include "res/CResData.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

krt::StaticHashString<krt::CHStrMgrNS> sReaderTrue("true");
krt::StaticHashString<krt::CHStrMgrNS> sReaderWidth("Width");
krt::StaticHashString<krt::CHStrMgrNS> sReaderLength("Length");
krt::StaticHashString<krt::CHStrMgrNS> sReaderHeight("Height");

bool IsScalar(const res::CResData* cell) { return cell->Code() <= 2 && cell->Count() == 0; }

bool IsId(const res::CResLock& lock, const TResStrId& id) {
    return lock.Type() == res::eId && lock.AsStrId(TResStrId()) == id;
}

float ScalarRule(const res::CResLock& lock, float def) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return def;
    if (IsScalar(cell)) return lock.AsFloat(def);
    if (cell->Type() == res::eId) return IsId(lock, sReaderTrue) ? 1.0f : 0.0f;
    return def;
}

// The floats of a packed node holding exactly `n` of them: a binary array of
// n 4-byte elements or of one 4n-byte element, or a float vector of n values.
// Null when the node has another shape.
const uint8_t* PackedFloats(const res::CResLock& lock, uint32_t n) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return nullptr;
    bool fits = false;
    if (cell->IsTypedArray()) {
        fits = (cell->Aux() == 4 && cell->Count() == n) || (cell->Aux() == 4 * n && cell->Count() == 1);
    } else if (cell->Type() == res::eFloat) {
        fits = cell->Count() == n;
    }
    return fits ? lock.GetRes()->GetDataItem(cell->mValue) : nullptr;
}

// The vector rule into `values`, preset with the default; false leaves the
// default whole.
bool VectorRule(const res::CResLock& lock, float* values, uint32_t n) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return false;
    if (cell->IsPlainArray()) {
        if (cell->Count() != n) return false;
        for (uint32_t i = 0; i < n; ++i) values[i] = ScalarRule(lock[i], values[i]);
        return true;
    }
    const uint8_t* packed = PackedFloats(lock, n);
    if (packed == nullptr) return false;
    std::memcpy(values, packed, sizeof(float) * n);
    return true;
}

}  // namespace

float ReadReal(const res::CResLock& lock, float def) { return ScalarRule(lock, def); }

float ReadReal(const res::CResLock& lock) { return ScalarRule(lock, 0.0f); }

bool ReadBool(const res::CResLock& lock, bool def) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return def;
    if (cell->Type() == res::eId) return IsId(lock, sReaderTrue);
    return cell->mValue != 0;
}

uint32_t ReadUint32(const res::CResLock& lock, uint32_t def) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return def;
    if (IsScalar(cell)) {
        if (cell->Type() != res::eFloat) return cell->mValue;
        return gui::SaturateToUnsigned(lock.AsFloat(0.0f));
    }
    if (cell->Type() == res::eId) return IsId(lock, sReaderTrue) ? 1u : 0u;
    return def;
}

TResStrId ReadStrId(const res::CResLock& lock, const TResStrId& def) {
    return lock.Type() == res::eId ? lock.AsStrId(def) : def;
}

resFileId ReadResFileId(const res::CResLock& lock, const resFileId& def) {
    return lock.Type() == res::eFile ? lock.Val<resFileId>(def) : def;
}

GVec2<float> ReadVec2(const res::CResLock& lock, const GVec2<float>& def) {
    float values[2] = {def.x, def.y};
    return VectorRule(lock, values, 2) ? GVec2<float>(values[0], values[1]) : def;
}

GVec3<float> ReadVec3(const res::CResLock& lock, const GVec3<float>& def) {
    float values[3] = {def.x, def.y, def.z};
    return VectorRule(lock, values, 3) ? GVec3<float>(values[0], values[1], values[2]) : def;
}

GVec4<float> ReadVec4(const res::CResLock& lock, const GVec4<float>& def) {
    float values[4] = {def.x, def.y, def.z, def.w};
    return VectorRule(lock, values, 4) ? GVec4<float>(values[0], values[1], values[2], values[3]) : def;
}

numeric::TQuaternion<float> ReadQuat(const res::CResLock& lock, const numeric::TQuaternion<float>& def) {
    float values[4] = {def.x, def.y, def.z, def.w};
    if (!VectorRule(lock, values, 4)) return def;
    const float length =
        std::sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3]);
    // A zero or non-finite quaternion has no direction: keep the default
    // rather than hand out NaN components.
    if (!(length > 0.0f) || !std::isfinite(length)) return def;
    return numeric::TQuaternion<float>(values[0] / length, values[1] / length, values[2] / length,
                                       values[3] / length);
}

GMat3x4<float> ReadMat3x4(const res::CResLock& lock, const GMat3x4<float>& def) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return def;
    GMat3x4<float> result = def;
    if (cell->IsPlainArray()) {
        if (cell->Count() != 3) return def;
        for (uint32_t row = 0; row < 3; ++row) {
            const GVec4<float> defRow(def.m[4 * row], def.m[4 * row + 1], def.m[4 * row + 2], def.m[4 * row + 3]);
            const GVec4<float> value = ReadVec4(lock[row], defRow);
            for (uint32_t col = 0; col < 4; ++col) result.m[4 * row + col] = value[col];
        }
        return result;
    }
    const uint8_t* packed = PackedFloats(lock, 12);
    if (packed == nullptr) return def;
    std::memcpy(result.m, packed, sizeof(result.m));
    return result;
}

GVec3<float> ReadBoxSize(const res::CResLock& lock, const GVec3<float>& def) {
    if (!lock.IsOk()) return def;
    const TResStrId* keys[3] = {&sReaderWidth, &sReaderLength, &sReaderHeight};
    GVec3<float> result(1.0f, 1.0f, 1.0f);
    if (lock.Type() != res::eDict) return result;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        for (uint32_t entry = 0; entry < lock.Size(); ++entry) {
            if (IsId(lock.DictKey(entry), *keys[axis])) {
                result[axis] = ScalarRule(lock.DictVal(entry), 1.0f);
                break;
            }
        }
    }
    return result;
}

void ReadVec3Array(const res::CResLock& lock, dtl::vector<GVec3<float>>& out) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr) return;
    if (cell->IsTypedArray()) {
        if (cell->Aux() != 12) return;
        const uint8_t* item = lock.GetRes()->GetDataItem(cell->mValue);
        if (item == nullptr) return;
        for (uint32_t i = 0; i < cell->Count(); ++i) {
            GVec3<float> value;
            std::memcpy(&value, item + 12u * i, sizeof(value));
            if (out.push_back(value) == nullptr) return;
        }
        return;
    }
    if (cell->IsPlainArray()) {
        for (uint32_t i = 0; i < cell->Count(); ++i) {
            if (out.push_back(ReadVec3(lock[i], GVec3<float>())) == nullptr) return;
        }
    }
}

}  // namespace GR4
}  // namespace vdl
