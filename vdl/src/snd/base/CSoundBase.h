// A registered sound: its file, duration and the defaults new instances take.
#pragma once

#include "dtl/CRefCount.h"
#include "res/resFileId.h"

namespace vdl {
namespace krt {
namespace io {
class CFileId;
}
}  // namespace krt
namespace snd {

class CMediaLibrary;
struct CMixerData;

class CSoundBase : public dtl::CRefCount {
public:
    explicit CSoundBase(CMediaLibrary* library) : mLibrary(library) {}
    ~CSoundBase() override = default;

    // A new sound if the file loaded, else null.
    static CSoundBase* Create(CMediaLibrary* library, const krt::io::CFileId& fileId);

    virtual bool IsLoaded() const { return false; }
    // The PCM data the mixer plays; null when there is none.
    virtual const CMixerData* GetMixerData() const { return nullptr; }

    CMediaLibrary* mLibrary;
    resFileId mFileId;
    float mDuration = 0.0f;
    float mDefaultPitch = 1.0f;
    float mDefaultVolume = 1.0f;
};

}  // namespace snd
}  // namespace vdl
