#include "GR4/utils/DataReaders.h"

#include <cmath>
#include <limits>

#include "GR4/factory/CEntityFactory.h"
#include "VdlExt/util/ResReaders.h"
#include "gui/GuiConvert.h"
#include "krt/dbg/Notify.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

resFileId ReadContentReference(const res::CResLock& node) {
    if (node.Type() != res::eFile) {
        return resFileId();
    }
    const resFileId file = node.AsFile(resFileId());
    return !file.IsEmpty() && CEntityFactory::IsSafeReference(file) ? file : resFileId();
}

uint32_t CountFromReal(double value, uint32_t def) {
    return std::isfinite(value) && value >= 0.0 ? gui::SaturateToUnsigned(value) : def;
}

int32_t IntFromReal(double value, int32_t def) { return std::isfinite(value) ? gui::SaturateToInt(value) : def; }

uint32_t ReadCount(const res::CResLock& node, uint32_t def) {
    if (!node.IsOk()) {
        return def;
    }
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
    if (!CEntityFactory::IsSafeReference(file.GetFullNameNoCopy())) {
        VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST, "level file: the %s reference \"%s\" leaves the content; ignored",
                   what, file.GetFullNameNoCopy());
        return resFileId();
    }
    return file;
}

}  // namespace GR4
}  // namespace vdl
