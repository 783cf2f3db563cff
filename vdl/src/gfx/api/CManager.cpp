/*
 * Hands out shared textures, meshes and shaders by file, and also creates materials and visuals. A
 * file is turned into a key from its digest or storage place, and Fetch() looks that key up in a
 * cache per resource kind before it asks the render manager for a new resource. The render manager
 * gets a callback into this class that reads the file's data through the resource manager. Small
 * slot tables remember keys, descriptors and mesh bounds until the file system's change stamp
 * moves. Garbage() drops what only the caches still hold, and calls between Init() and Done()
 * depend on mAPI being set.
 */
#include "gfx/CManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dtl/sort.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CTexture.h"
#include "gfx/CAPI.h"
#include "gfx/CVisual.h"
#include "gfx/CVisualPS.h"
#include "gfx/CVisualStd.h"
#include "gfx/CWorld.h"
#include "gfx/gfxGID.h"
#include "krt/dbg/Notify.h"
#include "krt/io/CFileSystem.h"
#include "res/CRes.h"
#include "res/CQNTFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"

namespace vdl {
namespace gfx {

namespace {

// Copies four digest bytes with memcpy, so mBytes needs no particular alignment. The value follows
// the machine's byte order, which is fine for comparing keys within one run.
uint32_t DigestWord(const krt::THashValue<4>& digest, unsigned word) {
    uint32_t value;
    std::memcpy(&value, digest.mBytes + 4 * word, 4);
    return value;
}

// folder + name (+ "." + extension), cut at 1023 characters.
krt::HashString<krt::CHStrMgrNS> ResourceName(const resFileId& file) {
    static char sBuffer[1024];
    std::snprintf(sBuffer, sizeof(sBuffer), "%s", file.GetFullNameNoCopy());
    return krt::HashString<krt::CHStrMgrNS>(sBuffer);
}

}  // namespace

// Orders by digest, then container, then offset. Containers compare by item pointer and not by
// text, so the order serves the search in Fetch() and has no alphabetical meaning.
bool CManager::TKey::operator<(const TKey& other) const {
    for (unsigned w = 0; w < 4; ++w) {
        const uint32_t a = DigestWord(digest, w), b = DigestWord(other.digest, w);
        if (a != b) return a < b;
    }
    if (container.GetItem() != other.container.GetItem()) return container.GetItem() < other.container.GetItem();
    return offset < other.offset;
}

bool CManager::TKey::operator==(const TKey& other) const {
    // Equal digests, containers and offsets: neither orders before the other.
    for (unsigned w = 0; w < 4; ++w) {
        if (DigestWord(digest, w) != DigestWord(other.digest, w)) return false;
    }
    return container.GetItem() == other.container.GetItem() && offset == other.offset;
}

CManager::CManager() : mAPI(nullptr), mResManager(nullptr), mMaterialCount(0) {
    mMaterials.Init(4096, "gfx::CManager::Materials", 0);
    // As the world's node pools: a level's emptied pages serve the next one.
    mMaterials.SetSparePages(UINT32_MAX);
}

CManager::~CManager() {
    // Done() returns early when Init() failed or Done() already ran, so the pool is ended
    // separately.
    Done();
    mMaterials.End();
}

bool CManager::Init(CAPI* api, res::CResManager* resManager) {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, api != nullptr, "gfx::CManager::Init: CAPI can't be null here!!");
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, resManager != nullptr, "gfx::CManager::Init: CResManager can't be null here!!");
    ForgetMeshFiles();
    mAPI = api;
    mResManager = resManager;
    // A failed Init() ends with mAPI null, which makes Fetch(), GetDesc() and the mesh file
    // lookups return empty results.
    if (resManager == nullptr || !resManager->mInitialised || api == nullptr) {
        Done();
        mAPI = nullptr;
        return false;
    }
    // The built-in visual kinds, once per manager.
    bool haveStd = false, havePS = false;
    // Done() keeps the factory list, so a second Init() must look for the built-in kinds before
    // adding them.
    for (const TVisualFactory& factory : mVisualFactories) {
        haveStd = haveStd || factory.mType == Id(gid_visStd);
        havePS = havePS || factory.mType == Id(gid_visPS);
    }
    if (!haveStd) CVisualStd::RegisterFactory(this);
    if (!havePS) CVisualPS::RegisterFactory(this);
    return true;
}

void CManager::Done() {
    if (mAPI == nullptr) return;
    Garbage();
    mMaterials.ReleaseEmptyPages();
    mAPI = nullptr;
    // Resources still used elsewhere survived Garbage(); clearing gives up the cache's own
    // references to them.
    mShaders.entries.clear();
    // Must go back to 0 with the entries, or the binary search in Fetch() would read past the end
    // of the empty vector.
    mShaders.sorted = 0;
    mTextures.entries.clear();
    mTextures.sorted = 0;
    mMeshes.entries.clear();
    mMeshes.sorted = 0;
    mMaterialValues = CPropTable();
}

namespace {

bool SameFileId(const krt::io::CFileId& a, const krt::io::CFileId& b) {
    return a.mPath.GetString().GetItem() == b.mPath.GetString().GetItem() &&
           a.mFileName.mName.GetItem() == b.mFileName.mName.GetItem() &&
           a.mFileName.mExtension.GetItem() == b.mFileName.mExtension.GetItem();
}

// Files with equal digests get one key and so share one resource, whatever their paths. A digest
// that is found returns before container and offset are written, so the caller must pass a fresh
// key for such keys to compare equal.
void ComputeKeyOf(krt::io::CFileSystem* fs, const resFileId& file, const krt::io::CFileId& fileId,
                  CManager::TKey& key) {
    key.digest.Clear();
    fs->GetFileMD5(fileId, key.digest);
    if (!key.digest.IsZero()) return;
    krt::io::CFileSystem::TUniqueId unique;
    if (fs->GetUniqueId(fileId, &unique)) {
        // Without a digest the storage place identifies the file: one at offset 4096 of a
        // container gets that container's name and 4096, while a file with no container gets its
        // own name.
        const krt::io::CFileId& holder = unique.mContainerId.GetFullNameNoCopy()[0] != '\0' ? unique.mContainerId
                                                                                           : unique.mFileId;
        key.container = krt::HashString<krt::CHStrMgrNS>(holder.GetFullNameNoCopy());
        key.offset = unique.mOffset;
    } else {
        // With no unique id either, the full name alone tells files apart.
        key.container = krt::HashString<krt::CHStrMgrNS>(file.GetFullNameNoCopy());
        key.offset = 0;
    }
}

}  // namespace

void CManager::ComputeKey(const resFileId& file, TKey& key) {
    ComputeKeyOf(krt::io::CFileSystem::GetInstance(), file, file, key);
}

bool CManager::MakeKey(const resFileId& file, TKey& key) const {
    krt::io::CFileSystem* fs = krt::io::CFileSystem::GetInstance();
    const krt::io::CFileId fileId = file;
    const uint64_t stamp = fs->GetChangeStamp();
    // Any change in the file system may alter a digest or an offset, so a new stamp empties the
    // whole table.
    if (stamp != mKnownKeysStamp) {
        for (TKnownKey& entry : mKnownKeys) entry = TKnownKey();
        mKnownKeysStamp = stamp;
    }
    // Hashes item addresses instead of text. If the items are 16-byte aligned, the low four bits
    // of mix are zero, so the shift drops them: 0x1230 becomes 0x123 before the modulo.
    const uintptr_t mix = reinterpret_cast<uintptr_t>(file.mName.GetItem()) ^
                          reinterpret_cast<uintptr_t>(file.mPath.GetItem()) * 31u ^
                          reinterpret_cast<uintptr_t>(fileId.mFileName.mName.GetItem()) * 7u;
    TKnownKey& entry = mKnownKeys[(mix >> 4) % kKnownKeys];
    // Different files can share a slot, for instance because the extension is not part of mix. The
    // full comparison keeps a collision from returning a wrong key; it just costs a new
    // computation.
    if (entry.known && entry.path == file.mPath && entry.name == file.mName && entry.extension == file.mExt &&
        SameFileId(entry.fileId, fileId)) {
        key = entry.key;
        return true;
    }
    ComputeKeyOf(fs, file, fileId, key);
    entry.path = file.mPath;
    entry.name = file.mName;
    entry.extension = file.mExt;
    entry.fileId = fileId;
    entry.key = key;
    entry.known = true;
    return true;
}

// The entries are a sorted front part of cache.sorted items, searched by bisection, and an
// unsorted tail of newer ones, searched one by one. Both must be checked before a resource is
// created, or one key could get two entries.
template <class T, class TCreate>
dtl::CRefPtr<T> CManager::Fetch(TCache<T>& cache, const resFileId& file, TCreate create) {
    if (mAPI == nullptr) return dtl::CRefPtr<T>();
    TKey key;
    MakeKey(file, key);
    auto& entries = cache.entries;
    uint32_t lo = 0, hi = cache.sorted;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (entries[mid].first < key) lo = mid + 1; else hi = mid;
    }
    if (lo < cache.sorted && entries[lo].first == key) return entries[lo].second;
    for (size_t i = cache.sorted; i < entries.size(); ++i) {
        if (entries[i].first == key) return entries[i].second;
    }
    dtl::CRefPtr<T> made(create(ResourceName(file), dtl::any(file)));
    // Counted after create() returned, so entries added by a nested fetch would be included.
    const uint32_t count = static_cast<uint32_t>(entries.size());
    // Sorts once the tail exceeds a quarter of the entries, which keeps the linear search short.
    // With additions alone the first sort comes at 17 entries and the next at 23, where the tail
    // of 6 exceeds 23 / 4 = 5.
    if (count > 16 && count - cache.sorted > count / 4) {
        dtl::__heapsort(entries.data(), count, [](const std::pair<TKey, dtl::CRefPtr<T> >& a,
                                                  const std::pair<TKey, dtl::CRefPtr<T> >& b) { return a.first < b.first; });
        cache.sorted = count;
    }
    // Appended after the sort, so the new entry belongs to the tail. A null result is kept too and
    // is returned for this key until Collect() removes it.
    entries.emplace_back(key, made);
    return made;
}

// The callback is bound to this manager and the file id travels along as its argument, so the
// texture's data can be read without the caller. The manager must be alive whenever the callback
// runs; the same holds for meshes and shaders.
dtl::CRefPtr<gal::CTextureBase> CManager::GetTexture(const resFileId& file) {
    return Fetch(mTextures, file, [this](const krt::HashString<krt::CHStrMgrNS>& name, const dtl::any& argument) {
        return static_cast<gal::CTextureBase*>(mAPI->GetRenderAPI()->GetRenderManager()->CreateTexture(
            name, gal::TReloadFn(this, &CManager::_GenerateTextureFromRes), argument, true));
    });
}

dtl::CRefPtr<gal::CGeometry> CManager::GetMesh(const resFileId& file) {
    return Fetch(mMeshes, file, [this](const krt::HashString<krt::CHStrMgrNS>& name, const dtl::any& argument) {
        return mAPI->GetRenderAPI()->GetRenderManager()->CreateGeometry(
            name, gal::TReloadFn(this, &CManager::_GenerateGeometryFromRes), argument, true);
    });
}

dtl::CRefPtr<gal::CShader> CManager::GetShader(const resFileId& file) {
    return Fetch(mShaders, file, [this](const krt::HashString<krt::CHStrMgrNS>& name, const dtl::any& argument) {
        return mAPI->GetRenderAPI()->GetRenderManager()->CreateShader(
            name, gal::TReloadFn(this, &CManager::_GenerateShaderFromRes), argument, true);
    });
}

// The result refers to a slot in mKnownDescs, which a later call for another file may overwrite;
// use it before calling again.
const res::CQNTDesc& CManager::FindDesc(const resFileId& file) {
    krt::io::CFileSystem* fs = krt::io::CFileSystem::GetInstance();
    const uint64_t stamp = fs != nullptr ? fs->GetChangeStamp() : 0u;
    if (fs == nullptr || stamp != mKnownDescsStamp) {
        for (TKnownDesc& entry : mKnownDescs) entry = TKnownDesc();
        mKnownDescsStamp = stamp;
    }
    const uintptr_t mix = reinterpret_cast<uintptr_t>(file.mName.GetItem()) ^
                          reinterpret_cast<uintptr_t>(file.mPath.GetItem()) * 31u ^
                          reinterpret_cast<uintptr_t>(file.mExt.GetItem()) * 7u;
    TKnownDesc& entry = mKnownDescs[(mix >> 4) % kKnownDescs];
    const bool bare = file.mFileId.mPath.IsEmpty() && file.mFileId.mFileName.IsEmpty();
    if (entry.known && entry.path == file.mPath && entry.name == file.mName && entry.extension == file.mExt &&
        (entry.hasLowered || !bare)) {
        // Building a CQNTDesc can fill in the file system id of a bare file. A hit skips that
        // step, so the remembered id is written back to give the caller the same outcome.
        if (bare) file.mFileId = entry.lowered;
        return entry.desc;
    }
    entry = TKnownDesc();
    entry.desc = res::CQNTDesc(file);
    if (bare) {
        entry.lowered = file.mFileId;
        entry.hasLowered = true;
    }
    entry.path = file.mPath;
    entry.name = file.mName;
    entry.extension = file.mExt;
    // Without a file system there is no stamp to tell when the entry is stale, so the slot then
    // only stores the returned value and is rebuilt by the next call.
    entry.known = fs != nullptr;
    return entry.desc;
}

res::CResRef CManager::GetDesc(const resFileId& file) {
    if (mAPI == nullptr) return res::CResRef();
    return res::CResIdQNT<res::CBinRes>(FindDesc(file), mResManager).Load();
}

// Returns the slot where the file would be, which may be empty or hold another file, so callers
// must check Holds(). mResManager is used unchecked: both callers test mAPI first, and a
// successful Init() sets the two together.
CManager::TKnownMeshFile& CManager::KnownMeshFile(const resFileId& file) {
    krt::io::CFileSystem* fs = krt::io::CFileSystem::GetInstance();
    const uint64_t stamp = fs != nullptr ? fs->GetChangeStamp() : 0u;
    if (fs == nullptr || stamp != mKnownMeshFilesStamp || mResManager->mGeneration != mKnownMeshFilesGeneration) {
        ForgetMeshFiles();
        mKnownMeshFilesStamp = stamp;
        mKnownMeshFilesGeneration = mResManager->mGeneration;
    }
    const uintptr_t mix = reinterpret_cast<uintptr_t>(file.mName.GetItem()) ^
                          reinterpret_cast<uintptr_t>(file.mPath.GetItem()) * 31u ^
                          reinterpret_cast<uintptr_t>(file.mExt.GetItem()) * 7u;
    return mKnownMeshFiles[(mix >> 4) % kKnownMeshFiles];
}

bool CManager::TKnownMeshFile::Holds(const resFileId& file) const {
    return known && path == file.mPath && name == file.mName && extension == file.mExt &&
           SameFileId(fileId, file.mFileId);
}

// Never loads: null means that nothing is remembered for this file, not that the file is missing.
// The pointer is good until the slot is reused or forgotten.
const CManager::TMeshFile* CManager::FindMeshFile(const resFileId& file) {
    if (mAPI == nullptr) return nullptr;
    const TKnownMeshFile& entry = KnownMeshFile(file);
    return entry.Holds(file) ? &entry.file : nullptr;
}

const CManager::TMeshFile* CManager::GetMeshFile(const resFileId& file) {
    if (mAPI == nullptr) return nullptr;
    TKnownMeshFile& entry = KnownMeshFile(file);
    if (entry.Holds(file)) {
        // Leaves the caller's id as the original load left it, so a hit and a load have the same
        // effect on `file`.
        file.mFileId = entry.given;
        return &entry.file;
    }
    // GetDesc may give the id its file-system id: the entry keeps the one asked with.
    const krt::io::CFileId asked = file.mFileId;
    const res::CResRef desc = GetDesc(file);
    // A failed load is retried by the next one: not kept.
    if (desc.IsNull() || !desc.GetRes()->IsLoaded()) return nullptr;
    entry = TKnownMeshFile();
    TMeshFile& made = entry.file;
    const res::CResLock bv = res::CResLock(desc)(Id(gid_Properties))(Id(gid_BV));
    // Min, max and sphere must all be readable; if one is missing, bounded stays false and no mesh
    // is fetched.
    made.bounded = bv(Id(gid_Min)).ReadFloats(made.min, 3) && bv(Id(gid_Max)).ReadFloats(made.max, 3) &&
                   bv(Id(gid_Sphere)).ReadFloats(made.sphere, 4);
    // The reference returned by GetMesh() ends with this statement while the one in mMeshes stays,
    // which is why Garbage() forgets these entries before it collects meshes.
    if (made.bounded) made.mesh = GetMesh(file).Get();
    entry.path = file.mPath;
    entry.name = file.mName;
    entry.extension = file.mExt;
    entry.fileId = asked;
    entry.given = file.mFileId;
    // Kept only under the state it was made in.
    const krt::io::CFileSystem* fs = krt::io::CFileSystem::GetInstance();
    // Loading may itself move the stamp or the generation. The result is then still returned for
    // this call, but the next call loads again.
    entry.known = fs != nullptr && fs->GetChangeStamp() == mKnownMeshFilesStamp &&
                  mResManager->mGeneration == mKnownMeshFilesGeneration;
    return &entry.file;
}

void CManager::ForgetMeshFiles() {
    for (TKnownMeshFile& entry : mKnownMeshFiles) entry = TKnownMeshFile();
}

// A reference count of 1 means that the cache is the sole holder. Such entries and null ones are
// removed.
template <class T>
void CManager::Collect(TCache<T>& cache) {
    auto& entries = cache.entries;
    size_t i = 0;
    while (i < entries.size()) {
        T* resource = entries[i].second.Get();
        if (resource != nullptr && resource->GetRefCount() > 1) {
            ++i;
            continue;
        }
        // Filling the gap from the back breaks the key order, so Fetch() searches linearly until
        // it sorts again.
        cache.sorted = 0;
        entries[i].second.Reset();
        // In [A, B, C, D] with B unused, D moves into slot 1 and the list becomes [A, D, C]. The
        // index stays at 1 so that D is examined too.
        if (i + 1 != entries.size()) entries[i] = entries.back();
        entries.pop_back();
    }
}

void CManager::Garbage() {
    // Their meshes may go.
    ForgetMeshFiles();
    Collect(mTextures);
    Collect(mShaders);
    Collect(mMeshes);
    if (mResManager != nullptr) {
        // Repeats until a pass frees nothing, since releasing one resource can drop the last hold
        // on another.
        while (mResManager->Garbage(1) > 0) {
        }
    }
}

gfxMaterial CManager::CreateMaterial(const dtl::CRefPtrConst<gal::CShader>& shader, const res::CResRef& params,
                                     const gal::CGeometry* mesh) {
    CMaterial* block = mMaterials.Alloc();
    if (block == nullptr) return gfxMaterial();
    auto* material = new (block) CMaterial();
    // Counted before Init(), so a failed material reaches DeleteMaterial() already counted, like
    // any other.
    ++mMaterialCount;
    const res::CResLock lock(params);
    // A material made while one is set up (a texture's build) works on a table of its own.
    CPropTable* scratch = mMaterialValuesBusy ? nullptr : &mMaterialValues;
    mMaterialValuesBusy = true;
    const bool made = material->Init(shader, mesh, lock, this, scratch);
    // Only the call that took the shared table clears the flag. A nested call leaves it set,
    // because the outer one is still using the table.
    if (scratch != nullptr) mMaterialValuesBusy = false;
    if (!made) {
        DeleteMaterial(material);
        return gfxMaterial();
    }
    return gfxMaterial(material);
}

// The pool passes untyped blocks; the cast holds because CreateMaterial() constructs a CMaterial
// in the block it allocates.
bool CManager::NotifyMaterial(void* object) {
    CMaterial* material = static_cast<CMaterial*>(object);
    if (!material->mCallback.empty()) material->mCallback();
    return true;
}

void CManager::NotifyMaterials() { mMaterials.ForAll(dtl::rawPool::TVisitor(this, &CManager::NotifyMaterial)); }

// Unused resources and empty pages go first, then the render manager unloads what remains.
// Materials are notified last, so their callbacks see the state after unloading.
bool CManager::UnloadResources() {
    Garbage();
    mMaterials.ReleaseEmptyPages();
    if (mAPI != nullptr && mAPI->GetWorld() != nullptr) mAPI->GetWorld()->ReleaseSparePages();
    if (mAPI != nullptr) mAPI->GetRenderAPI()->GetRenderManager()->UnloadResources();
    NotifyMaterials();
    return true;
}

bool CManager::ReloadResources() {
    ForgetMeshFiles();
    if (mAPI == nullptr) return false;
    const bool reloaded = mAPI->GetRenderAPI()->GetRenderManager()->ReloadResources();
    // Materials are told even when the reload reports failure, as some resources may have changed
    // by then.
    NotifyMaterials();
    return reloaded;
}

namespace {

// Loads the file named by the argument (again, when it was collected) and
// runs `read` on it while only a lock holds it.
template <class TRead>
bool ReadFromFile(res::CResManager* resManager, const dtl::any& argument, TRead read) {
    // The argument is the file id that Fetch() boxed; get() gives null if it holds another type.
    const resFileId* file = argument.get<resFileId>();
    if (file == nullptr || resManager == nullptr) return false;
    res::CResLock lock;
    {
        const res::CResRef ref = res::CResIdQNT<res::CBinRes>(*file, resManager).Load();
        if (ref.IsNull()) return false;
        lock = res::CResLock(ref);
    }
    // The reader runs only on a valid lock; a bad one counts as a failed load.
    return lock.IsOk() && read(lock);
}

}  // namespace

// The downcast is valid because GetTexture() registers this callback only for objects made by
// CreateTexture(). The geometry and shader callbacks pair with GetMesh() and GetShader() in the
// same way.
bool CManager::_GenerateTextureFromRes(gal::CResource* resource, const dtl::any& argument) {
    return ReadFromFile(mResManager, argument, [resource](const res::CResLock& lock) {
        return static_cast<gal::CTexture*>(resource)->Init(lock);
    });
}

bool CManager::_GenerateGeometryFromRes(gal::CResource* resource, const dtl::any& argument) {
    return ReadFromFile(mResManager, argument, [resource](const res::CResLock& lock) {
        return static_cast<gal::CGeometry*>(resource)->Init(lock);
    });
}

bool CManager::_GenerateShaderFromRes(gal::CResource* resource, const dtl::any& argument) {
    return ReadFromFile(mResManager, argument, [resource](const res::CResLock& lock) {
        return static_cast<gal::CShader*>(resource)->Init(lock);
    });
}

// Duplicates are accepted, but lookups stop at the first match, so a later factory for the same
// type has no effect.
bool CManager::RegisterVisualFactory(const TName& type, const TVisualCreate& create, const TVisualDelete& destroy) {
    mVisualFactories.push_back(TVisualFactory{type, create, destroy});
    return true;
}

gfxVisual CManager::CreateVisual(const res::CResRef& desc, const TName& type) {
    for (const TVisualFactory& factory : mVisualFactories) {
        if (factory.mType != type) continue;
        // A matching factory with an empty create function ends the search with a null visual;
        // later entries are not tried.
        return gfxVisual(factory.mCreate.empty() ? nullptr : factory.mCreate(desc, type, this));
    }
    return gfxVisual();
}

gfxVisual CManager::CreateVisual(const resFileId& file) {
    const res::CResRef desc = GetDesc(file);
    if (desc.IsNull()) return gfxVisual();
    return CreateVisual(desc, Id(gid_visStd));
}

void CManager::DeleteVisual(CVisual* visual) {
    if (visual == nullptr) return;
    // Read before the delete function runs, as the visual may be gone afterwards. The search takes
    // the first match, as CreateVisual() does, so a visual that reports the type it was created
    // under goes back to the same factory.
    const TName type = visual->GetType();
    for (const TVisualFactory& factory : mVisualFactories) {
        if (factory.mType == type) {
            if (!factory.mDelete.empty()) factory.mDelete(visual);
            return;
        }
    }
}

}  // namespace gfx
}  // namespace vdl
