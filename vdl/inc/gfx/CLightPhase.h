// Light grouping: for each visible object the strongest lights that reach it,
// objects with the same set of lights gathered into one group so that light
// parameters are bound once per group.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dtl/TBaseStrideIterator.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gfx {

class CScnFrame;
class CScnLight;

class CLightPhase {
public:
    // Weight of a kind-0 (directional) light; a point light weighs at most 1.
    static constexpr float kDirectionalWeight = 2.0f;

    class CGroup {
    public:
        std::vector<const CScnFrame*> mLights;   // sorted by address, at most the light limit
        std::vector<const CScnFrame*> mObjects;  // in input order
    };

    // Groups in use are [Begin, End); stored groups past them keep their
    // vectors, so a steady number of groups allocates nothing.
    class CResult {
    public:
        using iterator = std::vector<CGroup>::iterator;
        using const_iterator = std::vector<CGroup>::const_iterator;

        iterator Begin() { return mGroups.begin(); }
        iterator End() { return mGroups.begin() + mCount; }
        const_iterator Begin() const { return mGroups.begin(); }
        const_iterator End() const { return mGroups.begin() + mCount; }
        uint32_t GetCount() const { return mCount; }
        // The next group, emptied; appended when every stored group is in use.
        CGroup& Push();
        // Drops the last group in use; nothing when none is.
        void Pop() {
            if (mCount != 0) --mCount;
        }
        void Clear() { mCount = 0; }

        uint32_t mCount = 0;
        std::vector<CGroup> mGroups;
    };

    CLightPhase() {
        mScratch.reserve(16);
        mChosen.reserve(16);
        mLights.reserve(16);
    }

    // Refills `result`. Both ranges hold CScnFrame* (const or not), CScnObj*
    // or CScnLight*; frames of other kinds in either range are skipped.
    // Without any light every object lands in one group without lights;
    // otherwise an object without a spatial item, or that no light reaches,
    // is in no group, and each lit object keeps its min(reaching, maxLights)
    // strongest lights (equal weights: higher address first).
    void Execute(unsigned maxLights, const dtl::TBaseStrideIterator& lights, const dtl::TBaseStrideIterator& objects,
                 CResult& result);

    // Weight of `light` for an object centred at `centre`; false when the
    // light does not reach it. Kind 0: 2. Kind 2: distance d to the light's
    // spatial centre; not kept from the maximum range on, 1 below the base
    // range, else 1 - d / maximum range. Other kinds: not kept.
    static bool Weigh(const CScnLight& light, const GVec3<float>& centre, float& weight);

private:
    // A light of the range with the centre of its spatial sphere, resolved
    // once per Execute.
    struct TLight {
        const CScnLight* mLight;
        GVec3<float> mCentre;
        bool mPlaced;  // has a spatial item
    };
    static bool Weigh(const TLight& light, const GVec3<float>& centre, float& weight);
    // Calls f(frame) for each element of a range of frame pointers (see
    // Execute), null elements included; nothing for a range of another type.
    template <class F>
    static void ForEachFrame(const dtl::TBaseStrideIterator& range, F&& f);

    std::vector<std::pair<float, const CScnFrame*>> mScratch;
    // An object's kept lights, sorted by address.
    std::vector<const CScnFrame*> mChosen;
    std::vector<TLight> mLights;
};

}  // namespace gfx
}  // namespace vdl
