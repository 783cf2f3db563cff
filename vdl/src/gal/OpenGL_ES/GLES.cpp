/*
 * Supplies the all-null table that VDL_GL falls back on, and the whole-word extension look-up.
 */
#include "gal/OpenGL_ES/GLES.h"

#include <cstring>

namespace vdl {
namespace gal {
namespace GLES {

const sal::TGLESFunctions& NoGL() {
    static const sal::TGLESFunctions sNone = {};
    return sNone;
}

bool HasExtension(const char* extension) {
    const unsigned char* raw = VDL_GL(GetString, ES_EXTENSIONS);
    if (raw == nullptr || extension == nullptr || *extension == '\0') return false;
    const char* list = reinterpret_cast<const char*>(raw);
    const size_t length = std::strlen(extension);
    // A hit inside a longer name is passed over and the search resumes one character on:
    // "GL_EXT_a" is refused in "GL_EXT_ab GL_EXT_a" at its first hit and accepted at its second.
    for (const char* at = std::strstr(list, extension); at != nullptr; at = std::strstr(at + 1, extension)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == '\0' || at[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace GLES
}  // namespace gal
}  // namespace vdl
