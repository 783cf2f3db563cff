// The audio output of the device shell: owns the output's mutex, the opened
// format and the fill delegate, and runs the render callback over the
// buffers that a platform audio device hands it. The device itself (the
// session and output unit of the platform) sits behind IAudioDevice: the host
// installs a real one (SDL2) or the null one, which has no thread and is
// pulled by the host frame by frame.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "sal/platform/CAudioOut.h"

namespace vdl {
namespace sal {

class CAudioOutIPhone;

// The platform side of an output. Every call comes from the main thread
// except that the device calls CAudioOutIPhone::RenderCallback on its audio
// thread while started.
class IAudioDevice {
public:
    struct TBuffer {
        void* mData;
        uint32_t mByteSize;
    };

    virtual ~IAudioDevice() = default;
    // Session set-up and activation; a device without a session succeeds.
    virtual bool InitSession() { return true; }
    virtual bool SetSessionActive(bool) { return true; }
    // Opens the output unit, stopped, in exactly this format; callbacks go
    // to `output`.
    virtual bool OpenUnit(const CAudioOut::TOutputParams& params, CAudioOutIPhone* output) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Closes the unit; returns only when no callback runs any more.
    virtual void CloseUnit() = 0;
    // False for a device that never calls back by itself (the host pulls).
    virtual bool HasThread() const = 0;
};

// A device that accepts everything and never calls back.
IAudioDevice* CreateNullAudioDevice();

class CAudioOutIPhone : public CAudioOut {
public:
    // Makes the output over `device` (owned, deleted with the output or when
    // creation fails), stores it in gAudioOut and initialises it. Null when
    // an output exists already or initialisation fails.
    static CAudioOut* Create(IAudioDevice* device);
    // The output made by Create that gAudioOut holds, else null.
    static CAudioOutIPhone* Current();

    ~CAudioOutIPhone() override;

    const TOutputParams& GetBestParams() override { return mBestParams; }
    int Open(const TOutputParams& params, const TFillDelegate& fill) override;
    int Close() override;
    void Lock() override;
    void Unlock() override;
    void Disable() override;
    void Enable() override;

    // The render callback: fills `frames` frames over the buffers in order
    // under the lock, sets each buffer's byte size to what it received and
    // writes silence wherever no frame was asked for or no fill can run
    // (disabled, another bus, no delegate). Returns 0.
    int RenderCallback(unsigned bus, unsigned frames, IAudioDevice::TBuffer* buffers, unsigned count);
    // Runs the callback path for `frames` frames of bus 0 on the calling
    // thread; the bytes stay readable until the next pull.
    const uint8_t* Pull(unsigned frames);
    uint32_t PulledSize() const { return static_cast<uint32_t>(mPulled.size()); }

    bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }
    bool IsOpen() const { return mOpened; }
    const TOutputParams& GetParams() const { return mParams; }
    IAudioDevice* GetDevice() const { return mDevice; }

    // Interruption listener: state 1 begins an interruption (Disable), 0
    // ends it (Enable); other states and null client data do nothing.
    static void sessionInterruptionListener(void* clientData, uint32_t state);

    // How Enable waits (whole seconds) before retrying a failed activation;
    // null restores sys::Sleep.
    using TSleepHook = void (*)(uint32_t seconds);
    static void SetSleepHook(TSleepHook hook);

private:
    explicit CAudioOutIPhone(IAudioDevice* device);
    bool Init();
    void WriteSilence(void* data, uint32_t bytes) const;

    TOutputParams mBestParams{};
    TOutputParams mParams{};
    TFillDelegate mFill;
    pthread_mutex_t* mMutex = nullptr;
    IAudioDevice* mDevice;
    std::atomic<bool> mEnabled{false};
    bool mOpened = false;
    std::vector<uint8_t> mPulled;
};

// Advances an output whose device has no thread by one host frame:
// sample rate / framesPerSecond frames are pulled and dropped.
void PumpAudioFrame(unsigned framesPerSecond);

}  // namespace sal
}  // namespace vdl
