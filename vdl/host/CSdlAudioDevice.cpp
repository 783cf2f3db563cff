#include <SDL.h>

#include <new>

#include "SdlAudio.h"
#include "sal/audio/CAudioOutIPhone.h"

namespace vdl {
namespace host {

namespace {

class CSdlAudioDevice : public sal::IAudioDevice {
public:
    ~CSdlAudioDevice() override {
        CloseUnit();
        if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // The session steps of the device shell have no SDL counterpart; starting
    // SDL's audio subsystem stands in for initialising the session.
    bool InitSession() override {
        mSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return mSubsystem;
    }

    bool OpenUnit(const sal::CAudioOut::TOutputParams& params, sal::CAudioOutIPhone* output) override {
        SDL_AudioSpec wanted{};
        wanted.freq = int(params.mSampleRate);
        wanted.format = params.mBitsPerSample == 32 ? AUDIO_S32SYS
                        : params.mBitsPerSample == 16 ? AUDIO_S16SYS
                                                      : AUDIO_U8;
        wanted.channels = params.mStereo ? 2 : 1;
        wanted.samples = 1024;
        wanted.callback = &CSdlAudioDevice::Callback;
        wanted.userdata = this;
        mOutput = output;
        mFrameBytes = sal::CAudioOut::BytesPerFrame(params);
        SDL_AudioSpec obtained{};
        // No change allowed: SDL converts to what the hardware takes.
        mDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        return mDevice != 0;
    }

    void Start() override {
        if (mDevice != 0) SDL_PauseAudioDevice(mDevice, 0);
    }
    void Stop() override {
        if (mDevice != 0) SDL_PauseAudioDevice(mDevice, 1);
    }
    void CloseUnit() override {
        if (mDevice != 0) {
            SDL_CloseAudioDevice(mDevice);  // waits for a running callback
            mDevice = 0;
        }
    }
    bool HasThread() const override { return true; }

private:
    static void SDLCALL Callback(void* user, Uint8* stream, int length) {
        CSdlAudioDevice* self = static_cast<CSdlAudioDevice*>(user);
        if (length <= 0 || self->mFrameBytes == 0) return;
        IAudioDevice::TBuffer buffer{stream, uint32_t(length)};
        self->mOutput->RenderCallback(0, uint32_t(length) / self->mFrameBytes, &buffer, 1);
    }

    sal::CAudioOutIPhone* mOutput = nullptr;
    uint32_t mFrameBytes = 0;
    SDL_AudioDeviceID mDevice = 0;
    bool mSubsystem = false;
};

}  // namespace

bool SdlAudioAvailable(std::string&) { return true; }

sal::CAudioOut* CreateSdlAudioOut() {
    return sal::CAudioOutIPhone::Create(new (std::nothrow) CSdlAudioDevice());
}

}  // namespace host
}  // namespace vdl
