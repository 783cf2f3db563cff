// Readers of counts and durations from data and settings that may come from
// the user's folder: a number is taken only when it is finite and not
// negative, and saturates at the largest value; anything else (a missing
// node, another kind of cell, a negative or non-finite number) gives the
// default. Besides: typed readers that refuse non-finite numbers, and file
// references held to the mounted content.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "res/resFileId.h"

namespace vdl {
namespace res {
class CResLock;
}
namespace GR4 {

// True when the path stays inside the mounted content: not empty, not
// absolute, no drive or scheme (':'), no ".." part.
bool IsSafeContentPath(const char* path);
// The same for the reference's path and name joined.
bool IsSafeContentReference(const resFileId& file);

// The file reference of the node when it stays inside the mounted content
// (no ".." part, not absolute); empty otherwise, without a report.
resFileId ReadContentReference(const res::CResLock& node);

// Truncated toward zero.
uint32_t ReadCount(const res::CResLock& node, uint32_t def);
float ReadNonNegativeReal(const res::CResLock& node, float def);
// The same rules for a number already read (settings): truncated, saturated.
uint32_t CountFromReal(double value, uint32_t def);
int32_t IntFromReal(double value, int32_t def);

// The file reference held by the node when it stays inside the mounted
// content; empty (with a report naming `what`) for a ".." part or an
// absolute path, empty without a report when the node holds no reference.
resFileId ReadContentFile(const res::CResLock& node, const char* what);

// The typed readers with non-finite values turned into the default.
float ReadFiniteReal(const res::CResLock& node, float def);
GVec3<float> ReadFiniteVec3(const res::CResLock& node, const GVec3<float>& def);
GVec4<float> ReadFiniteVec4(const res::CResLock& node, const GVec4<float>& def);

}  // namespace GR4
}  // namespace vdl
