/*
 * Chooses, for one eye position, which scene objects stay in the view: those hidden behind
 * occluders are dropped and, on request, those that would look too small. Execute works through
 * shared member lists in a fixed order: occluders are gathered and updated for the eye, sorted and
 * thinned, then the boxes of cullable objects are tested against the survivors. Named stats carry
 * both the switches read here and the counters written here. The lists hold borrowed pointers to
 * the caller's frames.
 */
#include "gfx/COcclusionPhase.h"

#include <cmath>

#include "dtl/sort.h"
#include "gfx/CScnObj.h"
#include "gfx/CScnOccluder.h"
#include "gfx/CSpatialMgr.h"
#include "krt/stats/Stats.h"

namespace vdl {
namespace gfx {

namespace {

const char kHints[] = "RenderService_Hints";
const char kCounters[] = "RenderService";

// Squares rank like the distances, so no root is taken; equal distances compare false both ways,
// as the sort needs.
struct TNearerOccluder {
    bool operator()(const CScnOccluder* a, const CScnOccluder* b) const { return a->mNearDistSq < b->mNearDistSq; }
};

// An axis whose max lies below its min marks an empty box, such as min 1 and max 0; a flat axis
// with min equal to max still counts as a box.
bool HasBox(const phy::col::FixedVol<float>& v) {
    return !(v[0].max < v[0].min) && !(v[1].max < v[1].min) && !(v[2].max < v[2].min);
}

}  // namespace

COcclusionPhase::COcclusionPhase() {
    mOccluders.reserve(16);
    mObjects.reserve(64);
    mHintOcclusion = krt::Stats_FindOrCreate<bool>(kHints, "EnableOcclusion");
    mHintMerge = krt::Stats_FindOrCreate<bool>(kHints, "MergeOccluders");
    mHintContribution = krt::Stats_FindOrCreate<bool>(kHints, "EnableContribution");
    mHintFactor = krt::Stats_FindOrCreate<float>(kHints, "ContributionFactor");
    mHintMinDistance = krt::Stats_FindOrCreate<float>(kHints, "ContributionMinDistance");
    mHintDrawOccluders = krt::Stats_FindOrCreate<bool>(kHints, "EnableDrawOccluders");
    mHintTrace = krt::Stats_FindOrCreate<krt::TStatName>(kHints, "TraceObjOcclusion");
    mStatGathered = krt::Stats_FindOrCreate<int>(kCounters, "NumOcluddlers");
    mStatNull = krt::Stats_FindOrCreate<int>(kCounters, "NullOccluders");
    mStatMerged = krt::Stats_FindOrCreate<int>(kCounters, "MergedOccluders");
    mStatUsed = krt::Stats_FindOrCreate<int>(kCounters, "UsedOccluders");
    mStatBoxTests = krt::Stats_FindOrCreate<int>(kCounters, "AABB_OccTest");
    mStatSphereTests = krt::Stats_FindOrCreate<int>(kCounters, "SPH_OccTest");
    mStatObjects = krt::Stats_FindOrCreate<int>(kCounters, "Total_Objects");
    mStatOccluded = krt::Stats_FindOrCreate<int>(kCounters, "Total_Occluded");
    // Stats are found by name and may exist already, so building a phase puts these switches back
    // to their defaults whatever they held before.
    krt::stat_set<bool>(mHintOcclusion, true);
    krt::stat_set<bool>(mHintMerge, true);
    krt::stat_set<bool>(mHintContribution, false);
    krt::stat_set<float>(mHintFactor, 0.035f);
    krt::stat_set<float>(mHintMinDistance, 25.0f);
    krt::stat_set<bool>(mHintDrawOccluders, false);
    krt::stat_set<krt::TStatName>(mHintTrace, krt::TStatName());
}

int COcclusionPhase::Execute(const GVec3<float>& eye, const std::vector<const CScnFrame*>& frames) {
    if (krt::stat_get<bool>(mHintOcclusion)) {
        _gather(eye, frames);
        _optimize(eye);
    } else {
        // Occluders left from an earlier view would go on hiding objects in _apply.
        mOccluders.clear();
    }
    return _apply(eye, frames);
}

void COcclusionPhase::_gather(const GVec3<float>& eye, const std::vector<const CScnFrame*>& frames) {
    mOccluders.clear();
    for (const CScnFrame* frame : frames) {
        if (frame == nullptr || frame->GetType() != CScnFrame::eOccluder) continue;
        // The volume is per-eye scratch of the occluder, rebuilt by every view.
        auto* occluder = static_cast<CScnOccluder*>(const_cast<CScnFrame*>(frame));
        if (occluder->UpdateObserver(eye)) mOccluders.push_back(occluder);
    }
    // Set, not added: this shows the latest gathering only, while the other counters here add up
    // over calls.
    krt::stat_set<int>(mStatGathered, int(mOccluders.size()));
}

void COcclusionPhase::_optimize(const GVec3<float>& eye) {
    // One occluder or none: nothing to sort, clear or merge.
    if (mOccluders.size() < 2) return;
    dtl::__heapsort(mOccluders.data(), uint32_t(mOccluders.size()), TNearerOccluder());
    // One pass can skip pairs after an erase, so a second gives the survivors another comparison.
    _clear();
    _clear();
    if (!krt::stat_get<bool>(mHintMerge)) return;
    for (size_t a = 0; a + 1 < mOccluders.size(); ++a) {
        for (size_t b = a + 1; b < mOccluders.size(); ++b) {
            // Merging is tried only if the nearer occluder does not hide the other already.
            // Nothing is erased in this loop, so the indices stay valid; the clears that follow
            // drop what a merge has made redundant.
            if (!mOccluders[a]->IsOccluded(mOccluders[b]->mCorners, 4) && mOccluders[a]->MergeTo(eye, *mOccluders[b]))
                krt::stat_add<int>(mStatMerged, 1);
        }
    }
    _clear();
    _clear();
}

// Compares occluders in pairs by their four corners and erases the hidden one of a pair.
void COcclusionPhase::_clear() {
    for (size_t i = 0; i < mOccluders.size(); ++i) {
        for (size_t j = i + 1; j < mOccluders.size();) {
            if (mOccluders[i]->IsOccluded(mOccluders[j]->mCorners, 4)) {
                mOccluders.erase(mOccluders.begin() + std::ptrdiff_t(j));
                krt::stat_add<int>(mStatNull, 1);
            } else if (mOccluders[j]->IsOccluded(mOccluders[i]->mCorners, 4)) {
                // The next occluder moves into slot i while j stays put. With A, B, C, D and i =
                // 0, j = 2, erasing A leaves B, C, D and goes on with B against D, so B against C
                // waits for a later pass.
                mOccluders.erase(mOccluders.begin() + std::ptrdiff_t(i));
                krt::stat_add<int>(mStatNull, 1);
            } else {
                ++j;
            }
        }
    }
}

int COcclusionPhase::_apply(const GVec3<float>& eye, const std::vector<const CScnFrame*>& frames) {
    const bool contribution = krt::stat_get<bool>(mHintContribution);
    // The contribution test's settings are read only for that test.
    const float factor = contribution ? krt::stat_get<float>(mHintFactor) : 0.0f;
    const float minDistance = contribution ? krt::stat_get<float>(mHintMinDistance) : 0.0f;
    const krt::TStatName trace = krt::stat_get<krt::TStatName>(mHintTrace);
    mObjects.clear();
    mLights.clear();
    mReflectors.clear();
    krt::stat_add<int>(mStatUsed, int(mOccluders.size()));
    int objects = 0, boxTests = 0;
    // With no occluder and no contribution test every object stays: only a
    // traced object's box is read, for the hint its test raises and lowers.
    const bool keepAll = mOccluders.empty() && !contribution;
    for (const CScnFrame* frame : frames) {
        if (frame == nullptr) continue;
        // AsObj's test, in line.
        const CScnObj* object =
            frame->GetType() == CScnFrame::eObject ? static_cast<const CScnObj*>(frame) : nullptr;
        if (object == nullptr) {
            // Occluders and frames of other types go into no list, and none of these count as
            // objects.
            if (frame->GetType() == CScnFrame::eLight) mLights.push_back(frame);
            else if (frame->GetType() == CScnFrame::eReflector) mReflectors.push_back(frame);
            continue;
        }
        ++objects;
        if (keepAll && !(object->GetName() == trace)) {
            mObjects.push_back(frame);
            continue;
        }
        // Without a spatial entry or with an empty box there is nothing to
        // place behind an occluder or to measure.
        const CSpatialNode* node = object->GetSpatialItem();
        if (node == nullptr || !HasBox(node->mVol)) {
            mObjects.push_back(frame);
            continue;
        }
        const phy::col::FixedVol<float>& box = node->mVol;
        if (object->GetFlags() & CScnFrame::kCullable) {
            const bool traced = object->GetName() == trace;
            // Raised only while the traced object is tested, and left false afterwards even if it
            // was true before.
            if (traced) krt::stat_set<bool>(mHintDrawOccluders, true);
            bool hidden = false;
            for (const CScnOccluder* occluder : mOccluders) {
                ++boxTests;
                if (occluder->IsOccluded(box)) {
                    hidden = true;
                    break;
                }
            }
            if (traced) krt::stat_set<bool>(mHintDrawOccluders, false);
            if (hidden) continue;
        }
        if (contribution) {
            const GVec3<float> centre((box[0].min + box[0].max) * 0.5f, (box[1].min + box[1].max) * 0.5f,
                                      (box[2].min + box[2].max) * 0.5f);
            const float distance = Length(centre - eye);
            if (distance > minDistance) {
                const GVec3<float> corner(box[0].max, box[1].max, box[2].max);
                // Half the box diagonal over the distance approximates the size on screen. With
                // scale 1, a half diagonal of 2 at distance 50 gives 0.04 and passes the default
                // 0.035; at 60 it gives 0.033 and is dropped, unless skinning doubles it to 0.067.
                float c = object->mContributionScale * Length(corner - centre) / distance;
                if (object->mHasSkinning) c *= 2.0f;
                if (!(c > factor)) continue;
            }
        }
        mObjects.push_back(frame);
    }
    // Includes objects dropped by the contribution test, so the occluded counter covers both
    // reasons.
    const int dropped = objects - int(mObjects.size());
    krt::stat_add<int>(mStatBoxTests, boxTests);
    krt::stat_add<int>(mStatSphereTests, 0);
    krt::stat_add<int>(mStatObjects, objects);
    krt::stat_add<int>(mStatOccluded, dropped);
    return dropped;
}

}  // namespace gfx
}  // namespace vdl
