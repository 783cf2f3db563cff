#include "GR4/stages/CStageMap.h"

#include <cmath>

namespace vdl {
namespace GR4 {

bool CStageMap::AddStage(uint32_t number, const GPosQuat<float>& pose, const GVec3<float>& halfSize) {
    if (number > kMaxStage) {
        return false;
    }
    if (number >= mStages.size()) {
        mStages.resize(size_t(number) + 1);
    }
    TStage& stage = mStages[number];
    stage.mPose = pose;
    stage.mHalfSize = halfSize;
    stage.mNumber = number;
    stage.mDefined = true;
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

namespace {

bool Holds(const CStageMap::TStage& stage, const GVec3<float>& position) {
    if (!stage.mDefined) {
        return false;
    }
    const GVec3<float> local = stage.mPose.mQuat.Conjugate().Rotate(position - stage.mPose.mPos);
    return std::fabs(local.x) <= stage.mHalfSize.x && std::fabs(local.y) <= stage.mHalfSize.y &&
           std::fabs(local.z) <= stage.mHalfSize.z;
}

}  // namespace

int32_t CStageMap::GetStageIndex(const GVec3<float>& position) const {
    for (const TStage& stage : mStages) {
        if (Holds(stage, position)) {
            return int32_t(stage.mNumber);
        }
    }
    return -1;
}

void CStageMap::Awaken(uint32_t number) {
    mStages[number].mAlertness = 2;
    if (mListener != nullptr) {
        mListener->OnStageAwaken(number);
    }
}

void CStageMap::WakeNext(uint32_t number) {
    const uint32_t next = number + 1;
    if (next < mStages.size() && mStages[next].mAlertness == 1) {
        Awaken(next);
    }
}

void CStageMap::CheckEnterStage(const GVec3<float>& position) {
    for (uint32_t i = 0; i < mStages.size(); ++i) {
        if (mStages[i].mAlertness >= 3 || !Holds(mStages[i], position)) {
            continue;
        }
        if (mStages[i].mAlertness < 2) {
            Awaken(i);
        }
        WakeNext(i);
    }
}

void CStageMap::SetStageAlertness(int32_t alertness, int32_t number) {
    TStage* stage = Find(number);
    if (stage == nullptr || alertness <= stage->mAlertness) {
        return;
    }
    const uint32_t index = uint32_t(number);
    if (stage->mAlertness < 2) {
        Awaken(index);
    }
    if (alertness >= 3) {
        stage->mAlertness = 3;
        if (mListener != nullptr) {
            mListener->OnStageAlerted(index);
        }
    }
}

void CStageMap::EntityAlerted(int32_t number) {
    if (Find(number) == nullptr) {
        return;
    }
    SetStageAlertness(3, number);
    WakeNext(uint32_t(number));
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

}  // namespace GR4
}  // namespace vdl
