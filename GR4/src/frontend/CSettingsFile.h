// The front end's settings and progress file "settings.dat" of the write
// folder: read once at the start into the GUI's game-data providers, saved
// when the settings stay changed a while, on demand and at the end, and the
// settings a level holds kept out of it (the file keeps the player's own
// values). Over the engine's settings and game-data manager; main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "krt/io/CFileId.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {
namespace io {
class IFileSystem;
}
}  // namespace krt
namespace GR4 {

class vdlEngine;

class CSettingsFile {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    // Milliseconds a settings change must stay unchanged before it is saved;
    // also the delay before a failed save is tried again.
    static constexpr int32_t kAutosaveDelay = 2000;
    static constexpr size_t kMaxBytes = 1024 * 1024;

    // `onSaveFailed` tells the player a save failed (the front end's pop-up).
    CSettingsFile(vdlEngine& engine, std::function<void()> onSaveFailed)
        : mEngine(engine), mOnSaveFailed(std::move(onSaveFailed)) {}
    CSettingsFile(const CSettingsFile&) = delete;
    CSettingsFile& operator=(const CSettingsFile&) = delete;

    // The file at `path`: read into the game-data providers when there are
    // any. One that is refused (not a regular file, larger than kMaxBytes,
    // damaged, or refused by a provider) is renamed to "<path>.bad" before
    // the defaults replace it; both are logged.
    void Open(const char* path);
    // The settings as they are now count as saved.
    void MarkSaved() { mSaveStamp = TimeStamp(); }
    // Writes every game-data provider to the file, with `package` unmounted
    // (a content package in the write folder would take the file); false
    // when there is nothing to write to or the write failed. The save stamp
    // is left to the callers.
    bool Save(krt::io::IFileSystem* package);
    // Saves now and counts it saved when it wrote the file.
    void SaveNow(krt::io::IFileSystem* package);
    // Every frame: saves a change kAutosaveDelay old; a failed save keeps
    // the change pending and is tried again after the same delay.
    void Autosave(krt::io::IFileSystem* package);
    // The file the latest save could not write ("" when it wrote it or
    // nothing was saved yet), and what that failure loses if no later save
    // succeeds: the system's reason, then the changes since the last save
    // that succeeded ("" while the latest save succeeded). For the process.
    static const char* GetSaveFailure();
    static const char* GetSaveLoss();

    // A level's value of a setting in place of the player's own, until
    // released (a second hold keeps the first own value).
    void Hold(const char* name, float value);
    void Release(const char* name);
    void ReleaseAll();

private:
    friend struct CSettingsFileProbe;

    void Load(const char* path);
    // The settings' time stamp (0 without settings).
    int32_t TimeStamp() const;
    // Swaps each held setting's value with the player's own (around a save).
    void SwapHeld();

    vdlEngine& mEngine;
    std::function<void()> mOnSaveFailed;
    krt::io::CFileId mFile;
    int32_t mSaveStamp = 0;
    // While set, no autosave is tried before this engine millisecond.
    bool mSaveRetryPending = false;
    int32_t mSaveRetryTime = 0;
    // The settings a level holds, each with the player's own value.
    std::vector<std::pair<TName, float>> mHeld;
};

}  // namespace GR4
}  // namespace vdl
