// CPU skinning of vertex positions by up to four bones per vertex.
//
// For each of `count` vertices: a duplicate-list entry other than 0xFFFF
// copies the output of that (earlier) vertex; otherwise the position is
// transformed by the 3x4 matrix of each bone in use (the translation first,
// then each product added in order, no fused multiply-add) and blended:
// w1 == 0: T0; w2 == 0: T1 + (T0 - T1) * w0; else ((T0 w0 + T1 w1) + T2 w2),
// plus T3 w3 when w3 != 0. A weight is zero only when all its bits are (+0.0).
// Bone indices (4 bytes), weights (4 floats) and positions (3 floats) advance
// by `stride` bytes; the output is packed, 12 bytes per vertex.
// Denormals are flushed to zero during the call; the caller's floating-point
// mode is restored on return.
#pragma once

#include <cstdint>

#include "numeric/GMat3x4.h"
#include "numeric/GVec4.h"

void SkinVertexPositions(const vdl::GVec4<unsigned char>* boneIndices, const vdl::GVec4<float>* weights,
                         uint32_t count, float* output, const float* positions,
                         const vdl::GMat3x4<float>* boneMatrices, const uint16_t* duplicates, uint32_t stride);
