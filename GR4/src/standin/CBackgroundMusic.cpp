/*
 * Plays one looping sound between OnEnter and OnLeave, while Update polls the network and passes
 * the result to the GUI settings and the engine. The sound handle and the channel are made once
 * and kept across entries; each entry replaces only the playing instance.
 */
#include "CBackgroundMusic.h"

#include <cstdio>

#include "GR4/frontend/CEngine.h"
#include "gui/CSettings.h"
#include "krt/io/CFileId.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace GR4 {

namespace {

constexpr uint32_t kNetworkTestPeriod = 1000;

}  // namespace

CBackgroundMusic::CBackgroundMusic(const char* name, const char* soundFile, const sndDevice& device,
                                   const sndMediaLibrary& sounds)
    : mName(name), mSoundFile(soundFile), mDevice(device), mSounds(sounds) {}

void CBackgroundMusic::OnEnter() {
    if (mDevice.IsEmpty() || mSounds.IsEmpty()) {
        return;
    }
    if (mSound.IsEmpty()) {
        mSound = mSounds.RegisterSound(krt::io::CFileId(mSoundFile.c_str()));
        if (!mSound.IsOk()) {
            std::printf("GR4: %s: %s cannot be played\n", mName.GetText(), mSoundFile.c_str());
        }
        mChannel = mDevice.GetChannel();
        mChannel.SetAs2D();
    }
    if (!mSound.IsOk()) {
        return;
    }
    mMusic = mChannel.Play(mSound, sndChannel::eChannelInterrupt, 0.0f);
    mMusic.SetLoop(true, 0);
}

void CBackgroundMusic::OnLeave() {
    mMusic.Stop();
    mMusic = sndInstance();
}

void CBackgroundMusic::Update(uint32_t milliseconds) {
    // The unsigned difference survives a wrap of the clock: from 4294967000 to 704 it gives 1000,
    // so the test is due.
    if (mNetworkTested && milliseconds - mNetworkTestTime < kNetworkTestPeriod) {
        return;
    }
    mNetworkTested = true;
    mNetworkTestTime = milliseconds;
    CEngine* engine = CEngine::gExistingInstance;
    if (engine == nullptr) {
        return;
    }
    const bool reachable = engine->IsNetworkAvailable();
    if (engine->mSettings != nullptr) {
        engine->mSettings->SetTReal(gui::CSettings::TStr("ticker_show"), reachable ? 1.0f : 0.0f);
    }
    // mNetworkReachable starts false, so a first test that succeeds also asks for tickers.
    if (reachable && !mNetworkReachable) {
        engine->GetTickers();
    }
    mNetworkReachable = reachable;
}

void CBackgroundMusic::End() {
    OnLeave();
    // The memory did not come from new, so the destructor runs by hand before the block is freed;
    // no member may be used after this.
    this->~CBackgroundMusic();
    krt::mem::Free(this);
}

}  // namespace GR4
}  // namespace vdl
