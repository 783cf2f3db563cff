/*
 * Turns player positions and enemy alerts into stage alertness, and finds the stage number for a
 * point. The entry and alert paths start from a slot, read its mNumber, and store the raise in the
 * slot of that index, so a stage's further boxes share one alertness. Both then pass the following
 * slot to WakeSlot, while SetStageAlertness touches just the slot it is given. The listener is
 * called before the new value is stored, so a query from inside the call still reads the old
 * alertness.
 */
#include "stages/CStageMap.h"

#include <cmath>
#include <limits>

namespace vdl {
namespace GR4 {

bool CStageMap::AddStage(uint32_t number, const GPosQuat<float>& pose, const GVec3<float>& halfSize) {
    if (number > kMaxStage) {
        return false;
    }
    TStage stage;
    stage.mAlertness = 1;
    stage.mPose = pose;
    stage.mHalfSize = halfSize;
    stage.mNumber = number;
    stage.mDefined = true;
    // An empty slot is filled in place, so no other index moves: with stages 1 and 3 present,
    // adding 2 keeps the count at 4.
    if (number < mStages.size() && mStages[number].mAlertness == 0) {
        mStages[number] = stage;
        return true;
    }
    // Growing to exactly this size makes the push below land on index `number`: stage 3 on two
    // slots first adds the gap 2. If the slot is already taken, nothing grows and the box goes to
    // the end.
    if (number > mStages.size()) {
        mStages.resize(number);
    }
    mStages.push_back(stage);
    return true;
}

const CStageMap::TStage* CStageMap::GetStage(int32_t number) const {
    if (number < 0 || uint32_t(number) >= mStages.size()) {
        return nullptr;
    }
    return &mStages[size_t(number)];
}

CStageMap::TStage* CStageMap::Find(int32_t number) { return const_cast<TStage*>(GetStage(number)); }

int32_t CStageMap::GetStageAlertness(int32_t number) const {
    const TStage* stage = GetStage(number);
    return stage != nullptr ? stage->mAlertness : 1;
}

bool CStageMap::Holds(const TStage& stage, const GVec3<float>& position) {
    if (stage.mAlertness == 0) {
        return false;
    }
    // Brings the point into the box's own axes. The conjugate equals the inverse rotation only for
    // a unit quaternion, so poses must be normalised.
    const GVec3<float> local = stage.mPose.mQuat.Conjugate().Rotate(position - stage.mPose.mPos);
    return std::fabs(local.x) <= stage.mHalfSize.x && std::fabs(local.y) <= stage.mHalfSize.y &&
           std::fabs(local.z) <= stage.mHalfSize.z;
}

int32_t CStageMap::GetStageIndex(const GVec3<float>& position) const {
    for (const TStage& stage : mStages) {
        if (Holds(stage, position)) {
            return int32_t(stage.mNumber);
        }
    }
    int32_t nearest = -1;
    float best = std::numeric_limits<float>::infinity();
    for (const TStage& stage : mStages) {
        if (stage.mAlertness == 0) {
            continue;
        }
        const GVec3<float> d = position - stage.mPose.mPos;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The -1 test accepts the first stage even at an infinite distance; the strict comparison
        // then keeps the lower slot on a tie.
        if (nearest == -1 || distance < best) {
            nearest = int32_t(stage.mNumber);
            best = distance;
        }
    }
    return nearest;
}

void CStageMap::WakeSlot(size_t next) {
    if (next >= mStages.size() || mStages[next].mAlertness != 1) {
        return;
    }
    const uint32_t number = mStages[next].mNumber;
    if (number < mStages.size() && mStages[number].mAlertness <= 1) {
        if (mListener != nullptr) {
            mListener->OnStageAwaken(number);
        }
        mStages[number].mAlertness = 2;
    }
}

void CStageMap::CheckEnterStage(const GVec3<float>& position) {
    for (uint32_t i = 0; i < mStages.size(); ++i) {
        const TStage& box = mStages[i];
        if (box.mAlertness == 0 || box.mAlertness == 3 || !Holds(box, position)) {
            continue;
        }
        const uint32_t own = box.mNumber;
        if (box.mAlertness != 2 && own < mStages.size() && mStages[own].mAlertness <= 1) {
            if (mListener != nullptr) {
                mListener->OnStageAwaken(own);
            }
            mStages[own].mAlertness = 2;
        }
        // Runs for an already awake stage too, and counts from the stage number: a box of stage 4
        // in slot 6 wakes 5, not 7.
        WakeSlot(size_t(own) + 1);
    }
}

void CStageMap::EntityAlerted(int32_t number) {
    TStage* slot = Find(number);
    if (slot == nullptr) {
        return;
    }
    if (slot->mAlertness == 1 || slot->mAlertness == 2) {
        TStage* stage = Find(int32_t(slot->mNumber));
        if (stage != nullptr && stage->mAlertness <= 2) {
            if (mListener != nullptr) {
                if (stage->mAlertness != 2) {
                    mListener->OnStageAwaken(stage->mNumber);
                }
                mListener->OnStageAlerted(stage->mNumber);
            }
            stage->mAlertness = 3;
        }
    }
    // Also reached when the stage was alerted before, since a direct SetStageAlertness leaves the
    // next one asleep. Find has already refused negative numbers, so the cast cannot wrap.
    WakeSlot(size_t(number) + 1);
}

void CStageMap::SetStageAlertness(int32_t alertness, int32_t number) {
    TStage* stage = Find(number);
    // An empty slot has no box to raise.
    if (stage == nullptr || !stage->mDefined || stage->mAlertness >= alertness) {
        return;
    }
    if (mListener != nullptr) {
        if (alertness == 2) {
            mListener->OnStageAwaken(stage->mNumber);
        } else if (alertness == 3) {
            if (stage->mAlertness != 2) {
                mListener->OnStageAwaken(stage->mNumber);
            }
            mListener->OnStageAlerted(stage->mNumber);
        }
    }
    stage->mAlertness = alertness;
}

void CStageMap::ClearAliveAIInStages() {
    for (TStage& stage : mStages) {
        stage.mAliveEnemies = 0;
    }
}

void CStageMap::AddAliveAIToStage(int32_t number) {
    if (TStage* stage = Find(number)) {
        ++stage->mAliveEnemies;
    }
}

uint32_t CStageMap::GetAliveAIInStage(int32_t number) const {
    const TStage* stage = GetStage(number);
    return stage != nullptr ? stage->mAliveEnemies : 0;
}

}  // namespace GR4
}  // namespace vdl
