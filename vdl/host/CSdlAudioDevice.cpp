#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "SdlAudio.h"
#include "sal/audio/CAudioOutIPhone.h"

namespace vdl {
namespace host {

namespace {

// Sound libraries below SDL (ALSA's) print their own errors on standard error
// while SDL looks for a device; those lines are held back and a missing device
// is told in one line instead. Main thread only.
class CQuietStandardError {
public:
    CQuietStandardError() {
        std::fflush(stderr);
        mSaved = dup(STDERR_FILENO);
        const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (mSaved >= 0 && sink >= 0) dup2(sink, STDERR_FILENO);
        if (sink >= 0) close(sink);
    }
    ~CQuietStandardError() {
        if (mSaved < 0) return;
        dup2(mSaved, STDERR_FILENO);
        close(mSaved);
    }
    CQuietStandardError(const CQuietStandardError&) = delete;
    CQuietStandardError& operator=(const CQuietStandardError&) = delete;

private:
    int mSaved = -1;
};

void ReportNoSound() {
    static bool sReported = false;
    if (sReported) return;
    sReported = true;
    std::fprintf(stderr, "vdl-game: no sound output (%s); running silent\n", SDL_GetError());
}

class CSdlAudioDevice : public sal::IAudioDevice {
public:
    ~CSdlAudioDevice() override {
        CloseUnit();
        if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // The session steps of the device shell have no SDL counterpart; starting
    // SDL's audio subsystem stands in for initialising the session.
    bool InitSession() override {
        {
            CQuietStandardError quiet;
            mSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        if (!mSubsystem) ReportNoSound();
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
        {
            CQuietStandardError quiet;
            mDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        }
        if (mDevice == 0) ReportNoSound();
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
