/*
 * Turns the level file's "fog" into parameters and an on flag, which Apply writes to the scene
 * drawer; Read alone changes nothing on screen.
 */
#include "level/CLevelFog.h"

#include "core/CGameEngine.h"
#include "level/CLevel.h"
#include "krt/ptable/CPropTable.h"
#include "res/CResLock.h"
#include "utils/DataReaders.h"

namespace vdl {
namespace GR4 {

namespace {

template <class T>
void SetParam(CPropTable& params, const char* key, const T& value) {
    // Looked up by name and type together; a drawer without such a property is left alone.
    const uint32_t index = params.Find(CLevel::TStr(key), CPropTypeBuilder<T>::Type());
    if (index != CPropTable::INVALID_PROPERTY) {
        params.SetValue(index, value);
    }
}

}  // namespace

void CLevelFog::Read(const res::CResLock& level) {
    const res::CResLock fog = level(CLevel::TStr("fog"));
    if (fog.Type() != res::eDict) {
        return;
    }
    mPresent = true;
    mParams.mMode = 1;
    mParams.mStart = ReadFiniteReal(fog(CLevel::TStr("start")), 0.6f);
    mParams.mEnd = ReadFiniteReal(fog(CLevel::TStr("end")), 1.0f);
    mParams.mDensity = ReadFiniteReal(fog(CLevel::TStr("density")), 0.03f);
    const GVec4<float> colour =
        ReadFiniteVec4(fog(CLevel::TStr("color")), GVec4<float>(128.0f, 255.0f, 128.0f, 255.0f));
    // About 1/255: file colours run from 0 to 255, the drawer's from 0 to 1, so the default red
    // 128 becomes about 0.502.
    const float scale = 0.003921569f;
    mParams.mColor[0] = colour.x * scale;
    mParams.mColor[1] = colour.y * scale;
    mParams.mColor[2] = colour.z * scale;
    mParams.mColor[3] = colour.w * scale;
}

void CLevelFog::Apply() const {
    if (mEngine == nullptr) {
        return;
    }
    CPropTable params = mEngine->mSceneDrawer.GetParams();
    // Written without fog too, so that an earlier "on" does not stay.
    SetParam(params, "FogEnabled", mPresent);
    SetParam(params, "FogParams", mParams);
}

}  // namespace GR4
}  // namespace vdl
