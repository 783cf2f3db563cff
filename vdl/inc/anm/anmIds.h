// The animation library's identifier constants (interned, case-insensitive).
#pragma once

#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace anm {

using TIdConst = krt::StaticHashString<krt::CHStrMgrNS>;

extern TIdConst gid_Fov, gid_AspectRatio, gid_Direction, gid_Scene, gid_Properties, gid_Color,
    gid_Animcontroller, gid_duration, gid_framerate, gid_Type, gid_Version, gid_QuantizedBits,
    gid_QuantizedRadix, gid_FirstHuffmanLevel, gid_HuffSize, gid_HuffCode, gid_CompressChannels,
    gid_RawFloatSample, gid_RawFixedSample, gid_WaveletSample, gid_Positions, gid_BonePos,
    gid_Rotations, gid_BoneRot, gid_Scales, gid_SHr, gid_SHg, gid_SHb, gid_AnmStatic, gid_AnmData,
    gid_NodeId, gid_AnmHeader, gid_TreeSize, gid_ParentId, gid_Offset, gid_Static,
    gid_NumAproximations, gid_Data, gid_Sinc, gid_AnmProperties, gid_float, gid_Vec3ub, gid_Vec3f,
    gid_Mat4x4f, gid_Pose, gid_Character, gid_Skeleton, gid_Root;

// The identifier as a lookup key (resource lookups take the plain handle).
inline const krt::HashString<krt::CHStrMgrNS>& Key(const TIdConst& id) { return id; }

}  // namespace anm
}  // namespace vdl
