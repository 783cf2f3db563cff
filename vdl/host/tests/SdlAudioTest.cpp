// The sound device on a real SDL audio device: SDL's "disk" driver runs the
// audio thread as fast as its file takes the bytes and writes every byte the
// callback made to it (a FIFO the test reads), "dummy" runs it in real time
// without a device. Skipped
// where SDL has no audio driver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SdlAudio.h"
#include "krt/io/CFileId.h"
#include "sal/audio/CAudioOutIPhone.h"
#include "snd/snd.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::sndChannel;
using vdl::sndInstance;
using vdl::sndSound;

std::vector<uint8_t> ToneWave(uint32_t frames, int16_t value) {
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                  16,  0,   0,   0,   1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                  2,   0,   16,  0,   'd', 'a', 't', 'a'};
    const uint32_t dataBytes = frames * 2;
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(dataBytes >> (8 * i)));
    for (uint32_t f = 0; f < frames; ++f) {
        bytes.push_back(uint8_t(uint16_t(value)));
        bytes.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return bytes;
}

// The file SDL's disk driver writes to, as a FIFO read by a thread of its
// own: the driver writes its callback's bytes back to back with no delay,
// silence without end once the sounds are done, so a plain file grew as long
// as the test waited (gigabytes on a loaded machine). The reader keeps the
// bytes from the block (of `blockBytes`, counted from the stream's start)
// holding the first sound on, at most `keepBytes` of them, and drops the
// rest; the driver's writes wait for it. Read until the driver closes it.
class DiskAudioSink {
public:
    DiskAudioSink(std::string path, size_t blockBytes, size_t keepBytes)
        : mPath(std::move(path)), mBlockBytes(blockBytes), mKeepBytes(keepBytes) {
        mMade = mkfifo(mPath.c_str(), 0600) == 0;
        if (mMade) mReader = std::thread([this] { Read(); });
    }
    ~DiskAudioSink() {
        if (!mReader.joinable()) return;
        // A driver that never opened the FIFO leaves the reader in its open:
        // a writer of our own lets it through to the end of the stream.
        if (!mOpened.load()) {
            const int writer = open(mPath.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
        }
        mReader.join();
    }
    bool Made() const { return mMade; }
    // The bytes kept, once the driver closed the file (the device closed).
    const std::vector<uint8_t>& Kept() {
        if (mReader.joinable()) mReader.join();
        return mKept;
    }
    size_t SilentBlocks() const { return mSilentBlocks; }
    // The bytes the driver wrote so far, kept or not.
    size_t BytesRead() const { return mRead.load(); }

private:
    void Read() {
        const int fd = open(mPath.c_str(), O_RDONLY);
        mOpened = true;
        if (fd < 0) return;
        std::vector<uint8_t> block;
        uint8_t chunk[8192];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            mRead += size_t(got);
            for (ssize_t i = 0; i < got; ++i) {
                if (mStarted) {
                    if (mKept.size() < mKeepBytes) mKept.push_back(chunk[i]);
                    continue;
                }
                block.push_back(chunk[i]);
                if (chunk[i] != 0) {
                    mStarted = true;
                    mKept = block;
                } else if (block.size() == mBlockBytes) {
                    block.clear();
                    ++mSilentBlocks;
                }
            }
        }
        close(fd);
    }

    std::string mPath;
    size_t mBlockBytes;
    size_t mKeepBytes;
    bool mMade = false;
    std::atomic<bool> mOpened{false};
    std::atomic<size_t> mRead{0};
    bool mStarted = false;
    size_t mSilentBlocks = 0;
    std::vector<uint8_t> mKept;
    std::thread mReader;
};

// Waits, without sleeping, for `done`; false when it never happened within
// the bound.
template <class F>
bool WaitFor(F done) {
    for (long i = 0; i < 200000000L; ++i) {
        if (done()) return true;
        std::this_thread::yield();
    }
    return done();
}

class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!vdl::host::SdlAudioAvailable(why)) GTEST_SKIP() << why;
    }
    void TearDown() override { vdl::sal::SetAudioOutFactory(nullptr); }

    sndSound Register(vdl::sndMediaLibrary& library, const std::string& name, uint32_t frames, int16_t value) {
        const std::string path = mFolder.File(name);
        const std::vector<uint8_t> bytes = ToneWave(frames, value);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return library.RegisterSound(vdl::krt::io::CFileId(path.c_str()));
    }

    // Opens the device on the given SDL driver; empty (and the test skipped)
    // when SDL cannot start it.
    bool OpenSdl(vdl::sndAPI& api, vdl::sndDevice& device, const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        vdl::sal::SetAudioOutFactory(&vdl::host::CreateSdlAudioOut);
        api.Create();
        device = api.GetDevice(0);
        return device.IsOk();
    }

    vdltest::TempDir mFolder;
};

TEST_F(SdlAudio, RealDeviceWritesWhatTheManualPullMakes) {
    const uint32_t frameBytes = 8;  // the preferred format: stereo, 32 bits
    // The manual pull of the sequence, 1024 frames at a time as SDL asks.
    std::vector<uint8_t> expected;
    {
        vdl::sndAPI api;
        api.Create();
        vdl::sndDevice device = api.GetDevice(0);
        ASSERT_TRUE(device.IsOk());
        vdl::sndMediaLibrary library = api.GetMediaLibrary(device);
        sndChannel channel = device.GetChannel();
        channel.Play(Register(library, "a.wav", 5000, 1200), sndChannel::eChannelQueue, 0.0f);
        channel.Play(Register(library, "b.wav", 3000, -700), sndChannel::eChannelQueue, 0.0f);
        for (int pass = 0; pass < 12; ++pass) {
            const uint8_t* bytes = vdl::sal::CAudioOutIPhone::Current()->Pull(1024);
            expected.insert(expected.end(), bytes, bytes + 1024 * frameBytes);
        }
    }
    ASSERT_EQ(vdl::sal::gAudioOut.load(), nullptr);

    const std::string file = mFolder.File("disk.raw");
    DiskAudioSink sink(file, 1024 * frameBytes, expected.size());
    ASSERT_TRUE(sink.Made()) << "no FIFO at " << file;
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    {
        vdl::sndAPI api;
        vdl::sndDevice device;
        if (!OpenSdl(api, device, "disk")) GTEST_SKIP() << "SDL has no disk audio driver here";
        vdl::sndMediaLibrary library = api.GetMediaLibrary(device);
        sndSound a = Register(library, "a.wav", 5000, 1200);
        sndSound b = Register(library, "b.wav", 3000, -700);
        sndSound c = Register(library, "c.wav", 1000, 300);
        sndChannel channel = device.GetChannel();
        channel.Play(a, sndChannel::eChannelQueue, 0.0f);
        sndInstance last = channel.Play(b, sndChannel::eChannelQueue, 0.0f);
        ASSERT_TRUE(WaitFor([&] { return last.GetState() == sndInstance::eInstanceStopped; }))
            << "the audio thread never played the sequence";

        // Resigning stops the callback: a sound queued now is not started.
        vdl::sal::CAudioOut* output = vdl::sal::gAudioOut.load();
        output->Disable();
        sndInstance held = channel.Play(c, sndChannel::eChannelQueue, 0.0f);
        // A resigned device still writes (silence, without the callback): its
        // next eight blocks show its thread ran meanwhile. (A count of yields
        // took minutes beside busy processes on the test's cores.)
        const size_t before = sink.BytesRead();
        EXPECT_TRUE(WaitFor([&] { return sink.BytesRead() >= before + 8 * 1024 * frameBytes; }))
            << "the resigned device wrote nothing";
        EXPECT_EQ(held.GetState(), sndInstance::eInstanceWaiting) << "no callback runs while resigned";
        output->Enable();
        EXPECT_TRUE(WaitFor([&] { return held.GetState() == sndInstance::eInstanceStopped; }))
            << "activation resumes the callback";
    }
    const std::vector<uint8_t>& written = sink.Kept();
    ASSERT_GE(written.size(), expected.size()) << "the device wrote less than the sequence";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin()))
        << "after " << sink.SilentBlocks() * 1024 << " frames of silence the device's bytes differ from the manual pull";
}

TEST_F(SdlAudio, MainThreadWorksWhileTheAudioThreadPulls) {
    vdl::sndAPI api;
    vdl::sndDevice device;
    if (!OpenSdl(api, device, "dummy")) GTEST_SKIP() << "SDL has no dummy audio driver here";
    vdl::sndMediaLibrary library = api.GetMediaLibrary(device);
    sndSound shortSound = Register(library, "short.wav", 300, 900);
    sndSound longSound = Register(library, "long.wav", 44100, -400);
    std::vector<sndChannel> channels;
    for (int i = 0; i < 6; ++i) channels.push_back(device.GetChannel());
    vdl::sndPlayer player = device.GetPlayer(4, 0.05f);
    ASSERT_TRUE(player.IsOk());
    sndInstance keep;
    for (int round = 0; round < 3000; ++round) {
        sndChannel& channel = channels[size_t(round) % channels.size()];
        sndInstance i = channel.Play(round % 3 ? shortSound : longSound,
                                     sndChannel::EChannelPolicy(round % 3), 0.001f * float(round % 5));
        i.SetVolume(0.1f * float(round % 11));
        i.SetPitch(0.5f + 0.01f * float(round % 150));
        i.SetPosition(vdl::GVec3<float>(float(round % 7), 1.0f, 0.0f));
        if (round % 4 == 0) i.SetLoop(true, round % 3);
        if (round % 5 == 0) i.Stop();
        if (round % 7 == 0) keep = i;
        player.Play(shortSound, vdl::sndPlayer::EPlayerPolicy(round % 2), 0.0f);
        if (round % 13 == 0) channel.Pause();
        if (round % 13 == 6) channel.Resume();
        if (round % 17 == 0) channel.Stop();
        channel.SetVolume(float(round % 10) / 10.0f);
        device.SetMasterVolume(float(round % 8) / 7.0f);
        device.SetListenerPosition(vdl::GVec3<float>(float(round % 3), 0.0f, 0.0f));
        device.SetListenerAtVector(vdl::GVec3<float>(0.0f, round % 2 ? -1.0f : 1.0f, 0.0f));
        keep.GetPendingTime();
        if (round % 50 == 0) device.PausePlatform();
        if (round % 50 == 25) device.ResumePlatform();
        std::this_thread::yield();
    }
    device.ResumePlatform();
    for (sndChannel& channel : channels) channel.Stop();
    player.Stop();
    EXPECT_FALSE(channels[0].IsPlaying());
}

}  // namespace
