// The registry of loaded sounds: one shared sound per file id, loaded on its
// first registration. Entries stay sorted by id.
#pragma once

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/svector.h"
#include "res/resFileId.h"
#include "snd/base/CSoundBase.h"

namespace vdl {
namespace krt {
namespace io {
class CFileId;
}
}  // namespace krt
namespace snd {

class CAPI;
class CSoundBase;

class CMediaLibrary : public dtl::CRefCount {
public:
    struct TEntry {
        resFileId mKey;
        dtl::CRefPtr<CSoundBase> mSound;
    };

    explicit CMediaLibrary(CAPI* api) : mAPI(api) {}
    ~CMediaLibrary() override;

    // The sound of the id, loading it when it has none (a failed load keeps
    // its entry with no sound); null when it does not load.
    CSoundBase* RegisterSound(const krt::io::CFileId& fileId);
    void UnregisterSound(CSoundBase* sound);
    void UnregisterAll();

    uint32_t GetEntryCount() const { return mEntries.size(); }

    // The strict weak order of the keys.
    static bool KeyLess(const resFileId& a, const resFileId& b);

    CAPI* mAPI;
    dtl::svector<TEntry> mEntries;
};

}  // namespace snd
}  // namespace vdl
