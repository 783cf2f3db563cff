// Typed values written under a key into a dictionary of an editable resource:
// how the game stores vectors, quaternions and matrices as resource data. The
// key is an identifier, the value a new node of the same resource; a value
// that cannot be added is dropped silently. Every writer does nothing on an
// empty reference. Test support: nothing in the game writes resources.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TQuaternion.h"
#include "res/EditResRef.h"

namespace vdl {
namespace GR4 {

using TResKey = krt::HashString<krt::CHStrMgrNS>;

// A new empty dictionary under `key`, for nesting; an empty reference when
// `ref` is empty or the pair cannot be added.
res::EditResRef AddKey(res::EditResRef& ref, const TResKey& key);
// The identifier "true" or "false".
void WriteBool(res::EditResRef& ref, const TResKey& key, bool value);
void WriteUInt32(res::EditResRef& ref, const TResKey& key, uint32_t value);
void WriteTReal(res::EditResRef& ref, const TResKey& key, float value);
// Arrays of reals: [x y z], [x y z w], quaternions [x y z w].
void WriteTVec3(res::EditResRef& ref, const TResKey& key, const GVec3<float>& value);
void WriteTVec4(res::EditResRef& ref, const TResKey& key, const GVec4<float>& value);
void WriteTQuat(res::EditResRef& ref, const TResKey& key, const numeric::TQuaternion<float>& value);
// Three arrays of four reals, row by row (rotation then translation column).
void WriteTMat3x4(res::EditResRef& ref, const TResKey& key, const GMat3x4<float>& value);

}  // namespace GR4
}  // namespace vdl
