/*
 * Spreads plays over a pool of channels. Each Play sorts the channels by pending time, takes the
 * first and then either queues behind it, interrupts it or drops the sound, depending on the
 * maximum latency and the policy. The sorted order stays in mChannels, so an index given to
 * GetChannelAt can name another channel after a Play. The other methods pass their call on to each
 * channel.
 */
#include "snd/base/CPlayer.h"

#include "snd/base/CChannelBase.h"
#include "snd/base/CInstance.h"

namespace vdl {
namespace snd {

namespace {

using TChannelRef = dtl::CRefPtr<CChannelBase>;

// Pending times are asked afresh at every comparison (each query takes the
// audio lock on its own).
bool PendingLess(const TChannelRef& a, const TChannelRef& b) {
    return a->GetPendingTime() < b->GetPendingTime();
}

// In-place heap sort, ascending; ties go to the left child and equal
// elements are never swapped, so the order left by one Play feeds the next.
void HeapSortChannels(TChannelRef* items, uint32_t count) {
    // Builds a heap with the longest pending time at the root by moving each new item up. Times
    // 0.5, 0.2, 0.9 become 0.9, 0.2, 0.5.
    for (uint32_t b = 1; b < count; ++b) {
        uint32_t at = b;
        while (at > 0 && PendingLess(items[(at - 1) / 2], items[at])) {
            TChannelRef swap = items[(at - 1) / 2];
            items[(at - 1) / 2] = items[at];
            items[at] = swap;
            at = (at - 1) / 2;
        }
    }
    // Moves the root to the end of the shrinking heap and sinks the displaced item from the top:
    // 0.9, 0.2, 0.5 becomes 0.5, 0.2, 0.9 and then 0.2, 0.5, 0.9. The count must not be 0, as
    // count - 1 would wrap around; Play sorts only from 2 up.
    for (uint32_t m = count - 1; m >= 1; --m) {
        TChannelRef taken = items[m];
        items[m] = items[0];
        uint32_t hole = 0;
        for (;;) {
            uint32_t child = 2 * hole + 1;
            if (child >= m) break;
            if (child + 1 < m && PendingLess(items[child], items[child + 1])) ++child;
            if (!PendingLess(taken, items[child])) break;
            items[hole] = items[child];
            hole = child;
        }
        items[hole] = taken;
    }
}

}  // namespace

void CPlayer::AddChannel(CChannelBase* channel) {
    mChannels.push_back(TChannelRef(channel));
    // Once false this stays false, so one bad channel marks the player for good.
    mIsOk = mIsOk && channel != nullptr && channel->IsOk();
}

CInstance* CPlayer::Play(CSoundBase* sound, int policy, float startOffset) {
    const uint32_t count = mChannels.size();
    if (count == 0) {
        return nullptr;
    }
    if (count >= 2) {
        HeapSortChannels(mChannels.data(), count);
    }
    CChannelBase* first = mChannels[0].Get();
    const double pending = first->GetPendingTime();
    // With a latency of 0.1, a pending time of 0.05 queues the sound and 0.3 leaves it to the
    // policy. A latency of 0 queues only when nothing is pending, and a negative one never queues.
    if (mMaxLatency >= 0.0 && mMaxLatency >= pending) {
        return first->Play(sound, CChannelBase::eChannelQueue, startOffset);
    }
    if (policy == ePlayerDropIfBusy) {
        return nullptr;
    }
    return first->Play(sound, CChannelBase::eChannelInterrupt, startOffset);
}

void CPlayer::Pause() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) mChannels[i]->Pause();
    // sndPlayer::Play reads this flag to refuse new sounds until Resume; Stop leaves it as it is.
    mPaused = true;
}

void CPlayer::Resume() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) mChannels[i]->Resume();
    mPaused = false;
}

void CPlayer::Stop() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) mChannels[i]->Reset();
}

void CPlayer::SetVolume(float volume) {
    for (uint32_t i = 0; i < mChannels.size(); ++i) mChannels[i]->SetVolume(volume);
}

void CPlayer::SetAttenuationDistances(float minDistance, float maxDistance) {
    for (uint32_t i = 0; i < mChannels.size(); ++i) mChannels[i]->SetAttenuationDistances(minDistance, maxDistance);
}

}  // namespace snd
}  // namespace vdl
