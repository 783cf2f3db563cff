// Value types shared by the animation library: array views over decoded
// frames, binding records, source and transition parameters, the root
// transform, and the group entries of bindable property tables. Main thread
// only, like the rest of the library.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {
namespace anm {

// View over `length` elements of `stride` bytes each.
template <class T>
struct TArray {
    T* data = nullptr;
    uint32_t length = 0;
    uint32_t stride = 0;
};

// One bound track: value `offset` of a decoded frame (or entry `offset` of a
// source table) goes to entry `entry` of the output table.
struct TBindAnim {
    uint32_t offset;
    uint32_t entry;
};

// One mixer binding: input entry `source` blends into output entry `entry`.
struct TBindMixer {
    uint32_t source;
    uint32_t entry;
    float weight;
};

// Position, rotation and scale of a root.
struct TTransform {
    GVec3<float> position;
    numeric::TQuaternion<float> rotation;
    GVec3<float> scale;

    static const TTransform& Identity();
};

// Row-major 3 x 3 rotation matrix of a unit quaternion.
void RotationRows(const numeric::TQuaternion<float>& q, float* rows);

// Adds one step of root motion to an accumulated one: rotation = rotation x
// t.rotation, position += M t.position, M = M R(t.rotation), with M (row-major
// 3 x 3) the matrix before the step. Neither is renormalised.
void AccumulateRoot(numeric::TQuaternion<float>& rotation, float* matrix, GVec3<float>& position,
                    const TTransform& t);

// Float to int32 milliseconds, truncated toward zero and saturated; NaN gives 0.
int32_t TruncateMs(float value);

}  // namespace anm

// Source parameters of a played animation.
struct anmSourceInfo {
    float start = 0.0f;  // fraction of the length, clamped to 0..1 when used
    float speed = 1.0f;  // negative plays backwards, 0 holds the clock
    bool loop = false;
    bool smooth = true;  // false rounds sample positions down
};

// Cross-fade parameters of a waiting animation.
struct anmTransitionInfo {
    float startAt = -1.0f;     // fraction of the playing animation; negative: at once
    float startWeight = 0.0f;  // weight of the incoming animation when its fade begins
    float fadeLength = 0.0f;   // fraction of the outgoing animation's length
};

// Group entries of a bindable table: each is followed by `count` entries.
struct anmPropsGroup {
    uint32_t count = 0;
};

struct anmPropHeader {
    uint32_t count = 0;
    void* node = nullptr;  // the scene graph's node; not read here
};

// A bone group: searched below the first node named `parent` when it is not
// empty. `weight` is the node's weight when the table is mixed.
struct anmBoneHeader {
    uint32_t count = 0;
    krt::HashString<krt::CHStrMgrNS> parent;
    float weight = 1.0f;
    void* node = nullptr;  // the scene graph's node; not read here
};

// Text forms of the value types the library registers as property types
// (vectors of floats, quaternions and matrices have theirs in the kernel's property types).
char* PropToStr(char* buffer, int size, const GVec3<unsigned char>& value);
char* PropToStr(char* buffer, int size, const anmPropsGroup& value);
char* PropToStr(char* buffer, int size, const anmPropHeader& value);
char* PropToStr(char* buffer, int size, const anmBoneHeader& value);

}  // namespace vdl
