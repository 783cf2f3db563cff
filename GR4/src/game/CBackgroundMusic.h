// A GUI module that loops one music file on the sound manager's music channel
// while the UI state machine keeps it active, and stops and releases it when
// left. While active it also polls network availability once a second
// ("ticker_show", and the tickers fetched again when the network comes back)
// and lets the sound manager follow the device's own music. Allocated with
// krt::mem::Alloc; End destroys and frees it.
#pragma once

#include <cstdint>

#include "gui/IGameModule.h"
#include "krt/io/CFileId.h"
#include "snd/snd.h"

namespace vdl {
namespace GR4 {

class CBackgroundMusic : public gui::IGameModule {
public:
    static constexpr uint32_t kNetworkPollMs = 1000;

    CBackgroundMusic(const char* name, const char* musicFile);
    void OnEnter() override;
    void OnLeave() override;
    // `milliseconds`: the engine clock.
    void Update(uint32_t milliseconds) override;
    void End() override;
    const TStr& GetModuleName() override { return mName; }

private:
    void Play();

    uint32_t mSound = 0xFFFFFFFFu;
    uint32_t mInstance = 0xFFFFFFFFu;
    TStr mName;
    krt::io::CFileId mFile;
    uint32_t mNextNetworkCheck = 0;
    bool mNetworkPolled = false;
    bool mNetworkAvailable = false;
};

}  // namespace GR4
}  // namespace vdl
