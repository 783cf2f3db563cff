/*
 * Sorts objects into groups that share the same set of lights, so that light parameters can be
 * bound once per group. Lights are first gathered with their centres, then each object weighs
 * them, keeps the strongest up to the limit and joins the group with an equal set or opens a new
 * one. The result and the scratch lists are reused between calls.
 */
#include "gfx/CLightPhase.h"

#include <algorithm>
#include <cstring>

#include "gfx/CScnLight.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"

namespace vdl {
namespace gfx {

CLightPhase::CGroup& CLightPhase::CResult::Push() {
    // Old groups are reused, so their vectors keep their capacity. The returned reference holds
    // only until the next Push, which may move the groups.
    if (mCount == mGroups.size()) mGroups.emplace_back();
    CGroup& group = mGroups[mCount++];
    group.mLights.clear();
    group.mObjects.clear();
    return group;
}

namespace {

template <class T, class F>
bool VisitAs(const dtl::TBaseStrideIterator& range, F& f) {
    // The range's type must match T exactly, because its elements are read as raw pointers of that
    // type and then converted to the frame base.
    if (range.type() != dtl::TypeId<T>()) return false;
    const uint32_t count = range.size();
    const char* at = static_cast<const char*>(range.begin());
    for (uint32_t i = 0; i < count; ++i, at += range.stride()) {
        T element;
        std::memcpy(&element, at, sizeof element);
        f(static_cast<const CScnFrame*>(element));
    }
    return true;
}

bool IsObjectFrame(const CScnFrame* frame) { return frame != nullptr && frame->GetType() == CScnFrame::eObject; }

}  // namespace

template <class F>
void CLightPhase::ForEachFrame(const dtl::TBaseStrideIterator& range, F&& f) {
    // The chain stops at the first type that matches, even for an empty range. A range of another
    // element type visits nothing.
    VisitAs<const CScnFrame*>(range, f) || VisitAs<CScnFrame*>(range, f) || VisitAs<const CScnObj*>(range, f) ||
        VisitAs<CScnObj*>(range, f) || VisitAs<const CScnLight*>(range, f) || VisitAs<CScnLight*>(range, f);
}

bool CLightPhase::Weigh(const CScnLight& light, const GVec3<float>& centre, float& weight) {
    const CSpatialNode* item = light.GetSpatialItem();
    const TLight resolved{&light, item != nullptr ? GetSphere(*item).mCenter : GVec3<float>(), item != nullptr};
    return Weigh(resolved, centre, weight);
}

bool CLightPhase::Weigh(const TLight& light, const GVec3<float>& centre, float& weight) {
    switch (light.mLight->mLightType) {
        case CScnLight::eDirectional:
            weight = kDirectionalWeight;
            return true;
        case CScnLight::ePoint: {
            if (!light.mPlaced) return false;
            const float d = Length(centre - light.mCentre);
            const float max = light.mLight->mRangeMax;
            if (!(d < max)) return false;  // NaN is out of reach too
            // Full weight inside the base range, then a linear fall-off measured from the centre.
            // With base 4 and max 10, distance 3 gives 1, distance 5 gives 0.5, and distance 10 is
            // out of reach.
            weight = d < light.mLight->mRangeBase ? 1.0f : 1.0f - d / max;
            return true;
        }
        default:
            return false;
    }
}

void CLightPhase::Execute(unsigned maxLights, const dtl::TBaseStrideIterator& lights,
                          const dtl::TBaseStrideIterator& objects, CResult& result) {
    result.Clear();
    mLights.clear();
    ForEachFrame(lights, [this](const CScnFrame* frame) {
        if (frame == nullptr || frame->GetType() != CScnFrame::eLight) return;
        const CSpatialNode* item = frame->GetSpatialItem();
        mLights.push_back(TLight{static_cast<const CScnLight*>(frame),
                                 item != nullptr ? GetSphere(*item).mCenter : GVec3<float>(), item != nullptr});
    });
    // Without lights, all objects go into one group with an empty light list, including those with
    // no spatial item.
    if (mLights.empty()) {
        CGroup& group = result.Push();
        ForEachFrame(objects, [&group](const CScnFrame* object) {
            if (IsObjectFrame(object)) group.mObjects.push_back(object);
        });
        return;
    }

    ForEachFrame(objects, [&](const CScnFrame* object) {
        if (!IsObjectFrame(object) || object->GetSpatialItem() == nullptr) return;
        const GVec3<float> centre = GetSphere(*object->GetSpatialItem()).mCenter;

        mScratch.clear();
        for (const TLight& light : mLights) {
            float weight = 0.0f;
            if (Weigh(light, centre, weight)) mScratch.emplace_back(weight, light.mLight);
        }
        // An object that no light reaches joins no group.
        if (mScratch.empty()) return;
        // Ascending weight, equal weights by address: the strongest last.
        const auto weaker = [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return std::less<const CScnFrame*>()(a.second, b.second);
        };
        const size_t take = std::min<size_t>(mScratch.size(), maxLights);
        mChosen.clear();
        if (take == 1) {
            // The usual limit: the strongest alone, without a sort.
            mChosen.push_back(std::max_element(mScratch.begin(), mScratch.end(), weaker)->second);
        } else {
            if (mScratch.size() > 1) std::sort(mScratch.begin(), mScratch.end(), weaker);
            // Takes the strongest from the end: weights 0.2, 0.5 and 0.9 with a limit of 2 give
            // 0.9, then 0.5. The sort by address afterwards gives equal sets the same order, which
            // the group comparison below depends on.
            for (size_t k = 0; k < take; ++k) mChosen.push_back(mScratch[mScratch.size() - 1 - k].second);
            std::sort(mChosen.begin(), mChosen.end(), std::less<const CScnFrame*>());
        }

        CGroup* home = nullptr;
        for (auto it = result.Begin(); it != result.End(); ++it) {
            if (it->mLights == mChosen) {
                home = &*it;
                break;
            }
        }
        if (home == nullptr) {
            home = &result.Push();
            home->mLights = mChosen;
        }
        home->mObjects.push_back(object);
    });
}

}  // namespace gfx
}  // namespace vdl
