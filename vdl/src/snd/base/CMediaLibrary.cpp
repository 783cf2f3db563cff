/*
 * Keeps one shared sound per file in an array sorted by KeyLess. RegisterSound finds the place by
 * binary search, inserts an entry there if the file is new, and loads the sound if the entry has
 * none. The binary search depends on the order, so new entries must go in at the position it
 * found.
 */
#include "snd/base/CMediaLibrary.h"

#include "snd/base/CSoundBase.h"
#include "krt/io/CFileId.h"

namespace vdl {
namespace snd {

CMediaLibrary::~CMediaLibrary() { UnregisterAll(); }

bool CMediaLibrary::KeyLess(const resFileId& a, const resFileId& b) {
    if (a.mPath != b.mPath) return a.mPath < b.mPath;
    if (a.mName != b.mName) return a.mName < b.mName;
    return a.mExt < b.mExt;
}

CSoundBase* CMediaLibrary::RegisterSound(const krt::io::CFileId& fileId) {
    const resFileId key(fileId);
    uint32_t low = 0;
    uint32_t high = mEntries.size();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (KeyLess(mEntries[middle].mKey, key)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // The size test comes first because low equals the size when the key sorts after all entries,
    // and there is no entry to read then.
    if (low == mEntries.size() || !mEntries[low].mKey.SameFile(key)) {
        TEntry entry;
        entry.mKey = key;
        if (mEntries.insert_array(mEntries.begin() + low, 1, &entry) == nullptr) {
            return nullptr;
        }
    }
    TEntry& entry = mEntries[low];
    // Also true for an entry whose earlier load failed, so registering the same file again retries
    // the load.
    if (!entry.mSound) {
        entry.mSound = CSoundBase::Create(this, fileId);
    }
    return entry.mSound.Get();
}

void CMediaLibrary::UnregisterSound(CSoundBase* sound) {
    for (uint32_t i = 0; i < mEntries.size(); ++i) {
        // A null argument would match the first entry without a sound, so callers must pass a real
        // one.
        if (mEntries[i].mSound.Get() == sound) {
            mEntries.erase(mEntries.begin() + i);
            return;
        }
    }
}

void CMediaLibrary::UnregisterAll() {
    for (uint32_t i = 0; i < mEntries.size(); ++i) {
        mEntries[i].mSound.Reset();
    }
    while (mEntries.size() > 0) {
        mEntries.erase(mEntries.begin(), mEntries.end());
    }
}

}  // namespace snd
}  // namespace vdl
