// Readers of counts and durations from data and settings that may come from
// the user's folder: a number is taken only when it is finite and not
// negative, and saturates at the largest value; anything else (a missing
// node, another kind of cell, a negative or non-finite number) gives the
// default.
#pragma once

#include <cstdint>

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

}  // namespace GR4
}  // namespace vdl
