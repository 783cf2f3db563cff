// The AI table ("data/ai_table.bin"): behaviour names to behaviour files,
// loaded once at start-up; CreateBehaviour makes a live behaviour of a name
// for an AI controller. The table and its files may come from the user's
// folder: references must stay inside the mounted content.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ai/CBehaviour.h"
#include "res/CResLock.h"

namespace vdl {
namespace res {
class CResManager;
}
namespace GR4 {

class CAILibrary {
public:
    static constexpr const char* kSingletonName = "CAILibrary";

    // Fills the map from the table's entries; an entry whose reference is
    // empty, leaves the content or does not load as a dictionary is skipped
    // (reported). False without a resource manager or a table resource.
    bool Load(const res::CResLock& table, res::CResManager* resources);
    // Null when the name is unknown or the behaviour does not load.
    CBehaviour* CreateBehaviour(const TEntityName& name, CEntity entity, int32_t type, CTargetingSystem* targeting,
                                TNavInfo* navigation) const;
    // Adds or replaces one behaviour's file (the later entry wins).
    void AddBehaviour(const TEntityName& name, const res::CResLock& file);

private:
    // Its tests and fuzz target look a behaviour's file up, count and clear
    // the table through CAILibraryProbe.
    friend struct CAILibraryProbe;

    struct TEntry {
        TEntityName name;
        res::CResLock file;
        // The store bytes the last behaviour made of the file took: the next
        // one's first block.
        mutable size_t storeBytes;
    };
    static bool ByName(const TEntry& a, const TEntityName& name) { return a.name < name; }
    const TEntry* Find(const TEntityName& name) const;

    // Sorted by the names' interned items.
    std::vector<TEntry> mBehaviours;
};

}  // namespace GR4
}  // namespace vdl
