// A GUI module that loops one sound file on a channel of the engine's sound
// device while a state running it is current: entering starts the file from
// its beginning, repeating until stopped; leaving stops it. The file is
// registered with the media library on the first entry. Without a device
// (empty handles) or without the file, the module stays silent. While it
// runs it also tests the network once a second, writes "ticker_show" (1
// reachable, 0 not) and asks the front end for news when the network has
// just become reachable. Allocated with krt::mem::Alloc; End stops the
// music, then destroys and frees it.
#pragma once

#include <string>

#include "gui/IGameModule.h"
#include "snd/snd.h"

namespace vdl {
namespace GR4 {

class CBackgroundMusic : public gui::IGameModule {
public:
    CBackgroundMusic(const char* name, const char* soundFile, const sndDevice& device,
                     const sndMediaLibrary& sounds);
    void OnEnter() override;
    void OnLeave() override;
    // `milliseconds`: the engine clock.
    void Update(uint32_t milliseconds) override;
    void End() override;
    const TStr& GetModuleName() override { return mName; }

    // The music playing (empty before the first entry or without a device).
    const sndInstance& GetMusic() const { return mMusic; }

private:
    TStr mName;
    std::string mSoundFile;
    sndDevice mDevice;
    sndMediaLibrary mSounds;
    sndSound mSound;
    sndChannel mChannel;
    sndInstance mMusic;
    // The network test: whether one ran, when, and what it found.
    bool mNetworkTested = false;
    uint32_t mNetworkTestTime = 0;
    bool mNetworkReachable = false;
};

}  // namespace GR4
}  // namespace vdl
