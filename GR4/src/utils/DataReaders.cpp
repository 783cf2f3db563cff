/*
 * Turns values from resource nodes and settings into ones the caller can use directly, replacing
 * bad input with a default or an empty reference. File references all end in one textual path
 * check, which never touches the file system. Numbers are read through the typed readers and then
 * tested for finiteness, and counts are also converted with saturation. The functions share no
 * state, so they can be called in any order.
 */
#include "utils/DataReaders.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "VdlExt/util/ResReaders.h"
#include "gui/GuiConvert.h"
#include "krt/dbg/Notify.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

bool IsSafeContentPath(const char* path) {
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || path[0] == '\\') {
        return false;
    }
    if (std::strchr(path, ':') != nullptr) {
        return false;
    }
    const char* part = path;
    while (true) {
        const char* end = part;
        while (*end != '\0' && *end != '/' && *end != '\\') {
            ++end;
        }
        // Only a part of exactly two dots is refused: "a/../b" fails, while "a..b" and "..." pass.
        // Testing before the end-of-string return also catches a trailing "..".
        if (end - part == 2 && part[0] == '.' && part[1] == '.') {
            return false;
        }
        if (*end == '\0') {
            return true;
        }
        part = end + 1;
    }
}

bool IsSafeContentReference(const resFileId& file) {
    // Joined before checking, because a ".." part could form across the seam, as with "a/." and
    // "./b".
    std::string path = file.mPath.GetText();
    path += file.mName.GetText();
    return IsSafeContentPath(path.c_str());
}

resFileId ReadContentReference(const res::CResLock& node) {
    if (node.Type() != res::eFile) {
        return resFileId();
    }
    const resFileId file = node.AsFile(resFileId());
    return !file.IsEmpty() && IsSafeContentReference(file) ? file : resFileId();
}

uint32_t CountFromReal(double value, uint32_t def) {
    // The sign is tested before truncation, so -0.5 gives the default, not 0.
    return std::isfinite(value) && value >= 0.0 ? gui::SaturateToUnsigned(value) : def;
}

int32_t IntFromReal(double value, int32_t def) { return std::isfinite(value) ? gui::SaturateToInt(value) : def; }

uint32_t ReadCount(const res::CResLock& node, uint32_t def) {
    if (!node.IsOk()) {
        return def;
    }
    // NaN marks a failed read, so `def` never passes through float, which would turn 16777217 into
    // 16777216.
    return CountFromReal(double(ReadReal(node, std::numeric_limits<float>::quiet_NaN())), def);
}

float ReadNonNegativeReal(const res::CResLock& node, float def) {
    const float value = ReadReal(node, def);
    return std::isfinite(value) && value >= 0.0f ? value : def;
}

float ReadFiniteReal(const res::CResLock& node, float def) {
    const float value = ReadReal(node, def);
    return std::isfinite(value) ? value : def;
}

GVec3<float> ReadFiniteVec3(const res::CResLock& node, const GVec3<float>& def) {
    const GVec3<float> value = ReadVec3(node, def);
    // One bad component rejects the whole vector; components are never mixed with the default's.
    const bool finite = std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
    return finite ? value : def;
}

GVec4<float> ReadFiniteVec4(const res::CResLock& node, const GVec4<float>& def) {
    const GVec4<float> value = ReadVec4(node, def);
    const bool finite = std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z) &&
                        std::isfinite(value.w);
    return finite ? value : def;
}

resFileId ReadContentFile(const res::CResLock& node, const char* what) {
    if (node.Type() != res::eFile) {
        return resFileId();
    }
    const resFileId file = node.AsFile(resFileId());
    if (!IsSafeContentPath(file.GetFullNameNoCopy())) {
        VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST, "level file: the %s reference \"%s\" leaves the content; ignored",
                   what, file.GetFullNameNoCopy());
        return resFileId();
    }
    return file;
}

}  // namespace GR4
}  // namespace vdl
