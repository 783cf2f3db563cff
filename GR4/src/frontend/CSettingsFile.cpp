/*
 * Keeps the game-data providers' values in one file and decides when they are written back. Open
 * remembers the path and loads once; from then on Autosave, run every frame, compares the
 * settings' time stamp with the last one counted as saved and calls Save when a change has
 * settled. Save records its outcome in process-wide texts, while its callers move the stamp.
 * Values held by a level live in the settings themselves, with the player's own beside them in
 * mHeld, so each write is wrapped in a pair of swaps.
 */
#include "frontend/CSettingsFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/CUnmountedFileSystem.h"
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "gui/CGameDataManager.h"
#include "gui/CSettings.h"
#include "krt/streams/Streams.h"
#include "krt/time/Clock.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "sal/init.h"
#include "sal/libc/libc.h"
#include "sal/platform/InputFile.h"

namespace vdl {
namespace GR4 {

namespace {

// Both texts are rewritten in place by a Save that reaches the write, so a pointer from the
// getters shows the newer outcome afterwards.
char sSaveFailure[1100] = "";
char sSaveLoss[300] = "";
// The run's engine time of the last save that succeeded; -1 before one.
int32_t sLastSaveMilli = -1;

}  // namespace

void CSettingsFile::Open(const char* path) {
    // Set even when there is no game-data manager to load into, since Save takes its path from
    // here.
    mFile = krt::io::CFileId(path);
    if (mEngine.mGameDataManager != nullptr) Load(path);
}

// An absent file returns silently and leaves the providers as they are. Each refusal leaves the
// switch with its reason set and reaches the renaming below.
void CSettingsFile::Load(const char* path) {
    std::string bytes;
    std::string reason;
    switch (sal::ReadInputFile(path, kMaxBytes, bytes, reason)) {
        case sal::EInputFile::ABSENT:
            return;
        case sal::EInputFile::REFUSED:
            break;
        case sal::EInputFile::READ: {
            krt::CMemInputStream stream(bytes.data(), unsigned(bytes.size()));
            res::CUnmanagedRes resource;
            if (!res::LoadRes(&stream, resource)) {
                reason = "is damaged: not a binary resource";
                break;
            }
            const res::CResLock root(&resource);
            if (!root.IsOk() || !mEngine.mGameDataManager->Load(root)) {
                reason = "holds settings the game refuses";
                break;
            }
            std::printf("GR4: settings.dat loaded\n");
            return;
        }
    }
    // The defaults replace a refused file at the next save: it is kept
    // beside, so that nothing of it is lost. A folder is left in place (no
    // save can replace it).
    const std::string kept = std::string(path) + ".bad";
    struct stat info;
    // lstat does not follow a symbolic link, so a link to a folder is renamed like a file; only a
    // real folder stays.
    if (lstat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::printf("GR4: settings.dat refused: %s %s\n", path, reason.c_str());
    } else if (std::rename(path, kept.c_str()) == 0) {
        std::printf("GR4: settings.dat refused: %s %s; kept as %s, the settings start from their defaults\n", path,
                    reason.c_str(), kept.c_str());
    } else {
        std::printf("GR4: settings.dat refused: %s %s; it could not be kept as %s: %s\n", path, reason.c_str(),
                    kept.c_str(), std::strerror(errno));
    }
}

void CSettingsFile::Autosave(krt::io::IFileSystem* package) {
    const int32_t stamp = TimeStamp();
    if (!(stamp > mSaveStamp)) {
        return;
    }
    const int32_t now = int32_t(krt::time::GetCurrentMili());
    // The stamp and this clock are compared directly, in milliseconds: a change stamped 10000 is
    // first saved at 12001. A newer stamp starts the wait again.
    if (!(now > stamp + kAutosaveDelay)) {
        return;
    }
    // A failed save keeps the stamp, so the change stays pending, and is
    // tried again after the same delay.
    if (mSaveRetryPending && !(now - mSaveRetryTime >= 0)) {
        return;
    }
    if (Save(package)) {
        // Read again instead of reusing `stamp`, so that whatever stamp the swaps inside Save
        // leave behind counts as saved too.
        mSaveStamp = TimeStamp();
        mSaveRetryPending = false;
    } else {
        mSaveRetryPending = true;
        // A save that fails at 12001 is next tried at 14001, even if the settings change in
        // between.
        mSaveRetryTime = now + kAutosaveDelay;
    }
}

const char* CSettingsFile::GetSaveFailure() { return sSaveFailure; }

const char* CSettingsFile::GetSaveLoss() { return sSaveLoss; }

// The early returns leave the failure texts alone and do not call mOnSaveFailed: only a write that
// was tried and failed is reported.
bool CSettingsFile::Save(krt::io::IFileSystem* package) {
    if (mEngine.mGameDataManager == nullptr) {
        return false;
    }
    const krt::io::HStringCS path = mFile.GetFullName();
    if (*path.GetText() == 0) {
        return false;
    }
    bool saved = false;
    {
        const CUnmountedFileSystem reachSettings(package);
        // The player's own values of what a level holds go to the file.
        SwapHeld();
        // The result is kept rather than returned at once, because the second swap must run after
        // a failure too, or the level would go on with the player's values.
        saved = mEngine.mGameDataManager->Save(mFile);
        SwapHeld();
    }
    sal::SPrintf(sSaveFailure, sizeof sSaveFailure, "%s", saved ? "" : path.GetText());
    if (saved) {
        sSaveLoss[0] = 0;
        sLastSaveMilli = int32_t(krt::time::GetCurrentMili());
        // The log, which shares the folder, leaves the next saves their room
        // (a temporary beside the file, and growth).
        struct stat info;
        // A 10000-byte file asks for 40000 bytes of room; a 1000-byte one, or one whose size
        // cannot be read, gets the minimum of 16384.
        const size_t size = stat(path.GetText(), &info) == 0 ? size_t(info.st_size) : 0;
        sal::KeepLogRoom(std::max<size_t>(4 * size, 16 * 1024));
        return true;
    }
    const int reason = mEngine.mGameDataManager->GetSaveError();
    if (sLastSaveMilli < 0) {
        sal::SPrintf(sSaveLoss, sizeof sSaveLoss, "%s; the settings of this run are lost", std::strerror(reason));
    } else {
        sal::SPrintf(sSaveLoss, sizeof sSaveLoss, "%s; the changes since the last save, %.1f s into the run, are lost",
                     std::strerror(reason), double(sLastSaveMilli) / 1000.0);
    }
    // The pop-up tells a failed save as SDK_ERR_NO_MEM, whatever the reason.
    std::printf("GR4: settings.dat could not be saved to %s: %s unless a later save succeeds\n", path.GetText(),
                sSaveLoss);
    // Called last, so that the callback can already read both texts.
    if (mOnSaveFailed) mOnSaveFailed();
    return false;
}


// A failure here changes neither the stamp nor the retry time, so a pending change is still left
// to Autosave.
void CSettingsFile::SaveNow(krt::io::IFileSystem* package) {
    if (mEngine.mSettings != nullptr && Save(package)) {
        mSaveStamp = TimeStamp();
        mSaveRetryPending = false;
    }
}

// The 0 equals the initial mSaveStamp, so without settings Autosave sees no change.
int32_t CSettingsFile::TimeStamp() const {
    return mEngine.mSettings != nullptr ? mEngine.mSettings->GetTimeStampValue() : 0;
}

void CSettingsFile::Hold(const char* name, float value) {
    if (mEngine.mSettings == nullptr) return;
    const TName key(name);
    const bool held = std::any_of(mHeld.begin(), mHeld.end(),
                                  [&key](const std::pair<TName, float>& entry) { return entry.first == key; });
    // The own value must be read before the level's is set. With an own value of 0.5, Hold 1.0
    // then Hold 2.0 still records 0.5, and one Release brings it back.
    if (!held) mHeld.emplace_back(key, mEngine.mSettings->GetTReal(key));
    mEngine.mSettings->SetTReal(key, value);
}

void CSettingsFile::Release(const char* name) {
    const TName key(name);
    for (auto entry = mHeld.begin(); entry != mHeld.end(); ++entry) {
        if (entry->first == key) {
            if (mEngine.mSettings != nullptr) mEngine.mSettings->SetTReal(key, entry->second);
            // Erasing invalidates the iterator, hence the return; Hold keeps one entry per name,
            // so no second match can follow.
            mHeld.erase(entry);
            return;
        }
    }
}

// Each name comes from the list itself, so every pass removes an entry and the loop ends, even
// without settings.
void CSettingsFile::ReleaseAll() {
    while (!mHeld.empty()) Release(mHeld.back().first.GetText());
}

// Its own inverse: the first call puts the player's values in the settings and parks the level's
// in mHeld, the second restores both. An odd number of calls would make Release set the level's
// value.
void CSettingsFile::SwapHeld() {
    if (mEngine.mSettings == nullptr) return;
    for (std::pair<TName, float>& entry : mHeld) {
        const float current = mEngine.mSettings->GetTReal(entry.first);
        mEngine.mSettings->SetTReal(entry.first, entry.second);
        entry.second = current;
    }
}

}  // namespace GR4
}  // namespace vdl
