// The CSceneParser fields that only its tests read.
#pragma once

#include "parser/CSceneParser.h"

namespace vdl {
namespace GR4 {

struct CSceneParserProbe {
    explicit CSceneParserProbe(const CSceneParser& object) : mObject(object) {}
    int32_t GetStep() const { return mObject.mStep; }

    const CSceneParser& mObject;
};

}  // namespace GR4
}  // namespace vdl
