/*
 * Runs the single audio output: a device asks for samples through RenderCallback, which gets them
 * from the fill delegate under the mutex and pads with silence. Create registers the object in
 * gAudioOut, Open attaches the delegate, and Enable and Disable start and stop the flow until
 * Close. A device without a thread of its own is driven by PumpAudioFrame, which pulls one video
 * frame's worth of samples at a time.
 */
#include "sal/audio/CAudioOutIPhone.h"

#include <cstring>
#include <new>

#include "sal/sys/Sleep.h"

namespace vdl {
namespace sal {

namespace {

// Accepts each request and never calls back. Reporting no thread is what makes PumpAudioFrame do
// the pulling.
class CNullAudioDevice : public IAudioDevice {
public:
    bool OpenUnit(const CAudioOut::TOutputParams&, CAudioOutIPhone*) override { return true; }
    void Start() override {}
    void Stop() override {}
    void CloseUnit() override {}
    bool HasThread() const override { return false; }
};

CAudioOutIPhone::TSleepHook sSleepHook = nullptr;
std::atomic<CAudioOutIPhone*> sCreated{nullptr};

}  // namespace

IAudioDevice* CreateNullAudioDevice() { return new (std::nothrow) CNullAudioDevice(); }

void CAudioOutIPhone::SetSleepHook(TSleepHook hook) { sSleepHook = hook; }

CAudioOutIPhone::CAudioOutIPhone(IAudioDevice* device) : mDevice(device) {}

// Takes ownership of the device even on failure: it is deleted here or by the output's destructor.
// Null also comes back while another output is registered.
CAudioOut* CAudioOutIPhone::Create(IAudioDevice* device) {
    if (device == nullptr) {
        return nullptr;
    }
    if (gAudioOut.load(std::memory_order_relaxed) != nullptr) {
        delete device;
        return nullptr;
    }
    CAudioOutIPhone* output = new (std::nothrow) CAudioOutIPhone(device);
    if (output == nullptr) {
        delete device;
        return nullptr;
    }
    gAudioOut.store(output, std::memory_order_relaxed);
    sCreated.store(output, std::memory_order_relaxed);
    if (!output->Init()) {
        // The output was registered before Init, and its destructor takes both registrations back.
        delete output;
        return nullptr;
    }
    return output;
}

// gAudioOut can hold some other kind of CAudioOut, so the typed pointer is returned only while
// both name the same object.
CAudioOutIPhone* CAudioOutIPhone::Current() {
    CAudioOutIPhone* created = sCreated.load(std::memory_order_relaxed);
    return created != nullptr && gAudioOut.load(std::memory_order_relaxed) == created ? created : nullptr;
}

bool CAudioOutIPhone::Init() {
    mEnabled.store(false, std::memory_order_relaxed);
    mParams = TOutputParams{};
    if (!mDevice->InitSession()) {
        return false;
    }
    mMutex = new (std::nothrow) pthread_mutex_t;
    if (mMutex == nullptr || pthread_mutex_init(mMutex, nullptr) != 0) {
        delete mMutex;
        // A null pointer marks the mutex as unusable: Lock and Unlock then do nothing, Open
        // refuses, and the destructor does not destroy what was never initialised.
        mMutex = nullptr;
        return false;
    }
    mBestParams = TOutputParams{true, 32u, 44100u};
    return true;
}

CAudioOutIPhone::~CAudioOutIPhone() {
    // The device stops first: no callback may be running once the mutex goes.
    if (mOpened) {
        mDevice->Stop();
        mDevice->CloseUnit();
        mDevice->SetSessionActive(false);
        mOpened = false;
    }
    Lock();
    CAudioOut* self = this;
    // Cleared only if it still names this object, so another output's registration survives.
    gAudioOut.compare_exchange_strong(self, nullptr, std::memory_order_relaxed);
    CAudioOutIPhone* created = this;
    sCreated.compare_exchange_strong(created, nullptr, std::memory_order_relaxed);
    mFill = TFillDelegate();
    Unlock();
    if (mMutex != nullptr) {
        pthread_mutex_destroy(mMutex);
        delete mMutex;
        mMutex = nullptr;
    }
    delete mDevice;
}

// Returns 0 on success and -1 on failure, including when the output is already open or the sample
// width is not 8, 16 or 32 bits.
int CAudioOutIPhone::Open(const TOutputParams& params, const TFillDelegate& fill) {
    if (mMutex == nullptr || mOpened) {
        return -1;
    }
    if (params.mBitsPerSample != 8 && params.mBitsPerSample != 16 && params.mBitsPerSample != 32) {
        return -1;
    }
    if (!mDevice->SetSessionActive(true)) {
        return -1;
    }
    Lock();
    // Set before the unit opens because a callback reads the sample width even while the output is
    // disabled, to choose the silence value.
    mParams = params;
    mFill = fill;
    Unlock();
    if (!mDevice->OpenUnit(params, this)) {
        Lock();
        mParams = TOutputParams{};
        mFill = TFillDelegate();
        Unlock();
        return -1;
    }
    mOpened = true;
    return 0;
}

int CAudioOutIPhone::Close() {
    if (!mOpened) {
        return -1;
    }
    // Closing waits for a running callback, which needs the mutex: close
    // outside it, then drop the delegate under it.
    mEnabled.store(false, std::memory_order_relaxed);
    mDevice->Stop();
    mDevice->CloseUnit();
    mDevice->SetSessionActive(false);
    mOpened = false;
    Lock();
    mFill = TFillDelegate();
    Unlock();
    return 0;
}

void CAudioOutIPhone::Lock() {
    if (mMutex != nullptr) {
        pthread_mutex_lock(mMutex);
    }
}

void CAudioOutIPhone::Unlock() {
    if (mMutex != nullptr) {
        pthread_mutex_unlock(mMutex);
    }
}

void CAudioOutIPhone::Enable() {
    if (gAudioOut.load(std::memory_order_relaxed) == nullptr || IsEnabled() || !mOpened) {
        return;
    }
    // If the session cannot be activated, there is one pause, through the hook when one is set,
    // and one more try.
    if (!mDevice->SetSessionActive(true)) {
        if (sSleepHook != nullptr) {
            sSleepHook(1);
        } else {
            sys::Sleep(1);
        }
        mDevice->SetSessionActive(true);
    }
    // Raised before the device starts so that its first callback already plays sound. Disable
    // lowers it before stopping, so late callbacks write silence.
    mEnabled.store(true, std::memory_order_relaxed);
    mDevice->Start();
}

void CAudioOutIPhone::Disable() {
    if (gAudioOut.load(std::memory_order_relaxed) == nullptr || !IsEnabled()) {
        return;
    }
    mEnabled.store(false, std::memory_order_relaxed);
    mDevice->Stop();
    mDevice->SetSessionActive(false);
}

void CAudioOutIPhone::WriteSilence(void* data, uint32_t bytes) const {
    if (data != nullptr && bytes != 0) {
        // Eight-bit samples are unsigned with their midpoint at 0x80; for the wider formats
        // silence is zero.
        std::memset(data, mParams.mBitsPerSample == 8 ? 0x80 : 0x00, bytes);
    }
}

// Spreads the requested frames over the buffers in order and always returns 0. With 100 frames of
// 4 bytes and two buffers of 256 bytes, the first takes 64 frames and the second 36; the second
// then holds 144 bytes of sound followed by 112 of silence, and its size becomes 144.
int CAudioOutIPhone::RenderCallback(unsigned bus, unsigned frames, IAudioDevice::TBuffer* buffers,
                                    unsigned count) {
    if (buffers == nullptr) {
        return 0;
    }
    const bool current = gAudioOut.load(std::memory_order_relaxed) == this;
    if (!current || !IsEnabled() || bus != 0) {
        for (unsigned b = 0; b < count; ++b) {
            WriteSilence(buffers[b].mData, buffers[b].mByteSize);
        }
        return 0;
    }
    Lock();
    const uint32_t frameBytes = BytesPerFrame(mParams);
    unsigned remaining = frames;
    for (unsigned b = 0; b < count; ++b) {
        IAudioDevice::TBuffer& buffer = buffers[b];
        // Buffers left over once the frames run out are silenced in full and keep their size. The
        // zero test also guards the division below.
        if (remaining == 0 || frameBytes == 0) {
            WriteSilence(buffer.mData, buffer.mByteSize);
            continue;
        }
        const unsigned capacity = buffer.mByteSize / frameBytes;
        const unsigned take = remaining < capacity ? remaining : capacity;
        const uint32_t filled = take * frameBytes;
        if (!mFill.empty() && buffer.mData != nullptr) {
            mFill(buffer.mData, take);
        } else {
            WriteSilence(buffer.mData, filled);
        }
        if (buffer.mData != nullptr) {
            WriteSilence(static_cast<uint8_t*>(buffer.mData) + filled, buffer.mByteSize - filled);
        }
        // Reported last, since the silence above needs the original size.
        buffer.mByteSize = filled;
        remaining -= take;
    }
    Unlock();
    return 0;
}

// The returned pointer leads into mPulled and holds until the next call, which may move or
// overwrite the samples.
const uint8_t* CAudioOutIPhone::Pull(unsigned frames) {
    const uint32_t frameBytes = BytesPerFrame(mParams);
    // No clearing: the callback writes every byte, the fill what it was asked
    // for (its contract) and silence the rest.
    mPulled.resize(size_t(frames) * frameBytes);
    IAudioDevice::TBuffer buffer{mPulled.data(), static_cast<uint32_t>(mPulled.size())};
    RenderCallback(0, frames, &buffer, 1);
    return mPulled.data();
}

void CAudioOutIPhone::sessionInterruptionListener(void* clientData, uint32_t state) {
    if (clientData == nullptr) {
        return;
    }
    // The client data must be the CAudioOutIPhone pointer itself. State 1 disables the output, 0
    // enables it again and other values are ignored.
    CAudioOutIPhone* output = static_cast<CAudioOutIPhone*>(clientData);
    if (state == 1) {
        output->Disable();
    } else if (state == 0) {
        output->Enable();
    }
}

void PumpAudioFrame(unsigned framesPerSecond) {
    CAudioOutIPhone* output = CAudioOutIPhone::Current();
    // A device with its own thread requests samples itself; pulling here as well would use up the
    // delegate's samples twice as fast.
    if (output == nullptr || framesPerSecond == 0 || output->GetDevice()->HasThread() ||
        !output->IsEnabled()) {
        return;
    }
    // The division is whole: 44100 samples per second at 60 frames per second gives 735 per call.
    output->Pull(output->GetParams().mSampleRate / framesPerSecond);
}

}  // namespace sal
}  // namespace vdl
