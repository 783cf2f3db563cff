// A sound loaded from a WAVE file through the file system.
#pragma once

#include "snd/base/CSoundBase.h"
#include "snd/CWave.h"

namespace vdl {
namespace snd {

class CSound : public CSoundBase {
public:
    CSound(CMediaLibrary* library, const krt::io::CFileId& fileId);
    ~CSound() override = default;

    bool IsLoaded() const override { return mIsLoaded; }
    const CMixerData* GetMixerData() const override { return &mWave; }

    bool mIsLoaded = false;
    CWave mWave;
};

}  // namespace snd
}  // namespace vdl
