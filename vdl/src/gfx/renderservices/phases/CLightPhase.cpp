#include "gfx/CLightPhase.h"

#include <algorithm>

#include "gfx/CScnLight.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"

namespace vdl {
namespace gfx {

CLightPhase::CGroup& CLightPhase::CResult::Push() {
    if (mCount == mGroups.size()) mGroups.emplace_back();
    CGroup& group = mGroups[mCount++];
    group.mLights.clear();
    group.mObjects.clear();
    return group;
}

const CScnFrame* CLightPhase::FrameAt(const dtl::TBaseStrideIterator& range, uint32_t i) {
    if (const CScnFrame* const* frame = range.at<const CScnFrame*>(i)) return *frame;
    if (CScnFrame* const* frame = range.at<CScnFrame*>(i)) return *frame;
    if (CScnObj* const* object = range.at<CScnObj*>(i)) return *object;
    if (const CScnObj* const* object = range.at<const CScnObj*>(i)) return *object;
    if (CScnLight* const* light = range.at<CScnLight*>(i)) return *light;
    if (const CScnLight* const* light = range.at<const CScnLight*>(i)) return *light;
    return nullptr;
}

bool CLightPhase::Weigh(const CScnLight& light, const GVec3<float>& centre, float& weight) {
    switch (light.mLightType) {
        case CScnLight::eDirectional:
            weight = kDirectionalWeight;
            return true;
        case CScnLight::ePoint: {
            if (light.GetSpatialItem() == nullptr) return false;
            const float d = Length(centre - GetSphere(*light.GetSpatialItem()).mCenter);
            if (!(d < light.mRangeMax)) return false;  // NaN is out of reach too
            weight = d < light.mRangeBase ? 1.0f : 1.0f - d / light.mRangeMax;
            return true;
        }
        default:
            return false;
    }
}

namespace {

bool IsObjectFrame(const CScnFrame* frame) { return frame != nullptr && frame->GetType() == CScnFrame::eObject; }

}  // namespace

void CLightPhase::Execute(unsigned maxLights, const dtl::TBaseStrideIterator& lights,
                          const dtl::TBaseStrideIterator& objects, CResult& result) {
    result.Clear();
    const uint32_t lightCount = lights.size();
    const uint32_t objectCount = objects.size();
    bool anyLight = false;
    for (uint32_t l = 0; l < lightCount && !anyLight; ++l) {
        const CScnFrame* light = FrameAt(lights, l);
        anyLight = light != nullptr && light->GetType() == CScnFrame::eLight;
    }
    if (!anyLight) {
        CGroup& group = result.Push();
        for (uint32_t o = 0; o < objectCount; ++o) {
            const CScnFrame* object = FrameAt(objects, o);
            if (IsObjectFrame(object)) group.mObjects.push_back(object);
        }
        return;
    }

    for (uint32_t o = 0; o < objectCount; ++o) {
        const CScnFrame* object = FrameAt(objects, o);
        if (!IsObjectFrame(object) || object->GetSpatialItem() == nullptr) continue;
        const GVec3<float> centre = GetSphere(*object->GetSpatialItem()).mCenter;

        mScratch.clear();
        for (uint32_t l = 0; l < lightCount; ++l) {
            const CScnFrame* light = FrameAt(lights, l);
            if (light == nullptr || light->GetType() != CScnFrame::eLight) continue;
            float weight = 0.0f;
            if (Weigh(*static_cast<const CScnLight*>(light), centre, weight)) mScratch.emplace_back(weight, light);
        }
        if (mScratch.empty()) continue;
        if (mScratch.size() > 1)
            std::sort(mScratch.begin(), mScratch.end(), [](const auto& a, const auto& b) {
                if (a.first != b.first) return a.first < b.first;
                return std::less<const CScnFrame*>()(a.second, b.second);
            });

        CGroup& group = result.Push();
        const size_t take = std::min<size_t>(mScratch.size(), maxLights);
        for (size_t k = 0; k < take; ++k) group.mLights.push_back(mScratch[mScratch.size() - 1 - k].second);
        std::sort(group.mLights.begin(), group.mLights.end(), std::less<const CScnFrame*>());

        CGroup* home = &group;
        for (auto it = result.Begin(); it + 1 != result.End(); ++it) {
            if (it->mLights == group.mLights) {
                home = &*it;
                break;
            }
        }
        if (home != &group) result.Pop();
        home->mObjects.push_back(object);
    }
}

}  // namespace gfx
}  // namespace vdl
