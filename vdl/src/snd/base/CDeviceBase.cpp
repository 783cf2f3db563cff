/*
 * Makes the software device and its channels, and passes updates, pauses and resumes on to those
 * channels. GetPlayer and GetChannel both store what they make in mChannels, which holds a
 * reference, so the pointers they hand out stay valid while the slot is filled. ResetChannels
 * empties the slots but keeps them, which is why the loops here test each slot before using it.
 */
#include "snd/base/CDeviceBase.h"

#include "snd/base/CChannelBase.h"
#include "snd/base/CPlayer.h"
#include "snd/soft/CDevice.h"

namespace vdl {
namespace snd {

CDeviceBase::CDeviceBase(CAPI* api)
    : mAPI(api), mListenerPosition(GVec3<float>(0, 0, 0)), mListenerAtVector(GVec3<float>(0, -1, 0)) {}

CDeviceBase::~CDeviceBase() = default;

CDeviceBase* CDeviceBase::Create(CAPI* api, int index) {
    if (index != 0) {
        return nullptr;
    }
    CDevice* device = new CDevice(api);
    if (device == nullptr) {
        return nullptr;
    }
    if (!device->Init()) {
        // Nobody holds a reference yet: dispose directly.
        device->DeleteMe();
        return nullptr;
    }
    return device;
}

CPlayer* CDeviceBase::GetPlayer(int count, float maxLatency) {
    CPlayer* player = new CPlayer(this);
    if (player == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        CChannelBase* channel = CChannelBase::Create(this);
        // The channels made so far stay in mChannels and in the player; the cleared mIsOk is how
        // the caller learns that the pool is incomplete.
        if (channel == nullptr) {
            player->mIsOk = false;
            break;
        }
        mChannels.push_back(dtl::CRefPtr<CChannelBase>(channel));
        player->AddChannel(channel);
    }
    player->SetMaxLatency(double(maxLatency));
    return player;
}

CChannelBase* CDeviceBase::GetChannel() {
    CChannelBase* channel = CChannelBase::Create(this);
    if (channel == nullptr) {
        return nullptr;
    }
    mChannels.push_back(dtl::CRefPtr<CChannelBase>(channel));
    return channel;
}

void CDeviceBase::SetMasterVolume(float volume) {
    // A value outside 0 to 1 leaves the old volume in place, and so does NaN, which fails both
    // comparisons.
    if (volume >= 0.0f && volume <= 1.0f) {
        mMasterVolume = volume;
    }
}

void CDeviceBase::Update() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) {
        if (mChannels[i]) mChannels[i]->Update();
    }
}

void CDeviceBase::PausePlatform() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) {
        if (mChannels[i]) mChannels[i]->Pause();
    }
}

void CDeviceBase::ResumePlatform() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) {
        if (mChannels[i]) mChannels[i]->Resume();
    }
}

void CDeviceBase::ResetChannels() {
    for (uint32_t i = 0; i < mChannels.size(); ++i) {
        // Drops only the reference: the slot stays as null, so mChannels.size(), and with it
        // GetChannelCount, does not go down.
        mChannels[i].Reset();
    }
}

}  // namespace snd
}  // namespace vdl
