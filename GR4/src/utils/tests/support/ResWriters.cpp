/*
 * Builds values as nodes of the resource that owns the target dictionary, then attaches them under
 * a key. Arrays are filled while detached and attached last, so one that fails part way never
 * appears half written. Vectors and quaternions share one path for flat arrays of reals, the
 * matrix nests three such arrays in an outer one, and scalars go straight into the pair.
 */
#include "utils/tests/support/ResWriters.h"

#include "res/EditRes.h"

namespace vdl {
namespace GR4 {

namespace {

// A detached array of `count` reals, or an empty reference.
res::EditResRef RealArray(res::EditRes& resource, const float* values, uint32_t count) {
    res::EditResRef array = resource.Create(res::Array());
    if (array.IsNull()) return array;
    for (uint32_t i = 0; i < count; ++i) {
        // One refused element gives up the whole array; the caller sees an empty reference and
        // attaches nothing.
        if (!array.Add(values[i]).mAdded) return res::EditResRef();
    }
    return array;
}

void WriteReals(res::EditResRef& ref, const TResKey& key, const float* values, uint32_t count) {
    if (ref.IsNull()) return;
    const res::EditResRef array = RealArray(*ref.GetRes(), values, count);
    if (!array.IsNull()) ref.AddPair(key, array);
}

}  // namespace

res::EditResRef AddKey(res::EditResRef& ref, const TResKey& key) {
    if (ref.IsNull()) return res::EditResRef();
    const res::EditResRef dictionary = ref.GetRes()->Create(res::Dict());
    // On a taken key the new dictionary stays detached. Returning it would let the caller fill a
    // node that never reaches the tree.
    if (dictionary.IsNull() || !ref.AddPair(key, dictionary).mAdded) return res::EditResRef();
    return dictionary;
}

void WriteBool(res::EditResRef& ref, const TResKey& key, bool value) {
    // The value is a TResKey, not a C++ bool, so the tree holds an identifier.
    ref.AddPair(key, TResKey(value ? "true" : "false"));
}

void WriteUInt32(res::EditResRef& ref, const TResKey& key, uint32_t value) { ref.AddPair(key, value); }

void WriteTReal(res::EditResRef& ref, const TResKey& key, float value) { ref.AddPair(key, value); }

void WriteTVec3(res::EditResRef& ref, const TResKey& key, const GVec3<float>& value) {
    const float values[] = {value.x, value.y, value.z};
    WriteReals(ref, key, values, 3);
}

void WriteTVec4(res::EditResRef& ref, const TResKey& key, const GVec4<float>& value) {
    const float values[] = {value.x, value.y, value.z, value.w};
    WriteReals(ref, key, values, 4);
}

void WriteTQuat(res::EditResRef& ref, const TResKey& key, const numeric::TQuaternion<float>& value) {
    const float values[] = {value.x, value.y, value.z, value.w};
    WriteReals(ref, key, values, 4);
}

void WriteTMat3x4(res::EditResRef& ref, const TResKey& key, const GMat3x4<float>& value) {
    if (ref.IsNull()) return;
    res::EditRes& resource = *ref.GetRes();
    res::EditResRef rows = resource.Create(res::Array());
    if (rows.IsNull()) return;
    for (uint32_t row = 0; row < 3; ++row) {
        // The matrix is read as twelve reals in row order: row 2 starts at m[8] and takes m[8] to
        // m[11].
        const res::EditResRef cells = RealArray(resource, &value.m[4 * row], 4);
        if (cells.IsNull() || !rows.Add(cells)) return;
    }
    ref.AddPair(key, rows);
}

}  // namespace GR4
}  // namespace vdl
