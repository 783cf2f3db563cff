#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "anm/CFadeQueue.h"
#include "anm/CManager.h"
#include "gfx/CDbgRecords.h"
#include "gfx/CScnAnim.h"
#include "res/resFileId.h"

#include <cmath>

#include "DbgTableEntries.h"

namespace vdl {
namespace gfx {

namespace {

anm::CAnimState* PlayingState(CScnAnim* anim) {
    anm::CFadeQueue* queue = anim != nullptr ? anim->GetQueue() : nullptr;
    return queue != nullptr ? queue->GetState() : nullptr;
}

}  // namespace

unsigned int CAnimDbgInfo::CurrentSample(const anm::CAnimState& state) {
    const anm::CTimeController& clock = state.controller;
    const uint32_t last = clock.intervals;
    if (last == 0) {
        return 0;
    }
    float fraction = 1.0f;
    if (clock.time != clock.endTime) {
        fraction = float(clock.time) * std::fabs(clock.speed) * clock.invDuration;
        fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    }
    return unsigned(fraction * float(last + 1));
}

CAnimDbgInfo::CAnimDbgInfo() : mAnim(nullptr) {
    for (int& entry : mEntries) {
        entry = 0;
    }
}

void CAnimDbgInfo::ExportAnimation(CPropTable& table) {
    if (mAnim == nullptr) {
        return;
    }
    const anm::CAnimState* state = PlayingState(mAnim);
    const uint32_t last = state != nullptr ? state->controller.intervals : 0u;
    // The file: its name (and extension) opens the group, the full name closes it.
    const anm::CAnimRes* resource = state != nullptr ? state->Resource() : nullptr;
    const resFileId file = resource != nullptr ? resource->mSourceId : resFileId();
    mEntries[SLOT_BEGIN] = SetTableTag(table, "BeginFile", krt::TSequenceTag::eBegin,
                                       file.IsEmpty() ? "" : file.GetFileName().GetText());
    mEntries[SLOT_DURATION] = SetTableEntry(table, "Duration", int(state != nullptr ? state->controller.duration : 0));
    mEntries[SLOT_SAMPLE] = SetTableEntry(table, "Sample", state != nullptr ? CurrentSample(*state) : 0u);
    mEntries[SLOT_SAMPLES] = SetTableEntry(table, "Num Samples", unsigned(last != 0 ? last + 1 : 0));
    mEntries[SLOT_SPEED] = SetTableEntry(table, "Speed", state != nullptr ? state->speed : 0.0f);
    mEntries[SLOT_LOOP] = SetTableEntry(table, "Loop", state != nullptr && state->loop);
    mEntries[SLOT_SMOOTH] = SetTableEntry(table, "Smooth", state != nullptr && state->smooth);
    mEntries[SLOT_END] =
        SetTableTag(table, "EndFile", krt::TSequenceTag::eEnd, file.IsEmpty() ? "" : file.GetFullNameNoCopy());
}

void CAnimDbgInfo::SyncAnimation(CPropTable& table) {
    const anm::CAnimState* state = PlayingState(mAnim);
    if (state == nullptr) {
        return;
    }
    const uint32_t last = state->controller.intervals;
    table.SetValue(uint32_t(mEntries[SLOT_DURATION]), int(state->controller.duration));
    table.SetValue(uint32_t(mEntries[SLOT_SAMPLE]), CurrentSample(*state));
    table.SetValue(uint32_t(mEntries[SLOT_SAMPLES]), unsigned(last != 0 ? last + 1 : 0));
    table.SetValue(uint32_t(mEntries[SLOT_SPEED]), state->speed);
    table.SetValue(uint32_t(mEntries[SLOT_LOOP]), state->loop);
    table.SetValue(uint32_t(mEntries[SLOT_SMOOTH]), state->smooth);
}

void CAnimDbgInfo::SetAnimation(const krt::io::CFileId& file) {
    if (mAnim == nullptr) {
        return;
    }
    res::CResRef animation = anmManager::GetAnim(resFileId(file));
    anmSourceInfo source;
    source.start = 0.0f;
    source.speed = 1.0f;
    source.loop = true;
    source.smooth = false;
    mAnim->SetAnimation(animation, source);
}

}  // namespace gfx
}  // namespace vdl
