// The CSequence fields that only its tests read.
#pragma once

#include "scene/cutscenes/CSequence.h"

namespace vdl {
namespace GR4 {

struct CSequenceProbe {
    explicit CSequenceProbe(const CSequence& object) : mObject(object) {}
    int32_t GetCurrentSubtitle() const { return mObject.mCurrentSubtitle; }
    const std::vector<CSequence::TSubtitle>& GetSubtitles() const { return mObject.mSubtitles; }
    uint32_t GetSoundTrack() const { return mObject.mSoundTrack; }
    uint32_t GetPlayingSound() const { return mObject.mPlayingSound; }
    float GetTimeDelay() const { return mObject.mTimeDelay; }

    const CSequence& mObject;
};

}  // namespace GR4
}  // namespace vdl
