#include "gal/OpenGL_ES/GLES.h"

namespace vdl {
namespace gal {
namespace GLES {

const sal::TGLESFunctions& GL() {
    static const sal::TGLESFunctions sNone = {};
    return sal::gAEGLLayer != nullptr ? sal::gAEGLLayer->Functions() : sNone;
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
