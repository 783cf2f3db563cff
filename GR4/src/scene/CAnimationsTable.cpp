/*
 * Loads animation tables from resource dictionaries and caches them per file. The library looks a
 * file up in its sorted list and, on a miss, has a new table load itself; the table then comes
 * back to the library for each resource and for its secondary table. Inside one table, an
 * inherited file is read first and the inheriting file is laid over it, after which entries that
 * inherit from others are resolved. Loops between files, entries or secondary tables are reported
 * and cut. A reload empties the cached tables and fills the same objects again, so End must come
 * before Reload.
 */
#include <algorithm>

#include "scene/CAnimationsTable.h"
#include "anm/CManager.h"
#include "krt/dbg/Notify.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {

namespace {

// The ignore flag is static, so all kinds of cycle report share it.
void ReportCycle(const char* what, const char* name) {
    static bool ignore = false;
    krt::dbg::OnNotify(&ignore, 0, 1, krt::dbg::LIB_APPLICATION_FIRST, __FILE__, __LINE__, "cycle",
                       "animation table: %s cycle at \"%s\" ignored", what, name);
}

}  // namespace

// End leaves mSecondary in place, so the counted reference is released here.
CAnimationsTable::~CAnimationsTable() {
    End();
    mAlternates.clear();
    mSecondary.Reset();
}

// Returns null for an unknown name. The table owns the entry, and End deletes it, so a pointer
// kept across a reload is stale. The second argument has no effect.
CAnimationData* CAnimationsTable::FindAnimation(const TEntityName& name, bool) const {
    const auto found = mAnimations.find(name);
    return found != mAnimations.end() ? found->second : nullptr;
}

// Searches the pairs in load order and the first match answers. With the pair (a, b), a gives b
// when toAlternate is true and b gives a when it is false; a clip without a match comes back
// unchanged.
TAnimClip CAnimationsTable::GetAlternate(const TAnimClip& clip, bool toAlternate) const {
    for (const TAlternate& pair : mAlternates) {
        if (toAlternate && pair.mClip == clip) {
            return pair.mAlternate;
        }
        if (!toAlternate && pair.mAlternate == clip) {
            return pair.mClip;
        }
    }
    return clip;
}

// Keeps mModes sorted and free of duplicates, which the binary search relies on: adding b to {a,
// c} inserts it before c, and adding it again does nothing.
void CAnimationsTable::AddModes(const std::vector<TEntityName>& modes) {
    for (const TEntityName& mode : modes) {
        const auto at = std::lower_bound(mModes.begin(), mModes.end(), mode);
        if (at == mModes.end() || *at != mode) {
            mModes.insert(at, mode);
        }
    }
}

// Deletes the entries, which the map holds as owning raw pointers. mFileId survives because Reload
// needs it to find the file again.
void CAnimationsTable::End() {
    for (auto& entry : mAnimations) {
        delete entry.second;
    }
    mAnimations.clear();
    ++mGeneration;
    mIdle = TEntityName();
    mModes.clear();
    // A reload reads the pairs again: the old ones must not answer first.
    mAlternates.clear();
    mSources.clear();
}

void CAnimationsTable::Reload(CAnimationTableLibrary& library) { LoadFrom(mFileId, library); }

void CAnimationsTable::Inherit(CAnimationData* entry) {
    std::vector<CAnimationData*> chain;
    Inherit(entry, chain);
}

// Resolves ancestors first, so that a parent is complete before its child takes from it. chain
// holds the entries still being resolved, and meeting one of them again means a cycle.
void CAnimationsTable::Inherit(CAnimationData* entry, std::vector<CAnimationData*>& chain) {
    if (entry == nullptr || entry->mInherits.IsEmpty()) {
        return;
    }
    if (std::find(chain.begin(), chain.end(), entry) != chain.end()) {
        ReportCycle("entry \"inherits\"", entry->mName.GetText());
        // Clearing the name breaks the loop. If A inherits B and B inherits A, starting at A leads
        // through B back to A; A's name is cleared here, then B takes from A and A from B, each
        // once.
        entry->mInherits = TEntityName();
        return;
    }
    chain.push_back(entry);
    CAnimationData* parent = FindAnimation(entry->mInherits);
    if (parent != nullptr && !parent->mInherits.IsEmpty()) {
        Inherit(parent, chain);
    }
    // A parent missing from the table: the inheritance is ignored.
    entry->Inherit(parent);
    chain.pop_back();
}

// Reload passes mFileId itself as file, so nothing in LoadFile may change mFileId before the load
// is over.
void CAnimationsTable::LoadFrom(const resFileId& file, CAnimationTableLibrary& library) {
    std::vector<resFileId> chain;
    LoadFile(file, chain, library);
    mFileId = file;
}

void CAnimationsTable::LoadFile(const resFileId& file, std::vector<resFileId>& chain,
                                CAnimationTableLibrary& library) {
    if (std::find(chain.begin(), chain.end(), file) != chain.end()) {
        ReportCycle("table \"inherits\"", file.GetFullNameNoCopy());
        return;
    }
    const res::CResLock root = library.LoadResource(file);
    // Leaves before the file joins chain, so pushes and pops stay paired. The table simply gains
    // nothing from such a file.
    if (root.Type() != res::eDict) {
        return;
    }
    chain.push_back(file);
    mSources.push_back(root);
    const res::CResLock inherits = root(TEntityName("inherits"));
    // The inherited file goes first so that this file's secondary, entries and idle can replace
    // what it set; whatever this file omits stays inherited.
    if (inherits.Type() == res::eFile) {
        LoadFile(inherits.AsFile(resFileId()), chain, library);
    }
    const res::CResLock secondary = root(TEntityName("secondary"));
    if (secondary.Type() == res::eFile) {
        CAnimationsTable* table = library.GetAnimationsTable(secondary.AsFile(resFileId()));
        // A cached table (a reload) may lead back here: the counted
        // references would hold each other for ever.
        bool cycle = false;
        // The walk ends because a link is stored only after passing this test. End keeps the old
        // links, so if A leads to B and a reloaded B now names A, the walk from A reaches B and
        // the new link is refused.
        for (const CAnimationsTable* t = table; t != nullptr && !cycle; t = t->mSecondary.Get()) {
            cycle = t == this;
        }
        if (cycle) {
            ReportCycle("\"secondary\"", secondary.AsFile(resFileId()).GetFullNameNoCopy());
        } else if (table != nullptr) {
            mSecondary = table;
        }
    }
    const res::CResLock alternates = root(TEntityName("run_alternates"));
    if (alternates.Type() == res::eArray) {
        for (uint32_t i = 0; i < alternates.Size(); ++i) {
            const res::CResLock pair = alternates[i];
            // Anything but a pair of file references is skipped.
            if (pair.Type() == res::eArray && pair.Size() == 2 && pair[0u].Type() == res::eFile &&
                pair[1u].Type() == res::eFile) {
                mAlternates.push_back(TAlternate{TAnimClip::FromCell(pair[0u]), TAnimClip::FromCell(pair[1u])});
            }
        }
    }
    const res::CResLock animations = root(TEntityName("animations"));
    if (animations.Type() == res::eDict) {
        std::vector<TEntityName> modes;
        for (uint32_t i = 0; i < animations.Size(); ++i) {
            const res::CResLock key = animations.DictKey(i);
            if (key.Type() != res::eId) {
                continue;
            }
            const TEntityName name = key.AsStrId(TEntityName());
            // A new name inserts a null pointer, filled just below through the reference. A name
            // already read from an inherited file keeps its object and is loaded over, with
            // mSourceFile naming the later file.
            CAnimationData*& entry = mAnimations[name];
            if (entry == nullptr) {
                entry = new CAnimationData(name);
            }
            entry->mSourceFile = file;
            entry->LoadFrom(animations.DictVal(i));
            modes.clear();
            entry->FillAvailableModes(&modes);
            AddModes(modes);
        }
    }
    // Runs after the whole dictionary is read, since a parent may be listed after its child.
    for (auto& entry : mAnimations) {
        if (!entry.second->mInherits.IsEmpty()) {
            Inherit(entry.second);
        }
    }
    const res::CResLock idle = root(TEntityName("idle"));
    if (idle.Type() == res::eId) {
        mIdle = idle.AsStrId(TEntityName());
    }
    chain.pop_back();
}

// Orders by path, then name, then extension. The lookup and the insertion position both depend on
// this one order.
bool CAnimationTableLibrary::Less(const resFileId& a, const resFileId& b) {
    if (a.mPath != b.mPath) return a.mPath < b.mPath;
    if (a.mName != b.mName) return a.mName < b.mName;
    return a.mExt < b.mExt;
}

res::CResLock CAnimationTableLibrary::LoadResource(const resFileId& file) const {
    // A loader callback takes precedence over the resource manager.
    if (mLoader != nullptr) {
        return file.IsEmpty() ? res::CResLock() : mLoader(mLoaderContext, file);
    }
    if (mResources == nullptr || file.IsEmpty()) {
        return res::CResLock();
    }
    return res::CResLock(res::CResIdQNT<res::CBinRes>(file, mResources).Load());
}

// Returns null only for an empty file id or a file still being loaded. A file that yields no
// dictionary is cached as an empty table and not tried again on the next call.
CAnimationsTable* CAnimationTableLibrary::GetAnimationsTable(const resFileId& file) {
    if (file.IsEmpty()) {
        return nullptr;
    }
    auto find = [&]() {
        return std::lower_bound(mTables.begin(), mTables.end(), file,
                                [](const TEntry& e, const resFileId& f) { return Less(e.first, f); });
    };
    auto at = find();
    if (at != mTables.end() && at->first == file) {
        return at->second.Get();
    }
    // The table joins mTables only once loaded, so a loop has to be caught here: loading A asks
    // for B, B asks for A, gets null and stays without a secondary, while A still links to B.
    if (std::find(mLoading.begin(), mLoading.end(), file) != mLoading.end()) {
        ReportCycle("\"secondary\"", file.GetFullNameNoCopy());
        return nullptr;
    }
    dtl::CRefPtr<CAnimationsTable> table(new CAnimationsTable());
    mLoading.push_back(file);
    table->LoadFrom(file, *this);
    mLoading.pop_back();
    // Loading may have inserted secondary tables into the vector, which invalidates the earlier
    // iterator, so the position is looked up again.
    at = find();
    if (at != mTables.end() && at->first == file) {
        return at->second.Get();
    }
    mTables.insert(at, TEntry(file, table));
    return table.Get();
}

void CAnimationTableLibrary::EndLevel() { mTables.clear(); }

void CAnimationTableLibrary::ReloadAnimations() {
    // Every table is emptied before any is refilled, so that the roots held in mSources are let go
    // before the garbage pass. The table objects stay, so pointers to them survive.
    for (TEntry& entry : mTables) {
        entry.second->End();
    }
    if (mResources != nullptr) {
        // Repeats until a pass reports nothing more, with 64 rounds as the upper bound.
        for (int rounds = 0; rounds < 64 && mResources->Garbage(-1) > 0; ++rounds) {
        }
    }
    for (TEntry& entry : mTables) {
        entry.second->Reload(*this);
    }
}

}  // namespace GR4
}  // namespace vdl
