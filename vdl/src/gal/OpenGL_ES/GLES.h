// The OpenGL ES entry points of the graphics library: the table of the GL
// layer the host published (sal::gAEGLLayer). A missing layer or entry makes
// the call do nothing and answer 0.
#pragma once

#include "sal/display/iPhone/GLLayer.h"

namespace vdl {
namespace gal {
namespace GLES {

const sal::TGLESFunctions& GL();

#define VDL_GL(name, ...)                                                                     \
    (::vdl::gal::GLES::GL().name != nullptr ? ::vdl::gal::GLES::GL().name(__VA_ARGS__)        \
                                            : decltype(::vdl::gal::GLES::GL().name(__VA_ARGS__))())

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
};

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
