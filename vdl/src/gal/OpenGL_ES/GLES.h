// The OpenGL ES entry points of the graphics library: the table of the GL
// layer the host published (sal::gAEGLLayer). A missing layer or entry makes
// the call do nothing and answer 0.
#pragma once

#include "sal/display/iPhone/GLLayer.h"

namespace vdl {
namespace gal {
namespace GLES {

// The table that answers when no layer is published: every entry null.
const sal::TGLESFunctions& NoGL();

inline const sal::TGLESFunctions& GL() {
    const sal::IGLLayer* layer = sal::gAEGLLayer;
    return layer != nullptr ? layer->Functions() : NoGL();
}

// True when the context's extension string names `extension` as a whole word.
bool HasExtension(const char* extension);

// A call through `table`, fetched once for several calls; an entry the
// table lacks answers its type's default.
#define VDL_GL_ON(table, name, ...) \
    ((table).name != nullptr ? (table).name(__VA_ARGS__) : decltype((table).name(__VA_ARGS__))())

// The table is fetched once per call (a field of the layer).
#define VDL_GL(name, ...)                                                                                    \
    ([&](const ::vdl::sal::TGLESFunctions& vdlGLTable) { return VDL_GL_ON(vdlGLTable, name, __VA_ARGS__); }( \
        ::vdl::gal::GLES::GL()))

// OpenGL ES 1.1 values used here (checked against the GL headers by the tests).
enum : unsigned int {
    ES_ZERO = 0,
    ES_ONE = 1,
    ES_DEPTH_BUFFER_BIT = 0x0100,
    ES_STENCIL_BUFFER_BIT = 0x0400,
    ES_COLOR_BUFFER_BIT = 0x4000,
    ES_NEVER = 0x0200,
    ES_SRC_ALPHA = 0x0302,
    ES_ONE_MINUS_SRC_ALPHA = 0x0303,
    ES_DST_COLOR = 0x0306,
    ES_FRONT = 0x0404,
    ES_BACK = 0x0405,
    ES_FRONT_AND_BACK = 0x0408,
    ES_CULL_FACE = 0x0B44,
    ES_FOG = 0x0B60,
    ES_DEPTH_TEST = 0x0B71,
    ES_STENCIL_TEST = 0x0B90,
    ES_ALPHA_TEST = 0x0BC0,
    ES_BLEND = 0x0BE2,
    ES_SCISSOR_TEST = 0x0C11,
    ES_UNPACK_ALIGNMENT = 0x0CF5,
    ES_PACK_ALIGNMENT = 0x0D05,
    ES_TEXTURE_2D = 0x0DE1,
    ES_UNSIGNED_BYTE = 0x1401,
    ES_MODELVIEW = 0x1700,
    ES_PROJECTION = 0x1701,
    ES_RGB = 0x1907,
    ES_RGBA = 0x1908,
    ES_KEEP = 0x1E00,
    ES_REPLACE = 0x1E01,
    ES_INCR = 0x1E02,
    ES_DECR = 0x1E03,
    ES_INVERT = 0x150A,
    ES_NEAREST = 0x2600,
    ES_LINEAR = 0x2601,
    ES_TEXTURE_MAG_FILTER = 0x2800,
    ES_TEXTURE_MIN_FILTER = 0x2801,
    ES_TEXTURE_WRAP_S = 0x2802,
    ES_TEXTURE_WRAP_T = 0x2803,
    ES_REPEAT = 0x2901,
    ES_UNSIGNED_SHORT_4_4_4_4 = 0x8033,
    ES_CLAMP_TO_EDGE = 0x812F,
    ES_UNSIGNED_SHORT_5_6_5 = 0x8363,
    ES_LESS = 0x0201,
    ES_EQUAL = 0x0202,
    ES_LEQUAL = 0x0203,
    ES_CW = 0x0900,
    ES_CCW = 0x0901,
    ES_LIGHTING = 0x0B50,
    ES_NORMALIZE = 0x0BA1,
    ES_FOG_DENSITY = 0x0B62,
    ES_FOG_START = 0x0B63,
    ES_FOG_END = 0x0B64,
    ES_FOG_MODE = 0x0B65,
    ES_FOG_COLOR = 0x0B66,
    ES_EXP = 0x0800,
    ES_EXP2 = 0x0801,
    ES_TEXTURE = 0x1702,
    ES_EXTENSIONS = 0x1F03,
    ES_FLOAT = 0x1406,
    ES_ALPHA = 0x1906,
    ES_LUMINANCE = 0x1909,
    ES_LUMINANCE_ALPHA = 0x190A,
    ES_TRIANGLES = 0x0004,
    ES_UNSIGNED_SHORT = 0x1403,
    ES_TEXTURE_ENV = 0x2300,
    ES_TEXTURE_ENV_MODE = 0x2200,
    ES_TEXTURE_ENV_COLOR = 0x2201,
    ES_NEAREST_MIPMAP_NEAREST = 0x2700,
    ES_LINEAR_MIPMAP_LINEAR = 0x2703,
    ES_TEXTURE0 = 0x84C0,
    ES_TEXTURE1 = 0x84C1,
    ES_MAX_TEXTURE_UNITS = 0x84E2,
    ES_TEXTURE_FILTER_CONTROL = 0x8500,
    ES_TEXTURE_LOD_BIAS = 0x8501,
    ES_INCR_WRAP_OES = 0x8507,
    ES_DECR_WRAP_OES = 0x8508,
    ES_COMBINE = 0x8570,
    ES_COMBINE_RGB = 0x8571,
    ES_COMBINE_ALPHA = 0x8572,
    ES_RGB_SCALE = 0x8573,
    ES_ADD_SIGNED = 0x8574,
    ES_INTERPOLATE = 0x8575,
    ES_CONSTANT = 0x8576,
    ES_PRIMARY_COLOR = 0x8577,
    ES_PREVIOUS = 0x8578,
    ES_SOURCE0_RGB = 0x8580,
    ES_SOURCE0_ALPHA = 0x8588,
    ES_OPERAND0_RGB = 0x8590,
    ES_OPERAND0_ALPHA = 0x8598,
    ES_SUBTRACT = 0x84E7,
    ES_DOT3_RGB = 0x86AE,
    ES_ALPHA_SCALE = 0x0D1C,
    ES_MODULATE = 0x2100,
    ES_DECAL = 0x2101,
    ES_ADD = 0x0104,
    ES_SRC_COLOR = 0x0300,
    ES_ONE_MINUS_SRC_COLOR = 0x0301,
    ES_VERTEX_ARRAY = 0x8074,
    ES_NORMAL_ARRAY = 0x8075,
    ES_COLOR_ARRAY = 0x8076,
    ES_TEXTURE_COORD_ARRAY = 0x8078,
    ES_COMPRESSED_RGB_PVRTC_4BPPV1_IMG = 0x8C00,
    ES_COMPRESSED_RGB_PVRTC_2BPPV1_IMG = 0x8C01,
    ES_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG = 0x8C02,
    ES_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG = 0x8C03,
};

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
