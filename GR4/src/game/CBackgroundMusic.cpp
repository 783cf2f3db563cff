#include "game/CBackgroundMusic.h"

#include "core/CSingleton.h"
#include "core/CGameEngine.h"
#include "sound/CSoundManager.h"
#include "gui/CSettings.h"
#include "krt/mem/Mem.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

namespace {

bool NetworkAvailable() {
    CGameEngine* engine = CGameEngine::Existing();
    return engine != nullptr && engine->IsNetworkAvailable();
}

}  // namespace

// The network counts as down until the first poll: a module started with the
// network up asks for news at once, as one that sees it come up later does.
CBackgroundMusic::CBackgroundMusic(const char* name, const char* musicFile) : mName(name), mFile(musicFile) {}

void CBackgroundMusic::Play() {
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    mInstance = sounds.PlaySound(mSound, CSoundManager::TName("music"), CSoundManager::TName(), 0.0f);
    if (mInstance != CSoundManager::kNone) {
        sounds.SetSoundVolume(mInstance, 1.0f);
        sounds.SetSoundLoop(mInstance, true);
    }
}

void CBackgroundMusic::OnEnter() {
    mSound = CSingleton<CSoundManager>::Get().RegisterSound(resFileId(mFile));
    Play();
}

void CBackgroundMusic::Update(uint32_t milliseconds) {
    // The first update polls at once, also at clock 0.
    if (!mNetworkPolled || int32_t(mNextNetworkCheck - milliseconds) < 0) {
        mNetworkPolled = true;
        const bool available = NetworkAvailable();
        CGameEngine* engine = CGameEngine::Existing();
        if (engine != nullptr && engine->mSettings != nullptr) {
            engine->mSettings->SetTReal(gui::CSettings::TStr("ticker_show"), available ? 1.0f : 0.0f);
        }
        mNextNetworkCheck = milliseconds + kNetworkPollMs;
        if (available && available != mNetworkAvailable && engine != nullptr) {
            engine->GetTickers();
        }
        mNetworkAvailable = available;
    }
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    // An instance the mixer has not started yet is waiting, not ended: only a
    // stopped one (or one the manager no longer holds) is played again.
    if (mInstance == CSoundManager::kNone) {
        Play();
    } else if (sounds.GetInstance(mInstance).GetState() == sndInstance::eInstanceStopped) {
        mInstance = CSoundManager::kNone;
    }
    sounds.CheckIPodMusic();
}

void CBackgroundMusic::OnLeave() {
    CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer();
    if (mInstance == CSoundManager::kNone || sounds == nullptr) {
        return;
    }
    sounds->StopSound(mInstance);
    sounds->RemoveSound(mInstance);
    sounds->UnregisterSound(mSound);
    mInstance = CSoundManager::kNone;
    mSound = CSoundManager::kNone;
}

void CBackgroundMusic::End() {
    this->~CBackgroundMusic();
    krt::mem::Free(this);
}

}  // namespace GR4
}  // namespace vdl
