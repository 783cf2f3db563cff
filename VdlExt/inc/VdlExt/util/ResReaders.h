// Typed readers of resource nodes for game data. Every reader takes a
// default and never fails: an empty lock (a missing node) gives the default,
// and a node of an unexpected kind gives the default or the fixed value
// stated beside the reader. Unlike CResLock's own reads, they accept the
// identifier "true" wherever a number is expected.
//
// Scalar rule (default d): unsigned and signed integers converted to float, a
// real as it is, the identifier "true" 1.0 and any other identifier 0.0,
// anything else d.
//
// Vector rule (N components, default d): an array of exactly N elements reads
// component i by the scalar rule with default d[i]; packed floats (a binary
// array of N 4-byte elements or of one 4N-byte element, or a float vector
// < ... > of N values) are taken as they stand; anything else gives d whole.
// Array elements and dictionary values that are references are followed
// once.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/strings/HashString.h"
#include "numeric/GMat3x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TQuaternion.h"
#include "res/resFileId.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace res {
class CResLock;
}

namespace GR4 {

using TResStrId = krt::HashString<krt::CHStrMgrNS>;

float ReadReal(const res::CResLock& lock, float def);
float ReadReal(const res::CResLock& lock);
// An identifier is true only when it is "true"; any other node is true when
// its 32 stored bits are not zero (for a real its bit pattern).
bool ReadBool(const res::CResLock& lock, bool def);
// Integers as their 32 bits (a negative number wraps); a real truncated and
// saturated into 0..4294967295; "true" 1, another identifier 0.
uint32_t ReadUint32(const res::CResLock& lock, uint32_t def);
// The identifier held by the node; the default for any other kind.
TResStrId ReadStrId(const res::CResLock& lock, const TResStrId& def);
// The file reference held by the node; the default for any other kind.
resFileId ReadResFileId(const res::CResLock& lock, const resFileId& def);

GVec2<float> ReadVec2(const res::CResLock& lock, const GVec2<float>& def);
GVec3<float> ReadVec3(const res::CResLock& lock, const GVec3<float>& def);
GVec4<float> ReadVec4(const res::CResLock& lock, const GVec4<float>& def);
// The vector rule on (x, y, z, w), then divided by its length; a missing node
// or a node of another form gives the default unchanged, not normalised.
numeric::TQuaternion<float> ReadQuat(const res::CResLock& lock, const numeric::TQuaternion<float>& def);
// An array of three rows (each read by ReadVec4 with the default's row), or
// 12 packed floats row by row; anything else gives the default.
GMat3x4<float> ReadMat3x4(const res::CResLock& lock, const GMat3x4<float>& def);
// x from "Width", y from "Length", z from "Height" of a dictionary (first
// matching entry, read by the scalar rule with default 1.0). An absent key
// gives 1.0, a node that is no dictionary (1, 1, 1); only a missing node
// gives the default.
GVec3<float> ReadBoxSize(const res::CResLock& lock, const GVec3<float>& def);
// Appends to `out` (never clears it): packed 12-byte elements as three
// floats each, or each element of an array read by ReadVec3 with default
// (0, 0, 0). Anything else appends nothing.
void ReadVec3Array(const res::CResLock& lock, dtl::vector<GVec3<float>>& out);

}  // namespace GR4
}  // namespace vdl
