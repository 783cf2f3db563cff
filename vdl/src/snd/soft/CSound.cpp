/*
 * Reads a whole WAVE file into memory while the object is constructed. A constructor cannot return
 * a failure, so mIsLoaded stays false and Create turns that into null.
 */
#include "snd/soft/CSound.h"

#include "krt/io/CFileId.h"
#include "krt/io/CFileSystem.h"

namespace vdl {
namespace snd {

CSoundBase* CSoundBase::Create(CMediaLibrary* library, const krt::io::CFileId& fileId) {
    CSound* sound = new CSound(library, fileId);
    if (sound == nullptr) {
        return nullptr;
    }
    if (!sound->IsLoaded()) {
        sound->DeleteMe();
        return nullptr;
    }
    return sound;
}

CSound::CSound(CMediaLibrary* library, const krt::io::CFileId& fileId) : CSoundBase(library) {
    krt::io::CFileSystem* files = krt::io::CFileSystem::GetInstance();
    if (files == nullptr) {
        return;
    }
    krt::IInputStream* stream = files->OpenInputStream(fileId);
    if (stream == nullptr) {
        return;
    }
    if (mWave.Load(stream)) {
        // Load refuses a rate of zero, so the division is defined: 22050 frames at 44100 Hz last
        // 0.5 s.
        mDuration = float(mWave.mFrameCount) / float(mWave.mSampleRate);
        mFileId = resFileId(fileId);
        mIsLoaded = true;
    }
    files->Close(stream);
}

}  // namespace snd
}  // namespace vdl
