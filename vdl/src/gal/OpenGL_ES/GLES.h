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
    GL_ZERO = 0,
    GL_ONE = 1,
    GL_DEPTH_BUFFER_BIT = 0x0100,
    GL_STENCIL_BUFFER_BIT = 0x0400,
    GL_COLOR_BUFFER_BIT = 0x4000,
    GL_NEVER = 0x0200,
    GL_SRC_ALPHA = 0x0302,
    GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    GL_DST_COLOR = 0x0306,
    GL_FRONT = 0x0404,
    GL_BACK = 0x0405,
    GL_FRONT_AND_BACK = 0x0408,
    GL_CULL_FACE = 0x0B44,
    GL_FOG = 0x0B60,
    GL_DEPTH_TEST = 0x0B71,
    GL_STENCIL_TEST = 0x0B90,
    GL_ALPHA_TEST = 0x0BC0,
    GL_BLEND = 0x0BE2,
    GL_SCISSOR_TEST = 0x0C11,
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_TEXTURE_2D = 0x0DE1,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_MODELVIEW = 0x1700,
    GL_PROJECTION = 0x1701,
    GL_RGB = 0x1907,
    GL_RGBA = 0x1908,
    GL_KEEP = 0x1E00,
    GL_REPLACE = 0x1E01,
    GL_INCR = 0x1E02,
    GL_DECR = 0x1E03,
    GL_INVERT = 0x150A,
    GL_NEAREST = 0x2600,
    GL_LINEAR = 0x2601,
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_TEXTURE_WRAP_S = 0x2802,
    GL_TEXTURE_WRAP_T = 0x2803,
    GL_REPEAT = 0x2901,
    GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033,
    GL_CLAMP_TO_EDGE = 0x812F,
    GL_UNSIGNED_SHORT_5_6_5 = 0x8363,
};

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
