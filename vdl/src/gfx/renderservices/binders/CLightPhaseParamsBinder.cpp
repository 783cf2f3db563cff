/*
 * Writes the lights chosen for a group of objects into the shader parameters of their materials.
 * For each shader it keeps a record of where the light parameters are, looked up once, and refills
 * the record's values on each request. The base class asks for the record and copies its entries
 * into the materials.
 */
#include "gfx/CLightPhaseParamsBinder.h"

#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnLight.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gfx {

const char* const CLightPhaseParamsBinder::kDirNames[4] = {"LightDir0", "LightDir1", "LightDir2", "LightDir3"};
const char* const CLightPhaseParamsBinder::kPosNames[4] = {"LightPos0", "LightPos1", "LightPos2", "LightPos3"};
const char* const CLightPhaseParamsBinder::kColorNames[4] = {"LightColor0", "LightColor1", "LightColor2",
                                                              "LightColor3"};

void CLightPhaseParamsBinder::Update(const CLightPhase::CGroup& group) {
    // The context carries only a pointer to the group, which has to stay alive until _Update
    // returns.
    _Update(group.mObjects, dtl::any_ptr(const_cast<CLightPhase::CGroup*>(&group)));
}

const CShaderBinder* CLightPhaseParamsBinder::_GetBinder(const gal::CShaderInstance& instance,
                                                          const dtl::any_ptr& context) {
    CBinder* found = _RecordFor(mBinders, instance);
    if (found == nullptr) return nullptr;
    CBinder& record = *found;
    if (!record.mInitialised) {
        for (int k = 0; k < 2; ++k) {
            record.mDirParams[k] = _ParamIndex(instance, PropDefOf<GVec3<float>>(TName(kDirNames[k])));
            record.mPosParams[k] = _ParamIndex(instance, PropDefOf<GVec3<float>>(TName(kPosNames[k])));
            record.mColorParams[k] = _ParamIndex(instance, PropDefOf<gal::TColor>(TName(kColorNames[k])));
            record.mValid = record.mValid || record.mDirParams[k] != -1 || record.mPosParams[k] != -1 ||
                            record.mColorParams[k] != -1;
        }
        record.mInitialised = true;
    }
    // A shader with no light parameters still gets its record. Having no entries, it changes
    // nothing, and the base class can cache it.
    if (!record.mValid) return &record;

    record.mCount = 0;
    const CLightPhase::CGroup* group = context.get<CLightPhase::CGroup>();
    if (group == nullptr) return &record;
    int directional = 0;
    int positional = 0;
    // Lights after the second are ignored. A null or non-light frame leaves its slot unbound.
    for (size_t k = 0; k < 2 && k < group->mLights.size(); ++k) {
        const CScnFrame* frame = group->mLights[k];
        if (frame == nullptr || frame->GetType() != CScnFrame::eLight) continue;
        const auto* light = static_cast<const CScnLight*>(frame);
        int param = -1;
        if (light->mLightType == CScnLight::eDirectional) {
            // Directions and positions are numbered per kind, colours by place in the group. A
            // point light followed by a directional one fills LightPos0 with LightColor0, then
            // LightDir0 with LightColor1.
            record.mVectors[k] = light->mDirection;
            param = record.mDirParams[directional++];
        } else {
            // A light's node is a root: its cached global is the world
            // transform, refreshed by the read when stale.
            record.mVectors[k] = light->GetNode() != nullptr ? light->GetNode()->GetGlobal().pos : GVec3<float>();
            param = record.mPosParams[positional++];
        }
        // Entries keep addresses, so the values are stored in the record and not in locals.
        if (param != -1) record.Add(param, &record.mVectors[k]);
        record.mColors[k] = light->mDiffuse;
        if (record.mColorParams[k] != -1) record.Add(record.mColorParams[k], &record.mColors[k]);
    }
    return &record;
}

}  // namespace gfx
}  // namespace vdl
