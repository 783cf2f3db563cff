/*
 * Defines the identifiers the animation code uses as dictionary keys and names, such as the ones
 * CAnimRes looks up for length, frame rate and header.
 */
#include "anm/anmIds.h"

namespace vdl {
namespace anm {

// The quoted text makes the key, not the C++ name. Keep each spelling as it stands, including
// lower-case `duration` and `NumAproximations`: with another key CAnimRes would find no entry and,
// for the frame rate, fall back to 30.
TIdConst gid_Fov("Fov"), gid_AspectRatio("AspectRatio"), gid_Direction("Direction"), gid_Scene("Scene"),
    gid_Properties("Properties"), gid_Color("Color"), gid_Animcontroller("Animcontroller"),
    gid_duration("duration"), gid_framerate("framerate"), gid_Type("Type"), gid_Version("Version"),
    gid_QuantizedBits("QuantizedBits"), gid_QuantizedRadix("QuantizedRadix"),
    gid_FirstHuffmanLevel("FirstHuffmanLevel"), gid_HuffSize("HuffSize"), gid_HuffCode("HuffCode"),
    gid_CompressChannels("CompressChannels"), gid_RawFloatSample("RawFloatSample"),
    gid_RawFixedSample("RawFixedSample"), gid_WaveletSample("WaveletSample"), gid_Positions("Positions"),
    gid_BonePos("BonePos"), gid_Rotations("Rotations"), gid_BoneRot("BoneRot"), gid_Scales("Scales"),
    gid_SHr("SHr"), gid_SHg("SHg"), gid_SHb("SHb"), gid_AnmStatic("AnmStatic"), gid_AnmData("AnmData"),
    gid_NodeId("NodeId"), gid_AnmHeader("AnmHeader"), gid_TreeSize("TreeSize"), gid_ParentId("ParentId"),
    gid_Offset("Offset"), gid_Static("Static"), gid_NumAproximations("NumAproximations"), gid_Data("Data"),
    gid_Sinc("Sinc"), gid_AnmProperties("AnmProperties"), gid_float("float"), gid_Vec3ub("Vec3ub"),
    gid_Vec3f("Vec3f"), gid_Mat4x4f("Mat4x4f"), gid_Pose("Pose"), gid_Character("Character"),
    gid_Skeleton("Skeleton"), gid_Root("Root");

}  // namespace anm
}  // namespace vdl
